// The scripted input driver: operations queued from Lua reach a named pad listener's override in the frames the
// script asked for.
#include "qel/hiddriver/HidDriver.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock/Clock.h"
#include "qel/hid/Listener.h"
#include "qel/script/Script.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace qel {
namespace {

using impl::HidDriver;

constexpr uint32_t kPadButtons = 0xFFFF;
constexpr uint32_t kButtonX = 1u << hid::kPadButtonX;
constexpr uint32_t kButtonA = 1u << hid::kPadButtonA;
constexpr uint32_t kButtonB = 1u << hid::kPadButtonB;
constexpr uint32_t kButtonL2 = 1u << hid::kPadButtonL2;
constexpr uint32_t kButtonR2 = 1u << hid::kPadButtonR2;
constexpr uint32_t kButtonStart = 1u << hid::kPadButtonStart;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

class HidDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::EnableManualClock(true);
        state_ = test::StartLuaVM();
        ASSERT_NE(state_, nullptr);
        driver_ = RegisterHidDriver(nullptr);
        ASSERT_NE(driver_, nullptr);
        listener_ = new PadListener();
        ASSERT_NE(listener_, nullptr);
        ASSERT_TRUE(listener_->Initialize());
        ASSERT_TRUE(RegisterPadListenerName("p1", listener_));
    }

    void TearDown() override {
        UnregisterPadListenerName("p1");
        delete listener_;
        UnregisterHidDriver();
        test::EndLuaVM();
        ResetDefaultPadSensibility();
        SetPadDataCacheCapacity(static_cast<int32_t>(kDefaultPadDataCacheCapacity));
        pf::EnableManualClock(false);
    }

    // Runs a chunk; the error text, or empty when it ran.
    std::string Script(const std::string& chunk) {
        if (luaL_dostring(state_, chunk.c_str()) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_pop(state_, 1);
        return message;
    }

    // One driver frame, then the listener's frame; the pad buttons the listener saw.
    uint32_t Frame() {
        driver_->Execute();
        listener_->Update();
        return listener_->GetLastButtons() & kPadButtons;
    }

    const hid::PadState* UnitState(const char* name = "p1") const {
        const HidDriver::OperationUnit* unit = driver_->FindUnit(name);
        return unit != nullptr ? &unit->state : nullptr;
    }

    lua_State* state_ = nullptr;
    HidDriver* driver_ = nullptr;
    PadListener* listener_ = nullptr;
};

TEST_F(HidDriverTest, ButtonIsPressedInTheNextFrameAndReleasedTheFrameAfter) {
    ASSERT_EQ(Script("HidDriver.Override('pad', 'p1')"), "");
    EXPECT_EQ(Frame(), 0u);
    EXPECT_TRUE(listener_->HasOverride());
    ASSERT_EQ(Script("HidDriver.Input('pad', 'p1', 'buttons', 'A')"), "");
    EXPECT_EQ(Frame(), kButtonA);
    EXPECT_EQ(listener_->GetPressed() & kPadButtons, kButtonA);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(listener_->GetReleased() & kPadButtons, kButtonA);
}

TEST_F(HidDriverTest, OverrideReplacesWhatThePadWouldHaveRead) {
    ASSERT_EQ(Script("HidDriver.Override('pad', 'p1') HidDriver.Input('pad', 'p1', 'buttons', 'X', 5)"), "");
    EXPECT_EQ(Frame(), kButtonX);
    ASSERT_EQ(Script("HidDriver.Release('pad', 'p1')"), "");
    Frame();
    EXPECT_FALSE(listener_->HasOverride());
}

TEST_F(HidDriverTest, HoldFramesKeepEveryNamedButtonDown) {
    ASSERT_EQ(Script("HidDriver.Override('pad', 'p1') HidDriver.Input('pad', 'p1', 'buttons', 'A,START', 10)"),
              "");
    for (int frame = 1; frame <= 10; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Frame(), kButtonA | kButtonStart);
    }
    EXPECT_EQ(Frame(), 0u);
}

TEST_F(HidDriverTest, PressWithoutARecognisedNameReleasesEveryButton) {
    ASSERT_EQ(Script("HidDriver.Override('pad', 'p1') HidDriver.Input('pad', 'p1', 'buttons', 'X,START', 100)"),
              "");
    EXPECT_EQ(Frame(), kButtonX | kButtonStart);
    ASSERT_EQ(Script("HidDriver.Input('pad', 'p1', 'buttons', 'Triangle')"), "");
    EXPECT_EQ(Frame(), 0u);
}

struct StateCase {
    const char* script;  // run after an override, one frame before the check
    uint32_t buttons;
    int16_t axes[hid::kPadAxisCount];
};

