// Group and stage arrangements: the seeded deal and its helpers, the country-apart deals, the play-off slot group
// stage, the seeded groups of 43 and 46, the continental layouts and the second group stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/GroupDraws.h"
#include "gamedb/ops/tests/DrawFixture.h"

namespace tmpdb::testing {
namespace {

class GroupDrawsTest : public DrawFixture {
protected:
    // A main competition of Kind 2 with groupCount groups main x 100 + g (Kind 1, GroupIndex g).
    void GroupStage(uint16_t main, uint8_t groupCount, int32_t region = 2) {
        Build().AddCompetition(main, region, 2).groupCount = groupCount;
        for (uint8_t g = 0; g < groupCount; ++g) {
            Build().AddCompetition(static_cast<uint16_t>(main * 100 + g), region, 1, main).groupIndex = g;
        }
    }
    // Standings of a group, rank 1 first.
    void Table(uint16_t group, std::initializer_list<uint16_t> ids) {
        int32_t rank = 1;
        for (const uint16_t id : ids) Build().AddStandingsRow(group, Club(id), rank++);
    }
};

// ---- seeded deal and helpers ----

TEST_F(GroupDrawsTest, DealSeededGroupsGivesEachGroupOneTeamPerPot) {
    RatedTeams(1, 8, 204, 90, 3);  // 1 strongest .. 8 weakest
    for (uint32_t draw = 0; draw < 6; ++draw) {
        TeamKeyVector teams = Keys({8, 3, 5, 1, 7, 2, 6, 4});
        DealSeededGroups(Data(), teams, 4, 2);
        ASSERT_EQ(teams.size(), 8u);
        ASSERT_TRUE(SameTeams(teams, Range(1, 8)));
        for (size_t g = 0; g < 4; ++g) {
            EXPECT_LE(teams[2 * g].second, 4) << "group " << g << " opens with one of the four best";
            EXPECT_GE(teams[2 * g + 1].second, 5) << "group " << g;
        }
    }
    const struct {
        const char* what;
        TeamKeyVector teams;
        uint32_t groups;
    } kUnchanged[] = {
        {"10 teams in 4 groups", Keys({1, 2, 3, 4, 5, 6, 7, 8, 1, 2}), 4},
        {"no groups", Keys({3, 1, 2, 4}), 0},
    };
    for (const auto& c : kUnchanged) {
        TeamKeyVector teams = c.teams;
        DealSeededGroups(Data(), teams, c.groups, 2);
        EXPECT_EQ(teams, c.teams) << c.what;
    }
    // An invalid key: the list is left sorted by strength, not dealt.
    TeamKeyVector holed = {Club(5), kInvalidTeamKey, Club(1), Club(3)};
    TeamKeyVector sorted = holed;
    SortTeamsByStrengthDesc(Data(), sorted);
    DealSeededGroups(Data(), holed, 2, 2);
    EXPECT_EQ(holed, sorted);
    EXPECT_NE(sorted, (TeamKeyVector{Club(5), kInvalidTeamKey, Club(1), Club(3)}));
}

TEST_F(GroupDrawsTest, DealSeededGroupsRanksByTheClubRankingInTheLeagueKinds) {
    RatedTeams(1, 8, 204, 90, 3);
    // The ranking reverses strength: team 8 is ranked first.
    for (uint16_t id = 1; id <= 8; ++id) Build().AddTeamRanking(Club(id), 9 - id);
    for (const int32_t mode : {kLeagueMode, kTournamentMode}) {
        SetGameMode(mode);
        TeamKeyVector teams = Range(1, 8);
        DealSeededGroups(Data(), teams, 4, 0);
        const bool byRank = mode == kLeagueMode;
        for (size_t g = 0; g < 4; ++g) {
            EXPECT_EQ(teams[2 * g].second >= 5, byRank) << "mode " << mode << " group " << g;
        }
    }
}

TEST_F(GroupDrawsTest, ThinCandidateListKeepsAThirdByPositionAndTopsUpTo99) {
    Build().SetDirectIndex(kModeDataInUse);
    // From channel value 13 the first draw below 99 is 280 mod 99 = 82: phase 82 mod 3 = 1.
    const struct {
        uint32_t length;
        size_t kept;
    } kCases[] = {{99, 99}, {100, 99}, {150, 99}, {300, 100}};
    for (const auto& c : kCases) {
        Build().SetRandomState(13, 13, 13);
        const TeamKeyVector all = Range(1000, c.length);
        TeamKeyVector teams = all;
        ThinCandidateList(Data(), teams);
        ASSERT_EQ(teams.size(), c.kept) << c.length;
        const std::multiset<uint32_t> kept = AsSet(teams);
        EXPECT_EQ(std::set<uint32_t>(kept.begin(), kept.end()).size(), c.kept) << "no team twice";
        if (c.length < 100) {
            EXPECT_TRUE(SameTeams(teams, all)) << "only shuffled";
            continue;
        }
        for (uint32_t p = 0; p < c.length; ++p) {
            const bool phase = p % 3 == 1;
            if (phase) {
                EXPECT_EQ(kept.count(all[p].ToWord()), 1u) << c.length << " position " << p;
            }
        }
        if (c.length == 150) {
            // 50 by position, then the first 49 others from the front: positions 0, 2, 3, 5, ... up to 73.
            for (uint32_t p = 0; p < 150; ++p) {
                const bool expected = p % 3 == 1 || p <= 73;
                EXPECT_EQ(kept.count(all[p].ToWord()), expected ? 1u : 0u) << "position " << p;
            }
        }
    }
}

TEST_F(GroupDrawsTest, BracketGroupWinnersNeedEveryGroupsFinalWinner) {
    // Each group a knockout with a played final: home 2-0. Group 1208 has no final.
    const uint16_t order[] = {1200, 1215, 1207, 1208, 1204, 1211, 1203, 1212,
                              1201, 1214, 1206, 1209, 1205, 1210, 1202, 1213};
    for (const bool withoutOne : {false, true}) {
        Data().Reset();
        for (uint16_t g = 0; g < 16; ++g) {
            const uint16_t id = static_cast<uint16_t>(1200 + g);
            Build().AddCompetition(id, 5, 3, 12);
            if (withoutOne && id == 1208) continue;
            FixtureSpec fixture;
            fixture.competitionId = id;
            fixture.home = Club(static_cast<uint16_t>(100 + g));
            fixture.away = Club(static_cast<uint16_t>(200 + g));
            fixture.played = true;
            fixture.homeGoals = {2, 0, 0, 0, 0};
            fixture.stageKind = 49;
            const uint16_t leg = Build().AddFixture(fixture);
            const uint32_t round = Build().AddRound(id, 49);
            Build().AddTie(id, round, fixture.home, fixture.away, leg);
        }
        TeamKeyVector teams;
        CollectBracketGroupWinners(Data(), teams);
        if (withoutOne) {
            EXPECT_TRUE(teams.empty());
            continue;
        }
        ASSERT_EQ(teams.size(), 16u);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(teams[i].second, 100 + (order[i] - 1200)) << i;
        // A list that does not hold every winner stays as it was; one that does becomes the bracket.
        TeamKeyVector other = Keys({100, 101, 7});
        CollectBracketGroupWinners(Data(), other);
        EXPECT_EQ(other, Keys({100, 101, 7}));
        TeamKeyVector winners = Range(100, 16);
        CollectBracketGroupWinners(Data(), winners);
        EXPECT_EQ(winners, teams);
    }
}

TEST(PlayOffSlots, PairsAndDeduction) {
    IdVector first, second;
    GetPlayOffGroupPairs(first, false);
    GetPlayOffGroupPairs(second, true);
    EXPECT_EQ(first, (IdVector{901u | 800u << 16, 902u | 804u << 16, 903u | 805u << 16, 905u | 802u << 16,
                               906u | 803u << 16, 907u | 801u << 16}));
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(second[2], 7702u | 7603u << 16);
    const struct {
        uint32_t wanted, after;
        bool deducted;
    } kCases[] = {{5, 5, false}, {6, 0, true}, {38, 32, true}, {0xFFFFFFFF, 0xFFFFFFF9, true}};
    for (const auto& c : kCases) {
        uint32_t wanted = c.wanted;
        EXPECT_EQ(DeductPlayOffSlots(wanted, false), c.deducted) << c.wanted;
        EXPECT_EQ(wanted, c.after) << c.wanted;
    }
}

// ---- country-apart deals ----

TEST_F(GroupDrawsTest, CountriesApartWhileNoCountryHasMoreTeamsThanGroups) {
    // Four countries of eight teams: every group of four holds one of each.
    for (uint16_t c = 0; c < 4; ++c) RatedTeams(static_cast<uint16_t>(100 + 10 * c), 8, 200 + c);
    TeamKeyVector teams;
    for (uint16_t c = 0; c < 4; ++c) {
        const TeamKeyVector part = Range(static_cast<uint16_t>(100 + 10 * c), 8);
        teams.insert(teams.end(), part.begin(), part.end());
    }
    const TeamKeyVector all = teams;
    ASSERT_TRUE(DealGroupsApartByCountry(Data(), teams, 8));
    DrawShape shape;
    shape.count = 32;
    shape.groupSize = 4;
    shape.keyOf = [](const TeamKey& key) { return static_cast<uint32_t>((key.second - 100) / 10); };
    ExpectShape(Data(), teams, shape);
    EXPECT_TRUE(SameTeams(teams, all));
}

TEST_F(GroupDrawsTest, ACountryWithMoreTeamsThanGroupsDoublesUpInTheGroupsDealtFirst) {
    RatedTeams(100, 10, 204);
    RatedTeams(200, 22, 215);
    TeamKeyVector teams = Range(100, 10);
    const TeamKeyVector others = Range(200, 22);
    teams.insert(teams.end(), others.begin(), others.end());
    ASSERT_TRUE(DealGroupsApartByCountry(Data(), teams, 8));
    // Group g holds the teams dealt to g: 4 each. Country 204's ten teams go round the groups once and into two
    // consecutive groups (in deal order) a second time.
    std::vector<int> of204(8, 0);
    for (size_t i = 0; i < teams.size(); ++i) of204[i / 4] += teams[i].second < 200 ? 1 : 0;
    EXPECT_EQ(std::count(of204.begin(), of204.end(), 2), 2);
    EXPECT_EQ(std::count(of204.begin(), of204.end(), 1), 6);
    const size_t firstDouble = static_cast<size_t>(std::find(of204.begin(), of204.end(), 2) - of204.begin());
    EXPECT_TRUE(of204[(firstDouble + 1) % 8] == 2 || (firstDouble == 0 && of204[7] == 2));
}

TEST_F(GroupDrawsTest, CountryDealEdgeCases) {
    RatedTeams(1, 6, 204);
    TeamKeyVector teams = Range(1, 6);
    EXPECT_FALSE(DealGroupsApartByCountry(Data(), teams, 0)) << "no groups";
    EXPECT_TRUE(SameTeams(teams, Range(1, 6))) << "shuffled, nothing lost";
    TeamKeyVector none;
    EXPECT_TRUE(DealGroupsApartByCountry(Data(), none, 0));
    EXPECT_TRUE(none.empty());
    CountryBucketList buckets;
    RatedTeams(10, 2, 215);
    const TeamKeyVector mixed = Keys({10, 1, 11, 2});
    EXPECT_TRUE(GroupTeamsByCountry(Data(), mixed, buckets));
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].country, 215);
    EXPECT_EQ(buckets[0].teams, Keys({10, 11}));
    EXPECT_EQ(buckets[1].teams, Keys({1, 2}));
}

