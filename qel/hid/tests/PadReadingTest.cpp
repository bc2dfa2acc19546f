// Engine pad readings: the dead zones and axis scaling, hats, button maps per vendor, the XInput conversion, and
// pads over the scripted input layer choosing their path, losing and regaining their device.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "qel/hid/Hid.h"

namespace {

using namespace qel::hid;
using qel::hid::impl::ConvertJoyState;
using qel::hid::impl::ConvertXInputState;

pf::DiJoyState CentredJoy() {
    pf::DiJoyState joy;
    joy.lX = joy.lY = joy.lZ = joy.lRx = joy.lRy = joy.lRz = pf::kDiAxisCentre;
    for (uint32_t& hat : joy.rgdwPOV) hat = pf::kDiPovCentred;
    return joy;
}

TEST(PadReading, DirectInputAxesPassTheFixedDeadBand) {
    struct Case {
        int32_t axis;
        int16_t expected;
    };
    const Case cases[] = {{pf::kDiAxisCentre, 0}, {40959, 0}, {40960, 0}, {24577, 0}, {24576, 0},
                          {65535, 32767},         {0, -32767}, {52767, 15742}};  // (19999 - 8192) / 24575
    for (const Case& c : cases) {
        EXPECT_EQ(impl::ToAxis(impl::DirectInputAxisValue(c.axis)), c.expected) << c.axis;
    }
    EXPECT_GT(impl::DirectInputAxisValue(40961), 0.0f);
    EXPECT_LT(impl::DirectInputAxisValue(24575), 0.0f);
}

TEST(PadReading, ToAxisTruncatesAndClamps) {
    EXPECT_EQ(impl::ToAxis(0.5f), 16383);
    EXPECT_EQ(impl::ToAxis(-0.5f), -16383);
    EXPECT_EQ(impl::ToAxis(2.0f), 32767);
    EXPECT_EQ(impl::ToAxis(-2.0f), -32768);
    EXPECT_EQ(impl::ToAxis(std::nanf("")), -32768);
}

TEST(PadReading, HatSetsDirectionsWithSharedBoundaries) {
    const uint32_t up = PadButtonMask(kPadButtonUp);
    const uint32_t right = PadButtonMask(kPadButtonRight);
    const uint32_t down = PadButtonMask(kPadButtonDown);
    const uint32_t left = PadButtonMask(kPadButtonLeft);
    struct Case {
        uint32_t pov;
        uint32_t expected;
    };
    const Case cases[] = {{0, up},           {4500, up | right},   {9000, right},        {13500, right | down},
                          {18000, down},     {22500, down | left}, {27000, left},        {31500, left | up},
                          {36000, up},       {36001, 0},           {0xFFFFFFFFu, 0},     {0x0001FFFFu, 0}};
    for (const Case& c : cases) {
        PadState state;
        impl::ApplyHat(c.pov, &state);
        EXPECT_EQ(state.buttons, c.expected) << c.pov;
        for (uint32_t button : {kPadButtonUp, kPadButtonRight, kPadButtonDown, kPadButtonLeft}) {
            EXPECT_EQ(state.analog[button], (c.expected & PadButtonMask(button)) != 0 ? kPadAnalogDown : 0);
        }
    }
}

TEST(PadReading, ButtonMapsFollowTheVendor) {
    struct Case {
        uint16_t vendor;
        uint16_t product;
        uint32_t joystickButton;
        int32_t expectedBit;  // -1: no bit
    };
    const Case cases[] = {
        {0x1234, 0, 4, kPadButtonL1},     {0x1234, 0, 6, kPadButtonL2},      {0x1234, 0, 0, kPadButtonX},
        {pf::kVendorSony, 0, 0, kPadButtonY}, {pf::kVendorSony, 0, 3, kPadButtonX}, {pf::kVendorSony, 0, 4, kPadButtonL2},
        {0x0925, 0, 1, kPadButtonB},      {0x0925, 0, 13, kPadButtonRight},  {0x0925, 0, 14, kPadButtonDown},
        {pf::kVendorLogitech, 0xC218, 4, kPadButtonL1}, {pf::kVendorLogitech, 0xC219, 4, -1},
    };
    for (const Case& c : cases) {
        pf::DiJoyState joy = CentredJoy();
        constexpr uint8_t kPressure = 0x7F;
        joy.rgbButtons[c.joystickButton] = kPressure;
        const int8_t* map = nullptr;
        PadState state;
        ConvertJoyState(joy, c.vendor, c.product, &map, &state);
        if (c.expectedBit < 0) {
            EXPECT_EQ(state.buttons, 0u) << c.vendor;
            EXPECT_EQ(map, nullptr);
        } else {
            EXPECT_EQ(state.buttons, PadButtonMask(static_cast<uint32_t>(c.expectedBit))) << c.vendor << " " << c.joystickButton;
            EXPECT_EQ(state.analog[c.expectedBit], kPressure);  // the device's own button byte
            EXPECT_NE(map, nullptr);
        }
    }
}

TEST(PadReading, UnmappedLogitechStillReportsSticksAndHatButNoTriggers) {
    pf::DiJoyState joy = CentredJoy();
    joy.lX = 65535;
    joy.lRz = 0;
    joy.rgdwPOV[0] = 18000;
    for (uint8_t& button : joy.rgbButtons) button = pf::kDiButtonDown;
    const int8_t* map = nullptr;
    PadState state;
    ConvertJoyState(joy, pf::kVendorLogitech, 0x1234, &map, &state);
    EXPECT_EQ(state.buttons, PadButtonMask(kPadButtonDown));
    EXPECT_EQ(state.axes[kPadAxisLeftX], 32767);
    EXPECT_EQ(state.axes[kPadAxisRightY], -32767);
    EXPECT_EQ(state.axes[kPadAxisLeftTrigger], 0);
    EXPECT_EQ(state.axes[kPadAxisRightTrigger], 0);
}

TEST(PadReading, DirectInputTriggersComeFromTheirButtonsOrSonyAxes) {
    pf::DiJoyState joy = CentredJoy();
    joy.rgbButtons[6] = pf::kDiButtonDown;  // default map: joystick button 6 is L2
    const int8_t* map = nullptr;
    PadState state;
    ConvertJoyState(joy, 0x1234, 0, &map, &state);
    EXPECT_EQ(state.axes[kPadAxisLeftTrigger], 32767);
    EXPECT_EQ(state.axes[kPadAxisRightTrigger], 0);

    pf::DiJoyState sony = CentredJoy();
    sony.lRx = 0;       // pressed fully
    sony.lRy = 65535;   // released
    map = nullptr;
    ConvertJoyState(sony, pf::kVendorSony, 0, &map, &state);
    EXPECT_EQ(state.axes[kPadAxisLeftTrigger], 32767);
    EXPECT_EQ(state.axes[kPadAxisRightTrigger], 0);
}

TEST(PadReading, XInputTriggersHaveTheirDeadZoneAndDigitalThreshold) {
    struct Case {
        uint8_t trigger;
        bool digital;
        bool zero;
        bool full;
    };
    const Case cases[] = {{0, false, true, false},   {30, false, true, false},  {31, true, true, false},
                          {76, true, true, false},    {77, true, false, false},  {252, true, false, false},
                          {253, true, false, true},   {255, true, false, true}};
    for (const Case& c : cases) {
        pf::XInputGamepad pad;
        pad.bLeftTrigger = c.trigger;
        PadState state;
        ConvertXInputState(pad, &state);
        EXPECT_EQ((state.buttons & PadButtonMask(kPadButtonL2)) != 0, c.digital) << int(c.trigger);
        EXPECT_EQ(state.analog[kPadButtonL2], c.digital ? kPadAnalogDown : 0);
        EXPECT_EQ(state.axes[kPadAxisLeftTrigger] == 0, c.zero) << int(c.trigger);
        EXPECT_EQ(state.axes[kPadAxisLeftTrigger] == 32767, c.full) << int(c.trigger);
        EXPECT_EQ(state.buttons & PadButtonMask(kPadButtonR2), 0u);
    }
}

TEST(PadReading, XInputSticksHaveARadialDeadZoneAndFullMagnitudeAtTheEdge) {
    pf::XInputGamepad inside;
    inside.sThumbLX = 5000;
    inside.sThumbLY = -5000;  // magnitude 7071 < 7849
    inside.sThumbRX = 8600;   // below the right stick's 8689
    PadState state;
    ConvertXInputState(inside, &state);
    for (uint32_t axis = kPadAxisLeftX; axis <= kPadAxisRightY; ++axis) EXPECT_EQ(state.axes[axis], 0) << axis;

    // Full deflection in any direction reads magnitude 1.0; Y turns negative upward.
    for (int degrees = 0; degrees < 360; degrees += 15) {
        const double radians = degrees * M_PI / 180.0;
        pf::XInputGamepad pad;
        pad.sThumbLX = static_cast<int16_t>(std::lround(std::cos(radians) * 32767.0));
        pad.sThumbLY = static_cast<int16_t>(std::lround(std::sin(radians) * 32767.0));
        ConvertXInputState(pad, &state);
        const double x = state.axes[kPadAxisLeftX];
        const double y = state.axes[kPadAxisLeftY];
        EXPECT_NEAR(std::sqrt(x * x + y * y), 32767.0, 3.0) << degrees;
        EXPECT_NEAR(std::remainder(std::atan2(-y, x) - radians, 2.0 * M_PI), 0.0, 1e-3) << degrees;
    }
    pf::XInputGamepad up;
    up.sThumbRY = 32767;
    ConvertXInputState(up, &state);
    EXPECT_EQ(state.axes[kPadAxisRightY], -32767);
    EXPECT_EQ(state.axes[kPadAxisRightX], 0);
}

TEST(PadReading, XInputButtonsMapToThePadBits) {
    struct Case {
        uint16_t mask;
        uint32_t bit;
    };
    const Case cases[] = {{pf::kXInputGamepadX, kPadButtonX},          {pf::kXInputGamepadA, kPadButtonA},
                          {pf::kXInputGamepadB, kPadButtonB},          {pf::kXInputGamepadY, kPadButtonY},
                          {pf::kXInputGamepadLeftShoulder, kPadButtonL1}, {pf::kXInputGamepadRightShoulder, kPadButtonR1},
                          {pf::kXInputGamepadStart, kPadButtonStart},  {pf::kXInputGamepadBack, kPadButtonSelect},
                          {pf::kXInputGamepadLeftThumb, kPadButtonL3}, {pf::kXInputGamepadRightThumb, kPadButtonR3},
                          {pf::kXInputGamepadDpadUp, kPadButtonUp},    {pf::kXInputGamepadDpadDown, kPadButtonDown},
                          {pf::kXInputGamepadDpadLeft, kPadButtonLeft}, {pf::kXInputGamepadDpadRight, kPadButtonRight}};
    for (const Case& c : cases) {
        pf::XInputGamepad pad;
        pad.wButtons = c.mask;
        PadState state;
        ConvertXInputState(pad, &state);
        EXPECT_EQ(state.buttons, PadButtonMask(c.bit)) << c.mask;
        EXPECT_EQ(state.analog[c.bit], kPadAnalogDown);
    }
}

// Pads over the scripted layer; each test opens the joystick layer itself and the fixture closes it.
class PadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(script.IsInstalled());
        ASSERT_TRUE(pf::StartInput());  // the XInput reads need the layer
    }
    void TearDown() override {
        DestroyPads();
        ReleaseDirectInput();
        pf::StopInput();
        EXPECT_EQ(script.GetLiveDeviceCount(), 0);
    }

    int32_t Attach(uint16_t vendor, uint16_t product, bool xinput = false) {
        pf::ScriptedInput::JoystickDesc desc;
        desc.vendorId = vendor;
        desc.productId = product;
        desc.xinput = xinput;
        return script.AttachJoystick(desc);
    }

    pf::ScriptedInput script;
};

