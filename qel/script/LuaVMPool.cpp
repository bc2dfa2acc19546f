// The Lua VM pool: set-up and teardown, leasing with a per-thread current holder, the pending functors, the
// garbage-collection job and the registration passes over every pooled state.
#include "qel/script/LuaVMPool.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "qel/job/Job.h"
#include "qel/job/JobPool.h"
#include "qel/job/ProfileCategory.h"
#include "qel/kernel/Allocator.h"
#include "qel/script/LuaDebuggerCore.h"
#include "qel/script/LuaExtensions.h"

namespace qel {

namespace impl {

// The pool's executor callback; its notification has nothing to do.
class RegisterLuaCallback final : public JobExecutorCallback {
public:
    void Notify() override {}
    static void* operator new(std::size_t size) noexcept { return Allocate(size, alignof(RegisterLuaCallback)); }
    static void operator delete(void* block) noexcept { Free(block); }
};

}  // namespace impl

namespace {

constexpr ProfileCategory kGcJobCategory{"Lua", "Lua Garbage Collection", 0.30588236f, 0.58431375f, 0.9019608f};

// Collector bounds of the GC job's tuning step.
constexpr int kGcMinimumMultiplier = 100;
constexpr int kGcMaximumMultiplier = 800;
constexpr int kGcSpeedScale = 1024;
constexpr int kGcBasePause = 200;
constexpr int kGcBoundedSteps = 32;

// Per pool index: the speed the GC job tunes a holder's collector with. Nothing sets one, so all are 0.
struct GcSettings {
    int32_t speed = 0;
};
GcSettings g_gcSettings[LuaVMPool::kMaximumVMCount];

// The job that tunes the collector of a leased holder once (for a holder whose tuning counter is 0).
class GcJob final : public BigJob {
public:
    GcJob() {
        SetDescriptor(&kGcJobCategory);
        SetPriority(0);
    }
    static void* operator new(std::size_t size) noexcept { return Allocate(size, alignof(GcJob)); }
    static void operator delete(void* block) noexcept { Free(block); }

