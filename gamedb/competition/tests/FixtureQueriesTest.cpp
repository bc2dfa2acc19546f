// Fixture results and outcomes, the decision rule, knockout stages and ties, the team list and the calendar's
// questions about today, over fixtures, teams and competitions each test builds in one game data block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

constexpr TeamKey kInvalidKey = {0xFFFF, 0xFFFF};

uint32_t Key(uint16_t id) { return TeamKey{0, id}.ToWord(); }

class FixtureQueriesTest : public testing::GameDataSuite {
protected:

    // A team in the sorted array with a user slot (255 = none).
    static void AddTeam(uint16_t id, uint32_t userSlot) {
        TeamRecord* team = data_->AddTeam(Key(id));
        ASSERT_NE(team, nullptr);
        team->SetUserSlot(userSlot);
    }
    // A fixture in the slot of its id.
    static FixtureRecord& AddFixture(uint16_t id, uint16_t competitionId, uint16_t home, uint16_t away,
                                     int32_t kind = kFixtureSingleMatch, bool played = false) {
        FixtureRecord& fixture = data_->fixtures[id];
        fixture.Reset();
        fixture.fixtureId = id;
        fixture.competitionId = competitionId;
        fixture.homeTeam = TeamKey::FromWord(Key(home));
        fixture.awayTeam = TeamKey::FromWord(Key(away));
        fixture.kind = kind;
        fixture.played = played ? 1 : 0;
        return fixture;
    }
    // Competitions in id order, so the sorted lookup finds them.
    static CompetitionRecord& AddCompetition(uint16_t id, uint16_t alternateId = kNoId16, uint32_t rule = 0) {
        CompetitionRecord& record = data_->competitions[data_->competitionCount++];
        record.Reset();
        record.id = id;
        record.alternateId = alternateId;
        record.decisionRule = rule;
        return record;
    }
    static void SetDay(uint32_t day, std::initializer_list<uint16_t> ids) {
        CalendarDay& entry = data_->calendar.days[day];
        uint16_t count = 0;
        for (const uint16_t id : ids) entry.fixtureIds[count++] = id;
        entry.count = count;
    }
};

// ---- results ----

