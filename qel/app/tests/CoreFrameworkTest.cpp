// The core framework and core module with the engine's own modules: requirements by name, the shell's start-up
// order, and a missing module reported instead of started around; the game frame with its frame-rate request,
// the exit code and the game time the framework owns.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qel/app/ActorLevel.h"
#include "qel/app/CoreFramework.h"
#include "qel/app/CoreModule.h"
#include "qel/app/GameTime.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/frame/FrameThread.h"
#include "qel/data/GraphxModule.h"
#include "qel/framework/KernelModule.h"
#include "qel/job/JobPool.h"

namespace qel::test {
namespace {

// A module that journals its Start and End; under the file modules' names it stands in for them, taking over
// their registry entries while it lives.
class JournalModule : public Module {
public:
    JournalModule(const char* name, std::vector<const char*> dependencies, std::vector<std::string>& journal)
        : Module(name), journal_(journal) {
        for (const char* dependency : dependencies) AddDependency(dependency);
    }
    void Start() override { journal_.push_back("start:" + GetName().GetString()); }
    void End() override { journal_.push_back("end:" + GetName().GetString()); }

private:
    std::vector<std::string>& journal_;
};

std::vector<std::string> Names(const Framework& framework) {
    std::vector<std::string> names;
    for (const Module* module : framework.GetModules()) names.push_back(module->GetName().GetString());
    return names;
}

class CoreFrameworkRun : public ::testing::Test {
protected:
    void SetUp() override {
        KernelSettings settings = MakeDefaultKernelSettings();
        settings.executorCount = 1;
        KernelModule::GetInstance()->SetSettings(settings);
        ClearActorLevels();
    }
    void TearDown() override {
        KernelModule::GetInstance()->SetSettings(MakeDefaultKernelSettings());
        ClearActorLevels();
    }

    // The file modules with their declared dependencies.
    void MakeFileModules() {
        fio_ = std::make_unique<JournalModule>(kFioModuleName, std::vector<const char*>{kKernelModuleName}, journal_);
        fs_ = std::make_unique<JournalModule>(
            kFsModuleName, std::vector<const char*>{kKernelModuleName, kFioModuleName}, journal_);
    }

