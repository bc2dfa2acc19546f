// What leasing the pooled VM costs beside the plain mutex a single shared state would take, and what reading a
// string key (text, length and engine id) costs beside reading the text and hashing it with the standard hash.
#include <benchmark/benchmark.h>

#include <functional>
#include <mutex>
#include <string_view>

#include "bench/Bench.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaVMPool.h"

namespace {

// The pool for one benchmark.
struct PoolFixture {
    PoolFixture() { qel::LuaVMPool::Initialize(1); }
    ~PoolFixture() { qel::LuaVMPool::Finalize(); }
};

void BM_LuaLease_Lease(benchmark::State& run) {
    const PoolFixture pool;
    for (auto _ : run) {
        const qel::LuaVMLease lease;
        benchmark::DoNotOptimize(lease.GetState());
    }
    run.SetItemsProcessed(run.iterations());
}

// The peer: one state behind a mutex, recorded as the thread's current state for nested code, as a lease does.
thread_local lua_State* t_current = nullptr;

void BM_LuaLease_StdMutex(benchmark::State& run) {
    const PoolFixture pool;
    lua_State* state = qel::LuaVMPool::GetVM(0)->GetState();
    std::mutex lock;
    for (auto _ : run) {
        const std::lock_guard<std::mutex> guard(lock);
        t_current = state;
        benchmark::DoNotOptimize(t_current);
        t_current = nullptr;
    }
    run.SetItemsProcessed(run.iterations());
}

// A key of a typical length (a class or property name).
constexpr const char* kKeyText = "ScriptClassNameOfAPlayer";

void BM_LuaStringKey_ReadStringKey(benchmark::State& run) {
    qel::Lua holder;
    lua_State* state = holder.GetState();
    lua_pushstring(state, kKeyText);
    for (auto _ : run) {
        const qel::LuaStringKey key = qel::LuaReadStringKey(state, -1);
        benchmark::DoNotOptimize(key.id);
    }
    run.SetItemsProcessed(run.iterations());
}

void BM_LuaStringKey_ToLStringStdHash(benchmark::State& run) {
    qel::Lua holder;
    lua_State* state = holder.GetState();
    lua_pushstring(state, kKeyText);
    const std::hash<std::string_view> hash;
    for (auto _ : run) {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        benchmark::DoNotOptimize(hash(std::string_view(text, length)));
    }
    run.SetItemsProcessed(run.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_LuaLease/Lease", BM_LuaLease_Lease);
    benchmark::RegisterBenchmark("BM_LuaLease/peer:std::mutex", BM_LuaLease_StdMutex);
    benchmark::RegisterBenchmark("BM_LuaStringKey/LuaReadStringKey", BM_LuaStringKey_ReadStringKey);
    benchmark::RegisterBenchmark("BM_LuaStringKey/peer:lua_tolstring+std::hash", BM_LuaStringKey_ToLStringStdHash);
    return bench::RunBenchmarks(argc, argv);
}