TEST_F(FixtureQueriesTest, ResultOutcomesAndWinnerFromGoalsAndShootOut) {
    struct Case {
        bool played;
        std::array<uint8_t, 5> home;  // the fifth is the shoot-out
        std::array<uint8_t, 5> away;
        uint32_t result;
        uint32_t homeOutcome;
        uint32_t awayOutcome;
        int winner;  // 0 home, 1 away, -1 none
    };
    const Case cases[] = {
        {false, {3, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, kResultNotPlayed, kOutcomeNotPlayed, kOutcomeNotPlayed, -1},
        {true, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, kResultDraw, kOutcomeDraw, kOutcomeDraw, -1},
        {true, {2, 0, 0, 0, 4}, {2, 0, 0, 0, 3}, kResultHomeWin, kOutcomeWon, kOutcomeLost, 0},
        {true, {1, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, kResultAwayWin, kOutcomeLost, kOutcomeWon, 1},
        {true, {1, 1, 0, 1, 0}, {0, 0, 2, 0, 0}, kResultHomeWin, kOutcomeWon, kOutcomeLost, 0},  // all four summed
        {true, {3, 0, 0, 0, 0}, {0, 0, 0, 0, 1}, kResultAwayWin, kOutcomeLost, kOutcomeWon, 1},  // shoot-out alone
        {true, {0, 0, 0, 0, 2}, {5, 0, 0, 0, 2}, kResultDraw, kOutcomeDraw, kOutcomeDraw, -1},
    };
    for (const Case& c : cases) {
        FixtureRecord& fixture = AddFixture(1, 5, 10, 20, kFixtureSingleMatch, c.played);
        std::memcpy(fixture.goals, c.home.data(), 5);
        std::memcpy(fixture.goals + 5, c.away.data(), 5);
        EXPECT_EQ(fixture.GetResult(), c.result);
        EXPECT_EQ(fixture.GetSideOutcome(0), c.homeOutcome);
        EXPECT_EQ(fixture.GetSideOutcome(1), c.awayOutcome);
        const TeamKey expected = c.winner == 0 ? fixture.homeTeam : c.winner == 1 ? fixture.awayTeam : kInvalidKey;
        EXPECT_EQ(fixture.GetWinnerTeamKey(), expected);
    }
}

TEST_F(FixtureQueriesTest, SideKeysAndUserSlots) {
    AddTeam(10, 3);
    AddTeam(20, 255);
    FixtureRecord& fixture = AddFixture(1, 5, 10, 20);
    EXPECT_EQ(fixture.GetTeamKey(0).ToWord(), Key(10));
    EXPECT_EQ(fixture.GetTeamKey(1).ToWord(), Key(20));
    EXPECT_EQ(fixture.GetTeamKey(2), kInvalidKey);
    EXPECT_EQ(fixture.GetSideUserSlot(*data_, 0), 3u);
    EXPECT_EQ(fixture.GetSideUserSlot(*data_, 1), 255u);
    EXPECT_EQ(fixture.GetSideUserSlot(*data_, 2), 0u);
    fixture.awayTeam = kInvalidKey;
    EXPECT_EQ(fixture.GetSideUserSlot(*data_, 1), 0u);
    fixture.homeTeam = TeamKey::FromWord(Key(99));  // no such team
    EXPECT_EQ(fixture.GetSideUserSlot(*data_, 0), 0u);
}

TEST_F(FixtureQueriesTest, MustBeDecidedFollowsTheDecisionRuleAndAlternateId) {
    struct Case {
        const char* what;
        uint16_t alternateId;
        uint32_t rule;
        int32_t fixtureKind;
        uint32_t stageKind;  // 0: the fixture is in no stage
        bool expected;
    };
    const Case cases[] = {
        {"rule 2", 65, 2, kFixtureFirstLeg, 0, true},
        {"rule 1 before the alternate id", 65, 1, kFixtureSingleMatch, 49, false},
        {"alternate 65, stage kind 49", 65, 0, kFixtureFirstLeg, 49, true},
        {"alternate 65, stage kind 48", 65, 3, kFixtureSingleMatch, 48, false},
        {"alternate 65, no stage", 65, 0, kFixtureSingleMatch, 0, false},
        {"alternate 63", 63, 3, kFixtureSingleMatch, 0, false},
        {"rule 3, single match", 17, 3, kFixtureSingleMatch, 0, true},
        {"rule 3, first leg", 17, 3, kFixtureFirstLeg, 0, false},
        {"rule 4", 17, 4, kFixtureSingleMatch, 0, false},
        {"rule 0", 17, 0, kFixtureFirstLeg, 0, true},
        {"rule 9", kNoId16, 9, kFixtureFirstLeg, 0, true},
    };
    for (const Case& c : cases) {
        data_->competitionCount = 0;
        CompetitionRecord& competition = AddCompetition(40, c.alternateId, c.rule);
        FixtureRecord& fixture = AddFixture(7, 40, 10, 20, c.fixtureKind);
        if (c.stageKind != 0) {
            KnockoutStage& stage = competition.teams.stages[3];
            stage.kind = c.stageKind;
            stage.ties[2].SetLeg(1, 7);
        }
        EXPECT_EQ(fixture.MustBeDecided(*data_), c.expected) << c.what;
    }
    AddFixture(8, 41, 10, 20);  // a competition the database lacks
    EXPECT_FALSE(data_->fixtures[8].MustBeDecided(*data_));
}

// ---- stages and ties ----

TEST_F(FixtureQueriesTest, StageOfAFixtureIsTheFirstStageHoldingIt) {
    CompetitionRecord& competition = AddCompetition(40);
    AddFixture(7, 40, 10, 20, kFixtureSecondLeg);
    AddFixture(8, 40, 10, 20, -1);  // a fixture of no leg kind
    competition.teams.stages[2].ties[5].SetLeg(1, 7);
    competition.teams.stages[4].ties[0].SetLeg(0, 7);
    competition.teams.stages[1].ties[0].SetLeg(0, 8);
    competition.teams.stages[1].ties[1].SetLeg(0, 9);  // no fixture 9

    EXPECT_EQ(competition.FindStageOfFixture(*data_, 7), &competition.teams.stages[2]);
    EXPECT_EQ(competition.FindStageOfFixture(*data_, 8), nullptr);
    EXPECT_EQ(competition.FindStageOfFixture(*data_, 9), nullptr);
    EXPECT_EQ(competition.FindStageOfFixture(*data_, kNoId16), nullptr);
    EXPECT_TRUE(competition.teams.stages[4].StageContainsFixture(*data_, 7));
    EXPECT_FALSE(competition.teams.stages[3].StageContainsFixture(*data_, 7));

    // Free legs hold 0xFFFF and so does the first free fixture slot: still no fixture 0xFFFF in any stage.
    for (KnockoutTie& tie : competition.teams.stages[0].ties) tie.legs[0] = tie.legs[1] = kNoId16;
    data_->fixtures[0].kind = kFixtureSingleMatch;
    EXPECT_FALSE(competition.teams.stages[0].StageContainsFixture(*data_, kNoId16));
    EXPECT_EQ(competition.FindStageOfFixture(*data_, kNoId16), nullptr);
}

TEST_F(FixtureQueriesTest, TieLegsByIndexAndKind) {
    KnockoutTie tie{};
    tie.SetLeg(0, 5);
    tie.SetLeg(1, 6);
    EXPECT_EQ(tie.legs[0], 5);
    EXPECT_EQ(tie.legs[1], 6);
    tie.SetLeg(7, 9);  // any other index writes leg 0
    EXPECT_EQ(tie.legs[0], 9);
    EXPECT_EQ(tie.legs[1], 6);

    tie.SetLegByKind(kFixtureSecondLeg, 11);
    EXPECT_EQ(tie.legs[1], 11);
    tie.SetLegByKind(kFixtureFirstLeg, 10);
    EXPECT_EQ(tie.legs[0], 10);
    tie.SetLegByKind(3, 99);
    tie.SetLegByKind(-1, 99);
    EXPECT_EQ(tie.legs[0], 10);
    EXPECT_EQ(tie.legs[1], 11);
    tie.SetLegByKind(kFixtureSingleMatch, 12);
    EXPECT_EQ(tie.legs[0], 12);
    EXPECT_EQ(tie.legs[1], kNoId16);
}

TEST_F(FixtureQueriesTest, LegsOfKindSingleMatchAndBothLegs) {
    AddFixture(20, 40, 10, 11, kFixtureFirstLeg);
    AddFixture(21, 40, 11, 10, kFixtureSecondLeg);
    AddFixture(22, 40, 12, 13, kFixtureSingleMatch);

    KnockoutTie twoLegs{};
    twoLegs.SetLeg(0, 21);  // the second leg first: found by kind, not by place
    twoLegs.SetLeg(1, 20);
    EXPECT_EQ(twoLegs.FindLegOfKind(*data_, kFixtureFirstLeg), 20);
    EXPECT_EQ(twoLegs.FindLegOfKind(*data_, kFixtureSecondLeg), 21);
    EXPECT_EQ(twoLegs.FindLegOfKind(*data_, kFixtureSingleMatch), kNoId16);
    EXPECT_TRUE(twoLegs.HasBothLegs(*data_));
    EXPECT_FALSE(twoLegs.HasSingleMatch(*data_));

    KnockoutTie single{};
    single.SetLegByKind(kFixtureSingleMatch, 22);
    EXPECT_TRUE(single.HasSingleMatch(*data_));
    EXPECT_FALSE(single.HasBothLegs(*data_));

    KnockoutTie missing{};
    missing.SetLeg(0, 20);
    missing.SetLeg(1, 30);  // no fixture 30: GetFixture's fall-back record must not count
    data_->fixtures[0].fixtureId = 0;
    data_->fixtures[0].kind = kFixtureSecondLeg;
    EXPECT_FALSE(missing.HasBothLegs(*data_));

}

TEST_F(FixtureQueriesTest, TieOfTwoTeamsInEitherOrder) {
    AddFixture(30, 40, 10, 11, kFixtureFirstLeg);
    AddFixture(31, 40, 12, 13, kFixtureSecondLeg);
    KnockoutStage stage{};
    for (KnockoutTie& tie : stage.ties) tie.legs[0] = tie.legs[1] = kNoId16;
    stage.ties[2].SetLeg(0, 30);
    stage.ties[6].SetLeg(1, 31);

    EXPECT_EQ(stage.FindTieOfTeams(*data_, Key(10), Key(11)), &stage.ties[2]);
    EXPECT_EQ(stage.FindTieOfTeams(*data_, Key(11), Key(10)), &stage.ties[2]);
    EXPECT_EQ(stage.FindTieOfTeams(*data_, Key(13), Key(12)), &stage.ties[6]);
    EXPECT_EQ(stage.FindTieOfTeams(*data_, Key(10), Key(12)), nullptr);
    EXPECT_EQ(stage.FindTieOfTeams(*data_, Key(10), Key(10)), nullptr);
}

TEST_F(FixtureQueriesTest, AllocateTieNumbersTheFirstFreeTie) {
    KnockoutStage stage{};
    for (uint32_t i = 0; i < kTiesPerStage; ++i) {
        stage.ties[i].word12 = 0x80000001u;  // bits outside the number stay
        stage.ties[i].SetNumber(i < 5 ? i : kFreeTieNumber);
    }
    KnockoutTie* tie = stage.AllocateTie();
    ASSERT_EQ(tie, &stage.ties[5]);
    EXPECT_EQ(tie->GetNumber(), 5u);
    EXPECT_EQ(tie->word12, 0x80000001u | (5u << 22));
    EXPECT_EQ(stage.AllocateTie(), &stage.ties[6]);

    for (KnockoutTie& each : stage.ties) each.SetNumber(0);
    EXPECT_EQ(stage.AllocateTie(), nullptr);
}

TEST_F(FixtureQueriesTest, TeamListGivesKeysBelowItsCountOnly) {
    CompetitionRecord& competition = AddCompetition(40);
    for (uint16_t i = 0; i < kCompetitionTeamCapacity; ++i) competition.teams.keys[i] = TeamKey{0, static_cast<uint16_t>(100 + i)};
    competition.teams.count = 3;
    EXPECT_EQ(competition.teams.GetAt(0).ToWord(), Key(100));
    EXPECT_EQ(competition.teams.GetAt(2).ToWord(), Key(102));
    EXPECT_EQ(competition.teams.GetAt(3), kInvalidKey);
    // A damaged count beyond the 48 keys does not turn stage bytes into keys.
    competition.teams.count = 60;
    std::memset(static_cast<void*>(competition.teams.stages), 0x11, sizeof(KnockoutStage));
    EXPECT_EQ(competition.teams.GetAt(47).ToWord(), Key(147));
    EXPECT_EQ(competition.teams.GetAt(48), kInvalidKey);
    EXPECT_EQ(competition.teams.GetAt(59), kInvalidKey);
}

// ---- calendar ----

TEST_F(FixtureQueriesTest, TodaysMatchIsTheFirstUnplayedFixtureOfAUsersTeam) {
    AddTeam(10, 255);
    AddTeam(11, 255);
    AddTeam(12, 0);    // a user's team
    AddTeam(13, 255);
    AddTeam(14, 2);    // another user's team
    AddFixture(100, 40, 12, 13, kFixtureSingleMatch, true);  // played
    AddFixture(101, 40, 10, 11);                             // no user
    AddFixture(102, 40, 99, 14);                             // home team missing: skipped
    AddFixture(103, 40, 13, 14);                             // away team is a user's
    AddFixture(104, 40, 12, 10);
    data_->calendar.currentDay = 17;
    SetDay(17, {kNoId16, 100, 101, 250, 102, 103, 104});
    EXPECT_EQ(data_->FindTodaysMatch(), 103);
    EXPECT_FALSE(data_->IsFirstUserMatchOfDay());  // fixture 100 of a user's team comes first

    SetDay(17, {101, 103, 104});
    EXPECT_EQ(data_->FindTodaysMatch(), 103);
    EXPECT_TRUE(data_->IsFirstUserMatchOfDay());

    SetDay(17, {102, 104});  // 102's away team is a user's, but its home team is missing
    EXPECT_EQ(data_->FindTodaysMatch(), 104);
    EXPECT_TRUE(data_->IsFirstUserMatchOfDay());

    SetDay(17, {100, 101});
    EXPECT_EQ(data_->FindTodaysMatch(), kNoId16);
    EXPECT_FALSE(data_->IsFirstUserMatchOfDay());
}

TEST_F(FixtureQueriesTest, DayIndexOutsideTheYearReadsDayZero) {
    AddTeam(12, 0);
    AddTeam(13, 255);
    AddFixture(104, 40, 12, 13);
    SetDay(0, {104});
    data_->calendar.currentDay = 400;
    EXPECT_EQ(data_->FindTodaysMatch(), 104);
    EXPECT_TRUE(data_->IsFirstUserMatchOfDay());
    data_->calendar.currentDay = 365;
    EXPECT_EQ(data_->FindTodaysMatch(), 104);
}

TEST_F(FixtureQueriesTest, CountsBeyondTheDayListReadPositionZeroAgain) {
    AddTeam(12, 0);
    AddTeam(13, 255);
    AddFixture(104, 40, 12, 13);
    AddFixture(105, 40, 13, 13);
    SetDay(3, {105});
    SetDay(4, {104});                        // a user's match the next day: not today's
    data_->calendar.days[3].count = 0xFFFF;  // a damaged count: never a read past the 200 ids
    data_->calendar.currentDay = 3;
    EXPECT_EQ(data_->FindTodaysMatch(), kNoId16);
    EXPECT_FALSE(data_->IsFirstUserMatchOfDay());
    EXPECT_EQ(data_->GetFixtureValueOfDay(40, 3), kNoFixtureValue);
}

TEST_F(FixtureQueriesTest, FixtureValueOfDayByCompetitionOrAlternateId) {
    AddCompetition(17, 99);
    AddCompetition(18);
    AddFixture(200, 55, 10, 11).value68 = 5;  // competition 55 is not in use
    AddFixture(201, 17, 10, 11).value68 = 7;
    AddFixture(202, 18, 10, 11).value68 = 8;
    SetDay(30, {kNoId16, 200, 201, 202});
    struct Case {
        uint16_t competitionId;
        uint32_t day;
        uint32_t value;
    };
    const Case cases[] = {
        {17, 30, 7}, {99, 30, 7}, {18, 30, 8}, {55, 30, 51}, {5, 30, 51}, {17, 31, 51}, {17, 365, 51}, {17, 400, 51},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data_->GetFixtureValueOfDay(c.competitionId, c.day), c.value) << c.competitionId << " day " << c.day;
    }
}

}  // namespace
}  // namespace tmpdb
