// The draw objects: partner keys, the draw table's balance, placement, halves and random group order, and the
// seeded tie draw's conflicts, cell search and pairing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "gamedb/ops/DrawObjects.h"
#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

constexpr uint16_t kNone = 0xFFFF;

TeamKey Team(uint16_t id) { return TeamKey{0, id}; }

DrawCell Cell(uint16_t id, int32_t column, int32_t half, PartnerPair key) {
    return DrawCell{Team(id), column, half, key};
}

TieDrawCell Tie(uint16_t id, int32_t group, PartnerPair key = kNoPartner) {
    return TieDrawCell{Team(id), group, key, 0};
}

class DrawObjectsTest : public testing::FreshGameData {};

TEST(PartnerKeys, MatchByTheFirstHalfOnlyWhenTheOwnSecondHalfIsNone) {
    const struct {
        PartnerPair x, y;
        bool matches;
    } kCases[] = {
        {{204, kNone}, {204, kNone}, true},  // same country
        {{204, kNone}, {204, 17}, true},     // x's country against a league club of that country
        {{204, 17}, {204, kNone}, false},    // x's league against a club of no league
        {{204, 17}, {215, 17}, true},        // the league decides, whatever the first halves
        {{204, 17}, {204, 18}, false},      {{204, kNone}, {215, kNone}, false},
        {kNoPartner, kNoPartner, false},                                   // no key never matches, not even itself
        {{204, kNone}, kNoPartner, false},  {{kNone, 17}, {3, 17}, true},  // a key with only a second half is a key
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.x.Matches(c.y), c.matches)
            << c.x.first << "/" << c.x.second << " vs " << c.y.first << "/" << c.y.second;
    }
}

// ---- draw table ----

TEST_F(DrawObjectsTest, CompareFreeSlotsCountsEveryFreeSlotAndTheColumnOnceMore) {
    DrawTable table(*data_);
    table.AddGroups(0, 2, 4);
    table.AddGroups(1, 2, 4);
    EXPECT_EQ(table.CompareFreeSlots(kNoColumn), 2u) << "equal room";
    EXPECT_EQ(table.CompareFreeSlots(1), 2u);
    // Fill column 1 of both first-half groups and column 2 of one second-half group: 6 + 0 against 7 + 2.
    table.GetHalf(0)[0][1] = Cell(1, 1, 0, {204, kNone});
    table.GetHalf(0)[1][1] = Cell(2, 1, 0, {205, kNone});
    table.GetHalf(1)[0][2] = Cell(3, 2, 1, {206, kNone});
    EXPECT_EQ(table.CompareFreeSlots(1), 1u) << "the first half has less room at column 1";
    EXPECT_EQ(table.CompareFreeSlots(kNoColumn), 1u) << "6 free slots against 7";
    // Column 2: 6 + 2 against 7 + 1: equal.
    EXPECT_EQ(table.CompareFreeSlots(2), 2u);
    table.GetHalf(1)[1][0] = Cell(4, 0, 1, {207, kNone});
    table.GetHalf(1)[1][3] = Cell(5, 3, 1, {208, kNone});
    EXPECT_EQ(table.CompareFreeSlots(kNoColumn), 0u) << "6 against 5: the second half has less";
}

TEST_F(DrawObjectsTest, HasPartnerInRowLooksAtTheOtherColumnsWithTheSlotsKeyFirst) {
    DrawTable table(*data_);
    table.AddGroups(0, 1, 4);
    table.GetHalf(0)[0][0] = Cell(1, 0, 0, {204, kNone});  // a country key matches any club of that country
    table.GetHalf(0)[0][2] = Cell(2, 2, 0, {215, 18});
    const struct {
        DrawCell cell;
        uint32_t row;
        bool partner;
    } kCases[] = {
        {Cell(9, 1, 0, {204, 17}), 0, true},
        {Cell(9, 0, 0, {204, 17}), 0, false},     // its own column is not examined
        {Cell(9, 1, 0, {215, kNone}), 0, false},  // the slot's league key does not match a country key
        {Cell(9, 1, 0, {230, 18}), 0, true},
        {Cell(9, 1, 0, {204, 17}), 1, false},  // a row beyond the half
    };
    for (const auto& c : kCases) EXPECT_EQ(table.HasPartnerInRow(c.cell, 0, c.row), c.partner) << c.cell.Column;
}

