// Match income, tie prizes and a player's season sums: the gate income of a home match, its season average, the
// prize for winning a cup tie, and a player's totals over the competitions of a season.
//
// Money is in the work database's base unit. Pure reads; the thread that may read the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

// f x (strength - 60) x 2,700 / 10 for the home team of a fixture not at a neutral venue (strength at least 61;
// f by the competition), halved again in game mode 35. The invalid key means the first user's team; 0 for an away
// team, an unknown fixture or no team.
uint32_t CalcHomeGateIncome(GameData& data, uint16_t fixtureId, uint32_t teamKey);
// The mean gate income of the team's home league fixtures of the season (competition 49 included); 0 without any.
int32_t CalcAverageHomeGateIncome(GameData& data, uint32_t teamKey);
// The prize for the first user's club winning the tie a second leg or single match decides; 0 otherwise.
int32_t GetTieWinPrize(GameData& data, uint16_t fixtureId);
// A player's sum of value kind 0-5 over the competitions of scope 0 (clubs), 1 (national teams), 2 (both) or 3
// (both, further formats included) he is registered for, each Region once; kind 5 is an average over kind 4.
uint32_t SumPlayerCompetitionValues(GameData& data, const PlayerKey& player, int32_t valueKind, int32_t scope);

}  // namespace tmpdb
