// The board shuffle runs on the preparation's several threads at once: each call draws from its own generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "gamedb/ops/PreMatch.h"

namespace tmpdb {
namespace {

TEST(ShuffleConcurrency, FourThreadsShuffleAtOnce) {
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kRounds = 2000;
    std::atomic<uint32_t> broken{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&broken, t] {
            for (uint32_t round = 0; round < kRounds; ++round) {
                std::array<uint32_t, 35> ids;
                for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
                if (round % 2 == 0) {
                    ShuffleIds(ids);
                } else {
                    ShuffleIds(ids, t * kRounds + round);
                }
                std::sort(ids.begin(), ids.end());
                for (uint32_t i = 0; i < ids.size(); ++i) {
                    if (ids[i] != i + 1) broken.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(broken.load(), 0u);  // every shuffle a permutation
}

}  // namespace
}  // namespace tmpdb
