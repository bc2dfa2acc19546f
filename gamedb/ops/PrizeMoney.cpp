// Ranking scores and prize money.
//
// Sections: tables | entry and result by region | league and cup prize money | season and title scores.
#include "gamedb/ops/PrizeMoney.h"

#include <array>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

// ---- tables ----

using PositionTable = std::array<int32_t, kPositionTableSize>;

constexpr PositionTable kPrize49 = {0,    20000, 15000, 12000, 10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000,
                                    2000, 1500,  1000,  900,   800,   700,  600,  600,  600,  600,  600};
constexpr PositionTable kPrize60 = {0, 20000, 10000, 8000, 6000, 4000, 2000, 1000};
constexpr PositionTable kPrize61 = {0, 2000, 1000, 500};
constexpr PositionTable kPrizeOther = {0,     150000, 130000, 100000, 80000, 60000, 50000, 45000,
                                       40000, 35000,  30000,  27000,  24000, 21000, 18000, 15000,
                                       12000, 9000,   7000,   5000,   3000,  3000,  3000};

// A score table falling by `step` from `first` over ranks 1-16, then flat at its rank-16 value.
constexpr PositionTable StepTable(int32_t first, int32_t step) {
    PositionTable table{};
    for (uint32_t rank = 1; rank < kPositionTableSize; ++rank) {
        table[rank] = first - step * static_cast<int32_t>(rank <= 16 ? rank - 1 : 15);
    }
    return table;
}
constexpr PositionTable Score49() {
    PositionTable table{};
    for (uint32_t rank = 1; rank < kPositionTableSize; ++rank) table[rank] = rank <= 3 ? 200 : rank <= 9 ? 100 : rank <= 14 ? 50 : 0;
    return table;
}
constexpr PositionTable kScore49 = Score49();
constexpr PositionTable kScore60 = StepTable(400, 20);
constexpr PositionTable kScore61 = StepTable(450, 25);
constexpr PositionTable kScoreOther = StepTable(900, 50);
static_assert(kScore60[16] == 100 && kScore61[16] == 75 && kScoreOther[16] == 150 && kScoreOther[22] == 150);

struct CodeAmount {
    int32_t region;
    int32_t code;
    int32_t amount;
};

// The cup prizes of every game mode but 35, searched from the top.
constexpr CodeAmount kCupPrizes[] = {
    {2, 0, 80000}, {2, 1, 40000}, {2, 3, 30000}, {2, 4, 20000}, {2, 6, 10000}, {2, 8, 5000},
    {3, 0, 30000}, {3, 1, 20000}, {3, 3, 15000}, {3, 4, 10000}, {3, 5, 5000}, {3, 6, 3000}, {3, 8, 1000},
    {4, 0, 35000}, {4, 1, 10000},
    {5, 0, 80000}, {5, 1, 40000}, {5, 3, 30000}, {5, 4, 20000}, {5, 6, 10000}, {5, 8, 5000},
    {6, 0, 30000}, {6, 1, 20000}, {6, 3, 15000}, {6, 4, 10000}, {6, 6, 5000}, {6, 8, 3000},
    {7, 0, 35000}, {7, 1, 10000},
    {8, 0, 80000}, {8, 1, 40000}, {8, 3, 30000}, {8, 4, 20000}, {8, 6, 10000}, {8, 8, 5000},
    {1, 0, 40000}, {1, 1, 20000}, {1, 2, 10000}, {1, 3, 5000},
};
static_assert(std::size(kCupPrizes) == 39);

// The cup prizes of game mode 35: a matching row ends the search, even with 0.
constexpr CodeAmount kCupPrizesMode35[] = {
    {8, 0, 15000}, {8, 1, 7500}, {8, 3, 1200}, {8, 4, 800}, {8, 6, 500}, {8, 8, 0},
    {1, 0, 50000}, {1, 1, 40000}, {1, 2, 25000}, {1, 3, 20000},
    {53, 0, 10000}, {53, 1, 5000}, {53, 3, 2000}, {53, 4, 0}, {53, 6, 0}, {53, 8, 0},
    {65, 0, 10000}, {65, 1, 5000}, {65, 3, 2000}, {65, 4, 0}, {65, 5, 0}, {65, 6, 0},
    {54, 0, 0}, {54, 1, 0}, {54, 3, 0},
    {65, 6, 0},
};
static_assert(std::size(kCupPrizesMode35) == 26);

// By result code 0-5; any other code has none.
constexpr int32_t kCupPrizeFallback[] = {20000, 10000, 0, 5000, 1000, 500};

