// The draw lists' two costly queries over 850 teams: the strength sort as described (every comparison rates both
// teams) and as built (each team rated once per call), beside std::sort over strengths computed once; and
// FindRegionOfTeam for every team beside lookups in an std::unordered_map index of team id -> region.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/Bench.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/Heap.h"

namespace {

using tmpdb::GameData;
using tmpdb::TeamKey;

constexpr uint32_t kTeams = 850;
constexpr uint32_t kMembers = 23;
constexpr uint32_t kRegions = 55;  // FindRegionOfTeam searches region codes 0-54
constexpr uint16_t kFirstTeamId = 100;

GameData* gData = nullptr;  // filled once in main
std::vector<TeamKey> gTeams;

// 850 clubs of 23 players whose abilities centre on a per-team level, so strengths spread over the whole range
// with many ties; each team id sits in one region list. Fixed seed.
void FillTeams() {
    std::mt19937 random(27);
    gData->Reset();
    uint32_t playerIndex = 0;
    for (uint32_t t = 0; t < kTeams; ++t) {
        const TeamKey key{0, static_cast<uint16_t>(kFirstTeamId + t)};
        tmpdb::TeamRecord& team = *gData->AddTeam(key.ToWord());
        const uint32_t level = 45 + random() % 45;
        for (uint32_t n = 0; n < kMembers; ++n) {
            tmpdb::PlayerRecord& player = gData->players[playerIndex];
            player.Reset();
            player.SetKey({0, ++playerIndex});
            for (uint32_t field = 14; field <= 35; ++field) player.SetPackedField(field, level + random() % 10);
            player.SetPackedField(tmpdb::kFieldPosition, n % 13);
            team.SetMember(n, player.GetKey());
        }
        team.SetMemberCount(kMembers);
        gTeams.push_back(key);
        const uint32_t region = random() % kRegions;
        const uint32_t count = gData->entryIndex.GetEntryCount(region);
        gData->entryIndex.SetEntry(region, count, key.second);
        gData->entryIndex.SetEntryCount(region, count + 1);
    }
    gData->playerCount = playerIndex;
}

uint8_t Strength(TeamKey key) {
    return tmpdb::RateTeam(*gData, key.ToWord(), tmpdb::kTeamStrengthOverall, tmpdb::kRoundHalfUp);
}

// The exchange sort as described: both strengths computed afresh at every comparison.
void SortAsSpecified(std::vector<TeamKey>& teams) {
    for (size_t i = 0; i < teams.size(); ++i) {
        for (size_t j = i + 1; j < teams.size(); ++j) {
            if (Strength(teams[i]) < Strength(teams[j])) std::swap(teams[i], teams[j]);
        }
    }
}

// The peer: every strength once, then std::sort (not stable: equal strengths may come out in another order).
void SortPrecomputed(std::vector<TeamKey>& teams) {
    std::vector<std::pair<uint8_t, TeamKey>> rated;
    rated.reserve(teams.size());
    for (const TeamKey key : teams) rated.emplace_back(Strength(key), key);
    std::sort(rated.begin(), rated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < teams.size(); ++i) teams[i] = rated[i].second;
}

void BM_SortTeamsByStrengthDesc850_AsSpecified(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<TeamKey> teams = gTeams;
        SortAsSpecified(teams);
        benchmark::DoNotOptimize(teams.data());
    }
    state.SetItemsProcessed(state.iterations() * kTeams);
}

void BM_SortTeamsByStrengthDesc850_CachedPerCall(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<TeamKey> teams = gTeams;
        tmpdb::SortTeamsByStrengthDesc(*gData, teams);
        benchmark::DoNotOptimize(teams.data());
    }
    state.SetItemsProcessed(state.iterations() * kTeams);
}

void BM_SortTeamsByStrengthDesc850_Peer(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<TeamKey> teams = gTeams;
        SortPrecomputed(teams);
        benchmark::DoNotOptimize(teams.data());
    }
    state.SetItemsProcessed(state.iterations() * kTeams);
}

void BM_FindRegionOfAllTeams_FindRegionOfTeam(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t total = 0;
        for (const TeamKey key : gTeams) total += tmpdb::FindRegionOfTeam(*gData, key.ToWord());
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kTeams);
}

std::unordered_map<uint16_t, uint32_t> BuildRegionIndex() {
    std::unordered_map<uint16_t, uint32_t> index;
    for (uint32_t region = kRegions; region-- > 0;) {  // the lowest region wins, as in the search
        for (uint32_t i = 0; i < gData->entryIndex.GetEntryCount(region); ++i) index[gData->entryIndex.GetEntry(region, i)] = region;
    }
    return index;
}

uint32_t LookUp(const std::unordered_map<uint16_t, uint32_t>& index, TeamKey key) {
    const auto found = index.find(key.second);
    return found != index.end() ? found->second : 60;
}

void BM_FindRegionOfAllTeams_Peer(benchmark::State& state) {
    const std::unordered_map<uint16_t, uint32_t> index = BuildRegionIndex();
    for (auto _ : state) {
        uint32_t total = 0;
        for (const TeamKey key : gTeams) total += LookUp(index, key);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kTeams);
}

// The contenders must agree before their times mean anything: the two exchange sorts give the same order, and
// the peer the same strengths in the same (descending) sequence.
bool SameResults() {
    std::vector<TeamKey> specified = gTeams;
    SortAsSpecified(specified);
    std::vector<TeamKey> cached = gTeams;
    tmpdb::SortTeamsByStrengthDesc(*gData, cached);
    std::vector<TeamKey> peer = gTeams;
    SortPrecomputed(peer);
    if (specified != cached) {
        std::fprintf(stderr, "the strength sorts disagree\n");
        return false;
    }
    for (size_t i = 0; i < peer.size(); ++i) {
        if (Strength(peer[i]) != Strength(cached[i])) {
            std::fprintf(stderr, "the peer's strengths disagree at %zu\n", i);
            return false;
        }
    }
    const std::unordered_map<uint16_t, uint32_t> index = BuildRegionIndex();
    for (const TeamKey key : gTeams) {
        if (tmpdb::FindRegionOfTeam(*gData, key.ToWord()) != LookUp(index, key)) {
            std::fprintf(stderr, "team %u: the region lookups disagree\n", key.second);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    norva::heap::InitializeHeaps();
    norva::heap::RegisterGroupHeaps();
    gData = tmpdb::CreateGameData();
    if (gData == nullptr) return 1;
    FillTeams();
    int result = 1;
    if (SameResults()) {
        benchmark::RegisterBenchmark("BM_SortTeamsByStrengthDesc850/AsSpecified",
                                     BM_SortTeamsByStrengthDesc850_AsSpecified)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SortTeamsByStrengthDesc850/CachedPerCall",
                                     BM_SortTeamsByStrengthDesc850_CachedPerCall)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SortTeamsByStrengthDesc850/peer:StdSortPrecomputed",
                                     BM_SortTeamsByStrengthDesc850_Peer)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_FindRegionOfAllTeams/FindRegionOfTeam", BM_FindRegionOfAllTeams_FindRegionOfTeam);
        benchmark::RegisterBenchmark("BM_FindRegionOfAllTeams/peer:StdUnorderedMap", BM_FindRegionOfAllTeams_Peer);
        result = bench::RunBenchmarks(argc, argv);
    }
    tmpdb::DestroyGameData(gData);
    norva::heap::FinalizeHeaps();
    return result;
}
