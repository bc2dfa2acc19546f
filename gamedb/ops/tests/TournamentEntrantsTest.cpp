// National-team tournaments: the world tournament's entrants by confederation (direct and reserve places, single
// quotas), its pots, its seeded group draw, and the qualifiers' entrants and pots.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/TournamentEntrants.h"
#include "gamedb/ops/tests/DrawFixture.h"

namespace tmpdb::testing {
namespace {

// Confederation lists (region codes) of the qualifiers: 36 -> 0, 40 -> 1, 37 -> 2, 38 -> 3, 39 -> 4.
constexpr uint32_t kRegionOf[] = {0, 4, 1, 2, 3};  // by confederation row: 36, 39, 40, 37, 38
// Team ids of a row: 100 x (row + 1) + i, the first the strongest.
uint16_t TeamOf(uint32_t row, uint32_t i) { return static_cast<uint16_t>(100 * (row + 1) + i); }

class TournamentEntrantsTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SetGameMode(kTournamentMode);
    }
    // Each row's national teams (abilities from 90 down by 2) listed for its region; sizes by row.
    void Confederations(std::initializer_list<uint32_t> sizes) {
        uint32_t row = 0;
        for (const uint32_t size : sizes) {
            std::vector<uint16_t> ids;
            for (uint32_t i = 0; i < size; ++i) {
                Build().AddRatedTeam(Club(TeamOf(row, i)), 400 + row, 1, 90 - 2 * i);
                ids.push_back(TeamOf(row, i));
            }
            Lists()[kRegionOf[row]] = ids;
            ++row;
        }
        WriteLists();
    }
    std::map<uint32_t, std::vector<uint16_t>>& Lists() { return lists_; }
    void WriteLists() {
        for (const auto& [region, ids] : lists_) {
            CompetitionEntryIndex& index = Data().entryIndex;
            index.counts[region] = static_cast<uint16_t>(ids.size());
            for (size_t i = 0; i < ids.size(); ++i) index.entries[region][i] = ids[i];
        }
    }
    // The confederation row of a team id (its hundreds), or 9 for the host and team 45.
    static uint32_t RowOf(const TeamKey& key) {
        return key.second >= 100 && key.second < 600 ? key.second / 100 - 1 : 9;
    }

    std::map<uint32_t, std::vector<uint16_t>> lists_;
};

// ---- direct and reserve places ----

TEST_F(TournamentEntrantsTest, DirectPlacesInRowOrderStrongestFirstThenTheDrawnReserves) {
    Confederations({16, 10, 10, 5, 8});
    TeamKeyVector entrants, fixed, excluded;
    ASSERT_TRUE(SelectTournamentEntrantsWithReserve(Data(), 34, entrants, fixed, excluded));
    ASSERT_EQ(entrants.size(), 32u);
    // 11, 3, 4, 3, 5 direct, the strongest of each row in order ...
    const uint32_t direct[] = {11, 3, 4, 3, 5};
    size_t at = 0;
    for (uint32_t row = 0; row < 5; ++row) {
        for (uint32_t i = 0; i < direct[row]; ++i) EXPECT_EQ(entrants[at++], Club(TeamOf(row, i))) << "row " << row;
    }
    // ... then 2, 1, 1, 1, 1 drawn from the rest of each row (no host in this database: none is entered).
    const uint32_t reserve[] = {2, 1, 1, 1, 1};
    for (uint32_t row = 0; row < 5; ++row) {
        for (uint32_t i = 0; i < reserve[row]; ++i, ++at) {
            EXPECT_EQ(RowOf(entrants[at]), row) << at;
            EXPECT_GE(entrants[at].second - TeamOf(row, 0), static_cast<int>(direct[row]))
                << "a team of the reserve group";
        }
    }
}

