// The physics and animation kit's foundation.
#include "physics/kit/Kit.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace norva::havok {

namespace {

constexpr int32_t kMinWorkers = 1;
constexpr int32_t kMaxWorkers = 4;

struct WorkerSlot {
    bool inUse = false;
    uint32_t threadId = 0;
};

// Configuration and start-up state: written on the main thread before and at start-up, guarded by gLock
// so that worker threads binding themselves read a consistent table.
std::mutex gLock;
AllocateCallback gAllocate = nullptr;  // guarded by gLock
FreeCallback gFree = nullptr;          // guarded by gLock
uint32_t gSolverSize = 0;              // guarded by gLock
std::atomic<uint32_t> gSecondarySize{0};  // atomic, relaxed: a plain setting read by the thread caches
bool gInitialized = false;             // guarded by gLock
int32_t gWorkers = 0;                  // guarded by gLock
void* gSolverBuffer = nullptr;         // guarded by gLock
WorkerSlot gSlots[kWorkerSlotCount];   // guarded by gLock
int32_t gStepsRun = 0;                 // guarded by gLock: shutdown steps run since the start
FreeListMemory* gFreeList = nullptr;   // main thread only (made at Initialize, taken down by the host)
ShutdownCallback gShutdownSetting = nullptr;  // main thread only: what Initialize saves
ShutdownCallback gSavedShutdown = nullptr;    // main thread only: saved at Initialize, taken once
constexpr int32_t kFreeListClass = 0;
constexpr uint32_t kFreeListAlignment = 16;
std::atomic<int64_t> gBytesInUse{0};   // atomic, relaxed: a statistic

void* AllocateBlock(uint32_t size) {
    if (gAllocate == nullptr || size == 0) return nullptr;
    void* block = gAllocate(kKitBlockClass, size);
    if (block != nullptr) gBytesInUse.fetch_add(size, std::memory_order_relaxed);
    return block;
}

void FreeBlock(void* block, uint32_t size) {
    if (block == nullptr || gFree == nullptr) return;
    gBytesInUse.fetch_sub(size, std::memory_order_relaxed);
    gFree(kKitBlockClass, block);
}

// Blocks of the free-list memory (class 0). Under gLock or on the main thread while no worker binds.
void* AllocateCacheBlock(uint32_t size) {
    if (gAllocate == nullptr) return nullptr;
    void* block = gAllocate(kFreeListClass, size);
    if (block != nullptr) gBytesInUse.fetch_add(size, std::memory_order_relaxed);
    return block;
}

void FreeCacheBlock(void* block, uint32_t size) {
    if (block == nullptr || gFree == nullptr) return;
    gBytesInUse.fetch_sub(size, std::memory_order_relaxed);
    gFree(kFreeListClass, block);
}

}  // namespace

void SetAllocatorCallbacks(AllocateCallback allocate, FreeCallback free) {
    std::lock_guard<std::mutex> lock(gLock);
    gAllocate = allocate;
    gFree = free;
}

void SetMemorySystemSize(uint32_t size) {
    std::lock_guard<std::mutex> lock(gLock);
    gSolverSize = size;
}

void SetSecondaryMemorySize(uint32_t size) { gSecondarySize.store(size, std::memory_order_relaxed); }

uint32_t GetSecondaryMemorySize() { return gSecondarySize.load(std::memory_order_relaxed); }

bool Initialize(int32_t workers) {
    std::unique_lock<std::mutex> lock(gLock);
    if (gInitialized) return true;
    if (gSolverSize != 0) {
        gSolverBuffer = AllocateBlock(gSolverSize);
        if (gSolverBuffer == nullptr) return false;
    }
    // A free-list memory a previous run left behind goes first, so that the new one is the only one.
    if (gFreeList != nullptr) {
        lock.unlock();
        DestroyFreeListMemory(gFreeList);
        lock.lock();
        gFreeList = nullptr;
    }
    void* object = AllocateCacheBlock(static_cast<uint32_t>(sizeof(FreeListMemory)));
    void* arena = object != nullptr ? AllocateCacheBlock(FreeListMemory::kArenaSize) : nullptr;
    if (arena == nullptr) {
        FreeCacheBlock(object, static_cast<uint32_t>(sizeof(FreeListMemory)));
        FreeBlock(gSolverBuffer, gSolverSize);
        gSolverBuffer = nullptr;
        return false;
    }
    gFreeList = ::new (object) FreeListMemory(arena);
    gSavedShutdown = gShutdownSetting;
    for (WorkerSlot& slot : gSlots) slot = WorkerSlot{};
    gWorkers = std::clamp(workers, kMinWorkers, kMaxWorkers);
    gStepsRun = 0;
    gInitialized = true;
    return true;
}

