// Ranking scores and prize money: the league and cup prize money of the first user's club, its season score for
// the club world ranking, the title score of the national team the career follows, and the entry test by region.
//
// Competitions are named by their Region value, entered competitions by their id. A rank outside the position
// tables (0-22) earns nothing: standings hold up to 32 rows and a saved Rank may hold any value. Pure reads; the
// thread that may read the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint32_t kPositionTableSize = 23;  // ranks 0-22

// Whether the team is entered (by main id) in one of the competitions of the region's series.
bool IsTeamEnteredInRegion(GameData& data, int32_t region, uint32_t teamKey);
// The prize for the first user's club's final league position: variant 0 the whole league, 1 and 2 half the
// amount for the first or second half of a split-season league (3000/5100/6700, 3001/5101/6701). 0 when
// nothing is due.
int32_t GetLeaguePrizeMoney(GameData& data, int32_t variant);
// The prize for the first user's club's result in the competitions of a Region (cups only).
int32_t GetCupPrizeMoney(GameData& data, int32_t region);
// The season score: league position points plus cup terms; 0 without a user club or league.
uint32_t GetClubSeasonScore(GameData& data);
// The title score of NationalTeamKey's results in its competitions; 0 without a national team.
uint32_t GetNationalTeamTitleScore(GameData& data);

// The team's result code (Progress.h) in the series of a Region; 11 (not entered) for a region without
// competitions.
int32_t GetTeamResultInRegion(GameData& data, int32_t region, uint32_t teamKey);

}  // namespace tmpdb
