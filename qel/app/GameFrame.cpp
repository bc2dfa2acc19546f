// The game frame: period bounds, the frame-rate request and the callback and listener sets.
#include "qel/app/GameFrame.h"

#include "qel/frame/FrameThread.h"

namespace qel {
namespace {

float PeriodOf(float rate) { return rate > 0.0f ? 1.0f / rate : 0.0f; }

}  // namespace

GameFrame::GameFrame(int32_t frameMode, float rate, float maximumRate, float minimumRate)
    : frameMode_(frameMode),
      framePeriod_(PeriodOf(rate)),
      minimumPeriod_(PeriodOf(maximumRate)),
      maximumPeriod_(PeriodOf(minimumRate)) {
    // A second frame in one process (tests) keeps the first one's record.
    ownsTimingRecord_ = CreateFrameRate(kGameFrameTimingName, rate);
    variableRate_ = maximumPeriod_ > 0.0f && minimumPeriod_ < maximumPeriod_ && framePeriod_ > minimumPeriod_;
}

GameFrame::~GameFrame() {
    for (AddressSet<FrameCallback>& set : frameCallbacks_) {
        for (auto it = set.begin(); it != set.end(); ++it) delete it->Key();
        set.Clear();
    }
    if (ownsTimingRecord_) RemoveFrameThreadInfo(kGameFrameTimingName);
}

void GameFrame::RequestFrameRateMode(int32_t mode, float rate) {
    float period = framePeriod_;
    // Written so that NaN keeps the current period too.
    if (rate >= kGameFrameMinimumRequestRate && rate <= kGameFrameMaximumRequestRate) period = 1.0f / rate;
    ScopedSpinLock<SpinLock> guard(requestLock_);
    if (pendingRequest_ != kGameFrameNoRequest) return;
    pendingRequest_ = kGameFrameModeRequest;
    requestedMode_ = mode;
    requestedPeriod_ = period;
}

GameFrame::Request GameFrame::GetRequest() const {
    ScopedSpinLock<SpinLock> guard(requestLock_);
    return Request{pendingRequest_, requestedMode_, requestedPeriod_};
}

bool GameFrame::AddFrameCallback(uint32_t set, FrameCallback* callback) {
    if (callback == nullptr) return false;
    if (set < kFrameCallbackSetCount) {
        AddressSet<FrameCallback>& callbacks = frameCallbacks_[set];
        if (callbacks.Insert(callback) || callbacks.Contains(callback)) return true;
    }
    delete callback;
    return false;
}

bool GameFrame::AddHidListener(HidListener* listener) {
    return listener != nullptr && (hidListeners_.Insert(listener) || hidListeners_.Contains(listener));
}

void GameFrame::RemoveHidListener(HidListener* listener) { hidListeners_.Erase(listener); }

uint32_t GameFrame::GetFrameCallbackCount(uint32_t set) const {
    return set < kFrameCallbackSetCount ? static_cast<uint32_t>(frameCallbacks_[set].Count()) : 0;
}

uint32_t GameFrame::GetHidListenerCount() const { return static_cast<uint32_t>(hidListeners_.Count()); }

}  // namespace qel
