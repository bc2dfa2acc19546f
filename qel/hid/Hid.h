// The engine's input devices: the engine pads read through the joystick and XInput layers, the raw-input
// registration with the key map, and the HID thread "HID Raw Access" that polls the pads 59.94 times a second
// and feeds the pad data caches and the key event ring (qel/hid/Listener.h).
#pragma once

#include <cstdint>

#include "platform/input/Input.h"
#include "qel/hid/PadState.h"

namespace qel {
class FrameThread;
}  // namespace qel

namespace qel::hid {

// Raw-input flag of HidConfig::rawInputFlags: receive raw input while in the background.
inline constexpr uint32_t kRawInputBackground = 0x1;

// The start-up record, passed by value to StartUp.
struct HidConfig {
    const void* instance = nullptr;  // module handle for the joystick layer; null: the program's own
    pf::Window* window = nullptr;    // cooperative-level and raw-input target; null: none
    uint32_t padCount = 0;           // engine pads; 0 creates none
    uint32_t mouse = 0;              // non-zero creates the mouse listener
    uint32_t keyboard = 0;           // non-zero creates the keyboard listener
    uint32_t width = 0;              // client size; not read by this layer
    uint32_t height = 0;
    uint32_t rawInputFlags = 0;      // kRawInputBackground
};

// The record the engine core passes: 4 pads, the keyboard listener, no mouse listener, 1280 x 720.
HidConfig MakeEngineHidConfig();

inline constexpr uint32_t kMaxPads = 16;
inline constexpr uint32_t kMaxDirectInputDevices = 32;
inline constexpr float kHidThreadRate = 59.94f;
inline constexpr int32_t kHidThreadPriority = 1000;
inline constexpr const char* kHidThreadName = "HID Raw Access";

// Dead-zone parameters of one reading.
struct DeadZone {
    float leftInner = 0.0f;
    float rightInner = 0.0f;
    float leftOuter = 0.0f;
    float rightOuter = 0.0f;
    float triggerInner = 0.0f;
    float triggerOuter = 0.0f;
};
inline constexpr float kStickOuter = 0.99f;
inline constexpr float kTriggerInner = 0.3f;
inline constexpr float kTriggerOuter = 0.99f;
inline constexpr DeadZone kDirectInputDeadZone{0.25f, 0.25f, kStickOuter, kStickOuter, kTriggerInner, kTriggerOuter};
inline constexpr DeadZone kXInputDeadZone{7849.0f / 32767.0f, 8689.0f / 32767.0f, kStickOuter,
                                          kStickOuter,        kTriggerInner,      kTriggerOuter};

// Kind of a device.
inline constexpr int32_t kDeviceKindPad = 0;

// An engine input device.
class Device {
public:
    virtual ~Device() = default;
    // Polls the device once. HID thread (or the owner before the thread starts).
    virtual void Read() = 0;
    // Zeroes the reading.
    virtual void Clear() = 0;
};

namespace impl {

class Device : public hid::Device {
public:
    Device(int32_t kind, int32_t index, pf::DirectInputDevice8* directInputDevice);

    int32_t GetKind() const { return kind_; }
    int32_t GetIndex() const { return index_; }
    uint16_t GetVendorId() const { return vendorId_; }
    uint16_t GetProductId() const { return productId_; }
    bool IsConnected() const { return connected_ != 0; }
    bool IsValid() const { return valid_ != 0; }
    // The joystick device read by this pad (not owned: the device table owns it), or null.
    pf::DirectInputDevice8* GetDirectInputDevice() const { return directInputDevice_; }

protected:
    // Fields are the HID thread's once it runs (the owner's before and after).
    int32_t kind_;
    int32_t index_;             // pad number, also the XInput user index
    uint16_t vendorId_ = 0;     // 0 without a joystick device or when the query failed
    uint16_t productId_ = 0;
    uint8_t connected_ = 0;     // true after a successful poll
    uint8_t valid_ = 0;         // true only when the latest Read produced a reading
    pf::DirectInputDevice8* directInputDevice_;
};

// The 16 entries of a joystick button map: the pad bit of joystick button n, or -1.
using ButtonMap = int8_t[kPadButtonCount];

class Pad : public Device {
public:
    // Zeroes the state; reads the vendor and product ids of the joystick device when there is one.
    Pad(int32_t index, pf::DirectInputDevice8* directInputDevice);

    // Reads through the joystick layer when the pad has a joystick device of a vendor other than
    // pf::kVendorMicrosoft, else through XInput user (index). No allocation.
    void Read() override;
    void Clear() override;

    const PadState& GetState() const { return state_; }
    // The cached button map, or null before the first mapped joystick reading.
    const int8_t* GetButtonMap() const { return buttonMap_; }
    // Whether the next Read goes through the joystick layer.
    bool ReadsDirectInput() const;

private:
    void ReadDirectInput();
    void ReadXInput();

