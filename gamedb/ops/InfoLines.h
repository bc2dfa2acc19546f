// Day information lines and save description lines: the lines the career main menus show for the calendar day,
// and the four lines that describe a mode save (whose save, which competition, what date, which match next).
//
// Lines are message texts through FormatStringById, chosen by fixed tables (the day lines) or by the mode kind
// (the save lines). Reads the work database's records; the thread that may read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gamedb/work/GameData.h"
#include "norva/heap/HeapStlAllocator.h"

namespace tmpdb {

using TextLineList = std::vector<std::string, norva::heap::HeapStlAllocator<std::string, norva::heap::kHeapStrings>>;

// One row of a day information table. A line is the text (formatted with the argument text when HasArgument is
// 1), after the prefix text and a space when HasPrefix is 1.
struct DayInfoRow {
    int32_t Day;
    uint32_t TextId;
    uint8_t HasArgument;
    uint32_t ArgumentTextId;
    uint8_t HasPrefix;
    uint32_t PrefixTextId;
    int32_t SeasonPhase;  // the game-mode 34/35 table: 0 every season, 1-4 seasons of that phase
};

inline constexpr const char* kNoSaveLineText = "Text None";

// The three tables, in row order: the general one (47 rows), the international tournament's (13) and that of
// game modes 34 and 35 (33).
std::span<const DayInfoRow> GetGeneralDayInfoRows();
std::span<const DayInfoRow> GetTournamentDayInfoRows();
std::span<const DayInfoRow> GetAlternateLeagueDayInfoRows();

// Appends the lines of the day (the tournament table in mode kinds 9 and 10, the alternate table in game modes 34
// and 35, else the general table); never clears the list.
void CollectDayInfoLines(GameData& data, int32_t day, TextLineList& lines);
// The tournament table's lines of the day: rows without an argument only.
void CollectTournamentDayInfoLines(GameData& data, int32_t day, TextLineList& lines);
// Nothing on a day the first user's team plays; else the rows of the day for every season and for the current
// season phase (the day-46 row names competition 63).
void CollectAlternateLeagueDayInfoLines(GameData& data, int32_t day, TextLineList& lines);

// Line 1-4 of the current mode's save description into out (and returned): "Text None" for another line number;
// "Line1" to "Line4" where the mode kind fills nothing; line 4 empty when alternate is set.
std::string& BuildSaveDescriptionLine(GameData& data, std::string& out, int32_t line, uint8_t alternate);

}  // namespace tmpdb
