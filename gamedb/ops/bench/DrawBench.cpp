// A season's competition set-up over the sample database (S1's league season: leagues 17, 18, 20, cup 26 and the
// continental cup 3; S2's international tournament: qualifiers 36, 37, 39, 40 and the world tournament 34), and
// the continental cup draw outside the league kinds, each beside std::shuffle of lists of the same sizes (what a
// draw without rules, pots or partners would cost).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/DrawObjects.h"
#include "gamedb/ops/EntrantSelection.h"
#include "gamedb/testsupport/GameDataBuilder.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/Heap.h"
#include "sys/environment/GameEnvironment.h"

namespace {

using tmpdb::GameData;
using tmpdb::TeamKey;
using tmpdb::TeamKeyVector;

constexpr int32_t kLeagueMode = 13;
constexpr int32_t kTournamentMode = 9;
constexpr int32_t kCupMode = 11;

GameData* gSample = nullptr;  // the imported S1 and S2, filled once in main
GameData* gWork = nullptr;    // the block each iteration starts from a copy of

struct Step {
    uint16_t competition;
    uint32_t wanted;
    bool groups;
};
constexpr Step kLeagueSeason[] = {{17, 18, false}, {18, 18, false}, {20, 18, false}, {26, 16, false}, {3, 32, true}};
constexpr Step kTournament[] = {{36, 16, true}, {37, 5, true}, {39, 10, true}, {40, 10, true}, {34, 32, true}};

void SetMode(int32_t gameModeId) { sys::GetGameEnvironment()->gameModeId.store(gameModeId); }

// A fresh copy of the sample for the mode: direct indices and a stored generator state for the league season,
// mode data being made for the tournament.
void StartFrom(int32_t mode) {
    std::memcpy(static_cast<void*>(gWork), gSample, sizeof(GameData));
    tmpdb::testing::GameDataBuilder build(*gWork);
    if (mode == kLeagueMode) {
        build.UseDirectIndex();
        build.SetRandomState(13, 13, 4242);
    } else {
        build.SetDirectIndex(tmpdb::kModeDataBuilding);
    }
}

size_t RunSteps(const Step* steps, size_t count) {
    size_t entrants = 0;
    for (size_t i = 0; i < count; ++i) {
        TeamKeyVector output, fixed, excluded;
        tmpdb::SelectCompetitionEntrants(
            *gWork, tmpdb::EntrantSelection{steps[i].competition, steps[i].wanted, output, fixed, excluded});
        tmpdb::SetCompetitionEntries(*gWork, steps[i].competition, output, 1);
        if (steps[i].groups) tmpdb::RegisterSubCompetitionEntrants(*gWork, steps[i].competition, output, 1);
        entrants += output.size();
    }
    return entrants;
}

template <size_t N>
void SetUp(benchmark::State& state, int32_t mode, const Step (&steps)[N]) {
    SetMode(mode);
    size_t entrants = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartFrom(mode);
        state.ResumeTiming();
        entrants += RunSteps(steps, N);
    }
    state.SetItemsProcessed(static_cast<int64_t>(entrants));
}

// The peer: the same list sizes shuffled by std::shuffle.
template <size_t N>
void Shuffle(benchmark::State& state, const Step (&steps)[N]) {
    std::mt19937 generator(4242);
    std::vector<std::vector<uint32_t>> lists;
    for (const Step& step : steps) {
        std::vector<uint32_t> list(step.wanted);
        for (uint32_t i = 0; i < step.wanted; ++i) list[i] = 3001 + i;
        lists.push_back(list);
    }
    size_t entrants = 0;
    for (auto _ : state) {
        for (std::vector<uint32_t>& list : lists) {
            std::shuffle(list.begin(), list.end(), generator);
            benchmark::DoNotOptimize(list.data());
            entrants += list.size();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(entrants));
}

void BM_LeagueSeason_SetUp(benchmark::State& state) { SetUp(state, kLeagueMode, kLeagueSeason); }
void BM_LeagueSeason_Shuffle(benchmark::State& state) { Shuffle(state, kLeagueSeason); }
void BM_Tournament_SetUp(benchmark::State& state) { SetUp(state, kTournamentMode, kTournament); }
void BM_Tournament_Shuffle(benchmark::State& state) { Shuffle(state, kTournament); }

// The continental cup draw in the cup modes: every league's clubs selected for the partner keys, pots by
// strength, the halves and the random group order.
void BM_ContinentalDraw_Draw(benchmark::State& state) {
    SetMode(kCupMode);
    StartFrom(kCupMode);
    const tmpdb::CompetitionRecord& cup = *gWork->GetCompetition(3);
    const TeamKeyVector entrants(cup.teams.keys, cup.teams.keys + cup.teams.count);
    size_t drawn = 0;
    for (auto _ : state) {
        TeamKeyVector list = entrants;
        tmpdb::ArrangeContinentalCupDraw(*gWork, 3, list);
        benchmark::DoNotOptimize(list.data());
        drawn += list.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(drawn));
}

void BM_ContinentalDraw_Shuffle(benchmark::State& state) {
    std::mt19937 generator(4242);
    std::vector<uint32_t> list(32);
    for (uint32_t i = 0; i < 32; ++i) list[i] = 3001 + i;
    size_t drawn = 0;
    for (auto _ : state) {
        std::shuffle(list.begin(), list.end(), generator);
        benchmark::DoNotOptimize(list.data());
        drawn += list.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(drawn));
}

}  // namespace

BENCHMARK(BM_LeagueSeason_SetUp)->Name("BM_LeagueSeason/SetUp")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeagueSeason_Shuffle)->Name("BM_LeagueSeason/peer:StdShuffle")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tournament_SetUp)->Name("BM_Tournament/SetUp")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tournament_Shuffle)->Name("BM_Tournament/peer:StdShuffle")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContinentalDraw_Draw)->Name("BM_ContinentalDraw/OutsideLeagueKinds")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContinentalDraw_Shuffle)->Name("BM_ContinentalDraw/peer:StdShuffle")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    norva::heap::InitializeHeaps();
    norva::heap::RegisterGroupHeaps();
    gSample = tmpdb::CreateGameData();
    gWork = tmpdb::CreateGameData();
    std::string error;
    if (gSample == nullptr || gWork == nullptr || !tmpdb::testing::ImportSampleDatabase(*gSample, &error)) {
        std::fprintf(stderr, "draw bench: the sample database could not be imported: %s\n", error.c_str());
        norva::heap::FinalizeHeaps();
        return 1;
    }
    sys::CreateGameEnvironment();
    const int code = bench::RunBenchmarks(argc, argv);
    sys::DestroyGameEnvironment();
    tmpdb::DestroyGameData(gWork);
    tmpdb::DestroyGameData(gSample);
    norva::heap::FinalizeHeaps();
    return code;
}