TEST_F(TournamentEntrantsTest, TheHostEntersOnlyThroughRowThreeAndOnlyOnce) {
    Confederations({16, 10, 10, 4, 8});
    // The host, stronger than every team, listed for confederation 36 and for 37's region as well.
    Build().AddRatedTeam(Club(kHostTeamId), 499, 1, 91);
    Lists()[0].insert(Lists()[0].begin(), kHostTeamId);
    Lists()[2].push_back(kHostTeamId);
    WriteLists();
    TeamKeyVector entrants, fixed, excluded;
    ASSERT_TRUE(SelectTournamentEntrantsWithReserve(Data(), 34, entrants, fixed, excluded));
    EXPECT_EQ(std::count(entrants.begin(), entrants.end(), Club(kHostTeamId)), 1);
    // Row 0's eleven direct places go to its own teams; row 3's three start with the host.
    EXPECT_EQ(entrants[0], Club(TeamOf(0, 0)));
    EXPECT_EQ(entrants[18], Club(kHostTeamId));
    EXPECT_EQ(entrants[19], Club(TeamOf(3, 0)));
    EXPECT_EQ(entrants[20], Club(TeamOf(3, 1)));
    // Not listed for 37's region at all, the host still joins row 3's pool.
    Lists()[2].pop_back();
    WriteLists();
    TeamKeyVector again;
    ASSERT_TRUE(SelectTournamentEntrantsWithReserve(Data(), 34, again, fixed, excluded));
    EXPECT_EQ(again[18], Club(kHostTeamId));
}

TEST_F(TournamentEntrantsTest, FixedEntrantsTakeTheirOwnRowsDirectOrReservePlace) {
    Confederations({16, 10, 10, 5, 8});
    // A strong fixed team of row 1 takes a direct place; a weak one of row 4 its reserve place.
    TeamKeyVector entrants, excluded;
    const TeamKeyVector fixed = {Club(TeamOf(1, 0)), Club(TeamOf(4, 7)), Club(999)};
    ASSERT_TRUE(SelectTournamentEntrantsWithReserve(Data(), 34, entrants, fixed, excluded));
    EXPECT_EQ(entrants[0], Club(TeamOf(1, 0)));
    EXPECT_EQ(entrants[1], Club(TeamOf(4, 7)));
    EXPECT_FALSE(std::count(entrants.begin(), entrants.end(), Club(999))) << "in no pool: not added";
    std::map<uint32_t, int> perRow;
    for (const TeamKey& key : entrants) ++perRow[RowOf(key)];
    EXPECT_EQ(perRow[1], 4) << "3 direct (one fixed) and 1 reserve";
    EXPECT_EQ(perRow[4], 6) << "5 direct from the strongest, the weak fixed team in the reserve place";
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(std::count(entrants.begin(), entrants.end(), Club(TeamOf(4, i))));

    // The walk over fixed entrants stops at 32; a pool too small leaves the result false.
    TeamKeyVector full = Range(1, 32), none;
    ASSERT_TRUE(SelectTournamentEntrantsWithReserve(Data(), 34, full, Keys({TeamOf(0, 0)}), none));
    EXPECT_EQ(full, Range(1, 32));
    Data().entryIndex.counts[3] = 2;
    TeamKeyVector small;
    EXPECT_FALSE(SelectTournamentEntrantsWithReserve(Data(), 34, small, none, none));
    EXPECT_EQ(small.size(), 28u) << "row 4 gives 2 of its 6";
}

// ---- single quotas ----

