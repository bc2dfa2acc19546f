// Team regions by mode and by competition: which region codes of the region entry index the current mode offers,
// the single-player career's team selection and the favourite-team choice use, and which may enter a competition.
//
// Each operation appends region codes to a list the caller owns, in a fixed order, and never clears it; the
// caller turns the codes into teams (CollectTeamsOfRegion). Code 60 stands for every team. Pure reads; the
// thread that may read the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/work/Entries.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// The region code that stands for every region.
inline constexpr uint32_t kAllRegions = 60;

// The current game mode's regions, by its id, the direct-index flag (0, 1; any other value reads as 2), the user
// count, the selected page and the qualifier setting; restricted leaves out the rows that say so. The
// work-database form appends nothing without game data.
void GetModeTeamRegions(GameData& data, IdVector& list, bool restricted);
void GetModeTeamRegions(IdVector& list, bool restricted);

// The single-player career's team selection regions, by game-mode id (15, 25 and 31 have some).
void GetCareerTeamSelectRegions(IdVector& list);

// The favourite-team regions: the main leagues, then 39 and 40 with the additional league content.
void GetFavouriteTeamRegions(IdVector& list);

// The regions whose teams may enter competition id (its low 16 bits); none for an id the table does not list.
void GetCompetitionEntryRegions(int32_t competitionId, IdVector& list);

}  // namespace tmpdb