TEST_F(HidDriverTest, OperationsBuildThePadStateOfTheirList) {
    const StateCase cases[] = {
        // Both triggers named: both bits, but only the left trigger's axis.
        {"HidDriver.Input('pad', 'p1', 'buttons', 'L2,R2', 3)", kButtonL2 | kButtonR2, {0, 0, 0, 0, 32767, 0}},
        {"HidDriver.Input('pad', 'p1', 'buttons', 'RT', 3)", kButtonR2, {0, 0, 0, 0, 0, 32767}},
        {"HidDriver.Input('pad', 'p1', 'lefttrigger', 0.5)", kButtonL2, {0, 0, 0, 0, 16383, 0}},
        {"HidDriver.Input('pad', 'p1', 'righttrigger', 7)", kButtonR2, {0, 0, 0, 0, 0, 32767}},
        {"HidDriver.Input('pad', 'p1', 'lefttrigger', -1)", 0, {0, 0, 0, 0, 0, 0}},
        // Y is negative upward: an angle of pi/2 points up.
        {"HidDriver.Input('pad', 'p1', 'leftstick', 1, math.pi / 2)", 0, {0, -32767, 0, 0, 0, 0}},
        {"HidDriver.Input('pad', 'p1', 'rightstick', 5, 0)", 0, {0, 0, 32767, 0, 0, 0}},
        {"HidDriver.Input('pad', 'p1', 'leftstick', 0.5, math.pi)", 0, {-16383, 0, 0, 0, 0, 0}},
        {"HidDriver.Input('pad', 'p1', 'buttons', 'A,B', 9) HidDriver.Input('pad', 'p1', 'rbuttons', 'B')",
         kButtonA, {0, 0, 0, 0, 0, 0}},
        {"HidDriver.Input('pad', 'p1', 'buttons', 'L2', 9) HidDriver.Input('pad', 'p1', 'rbuttons', 'L2')", 0,
         {0, 0, 0, 0, 0, 0}},
        {"HidDriver.Input('pad', 'p1', 'buttons', 'A', 9) HidDriver.Clear('pad', 'p1')", 0, {0, 0, 0, 0, 0, 0}},
        // Wrong argument counts and kinds queue nothing.
        {"HidDriver.Input('pad', 'p1', 'leftstick', 1) HidDriver.Input('mouse', 'p1', 'buttons', 'A')"
         " HidDriver.Input('pad', 'p1', 'lefttrigger', 1, 2) HidDriver.Input('pad', 'p1', 'buttons')",
         0, {0, 0, 0, 0, 0, 0}},
    };
    for (const StateCase& row : cases) {
        SCOPED_TRACE(row.script);
        ASSERT_EQ(Script("HidDriver.Override('pad', 'p1')"), "");
        Frame();
        ASSERT_EQ(Script(row.script), "");
        Frame();
        const hid::PadState* state = UnitState();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->buttons, row.buttons);
        for (uint32_t axis = 0; axis < hid::kPadAxisCount; ++axis) EXPECT_EQ(state->axes[axis], row.axes[axis]);
        // The listener reads exactly what the list built.
        for (uint32_t axis = 0; axis < hid::kPadAxisCount; ++axis) {
            EXPECT_EQ(listener_->GetAxis(axis), row.axes[axis]);
        }
        ASSERT_EQ(Script("HidDriver.IRelease('pad', 'p1')"), "");
        Frame();
    }
}

TEST_F(HidDriverTest, FrameDelaysEveryOperationQueuedBehindIt) {
    ASSERT_EQ(Script("HidDriver.Override('pad', 'p1') HidDriver.Frame('pad', 'p1', 30)"
                     " HidDriver.Input('pad', 'p1', 'buttons', 'B')"),
              "");
    for (int frame = 1; frame <= 30; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Frame(), 0u);
    }
    EXPECT_EQ(Frame(), kButtonB);
    EXPECT_EQ(Frame(), 0u);
}

TEST_F(HidDriverTest, SleepHoldsTheListInHighResolutionTimeAndASecondSleepStartsAfterIt) {
    ASSERT_EQ(Script("HidDriver.Override('pad', 'p1') HidDriver.Sleep('pad', 'p1', 1.5)"
                     " HidDriver.Input('pad', 'p1', 'buttons', 'A')"
                     " HidDriver.Sleep('pad', 'p1', 1.0) HidDriver.Input('pad', 'p1', 'buttons', 'B')"),
              "");
    EXPECT_EQ(Frame(), 0u);  // the override; the first sleep starts waiting
    pf::AdvanceManualClock(kMicrosecondsPerSecond);
    EXPECT_EQ(Frame(), 0u);  // 1.0 s of 1.5
    pf::AdvanceManualClock(6 * kMicrosecondsPerSecond / 10);
    EXPECT_EQ(Frame(), kButtonA);  // 1.6 s: the first sleep ends, the press behind it runs
    pf::AdvanceManualClock(3 * kMicrosecondsPerSecond / 10);
    EXPECT_EQ(Frame(), 0u);  // the second sleep counts from the first one's last waiting frame: 0.9 s
    pf::AdvanceManualClock(2 * kMicrosecondsPerSecond / 10);
    EXPECT_EQ(Frame(), kButtonB);
}

