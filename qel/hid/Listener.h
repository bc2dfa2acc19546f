// Engine input listeners: per-frame pad, keyboard and mouse state built from the HID thread's readings, the pad
// data caches between the HID thread and the pad listeners, the key event ring, the global pad settings and the
// pad listener name map.
//
// Sections: listener bases and sets; pad records, caches and settings; pad listener; keyboard; mouse;
// set-up and tear-down.
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/bits/BitSet.h"
#include "qel/container/HashMap.h"
#include "qel/hid/PadState.h"
#include "qel/kernel/SpinLock.h"
#include "qel/value/String.h"

namespace qel {

// ---------------------------------------------------------------------------------------------------------------
// Listener bases and sets

// Base of the listener objects; they live in the engine allocator.
class HidObj {
public:
    virtual ~HidObj() = default;
    // Engine-allocator storage; null (and no construction) when memory runs out.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
};

// A raw mouse event (16-bit coordinates).
struct MouseEvent {
    uint32_t buttons = 0;   // bit 0 left, 1 right, 2 middle
    uint32_t pressed = 0;
    uint32_t released = 0;
    int16_t x = 0;          // client position
    int16_t y = 0;
    uint16_t width = 0;     // client size
    uint16_t height = 0;
    int16_t rawX = 0;       // device position
    int16_t rawY = 0;
    float wheel = 0.0f;
};

inline constexpr uint32_t kHidListenerIndexCount = 16;

class HidListener : public HidObj {
public:
    static constexpr int16_t kFlagDefault = 0x1;   // the default listener of its index
    static constexpr int16_t kFlagAttached = 0x2;

    // Per frame. The frame's thread.
    virtual void Update() = 0;
    // Sets the attached flag and the index; true.
    virtual bool Attach(uint32_t index);
    // False in the base.
    virtual bool StartPlayback(uint32_t frameId);
    virtual void StopPlayback() {}
    virtual void OnRawEvent(const MouseEvent& event) { (void)event; }

    int16_t GetFlags() const { return flags_; }
    uint16_t GetIndex() const { return index_; }
    bool IsDefault() const { return (flags_ & kFlagDefault) != 0; }
    // Sets or clears the default flag (the listener set's default table keeps it in step). Main thread.
    void SetDefaultFlag(bool isDefault);

protected:
    // Written at set-up and by Attach on the owner's thread; read by the frame's thread afterwards.
    int16_t flags_ = 0;
    uint16_t index_ = 0;
};

// The listeners of one type: their addresses, the number of indices and the count at each index.
class HidListeners {
public:
    HidListeners() = default;
    HidListeners(const HidListeners&) = delete;
    HidListeners& operator=(const HidListeners&) = delete;

    // Inserts the listener; when it was new counts it at its index and returns true. False for null, a
    // listener already in the set, or when memory runs out. Any thread.
    bool Add(HidListener* listener);
    // Deletes every listener and empties the set (index counts back to 0). Not while another thread uses them.
    void DestroyAll();
    bool Contains(const HidListener* listener);
    uint32_t GetSize();

