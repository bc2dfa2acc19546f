// Club career player valuation.
#include "gamedb/ops/CareerValuation.h"

#include <algorithm>
#include <cmath>

#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/ModeEvents.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

struct LeagueLevelRow {
    uint16_t teamId;
    uint8_t level;
};
// 42 rows, searched from the top.
constexpr LeagueLevelRow kLeagueLevels[] = {
    {149, 5}, {155, 5}, {147, 5}, {146, 5}, {162, 5}, {157, 5}, {152, 5}, {150, 5},
    {154, 4}, {163, 4}, {159, 4}, {153, 4}, {158, 4}, {145, 4}, {168, 4}, {167, 4},
    {148, 3}, {170, 3}, {156, 3}, {1270, 3}, {166, 3},
    {144, 2}, {164, 2}, {160, 2}, {169, 2}, {1881, 2}, {151, 2}, {165, 2}, {1278, 2},
    {171, 1}, {2370, 1}, {1880, 1}, {1882, 1}, {1735, 1}, {1274, 1}, {1734, 1}, {0, 1}, {161, 1}, {1271, 1},
    {0, 1}, {2448, 1}, {2373, 1},
};
static_assert(std::size(kLeagueLevels) == 42);
constexpr uint32_t kDefaultLeagueLevel = 1;

constexpr int32_t kStarBonus[8] = {0, 0, 0, 0, 0, 5000, 10000, 20000};
constexpr int32_t kLeagueLevelStarBonus[8] = {0, 0, 1000, 2000, 3000, 5000, 10000, 20000};

constexpr int32_t kTitleWinnerBonus = 20000;       // award kind 0
constexpr int32_t kOtherTitleBonus = 15000;        // award kinds 1-3
constexpr int32_t kListedAwardBonus = 10000;       // each listing in kinds 4, 10 and 16
constexpr int32_t kLeagueHonourBonus = 5000;       // each listing in a league's record
constexpr uint16_t kListedAwardKinds[] = {4, 10, 16};
constexpr uint32_t kSingleWinnerKinds = 4;         // kinds 0-3

constexpr uint32_t kRankedUpTo = 100;
constexpr int32_t kFreeAgentMode = 35;
constexpr uint32_t kFreeAgentRegion = 3;
constexpr uint32_t kContentmentDemandLimit = 6000;

bool IsLevelLeague(uint16_t league) { return league == 60 || league == 61 || league == 62; }

uint32_t ClampToUnit(int64_t value, int64_t low, int64_t high) {
    return static_cast<uint32_t>(std::clamp(value, low, high));
}

// The given team, or the player's club for the invalid key.
uint32_t TeamOrClub(const PlayerRecord& player, uint32_t teamKey) {
    return teamKey != kInvalidTeamKeyWord ? teamKey : player.GetTeamKey(0);
}

int64_t AwardBonus(GameData& data, const PlayerKey& key) {
    int64_t bonus = 0;
    TitleTable::Entry* titles[kSingleWinnerKinds] = {};
    bool allTitles = true;
    for (uint16_t kind = 0; kind < kSingleWinnerKinds; ++kind) {
        titles[kind] = FindAwardRecord(data, kind);
        allTitles = allTitles && titles[kind] != nullptr;
    }
    if (allTitles) {
        if (GetAwardWinner(*titles[0]) == key) bonus += kTitleWinnerBonus;
        for (uint32_t kind = 1; kind < kSingleWinnerKinds; ++kind) {
            if (GetAwardWinner(*titles[kind]) == key) bonus += kOtherTitleBonus;
        }
    }
    for (const uint16_t kind : kListedAwardKinds) {
        if (const TitleTable::Entry* record = FindAwardRecord(data, kind)) {
            bonus += static_cast<int64_t>(kListedAwardBonus) * CountAwardListings(*record, key);
        }
    }
    const uint32_t count = CompetitionCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const CompetitionRecord& competition = data.competitions[i];
        if (competition.id == kNoId16) continue;
        const bool league = (competition.decisionRule == 1 && competition.alternateId == kNoId16) ||
                            competition.decisionRule == 5;
        if (!league) continue;
        if (const TitleTable::Entry* record = FindAwardRecord(data, competition.id)) {
            bonus += static_cast<int64_t>(kLeagueHonourBonus) * CountAwardListings(*record, key);
        }
    }
    return bonus;
}

}  // namespace

