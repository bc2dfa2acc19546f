// Mode day checks and main menu availability: days that matter to the users, the days skipped to the next stop,
// action days, the negotiation window, the international days and schedule phase, and the career menu items.
#include <gtest/gtest.h>

#include "gamedb/ops/ModeDayChecks.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kUser = 100;
constexpr uint16_t kOther = 200;

class ModeDayChecksTest : public EconomyFixture {
protected:
    void SetUp() override {
        EconomyFixture::SetUp();
        AddUserClub(kUser, 16);
        AddClub(kOther, 16);
        // The first competition record, which the getters read for a missing id, holds no team.
        Build().AddCompetition(2, 99, 0);
    }
    // A competition in use whose single tie is not played yet.
    void OpenCompetition(uint16_t id, int32_t region, TeamKey home, TeamKey away) {
        Build().AddCompetition(id, region, 3);
        Build().SetEntries(id, {home, away}).SetInUse(id, 1);
        FixtureSpec fixture;
        fixture.competitionId = id;
        fixture.home = home;
        fixture.away = away;
        fixture.stageKind = 49;
        Build().AddTie(id, Build().AddRound(id, 49), home, away, Build().AddFixture(fixture));
    }
    bool Item(int32_t id) { return IsMainMenuItemAvailable(Data(), id); }
};

TEST_F(ModeDayChecksTest, DaysToTheNextStop) {
    // The league (kind 11): only event 33 and the continental events the user's team is in stop the calendar.
    SetGameMode(kLeagueMode);
    Data().calendar.currentDay = 29;
    EXPECT_EQ(CountDaysToNextStop(Data()), 364 - 29);
    OpenCompetition(3, 2, Club(kUser), Club(kOther));
    EXPECT_EQ(CountDaysToNextStop(Data()), 1) << "event 41 on day 30 concerns the user";
    Listed(31, 17, Club(kOther), Club(kUser));
    Data().calendar.currentDay = 30;
    EXPECT_EQ(CountDaysToNextStop(Data()), 1) << "a day with fixtures";
    // The club career: any event stops.
    SetGameMode(kClubCareerMode);
    Data().calendar.currentDay = 6;
    EXPECT_EQ(CountDaysToNextStop(Data()), 2) << "event 34 on day 8";
    // The last day: day 365 ends the count.
    Data().calendar.currentDay = 364;
    EXPECT_EQ(CountDaysToNextStop(Data()), 1);
    SetGameMode(kTournamentMode);  // no user team: no events at all
    Data().calendar.currentDay = 363;
    EXPECT_EQ(CountDaysToNextStop(Data()), 2);
    // A cup mode whose competitions are all finished jumps to the day of event 33 at once.
    SetGameMode(kCupGameMode);
    Data().fixtures[0].played = 1;
    Data().calendar.currentDay = 100;
    EXPECT_EQ(CountDaysToNextStop(Data()), 364 - 100);
}

TEST_F(ModeDayChecksTest, RelevantAndActionDays) {
    const uint16_t fixture = Listed(40, 17, Club(kOther), Club(kUser));
    EXPECT_TRUE(IsDayRelevantToUsers(Data(), 40, false));
    Data().fixtures[fixture].played = 1;
    EXPECT_FALSE(IsDayRelevantToUsers(Data(), 40, false)) << "played, and day 40 has no event";
    EXPECT_TRUE(IsDayRelevantToUsers(Data(), 40, true));
    Data().calendar.currentDay = 40;
    EXPECT_TRUE(IsDayRelevantToUsers(Data(), kTodayArgument, true));
    EXPECT_TRUE(IsTodayActionDay(Data()));
    Data().calendar.currentDay = 41;
    EXPECT_FALSE(IsTodayActionDay(Data()));
    Data().calendar.currentDay = 0;
    EXPECT_TRUE(IsTodayActionDay(Data())) << "an event";

    // Event 19 (day 12) from the second season; events 24 (day 22) with a national team; 0 never.
    EXPECT_FALSE(IsDayRelevantToUsers(Data(), 12, false));
    Data().calendar.seasonIndex = 1;
    EXPECT_TRUE(IsDayRelevantToUsers(Data(), 12, false));
    EXPECT_FALSE(IsDayRelevantToUsers(Data(), 22, false));
    Build().Mode().nationalTeamKey = Club(900);
    EXPECT_TRUE(IsDayRelevantToUsers(Data(), 22, false));
    SetGameMode(kLeagueMode);
    EXPECT_FALSE(IsDayRelevantToUsers(Data(), 22, false)) << "not in the league mode";
    EXPECT_FALSE(IsDayRelevantToUsers(Data(), 41, false));
    // Event 41 (day 30): the user's team in competition 3.
    EXPECT_FALSE(IsDayRelevantToUsers(Data(), 30, false));
    OpenCompetition(3, 2, Club(kUser), Club(kOther));
    EXPECT_TRUE(IsDayRelevantToUsers(Data(), 30, false));
    // Event 56 (day 46 of game mode 35): entered in competition 63.
    SetGameMode(kFebruaryCareerMode);
    EXPECT_FALSE(IsDayRelevantToUsers(Data(), 46, false));
    OpenCompetition(63, 55, Club(kUser), Club(kOther));
    EXPECT_TRUE(IsDayRelevantToUsers(Data(), 46, false));
    // A cup mode whose competitions are finished makes every day an action day.
    SetGameMode(kCupGameMode);
    Data().calendar.currentDay = 41;
    EXPECT_FALSE(IsTodayActionDay(Data()));
    for (uint32_t i = 0; i < kFixtureCapacity; ++i) {
        if (Data().fixtures[i].fixtureId != kNoId16) Data().fixtures[i].played = 1;
    }
    EXPECT_TRUE(IsTodayActionDay(Data()));
}

