// qel::GameFrame: the description of the game's target frame (rate, frame-rate mode, period bounds), a pending
// frame-rate request, and the registries of per-frame callbacks and input listeners the core framework keeps.
#pragma once

#include <cstdint>

#include "qel/container/HashMap.h"
#include "qel/kernel/SpinLock.h"

namespace qel {

class HidListener;

// No request waits; a frame-rate-mode change waits.
inline constexpr uint8_t kGameFrameNoRequest = 0;
inline constexpr uint8_t kGameFrameModeRequest = 4;
// Modes of a frame-rate request.
inline constexpr int32_t kGameFrameModeVariable = 0;
inline constexpr int32_t kGameFrameModeFixed = 1;
// Rates (frames per second) a request may ask for, both ends included.
inline constexpr float kGameFrameMinimumRequestRate = 1.0f;
inline constexpr float kGameFrameMaximumRequestRate = 120.0f;
// The frame-timing record the game frame registers.
inline constexpr const char* kGameFrameTimingName = "__game_main";

// Built by the core framework on the main thread. The pending request and its two values change only under the
// request lock; everything else is written at construction and read afterwards.
class GameFrame {
public:
    // A per-frame callback; the frame owns the ones registered with it and deletes them when it is destroyed.
    class FrameCallback {
    public:
        virtual ~FrameCallback() = default;
        // Called once per frame by a host loop (none runs the frame in this program).
        virtual void OnFrame() = 0;
    };
    // The two callback sets.
    static constexpr uint32_t kFrameCallbackSetCount = 2;

    // Mode = frameMode, period = 1 / rate (0 for a rate that is not above 0), minimum period = 1 / maximumRate
    // (0 without one), maximum period = 1 / minimumRate (0 without one), time rates 1.0, empty sets; registers
    // the frame-timing record "__game_main" at rate (unless one of that name exists) and computes the
    // variable-rate flag; no request pending. Main thread.
    GameFrame(int32_t frameMode, float rate, float maximumRate = 0.0f, float minimumRate = 0.0f);
    GameFrame(const GameFrame&) = delete;
    GameFrame& operator=(const GameFrame&) = delete;
    // Deletes every registered callback and removes the frame-timing record it registered. Main thread.
    ~GameFrame();

    // Asks for a frame-rate-mode change: mode 1 fixed, 0 variable; rate in frames per second, used when it is
    // within 1 to 120 (both included), else the current period is kept. Dropped while another request is
    // pending. Any thread.
    void RequestFrameRateMode(int32_t mode, float rate);

    // The pending request (kGameFrameNoRequest or kGameFrameModeRequest) and its mode and period, read together
    // under the lock. Any thread.
    struct Request {
        uint8_t pending = kGameFrameNoRequest;
        int32_t mode = 0;
        float periodSeconds = 0.0f;
    };
    Request GetRequest() const;

    // Registers callback into set 0 or 1; the frame owns it from then on. False (and the callback deleted) for
    // another set number or when memory runs out. Main thread.
    bool AddFrameCallback(uint32_t set, FrameCallback* callback);
    // Registers an input listener (not owned); false when memory runs out. Main thread.
    bool AddHidListener(HidListener* listener);
    void RemoveHidListener(HidListener* listener);
    uint32_t GetFrameCallbackCount(uint32_t set) const;
    uint32_t GetHidListenerCount() const;

    int32_t GetFrameMode() const { return frameMode_; }
    float GetFramePeriod() const { return framePeriod_; }
    float GetMinimumPeriod() const { return minimumPeriod_; }
    float GetMaximumPeriod() const { return maximumPeriod_; }
    bool IsVariableRate() const { return variableRate_; }
    float GetTimeRate(uint32_t index) const { return index < 2 ? timeRates_[index] : 0.0f; }

private:
    int32_t frameMode_;
    float framePeriod_;
    float minimumPeriod_;
    float maximumPeriod_;
    uint8_t pendingRequest_ = kGameFrameNoRequest;  // guarded by requestLock_
    bool variableRate_ = false;
    bool ownsTimingRecord_ = false;
    mutable SpinLock requestLock_;
    AddressSet<FrameCallback> frameCallbacks_[kFrameCallbackSetCount];  // main thread; callbacks owned
    float timeRates_[2] = {1.0f, 1.0f};
    AddressSet<HidListener> hidListeners_;  // main thread; not owned
    int32_t requestedMode_ = 0;             // guarded by requestLock_
    float requestedPeriod_ = 0.0f;          // guarded by requestLock_
};

}  // namespace qel