    std::vector<std::string> journal_;
    std::unique_ptr<JournalModule> fio_;
    std::unique_ptr<JournalModule> fs_;
};

TEST(CoreModule, IsQelCoreDependingOnTheKernelAndTheFileSystem) {
    CoreModule* core = GetCoreModule();
    EXPECT_EQ(GetCoreModule(), core);
    EXPECT_EQ(core->GetName(), KernelString("QelCore"));
    EXPECT_TRUE(core->GetDependencies().Test(static_cast<uint32_t>(GetModuleId("QelKernel"))));
    EXPECT_TRUE(core->GetDependencies().Test(static_cast<uint32_t>(GetModuleId("Fs"))));
}

TEST(CoreModule, KernelAndCoreAreInTheStaticModuleTable) {
    EXPECT_EQ(LoadStaticModule(KernelString("QelKernel")), KernelModule::GetInstance());
    EXPECT_EQ(LoadStaticModule(KernelString("QelCore")), GetCoreModule());
}

TEST(CoreModule, StartupRecordDefaultsToTheProcessorCountAndLog) {
    const CoreModuleStartupRecord record = MakeDefaultCoreModuleStartupRecord();
    EXPECT_EQ(record.processorCount, std::max(static_cast<int32_t>(GetProcessorCount()), 2));
    EXPECT_EQ(record.reserved0, 0);
    EXPECT_EQ(record.reserved1, 0);
    EXPECT_EQ(record.luaStateCount, 0);
    EXPECT_EQ(record.logName, String("Log"));
}

TEST(CoreFramework, RequiresTheFourBaseModulesAndBecomesCurrent) {
    EXPECT_EQ(GetCoreFramework(), nullptr);
    {
        CoreFramework framework("MainFramework", 0, 59.94f);
        EXPECT_EQ(GetCoreFramework(), &framework);
        EXPECT_EQ(Framework::GetCurrent(), &framework);
        EXPECT_EQ(framework.GetName(), String("MainFramework"));
        EXPECT_FLOAT_EQ(framework.GetFrameRate(), 59.94f);
        for (const char* name : {"QelKernel", "Fio", "Fs", "QelCore"}) EXPECT_TRUE(framework.IsRequired(name)) << name;
        EXPECT_FALSE(framework.IsRequired("Graphx"));
    }
    EXPECT_EQ(GetCoreFramework(), nullptr);
}

TEST(CoreFramework, WithoutAFrameworkTheNameIsEmpty) {
    ASSERT_EQ(GetCoreFramework(), nullptr);
    EXPECT_EQ(GetCoreFrameworkName(), String());
    CoreFramework framework("MainFramework", 0, 59.94f);
    EXPECT_EQ(GetCoreFrameworkName(), String("MainFramework"));
    EXPECT_EQ(&GetGameFrame(), &framework.GetGameFrame());
}

TEST(CoreFramework, TheExitCodeStartsAtMinusOneAndIsExchangedWhole) {
    CoreFramework framework("MainFramework", 0, 59.94f);
    EXPECT_EQ(framework.GetExitCode(), kNoExitCode);
    EXPECT_EQ(framework.SetExitCode(0x123456789ABCDEF0ll), kNoExitCode);
    EXPECT_EQ(framework.SetExitCode(0), 0x123456789ABCDEF0ll);
    EXPECT_EQ(framework.GetExitCode(), 0);
}

TEST(GameFrame, TheFrameHoldsItsPeriodsAndStartsWithoutARequest) {
    CoreFramework framework("MainFramework", 0, 59.94f);
    const GameFrame& frame = framework.GetGameFrame();
    EXPECT_EQ(frame.GetFrameMode(), 0);
    EXPECT_FLOAT_EQ(frame.GetFramePeriod(), 1.0f / 59.94f);
    EXPECT_EQ(frame.GetMinimumPeriod(), 0.0f);
    EXPECT_EQ(frame.GetMaximumPeriod(), 0.0f);
    EXPECT_FALSE(frame.IsVariableRate());
    EXPECT_EQ(frame.GetTimeRate(0), 1.0f);
    EXPECT_EQ(frame.GetTimeRate(1), 1.0f);
    EXPECT_EQ(frame.GetRequest().pending, kGameFrameNoRequest);
    // The frame-timing record "__game_main" exists while the framework does.
    EXPECT_FALSE(CreateFrameRate(kGameFrameTimingName, 30.0f));
}

TEST(GameFrame, TheVariableRateFlagNeedsBoundsAroundThePeriod) {
    struct Case {
        float rate;
        float maximumRate;
        float minimumRate;
        bool variable;
    };
    const Case cases[] = {
        {60.0f, 0.0f, 0.0f, false},   // no bounds
        {60.0f, 120.0f, 0.0f, false},  // no minimum rate: no maximum period
        {60.0f, 120.0f, 30.0f, true},
        {120.0f, 120.0f, 30.0f, false},  // the period is the minimum period already
        {60.0f, 30.0f, 120.0f, false},   // bounds the wrong way round
    };
    for (const Case& c : cases) {
        GameFrame frame(0, c.rate, c.maximumRate, c.minimumRate);
        EXPECT_EQ(frame.IsVariableRate(), c.variable) << c.rate << " " << c.maximumRate << " " << c.minimumRate;
    }
}

TEST(GameFrame, ARequestTakesRatesFromOneToOneHundredTwentyAndKeepsThePeriodOtherwise) {
    struct Case {
        int32_t mode;
        float rate;
        float period;  // 0: the frame's own period
    };
    const Case cases[] = {
        {kGameFrameModeFixed, 1.0f, 1.0f},
        {kGameFrameModeVariable, 120.0f, 1.0f / 120.0f},
        {kGameFrameModeFixed, 30.0f, 1.0f / 30.0f},
        {kGameFrameModeFixed, 0.5f, 0.0f},
        {kGameFrameModeVariable, 121.0f, 0.0f},
        {kGameFrameModeFixed, 0.0f, 0.0f},
        {kGameFrameModeFixed, -60.0f, 0.0f},
        {kGameFrameModeVariable, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        GameFrame frame(0, 59.94f);
        frame.RequestFrameRateMode(c.mode, c.rate);
        const GameFrame::Request request = frame.GetRequest();
        EXPECT_EQ(request.pending, kGameFrameModeRequest) << c.rate;
        EXPECT_EQ(request.mode, c.mode) << c.rate;
        EXPECT_FLOAT_EQ(request.periodSeconds, c.period != 0.0f ? c.period : frame.GetFramePeriod()) << c.rate;
    }
}

TEST(GameFrame, ASecondRequestWhileOneIsPendingIsDropped) {
    GameFrame frame(0, 59.94f);
    frame.RequestFrameRateMode(kGameFrameModeFixed, 30.0f);
    frame.RequestFrameRateMode(kGameFrameModeVariable, 60.0f);
    const GameFrame::Request request = frame.GetRequest();
    EXPECT_EQ(request.mode, kGameFrameModeFixed);
    EXPECT_FLOAT_EQ(request.periodSeconds, 1.0f / 30.0f);
}

// Counts its own deletion.
class CountingCallback : public GameFrame::FrameCallback {
public:
    explicit CountingCallback(int* deleted) : deleted_(deleted) {}
    ~CountingCallback() override { ++*deleted_; }
    void OnFrame() override {}

private:
    int* deleted_;
};

TEST(CoreFramework, DestroyingItReleasesTheGameTimeAndDeletesEveryFrameCallback) {
    int deleted = 0;
    EntityHandle gameTime;
    EntityHandle holder;
    {
        CoreFramework framework("MainFramework", 0, 59.94f);
        ASSERT_NE(framework.GetGameTime(), nullptr);
        gameTime = framework.GetGameTime()->GetHandle();
        holder = framework.GetGameTime()->elapsedGameTimeHolder->GetHandle();
        GameFrame& frame = framework.GetGameFrame();
        EXPECT_TRUE(frame.AddFrameCallback(0, new CountingCallback(&deleted)));
        EXPECT_TRUE(frame.AddFrameCallback(1, new CountingCallback(&deleted)));
        EXPECT_FALSE(frame.AddFrameCallback(2, new CountingCallback(&deleted)));  // no third set: deleted at once
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(frame.GetFrameCallbackCount(0), 1u);
        EXPECT_TRUE(gameTime.GetEntity());
    }
    EXPECT_EQ(deleted, 3);
    EXPECT_FALSE(gameTime.GetEntity());
    EXPECT_FALSE(holder.GetEntity());
    // The framework's timing record went with it.
    EXPECT_TRUE(CreateFrameRate(kGameFrameTimingName, 30.0f));
    RemoveFrameThreadInfo(kGameFrameTimingName);
}

TEST(CoreFramework, ReleaseApplicationEmptiesTheInstanceAndDrainsThePool) {
    ExpectInOwnProcess([] {
        CoreFramework framework("MainFramework", 0, 59.94f);
        ASSERT_TRUE(CreateReleasePool());
        CountingEntity::Counters application;
        CountingEntity::Counters pushed;
        SetGlobalEntityPtr(&GetApplicationInstanceVariable(), new CountingEntity(&application));
        RetainUntilDrained(new CountingEntity(&pushed));
        framework.ReleaseApplication();
        EXPECT_EQ(application.destroyed, 1);
        EXPECT_EQ(pushed.destroyed, 1);
        EXPECT_TRUE(HasReleasePool());
        DestroyReleasePool();
        framework.ReleaseApplication();  // without a pool only the instance is released
    });
}

TEST_F(CoreFrameworkRun, RequiredModulesAreFoundByNameWithoutBeingAdded) {
    MakeFileModules();
    CoreFramework framework("MainFramework", 0, 59.94f);

    ASSERT_EQ(framework.Initialize(), kResultOk);

    EXPECT_EQ(Names(framework), (std::vector<std::string>{"QelKernel", "Fio", "Fs", "QelCore"}));
}

TEST_F(CoreFrameworkRun, EngineModulesStartInDependencyOrderAndEndInReverse) {
    MakeFileModules();
    auto* framework = new CoreFramework("MainFramework", 0, 59.94f);
    ASSERT_NE(framework, nullptr);
    // The shell's order of adding.
    for (Module* module : std::initializer_list<Module*>{KernelModule::GetInstance(), GetCoreModule(), fio_.get(),
                                                         fs_.get(), GetGraphxModule()}) {
        ASSERT_EQ(framework->AddModule(module), kResultOk);
    }

    ASSERT_EQ(framework->Initialize(), kResultOk);
    EXPECT_EQ(Names(*framework), (std::vector<std::string>{"QelKernel", "Fio", "Fs", "QelCore", "Graphx"}));
    EXPECT_EQ(GetActorLevelCount(), 7);  // "Begin" and the core module's six
    RegisterClosingJobCategories();
    ASSERT_EQ(framework->Start(), kResultOk);
    EXPECT_NE(GetJobPool(), nullptr);

    framework->End();
    EXPECT_EQ(journal_, (std::vector<std::string>{"start:Fio", "start:Fs", "end:Fs", "end:Fio"}));
    EXPECT_EQ(GetJobPool(), nullptr);
    EXPECT_EQ(GetActorLevelCount(), 0);
    delete framework;
}

TEST_F(CoreFrameworkRun, DestroyingAStartedFrameworkEndsItsModules) {
    MakeFileModules();
    {
        CoreFramework framework("MainFramework", 0, 59.94f);
        ASSERT_EQ(framework.Initialize(), kResultOk);
        ASSERT_EQ(framework.Start(), kResultOk);
        ASSERT_NE(GetJobPool(), nullptr);
    }
    EXPECT_EQ(GetJobPool(), nullptr);
    EXPECT_EQ(journal_, (std::vector<std::string>{"start:Fio", "start:Fs", "end:Fs", "end:Fio"}));
}

TEST_F(CoreFrameworkRun, AnUnprovidedDependencyIsReportedAndNothingStarts) {
    MakeFileModules();
    // A module that needs a module no registry entry, static table or library provides.
    JournalModule needy("CoreFrameworkTest.Needy", {kCoreModuleName, "CoreFrameworkTest.Nowhere"}, journal_);
    CoreFramework framework("MainFramework", 0, 59.94f);
    for (Module* module :
         std::initializer_list<Module*>{KernelModule::GetInstance(), GetCoreModule(), GetGraphxModule(), &needy}) {
        framework.AddModule(module);
    }

    EXPECT_EQ(framework.Initialize(), kResultModuleMissing);
    EXPECT_EQ(framework.GetFailedModuleName(), KernelString("CoreFrameworkTest.Needy"));
    EXPECT_EQ(framework.GetFailedDependencyName(), KernelString("CoreFrameworkTest.Nowhere"));
    EXPECT_EQ(GetActorLevelCount(), 0);  // no Setup ran
    EXPECT_TRUE(journal_.empty());

    EXPECT_EQ(framework.Start(), kResultFrameworkState);
    EXPECT_EQ(GetJobPool(), nullptr);
    framework.End();
    EXPECT_EQ(GetJobPool(), nullptr);
}

}  // namespace
}  // namespace qel::test
