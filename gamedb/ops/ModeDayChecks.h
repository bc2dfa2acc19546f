// Mode day checks and main menu availability: whether a day matters to the users, how many days the calendar may
// skip, whether today needs an action, whether the negotiation window is open, the international match and return
// days, the international tournament's schedule phase and which career main-menu items are offered today.
//
// Answered from the calendar, the mode events of the day and a few state values. Nothing here writes; the thread
// that may read the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr int32_t kTodayArgument = 366;  // IsDayRelevantToUsers's day for today
inline constexpr int32_t kNoSchedulePhase = 13;

// Whether the day (366: today) has a fixture of a user's team (played ones only with includePlayed), else
// whether its mode event concerns the users.
bool IsDayRelevantToUsers(GameData& data, int32_t day, bool includePlayed);
// The days the calendar may run on before the next day with fixtures or a stopping event (at least 1).
int32_t CountDaysToNextStop(GameData& data);
bool IsTodayActionDay(GameData& data);
// Between the days of mode events 2 and 6, 7 and 14, or 15 and 33 (a missing event never bounds a window).
bool IsNegotiationWindowOpen(GameData& data);
bool IsInternationalMatchDay(GameData& data);
bool IsInternationalReturnDay(GameData& data);
// 0 on the days of events 24, 26 and 28; otherwise 13.
int32_t GetTodayEventScheduleCode(GameData& data);
// The phase 0-13 of the international tournament the schedule view shows.
int32_t GetScheduleProgressPhase(GameData& data);
// Whether the career main menu offers the item today.
bool IsMainMenuItemAvailable(GameData& data, int32_t itemId);

}  // namespace tmpdb
