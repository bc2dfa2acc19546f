// The season calendar: months and years in both calendars, the crossed event windows, the user-match walks, the
// team fixture walks around today, the region fixture walks, and counts a damaged save may hold.
#include "gamedb/ops/Calendar.h"

#include <gtest/gtest.h>

#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr TeamKey kUser = Club(3001);
constexpr TeamKey kRival = Club(3002);
constexpr TeamKey kOther = Club(3003);
constexpr uint16_t kLeague = 17;
constexpr uint16_t kCup = 23;

class CalendarTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        GameDataBuilder build = Build();
        build.AddCompetition(kLeague, 9, 1).inUse = 1;
        build.AddCompetition(kCup, 30, 3).inUse = 1;
        for (const TeamKey team : {kUser, kRival, kOther}) build.AddTeam(team);
        build.SetUserTeam(kUser, 0);
        build.SetCalendar(0, 365);
    }
};

TEST_F(CalendarTest, MonthOfDayFollowsTheModesCalendar) {
    const struct {
        int32_t mode;
        int32_t day;
        int32_t month;
    } cases[] = {
        {kLeagueMode, 0, 8},          {kLeagueMode, 30, 8},          {kLeagueMode, 31, 9},
        {kLeagueMode, 152, 12},       {kLeagueMode, 153, 1},         {kLeagueMode, 183, 1},
        {kLeagueMode, 184, 2},        {kLeagueMode, 364, 7},         {kLeagueMode, 365, 1},
        {kLeagueMode, -1, 1},         {kFebruaryLeagueMode, 0, 2},   {kFebruaryLeagueMode, 27, 2},
        {kFebruaryLeagueMode, 28, 3}, {kFebruaryLeagueMode, 333, 12}, {kFebruaryLeagueMode, 334, 1},
        {kFebruaryCareerMode, 181, 8}, {kClubCareerMode, 181, 1},   {kNoMode, 0, 8},
    };
    for (const auto& c : cases) {
        SetGameMode(c.mode);
        EXPECT_EQ(GetMonthOfDay(c.day), c.month) << "mode " << c.mode << " day " << c.day;
    }
}

TEST_F(CalendarTest, MonthDayRangeUsesTheAugustCalendarInEveryMode) {
    SetGameMode(kFebruaryLeagueMode);
    uint32_t first = 0;
    uint32_t last = 0;
    GetMonthDayRange(2, first, last);
    EXPECT_EQ(first, 184u);
    EXPECT_EQ(last, 211u);
    GetMonthDayRange(8, first, last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 30u);
    for (const int32_t month : {0, 13, -1}) {
        first = 77;
        last = 88;
        GetMonthDayRange(month, first, last);
        EXPECT_EQ(first, 77u) << month;
        EXPECT_EQ(last, 88u) << month;
    }
}

TEST_F(CalendarTest, CurrentYearTurnsAfterTheNewYear) {
    const struct {
        int32_t mode;
        uint16_t season;
        uint16_t day;
        int32_t year;
    } cases[] = {
        {kLeagueMode, 0, 0, 2013},   {kLeagueMode, 0, 152, 2013},         {kLeagueMode, 0, 153, 2014},
        {kLeagueMode, 0, 364, 2014}, {kLeagueMode, 2, 10, 2015},          {kFebruaryLeagueMode, 0, 0, 2014},
        {kFebruaryLeagueMode, 0, 333, 2014}, {kFebruaryLeagueMode, 0, 334, 2015}, {kFebruaryCareerMode, 1, 340, 2016},
    };
    for (const auto& c : cases) {
        SetGameMode(c.mode);
        Build().SetCalendar(c.day, 365, c.season);
        EXPECT_EQ(GetCurrentYear(Data()), c.year) << "mode " << c.mode << " season " << c.season << " day " << c.day;
    }
}

TEST_F(CalendarTest, SeasonPhaseCyclesOneToFour) {
    const int32_t phases[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {7, 4}, {8, 1}, {-1, 4}};
    for (const auto& [index, phase] : phases) EXPECT_EQ(GetSeasonPhase(index), phase) << index;
}

TEST_F(CalendarTest, CrossedWindowsGiveTheirEvents) {
    const struct {
        int32_t season;
        int32_t from;
        int32_t to;
        int32_t event;
    } cases[] = {
        {0, 39, 41, 24},   {0, 40, 41, 24},   {0, 40, 40, 0},   {0, 41, 74, 0},   {0, 74, 76, 24},  {0, 117, 118, 24},
        {3, 224, 226, 30}, {0, 224, 226, 24}, {3, 249, 251, 30}, {0, 249, 251, 0}, {3, 306, 308, 30},
        {0, 353, 355, 26}, {1, 353, 355, 24}, {2, 353, 355, 28}, {3, 353, 355, 30}, {4, 353, 355, 26},
        {3, 0, 300, 30},   {0, 0, 300, 24},   {2, 30, 364, 28},  {0, 355, 364, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCrossedWindowEvent(c.season, c.from, c.to), c.event)
            << "season " << c.season << " from " << c.from << " to " << c.to;
    }
    SetGameMode(kFebruaryCareerMode);
    EXPECT_EQ(GetCrossedWindowEvent(0, 39, 41), 0);
    EXPECT_EQ(GetCrossedWindowEvent(0, 353, 355), 0);
}

