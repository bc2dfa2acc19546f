// Match-day preparation: brings the work database up to date for the current calendar day. In one pass it turns
// each user's member counters into the players' levels (field 86), chooses the line-ups of today's teams that
// need one (with the single-player career hero's special handling) and copies each user team's game plan, and
// sets up today's match of the users: its copy (TodayMatch), its rule values, its circumstances, its environment
// and the users' pads; or resets these when the users have no match today.
//
// Threads: the main thread, the mode-data creation thread, the day-update threads and the idle-loading thread
// call it; it takes no lock, and the mode logic never lets two calls overlap (debug builds assert that).
#pragma once

#include <cstdint>

#include "gamedb/system/MatchSetup.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// TodayMatchRules, in this order.
inline constexpr uint32_t kTodayRuleD = 0;
inline constexpr uint32_t kTodayRuleC = 1;
inline constexpr uint32_t kTodayRuleE = 2;
inline constexpr uint32_t kTodayRuleF = 3;
inline constexpr uint32_t kFirstLegGoalsHome = 4;
inline constexpr uint32_t kFirstLegGoalsAway = 5;
inline constexpr uint32_t kTodayRuleB = 6;
inline constexpr uint32_t kTodayRuleA = 7;

// The player level (field 86) of a user's member counter: 0-5 -> 0, 6-10 -> 1, 11-20 -> 2, 21-25 -> 3, above -> 4.
uint32_t MemberLevelOfCounter(uint32_t counter);

// The pass over today. The pads come from the process-wide pad manager (none: no pad connected). The work-database
// form does nothing without game data or system data.
void PrepareMatchDay(GameData& data, MatchSetup& setup);
void PrepareMatchDay();

}  // namespace tmpdb
