// Competition progress: sub-competitions, the finished test (groups, fixtures, the InUse fallback, records that
// name themselves or each other), decided competitions, a player's series sums, the view categories and a team's
// result code 0-11 in a series.
#include "gamedb/ops/Progress.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

class ProgressTest : public CompetitionFixture {
protected:
    uint16_t Match(uint16_t competitionId, TeamKey home, TeamKey away, uint32_t roundCode, bool played,
                   Goals homeGoals = {}, Goals awayGoals = {}) {
        FixtureSpec fixture;
        fixture.competitionId = competitionId;
        fixture.home = home;
        fixture.away = away;
        fixture.stageKind = roundCode;
        fixture.played = played;
        fixture.homeGoals = homeGoals;
        fixture.awayGoals = awayGoals;
        return Build().AddFixture(fixture);
    }
    // A tie of a single match in the competition's round of that code (the round added when missing).
    uint16_t TieMatch(uint16_t competitionId, uint32_t roundCode, TeamKey home, TeamKey away, bool played,
                      bool homeWins = true) {
        CompetitionRecord& record = *Data().FindCompetition(competitionId);
        uint32_t round = 0;
        while (round < static_cast<uint32_t>(record.roundCount) && record.teams.stages[round].kind != roundCode) ++round;
        if (round == static_cast<uint32_t>(record.roundCount)) round = Build().AddRound(competitionId, roundCode);
        const Goals won = {1, 0, 0, 0, 0};
        const uint16_t fixture = Match(competitionId, home, away, roundCode, played, homeWins ? won : Goals{},
                                       homeWins ? Goals{} : won);
        Build().AddTie(competitionId, round, home, away, fixture);
        return fixture;
    }
};

TEST_F(ProgressTest, SubCompetitionsOfActiveGroupAndLeagueStages) {
    GameDataBuilder build = Build();
    build.AddCompetition(3, 2, 2);
    build.AddCompetition(17, 9, 1).inUse = 1;
    build.AddCompetition(30, 22, 5);  // a league out of use
    for (const uint16_t id : {301, 300}) build.AddCompetition(id, 2, 1, 3);
    build.AddCompetition(1701, 9, 1, 17);
    build.AddCompetition(3000, 22, 1, 30);
    CompetitionIdList ids = {7};
    CollectSubCompetitions(Data(), 3, ids);
    EXPECT_EQ(ids, (CompetitionIdList{7, 300, 301}));
    ids.clear();
    CollectSubCompetitions(Data(), 17, ids);  // a league (Kind 1) has none
    CollectSubCompetitions(Data(), 30, ids);  // not active
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(HasSubCompetitions(Data(), 3));
    EXPECT_FALSE(HasSubCompetitions(Data(), 17));
    EXPECT_FALSE(HasSubCompetitions(Data(), 30));
    build.SetInUse(30, 1);
    EXPECT_TRUE(HasSubCompetitions(Data(), 30));

    CollectCompetitionsOfKind(Data(), 2, ids);
    EXPECT_EQ(ids, (CompetitionIdList{3, 300, 301}));
    EXPECT_EQ(FindSubCompetitionOfTeam(Data(), 3, Club(5).ToWord()), kNoId16);
    build.SetEntries(301, {Club(5)});
    build.SetEntries(300, {Club(6)});
    EXPECT_EQ(FindSubCompetitionOfTeam(Data(), 3, Club(5).ToWord()), 301);
    EXPECT_EQ(FindSubCompetitionOfTeam(Data(), 17, Club(5).ToWord()), kNoId16);
}

TEST_F(ProgressTest, SecondOfPairedStagesStandsAtAnOddPlace) {
    GameDataBuilder build = Build();
    build.AddCompetition(30, 22, 5).inUse = 1;
    build.AddCompetition(3001, 22, 1, 30).inUse = 1;
    build.AddCompetition(3000, 22, 1, 30).inUse = 1;
    build.AddCompetition(3, 2, 2);
    build.AddCompetition(300, 2, 1, 3);
    build.AddCompetition(301, 2, 1, 3);
    EXPECT_FALSE(IsSecondOfPairedStages(Data(), 3000));
    EXPECT_TRUE(IsSecondOfPairedStages(Data(), 3001));
    EXPECT_FALSE(IsSecondOfPairedStages(Data(), 301));  // its main competition is not of Kind 5
    build.SetInUse(3001, 0);
    EXPECT_FALSE(IsSecondOfPairedStages(Data(), 3001));  // not active
}