TEST_F(CalendarTest, UserMatchInMonthNeedsAnUnplayedFixtureOfAUserTeam) {
    EXPECT_FALSE(HasUserMatchInMonth(Data(), 8));
    Listed(30, kLeague, kRival, kUser, true);  // played: does not count
    Listed(31, kLeague, kUser, kRival);        // day 31 is September
    Listed(12, kLeague, kRival, kOther);       // no user team
    EXPECT_FALSE(HasUserMatchInMonth(Data(), 8));
    EXPECT_TRUE(HasUserMatchInMonth(Data(), 9));
    Listed(30, kLeague, kRival, kUser);  // the month's last day, the user away
    EXPECT_TRUE(HasUserMatchInMonth(Data(), 8));
    EXPECT_FALSE(HasUserMatchInMonth(Data(), 13));
    EXPECT_FALSE(HasUserMatchInMonth(Data(), 0));
}

TEST_F(CalendarTest, UserMatchWithAnUnknownHomeTeamIsSkipped) {
    Listed(100, kLeague, Club(999), kUser);
    Listed(101, kLeague, kInvalidTeamKey, kUser);
    EXPECT_FALSE(HasUserMatchInMonth(Data(), 11));
    // Fixture 57 never counts.
    while (Listed(kNotListed, kLeague, kRival, kOther) < 56) {
    }
    ASSERT_EQ(Listed(103, kLeague, kUser, kRival), 57);
    EXPECT_FALSE(HasUserMatchInMonth(Data(), 11));
    Listed(102, kLeague, kUser, Club(999));
    EXPECT_TRUE(HasUserMatchInMonth(Data(), 11));
}

TEST_F(CalendarTest, FirstUserFixtureIsTheSeasonsEarliest) {
    Listed(1, kLeague, kRival, kOther);
    const uint16_t first = Listed(3, kLeague, kRival, kUser);
    const uint16_t second = Listed(3, kLeague, kUser, kOther);
    const uint16_t later = Listed(5, kLeague, kUser, kRival);
    EXPECT_TRUE(IsFirstUserFixture(Data(), first));
    EXPECT_FALSE(IsFirstUserFixture(Data(), second));
    EXPECT_FALSE(IsFirstUserFixture(Data(), later));
    Build().SetCalendar(0, 3);  // the season ends before day 3
    EXPECT_FALSE(IsFirstUserFixture(Data(), first));
}

TEST_F(CalendarTest, CompetitionDayIsDoneWhenAllItsFixturesArePlayed) {
    const uint16_t played = Listed(7, kLeague, kUser, kRival, true);
    EXPECT_FALSE(IsCompetitionDayDone(Data(), kCup, 7));  // no fixture of the cup that day
    EXPECT_TRUE(IsCompetitionDayDone(Data(), kLeague, 7));
    Listed(7, kCup, kOther, kRival);  // another competition's open fixture does not matter
    EXPECT_TRUE(IsCompetitionDayDone(Data(), kLeague, 7));
    EXPECT_FALSE(IsCompetitionDayDone(Data(), kCup, 7));
    Listed(7, kLeague, kOther, Club(3004));
    EXPECT_FALSE(IsCompetitionDayDone(Data(), kLeague, 7));
    EXPECT_FALSE(IsFixtureCompetitionDayDone(Data(), played, 7));
    // 0xFFFF is today.
    Build().SetCalendar(8, 365);
    Listed(8, kCup, kUser, kRival, true);
    EXPECT_TRUE(IsCompetitionDayDone(Data(), kCup, kToday));
    EXPECT_FALSE(IsCompetitionDayDone(Data(), kLeague, kToday));
}

