// Deferred release of entities: the process-wide deferred release pool, which keeps entities handed out as bare
// pointers (light userdata in scripts, files a loader hands out) alive until it is drained, and the per-thread
// release queues that script contexts may keep of their own.
#pragma once

#include <cstdint>

#include "qel/container/Queue.h"
#include "qel/entity/EntityPtr.h"

namespace qel {

// A queue of counted entity references; draining it drops them.
using EntityReleaseQueue = concurrent::Queue<EntityPtr>;

// ---- the deferred release pool ----------------------------------------------------------------------------------
// One pool per process, from the core module's start to its end, drained only then and by the framework's
// ReleaseApplication: an entity put into it lives at least until that drain. The pool holds at most one
// reference per entity, so pushing the same entity again and again costs nothing more.

// Slots of the pool's queue when it is made; the queue grows when full.
inline constexpr uint32_t kReleasePoolInitialCapacity = 128;

// Makes the pool when there is none: true (also when it exists), false when memory ran out. The core module's
// start, main thread.
bool CreateReleasePool();
// Keeps entity alive until the next drain: the pool takes a reference unless it holds one to entity already.
// Nothing without a pool, for null, or when memory runs out. Any thread.
void RetainUntilDrained(Entity* entity);
// Drops every reference the pool holds, oldest first, those pushed while it drains included (an entity ending
// here may push others); returns how many. 0 without a pool. Any thread; the workers have stopped using the
// entities (the core module's end, ReleaseApplication).
uint32_t DrainReleasePool();
// Drains the pool, then destroys it; later pushes are ignored until CreateReleasePool. The core module's end,
// main thread.
void DestroyReleasePool();
// Whether the pool exists, and the references it holds (snapshots, for checks and tests). Any thread.
bool HasReleasePool();
uint32_t GetReleasePoolCount();

// ---- the keep-alive operation and per-thread queues -------------------------------------------------------------

// An entity's keep-alive operation (Entity::DeferRelease): onto the current thread's own release queue when it
// has one; else into the release pool while it exists; else (no engine core running, as in tools and tests)
// onto the global release queue, which DrainGlobalReleaseQueue empties. Null is ignored; when memory runs out
// nothing is queued (and no reference taken). Any thread.
void DeferEntityRelease(Entity* entity);
// Makes queue the current thread's release queue (null: none) and returns the one set before. For the
// per-thread script contexts, which drain their own. The thread itself.
EntityReleaseQueue* SetThreadReleaseQueue(EntityReleaseQueue* queue);
// Drops every reference in queue (including those queued while it drains); returns how many. Any thread.
uint32_t DrainReleaseQueue(EntityReleaseQueue& queue);
// Drains the global release queue (entities deferred while no pool exists): at the end of each game frame and
// at the core module's end. The release pool is not touched. Any thread.
uint32_t DrainGlobalReleaseQueue();
// The references waiting in the global queue (a snapshot, for checks and tests).
uint32_t GetGlobalReleaseQueueCount();

}  // namespace qel
