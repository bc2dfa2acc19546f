// The competition information items are read from several threads at once: the item table is constant data, so
// the first calls race on nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "gamedb/ops/CompetitionInfoItems.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/tests/HeapTestEnvironment.h"

namespace tmpdb {
namespace {

[[maybe_unused]] ::testing::Environment* const gHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

TEST(CompetitionInfoItemsConcurrency, FirstCallsFromFourThreads) {
    GameData* data = CreateGameData();
    ASSERT_NE(data, nullptr);
    constexpr uint32_t kThreads = 4;
    constexpr int32_t kRegions[] = {1, 2, 5, 9, 22, 27, 37, 54, 64};
    std::atomic<uint32_t> mismatches{0};
    std::atomic<uint32_t> ready{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < 200; ++round) {
                uint32_t total = 0;
                for (const int32_t region : kRegions) {
                    CompetitionInfoItemList items;
                    CollectCompetitionInfoItems(*data, items, region, 0);
                    total += static_cast<uint32_t>(items.size());
                }
                if (total == 0 || GetCompetitionInfoItemRows().size() != kCompetitionInfoItemRowCount) {
                    mismatches.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0u);
    DestroyGameData(data);
}

}  // namespace
}  // namespace tmpdb