TEST_F(PadTest, PadCountIsClampedToOneAndSixteen) {
    struct Case {
        uint32_t requested;
        uint32_t made;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{4, 4}, Case{16, 16}, Case{20, 16}}) {
        CreatePads(c.requested);
        ASSERT_EQ(GetPadCount(), c.made) << c.requested;
        for (uint32_t index = 0; index < c.made; ++index) EXPECT_EQ(GetPad(index)->GetIndex(), static_cast<int32_t>(index));
        EXPECT_EQ(GetPad(c.made), nullptr);
    }
}

TEST_F(PadTest, ControllersAreOpenedUpToTheTableSizeAndFailuresSkipped) {
    const int32_t failing = Attach(0x1111, 1);
    script.SetOpenFault(failing, pf::ScriptedInput::OpenStep::kDataFormat);
    for (uint32_t i = 0; i < kMaxDirectInputDevices + 2; ++i) Attach(0x2222, static_cast<uint16_t>(i));
    InitializeDirectInput(nullptr, nullptr);
    EXPECT_TRUE(IsDirectInputOpen());
    EXPECT_EQ(GetDirectInputDeviceCount(), kMaxDirectInputDevices);
    // The failing one left no gap: slot 0 holds the first that opened.
    uint16_t vendor = 0;
    uint16_t product = 0;
    ASSERT_EQ(GetDirectInputDevice(0)->GetVendorProductIds(&vendor, &product), pf::kDiOk);
    EXPECT_EQ(vendor, 0x2222);
    EXPECT_EQ(product, 0);
    EXPECT_EQ(script.GetLiveDeviceCount(), static_cast<int32_t>(kMaxDirectInputDevices));
}

