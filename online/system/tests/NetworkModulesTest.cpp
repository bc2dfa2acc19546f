// The network engine modules: names, dependencies and their place in a framework run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "online/system/NetworkModules.h"
#include "qel/framework/Framework.h"
#include "qel/framework/KernelModule.h"

namespace {

// A stand-in for "QelCore" (the network client depends on it) that journals nothing.
class CoreStandIn : public qel::Module {
public:
    CoreStandIn() : Module("QelCore") {}
    void Start() override {}
    void End() override {}
};

TEST(NetworkModules, NamesAndDependencies) {
    qel::nio::NioModule* nio = qel::nio::NioModule::GetInstance();
    qel::ncl::NclModule* ncl = qel::ncl::NclModule::GetInstance();
    EXPECT_EQ(nio->GetName(), qel::KernelString("Nio"));
    EXPECT_EQ(ncl->GetName(), qel::KernelString("Ncl"));
    EXPECT_EQ(nio->GetDependencyCount(), 1u);
    EXPECT_EQ(nio->GetDependencyName(0), qel::KernelString("QelKernel"));
    EXPECT_TRUE(ncl->DependsOn(*nio));
    EXPECT_EQ(ncl->GetDependencyCount(), 2u);
    EXPECT_EQ(qel::LoadStaticModule(qel::KernelString("Nio")), nio);
    EXPECT_EQ(qel::LoadStaticModule(qel::KernelString("Ncl")), ncl);
}

TEST(NetworkModules, ClientStartsAfterTheNetworkLayerAndEndsBeforeIt) {
    qel::KernelSettings settings = qel::MakeDefaultKernelSettings();
    settings.executorCount = 1;
    qel::KernelModule::GetInstance()->SetSettings(settings);
    CoreStandIn core;
    qel::nio::NioModule* nio = qel::nio::NioModule::GetInstance();
    qel::ncl::NclModule* ncl = qel::ncl::NclModule::GetInstance();
    {
        qel::Framework framework("NetworkModulesTest");
        // Added client first: the order comes from the dependencies, not the adding.
        ASSERT_EQ(framework.AddModule(ncl), qel::kResultOk);
        ASSERT_EQ(framework.AddModule(&core), qel::kResultOk);
        ASSERT_EQ(framework.Initialize(), qel::kResultOk);
        std::vector<std::string> names;
        for (const qel::Module* module : framework.GetModules()) names.push_back(module->GetName().GetString());
        auto at = [&names](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
        ASSERT_EQ(names.size(), 4u);  // the kernel and the network layer were added for the client
        EXPECT_LT(at("QelKernel"), at("Nio"));
        EXPECT_LT(at("Nio"), at("Ncl"));
        EXPECT_LT(at("QelCore"), at("Ncl"));
        ASSERT_EQ(framework.Start(), qel::kResultOk);
        EXPECT_TRUE(nio->IsStarted());
        EXPECT_TRUE(ncl->IsStarted());
        framework.End();
        EXPECT_FALSE(nio->IsStarted());
        EXPECT_FALSE(ncl->IsStarted());
    }
    qel::KernelModule::GetInstance()->SetSettings(qel::MakeDefaultKernelSettings());
}

}  // namespace
