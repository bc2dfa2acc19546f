// A block loaded while its helper task runs on another thread: the controller's thread sees the loaded state
// only with the block's contents in place, and activates and unloads it from there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qel/data/Block.h"
#include "qel/job/TaskQueue.h"

namespace qel::test {
namespace {

TEST(BlockConcurrency, AHelperTaskOnAnotherThreadHandsTheBlockOverThroughItsState) {
    TaskQueue queue;
    SetBlockHelperTaskQueue(&queue);
    std::atomic<bool> stop{false};
    std::thread executor([&] {
        while (!stop.load()) {
            if (!queue.RunOne(nullptr)) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    {
        const SharedPtr<BlockGroup> group(BlockGroup::CreateBlockGroup({String("Threaded"), 1024, 4}));
        ASSERT_TRUE(group);
        for (int round = 0; round < 20; ++round) {
            for (uint32_t i = 0; i < group->GetBlockCount(); ++i) {
                Block& block = *group->GetBlock(i);
                ASSERT_EQ(block.Load(Path("p.fpk")), kResultOk);
                ASSERT_EQ(block.GetPackage().CompleteLoad(kResultOk), kResultOk);
            }
            for (uint32_t i = 0; i < group->GetBlockCount(); ++i) {
                Block& block = *group->GetBlock(i);
                while (block.GetState() != Block::kStateInactive) std::this_thread::yield();
                EXPECT_FALSE(block.HasHelperTask());
                EXPECT_EQ(block.GetDataBodySets().count, 0u);
                ASSERT_EQ(block.Activate(), kResultOk);
                ASSERT_EQ(block.Deactivate(), kResultOk);
                ASSERT_EQ(block.Unload(), kResultOk);
            }
        }
    }
    stop.store(true);
    executor.join();
    SetBlockHelperTaskQueue(nullptr);
}

}  // namespace
}  // namespace qel::test
