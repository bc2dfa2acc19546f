// Mode event days: the event lists by mode kind, user count and season phase, the international tournament
// rows of the user's team, and the accounting text of the season's halves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gamedb/ops/ModeEvents.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "gamedb/work/WorkDatabase.h"
#include "ui/text/tests/FormatRecorder.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kSinglePlayerCareerMode = 15;  // kind 13
constexpr int32_t kCupMode = 8;                  // kind 8
constexpr int32_t kHeroTournamentMode = 10;      // kind 10
constexpr uint32_t kNoDay = kNoModeEventDay;

class ModeEventsTest : public CompetitionFixture {
protected:
    // Every day of the season with an event, as day -> event.
    std::map<int32_t, uint32_t> EventsByDay() {
        std::map<int32_t, uint32_t> events;
        for (int32_t day = 0; day < 365; ++day) {
            const uint32_t event = GetModeEventOfDay(Data(), day);
            if (event != 0) events[day] = event;
        }
        return events;
    }

    // A national team of the first user with that Region.
    TeamKey AddUserNationalTeam(uint16_t teamId, uint32_t region) {
        const TeamKey key = Club(teamId);
        TeamRecord* team = Build().AddTeam(key, 0, 1);
        team->SetRegion(region);
        Build().SetUserTeam(key, 0);
        return key;
    }

    void EnterIn(uint16_t competitionId, TeamKey team) {
        Build().AddCompetition(competitionId, 28, 2);
        Build().SetEntries(competitionId, {team});
    }
};

TEST_F(ModeEventsTest, DayLookupsByModeKindUserCountAndPhase) {
    struct Case {
        int32_t gameMode;
        uint8_t users;
        uint16_t seasonIndex;
        int32_t day;
        uint32_t event;
    };
    const Case cases[] = {
        // Day 0 carries events 1 and 2 in the career modes; the first row answers.
        {kClubCareerMode, 1, 0, 0, 1},
        {kSinglePlayerCareerMode, 1, 0, 0, 1},
        {kLeagueMode, 1, 0, 0, 0},
        // Event 34 does not count in the single-player career.
        {kClubCareerMode, 1, 0, 8, 34},
        {kSinglePlayerCareerMode, 1, 0, 8, 0},
        // Phase 4 (season index 3): the window days carry 30 and 31, the end of season no phase event.
        {kClubCareerMode, 1, 3, 204, 30},
        {kClubCareerMode, 1, 3, 205, 31},
        {kClubCareerMode, 1, 3, 329, 0},
        {kClubCareerMode, 1, 3, 330, 23},
        {kSinglePlayerCareerMode, 1, 3, 330, 0},
        // Phases 1, 2 and 3 (and the fifth season, phase 1 again).
        {kClubCareerMode, 1, 0, 204, 24},
        {kClubCareerMode, 1, 0, 329, 26},
        {kClubCareerMode, 1, 0, 330, 27},
        {kClubCareerMode, 1, 1, 329, 24},
        {kClubCareerMode, 1, 2, 330, 29},
        {kClubCareerMode, 1, 4, 329, 26},
        // Two users: events 41-45 drop out of the day lookup, in the career modes too.
        {kClubCareerMode, 2, 0, 30, 0},
        {kClubCareerMode, 2, 0, 81, 0},
        {kClubCareerMode, 2, 0, 364, 33},
        {kClubCareerMode, 2, 0, 155, 7},
        // The February calendar of game modes 34 and 35.
        {kFebruaryCareerMode, 1, 0, 15, 24},
        {kFebruaryCareerMode, 1, 3, 15, 30},
        {kFebruaryCareerMode, 1, 3, 16, 31},
        {kFebruaryCareerMode, 1, 0, 46, 56},
        {kFebruaryCareerMode, 1, 0, 204, 0},
        {kFebruaryLeagueMode, 1, 0, 104, 45},
        {kFebruaryLeagueMode, 1, 0, 30, 0},
    };
    for (const Case& c : cases) {
        SetGameMode(c.gameMode);
        Build().SetCalendar(0, 365, c.seasonIndex);
        Build().Mode().userTeamCount = c.users;
        EXPECT_EQ(GetModeEventOfDay(Data(), c.day), c.event)
            << "mode " << c.gameMode << " users " << int(c.users) << " season " << c.seasonIndex << " day " << c.day;
    }
}

