// The scripted input driver: its operations, the driver frame that applies them to pad listeners, and the
// "HidDriver" script table.
//
// Map: operations and button names | HidDriver | script functions | registration
#include "qel/hiddriver/HidDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>

#include "qel/hid/Listener.h"
#include "qel/job/JobPool.h"
#include "qel/kernel/Allocator.h"
#include "qel/process/HighResolutionClock.h"
#include "qel/script/Script.h"

namespace qel::impl {

namespace {

// The job's profile category.
constexpr ProfileCategory kHidDriverCategory{"HID", "Hid Dummy Driver", 0.5f, 0.8f, 1.0f};
constexpr uint32_t kInitialQueueCapacity = 64;
constexpr int16_t kTriggerFull = 32767;
constexpr uint32_t kLeftTriggerBit = hid::PadButtonMask(hid::kPadButtonL2);
constexpr uint32_t kRightTriggerBit = hid::PadButtonMask(hid::kPadButtonR2);

struct ButtonName {
    std::string_view name;
    uint32_t button;
};
constexpr ButtonName kButtonNames[] = {
    {"X", hid::kPadButtonX},       {"A", hid::kPadButtonA},       {"B", hid::kPadButtonB},
    {"Y", hid::kPadButtonY},       {"U", hid::kPadButtonUp},      {"D", hid::kPadButtonDown},
    {"L", hid::kPadButtonLeft},    {"R", hid::kPadButtonRight},   {"L1", hid::kPadButtonL1},
    {"LB", hid::kPadButtonL1},     {"R1", hid::kPadButtonR1},     {"RB", hid::kPadButtonR1},
    {"L2", hid::kPadButtonL2},     {"LT", hid::kPadButtonL2},     {"R2", hid::kPadButtonR2},
    {"RT", hid::kPadButtonR2},     {"L3", hid::kPadButtonL3},     {"R3", hid::kPadButtonR3},
    {"START", hid::kPadButtonStart}, {"SELECT", hid::kPadButtonSelect},
};

// The state the operations build for one listener.
void ApplyToState(const HidOperation& operation, hid::PadState* state) {
    switch (operation.type) {
        case kHidOpPress:
            state->buttons |= operation.buttonMask;
            if ((operation.buttonMask & kLeftTriggerBit) != 0) {
                state->axes[hid::kPadAxisLeftTrigger] = kTriggerFull;
            } else if ((operation.buttonMask & kRightTriggerBit) != 0) {
                state->axes[hid::kPadAxisRightTrigger] = kTriggerFull;
            }
            break;
        case kHidOpButtonRelease:
            state->buttons &= ~operation.buttonMask;
            if ((operation.buttonMask & kLeftTriggerBit) != 0) {
                state->axes[hid::kPadAxisLeftTrigger] = 0;
            } else if ((operation.buttonMask & kRightTriggerBit) != 0) {
                state->axes[hid::kPadAxisRightTrigger] = 0;
            }
            break;
        case kHidOpLeftStick:
            state->axes[hid::kPadAxisLeftX] = operation.leftStickX;
            state->axes[hid::kPadAxisLeftY] = operation.leftStickY;
            break;
        case kHidOpRightStick:
            state->axes[hid::kPadAxisRightX] = operation.rightStickX;
            state->axes[hid::kPadAxisRightY] = operation.rightStickY;
            break;
        case kHidOpLeftTrigger:
            state->axes[hid::kPadAxisLeftTrigger] = operation.leftTrigger;
            if (operation.leftTrigger > 0) {
                state->buttons |= kLeftTriggerBit;
            } else {
                state->buttons &= ~kLeftTriggerBit;
            }
            break;
        case kHidOpRightTrigger:
            state->axes[hid::kPadAxisRightTrigger] = operation.rightTrigger;
            if (operation.rightTrigger > 0) {
                state->buttons |= kRightTriggerBit;
            } else {
                state->buttons &= ~kRightTriggerBit;
            }
            break;
        case kHidOpClear:
            *state = hid::PadState{};
            break;
        default:
            break;
    }
}

bool WritesState(uint8_t type) { return type >= kHidOpPress && type <= kHidOpClear; }

double SecondsSince(uint64_t startTick) {
    const uint64_t now = GetHighResolutionTick();
    return now > startTick ? static_cast<double>(now - startTick) * GetSecondsPerTick() : 0.0;
}

}  // namespace

HidOperation::HidOperation() {
    const uint64_t now = GetHighResolutionTick();
    timerStart = now;
    secondStamp = now;
}

// Only the listed names count: a longer name other than "START" is skipped like any unknown name, so that a
// misspelt name presses nothing rather than SELECT.
uint32_t ParseHidButtonNames(const char* text, uint32_t* recognised) {
    uint32_t mask = 0;
    uint32_t count = 0;
    std::string_view rest = text != nullptr ? std::string_view(text) : std::string_view();
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        for (const ButtonName& known : kButtonNames) {
            if (known.name == name) {
                mask |= hid::PadButtonMask(known.button);
                ++count;
                break;
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (recognised != nullptr) *recognised = count;
    return mask;
}

HidDriver::HidDriver() : queue_(kInitialQueueCapacity, /*growable=*/true) { SetDescriptor(&kHidDriverCategory); }

HidDriver::~HidDriver() = default;

void* HidDriver::operator new(std::size_t size) noexcept { return Allocate(size, alignof(HidDriver)); }

void HidDriver::operator delete(void* block) noexcept { Free(block); }

bool HidDriver::Enqueue(const String& name, uint8_t type, const HidOperation* operation) {
    Task task;
    task.name = name;
    if (operation != nullptr) task.operation = *operation;
    task.operation.type = type;
    task.operation.done = 0;
    task.operation.inProgress = 0;
    // From reading the frame until the tasks are queued no frame may begin; otherwise a task could reach the
    // queue only after the frame it is due in had taken the queue, and be dropped as late.
    std::shared_lock<std::shared_mutex> frameHold(frameLock_);
    if (task.operation.dueFrame == 0) task.operation.dueFrame = GetFrame() + 1;

    if (type == kHidOpPress && task.operation.buttonMask == 0) {
        task.operation.type = kHidOpButtonRelease;
        task.operation.buttonMask = kAllPadButtons;
        return queue_.Push(task);
    }
    if (!queue_.Push(task)) return false;
    if (type == kHidOpPress && task.operation.frames != 0) {
        Task release = task;
        release.operation.type = kHidOpButtonRelease;
        release.operation.dueFrame = task.operation.dueFrame + task.operation.frames;
        return queue_.Push(release);
    }
    return true;
}

void HidDriver::Run(JobContext*) { Execute(); }

void HidDriver::Execute() {
    {
        std::unique_lock<std::shared_mutex> frameHold(frameLock_);
        frame_.fetch_add(1, std::memory_order_acq_rel);
    }

    Task task;
    while (queue_.TryPop(&task)) {
        auto found = units_.find(task.name.GetId());
        try {
            if (found == units_.end()) {
                // Only an override opens a list; anything else for an unknown name is dropped.
                if (task.operation.type != kHidOpOverride) continue;
                found = units_.emplace(task.name.GetId(), OperationUnit{}).first;
            }
            found->second.operations.push_back(task.operation);
        } catch (const std::bad_alloc&) {
            // Without memory the operation is lost; the lists stay consistent.
        }
    }

    for (auto& [id, unit] : units_) {
        const String name = String::FromId(id);
        unit.sleeping = false;
        for (size_t i = 0; i < unit.operations.size(); ++i) {
            unit.operations[i].inProgress = 1;
            if (unit.operations[i].done == 0 && RunOperation(name, unit, i)) unit.operations[i].done = 1;
            unit.operations[i].inProgress = 0;
        }
        std::erase_if(unit.operations, [](const HidOperation& operation) { return operation.done != 0; });
    }
}

bool HidDriver::RunOperation(const String& name, OperationUnit& unit, size_t index) {
    HidOperation& operation = unit.operations[index];
    if (operation.done != 0) return true;
    if (operation.type == kHidOpImmediateRelease) {
        if (PadListener* listener = FindPadListener(name)) {
            listener->DestroyOverride();
            for (HidOperation& each : unit.operations) each.done = 1;
        }
        return true;
    }
    const uint32_t frame = GetFrame();
    if (operation.dueFrame > frame) return false;
    if (operation.dueFrame < frame) return true;  // missed its frame: dropped without effect

    PadListener* listener = FindPadListener(name);
    if (listener == nullptr) return true;

    switch (operation.type) {
        case kHidOpOverride:
            unit.state = hid::PadState{};
            listener->CreateOverride();
            return true;
        case kHidOpRelease:
            listener->DestroyOverride();
            return true;
        case kHidOpFrame:
            for (size_t later = index + 1; later < unit.operations.size(); ++later) {
                if (unit.operations[later].done == 0) unit.operations[later].dueFrame += operation.frames;
            }
            return true;
        case kHidOpSleep: {
            if (unit.sleeping) return false;
            if (!(SecondsSince(operation.timerStart) < static_cast<double>(operation.seconds))) return true;
            const uint64_t now = GetHighResolutionTick();
            for (size_t later = index; later < unit.operations.size(); ++later) {
                HidOperation& each = unit.operations[later];
                if (each.done != 0) continue;
                ++each.dueFrame;
                // A later wait starts counting when this one ends.
                if (later != index && each.type == kHidOpSleep && each.inProgress == 0) each.timerStart = now;
            }
            unit.sleeping = true;
            return false;
        }
        default:
            break;
    }
    if (WritesState(operation.type)) {
        ApplyToState(operation, &unit.state);
        listener->WriteOverride(unit.state);
    }
    return true;
}

const HidDriver::OperationUnit* HidDriver::FindUnit(const String& name) const {
    const auto found = units_.find(name.GetId());
    return found != units_.end() ? &found->second : nullptr;
}

}  // namespace qel::impl

namespace qel {

namespace {

using impl::HidDriver;
using impl::HidOperation;
using impl::ParseHidButtonNames;

constexpr double kFullAxisValue = 32767.0;

// The process-wide driver: one reference, guarded by g_driverLock for registration; read atomically.
std::mutex g_driverLock;
std::atomic<HidDriver*> g_driver{nullptr};  // release by RegisterHidDriver, acquire by the script functions

// ---- script functions ----

constexpr int32_t kKindArgument = 1;
constexpr int32_t kNameArgument = 2;
constexpr int32_t kFirstOperationArgument = 3;
constexpr int32_t kFrameArgumentCount = 3;
constexpr int32_t kSleepArgumentCount = 3;
constexpr int32_t kInputMinimumArguments = 4;
constexpr int32_t kStickArgumentCount = 5;
constexpr int32_t kTriggerArgumentCount = 4;
constexpr int32_t kHoldArgument = 5;
constexpr int32_t kSensibilityArgumentCount = 2;

StringId PadKindId() {
    static const StringId id = MakeStringId("pad");
    return id;
}

// The driver and the listener name when arguments 1 and 2 address a pad; null otherwise.
HidDriver* AddressedDriver(const LuaArgumentAccess& arguments, String* name) {
    if (arguments.GetCount() < kNameArgument || !arguments.Equals(kKindArgument, PadKindId())) return nullptr;
    *name = arguments.GetString(kNameArgument);
    return g_driver.load(std::memory_order_acquire);
}

// A value of 0-1 as an axis: (int)(v x 32767); NaN reads as 0.
int16_t ToAxis(double value) {
    const double scaled = value * kFullAxisValue;
    if (std::isnan(scaled)) return 0;
    return static_cast<int16_t>(std::clamp(scaled, -kFullAxisValue, kFullAxisValue));
}

double ClampUnit(double value) { return value > 0.0 ? std::min(value, 1.0) : 0.0; }  // NaN reads as 0

int QueueSimple(lua_State* state, uint8_t type) {
    LuaArgumentAccess arguments(state);
    String name;
    if (HidDriver* driver = AddressedDriver(arguments, &name)) driver->Enqueue(name, type, nullptr);
    return 0;
}

int ScriptOverride(lua_State* state) { return QueueSimple(state, impl::kHidOpOverride); }
int ScriptRelease(lua_State* state) { return QueueSimple(state, impl::kHidOpRelease); }
int ScriptImmediateRelease(lua_State* state) { return QueueSimple(state, impl::kHidOpImmediateRelease); }
int ScriptClear(lua_State* state) { return QueueSimple(state, impl::kHidOpClear); }

int ScriptFrame(lua_State* state) {
    LuaArgumentAccess arguments(state);
    String name;
    HidDriver* driver = AddressedDriver(arguments, &name);
    if (driver == nullptr || arguments.GetCount() != kFrameArgumentCount) return 0;
    const int32_t count = arguments.GetInteger(kFirstOperationArgument);
    // A negative delay would wrap the due frames of the whole list.
    if (count < 0) return luaL_error(state, "HidDriver.Frame: frame count must not be negative");
    HidOperation operation;
    operation.frames = static_cast<uint32_t>(count);
    driver->Enqueue(name, impl::kHidOpFrame, &operation);
    return 0;
}

int ScriptSleep(lua_State* state) {
    LuaArgumentAccess arguments(state);
    String name;
    HidDriver* driver = AddressedDriver(arguments, &name);
    if (driver == nullptr || arguments.GetCount() != kSleepArgumentCount) return 0;
    const double seconds = arguments.GetNumber(kFirstOperationArgument);
    if (!(seconds > 0.0)) return 0;
    HidOperation operation;  // its timer starts now
    operation.seconds = static_cast<float>(seconds);
    driver->Enqueue(name, impl::kHidOpSleep, &operation);
    return 0;
}

int ScriptInput(lua_State* state) {
    LuaArgumentAccess arguments(state);
    String name;
    HidDriver* driver = AddressedDriver(arguments, &name);
    if (driver == nullptr || arguments.GetCount() < kInputMinimumArguments) return 0;
    const String what = arguments.GetString(kFirstOperationArgument);
    const int32_t count = arguments.GetCount();
    HidOperation operation;
    if (what.GetId() == MakeStringId("buttons")) {
        operation.buttonMask = ParseHidButtonNames(arguments.GetText(kFirstOperationArgument + 1), nullptr);
        operation.frames = 1;
        if (count >= kHoldArgument) {
            const int32_t hold = arguments.GetInteger(kHoldArgument);
            if (hold < 0) return luaL_error(state, "HidDriver.Input: hold frames must not be negative");
            if (hold != 0) operation.frames = static_cast<uint32_t>(hold);
        }
        driver->Enqueue(name, impl::kHidOpPress, &operation);
    } else if (what.GetId() == MakeStringId("rbuttons")) {
        uint32_t recognised = 0;
        operation.buttonMask = ParseHidButtonNames(arguments.GetText(kFirstOperationArgument + 1), &recognised);
        if (recognised != 0) driver->Enqueue(name, impl::kHidOpButtonRelease, &operation);
    } else if (what.GetId() == MakeStringId("leftstick") || what.GetId() == MakeStringId("rightstick")) {
        if (count != kStickArgumentCount) return 0;
        const double magnitude = ClampUnit(arguments.GetNumber(kFirstOperationArgument + 1));
        const double angle = arguments.GetNumber(kFirstOperationArgument + 2);
        const int16_t x = ToAxis(std::cos(angle) * magnitude);
        const int16_t y = ToAxis(std::sin(-angle) * magnitude);
        const bool left = what.GetId() == MakeStringId("leftstick");
        (left ? operation.leftStickX : operation.rightStickX) = x;
        (left ? operation.leftStickY : operation.rightStickY) = y;
        driver->Enqueue(name, left ? impl::kHidOpLeftStick : impl::kHidOpRightStick, &operation);
    } else if (what.GetId() == MakeStringId("lefttrigger") || what.GetId() == MakeStringId("righttrigger")) {
        if (count != kTriggerArgumentCount) return 0;
        const int16_t value = ToAxis(ClampUnit(arguments.GetNumber(kFirstOperationArgument + 1)));
        const bool left = what.GetId() == MakeStringId("lefttrigger");
        (left ? operation.leftTrigger : operation.rightTrigger) = value;
        driver->Enqueue(name, left ? impl::kHidOpLeftTrigger : impl::kHidOpRightTrigger, &operation);
    }
    return 0;
}

int ScriptSetPadSensibility(lua_State* state) {
    LuaArgumentAccess arguments(state);
    if (arguments.GetCount() != kSensibilityArgumentCount || !arguments.IsString(1) || !arguments.IsNumber(2)) {
        return 0;
    }
    const String which = arguments.GetString(1);
    const float value = static_cast<float>(arguments.GetNumber(2));
    if (which.GetId() == MakeStringId("stick")) {
        SetStickSensitivity(value);
    } else if (which.GetId() == MakeStringId("trigger")) {
        SetTriggerSensitivity(value);
    } else if (which.GetId() == MakeStringId("digitaltrigger")) {
        SetDigitalTriggerThreshold(value);
    }
    return 0;
}

int ScriptResetDefaultPadSensibility(lua_State*) {
    ResetDefaultPadSensibility();
    return 0;
}

int ScriptSetPadDataCacheCapacity(lua_State* state) {
    LuaArgumentAccess arguments(state);
    if (arguments.GetCount() < 1) return 0;
    // A ring needs a slot: a capacity below 1 is refused with an error rather than sizing rings to nothing.
    if (!SetPadDataCacheCapacity(arguments.GetInteger(1))) {
        return luaL_error(state, "HidDriver.SetPadDataCacheCapacity: capacity must be at least 1");
    }
    return 0;
}

constexpr LuaFunctionEntry kHidDriverFunctions[] = {
    {"Override", &ScriptOverride},
    {"Release", &ScriptRelease},
    {"IRelease", &ScriptImmediateRelease},
    {"Clear", &ScriptClear},
    {"Frame", &ScriptFrame},
    {"Sleep", &ScriptSleep},
    {"Input", &ScriptInput},
    {"SetPadSensibility", &ScriptSetPadSensibility},
    {"ResetDefaultPadSensibility", &ScriptResetDefaultPadSensibility},
    {"SetPadDataCacheCapacity", &ScriptSetPadDataCacheCapacity},
    {nullptr, nullptr},
};

}  // namespace

impl::HidDriver* RegisterHidDriver(JobPool* pool) {
    std::lock_guard<std::mutex> guard(g_driverLock);
    if (HidDriver* existing = g_driver.load(std::memory_order_acquire)) return existing;
    auto* driver = new HidDriver();
    if (driver == nullptr) return nullptr;
    driver->AddRef();
    g_driver.store(driver, std::memory_order_release);
    LuaRegisterLibraryInAllVMs(kHidDriverTableName, kHidDriverFunctions);
    if (pool != nullptr) pool->AddJob(driver);
    return driver;
}

impl::HidDriver* GetHidDriver() { return g_driver.load(std::memory_order_acquire); }

void UnregisterHidDriver() {
    std::lock_guard<std::mutex> guard(g_driverLock);
    HidDriver* driver = g_driver.exchange(nullptr, std::memory_order_acq_rel);
    if (driver == nullptr) return;
    if (driver->GetPool() != nullptr) driver->RequestRemove();
    driver->Release();
}

}  // namespace qel