    // Only tries to lease: the job pool's owner may hold the holder while it waits for this job.
    void Run(JobContext*) override {
        bool wasHeld = false;
        Lua* vm = LuaVMPool::TryAcquire(false, &wasHeld);
        if (vm == nullptr) return;
        const LuaVMLease lease(vm, wasHeld);
        if (vm->GetGcTuningCounter() != 0) return;
        vm->SetGcTuningCounter(vm->GetGcTuningCounter() + 1);
        lua_State* state = vm->GetState();
        const int multiplier = std::clamp(g_gcSettings[vm->GetPoolIndex()].speed * 100 / kGcSpeedScale,
                                          kGcMinimumMultiplier, kGcMaximumMultiplier);
        lua_gc(state, LUA_GCSETPAUSE, kGcBasePause - (multiplier - 100) / 10);
        lua_gc(state, LUA_GCSETSTEPMUL, multiplier);
        LuaGcBoundedSteps(state, kGcBoundedSteps);
    }
};

using FreeQueue = concurrent::Queue<Lua*, concurrent::impl::Allocator<Lua*>>;

// The holders no thread leases. Kept for the whole run (empty while the pool is down), so that a thread still
// looking for a holder while the pool is torn down never touches freed memory.
FreeQueue& GetFreeQueue() {
    static FreeQueue queue(LuaVMPool::kMaximumVMCount, /*growable=*/false, /*inPlace=*/true);
    return queue;
}

// Set-up and teardown run on the core module's thread; the count is read by any thread.
Lua* g_vms = nullptr;                   // the holder array (engine heap); core module's thread
std::atomic<uint32_t> g_count{0};       // seq-cst: 0 tells waiters the pool is going down
SharedPtr<GcJob> g_gcJob;               // core module's thread
// Waiting for a holder: a waiter counts itself in g_waiters, reads g_returns, tries the queue and sleeps on
// g_returns. A thread that gives a holder back pushes it, then bumps g_returns and wakes one waiter when
// g_waiters is not 0. All seq-cst, so either the waiter's try sees the push or the giver sees the waiter.
std::atomic<uint32_t> g_waiters{0};
std::atomic<uint32_t> g_returns{0};

thread_local Lua* t_currentVM = nullptr;  // the holder this thread leases

void WakeWaiters(bool all) {
    if (g_waiters.load() == 0 && !all) return;
    g_returns.fetch_add(1);
    if (all) {
        g_returns.notify_all();
    } else {
        g_returns.notify_one();
    }
}

void GiveBack(Lua* vm) {
    GetFreeQueue().Push(vm);  // never full: it has room for every holder
    WakeWaiters(false);
}

// A free holder: at once when one is free, else (with wait) once one comes back; null when none is free and
// either wait is false or (with stopWhenDown) the pool is down.
Lua* TakeFree(bool wait, bool stopWhenDown) {
    Lua* vm = nullptr;
    if (GetFreeQueue().TryPop(&vm)) return vm;
    if (!wait) return nullptr;
    g_waiters.fetch_add(1);
    for (;;) {
        const uint32_t seen = g_returns.load();
        if (GetFreeQueue().TryPop(&vm)) break;
        if (stopWhenDown && g_count.load() == 0) break;
        g_returns.wait(seen);
    }
    g_waiters.fetch_sub(1);
    return vm;
}

}  // namespace

bool LuaVMPool::Initialize(uint32_t requestedCount) {
    if (g_count.load() != 0) return false;
    // 0 stands for the job pool's worker count; the pool never holds more than one holder, and an empty pool
    // would leave every lease waiting, so every request comes to one.
    const uint32_t count = kMaximumVMCount;
    (void)requestedCount;

    CreateLuaDebuggerCore();
    void* block = Allocate(sizeof(Lua) * count, alignof(Lua));
    if (block == nullptr) return false;
    Lua* vms = static_cast<Lua*>(block);
    uint32_t built = 0;
    for (; built < count; ++built) {
        Lua* vm = ::new (&vms[built]) Lua();
        vm->SetPoolIndex(static_cast<uint8_t>(built));
        if (vm->GetState() == nullptr) break;
    }
    if (built < count) {
        for (uint32_t i = 0; i <= built && i < count; ++i) vms[i].~Lua();
        Free(block);
        return false;
    }
    g_vms = vms;
    for (uint32_t i = 0; i < count; ++i) GetFreeQueue().Push(&vms[i]);
    g_count.store(count);

    if (JobPool* jobs = GetJobPool()) {
        jobs->AddCallback(SharedPtr<JobExecutorCallback>(new impl::RegisterLuaCallback()));
        GcJob* job = new GcJob();
        if (job != nullptr) {
            g_gcJob.Reset(job);
            if (jobs->AddJob(job) != kResultOk) g_gcJob.Reset();
        }
    }
    FreezeLuaDebuggerCore();
    return true;
}

void LuaVMPool::Finalize() {
    const uint32_t count = g_count.load();
    if (count == 0) return;
    // Every holder comes back to this thread first, so that none is destroyed under another thread's lease;
    // then the pool is marked down and whoever still waits gives up.
    for (uint32_t i = 0; i < count; ++i) {
        if (&g_vms[i] == t_currentVM) continue;
        (void)TakeFree(/*wait=*/true, /*stopWhenDown=*/false);
    }
    t_currentVM = nullptr;
    g_count.store(0);
    WakeWaiters(true);

    if (g_gcJob) {
        if (g_gcJob->GetPool() != nullptr) g_gcJob->RequestRemove();
        g_gcJob.Reset();
    }
    for (uint32_t i = 0; i < count; ++i) g_vms[i].~Lua();
    Free(g_vms);
    g_vms = nullptr;
    DestroyLuaDebuggerCore();
}

uint32_t LuaVMPool::GetCount() { return g_count.load(); }

Lua* LuaVMPool::GetVM(uint32_t index) { return index < g_count.load() ? &g_vms[index] : nullptr; }

Lua* LuaVMPool::GetCurrentVM() { return t_currentVM; }

Lua* LuaVMPool::Acquire(bool runPending, bool* wasHeld) {
    Lua* vm = t_currentVM;
    if (wasHeld != nullptr) *wasHeld = vm != nullptr;
    if (vm == nullptr) {
        if (g_count.load() == 0) return nullptr;
        vm = TakeFree(/*wait=*/true, /*stopWhenDown=*/true);
        if (vm == nullptr) return nullptr;
        t_currentVM = vm;
    }
    if (runPending) vm->RunPendingFunctors();
    return vm;
}

Lua* LuaVMPool::TryAcquire(bool runPending, bool* wasHeld) {
    Lua* vm = t_currentVM;
    if (wasHeld != nullptr) *wasHeld = vm != nullptr;
    if (vm == nullptr) {
        vm = TakeFree(/*wait=*/false, /*stopWhenDown=*/true);
        if (vm == nullptr) return nullptr;
        t_currentVM = vm;
    }
    if (runPending) vm->RunPendingFunctors();
    return vm;
}

void LuaVMPool::Release(Lua* vm) {
    // A holder the thread no longer leases (the pool was torn down under the lease) is not given back.
    if (vm == nullptr || vm != t_currentVM) return;
    t_currentVM = nullptr;
    GiveBack(vm);
}

void LuaVMPool::RunAllPendingFunctors() {
    const uint32_t count = g_count.load();
    for (uint32_t i = 0; i < count; ++i) g_vms[i].RunPendingFunctors();
}

LuaVMLease::LuaVMLease(bool runPending, bool restoreTop) : vm_(nullptr), savedTop_(-1), wasHeld_(false) {
    vm_ = LuaVMPool::Acquire(runPending, &wasHeld_);
    if (restoreTop && vm_ != nullptr) savedTop_ = vm_->GetTop();
}

LuaVMLease::~LuaVMLease() {
    // Touch the holder only while this thread still leases it.
    if (vm_ == nullptr || vm_ != LuaVMPool::GetCurrentVM()) return;
    if (savedTop_ >= 0) lua_settop(vm_->GetState(), savedTop_);
    if (!wasHeld_) LuaVMPool::Release(vm_);
}

void ForEachLuaState(void (*function)(lua_State* state, void* user), void* user) {
    if (function == nullptr) return;
    // The lease keeps other threads out of the pool's one holder while the pass runs in it.
    static_assert(LuaVMPool::kMaximumVMCount == 1, "one lease covers every pooled state");
    const LuaVMLease lease;
    if (lease.GetVM() == nullptr) return;
    const LuaVMEnumeration vms;
    for (uint32_t i = 0; i < vms.GetCount(); ++i) function(LuaVMPool::GetVM(i)->GetState(), user);
}

namespace {

struct Registration {
    const char* name;
    const luaL_Reg* list;
};

int ProtectedRegister(lua_State* state) {
    const auto* registration = static_cast<const Registration*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    return impl::LuaCallCatching(state, [&] {
        LuaRegisterLibrary(state, registration->name, registration->list);
        lua_pop(state, 1);
        return 0;
    });
}

}  // namespace

void LuaRegisterLibraryInAllVMs(const char* name, const luaL_Reg* list) {
    if (name == nullptr || list == nullptr) return;
    Registration registration{name, list};
    ForEachLuaState([&](lua_State* state) {
        const int top = lua_gettop(state);
        // A failure (no memory) leaves this state without the library; the others still get it.
        (void)lua_cpcall(state, &ProtectedRegister, &registration);
        lua_settop(state, top);
    });
}

}  // namespace qel
