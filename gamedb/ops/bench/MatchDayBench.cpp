// The match-day preparation of a day of 40 fixtures (80 line-ups), the all-pattern line-up selection of the same
// 80 teams, and the ranking of the 32 candidates of one pick: our insertion sort with the tolerance comparison
// beside std::stable_sort over rating keys computed beforehand (which a non-transitive comparison would not allow).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/Bench.h"
#include "gamedb/ops/Lineup.h"
#include "gamedb/ops/MatchDay.h"
#include "gamedb/work/Counts.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/Heap.h"
#include "sys/environment/GameEnvironment.h"

namespace {

using tmpdb::GameData;

constexpr uint32_t kFixtures = 40;
constexpr uint32_t kTeams = 2 * kFixtures;
constexpr uint32_t kSquad = 23;
constexpr int32_t kLeagueMode = 13;

GameData* gData = nullptr;  // filled once in main

// 80 clubs of 23 players on their formation's positions, with abilities spread by a fixed generator, paired into
// the 40 fixtures of day 0 of league 17.
void FillDay() {
    tmpdb::CompetitionRecord& league = gData->competitions[0];
    league.Reset();
    league.id = 17;
    league.kind = 9;
    league.decisionRule = 1;
    league.ruleA = 18;
    gData->competitionCount = 1;
    gData->calendar.currentDay = 0;
    gData->calendar.dayCount = 300;
    uint32_t seed = 12345;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    constexpr uint32_t kFormation[11] = {0, 1, 2, 2, 3, 4, 6, 7, 8, 9, 10};
    uint32_t playerId = 1;
    for (uint32_t t = 0; t < kTeams; ++t) {
        const tmpdb::TeamKey key{0, static_cast<uint16_t>(5001 + t)};
        tmpdb::TeamRecord* team = gData->AddTeam(key.ToWord());
        if (team == nullptr) return;
        team->SetUserSlot(tmpdb::kNoUserSlot);
        for (uint32_t s = 0; s < 11; ++s) team->SetFormationSlot(0, s, kFormation[s]);
        for (uint32_t m = 0; m < kSquad; ++m) {
            tmpdb::PlayerRecord player;
            player.Reset();
            player.SetKey({0, playerId++});
            player.SetTeamKey(0, key.ToWord());
            player.SetTeamKey(1, tmpdb::kInvalidTeamKeyWord);
            player.SetPackedField(tmpdb::kFieldPosition, kFormation[m % 11]);
            player.SetPackedField(tmpdb::PositionFieldIdOf(kFormation[m % 11]), 2);
            player.SetPackedField(tmpdb::PositionFieldIdOf(next() % 13), 1);
            for (uint32_t field = 14; field <= 35; ++field) player.SetPackedField(field, 55 + next() % 35);
            player.SetPackedField(tmpdb::kFieldCondition, next() % 5);
            gData->InsertPlayer(player);
            team = gData->FindTeam(key.ToWord());
            team->SetMember(m, player.GetKey());
            team->SetMemberCount(m + 1);
        }
    }
    tmpdb::CalendarDay& day = gData->calendar.days[0];
    for (uint32_t f = 0; f < kFixtures; ++f) {
        tmpdb::FixtureRecord* fixture = gData->AllocateFixture();
        if (fixture == nullptr) return;
        fixture->competitionId = 17;
        fixture->homeTeam = {0, static_cast<uint16_t>(5001 + 2 * f)};
        fixture->awayTeam = {0, static_cast<uint16_t>(5002 + 2 * f)};
        fixture->value68 = 0;
        day.fixtureIds[day.count++] = fixture->fixtureId;
    }
}

void BM_PrepareMatchDay(benchmark::State& state) {
    tmpdb::MatchSetup setup{};
    for (auto _ : state) {
        tmpdb::PrepareMatchDay(*gData, setup);
        benchmark::DoNotOptimize(setup);
    }
    state.SetItemsProcessed(state.iterations() * kTeams);  // per line-up
}

void BM_AllPatternLineups(benchmark::State& state) {
    tmpdb::LineupOptions options{};
    options.AllPatterns = 1;
    options.SelectionKind = tmpdb::kSelectFresh;
    options.SquadSize = 18;
    std::fill(std::begin(options.FixedMembers), std::end(options.FixedMembers), tmpdb::kNoMember);
    for (auto _ : state) {
        for (uint32_t t = 0; t < kTeams; ++t) {
            tmpdb::TeamRecord* team = gData->FindTeam(tmpdb::TeamKey{0, static_cast<uint16_t>(5001 + t)}.ToWord());
            tmpdb::ApplyAutoLineup(*gData, *team, options, tmpdb::kNoId16);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTeams);
}

// The candidates of the goalkeeper pick of the first team: every member, with the fresh selection's criteria.
std::vector<tmpdb::LineupCandidate> PickCandidates() {
    const tmpdb::TeamRecord& team = *gData->FindTeam(tmpdb::TeamKey{0, 5001}.ToWord());
    std::vector<tmpdb::LineupCandidate> candidates(tmpdb::kLineupMemberCount);
    for (uint32_t j = 0; j < tmpdb::kLineupMemberCount; ++j) {
        tmpdb::LineupCandidate& candidate = candidates[j];
        candidate.Reset();
        if (j >= tmpdb::MemberCountOf(team)) continue;
        const tmpdb::PlayerKey key = team.GetMember(j);
        const tmpdb::PlayerRecord& player = *gData->GetPlayer(key.first, key.id);
        candidate.PlayerId = key.id;
        candidate.Eligible = 1;
        candidate.MemberIndex = static_cast<int32_t>(j);
        for (uint32_t n = 0; n < tmpdb::kLineupCriterionCount; ++n) {
            const int32_t kind = tmpdb::GetLineupCriterion(tmpdb::kSelectFresh, n);
            if (kind >= tmpdb::kLineupCriterionEnd) break;
            candidate.Kinds[n] = kind;
            candidate.Values[n] = static_cast<int16_t>(tmpdb::EvaluateLineupCriterion(player, kind, 9));
        }
    }
    return candidates;
}

void BM_RankCandidates_InsertionSort(benchmark::State& state) {
    const std::vector<tmpdb::LineupCandidate> source = PickCandidates();
    tmpdb::LineupCandidate candidates[tmpdb::kLineupMemberCount];
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), candidates);
        tmpdb::SortLineupCandidates(candidates);
        benchmark::DoNotOptimize(candidates[0].MemberIndex);
    }
    state.SetItemsProcessed(state.iterations());
}