    // The number of indices (at most 16).
    void SetCapacity(uint32_t capacity);
    uint32_t GetCapacity() const { return capacity_.load(std::memory_order_acquire); }
    // Listeners added at index (0 beyond 16).
    uint8_t GetCountAt(uint32_t index);

private:
    SpinLock lock_;
    AddressSet<HidListener> listeners_;          // guarded by lock_
    uint8_t counts_[kHidListenerIndexCount] = {};  // guarded by lock_
    std::atomic<uint32_t> capacity_{0};          // set at set-up (release), read anywhere (acquire)
};

// One per listener type, built on first use: the type's listener set and its 16 default listeners.
template <class T>
class HidDefaultListeners {
public:
    static HidDefaultListeners& Get() {
        static HidDefaultListeners instance;
        return instance;
    }
    HidListeners& GetListeners() { return listeners_; }
    // The default listener of index, or null. Any thread.
    T* GetDefault(uint32_t index) const {
        return index < kHidListenerIndexCount ? defaults_[index].load(std::memory_order_acquire) : nullptr;
    }
    // Makes listener the default of index: the previous default loses its flag, the new one gets it. Set-up's
    // thread.
    void SetDefault(uint32_t index, T* listener) {
        if (index >= kHidListenerIndexCount) return;
        T* previous = defaults_[index].exchange(listener, std::memory_order_acq_rel);
        if (previous != nullptr && previous != listener) previous->SetDefaultFlag(false);
        if (listener != nullptr) listener->SetDefaultFlag(true);
    }
    // Forgets every default (their listeners are being destroyed). Set-up's thread.
    void ClearDefaults() {
        for (auto& slot : defaults_) slot.store(nullptr, std::memory_order_release);
    }

private:
    HidDefaultListeners() = default;
    HidListeners listeners_;
    std::atomic<T*> defaults_[kHidListenerIndexCount] = {};  // written at set-up and tear-down; release/acquire
};

// ---------------------------------------------------------------------------------------------------------------
// Pad records, caches and settings

inline constexpr uint32_t kLiveFrameId = 0xFFFFFFFFu;  // frame id of a reading from the HID thread

// One pad record: a reading with its edges.
struct PadRecord {
    uint32_t buttons = 0;
    uint32_t pressed = 0;   // down now, not in the previous record of the same cache
    uint32_t released = 0;  // down in the previous record, not now
    int16_t axes[hid::kPadAxisCount] = {};
    uint8_t analog[hid::kPadButtonCount] = {};
    uint32_t frameId = 0;
    uint64_t tick = 0;
    uint64_t secondTick = 0;  // used by playback
};

// A record from a state: buttons, axes and analog bytes copied; bits 4 and 5 recomputed from the trigger axes
// against the digital-trigger threshold; edges, frame id and ticks 0.
PadRecord ConvertPadState(const hid::PadState& state);

// A ring of records in storage from the engine allocator. Not locked: its owner guards it.
class PadRing {
public:
    PadRing() = default;
    PadRing(const PadRing&) = delete;
    PadRing& operator=(const PadRing&) = delete;
    ~PadRing();

    // Allocates capacity slots (at least 1); false (ring empty, capacity 0) when memory runs out.
    bool Allocate(uint32_t capacity);
    // The slot to write next: the write position advances; once full the oldest record is overwritten. Null
    // without storage.
    PadRecord* Push();
    // The i-th record, oldest first (i < GetCount()).
    const PadRecord& At(uint32_t i) const;
    void Reset() { writePosition_ = 0; count_ = 0; }
    uint32_t GetCount() const { return count_; }
    uint32_t GetCapacity() const { return capacity_; }

private:
    PadRecord* storage_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t writePosition_ = 0;
    uint32_t count_ = 0;
};

// The hand-over of one pad index's readings from the HID thread to its listener. The HID thread writes the
// second ring under the lock; Take swaps the rings under the lock and the listener reads the first ring alone,
// so every record pushed is taken exactly once, oldest first.
class PadDataCache {
public:
    PadDataCache() = default;
    PadDataCache(const PadDataCache&) = delete;
    PadDataCache& operator=(const PadDataCache&) = delete;

    // Allocates both rings with capacity slots; false when memory runs out. Before sharing.
    bool Initialize(uint32_t capacity);
    // Adds a reading (see PushPadReading). HID thread.
    void Push(const hid::PadState& state);
    // The records pushed since the previous Take, oldest first, valid until the next Take. Listener's thread.
    const PadRing& Take();
    uint32_t GetCapacity() const { return capacity_; }
    // Snapshots of the last pushed record's words. Any thread.
    uint32_t GetLastButtons();

private:
    SpinLock lock_;
    PadRing rings_[2];
    PadRing* readRing_ = &rings_[0];   // the listener's alone between two Takes; swapped under lock_
    PadRing* writeRing_ = &rings_[1];  // guarded by lock_
    uint32_t lastButtons_ = 0;         // guarded by lock_
    uint32_t lastPressed_ = 0;         // guarded by lock_
    uint32_t lastReleased_ = 0;        // guarded by lock_
    uint32_t capacity_ = 0;            // set before sharing
};

// Global pad settings (atomic; any thread).
inline constexpr uint32_t kDefaultPadDataCacheCapacity = 10;
inline constexpr uint32_t kMaxPadDataCacheCapacity = 60;
inline constexpr float kMaxDigitalTriggerThreshold = 0.9f;
inline constexpr float kMinPadSensitivity = 0.5f;
inline constexpr float kMaxPadSensitivity = 3.0f;
inline constexpr float kDefaultPadSensitivity = 1.0f;

// Sets the capacity of caches and listener histories made afterwards, clamped to at most 60. A capacity of 0
// or below is refused (false, unchanged): a ring needs a slot.
bool SetPadDataCacheCapacity(int32_t capacity);
uint32_t GetPadDataCacheCapacity();
// Sets the threshold from v clamped to [0, 0.9] as (int)(v x 32767).
void SetDigitalTriggerThreshold(float value);
int32_t GetDigitalTriggerThreshold();
// A value outside [0.5, 3] becomes 1.0.
void SetStickSensitivity(float value);
float GetStickSensitivity();
void SetTriggerSensitivity(float value);
float GetTriggerSensitivity();
// Sets all three from 0: sensitivities 1.0, threshold 0.
void ResetDefaultPadSensibility();

// ---------------------------------------------------------------------------------------------------------------
// Pad listener

// Receives a pad listener's edges; called with its own lock held.
class PadEventReceiver {
public:
    virtual ~PadEventReceiver() = default;
    virtual void OnPressed(uint32_t mask) = 0;
    virtual void OnReleased(uint32_t mask) = 0;
    SpinLock& GetLock() { return lock_; }

private:
    SpinLock lock_;
};

// Records pad records in frame-id order and plays them back.
class PadRecorder {
public:
    PadRecorder() = default;
    PadRecorder(const PadRecorder&) = delete;
    PadRecorder& operator=(const PadRecorder&) = delete;
    virtual ~PadRecorder() = default;

