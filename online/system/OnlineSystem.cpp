// The online system's services that the shell calls.
#include "online/system/OnlineSystem.h"

#include <atomic>

#include "norva/heap/Heap.h"

namespace qel::nio {

namespace {
std::atomic<uint64_t> gDispatched{0};  // atomic, relaxed: a statistic
}  // namespace

void DispatchUpdateEvent(const UpdateEvent&) { gDispatched.fetch_add(1, std::memory_order_relaxed); }

uint64_t GetDispatchedUpdateCount() { return gDispatched.load(std::memory_order_relaxed); }

}  // namespace qel::nio

void PostNetworkUpdate() { qel::nio::DispatchUpdateEvent(qel::nio::UpdateEvent{}); }

namespace onlinesystem {

namespace {

// The singletons are created by the start-up flow and destroyed by the quit teardown (both on the game
// driver thread); atomic, acq/rel, so that any thread may test them.
std::atomic<Manager*> gManager{nullptr};

// The companion objects hold no state of their own yet; each is one block of heap 29.
struct Placeholder {
    uint32_t reserved = 0;
};
std::atomic<Placeholder*> gParameter{nullptr};
std::atomic<Placeholder*> gVoiceChat{nullptr};
std::atomic<Placeholder*> gNatManager{nullptr};

bool CreateIn(std::atomic<Placeholder*>& slot) {
    if (slot.load(std::memory_order_acquire) != nullptr) return true;
    Placeholder* object = norva::heap::HeapNew<Placeholder>(kOnlineHeap);
    if (object == nullptr) return false;
    // The base row (main thread) and the start-up flow (game driver thread) may both ask: the first one in
    // keeps its object, a later one gives its own back.
    Placeholder* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, object, std::memory_order_acq_rel)) {
        norva::heap::HeapDelete(kOnlineHeap, object);
    }
    return true;
}

void DestroyIn(std::atomic<Placeholder*>& slot) {
    norva::heap::HeapDelete(kOnlineHeap, slot.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace

Manager::Manager() : sys::TaskUnit("OnlineSystemManager") {}

Manager::~Manager() {
    Manager* self = this;
    gManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

Manager* Manager::Create() {
    if (Manager* existing = GetInstance()) return existing;
    Manager* manager = new (kOnlineHeap) Manager();  // null when heap 29 has no memory
    if (manager != nullptr) gManager.store(manager, std::memory_order_release);
    return manager;
}

Manager* Manager::GetInstance() { return gManager.load(std::memory_order_acquire); }

void Manager::Stop() { stopped_ = true; }

bool CreateSystemParameter() { return CreateIn(gParameter); }
void DestroySystemParameter() { DestroyIn(gParameter); }
bool HasSystemParameter() { return gParameter.load(std::memory_order_acquire) != nullptr; }

bool CreateVoiceChat() { return CreateIn(gVoiceChat); }
void DestroyVoiceChat() { DestroyIn(gVoiceChat); }
bool HasVoiceChat() { return gVoiceChat.load(std::memory_order_acquire) != nullptr; }

bool CreateNatManager() { return CreateIn(gNatManager); }
void DestroyNatManager() { DestroyIn(gNatManager); }
bool HasNatManager() { return gNatManager.load(std::memory_order_acquire) != nullptr; }

}  // namespace onlinesystem
