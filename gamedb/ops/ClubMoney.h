// Club money estimates and recommended signings: the money texts of the career screens, the user's remaining home
// gate income, a club's base income and its funds and sponsor money (exact for the user's club, estimated for the
// others), and the players the user's club could sign, grouped by formation slot.
//
// Nothing here writes but the database draws that the valuations make; the thread that may read the work
// database's records.
#pragma once

#include <cstdint>
#include <string>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint32_t kBaseIncomeMembers = 16;
inline constexpr uint32_t kSigningsPerSlot = 3;
inline constexpr int32_t kRecommendedAcceptance = 80;

// The amount in the display unit, grouped, with the currency text; the signed form with the plus or minus text.
std::string& GetMoneyText(GameData& data, std::string& out, int32_t amount);
std::string& GetSignedMoneyText(GameData& data, std::string& out, int32_t amount);
// The gate income of the first user's team's home fixtures from today to the season's end (today's counted
// whether played or not), summed in 64 bits and kept within the int32 range.
int32_t ForecastRemainingHomeIncome(GameData& data);
// The base of the team's club class value plus the 16 largest reputations of its members; 0 for the invalid key.
int32_t CalcClubBaseIncome(GameData& data, uint32_t teamKey);
// The user's funds; for another club its salaries plus a quarter of them plus its base income.
int32_t EstimateClubFunds(GameData& data, uint32_t teamKey);
// The user's sponsor money; for another club (base income + a quarter of its salaries) x 0.8.
int32_t EstimateClubSponsorMoney(GameData& data, uint32_t teamKey);
// The budget the recommendations are held to: 80 % of the remaining gate income less the salary bill plus the
// season's base income, the sponsor money and the funds, computed in 64 bits and kept within the int32 range.
int32_t CalcSigningBudget(GameData& data);
// Appends the recommended signings: for each formation slot in order, up to three available players at its
// position whom the club can afford and who would come (willingness 80 or more), best-rated first; each player
// once. Nothing without a user's team or with a budget of 0 or less.
void CollectRecommendedSignings(GameData& data, PlayerKeyList& out);

}  // namespace tmpdb