TEST_F(ModeEventsTest, ModesOutsideTheCareersHaveOnlyTheSharedEvents) {
    const std::map<int32_t, uint32_t> oneUser = {{30, 41}, {81, 45}, {142, 42}, {218, 43}, {253, 44}, {364, 33}};
    for (const int32_t mode : {kLeagueMode, kCupMode}) {
        SetGameMode(mode);
        Build().Mode().userTeamCount = 1;
        EXPECT_EQ(EventsByDay(), oneUser) << mode;
        Build().Mode().userTeamCount = 2;
        EXPECT_EQ(EventsByDay(), (std::map<int32_t, uint32_t>{{364, 33}})) << mode;
        // The event lookups have no user rule.
        EXPECT_EQ(GetModeEventDay(Data(), 41), 30u);
        EXPECT_TRUE(IsModeEventOnDay(Data(), 41, 30));
        EXPECT_EQ(GetModeEventDay(Data(), 7), kNoDay);
    }
}

TEST_F(ModeEventsTest, EventLookupsTakeTheFirstCountingEntry) {
    struct Case {
        int32_t gameMode;
        uint16_t seasonIndex;
        int32_t event;
        uint32_t day;
    };
    const Case cases[] = {
        {kClubCareerMode, 0, 2, 0},           {kClubCareerMode, 0, 24, 22},  // the first of its five days
        {kClubCareerMode, 0, 34, 8},          {kSinglePlayerCareerMode, 0, 34, kNoDay},
        {kSinglePlayerCareerMode, 0, 7, 155}, {kClubCareerMode, 3, 30, 204},
        {kClubCareerMode, 0, 30, kNoDay},     {kClubCareerMode, 0, 57, kNoDay},
        {kFebruaryCareerMode, 0, 7, 167},     {kFebruaryCareerMode, 3, 24, 201},
    };
    for (const Case& c : cases) {
        SetGameMode(c.gameMode);
        Build().SetCalendar(0, 365, c.seasonIndex);
        EXPECT_EQ(GetModeEventDay(Data(), c.event), c.day) << c.gameMode << " event " << c.event;
    }
    SetGameMode(kClubCareerMode);
    Build().SetCalendar(0, 365, 0);
    EXPECT_TRUE(IsModeEventOnDay(Data(), 2, 0));
    EXPECT_TRUE(IsModeEventOnDay(Data(), 24, 102));  // a later entry of the event also matches the pair
    EXPECT_FALSE(IsModeEventOnDay(Data(), 24, 103));
    SetGameMode(kSinglePlayerCareerMode);
    EXPECT_FALSE(IsModeEventOnDay(Data(), 34, 8));
}

TEST_F(ModeEventsTest, TheListKeepsTheRowsOfTheCurrentPhaseInTableOrder) {
    SetGameMode(kClubCareerMode);
    Build().SetCalendar(0, 365, 3);
    ModeEventList list;
    BuildModeEventList(Data(), list);
    ASSERT_EQ(list.size(), 59u - 12u);  // twelve rows of phases 1-3
    EXPECT_EQ(list.front().Day, 0);
    EXPECT_EQ(list.front().Event, 1);
    EXPECT_EQ(list.back().Event, 33);
    EXPECT_EQ(list.back().CareerOnly, 0);
    bool sawWindow = false;
    for (const ModeEventEntry& entry : list) {
        EXPECT_TRUE(entry.SeasonPhase == 0 || entry.SeasonPhase == 4);
        if (entry.Day == 330 && entry.Event == 23) {
            EXPECT_EQ(entry.NotInSinglePlayerCareer, 1);
        }
        sawWindow |= entry.Day == 204 && entry.Event == 30;
    }
    EXPECT_TRUE(sawWindow);
}

TEST_F(ModeEventsTest, TournamentModesWithoutAUserTeamHaveNoEvents) {
    for (const int32_t mode : {kTournamentMode, kHeroTournamentMode}) {
        SetGameMode(mode);
        EXPECT_TRUE(EventsByDay().empty()) << mode;
        for (int32_t event = 1; event <= 56; ++event) EXPECT_EQ(GetModeEventDay(Data(), event), kNoDay) << event;
    }
}

