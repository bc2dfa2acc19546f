// Competition lookups, the fixed league tables and the competition id families.
//
// Sections: fixed tables | record getters | league tables | team and stage queries | entry list | current match |
// id families.
#include "gamedb/ops/CompetitionLookup.h"

#include <algorithm>
#include <utility>

#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/work/WorkDatabase.h"

namespace tmpdb {

namespace {

// ---- fixed tables ----

struct IdValue {
    uint16_t id;
    int32_t value;
};

// League format classes, in search order.
constexpr IdValue kLeagueFormats[] = {
    {17, 0}, {20, 0}, {18, 0}, {21, 0}, {19, 0}, {22, 0}, {29, 1}, {30, 1}, {3000, 1}, {3001, 1}, {67, 1},
    {6700, 1}, {6701, 1}, {50, 0}, {51, 1}, {5100, 1}, {5101, 1}, {52, 2}, {49, 5}, {60, 3}, {61, 3}, {62, 3}};
constexpr int32_t kDefaultLeagueFormat = 5;

constexpr IdValue kLeagueRegions[] = {
    {17, 7}, {20, 8}, {18, 9}, {19, 11}, {21, 10}, {22, 12}, {29, 13}, {30, 14}, {3000, 14}, {3001, 14}, {67, 15},
    {6700, 15}, {6701, 15}, {50, 16}, {51, 17}, {5100, 17}, {5101, 17}, {52, 18}, {60, 39}, {61, 40}, {62, 41}};
constexpr int32_t kDefaultLeagueRegion = 7;

struct RegionId {
    int32_t region;
    uint16_t id;
};
constexpr RegionId kRegionDisplayCompetitions[] = {
    {7, 9}, {8, 12}, {9, 10}, {10, 13}, {11, 11}, {12, 14}, {13, 21}, {14, 22}, {15, 23}, {16, 39},
    {17, 40}, {18, 41}, {22, 38}, {23, 2}, {26, 5}, {27, 48}, {28, 6}, {30, 8}, {39, 50}, {40, 51}};

constexpr uint16_t kLeagueIds[] = {17, 18, 19, 20, 21, 22, 29, 30, 67, 50, 51, 52, 60, 61, 62};

struct IdPair {
    uint16_t key;
    uint16_t value;
};
constexpr IdPair kLeagueCups[] = {{17, 23}, {18, 24}, {19, 25}, {20, 26}, {21, 27}, {22, 28}, {29, 31},
                                  {30, 59}, {67, 68}, {50, 53}, {51, 54}, {52, 55}, {60, 64}};
// {league, country}; 65532-65534 stand for the countries of leagues 52, 51 and 50.
constexpr IdPair kLeagueCountries[] = {{17, 204}, {19, 236}, {18, 215}, {22, 228},  {20, 208},   {21, 224},
                                       {29, 146}, {30, 144}, {67, 147}, {50, 65534}, {51, 65533}, {52, 65532}};

constexpr int32_t kLeagueRegionValues[] = {9, 10, 11, 12, 13, 14, 21, 22, 23, 39, 40, 41, 50, 51, 52};
constexpr int32_t kInternationalRegions[] = {27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
constexpr std::pair<uint32_t, uint32_t> kTeamRegionLeagueRegions[] = {
    {7, 9}, {8, 12}, {9, 10}, {10, 13}, {11, 11}, {12, 14}, {13, 21}, {14, 22}, {15, 23}, {16, 39}, {17, 40}, {18, 41}};

struct SplitSeason {
    int32_t region;
    uint16_t ids[3];  // whole season, first half, second half
};
constexpr SplitSeason kSplitSeasons[] = {{22, {30, 3000, 3001}}, {40, {51, 5100, 5101}}, {23, {67, 6700, 6701}}};

constexpr uint16_t kQualifierIds[] = {36, 3600, 3601, 3602, 3603, 3604, 3605, 3606, 3607, 37,
                                      3700, 38, 3800, 39, 3900, 3901, 40, 4000, 4001};
constexpr uint16_t kPlayOffIds[] = {69, 6900, 6901, 6902, 6903, 6904, 70, 7000, 71, 7100, 73, 7300, 72, 7200};

// Main ids IsLeagueTypeCompetition refuses.
constexpr uint16_t kNotLeagueTypeIds[] = {2, 4, 6, 7, 8, 10, 11, 12, 13, 14, 16, 60, 61, 62, 64, 65, 66, 75};

constexpr uint16_t kSecondDivision = 49;
constexpr uint16_t kTournamentCompetition = 34;
constexpr uint16_t kTournamentFinalStages = 35;
constexpr uint16_t kTournamentQualifiers = 36;
// Whole-season halves IsMidSeasonLeagueMatch never answers for, and those whose middle is day 0.
constexpr uint16_t kFirstHalves[] = {3000, 5100, 6700};
constexpr uint16_t kSecondHalves[] = {3001, 5101, 6701};

// Deep enough for a stage of groups of a stage; a longer chain is a damaged save.
constexpr uint32_t kMaxStageDepth = 8;

template <class T, size_t N, class V>
bool Contains(const T (&table)[N], V value) {
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

bool IsSingleMatchStageAt(GameData& data, uint16_t competitionId, uint32_t stageKind, uint32_t depth) {
    const CompetitionRecord& record = *data.GetCompetition(competitionId);
    switch (KindOf(record)) {
        case kFormatLeague:
        case kFormatSingleMatch: return true;
        case kFormatKnockout:
            switch (record.legMode) {
                case 0: return true;
                case 1: return stageKind == kRoundCodeFinal || stageKind == kRoundCodeThirdPlace;
                default: return false;
            }
        case kFormatGroupStage:
        case kFormatLeagueStage: {
            if (depth >= kMaxStageDepth) return false;
            const CompetitionRecord* first = nullptr;
            for (const CompetitionRecord& sub : CompetitionsInUse(data)) {
                if (sub.alternateId != record.id || &sub == &record) continue;
                if (first == nullptr) {
                    first = &sub;
                } else if (KindOf(*first) != KindOf(sub)) {
                    return false;
                }
            }
            return first != nullptr && IsSingleMatchStageAt(data, first->id, stageKind, depth + 1);
        }
        default: return false;
    }
}

}  // namespace

// ---- record getters ----

uint16_t GetCompetitionAltId(GameData& data, uint16_t competitionId) {
    const uint16_t alternateId = data.GetCompetition(competitionId)->alternateId;
    return alternateId != kNoId16 ? alternateId : competitionId;
}

uint16_t GetCompetitionNextId(GameData& data, uint16_t competitionId) {
    return data.GetCompetition(competitionId)->nextId;
}

int32_t GetCompetitionRegion(GameData& data, uint16_t competitionId) {
    return RegionOf(*data.GetCompetition(competitionId));
}

int32_t GetCompetitionKind(GameData& data, uint16_t competitionId) { return KindOf(*data.GetCompetition(competitionId)); }

uint8_t GetCompetitionStatsSkipFlag(GameData& data, uint16_t competitionId) {
    return data.GetCompetition(competitionId)->statsSkipWhenDone;
}

// ---- league tables ----

int32_t GetLeagueFormat(uint16_t competitionId) {
    for (const IdValue& row : kLeagueFormats) {
        if (row.id == competitionId) return row.value;
    }
    return kDefaultLeagueFormat;
}

int32_t GetLeagueRegion(uint16_t competitionId) {
    for (const IdValue& row : kLeagueRegions) {
        if (row.id == competitionId) return row.value;
    }
    return kDefaultLeagueRegion;
}

uint16_t GetRegionDisplayCompetition(int32_t region) {
    for (const RegionId& row : kRegionDisplayCompetitions) {
        if (row.region == region) return row.id;
    }
    return kNoId16;
}

// ---- team and stage queries ----

uint16_t FindRegionCompetition(GameData& data, int32_t region, bool unfinishedOnly) {
    const std::span<CompetitionRecord> records = CompetitionsInUse(data);
    const auto firstPassing = [&](auto&& passes) -> const CompetitionRecord* {
        for (const CompetitionRecord& record : records) {
            if (RegionOf(record) == region && passes(record)) return &record;
        }
        return nullptr;
    };
    const CompetitionRecord* found = firstPassing([](const CompetitionRecord& record) {
        return record.alternateId == kNoId16 && KindOf(record) == kFormatKnockout && record.inUse == 1;
    });
    if (found == nullptr) {
        found = firstPassing([&](const CompetitionRecord& record) {
            return KindOf(record) == kFormatGroupStage && record.inUse == 1 &&
                   !(unfinishedOnly && IsCompetitionFinished(data, record.id));
        });
    }
    if (found == nullptr) {
        found = firstPassing([](const CompetitionRecord& record) { return KindOf(record) == kFormatLeagueStage; });
    }
    if (found == nullptr) {
        found = firstPassing([](const CompetitionRecord& record) { return KindOf(record) == kFormatLeague; });
    }
    if (found == nullptr) found = firstPassing([](const CompetitionRecord&) { return true; });
    return found != nullptr ? found->id : data.competitions[0].id;
}

uint16_t FindLeagueOfTeam(GameData& data, uint32_t teamKey) {
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        const int32_t kind = KindOf(record);
        const bool league = (kind == kFormatLeague && record.alternateId == kNoId16) || kind == kFormatLeagueStage;
        if (league && EntryListHolds(record, teamKey)) return record.id;
    }
    return kNoId16;
}

uint32_t FindRegionOfTeam(GameData& data, uint32_t teamKey) {
    constexpr uint32_t kLastTeamRegion = 54;
    constexpr uint32_t kNoRegion = 60;
    const uint16_t teamId = TeamKey::FromWord(teamKey).second;
    for (uint32_t region = 0; region <= kLastTeamRegion; ++region) {
        const uint32_t count = RegionListCountOf(data.entryIndex, region);
        const uint16_t* ids = data.entryIndex.entries[region];
        if (std::find(ids, ids + count, teamId) != ids + count) return region;
    }
    return kNoRegion;
}

bool IsSingleMatchStage(GameData& data, uint16_t competitionId, uint32_t stageKind) {
    return IsSingleMatchStageAt(data, competitionId, stageKind, 0);
}

bool IsTeamInLeagueCompetition(GameData& data, uint32_t teamKey) {
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if ((IsLeagueId(record.id) || record.id == kSecondDivision) && EntryListHolds(record, teamKey)) return true;
    }
    return false;
}

bool IsCompetitionActive(GameData& data, uint16_t competitionId) {
    const CompetitionRecord* record = FindCompetitionInUse(data, competitionId);
    if (record == nullptr) return false;
    if (IsLeagueId(data, competitionId, false)) return record->inUse != 0;
    return true;
}

bool IsLeagueTypeCompetition(GameData& data, uint16_t competitionId) {
    if (competitionId == kNoId16) return false;
    const CompetitionRecord& record = *data.GetCompetition(competitionId);
    const int32_t kind = KindOf(record);
    bool result;
    if (record.alternateId == kNoId16) {
        result = kind == kFormatLeague || kind == kFormatKnockout || kind == kFormatLeagueStage;
    } else {
        result = kind == kFormatLeague && GetCompetitionKind(data, record.alternateId) == kFormatLeagueStage;
    }
    if (Contains(kNotLeagueTypeIds, GetCompetitionAltId(data, competitionId))) return false;
    return result;
}

bool IsTeamEnteredInCompetition(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    if (competitionId == kNoId16) return false;
    return EntryListHolds(*data.GetCompetition(GetCompetitionAltId(data, competitionId)), teamKey);
}

// ---- the entry list write ----

bool SetCompetitionEntries(GameData& data, uint16_t competitionId, std::span<const TeamKey> teams, uint8_t inUse) {
    CompetitionRecord* record = data.FindCompetition(competitionId);
    if (record == nullptr) return false;
    std::fill(std::begin(record->teams.keys), std::end(record->teams.keys), kInvalidTeamKey);
    uint32_t count = 0;
    for (const TeamKey team : teams) {
        if (count == kCompetitionTeamCapacity) break;
        if (team == kInvalidTeamKey) continue;
        record->teams.keys[count++] = team;
    }
    record->teams.count = count;
    record->inUse = inUse;
    return true;
}

// ---- current match ----

bool IsMidSeasonLeagueMatch(GameData& data) {
    const FixtureRecord& match = data.currentFixture;
    if (match.fixtureId == kNoId16 || match.competitionId == kNoId16) return false;
    const CompetitionRecord& record = *data.GetCompetition(match.competitionId);
    if (KindOf(record) != kFormatLeague) return false;
    if (record.alternateId != kNoId16 && GetCompetitionKind(data, record.alternateId) != kFormatLeagueStage) return false;
    if (Contains(kFirstHalves, match.competitionId)) return false;
    int64_t middle = (static_cast<int64_t>(record.roundCount) + 1) / 2;
    if (Contains(kSecondHalves, match.competitionId)) middle = 0;
    return static_cast<int64_t>(match.value68) == middle;
}

int32_t GetTournamentMatchPhase(GameData& data) {
    if (data.modeDataState == kModeDataNone) return 0;
    const FixtureRecord& match = data.currentFixture;
    if (match.competitionId == kNoId16) {
        if (IsValidTeamKey(GetCompetitionWinner(data, kTournamentFinalStages))) return 0;
        const CompetitionRecord* qualifiers = data.FindCompetition(kTournamentQualifiers);
        return qualifiers != nullptr && qualifiers->inUse != 0 ? 2 : 0;
    }
    const uint16_t mainId = GetCompetitionAltId(data, match.competitionId);
    if (mainId == kTournamentCompetition) return 3;
    if (mainId == kTournamentFinalStages) {
        if (match.value68 == kRoundCodeFinal) return 6;
        if (match.value68 == kRoundCodeThirdPlace) return 5;
        return 4;
    }
    if ((mainId >= 36 && mainId <= 40) || (mainId >= 69 && mainId <= 73)) return 2;
    if (mainId == 56 || mainId == 74) return 1;
    const WorkDatabase* database = GetWorkDatabase();
    return database != nullptr && database->IsLoaded() && match.fixtureId != kNoId16 ? 1 : 0;
}

// ---- id families ----

bool IsLeagueId(uint16_t mainCompetitionId) { return Contains(kLeagueIds, mainCompetitionId); }

bool IsLeagueId(GameData& data, uint16_t competitionId, bool mainId) {
    return IsLeagueId(mainId ? competitionId : GetCompetitionAltId(data, competitionId));
}

uint16_t GetLeagueCupId(uint16_t leagueId) {
    for (const IdPair& row : kLeagueCups) {
        if (row.key == leagueId) return row.value;
    }
    return kNoId16;
}

uint16_t GetLeagueCountry(uint16_t leagueId) {
    for (const IdPair& row : kLeagueCountries) {
        if (row.key == leagueId) return row.value;
    }
    return kNoId16;
}

bool IsLeagueRegion(int32_t region) { return Contains(kLeagueRegionValues, region); }

bool IsInternationalRegion(int32_t region) { return Contains(kInternationalRegions, region); }

uint32_t GetTeamRegionLeagueRegion(uint32_t teamRegion) {
    for (const auto& [key, value] : kTeamRegionLeagueRegions) {
        if (key == teamRegion) return value;
    }
    return kNoId16;
}

uint16_t GetSplitSeasonCompetition(int32_t region, int32_t variant) {
    if (variant < 0 || variant > 2) return kNoId16;
    for (const SplitSeason& row : kSplitSeasons) {
        if (row.region == region) return row.ids[variant];
    }
    return kNoId16;
}

int32_t GetSplitSeasonHalf(uint16_t competitionId) {
    if (Contains(kFirstHalves, competitionId)) return 1;
    if (Contains(kSecondHalves, competitionId)) return 2;
    return 0;
}

bool IsQualifierCompetition(uint16_t competitionId) { return Contains(kQualifierIds, competitionId); }

bool IsPlayOffCompetition(uint16_t competitionId) { return Contains(kPlayOffIds, competitionId); }

bool IsTournamentInUse(GameData& data) {
    const CompetitionRecord* record = FindCompetitionInUse(data, kTournamentCompetition);
    return record != nullptr && record->inUse != 0;
}

bool ArePlayOffsInUse(GameData& data) {
    for (const uint16_t id : kPlayOffIds) {
        const CompetitionRecord* record = FindCompetitionInUse(data, id);
        if (record == nullptr || record->inUse == 0) return false;
    }
    return true;
}

int32_t GetCompetitionTeamType(GameData& data, uint16_t competitionId) {
    constexpr int32_t kNotPresent = 2;
    const CompetitionRecord* record = FindCompetitionInUse(data, competitionId);
    return record != nullptr ? record->teamType : kNotPresent;
}

void SortCompetitionIds(std::span<uint16_t> ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
        for (size_t j = i + 1; j < ids.size(); ++j) {
            if (ids[j] < ids[i]) std::swap(ids[i], ids[j]);
        }
    }
}

void GetThreeToSixRange(int32_t& smallest, int32_t& largest) {
    smallest = 3;
    largest = 6;
}

}  // namespace tmpdb