TEST_F(PadTest, JoystickPadReadsAfterAcquiringAndPushesItsReading) {
    const int32_t handle = Attach(pf::kVendorSony, 0x05C4);
    pf::DiJoyState joy = CentredJoy();
    joy.rgbButtons[1] = pf::kDiButtonDown;  // Sony: joystick button 1 is B
    joy.lRx = joy.lRy = 65535;              // Sony triggers at rest
    script.SetJoyState(handle, joy);
    InitializeDirectInput(nullptr, nullptr);
    CreatePads(2);
    impl::Pad* pad = GetPad(0);
    EXPECT_TRUE(pad->ReadsDirectInput());
    EXPECT_EQ(pad->GetVendorId(), pf::kVendorSony);
    EXPECT_EQ(pad->GetProductId(), 0x05C4);
    pad->Read();  // opened unacquired: this poll acquires and drops its reading
    EXPECT_FALSE(pad->IsValid());
    pad->Read();
    ASSERT_TRUE(pad->IsValid());
    EXPECT_TRUE(pad->IsConnected());
    EXPECT_EQ(pad->GetState().buttons, PadButtonMask(kPadButtonB));
    EXPECT_NE(pad->GetState().tick, 0u);
    EXPECT_NE(pad->GetButtonMap(), nullptr);
    // Pad 1 has no joystick: it reads XInput user 1, which nobody holds.
    EXPECT_FALSE(GetPad(1)->ReadsDirectInput());
    GetPad(1)->Read();
    EXPECT_FALSE(GetPad(1)->IsValid());
    EXPECT_FALSE(GetPad(1)->IsConnected());
}