TEST_F(GroupDrawsTest, TwoZonesNeverShareAGroup) {
    Build().AddCompetition(15, 3, 2).groupCount = 8;
    RatedTeams(100, 16, 204);
    RatedTeams(200, 17, 215);
    TeamKeyVector teams = Range(100, 16);
    const TeamKeyVector second = Range(200, 17);
    teams.insert(teams.end(), second.begin(), second.end());
    EXPECT_TRUE(DealTwoZoneGroups(Data(), teams));
    ASSERT_EQ(teams.size(), 33u);
    EXPECT_TRUE(SameTeams(TeamKeyVector(teams.begin(), teams.begin() + 16), Range(100, 16)));
    EXPECT_TRUE(SameTeams(TeamKeyVector(teams.begin() + 16, teams.end()), second));
}

// ---- play-off slot group stage ----

TEST_F(GroupDrawsTest, TwentySixClubsLeaveAnOpenSlotInTheSixGroupsThatReceiveAPlayOffWinner) {
    GroupStage(9, 8);
    // 26 clubs of 13 countries, two each (positions i and i + 13), ranked 1-26 (the ranking decides in the league
    // kinds).
    for (uint16_t i = 0; i < 26; ++i) {
        Build().AddRatedTeam(Club(static_cast<uint16_t>(100 + i)), 300 + i % 13, 0, 80);
        Build().AddTeamRanking(Club(static_cast<uint16_t>(100 + i)), i + 1);
    }
    const TeamKeyVector all = Range(100, 26);
    TeamKeyVector teams = all;
    ArrangeGroupStageWithPlayOffSlots(Data(), teams, false);
    ASSERT_EQ(teams.size(), 26u);
    EXPECT_TRUE(SameTeams(teams, all));
    const size_t sizes[] = {4, 3, 3, 3, 4, 3, 3, 3};  // groups 900-907
    size_t first = 0;
    for (size_t g = 0; g < 8; ++g) {
        std::set<uint32_t> countries, pots;
        for (size_t i = first; i < first + sizes[g]; ++i) {
            const uint32_t position = teams[i].second - 100u;
            EXPECT_TRUE(countries.insert(position % 13).second) << "group " << g;
            EXPECT_TRUE(pots.insert(position / 8).second) << "group " << g << " has two of pot " << position / 8;
        }
        if (sizes[g] == 4) {
            EXPECT_EQ(pots.count(3), 1u) << "a full group holds one of pot 3's two clubs";
        }
        first += sizes[g];
    }
}