TEST_F(CalendarTest, LastMatchDayOfATeam) {
    Build().SetCalendar(0, 40);
    Listed(0, kLeague, kUser, kRival);
    EXPECT_FALSE(IsTeamLastMatchDayToday(Data(), kUser.ToWord(), false));  // day 0 is never examined
    Listed(10, kLeague, kUser, kRival);
    Build().SetCalendar(10, 40);
    EXPECT_TRUE(IsTeamLastMatchDayToday(Data(), kUser.ToWord(), false));
    EXPECT_FALSE(IsTeamLastMatchDayToday(Data(), kOther.ToWord(), false));

    // A later fixture in a competition of Kind 4 counts only with the flag.
    Build().AddCompetition(66, 40, 4).inUse = 1;
    Listed(20, 66, kRival, kUser);
    EXPECT_TRUE(IsTeamLastMatchDayToday(Data(), kUser.ToWord(), false));
    EXPECT_FALSE(IsTeamLastMatchDayToday(Data(), kUser.ToWord(), true));
    // Beyond DayCount nothing is examined.
    Listed(39, kLeague, kRival, kUser);
    Listed(40, kLeague, kRival, kUser);
    EXPECT_FALSE(IsTeamLastMatchDayToday(Data(), kUser.ToWord(), false));
    Build().SetCalendar(39, 40);
    EXPECT_TRUE(IsTeamLastMatchDayToday(Data(), kUser.ToWord(), false));
}

TEST_F(CalendarTest, PreviousAndNextFixtureAroundToday) {
    Build().SetCalendar(0, 30);
    const uint16_t early = Listed(2, kLeague, kUser, kRival);
    const uint16_t cup = Listed(4, kCup, kOther, kUser);
    Listed(5, kLeague, kRival, kInvalidTeamKey);
    const uint16_t today = Listed(6, kLeague, kRival, kUser);
    const uint16_t late = Listed(9, kLeague, kRival, kUser);
    const uint16_t last = Listed(29, kCup, kUser, kRival);
    Listed(30, kLeague, kUser, kRival);  // past the season

    uint32_t day = 77;
    // Day 0: nothing either way, even with fixtures later.
    EXPECT_EQ(FindNextFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, &day), kNoId16);
    EXPECT_EQ(FindPreviousFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, &day), kNoId16);
    EXPECT_EQ(day, 77u);

    Build().SetCalendar(6, 30);
    EXPECT_EQ(FindPreviousFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, &day), cup);
    EXPECT_EQ(day, 4u);
    EXPECT_EQ(FindPreviousFixtureOfTeam(Data(), kUser.ToWord(), kLeague, &day), early);
    EXPECT_EQ(day, 2u);
    EXPECT_EQ(FindNextFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, &day), late);
    EXPECT_EQ(day, 9u);
    EXPECT_EQ(FindNextFixtureOfTeam(Data(), kUser.ToWord(), kCup, nullptr), last);
    EXPECT_EQ(FindNextFixtureOfTeam(Data(), kInvalidTeamKeyWord, kNoId16, nullptr), kNoId16);
    EXPECT_EQ(FindPreviousFixtureOfTeam(Data(), kInvalidTeamKeyWord, kNoId16, nullptr), kNoId16);
    EXPECT_EQ(FindPreviousFixtureOfTeam(Data(), kRival.ToWord(), kNoId16, nullptr), early);  // day 5 has no away side
    (void)today;

    // From the season's last day on there is no next fixture; the previous walk starts below the last day.
    Build().SetCalendar(29, 30);
    EXPECT_EQ(FindNextFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, nullptr), kNoId16);
    Build().SetCalendar(200, 10);
    EXPECT_EQ(FindPreviousFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, &day), today);
    EXPECT_EQ(day, 6u);
}