TEST_F(DrawObjectsTest, MayLeaveHalfKeepsAConstraintGroupBalanced) {
    // Cells of one key decided a : b for halves 0 : 1; the team asking is in half 0.
    const struct {
        int32_t first, second;
        bool mayLeave;
    } kCases[] = {
        {1, 3, false},  // 3 : 1 in favour of the other half
        {1, 2, true},   // 2 : 1: off by one
        {2, 2, true},   // its own half holds as many
        {3, 1, true},  {1, 1, true},
    };
    for (const auto& c : kCases) {
        DrawTable table(*data_);
        uint16_t id = 1;
        uint32_t asking = 0;
        for (int32_t i = 0; i < c.first; ++i) asking = table.AddCell(Cell(id++, 0, 0, {204, kNone}));
        for (int32_t i = 0; i < c.second; ++i) table.AddCell(Cell(id++, 0, 1, {204, kNone}));
        EXPECT_EQ(table.MayLeaveHalf(table.GetCell(asking)), c.mayLeave) << c.first << " : " << c.second;
    }
    DrawTable table(*data_);
    EXPECT_TRUE(table.MayLeaveHalf(kEmptyDrawCell)) << "an empty slot may";
    EXPECT_FALSE(table.MayLeaveHalf(Cell(1, 0, 0, {204, kNone}))) << "a team without a constraint group may not";
}

TEST_F(DrawObjectsTest, PlaceInOwnHalfMovesTheOccupantToARowWhereItHasNoPartner) {
    DrawTable table(*data_);
    table.AddGroups(0, 2, 4);
    table.AddGroups(1, 1, 4);
    // Row 0: A at column 1 (country 204), B at column 0 (215). Row 1: C at column 0 (204), E at column 2 (230).
    const DrawCell a = Cell(1, 1, 0, {204, kNone});
    table.GetHalf(0)[0][1] = a;
    table.GetHalf(0)[0][0] = Cell(2, 0, 0, {215, kNone});
    table.GetHalf(0)[1][0] = Cell(3, 0, 0, {204, kNone});
    table.GetHalf(0)[1][2] = Cell(5, 2, 0, {230, kNone});
    // D (230, column 1) has a partner in row 1, so only row 0 may take it, once A moves; A cannot go to row 1
    // while C (its partner) is there.
    const DrawCell d = Cell(4, 1, 0, {230, kNone});
    EXPECT_FALSE(table.PlaceInOwnHalf(d));
    EXPECT_EQ(table.GetHalf(0)[0][1].Team, a.Team) << "a failed placement moves nothing";
    EXPECT_TRUE(table.GetHalf(0)[1][1].IsEmpty());
    table.GetHalf(0)[1][0] = kEmptyDrawCell;
    ASSERT_TRUE(table.PlaceInOwnHalf(d));
    EXPECT_EQ(table.GetHalf(0)[0][1].Team, d.Team);
    EXPECT_EQ(table.GetHalf(0)[1][1].Team, a.Team) << "the occupant moved to the free row";
    EXPECT_TRUE(table.GetHalf(1)[0][1].IsEmpty()) << "the other half is not touched";
    // A team whose half is not decided is not placed; nor one meeting a partner in every row.
    EXPECT_FALSE(table.PlaceInOwnHalf(Cell(6, 2, kUndecidedHalf, {240, kNone})));
    table.GetHalf(0)[1][0] = Cell(7, 0, 0, {215, kNone});
    EXPECT_FALSE(table.PlaceInOwnHalf(Cell(8, 3, 0, {215, kNone}))) << "a partner in both rows";
}