TEST_F(PadTest, MicrosoftControllerAtIndexZeroReadsXInputUserZero) {
    const int32_t handle = Attach(0x045E, 0x028E, true);
    pf::XInputGamepad pad;
    pad.wButtons = pf::kXInputGamepadStart;
    script.SetXInputState(handle, pad);
    InitializeDirectInput(nullptr, nullptr);
    CreatePads(1);
    impl::Pad* engine = GetPad(0);
    EXPECT_NE(engine->GetDirectInputDevice(), nullptr);
    EXPECT_FALSE(engine->ReadsDirectInput());
    engine->Read();
    ASSERT_TRUE(engine->IsValid());
    EXPECT_EQ(engine->GetState().buttons, PadButtonMask(kPadButtonStart));
}

TEST_F(PadTest, AnotherHolderMarksThePadDisconnected) {
    const int32_t handle = Attach(0x1234, 1);
    InitializeDirectInput(nullptr, nullptr);
    CreatePads(1);
    impl::Pad* pad = GetPad(0);
    pad->Read();
    pad->Read();
    ASSERT_TRUE(pad->IsConnected());
    script.SetPollFault(handle, pf::kDiErrInputLost, 1);
    script.SetAcquireFault(handle, pf::kDiErrOtherAppHasPrio);
    pad->Read();
    EXPECT_FALSE(pad->IsValid());
    EXPECT_FALSE(pad->IsConnected());
    script.SetAcquireFault(handle, pf::kDiOk);
    pad->Read();  // acquires
    pad->Read();
    EXPECT_TRUE(pad->IsValid());
    EXPECT_TRUE(pad->IsConnected());
}

