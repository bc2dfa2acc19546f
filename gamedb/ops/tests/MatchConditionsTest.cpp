// Pre-match conditions: match weight, attendance, neutral venues, the stadium, the ball and the condition flags.
// Random outcomes are checked against the stored generator's own sequence, read independently of the draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gamedb/ops/MatchConditions.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kCupMode = 11;         // kind 8
constexpr int32_t kHeroTournament = 10;  // kind 10

class MatchConditionsTest : public CompetitionFixture {
protected:
    void AddDerby(uint16_t a, uint16_t b, uint32_t level) {
        DerbyEntry& entry = Data().teamPairs[Data().teamPairCount++];
        entry = {a, b, 7u | (level << 9)};
    }
    void AddBall(uint16_t id, uint32_t category) {
        BallEntry& ball = Data().balls[Data().ballCount++];
        ball.id = id;
        Data().ballKinds.AppendBallKind(id, category);
    }
    TeamRecord& Team(TeamKey key, uint8_t stadium = 0, uint32_t country = 0) {
        TeamRecord* team = Data().FindTeam(key.ToWord());
        if (team == nullptr) team = Build().AddTeam(key, country);
        team->SetHomeStadiumId(stadium);
        return *team;
    }
    uint16_t Match(uint16_t competition, TeamKey home, TeamKey away, uint32_t stage = 0,
                   int32_t leg = kFixtureSingleMatch) {
        return Listed(0, competition, home, away, false, stage, leg);
    }
};

TEST_F(MatchConditionsTest, MatchWeight) {
    Build().AddCompetition(17, 9, 1);
    Build().AddCompetition(4, 2, 3, 3);
    AddDerby(3001, 3002, 0);
    AddDerby(3001, 3003, 1);
    AddDerby(3001, 3004, 2);
    AddDerby(3002, 3005, 3);
    const struct {
        uint16_t competition;
        TeamKey home, away;
        uint32_t stage;
        uint32_t expected;
    } cases[] = {
        {17, Club(3001), Club(3009), 0, 1},  {17, Club(3002), Club(3001), 0, 3},  // either order
        {17, Club(3001), Club(3003), 0, 2},  {17, Club(3004), Club(3001), 0, 3},
        {17, Club(0x1000 | 3001), Club(3003), 0, 2},  // the id's flag bits do not count
        {17, Club(3002), Club(3005), 0, 1},           // a level of 3 is no derby weight
        {4, Club(3001), Club(3009), 47, 2},  {4, Club(3001), Club(3009), 49, 3},  // knockout, final
        {99, Club(3001), Club(3002), 0, 1},  // no such competition
        {17, Club(3001), kInvalidTeamKey, 0, 1},
    };
    for (const auto& c : cases) {
        const uint16_t id = Match(c.competition, c.home, c.away, c.stage);
        EXPECT_EQ(GetMatchWeight(Data(), id), c.expected)
            << c.competition << " " << c.home.second << "-" << c.away.second;
    }
}

TEST_F(MatchConditionsTest, AttendanceByStrengthVenueAndWeight) {
    Build().AddCompetition(17, 9, 1);
    Build().AddCompetition(300, 2, 2, 3);
    Team(Club(3001));  // no members: rates below 60, counted as 60
    Team(Club(3002));
    FixtureRecord& current = Data().currentFixture;
    current = *Data().GetFixture(Match(17, Club(3001), Club(3002)));
    current.matchWeight = 1;
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3001).ToWord(), 0), 2160u);  // 2,700 x 0.8
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3002).ToWord(), 1), 540u);

    // A strong team: (R - 59) x 2,700 shared 80 / 20.
    TeamRecord& strong = Team(Club(3003));
    for (uint32_t i = 0; i < 16; ++i) Build().AddMember(Club(3003), Build().AddPlayer(500 + i, 9, 90));
    (void)strong;
    const uint32_t rating = RateTeam(Data(), Club(3003).ToWord(), kTeamStrengthOverall, kRoundHalfUp);
    ASSERT_GT(rating, 60u);
    const uint32_t spectators = (rating - 59) * 2700;
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3003).ToWord(), 0), (spectators * 8 + 5) / 10);
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3003).ToWord(), 1), (spectators * 2 + 5) / 10);

    current.matchWeight = 3;  // a derby or a final: 40,000 a side
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3001).ToWord(), 0), 40000u);
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3001).ToWord(), 1), 40000u);

    current.matchWeight = 1;
    current.competitionId = 300;  // a group stage: a neutral venue, half each
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3001).ToWord(), 0), 1350u);
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3001).ToWord(), 1), 1350u);

    // The February-start league counts spectators by its own league's scale.
    SetGameMode(kFebruaryLeagueMode);
    Build().AddCompetition(61, 40, 1);
    Build().SetEntries(61, {Club(3001)});
    current.competitionId = 17;
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3001).ToWord(), 0), 400u);  // 500 x 0.8
    EXPECT_EQ(CalcSideAttendance(Data(), Club(3002).ToWord(), 0), 800u);  // no league: 1,000
}