TEST_F(ModeDayChecksTest, NegotiationWindow) {
    struct Case {
        uint16_t day;
        bool open;
    };
    for (const Case& c : {Case{0, true}, Case{6, true}, Case{7, false}, Case{154, false}, Case{155, true},
                          Case{159, true}, Case{160, false}, Case{358, false}, Case{359, true}, Case{364, true}}) {
        Data().calendar.currentDay = c.day;
        EXPECT_EQ(IsNegotiationWindowOpen(Data()), c.open) << c.day;
    }
    SetGameMode(kLeagueMode);  // no events 2, 7 or 15
    for (uint16_t day : {0, 155, 364}) {
        Data().calendar.currentDay = day;
        EXPECT_FALSE(IsNegotiationWindowOpen(Data())) << day;
    }
}

TEST_F(ModeDayChecksTest, InternationalDaysAndSchedulePhase) {
    Data().calendar.currentDay = 22;
    EXPECT_TRUE(IsInternationalMatchDay(Data()));
    EXPECT_FALSE(IsInternationalReturnDay(Data()));
    EXPECT_EQ(GetTodayEventScheduleCode(Data()), 0);
    Data().calendar.currentDay = 23;
    EXPECT_TRUE(IsInternationalReturnDay(Data()));
    EXPECT_EQ(GetTodayEventScheduleCode(Data()), kNoSchedulePhase);

    Data().calendar.currentDay = 22;
    EXPECT_EQ(GetScheduleProgressPhase(Data()), 0) << "an event-24 day without a match";
    Data().calendar.currentDay = 23;
    EXPECT_EQ(GetScheduleProgressPhase(Data()), kNoSchedulePhase) << "no next fixture";
    struct Case {
        uint16_t competition;
        uint32_t stage;
        int32_t leg;
        bool userHome;
        int32_t phase;
    };
    const Case cases[] = {
        {34, 2, kFixtureSingleMatch, true, 4},  {35, 47, kFixtureSingleMatch, true, 7},
        {35, 49, kFixtureSingleMatch, true, 10}, {35, 12, kFixtureSingleMatch, true, 5},
        {56, 3, kFixtureSingleMatch, false, 3}, {69, 42, kFixtureSecondLeg, true, 2},
        {69, 42, kFixtureFirstLeg, false, 1},   {71, 42, kFixtureFirstLeg, true, 0},
        {90, 42, kFixtureFirstLeg, true, kNoSchedulePhase},
    };
    for (const Case& c : cases) {
        Build().AddCompetition(c.competition, 30, 3);
        const TeamKey home = c.userHome ? Club(kUser) : Club(kOther);
        const TeamKey away = c.userHome ? Club(kOther) : Club(kUser);
        Build().SetCurrentMatch(Listed(23, c.competition, home, away, false, c.stage, c.leg));
        EXPECT_EQ(GetScheduleProgressPhase(Data()), c.phase) << c.competition << "/" << c.stage;
    }
    // Without today's match the next fixture counts; a tournament with a winner is over.
    Build().SetCurrentMatch(kNoId16);
    Listed(40, 34, Club(kUser), Club(kOther));
    EXPECT_EQ(GetScheduleProgressPhase(Data()), 4);
    Build().SetUserTeam(Club(kUser), 255);
    EXPECT_EQ(GetScheduleProgressPhase(Data()), kNoSchedulePhase) << "no user team";
}

