// Tie results and decisions (two legs, single matches, walkovers, competition 65), the fixture regulation flags,
// cup progress, winners and league ranks, the qualification test, the career zones, the user-team round tests
// and the round helpers.
#include "gamedb/ops/Ties.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr TeamKey kA = Club(3001);  // the first leg's home team
constexpr TeamKey kB = Club(3002);
constexpr TeamKey kStranger = Club(3099);
constexpr uint16_t kCup = 4;
constexpr uint32_t kRound = 47;

class TiesTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        CompetitionRecord& cup = Build().AddCompetition(kCup, 27, 3);
        cup.legMode = 2;  // two legs in every round
        cup.inUse = 1;
    }

    uint16_t Fixture(uint16_t competitionId, TeamKey home, TeamKey away, int32_t leg, bool played, Goals homeGoals,
                     Goals awayGoals, uint32_t stageKind = kRound, uint8_t replay = 0) {
        FixtureSpec fixture;
        fixture.competitionId = competitionId;
        fixture.home = home;
        fixture.away = away;
        fixture.leg = leg;
        fixture.played = played;
        fixture.homeGoals = homeGoals;
        fixture.awayGoals = awayGoals;
        fixture.stageKind = stageKind;
        fixture.replayFlag = replay;
        return Build().AddFixture(fixture);
    }

    // A round of the cup with that code, added when the cup has none.
    uint32_t RoundOf(uint16_t competitionId, uint32_t roundCode) {
        CompetitionRecord& record = *Data().GetCompetition(competitionId);
        for (uint32_t i = 0; i < RoundCountOf(record); ++i) {
            if (record.teams.stages[i].kind == roundCode) return i;
        }
        return Build().AddRound(competitionId, roundCode);
    }

    Tie& TwoLegTie(Goals firstHome, Goals firstAway, Goals secondHome, Goals secondAway, bool secondPlayed = true,
                   uint8_t replay = 0) {
        first_ = Fixture(kCup, kA, kB, kFixtureFirstLeg, true, firstHome, firstAway);
        second_ = Fixture(kCup, kB, kA, kFixtureSecondLeg, secondPlayed, secondHome, secondAway, kRound, replay);
        return *Build().AddTie(kCup, RoundOf(kCup, kRound), kA, kB, first_, second_);
    }

    uint16_t first_ = kNoId16;
    uint16_t second_ = kNoId16;
};

TEST_F(TiesTest, CompareTieScoresBySide) {
    const uint32_t cases[][4] = {{0, 2, 1, 0}, {1, 2, 1, 1}, {2, 2, 1, 3}, {0, 1, 2, 1},
                                 {1, 1, 2, 0}, {2, 1, 2, 3}, {0, 1, 1, 3}, {1, 0, 0, 3}};
    for (const auto& [side, home, away, result] : cases) {
        EXPECT_EQ(CompareTieScores(side, home, away), result) << side << ": " << home << "-" << away;
    }
}

