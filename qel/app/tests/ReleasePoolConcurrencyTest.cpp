// The deferred release pool under eight pushing threads: every entity pushed, many of them by several threads and
// again and again, is kept (with one reference) until the drain at the end, and the drain releases each once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/tests/TestEntities.h"

namespace qel::test {
namespace {

constexpr int kThreads = 8;
constexpr int kShared = 64;        // pushed by every thread, each many times
constexpr int kOwnPerThread = 200;  // fresh entities only one thread pushes

TEST(ReleasePoolConcurrency, EightThreadsPushAndEveryEntityLivesUntilTheDrain) {
    ASSERT_TRUE(CreateReleasePool());
    std::vector<CountingEntity::Counters> sharedCounters(kShared);
    std::vector<CountingEntity*> shared;
    for (int i = 0; i < kShared; ++i) shared.push_back(new CountingEntity(&sharedCounters[static_cast<size_t>(i)]));
    std::vector<CountingEntity::Counters> ownCounters(static_cast<size_t>(kThreads * kOwnPerThread));

    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kOwnPerThread; ++i) {
                // A fresh entity whose only reference is the pool's, as a script's light userdata.
                RetainUntilDrained(new CountingEntity(&ownCounters[static_cast<size_t>(t * kOwnPerThread + i)]));
                for (int k = 0; k < 4; ++k) RetainUntilDrained(shared[static_cast<size_t>((i * 7 + k + t) % kShared)]);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(GetReleasePoolCount(), static_cast<uint32_t>(kShared + kThreads * kOwnPerThread));
    for (int i = 0; i < kShared; ++i) EXPECT_EQ(shared[static_cast<size_t>(i)]->GetCount(), 1) << i;
    for (const CountingEntity::Counters& counters : ownCounters) ASSERT_EQ(counters.destroyed, 0);

    DestroyReleasePool();
    for (const CountingEntity::Counters& counters : sharedCounters) EXPECT_EQ(counters.destroyed, 1);
    for (const CountingEntity::Counters& counters : ownCounters) EXPECT_EQ(counters.destroyed, 1);
}

}  // namespace
}  // namespace qel::test