TEST_F(DrawObjectsTest, PlaceInOtherHalfAsksTheBalanceOfBothTeams) {
    DrawTable table(*data_);
    table.AddGroups(0, 1, 4);
    table.AddGroups(1, 1, 4);
    // Country 204: two teams in half 0, none in half 1: the asking team may leave.
    const uint32_t asking = table.AddCell(Cell(1, 0, 0, {204, kNone}));
    table.AddCell(Cell(2, 1, 0, {204, kNone}));
    // The slot it wants holds a 215 team that has no constraint group: it may not leave its half.
    table.GetHalf(1)[0][0] = Cell(3, 0, 1, {215, kNone});
    EXPECT_FALSE(table.PlaceInOtherHalf(table.GetCell(asking)));
    EXPECT_EQ(table.GetHalf(1)[0][0].Team, Team(3));
    EXPECT_TRUE(table.GetHalf(0)[0][0].IsEmpty());
    // Once 215 has a team in half 1 (1 : 0) the occupant may leave, and it moves to the asking team's half.
    table.AddCell(Cell(4, 2, 1, {215, kNone}));
    ASSERT_TRUE(table.PlaceInOtherHalf(table.GetCell(asking)));
    EXPECT_EQ(table.GetHalf(1)[0][0].Team, Team(1));
    EXPECT_EQ(table.GetHalf(1)[0][0].Half, 0) << "cells keep their Half";
    EXPECT_EQ(table.GetHalf(0)[0][0].Team, Team(3));
    // A team whose group is 3 : 1 in the other half's favour may not go there.
    DrawTable unbalanced(*data_);
    unbalanced.AddGroups(1, 1, 4);
    const uint32_t lone = unbalanced.AddCell(Cell(1, 0, 0, {204, kNone}));
    for (uint16_t id = 2; id <= 4; ++id) unbalanced.AddCell(Cell(id, 1, 1, {204, kNone}));
    EXPECT_FALSE(unbalanced.PlaceInOtherHalf(unbalanced.GetCell(lone)));
    EXPECT_TRUE(unbalanced.GetHalf(1)[0][0].IsEmpty());
}

TEST_F(DrawObjectsTest, PlaceInFirstFreeRowIgnoresPartners) {
    DrawTable table(*data_);
    table.AddGroups(1, 3, 4);
    table.GetHalf(1)[0][2] = Cell(1, 2, 1, {204, kNone});
    table.GetHalf(1)[1][0] = Cell(2, 0, 1, {204, kNone});
    ASSERT_TRUE(table.PlaceInFirstFreeRow(Cell(3, 2, 1, {204, kNone}), 1));
    EXPECT_EQ(table.GetHalf(1)[1][2].Team, Team(3)) << "row 1 despite the partner in it";
    EXPECT_FALSE(table.PlaceInFirstFreeRow(Cell(4, 2, 1, {204, kNone}), 0)) << "the first half has no rows";
    EXPECT_FALSE(table.PlaceInFirstFreeRow(Cell(5, kNoColumn, 1, {204, kNone}), 1)) << "no column 4";
}

TEST_F(DrawObjectsTest, AGroupOfOneWhoseColumnIsFreeOnlyInTheSecondHalfGoesThere) {
    DrawTable table(*data_);
    table.AddGroups(0, 2, 4);
    table.AddGroups(1, 2, 4);
    table.GetHalf(0)[0][3] = Cell(1, 3, 0, {204, kNone});
    table.GetHalf(0)[1][3] = Cell(2, 3, 0, {205, kNone});
    table.AddCell(Cell(3, 3, kUndecidedHalf, {230, kNone}));
    ASSERT_TRUE(table.SplitConstraintGroup(0));
    EXPECT_EQ(table.GetCell(0).Half, kSecondHalf);
    ASSERT_TRUE(table.PlaceConstraintGroups());
    EXPECT_EQ(table.GetHalf(1)[0][3].Team, Team(3));
}

TEST_F(DrawObjectsTest, SplitGivesEachHalfItsQuotaAndRefusesAColumnBeyondTheGroups) {
    DrawTable table(*data_);
    table.AddGroups(0, 2, 4);
    table.AddGroups(1, 2, 4);
    for (uint16_t id = 1; id <= 5; ++id) table.AddCell(Cell(id, id % 4, kUndecidedHalf, {204, kNone}));
    ASSERT_TRUE(table.SplitConstraintGroup(0));
    uint32_t inHalf[2] = {};
    for (const DrawCell& cell : table.GetCells()) {
        ASSERT_TRUE(cell.Half == 0 || cell.Half == 1);
        ++inHalf[cell.Half];
    }
    // Five teams: two and two, the fifth to the first half (equal room: the balance test answers 2).
    EXPECT_EQ(inHalf[0], 3u);
    EXPECT_EQ(inHalf[1], 2u);
    std::set<uint32_t> order(table.GetConstraintGroups()[0].cells.begin(), table.GetConstraintGroups()[0].cells.end());
    EXPECT_EQ(order.size(), 5u) << "the group's list holds every team once, in the order processed";

    DrawTable beyond(*data_);
    beyond.AddGroups(0, 1, 4);
    beyond.AddGroups(1, 1, 4);
    beyond.AddCell(Cell(1, 4, kUndecidedHalf, {204, kNone}));
    EXPECT_FALSE(beyond.SplitConstraintGroup(0));
    EXPECT_FALSE(beyond.PlaceConstraintGroups());
}