    // Allocates the ring; false when memory runs out.
    bool Initialize(uint32_t capacity);
    // Appends a record (frame ids must not decrease; a smaller one is dropped and false returned).
    bool Append(const PadRecord& record);
    // Sets the target frame; true when a ring exists.
    virtual bool StartPlayback(uint32_t frameId);
    virtual void StopPlayback();
    uint32_t GetTargetFrameId() const { return targetFrameId_; }
    void SetTargetFrameId(uint32_t frameId) { targetFrameId_ = frameId; }
    // Sets the cursor to the first record of frameId (binary search) and returns it, or -1 when none.
    int32_t FindFirst(uint32_t frameId);
    int32_t GetCursor() const { return cursor_; }
    void ResetCursor() { cursor_ = -1; }
    const PadRing& GetRing() const { return ring_; }
    bool IsPlaying() const { return playing_; }

private:
    PadRing ring_;
    uint32_t targetFrameId_ = 0;
    int32_t cursor_ = -1;
    bool playing_ = false;
};

class PadListener : public HidListener {
public:
    // Mode bits.
    static constexpr uint32_t kModeRecorderAttached = 1u << 1;
    static constexpr uint32_t kModeRecording = 1u << 2;
    static constexpr uint32_t kModeOnePerFrame = 1u << 3;
    static constexpr uint32_t kModePlaying = 1u << 4;
    static constexpr uint32_t kDecideBit = 24;  // the decide button mirrored
    static constexpr uint32_t kCancelBit = 25;  // the cancel button mirrored
    static constexpr uint32_t kDefaultDecideIndex = hid::kPadButtonB;
    static constexpr uint32_t kDefaultCancelIndex = hid::kPadButtonA;

    // The history takes the pad data cache capacity of the moment (see Initialize).
    PadListener();
    ~PadListener() override;
    // Allocates the history ring; false when memory runs out. Set-up.
    bool Initialize();

    // Takes the frame's records (playback, override or cache) and applies them. The frame's thread.
    void Update() override;
    // When a recorder is attached: asks it and on success sets the playing bit.
    bool StartPlayback(uint32_t frameId) override;
    void StopPlayback() override;

    // Override state (the scripted input driver). Any thread; guarded by the listener's lock.
    // Allocates a zeroed state when this is not a default listener and has none.
    void CreateOverride();
    void DestroyOverride();
    // Copies state in when the override exists.
    void WriteOverride(const hid::PadState& state);
    bool HasOverride();

    // Receivers (not owned); each gets OnPressed / OnReleased for every applied record with edges. Any thread.
    bool AddEventReceiver(PadEventReceiver* receiver);
    void RemoveEventReceiver(PadEventReceiver* receiver);

    // Recording and playback (the frame's thread). The recorder is not owned.
    void AttachRecorder(PadRecorder* recorder);
    void DetachRecorder();
    void StartRecording(bool onePerFrame);
    void StopRecording();
    uint32_t GetMode() const { return mode_; }

    void SetDecideIndex(uint32_t index) { decideIndex_ = index; }
    void SetCancelIndex(uint32_t index) { cancelIndex_ = index; }