TEST_F(TournamentEntrantsTest, QuotasPerFirstRowHoldingTheCandidate) {
    SetGameMode(kLeagueMode);
    Confederations({20, 6, 6, 5, 8});
    TeamKeyVector candidates;
    for (uint32_t row = 0; row < 5; ++row) {
        for (const uint16_t id : Lists()[kRegionOf[row]]) candidates.push_back(Club(id));
    }
    candidates.push_back(Club(TeamOf(0, 0)));  // listed twice
    TeamKeyVector entrants, fixed = Keys({TeamOf(4, 7)}), excluded = Keys({TeamOf(4, 7), TeamOf(0, 1)});
    ASSERT_TRUE(SelectTournamentEntrantsByQuota(Data(), 34, entrants, candidates, fixed, excluded, false));
    std::map<uint32_t, int> perRow;
    for (const TeamKey& key : entrants) ++perRow[RowOf(key)];
    EXPECT_EQ(perRow, (std::map<uint32_t, int>{{0, 16}, {1, 4}, {2, 4}, {3, 3}, {4, 5}}));
    EXPECT_EQ(entrants[0], Club(TeamOf(4, 7))) << "an excluded fixed entrant still enters";
    EXPECT_EQ(std::count(entrants.begin(), entrants.end(), Club(TeamOf(0, 0))), 1);
    EXPECT_FALSE(std::count(entrants.begin(), entrants.end(), Club(TeamOf(0, 1)))) << "excluded";
    // In the league kinds the candidates go by strength: row 0's 16 are its strongest but the excluded one.
    for (uint32_t i = 2; i <= 16; ++i) EXPECT_TRUE(std::count(entrants.begin(), entrants.end(), Club(TeamOf(0, i))));

    // A confederation whose candidates run out keeps the result false, whatever the others could give.
    Data().entryIndex.counts[3] = 3;
    TeamKeyVector fewer, shuffled = candidates;
    EXPECT_FALSE(SelectTournamentEntrantsByQuota(Data(), 34, fewer, shuffled, TeamKeyVector(), TeamKeyVector(), true));
    EXPECT_EQ(fewer.size(), 30u);
}

// ---- pots ----

TEST_F(TournamentEntrantsTest, PotsOfEightDealtOneOfEachPerGroup) {
    SetGameMode(kLeagueMode);
    Confederations({16, 4, 4, 3, 5});
    TeamKeyVector entrants;
    for (uint32_t row = 0; row < 5; ++row) {
        for (const uint16_t id : Lists()[kRegionOf[row]]) entrants.push_back(Club(id));
    }
    std::reverse(entrants.begin(), entrants.end());
    const TeamKeyVector all = entrants;
    ASSERT_TRUE(ArrangeTournamentPots(Data(), entrants));
    DrawShape shape;
    shape.count = 32;
    shape.groupSize = 4;
    // Pot 1: row 0's eight strongest; pot 2 its other eight; pot 3 rows 1 and 2; pot 4 rows 3 and 4.
    shape.potOf = [](const TeamKey& key) {
        const uint32_t row = RowOf(key);
        if (row == 0) return key.second - TeamOf(0, 0) < 8 ? 0 : 1;
        return row <= 2 ? 2 : 3;
    };
    ExpectShape(Data(), entrants, shape);
    EXPECT_TRUE(SameTeams(entrants, all));

    // Unequal pots: dealt from the pots' ends, nobody lost; an entrant in no pool disappears.
    TeamKeyVector uneven;
    for (uint32_t i = 0; i < 16; ++i) uneven.push_back(Club(TeamOf(0, i)));
    for (uint32_t i = 0; i < 3; ++i) uneven.push_back(Club(TeamOf(3, i)));
    for (uint32_t i = 0; i < 5; ++i) uneven.push_back(Club(TeamOf(4, i)));
    for (uint32_t i = 0; i < 4; ++i) uneven.push_back(Club(TeamOf(1, i)));
    for (uint32_t i = 0; i < 3; ++i) uneven.push_back(Club(TeamOf(2, i)));
    const TeamKeyVector unevenAll = uneven;
    uneven.push_back(Club(999));
    ASSERT_TRUE(ArrangeTournamentPots(Data(), uneven));
    EXPECT_TRUE(SameTeams(uneven, unevenAll));
    EXPECT_EQ(RowOf(uneven[0]), 0u);
    EXPECT_EQ(RowOf(uneven[3]) >= 3, true) << "the first group is complete: pot 4 at its fourth place";
}

// ---- the world group draw ----