TEST_F(DrawObjectsTest, PlaceCellAvoidingPartnerExchangesHalvesWithAnUnplacedPartner) {
    DrawTable table(*data_);
    table.AddGroups(0, 1, 4);
    table.AddGroups(1, 1, 4);
    const uint32_t cell = table.AddCell(Cell(1, 0, 0, {204, kNone}));
    const uint32_t partner = table.AddCell(Cell(2, 1, 1, {204, kNone}));
    ASSERT_TRUE(table.PlaceCellAvoidingPartner(cell, 7));
    EXPECT_EQ(table.GetCell(cell).Half, 1);
    EXPECT_EQ(table.GetCell(partner).Half, 0);
    EXPECT_EQ(table.GetHalf(1)[0][0].Team, Team(1));
    EXPECT_EQ(table.GetHalf(1)[0][0].Half, 1) << "placed with its new half";
    // The partner is now of half 0 like nobody unplaced of the other half: a second exchange finds no one.
    const uint32_t third = table.AddCell(Cell(3, 0, 0, {204, kNone}));
    table.GetHalf(1)[0][0] = table.GetCell(cell);
    EXPECT_FALSE(table.PlaceCellAvoidingPartner(third, 0)) << "the only member of the other half is placed";
    EXPECT_EQ(table.GetCell(third).Half, 0) << "halves unchanged";
    DrawTable empty(*data_);
    empty.AddCell(kEmptyDrawCell);
    EXPECT_TRUE(empty.PlaceCellAvoidingPartner(0, 0)) << "an empty cell needs nothing";
}

// Eight groups of four in two halves, 32 teams in four pots: pots 0-2 the clubs of leagues 17, 18 and 20, pot 3
// two clubs of each of four countries outside the leagues. Every group takes one club per league, and the two
// clubs of a country are split over the halves.
TEST_F(DrawObjectsTest, PlacedGroupsKeepPartnersApartAndComeOutHalfByHalf) {
    for (uint32_t seed : {13u, 200u, 4000u, 31000u, 7u, 99u}) {
        SCOPED_TRACE(seed);
        data_->randomBlock.random[2] = seed;
        DrawTable table(*data_);
        std::map<uint16_t, PartnerPair> keyOf;
        for (uint16_t position = 0; position < 32; ++position) {
            const uint16_t id = static_cast<uint16_t>(100 + position);
            const uint16_t leagues[] = {17, 18, 20};
            const PartnerPair key = position < 24 ? PartnerPair{204, leagues[position / 8]}
                                                  : PartnerPair{static_cast<uint16_t>(230 + position % 4), kNone};
            keyOf[id] = key;
            table.AddCell(Cell(id, position / 8, kUndecidedHalf, key));
        }
        table.SortConstraintGroupsBySize();
        EXPECT_EQ(table.GetConstraintGroups()[2].cells.size(), 8u) << "the leagues come first";
        table.AddGroups(0, 4, 4);
        table.AddGroups(1, 4, 4);
        ASSERT_TRUE(table.PlaceConstraintGroups());
        std::set<uint16_t> firstHalf;
        for (const auto& group : table.GetHalf(0)) {
            for (const DrawCell& slot : group) firstHalf.insert(slot.Team.second);
        }
        TeamKeyVector out;
        ASSERT_TRUE(table.EmitGroupsInRandomOrder(out));
        ASSERT_EQ(out.size(), 32u);
        std::set<uint16_t> seen;
        std::map<uint16_t, std::set<bool>> halvesOfCountry;
        for (size_t g = 0; g < 8; ++g) {
            for (size_t s = 0; s < 4; ++s) {
                const uint16_t id = out[g * 4 + s].second;
                EXPECT_TRUE(seen.insert(id).second) << id;
                EXPECT_EQ((id - 100) / 8, static_cast<int>(s)) << "slot order is pot order";
                EXPECT_EQ(firstHalf.count(id) == 1, g < 4) << "first-half groups come first";
                for (size_t t = 0; t < s; ++t) {
                    EXPECT_FALSE(keyOf[out[g * 4 + t].second].Matches(keyOf[id])) << "partners in group " << g;
                }
                if (s == 3) halvesOfCountry[keyOf[id].first].insert(g < 4);
            }
        }
        for (const auto& [country, halves] : halvesOfCountry) EXPECT_EQ(halves.size(), 2u) << country;
    }
}

