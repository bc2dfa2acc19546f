// Competition selection pages, team lists of regions and competitions, fixed entry positions and strength sorts.
#include "gamedb/ops/CompetitionPages.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/work/Counts.h"
#include "sys/services/Region.h"

namespace tmpdb {

namespace {

// The pages of the leagues (with the split-season halves of 22, 23 and 40).
constexpr CompetitionPage kLeagueBlock[] = {
    {9, 0},  {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {39, 0}, {21, 0}, {22, 0},
    {22, 1}, {22, 2}, {23, 0}, {23, 1}, {23, 2}, {40, 0}, {40, 1}, {40, 2}, {41, 0},
};

constexpr uint32_t kAllRegionsCode = 60;
constexpr int32_t kPhaseWithWorldCup = 1;
constexpr int32_t kPhaseWithContinentalCups = 3;
constexpr int32_t kPhaseWithQualifiers = 4;
constexpr uint32_t kNationalTeamType = 1;
constexpr uint16_t kFixedScheduleTeamId = 1141;
constexpr uint16_t kWorldTournament = 34;
constexpr uint16_t kQualifierCompetitions[] = {36, 37, 38, 39, 40};
constexpr int32_t kClubWorldVariant = 3;
constexpr uint16_t kExtraLeagueRegions[] = {39, 40};

void AppendCodes(CompetitionPageList& pages, std::initializer_list<int32_t> codes) {
    for (const int32_t code : codes) pages.push_back({code, 0});
}
void AppendLeagueBlock(CompetitionPageList& pages) {
    pages.insert(pages.end(), std::begin(kLeagueBlock), std::end(kLeagueBlock));
}

void AppendPhasePages(GameData& data, CompetitionPageList& pages) {
    switch (GetSeasonPhase(data.calendar.seasonIndex)) {
        case kPhaseWithWorldCup: return AppendCodes(pages, {27});
        case kPhaseWithContinentalCups: return AppendCodes(pages, {33, 35, 36, 34});
        case kPhaseWithQualifiers: return AppendCodes(pages, {28, 29, 30, 31, 32});
        default: return;
    }
}

void BuildBeforeModeData(CompetitionPageList& pages, int32_t mode) {
    switch (mode) {
        case 8: return AppendCodes(pages, {37, 27, 33, 34, 35, 36});
        case 13: return AppendCodes(pages, {9, 10, 11, 12, 13, 14, 39, 21, 22, 23, 40, 41});
        case 23: return AppendCodes(pages, {21, 22, 40});
        case 29: return AppendCodes(pages, {41});
        case 34: return AppendCodes(pages, {50, 51});
        default: return;
    }
}

void BuildWithModeData(GameData& data, CompetitionPageList& pages, int32_t mode) {
    const ModeValues& values = data.randomBlock.modeValues;
    const bool oneUser = values.userTeamCount == 1;
    switch (mode) {
        case 9: case 10:
            AppendCodes(pages, {27});
            if (values.tournamentQualifiersOn != 0) AppendCodes(pages, {28, 32, 29, 30, 31, 59, 61, 60, 62, 63});
            return;
        case 13:
            if (!oneUser) return AppendLeagueBlock(pages);
            AppendCodes(pages, {2, 3, 4, 5, 8});
            AppendLeagueBlock(pages);
            return AppendCodes(pages, {1, 15, 16, 17, 18, 19, 20, 42, 24, 49, 56, 43, 44});
        case 14: case 15:
            AppendCodes(pages, {2, 3, 4, 5, 8, 1});
            AppendLeagueBlock(pages);
            if (mode == 14) AppendCodes(pages, {38});
            AppendCodes(pages, {15, 16, 17, 18, 19, 20, 42, 24, 49, 56, 43, 44});
            return AppendPhasePages(data, pages);
        case 23: return AppendCodes(pages, {5, 6, 7, 21, 22, 3000, 3001, 40, 5100, 5101, 24, 49, 43});
        case 24: case 25:
            return AppendCodes(pages, {5, 6, 7, 21, 22, 3000, 3001, 40, 5100, 5101, 24, 43, 1, 27, 28, 29, 30, 31,
                                       32, 33, 35, 36, 34});
        case 29: return AppendCodes(pages, {8, 41, 44});
        case 30: case 31: return AppendCodes(pages, {8, 41, 44, 1, 28, 29, 30, 31, 32, 27, 33, 35, 36, 34});
        case 34:
            if (!oneUser) return AppendCodes(pages, {values.selectedPageCode});
            return AppendCodes(pages, {8, 50, 51, 53, 65, 54, 1});
        case 35: case 36:
            AppendCodes(pages, {8, 50, 51, 53, 65, 54, 1});
            return AppendPhasePages(data, pages);
        default: return;
    }
}

// The valid entries of a competition present in the work database, in entry order.
void AppendValidEntries(GameData& data, TeamKeyVector& out, uint16_t competitionId) {
    const CompetitionRecord* record = FindCompetitionInUse(data, competitionId);
    if (record == nullptr) return;
    const uint32_t count = EntryCountOf(*record);
    for (uint32_t i = 0; i < count; ++i) {
        if (record->teams.keys[i] != kInvalidTeamKey) out.push_back(record->teams.keys[i]);
    }
}

// Game mode 8 offers the entries of the competition of the selected page.
void CollectCupModeTeams(GameData& data, TeamKeyVector& out) {
    const ModeValues& values = data.randomBlock.modeValues;
    switch (values.selectedPageCode) {
        case 27: return CollectCompetitionEntries(data, out, 34);
        case 33: return CollectCompetitionEntries(data, out, 41);
        case 34: return CollectCompetitionEntries(data, out, 43);
        case 35: return CollectCompetitionEntries(data, out, 44);
        case 36: return CollectCompetitionEntries(data, out, 46);
        case 37:  // TournamentVariant 3 takes competition 48 in place of 47
            return CollectCompetitionEntries(data, out, values.tournamentVariant == kClubWorldVariant ? 48 : 47);
        default: return;
    }
}

// The international tournament modes: the tournament's entrants of the region, or with qualifiers the national
// teams of the region that play a qualifier (every national team for region 60).
void CollectTournamentTeams(GameData& data, TeamKeyVector& out, uint32_t region) {
    const uint32_t teamCount = TeamCountOf(data);
    if (data.randomBlock.modeValues.tournamentQualifiersOn == 0) {
        TeamKeyVector entrants;
        AppendValidEntries(data, entrants, kWorldTournament);
        for (const TeamKey key : entrants) {
            if (data.GetTeam(key.ToWord())->GetRegion() == region) out.push_back(key);
        }
        return;
    }
    TeamKeyVector playing;
    for (const uint16_t id : kQualifierCompetitions) AppendValidEntries(data, playing, id);
    playing.push_back(TeamKey::FromWord(FindTeamKeyById(data, kFixedScheduleTeamId)));
    const CompetitionRecord* tournament = FindCompetitionInUse(data, kWorldTournament);
    if (tournament != nullptr && tournament->teams.GetAt(0) != kInvalidTeamKey) {
        playing.push_back(tournament->teams.GetAt(0));
    }
    for (uint32_t i = 0; i < teamCount; ++i) {
        const TeamRecord& team = data.teams[i];
        if (team.GetTeamKind() != kNationalTeamType) continue;
        const TeamKey key = team.GetKey();
        if (region == kAllRegionsCode ||
            (team.GetRegion() == region && std::find(playing.begin(), playing.end(), key) != playing.end())) {
            out.push_back(key);
        }
    }
}

void CollectModeTeams(GameData& data, TeamKeyVector& out, uint32_t region) {
    const uint32_t teamCount = TeamCountOf(data);
    switch (modeenv::GameModeId()) {
        case 8: return CollectCupModeTeams(data, out);
        case 9: case 10: return CollectTournamentTeams(data, out, region);
        case 11: case 12: case 20: case 21: case 22: case 28:
            for (uint32_t i = 0; i < teamCount; ++i) out.push_back(data.teams[i].GetKey());
            return;
        case 13: case 14: case 15: case 23: case 24: case 25: case 29: case 30: case 31: case 34: case 35: case 36:
            for (uint32_t i = 0; i < teamCount; ++i) {
                if (region == kAllRegionsCode || data.teams[i].GetRegion() == region) out.push_back(data.teams[i].GetKey());
            }
            return;
        default: return;
    }
}

// The exchange sort by strength: `before(a, b)` says the strength a belongs before b. Strengths travel with their
// keys, so each team is rated once.
template <class Before>
size_t SortByStrength(GameData& data, std::span<TeamKey> teams, Before before) {
    if (teams.size() < 2) return teams.size();
    std::vector<uint8_t, norva::heap::HeapStlAllocator<uint8_t, norva::heap::kHeapStrings>> strengths(teams.size());
    for (size_t i = 0; i < teams.size(); ++i) {
        strengths[i] = RateTeam(data, teams[i].ToWord(), kTeamStrengthOverall, kRoundHalfUp);
    }
    for (size_t i = 0; i < teams.size(); ++i) {
        for (size_t j = i + 1; j < teams.size(); ++j) {
            if (before(strengths[j], strengths[i])) {
                std::swap(teams[i], teams[j]);
                std::swap(strengths[i], strengths[j]);
            }
        }
    }
    return teams.size();
}

}  // namespace

void BuildCompetitionSelectList(GameData& data, CompetitionPageList& pages) {
    pages.clear();
    const int32_t mode = modeenv::GameModeId();
    if (data.modeDataState == kModeDataNone) return BuildBeforeModeData(pages, mode);
    BuildWithModeData(data, pages, mode);
}

void CollectTeamsOfRegion(GameData& data, TeamKeyVector& out, uint32_t region) {
    const uint32_t count = RegionListCountOf(data.entryIndex, region);
    switch (data.modeDataState) {
        case kModeDataNone:
            for (uint32_t i = 0; i < count; ++i) out.push_back({0, data.entryIndex.entries[region][i]});
            return;
        case kModeDataBuilding:
            for (uint32_t i = 0; i < count; ++i) {
                out.push_back(TeamKey::FromWord(FindTeamKeyById(data, data.entryIndex.entries[region][i])));
            }
            return;
        default: return CollectModeTeams(data, out, region);
    }
}

void CollectRegionTeams(GameData& data, TeamKeyVector& out, uint32_t region, uint32_t variant) {
    const uint32_t count = RegionListCountOf(data.entryIndex, region);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t id = data.entryIndex.entries[region][i];
        if (variant == 0 || variant == 2) out.push_back({0, id});
        if (variant == 1 || variant == 2) out.push_back({0, ClearIdFlags(id)});
    }
}

void CollectCompetitionEntries(GameData& data, TeamKeyVector& out, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return;
    const CompetitionRecord& record = *data.GetCompetition(competitionId);
    const uint32_t count = EntryCountOf(record);
    out.insert(out.end(), record.teams.keys, record.teams.keys + count);
}

uint32_t FindEntryPositionRow(const GameData& data, uint32_t firstRow, uint32_t endRow, uint16_t competitionId) {
    const uint32_t end = std::min(endRow, EntryPositionCountOf(data));
    if (firstRow >= end) return end;
    const EntryPosition* rows = data.entryPositions;
    const EntryPosition* found = std::lower_bound(
        rows + firstRow, rows + end, competitionId,
        [](const EntryPosition& row, uint16_t id) { return row.competitionId < id; });
    return static_cast<uint32_t>(found - rows);
}

void GetFixedEntryTeams(GameData& data, uint16_t competitionId, TeamKey* out, uint32_t slotCount) {
    const uint32_t rows = EntryPositionCountOf(data);
    const uint32_t first = FindEntryPositionRow(data, 0, rows, competitionId);
    for (uint32_t i = 0; i < slotCount; ++i) {
        out[i] = kInvalidTeamKey;
        for (uint32_t row = first; row < rows && data.entryPositions[row].competitionId == competitionId; ++row) {
            if (data.entryPositions[row].position == i + 1) {
                out[i] = data.entryPositions[row].team;
                break;
            }
        }
    }
}

size_t SortTeamsByStrengthDesc(GameData& data, std::span<TeamKey> teams) {
    return SortByStrength(data, teams, [](uint8_t later, uint8_t current) { return current < later; });
}

size_t SortTeamsByStrengthAsc(GameData& data, std::span<TeamKey> teams) {
    return SortByStrength(data, teams, [](uint8_t later, uint8_t current) { return current > later; });
}

size_t SortTeamsByStrengthDesc(std::span<TeamKey> teams) {
    GameData* data = modeenv::WorkGameData();
    return data != nullptr ? SortTeamsByStrengthDesc(*data, teams) : teams.size();
}

size_t SortTeamsByStrengthAsc(std::span<TeamKey> teams) {
    GameData* data = modeenv::WorkGameData();
    return data != nullptr ? SortTeamsByStrengthAsc(*data, teams) : teams.size();
}

void CopyTeamsByStrength(GameData& data, TeamKeyVector& out, std::span<const TeamKey> source) {
    TeamKeyVector copy(source.begin(), source.end());  // source may be out's own storage
    SortTeamsByStrengthDesc(data, copy);
    out.swap(copy);
}

void AppendKeyList(TeamKeyVector& out, std::span<const TeamKey> source) {
    out.insert(out.end(), source.begin(), source.end());
}

void AppendExtraLeagueRegions(IdVector& out) {
    if (sys::IsJLeagueContentAvailable()) out.insert(out.end(), std::begin(kExtraLeagueRegions), std::end(kExtraLeagueRegions));
}

}  // namespace tmpdb
