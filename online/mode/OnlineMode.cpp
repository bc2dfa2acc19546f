// The online mode parameters' life and the command objects' shared-state release.
#include "online/mode/OnlineMode.h"

#include <atomic>

#include "norva/heap/Heap.h"

namespace onlinemode {

namespace {
constexpr norva::heap::HeapId kParameterHeap = norva::heap::kHeapOnline;
std::atomic<Parameter*> gRoot{nullptr};  // atomic, acq/rel: written by the start-up and the teardown
}  // namespace

Parameter* Parameter::Create() {
    Parameter* root = norva::heap::HeapNew<Parameter>(kParameterHeap);
    Parameter* previous = gRoot.exchange(root, std::memory_order_acq_rel);
    norva::heap::HeapDelete(kParameterHeap, previous);
    return root;
}

void Parameter::Delete() { norva::heap::HeapDelete(kParameterHeap, gRoot.exchange(nullptr, std::memory_order_acq_rel)); }

Parameter* Parameter::GetInstance() { return gRoot.load(std::memory_order_acquire); }

namespace {
// Process-wide: created once by the start-up flow and reused; cleared by the unit's destructor (the task
// manager's sweep). Atomic, acq/rel.
std::atomic<InterruptionManager*> gInterruptionManager{nullptr};
std::atomic<AvatarDownloader*> gAvatarDownloader{nullptr};

template <class T>
void ForgetIn(std::atomic<T*>& slot, T* self) {
    slot.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}
}  // namespace

InterruptionManager::InterruptionManager() : sys::TaskUnit("OnlineInterruptionManager") {}
InterruptionManager::~InterruptionManager() { ForgetIn(gInterruptionManager, this); }
InterruptionManager* InterruptionManager::GetOrCreate(bool* created) {
    if (created != nullptr) *created = false;
    if (InterruptionManager* existing = GetInstance()) return existing;
    InterruptionManager* unit = new (kParameterHeap) InterruptionManager();  // null when heap 29 is full
    if (unit == nullptr) return nullptr;
    gInterruptionManager.store(unit, std::memory_order_release);
    if (created != nullptr) *created = true;
    return unit;
}
InterruptionManager* InterruptionManager::GetInstance() { return gInterruptionManager.load(std::memory_order_acquire); }

AvatarDownloader::AvatarDownloader() : sys::TaskUnit("AvatarDownloaderTask") {}
AvatarDownloader::~AvatarDownloader() { ForgetIn(gAvatarDownloader, this); }
AvatarDownloader* AvatarDownloader::GetOrCreate(bool* created) {
    if (created != nullptr) *created = false;
    if (AvatarDownloader* existing = GetInstance()) return existing;
    AvatarDownloader* unit = new (kParameterHeap) AvatarDownloader();  // null when heap 29 is full
    if (unit == nullptr) return nullptr;
    gAvatarDownloader.store(unit, std::memory_order_release);
    if (created != nullptr) *created = true;
    return unit;
}
AvatarDownloader* AvatarDownloader::GetInstance() { return gAvatarDownloader.load(std::memory_order_acquire); }

}  // namespace onlinemode

namespace command {

void ReleaseCommandObjectState() {}

bool StartCommandByName(sys::TaskUnit*, const std::string&) { return false; }

}  // namespace command