class WorldDrawTest : public TournamentEntrantsTest {
protected:
    // 32 entrants: 13 of 36, 4 of 39, 5 of 40, 3 of 37 and the host, 5 of 38 and team 45.
    void SetUp() override {
        TournamentEntrantsTest::SetUp();
        Confederations({16, 6, 6, 5, 8});
        Build().AddRatedTeam(Club(kHostTeamId), 499, 1, 60);
        Build().AddRatedTeam(Club(kPreferredFirstSeedId), 498, 1, 80);
        Lists()[2].push_back(kHostTeamId);
        Lists()[3].push_back(kPreferredFirstSeedId);
        WriteLists();
        Build().AddCompetition(34, 27, 2).groupCount = 8;
        Build().AddCompetition(38, 30, 2);
        Build().AddCompetition(39, 31, 2);
        const uint32_t counts[] = {13, 4, 5, 3, 5};
        for (uint32_t row = 0; row < 5; ++row) {
            for (uint32_t i = 0; i < counts[row]; ++i) entrants_.push_back(Club(TeamOf(row, i)));
        }
        entrants_.push_back(Club(kHostTeamId));
        entrants_.push_back(Club(kPreferredFirstSeedId));
    }
    uint32_t Confederation(const TeamKey& key) const {
        if (key.second == kHostTeamId) return 37;
        if (key.second == kPreferredFirstSeedId) return 38;
        return kConfederationRows[RowOf(key)].qualifierId;
    }
    // Every group: one pot-1 team first; two teams of 36 behind a pot-1 team of 36, one team of 38 behind a pot-1
    // team of 38; one team of 37 or 39 (two of 39 never) in the standard arrangement.
    void ExpectGroups(const TeamKeyVector& list, bool standard) {
        ASSERT_EQ(list.size(), 32u);
        EXPECT_TRUE(SameTeams(list, entrants_));
        for (size_t g = 0; g < 8; ++g) {
            std::map<uint32_t, int> count;
            for (size_t s = 0; s < 4; ++s) ++count[Confederation(list[4 * g + s])];
            const uint32_t head = Confederation(list[4 * g]);
            ASSERT_TRUE(head == 36 || head == 38) << "group " << g;
            if (head == 36) {
                EXPECT_EQ(count[36], 2) << "group " << g;
            }
            if (head == 38) {
                EXPECT_EQ(count[38], 1) << "group " << g;
            }
            EXPECT_LE(count[39], 1) << "group " << g;
            if (standard) {
                EXPECT_EQ(count[37] + count[39], 1) << "group " << g;
            }
        }
    }
    TeamKeyVector entrants_;
};

TEST_F(WorldDrawTest, TeamFortyFiveHeadsGroupOneWhenTheDrawBelowOneHundredIsBelowForty) {
    int headed = 0;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        Build().SetRandomState(13, 13, seed * 163 % 32768);
        // The first draw below 100 from channel value x: (21 x + 7) mod 32768, then mod 100.
        const uint32_t r = ((21 * (seed * 163 % 32768) + 7) % 32768) % 100;
        TeamKeyVector list = entrants_;
        ASSERT_TRUE(ArrangeWorldTournamentEntrants(Data(), list));
        ExpectGroups(list, true);
        EXPECT_EQ(list[0] == Club(kPreferredFirstSeedId), r < 40) << "seed " << seed;
        if (r >= 40) {
            EXPECT_EQ(Confederation(list[0]), 38u) << "another finalist of 38";
        }
        headed += list[0] == Club(kPreferredFirstSeedId) ? 1 : 0;
    }
    EXPECT_GT(headed, 60);
    EXPECT_LT(headed, 100);
}