TEST_F(ModeDayChecksTest, MainMenuItems) {
    EXPECT_TRUE(Item(1));
    Build().Mode().seasonOverFlag = 1;
    EXPECT_FALSE(Item(11));
    EXPECT_TRUE(Item(999)) << "unlisted items are always offered";
    Data().calendar.currentDay = 3;
    EXPECT_TRUE(Item(20));
    Data().calendar.currentDay = 100;
    EXPECT_FALSE(Item(20));

    EXPECT_FALSE(Item(21));
    Record(MemberOf(kOther, 2)).flags400 |= 0x800;
    EXPECT_TRUE(Item(21));
    EXPECT_FALSE(Item(23));
    SetTransferState(Record(MemberOf(kOther, 3)), 3);
    EXPECT_TRUE(Item(23));

    EXPECT_FALSE(Item(22));
    NegotiationSlot* slot = Build().AddNegotiation(MemberOf(kOther, 4), 8);
    EXPECT_FALSE(Item(22)) << "states 0, 8 and 15 do not count";
    slot->state = 5;
    EXPECT_TRUE(Item(22));

    EXPECT_TRUE(Item(25)) << "the reset news list reads every entry as occupied";
    for (TableGroup::Entry100& entry : Data().tableGroup.entries100) entry.id = 0;
    EXPECT_FALSE(Item(25));
    AddTransferHistory(Data(), MemberOf(kOther, 4), Club(kOther), Club(kUser), 0, kTransferNewsTransfer);
    EXPECT_TRUE(Item(25));

    EXPECT_FALSE(Item(35));
    Build().AddHeroOfferEntry(Club(kOther), 3);
    EXPECT_TRUE(Item(35));
    EXPECT_TRUE(Item(36));
    Data().tableGroup.market.menuBlockFlag = 1;
    EXPECT_FALSE(Item(52));
    EXPECT_FALSE(Item(40));
    Build().SetSpecialTitle(1, 1, MemberOf(kOther, 5));
    EXPECT_TRUE(Item(40));
    EXPECT_FALSE(Item(46));
    Build().AddTeamRanking(Club(kUser), 1);
    EXPECT_TRUE(Item(46));
    Data().calendar.currentDay = 309;
    EXPECT_FALSE(Item(91));
    Data().calendar.currentDay = 310;
    EXPECT_TRUE(Item(92));
}

TEST_F(ModeDayChecksTest, PlayerCareerMenuItems) {
    SetGameMode(kPlayerCareerGameMode);
    const PlayerKey hero = MemberOf(kUser, 0);
    Build().Mode().careerHeroKey = hero;
    Record(hero).SetPackedField(kFieldAge, 30);
    // Item 51: in the window, not on days 0-9 of the first season, for a hero not listed and 36 or younger.
    struct Case {
        uint16_t day;
        uint16_t season;
        uint32_t age;
        uint32_t listing;
        bool offered;
    };
    for (const Case& c : {Case{3, 0, 30, 0, false}, Case{3, 1, 30, 0, true}, Case{155, 0, 36, 0, true},
                          Case{155, 0, 37, 0, false}, Case{155, 0, 30, 2, false}, Case{100, 1, 30, 0, false}}) {
        Data().calendar.currentDay = c.day;
        Data().calendar.seasonIndex = c.season;
        Record(hero).SetPackedField(kFieldAge, c.age);
        SetListingState(Record(hero), c.listing);
        EXPECT_EQ(Item(51), c.offered) << c.day << "/" << c.season << "/" << c.age << "/" << c.listing;
    }
    // Item 35 in the single-player career: a transfer list entry and the window.
    SetListingState(Record(hero), 0);
    Data().calendar.currentDay = 155;
    Build().AddHeroOfferEntry(Club(kOther), 3);
    EXPECT_FALSE(Item(35)) << "hero offers do not count here";
    Build().AddTransferList(Club(kOther), {{MemberOf(kOther, 1)}});
    EXPECT_TRUE(Item(35));
    Data().calendar.currentDay = 100;
    EXPECT_FALSE(Item(35));
}

}  // namespace
}  // namespace tmpdb::testing