TEST_F(PadTest, TheEngineHoldsItsPadExclusivelyOnlyWhileItReadsIt) {
    Attach(0x1234, 1);
    InitializeDirectInput(nullptr, nullptr);
    CreatePads(1);
    GetPad(0)->Read();  // acquires
    GetPad(0)->Read();
    ASSERT_TRUE(GetPad(0)->IsValid());
    pf::DiDeviceInstance instance;
    ASSERT_EQ(GetDirectInputDevice(0)->GetDeviceInfo(&instance), pf::kDiOk);
    const pf::InputGuid guid = instance.guidInstance;

    // Another reader of the same controller: a shared one is let in, an exclusive one waits for the engine.
    pf::DirectInput8* other = nullptr;
    ASSERT_EQ(pf::DirectInput8Create(pf::GetProgramModuleHandle(), pf::kDirectInputVersion, &other), pf::kDiOk);
    const auto open = [&](uint32_t level) {
        pf::DirectInputDevice8* device = nullptr;
        EXPECT_EQ(other->CreateDevice(guid, &device), pf::kDiOk);
        EXPECT_EQ(device->SetDataFormat(pf::DiDataFormat::kJoystick), pf::kDiOk);
        EXPECT_EQ(device->SetCooperativeLevel(nullptr, level | pf::kDiSclBackground), pf::kDiOk);
        return device;
    };
    pf::DirectInputDevice8* shared = open(pf::kDiSclNonExclusive);
    pf::DirectInputDevice8* exclusive = open(pf::kDiSclExclusive);
    EXPECT_EQ(shared->Acquire(), pf::kDiOk);
    EXPECT_EQ(exclusive->Acquire(), pf::kDiErrOtherAppHasPrio);
    GetPad(0)->Read();
    EXPECT_TRUE(GetPad(0)->IsValid());  // the engine keeps reading beside the shared reader

    // Once the engine lets its devices go, the exclusive reader gets the controller.
    DestroyPads();
    ReleaseDirectInput();
    EXPECT_EQ(exclusive->Acquire(), pf::kDiOk);
    shared->Release();
    exclusive->Release();
    other->Release();
}

TEST_F(PadTest, AcquireAnsweringInputLostForeverDoesNotHoldTheReader) {
    const int32_t handle = Attach(0x1234, 1);
    InitializeDirectInput(nullptr, nullptr);
    CreatePads(1);
    script.SetAcquireFault(handle, pf::kDiErrInputLost);
    impl::Pad* pad = GetPad(0);
    pad->Read();  // returns although every acquire answers "input lost"
    EXPECT_FALSE(pad->IsValid());
    script.SetAcquireFault(handle, pf::kDiOk);
    pad->Read();
    pad->Read();
    EXPECT_TRUE(pad->IsValid());
}

TEST_F(PadTest, FailedStateReadClearsTheReading) {
    const int32_t handle = Attach(0x1234, 1);
    pf::DiJoyState joy = CentredJoy();
    joy.rgbButtons[0] = pf::kDiButtonDown;
    script.SetJoyState(handle, joy);
    InitializeDirectInput(nullptr, nullptr);
    CreatePads(1);
    impl::Pad* pad = GetPad(0);
    pad->Read();
    pad->Read();
    ASSERT_EQ(pad->GetState().buttons, PadButtonMask(kPadButtonX));
    script.SetReadFault(handle, pf::kDiErrGeneric);
    pad->Read();
    EXPECT_FALSE(pad->IsValid());
    EXPECT_TRUE(pad->IsConnected());
    EXPECT_EQ(pad->GetState().buttons, 0u);
}

TEST_F(PadTest, FailedVendorQueryLeavesZeroIdsAndTheDefaultMap) {
    const int32_t handle = Attach(pf::kVendorSony, 7);
    script.SetVendorQueryFails(handle, true);
    InitializeDirectInput(nullptr, nullptr);
    CreatePads(1);
    EXPECT_EQ(GetPad(0)->GetVendorId(), 0);
    EXPECT_EQ(GetPad(0)->GetProductId(), 0);
    EXPECT_TRUE(GetPad(0)->ReadsDirectInput());
}