TEST_F(ProgressTest, FinishedByGroupsByFixturesOrByTheInUseByte) {
    GameDataBuilder build = Build();
    build.AddCompetition(3, 2, 2);
    build.AddCompetition(300, 2, 1, 3);
    build.AddCompetition(301, 2, 1, 3);
    const uint16_t open = TieMatch(300, 0, Club(1), Club(2), false);
    TieMatch(301, 0, Club(3), Club(4), true);
    EXPECT_FALSE(IsCompetitionFinished(Data(), 300));
    EXPECT_TRUE(IsCompetitionFinished(Data(), 301));  // InUse is 0, but its fixtures are played
    EXPECT_FALSE(IsCompetitionFinished(Data(), 3));   // groups and no fixtures of its own
    Data().fixtures[open].played = 1;
    EXPECT_TRUE(IsCompetitionFinished(Data(), 3));
    EXPECT_FALSE(IsCompetitionFinished(Data(), 4));  // absent

    build.AddCompetition(23, 30, 3);
    EXPECT_FALSE(IsCompetitionFinished(Data(), 23));  // no fixtures, InUse 0
    build.SetInUse(23, 1);
    EXPECT_TRUE(IsCompetitionFinished(Data(), 23));

    EXPECT_TRUE(AreAllCompetitionsFinished(Data()));  // 23 is finished; the others' InUse is 0
    build.AddCompetition(24, 30, 3).inUse = 1;
    TieMatch(24, 42, Club(1), Club(2), false);
    EXPECT_FALSE(AreAllCompetitionsFinished(Data()));
    build.SetInUse(24, 0);
    EXPECT_TRUE(AreAllCompetitionsFinished(Data()));  // competitions with InUse 0 do not count
}

TEST_F(ProgressTest, FinishedTestEndsOnRecordsNamingThemselvesOrEachOther) {
    GameDataBuilder build = Build();
    // A group stage whose only sub-competition is itself is judged by its own fixtures.
    build.AddCompetition(11, 22, 2, 11).inUse = 1;
    EXPECT_TRUE(IsCompetitionFinished(Data(), 11));
    TieMatch(11, 42, Club(1), Club(2), false);
    EXPECT_FALSE(IsCompetitionFinished(Data(), 11));
    // Two stages naming each other: no answer of their own, so not finished.
    build.AddCompetition(12, 22, 5, 13).inUse = 1;
    build.AddCompetition(13, 22, 5, 12).inUse = 1;
    EXPECT_FALSE(IsCompetitionFinished(Data(), 12));
    EXPECT_FALSE(AreAllCompetitionsFinished(Data()));
    // A chain deeper than eight stages is cut off.
    for (uint16_t id = 100; id < 112; ++id) build.AddCompetition(id, 23, 2, id == 100 ? kNoId16 : id - 1).inUse = 1;
    EXPECT_FALSE(IsCompetitionFinished(Data(), 100));
    EXPECT_TRUE(IsCompetitionFinished(Data(), 104));  // seven levels below it end in a finished record
}

TEST_F(ProgressTest, SeriesFinishedByItsLastStage) {
    GameDataBuilder build = Build();
    build.AddCompetition(3, 2, 2).inUse = 1;
    build.AddCompetition(4, 2, 3).inUse = 1;
    build.LinkStages(3, kNoId16, 4).LinkStages(4, 3, kNoId16);
    const uint16_t open = TieMatch(3, 42, Club(1), Club(2), false);
    EXPECT_TRUE(IsSeriesFinished(Data(), 3));  // 4 is finished (InUse, no fixtures)
    TieMatch(4, 49, Club(1), Club(2), false);
    EXPECT_FALSE(IsSeriesFinished(Data(), 3));
    (void)open;
    build.AddCompetition(999, 77, 1, 3);  // a record whose Region has no stages
    EXPECT_FALSE(IsSeriesFinished(Data(), 999));
}

TEST_F(ProgressTest, DecidedCompetitions) {
    GameDataBuilder build = Build();
    build.AddCompetition(3, 2, 2);
    build.AddCompetition(300, 2, 1, 3);
    build.AddCompetition(23, 30, 3);
    build.AddCompetition(56, 29, 4);
    build.AddCompetition(57, 29, 4).teamType = 1;
    build.AddCompetition(9, 21, 2);
    build.AddCompetition(17, 9, 1);
    const struct {
        uint16_t id;
        bool decided;
    } cases[] = {{300, true}, {3, false}, {23, true}, {56, false}, {57, true}, {9, true}, {17, false}, {99, false}};
    for (const auto& c : cases) EXPECT_EQ(IsCompetitionDecided(Data(), c.id), c.decided) << c.id;
}

