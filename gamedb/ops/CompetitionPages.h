// Competition pages and team lists: the pages of the competition selection menus, the teams of a region code in
// the current mode, a competition's entries, the teams at fixed entry positions, and team lists ordered by
// strength.
//
// Lists belong to the caller; operations append in the order stated and change nothing else (the page list is
// cleared first). The lists differ by the direct-index flag: 0 before the work database is set up for a mode,
// 1 while its mode data are made, 2 (or any other value) afterwards. Region code 60 stands for every region in a
// team-list request. The thread that may read the work database's records.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/Entries.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/Heap.h"
#include "norva/heap/HeapStlAllocator.h"

namespace tmpdb {

// A page of the competition selection menus: a page code (a competition Region value, or an id above 127, read
// the way GetCompetitionNameByKey reads its key) and a sub-index (0 unless a league shows its split-season halves).
struct CompetitionPage {
    int32_t pageCode;
    int32_t subIndex;
    friend bool operator==(const CompetitionPage&, const CompetitionPage&) = default;
};
using CompetitionPageList =
    std::vector<CompetitionPage, norva::heap::HeapStlAllocator<CompetitionPage, norva::heap::kHeapStrings>>;

// Clears the list, then appends the current game mode's pages (by the direct-index flag, the user count
// (UserTeamCount), the selected page (SelectedPageCode), the qualifier setting (TournamentQualifiersOn) and the
// season phase).
void BuildCompetitionSelectList(GameData& data, CompetitionPageList& pages);

// Appends the teams of region code r in the current mode: flag 0, keys {0, id} of the region entry list; flag 1,
// the key of each listed id's team (the invalid key when none has it); flag 2, by game mode: the entries of the
// mode's tournament competitions, the national teams of the region, every team, or the teams whose Region is r
// (every team for r = 60).
void CollectTeamsOfRegion(GameData& data, TeamKeyVector& out, uint32_t region);
// Appends, for each id of region entry list r: variant 0 or 2 the key {0, id}, then variant 1 or 2 the key
// {0, id without bits 12-15}.
void CollectRegionTeams(GameData& data, TeamKeyVector& out, uint32_t region, uint32_t variant);
// Appends every entry (invalid keys too) of an active competition; nothing otherwise.
void CollectCompetitionEntries(GameData& data, TeamKeyVector& out, uint16_t competitionId);
// Fills out[0 .. slotCount - 1] with the teams at entry positions 1 .. slotCount of the competition (the first
// row of a position wins); the invalid key for a position without a row.
void GetFixedEntryTeams(GameData& data, uint16_t competitionId, TeamKey* out, uint32_t slotCount);
// The first row in [firstRow, endRow) of EntryPositions (bounded by the rows in use) whose competition id is not
// below competitionId: a binary search over the sorted rows; endRow when none.
uint32_t FindEntryPositionRow(const GameData& data, uint32_t firstRow, uint32_t endRow, uint16_t competitionId);

// Exchange sorts by team strength (RateTeam, overall): the descending one swaps two keys when the first is
// weaker, the ascending one when it is stronger; equal strengths never change places. Each strength is computed
// once per call (a team's strength cannot change during the sort, so the order is that of rating at every
// comparison). Lists of fewer than two keys are left alone. Both return the list's length. The work-database
// forms leave the list alone without game data.
size_t SortTeamsByStrengthDesc(GameData& data, std::span<TeamKey> teams);
size_t SortTeamsByStrengthAsc(GameData& data, std::span<TeamKey> teams);
size_t SortTeamsByStrengthDesc(std::span<TeamKey> teams);
size_t SortTeamsByStrengthAsc(std::span<TeamKey> teams);
// out becomes a copy of source, strongest first.
void CopyTeamsByStrength(GameData& data, TeamKeyVector& out, std::span<const TeamKey> source);
// Appends every source key in order.
void AppendKeyList(TeamKeyVector& out, std::span<const TeamKey> source);
// Appends the region codes 39 and 40 when the additional league content is present.
void AppendExtraLeagueRegions(IdVector& out);

}  // namespace tmpdb