TEST_F(TiesTest, TwoLegTiesAndTheirDecisions) {
    // Goals: first half, second half, extra time halves, shoot-out. The first leg is A at home, the second B.
    const struct {
        const char* name;
        Goals firstHome, firstAway, secondHome, secondAway;
        uint8_t ruleE, ruleF, replay;
        uint32_t resultOfA;
        uint32_t decisionKind;  // of the second leg
    } cases[] = {
        {"aggregate", {2, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, 0, 0, 0, 0, 1},
        {"aggregate lost", {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 1, 0, 0, 1, 1},
        {"shoot-out", {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 3}, {0, 0, 0, 0, 4}, 0, 0, 0, 0, 5},
        {"away goals", {2, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 1, 0, 0, 1, 2},
        {"no away goals", {2, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 0, 0, 2},
        {"extra time", {2, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 0, 1, 3},
        {"extra time away", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 2, 0}, 0, 0, 0, 0, 3},
        {"level after extra time", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, 0, 0, 0, 0, 4},
        {"extra time away goals", {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 5}, {0, 0, 1, 0, 3}, 1, 1, 0, 0, 5},
        {"shoot-out without RuleF", {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 5}, {0, 0, 1, 0, 3}, 1, 0, 0, 1, 5},
        {"replay lost", {3, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 1, 1, 1},
        {"replay level", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, 0, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionRecord& cup = *Data().FindCompetition(kCup);
        cup.ruleE = c.ruleE;
        cup.ruleF = c.ruleF;
        const Tie& tie = TwoLegTie(c.firstHome, c.firstAway, c.secondHome, c.secondAway, true, c.replay);
        const uint32_t resultOfB = c.resultOfA == kTieThrough ? kTieOut : kTieThrough;
        EXPECT_EQ(GetTieResultForTeam(Data(), tie, kA.ToWord()), c.resultOfA);
        EXPECT_EQ(GetTieResultForTeam(Data(), tie, kB.ToWord()), resultOfB);
        EXPECT_EQ(GetTieResultForTeam(Data(), tie, kStranger.ToWord()), kTieUndecided);
        EXPECT_EQ(GetTieWinner(Data(), tie), c.resultOfA == kTieThrough ? kA.ToWord() : kB.ToWord());
        EXPECT_EQ(GetTieLoser(Data(), tie), c.resultOfA == kTieThrough ? kB.ToWord() : kA.ToWord());
        EXPECT_EQ(GetFixtureTieResultForTeam(Data(), second_, kA.ToWord()), c.resultOfA);
        EXPECT_EQ(GetFixtureDecisionKind(Data(), second_), c.decisionKind);
    }
}

TEST_F(TiesTest, UnplayedSecondLegLeavesTheTieUndecided) {
    const Tie& tie = TwoLegTie({1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {}, {}, false);
    EXPECT_EQ(GetTieResultForTeam(Data(), tie, kA.ToWord()), kTieUndecided);
    EXPECT_EQ(GetTieWinner(Data(), tie), kInvalidTeamKeyWord);
    EXPECT_EQ(GetFixtureDecisionKind(Data(), first_), 1u);
    EXPECT_EQ(GetFixtureDecisionKind(Data(), second_), 0u);
}

TEST_F(TiesTest, WalkoversAndSingleMatches) {
    const uint32_t round = Build().AddRound(kCup, kRound);
    const Tie& walkover = *Build().AddTie(kCup, round, kA, kInvalidTeamKey);
    EXPECT_EQ(GetTieResultForTeam(Data(), walkover, kA.ToWord()), kTieThrough);
    EXPECT_EQ(GetTieWinner(Data(), walkover), kA.ToWord());
    EXPECT_EQ(GetTieLoser(Data(), walkover), kInvalidTeamKeyWord);
    const Tie& empty = *Build().AddTie(kCup, round, kInvalidTeamKey, kInvalidTeamKey);
    EXPECT_EQ(GetTieWinner(Data(), empty), kInvalidTeamKeyWord);
    const Tie& waiting = *Build().AddTie(kCup, round, kA, kB);
    EXPECT_EQ(GetTieResultForTeam(Data(), waiting, kA.ToWord()), kTieUndecided);

    // LegMode 1: the final is a single match.
    Data().FindCompetition(kCup)->legMode = 1;
    const uint32_t final = Build().AddRound(kCup, 49);
    const struct {
        Goals home, away;
        bool played;
        uint32_t resultOfA, resultOfB;
    } cases[] = {{{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, true, 0, 1},
                 {{0, 0, 1, 0, 0}, {0, 0, 0, 2, 0}, true, 1, 0},
                 {{1, 1, 0, 0, 0}, {0, 2, 0, 0, 0}, true, 2, 2},
                 {{1, 1, 0, 0, 4}, {0, 2, 0, 0, 5}, true, 1, 0},
                 {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, false, 3, 3}};
    for (const auto& c : cases) {
        const uint16_t match = Fixture(kCup, kA, kB, kFixtureSingleMatch, c.played, c.home, c.away, 49);
        const Tie& tie = *Build().AddTie(kCup, final, kA, kB, match);
        EXPECT_EQ(GetTieResultForTeam(Data(), tie, kA.ToWord()), c.resultOfA);
        EXPECT_EQ(GetTieResultForTeam(Data(), tie, kB.ToWord()), c.resultOfB);
        EXPECT_EQ(GetTieResultForTeam(Data(), tie, kStranger.ToWord()), c.played && c.resultOfA != 2 ? 1u : c.resultOfA);
    }
    const uint32_t kinds[][2] = {{0, 1}, {1, 3}, {2, 1}, {3, 5}, {4, 0}};
    for (const auto& [index, kind] : kinds) {
        const uint16_t match = Data().FindCompetition(kCup)->teams.stages[final].ties[index].legs[0];
        EXPECT_EQ(GetFixtureDecisionKind(Data(), match), kind) << index;
    }
}

TEST_F(TiesTest, CompetitionSixtyFiveDecidesDrawsByTheStandingsOfSixtyOne) {
    GameDataBuilder build = Build();
    build.AddCompetition(65, 40, 3).legMode = 1;
    // Not a single-match round: side 0 goes through before a ball is kicked.
    const uint32_t semi = build.AddRound(65, 48);
    const Tie& early = *build.AddTie(65, semi, kA, kB, Fixture(65, kA, kB, kFixtureFirstLeg, false, {}, {}, 48));
    EXPECT_EQ(GetTieResultForTeam(Data(), early, kA.ToWord()), kTieThrough);
    EXPECT_EQ(GetTieResultForTeam(Data(), early, kB.ToWord()), kTieOut);

    const uint32_t final = build.AddRound(65, 49);
    const uint16_t drawn = Fixture(65, kB, kA, kFixtureSingleMatch, true, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, 49);
    const Tie& tie = *build.AddTie(65, final, kB, kA, drawn);
    EXPECT_EQ(GetTieResultForTeam(Data(), tie, kB.ToWord()), kTieThrough);  // no standings: the home side
    EXPECT_EQ(GetTieResultForTeam(Data(), tie, kA.ToWord()), kTieOut);
    build.AddStandingsRow(61, kStranger, 1).AddStandingsRow(61, kA, 2).AddStandingsRow(61, kB, 3);
    EXPECT_EQ(GetTieResultForTeam(Data(), tie, kA.ToWord()), kTieThrough);
    EXPECT_EQ(GetTieResultForTeam(Data(), tie, kB.ToWord()), kTieOut);
    EXPECT_EQ(GetTieWinner(Data(), tie), kA.ToWord());
}

TEST_F(TiesTest, RegulationFlagsByLeg) {
    CompetitionRecord& cup = *Data().FindCompetition(kCup);
    cup.ruleC = 1;
    cup.ruleD = 1;
    cup.ruleE = 1;
    cup.ruleF = 1;
    CompetitionRecord& special = Build().AddCompetition(10, 26, 3);
    special.ruleC = 1;
    const struct {
        uint16_t competition;
        int32_t leg;
        uint32_t stage;
        uint8_t extraTime, shootout, awayGoals, awayGoalsInExtraTime;
    } cases[] = {
        {kCup, kFixtureFirstLeg, 47, 0, 0, 0, 0}, {kCup, kFixtureSecondLeg, 47, 1, 1, 1, 1},
        {kCup, kFixtureSingleMatch, 47, 1, 1, 0, 0}, {kCup, 5, 47, 1, 1, 1, 1},
        {kCup, kFixtureSecondLeg, 49, 1, 1, 1, 1}, {10, kFixtureSecondLeg, 49, 1, 1, 0, 0},
        {10, kFixtureSecondLeg, 48, 1, 0, 0, 0}, {10, kFixtureSingleMatch, 49, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const uint16_t fixture = Fixture(c.competition, kA, kB, c.leg, false, {}, {}, c.stage);
        SCOPED_TRACE(::testing::Message() << c.competition << " leg " << c.leg << " stage " << c.stage);
        EXPECT_EQ(FixtureAllowsExtraTime(Data(), fixture), c.extraTime);
        EXPECT_EQ(FixtureAllowsShootout(Data(), fixture), c.shootout);
        EXPECT_EQ(FixtureUsesAwayGoals(Data(), fixture), c.awayGoals);
        EXPECT_EQ(FixtureUsesAwayGoalsInExtraTime(Data(), fixture), c.awayGoalsInExtraTime);
    }
}

TEST_F(TiesTest, LegsOfATieAndTheirReferences) {
    Build().AddRound(kCup, 46);
    const Tie& tie = TwoLegTie({1, 2, 0, 0, 0}, {1, 0, 2, 0, 0}, {}, {}, false);
    const uint16_t stray = Fixture(kCup, kA, kB, kFixtureSingleMatch, false, {}, {});
    EXPECT_EQ(&FindTieOfFixture(Data(), second_), &tie);
    EXPECT_EQ(GetOtherLegFixture(Data(), first_), second_);
    EXPECT_EQ(GetOtherLegFixture(Data(), second_), first_);
    EXPECT_EQ(GetOtherLegFixture(Data(), stray), kNoId16);
    EXPECT_EQ(GetFirstLegGoals(Data(), second_, 0), 3u);
    EXPECT_EQ(GetFirstLegGoals(Data(), second_, 1), 3u);
    EXPECT_EQ(GetFirstLegGoals(Data(), first_, 0), 0u);  // its other leg is not a first leg
    EXPECT_EQ(GetFirstLegGoals(Data(), stray, 0), 0u);
    EXPECT_EQ(GetFixtureTieResultForTeam(Data(), stray, kA.ToWord()), kTieUndecided);

    const CompetitionRecord& cup = *Data().FindCompetition(kCup);
    EXPECT_EQ(&ResolveTieReference(Data(), MakeTieReference(kCup, kRound, 0)), &cup.teams.stages[1].ties[0]);
    EXPECT_EQ(&ResolveTieReference(Data(), MakeTieReference(kCup, kRound, 31)), &cup.teams.stages[1].ties[0]);
    EXPECT_EQ(&ResolveTieReference(Data(), MakeTieReference(kCup, kRound, 5)), &cup.teams.stages[1].ties[5]);
    EXPECT_EQ(&ResolveTieReference(Data(), MakeTieReference(kCup, 50, 2)), &cup.teams.stages[0].ties[2]);
}

TEST_F(TiesTest, OpenFixturesAndTeamsStillInTheCup) {
    GameDataBuilder build = Build();
    build.SetEntries(kCup, {kA, kB, kStranger});
    const uint32_t round = build.AddRound(kCup, 46);
    const uint16_t played = Fixture(kCup, kStranger, kB, kFixtureFirstLeg, true, {2, 0, 0, 0, 0}, {}, 46);
    const uint16_t returnLeg = Fixture(kCup, kB, kStranger, kFixtureSecondLeg, true, {}, {}, 46);
    build.AddTie(kCup, round, kStranger, kB, played, returnLeg);
    TwoLegTie({1, 0, 0, 0, 0}, {}, {}, {}, false);
    EXPECT_EQ(CountOpenFixturesOfTeam(Data(), kCup, kA.ToWord()), 1u);
    EXPECT_EQ(CountOpenFixturesOfTeam(Data(), kCup, kB.ToWord()), 1u);
    EXPECT_EQ(CountOpenFixturesOfTeam(Data(), kCup, kStranger.ToWord()), 0u);
    EXPECT_EQ(CountOpenFixturesOfTeam(Data(), kCup, kInvalidTeamKeyWord), 1u);  // any team
    EXPECT_EQ(CountOpenFixturesOfTeam(Data(), 5, kA.ToWord()), 0u);  // absent
    build.SetCurrentMatch(first_);
    EXPECT_EQ(CountOpenFixturesOfTeam(Data(), kNoId16, kA.ToWord()), 1u);

    // B lost to the stranger in round 46.
    EXPECT_TRUE(IsTeamStillInCup(Data(), kCup, kA.ToWord()));
    EXPECT_FALSE(IsTeamStillInCup(Data(), kCup, kB.ToWord()));
    EXPECT_TRUE(IsTeamStillInCup(Data(), kCup, kStranger.ToWord()));
    EXPECT_FALSE(IsTeamStillInCup(Data(), kCup, Club(5).ToWord()));  // not entered
    build.AddCompetition(17, 9, 1).inUse = 1;
    build.SetEntries(17, {kA});
    EXPECT_FALSE(IsTeamStillInCup(Data(), 17, kA.ToWord()));  // not a cup
}

TEST_F(TiesTest, TieAwaitingTeamsWhenItsEarlierTiesAreDecided) {
    GameDataBuilder build = Build();
    const uint32_t quarter = build.AddRound(kCup, 47);
    const uint32_t semi = build.AddRound(kCup, 48);
    Data().FindCompetition(kCup)->legMode = 0;  // single matches
    const uint16_t decided = Fixture(kCup, kA, kB, kFixtureSingleMatch, true, {1, 0, 0, 0, 0}, {});
    const uint16_t open = Fixture(kCup, Club(5), Club(6), kFixtureSingleMatch, false, {}, {});
    build.AddTie(kCup, quarter, kA, kB, decided);
    build.AddTie(kCup, quarter, Club(5), Club(6), open);
    Tie& next = *build.AddTie(kCup, semi, kInvalidTeamKey, kInvalidTeamKey);
    next.sideReferences[0] = MakeTieReference(kCup, 47, 0);
    next.sideReferences[1] = MakeTieReference(kCup, 47, 1);
    EXPECT_FALSE(IsTieAwaitingTeams(Data(), next));  // the second quarter-final is open
    Data().fixtures[open].played = 1;
    Data().fixtures[open].goals[5] = 2;
    EXPECT_TRUE(IsTieAwaitingTeams(Data(), next));
    next.sides[0] = kA;
    next.sides[1] = Club(6);
    EXPECT_FALSE(IsTieAwaitingTeams(Data(), next));  // filled

    // Without references it waits while a side is empty; outside a knockout cup never.
    Tie& plain = *build.AddTie(kCup, semi, kA, kInvalidTeamKey);
    EXPECT_TRUE(IsTieAwaitingTeams(Data(), plain));
    plain.sideReferences[0] = MakeTieReference(kCup, 47, 31);  // names no tie
    EXPECT_TRUE(IsTieAwaitingTeams(Data(), plain));
    Data().FindCompetition(kCup)->decisionRule = 2;
    EXPECT_FALSE(IsTieAwaitingTeams(Data(), plain));
}

TEST_F(TiesTest, WinnersAndPlaces) {
    GameDataBuilder build = Build();
    // Without a final the cup has no winner, whoever won its first round.
    Data().FindCompetition(kCup)->legMode = 0;
    build.AddTie(kCup, build.AddRound(kCup, 42), kA, kB,
                 Fixture(kCup, kA, kB, kFixtureSingleMatch, true, {1, 0, 0, 0, 0}, {}, 42));
    EXPECT_EQ(GetCompetitionWinner(Data(), kCup), kInvalidTeamKeyWord);
    EXPECT_EQ(GetCupFinalLoser(Data(), kCup), kInvalidTeamKeyWord);
    const uint32_t final = build.AddRound(kCup, 49);
    Data().FindCompetition(kCup)->legMode = 1;
    const uint16_t match = Fixture(kCup, kA, kB, kFixtureSingleMatch, true, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 49);
    build.AddTie(kCup, final, kA, kB, match);
    EXPECT_EQ(GetCompetitionWinner(Data(), kCup), kB.ToWord());
    EXPECT_EQ(GetCompetitionRunnerUp(Data(), kCup), kA.ToWord());
    EXPECT_EQ(GetCompetitionItem49Key(Data(), kCup), kB.ToWord());
    EXPECT_EQ(GetCupFinalLoser(Data(), kCup), kA.ToWord());

    build.AddCompetition(17, 9, 1).inUse = 1;
    build.AddStandingsRow(17, kStranger, 2).AddStandingsRow(17, kA, 3);
    EXPECT_EQ(GetCompetitionWinner(Data(), 17), kInvalidTeamKeyWord);  // no row ranked 1
    EXPECT_EQ(GetCompetitionRunnerUp(Data(), 17), kStranger.ToWord());
    EXPECT_EQ(GetCompetitionItem49Key(Data(), 17), kInvalidTeamKeyWord);
    EXPECT_EQ(GetCupFinalLoser(Data(), 17), kInvalidTeamKeyWord);
    build.AddStandingsRow(17, kB, 1);
    EXPECT_EQ(GetCompetitionWinner(Data(), 17), kB.ToWord());
    build.SetInUse(17, 0);  // a league out of use is not active
    EXPECT_EQ(GetCompetitionWinner(Data(), 17), kInvalidTeamKeyWord);
    EXPECT_EQ(GetCompetitionWinner(Data(), 99), kInvalidTeamKeyWord);

    EXPECT_EQ(GetTeamLeagueRank(Data(), 17, kA.ToWord()), 3);
    EXPECT_EQ(GetTeamLeagueRank(Data(), 17, Club(9).ToWord()), -1);
    EXPECT_EQ(GetTeamLeagueRank(Data(), 17, kInvalidTeamKeyWord), -1);
    EXPECT_EQ(GetTeamLeagueRank(Data(), kCup, kA.ToWord()), -1);  // not a league
}

class QualificationTest : public TiesTest {
protected:
    // A league of six teams ranked in order with those points; rounds of three open matches (1-2, 3-4, 5-6).
    void League(std::vector<uint8_t> points, uint32_t rounds, uint8_t qualifyingPlaces) {
        GameDataBuilder build = Build();
        build.AddCompetition(17, 9, 1).inUse = 1;
        Data().FindCompetition(17)->qualifyingPlaces = qualifyingPlaces;
        for (uint32_t i = 0; i < points.size(); ++i) {
            build.AddStandingsRow(17, Team(i), static_cast<int32_t>(i + 1), points[i]);
        }
        for (uint32_t r = 0; r < rounds; ++r) {
            const uint32_t round = build.AddRound(17, r);
            for (uint32_t t = 0; t + 1 < points.size(); t += 2) {
                build.AddTie(17, round, Team(t), Team(t + 1),
                             Fixture(17, Team(t), Team(t + 1), kFixtureSingleMatch, false, {}, {}, r));
            }
        }
    }
    static TeamKey Team(uint32_t index) { return Club(static_cast<uint16_t>(4000 + index)); }
};

TEST_F(QualificationTest, NextMatchCanDecideTheQualifyingPlaces) {
    const struct {
        std::vector<uint8_t> points;
        uint32_t rounds;
        uint32_t team;  // 0-based: rank team + 1
        bool decides;
    } cases[] = {
        {{20, 18, 16, 15, 5, 0}, 1, 3, true},   // behind the cut within reach, one match left
        {{20, 18, 16, 15, 5, 0}, 1, 4, false},  // three teams out of reach
        {{20, 18, 16, 15, 5, 0}, 1, 0, false},  // already through
        {{20, 18, 16, 15, 5, 0}, 1, 1, true},
        {{20, 18, 16, 15, 5, 0}, 1, 2, true},
        {{20, 18, 17, 10, 5, 0}, 1, 0, true},   // exactly as many rivals as places can still reach it
        {{20, 18, 16, 15, 5, 0}, 2, 1, true},   // ahead of the cut: the team at the cut cannot catch up
        {{20, 18, 16, 15, 5, 0}, 2, 0, true},
        {{20, 18, 16, 15, 5, 0}, 2, 3, true},   // behind the cut: can overtake it with one win
        {{30, 28, 16, 8, 5, 0}, 5, 3, false},   // too many matches left to settle it
        {{20, 18, 16, 15, 5, 0}, 5, 0, false},
    };
    for (const auto& c : cases) {
        Data().Reset();
        League(c.points, c.rounds, 2);
        EXPECT_EQ(CanNextMatchDecideQualification(Data(), 17, Team(c.team).ToWord()), c.decides)
            << "rounds " << c.rounds << " team " << c.team;
    }
    EXPECT_FALSE(CanNextMatchDecideQualification(Data(), kNoId16, Team(1).ToWord()));
    EXPECT_FALSE(CanNextMatchDecideQualification(Data(), 17, Club(9).ToWord()));  // no row
    // More open matches than other teams.
    Data().Reset();
    League({10}, 1, 0);
    Build().AddTie(17, 0, Team(0), Club(9), Fixture(17, Team(0), Club(9), kFixtureSingleMatch, false, {}, {}, 0));
    EXPECT_FALSE(CanNextMatchDecideQualification(Data(), 17, Team(0).ToWord()));
}

TEST_F(TiesTest, CareerZonesPromoteFromTheSecondDivisionsAndRelegateFromTheTop) {
    GameDataBuilder build = Build();
    build.Mode().careerLeagueId = 17;
    build.AddCompetition(17, 9, 1).inUse = 1;
    build.AddCompetition(49, 7, 1).inUse = 1;
    std::initializer_list<TeamKey> top = {Club(1), Club(2), Club(3), Club(4), Club(5), Club(6)};
    std::initializer_list<TeamKey> second = {Club(11), Club(12), Club(13), Club(14)};
    build.SetEntries(17, top).SetEntries(49, second);
    int32_t rank = 1;
    for (const TeamKey team : top) build.AddStandingsRow(17, team, rank++);
    rank = 1;
    for (const TeamKey team : second) build.AddStandingsRow(49, team, rank++);

    const struct {
        int32_t mode;
        TeamKey team;
        int32_t zone;
        uint16_t next;
    } cases[] = {
        {kClubCareerMode, Club(3), 0, 17},  {kClubCareerMode, Club(4), 2, 49},       {kClubCareerMode, Club(6), 2, 49},
        {kClubCareerMode, Club(13), 1, 17}, {kClubCareerMode, Club(14), 0, 49},      {kFebruaryCareerMode, Club(5), 2, 61},
        {kLeagueMode, Club(5), 0, 17},      {kLeagueMode, Club(11), 0, 49},         {kClubCareerMode, Club(99), 0, kNoId16},
    };
    for (const auto& c : cases) {
        SetGameMode(c.mode);
        EXPECT_EQ(GetCareerLeagueZone(Data(), c.team.ToWord()), c.zone) << c.mode << "/" << c.team.second;
        EXPECT_EQ(GetNextSeasonLeague(Data(), c.team.ToWord()), c.next) << c.mode << "/" << c.team.second;
    }
}

TEST_F(TiesTest, UserTeamTestsReadTheFirstUsersTeam) {
    GameDataBuilder build = Build();
    build.AddTeam(kA);
    build.AddTeam(kB);
    for (const uint16_t id : {uint16_t{3}, uint16_t{6}, uint16_t{16}}) build.AddCompetition(id, 20, 3);
    using Test = bool (*)(GameData&);
    const Test tests[] = {IsUserTeamInCompetition3,  IsUserTeamInCompetition4,  IsUserTeamInCompetition6,
                          IsUserTeamInCompetition4Or6, IsUserTeamInRound47Of4,    IsUserTeamInRound47Of6,
                          IsUserTeamInRound48Of6,    IsUserTeamInRound47Of16,   IsUserTeamInRound47Of4Or6,
                          UserTeamReachedRound48Of6};
    const auto answers = [&] {
        std::vector<bool> out;
        for (const Test test : tests) out.push_back(test(Data()));
        return out;
    };
    build.SetEntries(6, {kB}).SetEntries(3, {kA});
    build.AddTie(6, build.AddRound(6, 48), kStranger, kB);
    build.AddTie(16, build.AddRound(16, 47), kA, kB);
    EXPECT_EQ(answers(), std::vector<bool>(std::size(tests), false));  // no user yet
    build.SetUserTeam(kB, 0);
    EXPECT_EQ(answers(), (std::vector<bool>{false, false, true, true, false, false, true, true, false, true}));
    build.SetUserTeam(kB, 1).SetUserTeam(kA, 0);
    EXPECT_EQ(answers(), (std::vector<bool>{true, false, false, false, false, false, false, true, false, false}));
}

TEST_F(TiesTest, WalkoverTiesNeedAnEmptySideThatNothingFills) {
    Tie& tie = *Build().AddTie(kCup, Build().AddRound(kCup, 42), kA, kInvalidTeamKey);
    EXPECT_TRUE(IsWalkoverTie(Data(), tie));
    tie.sideReferences[1] = MakeTieReference(kCup, 41, 3);
    EXPECT_FALSE(IsWalkoverTie(Data(), tie));
    tie.sideReferences[1] = kEmptyTieReference;
    tie.sideReferences[0] = MakeTieReference(kCup, 41, 3);  // the filled side's reference does not matter
    EXPECT_TRUE(IsWalkoverTie(Data(), tie));
    std::swap(tie.sides[0], tie.sides[1]);
    EXPECT_FALSE(IsWalkoverTie(Data(), tie));  // now side 0 is empty, and its reference names a tie
    tie.sides[0] = kA;
    tie.sides[1] = kB;
    EXPECT_FALSE(IsWalkoverTie(Data(), tie));  // both sides drawn
    tie.sides[0] = kInvalidTeamKey;
    tie.sides[1] = kInvalidTeamKey;
    EXPECT_FALSE(IsWalkoverTie(Data(), tie));  // neither
    tie.sides[0] = kA;
    tie.sideReferences[0] = kEmptyTieReference;
    Data().FindCompetition(kCup)->inUse = 0;
    EXPECT_FALSE(IsWalkoverTie(Data(), tie));
}

TEST_F(TiesTest, CollectRoundTeamsListsEachTeamOnce) {
    GameDataBuilder build = Build();
    const uint32_t round = build.AddRound(kCup, 45);
    build.AddTie(kCup, round, kA, kB);
    build.AddTie(kCup, round, kInvalidTeamKey, kA);
    build.AddTie(kCup, round, kStranger, kInvalidTeamKey);
    TeamKeyVector teams;
    teams.push_back(kStranger);
    CollectRoundTeams(Data(), kCup, 45, teams);
    EXPECT_EQ(teams, (TeamKeyVector{kStranger, kA, kB}));
    CollectRoundTeams(Data(), kCup, 44, teams);  // no such round
    CollectRoundTeams(Data(), 5, 45, teams);     // no such competition
    EXPECT_EQ(teams.size(), 3u);
}

TEST_F(TiesTest, AssignRoundTiesFillsTiesAndTheirLegs) {
    GameDataBuilder build = Build();
    build.AddRound(kCup, 46);
    const uint32_t round = build.AddRound(kCup, 47);
    const uint16_t leg0 = Fixture(kCup, Club(90), Club(91), kFixtureFirstLeg, false, {}, {});
    const uint16_t leg1 = Fixture(kCup, Club(90), Club(91), kFixtureSecondLeg, false, {}, {});
    const uint16_t other0 = Fixture(kCup, Club(92), Club(93), kFixtureFirstLeg, false, {}, {});
    Tie& first = *build.AddTie(kCup, round, kInvalidTeamKey, kInvalidTeamKey, leg0, leg1);
    Tie& second = *build.AddTie(kCup, round, kInvalidTeamKey, kInvalidTeamKey, other0);
    const std::vector<TeamKey> three = {Club(1), Club(2), Club(3)};
    AssignRoundTies(Data(), kCup, 47, three);
    EXPECT_EQ(first.sides[0], Club(1));
    EXPECT_EQ(first.sides[1], Club(2));
    EXPECT_EQ(Data().fixtures[leg0].homeTeam, Club(1));
    EXPECT_EQ(Data().fixtures[leg0].awayTeam, Club(2));
    EXPECT_EQ(Data().fixtures[leg1].homeTeam, Club(2));
    EXPECT_EQ(Data().fixtures[leg1].awayTeam, Club(1));
    EXPECT_EQ(second.sides[0], Club(3));
    EXPECT_EQ(second.sides[1], kInvalidTeamKey);
    EXPECT_EQ(Data().fixtures[other0].homeTeam, Club(92));  // its fixture keeps its teams

    // A walkover tie takes one team and leaves its fixtures alone; the next tie takes the next two.
    second.sides[0] = kInvalidTeamKey;
    first.sides[1] = kInvalidTeamKey;
    AssignRoundTies(Data(), kCup, 47, std::vector<TeamKey>{Club(4), Club(5), Club(6)});
    EXPECT_EQ(first.sides[0], Club(4));
    EXPECT_EQ(first.sides[1], kInvalidTeamKey);
    EXPECT_EQ(Data().fixtures[leg0].homeTeam, Club(1));
    EXPECT_EQ(second.sides[0], Club(5));
    EXPECT_EQ(second.sides[1], Club(6));
    EXPECT_EQ(Data().fixtures[other0].homeTeam, Club(5));
    EXPECT_EQ(Data().fixtures[other0].awayTeam, Club(6));

    // Nothing for an empty list or a round code no round has.
    AssignRoundTies(Data(), kCup, 47, std::vector<TeamKey>{});
    AssignRoundTies(Data(), kCup, 40, three);
    EXPECT_EQ(first.sides[0], Club(4));
}

TEST_F(TiesTest, RoundOfTheSemiFinalsElseTheFirstKnockoutRound) {
    GameDataBuilder build = Build();
    EXPECT_EQ(FindRound48Or42(Data(), kCup), nullptr);
    build.AddRound(kCup, 41);
    build.AddRound(kCup, 42);
    CompetitionRecord& cup = *Data().FindCompetition(kCup);
    EXPECT_EQ(FindRound48Or42(Data(), kCup), &cup.teams.stages[1]);
    build.AddRound(kCup, 48);
    EXPECT_EQ(FindRound48Or42(Data(), kCup), &cup.teams.stages[2]);
    EXPECT_EQ(FindRound48Or42(Data(), 5), nullptr);
}

}  // namespace
}  // namespace tmpdb::testing
