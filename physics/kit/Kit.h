// The physics and animation kit's foundation: memory routing into the engine heaps, start-up, worker binding, shutdown.
#pragma once

#include <cstdint>

namespace norva::havok {

// The kit's memory classes: 1 for its own large blocks, 0 for thread-cache blocks, 4-7 for other users.
using AllocateCallback = void* (*)(int32_t memoryClass, uint32_t size);
using FreeCallback = void (*)(int32_t memoryClass, void* block);

// Most threads that may be bound at once.
inline constexpr uint32_t kWorkerSlotCount = 32;
// The class the kit passes with its own large blocks.
inline constexpr int32_t kKitBlockClass = 1;

// Stores the two callbacks through which every kit block is allocated and freed. Before Initialize.
void SetAllocatorCallbacks(AllocateCallback allocate, FreeCallback free);
// The solver-buffer size taken at Initialize. Before Initialize.
void SetMemorySystemSize(uint32_t size);
// Blocks of at least this size bypass the thread caches.
void SetSecondaryMemorySize(uint32_t size);
uint32_t GetSecondaryMemorySize();

// Starts the kit once with 1-4 workers (other counts are clamped): takes the solver buffer through the
// allocate callback (class 1), makes the free-list memory (class 0) and saves the shutdown callback. A second
// call does nothing and returns true. False when the buffer or the free-list memory cannot be had (the kit
// stays down, nothing held). Main thread.
bool Initialize(int32_t workers);
// Shuts the kit down: the four shutdown steps below, in their order, then the free-list memory's release
// (kReleaseAll) and destruction, then the saved shutdown callback once. Returns 0; nothing when not started.
// Main thread.
int32_t Finalize();
// The kit's shutdown steps, in the order they must run; each does nothing when the kit is not started. Main
// thread.
// 1. Stops the worlds and the behaviours (none exists yet: a marker that the step ran).
void StopWorldsAndBehaviours();
// 2. Stops the workers: the worker count drops to 0.
void StopWorkers();
// 3. Releases the threads' memory: every thread is unbound.
void ReleaseThreadMemory();
// 4. Releases the base system: the solver buffer goes back through the free callback and the kit is down.
void ReleaseBaseSystem();
// How many of the four steps have run since the kit was started (0-4). Any thread.
int32_t GetShutdownStepsRun();
bool IsInitialized();
// Workers the kit was started with (0 when down).
int32_t GetWorkerCount();

// The kit's free-list memory: the arena its thread caches draw small blocks from. Initialize makes it (object
// and arena through the allocate callback, class 0); the host releases and destroys it at shutdown, after the
// four steps.
class FreeListMemory {
public:
    // Release modes: bit 0 drops the blocks cached from the arena, bit 1 the arena itself; 3 both.
    static constexpr int32_t kReleaseCachedBlocks = 1;
    static constexpr int32_t kReleaseArena = 2;
    static constexpr int32_t kReleaseAll = kReleaseCachedBlocks | kReleaseArena;
    // Bytes of the arena taken at creation.
    static constexpr uint32_t kArenaSize = 0x4000;

    // Gives back through the free callback what the mode names (the arena only with bit 1); what is gone
    // stays gone. Main thread.
    void Release(int32_t mode);
    // Whether the arena is still held. Main thread.
    bool HoldsArena() const { return arena_ != nullptr; }

private:
    friend bool Initialize(int32_t workers);
    friend void DestroyFreeListMemory(FreeListMemory* memory);
    explicit FreeListMemory(void* arena) : arena_(arena) {}
    ~FreeListMemory() = default;

    void* arena_;  // main thread only; class 0 block of kArenaSize bytes
};
// The kit's free-list memory, or null before Initialize and after ClearFreeListMemory. Main thread.
FreeListMemory* GetFreeListMemory();
// Destroys a free-list memory (whatever it still holds goes back through the free callback first). Null does
// nothing. Main thread.
void DestroyFreeListMemory(FreeListMemory* memory);
// Forgets the kit's free-list memory pointer (the host destroyed it). Main thread.
void ClearFreeListMemory();

// Called once when the kit has been shut down, with no argument.
using ShutdownCallback = void (*)();
// Stores the callback the kit saves at Initialize for its shutdown (null: none). Before Initialize; main thread.
void SetShutdownCallback(ShutdownCallback callback);
// Hands over the callback saved at Initialize and forgets it, so that it can be called only once; null when
// none was saved or it was taken already. Main thread.
ShutdownCallback TakeShutdownCallback();

// Binds the calling thread (by its id) to the kit; nothing when all 32 rows are in use. Any thread.
void RegisterWorkerThread(uint32_t threadId);
// Unbinds that thread; nothing for an id no row holds. Any thread.
void UnregisterWorkerThread(uint32_t threadId);
// Threads bound now. Any thread.
uint32_t GetRegisteredThreadCount();

// Bytes of kit blocks held through the callbacks now. Any thread.
int64_t GetBytesInUse();

}  // namespace norva::havok
