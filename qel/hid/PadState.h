// The engine pad reading shared by the pad devices, the pad listeners and the scripted input driver: buttons,
// axes, analog button values and the tick of the reading.
#pragma once

#include <cstdint>

namespace qel::hid {

// Bit n of PadState::buttons and index n of PadState::analog.
enum PadButton : uint32_t {
    kPadButtonX = 0,       // west face button
    kPadButtonA = 1,       // south face button
    kPadButtonB = 2,       // east face button
    kPadButtonY = 3,       // north face button
    kPadButtonL2 = 4,      // left trigger, digital
    kPadButtonR2 = 5,      // right trigger, digital
    kPadButtonL1 = 6,      // left shoulder
    kPadButtonR1 = 7,      // right shoulder
    kPadButtonStart = 8,
    kPadButtonSelect = 9,  // back
    kPadButtonL3 = 10,     // left stick press
    kPadButtonR3 = 11,     // right stick press
    kPadButtonUp = 12,
    kPadButtonDown = 13,
    kPadButtonLeft = 14,
    kPadButtonRight = 15,
};
inline constexpr uint32_t kPadButtonCount = 16;
inline constexpr uint32_t PadButtonMask(uint32_t button) { return 1u << button; }

// Index into PadState::axes.
enum PadAxis : uint32_t {
    kPadAxisLeftX = 0,
    kPadAxisLeftY = 1,
    kPadAxisRightX = 2,
    kPadAxisRightY = 3,
    kPadAxisLeftTrigger = 4,
    kPadAxisRightTrigger = 5,
};
inline constexpr uint32_t kPadAxisCount = 6;

inline constexpr int16_t kPadAxisMaximum = 32767;    // sticks -32768..32767, triggers 0..32767
inline constexpr uint8_t kPadAnalogDown = 128;        // analog value of a button read as down without pressure

// One pad reading. Sticks: Y negative upward.
struct PadState {
    uint32_t buttons = 0;                  // bit n while button n is down
    int16_t axes[kPadAxisCount] = {};      // PadAxis order
    uint8_t analog[kPadButtonCount] = {};  // value of button n (128 while down; a joystick's raw button byte)
    uint64_t tick = 0;                     // high-resolution tick of the reading
};

}  // namespace qel::hid
