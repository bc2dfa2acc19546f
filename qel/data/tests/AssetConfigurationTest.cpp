// The asset configuration singleton: its class description, the instance made by the first script call of any
// of its functions, functions that read and ignore any arguments, and nothing made again after Shutdown. The
// instance and the shut-down mark live for the process, so each case runs in a process of its own.
#include "qel/data/AssetConfiguration.h"

#include <gtest/gtest.h>

#include <string>

#include "qel/app/BlockHeap.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/script/tests/LuaTestSupport.h"

namespace qel::test {
namespace {

// A state with Entity and AssetConfiguration registered and bound.
class AssetConfigurationState {
public:
    AssetConfigurationState() {
        EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo());
        AssetConfiguration::RegisterEntity();
    }
    ~AssetConfigurationState() {
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
    lua_State* state = test::StartLuaVM();
};

TEST(AssetConfiguration, TheClassIsDescribedAsACoreClassWhileTheInstanceTakesTheEntityTag) {
    ExpectInOwnProcess([] {
        AssetConfigurationState scripts;
        const EntityInfo& info = AssetConfiguration::GetClassInfo();
        EXPECT_EQ(EntityInfo::FindClass(String("AssetConfiguration")), &info);
        EXPECT_EQ(info.allocationTag, kAllocationTagCore);
        EXPECT_EQ(info.size, sizeof(AssetConfiguration));
        EXPECT_EQ(info.superClass, Entity::GetStaticEntityInfo());
        const EntityPtr made = AssetConfiguration::Create();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetCount(), 1);
        EXPECT_EQ(impl::GetHeapBlockTag(made.Get()), Entity::GetClassInfo().allocationTag);
        EXPECT_FALSE(AssetConfiguration::GetInstance());  // Create alone enters nothing
    });
}

TEST(AssetConfiguration, TheFirstCallOfAnyFunctionMakesTheOneInstance) {
    ExpectInOwnProcess([] {
        AssetConfigurationState scripts;
        ASSERT_FALSE(AssetConfiguration::GetInstance());
        ASSERT_EQ(RunChunk(scripts.state, "assert(select('#', AssetConfiguration.ClearProjectName()) == 0)"), "");
        const EntityPtr instance = AssetConfiguration::GetInstance();
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->GetCount(), 2);  // the global pointer's and ours
        const char* calls[] = {
            "AssetConfiguration.SetDefaultCategory('a', 'b')",
            "AssetConfiguration.SetDefaultCategory()",
            "AssetConfiguration.SetConnectAddress(127, 0, 0, 1)",
            "AssetConfiguration.SetConnectAddress()",
            "AssetConfiguration.SetConnectAddress('a', {}, true, nil)",
            "AssetConfiguration.SetAutoUpdateMode(true)",
            "AssetConfiguration.SetAutoUpdateMode('yes')",
            "AssetConfiguration.AddProjectName('Quorvex')",
            "AssetConfiguration.AddProjectName(12)",
            "AssetConfiguration.AddProjectName({})",
            "AssetConfiguration.RegisterExtensionInfo({categories = {'a', 'b', 3, true, 'x'}, extensions = {'qtex'}})",
            "AssetConfiguration.RegisterExtensionInfo({categories = 5, extensions = 'qtex'})",
            "AssetConfiguration.RegisterExtensionInfo({})",
            "AssetConfiguration.RegisterExtensionInfo('a string indexes as nil fields')",
        };
        for (const char* call : calls) {
            const std::string chunk = std::string("assert(select('#', ") + call + ") == 0)";
            EXPECT_EQ(RunChunk(scripts.state, chunk.c_str()), "") << call;
            EXPECT_EQ(AssetConfiguration::GetInstance().Get(), instance.Get()) << call;
        }
    });
}

TEST(AssetConfiguration, RegisterExtensionInfoIndexesItsArgumentAsATable) {
    ExpectInOwnProcess([] {
        AssetConfigurationState scripts;
        const struct {
            const char* call;
            const char* error;  // null: no error
        } cases[] = {
            {"AssetConfiguration.RegisterExtensionInfo({extensions = {'qtex', 'qpk'}})", nullptr},
            {"AssetConfiguration.RegisterExtensionInfo()", "attempt to index"},
            {"AssetConfiguration.RegisterExtensionInfo(nil)", "attempt to index"},
            {"AssetConfiguration.RegisterExtensionInfo(5)", "attempt to index"},
            {"AssetConfiguration.RegisterExtensionInfo(true, {})", "attempt to index"},
        };
        for (const auto& row : cases) {
            const std::string error = RunChunk(scripts.state, row.call);
            if (row.error == nullptr) {
                EXPECT_EQ(error, "") << row.call;
            } else {
                EXPECT_NE(error.find(row.error), std::string::npos) << row.call << ": " << error;
            }
            EXPECT_EQ(lua_gettop(scripts.state), 0) << row.call;
        }
        EXPECT_TRUE(AssetConfiguration::GetInstance());
        // Once shut down, the function returns before it looks at its argument.
        AssetConfiguration::Shutdown();
        EXPECT_EQ(RunChunk(scripts.state, "AssetConfiguration.RegisterExtensionInfo(nil)"), "");
        EXPECT_FALSE(AssetConfiguration::GetInstance());
    });
}

TEST(AssetConfiguration, AfterShutdownNoInstanceIsMadeAgain) {
    ExpectInOwnProcess([] {
        AssetConfigurationState scripts;
        ASSERT_TRUE(AssetConfiguration::EnsureInstance());
        const EntityHandle instance = AssetConfiguration::GetInstance()->GetHandle();
        EXPECT_GE(GlobalEntityPtr::GetListedCount(), 1u);
        AssetConfiguration::Shutdown();
        EXPECT_FALSE(instance.GetEntity());  // the global pointer held the only reference
        EXPECT_TRUE(AssetConfiguration::IsShutDown());
        EXPECT_FALSE(AssetConfiguration::GetInstance());
        EXPECT_EQ(RunChunk(scripts.state, "assert(select('#', AssetConfiguration.SetAutoUpdateMode(true)) == 0)"), "");
        EXPECT_FALSE(AssetConfiguration::EnsureInstance());
        EXPECT_FALSE(AssetConfiguration::GetInstance());
    });
}

TEST(AssetConfiguration, ShutdownBeforeAnyCallLeavesNoInstance) {
    ExpectInOwnProcess([] {
        AssetConfiguration::Shutdown();
        EXPECT_TRUE(AssetConfiguration::IsShutDown());
        EXPECT_FALSE(AssetConfiguration::GetInstance());
        EXPECT_FALSE(AssetConfiguration::EnsureInstance());
    });
}

}  // namespace
}  // namespace qel::test