uint32_t OverallRating(GameData& data, const PlayerKey& player) {
    return RatePlayerById(data, player, kRegisteredPosition, kNormalCondition);
}

int64_t ApplyRankingFactor(GameData& data, uint32_t teamKey, int64_t amount) {
    const TeamListEntry* entry = FindTeamRankingEntry(data, TeamKey::FromWord(teamKey));
    if (entry == nullptr || entry->a > static_cast<int32_t>(kRankedUpTo)) return amount;
    // 1 + (101 - rank) x 0.01 in hundredths, so that the truncation is exact.
    return amount * (201 - static_cast<int64_t>(entry->a)) / 100;
}

uint32_t GetCountryLeagueLevel(uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return kDefaultLeagueLevel;
    const uint16_t teamId = ClearIdFlags(TeamKey::FromWord(teamKey).second);
    for (const LeagueLevelRow& row : kLeagueLevels) {
        if (row.teamId == teamId) return row.level;
    }
    return kDefaultLeagueLevel;
}

uint32_t GetMaxContractYearsByAge(GameData& data, const PlayerKey& player) {
    const PlayerRecord* record = FindPlayerOf(data, player);
    const uint32_t age = record != nullptr ? record->GetPlayerAge() : 20;
    if (age >= 35) return 1;
    if (age >= 32) return 2;
    if (age >= 24) return 5;
    return 3;
}

uint32_t CalcContractYears(GameData& data, const PlayerKey& player) {
    const PlayerRecord* record = FindPlayerOf(data, player);
    if (record == nullptr) return 1;
    const uint32_t age = record->GetPlayerAge();
    if (age >= 35) return 1;
    const uint32_t contentment = GetContentment(*record);
    const int32_t band = contentment < 3000 ? 1 : contentment < 5000 ? 2 : contentment < 7000 ? 3
                         : contentment < 9000 ? 4 : 5;
    int32_t years = band + static_cast<int32_t>(DrawDatabaseRandom(data, 3)) - 1;
    const int32_t maximum = static_cast<int32_t>(GetMaxContractYearsByAge(data, player));
    years = std::clamp(years, 1, maximum);
    if (age >= 32 && years > 2) years = 2;
    return static_cast<uint32_t>(years);
}

uint32_t GetNegotiatedContractYears(GameData& data, const PlayerKey& player, bool useOneYear) {
    if (useOneYear) return 1;
    const NegotiationSlot* slot = FindNegotiationSlot(data, player);
    if (slot == nullptr) return 0;
    if (slot->offeredYears == slot->answeredYears) return slot->offeredYears;
    const uint32_t years = std::min<uint32_t>(slot->answeredYears, GetMaxContractYearsByAge(data, player));
    return years == 0 ? 1 : years;
}

int32_t CalcSalaryByLeagueLevel(GameData& data, const PlayerKey& player, uint32_t teamKey, bool skip) {
    if (skip) return 0;
    const PlayerRecord* record = FindPlayerOf(data, player);
    if (record == nullptr) return 0;
    const uint32_t team = TeamOrClub(*record, teamKey);
    const int64_t level = GetCountryLeagueLevel(team);
    const int64_t v = OverallRating(data, player);
    int64_t ratingPart = 5 * v;
    if (v > 65) ratingPart += 40 * (v - 65) * (v <= 76 ? 1 : v - 75);
    const int64_t reputation = GetReputation(*record);
    const int64_t reputationPart = reputation > 150 ? (reputation - 150) * level : 0;
    const int64_t base = ApplyRankingFactor(data, team, ratingPart + reputationPart);
    const float leagueFactor = 1.0f + static_cast<float>(level - 3) * 0.15f;
    const int64_t starBonus = kLeagueLevelStarBonus[GetStarClass(*record) & 7u];
    const float salary = leagueFactor * static_cast<float>(starBonus + base);
    return static_cast<int32_t>(ClampToUnit(static_cast<int64_t>(salary), kMinSalary, kMaxSalary));
}

