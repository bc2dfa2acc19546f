// The HID thread at work: pads and keys read on "HID Raw Access" reach the listeners, an unplugged pad's
// readings stop and come back with fresh ticks when it is plugged again, the cache hand-over between a pushing
// and a taking thread, and override writes from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "qel/app/CoreModule.h"
#include "qel/frame/FrameThread.h"
#include "qel/hid/Hid.h"
#include "qel/hid/Listener.h"

namespace {

using namespace qel;
using hid::PadButtonMask;

constexpr auto kWaitLimit = std::chrono::seconds(10);

// Runs step until it reports success; false after the limit. Each step waits for something the HID thread
// produces, so the loop ends as soon as the thread has done its part.
bool Until(const std::function<bool()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (step()) return true;
        std::this_thread::yield();
    }
    return false;
}

class HidThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(script.IsInstalled()); }
    void TearDown() override {
        hid::ShutDown();
        EXPECT_EQ(hid::GetHidThread(), nullptr);
        EXPECT_EQ(GetDefaultPadListener(0), nullptr);
        EXPECT_EQ(GetDefaultKeyboardListener(), nullptr);
        EXPECT_EQ(script.GetLiveDeviceCount(), 0);
        EXPECT_FALSE(pf::IsInputStarted());
    }

    // Waits until the HID thread has polled the layer at least twice more (a whole frame after now).
    bool WaitForPolls() {
        const uint64_t seen = script.GetReadCount();
        return Until([&] { return script.GetReadCount() >= seen + 2 * hid::GetPadCount(); });
    }

    pf::ScriptedInput script;
};

TEST_F(HidThreadTest, PadsAndKeysReadOnTheHidThreadReachTheListeners) {
    pf::ScriptedInput::JoystickDesc desc;
    desc.xinput = true;
    const int32_t handle = script.AttachJoystick(desc);
    pf::XInputGamepad pad;
    pad.wButtons = pf::kXInputGamepadA | pf::kXInputGamepadDpadLeft;
    pad.sThumbLX = 32767;
    script.SetXInputState(handle, pad);

    ASSERT_TRUE(hid::StartUp(hid::MakeEngineHidConfig()));
    FrameThread* thread = hid::GetHidThread();
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(thread->GetInfo(), nullptr);
    EXPECT_STREQ(thread->GetInfo()->name.GetText(), hid::kHidThreadName);
    EXPECT_FLOAT_EQ(thread->GetRequestedRate(), hid::kHidThreadRate);
    EXPECT_EQ(hid::GetPadCount(), 4u);
    EXPECT_EQ(GetDefaultMouseListener(), nullptr);  // the engine asks for no mouse listener

    PadListener* listener = GetDefaultPadListener(0);
    ASSERT_NE(listener, nullptr);
    const uint32_t expected = PadButtonMask(hid::kPadButtonA) | PadButtonMask(hid::kPadButtonLeft);
    ASSERT_TRUE(Until([&] {
        listener->Update();
        return (listener->GetLastButtons() & expected) == expected;
    }));
    EXPECT_EQ(listener->GetAxis(hid::kPadAxisLeftX), 32767);
    EXPECT_NE(listener->GetRecordTick(), 0u);
    // Nobody holds the other slots: their listeners see nothing.
    GetDefaultPadListener(1)->Update();
    EXPECT_EQ(GetDefaultPadListener(1)->GetAppliedCount(), 0u);

    KeyboardListener* keyboard = GetDefaultKeyboardListener();
    ASSERT_NE(keyboard, nullptr);
    script.SetKey(pf::kVkLShift, true);
    script.SetKey('Q', true);
    ASSERT_TRUE(Until([&] {
        keyboard->Update();
        return keyboard->IsKeyDown(hid::kKeyA + ('Q' - 'A'));
    }));
    EXPECT_TRUE(keyboard->IsKeyDown(hid::kKeyLeftShift));
    EXPECT_TRUE(keyboard->IsKeyDown(hid::kKeyShift));
    char text[8];
    keyboard->GetText(text, sizeof(text));
    EXPECT_STREQ(text, "Q");
    script.SetKey('Q', false);
    ASSERT_TRUE(Until([&] {
        keyboard->Update();
        return keyboard->IsKeyReleased(hid::kKeyA + ('Q' - 'A'));
    }));
    EXPECT_FALSE(keyboard->IsKeyDown(hid::kKeyA + ('Q' - 'A')));
}

TEST_F(HidThreadTest, JoystickPadIsReadThroughItsDeviceOnTheHidThread) {
    pf::ScriptedInput::JoystickDesc desc;
    desc.vendorId = 0x1234;
    const int32_t handle = script.AttachJoystick(desc);
    pf::DiJoyState joy;
    joy.lX = joy.lY = joy.lZ = joy.lRz = pf::kDiAxisCentre;
    for (uint32_t& hat : joy.rgdwPOV) hat = pf::kDiPovCentred;
    joy.rgbButtons[8] = pf::kDiButtonDown;  // START in the default map
    script.SetJoyState(handle, joy);
    ASSERT_TRUE(hid::StartUp(hid::MakeEngineHidConfig()));
    EXPECT_EQ(hid::GetDirectInputDeviceCount(), 1u);
    PadListener* listener = GetDefaultPadListener(0);
    ASSERT_TRUE(Until([&] {
        listener->Update();
        return (listener->GetLastButtons() & PadButtonMask(hid::kPadButtonStart)) != 0;
    }));
    EXPECT_EQ(script.GetAcquiredCount(handle), 1);
}