// The peer: one 64-bit key per candidate (presence, eligibility, flag, then the criteria, larger first), built
// before the timing, sorted stably. It ignores the tolerances, which is what makes it a strict order.
void BM_RankCandidates_StableSortKeys(benchmark::State& state) {
    const std::vector<tmpdb::LineupCandidate> source = PickCandidates();
    struct Keyed {
        uint64_t key;
        int32_t member;
    };
    std::vector<Keyed> keyed;
    for (const tmpdb::LineupCandidate& c : source) {
        uint64_t key = c.PlayerId != 0 ? 1 : 0;
        key = (key << 1) | c.Eligible;
        key = (key << 1) | (c.Flag == tmpdb::kMemberLastResort ? 0 : 1);
        for (uint32_t n = 0; n < 3; ++n) key = (key << 16) | static_cast<uint16_t>(c.Values[n] + 1);
        keyed.push_back({key, c.MemberIndex});
    }
    std::vector<Keyed> work(keyed.size());
    for (auto _ : state) {
        std::copy(keyed.begin(), keyed.end(), work.begin());
        std::stable_sort(work.begin(), work.end(), [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
        benchmark::DoNotOptimize(work[0].member);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    norva::heap::InitializeHeaps();
    norva::heap::RegisterGroupHeaps();
    sys::CreateGameEnvironment();
    if (sys::GameEnvironment* environment = sys::GetGameEnvironment()) environment->gameModeId.store(kLeagueMode);
    gData = tmpdb::CreateGameData();
    if (gData == nullptr) return 1;
    FillDay();
    benchmark::RegisterBenchmark("BM_PrepareMatchDay", BM_PrepareMatchDay);
    benchmark::RegisterBenchmark("BM_AllPatternLineups", BM_AllPatternLineups);
    benchmark::RegisterBenchmark("BM_RankCandidates/InsertionSort", BM_RankCandidates_InsertionSort);
    benchmark::RegisterBenchmark("BM_RankCandidates/peer:StdStableSortKeys", BM_RankCandidates_StableSortKeys);
    const int result = bench::RunBenchmarks(argc, argv);
    tmpdb::DestroyGameData(gData);
    sys::DestroyGameEnvironment();
    norva::heap::FinalizeHeaps();
    return result;
}
