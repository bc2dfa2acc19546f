// The engine core's start and end with the scripted input driver: the core module sets the Lua VM pool up (one
// VM whatever count it is given), gives the VM the "HidDriver" table, makes the one driver and attaches it to the
// job pool; its end undoes all of it. The core's start also runs the HID thread, hence the concurrency list.
#include <gtest/gtest.h>

#include <string>

#include "platform/input/ScriptedInput.h"
#include "qel/app/CoreModule.h"
#include "qel/hid/Listener.h"
#include "qel/hiddriver/HidDriver.h"
#include "qel/job/JobPool.h"
#include "qel/script/LuaVMPool.h"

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
    }
    void TearDown() override {
        GetCoreModule()->End();
        GetCoreModule()->SetSettings(saved_);
        StopJobPool();
        EXPECT_EQ(GetHidDriver(), nullptr);
        EXPECT_EQ(LuaVMPool::GetCount(), 0u);
    }

    void StartWithStates(int32_t luaStateCount) {
        CoreModuleStartupRecord record = saved_;
        record.luaStateCount = luaStateCount;
        GetCoreModule()->SetSettings(record);
        GetCoreModule()->Start();
    }

    // The type of HidDriver[function] in the pooled VM, as Lua names it.
    static std::string FieldType(const char* function) {
        LuaVMLease lease;
        lua_State* state = lease.GetState();
        if (state == nullptr) return "no VM";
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
};

TEST_F(CoreStartTest, StartMakesOneDriverOnThePoolAndGivesThePooledVMTheTable) {
    StartWithStates(2);
    ASSERT_EQ(LuaVMPool::GetCount(), 1u);
    impl::HidDriver* driver = GetHidDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetPool(), GetJobPool());
    EXPECT_EQ(RegisterHidDriver(GetJobPool()), driver);  // a second registration does nothing

    for (const char* function : {"Override", "Release", "IRelease", "Clear", "Frame", "Sleep", "Input",
                                 "SetPadSensibility", "ResetDefaultPadSensibility", "SetPadDataCacheCapacity"}) {
        EXPECT_EQ(FieldType(function), "function") << function;
    }

    // A call from the pooled VM reaches the one driver.
    PadListener* listener = new PadListener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(listener->Initialize());
    ASSERT_TRUE(RegisterPadListenerName("wired", listener));
    {
        LuaVMLease lease;
        ASSERT_NE(lease.GetState(), nullptr);
        ASSERT_EQ(luaL_dostring(lease.GetState(), "HidDriver.Override('pad', 'wired')"), 0);
    }
    driver->Execute();
    EXPECT_TRUE(listener->HasOverride());
    UnregisterPadListenerName("wired");
    delete listener;
}

TEST_F(CoreStartTest, WithoutAStateCountThePoolStillHoldsOneVM) {
    StartWithStates(0);
    EXPECT_EQ(LuaVMPool::GetCount(), 1u);
    EXPECT_EQ(FieldType("Input"), "function");
}

TEST_F(CoreStartTest, EndDetachesTheDriverAndTearsThePoolDownAndAStartAfterMakesThemAgain) {
    StartWithStates(1);
    impl::HidDriver* first = GetHidDriver();
    ASSERT_NE(first, nullptr);
    GetCoreModule()->End();
    EXPECT_EQ(GetHidDriver(), nullptr);
    EXPECT_EQ(LuaVMPool::GetCount(), 0u);

    StartWithStates(1);
    EXPECT_NE(GetHidDriver(), nullptr);
    EXPECT_EQ(GetHidDriver()->GetPool(), GetJobPool());
    EXPECT_EQ(FieldType("Override"), "function");
}

}  // namespace
}  // namespace qel