TEST_F(DrawObjectsTest, EmitNeverMixesHalvesEvenWithMoreThanOneHundredGroups) {
    DrawTable table(*data_);
    table.AddGroups(0, 130, 1);
    table.AddGroups(1, 3, 1);
    for (uint16_t g = 0; g < 130; ++g) table.GetHalf(0)[g][0] = Cell(g, 0, 0, kNoPartner);
    for (uint16_t g = 0; g < 3; ++g) table.GetHalf(1)[g][0] = Cell(static_cast<uint16_t>(1000 + g), 0, 1, kNoPartner);
    TeamKeyVector out = {Team(7)};
    ASSERT_TRUE(table.EmitGroupsInRandomOrder(out));
    ASSERT_EQ(out.size(), 133u);
    std::set<uint16_t> firstHalf;
    for (size_t i = 0; i < 130; ++i) {
        EXPECT_LT(out[i].second, 130) << i;
        firstHalf.insert(out[i].second);
    }
    EXPECT_EQ(firstHalf.size(), 130u) << "every group is written once";
    for (size_t i = 130; i < 133; ++i) EXPECT_GE(out[i].second, 1000) << i;

    // An empty slot anywhere: false, the list untouched.
    table.GetHalf(1)[2][0] = kEmptyDrawCell;
    TeamKeyVector untouched = {Team(7), Team(8)};
    EXPECT_FALSE(table.EmitGroupsInRandomOrder(untouched));
    EXPECT_EQ(untouched, (TeamKeyVector{Team(7), Team(8)}));
}

// ---- seeded tie draw ----

TEST(SeededTieCells, FindCellNeverFindsACellWithoutAKey) {
    SeededTieDraw::CellList range = {Tie(1, 2), Tie(2, 3, {204, kNone}), Tie(3, 3, {204, 17})};
    EXPECT_EQ(SeededTieDraw::FindCell(range, Tie(1, 2)), range.size()) << "same team and group, but no key";
    EXPECT_EQ(SeededTieDraw::FindCell(range, Tie(2, 3, {204, 18})), 1u) << "the range's country key matches";
    EXPECT_EQ(SeededTieDraw::FindCell(range, Tie(3, 3, {204, kNone})), range.size()) << "its league key does not";
    TieDrawCell counted = Tie(2, 3, {204, kNone});
    counted.ConflictCount = 1;
    EXPECT_EQ(SeededTieDraw::FindCell(range, counted), range.size()) << "another ConflictCount";
}

TEST(SeededTieCells, CountConflictsCountsWithTheOwnKeyFirstAndSortsAscending) {
    SeededTieDraw::CellList seeds = {Tie(1, 0, {204, kNone}), Tie(2, 1), Tie(3, 5, {215, 18})};
    const SeededTieDraw::CellList opponents = {Tie(10, 1), Tie(11, 2, {204, 17}), Tie(12, 3, {204, kNone}),
                                               Tie(13, 4, {230, 18})};
    SeededTieDraw::CountConflicts(seeds, opponents);
    // 1: both 204 teams; 2: group 1; 3: league 18.
    ASSERT_EQ(seeds.size(), 3u);
    EXPECT_EQ(seeds[0].Team, Team(2));
    EXPECT_EQ(seeds[0].ConflictCount, 1);
    EXPECT_EQ(seeds[1].Team, Team(3));
    EXPECT_EQ(seeds[1].ConflictCount, 1);
    EXPECT_EQ(seeds[2].Team, Team(1));
    EXPECT_EQ(seeds[2].ConflictCount, 2);
}

TEST_F(DrawObjectsTest, PairTeamsRefusesPoolsOfDifferentSizes) {
    SeededTieDraw draw(*data_);
    draw.AddSeed(Tie(1, 0));
    draw.AddSeed(Tie(2, 1));
    draw.AddOpponent(Tie(3, 2));
    EXPECT_FALSE(draw.PairTeams());
    EXPECT_EQ(draw.GetOpponentPool().size(), 1u) << "nothing was paired";
    TeamKeyVector out = {Team(9)};
    EXPECT_FALSE(draw.EmitPairs(out));
    EXPECT_EQ(out, TeamKeyVector{Team(9)});
}