int32_t CalcAnnualSalary(GameData& data, const PlayerKey& player, uint32_t teamKey, bool skip, bool passThrough) {
    static_cast<void>(passThrough);
    if (skip) return 0;
    const PlayerRecord* record = FindPlayerOf(data, player);
    if (record == nullptr) return 0;
    const uint32_t team = TeamOrClub(*record, teamKey);
    if (IsLevelLeague(FindCompetitionBySpecialKind(data, team, 0))) {
        return CalcSalaryByLeagueLevel(data, player, team, false);
    }
    const uint16_t nationality = GetPlayerNationality(*record);
    if (modeenv::GameModeId() == kFreeAgentMode && nationality != 0 && nationality != 0xFFFF) {
        const uint32_t region = GetCountryRegionCode(*data.GetCountry(nationality));
        const uint32_t state = GetTransferState(*record);
        if (state == kStateWaiting || ((state == kStateReleased || state == kStateSigned) && region == kFreeAgentRegion)) {
            return CalcSalaryByLeagueLevel(data, player, team, false);
        }
    }
    const int64_t v = OverallRating(data, player);
    int64_t ratingPart = 10 * v;
    if (v > 70) ratingPart += 700 * (v - 70);
    const int64_t reputationPart = 7 * static_cast<int64_t>(GetReputation(*record));
    const int64_t base = ApplyRankingFactor(data, team, ratingPart + reputationPart);
    const int64_t salary = AwardBonus(data, player) + kStarBonus[GetStarClass(*record) & 7u] + base;
    return static_cast<int32_t>(ClampToUnit(salary, kMinSalary, kMaxSalary));
}

int32_t CalcSalaryDemand(GameData& data, const PlayerKey& player) {
    const int32_t salary = CalcAnnualSalary(data, player, kInvalidTeamKeyWord, false, false);
    const PlayerRecord* record = FindPlayerOf(data, player);
    if (record == nullptr) return salary;
    const uint32_t contentment = GetContentment(*record);
    if (contentment >= kContentmentDemandLimit) return salary;
    // s x (1 + (6,000 - contentment) / 13,000), in whole units.
    return static_cast<int32_t>(static_cast<int64_t>(salary) * (13000 + kContentmentDemandLimit - contentment) / 13000);
}

int32_t CalcTransferFee(GameData& data, const PlayerKey& player, uint32_t teamKey, int32_t base, bool halve,
                        bool randomise) {
    static_cast<void>(teamKey);
    const PlayerRecord* record = FindPlayerOf(data, player);
    int64_t fee = 0;
    if (record != nullptr) {
        const int64_t amount = base != 0 ? base : GetSalary(*record);
        // (reputation x 0.0005 + 2.5) x base, in ten-thousandths so that the truncation is exact.
        fee = (5 * static_cast<int64_t>(GetReputation(*record)) + 25000) * amount / 10000;
        if (randomise) {
            const int64_t r = DrawDatabaseRandom(data, 40);
            const int64_t change = fee * r / 100;
            fee = r > 20 ? fee + change : fee - change;
        }
    }
    int32_t clamped = static_cast<int32_t>(ClampToUnit(fee, kMinTransferFee, kMaxTransferFee));
    if (halve) clamped /= 2;
    return clamped;
}

int32_t GetReleaseCompensation(GameData& data, const PlayerKey& player) {
    const PlayerRecord* record = FindPlayerOf(data, player);
    if (record == nullptr) return 0;
    const int32_t salary = GetSalary(*record);
    const uint32_t years = GetContractYearsLeft(*record);
    if (salary <= 0 || years == 0) return 0;
    return static_cast<int32_t>(years) * (salary / 10);
}

bool IsContractExpiring(GameData& data, const PlayerKey& player) {
    const PlayerRecord* record = FindPlayerOf(data, player);
    if (record == nullptr || GetTransferState(*record) == kStateSigned) return false;
    const uint32_t renewalDay = GetModeEventDay(data, kRenewalEvent);
    return data.calendar.currentDay >= renewalDay && GetContractYearsLeft(*record) <= 1;
}

int32_t ApproachOfferValue(GameData& data, int32_t target, int32_t current, const PlayerKey& player, bool downward) {
    static_cast<void>(player);
    const int64_t gap = downward ? static_cast<int64_t>(current) - target : static_cast<int64_t>(target) - current;
    if (gap <= 0) return current;
    const int64_t step = static_cast<int64_t>(DrawDatabaseRandom(data, 50)) * (gap / 100);
    return static_cast<int32_t>(downward ? current - step : current + step);
}

int32_t ApproachOfferValueUnlessSkipped(GameData& data, int32_t target, int32_t current, const PlayerKey& player,
                                        bool downward, bool skip) {
    return skip ? 0 : ApproachOfferValue(data, target, current, player, downward);
}

}  // namespace tmpdb
