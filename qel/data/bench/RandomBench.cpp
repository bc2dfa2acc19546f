// The process-wide random source drawn from one and from eight threads at once, beside a std::minstd_rand shared
// behind a std::mutex, the plain way to share one generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <random>

#include "bench/Bench.h"
#include "qel/data/Geometry.h"

namespace {

std::mutex peerLock;
std::minstd_rand peerGenerator;  // guarded by peerLock

void BM_GlobalRandom(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qel::NextGlobalRandom());
    state.SetItemsProcessed(state.iterations());
}

void BM_MutexMinstd(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t value;
        {
            const std::lock_guard<std::mutex> hold(peerLock);
            value = static_cast<uint32_t>(peerGenerator());
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    for (const int threads : {1, 8}) {
        benchmark::RegisterBenchmark("BM_NextGlobalRandom/NextGlobalRandom", BM_GlobalRandom)->Threads(threads);
        benchmark::RegisterBenchmark("BM_NextGlobalRandom/peer:MutexMinstdRand", BM_MutexMinstd)->Threads(threads);
    }
    return bench::RunBenchmarks(argc, argv);
}
