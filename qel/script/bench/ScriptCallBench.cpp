// A script function called through its shared record (lease, loaded check, lookup, arguments and results as
// values, protected call) beside the same call made with the plain Lua C API on the same state.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bench/Bench.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/script/ScriptEntity.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace {

// A state with the script "Adder" loaded from a file in a folder of the benchmark's own, removed at the end.
struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() / ("quorvex-script-call-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::filesystem::path path = folder / "Adder.lua";
        std::ofstream(path) << "Adder = {}\nfunction Adder.Add(a, b) return a + b end\n";
        state = qel::test::StartLuaVM();
        record = qel::AcquireScriptByPath(qel::String(path.string().c_str()));
    }
    ~Fixture() {
        record.Reset();
        qel::test::EndLuaVM();
        qel::DrainGlobalReleaseQueue();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    lua_State* state = nullptr;
    qel::SharedPtr<qel::impl::ScriptImpl> record;
};

void BM_ScriptCall_Record(benchmark::State& run) {
    Fixture fixture;
    if (!fixture.record) run.SkipWithError("the script did not load");
    qel::DynamicArray<qel::Value> arguments;
    arguments.PushBack(qel::Value(2.0));
    arguments.PushBack(qel::Value(3.0));
    qel::DynamicArray<qel::Value> results;
    results.SetCapacity(1);
    const qel::String function("Add");
    for (auto _ : run) {
        results.Clear();
        if (fixture.record->Call(function, results, arguments) != qel::kResultOk) run.SkipWithError("call failed");
        benchmark::DoNotOptimize(results.data[0].ToDouble());
    }
    run.SetItemsProcessed(run.iterations());
}

void BM_ScriptCall_PlainLua(benchmark::State& run) {
    Fixture fixture;
    if (!fixture.record) run.SkipWithError("the script did not load");
    lua_State* state = fixture.state;
    for (auto _ : run) {
        lua_getglobal(state, "Adder");
        lua_getfield(state, -1, "Add");
        lua_pushnumber(state, 2.0);
        lua_pushnumber(state, 3.0);
        if (lua_pcall(state, 2, 1, 0) != 0) run.SkipWithError("call failed");
        benchmark::DoNotOptimize(lua_tonumber(state, -1));
        lua_pop(state, 2);
    }
    run.SetItemsProcessed(run.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_ScriptCall/Record", BM_ScriptCall_Record);
    benchmark::RegisterBenchmark("BM_ScriptCall/peer:PlainLua", BM_ScriptCall_PlainLua);
    return bench::RunBenchmarks(argc, argv);
}