TEST_F(ProgressTest, PlayerSumsOverTheSeriesOfACompetition) {
    GameDataBuilder build = Build();
    build.AddCompetition(3, 2, 2).inUse = 1;
    build.AddCompetition(4, 2, 3).inUse = 1;
    build.LinkStages(3, kNoId16, 4).LinkStages(4, 3, kNoId16);
    build.AddCompetition(23, 30, 3).inUse = 1;

    PlayerRecord player;
    player.Reset();
    player.SetKey({0, 1234});
    const auto slot = [&](uint32_t index, uint16_t competitionId, uint32_t statistics, uint32_t counters) {
        player.slots[index].competitionId = competitionId;
        std::memcpy(player.slots[index].data + 2, &statistics, 4);  // byte 4 of the slot
        std::memcpy(player.slots[index].data + 6, &counters, 4);    // byte 8
    };
    // statistics: bits 0-12, 13-25, 26-31; first counter word: bits 0-12, 13-18, 19-25.
    slot(0, 3, 7u | (11u << 13) | (2u << 26), 100u | (3u << 13) | (5u << 19));
    slot(1, 23, 1000u, 1000u);  // another series
    slot(4, 4, 1u | (1u << 13), 50u | (1u << 13) | (1u << 19));  // no appearances
    slot(5, 4, 99u, 99u);  // a later slot of the same competition is not read
    Data().InsertPlayer(player);
    const PlayerKey key = player.GetKey();
    const uint32_t expected[] = {8, 12, 6, 4, 2, 100};
    for (uint32_t kind = 0; kind < 6; ++kind) EXPECT_EQ(SumTeamEntryValues(Data(), key, 4, kind), expected[kind]) << kind;
    EXPECT_EQ(SumTeamEntryValues(Data(), key, 3, 6), 0u);
    EXPECT_EQ(SumTeamEntryValues(Data(), PlayerKey{0, 99}, 3, 0), 0u);
    // A finished competition with the statistics-skip flag is left out.
    Build().Competition(4).statsSkipWhenDone = 1;
    EXPECT_EQ(SumTeamEntryValues(Data(), key, 3, 0), 7u);
    TieMatch(4, 49, Club(1), Club(2), false);
    EXPECT_EQ(SumTeamEntryValues(Data(), key, 3, 0), 8u);
}

TEST_F(ProgressTest, CompetitionsOfAViewCategory) {
    GameDataBuilder build = Build();
    build.AddCompetition(11, 30, 2).inUse = 1;  // a play-off: category 0
    build.AddCompetition(12, 30, 2).inUse = 1;  // groups: category 2
    build.AddCompetition(14, 30, 3).inUse = 1;  // knockout: category 3
    build.AddCompetition(1102, 30, 1, 11).inUse = 1;
    build.AddCompetition(1101, 30, 1, 11).inUse = 1;
    build.AddCompetition(1201, 30, 1, 12).inUse = 1;
    const struct {
        int32_t region;
        int32_t category;
        CompetitionIdList ids;
    } cases[] = {
        {30, 0, {1101, 1102}}, {30, 1, {}}, {30, 2, {1201}}, {30, 3, {14}}, {30, 4, {}},
        {22, 4, {3000, 3001}}, {23, 4, {6700, 6701}}, {40, 4, {5100, 5101}}, {30, 5, {}}, {31, 3, {}},
    };
    for (const auto& c : cases) {
        CompetitionIdList ids;
        CollectCompetitionsOfCategory(Data(), ids, c.region, c.category);
        EXPECT_EQ(ids, c.ids) << c.region << "/" << c.category;
    }
}

TEST_F(ProgressTest, DamagedCountsStayWithinTheirArrays) {
    // A save may hold any count: walks read at most 48 entries, 42 rounds, 16 ties and 32 rows.
    GameDataBuilder build = Build();
    CompetitionRecord& cup = build.AddCompetition(23, 30, 3);
    cup.inUse = 1;
    TieMatch(23, 42, Club(1), Club(2), true);
    cup.roundCount = 100000;
    cup.teams.stages[0].tieCount = 100000;
    cup.teams.count = 100000;
    cup.teams.keys[47] = Club(3);
    build.AddCompetition(17, 9, 1).inUse = 1;
    build.AddStandingsRow(17, Club(4), 2);
    Data().FindStandings(17)->rowCount = 100000;
    Data().FindStandings(17)->tableA[31] = {Club(5), 1, 9, 0, 0, 0, 0, 0, 0, {}};

    EXPECT_TRUE(IsCompetitionFinished(Data(), 23));
    EXPECT_EQ(CountOpenFixturesOfTeam(Data(), 23, kInvalidTeamKeyWord), 0u);
    EXPECT_TRUE(IsTeamEnteredInCompetition(Data(), 23, Club(3).ToWord()));
    EXPECT_TRUE(IsTeamStillInCup(Data(), 23, Club(3).ToWord()));
    EXPECT_EQ(GetCompetitionWinner(Data(), 17), Club(5).ToWord());
    EXPECT_EQ(GetTeamLeagueRank(Data(), 17, Club(4).ToWord()), 2);
    EXPECT_FALSE(CanNextMatchDecideQualification(Data(), 17, Club(4).ToWord()));
    Data().competitionCount = 100000;
    EXPECT_TRUE(AreAllCompetitionsFinished(Data()));  // the records past the two are free
}