    // The frame state (the frame's thread).
    uint32_t GetButtons() const { return frameButtons_; }    // seen down during the frame
    uint32_t GetPressed() const { return framePressed_; }
    uint32_t GetReleased() const { return frameReleased_; }
    uint32_t GetLastButtons() const { return lastButtons_; }  // of the last record, with bits 24 and 25
    int16_t GetAxis(uint32_t axis) const { return axis < hid::kPadAxisCount ? axes_[axis] : 0; }
    uint8_t GetAnalog(uint32_t button) const { return button < hid::kPadButtonCount ? analog_[button] : 0; }
    uint32_t GetFrameId() const { return frameId_; }
    uint64_t GetRecordTick() const { return recordTick_; }
    uint64_t GetUpdateTick() const { return updateTick_; }
    uint64_t GetLastUpdateTick() const { return lastUpdateTick_; }
    uint64_t GetPressTick(uint32_t button) const { return button < hid::kPadButtonCount ? pressTicks_[button] : 0; }
    uint64_t GetReleaseTick(uint32_t button) const {
        return button < hid::kPadButtonCount ? releaseTicks_[button] : 0;
    }
    uint32_t GetAppliedCount() const { return appliedCount_; }
    const PadRing& GetHistory() const { return history_; }

private:
    void Apply(PadRecord record);
    void Record(const PadRecord& record);

    // Frame state: the frame's thread only.
    uint32_t mode_ = 0;
    uint64_t lastUpdateTick_ = 0;
    uint32_t decideIndex_ = kDefaultDecideIndex;
    uint32_t cancelIndex_ = kDefaultCancelIndex;
    uint32_t frameButtons_ = 0;
    uint32_t framePressed_ = 0;
    uint32_t frameReleased_ = 0;
    int16_t axes_[hid::kPadAxisCount] = {};
    uint8_t analog_[hid::kPadButtonCount] = {};
    uint32_t frameId_ = 0;
    uint64_t recordTick_ = 0;
    uint64_t recordSecondTick_ = 0;
    uint64_t updateTick_ = 0;
    uint32_t lastButtons_ = 0;
    uint64_t pressTicks_[hid::kPadButtonCount] = {};
    uint64_t releaseTicks_[hid::kPadButtonCount] = {};
    PadRing history_;
    uint32_t appliedCount_ = 0;
    PadRecorder* recorder_ = nullptr;

    SpinLock lock_;
    hid::PadState* override_ = nullptr;           // guarded by lock_
    AddressSet<PadEventReceiver> receivers_;      // guarded by lock_
};

// ---------------------------------------------------------------------------------------------------------------
// Keyboard

inline constexpr uint32_t kKeyNumberCount = 93;
inline constexpr uint32_t kCharacterCount = 127;
inline constexpr uint32_t kKeyEventRingSize = 30;
inline constexpr uint32_t kTextRingSize = 128;
inline constexpr uint32_t kDefaultTabWidth = 8;

// One key event.
struct KeyEvent {
    uint32_t word = 0;
    uint32_t key = 0;        // engine key number
    int32_t character = -1;  // negative: none
    bool released = false;
};

// Appends an event to the process-wide key event ring (30 events; when full the oldest is overwritten). Any
// thread.
void PushKeyEvent(const KeyEvent& event);
// Events waiting in the ring. Any thread.
uint32_t GetKeyEventCount();

// Receives a keyboard listener's events as its update applies them; called with its own lock held.
class KeyboardEventReceiver {
public:
    virtual ~KeyboardEventReceiver() = default;
    virtual void OnKeyEvent(const KeyEvent& event) = 0;
    SpinLock& GetLock() { return lock_; }

private:
    SpinLock lock_;
};

class KeyboardListener : public HidListener {
public:
    KeyboardListener();
    // Applies the key event ring (see the file's implementation); the frame's thread.
    void Update() override;

    bool AddEventReceiver(KeyboardEventReceiver* receiver);
    void RemoveEventReceiver(KeyboardEventReceiver* receiver);

    // State of the last update. Any thread (under the state lock).
    bool IsKeyDown(uint32_t key);
    bool WasKeyDown(uint32_t key);  // at the update before
    bool IsKeyPressed(uint32_t key);
    bool IsKeyReleased(uint32_t key);
    bool IsCharacterPressed(int32_t character);
    bool IsCharacterReleased(int32_t character);
    // Copies the text ring (oldest first, NUL-terminated, at most capacity - 1 characters); returns its length.
    uint32_t GetText(char* buffer, uint32_t capacity);
    void ClearText();
    uint32_t GetUpdateCount();
    void SetTabWidth(uint32_t width);

private:
    void AppendCharacter(char character);

