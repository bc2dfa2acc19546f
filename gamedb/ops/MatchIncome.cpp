// Match income, tie prizes and a player's season sums.
#include "gamedb/ops/MatchIncome.h"

#include <algorithm>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/MatchConditions.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr int32_t kFreeAgentMode = 35;
constexpr uint16_t kLowerLeague = 49;
constexpr uint32_t kStrengthFloor = 61;
constexpr uint32_t kStrengthBase = 60;
constexpr uint32_t kGatePerPoint = 2700;
constexpr uint32_t kKnockoutKind = 3;
constexpr uint32_t kFurtherFormatKind = 4;
constexpr uint32_t kNoStage = 51;
constexpr uint32_t kFirstCupRound = 42;

struct TiePrize {
    uint16_t competition;
    uint32_t round;
    int32_t prize;
};
constexpr TiePrize kTiePrizesMode35[] = {
    {16, 49, 5000}, {16, 48, 2500}, {16, 47, 1200}, {16, 42, 500}, {15, 51, 400},
    {1, 49, 0}, {1, 48, 0}, {1, 47, 0}, {1, 42, 0},
    {75, 49, 0}, {75, 48, 0}, {75, 47, 0}, {75, 43, 0}, {75, 42, 0}, {75, 49, 0},
    {64, 49, 0}, {64, 48, 0}, {64, 47, 0}, {64, 42, 0},
    {63, 51, 0},
    {65, 49, 0}, {65, 48, 0}, {65, 42, 0},
};
static_assert(std::size(kTiePrizesMode35) == 23);
constexpr TiePrize kTiePrizes[] = {
    {4, 49, 20000}, {4, 48, 10000}, {4, 47, 5000}, {4, 42, 2000}, {3, 51, 1500},
    {6, 49, 6000}, {6, 48, 4000}, {6, 47, 3000}, {6, 43, 2000}, {6, 42, 1500}, {5, 51, 1000},
    {10, 49, 20000}, {10, 48, 10000}, {10, 47, 5000}, {10, 42, 2000}, {9, 51, 1500},
    {13, 49, 6000}, {13, 48, 4000}, {13, 47, 3000}, {13, 42, 2000}, {12, 51, 1500}, {11, 51, 1000},
    {16, 49, 20000}, {16, 48, 10000}, {16, 47, 5000}, {16, 42, 2000}, {15, 51, 1500},
    {1, 49, 0}, {7, 49, 0}, {14, 49, 0},
};
static_assert(std::size(kTiePrizes) == 30);

int32_t KnockoutFallback(uint32_t round) {
    switch (round) {
    case 42: return 200;
    case 43: return 500;
    case 47: return 1000;
    case 48: return 2000;
    case 49: return 3000;
    default: return 0;
    }
}

uint32_t CompetitionFactor(GameData& data, uint16_t competitionId) {
    if (IsLeagueId(competitionId)) return competitionId == kLowerLeague || competitionId == 61 ? 1 : 2;
    if (competitionId == kLowerLeague) return 1;
    const CompetitionRecord& competition = *data.GetCompetition(competitionId);
    switch (static_cast<int32_t>(competition.kind)) {
    case 1: return 2;
    case 3:
    case 6: return 4;
    case 8: return modeenv::GameModeId() == kFreeAgentMode ? 2 : 5;
    case 2:
    case 4:
    case 5:
    case 7: return 5;
    default:
        return competition.alternateId == kNoId16 && competition.decisionRule == kKnockoutKind ? 3 : 1;
    }
}

}  // namespace

uint32_t CalcHomeGateIncome(GameData& data, uint16_t fixtureId, uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) teamKey = GetFirstUserTeam(data);
    if (teamKey == kInvalidTeamKeyWord) return 0;
    const FixtureRecord* fixture = fixtureId != kNoId16 ? data.FindFixture(fixtureId) : nullptr;
    if (fixture == nullptr || fixture->homeTeam.ToWord() != teamKey) return 0;
    if (IsNeutralVenueFixture(data, fixtureId)) return 0;
    const uint32_t strength = std::max<uint32_t>(RateTeam(data, teamKey, kTeamStrengthOverall, kRoundHalfUp), kStrengthFloor);
    uint32_t income = CompetitionFactor(data, fixture->competitionId) * (strength - kStrengthBase) * kGatePerPoint / 10;
    if (modeenv::GameModeId() == kFreeAgentMode) income /= 2;
    return income;
}

