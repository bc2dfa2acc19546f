// The engine's input devices: start-up and end, the device table, the engine pads and their two reading paths,
// the raw-input key map and the HID thread.
//
// Sections: process-wide state; reading helpers; pads; start-up steps; HID thread; start-up and end.
#include "qel/hid/Hid.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/input/KeyCodes.h"
#include "qel/frame/FrameThread.h"
#include "qel/hid/Listener.h"
#include "qel/kernel/Allocator.h"
#include "qel/process/HighResolutionClock.h"

namespace qel::hid {
namespace {

// ---------------------------------------------------------------------------------------------------------------
// Process-wide state

class HidThread;

// The layer's state. Written by the thread that starts and ends the engine core; the HID thread reads the pads,
// the flag and the key map only between its start and its stop, which order those accesses.
struct HidSystem {
    pf::DirectInput8* directInput = nullptr;
    pf::Window* window = nullptr;
    pf::DirectInputDevice8* devices[kMaxDirectInputDevices] = {};
    uint32_t deviceCount = 0;
    impl::Pad** pads = nullptr;  // engine allocator
    uint32_t padCount = 0;
    std::atomic<bool> padsCreated{false};  // release at start-up, acquire on the HID thread
    HidThread* thread = nullptr;
    bool inputStarted = false;  // holds a use of the input layer for the XInput reads
    bool started = false;
    uint16_t mouseWidth = 0;    // client size given at start-up, for the mouse events
    uint16_t mouseHeight = 0;
    // Raw-input tracking: HID thread only.
    uint8_t virtualKeysDown[256] = {};
    int32_t rawMouseX = 0;
    int32_t rawMouseY = 0;
    uint32_t mouseButtons = 0;
};

HidSystem& System() {
    static HidSystem system;
    return system;
}

// The key index table: the virtual key of each engine key number.
constexpr uint8_t kKeyIndexTable[kKeyCount] = {
    kNoVirtualKey,   pf::kVkEscape,   pf::kVkReturn, pf::kVkLShift,  pf::kVkRShift,   pf::kVkLControl,
    pf::kVkRControl, pf::kVkLMenu,    pf::kVkRMenu,  pf::kVkShift,   pf::kVkControl,  pf::kVkMenu,
    pf::kVkSpace,    pf::kVkTab,      pf::kVkCapital, pf::kVkBack,   pf::kVkDelete,   pf::kVkHome,
    pf::kVkEnd,      pf::kVkInsert,   pf::kVkPause,  pf::kVkPrior,   pf::kVkNext,     pf::kVkSnapshot,
    pf::kVkScroll,   pf::kVkNumLock,  pf::kVkLeft,   pf::kVkRight,   pf::kVkUp,       pf::kVkDown,
    pf::kVkF1,       pf::kVkF1 + 1,   pf::kVkF1 + 2, pf::kVkF1 + 3,  pf::kVkF1 + 4,   pf::kVkF1 + 5,
    pf::kVkF1 + 6,   pf::kVkF1 + 7,   pf::kVkF1 + 8, pf::kVkF1 + 9,  pf::kVkF1 + 10,  pf::kVkF1 + 11,
    pf::kVkNumpad0,  pf::kVkNumpad0 + 1, pf::kVkNumpad0 + 2, pf::kVkNumpad0 + 3, pf::kVkNumpad0 + 4,
    pf::kVkNumpad0 + 5, pf::kVkNumpad0 + 6, pf::kVkNumpad0 + 7, pf::kVkNumpad0 + 8, pf::kVkNumpad0 + 9,
    pf::kVkAdd,      pf::kVkSeparator, pf::kVkSubtract, pf::kVkDecimal, pf::kVkDivide,
    pf::kVk0,     pf::kVk0 + 1, pf::kVk0 + 2, pf::kVk0 + 3, pf::kVk0 + 4, pf::kVk0 + 5, pf::kVk0 + 6, pf::kVk0 + 7,
    pf::kVk0 + 8, pf::kVk0 + 9,
    pf::kVkA,      pf::kVkA + 1,  pf::kVkA + 2,  pf::kVkA + 3,  pf::kVkA + 4,  pf::kVkA + 5,  pf::kVkA + 6,
    pf::kVkA + 7,  pf::kVkA + 8,  pf::kVkA + 9,  pf::kVkA + 10, pf::kVkA + 11, pf::kVkA + 12, pf::kVkA + 13,
    pf::kVkA + 14, pf::kVkA + 15, pf::kVkA + 16, pf::kVkA + 17, pf::kVkA + 18, pf::kVkA + 19, pf::kVkA + 20,
    pf::kVkA + 21, pf::kVkA + 22, pf::kVkA + 23, pf::kVkA + 24, pf::kVkA + 25,
};
static_assert(kKeyIndexTable[kKeyA + 25] == 'Z' && kKeyIndexTable[kKeyDigit0 + 9] == '9');
static_assert(kKeyIndexTable[kKeyPadDivide] == pf::kVkDivide && kKeyIndexTable[kKeyF1 + 11] == pf::kVkF1 + 11);

constexpr uint32_t kVirtualKeyCount = 256;
// Written by RegisterRawInput before the HID thread starts; atomic bytes so that late readers never tear.
std::atomic<uint8_t> keyMap[kVirtualKeyCount] = {};

// ---------------------------------------------------------------------------------------------------------------
// Reading helpers

constexpr int32_t kDiDeadBand = 8192;
constexpr float kDiPositiveSpan = 24575.0f;
constexpr float kDiNegativeSpan = 24576.0f;
constexpr float kAxisScale = 32767.0f;
constexpr uint32_t kMaxAcquireRetries = 8;  // a device answering "input lost" forever must not hold the thread
constexpr uint32_t kPovCentredLowWord = 0xFFFF;
constexpr uint8_t kXInputTriggerDigital = 30;
constexpr float kTriggerByteMaximum = 255.0f;
constexpr uint16_t kVendor0925 = 0x0925;
constexpr uint16_t kLogitechMappedProduct = 0xC218;

constexpr int8_t kDefaultMap[kPadButtonCount] = {0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int8_t kSonyMap[kPadButtonCount] = {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int8_t k0925Map[kPadButtonCount] = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 13, 14};

// XInput button mask of each pad bit (0: none).
constexpr uint16_t kXInputMasks[kPadButtonCount] = {
    pf::kXInputGamepadX,         pf::kXInputGamepadA,          pf::kXInputGamepadB,
    pf::kXInputGamepadY,         0,                            0,
    pf::kXInputGamepadLeftShoulder, pf::kXInputGamepadRightShoulder, pf::kXInputGamepadStart,
    pf::kXInputGamepadBack,      pf::kXInputGamepadLeftThumb,  pf::kXInputGamepadRightThumb,
    pf::kXInputGamepadDpadUp,    pf::kXInputGamepadDpadDown,   pf::kXInputGamepadDpadLeft,
    pf::kXInputGamepadDpadRight,
};

void SetButton(PadState* state, uint32_t button, uint8_t analog) {
    state->buttons |= PadButtonMask(button);
    state->analog[button] = analog;
}

}  // namespace

namespace impl {

float DeadZoneScale(float v, float inner, float outer) {
    float d = (std::fabs(v) - inner) / (outer - inner);
    if (!(d > 0.0f)) d = 0.0f;  // also catches NaN
    if (d > 1.0f) d = 1.0f;
    return v < 0.0f ? -d : d;
}

void ApplyRadialDeadZone(float* x, float* y, float inner, float outer) {
    const float squared = *x * *x + *y * *y;
    if (squared < inner * inner) {
        *x = 0.0f;
        *y = 0.0f;
        return;
    }
    const float magnitude = DeadZoneScale(std::sqrt(squared), inner, outer);
    const float angle = std::atan2(*y, *x);
    *x = std::cos(angle) * magnitude;
    *y = std::sin(angle) * magnitude;
}

float DirectInputAxisValue(int32_t axis) {
    const int32_t e = axis - pf::kDiAxisCentre;
    if (e > -kDiDeadBand && e < kDiDeadBand) return 0.0f;
    if (e >= kDiDeadBand) return static_cast<float>(e - kDiDeadBand) / kDiPositiveSpan;
    return static_cast<float>(e + kDiDeadBand) / kDiNegativeSpan;
}

int16_t ToAxis(float v) {
    const float scaled = v * kAxisScale;
    if (!(scaled > -32768.0f)) return -32768;  // also catches NaN
    if (scaled >= 32767.0f) return 32767;
    return static_cast<int16_t>(scaled);  // truncates toward zero
}

void ApplyHat(uint32_t pov, PadState* state) {
    if ((pov & 0xFFFFu) == kPovCentredLowWord || pov > pf::kDiPovMaximum) return;
    constexpr uint32_t kUpRight = 4500;
    constexpr uint32_t kRightDown = 13500;
    constexpr uint32_t kDownLeft = 22500;
    constexpr uint32_t kLeftUp = 31500;
    if (pov <= kUpRight || pov >= kLeftUp) SetButton(state, kPadButtonUp, kPadAnalogDown);
    if (pov >= kUpRight && pov <= kRightDown) SetButton(state, kPadButtonRight, kPadAnalogDown);
    if (pov >= kRightDown && pov <= kDownLeft) SetButton(state, kPadButtonDown, kPadAnalogDown);
    if (pov >= kDownLeft && pov <= kLeftUp) SetButton(state, kPadButtonLeft, kPadAnalogDown);
}

const int8_t* SelectButtonMap(uint16_t vendorId, uint16_t productId) {
    switch (vendorId) {
        case pf::kVendorSony:
            return kSonyMap;
        case kVendor0925:
            return k0925Map;
        case pf::kVendorLogitech:
            return productId == kLogitechMappedProduct ? kDefaultMap : nullptr;
        default:
            return kDefaultMap;
    }
}

void ConvertJoyState(const pf::DiJoyState& joy, uint16_t vendorId, uint16_t productId, const int8_t** map,
                     PadState* state) {
    *state = PadState{};
    ApplyHat(joy.rgdwPOV[0], state);
    if (*map == nullptr) *map = SelectButtonMap(vendorId, productId);
    if (const int8_t* buttons = *map; buttons != nullptr) {
        for (uint32_t n = 0; n < kPadButtonCount; ++n) {
            if (buttons[n] >= 0 && joy.rgbButtons[n] != 0) SetButton(state, static_cast<uint32_t>(buttons[n]), joy.rgbButtons[n]);
        }
    }
    state->axes[kPadAxisLeftX] = ToAxis(DirectInputAxisValue(joy.lX));
    state->axes[kPadAxisLeftY] = ToAxis(DirectInputAxisValue(joy.lY));
    state->axes[kPadAxisRightX] = ToAxis(DirectInputAxisValue(joy.lZ));
    state->axes[kPadAxisRightY] = ToAxis(DirectInputAxisValue(joy.lRz));
    if (vendorId == pf::kVendorSony) {
        constexpr float kFullTrigger = 65535.0f;
        state->axes[kPadAxisLeftTrigger] =
            ToAxis((kFullTrigger - static_cast<float>(static_cast<uint32_t>(joy.lRx) & 0xFFFFu)) / kFullTrigger);
        state->axes[kPadAxisRightTrigger] =
            ToAxis((kFullTrigger - static_cast<float>(static_cast<uint32_t>(joy.lRy) & 0xFFFFu)) / kFullTrigger);
    } else {
        const DeadZone& zone = kDirectInputDeadZone;
        if ((state->buttons & PadButtonMask(kPadButtonL2)) != 0) {
            state->axes[kPadAxisLeftTrigger] = ToAxis(DeadZoneScale(1.0f, zone.triggerInner, zone.triggerOuter));
        }
        if ((state->buttons & PadButtonMask(kPadButtonR2)) != 0) {
            state->axes[kPadAxisRightTrigger] = ToAxis(DeadZoneScale(1.0f, zone.triggerInner, zone.triggerOuter));
        }
    }
}

void ConvertXInputState(const pf::XInputGamepad& pad, PadState* state) {
    *state = PadState{};
    for (uint32_t n = 0; n < kPadButtonCount; ++n) {
        if (kXInputMasks[n] != 0 && (pad.wButtons & kXInputMasks[n]) != 0) SetButton(state, n, kPadAnalogDown);
    }
    const DeadZone& zone = kXInputDeadZone;
    const auto trigger = [&](uint8_t value, uint32_t axis, uint32_t button) {
        state->axes[axis] =
            ToAxis(DeadZoneScale(static_cast<float>(value) / kTriggerByteMaximum, zone.triggerInner, zone.triggerOuter));
        if (value > kXInputTriggerDigital) SetButton(state, button, kPadAnalogDown);
    };
    trigger(pad.bLeftTrigger, kPadAxisLeftTrigger, kPadButtonL2);
    trigger(pad.bRightTrigger, kPadAxisRightTrigger, kPadButtonR2);
    const auto stick = [&](int16_t thumbX, int16_t thumbY, float inner, float outer, uint32_t axisX) {
        float x = static_cast<float>(thumbX) / kAxisScale;
        float y = static_cast<float>(thumbY) / -kAxisScale;  // up is negative
        ApplyRadialDeadZone(&x, &y, inner, outer);
        state->axes[axisX] = ToAxis(x);
        state->axes[axisX + 1] = ToAxis(y);
    };
    stick(pad.sThumbLX, pad.sThumbLY, zone.leftInner, zone.leftOuter, kPadAxisLeftX);
    stick(pad.sThumbRX, pad.sThumbRY, zone.rightInner, zone.rightOuter, kPadAxisRightX);
}

// ---------------------------------------------------------------------------------------------------------------
// Pads

Device::Device(int32_t kind, int32_t index, pf::DirectInputDevice8* directInputDevice)
    : kind_(kind), index_(index), directInputDevice_(directInputDevice) {}

Pad::Pad(int32_t index, pf::DirectInputDevice8* directInputDevice) : Device(kDeviceKindPad, index, directInputDevice) {
    if (directInputDevice_ != nullptr) {
        uint16_t vendor = 0;
        uint16_t product = 0;
        if (pf::DiSucceeded(directInputDevice_->GetVendorProductIds(&vendor, &product))) {
            vendorId_ = vendor;
            productId_ = product;
        }
    }
    Clear();
}

bool Pad::ReadsDirectInput() const { return directInputDevice_ != nullptr && vendorId_ != pf::kVendorMicrosoft; }

void Pad::Read() {
    if (ReadsDirectInput()) {
        ReadDirectInput();
    } else {
        ReadXInput();
    }
}

void Pad::Clear() { state_ = PadState{}; }

void Pad::ReadDirectInput() {
    valid_ = 0;
    if (pf::DiFailed(directInputDevice_->Poll())) {
        pf::DiResult result = directInputDevice_->Acquire();
        for (uint32_t tries = 1; result == pf::kDiErrInputLost && tries < kMaxAcquireRetries; ++tries) {
            result = directInputDevice_->Acquire();
        }
        if (result == pf::kDiErrOtherAppHasPrio) connected_ = 0;
        return;
    }
    connected_ = 1;
    pf::DiJoyState joy;
    if (pf::DiFailed(directInputDevice_->GetDeviceState(sizeof(joy), &joy))) {
        Clear();
        return;
    }
    valid_ = 1;
    ConvertJoyState(joy, vendorId_, productId_, &buttonMap_, &state_);
    state_.tick = GetHighResolutionTick();
}

void Pad::ReadXInput() {
    Clear();
    pf::XInputState reading;
    if (pf::XInputGetState(static_cast<uint32_t>(index_), &reading) != pf::kXInputSuccess) {
        connected_ = 0;
        valid_ = 0;
        return;
    }
    connected_ = 1;
    valid_ = 1;
    ConvertXInputState(reading.Gamepad, &state_);
    state_.tick = GetHighResolutionTick();
}

}  // namespace impl

namespace {

// Engine-allocator construction for the layer's own objects.
template <class T, class... Args>
T* NewInEngine(Args&&... args) {
    void* block = AllocateDefault(sizeof(T));
    return block != nullptr ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T>
void DeleteInEngine(T* object) {
    if (object == nullptr) return;
    object->~T();
    Free(object);
}

// ---------------------------------------------------------------------------------------------------------------
// HID thread

class HidThread : public FrameThread {
public:
    HidThread() : FrameThread(kHidThreadName, kHidThreadRate, kHidThreadPriority) {}
    ~HidThread() override { Stop(); }

protected:
    void OnFrame() override {
        if (System().padsCreated.load(std::memory_order_acquire)) PollPads();
        PollRawInput();
    }
};

bool OpenEnumerated(const pf::DiDeviceInstance& device, void* context) {
    (void)context;
    HidSystem& system = System();
    if (system.deviceCount >= kMaxDirectInputDevices) return true;  // further controllers are ignored
    pf::DirectInputDevice8* opened = OpenDevice(device.guidInstance, pf::kDiSclExclusive | pf::kDiSclBackground,
                                                pf::DiDataFormat::kJoystick);
    if (opened != nullptr) system.devices[system.deviceCount++] = opened;
    return true;
}

void ReleaseDevices() {
    HidSystem& system = System();
    for (pf::DirectInputDevice8*& device : system.devices) {
        if (device == nullptr) continue;
        device->Unacquire();
        device->Release();
        device = nullptr;
    }
    system.deviceCount = 0;
}

// The character a key gives, or -1.
int32_t CharacterOf(uint8_t virtualKey, bool shifted) {
    constexpr int32_t kLetters = 26;
    constexpr int32_t kDigits = 10;
    constexpr int32_t kCaseOffset = 'a' - 'A';
    if (virtualKey >= pf::kVkA && virtualKey < pf::kVkA + kLetters) return shifted ? virtualKey : virtualKey + kCaseOffset;
    if (virtualKey >= pf::kVk0 && virtualKey < pf::kVk0 + kDigits) return virtualKey;
    if (virtualKey >= pf::kVkNumpad0 && virtualKey < pf::kVkNumpad0 + kDigits) return '0' + (virtualKey - pf::kVkNumpad0);
    if (virtualKey == pf::kVkSpace) return ' ';
    return -1;
}

void PushKey(uint8_t virtualKey, uint16_t makeCode, bool released, int32_t character) {
    const uint8_t key = GetKeyNumber(virtualKey);
    if (key == kKeyNone) return;
    KeyEvent event;
    event.word = makeCode;
    event.key = key;
    event.character = character;
    event.released = released;
    PushKeyEvent(event);
}

void ApplyRawKeyboard(const pf::RawInput& input) {
    HidSystem& system = System();
    const uint8_t vk = static_cast<uint8_t>(input.virtualKey);
    const bool released = input.keyFlags == pf::kRiKeyBreak;
    uint8_t* down = system.virtualKeysDown;
    const bool shifted = down[pf::kVkLShift] != 0 || down[pf::kVkRShift] != 0;
    PushKey(vk, input.makeCode, released, CharacterOf(vk, shifted));
    down[vk] = released ? 0 : 1;
    // The side-neutral modifier follows its two sided keys.
    struct Pair {
        uint8_t left, right, neutral;
    };
    constexpr Pair kModifiers[] = {{pf::kVkLShift, pf::kVkRShift, pf::kVkShift},
                                   {pf::kVkLControl, pf::kVkRControl, pf::kVkControl},
                                   {pf::kVkLMenu, pf::kVkRMenu, pf::kVkMenu}};
    for (const Pair& pair : kModifiers) {
        if (vk != pair.left && vk != pair.right) continue;
        const uint8_t neutralDown = (down[pair.left] | down[pair.right]) != 0 ? 1 : 0;
        if (neutralDown != down[pair.neutral]) {
            down[pair.neutral] = neutralDown;
            PushKey(pair.neutral, input.makeCode, neutralDown == 0, -1);
        }
    }
}

void ApplyRawMouse(const pf::RawInput& input) {
    HidSystem& system = System();
    constexpr uint16_t kDownFlags[3] = {pf::kRiMouseButton1Down, pf::kRiMouseButton2Down, pf::kRiMouseButton3Down};
    constexpr uint16_t kUpFlags[3] = {pf::kRiMouseButton1Up, pf::kRiMouseButton2Up, pf::kRiMouseButton3Up};
    MouseEvent event;
    for (uint32_t b = 0; b < 3; ++b) {
        if ((input.buttonFlags & kDownFlags[b]) != 0) event.pressed |= 1u << b;
        if ((input.buttonFlags & kUpFlags[b]) != 0) event.released |= 1u << b;
    }
    system.mouseButtons = (system.mouseButtons | event.pressed) & ~event.released;
    system.rawMouseX += input.lastX;
    system.rawMouseY += input.lastY;
    const auto narrow = [](int32_t v) {
        return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
    };
    event.buttons = system.mouseButtons;
    event.x = narrow(input.x);
    event.y = narrow(input.y);
    event.width = system.mouseWidth;
    event.height = system.mouseHeight;
    event.rawX = narrow(system.rawMouseX);
    event.rawY = narrow(system.rawMouseY);
    constexpr float kWheelNotch = 120.0f;
    event.wheel = (input.buttonFlags & pf::kRiMouseWheel) != 0 ? static_cast<float>(input.wheelDelta) / kWheelNotch : 0.0f;
    if (MouseListener* listener = GetDefaultMouseListener(); listener != nullptr) listener->OnRawEvent(event);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Start-up steps

HidConfig MakeEngineHidConfig() {
    HidConfig config;
    constexpr uint32_t kEnginePads = 4;
    constexpr uint32_t kEngineWidth = 1280;
    constexpr uint32_t kEngineHeight = 720;
    config.padCount = kEnginePads;
    config.keyboard = 1;
    config.width = kEngineWidth;
    config.height = kEngineHeight;
    return config;
}

uint8_t GetKeyVirtualKey(uint32_t keyNumber) { return keyNumber < kKeyCount ? kKeyIndexTable[keyNumber] : kNoVirtualKey; }

uint8_t GetKeyNumber(uint8_t virtualKey) { return keyMap[virtualKey].load(std::memory_order_relaxed); }

void InitializeDirectInput(const void* instance, pf::Window* window) {
    HidSystem& system = System();
    ReleaseDirectInput();
    if (instance == nullptr) instance = pf::GetProgramModuleHandle();
    pf::DirectInput8* directInput = nullptr;
    if (pf::DiFailed(pf::DirectInput8Create(instance, pf::kDirectInputVersion, &directInput))) return;
    system.directInput = directInput;
    system.window = window;
    directInput->EnumDevices(pf::kDiDevClassGameCtrl, &OpenEnumerated, nullptr, pf::kDiEdflAttachedOnly);
}

pf::DirectInputDevice8* OpenDevice(const pf::InputGuid& instance, uint32_t cooperativeFlags, pf::DiDataFormat format) {
    HidSystem& system = System();
    if (system.directInput == nullptr) return nullptr;
    pf::DirectInputDevice8* device = nullptr;
    if (pf::DiFailed(system.directInput->CreateDevice(instance, &device)) || device == nullptr) return nullptr;
    if (pf::DiFailed(device->SetDataFormat(format)) ||
        pf::DiFailed(device->SetCooperativeLevel(system.window, cooperativeFlags))) {
        device->Release();
        return nullptr;
    }
    device->Unacquire();
    return device;
}

void CreatePads(uint32_t count) {
    HidSystem& system = System();
    DestroyPads();
    if (count == 0) count = 1;
    if (count > kMaxPads) count = kMaxPads;
    auto** pads = static_cast<impl::Pad**>(AllocateDefault(sizeof(impl::Pad*) * count));
    if (pads == nullptr) return;
    uint32_t made = 0;
    for (; made < count; ++made) {
        pf::DirectInputDevice8* device = made < system.deviceCount ? system.devices[made] : nullptr;
        pads[made] = NewInEngine<impl::Pad>(static_cast<int32_t>(made), device);
        if (pads[made] == nullptr) break;
    }
    system.pads = pads;
    system.padCount = made;
}

void PollPads() {
    HidSystem& system = System();
    for (uint32_t index = 0; index < system.padCount; ++index) {
        impl::Pad* pad = system.pads[index];
        pad->Read();
        if (pad->IsValid()) PushPadReading(index, pad->GetState());
    }
}

void PollRawInput() {
    constexpr uint32_t kBatch = 64;
    pf::RawInput events[kBatch];
    for (;;) {
        const uint32_t count = pf::GetRawInputBuffer(events, kBatch);
        for (uint32_t i = 0; i < count; ++i) {
            if (events[i].type == pf::RawInputType::kKeyboard) {
                ApplyRawKeyboard(events[i]);
            } else {
                ApplyRawMouse(events[i]);
            }
        }
        if (count < kBatch) break;
    }
}

void DestroyPads() {
    HidSystem& system = System();
    if (system.pads != nullptr) {
        for (uint32_t index = 0; index < system.padCount; ++index) DeleteInEngine(system.pads[index]);
        Free(system.pads);
    }
    system.pads = nullptr;
    system.padCount = 0;
}

void ReleaseDirectInput() {
    HidSystem& system = System();
    ReleaseDevices();
    if (system.directInput != nullptr) system.directInput->Release();
    system.directInput = nullptr;
    system.window = nullptr;
}

bool RegisterRawInput(const HidConfig& config) {
    for (auto& entry : keyMap) entry.store(0, std::memory_order_relaxed);
    for (uint32_t key = 1; key < kKeyCount; ++key) keyMap[kKeyIndexTable[key]].store(static_cast<uint8_t>(key), std::memory_order_relaxed);
    const uint32_t flags = (config.rawInputFlags & kRawInputBackground) != 0 ? pf::kRidevInputSink : 0;
    pf::RawInputDevice devices[2];
    devices[0].usUsagePage = pf::kHidUsagePageGeneric;
    devices[0].usUsage = pf::kHidUsageMouse;
    devices[0].dwFlags = flags;
    devices[0].hwndTarget = config.window;
    devices[1] = devices[0];
    devices[1].usUsage = pf::kHidUsageKeyboard;
    return pf::RegisterRawInputDevices(devices, 2);
}

uint32_t GetPadCount() { return System().padCount; }

impl::Pad* GetPad(uint32_t index) {
    HidSystem& system = System();
    return index < system.padCount ? system.pads[index] : nullptr;
}

bool ArePadsCreated() { return System().padsCreated.load(std::memory_order_acquire); }
uint32_t GetDirectInputDeviceCount() { return System().deviceCount; }

pf::DirectInputDevice8* GetDirectInputDevice(uint32_t slot) {
    return slot < kMaxDirectInputDevices ? System().devices[slot] : nullptr;
}

bool IsDirectInputOpen() { return System().directInput != nullptr; }
FrameThread* GetHidThread() { return System().thread; }

// ---------------------------------------------------------------------------------------------------------------
// Start-up and end

bool StartUp(HidConfig config) {
    HidSystem& system = System();
    if (system.started) return false;  // once per process: a second start would run a second thread
    system.started = true;
    system.padsCreated.store(false, std::memory_order_release);
    // The XInput reads need the input layer even when the joystick layer cannot be opened.
    system.inputStarted = pf::StartInput();
    InitializeDirectInput(config.instance, config.window);
    RegisterRawInput(config);
    system.mouseWidth = static_cast<uint16_t>(config.width > UINT16_MAX ? UINT16_MAX : config.width);
    system.mouseHeight = static_cast<uint16_t>(config.height > UINT16_MAX ? UINT16_MAX : config.height);
    std::memset(system.virtualKeysDown, 0, sizeof(system.virtualKeysDown));
    system.rawMouseX = system.rawMouseY = 0;
    system.mouseButtons = 0;
    if (config.padCount != 0) {
        CreatePads(config.padCount);
        system.padsCreated.store(true, std::memory_order_release);
    }
    SetUpPadListeners(config.padCount);
    if (config.mouse != 0 && !SetUpMouseListener()) return false;
    if (config.keyboard != 0 && !SetUpKeyboardListener()) return false;
    system.thread = NewInEngine<HidThread>();
    if (system.thread == nullptr) return false;
    return Succeeded(system.thread->Start());
}

void ShutDown() {
    HidSystem& system = System();
    if (!system.started) return;
    DeleteInEngine(system.thread);
    system.thread = nullptr;
    TearDownPadListeners();
    TearDownMouseListeners();
    TearDownKeyboardListeners();
    if (system.padsCreated.load(std::memory_order_acquire)) DestroyPads();
    system.padsCreated.store(false, std::memory_order_release);
    ReleaseDirectInput();
    if (system.inputStarted) pf::StopInput();
    system.inputStarted = false;
    system.started = false;
}

}  // namespace qel::hid
