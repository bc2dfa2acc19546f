// Match environment set-up: the stadium, the occasion, how full the stands are, the fans' songs and how heated
// the atmosphere is, stored as one MatchEnvironment record in the match set-up for the crowd, the presentation
// and the commentary; and the small helpers around it (the major-match test, song codes, the tournament-region
// values and the host atmosphere).
//
// The attendance share is computed in single precision. No lock; the caller's thread, as the match-day
// preparation.
#pragma once

#include <cstdint>

#include "gamedb/system/MatchSetup.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr int32_t kDefaultAtmosphere = 5;
inline constexpr uint32_t kRegionMatchValueCount = 5;

// Derives the surroundings of the match from the two teams, the stadium (0 reads 29), the fixture (0xFFFF: none)
// and its competition, and writes them to setup.environment. condition A and B are the first and third condition
// flags, region the main competition's Region, homeSideType the side type used in mode kind 3. The work-database
// form does nothing without game data or system data.
void SetUpMatchEnvironment(GameData& data, MatchSetup& setup, uint32_t homeKey, uint32_t awayKey, int32_t stadiumId,
                           int32_t conditionA, int32_t conditionB, int32_t region, uint16_t fixtureId,
                           int32_t homeSideType);
void SetUpMatchEnvironment(uint32_t homeKey, uint32_t awayKey, int32_t stadiumId, int32_t conditionA,
                           int32_t conditionB, int32_t region, uint16_t fixtureId, int32_t homeSideType);

// A derby, a semi-final, final or third-place match, or a match of the top competitions (main ids 1-16, 34-46,
// 56); false for fixture 0xFFFF and fixtures without a competition.
bool IsMajorMatch(GameData& data, uint16_t fixtureId);
// The crowd song code 0-15 of the team's song id; 0 for the invalid key and unlisted songs.
uint32_t GetTeamSongCode(GameData& data, uint32_t teamKey);
// The team's row of the current match's tournament-region tables: Region 31 by its home matches so far (row 0
// from the seventh on), Regions 61, 62 and 64 rows 4, 5 and 6; -1 for other regions.
int32_t GetRegionMatchRow(GameData& data, uint32_t teamKey);
// The member-index values of the current match's tournament region for the team (Region 31: by its home matches
// so far); writes the first count (at most 5) and answers true, or false (nothing written) for other regions.
bool GetRegionMatchValues(GameData& data, uint32_t teamKey, uint32_t count, int32_t* out);
// False for the tournament regions 31, 61, 62 and 64; region -1 reads the current match's (false unless
// TournamentOption is 1).
bool IsOrdinaryRegionMatch(GameData& data, int32_t region);
// The host nation's atmosphere code (0, 1, 4 or 5) for the first user's home match in the tournament.
int32_t GetHostMatchAtmosphere(GameData& data);

}  // namespace tmpdb
