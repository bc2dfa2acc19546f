// The process-wide random source drawn by eight threads at once: together they draw exactly the first steps of
// the sequence from the state they started at, each once, so no read-step-write was torn or repeated.
#include "qel/data/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qel::test {
namespace {

constexpr int kThreads = 8;
constexpr int kDrawsPerThread = 20000;

// The step written out again from its definition, apart from the code under test.
uint32_t Step(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 5;
    return x;
}

TEST(GlobalRandomConcurrency, EightThreadsDrawingAtOnceTakeEachStepOnce) {
    constexpr uint32_t kStart = 0x12345678u;
    SetGlobalRandomStateForTest(kStart);
    std::array<std::vector<uint32_t>, kThreads> drawn;
    std::atomic<int> ready{0};
    std::array<std::thread, kThreads> drawers;
    for (int i = 0; i < kThreads; ++i) {
        drawers[i] = std::thread([&, i] {
            drawn[i].reserve(kDrawsPerThread);
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int draw = 0; draw < kDrawsPerThread; ++draw) drawn[i].push_back(NextGlobalRandom());
        });
    }
    for (std::thread& drawer : drawers) drawer.join();

    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& each : drawn) all.insert(all.end(), each.begin(), each.end());
    std::vector<uint32_t> expected;
    uint32_t x = kStart;
    for (size_t i = 0; i < all.size(); ++i) expected.push_back(x = Step(x));
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    // The shared state ended exactly after the last of those steps.
    EXPECT_EQ(NextGlobalRandom(), Step(x));
}

}  // namespace
}  // namespace qel::test
