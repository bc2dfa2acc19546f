// The game, dispatcher and physics rows: the phase list, the creation record, the kit's heaps and binding,
// the second stage and its quit hook.
#include <gtest/gtest.h>

#include <cstdint>

#include "main/FramePhases.h"
#include "main/Modules.h"
#include "main/tests/ShellTestSupport.h"
#include "norva/heap/tests/HeapTestSupport.h"
#include "match/core/StaticData.h"
#include "match/cutscene/FixDemoFiles.h"
#include "match/visual/Visual.h"
#include "norva/info/Info.h"
#include "physics/kit/Kit.h"

namespace {

TEST(FramePhases, SeventeenPhasesThenTheTwoOrderLinks) {
    const struct {
        const char* name;
        const char* input;
        const char* output;
        uint32_t flags;
    } expected[] = {
        {"basic", "IN", "OUT", 0},
        {"match_begin", "IN", "comand_queue", 0},
        {"command", "comand_queue", "exec_queue", 0},
        {"exec", "exec_queue", "anime_queue", 0},
        {"anime", "anime_queue", "anime_end_queue", 0},
        {"anime_end", "anime_end_queue", "pre_collision_queue", 0},
        {"pre_collision", "pre_collision_queue", "collision_queue", 0},
        {"collision", "collision_queue", "post_collision_queue", 0},
        {"post_collision", "post_collision_queue", "commit_registry_queue", 0},
        {"commit_registry", "commit_registry_queue", "draw_queue", 0},
        {"analyze", "draw_queue", "record_replay_queue", 0},
        {"flow", "anime_end_queue", "task_queue", 0},
        {"system_task", "task_queue", "collision_queue", 0},
        {"draw_2d", "collision_queue", "OUT", 0},
        {"draw", "draw_queue", "match_end_queue", 0},
        {"record_replay", "record_replay_queue", "match_end_queue", 0},
        {"match_end", "match_end_queue", "OUT", 0},
        {"", "draw", "analyze", 16},
        {"", "collision", "draw_2d", 16},
    };
    const std::vector<norva::game::PhaseEntry> list = BuildFramePhaseList();
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i].name) << i;
        EXPECT_EQ(list[i].input, expected[i].input) << i;
        EXPECT_EQ(list[i].output, expected[i].output) << i;
        EXPECT_EQ(list[i].flags, expected[i].flags) << i;
        EXPECT_EQ(list[i].slot, 0u) << i;
    }
}