struct ContinentalRow {
    uint16_t entered;
    int32_t region;
    int32_t code;
    int32_t score;
};
constexpr ContinentalRow kContinentalScores[] = {
    {4, 2, 0, 300}, {4, 2, 1, 90}, {4, 2, 3, 75}, {4, 2, 4, 65}, {4, 2, 5, 50},
    {6, 3, 0, 100}, {6, 3, 1, 100}, {6, 3, 3, 70}, {6, 3, 4, 50}, {6, 3, 5, 30}, {6, 3, 6, 10},
    {10, 5, 0, 100}, {10, 5, 1, 85}, {10, 5, 3, 75}, {10, 5, 4, 65}, {10, 5, 5, 50},
    {13, 6, 0, 65}, {13, 6, 1, 65}, {13, 6, 3, 45}, {13, 6, 4, 40}, {13, 6, 5, 35},
    {16, 8, 0, 65}, {16, 8, 1, 45}, {16, 8, 3, 35}, {16, 8, 4, 20}, {16, 8, 5, 10},
    {1, 1, 0, 100}, {1, 1, 1, 40},
};
static_assert(std::size(kContinentalScores) == 28);

struct EnteredRegion {
    uint16_t entered;
    int32_t region;
};
constexpr EnteredRegion kContinentalPairs[] = {{4, 2}, {6, 3}, {10, 5}, {13, 6}, {16, 8}, {1, 1}};

constexpr CodeAmount kTitleScores[] = {
    {27, 0, 1100}, {27, 1, 995}, {27, 3, 990}, {27, 4, 980}, {33, 0, 1000}, {33, 1, 995},
    {34, 0, 1000}, {34, 1, 995}, {35, 0, 1000}, {35, 1, 995}, {36, 0, 1000}, {36, 1, 995},
};
static_assert(std::size(kTitleScores) == 12);

// The four cup terms of game modes 34 and 35: an entered competition, the region of its result and the scores
// of result codes 0-5 (-1: no score).
struct CupTerm {
    uint16_t entered;
    int32_t region;
    int32_t scores[6];
};
constexpr CupTerm kAlternateCupTerms[] = {
    {64, 53, {100, 100, 0, 50, 30, 0}},
    {75, 65, {100, 100, 0, 50, 30, 10}},
    {16, 53, {200, 35, 0, 25, 15, 5}},
    {1, 1, {200, 60, 0, 0, 0, 0}},
};
constexpr int32_t kDomesticCupScores[6] = {90, 90, 0, 50, 30, 10};

constexpr uint16_t kFirstHalfLeagues[] = {3000, 5100, 6700};
constexpr uint16_t kSecondHalfLeagues[] = {3001, 5101, 6701};
constexpr int32_t kNoPrizeRegions[] = {38, 45, 46, 47};
constexpr int32_t kFreeAgentMode = 35;
constexpr int32_t kFebruaryLeagueMode = 34;

template <class Range, class Value>
bool Holds(const Range& range, Value value) {
    for (const auto& item : range) {
        if (item == value) return true;
    }
    return false;
}

// The position table entry at a rank; 0 outside the table.
int32_t AtRank(const PositionTable& table, int32_t rank) {
    return rank >= 0 && rank < static_cast<int32_t>(kPositionTableSize) ? table[static_cast<uint32_t>(rank)] : 0;
}

int32_t ByCode(const int32_t (&scores)[6], int32_t code) { return code >= 0 && code < 6 ? scores[code] : 0; }

const PositionTable& PrizeTable(uint16_t league) {
    return league == 49 ? kPrize49 : league == 61 ? kPrize61 : league == 60 ? kPrize60 : kPrizeOther;
}
const PositionTable& ScoreTable(uint16_t league) {
    return league == 49 ? kScore49 : league == 60 ? kScore60 : league == 61 ? kScore61 : kScoreOther;
}

// The club's Rank in the league's standings (the getter's fallback record for an id without one); 0 without a row.
int32_t LeagueRank(GameData& data, uint16_t league, uint32_t clubKey) {
    const StandingsRecord& standings = *data.GetStandings(league);
    const uint32_t rows = RowCountOf(standings);
    for (uint32_t i = 0; i < rows; ++i) {
        if (standings.tableA[i].team.ToWord() == clubKey) return standings.tableA[i].rank;
    }
    return 0;
}

uint32_t FirstUserClub(GameData& data) { return GetFirstUserTeam(data); }

}  // namespace

// ---- entry and result by region ----