TEST_F(CalendarTest, PastFixturesCountBySide) {
    Build().SetCalendar(10, 30);
    Listed(1, kLeague, kUser, kRival);
    Listed(2, kLeague, kRival, kUser);
    Listed(3, kCup, kUser, kOther);
    Listed(4, kLeague, kUser, kInvalidTeamKey);  // a side without a team
    Listed(10, kLeague, kUser, kRival);          // today
    const struct {
        uint32_t sideMode;
        uint32_t count;
    } cases[] = {{0, 2}, {1, 1}, {2, 3}, {7, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(CountPastFixturesOfTeam(Data(), kUser.ToWord(), kCup, c.sideMode), c.count) << c.sideMode;
    }
    EXPECT_EQ(CountPastFixturesOfTeam(Data(), kInvalidTeamKeyWord, kNoId16, 2), 0xFFFFu);
    Build().SetCalendar(0, 30);
    EXPECT_EQ(CountPastFixturesOfTeam(Data(), kUser.ToWord(), kNoId16, 2), 0xFFFFu);
    Build().SetCalendar(29, 30);
    EXPECT_EQ(CountPastFixturesOfTeam(Data(), kUser.ToWord(), kNoId16, 2), 0xFFFFu);
}

TEST_F(CalendarTest, OpenStageFixtureByMainCompetitionStageAndLeg) {
    Build().AddCompetition(2300, 30, 3, kCup).inUse = 1;
    Listed(3, 2300, kUser, kRival, true, 47, kFixtureFirstLeg);
    const uint16_t second = Listed(5, 2300, kRival, kUser, false, 47, kFixtureSecondLeg);
    const uint16_t semi = Listed(8, kCup, kUser, kOther, false, 48, kFixtureFirstLeg);
    EXPECT_EQ(FindOpenStageFixtureOfTeam(Data(), kCup, 47, -1, kUser.ToWord()), second);
    EXPECT_EQ(FindOpenStageFixtureOfTeam(Data(), kCup, 47, kFixtureSecondLeg, kRival.ToWord()), second);
    EXPECT_EQ(FindOpenStageFixtureOfTeam(Data(), kCup, 47, kFixtureFirstLeg, kUser.ToWord()), kNoId16);  // played
    EXPECT_EQ(FindOpenStageFixtureOfTeam(Data(), kCup, 48, -1, kUser.ToWord()), semi);
    EXPECT_EQ(FindOpenStageFixtureOfTeam(Data(), 2300, 47, -1, kUser.ToWord()), kNoId16);  // not a main id
    EXPECT_EQ(FindOpenStageFixtureOfTeam(Data(), kCup, 47, -1, kOther.ToWord()), kNoId16);
}

TEST_F(CalendarTest, RecentFixtureOfARegion) {
    Build().SetCalendar(20, 30);
    const uint16_t cupFixture = Listed(4, kCup, kUser, kRival, true, 46, kFixtureSecondLeg);
    const uint16_t leagueFixture = Listed(6, kLeague, kOther, kRival, true, 3, kFixtureSingleMatch);
    Listed(25, kCup, kUser, kOther, false, 47, kFixtureFirstLeg);
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), 30, kToday), cupFixture);
    EXPECT_EQ(GetStageKindOfRecentRegionFixture(Data(), 30, kToday), 46u);
    EXPECT_EQ(GetLegOfRecentRegionFixture(Data(), 30, kToday), kFixtureSecondLeg);
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), 30, 3), kNoId16);
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), 30, 29), 2u);     // day 25's open fixture
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), 30, 300), cupFixture);  // past the season: today
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), 9, kToday), leagueFixture);
    // A league out of use is skipped; a competition not in use at all never counts.
    Build().SetInUse(kLeague, 0);
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), 9, kToday), kNoId16);
    Listed(7, 88, kOther, kRival, true);
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), 0, kToday), kNoId16);
}

TEST_F(CalendarTest, CompetitionOfARegionOnOneDay) {
    Build().SetCalendar(4, 30);
    Build().AddCompetition(2301, 30, 3, kCup).inUse = 1;
    Listed(4, kLeague, kOther, kRival);
    Listed(4, 2301, kUser, kRival, false, 47, kFixtureFirstLeg);
    Listed(5, kLeague, kUser, kOther);
    EXPECT_EQ(FindCompetitionOfRegionOnDay(Data(), 30, kToday), kCup);  // the main id
    EXPECT_EQ(FindCompetitionOfRegionOnDay(Data(), 9, kToday), kLeague);
    EXPECT_EQ(FindCompetitionOfRegionOnDay(Data(), 30, 5), kNoId16);  // only that day
    EXPECT_EQ(FindCompetitionOfRegionOnDay(Data(), 9, 31), kLeague);  // past the season: today
    Build().SetInUse(kLeague, 0);
    EXPECT_EQ(FindCompetitionOfRegionOnDay(Data(), 9, kToday), kNoId16);
}

TEST_F(CalendarTest, DamagedCountsStayWithinTheCalendar) {
    // A day count past 200 reads the day's 200 ids; a DayCount past 365 the 365 days.
    Listed(2, kLeague, kUser, kRival);
    Build().SetDayCountField(2, 0xFFFF).SetCalendar(3, 0xFFFF);
    EXPECT_FALSE(IsCompetitionDayDone(Data(), kLeague, 2));
    EXPECT_EQ(CountPastFixturesOfTeam(Data(), kUser.ToWord(), kNoId16, 2), 1u);
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), 9, kToday), 0u);

    // DayCount 0 is an empty season: no wrap to day 65,535.
    Listed(364, kLeague, kRival, kUser);
    Build().SetCalendar(364, 0);
    EXPECT_FALSE(IsTeamLastMatchDayToday(Data(), kUser.ToWord(), true));
    EXPECT_FALSE(IsFirstUserFixture(Data(), 0));
    EXPECT_EQ(FindPreviousFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, nullptr), kNoId16);
    EXPECT_EQ(FindNextFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, nullptr), kNoId16);
    EXPECT_EQ(FindOpenStageFixtureOfTeam(Data(), kLeague, kNoRoundCode, -1, kUser.ToWord()), kNoId16);
    Build().SetCalendar(0xFFFF, 1);
    EXPECT_FALSE(IsTeamLastMatchDayToday(Data(), kUser.ToWord(), true));
    EXPECT_EQ(FindPreviousFixtureOfTeam(Data(), kUser.ToWord(), kNoId16, nullptr), kNoId16);
}

}  // namespace
}  // namespace tmpdb::testing