    SpinLock stateLock_;
    SpinLock receiverLock_;
    AddressSet<KeyboardEventReceiver> receivers_;  // guarded by receiverLock_
    BitSet keysDown_{kKeyNumberCount};             // guarded by stateLock_, as every field below
    BitSet keysDownBefore_{kKeyNumberCount};
    BitSet keysPressed_{kKeyNumberCount};
    BitSet keysReleased_{kKeyNumberCount};
    BitSet charactersPressed_{kCharacterCount};
    BitSet charactersReleased_{kCharacterCount};
    uint32_t updateCount_ = 0;
    uint32_t tabWidth_ = kDefaultTabWidth;
    char text_[kTextRingSize] = {};
    uint32_t textWritePosition_ = 0;
    uint32_t textCount_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Mouse

// Receives a mouse listener's events; called with its own lock held.
class MouseEventReceiver {
public:
    explicit MouseEventReceiver(bool normalised = false) : normalised_(normalised) {}
    virtual ~MouseEventReceiver() = default;
    virtual void OnButtonDown(uint32_t mask, float x, float y) = 0;
    virtual void OnButtonUp(uint32_t mask, float x, float y) = 0;
    virtual void OnMove(float x, float y) = 0;
    // Whether the receiver wants normalised (-1..1) coordinates instead of pixels.
    bool IsNormalised() const { return normalised_; }
    SpinLock& GetLock() { return lock_; }

private:
    SpinLock lock_;
    bool normalised_;
};

class MouseListener : public HidListener {
public:
    // Shifts the three-deep history of the button word; counts the update.
    void Update() override;
    // Refuses any index but 0.
    bool Attach(uint32_t index) override;
    // Applies a raw event (clamps, deltas, normalised position) and calls the receivers. Any thread.
    void OnRawEvent(const MouseEvent& event) override;

    bool AddEventReceiver(MouseEventReceiver* receiver);
    void RemoveEventReceiver(MouseEventReceiver* receiver);

    // Snapshots (under the reader side of the lock). Any thread.
    uint32_t GetButtons();
    uint32_t GetAccumulatedButtons();
    uint32_t GetButtonHistory(uint32_t age);  // 0: the last update, 1, 2: before it
    uint32_t GetUpdateCount();
    float GetX();
    float GetY();
    float GetNormalisedX();
    float GetNormalisedY();
    float GetDeltaX();
    float GetDeltaY();
    float GetWheel();

private:
    ReadWriteSpinLock lock_;
    uint32_t buttons_ = 0;              // guarded by lock_, as every field below
    uint32_t accumulatedButtons_ = 0;
    uint32_t history_[3] = {};
    uint32_t updateCount_ = 0;
    float wheel_ = 0.0f;
    float x_ = 0.0f;
    float y_ = 0.0f;
    float rawX_ = 0.0f;
    float rawY_ = 0.0f;
    float deltaX_ = 0.0f;
    float deltaY_ = 0.0f;
    float normalisedX_ = 0.0f;
    float normalisedY_ = 0.0f;
    bool rawSeen_ = false;
    AddressSet<MouseEventReceiver> receivers_;
};

// ---------------------------------------------------------------------------------------------------------------
// Set-up and tear-down (the thread that starts and ends the engine core)

// Capacity := padCount (at most 16); one listener per index made the default; one cache per index. False only
// when memory runs out (what was made stays until TearDownPadListeners).
bool SetUpPadListeners(uint32_t padCount);
// Capacity 1, one listener at index 0 made the default; false when it cannot be made.
bool SetUpKeyboardListener();
bool SetUpMouseListener();
// Delete the listeners (and, for pads, the caches).
void TearDownPadListeners();
void TearDownKeyboardListeners();
void TearDownMouseListeners();

// Pushes a reading into the cache of index; nothing for an index at or beyond the pad listeners' capacity or
// before the caches exist. HID thread.
void PushPadReading(uint32_t index, const hid::PadState& state);
// The cache of index, or null.
PadDataCache* GetPadDataCache(uint32_t index);

// The default listeners, or null.
PadListener* GetDefaultPadListener(uint32_t index);
KeyboardListener* GetDefaultKeyboardListener();
MouseListener* GetDefaultMouseListener();

// The pad listener name map. Register: false for a null listener or a name taken already. Any thread.
bool RegisterPadListenerName(const String& name, PadListener* listener);
void UnregisterPadListenerName(const String& name);
// The listener entered under name, or null. Any thread.
PadListener* FindPadListener(const String& name);
PadListener* FindPadListener(const char* name);

}  // namespace qel
