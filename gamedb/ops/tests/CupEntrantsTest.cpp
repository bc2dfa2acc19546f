// Club cups with their own pools: the two-sided cup 15 and its knockout bracket, the cups 3 and 5 from reserve
// pools under country quotas, and the slot-checked add, strength merge and fixed club order.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "gamedb/ops/CupEntrants.h"
#include "gamedb/ops/tests/DrawFixture.h"

namespace tmpdb::testing {
namespace {

// Countries of the candidate zones: 13 in zone 0, 31 in zone 1, 99 in neither.
constexpr uint32_t kZone0 = 13;
constexpr uint32_t kZone1 = 31;
constexpr uint32_t kNoZone = 99;

class CupEntrantsTest : public DrawFixture {};

// ---- the two-sided cup ----

TEST_F(CupEntrantsTest, SideBComesFirstAndEachSideTakesItsZone) {
    RatedTeams(10, 6, kZone0);
    RatedTeams(20, 6, kZone1);
    RatedTeams(30, 2, kNoZone);
    TeamKeyVector candidates = Range(10, 6);
    const TeamKeyVector zone1 = Range(20, 6);
    candidates.insert(candidates.end(), zone1.begin(), zone1.end());
    TeamKeyVector entrants, none;
    ASSERT_TRUE(SelectTwoSidedCupEntrants(Data(), 8, entrants, candidates, none, none));
    ASSERT_EQ(entrants.size(), 8u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(entrants[i].second / 10, 2) << "side B (zone 1) first: " << i;
    for (size_t i = 4; i < 8; ++i) EXPECT_EQ(entrants[i].second / 10, 1) << "then side A (zone 0): " << i;

    // A fixed entrant of neither zone balances the sides: side A takes it only while strictly smaller than B.
    TeamKeyVector balanced;
    ASSERT_TRUE(SelectTwoSidedCupEntrants(Data(), 4, balanced, candidates, Keys({30, 10, 31}), none));
    EXPECT_EQ(std::set<uint16_t>({balanced[0].second, balanced[1].second}), (std::set<uint16_t>{30, 31}));
    EXPECT_EQ(std::set<uint16_t>({balanced[2].second, balanced[3].second}), (std::set<uint16_t>{10, 11}));
    TeamKeyVector toA;
    ASSERT_TRUE(SelectTwoSidedCupEntrants(Data(), 4, toA, candidates, Keys({20, 30}), none));
    EXPECT_TRUE(std::count(toA.begin() + 2, toA.end(), Club(30))) << "side A (0) was smaller than side B (1)";

    const TeamKeyVector untouched = Keys({77});
    TeamKeyVector odd = untouched;
    EXPECT_FALSE(SelectTwoSidedCupEntrants(Data(), 7, odd, candidates, none, none));
    EXPECT_EQ(odd, untouched);
    TeamKeyVector few;
    EXPECT_FALSE(SelectTwoSidedCupEntrants(Data(), 16, few, candidates, none, none));
    EXPECT_EQ(few.size(), 12u) << "every candidate, short of the count";
}

TEST_F(CupEntrantsTest, KnockoutSlotsComeFromTheEightGroupsStandings) {
    Build().AddCompetition(15, 3, 2).groupCount = 8;
    for (uint16_t g = 0; g < 8; ++g) {
        Build().AddCompetition(static_cast<uint16_t>(1500 + g), 3, 1, 15).qualifyingPlaces = 2;
        if (g == 7) continue;  // group 1507 has no table yet
        Build().AddStandingsRow(static_cast<uint16_t>(1500 + g), Club(static_cast<uint16_t>(100 + g)), 1);
        Build().AddStandingsRow(static_cast<uint16_t>(1500 + g), Club(static_cast<uint16_t>(200 + g)), 2);
        Build().AddStandingsRow(static_cast<uint16_t>(1500 + g), Club(static_cast<uint16_t>(300 + g)), 3);
    }
    TeamKeyVector bracket;
    ArrangeEightGroupKnockout(Data(), bracket);
    const TeamKeyVector expected = {Club(100), Club(202), Club(101), Club(203),      Club(200), Club(102),
                                    Club(201), Club(103), Club(104), Club(206),      Club(105), kInvalidTeamKey,
                                    Club(204), Club(106), Club(205), kInvalidTeamKey};
    EXPECT_EQ(bracket, expected);
    TeamKeyVector third = Keys({100, 300});
    ArrangeEightGroupKnockout(Data(), third);
    EXPECT_EQ(third, Keys({100, 300})) << "a third-placed team: unchanged";
    TeamKeyVector qualified = Keys({105, 202});
    ArrangeEightGroupKnockout(Data(), qualified);
    EXPECT_EQ(qualified, expected);
}

TEST_F(CupEntrantsTest, MergeFixedOrderAndSlotCheck) {
    Build().AddRatedTeam(Club(1), 204, 0, 90);
    Build().AddRatedTeam(Club(2), 204, 0, 80);
    Build().AddRatedTeam(Club(3), 204, 0, 70);
    Build().AddRatedTeam(Club(4), 204, 0, 80);
    Build().AddRatedTeam(Club(5), 204, 0, 60);
    TeamKeyVector target = Keys({1, 2, 3});
    MergeByTeamStrength(Data(), target, Keys({4, 5}));
    EXPECT_EQ(target, Keys({1, 4, 2, 3, 5})) << "an equal strength goes before the existing team";

    TeamKeyVector clubs = Keys({500, 145, 144, 0x1000 | 144, 999});
    EXPECT_TRUE(OrderTeamsByFixedIdList(clubs));
    EXPECT_EQ(clubs, Keys({144, 0x1000 | 144, 145, 500, 999}));

    // Slot kind 0 allows country 204 three teams outside the cup modes, four in them; excluded and held teams
    // are skipped, and the count ends the walk.
    RatedTeams(10, 6, 204);
    for (const auto& [mode, quota] : {std::pair{kLeagueMode, 3u}, std::pair{kCupMode, 4u}}) {
        SetGameMode(mode);
        EntryRecordList records;
        AddEntrantsWithSlotCheck(Data(), 0, 10, records, Keys({10, 11, 10, 12, 13, 14, 15}), Keys({11}), 0xFFFF, true);
        ASSERT_EQ(records.size(), quota) << mode;
        EXPECT_EQ(records[0].team, Club(10));
        EXPECT_EQ(records[1].team, Club(12)) << "11 excluded, 10 held";
        EXPECT_EQ(records[0].country, 204);
        EntryRecordList unchecked;
        AddEntrantsWithSlotCheck(Data(), 0, 2, unchecked, Range(10, 6), Keys({}), 0xFFFF, false);
        EXPECT_EQ(unchecked.size(), 2u) << "the count ends the walk";
    }
}

// ---- the reserve pools of 3 and 5 ----

class ReservePoolsTest : public CupEntrantsTest {
protected:
    // Thirty continental clubs of distinct countries in competition 9, strongest first (ids 100-129).
    void ContinentalClubs() {
        for (uint16_t i = 0; i < 30; ++i)
            Build().AddRatedTeam(Club(static_cast<uint16_t>(100 + i)), 300 + i, 0, 90 - i);
        Build().AddCompetition(9, 5, 2);
        CompetitionRecord& nine = Build().Competition(9);
        for (uint16_t i = 0; i < 30; ++i) nine.teams.keys[i] = Club(static_cast<uint16_t>(100 + i));
        nine.teams.count = 30;
    }
};

TEST_F(ReservePoolsTest, CompetitionFiveNeverTakesTheTwentyStrongestContinentalClubs) {
    ContinentalClubs();
    for (const uint32_t count : {8u, 12u}) {
        TeamKeyVector entrants, none;
        ASSERT_TRUE(SelectEntrantsFromReservePools(Data(), 5, count, entrants, none, none));
        ASSERT_EQ(entrants.size(), std::min(count, 10u)) << "steps 5 and 7 both skip the same twenty";
        for (const TeamKey& team : entrants) EXPECT_GE(team.second, 120) << count;
    }
    // Competition 3 takes them strongest first.
    TeamKeyVector three, none;
    ASSERT_TRUE(SelectEntrantsFromReservePools(Data(), 3, 4, three, none, none));
    EXPECT_EQ(three, Keys({100, 101, 102, 103}));
}

TEST_F(ReservePoolsTest, PoolTeamsOfTheContinentalStagesAreNotTakenFromThePoolAndQuotasHold) {
    ContinentalClubs();
    // Pool 23: six clubs of 204 and one continental club.
    RatedTeams(10, 6, 204);
    Build().AddCompetition(23, 6, 1);
    Build().SetEntries(23, {Club(10), Club(11), Club(12), Club(13), Club(14), Club(15), Club(100)});
    TeamKeyVector entrants, none;
    ASSERT_TRUE(SelectEntrantsFromReservePools(Data(), 3, 3, entrants, none, none));
    ASSERT_EQ(entrants.size(), 3u);
    for (const TeamKey& team : entrants) EXPECT_LT(team.second, 16) << "from the pool, never club 100";
    // Country 204 may enter three times under slot kind 0 in the league kinds: the fourth place goes to the
    // strongest continental club.
    TeamKeyVector four;
    ASSERT_TRUE(SelectEntrantsFromReservePools(Data(), 3, 4, four, none, none));
    EXPECT_EQ(four.back(), Club(100));
    // Fixed entrants first, without the quota; another competition is refused untouched.
    TeamKeyVector fixedFirst;
    ASSERT_TRUE(SelectEntrantsFromReservePools(Data(), 3, 5, fixedFirst, Keys({12, 13, 14, 15}), none));
    EXPECT_EQ(TeamKeyVector(fixedFirst.begin(), fixedFirst.begin() + 4), Keys({12, 13, 14, 15}));
    EXPECT_EQ(fixedFirst[4], Club(100)) << "the pool's 204 clubs are over the quota";
    TeamKeyVector other = Keys({1});
    EXPECT_FALSE(SelectEntrantsFromReservePools(Data(), 4, 5, other, none, none));
    EXPECT_EQ(other, Keys({1}));
}

}  // namespace
}  // namespace tmpdb::testing