TEST_F(DrawObjectsTest, PairTeamsPairsEvenWhenEveryOpponentClashesWithEverySeed) {
    SeededTieDraw draw(*data_);
    draw.AddSeed(Tie(1, -1, {204, kNone}));
    draw.AddSeed(Tie(2, -1, {204, kNone}));
    draw.AddOpponent(Tie(3, -1, {204, kNone}));
    draw.AddOpponent(Tie(4, -1, {204, kNone}));
    ASSERT_TRUE(draw.PairTeams());
    TeamKeyVector out;
    ASSERT_TRUE(draw.EmitPairs(out));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], Team(1));
    EXPECT_EQ(out[2], Team(2));
    EXPECT_EQ(std::set<uint16_t>({out[1].second, out[3].second}), (std::set<uint16_t>{3, 4}));
}

TEST_F(DrawObjectsTest, PairTeamsRePairsAnEarlierSeedWhenTheLastOpponentClashesWithTheFreeOne) {
    // The last opponent clashes with the only free seed, so an earlier seed hands its opponent to the free one and
    // takes the last. The free seed is found in the pool by its key: in the second case its pool cell's
    // ConflictCount has changed since the slot copy was made, so a search that compares it finds nothing.
    const struct {
        TieDrawCell seeds[3];
        TieDrawCell opponents[3];
        uint16_t pairedWith[3];
    } kCases[] = {
        {{Tie(1, -1, {6, kNone}), Tie(2, -1, {5, 17}), Tie(3, -1)},
         {Tie(10, -1, {5, kNone}), Tie(11, -1, {5, kNone}), Tie(12, -1, {6, kNone})},
         {11, 12, 10}},
        {{Tie(1, 1, {5, 17}), Tie(2, -1, {6, kNone}), Tie(3, 2, {5, kNone})},
         {Tie(10, -1, {5, 17}), Tie(11, 1, {5, 17}), Tie(12, -1, {6, kNone})},
         {12, 11, 10}},
    };
    for (const auto& c : kCases) {
        SeededTieDraw draw(*data_);
        for (const TieDrawCell& seed : c.seeds) draw.AddSeed(seed);
        for (const TieDrawCell& opponent : c.opponents) draw.AddOpponent(opponent);
        ASSERT_TRUE(draw.PairTeams());
        TeamKeyVector out;
        ASSERT_TRUE(draw.EmitPairs(out));
        EXPECT_EQ(out, (TeamKeyVector{Team(1), Team(c.pairedWith[0]), Team(2), Team(c.pairedWith[1]), Team(3),
                                      Team(c.pairedWith[2])}));
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_FALSE(Clashes(draw.GetOpponentSlots()[i], draw.GetSeedSlots()[i])) << i;
        }
        EXPECT_TRUE(draw.GetSeedPool().empty());
        EXPECT_TRUE(draw.GetOpponentPool().empty());
    }
}

TEST_F(DrawObjectsTest, RunnersUpNeverMeetTheWinnerOfTheirOwnGroup) {
    // Eight groups: runner-up and winner of group g share GroupId g; the greedy pairing avoids every clash.
    for (uint32_t rotation = 0; rotation < 8; ++rotation) {
        SeededTieDraw draw(*data_);
        for (int32_t g = 0; g < 8; ++g) draw.AddSeed(Tie(static_cast<uint16_t>(100 + g), g));
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t g = static_cast<int32_t>((static_cast<uint32_t>(i) + rotation) % 8);
            draw.AddOpponent(Tie(static_cast<uint16_t>(200 + g), g));
        }
        ASSERT_TRUE(draw.PairTeams()) << rotation;
        TeamKeyVector out;
        ASSERT_TRUE(draw.EmitPairs(out)) << rotation;
        std::set<uint16_t> opponents;
        for (size_t t = 0; t < 8; ++t) {
            EXPECT_EQ(out[2 * t].second, 100 + t) << "seeds keep their tie order";
            EXPECT_NE(out[2 * t + 1].second, 200 + t) << "tie " << t << " of rotation " << rotation;
            opponents.insert(out[2 * t + 1].second);
        }
        EXPECT_EQ(opponents.size(), 8u);
    }
}

}  // namespace
}  // namespace tmpdb
