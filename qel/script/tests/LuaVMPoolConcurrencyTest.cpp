// The VM pool across threads: a second thread waits for the outermost lease to end, leases never overlap,
// functors posted from many threads run exactly once, and teardown waits for another thread's lease.
#include "qel/script/LuaVMPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qel {
namespace {

constexpr auto kSettle = std::chrono::milliseconds(50);

class LuaVMPoolConcurrency : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LuaVMPool::Initialize(1)); }
    void TearDown() override { LuaVMPool::Finalize(); }
};

TEST_F(LuaVMPoolConcurrency, ASecondThreadWaitsUntilTheOutermostLeaseEnds) {
    std::atomic<bool> got{false};
    std::thread second;
    {
        const LuaVMLease outer;
        ASSERT_NE(outer.GetVM(), nullptr);
        second = std::thread([&] {
            const LuaVMLease lease;
            got.store(lease.GetVM() != nullptr);
        });
        {
            const LuaVMLease inner;
            std::this_thread::sleep_for(kSettle);
            EXPECT_FALSE(got.load());
        }
        std::this_thread::sleep_for(kSettle);
        EXPECT_FALSE(got.load());  // the inner end kept the holder
    }
    second.join();
    EXPECT_TRUE(got.load());
}

TEST_F(LuaVMPoolConcurrency, LeasesFromManyThreadsNeverOverlap) {
    constexpr int kThreads = 8;
    constexpr int kLeases = 300;
    {
        const LuaVMLease lease;
        lua_pushinteger(lease.GetState(), 0);
        lua_setfield(lease.GetState(), LUA_REGISTRYINDEX, "count");
    }
    int plainCount = 0;  // guarded by the lease: a race here is what the sanitizer would report
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kLeases; ++i) {
                const LuaVMLease lease;
                lua_State* state = lease.GetState();
                lua_getfield(state, LUA_REGISTRYINDEX, "count");
                const lua_Integer count = lua_tointeger(state, -1);
                lua_pop(state, 1);
                lua_pushinteger(state, count + 1);
                lua_setfield(state, LUA_REGISTRYINDEX, "count");
                ++plainCount;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const LuaVMLease lease;
    lua_getfield(lease.GetState(), LUA_REGISTRYINDEX, "count");
    EXPECT_EQ(lua_tointeger(lease.GetState(), -1), kThreads * kLeases);
    lua_pop(lease.GetState(), 1);
    EXPECT_EQ(plainCount, kThreads * kLeases);
}

class Counted : public Functor {
public:
    explicit Counted(std::atomic<int>* runs) : runs_(runs) {}
    void Run() override { runs_->fetch_add(1); }

private:
    std::atomic<int>* runs_;
};

TEST_F(LuaVMPoolConcurrency, FunctorsPostedFromManyThreadsRunExactlyOnce) {
    constexpr int kPosters = 4;
    constexpr int kEach = 200;
    Lua* vm = LuaVMPool::GetVM(0);
    std::atomic<int> runs{0};
    std::atomic<int> posted{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // The queue holds 32: a full queue waits for the leasing thread to drain it.
                while (!vm->PostFunctor(SharedPtr<Functor>(new Counted(&runs)))) std::this_thread::yield();
                posted.fetch_add(1);
            }
        });
    }
    std::thread drainer([&] {
        while (runs.load() < kPosters * kEach) {
            const LuaVMLease lease(/*runPending=*/true);
            std::this_thread::yield();
        }
    });
    for (std::thread& poster : posters) poster.join();
    drainer.join();
    EXPECT_EQ(posted.load(), kPosters * kEach);
    EXPECT_EQ(runs.load(), kPosters * kEach);
    EXPECT_EQ(vm->GetPendingFunctorCount(), 0u);
}

TEST_F(LuaVMPoolConcurrency, TeardownWaitsForAnotherThreadsLease) {
    std::atomic<bool> leased{false};
    std::atomic<bool> finished{false};
    std::thread holder([&] {
        const LuaVMLease lease;
        leased.store(true);
        std::this_thread::sleep_for(kSettle);
        lua_pushinteger(lease.GetState(), 1);  // the state is still alive under the lease
        lua_pop(lease.GetState(), 1);
        finished.store(true);
    });
    while (!leased.load()) std::this_thread::yield();
    LuaVMPool::Finalize();
    EXPECT_TRUE(finished.load());
    holder.join();
    ASSERT_TRUE(LuaVMPool::Initialize(1));  // for TearDown
}

}  // namespace
}  // namespace qel