TEST_F(MatchConditionsTest, NeutralVenues) {
    Build().AddCompetition(17, 9, 1);
    Build().AddCompetition(300, 2, 2, 3);
    Build().AddCompetition(4, 2, 3, 3);
    Build().AddCompetition(90, 54, 1);
    Build().AddCompetition(91, 9, 1, 63);
    Build().AddCompetition(92, 9, 4);
    Build().AddCompetition(93, 27, 5);
    Build().AddCompetition(94, 35, 5);
    Build().AddCompetition(95, 12, 5);
    const struct {
        uint16_t competition;
        uint32_t stage;
        int32_t leg;
        bool expected;
    } cases[] = {
        {17, 0, 2, false}, {300, 0, 0, true},  {4, 47, 2, true},  {4, 47, 0, false}, {4, 49, 1, false},
        {90, 49, 2, true}, {90, 48, 2, false}, {91, 0, 2, false}, {92, 0, 2, false}, {93, 0, 0, true},
        {94, 0, 0, true},  {95, 0, 0, false},  {77, 0, 2, false},  // an unknown competition
    };
    for (const auto& c : cases) {
        const uint16_t id = Match(c.competition, Club(1), Club(2), c.stage, c.leg);
        EXPECT_EQ(IsNeutralVenueFixture(Data(), id), c.expected) << c.competition << " " << c.stage << " " << c.leg;
    }
    EXPECT_TRUE(IsNeutralVenueFixture(Data(), kNoId16));

    // The current match record's test differs for Region 54 and AltId 65.
    Build().AddCompetition(96, 9, 5, 65);
    FixtureRecord& current = Data().currentFixture;
    current.competitionId = 96;
    current.value68 = 49;
    EXPECT_TRUE(IsCurrentMatchAtNeutralVenue(Data()));
    current.value68 = 48;
    EXPECT_FALSE(IsCurrentMatchAtNeutralVenue(Data()));
    current.competitionId = 90;
    EXPECT_FALSE(IsCurrentMatchAtNeutralVenue(Data()));  // Kind 1
    current.competitionId = 95;
    EXPECT_TRUE(IsCurrentMatchAtNeutralVenue(Data()));   // Kind 5
}