TEST_F(WorldDrawTest, ThePlayOffWinnerChoosesTheArrangement) {
    // The play-off 7200: its final won by the home side.
    Build().AddCompetition(7200, 31, 3, 72);
    const auto playOffWon = [&](uint16_t winner) {
        FixtureSpec fixture;
        fixture.competitionId = 7200;
        fixture.home = Club(winner);
        fixture.away = Club(998);
        fixture.played = true;
        fixture.homeGoals = {1, 0, 0, 0, 0};
        fixture.stageKind = 49;
        const uint16_t leg = Build().AddFixture(fixture);
        const uint32_t round = Build().AddRound(7200, 49);
        Build().AddTie(7200, round, fixture.home, fixture.away, leg);
        Build().SetEntries(7200, {Club(winner), Club(998)});
    };
    // A winner from 39: pot 2 takes a team of 39, pot 3 keeps three of 39 and the four of 37.
    TeamKeyVector of39;
    for (uint32_t i = 0; i < 4; ++i) of39.push_back(Club(TeamOf(1, i)));
    Build().SetEntries(39, {of39[0], of39[1], of39[2], of39[3]});
    entrants_.erase(std::find(entrants_.begin(), entrants_.end(), Club(TeamOf(4, 4))));
    entrants_.push_back(Club(TeamOf(1, 4)));  // a fifth team of 39 for a 38 one
    playOffWon(TeamOf(1, 4));
    Build().SetEntries(39, {of39[0], of39[1], of39[2], of39[3], Club(TeamOf(1, 4))});
    for (int draw = 0; draw < 20; ++draw) {
        TeamKeyVector list = entrants_;
        ArrangeWorldTournamentEntrants(Data(), list);
        ExpectGroups(list, false);
    }
}

TEST_F(WorldDrawTest, APlayOffWinnerFromElsewhereOnlyShufflesTheEntrants) {
    Build().AddCompetition(7200, 31, 3, 72);
    FixtureSpec fixture;
    fixture.competitionId = 7200;
    fixture.home = Club(999);
    fixture.away = Club(998);
    fixture.played = true;
    fixture.homeGoals = {1, 0, 0, 0, 0};
    fixture.stageKind = 49;
    const uint16_t leg = Build().AddFixture(fixture);
    Build().AddTie(7200, Build().AddRound(7200, 49), fixture.home, fixture.away, leg);
    Build().SetEntries(7200, {Club(999), Club(998)});
    // Competition 34 renamed away: a draw would now leave the list as it is, so a changed order is the shuffle.
    Build().Competition(34).id = 33;
    TeamKeyVector list = entrants_;
    ASSERT_TRUE(ArrangeWorldTournamentEntrants(Data(), list));
    EXPECT_TRUE(SameTeams(list, entrants_));
    EXPECT_NE(list, entrants_);
    TeamKeyVector kept = entrants_;
    EXPECT_FALSE(DrawWorldTournamentGroups(Data(), kept, true)) << "no competition 34";
    EXPECT_EQ(kept, entrants_);
}

TEST_F(WorldDrawTest, AFirstSeedFromThirtyEightsEntriesAndTheHostCountedForThirtySeven) {
    // 38 has entrants: the first of 34's entrants that is not one of them heads group 1.
    Build().SetEntries(38, {Club(TeamOf(4, 0)), Club(kPreferredFirstSeedId)});
    Build().SetEntries(34, {Club(kPreferredFirstSeedId), Club(TeamOf(4, 1)), Club(TeamOf(4, 2))});
    TeamKeyVector list = entrants_;
    ASSERT_TRUE(DrawWorldTournamentGroups(Data(), list, true));
    EXPECT_EQ(list[0], Club(TeamOf(4, 1)));
    ExpectGroups(list, true);
    // Every entrant of 34 also in 38: no first seed, the list stays.
    Build().SetEntries(34, {Club(TeamOf(4, 0))});
    TeamKeyVector kept = entrants_;
    EXPECT_FALSE(DrawWorldTournamentGroups(Data(), kept, true));
    EXPECT_EQ(kept, entrants_);
}

// ---- qualifiers ----