int32_t CalcAverageHomeGateIncome(GameData& data, uint32_t teamKey) {
    int64_t sum = 0;
    int64_t count = 0;
    const uint32_t days = DayCountOf(data.calendar);
    for (uint32_t day = 0; day < days; ++day) {
        const CalendarDay& listed = data.calendar.days[day];
        const uint32_t fixtures = FixtureCountOf(listed);
        for (uint32_t i = 0; i < fixtures; ++i) {
            const uint16_t id = listed.fixtureIds[i];
            const FixtureRecord* fixture = id != kNoId16 ? data.FindFixture(id) : nullptr;
            if (fixture == nullptr || fixture->homeTeam.ToWord() != teamKey) continue;
            const uint16_t competition = fixture->competitionId;
            if (!IsLeagueId(data, competition, false) && competition != kLowerLeague) continue;
            sum += CalcHomeGateIncome(data, id, teamKey);
            ++count;
        }
    }
    return count == 0 ? 0 : static_cast<int32_t>(sum / count);
}

int32_t GetTieWinPrize(GameData& data, uint16_t fixtureId) {
    const FixtureRecord* fixture = fixtureId != kNoId16 ? data.FindFixture(fixtureId) : nullptr;
    if (fixture == nullptr) return 0;
    const TeamRecord* home = fixture->homeTeam == kInvalidTeamKey ? nullptr : data.FindTeam(fixture->homeTeam.ToWord());
    if (home == nullptr || home->GetTeamKind() != 0) return 0;
    const uint32_t user = GetFirstUserTeam(data);
    if (user == kInvalidTeamKeyWord || GetFixtureTieResultForTeam(data, fixtureId, user) != kTieThrough) return 0;
    if (fixture->kind == kFixtureFirstLeg) return 0;
    const uint16_t competition = GetCompetitionAltId(data, fixture->competitionId);
    const uint32_t round = fixture->value68 < kFirstCupRound ? kNoStage : fixture->value68;
    if (IsLeagueId(competition) || competition == kLowerLeague || competition == 56 || competition == 57 ||
        competition == 58) {
        return 0;
    }
    if (modeenv::GameModeId() == kFreeAgentMode) {
        for (const TiePrize& row : kTiePrizesMode35) {
            if (row.competition == competition && row.round == round) return row.prize;
        }
        return 0;
    }
    for (const TiePrize& row : kTiePrizes) {
        if (row.competition == competition && row.round == round) {
            if (row.prize != 0) return row.prize;
            break;
        }
    }
    return data.GetCompetition(competition)->decisionRule == kKnockoutKind ? KnockoutFallback(round) : 0;
}

uint32_t SumPlayerCompetitionValues(GameData& data, const PlayerKey& key, int32_t valueKind, int32_t scope) {
    if (key == kInvalidPlayerKey) return 0;
    const PlayerRecord* player = data.FindPlayer(key.first, key.id);
    if (player == nullptr) return 0;
    uint64_t sum = 0;
    uint64_t count = 0;
    int32_t counted[kCompetitionCapacity];
    uint32_t countedRegions = 0;
    const uint32_t competitions = CompetitionCountOf(data);
    for (uint32_t i = 0; i < competitions; ++i) {
        const CompetitionRecord& competition = data.competitions[i];
        if (competition.id == kNoId16) continue;
        if (scope != 3 && competition.teamType == 0 && competition.decisionRule == kFurtherFormatKind) continue;
        if (scope == 1 && competition.teamType == 0) continue;
        if (scope == 0 && competition.teamType == 1) continue;
        if (FindPlayerCompetitionSlot(*player, competition.id) == nullptr) continue;
        const int32_t region = static_cast<int32_t>(competition.kind);
        if (std::find(counted, counted + countedRegions, region) != counted + countedRegions) continue;
        counted[countedRegions++] = region;
        sum += SumTeamEntryValues(data, key, competition.id, static_cast<uint32_t>(valueKind));
        if (valueKind == 5) count += SumTeamEntryValues(data, key, competition.id, 4);
    }
    if (valueKind == 5) return count == 0 ? 0 : static_cast<uint32_t>(sum / count);
    return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
}

}  // namespace tmpdb