TEST_F(GroupDrawsTest, PlayOffSlotStageRestoresWhatItCannotDraw) {
    GroupStage(9, 8);
    for (uint16_t i = 0; i < 32; ++i) Build().AddRatedTeam(Club(static_cast<uint16_t>(100 + i)), 300 + i, 0, 80);
    TeamKeyVector full = Range(100, 32);
    ArrangeGroupStageWithPlayOffSlots(Data(), full, false);
    EXPECT_EQ(full, Range(100, 32)) << "no open slot for the receiving groups";
    TeamKeyVector few = Range(100, 26);
    Build().Competition(9).groupCount = 0;
    ArrangeGroupStageWithPlayOffSlots(Data(), few, false);
    EXPECT_EQ(few, Range(100, 26)) << "a GroupCount of 0";
    DealPotSlotsApartByCountry(Data(), few, 0);
    EXPECT_EQ(few, Range(100, 26));
    // Competition 77 has no groups in use: every group would be left over.
    Build().AddCompetition(77, 5, 2).groupCount = 8;
    ArrangeGroupStageWithPlayOffSlots(Data(), few, true);
    EXPECT_EQ(few, Range(100, 26));
}

TEST_F(GroupDrawsTest, PotSlotDealMovesAClubAsideAndFallsBackForACountryWithTooManyClubs) {
    // Three groups, three pots, ranked positions 0-8 of countries X X-Y-Z / X Y Z / X W W (by pot). Z's second club
    // (pot 1) finds group 2 holding Z, so Y's club in group 0 moves to group 2 and Z's takes its place.
    const uint32_t countries[9] = {1, 2, 3, 1, 2, 3, 1, 4, 4};
    for (uint16_t i = 0; i < 9; ++i) {
        Build().AddRatedTeam(Club(static_cast<uint16_t>(100 + i)), 300 + countries[i], 0, 80);
        Build().AddTeamRanking(Club(static_cast<uint16_t>(100 + i)), i + 1);
    }
    TeamKeyVector teams = Keys({108, 100, 107, 101, 106, 102, 105, 103, 104});
    DealPotSlotsApartByCountry(Data(), teams, 3);
    EXPECT_EQ(teams, Keys({100, 105, 107, 101, 103, 108, 102, 104, 106}));

    // Two groups and a country with three clubs: its third joins a group that holds one already; open cells are
    // invalid keys.
    for (uint16_t i = 0; i < 3; ++i) {
        Build().AddRatedTeam(Club(static_cast<uint16_t>(200 + i)), 350, 0, 80);
        Build().AddTeamRanking(Club(static_cast<uint16_t>(200 + i)), 20 + i);
    }
    TeamKeyVector crowded = Keys({200, 201, 202});
    DealPotSlotsApartByCountry(Data(), crowded, 2);
    EXPECT_EQ(crowded, (TeamKeyVector{Club(200), Club(202), Club(201), kInvalidTeamKey}));
}