    PadState state_;
    const int8_t* buttonMap_ = nullptr;
};

// Reading helpers, exposed for tests.
// Scale of v with inner i and outer o: (|v| - i) / (o - i) clamped to [0, 1], with the sign of v.
float DeadZoneScale(float v, float inner, float outer);
// Radial dead zone of a stick: (0, 0) inside the inner radius, else the direction kept and the magnitude scaled.
void ApplyRadialDeadZone(float* x, float* y, float inner, float outer);
// A joystick axis 0..65535 through the fixed dead band: |a - 32768| < 8192 gives 0, beyond it -1..1.
float DirectInputAxisValue(int32_t axis);
// A value v as an axis: (int)(v x 32767) truncated toward 0, clamped to -32768..32767.
int16_t ToAxis(float v);
// Sets the direction bits (with analog 128) of hat value pov; nothing for a centred or out-of-range hat.
void ApplyHat(uint32_t pov, PadState* state);
// The button map of a joystick by its ids, or null (a Logitech device other than product 0xC218).
const int8_t* SelectButtonMap(uint16_t vendorId, uint16_t productId);
// Turns a joystick reading into a pad state (everything but the tick), caching the button map in *map when
// it is null and a map applies.
void ConvertJoyState(const pf::DiJoyState& joy, uint16_t vendorId, uint16_t productId, const int8_t** map,
                     PadState* state);
// Turns an XInput reading into a pad state (everything but the tick).
void ConvertXInputState(const pf::XInputGamepad& pad, PadState* state);

}  // namespace impl

// Engine key numbers (index of the key index table).
enum KeyNumber : uint8_t {
    kKeyNone = 0,
    kKeyEscape = 1,
    kKeyReturn = 2,
    kKeyLeftShift = 3,
    kKeyRightShift = 4,
    kKeyLeftControl = 5,
    kKeyRightControl = 6,
    kKeyLeftAlt = 7,
    kKeyRightAlt = 8,
    kKeyShift = 9,
    kKeyControl = 10,
    kKeyAlt = 11,
    kKeySpace = 12,
    kKeyTab = 13,
    kKeyCapsLock = 14,
    kKeyBackspace = 15,
    kKeyDelete = 16,
    kKeyHome = 17,
    kKeyEnd = 18,
    kKeyInsert = 19,
    kKeyPause = 20,
    kKeyPageUp = 21,
    kKeyPageDown = 22,
    kKeyPrint = 23,
    kKeyScrollLock = 24,
    kKeyNumLock = 25,
    kKeyLeft = 26,
    kKeyRight = 27,
    kKeyUp = 28,
    kKeyDown = 29,
    kKeyF1 = 30,       // F1..F12: 30..41
    kKeyPad0 = 42,     // keypad 0..9: 42..51
    kKeyPadAdd = 52,
    kKeyPadSeparator = 53,
    kKeyPadSubtract = 54,
    kKeyPadDecimal = 55,
    kKeyPadDivide = 56,
    kKeyDigit0 = 57,   // digits 0..9: 57..66
    kKeyA = 67,        // letters A..Z: 67..92
};
inline constexpr uint32_t kKeyCount = 93;
inline constexpr uint8_t kNoVirtualKey = 255;  // the key index table's entry for key 0

// The virtual key of an engine key number (kNoVirtualKey for 0 and out-of-range numbers). Any thread.
uint8_t GetKeyVirtualKey(uint32_t keyNumber);
// The engine key number of a virtual key from the map RegisterRawInput builds (0 for keys no number names,
// and before the map is built). Any thread once built.
uint8_t GetKeyNumber(uint8_t virtualKey);

// The whole start-up: joystick layer, raw input, pads, listeners, HID thread. True when the thread started;
// false when a listener could not be made or the thread could not start (what was set up stays until ShutDown),
// and when it ran already without a ShutDown since. On the thread that starts the engine core.
bool StartUp(HidConfig config);
// The end: HID thread deleted, listeners and caches torn down, pads destroyed, joystick devices unacquired and
// released, joystick layer released. Nothing when not started. The thread that ran StartUp.
void ShutDown();

// Steps of the start-up and end, each callable alone (tests).
// Clears the device table; opens the joystick layer with instance (null: the program's module) and window and
// opens every attached game controller, at most 32. Failures leave fewer (or no) devices.
void InitializeDirectInput(const void* instance, pf::Window* window);
// Makes, sets up and unacquires a device; null (nothing held) when any step fails.
pf::DirectInputDevice8* OpenDevice(const pf::InputGuid& instance, uint32_t cooperativeFlags,
                                   pf::DiDataFormat format);
// Makes count pads (0 gives 1, above 16 gives 16) over the device table. Replaces pads made before.
void CreatePads(uint32_t count);
// Reads every pad in index order and pushes each valid reading to the pad data cache of its index. HID thread.
void PollPads();
// Moves the raw keyboard and mouse input that arrived into the key event ring and the default mouse listener.
// HID thread.
void PollRawInput();
// Deletes the pads.
void DestroyPads();
// Unacquires and releases every device of the table, then the joystick layer.
void ReleaseDirectInput();
// Builds the key map and registers keyboard and mouse raw input. False when the registration failed.
bool RegisterRawInput(const HidConfig& config);

// State, for the owner's thread while the HID thread is stopped, and for tests.
uint32_t GetPadCount();
impl::Pad* GetPad(uint32_t index);  // null beyond the count
bool ArePadsCreated();
uint32_t GetDirectInputDeviceCount();
pf::DirectInputDevice8* GetDirectInputDevice(uint32_t slot);  // null for an empty slot
bool IsDirectInputOpen();
FrameThread* GetHidThread();  // null when not running

}  // namespace qel::hid
