// Club career player valuation: salaries, transfer fees, contract lengths, release compensation and the step by
// which an offer approaches its target.
//
// Amounts are whole money units in signed 32-bit integers; every result is clamped into its band (salaries
// 100-999,999, fees 1,000-999,999 before halving) so it always fits the money texts. Random draws come from the
// database random draw (the generator saved with the mode). The overall rating is the player's rating at his
// registered position at the normal condition level. Team keys are 32-bit words; the invalid or an unknown player
// gives the none value of each operation. Reads the records (the draws advance the stored generator); the thread
// that may use the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr int32_t kMinSalary = 100;
inline constexpr int32_t kMaxSalary = 999999;
inline constexpr int32_t kMinTransferFee = 1000;
inline constexpr int32_t kMaxTransferFee = 999999;
// The mode event whose day starts the contract renewal period.
inline constexpr int32_t kRenewalEvent = 7;

// The league level 1-5 of the team's id (bits 12-15 cleared) by the fixed table; 1 for ids it lacks and for the
// invalid key.
uint32_t GetCountryLeagueLevel(uint32_t teamKey);
// By age: 35 or more 1, 32-34 2, 24-31 5, 23 or less 3 (an unknown player reads age 20).
uint32_t GetMaxContractYearsByAge(GameData& data, const PlayerKey& player);
// The years 1-5 offered: 1 from age 35; else a contentment band plus a draw in [0, 3) minus 1, kept within 1 and
// the age maximum, and at most 2 from age 32. 1 for an unknown player (no draw).
uint32_t CalcContractYears(GameData& data, const PlayerKey& player);
// 1 with useOneYear; 0 without a negotiation slot; the offered years when the answer agrees; else the answered
// years within the age maximum (0 read as 1).
uint32_t GetNegotiatedContractYears(GameData& data, const PlayerKey& player, bool useOneYear);
// The annual salary at the team (the player's club for the invalid key): 100-999,999; 0 with skip or for an
// unknown player. In leagues 60-62, and for some free players in game mode 35, the league-level salary.
// passThrough is accepted for the callers' sake and changes nothing.
int32_t CalcAnnualSalary(GameData& data, const PlayerKey& player, uint32_t teamKey, bool skip, bool passThrough);
int32_t CalcSalaryByLeagueLevel(GameData& data, const PlayerKey& player, uint32_t teamKey, bool skip);
// The salary he asks of his own club: more the less content he is (below 6,000).
int32_t CalcSalaryDemand(GameData& data, const PlayerKey& player);
// (reputation x 0.0005 + 2.5) x base (his salary for a base of 0); randomised by -20 % to -0 % or +21 % to +39 %;
// clamped to 1,000-999,999, then halved when asked. The team is accepted for the callers' sake. 1,000 (halved:
// 500) for an unknown player.
int32_t CalcTransferFee(GameData& data, const PlayerKey& player, uint32_t teamKey, int32_t base, bool halve,
                        bool randomise);
// Years left x (salary / 10); 0 for the invalid key, an unknown player, no salary or no years left.
int32_t GetReleaseCompensation(GameData& data, const PlayerKey& player);
// Not in transferState 7; from the day of mode event 7 on, with at most one year left.
bool IsContractExpiring(GameData& data, const PlayerKey& player);
// One step of an offer toward its target: a random 0-49 hundredths of the gap (the gap divided by 100 first);
// a value already on the target's side stays. The work is done in 64 bits, so no gap overflows.
int32_t ApproachOfferValue(GameData& data, int32_t target, int32_t current, const PlayerKey& player, bool downward);
int32_t ApproachOfferValueUnlessSkipped(GameData& data, int32_t target, int32_t current, const PlayerKey& player,
                                        bool downward, bool skip);

// ---- shared with the other career operations ----

// The overall rating (registered position, normal condition).
uint32_t OverallRating(GameData& data, const PlayerKey& player);
// The amount times the ranking factor of a team (1 + (101 - rank) x 0.01 for a ranked team of rank 100 or better,
// else 1), truncated toward zero.
int64_t ApplyRankingFactor(GameData& data, uint32_t teamKey, int64_t amount);

}  // namespace tmpdb
