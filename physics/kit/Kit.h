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
// allocate callback (class 1). A second call does nothing and returns true. False when the buffer
// cannot be had (the kit stays down). Main thread.
bool Initialize(int32_t workers);
// Shuts the kit down: the four shutdown steps below, in their order. Returns 0; nothing when not started.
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

// Binds the calling thread (by its id) to the kit; nothing when all 32 rows are in use. Any thread.
void RegisterWorkerThread(uint32_t threadId);
// Unbinds that thread; nothing for an id no row holds. Any thread.
void UnregisterWorkerThread(uint32_t threadId);
// Threads bound now. Any thread.
uint32_t GetRegisteredThreadCount();

// Bytes of kit blocks held through the callbacks now. Any thread.
int64_t GetBytesInUse();

}  // namespace norva::havok
