// The deferred release pool, the global release queue and the per-thread choice of queue.
#include "qel/app/ReleaseQueue.h"

#include <atomic>
#include <new>

#include "qel/container/HashMap.h"
#include "qel/entity/Entity.h"
#include "qel/kernel/Allocator.h"
#include "qel/kernel/SpinLock.h"

namespace qel {
namespace {

constexpr uint32_t kGlobalQueueCapacity = 256;

// The pool: its queue in push order, and the entities it holds a reference to. A push looks the entity up and
// queues it in one step under the lock, and a drain takes an element and forgets its entity in one step, so an
// entity is either held (and stays so until its element is drained) or not.
struct ReleasePool {
    ReleasePool() : queue(kReleasePoolInitialCapacity, true) {}

    EntityReleaseQueue queue;  // guarded by poolLock (pushes and takes)
    AddressSet<Entity> held;   // guarded by poolLock
    uint32_t count = 0;        // guarded by poolLock: references held
};

// Guards the pool pointer and everything in the pool. Never held while a reference is dropped: an entity ending
// may push others.
SpinLock poolLock;
ReleasePool* pool = nullptr;  // guarded by poolLock

// Built in static storage by its first use and never destroyed: entities queued at exit are not released
// while the statics they may use are being destroyed.
EntityReleaseQueue& GetGlobalReleaseQueue() {
    alignas(EntityReleaseQueue) static unsigned char storage[sizeof(EntityReleaseQueue)];
    static EntityReleaseQueue* queue = ::new (storage) EntityReleaseQueue(kGlobalQueueCapacity, true);
    return *queue;
}

thread_local EntityReleaseQueue* threadQueue = nullptr;  // the thread's own
std::atomic<int64_t> globalCount{0};  // atomic: pushes minus pops of the global queue, for checks

// Pushes entity into the pool under the lock. True when the pool took it (or held it already); false without a
// pool or when memory ran out.
bool PushIntoPool(Entity* entity) {
    ScopedSpinLock<SpinLock> guard(poolLock);
    if (pool == nullptr) return false;
    if (pool->held.Contains(entity)) return true;
    if (!pool->held.Insert(entity)) return false;
    if (!pool->queue.Push(EntityPtr(entity))) {
        pool->held.Erase(entity);
        return false;
    }
    ++pool->count;
    return true;
}

// Takes the pool's oldest reference into out; false when the pool is gone or empty.
bool TakeFromPool(EntityPtr& out) {
    ScopedSpinLock<SpinLock> guard(poolLock);
    if (pool == nullptr || !pool->queue.TryPop(&out)) return false;
    pool->held.Erase(out.Get());
    --pool->count;
    return true;
}

}  // namespace

bool CreateReleasePool() {
    ScopedSpinLock<SpinLock> guard(poolLock);
    if (pool != nullptr) return true;
    void* memory = Allocate(sizeof(ReleasePool), alignof(ReleasePool));
    if (memory == nullptr) return false;
    pool = ::new (memory) ReleasePool();
    return true;
}

void RetainUntilDrained(Entity* entity) {
    if (entity != nullptr) PushIntoPool(entity);
}

uint32_t DrainReleasePool() {
    uint32_t dropped = 0;
    EntityPtr taken;
    while (TakeFromPool(taken)) {
        taken.Reset();  // outside the lock: the entity may end here and push others
        ++dropped;
    }
    return dropped;
}

void DestroyReleasePool() {
    DrainReleasePool();
    ReleasePool* gone = nullptr;
    {
        ScopedSpinLock<SpinLock> guard(poolLock);
        gone = pool;
        pool = nullptr;
    }
    if (gone == nullptr) return;
    // Anything pushed between the drain and the detach is dropped with the queue.
    gone->~ReleasePool();
    Free(gone);
}

bool HasReleasePool() {
    ScopedSpinLock<SpinLock> guard(poolLock);
    return pool != nullptr;
}

uint32_t GetReleasePoolCount() {
    ScopedSpinLock<SpinLock> guard(poolLock);
    return pool != nullptr ? pool->count : 0;
}

void DeferEntityRelease(Entity* entity) {
    if (entity == nullptr) return;
    EntityReleaseQueue* queue = threadQueue;
    if (queue != nullptr) {
        queue->Push(EntityPtr(entity));
        return;
    }
    if (PushIntoPool(entity)) return;
    if (HasReleasePool()) return;  // the pool exists but memory ran out: nothing is kept
    if (GetGlobalReleaseQueue().Push(EntityPtr(entity))) globalCount.fetch_add(1);
}

EntityReleaseQueue* SetThreadReleaseQueue(EntityReleaseQueue* queue) {
    EntityReleaseQueue* previous = threadQueue;
    threadQueue = queue;
    return previous;
}

uint32_t DrainReleaseQueue(EntityReleaseQueue& queue) {
    uint32_t dropped = 0;
    // Each popped reference is dropped right away; an entity ending here may queue others, which this loop
    // drains too.
    while (queue.TryPop(nullptr)) ++dropped;
    return dropped;
}

uint32_t DrainGlobalReleaseQueue() {
    uint32_t dropped = 0;
    EntityReleaseQueue& queue = GetGlobalReleaseQueue();
    while (queue.TryPop(nullptr)) {
        globalCount.fetch_sub(1);
        ++dropped;
    }
    return dropped;
}

uint32_t GetGlobalReleaseQueueCount() {
    // A pop may be counted before the push it took: a passing negative reads as empty.
    const int64_t count = globalCount.load();
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

}  // namespace qel
