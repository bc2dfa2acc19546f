// Mode event days: which numbered mode event (1-56) falls on which day of the 365-day season calendar, by the
// mode kind, the game-mode id and the season phase, and the accounting text of the current half of the season.
//
// The event list is built anew for each query from fixed tables and scanned from the front: the first entry that
// counts answers, so the order of the table rows is part of the behaviour (day 0 carries events 1 and 2; a lookup
// of day 0 yields 1). Pure reads; the thread that may read the work database's records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedb/work/GameData.h"
#include "norva/heap/Heap.h"
#include "norva/heap/HeapStlAllocator.h"

namespace tmpdb {

// One entry of the current mode's event list.
struct ModeEventEntry {
    int32_t Day;     // calendar day 0-364
    int32_t Event;   // mode event 1-56
    uint8_t CareerOnly;  // 1: counts only in the club career (and, unless NotInSinglePlayerCareer, the
                         // single-player career) mode
    int32_t SeasonPhase;  // 0 every season, 1-4 only in seasons of that phase (read while the list is built)
    uint8_t NotInSinglePlayerCareer;  // 1: does not count in the single-player career mode
};

using ModeEventList =
    std::vector<ModeEventEntry, norva::heap::HeapStlAllocator<ModeEventEntry, norva::heap::kHeapStrings>>;

// The answer of GetModeEventDay for an event the current mode and season do not have.
inline constexpr uint32_t kNoModeEventDay = 0xFFFFFFFFu;

// Appends the current mode's entries (mode kinds 9 and 10: the international tournament rows of the first
// user's team; game-mode ids 34 and 35: their own table; else the general table), keeping only the rows of
// every season and of the current season phase.
void BuildModeEventList(GameData& data, ModeEventList& list);
// The international tournament modes' rows: nothing without a first user's team; the fixed list of team 1141;
// else the rows of the team's Region, those with a qualifying competition only when the team is entered in it.
void BuildNationalTournamentEvents(GameData& data, ModeEventList& list);
// The rows of game-mode ids 34 and 35 of every season and of the current season phase.
void BuildAlternateLeagueEvents(GameData& data, ModeEventList& list);

// The event of the first counting entry on that day, 0 when none. Entries marked CareerOnly count only in the
// club career mode (kind 12) and, unless NotInSinglePlayerCareer, the single-player career mode (kind 13); events
// 41-45 do not count while two or more users play. The work-database form answers 0 without game data.
uint32_t GetModeEventOfDay(GameData& data, int32_t day);
uint32_t GetModeEventOfDay(int32_t day);
// The day of the first counting entry with that event, kNoModeEventDay when none; here the user count does not
// matter. The work-database form answers kNoModeEventDay without game data.
uint32_t GetModeEventDay(GameData& data, int32_t event);
uint32_t GetModeEventDay(int32_t event);
// Whether a counting entry (the rule of GetModeEventDay) has that event on that day.
bool IsModeEventOnDay(GameData& data, int32_t event, int32_t day);
bool IsModeEventOnDay(int32_t event, int32_t day);

// The text of accounting item kind 22, 23 or 40 (the item's first field) for the current half of the season:
// the second half once CurrentDay is past the day of event 7 (a season without event 7 stays in the first half).
// Empty for another kind. Written to out through FormatStringById.
void GetSeasonHalfAccountingText(GameData& data, int32_t itemKind, std::string& out);

}  // namespace tmpdb
