// Pre-match conditions of a fixture: its weight, the spectators of each side, the ball, the stadium and three
// condition flags, which the match-day preparation stores in the current match, the fixture and the match set-up.
//
// Random choices use the database random draw (channel 2 of the generator the work database keeps), so a saved
// career replays them; the preparation calls flag 1, flag 2, flag 3, ball, stadium, weight, home and away
// attendance in that order. No lock; the caller's thread, as the match-day preparation.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint32_t kFallbackStadium = 29;
inline constexpr uint16_t kFallbackBall = 15;
inline constexpr uint16_t kNoBall = 0xFFFE;
inline constexpr uint32_t kMatchWeightPlain = 1;
inline constexpr uint32_t kMatchWeightHigh = 2;
inline constexpr uint32_t kMatchWeightTop = 3;
inline constexpr uint32_t kHighWeightSpectators = 40000;

// 1, 2 or 3: derbies and knockout matches weigh more, finals most.
uint32_t GetMatchWeight(GameData& data, uint16_t fixtureId);
// The spectators of one side (0 home, 1 away) by the team's strength; 40,000 while the current match's weight
// is not 1. The current match record decides the home/away split.
uint32_t CalcSideAttendance(GameData& data, uint32_t teamKey, uint32_t side);
// The current match record's neutral-venue test.
bool IsCurrentMatchAtNeutralVenue(GameData& data);
// Whether the fixture is played at a neutral venue (true for fixture 0xFFFF).
bool IsNeutralVenueFixture(GameData& data, uint16_t fixtureId);
// The stadium some competitions and stages always use; -1 when none.
int32_t GetFixedStadiumOfFixture(GameData& data, uint16_t fixtureId);
// The stadium: the fixed one, else the home side's, else at a neutral venue a draw from the competition's list
// without the two teams' own; 29 as the fallback.
uint32_t ChooseMatchStadium(GameData& data, uint16_t fixtureId);
// The ball id: a draw from the ball category of the competition and round, else the competition's own ball.
uint16_t ChooseMatchBall(GameData& data, uint16_t fixtureId);
// The three condition flags; each draws one number first.
bool IsConditionFlag1Set(GameData& data, uint16_t fixtureId);
bool IsConditionFlag2Set(GameData& data, uint16_t fixtureId);
bool IsWinterMonthFixture(GameData& data, uint16_t fixtureId);

}  // namespace tmpdb