TEST_F(PadTest, WithoutTheJoystickLayerEveryPadReadsXInput) {
    script.SetDirectInputFails(true);
    const int32_t handle = Attach(0x1234, 1, true);
    pf::XInputGamepad pad;
    pad.wButtons = pf::kXInputGamepadY;
    script.SetXInputState(handle, pad);
    InitializeDirectInput(nullptr, nullptr);
    EXPECT_FALSE(IsDirectInputOpen());
    EXPECT_EQ(GetDirectInputDeviceCount(), 0u);
    CreatePads(2);
    GetPad(0)->Read();
    ASSERT_TRUE(GetPad(0)->IsValid());
    EXPECT_EQ(GetPad(0)->GetState().buttons, PadButtonMask(kPadButtonY));
}

TEST_F(PadTest, UnpluggedXInputPadClearsItsStateAndReadsAgainWhenBack) {
    pf::ScriptedInput::JoystickDesc desc;
    desc.xinput = true;
    const int32_t first = script.AttachJoystick(desc);
    pf::XInputGamepad pad;
    pad.wButtons = pf::kXInputGamepadA;
    script.SetXInputState(first, pad);
    CreatePads(1);
    impl::Pad* engine = GetPad(0);
    engine->Read();
    ASSERT_TRUE(engine->IsValid());
    const uint64_t firstTick = engine->GetState().tick;
    script.DetachJoystick(first);
    engine->Read();
    EXPECT_FALSE(engine->IsConnected());
    EXPECT_FALSE(engine->IsValid());
    EXPECT_EQ(engine->GetState().buttons, 0u);
    const int32_t second = script.AttachJoystick(desc);
    script.SetXInputState(second, pad);
    engine->Read();
    EXPECT_TRUE(engine->IsConnected());
    ASSERT_TRUE(engine->IsValid());
    EXPECT_EQ(engine->GetState().buttons, PadButtonMask(kPadButtonA));
    EXPECT_GE(engine->GetState().tick, firstTick);
}

TEST_F(PadTest, RawInputRegistrationBuildsTheKeyMapAndFollowsTheBackgroundFlag) {
    HidConfig config;
    EXPECT_TRUE(RegisterRawInput(config));
    pf::RawInputDevice keyboard;
    ASSERT_TRUE(pf::GetRegisteredRawInputDevice(pf::kHidUsageKeyboard, &keyboard));
    EXPECT_EQ(keyboard.dwFlags, 0u);
    EXPECT_TRUE(pf::IsRawInputRegistered(pf::kHidUsageMouse));
    struct Case {
        uint8_t virtualKey;
        uint8_t key;
    };
    const Case cases[] = {{pf::kVkEscape, kKeyEscape}, {pf::kVkShift, kKeyShift},    {pf::kVkRMenu, kKeyRightAlt},
                          {pf::kVkF1 + 11, kKeyF1 + 11}, {pf::kVkNumpad0 + 9, kKeyPad0 + 9},
                          {pf::kVkSeparator, kKeyPadSeparator}, {'0', kKeyDigit0}, {'Z', kKeyA + 25},
                          {0x07, kKeyNone}, {255, kKeyNone}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetKeyNumber(c.virtualKey), c.key) << int(c.virtualKey);
        if (c.key != kKeyNone) {
            EXPECT_EQ(GetKeyVirtualKey(c.key), c.virtualKey);
        }
    }
    EXPECT_EQ(GetKeyVirtualKey(kKeyNone), kNoVirtualKey);
    EXPECT_EQ(GetKeyVirtualKey(kKeyCount), kNoVirtualKey);
    // Background input needs a target window; without one the registration fails and the start-up goes on.
    config.rawInputFlags = kRawInputBackground;
    EXPECT_FALSE(RegisterRawInput(config));
    config.window = reinterpret_cast<pf::Window*>(&script);
    EXPECT_TRUE(RegisterRawInput(config));
    ASSERT_TRUE(pf::GetRegisteredRawInputDevice(pf::kHidUsageMouse, &keyboard));
    EXPECT_EQ(keyboard.dwFlags, pf::kRidevInputSink);
}

}  // namespace