// ---- seeded groups of 43 and 46 ----

TEST_F(GroupDrawsTest, SeededGroupsLayTheSeedTableOverShuffledPots) {
    Build().AddCompetition(43, 44, 2);
    RatedTeams(100, 32, 204, 90, 1);
    for (uint16_t i = 0; i < 32; ++i) Build().AddTeamRanking(Club(static_cast<uint16_t>(100 + i)), i + 1);
    const struct {
        uint32_t count;
        std::vector<int> seeds;
    } kTables[] = {
        {16, {1, 13, 9, 5, 6, 10, 14, 2, 3, 15, 11, 7, 8, 12, 16, 4}},
        {20, {5, 9, 13, 17, 1, 2, 18, 14, 10, 6, 7, 11, 15, 19, 3, 4, 20, 16, 12, 8}},
        {14, {1, 9, 5, 6, 10, 13, 3, 2, 11, 7, 8, 12, 14, 4}},
    };
    for (const auto& table : kTables) {
        // Given in reverse ranking order: the ranking sorts them.
        TeamKeyVector teams;
        for (uint32_t i = table.count; i-- > 0;) teams.push_back(Club(static_cast<uint16_t>(100 + i)));
        ArrangeSeededGroups(Data(), 43, teams);
        ASSERT_EQ(teams.size(), table.count);
        EXPECT_TRUE(SameTeams(teams, Range(100, table.count)));
        for (size_t i = 0; i < table.count; ++i) {
            const int rank = teams[i].second - 100 + 1;
            EXPECT_EQ((rank - 1) / 4, (table.seeds[i] - 1) / 4)
                << table.count << " position " << i << ": the seed's pot";
        }
    }
    TeamKeyVector seventeen;
    for (uint16_t i = 17; i-- > 0;) seventeen.push_back(Club(static_cast<uint16_t>(100 + i)));
    const TeamKeyVector kept = seventeen;
    ArrangeSeededGroups(Data(), 43, seventeen);
    EXPECT_EQ(seventeen, kept) << "17 entrants: neither ranked nor shuffled";
    TeamKeyVector absent = Range(100, 16);
    ArrangeSeededGroups(Data(), 46, absent);
    EXPECT_EQ(absent, Range(100, 16)) << "competition 46 is not in use";
}

