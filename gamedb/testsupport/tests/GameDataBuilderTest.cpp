// The S0 builder writes what a test names where the queries read it: competitions in id order, rounds and ties
// with their references, fixtures listed on their days, standings rows, entry positions, rankings and awards.
#include "gamedb/testsupport/GameDataBuilder.h"

#include <gtest/gtest.h>

#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb::testing {
namespace {

class GameDataBuilderTest : public GameDataSuite {};

TEST_F(GameDataBuilderTest, CompetitionsStaySortedAndFindable) {
    GameDataBuilder build(*data_);
    build.AddCompetition(300, 2, 1, 3);
    build.AddCompetition(17, 9, 1).inUse = 1;
    build.AddCompetition(3, 2, 2);
    build.AddCompetition(17, 10, 5);  // an existing id is reset in place
    ASSERT_EQ(data_->competitionCount, 3u);
    EXPECT_EQ(data_->competitions[0].id, 3);
    EXPECT_EQ(data_->competitions[1].id, 17);
    EXPECT_EQ(data_->competitions[2].id, 300);
    const CompetitionRecord* league = data_->FindCompetition(17);
    ASSERT_NE(league, nullptr);
    EXPECT_EQ(league->kind, 10u);          // Region
    EXPECT_EQ(league->decisionRule, 5u);   // Kind
    EXPECT_EQ(league->inUse, 0);
    EXPECT_EQ(data_->FindCompetition(300)->alternateId, 3);
    EXPECT_EQ(data_->FindCompetition(3)->nextId, kNoId16);

    build.SetEntries(3, {Club(1), kInvalidTeamKey, Club(2)}).LinkStages(3, 2, 4);
    EXPECT_EQ(data_->FindCompetition(3)->teams.count, 3u);  // a raw write keeps invalid keys
    EXPECT_EQ(data_->FindCompetition(3)->teams.keys[1], kInvalidTeamKey);
    EXPECT_EQ(data_->FindCompetition(3)->prevId, 2);
    EXPECT_EQ(data_->FindCompetition(3)->nextId, 4);
}

TEST_F(GameDataBuilderTest, RoundsAndTiesCarryTheirReferences) {
    GameDataBuilder build(*data_);
    build.AddCompetition(4, 2, 3);
    EXPECT_EQ(build.AddRound(4, 47), 0u);
    EXPECT_EQ(build.AddRound(4, 49), 1u);
    const Tie* tie = build.AddTie(4, 1, Club(1), Club(2), 7, 8);
    ASSERT_NE(tie, nullptr);
    const CompetitionRecord& cup = *data_->FindCompetition(4);
    EXPECT_EQ(cup.roundCount, 2);
    EXPECT_EQ(cup.teams.stages[1].kind, 49u);
    EXPECT_EQ(cup.teams.stages[1].tieCount, 1u);
    EXPECT_EQ(tie->word12, GameDataBuilder::MakeTieReference(4, 49, 0));
    EXPECT_EQ(tie->word12, 4u | (49u << 16));
    EXPECT_EQ(tie->GetNumber(), 0u);
    EXPECT_EQ(tie->sideReferences[0], kEmptyTieReference);
    EXPECT_EQ(tie->legs[0], 7);
    EXPECT_EQ(tie->legs[1], 8);
    for (int i = 0; i < 16; ++i) ASSERT_NE(build.AddTie(4, 0, Club(3), Club(4)), nullptr);
    EXPECT_EQ(cup.teams.stages[0].ties[15].GetNumber(), 15u);
    EXPECT_EQ(build.AddTie(4, 0, Club(3), Club(4)), nullptr);  // the round holds 16
    EXPECT_EQ(build.AddTie(4, 42, Club(3), Club(4)), nullptr);
    for (uint32_t i = 2; i < 42; ++i) build.AddRound(4, 0);
    EXPECT_EQ(build.AddRound(4, 0), 0xFFFFu);
}

TEST_F(GameDataBuilderTest, FixturesAreListedOnTheirDays) {
    GameDataBuilder build(*data_);
    FixtureSpec fixture;
    fixture.competitionId = 17;
    fixture.home = Club(1);
    fixture.away = Club(2);
    fixture.day = 5;
    fixture.played = true;
    fixture.homeGoals = {1, 0, 0, 0, 3};
    fixture.awayGoals = {0, 1, 0, 0, 4};
    fixture.stageKind = 3;
    fixture.leg = kFixtureFirstLeg;
    const uint16_t first = build.AddFixture(fixture);
    fixture.day = kNotListed;
    const uint16_t second = build.AddFixture(fixture);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    const FixtureRecord& record = data_->fixtures[first];
    EXPECT_EQ(record.fixtureId, first);
    EXPECT_EQ(record.homeTeam, Club(1));
    EXPECT_EQ(record.GetResult(), kResultAwayWin);  // by the shoot-out
    EXPECT_EQ(record.value68, 3u);
    EXPECT_EQ(record.kind, kFixtureFirstLeg);
    EXPECT_EQ(data_->calendar.days[5].count, 1);
    EXPECT_EQ(data_->calendar.days[5].fixtureIds[0], first);
    build.SetCurrentMatch(second);
    EXPECT_EQ(data_->currentFixture.fixtureId, second);
    build.SetCurrentMatch(kNoId16);
    EXPECT_EQ(data_->currentFixture.fixtureId, kNoId16);
    for (uint32_t i = 0; i < kFixturesPerDay; ++i) build.ListOnDay(6, 1);
    build.ListOnDay(6, 2).ListOnDay(365, 1);
    EXPECT_EQ(data_->calendar.days[6].count, kFixturesPerDay);
}

TEST_F(GameDataBuilderTest, StandingsEntryPositionsRankingsAndAwards) {
    GameDataBuilder build(*data_);
    build.AddStandingsRow(17, Club(1), 2, 30).AddStandingsRow(17, Club(2), 1, 33).SetRankingCounts(17, 5, 6);
    const StandingsRecord* standings = data_->FindStandings(17);
    ASSERT_NE(standings, nullptr);
    EXPECT_EQ(standings->rowCount, 2u);
    EXPECT_EQ(standings->tableA[1].team, Club(2));
    EXPECT_EQ(standings->tableA[1].rank, 1);
    EXPECT_EQ(standings->tableA[1].points, 33);
    EXPECT_EQ(GoalRankingCountOf(*standings), 5u);
    EXPECT_EQ(AssistRankingCountOf(*standings), 6u);
    for (int i = 0; i < 40; ++i) build.AddStandingsRow(17, Club(3), 3);
    EXPECT_EQ(standings->rowCount, 32u);

    build.AddEntryPosition(301, 1, Club(5)).AddEntryPosition(300, 4, Club(6)).AddEntryPosition(301, 2, Club(7));
    ASSERT_EQ(data_->entryPositionCount, 3u);
    EXPECT_EQ(data_->entryPositions[0].competitionId, 300);
    EXPECT_EQ(data_->entryPositions[1].team, Club(5));
    EXPECT_EQ(data_->entryPositions[2].team, Club(7));

    build.AddTeamRanking(Club(1), 4, 2).AddNationalRanking(Club(9), 7);
    EXPECT_EQ(data_->teamListA.count, 1u);
    EXPECT_EQ(data_->teamListA.entries[0].a, 4);
    EXPECT_EQ(data_->teamListA.entries[0].b, 2);
    EXPECT_EQ(data_->teamListB.entries[0].team, Club(9));

    build.AddAwardEntry(3, 1, PlayerKey{1, 100}).AddAwardEntry(5, 0, PlayerKey{2, 200});
    build.AddAwardEntry(3, 2, PlayerKey{3, 300});
    EXPECT_EQ(data_->titleTable.entries[0].id, 3);
    EXPECT_EQ(data_->titleTable.entries[0].items[1].value, 2u);
    EXPECT_EQ(data_->titleTable.entries[0].items[1].player, (PlayerKey{3, 300}));
    EXPECT_EQ(data_->titleTable.entries[1].id, 5);

    build.SetDirectIndex(kModeDataInUse).SetRandomState(1, 2, 3);
    EXPECT_TRUE(data_->IsDirectMode());
    EXPECT_EQ(data_->randomBlock.random[2], 3u);
    build.Mode().careerLeagueId = 17;
    EXPECT_EQ(data_->randomBlock.modeValues.careerLeagueId, 17);
}

TEST_F(GameDataBuilderTest, TeamsWithCountryAndUser) {
    GameDataBuilder build(*data_);
    ASSERT_NE(build.AddTeam(Club(20), 204), nullptr);
    ASSERT_NE(build.AddTeam(Club(10), 215, 1), nullptr);
    build.SetUserTeam(Club(20), 0).SetUserTeam(Club(99), 0);
    const TeamRecord* club = data_->FindTeam(Club(20).ToWord());
    ASSERT_NE(club, nullptr);
    EXPECT_EQ(club->GetTeamValue9(), 204u);
    EXPECT_EQ(club->GetUserSlot(), 0u);
    EXPECT_EQ(data_->FindTeam(Club(10).ToWord())->GetTeamKind(), 1u);
    EXPECT_EQ(data_->FindTeam(Club(10).ToWord())->GetUserSlot(), kNoUser);
    uint32_t user = 0;
    data_->FindTeamOfUser(user, 0, 0);
    EXPECT_EQ(user, Club(20).ToWord());
    build.SetRegionList(7, {20, 10});
    EXPECT_EQ(data_->entryIndex.GetEntryCount(7), 2u);
    EXPECT_EQ(data_->entryIndex.GetEntry(7, 1), 10);
}

}  // namespace
}  // namespace tmpdb::testing
