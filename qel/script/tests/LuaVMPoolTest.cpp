// The VM pool on one thread: its size whatever is asked, set-up and teardown with the job pool, nested leases,
// the pending functors, the garbage-collection job and the passes over every pooled state.
#include "qel/script/LuaVMPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qel/job/JobPool.h"

namespace qel {
namespace {

// Counts its runs and its destruction; optionally posts a follower to a holder when it runs.
class CountingFunctor : public Functor {
public:
    struct Counters {
        int ran = 0;
        int destroyed = 0;
    };
    explicit CountingFunctor(Counters* counters, Lua* postTo = nullptr) : counters_(counters), postTo_(postTo) {}
    ~CountingFunctor() override { ++counters_->destroyed; }
    void Run() override {
        ++counters_->ran;
        if (postTo_ != nullptr) postTo_->PostFunctor(SharedPtr<Functor>(new CountingFunctor(counters_)));
    }

private:
    Counters* counters_;
    Lua* postTo_;
};

SharedPtr<Functor> Counting(CountingFunctor::Counters* counters, Lua* postTo = nullptr) {
    return SharedPtr<Functor>(new CountingFunctor(counters, postTo));
}

// Whether another thread could lease a holder now (it gives it back at once).
bool FreeForAnotherThread() {
    bool free = false;
    std::thread other([&] {
        Lua* vm = LuaVMPool::TryAcquire(false);
        free = vm != nullptr;
        LuaVMPool::Release(vm);
    });
    other.join();
    return free;
}

// The current job pool for a test, stopped again at its end.
class ScopedJobPool {
public:
    explicit ScopedJobPool(uint32_t executors) {
        KernelSettings settings = MakeDefaultKernelSettings();
        settings.executorCount = executors;
        started_ = StartJobPool(settings) == kResultOk;
    }
    ~ScopedJobPool() {
        if (started_) StopJobPool();
    }
    bool IsStarted() const { return started_; }

private:
    bool started_ = false;
};

// The collector's pause and step multiplier, read by setting and restoring them.
std::pair<int, int> CollectorSettings(lua_State* state) {
    const int pause = lua_gc(state, LUA_GCSETPAUSE, 200);
    lua_gc(state, LUA_GCSETPAUSE, pause);
    const int stepMultiplier = lua_gc(state, LUA_GCSETSTEPMUL, 200);
    lua_gc(state, LUA_GCSETSTEPMUL, stepMultiplier);
    return {pause, stepMultiplier};
}

TEST(LuaVMPool, EveryRequestedCountGivesOneHolder) {
    struct Row {
        uint32_t requested;
        uint32_t jobPoolExecutors;  // 0: no job pool
    };
    const Row rows[] = {{3, 0}, {0, 4}, {1, 0}, {0, 0}, {200, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requested);
        ScopedJobPool jobs(row.jobPoolExecutors);
        if (row.jobPoolExecutors != 0) {
            ASSERT_TRUE(jobs.IsStarted());
        }
        ASSERT_TRUE(LuaVMPool::Initialize(row.requested));
        EXPECT_EQ(LuaVMPool::GetCount(), 1u);
        Lua* vm = LuaVMPool::GetVM(0);
        ASSERT_NE(vm, nullptr);
        EXPECT_NE(vm->GetState(), nullptr);
        EXPECT_EQ(vm->GetPoolIndex(), 0u);
        EXPECT_EQ(vm->GetGcTuningCounter(), 1u);
        EXPECT_EQ(LuaVMPool::GetVM(1), nullptr);
        EXPECT_FALSE(LuaVMPool::Initialize(1));  // set up already: nothing changes
        EXPECT_EQ(LuaVMPool::GetVM(0), vm);
        LuaVMPool::Finalize();
        EXPECT_EQ(LuaVMPool::GetCount(), 0u);
        EXPECT_EQ(LuaVMPool::GetVM(0), nullptr);
        LuaVMPool::Finalize();  // nothing to do
    }
}

TEST(LuaVMPool, WithoutAPoolALeaseHoldsNothingAndWaitsForNothing) {
    ASSERT_EQ(LuaVMPool::GetCount(), 0u);
    bool wasHeld = true;
    EXPECT_EQ(LuaVMPool::Acquire(true, &wasHeld), nullptr);
    EXPECT_FALSE(wasHeld);
    EXPECT_EQ(LuaVMPool::TryAcquire(false), nullptr);
    const LuaVMLease lease(true, true);
    EXPECT_EQ(lease.GetVM(), nullptr);
    EXPECT_EQ(lease.GetState(), nullptr);
    LuaVMPool::Release(nullptr);
    LuaVMPool::RunAllPendingFunctors();
    int visits = 0;
    ForEachLuaState([&](lua_State*) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST(LuaVMPool, TheJobPoolGetsTheCollectionJobAndTheCallbackAndLetsTheJobGoAfterTeardown) {
    ScopedJobPool jobs(1);
    ASSERT_TRUE(jobs.IsStarted());
    JobPool* pool = GetJobPool();
    const int32_t newBefore = pool->GetNewCount();
    ASSERT_TRUE(LuaVMPool::Initialize(0));
    EXPECT_EQ(pool->GetNewCount(), newBefore + 1);
    EXPECT_EQ(pool->GetCallbackCount(), 1u);
    pool->Finish();  // takes the job into the cycles
    EXPECT_EQ(pool->GetJobCount(), 1);
    LuaVMPool::Finalize();
    pool->Finish();  // the job was asked to leave
    EXPECT_EQ(pool->GetJobCount(), 0);
    EXPECT_EQ(pool->GetNewCount(), newBefore);
}

TEST(LuaVMPool, TheCollectionJobTunesOnlyAnUntunedHolderAndLeavesTheStackAlone) {
    ScopedJobPool jobs(1);  // executor 0 is this thread: the job runs inside Finish
    ASSERT_TRUE(jobs.IsStarted());
    ASSERT_TRUE(LuaVMPool::Initialize(1));
    Lua* vm = LuaVMPool::GetVM(0);
    lua_State* state = vm->GetState();
    const std::pair<int, int> stock = CollectorSettings(state);
    lua_pushinteger(state, 1);
    GetJobPool()->Finish();  // admits the job
    GetJobPool()->Finish();  // runs it: the counter is 1, so nothing changes
    EXPECT_EQ(CollectorSettings(state), stock);
    EXPECT_EQ(lua_gettop(state), 1);

    vm->SetGcTuningCounter(0);  // as if the holder had never been tuned
    GetJobPool()->Finish();
    EXPECT_EQ(vm->GetGcTuningCounter(), 1u);
    // No speed is set, so the multiplier is the lowest (100) and the pause 200.
    EXPECT_EQ(CollectorSettings(state), std::make_pair(200, 100));
    EXPECT_EQ(lua_gettop(state), 1);
    EXPECT_EQ(vm, LuaVMPool::GetVM(0));
    EXPECT_TRUE(FreeForAnotherThread());  // the job gave the holder back
    LuaVMPool::Finalize();
}

TEST(LuaVMPool, AThreadHoldingALeaseRunsTheJobPoolWithoutWaitingForItself) {
    ScopedJobPool jobs(3);  // the collection job may run on a worker while this thread holds the holder
    ASSERT_TRUE(jobs.IsStarted());
    ASSERT_TRUE(LuaVMPool::Initialize(0));
    {
        const LuaVMLease lease;
        ASSERT_NE(lease.GetVM(), nullptr);
        for (int cycle = 0; cycle < 5; ++cycle) GetJobPool()->Finish();
    }
    LuaVMPool::Finalize();
}

TEST(LuaVMPool, NestedLeasesShareTheHolderAndOnlyTheOutermostGivesItBack) {
    ASSERT_TRUE(LuaVMPool::Initialize(1));
    Lua* vm = LuaVMPool::GetVM(0);
    {
        const LuaVMLease outer;
        ASSERT_EQ(outer.GetVM(), vm);
        EXPECT_FALSE(outer.WasHeld());
        EXPECT_EQ(LuaVMPool::GetCurrentVM(), vm);
        lua_pushinteger(vm->GetState(), 1);
        {
            const LuaVMLease inner(false, /*restoreTop=*/true);
            EXPECT_EQ(inner.GetVM(), vm);
            EXPECT_TRUE(inner.WasHeld());
            lua_pushinteger(vm->GetState(), 2);
            lua_pushinteger(vm->GetState(), 3);
        }
        EXPECT_EQ(lua_gettop(vm->GetState()), 1);  // the inner end restored the top
        EXPECT_EQ(LuaVMPool::GetCurrentVM(), vm);    // and kept the holder
        EXPECT_FALSE(FreeForAnotherThread());
        bool wasHeld = false;
        EXPECT_EQ(LuaVMPool::Acquire(false, &wasHeld), vm);  // the thread's own, at once
        EXPECT_TRUE(wasHeld);
        lua_settop(vm->GetState(), 0);
    }
    EXPECT_EQ(LuaVMPool::GetCurrentVM(), nullptr);
    EXPECT_TRUE(FreeForAnotherThread());
    LuaVMPool::Finalize();
}

TEST(LuaVMPool, PendingFunctorsRunAtALeaseThatAsksForThemOrAtTheRunOfAll) {
    ASSERT_TRUE(LuaVMPool::Initialize(1));
    Lua* vm = LuaVMPool::GetVM(0);
    CountingFunctor::Counters counters;
    ASSERT_TRUE(vm->PostFunctor(Counting(&counters)));
    {
        const LuaVMLease lease(/*runPending=*/false);
        EXPECT_EQ(counters.ran, 0);
    }
    EXPECT_EQ(vm->GetPendingFunctorCount(), 1u);
    {
        const LuaVMLease lease(/*runPending=*/true);
        EXPECT_EQ(counters.ran, 1);
        EXPECT_EQ(counters.destroyed, 1);
    }
    // A functor that posts another: both run in the same drain.
    ASSERT_TRUE(vm->PostFunctor(Counting(&counters, vm)));
    {
        const LuaVMLease outer;
        const LuaVMLease nested(/*runPending=*/true);  // a nested lease runs them too
        EXPECT_EQ(counters.ran, 3);
    }
    ASSERT_TRUE(vm->PostFunctor(Counting(&counters)));
    LuaVMPool::RunAllPendingFunctors();
    EXPECT_EQ(counters.ran, 4);
    // What is still queued at teardown is released unrun.
    ASSERT_TRUE(vm->PostFunctor(Counting(&counters)));
    LuaVMPool::Finalize();
    EXPECT_EQ(counters.ran, 4);
    EXPECT_EQ(counters.destroyed, 5);
}

TEST(LuaVMPool, TeardownUnderTheCallersOwnLeaseEndsItAndTheLeaseEndsQuietly) {
    ASSERT_TRUE(LuaVMPool::Initialize(1));
    {
        const LuaVMLease lease(false, /*restoreTop=*/true);
        ASSERT_NE(lease.GetVM(), nullptr);
        LuaVMPool::Finalize();
        EXPECT_EQ(LuaVMPool::GetCurrentVM(), nullptr);
        EXPECT_EQ(LuaVMPool::GetCount(), 0u);
    }  // touches nothing of the destroyed holder
    ASSERT_TRUE(LuaVMPool::Initialize(1));
    EXPECT_TRUE(FreeForAnotherThread());  // the new holder is free: the old lease gave nothing back
    LuaVMPool::Finalize();
}

TEST(LuaVMPool, APassOverEveryStateLeasesThePooledStateForItsDuration) {
    ASSERT_TRUE(LuaVMPool::Initialize(1));
    std::vector<lua_State*> visited;
    bool leasedDuringPass = false;
    ForEachLuaState([&](lua_State* state) {
        visited.push_back(state);
        leasedDuringPass = LuaVMPool::GetCurrentVM() != nullptr && !FreeForAnotherThread();
    });
    EXPECT_EQ(visited, std::vector<lua_State*>{LuaVMPool::GetVM(0)->GetState()});
    EXPECT_TRUE(leasedDuringPass);
    EXPECT_EQ(LuaVMPool::GetCurrentVM(), nullptr);  // given back: the thread held none before

    const LuaVMLease lease;
    ForEachLuaState([&](lua_State*) {});
    EXPECT_EQ(LuaVMPool::GetCurrentVM(), lease.GetVM());  // a nested pass keeps the thread's lease

    const LuaVMEnumeration enumeration;
    EXPECT_EQ(enumeration.GetCount(), 1u);
    EXPECT_EQ(enumeration.GetCurrentVM(), lease.GetVM());
    LuaVMPool::Finalize();
}

}  // namespace
}  // namespace qel