// A continental cup in region 2: groups 3 (groups 300 and 301, two qualify) and the knockout stage 4 with a match
// for third place; a cup of group members in region 8; a league in region 9.
class TeamResultTest : public ProgressTest {
protected:
    void SetUp() override {
        ProgressTest::SetUp();
        GameDataBuilder build = Build();
        build.AddCompetition(3, 2, 2).inUse = 1;
        build.AddCompetition(300, 2, 1, 3).qualifyingPlaces = 2;
        build.AddCompetition(4, 2, 3).inUse = 1;
        build.Competition(4).thirdPlaceMatch = 1;
        build.LinkStages(3, kNoId16, 4).LinkStages(4, 3, kNoId16);
        build.SetEntries(3, {kGroupTop, kGroupLow, kWinner});
        build.SetEntries(300, {kGroupTop, kGroupLow, kWinner});
        build.AddStandingsRow(300, kGroupTop, 2).AddStandingsRow(300, kGroupLow, 3);
        build.SetEntries(4, {kWinner, kRunnerUp, kThird, kFourth, kOut47, kOut45, kOut42, kNoTie});
        TieMatch(4, 42, kWinner, kOut42, true);
        TieMatch(4, 45, kWinner, kOut45, true);
        TieMatch(4, 47, kRunnerUp, kOut47, true);
        TieMatch(4, 48, kWinner, kThird, true);
        TieMatch(4, 48, kRunnerUp, kFourth, true);
        TieMatch(4, 50, kThird, kFourth, true);
        TieMatch(4, 49, kRunnerUp, kWinner, true, false);

        build.AddCompetition(8, 8, 2).inUse = 1;
        build.AddCompetition(800, 8, 3, 8).inUse = 1;
        build.SetEntries(8, {kGroupMember}).SetEntries(800, {kGroupMember});
        build.AddCompetition(17, 9, 1).inUse = 1;
        build.SetEntries(17, {kLeagueClub});
        build.AddCompetition(56, 10, 4).inUse = 1;
        build.SetEntries(56, {kLeagueClub});
    }

    static constexpr TeamKey kWinner = Club(1), kRunnerUp = Club(2), kThird = Club(3), kFourth = Club(4),
                             kOut47 = Club(5), kOut45 = Club(6), kOut42 = Club(7), kNoTie = Club(8),
                             kGroupTop = Club(9), kGroupLow = Club(10), kGroupMember = Club(11),
                             kLeagueClub = Club(12), kNowhere = Club(13);
};

TEST_F(TeamResultTest, ResultCodesOfAFinishedSeries) {
    const struct {
        uint16_t competition;
        TeamKey team;
        int32_t code;
    } cases[] = {
        {3, kWinner, 0},      {4, kRunnerUp, 1},    {300, kThird, 2},       {3, kFourth, 3},
        {3, kOut47, 4},       {3, kOut45, 5},       {3, kOut42, 6},         {3, kGroupTop, 7},
        {3, kGroupLow, 8},    {8, kGroupMember, 9}, {3, kNoTie, 10},        {56, kLeagueClub, 10},
        {3, kNowhere, 11},    {17, kLeagueClub, 11}, {99, kWinner, 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetTeamCompetitionResult(Data(), c.competition, c.team.ToWord()), c.code)
            << c.competition << "/" << c.team.second;
    }
}

TEST_F(TeamResultTest, EveryTeamIsUndecidedWhileTheSeriesRuns) {
    TieMatch(4, 41, kWinner, kNoTie, false);
    for (const TeamKey team : {kWinner, kRunnerUp, kGroupTop, kNowhere}) {
        EXPECT_EQ(GetTeamCompetitionResult(Data(), 3, team.ToWord()), kResultNotDecided) << team.second;
    }
}

}  // namespace
}  // namespace tmpdb::testing