TEST_F(TournamentEntrantsTest, QualifierThirtySixEntersTheStrongestAndDrawsFromTheNextTen) {
    RatedTeams(100, 40, 400, 90, 1, 1);  // 100 strongest .. 139 weakest
    for (const uint32_t count : {34u, 30u}) {
        TeamKeyVector candidates = Range(100, 40), entrants;
        std::reverse(candidates.begin(), candidates.end());
        ASSERT_TRUE(SelectQualifierEntrants(Data(), 36, count, entrants, candidates, TeamKeyVector(), TeamKeyVector()));
        ASSERT_EQ(entrants.size(), count);
        for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(entrants[i], Club(static_cast<uint16_t>(100 + i)));
        for (size_t i = 24; i < count; ++i) {
            EXPECT_GE(entrants[i].second, 124);
            EXPECT_LE(entrants[i].second, 133) << "the six weakest are never chosen";
        }
    }
    // A fixed entrant among the strongest uses up an examined place: 23 more enter directly.
    TeamKeyVector candidates = Range(100, 40), entrants;
    ASSERT_TRUE(SelectQualifierEntrantsByStrength(Data(), 36, 34, entrants, candidates, Keys({100})));
    EXPECT_EQ(entrants[0], Club(100));
    EXPECT_EQ(entrants[23], Club(123));
    EXPECT_EQ(entrants[24].second >= 124 && entrants[24].second <= 133, true);
    // Fixed entrants reaching the count with more to come: false.
    TeamKeyVector two, twoAtRandom;
    TeamKeyVector some = Range(100, 5);
    EXPECT_FALSE(SelectQualifierEntrantsByStrength(Data(), 36, 2, two, some, Keys({110, 111, 112})));
    EXPECT_EQ(two, Keys({110, 111}));
    EXPECT_FALSE(SelectQualifierEntrantsAtRandom(Data(), 2, twoAtRandom, some, Keys({110, 111, 112})));
    EXPECT_EQ(twoAtRandom, Keys({110, 111}));
    TeamKeyVector nothing, c37 = Range(100, 5);
    EXPECT_TRUE(SelectQualifierEntrants(Data(), 37, 5, nothing, c37, TeamKeyVector(), TeamKeyVector()));
    EXPECT_TRUE(nothing.empty()) << "37 selects nothing itself";
    EXPECT_FALSE(SelectQualifierEntrants(Data(), 41, 5, nothing, c37, TeamKeyVector(), TeamKeyVector()));
}

TEST_F(TournamentEntrantsTest, QualifierPotsWithTwoGroupsNeedTenEntrants) {
    RatedTeams(100, 12, 400, 90, 2, 1);
    Build().AddCompetition(39, 31, 2).groupCount = 2;
    TeamKeyVector ten = Range(100, 10);
    ASSERT_TRUE(ArrangeQualifierPots(Data(), 39, ten));
    ASSERT_EQ(ten.size(), 10u);
    for (size_t g = 0; g < 2; ++g) {
        for (size_t s = 0; s < 5; ++s) {
            const int pot = (ten[5 * g + s].second - 100) / 4;
            EXPECT_EQ(pot, s < 2 ? 0 : s < 4 ? 1 : 2) << "group " << g << " place " << s;
        }
    }
    for (const uint32_t count : {12u, 7u}) {
        TeamKeyVector teams = Range(100, count);
        EXPECT_FALSE(ArrangeQualifierPots(Data(), 39, teams)) << count;
        EXPECT_EQ(teams, Range(100, count)) << count;
    }
    TeamKeyVector absent = Range(100, 10);
    EXPECT_FALSE(ArrangeQualifierPots(Data(), 40, absent));
    EXPECT_FALSE(ArrangeQualifierEntrants(Data(), 36, absent)) << "36 does not exist";
    EXPECT_TRUE(ArrangeQualifierEntrants(Data(), 42, absent));
}

TEST_F(TournamentEntrantsTest, PlayOffPairsTheTopHalfWithTheBottomHalf) {
    RatedTeams(1, 9, 400, 90, 3, 1);
    TeamKeyVector eight = Keys({8, 7, 6, 5, 4, 3, 2, 1});
    ASSERT_TRUE(PairTopHalfWithBottomHalf(Data(), eight));
    EXPECT_EQ(eight, Keys({1, 5, 2, 6, 3, 7, 4, 8}));
    TeamKeyVector nine = Range(1, 9);
    EXPECT_FALSE(PairTopHalfWithBottomHalf(Data(), nine));
    EXPECT_EQ(nine, Range(1, 9));
}

}  // namespace
}  // namespace tmpdb::testing
