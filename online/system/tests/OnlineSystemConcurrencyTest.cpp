// The online system's objects asked for by several threads at once: one object each, nothing left behind.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "norva/heap/tests/HeapTestEnvironment.h"
#include "norva/heap/tests/HeapTestSupport.h"
#include "online/system/OnlineSystem.h"

namespace {

TEST(OnlineSystemObjects, CreatorsRacingForTheParameterObjectLeaveExactlyOne) {
    norva::heap::testing::ScopedHeaps heaps;
    norva::heap::testing::SpyAllocator onlineHeap(/*catchAll=*/false);
    norva::heap::testing::SlotOverride slot(onlinesystem::kOnlineHeap, &onlineHeap);
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        std::latch start(kThreads);
        std::vector<std::thread> creators;
        for (int i = 0; i < kThreads; ++i) {
            creators.emplace_back([&start] {
                start.arrive_and_wait();
                EXPECT_TRUE(onlinesystem::CreateSystemParameter());
            });
        }
        for (std::thread& creator : creators) creator.join();
        ASSERT_TRUE(onlinesystem::HasSystemParameter());
        onlinesystem::DestroySystemParameter();
        // Every block a losing creator made went back: the heap is empty again.
        ASSERT_EQ(onlineHeap.GetUsedSize(), 0u) << "round " << round;
    }
    EXPECT_FALSE(onlinesystem::HasSystemParameter());
}

}  // namespace