TEST(CreationRecord, WorkerCountsFollowTheProcessorCoreCount) {
    const struct {
        int32_t cores;
        uint32_t runtimeWorkers;
        int32_t kitWorkers;
    } rows[] = {{1, 0, 1}, {8, 8, 4}, {0, 0, 1}, {-1, 0, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    for (const auto& row : rows) {
        const norva::game::GameCreationRecord record = BuildGameCreationRecord(row.cores);
        EXPECT_EQ(record.config.workerCount, row.runtimeWorkers) << row.cores << " cores";
        EXPECT_EQ(PhysicsWorkerCount(row.cores), row.kitWorkers) << row.cores << " cores";
        EXPECT_EQ(record.config.asyncWorkerCount, 1u);
        EXPECT_EQ(record.config.asyncWorkerPriority, 1u);
        EXPECT_EQ(record.config.flags & 1u, 1u);  // the counts are taken from the record
    }
}

TEST(CreationRecord, WorkerCallbacksBindTheThreadToTheKit) {
    const norva::game::GameCreationRecord record = BuildGameCreationRecord(4);
    ASSERT_NE(record.config.workerStart, nullptr);
    ASSERT_NE(record.config.workerEnd, nullptr);
    const uint32_t before = norva::havok::GetRegisteredThreadCount();
    record.config.workerStart();
    EXPECT_EQ(norva::havok::GetRegisteredThreadCount(), before + 1);
    record.config.workerEnd();
    EXPECT_EQ(norva::havok::GetRegisteredThreadCount(), before);

    main::game::WorkerCallback callback;
    callback.OnStart(4242);
    EXPECT_EQ(norva::havok::GetRegisteredThreadCount(), before + 1);
    callback.OnEnd(4242);
    EXPECT_EQ(norva::havok::GetRegisteredThreadCount(), before);
}

TEST(KitMemory, ClassesOneToSevenUseHeapsNineteenToTwentyFiveAndTheRestHeapEighteen) {
    const struct {
        int32_t memoryClass;
        norva::heap::HeapId heap;
    } rows[] = {{0, 18}, {9, 18}, {-1, 18}, {8, 18}, {1, 19}, {4, 22}, {7, 25}};
    for (const auto& row : rows) EXPECT_EQ(KitHeapForMemoryClass(row.memoryClass), row.heap) << row.memoryClass;
}

TEST(KitMemory, BlocksComeSixteenByteAlignedFromTheirHeapAndGoBackToIt) {
    shelltest::ScopedHeaps heaps;
    using norva::heap::testing::SpyAllocator;
    SpyAllocator heap18(/*catchAll=*/false);
    SpyAllocator heap19(/*catchAll=*/false);
    SpyAllocator heap25(/*catchAll=*/false);
    norva::heap::testing::SlotOverride slot18(18, &heap18), slot19(19, &heap19), slot25(25, &heap25);
    const struct {
        int32_t memoryClass;
        SpyAllocator* heap;
    } rows[] = {{0, &heap18}, {9, &heap18}, {1, &heap19}, {7, &heap25}};
    for (const auto& row : rows) {
        void* block = HavokHeapAllocate(row.memoryClass, 100);
        ASSERT_NE(block, nullptr) << row.memoryClass;
        EXPECT_TRUE(row.heap->Owns(block)) << row.memoryClass;
        EXPECT_EQ(row.heap->lastAlignment, 16u) << row.memoryClass;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << row.memoryClass;
        HavokHeapFree(row.memoryClass, block);
        EXPECT_EQ(row.heap->lastFreed, block) << row.memoryClass;
        EXPECT_EQ(row.heap->GetUsedSize(), 0u) << row.memoryClass;
    }
}

TEST(PhysicsRow, StartsTheKitWithTheClampedCoreCountAndStopsItOnce) {
    shelltest::ScopedHeaps heaps;
    norva::info::Initialize();
    static const norva::info::Element kEightCores[] = {norva::info::Element::Int(8)};
    norva::info::CreateValue("processor_core_count", kEightCores, 1);

    PhysicsModuleInit();
    EXPECT_TRUE(norva::havok::IsInitialized());
    EXPECT_EQ(norva::havok::GetWorkerCount(), 4);
    EXPECT_EQ(norva::havok::GetSecondaryMemorySize(), 2048u);
    // The solver buffer, then the free-list memory's object and arena.
    EXPECT_EQ(norva::havok::GetBytesInUse(), 0x30000 + static_cast<int64_t>(sizeof(norva::havok::FreeListMemory)) +
                                                 norva::havok::FreeListMemory::kArenaSize);
    PhysicsModuleFinish();
    EXPECT_FALSE(norva::havok::IsInitialized());
    EXPECT_EQ(norva::havok::GetBytesInUse(), 0);
    PhysicsModuleFinish();  // once only
    norva::info::Finalize();
}

TEST(GameRow, SecondStageStartsTheGameDataAndTheQuitHookReleasesItOnlyAfterIt) {
    shelltest::ScopedHeaps heaps;
    ASSERT_TRUE(draw::ResidentResources::Create());

    GameModuleQuitHook();  // before the second stage: nothing to release
    EXPECT_FALSE(HaveFixDemoFileLists());

    EXPECT_TRUE(GameModuleStage2());
    EXPECT_EQ(draw::ResidentResources::GetInstance()->GetState(), 1);
    ASSERT_NE(draw::load::GetLoadListSet(), nullptr);
    EXPECT_EQ(draw::load::GetLoadListSet()->GetHeldCount(draw::load::kAnimationList), 1u);
    EXPECT_NE(draw::VisualSetting::GetInstance(), nullptr);
    EXPECT_NE(draw::GetLightManager(), nullptr);
    EXPECT_TRUE(match::IsMatchStaticDataStarted());
    EXPECT_TRUE(AreFixDemoEntitiesRegistered());
    EXPECT_TRUE(HaveFixDemoFileLists());

    GameModuleQuitHook();
    EXPECT_FALSE(HaveFixDemoFileLists());
    EXPECT_EQ(draw::VisualSetting::GetInstance(), nullptr);
    EXPECT_EQ(draw::GetLightManager(), nullptr);
    EXPECT_NE(draw::load::GetLoadListSet(), nullptr);  // the set itself goes with the driver's stop
    draw::load::LoadListSet::Destroy();

    GameModuleFinish();
    EXPECT_FALSE(match::IsMatchStaticDataStarted());
    EXPECT_EQ(draw::ResidentResources::GetInstance(), nullptr);
}

TEST(DispatcherRow, HandsOutCountedReferencesToTheAsynchronousDispatcher) {
    shelltest::ScopedHeaps heaps;
    EXPECT_EQ(GetAsyncDispatcher(), nullptr);
    DispatcherModuleInit();
    norva::core::Dispatcher* dispatcher = GetAsyncDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_TRUE(dispatcher->IsAsync());
    EXPECT_EQ(dispatcher->GetCount(), 2);
    dispatcher->Release();
    DispatcherModuleFinish();
    EXPECT_EQ(GetAsyncDispatcher(), nullptr);
}

}  // namespace