bool IsTeamEnteredInRegion(GameData& data, int32_t region, uint32_t teamKey) {
    CompetitionIdList series;
    CollectRegionSeries(data, region, series, false);
    for (const uint16_t id : series) {
        if (IsTeamEnteredInCompetition(data, GetCompetitionAltId(data, id), teamKey)) return true;
    }
    return false;
}

int32_t GetTeamResultInRegion(GameData& data, int32_t region, uint32_t teamKey) {
    CompetitionIdList series;
    CollectRegionSeries(data, region, series, false);
    return series.empty() ? kResultNotEntered : GetTeamCompetitionResult(data, series.front(), teamKey);
}

// ---- league and cup prize money ----

int32_t GetLeaguePrizeMoney(GameData& data, int32_t variant) {
    const uint32_t club = FirstUserClub(data);
    if (club == kInvalidTeamKeyWord || variant < 0 || variant > 2) return 0;
    const uint16_t league = FindCompetitionBySpecialKind(data, club, variant);
    if (variant == 1 && !Holds(kFirstHalfLeagues, league)) return 0;
    if (variant == 2 && !Holds(kSecondHalfLeagues, league)) return 0;
    const int32_t amount = AtRank(PrizeTable(league), LeagueRank(data, league, club));
    return variant == 0 ? amount : amount / 2;
}

int32_t GetCupPrizeMoney(GameData& data, int32_t region) {
    const uint32_t club = FirstUserClub(data);
    if (club == kInvalidTeamKeyWord) return 0;
    if (IsLeagueRegion(region) || IsInternationalRegion(region) || Holds(kNoPrizeRegions, region)) return 0;
    if (!IsTeamEnteredInRegion(data, region, club)) return 0;
    const int32_t code = GetTeamResultInRegion(data, region, club);
    if (code == kResultNotDecided) return 0;
    if (modeenv::GameModeId() == kFreeAgentMode) {
        for (const CodeAmount& row : kCupPrizesMode35) {
            if (row.region == region && row.code == code) return row.amount;
        }
        return 0;
    }
    for (const CodeAmount& row : kCupPrizes) {
        if (row.region == region && row.code == code && row.amount != 0) return row.amount;
    }
    return code >= 0 && code < static_cast<int32_t>(std::size(kCupPrizeFallback)) ? kCupPrizeFallback[code] : 0;
}

// ---- season and title scores ----

uint32_t GetClubSeasonScore(GameData& data) {
    const uint32_t club = FirstUserClub(data);
    if (club == kInvalidTeamKeyWord) return 0;
    const uint16_t league = FindCompetitionBySpecialKind(data, club, 0);
    if (league == kNoId16) return 0;
    int64_t score = AtRank(ScoreTable(league), LeagueRank(data, league, club));
    const int32_t mode = modeenv::GameModeId();
    if (mode == kFebruaryLeagueMode || mode == kFreeAgentMode) {
        for (const CupTerm& term : kAlternateCupTerms) {
            if (!IsTeamEnteredInCompetition(data, term.entered, club)) continue;
            score += ByCode(term.scores, GetTeamResultInRegion(data, term.region, club));
        }
        return static_cast<uint32_t>(score);
    }
    const uint16_t cup = GetLeagueCupId(league == 49 ? data.randomBlock.modeValues.careerLeagueId : league);
    if (cup == kNoId16) return 0;
    if (IsTeamEnteredInCompetition(data, cup, club)) {
        score += ByCode(kDomesticCupScores, GetTeamResultInRegion(data, GetCompetitionRegion(data, cup), club));
    }
    for (const EnteredRegion& pair : kContinentalPairs) {
        if (!IsTeamEnteredInCompetition(data, pair.entered, club)) continue;
        const int32_t code = GetTeamResultInRegion(data, pair.region, club);
        for (const ContinentalRow& row : kContinentalScores) {
            if (row.entered == pair.entered && row.region == pair.region && row.code == code) score += row.score;
        }
    }
    return static_cast<uint32_t>(score);
}

uint32_t GetNationalTeamTitleScore(GameData& data) {
    const uint32_t team = data.randomBlock.modeValues.nationalTeamKey.ToWord();
    if (team == kInvalidTeamKeyWord || data.FindTeam(team) == nullptr) return 0;
    RegionList regions;
    CollectRegionsOfTeam(data, regions, team, true);
    uint32_t score = 0;
    for (const int32_t region : regions) {
        const int32_t code =
            IsTeamEnteredInRegion(data, region, team) ? GetTeamResultInRegion(data, region, team) : kResultNotDecided;
        for (const CodeAmount& row : kTitleScores) {
            if (row.region == region && row.code == code) score += static_cast<uint32_t>(row.amount);
        }
    }
    return score;
}

}  // namespace tmpdb