// ---- continental layouts and qualifiers ----

TEST_F(GroupDrawsTest, GroupSlotsLeaveAPlaceholderInEachGroupThatReceivesAPlayOffWinner) {
    TeamKeyVector teams = Range(1, 38);
    ArrangeContinentalGroupSlots(Data(), teams, 0);
    ASSERT_EQ(teams.size(), 44u);
    EXPECT_EQ(TeamKeyVector(teams.begin(), teams.begin() + 12), Range(1, 12)) << "the six play-off ties lead";
    // Groups 900-907: 900 and 904 take four teams, the others three and a placeholder.
    const int takes[] = {4, 3, 3, 3, 4, 3, 3, 3};
    size_t at = 12;
    uint16_t next = 13;
    for (int g = 0; g < 8; ++g) {
        for (int s = 0; s < 4; ++s, ++at) {
            if (s < takes[g]) {
                EXPECT_EQ(teams[at], Club(next++)) << "group " << g;
            } else {
                EXPECT_EQ(teams[at], kInvalidTeamKey) << "group " << g;
            }
        }
    }
    TeamKeyVector short37 = Range(1, 37);
    ArrangeContinentalGroupSlots(Data(), short37, 0);
    EXPECT_EQ(short37, Range(1, 37));
    TeamKeyVector second = Range(1, 40);
    ArrangeContinentalGroupSlots(Data(), second, 1);
    ASSERT_EQ(second.size(), 44u) << "teams beyond the 38th are dropped";
    EXPECT_EQ(second[15], kInvalidTeamKey) << "group 7700 receives a play-off winner";
    EXPECT_EQ(second[12 + 3 * 4 + 3], kInvalidTeamKey) << "group 7703 does";
    EXPECT_NE(second[12 + 6 * 4 + 3], kInvalidTeamKey) << "group 7706 does not";
}

TEST_F(GroupDrawsTest, LastSixteenPairsWinnersWithRunnersUpOfOtherGroups) {
    GroupStage(9, 8, 5);
    // Group g: winner 100 + g, runner-up 200 + g; the stage's standings list winners then runners-up.
    for (uint16_t g = 0; g < 8; ++g)
        Table(static_cast<uint16_t>(900 + g), {static_cast<uint16_t>(100 + g), static_cast<uint16_t>(200 + g), 300});
    for (uint16_t g = 0; g < 8; ++g) Build().AddStandingsRow(9, Club(static_cast<uint16_t>(100 + g)), g + 1);
    for (uint16_t g = 0; g < 8; ++g) Build().AddStandingsRow(9, Club(static_cast<uint16_t>(200 + g)), g + 9);
    TeamKeyVector teams = Range(200, 8);
    const TeamKeyVector winners = Range(100, 8);
    teams.insert(teams.end(), winners.begin(), winners.end());
    TeamKeyVector missing = teams;
    ArrangeGroupWinnersBracket(Data(), teams, 0);
    EXPECT_EQ(teams, Keys({100, 207, 107, 200, 103, 204, 104, 203, 101, 206, 106, 201, 102, 205, 105, 202}));
    missing.back() = Club(999);
    const TeamKeyVector kept = missing;
    ArrangeGroupWinnersBracket(Data(), missing, 0);
    EXPECT_EQ(missing, kept) << "a team outside the stage's standings";
    TeamKeyVector notEight = Keys({100, 200});
    ArrangeGroupWinnersBracket(Data(), notEight, 0);
    EXPECT_EQ(notEight, Keys({100, 200})) << "one winner and one runner-up";
}