TEST_F(MatchConditionsTest, FixedStadiums) {
    for (const uint16_t id : {4, 6, 7, 23, 26, 35, 74, 75, 3900}) Build().AddCompetition(id, 9, 3);
    Team(Club(1), 0, 52);
    const struct {
        int32_t mode;
        uint16_t competition;
        uint32_t stage;
        uint8_t specialEvent;
        int32_t expected;
    } cases[] = {
        {kLeagueMode, 4, 49, 0, 8},        {kLeagueMode, 4, 48, 0, -1},     {kLeagueMode, 6, 49, 0, 22},
        {kLeagueMode, 7, 0, 0, 29},        {kLeagueMode, 23, 49, 0, 5},     {kLeagueMode, 26, 49, 0, 12},
        {kLeagueMode, 75, 49, 0, 32},      {kLeagueMode, 35, 49, 0, -1},    {kTournamentMode, 35, 49, 0, 15},
        {kTournamentMode, 74, 0, 0, 32},   {kTournamentMode, 3900, 0, 1, 23}, {kTournamentMode, 3900, 0, 0, -1},
        {kFebruaryLeagueMode, 35, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SetGameMode(c.mode);
        Data().flag = c.specialEvent;
        const uint16_t id = Match(c.competition, Club(1), Club(2), c.stage, kFixtureFirstLeg);
        EXPECT_EQ(GetFixedStadiumOfFixture(Data(), id), c.expected) << c.mode << " " << c.competition;
    }
    // At a neutral venue the February-start modes play in stadium 29.
    SetGameMode(kFebruaryLeagueMode);
    const uint16_t neutral = Match(4, Club(1), Club(2), 47, kFixtureSingleMatch);
    EXPECT_EQ(GetFixedStadiumOfFixture(Data(), neutral), 29);
}

TEST_F(MatchConditionsTest, StadiumChoice) {
    Build().AddCompetition(17, 9, 1);
    Build().AddCompetition(3, 2, 1);
    Build().AddCompetition(55, 9, 2);
    Build().AddCompetition(24, 9, 2);
    Build().AddCompetition(200, 9, 2);
    Team(Club(1), 20);
    Team(Club(2), 29);
    Team(Club(3), 0);
    Team(Club(4), 11);
    Team(Club(5), 13, 121);
    EXPECT_EQ(ChooseMatchStadium(Data(), kNoId16), 29u);
    EXPECT_EQ(ChooseMatchStadium(Data(), Match(17, Club(1), Club(2))), 20u);  // the home side's
    EXPECT_EQ(ChooseMatchStadium(Data(), Match(17, Club(3), Club(2))), 29u);  // none: 29
    EXPECT_EQ(ChooseMatchStadium(Data(), Match(3, Club(4), Club(2))), 31u);   // 11 in competitions 2-7
    EXPECT_EQ(ChooseMatchStadium(Data(), Match(17, Club(4), Club(2))), 11u);

    // A neutral final whose list holds only the finalists' stadiums falls back to 29, without a draw.
    const uint32_t before = Data().randomBlock.random[2];
    EXPECT_EQ(ChooseMatchStadium(Data(), Match(55, Club(1), Club(2), 49)), 29u);
    EXPECT_EQ(Data().randomBlock.random[2], before);

    // Otherwise one draw over the list without the two teams' own stadiums.
    const struct {
        uint16_t competition;
        TeamKey home;
        std::vector<uint32_t> list;
    } cases[] = {
        {24, Club(5), {20, 30}},  // 13 and 29 are the teams' own; the home country adds 30
        {24, Club(1), {13, 1}},
        {200, Club(5), {5, 7, 8, 11, 12, 14, 15, 16, 17, 20, 22, 23, 25, 27}},  // the home country removes 1
        {200, Club(1), {1, 5, 7, 8, 11, 12, 13, 14, 15, 16, 17, 22, 23, 25, 27}},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t>& list = c.list;
        const uint16_t id = Match(c.competition, c.home, Club(2));
        const uint32_t expected = list[Upcoming({static_cast<uint32_t>(list.size())})[0]];
        EXPECT_EQ(ChooseMatchStadium(Data(), id), expected) << c.competition;
        EXPECT_NE(Data().randomBlock.random[2], before);
    }
}

TEST_F(MatchConditionsTest, BallByCompetitionRegionAndRound) {
    AddBall(101, 1);
    AddBall(102, 2);
    AddBall(103, 3);
    AddBall(107, 7);
    AddBall(111, 11);
    AddBall(112, 12);
    AddBall(113, 13);
    AddBall(133, 33);
    AddBall(134, 33);
    AddBall(140, 0);
    Build().AddCompetition(2, 2, 3);
    Build().AddCompetition(10, 2, 3).competitionBallId = 556;
    Build().AddCompetition(30, 3, 3);
    Build().AddCompetition(40, 4, 1);
    Build().AddCompetition(8, 5, 3);
    Build().AddCompetition(50, 5, 3);
    Build().AddCompetition(60, 6, 3);
    Build().AddCompetition(70, 9, 1).competitionBallId = 555;
    Build().AddCompetition(71, 9, 1).competitionBallId = kNoBall;
    Build().AddCompetition(80, 27, 3).competitionBallId = 555;
    Build().AddCompetition(1000, 0, 2, 10);  // a stage: its main competition's Region counts
    Data().presetBallIds[0] = 601;
    Data().presetBallIds[1] = 602;
    const struct {
        int32_t mode;
        uint16_t competition;
        uint32_t stage;
        TeamKey home;
        uint16_t expected;
    } cases[] = {
        {kLeagueMode, 10, 3, Club(1), 101},   {kLeagueMode, 10, 47, Club(1), 102}, {kLeagueMode, 10, 49, Club(1), 103},
        {kLeagueMode, 2, 49, Club(1), 101},   // competition 2: always the first
        {kLeagueMode, 1000, 42, Club(1), 102},
        {kLeagueMode, 30, 43, Club(1), 107},  // Region 3 takes round 43 as the second
        {kLeagueMode, 10, 43, Club(1), 556},  // no category: the competition's own ball
        {kLeagueMode, 40, 20, Club(1), 111},  {kLeagueMode, 8, 49, Club(1), 112},  {kLeagueMode, 50, 47, Club(1), 113},
        {kLeagueMode, 60, 0, Club(1), 15},    // an empty category: 15
        {kLeagueMode, 70, 0, Club(1), 555},   {kLeagueMode, 71, 0, Club(1), 140},  // none: a category-0 ball
        {kTournamentMode, 80, 0, Club(1), 601},
    };
    for (const auto& c : cases) {
        SetGameMode(c.mode);
        const uint16_t id = Match(c.competition, c.home, Club(2), c.stage, kFixtureFirstLeg);
        EXPECT_EQ(ChooseMatchBall(Data(), id), c.expected) << c.mode << " " << c.competition << " " << c.stage;
    }
    // A home match of a team whose key's second half is 100: a draw among the category-33 balls.
    SetGameMode(kLeagueMode);
    const uint16_t home = Match(70, TeamKey{3, 100}, Club(2), 0, kFixtureFirstLeg);
    const uint16_t expected = Upcoming({2})[0] == 0 ? 133 : 134;
    EXPECT_EQ(ChooseMatchBall(Data(), home), expected);
    // The tournament's second preset ball for Regions 28-32 and 59-63.
    SetGameMode(kHeroTournament);
    Build().AddCompetition(81, 61, 3);
    EXPECT_EQ(ChooseMatchBall(Data(), Match(81, Club(1), Club(2))), 602);
}

TEST_F(MatchConditionsTest, ConditionFlagsEachDrawOnce) {
    Build().AddCompetition(17, 9, 1);
    Build().AddCompetition(29, 9, 1);  // a league of format 1: never a winter match
    Build().AddCompetition(3, 2, 3);
    Build().AddCompetition(53, 53, 3);
    Build().AddCompetition(65, 65, 3);
    Build().AddCompetition(54, 54, 3);
    Build().AddCompetition(300, 9, 2);
    Build().AddCompetition(4, 9, 3);
    Build().AddCompetition(7, 9, 4);
    const auto flag1 = [&](uint16_t competition, uint32_t stage, int32_t leg) {
        return IsConditionFlag1Set(Data(), Match(competition, Club(1), Club(2), stage, leg));
    };
    // Fixed outcomes, whatever the draw.
    const struct {
        uint16_t competition;
        uint32_t stage;
        int32_t leg;
        bool expected;
    } fixed[] = {
        {3, 7, 0, true},   {53, 3, 0, true},  {53, 48, 0, true}, {53, 48, 1, false}, {53, 6, 0, false},
        {65, 49, 0, false}, {54, 0, 0, false}, {4, 47, 0, true},  {17, 0, 0, true},   {300, 0, 0, true},
    };
    for (const auto& c : fixed) {
        const uint32_t before = Data().randomBlock.random[2];
        EXPECT_EQ(flag1(c.competition, c.stage, c.leg), c.expected) << c.competition << " " << c.stage;
        EXPECT_NE(Data().randomBlock.random[2], before);  // the draw happens first, always
    }
    // Outcomes by the draw: r > 4 or r > 6 of a draw below 9.
    for (uint32_t round = 0; round < 12; ++round) {
        SetGameMode(kLeagueMode);
        uint32_t r = Upcoming({9})[0];
        EXPECT_EQ(flag1(65, 0, 0), r > 4) << r;
        const uint16_t league = Match(17, Club(1), Club(2), 5);
        r = Upcoming({9})[0];
        EXPECT_EQ(IsConditionFlag2Set(Data(), league), r > 6) << r;
        r = Upcoming({9})[0];
        EXPECT_EQ(flag1(17, 5, 0), r > 6) << r;
        SetGameMode(kTournamentMode);
        r = Upcoming({9})[0];
        EXPECT_EQ(flag1(4, 47, 0), r > 4) << r;
    }
    // Flag 2 never for Regions 2-4, knockouts and the group stage's first day.
    SetGameMode(kLeagueMode);
    EXPECT_FALSE(IsConditionFlag2Set(Data(), Match(3, Club(1), Club(2), 5)));
    EXPECT_FALSE(IsConditionFlag2Set(Data(), Match(4, Club(1), Club(2), 5)));
    EXPECT_FALSE(IsConditionFlag2Set(Data(), Match(300, Club(1), Club(2), 0)));
}

TEST_F(MatchConditionsTest, WinterMonths) {
    Build().AddCompetition(17, 9, 1);
    Build().AddCompetition(29, 9, 1);
    const struct {
        uint16_t competition;
        uint16_t day;
        bool expected;
    } cases[] = {
        {17, 0, false},   // August
        {17, 62, true},   // October
        {17, 200, true},  // February
        {17, 250, false}, // April
        {29, 62, false},  // a league of format 1
    };
    for (const auto& c : cases) {
        Data().calendar.currentDay = c.day;
        const uint32_t before = Data().randomBlock.random[2];
        EXPECT_EQ(IsWinterMonthFixture(Data(), Match(c.competition, Club(1), Club(2))), c.expected) << c.day;
        EXPECT_NE(Data().randomBlock.random[2], before);
    }
}

}  // namespace
}  // namespace tmpdb::testing
