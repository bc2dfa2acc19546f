// Engine input listeners: listener sets, pad records and caches, the pad settings, the pad, keyboard and mouse
// listeners, the key event ring, the name map and the set-up and tear-down of the listeners.
//
// Sections: bases and sets; settings; rings and caches; recorder; pad listener; key event ring; keyboard;
// mouse; set-up and tear-down; name map.
#include "qel/hid/Listener.h"

#include <new>
#include <utility>

#include "qel/kernel/Allocator.h"
#include "qel/process/HighResolutionClock.h"

namespace qel {
namespace {

constexpr float kAxisScale = 32767.0f;
constexpr uint32_t kLowButtonsMask = 0xFFFFu;  // the pad's own sixteen buttons

template <class T>
using Defaults = HidDefaultListeners<T>;

// The pad data caches, one per pad index; made at set-up before the HID thread runs and freed after it stops.
std::atomic<PadDataCache*> padCaches{nullptr};  // release at set-up and tear-down, acquire when pushing
std::atomic<uint32_t> padCacheCount{0};

// Global pad settings.
std::atomic<uint32_t> cacheCapacity{kDefaultPadDataCacheCapacity};
std::atomic<int32_t> digitalTriggerThreshold{0};
std::atomic<float> stickSensitivity{kDefaultPadSensitivity};
std::atomic<float> triggerSensitivity{kDefaultPadSensitivity};

float CheckedSensitivity(float value) {
    return value >= kMinPadSensitivity && value <= kMaxPadSensitivity ? value : kDefaultPadSensitivity;
}

// The process-wide key event ring.
struct KeyEventRing {
    SpinLock lock;
    KeyEvent events[kKeyEventRingSize];  // guarded by lock, as every field below
    uint32_t writePosition = 0;
    uint32_t count = 0;
    uint32_t applications = 0;
};

KeyEventRing& KeyRing() {
    static KeyEventRing ring;
    return ring;
}

// The pad listener name map.
struct NameMap {
    SpinLock lock;
    HashMap<StringId, PadListener*> listeners;  // guarded by lock
};

NameMap& Names() {
    static NameMap names;
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Bases and sets

void* HidObj::operator new(size_t size) noexcept { return AllocateDefault(size); }
void HidObj::operator delete(void* block) noexcept { Free(block); }

bool HidListener::Attach(uint32_t index) {
    flags_ = static_cast<int16_t>(flags_ | kFlagAttached);
    index_ = static_cast<uint16_t>(index);
    return true;
}

bool HidListener::StartPlayback(uint32_t frameId) {
    (void)frameId;
    return false;
}

void HidListener::SetDefaultFlag(bool isDefault) {
    flags_ = static_cast<int16_t>(isDefault ? (flags_ | kFlagDefault) : (flags_ & ~kFlagDefault));
}

bool HidListeners::Add(HidListener* listener) {
    if (listener == nullptr) return false;
    ScopedSpinLock<SpinLock> hold(lock_);
    if (!listeners_.Insert(listener)) return false;
    const uint32_t index = listener->GetIndex();
    if (index < kHidListenerIndexCount) ++counts_[index];
    return true;
}

void HidListeners::DestroyAll() {
    ScopedSpinLock<SpinLock> hold(lock_);
    for (auto& entry : listeners_) delete entry.Key();
    listeners_.Clear();
    for (uint8_t& count : counts_) count = 0;
}

bool HidListeners::Contains(const HidListener* listener) {
    ScopedSpinLock<SpinLock> hold(lock_);
    return listeners_.Contains(const_cast<HidListener*>(listener));
}

uint32_t HidListeners::GetSize() {
    ScopedSpinLock<SpinLock> hold(lock_);
    return listeners_.Count();
}

void HidListeners::SetCapacity(uint32_t capacity) {
    capacity_.store(capacity > kHidListenerIndexCount ? kHidListenerIndexCount : capacity, std::memory_order_release);
}

uint8_t HidListeners::GetCountAt(uint32_t index) {
    if (index >= kHidListenerIndexCount) return 0;
    ScopedSpinLock<SpinLock> hold(lock_);
    return counts_[index];
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

bool SetPadDataCacheCapacity(int32_t capacity) {
    // A ring without a slot would divide by zero at its first push.
    if (capacity <= 0) return false;
    const uint32_t clamped = static_cast<uint32_t>(capacity) > kMaxPadDataCacheCapacity
                                 ? kMaxPadDataCacheCapacity
                                 : static_cast<uint32_t>(capacity);
    cacheCapacity.store(clamped, std::memory_order_relaxed);
    return true;
}

uint32_t GetPadDataCacheCapacity() { return cacheCapacity.load(std::memory_order_relaxed); }

void SetDigitalTriggerThreshold(float value) {
    if (!(value > 0.0f)) value = 0.0f;  // also catches NaN
    if (value > kMaxDigitalTriggerThreshold) value = kMaxDigitalTriggerThreshold;
    digitalTriggerThreshold.store(static_cast<int32_t>(value * kAxisScale), std::memory_order_relaxed);
}

int32_t GetDigitalTriggerThreshold() { return digitalTriggerThreshold.load(std::memory_order_relaxed); }

void SetStickSensitivity(float value) { stickSensitivity.store(CheckedSensitivity(value), std::memory_order_relaxed); }
float GetStickSensitivity() { return stickSensitivity.load(std::memory_order_relaxed); }
void SetTriggerSensitivity(float value) {
    triggerSensitivity.store(CheckedSensitivity(value), std::memory_order_relaxed);
}
float GetTriggerSensitivity() { return triggerSensitivity.load(std::memory_order_relaxed); }

void ResetDefaultPadSensibility() {
    SetStickSensitivity(0.0f);
    SetTriggerSensitivity(0.0f);
    SetDigitalTriggerThreshold(0.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// Rings and caches

PadRecord ConvertPadState(const hid::PadState& state) {
    PadRecord record;
    record.buttons = state.buttons;
    for (uint32_t axis = 0; axis < hid::kPadAxisCount; ++axis) record.axes[axis] = state.axes[axis];
    for (uint32_t button = 0; button < hid::kPadButtonCount; ++button) record.analog[button] = state.analog[button];
    const int32_t threshold = GetDigitalTriggerThreshold();
    const auto digital = [&](uint32_t axis, uint32_t button) {
        if (record.axes[axis] > threshold) {
            record.buttons |= hid::PadButtonMask(button);
        } else {
            record.buttons &= ~hid::PadButtonMask(button);
        }
    };
    digital(hid::kPadAxisLeftTrigger, hid::kPadButtonL2);
    digital(hid::kPadAxisRightTrigger, hid::kPadButtonR2);
    return record;
}

PadRing::~PadRing() { Free(storage_); }

bool PadRing::Allocate(uint32_t capacity) {
    Free(storage_);
    storage_ = nullptr;
    capacity_ = 0;
    Reset();
    if (capacity == 0) capacity = 1;
    void* block = AllocateDefault(sizeof(PadRecord) * capacity);
    if (block == nullptr) return false;
    storage_ = static_cast<PadRecord*>(block);
    for (uint32_t i = 0; i < capacity; ++i) new (&storage_[i]) PadRecord();
    capacity_ = capacity;
    return true;
}

PadRecord* PadRing::Push() {
    if (storage_ == nullptr) return nullptr;
    PadRecord* slot = &storage_[writePosition_];
    writePosition_ = (writePosition_ + 1) % capacity_;
    if (count_ < capacity_) ++count_;
    return slot;
}

const PadRecord& PadRing::At(uint32_t i) const {
    const uint32_t oldest = (writePosition_ + capacity_ - count_) % capacity_;
    return storage_[(oldest + i) % capacity_];
}

bool PadDataCache::Initialize(uint32_t capacity) {
    if (!rings_[0].Allocate(capacity) || !rings_[1].Allocate(capacity)) return false;
    capacity_ = rings_[0].GetCapacity();
    return true;
}

void PadDataCache::Push(const hid::PadState& state) {
    ScopedSpinLock<SpinLock> hold(lock_);
    PadRecord* slot = writeRing_->Push();
    if (slot == nullptr) return;
    *slot = ConvertPadState(state);
    slot->pressed = slot->buttons & ~lastButtons_;
    slot->released = lastButtons_ & ~slot->buttons;
    slot->frameId = kLiveFrameId;
    slot->tick = state.tick;
    slot->secondTick = 0;
    lastButtons_ = slot->buttons;
    lastPressed_ = slot->pressed;
    lastReleased_ = slot->released;
}

const PadRing& PadDataCache::Take() {
    ScopedSpinLock<SpinLock> hold(lock_);
    readRing_->Reset();
    std::swap(readRing_, writeRing_);
    return *readRing_;
}

uint32_t PadDataCache::GetLastButtons() {
    ScopedSpinLock<SpinLock> hold(lock_);
    return lastButtons_;
}

// ---------------------------------------------------------------------------------------------------------------
// Recorder

bool PadRecorder::Initialize(uint32_t capacity) { return ring_.Allocate(capacity); }

bool PadRecorder::Append(const PadRecord& record) {
    const uint32_t count = ring_.GetCount();
    if (count > 0 && ring_.At(count - 1).frameId > record.frameId) return false;
    PadRecord* slot = ring_.Push();
    if (slot == nullptr) return false;
    *slot = record;
    return true;
}

bool PadRecorder::StartPlayback(uint32_t frameId) {
    if (ring_.GetCapacity() == 0) return false;
    targetFrameId_ = frameId;
    playing_ = true;
    return true;
}

void PadRecorder::StopPlayback() {
    playing_ = false;
    cursor_ = -1;
}

int32_t PadRecorder::FindFirst(uint32_t frameId) {
    uint32_t low = 0;
    uint32_t high = ring_.GetCount();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (ring_.At(middle).frameId < frameId) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    cursor_ = low < ring_.GetCount() && ring_.At(low).frameId == frameId ? static_cast<int32_t>(low) : -1;
    return cursor_;
}

// ---------------------------------------------------------------------------------------------------------------
// Pad listener

PadListener::PadListener() = default;

PadListener::~PadListener() {
    ScopedSpinLock<SpinLock> hold(lock_);
    Free(override_);
    override_ = nullptr;
}

bool PadListener::Initialize() { return history_.Allocate(GetPadDataCacheCapacity()); }

void PadListener::Apply(PadRecord record) {
    const auto mirror = [this](uint32_t word) {
        word &= ~((1u << kDecideBit) | (1u << kCancelBit));
        if (decideIndex_ < hid::kPadButtonCount && (word & (1u << decideIndex_)) != 0) word |= 1u << kDecideBit;
        if (cancelIndex_ < hid::kPadButtonCount && (word & (1u << cancelIndex_)) != 0) word |= 1u << kCancelBit;
        return word;
    };
    record.buttons = mirror(record.buttons);
    record.pressed = mirror(record.pressed);
    record.released = mirror(record.released);
    lastButtons_ = record.buttons;
    for (uint32_t axis = 0; axis < hid::kPadAxisCount; ++axis) axes_[axis] = record.axes[axis];
    for (uint32_t button = 0; button < hid::kPadButtonCount; ++button) analog_[button] = record.analog[button];
    frameId_ = record.frameId;
    recordTick_ = record.tick;
    recordSecondTick_ = record.secondTick;
    frameButtons_ |= record.buttons;
    framePressed_ |= record.pressed;
    frameReleased_ |= record.released;
    for (uint32_t button = 0; button < hid::kPadButtonCount; ++button) {
        if ((record.pressed & (1u << button)) != 0) pressTicks_[button] = record.tick;
        if ((record.released & (1u << button)) != 0) releaseTicks_[button] = record.tick;
    }
    if (PadRecord* slot = history_.Push(); slot != nullptr) *slot = record;
    ++appliedCount_;
    if (record.pressed == 0 && record.released == 0) return;
    ScopedSpinLock<SpinLock> hold(lock_);
    for (auto& entry : receivers_) {
        PadEventReceiver* receiver = entry.Key();
        ScopedSpinLock<SpinLock> receiverHold(receiver->GetLock());
        if (record.pressed != 0) receiver->OnPressed(record.pressed);
        if (record.released != 0) receiver->OnReleased(record.released);
    }
}

void PadListener::Record(const PadRecord& record) {
    if (recorder_ != nullptr) recorder_->Append(record);
}

void PadListener::Update() {
    appliedCount_ = 0;
    constexpr uint32_t kPlayingBits = kModeRecorderAttached | kModePlaying;
    if ((mode_ & kPlayingBits) == kPlayingBits && recorder_ != nullptr) {
        const uint32_t target = recorder_->GetTargetFrameId();
        const int32_t first = recorder_->FindFirst(target);
        if (first >= 0) {
            const PadRing& ring = recorder_->GetRing();
            for (uint32_t i = static_cast<uint32_t>(first); i < ring.GetCount(); ++i) {
                const PadRecord& record = ring.At(i);
                if (record.frameId != target) break;
                lastUpdateTick_ = record.secondTick;
                Apply(record);
                if ((mode_ & kModeOnePerFrame) != 0) break;
            }
        }
        recorder_->ResetCursor();
        return;
    }
    const bool recording = (mode_ & (kModeRecorderAttached | kModeRecording)) == (kModeRecorderAttached | kModeRecording);
    const bool onePerFrame = (mode_ & kModeOnePerFrame) != 0;
    bool overridden = false;
    hid::PadState overrideState;
    {
        ScopedSpinLock<SpinLock> hold(lock_);
        if (override_ != nullptr) {
            overrideState = *override_;
            overridden = true;
        }
    }
    if (overridden) {
        const uint32_t previous = frameButtons_ & kLowButtonsMask;
        frameButtons_ = framePressed_ = frameReleased_ = 0;
        lastButtons_ = 0;
        PadRecord record = ConvertPadState(overrideState);
        record.pressed = record.buttons & ~previous;
        record.released = previous & ~record.buttons;
        record.frameId = 0;
        if (recording && !onePerFrame) Record(record);
        Apply(record);
    } else {
        framePressed_ = frameReleased_ = 0;
        if (PadDataCache* cache = GetPadDataCache(index_); cache != nullptr) {
            const PadRing& ring = cache->Take();
            if (ring.GetCount() > 0) {
                frameButtons_ = 0;
                lastButtons_ = 0;
            }
            for (uint32_t i = 0; i < ring.GetCount(); ++i) {
                if (recording && !onePerFrame) Record(ring.At(i));
                Apply(ring.At(i));
            }
        }
    }
    updateTick_ = lastUpdateTick_ = GetHighResolutionTick();
    if (recording && onePerFrame) {
        PadRecord frame;
        frame.buttons = frameButtons_;
        frame.pressed = framePressed_;
        frame.released = frameReleased_;
        for (uint32_t axis = 0; axis < hid::kPadAxisCount; ++axis) frame.axes[axis] = axes_[axis];
        for (uint32_t button = 0; button < hid::kPadButtonCount; ++button) frame.analog[button] = analog_[button];
        frame.frameId = frameId_;
        frame.tick = recordTick_;
        frame.secondTick = updateTick_;
        Record(frame);
    }
}

bool PadListener::StartPlayback(uint32_t frameId) {
    if ((mode_ & kModeRecorderAttached) == 0 || recorder_ == nullptr) return false;
    if (!recorder_->StartPlayback(frameId)) return false;
    mode_ |= kModePlaying;
    return true;
}

void PadListener::StopPlayback() {
    if ((mode_ & kModeRecorderAttached) == 0 || (mode_ & kModePlaying) == 0) return;
    mode_ &= ~kModePlaying;
    if (recorder_ != nullptr) recorder_->StopPlayback();
}

void PadListener::CreateOverride() {
    if (IsDefault()) return;
    ScopedSpinLock<SpinLock> hold(lock_);
    if (override_ != nullptr) return;
    void* block = AllocateDefault(sizeof(hid::PadState));
    if (block != nullptr) override_ = new (block) hid::PadState();
}

void PadListener::DestroyOverride() {
    ScopedSpinLock<SpinLock> hold(lock_);
    Free(override_);
    override_ = nullptr;
}

void PadListener::WriteOverride(const hid::PadState& state) {
    ScopedSpinLock<SpinLock> hold(lock_);
    if (override_ != nullptr) *override_ = state;
}

bool PadListener::HasOverride() {
    ScopedSpinLock<SpinLock> hold(lock_);
    return override_ != nullptr;
}

bool PadListener::AddEventReceiver(PadEventReceiver* receiver) {
    if (receiver == nullptr) return false;
    ScopedSpinLock<SpinLock> hold(lock_);
    return receivers_.Insert(receiver);
}

void PadListener::RemoveEventReceiver(PadEventReceiver* receiver) {
    ScopedSpinLock<SpinLock> hold(lock_);
    receivers_.Erase(receiver);
}

void PadListener::AttachRecorder(PadRecorder* recorder) {
    recorder_ = recorder;
    mode_ = recorder != nullptr ? (mode_ | kModeRecorderAttached) : 0;
}

void PadListener::DetachRecorder() {
    if (recorder_ != nullptr && (mode_ & kModePlaying) != 0) recorder_->StopPlayback();
    recorder_ = nullptr;
    mode_ = 0;
}

void PadListener::StartRecording(bool onePerFrame) {
    if ((mode_ & kModeRecorderAttached) == 0) return;
    mode_ |= kModeRecording;
    mode_ = onePerFrame ? (mode_ | kModeOnePerFrame) : (mode_ & ~kModeOnePerFrame);
}

void PadListener::StopRecording() { mode_ &= ~(kModeRecording | kModeOnePerFrame); }

// ---------------------------------------------------------------------------------------------------------------
// Key event ring

void PushKeyEvent(const KeyEvent& event) {
    KeyEventRing& ring = KeyRing();
    ScopedSpinLock<SpinLock> hold(ring.lock);
    ring.events[ring.writePosition] = event;
    ring.writePosition = (ring.writePosition + 1) % kKeyEventRingSize;
    if (ring.count < kKeyEventRingSize) ++ring.count;
}

uint32_t GetKeyEventCount() {
    KeyEventRing& ring = KeyRing();
    ScopedSpinLock<SpinLock> hold(ring.lock);
    return ring.count;
}

// ---------------------------------------------------------------------------------------------------------------
// Keyboard

namespace {
constexpr uint32_t kTabKey = 13;
constexpr uint32_t kBackspaceKey = 15;
}  // namespace

KeyboardListener::KeyboardListener() = default;

void KeyboardListener::AppendCharacter(char character) {
    text_[textWritePosition_] = character;
    textWritePosition_ = (textWritePosition_ + 1) % kTextRingSize;
    if (textCount_ < kTextRingSize) ++textCount_;
}

void KeyboardListener::Update() {
    KeyEvent applied[kKeyEventRingSize];
    uint32_t appliedCount = 0;
    {
        ScopedSpinLock<SpinLock> stateHold(stateLock_);
        keysDownBefore_ = keysDown_;
        keysPressed_.ClearAll();
        keysReleased_.ClearAll();
        charactersPressed_.ClearAll();
        charactersReleased_.ClearAll();
        const uint32_t listenersHere =
            Defaults<KeyboardListener>::Get().GetListeners().GetCountAt(index_);
        KeyEventRing& ring = KeyRing();
        ScopedSpinLock<SpinLock> ringHold(ring.lock);
        const uint32_t oldest = (ring.writePosition + kKeyEventRingSize - ring.count) % kKeyEventRingSize;
        for (uint32_t i = 0; i < ring.count; ++i) {
            const KeyEvent& event = ring.events[(oldest + i) % kKeyEventRingSize];
            applied[appliedCount++] = event;
            const bool hasCharacter = event.character >= 0 && static_cast<uint32_t>(event.character) < kCharacterCount;
            if (event.released) {
                keysReleased_.Set(event.key);
                keysDown_.Clear(event.key);
                if (hasCharacter) charactersReleased_.Set(static_cast<uint32_t>(event.character));
                continue;
            }
            keysPressed_.Set(event.key);
            keysDown_.Set(event.key);
            if (hasCharacter) {
                charactersPressed_.Set(static_cast<uint32_t>(event.character));
                AppendCharacter(static_cast<char>(event.character));
            } else if (event.character < 0 && event.key == kTabKey) {
                for (uint32_t space = 0; space < tabWidth_; ++space) AppendCharacter(' ');
            } else if (event.character < 0 && event.key == kBackspaceKey && textCount_ > 0) {
                textWritePosition_ = (textWritePosition_ + kTextRingSize - 1) % kTextRingSize;
                --textCount_;
            }
        }
        ++ring.applications;
        if (ring.applications >= listenersHere) {
            ring.count = 0;
            ring.writePosition = 0;
        }
        ++updateCount_;
    }
    // Receivers run without the state lock, so that they may read the listener.
    ScopedSpinLock<SpinLock> receiverHold(receiverLock_);
    for (auto& entry : receivers_) {
        KeyboardEventReceiver* receiver = entry.Key();
        ScopedSpinLock<SpinLock> hold(receiver->GetLock());
        for (uint32_t i = 0; i < appliedCount; ++i) receiver->OnKeyEvent(applied[i]);
    }
}

bool KeyboardListener::AddEventReceiver(KeyboardEventReceiver* receiver) {
    if (receiver == nullptr) return false;
    ScopedSpinLock<SpinLock> hold(receiverLock_);
    return receivers_.Insert(receiver);
}

void KeyboardListener::RemoveEventReceiver(KeyboardEventReceiver* receiver) {
    ScopedSpinLock<SpinLock> hold(receiverLock_);
    receivers_.Erase(receiver);
}

bool KeyboardListener::IsKeyDown(uint32_t key) {
    ScopedSpinLock<SpinLock> hold(stateLock_);
    return keysDown_.Test(key);
}

bool KeyboardListener::WasKeyDown(uint32_t key) {
    ScopedSpinLock<SpinLock> hold(stateLock_);
    return keysDownBefore_.Test(key);
}

bool KeyboardListener::IsKeyPressed(uint32_t key) {
    ScopedSpinLock<SpinLock> hold(stateLock_);
    return keysPressed_.Test(key);
}

bool KeyboardListener::IsKeyReleased(uint32_t key) {
    ScopedSpinLock<SpinLock> hold(stateLock_);
    return keysReleased_.Test(key);
}

bool KeyboardListener::IsCharacterPressed(int32_t character) {
    if (character < 0) return false;
    ScopedSpinLock<SpinLock> hold(stateLock_);
    return charactersPressed_.Test(static_cast<uint32_t>(character));
}

bool KeyboardListener::IsCharacterReleased(int32_t character) {
    if (character < 0) return false;
    ScopedSpinLock<SpinLock> hold(stateLock_);
    return charactersReleased_.Test(static_cast<uint32_t>(character));
}

uint32_t KeyboardListener::GetText(char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    ScopedSpinLock<SpinLock> hold(stateLock_);
    const uint32_t oldest = (textWritePosition_ + kTextRingSize - textCount_) % kTextRingSize;
    uint32_t length = 0;
    for (; length < textCount_ && length + 1 < capacity; ++length) buffer[length] = text_[(oldest + length) % kTextRingSize];
    buffer[length] = '\0';
    return length;
}

void KeyboardListener::ClearText() {
    ScopedSpinLock<SpinLock> hold(stateLock_);
    textWritePosition_ = 0;
    textCount_ = 0;
}

uint32_t KeyboardListener::GetUpdateCount() {
    ScopedSpinLock<SpinLock> hold(stateLock_);
    return updateCount_;
}

void KeyboardListener::SetTabWidth(uint32_t width) {
    ScopedSpinLock<SpinLock> hold(stateLock_);
    tabWidth_ = width > kTextRingSize ? kTextRingSize : width;
}

// ---------------------------------------------------------------------------------------------------------------
// Mouse

void MouseListener::Update() {
    ScopedWriteLock hold(lock_);
    history_[2] = history_[1];
    history_[1] = history_[0];
    history_[0] = buttons_;
    ++updateCount_;
}

bool MouseListener::Attach(uint32_t index) {
    if (index != 0) return false;
    return HidListener::Attach(index);
}

void MouseListener::OnRawEvent(const MouseEvent& event) {
    float x = 0.0f;
    float y = 0.0f;
    float normalisedX = 0.0f;
    float normalisedY = 0.0f;
    bool moved = false;
    {
        ScopedWriteLock hold(lock_);
        x = event.x < 0 ? 0.0f : event.x > event.width ? static_cast<float>(event.width) : static_cast<float>(event.x);
        y = event.y < 0 ? 0.0f : event.y > event.height ? static_cast<float>(event.height) : static_cast<float>(event.y);
        moved = !rawSeen_ || x != x_ || y != y_;
        if (rawSeen_) {
            deltaX_ = rawX_ - static_cast<float>(event.rawX);
            deltaY_ = rawY_ - static_cast<float>(event.rawY);
        }
        rawX_ = static_cast<float>(event.rawX);
        rawY_ = static_cast<float>(event.rawY);
        rawSeen_ = true;
        x_ = x;
        y_ = y;
        if (event.width != 0 && event.height != 0) {
            normalisedX_ = 2.0f * x / static_cast<float>(event.width) - 1.0f;
            normalisedY_ = 2.0f * y / static_cast<float>(event.height) - 1.0f;
        }
        normalisedX = normalisedX_;
        normalisedY = normalisedY_;
        wheel_ = event.wheel;
        buttons_ = event.buttons;
        accumulatedButtons_ |= event.buttons;
    }
    ScopedReadLock hold(lock_);
    for (auto& entry : receivers_) {
        MouseEventReceiver* receiver = entry.Key();
        const float rx = receiver->IsNormalised() ? normalisedX : x;
        const float ry = receiver->IsNormalised() ? normalisedY : y;
        ScopedSpinLock<SpinLock> receiverHold(receiver->GetLock());
        if (event.pressed != 0) receiver->OnButtonDown(event.pressed, rx, ry);
        if (event.released != 0) receiver->OnButtonUp(event.released, rx, ry);
        if (moved) receiver->OnMove(rx, ry);
    }
}

bool MouseListener::AddEventReceiver(MouseEventReceiver* receiver) {
    if (receiver == nullptr) return false;
    ScopedWriteLock hold(lock_);
    return receivers_.Insert(receiver);
}

void MouseListener::RemoveEventReceiver(MouseEventReceiver* receiver) {
    ScopedWriteLock hold(lock_);
    receivers_.Erase(receiver);
}

#define QEL_MOUSE_GETTER(type, name, field) \
    type MouseListener::name() {            \
        ScopedReadLock hold(lock_);         \
        return field;                       \
    }
QEL_MOUSE_GETTER(uint32_t, GetButtons, buttons_)
QEL_MOUSE_GETTER(uint32_t, GetAccumulatedButtons, accumulatedButtons_)
QEL_MOUSE_GETTER(uint32_t, GetUpdateCount, updateCount_)
QEL_MOUSE_GETTER(float, GetX, x_)
QEL_MOUSE_GETTER(float, GetY, y_)
QEL_MOUSE_GETTER(float, GetNormalisedX, normalisedX_)
QEL_MOUSE_GETTER(float, GetNormalisedY, normalisedY_)
QEL_MOUSE_GETTER(float, GetDeltaX, deltaX_)
QEL_MOUSE_GETTER(float, GetDeltaY, deltaY_)
QEL_MOUSE_GETTER(float, GetWheel, wheel_)
#undef QEL_MOUSE_GETTER

uint32_t MouseListener::GetButtonHistory(uint32_t age) {
    ScopedReadLock hold(lock_);
    return age < 3 ? history_[age] : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up and tear-down

namespace {

void DestroyCaches() {
    PadDataCache* caches = padCaches.exchange(nullptr, std::memory_order_acq_rel);
    const uint32_t count = padCacheCount.exchange(0, std::memory_order_acq_rel);
    if (caches == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) caches[i].~PadDataCache();
    Free(caches);
}

// Forgets the names of listeners that are about to be deleted.
void ForgetNames(HidListeners& listeners) {
    NameMap& names = Names();
    ScopedSpinLock<SpinLock> hold(names.lock);
    for (auto it = names.listeners.begin(); it != names.listeners.end();) {
        auto current = it++;
        if (listeners.Contains(current->Value())) names.listeners.Erase(current->Key());
    }
}

template <class T>
bool SetUpSingle() {
    Defaults<T>& defaults = Defaults<T>::Get();
    defaults.GetListeners().SetCapacity(1);
    T* listener = new T();
    if (listener == nullptr) return false;
    listener->Attach(0);
    if (!defaults.GetListeners().Add(listener)) {
        delete listener;
        return false;
    }
    defaults.SetDefault(0, listener);
    return true;
}

template <class T>
void TearDown() {
    Defaults<T>& defaults = Defaults<T>::Get();
    defaults.ClearDefaults();
    defaults.GetListeners().DestroyAll();
    defaults.GetListeners().SetCapacity(0);
}

}  // namespace

bool SetUpPadListeners(uint32_t padCount) {
    Defaults<PadListener>& defaults = Defaults<PadListener>::Get();
    HidListeners& listeners = defaults.GetListeners();
    listeners.SetCapacity(padCount);
    const uint32_t count = listeners.GetCapacity();
    bool complete = true;
    for (uint32_t index = 0; index < count; ++index) {
        PadListener* listener = new PadListener();
        if (listener == nullptr || !listener->Initialize()) {
            delete listener;
            complete = false;
            continue;
        }
        listener->Attach(index);
        if (listeners.Add(listener)) {
            defaults.SetDefault(index, listener);
        } else {
            delete listener;
            complete = false;
        }
    }
    DestroyCaches();
    if (count == 0) return complete;
    void* block = AllocateDefault(sizeof(PadDataCache) * count);
    if (block == nullptr) return false;
    auto* caches = static_cast<PadDataCache*>(block);
    const uint32_t capacity = GetPadDataCacheCapacity();
    for (uint32_t i = 0; i < count; ++i) {
        new (&caches[i]) PadDataCache();
        if (!caches[i].Initialize(capacity)) complete = false;
    }
    padCacheCount.store(count, std::memory_order_release);
    padCaches.store(caches, std::memory_order_release);
    return complete;
}

bool SetUpKeyboardListener() { return SetUpSingle<KeyboardListener>(); }
bool SetUpMouseListener() { return SetUpSingle<MouseListener>(); }

void TearDownPadListeners() {
    ForgetNames(Defaults<PadListener>::Get().GetListeners());
    TearDown<PadListener>();
    DestroyCaches();
}

void TearDownKeyboardListeners() { TearDown<KeyboardListener>(); }
void TearDownMouseListeners() { TearDown<MouseListener>(); }

void PushPadReading(uint32_t index, const hid::PadState& state) {
    if (index >= Defaults<PadListener>::Get().GetListeners().GetCapacity()) return;
    if (PadDataCache* cache = GetPadDataCache(index); cache != nullptr) cache->Push(state);
}

PadDataCache* GetPadDataCache(uint32_t index) {
    PadDataCache* caches = padCaches.load(std::memory_order_acquire);
    if (caches == nullptr || index >= padCacheCount.load(std::memory_order_acquire)) return nullptr;
    return &caches[index];
}

PadListener* GetDefaultPadListener(uint32_t index) { return Defaults<PadListener>::Get().GetDefault(index); }
KeyboardListener* GetDefaultKeyboardListener() { return Defaults<KeyboardListener>::Get().GetDefault(0); }
MouseListener* GetDefaultMouseListener() { return Defaults<MouseListener>::Get().GetDefault(0); }

// ---------------------------------------------------------------------------------------------------------------
// Name map

bool RegisterPadListenerName(const String& name, PadListener* listener) {
    if (listener == nullptr) return false;
    NameMap& names = Names();
    ScopedSpinLock<SpinLock> hold(names.lock);
    return names.listeners.TryInsert(name.GetId(), listener).second;
}

void UnregisterPadListenerName(const String& name) {
    NameMap& names = Names();
    ScopedSpinLock<SpinLock> hold(names.lock);
    names.listeners.Erase(name.GetId());
}

PadListener* FindPadListener(const String& name) {
    NameMap& names = Names();
    ScopedSpinLock<SpinLock> hold(names.lock);
    PadListener** found = names.listeners.Find(name.GetId());
    return found != nullptr ? *found : nullptr;
}

PadListener* FindPadListener(const char* name) { return FindPadListener(String(name)); }

}  // namespace qel
