// The data classes through the core module's start and end: the dictionary filled by the registrations, the
// default transform-data setting in the preference registry of the boot framework, the script classes in the
// pooled VM; and after the end, no dictionary, no preference and no asset configuration made again. The core's
// start runs the HID thread and the job pool, hence the concurrency list; the singletons' marks live for the
// process, so the case runs in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/file/File.h"
#include "platform/input/ScriptedInput.h"
#include "qel/app/CoreFramework.h"
#include "qel/app/CoreModule.h"
#include "qel/data/AssetConfiguration.h"
#include "qel/data/EntityClassDictionary.h"
#include "qel/data/Preference.h"
#include "qel/data/PreferenceEntity.h"
#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/job/JobPool.h"
#include "qel/script/LuaVMPool.h"

namespace qel::test {
namespace {

constexpr uint32_t kPoolWorkers = 2;

// The first result of chunk in the pooled VM, as text; "error: ..." when it failed.
std::string RunPooled(const char* chunk) {
    LuaVMLease lease;
    lua_State* state = lease.GetState();
    if (state == nullptr) return "no VM";
    const int top = lua_gettop(state);
    std::string result;
    if (luaL_loadstring(state, chunk) != 0 || lua_pcall(state, 0, 1, 0) != 0) {
        result = std::string("error: ") + (lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?");
    } else {
        result = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "nil";
    }
    lua_settop(state, top);
    return result;
}

// What the end had released when each of its steps began, by step number.
struct EndJournal {
    bool dictionaryGoneAt5 = false;
    bool preferenceGoneAt9 = false;
};

void ObserveEnd(void* user, bool ending, const CoreModuleStep& step) {
    auto* journal = static_cast<EndJournal*>(user);
    if (!ending) return;
    if (step.number == 5) journal->dictionaryGoneAt5 = !impl::EntityClassDictionary::PeekInstance();
    // Step 9 empties every global reference; the preference must be gone before it.
    if (step.number == 9) journal->preferenceGoneAt9 = Preference::WasDestroyed();
}

TEST(DataClassCoreModule, StartFilesTheClassesAndEndLeavesNoSingletonBehind) {
    ExpectInOwnProcess([] {
        ScratchFolder documents;
        pf::SetFolder(pf::Folder::kDocuments, documents.Get());
        pf::ScriptedInput input;
        KernelSettings settings = MakeDefaultKernelSettings();
        settings.executorCount = kPoolWorkers;
        ASSERT_EQ(StartJobPool(settings), kResultOk);
        {
            CoreFramework framework("MainFramework", 0, 60.0f);
            GetCoreModule()->Start();

            const struct {
                const char* category;
                const char* classes;
            } categories[] = {
                {"Group", "Group"},
                {"Material", "Material"},
                {"Shape", "SphereShape,BoxShape,CapsuleShape"},
                {"Preference", "PreferenceEntity"},
                {"Nothing", ""},
            };
            for (const auto& row : categories) {
                const std::string chunk = std::string("return table.concat(EntityClassDictionary.GetClassNameList('") +
                                          row.category + "'), ',')";
                EXPECT_EQ(RunPooled(chunk.c_str()), row.classes) << row.category;
            }
            EXPECT_EQ(RunPooled("for _, name in ipairs(EntityClassDictionary.GetClassNameList('Data')) do "
                                "if name == 'TransformDataSetting' then return 'listed' end end return 'missing'"),
                      "listed");

            {
                const EntityPtrT<Preference> preference = Preference::GetInstance();
                ASSERT_TRUE(preference);
                EXPECT_EQ(std::string(preference->GetPath().path.narrow.GetText()),
                          documents.Get() + "/QelLevelEditor/MainFramework/preference.xml");
            }
            EXPECT_EQ(RunPooled("local s = Preference.GetPreferenceEntity('TransformDataSetting') "
                                "return s ~= nil and s:GetClassName()"),
                      "TransformDataSetting");
            EXPECT_EQ(RunPooled("local f = FlagContainer() return tostring(f:AndCheck())"), "true");
            EXPECT_EQ(RunPooled("AssetConfiguration.AddProjectName('Quorvex') return 'called'"), "called");
            EXPECT_TRUE(AssetConfiguration::GetInstance());

            EndJournal journal;
            CoreModule::SetStepObserver(&ObserveEnd, &journal);
            GetCoreModule()->End();
            CoreModule::SetStepObserver(nullptr, nullptr);
            EXPECT_TRUE(journal.dictionaryGoneAt5);
            EXPECT_TRUE(journal.preferenceGoneAt9);
            EXPECT_FALSE(impl::EntityClassDictionary::PeekInstance());
            EXPECT_TRUE(AssetConfiguration::IsShutDown());
            EXPECT_FALSE(AssetConfiguration::EnsureInstance());
            EXPECT_TRUE(Preference::WasDestroyed());
        }
        StopJobPool();
        EXPECT_FALSE(Preference::GetInstance());
        EXPECT_FALSE(AssetConfiguration::GetInstance());
    });
}

}  // namespace
}  // namespace qel::test
