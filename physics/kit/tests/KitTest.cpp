// The kit foundation: memory routed through the installed callbacks, start-up once, the worker table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "physics/kit/Kit.h"

namespace norva::havok {
namespace {

struct Call {
    int32_t memoryClass;
    uint32_t size;
};
std::vector<Call> gAllocations;
std::vector<int32_t> gFrees;

void* RecordAllocate(int32_t memoryClass, uint32_t size) {
    gAllocations.push_back({memoryClass, size});
    return std::malloc(size);
}
void RecordFree(int32_t memoryClass, void* block) {
    gFrees.push_back(memoryClass);
    std::free(block);
}
void* RefuseAllocate(int32_t, uint32_t) { return nullptr; }
void* RefuseCacheBlocks(int32_t memoryClass, uint32_t size) {
    return memoryClass == 0 ? nullptr : RecordAllocate(memoryClass, size);
}

class Kit : public ::testing::Test {
protected:
    void SetUp() override {
        gAllocations.clear();
        gFrees.clear();
        SetAllocatorCallbacks(RecordAllocate, RecordFree);
        SetMemorySystemSize(0x30000);
    }
    void TearDown() override { Finalize(); }
};

TEST_F(Kit, StartTakesTheSolverBufferThroughTheCallbackAndShutdownGivesItBack) {
    ASSERT_TRUE(Initialize(2));
    // The solver buffer (class 1), then the free-list memory's object and arena (class 0).
    ASSERT_EQ(gAllocations.size(), 3u);
    EXPECT_EQ(gAllocations[0].memoryClass, kKitBlockClass);
    EXPECT_EQ(gAllocations[0].size, 0x30000u);
    EXPECT_EQ(gAllocations[1].memoryClass, 0);
    EXPECT_EQ(gAllocations[2].memoryClass, 0);
    EXPECT_EQ(gAllocations[2].size, FreeListMemory::kArenaSize);
    EXPECT_EQ(GetBytesInUse(), 0x30000 + static_cast<int64_t>(sizeof(FreeListMemory)) + FreeListMemory::kArenaSize);

    EXPECT_TRUE(Initialize(3));  // a second start changes nothing
    EXPECT_EQ(gAllocations.size(), 3u);
    EXPECT_EQ(GetWorkerCount(), 2);

    EXPECT_EQ(Finalize(), 0);
    EXPECT_FALSE(IsInitialized());
    EXPECT_EQ(gFrees, (std::vector<int32_t>{kKitBlockClass, 0, 0}));  // buffer, then arena, then the object
    EXPECT_EQ(GetBytesInUse(), 0);
    EXPECT_EQ(GetFreeListMemory(), nullptr);
    EXPECT_EQ(Finalize(), 0);  // nothing when down
    EXPECT_EQ(gFrees.size(), 3u);
}

TEST_F(Kit, ShutdownStepsRunOnlyInTheirOrderEachWithItsEffect) {
    ASSERT_TRUE(Initialize(3));
    RegisterWorkerThread(7);
    // Out of order: the base system cannot go while workers and threads are still up.
    ReleaseBaseSystem();
    ReleaseThreadMemory();
    StopWorkers();
    EXPECT_EQ(GetShutdownStepsRun(), 0);
    EXPECT_TRUE(IsInitialized());
    EXPECT_EQ(GetWorkerCount(), 3);

    StopWorldsAndBehaviours();
    EXPECT_EQ(GetShutdownStepsRun(), 1);
    StopWorkers();
    EXPECT_EQ(GetWorkerCount(), 0);
    EXPECT_EQ(GetRegisteredThreadCount(), 1u);
    ReleaseThreadMemory();
    EXPECT_EQ(GetRegisteredThreadCount(), 0u);
    EXPECT_TRUE(gFrees.empty());
    // Finalize finishes what is left: only the last step, then the free-list memory.
    EXPECT_EQ(Finalize(), 0);
    EXPECT_EQ(GetShutdownStepsRun(), 4);
    EXPECT_FALSE(IsInitialized());
    EXPECT_EQ(gFrees, (std::vector<int32_t>{kKitBlockClass, 0, 0}));

    ASSERT_TRUE(Initialize(1));  // a new start begins with no step run
    EXPECT_EQ(GetShutdownStepsRun(), 0);
}

TEST_F(Kit, WorkerCountIsClampedToOneToFour) {
    const struct {
        int32_t asked;
        int32_t started;
    } rows[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}, {8, 4}};
    for (const auto& row : rows) {
        ASSERT_TRUE(Initialize(row.asked));
        EXPECT_EQ(GetWorkerCount(), row.started) << "asked " << row.asked;
        Finalize();
    }
}

int gShutdownCalls = 0;
void CountShutdown() { ++gShutdownCalls; }

TEST_F(Kit, FreeListReleaseKeepsTheArenaUntilModeThreeAndDestructionGivesBackTheRest) {
    ASSERT_TRUE(Initialize(1));
    FreeListMemory* memory = GetFreeListMemory();
    ASSERT_NE(memory, nullptr);
    memory->Release(FreeListMemory::kReleaseCachedBlocks);
    EXPECT_TRUE(memory->HoldsArena());
    EXPECT_TRUE(gFrees.empty());
    memory->Release(FreeListMemory::kReleaseAll);
    EXPECT_FALSE(memory->HoldsArena());
    EXPECT_EQ(gFrees, std::vector<int32_t>{0});
    memory->Release(FreeListMemory::kReleaseAll);  // the arena is gone already
    EXPECT_EQ(gFrees.size(), 1u);
    DestroyFreeListMemory(memory);
    ClearFreeListMemory();
    EXPECT_EQ(gFrees, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(GetFreeListMemory(), nullptr);
    Finalize();
    EXPECT_EQ(GetBytesInUse(), 0);
}

TEST_F(Kit, ShutdownCallbackIsTheOneSavedAtStartAndIsHandedOutOnce) {
    gShutdownCalls = 0;
    SetShutdownCallback(&CountShutdown);
    ASSERT_TRUE(Initialize(1));
    SetShutdownCallback(nullptr);  // after the start: the saved one stays
    Finalize();
    EXPECT_EQ(gShutdownCalls, 1);
    EXPECT_EQ(TakeShutdownCallback(), nullptr);
    Finalize();
    EXPECT_EQ(gShutdownCalls, 1);

    ASSERT_TRUE(Initialize(1));  // started without one: nothing to call
    EXPECT_EQ(TakeShutdownCallback(), nullptr);
}

TEST_F(Kit, StartFailsWhenTheSolverBufferCannotBeHad) {
    SetAllocatorCallbacks(RefuseAllocate, RecordFree);
    EXPECT_FALSE(Initialize(1));
    EXPECT_FALSE(IsInitialized());
}

TEST_F(Kit, StartFailsWithoutItsFreeListMemoryAndGivesTheSolverBufferBack) {
    SetAllocatorCallbacks(RefuseCacheBlocks, RecordFree);
    EXPECT_FALSE(Initialize(1));
    EXPECT_FALSE(IsInitialized());
    EXPECT_EQ(GetFreeListMemory(), nullptr);
    EXPECT_EQ(gFrees, std::vector<int32_t>{kKitBlockClass});
    EXPECT_EQ(GetBytesInUse(), 0);
}

TEST_F(Kit, WorkerTableHoldsThirtyTwoThreadsAndIgnoresUnknownIds) {
    ASSERT_TRUE(Initialize(1));
    for (uint32_t id = 1; id <= kWorkerSlotCount + 1; ++id) RegisterWorkerThread(id);
    EXPECT_EQ(GetRegisteredThreadCount(), kWorkerSlotCount);  // the 33rd found no row

    UnregisterWorkerThread(kWorkerSlotCount + 1);  // never bound
    EXPECT_EQ(GetRegisteredThreadCount(), kWorkerSlotCount);
    UnregisterWorkerThread(5);
    EXPECT_EQ(GetRegisteredThreadCount(), kWorkerSlotCount - 1);
    RegisterWorkerThread(77);  // takes the freed row
    EXPECT_EQ(GetRegisteredThreadCount(), kWorkerSlotCount);
}

}  // namespace
}  // namespace norva::havok