TEST_F(HidThreadTest, PadUnpluggedAndPluggedAgainGetsFreshReadings) {
    pf::ScriptedInput::JoystickDesc desc;
    desc.xinput = true;
    const int32_t first = script.AttachJoystick(desc);
    pf::XInputGamepad pad;
    pad.wButtons = pf::kXInputGamepadB;
    script.SetXInputState(first, pad);
    ASSERT_TRUE(hid::StartUp(hid::MakeEngineHidConfig()));
    PadListener* listener = GetDefaultPadListener(0);
    ASSERT_TRUE(Until([&] {
        listener->Update();
        return listener->GetAppliedCount() > 0;
    }));
    uint64_t lastTick = listener->GetRecordTick();

    script.DetachJoystick(first);
    ASSERT_TRUE(WaitForPolls());
    listener->Update();  // takes whatever was read before the unplug
    if (listener->GetAppliedCount() > 0) lastTick = listener->GetRecordTick();
    ASSERT_TRUE(WaitForPolls());
    listener->Update();
    EXPECT_EQ(listener->GetAppliedCount(), 0u);  // no readings while unplugged
    EXPECT_NE(listener->GetLastButtons(), 0u);   // the last state stands until a reading comes

    const int32_t second = script.AttachJoystick(desc);
    ASSERT_EQ(script.GetXInputUser(second), 0);
    pad.wButtons = pf::kXInputGamepadX;
    script.SetXInputState(second, pad);
    ASSERT_TRUE(Until([&] {
        listener->Update();
        return listener->GetAppliedCount() > 0;
    }));
    EXPECT_GT(listener->GetRecordTick(), lastTick);
    EXPECT_EQ(listener->GetLastButtons(), PadButtonMask(hid::kPadButtonX));
    EXPECT_GT(listener->GetPressTick(hid::kPadButtonX), lastTick);
    EXPECT_GT(listener->GetReleaseTick(hid::kPadButtonB), lastTick);
}

TEST_F(HidThreadTest, StartUpWithMouseFeedsTheMouseListener) {
    hid::HidConfig config = hid::MakeEngineHidConfig();
    config.mouse = 1;
    config.padCount = 0;  // no pads: none are created and no listener set
    ASSERT_TRUE(hid::StartUp(config));
    EXPECT_FALSE(hid::ArePadsCreated());
    EXPECT_EQ(hid::GetPadCount(), 0u);
    EXPECT_EQ(GetDefaultPadListener(0), nullptr);
    MouseListener* mouse = GetDefaultMouseListener();
    ASSERT_NE(mouse, nullptr);
    script.MoveMouse(640, 360);
    script.SetMouseButtons(1);
    ASSERT_TRUE(Until([&] { return mouse->GetButtons() == 1u; }));
    EXPECT_EQ(mouse->GetX(), 640.0f);
    EXPECT_FLOAT_EQ(mouse->GetNormalisedX(), 0.0f);
    EXPECT_FALSE(hid::StartUp(config));  // once until the end
}

TEST_F(HidThreadTest, EngineCoreStartBringsTheInputDevicesUpAndItsEndTakesThemDown) {
    GetCoreModule()->Start();
    ASSERT_NE(hid::GetHidThread(), nullptr);
    EXPECT_EQ(hid::GetPadCount(), 4u);
    EXPECT_NE(GetDefaultPadListener(3), nullptr);
    EXPECT_NE(GetDefaultKeyboardListener(), nullptr);
    EXPECT_EQ(GetDefaultMouseListener(), nullptr);
    EXPECT_TRUE(pf::IsRawInputRegistered(pf::kHidUsageKeyboard));
    GetCoreModule()->End();
    EXPECT_EQ(hid::GetHidThread(), nullptr);
    EXPECT_EQ(GetDefaultPadListener(0), nullptr);
}

TEST(PadDataCacheConcurrency, EveryReadingIsTakenAtMostOnceInOrder) {
    PadDataCache cache;
    ASSERT_TRUE(cache.Initialize(kMaxPadDataCacheCapacity));
    constexpr uint64_t kReadings = 20000;
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (uint64_t tick = 1; tick <= kReadings; ++tick) {
            hid::PadState state;
            state.buttons = static_cast<uint32_t>(tick & 1);
            state.tick = tick;
            cache.Push(state);
        }
        done.store(true, std::memory_order_release);
    });
    uint64_t last = 0;
    uint64_t taken = 0;
    bool ordered = true;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        const PadRing& ring = cache.Take();
        for (uint32_t i = 0; i < ring.GetCount(); ++i) {
            const PadRecord& record = ring.At(i);
            if (record.tick <= last) ordered = false;
            last = record.tick;
            ++taken;
        }
        if (finished && ring.GetCount() == 0) break;
    }
    pusher.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, kReadings);  // the newest reading always arrives
    EXPECT_LE(taken, kReadings);
}

TEST(PadListenerConcurrency, OverrideWritesFromAnotherThreadAreSeenWhole) {
    SetPadDataCacheCapacity(static_cast<int32_t>(kDefaultPadDataCacheCapacity));
    PadListener* listener = new PadListener();
    ASSERT_TRUE(listener->Initialize());
    listener->CreateOverride();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int16_t value = 1; !stop.load(std::memory_order_acquire); value = static_cast<int16_t>(value % 30000 + 1)) {
            hid::PadState state;
            for (int16_t& axis : state.axes) axis = value;
            listener->WriteOverride(state);
        }
    });
    bool whole = true;
    for (int frame = 0; frame < 2000; ++frame) {
        listener->Update();
        for (uint32_t axis = 1; axis < hid::kPadAxisCount; ++axis) {
            if (listener->GetAxis(axis) != listener->GetAxis(0)) whole = false;
        }
    }
    stop.store(true, std::memory_order_release);
    writer.join();
    EXPECT_TRUE(whole);
    delete listener;
}

}  // namespace