int32_t Finalize() {
    StopWorldsAndBehaviours();
    StopWorkers();
    ReleaseThreadMemory();
    ReleaseBaseSystem();
    if (FreeListMemory* memory = GetFreeListMemory()) {
        memory->Release(FreeListMemory::kReleaseAll);
        DestroyFreeListMemory(memory);
        ClearFreeListMemory();
    }
    if (ShutdownCallback callback = TakeShutdownCallback()) callback();
    return 0;
}

void FreeListMemory::Release(int32_t mode) {
    // No block is cached from the arena yet, so bit 0 has nothing to give back.
    if ((mode & kReleaseArena) == 0 || arena_ == nullptr) return;
    std::lock_guard<std::mutex> lock(gLock);
    FreeCacheBlock(arena_, kArenaSize);
    arena_ = nullptr;
}

FreeListMemory* GetFreeListMemory() { return gFreeList; }

void DestroyFreeListMemory(FreeListMemory* memory) {
    if (memory == nullptr) return;
    memory->Release(FreeListMemory::kReleaseAll);
    memory->~FreeListMemory();
    std::lock_guard<std::mutex> lock(gLock);
    FreeCacheBlock(memory, static_cast<uint32_t>(sizeof(FreeListMemory)));
}

void ClearFreeListMemory() { gFreeList = nullptr; }

void SetShutdownCallback(ShutdownCallback callback) { gShutdownSetting = callback; }

ShutdownCallback TakeShutdownCallback() {
    const ShutdownCallback callback = gSavedShutdown;
    gSavedShutdown = nullptr;
    return callback;
}

void StopWorldsAndBehaviours() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInitialized || gStepsRun != 0) return;
    gStepsRun = 1;
}

void StopWorkers() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInitialized || gStepsRun != 1) return;
    gWorkers = 0;
    gStepsRun = 2;
}

void ReleaseThreadMemory() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInitialized || gStepsRun != 2) return;
    for (WorkerSlot& slot : gSlots) slot = WorkerSlot{};
    gStepsRun = 3;
}

void ReleaseBaseSystem() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInitialized || gStepsRun != 3) return;
    FreeBlock(gSolverBuffer, gSolverSize);
    gSolverBuffer = nullptr;
    gInitialized = false;
    gStepsRun = 4;
}

int32_t GetShutdownStepsRun() {
    std::lock_guard<std::mutex> lock(gLock);
    return gStepsRun;
}

bool IsInitialized() {
    std::lock_guard<std::mutex> lock(gLock);
    return gInitialized;
}

int32_t GetWorkerCount() {
    std::lock_guard<std::mutex> lock(gLock);
    return gWorkers;
}

void RegisterWorkerThread(uint32_t threadId) {
    std::lock_guard<std::mutex> lock(gLock);
    for (WorkerSlot& slot : gSlots) {
        if (slot.inUse) continue;
        slot.inUse = true;
        slot.threadId = threadId;
        return;
    }
}

void UnregisterWorkerThread(uint32_t threadId) {
    std::lock_guard<std::mutex> lock(gLock);
    for (WorkerSlot& slot : gSlots) {
        if (slot.inUse && slot.threadId == threadId) {
            slot = WorkerSlot{};
            return;
        }
    }
}

uint32_t GetRegisteredThreadCount() {
    std::lock_guard<std::mutex> lock(gLock);
    uint32_t count = 0;
    for (const WorkerSlot& slot : gSlots) count += slot.inUse ? 1 : 0;
    return count;
}

int64_t GetBytesInUse() { return gBytesInUse.load(std::memory_order_relaxed); }

}  // namespace norva::havok