TEST_F(HidDriverTest, OperationsForANameWithoutAListAreDropped) {
    ASSERT_EQ(Script("HidDriver.Input('pad', 'p1', 'buttons', 'A', 3) HidDriver.Clear('pad', 'p1')"), "");
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(driver_->FindUnit("p1"), nullptr);
    EXPECT_FALSE(listener_->HasOverride());
    // A later override starts from nothing: the dropped press does not come back.
    ASSERT_EQ(Script("HidDriver.Override('pad', 'p1')"), "");
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Frame(), 0u);
}

TEST_F(HidDriverTest, OverrideOfAnUnknownListenerHasNoEffect) {
    ASSERT_EQ(Script("HidDriver.Override('pad', 'nobody') HidDriver.Input('pad', 'nobody', 'buttons', 'A')"), "");
    EXPECT_EQ(Frame(), 0u);
    EXPECT_FALSE(listener_->HasOverride());
}

TEST_F(HidDriverTest, ImmediateReleaseEndsTheOverrideAndDropsWhatWaits) {
    ASSERT_EQ(Script("HidDriver.Override('pad', 'p1') HidDriver.Frame('pad', 'p1', 5)"
                     " HidDriver.Input('pad', 'p1', 'buttons', 'A')"),
              "");
    Frame();
    ASSERT_TRUE(listener_->HasOverride());
    ASSERT_EQ(Script("HidDriver.IRelease('pad', 'p1')"), "");
    Frame();
    EXPECT_FALSE(listener_->HasOverride());
    for (int frame = 0; frame < 8; ++frame) EXPECT_EQ(Frame(), 0u);
    EXPECT_TRUE(driver_->FindUnit("p1")->operations.empty());
}

TEST_F(HidDriverTest, PadSettingsChangeAtOnce) {
    ASSERT_EQ(Script("HidDriver.SetPadSensibility('digitaltrigger', 2)"), "");
    EXPECT_EQ(GetDigitalTriggerThreshold(), 29490);
    ASSERT_EQ(Script("HidDriver.SetPadSensibility('stick', 2.5) HidDriver.SetPadSensibility('trigger', 9)"), "");
    EXPECT_FLOAT_EQ(GetStickSensitivity(), 2.5f);
    EXPECT_FLOAT_EQ(GetTriggerSensitivity(), 1.0f);
    ASSERT_EQ(Script("HidDriver.ResetDefaultPadSensibility()"), "");
    EXPECT_EQ(GetDigitalTriggerThreshold(), 0);
    EXPECT_FLOAT_EQ(GetStickSensitivity(), 1.0f);
    ASSERT_EQ(Script("HidDriver.SetPadDataCacheCapacity(100)"), "");
    EXPECT_EQ(GetPadDataCacheCapacity(), kMaxPadDataCacheCapacity);
}

TEST_F(HidDriverTest, PadDataCacheCapacityBelowOneIsRefusedWithAScriptError) {
    ASSERT_EQ(Script("HidDriver.SetPadDataCacheCapacity(12)"), "");
    for (const char* capacity : {"0", "-3", "0.4", "'none'"}) {
        SCOPED_TRACE(capacity);
        const std::string error = Script(std::string("HidDriver.SetPadDataCacheCapacity(") + capacity + ")");
        EXPECT_NE(error.find("at least 1"), std::string::npos) << error;
        EXPECT_EQ(GetPadDataCacheCapacity(), 12u);
    }
    // A listener made afterwards still gets a working history.
    PadListener later;
    ASSERT_TRUE(later.Initialize());
    EXPECT_EQ(later.GetHistory().GetCapacity(), 12u);
}

TEST(HidButtonNames, NamesMapToPadBits) {
    struct Case {
        const char* text;
        uint32_t mask;
        uint32_t recognised;
    };
    const Case cases[] = {
        {"A", kButtonA, 1},
        {"X,A,B,Y", 0xF, 4},
        {"LB,R1,LT,R2,L3,R3", (1u << 6) | (1u << 7) | kButtonL2 | kButtonR2 | (1u << 10) | (1u << 11), 6},
        {"U,D,L,R", 0xF000, 4},
        {"START,SELECT", kButtonStart | (1u << 9), 2},
        {"STRAT,SELECTED,A", kButtonA, 1},  // a misspelt long name is not taken for SELECT
        {"a,Start,,A ", 0, 0},
        {"Z,B", kButtonB, 1},
        {"", 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        uint32_t recognised = 99;
        EXPECT_EQ(impl::ParseHidButtonNames(row.text, &recognised), row.mask);
        EXPECT_EQ(recognised, row.recognised);
    }
}

}  // namespace
}  // namespace qel