TEST_F(ModeEventsTest, TournamentRowsFollowTheUserTeamsRegionAndQualifiers) {
    SetGameMode(kTournamentMode);
    const TeamKey team = AddUserNationalTeam(531, 3);
    Build().Mode().userTeamCount = 1;
    // Region 3 without qualifier entries: only the rows without a qualifier.
    EXPECT_EQ(EventsByDay(), (std::map<int32_t, uint32_t>{{285, 41}, {295, 26}, {364, 33}}));
    EnterIn(38, team);
    const std::map<int32_t, uint32_t> events = EventsByDay();
    for (const int32_t day : {1, 21, 41, 61, 81, 101, 121, 141, 161}) EXPECT_EQ(events.at(day), 30u) << day;
    EXPECT_EQ(events.size(), 9u + 3u);
    EXPECT_EQ(GetModeEventDay(Data(), 30), 1u);
    Build().Mode().userTeamCount = 2;
    EXPECT_EQ(GetModeEventOfDay(Data(), 285), 0u);
    EXPECT_EQ(GetModeEventDay(Data(), 41), 285u);
}

TEST_F(ModeEventsTest, ARegionFourTeamInTwoFriendlySeriesGetsEvent24Twice) {
    SetGameMode(kHeroTournamentMode);
    const TeamKey team = AddUserNationalTeam(540, 4);
    EnterIn(56, team);
    EnterIn(74, team);
    ModeEventList list;
    BuildModeEventList(Data(), list);
    int twice = 0;
    for (const ModeEventEntry& entry : list) twice += entry.Day == 289 && entry.Event == 24;
    EXPECT_EQ(twice, 2);
    EXPECT_EQ(GetModeEventOfDay(Data(), 289), 24u);
    EXPECT_EQ(GetModeEventDay(Data(), 24), 289u);
    EXPECT_TRUE(IsModeEventOnDay(Data(), 24, 289));
}

TEST_F(ModeEventsTest, TheHostTeamHasItsOwnDays) {
    SetGameMode(kTournamentMode);
    const TeamKey host = AddUserNationalTeam(1141, 3);
    EnterIn(38, host);  // ignored: the host plays no qualifiers
    EXPECT_EQ(EventsByDay(), (std::map<int32_t, uint32_t>{{195, 28}, {285, 41}, {289, 24}, {295, 26}, {364, 33}}));
}

TEST_F(ModeEventsTest, AccountingTextFollowsTheHalfOfTheSeason) {
    menucomponent::testing::ScopedFormatRecorder recorder;
    struct Case {
        int32_t gameMode;
        uint16_t today;
        int32_t item;
        const char* text;
    };
    const Case cases[] = {
        {kClubCareerMode, 0, 22, "#60948589()"},    {kClubCareerMode, 155, 22, "#60948589()"},  // the day of event 7
        {kClubCareerMode, 156, 22, "#60948590()"},  {kClubCareerMode, 364, 40, "#60948592()"},
        {kClubCareerMode, 10, 40, "#60948591()"},   {kClubCareerMode, 200, 23, "#60948594()"},
        {kClubCareerMode, 200, 5, ""},
        // No event 7 outside the careers: always the first half.
        {kLeagueMode, 364, 23, "#60948593()"},
    };
    for (const Case& c : cases) {
        SetGameMode(c.gameMode);
        Build().SetCalendar(c.today, 365);
        std::string text = "stale";
        GetSeasonHalfAccountingText(Data(), c.item, text);
        EXPECT_EQ(text, c.text) << c.gameMode << " day " << c.today << " item " << c.item;
    }
}

TEST_F(ModeEventsTest, WithoutGameDataTheWorkDatabaseFormsAnswerNone) {
    ASSERT_EQ(GetWorkDatabase(), nullptr);
    EXPECT_EQ(GetModeEventOfDay(0), 0u);
    EXPECT_EQ(GetModeEventDay(1), kNoDay);
    EXPECT_FALSE(IsModeEventOnDay(1, 0));
}

}  // namespace
}  // namespace tmpdb::testing