TEST_F(GroupDrawsTest, SecondStageSlotsTakeTheWinnersOfTheirSourceGroups) {
    StageSlotList slots;
    GetSecondStageSlotSources(slots);
    ASSERT_EQ(slots.size(), 32u);
    EXPECT_EQ(slots[0], (StageSlot{1200, 1103}));
    EXPECT_EQ(slots[19], (StageSlot{1209, kEmptySlot}));
    EXPECT_EQ(std::count_if(slots.begin(), slots.end(), [](const StageSlot& s) { return s[1] == kDrawnSlot; }), 15);
    GroupStage(11, 16, 11);
    for (uint16_t g = 0; g < 16; ++g) Table(static_cast<uint16_t>(1100 + g), {static_cast<uint16_t>(500 + g)});
    TeamKeyVector teams = Range(1, 32);
    FillSecondStageSlotsFromWinners(Data(), teams);
    for (size_t i = 0; i < 32; ++i) {
        const uint16_t source = slots[i][1];
        const bool fed = source != kDrawnSlot && source != kEmptySlot;
        EXPECT_EQ(teams[i].second, fed ? 500 + (source - 1100) : static_cast<int>(i + 1)) << i;
    }
    TeamKeyVector short31 = Range(1, 31);
    FillSecondStageSlotsFromWinners(Data(), short31);
    EXPECT_EQ(short31, Range(1, 31));
    CompetitionIdList order;
    GetSecondStageBracketOrder(order);
    EXPECT_EQ(order.size(), 16u);
    EXPECT_EQ(order[3], 1208);
}

TEST_F(GroupDrawsTest, DistributionHandsEqualBlocksOrNothing) {
    GroupStage(3, 4, 2);
    GroupEntrantMap groups;
    EXPECT_FALSE(DistributeEntrantsToGroups(Data(), 3, groups, Range(1, 10)));
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(DistributeEntrantsToGroups(Data(), 3, groups, Range(1, 8)));
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[302], Keys({5, 6}));
    EXPECT_TRUE(DistributeEntrantsToGroups(Data(), 3, groups, Range(11, 4)));
    EXPECT_EQ(groups[302], Keys({5, 6, 13})) << "appended to the group's list";
    GroupEntrantMap none;
    EXPECT_FALSE(DistributeEntrantsToGroups(Data(), 17, none, Range(1, 4))) << "no groups";
}

// ---- second group stage ----

TEST_F(GroupDrawsTest, SecondGroupStageLeadsWith32AndLaysTheSlotTable) {
    const struct {
        uint32_t entrants;
        size_t length;
    } kCases[] = {{47, 64}, {48, 64}, {40, 50}, {31, 31}};
    const std::set<size_t> placeholders = {32, 33, 36, 37, 40, 41, 44, 45, 48, 49, 51, 52, 53, 56, 57, 60, 61};
    for (const auto& c : kCases) {
        TeamKeyVector teams = Range(1, c.entrants);
        ArrangeSecondGroupStage(Data(), teams);
        ASSERT_EQ(teams.size(), c.length) << c.entrants;
        if (c.entrants < 32) {
            EXPECT_TRUE(SameTeams(teams, Range(1, c.entrants))) << "only shuffled";
            continue;
        }
        std::set<uint32_t> drawn;
        for (size_t i = 0; i < teams.size(); ++i) {
            const bool placeholder = teams[i] == kInvalidTeamKey;
            if (c.length == 64) {
                EXPECT_EQ(placeholder, placeholders.count(i) == 1) << c.entrants << " position " << i;
            }
            if (!placeholder) {
                EXPECT_TRUE(drawn.insert(teams[i].ToWord()).second);
            }
        }
        EXPECT_EQ(drawn.size(), std::min<size_t>(c.entrants, 47)) << c.entrants;
    }
}

}  // namespace
}  // namespace tmpdb::testing
