// The mode event tables and the three event queries.
#include "gamedb/ops/ModeEvents.h"

#include <iterator>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/TeamQueries.h"
#include "ui/text/StringTable.h"

namespace tmpdb {

namespace {

// How a table row counts: kC in the two career modes only (CareerOnly), kA in every mode, kN in the club career
// mode only (CareerOnly and NotInSinglePlayerCareer).
enum RowMark : uint8_t { kC, kA, kN };

struct EventRow {
    int16_t day;
    uint8_t event;
    RowMark mark;
    uint8_t phase;  // 0 every season
};

// The general table: every mode kind but 9, 10 and the game-mode ids 34 and 35.
constexpr EventRow kGeneralRows[] = {
    {0, 1, kC, 0}, {0, 2, kC, 0}, {2, 3, kC, 0}, {3, 4, kC, 0}, {5, 5, kC, 0}, {6, 6, kC, 0}, {8, 34, kN, 0},
    {12, 19, kN, 0}, {22, 24, kC, 0}, {23, 25, kC, 0}, {28, 48, kC, 0}, {29, 37, kC, 0}, {30, 41, kA, 0},
    {33, 21, kC, 0}, {57, 24, kC, 0}, {58, 25, kC, 0}, {81, 45, kA, 0}, {88, 46, kC, 0}, {89, 35, kC, 0},
    {102, 24, kC, 0}, {103, 25, kC, 0}, {142, 42, kA, 0}, {144, 50, kC, 0}, {145, 39, kC, 0}, {155, 7, kC, 0},
    {156, 8, kC, 0}, {158, 13, kC, 0}, {159, 14, kC, 0}, {160, 47, kC, 0}, {161, 36, kC, 0}, {204, 24, kC, 1},
    {204, 24, kC, 2}, {204, 24, kC, 3}, {204, 30, kC, 4}, {205, 25, kC, 1}, {205, 25, kC, 2}, {205, 25, kC, 3},
    {205, 31, kC, 4}, {218, 43, kA, 0}, {253, 44, kA, 0}, {329, 26, kC, 1}, {329, 24, kC, 2}, {329, 28, kC, 3},
    {330, 27, kC, 1}, {330, 25, kC, 2}, {330, 29, kC, 3}, {330, 23, kN, 0}, {340, 40, kC, 0}, {355, 22, kC, 0},
    {355, 51, kC, 0}, {355, 49, kC, 0}, {356, 38, kC, 0}, {357, 20, kN, 0}, {358, 32, kN, 0}, {359, 15, kC, 0},
    {360, 16, kC, 0}, {361, 17, kC, 0}, {362, 18, kC, 0}, {364, 33, kA, 0},

};
static_assert(std::size(kGeneralRows) == 59);

// Game-mode ids 34 and 35 (their season starts on 1 February).
constexpr EventRow kAlternateLeagueRows[] = {
    {0, 1, kC, 0}, {0, 2, kC, 0}, {2, 3, kC, 0}, {6, 6, kC, 0}, {8, 34, kN, 0}, {12, 19, kN, 0}, {15, 30, kC, 4},
    {16, 31, kC, 4}, {15, 24, kC, 1}, {16, 25, kC, 1}, {15, 24, kC, 2}, {16, 25, kC, 2}, {15, 24, kC, 3},
    {16, 25, kC, 3}, {46, 56, kC, 0}, {96, 24, kC, 1}, {97, 25, kC, 1}, {96, 24, kC, 2}, {97, 25, kC, 2},
    {96, 24, kC, 3}, {97, 25, kC, 3}, {104, 45, kA, 0}, {167, 7, kC, 0}, {190, 14, kC, 0}, {201, 24, kC, 0},
    {202, 25, kC, 0}, {236, 24, kC, 0}, {237, 25, kC, 0}, {290, 21, kC, 0}, {310, 55, kC, 0}, {322, 40, kC, 0},
    {322, 22, kC, 0}, {322, 51, kC, 0}, {322, 23, kN, 0}, {323, 20, kN, 0}, {333, 32, kN, 0}, {334, 15, kC, 0},
    {336, 16, kC, 0}, {337, 17, kC, 0}, {338, 18, kC, 0}, {364, 33, kA, 0},

};
static_assert(std::size(kAlternateLeagueRows) == 41);

constexpr uint16_t kNone = kNoId16;

// The international tournament rows: a row applies to the first user's team of that Region; one with a
// qualifying competition only while the team is entered in it.
struct TournamentRow {
    int16_t day;
    uint8_t region;
    uint8_t event;
    uint16_t qualifier;
};

constexpr TournamentRow kTournamentRows[] = {
    {1, 3, 30, 38}, {21, 3, 30, 38}, {21, 4, 30, 39}, {41, 3, 30, 38}, {61, 3, 30, 38}, {61, 4, 30, 39},
    {81, 3, 30, 38}, {81, 0, 30, 36}, {81, 2, 30, 37}, {81, 1, 30, 40}, {101, 3, 30, 38}, {101, 2, 30, 37},
    {101, 1, 30, 40}, {101, 4, 30, 39}, {121, 3, 30, 38}, {121, 0, 30, 36}, {121, 2, 30, 37}, {121, 1, 30, 40},
    {141, 3, 30, 38}, {141, 2, 30, 37}, {141, 1, 30, 40}, {141, 4, 30, 39}, {161, 3, 30, 38}, {161, 0, 30, 36},
    {161, 2, 30, 37}, {161, 1, 30, 40}, {161, 4, 28, 71}, {200, 3, 28, 72}, {200, 0, 28, 69}, {200, 2, 28, 73},
    {200, 1, 28, 70}, {200, 4, 28, 72}, {285, 3, 41, kNone}, {285, 0, 41, kNone}, {285, 2, 41, kNone},
    {285, 1, 41, kNone}, {285, 4, 41, kNone}, {289, 3, 24, 56}, {289, 0, 24, 56}, {289, 2, 24, 56},
    {289, 1, 24, 56}, {289, 4, 24, 56}, {289, 4, 24, 74}, {295, 3, 26, kNone}, {295, 0, 26, kNone},
    {295, 2, 26, kNone}, {295, 1, 26, kNone}, {295, 4, 26, kNone}, {364, 3, 33, kNone}, {364, 0, 33, kNone},
    {364, 2, 33, kNone}, {364, 1, 33, kNone}, {364, 4, 33, kNone},
};
static_assert(std::size(kTournamentRows) == 53);

// Team 1141 plays no qualifiers: its own days.
constexpr uint16_t kFixedScheduleTeamId = 1141;
struct FixedRow {
    int16_t day;
    uint8_t event;
};
constexpr FixedRow kFixedScheduleRows[] = {{195, 28}, {285, 41}, {289, 24}, {295, 26}, {364, 33}};

// Events the day lookup ignores while two or more users play.
constexpr int32_t kFirstSharedEvent = 41;
constexpr int32_t kLastSharedEvent = 45;
constexpr int32_t kHalfSeasonEvent = 7;
constexpr int32_t kFirstHalf = 1;
constexpr int32_t kSecondHalf = 2;

ModeEventEntry EntryOf(const EventRow& row) {
    return {row.day, row.event, static_cast<uint8_t>(row.mark == kA ? 0 : 1), row.phase,
            static_cast<uint8_t>(row.mark == kN ? 1 : 0)};
}

template <size_t N>
void AppendRowsOfPhase(const EventRow (&rows)[N], int32_t phase, ModeEventList& list) {
    for (const EventRow& row : rows) {
        if (row.phase == 0 || row.phase == phase) list.push_back(EntryOf(row));
    }
}

// A CareerOnly entry counts in the club career mode and, unless marked otherwise, the single-player career.
bool CareerEntryCounts(const ModeEventEntry& entry, int32_t kind) {
    return kind == modeenv::kKindClubCareer || (kind == modeenv::kKindPlayerCareer && entry.NotInSinglePlayerCareer != 1);
}

// The counting rule of the event and pair lookups (no user-count rule).
bool CountsForEventLookup(const ModeEventEntry& entry, int32_t kind) {
    return entry.CareerOnly == 0 || CareerEntryCounts(entry, kind);
}

ModeEventList BuildList(GameData& data) {
    ModeEventList list;
    BuildModeEventList(data, list);
    return list;
}

}  // namespace

void BuildNationalTournamentEvents(GameData& data, ModeEventList& list) {
    uint32_t userTeamKey = kInvalidTeamKeyWord;
    data.FindTeamOfUser(userTeamKey, 0, 0);
    if (userTeamKey == kInvalidTeamKeyWord) return;
    const TeamKey key = TeamKey::FromWord(userTeamKey);
    if (key.second == kFixedScheduleTeamId) {
        for (const FixedRow& row : kFixedScheduleRows) list.push_back({row.day, row.event, 0, 0, 0});
        return;
    }
    const uint32_t region = data.GetTeam(userTeamKey)->GetRegion();
    for (const TournamentRow& row : kTournamentRows) {
        if (row.region != region) continue;
        // A qualifier the mode has not set up holds no team (a lookup of an absent id would read another record).
        if (row.qualifier != kNone &&
            (data.FindCompetition(row.qualifier) == nullptr ||
             !IsTeamEnteredInCompetition(data, row.qualifier, userTeamKey))) {
            continue;
        }
        list.push_back({row.day, row.event, 0, 0, 0});
    }
}

void BuildAlternateLeagueEvents(GameData& data, ModeEventList& list) {
    AppendRowsOfPhase(kAlternateLeagueRows, GetSeasonPhase(data.calendar.seasonIndex), list);
}

void BuildModeEventList(GameData& data, ModeEventList& list) {
    if (modeenv::IsTournamentKind(modeenv::ModeKind())) return BuildNationalTournamentEvents(data, list);
    const int32_t mode = modeenv::GameModeId();
    if (mode == 34 || mode == 35) return BuildAlternateLeagueEvents(data, list);
    AppendRowsOfPhase(kGeneralRows, GetSeasonPhase(data.calendar.seasonIndex), list);
}

uint32_t GetModeEventOfDay(GameData& data, int32_t day) {
    const int32_t kind = modeenv::ModeKind();
    const bool severalUsers = data.randomBlock.modeValues.userTeamCount >= 2;
    for (const ModeEventEntry& entry : BuildList(data)) {
        if (entry.Day != day) continue;
        if (entry.CareerOnly == 1) {
            if (!CareerEntryCounts(entry, kind)) continue;
        } else if (entry.CareerOnly == 0 && severalUsers && entry.Event >= kFirstSharedEvent &&
                   entry.Event <= kLastSharedEvent) {
            continue;
        }
        return static_cast<uint32_t>(entry.Event);
    }
    return 0;
}

uint32_t GetModeEventDay(GameData& data, int32_t event) {
    const int32_t kind = modeenv::ModeKind();
    for (const ModeEventEntry& entry : BuildList(data)) {
        if (entry.Event == event && CountsForEventLookup(entry, kind)) return static_cast<uint32_t>(entry.Day);
    }
    return kNoModeEventDay;
}

bool IsModeEventOnDay(GameData& data, int32_t event, int32_t day) {
    const int32_t kind = modeenv::ModeKind();
    for (const ModeEventEntry& entry : BuildList(data)) {
        if (entry.Event == event && entry.Day == day && CountsForEventLookup(entry, kind)) return true;
    }
    return false;
}

uint32_t GetModeEventOfDay(int32_t day) {
    GameData* data = modeenv::WorkGameData();
    return data != nullptr ? GetModeEventOfDay(*data, day) : 0;
}

uint32_t GetModeEventDay(int32_t event) {
    GameData* data = modeenv::WorkGameData();
    return data != nullptr ? GetModeEventDay(*data, event) : kNoModeEventDay;
}

bool IsModeEventOnDay(int32_t event, int32_t day) {
    GameData* data = modeenv::WorkGameData();
    return data != nullptr && IsModeEventOnDay(*data, event, day);
}

void GetSeasonHalfAccountingText(GameData& data, int32_t itemKind, std::string& out) {
    const int32_t half = GetModeEventDay(data, kHalfSeasonEvent) < data.calendar.currentDay ? kSecondHalf : kFirstHalf;
    const int32_t textId = GetAccountingItemTextId(itemKind, half);
    out.clear();
    if (textId != kNoAccountingText) FormatStringById(out, static_cast<uint32_t>(textId));
}

}  // namespace tmpdb
