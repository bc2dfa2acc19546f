// Month tables, event windows and the calendar walks over fixtures.
//
// Sections: months and years | event windows | user matches | team fixtures | region fixtures.
#include "gamedb/ops/Calendar.h"

#include <algorithm>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/ModeEnvironment.h"

namespace tmpdb {

namespace {

struct MonthRow {
    int32_t month;
    int32_t firstDay;
    int32_t lastDay;
};

constexpr MonthRow kAugustStart[12] = {{1, 153, 183}, {2, 184, 211}, {3, 212, 242}, {4, 243, 272},
                                       {5, 273, 303}, {6, 304, 333}, {7, 334, 364}, {8, 0, 30},
                                       {9, 31, 60},   {10, 61, 91},  {11, 92, 121}, {12, 122, 152}};
constexpr MonthRow kFebruaryStart[12] = {{1, 334, 364}, {2, 0, 27},    {3, 28, 58},   {4, 59, 88},
                                         {5, 89, 119},  {6, 120, 149}, {7, 150, 180}, {8, 181, 211},
                                         {9, 212, 241}, {10, 242, 272}, {11, 273, 302}, {12, 303, 333}};

constexpr int32_t kFirstSeasonYear = 2013;
constexpr uint16_t kNoUserMatchFixture = 57;

bool IsFebruaryStartMode(int32_t gameModeId) { return gameModeId == 34 || gameModeId == 35; }

// Today's index, clamped to the calendar.
uint32_t Today(const GameData& data) { return std::min<uint32_t>(data.calendar.currentDay, kCalendarDays - 1); }

// Day 0xFFFF is today; any other day is clamped to the calendar.
uint32_t ResolveDay(const GameData& data, uint32_t day) {
    return day == kToday ? Today(data) : std::min<uint32_t>(day, kCalendarDays - 1);
}

// The season's last day index; -1 for an empty season.
int32_t LastSeasonDay(const GameData& data) { return static_cast<int32_t>(DayCountOf(data.calendar)) - 1; }

// Calls visit(fixtureId) for each listed id of a day; stops when visit answers true.
template <class Visit>
bool ForEachListed(const GameData& data, uint32_t day, Visit&& visit) {
    const CalendarDay& calendarDay = DayAt(data.calendar, day);
    const uint32_t count = FixtureCountOf(calendarDay);
    for (uint32_t i = 0; i < count; ++i) {
        if (visit(calendarDay.fixtureIds[i])) return true;
    }
    return false;
}

bool HasUser(const TeamRecord* team) { return team != nullptr && team->GetUserSlot() != kNoUserSlot; }

// The user slot of a fixture side; 255 for a side without a team.
uint32_t SideUserSlot(GameData& data, TeamKey team) {
    if (team == kInvalidTeamKey) return kNoUserSlot;
    const TeamRecord* record = data.FindTeam(team.ToWord());
    return record != nullptr ? record->GetUserSlot() : kNoUserSlot;
}

bool PlaysIn(const FixtureRecord& fixture, uint32_t teamKey) {
    return fixture.homeTeam.ToWord() == teamKey || fixture.awayTeam.ToWord() == teamKey;
}

// A fixture the team walks consider: listed, with an id and with a team on each side.
const FixtureRecord* CountedFixture(GameData& data, uint16_t fixtureId) {
    if (fixtureId == kNoId16) return nullptr;
    const FixtureRecord* fixture = GetFixtureById(data, fixtureId);
    if (fixture->fixtureId == kNoId16 || fixture->homeTeam == kInvalidTeamKey || fixture->awayTeam == kInvalidTeamKey) {
        return nullptr;
    }
    return fixture;
}

// The first fixture of the team on the day in that competition (0xFFFF: any); 0xFFFF when none.
uint16_t FixtureOfTeamOnDay(GameData& data, uint32_t day, uint32_t teamKey, uint16_t competitionId) {
    uint16_t found = kNoId16;
    ForEachListed(data, day, [&](uint16_t fixtureId) {
        const FixtureRecord* fixture = CountedFixture(data, fixtureId);
        if (fixture == nullptr || !PlaysIn(*fixture, teamKey)) return false;
        if (competitionId != kNoId16 && fixture->competitionId != competitionId) return false;
        found = fixture->fixtureId;
        return true;
    });
    return found;
}

// The region tests of a competition: in use, not a league that is out of use, and of that Region.
bool IsRegionCompetition(GameData& data, uint16_t competitionId, int32_t region) {
    const CompetitionRecord* competition = FindCompetitionInUse(data, competitionId);
    if (competition == nullptr) return false;
    if (IsLeagueId(competitionId) && competition->inUse == 0) return false;
    return RegionOf(*competition) == region;
}

// Day 0xFFFF is today, and a day past the season reads today.
uint32_t RegionScanDay(const GameData& data, uint32_t day) {
    if (day == kToday || day >= DayCountOf(data.calendar)) return Today(data);
    return day;
}

}  // namespace

// ---- months and years ----

int32_t GetMonthOfDay(int32_t day) {
    const MonthRow* table = IsFebruaryStartMode(modeenv::GameModeId()) ? kFebruaryStart : kAugustStart;
    for (uint32_t i = 0; i < 12; ++i) {
        if (table[i].firstDay <= day && day <= table[i].lastDay) return table[i].month;
    }
    return 1;
}

void GetMonthDayRange(int32_t month, uint32_t& firstDay, uint32_t& lastDay) {
    for (const MonthRow& row : kAugustStart) {
        if (row.month == month) {
            firstDay = static_cast<uint32_t>(row.firstDay);
            lastDay = static_cast<uint32_t>(row.lastDay);
            return;
        }
    }
}

int32_t GetCurrentYear(GameData& data) {
    int32_t year = kFirstSeasonYear + data.calendar.seasonIndex;
    if (IsFebruaryStartMode(modeenv::GameModeId())) ++year;
    if (GetMonthOfDay(data.calendar.currentDay) < GetMonthOfDay(0)) ++year;
    return year;
}

int32_t GetSeasonPhase(int32_t seasonIndex) {
    const int32_t phase = static_cast<int32_t>((static_cast<int64_t>(seasonIndex) + 1) % 4);
    return phase <= 0 ? phase + 4 : phase;
}

// ---- event windows ----

int32_t GetCrossedWindowEvent(int32_t seasonIndex, int32_t fromDay, int32_t toDay) {
    constexpr int32_t kCalledAway = 24;
    constexpr int32_t kPhase1Final = 26;
    constexpr int32_t kPhase3Final = 28;
    constexpr int32_t kPhase4Window = 30;
    if (modeenv::GameModeId() == 35) return 0;
    const int32_t phase = GetSeasonPhase(seasonIndex);
    const auto crossed = [&](int32_t windowDay) { return fromDay <= windowDay && toDay > windowDay; };
    int32_t result = 0;
    for (const int32_t windowDay : {40, 75, 117}) {
        if (crossed(windowDay)) result = kCalledAway;
    }
    if (crossed(225)) result = phase == 4 ? kPhase4Window : kCalledAway;
    for (const int32_t windowDay : {250, 254, 278, 285, 307}) {
        if (crossed(windowDay) && phase == 4) result = kPhase4Window;
    }
    if (crossed(354)) {
        constexpr int32_t kByPhase[] = {kPhase1Final, kCalledAway, kPhase3Final, kPhase4Window};
        return kByPhase[phase - 1];
    }
    return result;
}

// ---- user matches ----

bool HasUserMatchInMonth(GameData& data, int32_t month) {
    uint32_t firstDay = 1;
    uint32_t lastDay = 0;  // an unknown month has no days
    GetMonthDayRange(month, firstDay, lastDay);
    for (uint32_t day = firstDay; day <= lastDay; ++day) {
        const bool found = ForEachListed(data, day, [&](uint16_t fixtureId) {
            if (fixtureId == kNoId16) return false;
            const FixtureRecord* fixture = FindFixtureById(data, fixtureId);
            if (fixture == nullptr || fixture->played != 0 || fixture->fixtureId == kNoUserMatchFixture) return false;
            const TeamRecord* home = data.FindTeam(fixture->homeTeam.ToWord());
            if (home == nullptr) return false;
            return HasUser(home) || HasUser(data.FindTeam(fixture->awayTeam.ToWord()));
        });
        if (found) return true;
    }
    return false;
}

bool IsFirstUserFixture(GameData& data, uint16_t fixtureId) {
    const uint32_t days = DayCountOf(data.calendar);
    for (uint32_t day = 0; day < days; ++day) {
        uint16_t first = kNoId16;
        const bool decided = ForEachListed(data, day, [&](uint16_t listed) {
            const FixtureRecord* fixture = listed != kNoId16 ? FindFixtureById(data, listed) : nullptr;
            if (fixture == nullptr) return false;
            if (SideUserSlot(data, fixture->homeTeam) == kNoUserSlot &&
                SideUserSlot(data, fixture->awayTeam) == kNoUserSlot) {
                return false;
            }
            first = fixture->fixtureId;
            return true;
        });
        if (decided) return first == fixtureId;
    }
    return false;
}

bool IsCompetitionDayDone(GameData& data, uint16_t competitionId, uint32_t day) {
    bool found = false;
    const bool open = ForEachListed(data, ResolveDay(data, day), [&](uint16_t fixtureId) {
        const FixtureRecord* fixture = GetFixtureById(data, fixtureId);
        if (fixture->competitionId != competitionId) return false;
        if (fixture->played == 0) return true;
        found = true;
        return false;
    });
    return !open && found;
}

bool IsFixtureCompetitionDayDone(GameData& data, uint16_t fixtureId, uint32_t day) {
    return IsCompetitionDayDone(data, GetFixtureById(data, fixtureId)->competitionId, day);
}

bool IsTeamLastMatchDayToday(GameData& data, uint32_t teamKey, bool includeKind4) {
    const int32_t lastDay = LastSeasonDay(data);
    for (int32_t day = lastDay; day >= 1; --day) {
        bool decided = false;
        ForEachListed(data, static_cast<uint32_t>(day), [&](uint16_t fixtureId) {
            if (fixtureId == kNoId16) return false;
            const FixtureRecord* fixture = GetFixtureById(data, fixtureId);
            const uint16_t mainId = GetCompetitionAltId(data, fixture->competitionId);
            if (!includeKind4 && GetCompetitionKind(data, mainId) == kFormatSingleMatch) return false;
            decided = PlaysIn(*fixture, teamKey);
            return decided;
        });
        if (decided) return static_cast<uint32_t>(day) == data.calendar.currentDay;
    }
    return false;
}

// ---- team fixtures ----

uint16_t FindPreviousFixtureOfTeam(GameData& data, uint32_t teamKey, uint16_t competitionId, uint32_t* outDay) {
    if (!IsValidTeamKey(teamKey) || data.calendar.currentDay == 0) return kNoId16;
    const int32_t start = std::min<int32_t>(data.calendar.currentDay, LastSeasonDay(data)) - 1;
    for (int32_t day = start; day >= 0; --day) {
        const uint16_t found = FixtureOfTeamOnDay(data, static_cast<uint32_t>(day), teamKey, competitionId);
        if (found == kNoId16) continue;
        if (outDay != nullptr) *outDay = static_cast<uint32_t>(day);
        return found;
    }
    return kNoId16;
}

uint16_t FindNextFixtureOfTeam(GameData& data, uint32_t teamKey, uint16_t competitionId, uint32_t* outDay) {
    const int32_t current = data.calendar.currentDay;
    const int32_t lastDay = LastSeasonDay(data);
    if (!IsValidTeamKey(teamKey) || current == 0 || current >= lastDay) return kNoId16;
    for (int32_t day = current + 1; day <= lastDay; ++day) {
        const uint16_t found = FixtureOfTeamOnDay(data, static_cast<uint32_t>(day), teamKey, competitionId);
        if (found == kNoId16) continue;
        if (outDay != nullptr) *outDay = static_cast<uint32_t>(day);
        return found;
    }
    return kNoId16;
}

uint32_t CountPastFixturesOfTeam(GameData& data, uint32_t teamKey, uint16_t /*competitionId*/, uint32_t sideMode) {
    const int32_t current = data.calendar.currentDay;
    if (!IsValidTeamKey(teamKey) || current == 0 || current >= LastSeasonDay(data)) return kNoId16;
    uint32_t count = 0;
    for (int32_t day = 0; day < current; ++day) {
        ForEachListed(data, static_cast<uint32_t>(day), [&](uint16_t fixtureId) {
            const FixtureRecord* fixture = CountedFixture(data, fixtureId);
            if (fixture == nullptr) return false;
            const bool home = fixture->homeTeam.ToWord() == teamKey;
            const bool away = fixture->awayTeam.ToWord() == teamKey;
            if ((sideMode == 0 && home) || (sideMode == 1 && away) || (sideMode > 1 && (home || away))) ++count;
            return false;
        });
    }
    return count;
}

uint16_t FindOpenStageFixtureOfTeam(GameData& data, uint16_t mainCompetitionId, int32_t stageKind, int32_t leg,
                                    uint32_t teamKey) {
    const uint32_t days = DayCountOf(data.calendar);
    for (uint32_t day = 0; day < days; ++day) {
        uint16_t found = kNoId16;
        ForEachListed(data, day, [&](uint16_t fixtureId) {
            if (fixtureId == kNoId16) return false;
            const FixtureRecord* fixture = FindFixtureById(data, fixtureId);
            if (fixture == nullptr || fixture->played != 0 || fixture->competitionId == kNoId16) return false;
            if (GetCompetitionAltId(data, fixture->competitionId) != mainCompetitionId) return false;
            if (static_cast<int64_t>(fixture->value68) != stageKind || (leg != -1 && fixture->kind != leg)) return false;
            if (!PlaysIn(*fixture, teamKey)) return false;
            found = fixture->fixtureId;
            return true;
        });
        if (found != kNoId16) return found;
    }
    return kNoId16;
}

// ---- region fixtures ----

uint16_t FindRecentFixtureOfRegion(GameData& data, int32_t region, uint32_t day) {
    for (int32_t scan = static_cast<int32_t>(RegionScanDay(data, day)); scan >= 0; --scan) {
        uint16_t found = kNoId16;
        ForEachListed(data, static_cast<uint32_t>(scan), [&](uint16_t fixtureId) {
            const FixtureRecord* fixture = GetFixtureById(data, fixtureId);
            if (!IsRegionCompetition(data, fixture->competitionId, region)) return false;
            found = fixture->fixtureId;
            return true;
        });
        if (found != kNoId16) return found;
    }
    return kNoId16;
}

uint32_t GetStageKindOfRecentRegionFixture(GameData& data, int32_t region, uint32_t day) {
    return GetFixtureById(data, FindRecentFixtureOfRegion(data, region, day))->value68;
}

int32_t GetLegOfRecentRegionFixture(GameData& data, int32_t region, uint32_t day) {
    return GetFixtureById(data, FindRecentFixtureOfRegion(data, region, day))->kind;
}

uint16_t FindCompetitionOfRegionOnDay(GameData& data, int32_t region, uint32_t day) {
    uint16_t found = kNoId16;
    ForEachListed(data, RegionScanDay(data, day), [&](uint16_t fixtureId) {
        const uint16_t mainId = GetCompetitionAltId(data, GetFixtureById(data, fixtureId)->competitionId);
        if (!IsRegionCompetition(data, mainId, region)) return false;
        found = mainId;
        return true;
    });
    return found;
}

}  // namespace tmpdb
