// The two economy queries that walk every player: the national squad candidates of a country over 25,000 players
// (our hash sets beside the plain list scans the membership tests describe and beside absl::flat_hash_set, all with
// the same output), and the recommended signings of the user's club over the same players.
#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "bench/Bench.h"
#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/ClubMoney.h"
#include "gamedb/ops/NationalSquads.h"
#include "gamedb/ops/NationalSquadsImpl.h"
#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/Heap.h"
#include "sys/environment/GameEnvironment.h"

namespace {

using tmpdb::GameData;
using tmpdb::PlayerKey;
using tmpdb::PlayerKeyList;

constexpr uint32_t kPlayers = 25000;
constexpr uint32_t kTeams = 850;
constexpr uint32_t kMembers = 23;
constexpr uint16_t kNation = 5;
constexpr uint32_t kCountries = 10;
constexpr uint16_t kFirstTeamId = 100;
constexpr int32_t kClubCareerMode = 14;
constexpr uint32_t kFormation[] = {0, 1, 2, 2, 3, 5, 6, 7, 8, 10, 11};

GameData* gData = nullptr;  // filled once in main
std::vector<PlayerKey> gFixed;

// The membership the described scans make: a list searched from the front.
template <class T>
struct ListScanSet {
    std::vector<T> items;
    void insert(const T& value) { items.push_back(value); }
    bool contains(const T& value) const { return std::find(items.begin(), items.end(), value) != items.end(); }
};

using ListKeys = ListScanSet<PlayerKey>;
using ListIds = ListScanSet<uint32_t>;
// absl's own hash, as its tables expect well-mixed bits (the identity hash of std::hash would starve them).
struct AbslPlayerKeyHash {
    size_t operator()(const PlayerKey& key) const {
        return absl::Hash<std::pair<uint32_t, uint32_t>>()({key.first & 0xFFFFu, key.id});
    }
};
using AbslKeys = absl::flat_hash_set<PlayerKey, AbslPlayerKeyHash>;
using AbslIds = absl::flat_hash_set<uint32_t>;

// 25,000 players of ten nationalities (one in ten of country 5), 850 clubs of 23 (the rest without a club), a
// national team of country 5 with 23 members, and the user's club with a salary bill and funds. Fixed seed.
void Fill() {
    std::mt19937 random(30);
    gData->Reset();
    for (uint32_t p = 0; p < kPlayers; ++p) {
        tmpdb::PlayerRecord& player = gData->players[p];
        player.Reset();
        player.SetKey({0, p + 1});
        player.SetTeamKey(0, tmpdb::kInvalidTeamKeyWord);
        player.SetTeamKey(1, tmpdb::kInvalidTeamKeyWord);
        const uint32_t position = random() % 13;
        player.SetPackedField(tmpdb::kFieldPosition, position);
        player.SetPackedField(tmpdb::PositionFieldIdOf(position), 2);
        for (uint32_t field = 14; field <= 35; ++field) player.SetPackedField(field, 45 + random() % 50);
        player.SetPackedField(tmpdb::kFieldAge, 18 + random() % 17);
        tmpdb::SetPlayerNationality(player, static_cast<uint16_t>(1 + random() % kCountries));
        tmpdb::SetSalary(player, static_cast<int32_t>(1000 + random() % 50000));
        tmpdb::WriteContentment(player, random() % 10001);
        if (random() % 4 == 0) tmpdb::SetTransferState(player, tmpdb::kStateReleased);
    }
    gData->playerCount = kPlayers;
    for (uint32_t t = 0; t < kTeams; ++t) {
        tmpdb::TeamRecord& team = *gData->AddTeam(tmpdb::TeamKey{0, static_cast<uint16_t>(kFirstTeamId + t)}.ToWord());
        team.SetUserSlot(t == 0 ? 0 : tmpdb::kNoUserSlot);
        for (uint32_t s = 0; s < std::size(kFormation); ++s) team.SetFormationSlot(0, s, kFormation[s]);
        for (uint32_t m = 0; m < kMembers; ++m) {
            tmpdb::PlayerRecord& player = gData->players[t * kMembers + m];
            team.SetMember(m, player.GetKey());
            player.SetTeamKey(0, team.GetKeyWord());
            tmpdb::SetTransferState(player, 0);
        }
        team.SetMemberCount(kMembers);
    }
    tmpdb::TeamRecord& national = *gData->AddTeam(tmpdb::TeamKey{0, 4000}.ToWord());
    national.SetTeamKind(1);
    national.SetTeamValue9(kNation);
    uint32_t members = 0;
    for (uint32_t p = 0; p < kPlayers && members < kMembers; ++p) {
        tmpdb::PlayerRecord& player = gData->players[p];
        if (tmpdb::GetPlayerNationality(player) != kNation) continue;
        national.SetMember(members++, player.GetKey());
        gFixed.push_back(player.GetKey());
    }
    national.SetMemberCount(members);
    gData->modeDataState = tmpdb::kModeDataBuilding;
    tmpdb::GetClubAccounts(*gData).funds = 20000000;
}

template <class KeySet, class IdSet>
void BM_SquadCandidates(benchmark::State& state) {
    for (auto _ : state) {
        PlayerKeyList out;
        tmpdb::impl::CollectNationalSquadCandidatesWith<KeySet, IdSet>(*gData, out, kNation, gFixed, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPlayers);
}

void BM_SquadCandidates_Ours(benchmark::State& state) {
    for (auto _ : state) {
        PlayerKeyList out;
        tmpdb::CollectNationalSquadCandidates(*gData, out, kNation, gFixed, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPlayers);
}

void BM_RecommendedSignings(benchmark::State& state) {
    size_t found = 0;
    for (auto _ : state) {
        PlayerKeyList out;
        tmpdb::CollectRecommendedSignings(*gData, out);
        found = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["signings"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * kPlayers);
}

// The three membership forms give the same list.
bool SameOutput() {
    PlayerKeyList ours;
    PlayerKeyList scans;
    PlayerKeyList absl;
    tmpdb::CollectNationalSquadCandidates(*gData, ours, kNation, gFixed, false);
    tmpdb::impl::CollectNationalSquadCandidatesWith<ListKeys, ListIds>(*gData, scans, kNation, gFixed, false);
    tmpdb::impl::CollectNationalSquadCandidatesWith<AbslKeys, AbslIds>(*gData, absl, kNation, gFixed, false);
    std::printf("squad candidates: %zu\n", ours.size());
    return ours == scans && ours == absl && !ours.empty();
}

}  // namespace

int main(int argc, char** argv) {
    norva::heap::InitializeHeaps();
    norva::heap::RegisterGroupHeaps();
    sys::GameEnvironment* environment = sys::CreateGameEnvironment();
    if (environment != nullptr) environment->gameModeId.store(kClubCareerMode);
    gData = tmpdb::CreateGameData();
    if (gData == nullptr) {
        std::fprintf(stderr, "no memory for the game data\n");
        return 1;
    }
    Fill();
    if (!SameOutput()) {
        std::fprintf(stderr, "the membership forms disagree\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_SquadCandidates/HashSets", BM_SquadCandidates_Ours);
    benchmark::RegisterBenchmark("BM_SquadCandidates/peer:ListScans", BM_SquadCandidates<ListKeys, ListIds>);
    benchmark::RegisterBenchmark("BM_SquadCandidates/peer:AbslFlatHashSet", BM_SquadCandidates<AbslKeys, AbslIds>);
    benchmark::RegisterBenchmark("BM_RecommendedSignings", BM_RecommendedSignings)->Unit(benchmark::kMillisecond);
    const int result = bench::RunBenchmarks(argc, argv);
    tmpdb::DestroyGameData(gData);
    sys::DestroyGameEnvironment();
    return result;
}
