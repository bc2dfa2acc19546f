// Season calendar and match-day queries: month and year of a day, the event windows crossed while days advance,
// and which fixture of a team or a region comes before or after today.
//
// Days are calendar day indexes 0-364 (day 0 is 1 August, 1 February in game modes 34 and 35); 0xFFFF as a day
// argument means today. Walks over the season read days 0 to DayCount - 1 and, on a day, its first Count listed
// ids, each bound clamped to its array (a DayCount of 0 is an empty season). Team keys are 32-bit words. Nothing
// here writes; the thread that may read the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

// A day argument that stands for today (CurrentDay).
inline constexpr uint32_t kToday = 0xFFFF;

// The month 1-12 of a day in the current mode's calendar; 1 for a day in no month (negative, above 364).
int32_t GetMonthOfDay(int32_t day);
// The first and last day of a month in the August-start calendar; both left unchanged for a month not 1-12.
void GetMonthDayRange(int32_t month, uint32_t& firstDay, uint32_t& lastDay);
// The calendar year of today.
int32_t GetCurrentYear(GameData& data);
// Season phase 1-4 of a season index: (index + 1) modulo 4, 0 read as 4.
int32_t GetSeasonPhase(int32_t seasonIndex);
// The mode event (24, 26, 28 or 30) of the window days crossed moving from one day to another; 0 when none.
int32_t GetCrossedWindowEvent(int32_t seasonIndex, int32_t fromDay, int32_t toDay);

// Whether an unplayed fixture of a user's team falls in the month (August-start calendar).
bool HasUserMatchInMonth(GameData& data, int32_t month);
// Whether the season's first fixture with a user's team is this one.
bool IsFirstUserFixture(GameData& data, uint16_t fixtureId);
// Whether the day lists fixtures of the competition and all of them are played.
bool IsCompetitionDayDone(GameData& data, uint16_t competitionId, uint32_t day);
bool IsFixtureCompetitionDayDone(GameData& data, uint16_t fixtureId, uint32_t day);
// Whether the team's last fixture of the season (days 1 on; competitions of Kind 4 only with the flag) is today.
bool IsTeamLastMatchDayToday(GameData& data, uint32_t teamKey, bool includeKind4);

// The team's nearest fixture before (after) today in a competition (0xFFFF: any), its day written to outDay
// when not null; 0xFFFF when none, for the invalid key and on day 0.
uint16_t FindPreviousFixtureOfTeam(GameData& data, uint32_t teamKey, uint16_t competitionId, uint32_t* outDay);
uint16_t FindNextFixtureOfTeam(GameData& data, uint32_t teamKey, uint16_t competitionId, uint32_t* outDay);
// Fixtures before today with the team at home (side mode 0), away (1) or either (other); the competition is not
// used. 0xFFFF for the invalid key, on day 0 and from the season's last day on.
uint32_t CountPastFixturesOfTeam(GameData& data, uint32_t teamKey, uint16_t competitionId, uint32_t sideMode);
// The first unplayed fixture of the team in a main competition's stage and leg (-1: any leg); 0xFFFF when none.
uint16_t FindOpenStageFixtureOfTeam(GameData& data, uint16_t mainCompetitionId, int32_t stageKind, int32_t leg,
                                    uint32_t teamKey);
// The latest fixture on or before the day of a competition in use with that Region (leagues not in use
// skipped); a day past the season reads today. 0xFFFF when none.
uint16_t FindRecentFixtureOfRegion(GameData& data, int32_t region, uint32_t day);
// StageKind and Leg of that fixture (record 0 when there is none).
uint32_t GetStageKindOfRecentRegionFixture(GameData& data, int32_t region, uint32_t day);
int32_t GetLegOfRecentRegionFixture(GameData& data, int32_t region, uint32_t day);
// The main competition with that Region of a fixture on that single day; 0xFFFF when none.
uint16_t FindCompetitionOfRegionOnDay(GameData& data, int32_t region, uint32_t day);

}  // namespace tmpdb
