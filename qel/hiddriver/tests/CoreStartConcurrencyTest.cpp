// The engine core's start and end with the scripted input driver: the core module builds its script states,
// gives each of them the "HidDriver" table, makes the one driver and attaches it to the job pool; its end undoes
// all of it. The core's start also runs the HID thread, hence the concurrency list.
#include <gtest/gtest.h>

#include <string>

#include "platform/input/ScriptedInput.h"
#include "qel/app/CoreModule.h"
#include "qel/hid/Listener.h"
#include "qel/hiddriver/HidDriver.h"
#include "qel/job/JobPool.h"
#include "qel/script/Script.h"

namespace qel {
namespace {

constexpr uint32_t kPoolWorkers = 3;

class CoreStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(input_.IsInstalled());
        KernelSettings settings = MakeDefaultKernelSettings();
        settings.executorCount = kPoolWorkers;
        ASSERT_EQ(StartJobPool(settings), kResultOk);
        ASSERT_NE(GetJobPool(), nullptr);
        saved_ = GetCoreModule()->GetSettings();
        statesBefore_ = GetScriptStateCount();
    }
    void TearDown() override {
        GetCoreModule()->End();
        GetCoreModule()->SetSettings(saved_);
        StopJobPool();
        EXPECT_EQ(GetHidDriver(), nullptr);
        EXPECT_EQ(GetScriptStateCount(), statesBefore_);
    }

    void StartWithStates(int32_t luaStateCount) {
        CoreModuleStartupRecord record = saved_;
        record.luaStateCount = luaStateCount;
        GetCoreModule()->SetSettings(record);
        GetCoreModule()->Start();
    }

    // The type of HidDriver[function] in state, as Lua names it.
    static std::string FieldType(lua_State* state, const char* function) {
        const int top = lua_gettop(state);
        lua_getglobal(state, kHidDriverTableName);
        std::string type = lua_typename(state, lua_type(state, -1));
        if (lua_istable(state, -1)) {
            lua_getfield(state, -1, function);
            type = lua_typename(state, lua_type(state, -1));
        }
        lua_settop(state, top);
        return type;
    }

    pf::ScriptedInput input_;
    CoreModuleStartupRecord saved_;
    uint32_t statesBefore_ = 0;
};

TEST_F(CoreStartTest, StartMakesOneDriverOnThePoolAndGivesEveryOwnStateTheTable) {
    StartWithStates(2);
    CoreModule* core = GetCoreModule();
    ASSERT_EQ(core->GetScriptStateCount(), 2u);
    EXPECT_EQ(GetScriptStateCount(), statesBefore_ + 2);
    impl::HidDriver* driver = GetHidDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetPool(), GetJobPool());
    EXPECT_EQ(RegisterHidDriver(GetJobPool()), driver);  // a second registration does nothing

    for (uint32_t i = 0; i < core->GetScriptStateCount(); ++i) {
        lua_State* state = core->GetScriptState(i);
        ASSERT_NE(state, nullptr);
        for (const char* function : {"Override", "Release", "IRelease", "Clear", "Frame", "Sleep", "Input",
                                     "SetPadSensibility", "ResetDefaultPadSensibility",
                                     "SetPadDataCacheCapacity"}) {
            EXPECT_EQ(FieldType(state, function), "function") << "state " << i << ": " << function;
        }
    }
    EXPECT_EQ(core->GetScriptState(2), nullptr);

    // A call from any of the states reaches the one driver.
    PadListener* listener = new PadListener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(listener->Initialize());
    ASSERT_TRUE(RegisterPadListenerName("wired", listener));
    ASSERT_EQ(luaL_dostring(core->GetScriptState(1), "HidDriver.Override('pad', 'wired')"), 0);
    driver->Execute();
    EXPECT_TRUE(listener->HasOverride());
    UnregisterPadListenerName("wired");
    delete listener;
}

TEST_F(CoreStartTest, WithoutAStateCountTheCoreBuildsOneStatePerPoolWorker) {
    StartWithStates(0);
    EXPECT_EQ(GetCoreModule()->GetScriptStateCount(), kPoolWorkers);
    for (uint32_t i = 0; i < kPoolWorkers; ++i) {
        EXPECT_EQ(FieldType(GetCoreModule()->GetScriptState(i), "Input"), "function") << i;
    }
}

TEST_F(CoreStartTest, EndDetachesTheDriverAndClosesTheStatesAndAStartAfterMakesThemAgain) {
    StartWithStates(1);
    impl::HidDriver* first = GetHidDriver();
    ASSERT_NE(first, nullptr);
    GetCoreModule()->End();
    EXPECT_EQ(GetHidDriver(), nullptr);
    EXPECT_EQ(GetCoreModule()->GetScriptStateCount(), 0u);
    EXPECT_EQ(GetScriptStateCount(), statesBefore_);

    // Every state that exists at the start gets the table, the core's own and others; a later one does not.
    lua_State* earlier = CreateScriptState();
    ASSERT_NE(earlier, nullptr);
    StartWithStates(1);
    EXPECT_NE(GetHidDriver(), nullptr);
    EXPECT_EQ(GetHidDriver()->GetPool(), GetJobPool());
    EXPECT_EQ(FieldType(GetCoreModule()->GetScriptState(0), "Override"), "function");
    EXPECT_EQ(FieldType(earlier, "Override"), "function");
    lua_State* later = CreateScriptState();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(FieldType(later, "Override"), "nil");
    DestroyScriptState(later);
    DestroyScriptState(earlier);
}

}  // namespace
}  // namespace qel
