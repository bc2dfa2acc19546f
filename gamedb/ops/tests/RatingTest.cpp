// Player ratings, analysis values, set-piece and captain scores, ability grades and team strength.
//
// Expected values come from the rating rules as published for the game (the weight and analysis tables below are
// transcribed from them independently of the code, and summed here in double precision, away from rounding
// boundaries), or are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "gamedb/ops/Rating.h"
#include "gamedb/work/GameData.h"
#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

// The published position weights, position by position (mirror pairs written out).
const std::map<uint32_t, std::vector<std::pair<uint32_t, double>>> kPublishedWeights = {
    {0, {{17, .52}, {28, .52}, {31, .12}, {34, .12}}},
    {1, {{24, .20}, {16, .27}, {25, .27}, {30, .11}, {31, .21}, {34, .21}, {35, .10}}},
    {2, {{15, .06}, {20, .10}, {19, .15}, {23, .15}, {16, .15}, {25, .14}, {30, .15}, {33, .15}, {31, .12}, {34, .12}, {35, .13}}},
    {3, {{15, .06}, {20, .10}, {19, .15}, {23, .15}, {16, .15}, {25, .14}, {30, .15}, {33, .15}, {31, .12}, {34, .12}, {35, .13}}},
    {4, {{15, .07}, {20, .19}, {19, .16}, {22, .19}, {23, .20}, {27, .13}, {16, .07}, {25, .03}, {30, .03}, {33, .03}, {31, .14}, {34, .05}, {35, .15}}},
    {5, {{15, .05}, {20, .25}, {19, .25}, {22, .25}, {23, .22}, {16, .03}, {30, .04}, {33, .06}, {31, .05}, {35, .18}}},
    {6, {{15, .07}, {20, .16}, {19, .26}, {22, .07}, {23, .13}, {27, .04}, {30, .26}, {33, .23}, {35, .14}}},
    {7, {{15, .07}, {20, .16}, {19, .26}, {22, .07}, {23, .13}, {27, .04}, {30, .26}, {33, .23}, {35, .14}}},
    {8, {{15, .15}, {20, .23}, {19, .23}, {22, .23}, {23, .15}, {21, .18}, {30, .05}, {33, .07}, {31, .05}, {35, .03}}},
    {9, {{15, .18}, {20, .22}, {19, .22}, {22, .05}, {23, .10}, {21, .12}, {32, .05}, {30, .16}, {33, .16}, {31, .06}, {35, .06}}},
    {10, {{15, .18}, {20, .22}, {19, .22}, {22, .05}, {23, .10}, {21, .12}, {32, .05}, {30, .16}, {33, .16}, {31, .06}, {35, .06}}},
    {11, {{15, .16}, {20, .20}, {19, .20}, {22, .10}, {23, .10}, {21, .15}, {32, .06}, {30, .10}, {33, .20}, {31, .07}, {35, .04}}},
    {12, {{15, .33}, {20, .25}, {19, .15}, {21, .38}, {24, .03}, {30, .05}, {33, .05}, {31, .10}, {34, .03}}},
};
// Position -> its aptitude field, and the three bonus rows.
constexpr uint32_t kAptitudeField[13] = {13, 10, 11, 12, 6, 7, 8, 9, 5, 3, 4, 2, 1};
constexpr uint32_t kRegisteredBonus[13] = {7, 7, 8, 8, 8, 7, 7, 7, 7, 9, 9, 7, 7};
constexpr uint32_t kAptitudeHighBonus[13] = {5, 5, 4, 4, 4, 5, 5, 5, 5, 4, 4, 5, 5};
constexpr uint32_t kAptitudeLowBonus[13] = {3, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 3, 3};
// The seven-bit abilities the position weights read.
constexpr uint32_t kRatedFields[] = {15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 27, 28, 30, 31, 32, 33, 34, 35};

PlayerRecord MakePlayer(uint32_t id, uint32_t registered = 12) {
    PlayerRecord player;
    player.Reset();
    player.SetKey({0, id});
    player.SetPackedField(kFieldPosition, registered);
    return player;
}

void SetRatedAbilities(PlayerRecord& player, uint32_t value) {
    for (uint32_t field : kRatedFields) player.SetPackedField(field, value);
}

// trunc(sum + 0.5) of a double sum that lies well away from a rounding boundary, so single precision agrees.
uint32_t RoundedAwayFromBoundary(double sum) {
    const double shifted = sum + 0.5;
    const double fraction = shifted - std::floor(shifted);
    EXPECT_GT(fraction, 1e-3) << sum;
    EXPECT_LT(fraction, 1.0 - 1e-3) << sum;
    return static_cast<uint32_t>(shifted);
}

// ---- RatePlayer ----

TEST(RatePlayer, GoldenAllNinetyNineForwardAtLevelFourClampsTo109) {
    PlayerRecord player = MakePlayer(1, 9);
    SetRatedAbilities(player, 99);
    // Sum 74 x 1.38 = 102.12, base 102, +9 at the registered position = 111, +15 (0.14 x 111) = 126, clamped.
    EXPECT_EQ(RatePlayer(player, 9, 4), 109);
    EXPECT_EQ(RatePlayer(player, kRegisteredPosition, 4), 109);
}

// Every weight row: a player with all rated abilities at 65 (counted as 40) and one ability raised to 125 (100)
// rates at each position as the published weights give. Aptitudes 0 and a registered position of 15 keep
// bonuses out.
TEST(RatePlayer, EveryPositionWeighsItsPublishedFields) {
    for (const auto& [position, rows] : kPublishedWeights) {
        double baseSum = 0;
        for (const auto& row : rows) baseSum += 40 * row.second;
        PlayerRecord flat = MakePlayer(1, 15);
        SetRatedAbilities(flat, 65);
        EXPECT_EQ(RatePlayer(flat, position, kNormalCondition), std::max(40u, RoundedAwayFromBoundary(baseSum)))
            << "position " << position;
        for (uint32_t field : kRatedFields) {
            double sum = baseSum;
            for (const auto& row : rows) {
                if (row.first == field) sum += 60 * row.second;
            }
            PlayerRecord raised = flat;
            raised.SetPackedField(field, 125);
            EXPECT_EQ(RatePlayer(raised, position, kNormalCondition), std::max(40u, RoundedAwayFromBoundary(sum)))
                << "position " << position << " field " << field;
        }
    }
}

// Abilities below 25 count as they are, from 25 up as value - 25.
TEST(RatePlayer, AbilitiesCountFromTwentyFive) {
    const struct {
        uint32_t saving;
        uint32_t expected;
    } cases[] = {
        {24, 40},   // 1.04 x 24 = 24.96 -> 25, raised to 40
        {25, 40},   // 0
        {124, 103}, // 1.04 x 99 = 102.96 -> 103
        {125, 104}, // 104.0
        {127, 106}, // 1.04 x 102 = 106.08
    };
    for (const auto& c : cases) {
        PlayerRecord keeper = MakePlayer(1, 15);
        keeper.SetPackedField(17, c.saving);
        keeper.SetPackedField(28, c.saving);
        EXPECT_EQ(RatePlayer(keeper, 0, kNormalCondition), c.expected) << c.saving;
    }
    // Below 25 the value itself counts: 1.04 x 24 + 0.24 x 100 = 48.96 -> 49.
    PlayerRecord low = MakePlayer(1, 15);
    low.SetPackedField(17, 24);
    low.SetPackedField(28, 24);
    low.SetPackedField(31, 125);
    low.SetPackedField(34, 125);
    EXPECT_EQ(RatePlayer(low, 0, kNormalCondition), 49);
    // Exactly 25 counts as 0: 0.52 x 0 + 0.52 x 100 + 0.24 x 100 = 76.
    PlayerRecord edge = MakePlayer(1, 15);
    edge.SetPackedField(17, 25);
    edge.SetPackedField(28, 125);
    edge.SetPackedField(31, 125);
    edge.SetPackedField(34, 125);
    EXPECT_EQ(RatePlayer(edge, 0, kNormalCondition), 76);
}

// With all abilities at 65, at every position: registered position, aptitude 2 or 3, aptitude 1 and aptitude 0
// (the aptitude read through the position's own field) add their bonus; the first match wins.
TEST(RatePlayer, BonusOfRegisteredPositionOrAptitude) {
    for (uint32_t position = 0; position < 13; ++position) {
        double sum = 0;
        for (const auto& row : kPublishedWeights.at(position)) sum += 40 * row.second;
        const uint32_t base = RoundedAwayFromBoundary(sum);
        const struct {
            uint32_t registered;
            uint32_t aptitude;
            uint32_t bonus;
        } cases[] = {
            {position, 0, kRegisteredBonus[position]},
            {position, 1, kRegisteredBonus[position]},  // the registered position wins over the aptitude
            {15, 3, kAptitudeHighBonus[position]},
            {15, 2, kAptitudeHighBonus[position]},
            {15, 1, kAptitudeLowBonus[position]},
            {15, 0, 0},
        };
        for (const auto& c : cases) {
            PlayerRecord player = MakePlayer(1, c.registered);
            SetRatedAbilities(player, 65);
            player.SetPackedField(kAptitudeField[position], c.aptitude);
            EXPECT_EQ(RatePlayer(player, position, kNormalCondition), base + c.bonus)
                << "position " << position << " registered " << c.registered << " aptitude " << c.aptitude;
        }
        // Another position's aptitude field never counts here.
        PlayerRecord other = MakePlayer(1, 15);
        SetRatedAbilities(other, 65);
        other.SetPackedField(kAptitudeField[(position + 1) % 13], 3);
        EXPECT_EQ(RatePlayer(other, position, kNormalCondition), base) << "position " << position;
    }
}

TEST(RatePlayer, PositionThirteenReadsTheRegisteredPosition) {
    for (uint32_t registered = 0; registered < 13; ++registered) {
        PlayerRecord player = MakePlayer(1, registered);
        SetRatedAbilities(player, 90);
        player.SetPackedField(kAptitudeField[registered], 2);
        EXPECT_EQ(RatePlayer(player, kRegisteredPosition, 3), RatePlayer(player, registered, 3)) << registered;
    }
    // A registered position of 13-15, and any position from 14 up, matches no weights: the minimum 40.
    for (uint32_t registered : {13u, 14u, 15u}) {
        PlayerRecord player = MakePlayer(1, registered);
        SetRatedAbilities(player, 127);
        EXPECT_EQ(RatePlayer(player, kRegisteredPosition, 4), 40) << registered;
    }
    PlayerRecord star = MakePlayer(1, 9);
    SetRatedAbilities(star, 127);
    for (uint32_t position : {14u, 255u, 0xFFFFFFFFu}) EXPECT_EQ(RatePlayer(star, position, 4), 40) << position;
}

// A keeper rating 80 at his registered position (1.04 x 60 + 0.24 x 44 = 72.96 -> 73, +7).
TEST(RatePlayer, ConditionAddsItsTruncatedShare) {
    PlayerRecord keeper = MakePlayer(1, 0);
    keeper.SetPackedField(17, 85);
    keeper.SetPackedField(28, 85);
    keeper.SetPackedField(31, 69);
    keeper.SetPackedField(34, 69);
    const struct {
        int32_t condition;
        uint32_t expected;
    } cases[] = {
        {0, 69},  // -0.14 x 80 = -11.2 -> -11
        {1, 75},  // -5.6 truncates toward zero to -5
        {2, 80},
        {3, 85},  // +5.6 -> +5
        {4, 91},  // +11.2 -> +11
        {5, 80},
        {7, 80},
        {-1, 80},
        {INT32_MIN, 80},
    };
    for (const auto& c : cases) EXPECT_EQ(RatePlayer(keeper, 0, c.condition), c.expected) << c.condition;
}

TEST(RatePlayer, InvalidPlayerRatesSeventyEverywhere) {
    PlayerRecord invalid;
    invalid.Reset();  // key {0xFFFF, 0}
    SetRatedAbilities(invalid, 127);
    for (uint32_t position = 0; position <= 14; ++position) {
        for (int32_t condition = 0; condition <= 5; ++condition) EXPECT_EQ(RatePlayer(invalid, position, condition), 70);
    }
    for (uint32_t kind = 0; kind < 30; ++kind) EXPECT_EQ(GetPlayerAnalysisValue(invalid, kind), 70) << kind;
    for (uint32_t role = 0; role < 10; ++role) EXPECT_EQ(RateSetPieceTaker(invalid, role), 70) << role;
}

TEST(RatePlayer, ByIdLooksTheRecordUp) {
    GameData* data = CreateGameData();
    ASSERT_NE(data, nullptr);
    PlayerRecord keeper = MakePlayer(0x44, 0);
    keeper.SetPackedField(17, 85);
    keeper.SetPackedField(28, 85);
    keeper.SetPackedField(31, 69);
    keeper.SetPackedField(34, 69);
    data->InsertPlayer(keeper);
    EXPECT_EQ(RatePlayerById(*data, {0, 0x44}, kRegisteredPosition, kNormalCondition), 80);
    // An unknown key reads the fall-back record, the invalid player.
    EXPECT_EQ(RatePlayerById(*data, {0, 0x45}, kRegisteredPosition, kNormalCondition), 70);
    EXPECT_EQ(GradeAbilityPairById(*data, {0, 0x44}, 3), 80u);  // 2 x 85 + 85 = 255: 95 / 15 + 1 = 7.33 -> 8
    DestroyGameData(data);
    // Without a work database the work-database forms answer as for the invalid player.
    EXPECT_EQ(RatePlayerById({0, 0x44}, 0, kNormalCondition), 70);
    EXPECT_EQ(GradeAbilityPairById({0, 0x44}, 3), 10u);
    EXPECT_EQ(RateTeam(0x00010000, kTeamStrengthOverall, kRoundHalfUp), 70);
}

// ---- analysis values ----

struct AnalysisRow {
    uint32_t field;
    double weight;
    bool bonus;
};
const std::map<uint32_t, std::vector<AnalysisRow>> kPublishedAnalysis = {
    {0, {{21, 1.3, false}, {14, 0.5, false}, {15, 1.2, false}}},
    {1, {{21, 1.1, false}, {34, 0.9, false}, {24, 1.0, false}}},
    {2, {{31, 0.8, false}, {19, 1.1, false}, {23, 1.1, false}}},
    {3, {{15, 0.8, false}, {33, 1.2, false}}},
    {4, {{19, 0.7, false}, {30, 1.3, false}}},
    {5, {{22, 1.3, false}, {23, 0.7, false}, {20, 1.0, false}}},
    {6, {{23, 1.6, false}, {22, 0.4, false}}},
    {7, {{19, 1.1, false}, {30, 1.1, false}, {33, 0.8, false}}},
    {8, {{35, 1.3, false}, {14, 0.7, false}}},
    {9, {{16, 1.0, false}, {33, 0.8, false}, {25, 1.2, false}}},
    {10, {{25, 0.7, false}, {31, 1.3, false}}},
    {11, {{16, 1.5, false}, {30, 0.5, false}}},
    {12, {{24, 1.0, false}, {34, 1.0, false}, {31, 1.0, false}}},
    {13, {{23, 1.5, false}, {32, 0.5, false}, {60, 5.0, true}}},
    {14, {{30, 1.0, false}, {33, 1.0, false}}},
    {15, {{33, 1.0, false}, {17, 1.0, false}}},
    {16, {{34, 1.3, false}, {31, 0.7, false}, {17, 1.0, false}}},
    {17, {{14, 1.0, false}, {17, 1.0, false}}},
    {18, {{22, 1.5, false}, {19, 0.8, false}, {20, 0.7, false}}},
    {19, {{36, 1.0, false}, {14, 1.0, false}, {17, 1.0, false}}},
    {20, {{26, 1.3, false}, {27, 0.7, false}}},
    {21, {{26, 0.5, false}, {23, 1.5, false}, {27, 1.0, false}}},
    {22, {{26, 1.2, false}, {14, 0.8, false}}},
};

// Distinct ability values so that a wrong field or weight shows: field f holds 33 + 4 (f - 14), field 36 holds 5
// (scaled to 71) and skill flag 60 is set. Every kind's value then lies away from a rounding boundary.
PlayerRecord AnalysisPlayer() {
    PlayerRecord player = MakePlayer(7, 5);
    for (uint32_t field = 14; field <= 35; ++field) {
        if (field != 29) player.SetPackedField(field, 33 + 4 * (field - 14));
    }
    player.SetPackedField(36, 5);
    player.SetPackedField(60, 1);
    return player;
}

uint32_t AnalysisFieldValue(const PlayerRecord& player, uint32_t field) {
    uint32_t value = 0;
    player.GetPackedField(field, value);
    return field == 36 ? 14 * value + 1 : value;
}

TEST(PlayerAnalysis, EveryKindIsTheWeightedMeanOfItsPublishedRows) {
    const PlayerRecord player = AnalysisPlayer();
    for (const auto& [kind, rows] : kPublishedAnalysis) {
        double sum = 0;
        uint32_t ordinary = 0;
        for (const AnalysisRow& row : rows) {
            const double value = AnalysisFieldValue(player, row.field);
            sum += (row.bonus ? 2 : 1) * row.weight * value;
            if (!row.bonus) ++ordinary;
        }
        double x = sum / ordinary + 0.5;
        if (kind == 18) {
            const double lift = x <= 40 ? 0 : x >= 70 ? 1 : (x - 40) / 30;
            x *= 1 + 0.4 * lift;
        }
        const double fraction = x - std::floor(x);
        ASSERT_TRUE(fraction > 1e-3 && fraction < 1 - 1e-3) << "kind " << kind << " sits on a boundary: " << x;
        const uint32_t expected = std::clamp(static_cast<uint32_t>(x), 40u, 99u);
        EXPECT_EQ(GetPlayerAnalysisValue(player, kind), expected) << "kind " << kind;
    }
}

TEST(PlayerAnalysis, EdgeCases) {
    PlayerRecord player = MakePlayer(7, 5);
    // Kinds without rows: 0.5 truncated, clamped to 40.
    for (uint32_t kind : {23u, 24u, 100u, 0xFFFFFFFFu}) EXPECT_EQ(GetPlayerAnalysisValue(player, kind), 40) << kind;

    // Kind 13: (1.5 x 60 + 0.5 x 60) / 2 = 60.5 -> 60; skill flag 60 adds 2 x 5.0 / 2 = 5.
    player.SetPackedField(23, 60);
    player.SetPackedField(32, 60);
    EXPECT_EQ(GetPlayerAnalysisValue(player, 13), 60);
    player.SetPackedField(60, 1);
    EXPECT_EQ(GetPlayerAnalysisValue(player, 13), 65);

    // Kind 18 lifts: a mean of 40 stays (40.5 -> f 0.0167 -> 40.8); 55 -> 55.5 x (1 + 0.4 x 0.5167) = 66.97;
    // 70 and more is multiplied by 1.4 (70.5 x 1.4 = 98.7), 75 clamps to 99.
    const struct {
        uint32_t mean;
        uint32_t expected;
    } lifts[] = {{30, 40}, {40, 40}, {55, 66}, {70, 98}, {75, 99}, {127, 99}};
    for (const auto& c : lifts) {
        PlayerRecord passer = MakePlayer(7, 5);
        passer.SetPackedField(22, c.mean);
        passer.SetPackedField(19, c.mean);
        passer.SetPackedField(20, c.mean);
        EXPECT_EQ(GetPlayerAnalysisValue(passer, 18), c.expected) << c.mean;
    }

    // Field 36 is scaled 14 v + 1: kind 19 with 36 = 7 and 14 = 17 = 99 gives 99.
    PlayerRecord keeper = MakePlayer(7, 0);
    keeper.SetPackedField(36, 7);
    keeper.SetPackedField(14, 99);
    keeper.SetPackedField(17, 99);
    EXPECT_EQ(GetPlayerAnalysisValue(keeper, 19), 99);
    keeper.SetPackedField(36, 0);  // (1 + 99 + 99) / 3 = 66.33
    EXPECT_EQ(GetPlayerAnalysisValue(keeper, 19), 66);
}

// ---- set-piece takers ----

TEST(SetPieceTaker, RolesMapToTheirAnalysisKindOrTheOverallRating) {
    const PlayerRecord player = AnalysisPlayer();
    const uint32_t kinds[8] = {13, 20, 20, 21, 21, 22, 0, 12};
    for (uint32_t role = 0; role < 8; ++role) {
        const uint8_t expected = role == 6 ? RatePlayer(player, kRegisteredPosition, kNormalCondition)
                                           : GetPlayerAnalysisValue(player, kinds[role]);
        EXPECT_EQ(RateSetPieceTaker(player, role), std::max<uint8_t>(expected, 40)) << role;
    }
    EXPECT_NE(GetPlayerAnalysisValue(player, 20), GetPlayerAnalysisValue(player, 21));  // the kinds are told apart
    EXPECT_EQ(RateSetPieceTaker(player, 8), 70);
    EXPECT_EQ(RateSetPieceTaker(player, 0xFFFFFFFFu), 70);

    // Role 6 ignores condition: a keeper at condition level 0 still rates at level 2.
    PlayerRecord keeper = MakePlayer(1, 0);
    keeper.SetPackedField(17, 85);
    keeper.SetPackedField(28, 85);
    keeper.SetPackedField(31, 69);
    keeper.SetPackedField(34, 69);
    keeper.SetPackedField(kFieldCondition, 0);
    EXPECT_EQ(RateSetPieceTaker(keeper, 6), 80);
    // A weak taker gets the floor 40.
    EXPECT_EQ(RateSetPieceTaker(MakePlayer(1, 12), 5), 40);
}

// ---- captaincy, 8-bit arithmetic ----

TEST(Captaincy, EightBitScoreOfAgeLeadershipClassAndTeamwork) {
    const struct {
        uint32_t age, leadership, starClass, teamwork, mental, position;
        uint32_t expected;
        const char* why;
    } cases[] = {
        {30, 0, 2, 60, 70, 5, 46, "(8 + 60 + 70) / 3"},
        {30, 0, 2, 60, 70, 0, 49, "a goalkeeper gets 3 more"},
        {45, 1, 3, 20, 20, 5, 76, "age 45 counts 40: 1200 mod 256 = 176, +12 +40 = 228"},
        {45, 1, 3, 20, 20, 0, 79, "the same goalkeeper"},
        {15, 1, 7, 0, 0, 5, 80, "below 20 the age is 246 (-10): 7380 mod 256 = 212, +28 = 240"},
        {20, 1, 0, 0, 0, 5, 40, "600 mod 256 = 88 -> 29, raised to 40"},
        {30, 1, 2, 60, 70, 5, 40, "900 mod 256 = 132, +8 +60 +70 wraps to 14 -> 4, raised to 40"},
        {30, 0, 7, 127, 127, 0, 40, "28 + 254 wraps to 26 -> 8 (+3), raised to 40"},
        {63, 0, 7, 127, 100, 5, 85, "28 + 227 = 255 -> 85"},
    };
    for (const auto& c : cases) {
        PlayerRecord player = MakePlayer(3, c.position);
        player.SetPackedField(kFieldAge, c.age);
        player.SetPackedField(61, c.leadership);
        player.SetPackedField(44, c.starClass);
        player.SetPackedField(18, c.teamwork);
        player.SetPackedField(14, c.mental);
        EXPECT_EQ(RateCaptaincy(player, 99), c.expected) << c.why;
    }
}

// ---- ability grades ----

TEST(AbilityPair, CategoriesReadTheirPairs) {
    PlayerRecord outfield = MakePlayer(5, 4);
    outfield.SetPackedField(SHORT_PASS, 70);
    outfield.SetPackedField(LONG_PASS, 90);
    outfield.SetPackedField(SHOT, 50);
    outfield.SetPackedField(BODY_BALANCE, 10);
    outfield.SetPackedField(JUMP, 100);
    outfield.SetPackedField(DEFENSE_DECISION, 40);
    outfield.SetPackedField(INTERCEPT, 80);
    outfield.SetPackedField(GK_DECISION, 99);
    outfield.SetPackedField(SAVING, 98);
    outfield.SetPackedField(SPEED, 60);
    outfield.SetPackedField(AGILITY, 61);
    outfield.SetPackedField(TRAP, 33);
    outfield.SetPackedField(DRIBBLE, 34);
    const uint32_t expected[7] = {
        2 * 90 + 70,   // the better of the pair counts double
        3 * 50,        // shot in both slots
        2 * 10 + 100,  // the first counts double, not the better
        2 * 80 + 40,   // an outfield player's defence pair
        2 * 61 + 60,
        2 * 34 + 33,
        0,  // no such category
    };
    for (uint32_t category = 0; category < 7; ++category) {
        EXPECT_EQ(RateAbilityPair(outfield, category), expected[category]) << category;
    }
    EXPECT_EQ(RateAbilityPair(outfield, 0xFFFFFFFFu), 0u);

    PlayerRecord keeper = outfield;
    keeper.SetPackedField(kFieldPosition, 0);
    EXPECT_EQ(RateAbilityPair(keeper, 3), 2u * 99 + 98);  // the goalkeeping pair
    EXPECT_EQ(RateAbilityPair(keeper, 2), 2u * 10 + 100);

    PlayerRecord invalid;
    invalid.Reset();
    EXPECT_EQ(RateAbilityPair(invalid, 0), 70u);
    EXPECT_EQ(GradeAbilityPair(invalid, 0), 10u);
}

TEST(AbilityPair, GradesStepEveryFifteenPoints) {
    // Category 2 scores 2 x body balance + jump, so any score 0-381 can be made.
    const struct {
        uint32_t score;
        uint32_t grade;
    } cases[] = {
        {0, 10}, {159, 10}, {160, 10}, {161, 20}, {175, 20}, {176, 30}, {190, 30}, {191, 40},
        {250, 70}, {251, 80}, {265, 80}, {266, 90}, {280, 90}, {381, 90},
    };
    for (const auto& c : cases) {
        PlayerRecord player = MakePlayer(5, 4);
        const uint32_t first = std::min(c.score / 2, 127u);
        player.SetPackedField(BODY_BALANCE, first);
        player.SetPackedField(JUMP, c.score - 2 * first);
        ASSERT_EQ(RateAbilityPair(player, 2), c.score);
        EXPECT_EQ(GradeAbilityPair(player, 2), c.grade) << c.score;
    }
    // Category 0 with short pass 70 and long pass 90: 250, grade 70.
    PlayerRecord passer = MakePlayer(5, 4);
    passer.SetPackedField(SHORT_PASS, 70);
    passer.SetPackedField(LONG_PASS, 90);
    EXPECT_EQ(GradeAbilityPair(passer, 0), 70u);
}

// ---- team strength ----

class TeamStrengthTest : public testing::FreshGameData {
protected:
    // A keeper rating `rating` at his registered position: trunc(1.04 v + 0.24 u + 0.5) + 7, with v counted in
    // fields 17 and 28 and u in fields 31 and 34, chosen away from a rounding boundary.
    static PlayerRecord Keeper(uint32_t id, uint32_t rating) {
        PlayerRecord keeper = MakePlayer(id, 0);
        const double base = rating - 7.0;
        for (uint32_t v = 0; v <= 102; ++v) {
            for (uint32_t u = 0; u <= 102; ++u) {
                const double sum = 1.04 * v + 0.24 * u + 0.5;
                if (sum < base + 0.05 || sum > base + 0.95) continue;
                keeper.SetPackedField(17, v + 25);
                keeper.SetPackedField(28, v + 25);
                keeper.SetPackedField(31, u + 25);
                keeper.SetPackedField(34, u + 25);
                EXPECT_EQ(RatePlayer(keeper, kRegisteredPosition, kNormalCondition), rating);
                return keeper;
            }
        }
        ADD_FAILURE() << "no keeper rates " << rating;
        return keeper;
    }
    // A player of category-2 grade g: 2 x body balance + jump = 160 + 15 (g - 1).
    static PlayerRecord Graded(uint32_t id, uint32_t grade) {
        PlayerRecord player = MakePlayer(id, 5);
        const uint32_t score = grade <= 1 ? 0 : 160 + 15 * (grade - 1);
        player.SetPackedField(BODY_BALANCE, std::min(score / 2, 127u));
        player.SetPackedField(JUMP, score - 2 * std::min(score / 2, 127u));
        EXPECT_EQ(GradeAbilityPair(player, 2), 10 * std::max(grade, 1u));
        return player;
    }
    // A team of these players, in this order.
    uint32_t AddTeam(uint16_t teamId, const std::vector<PlayerRecord>& members) {
        const uint32_t key = TeamKey{0, teamId}.ToWord();
        TeamRecord* team = data_->AddTeam(key);
        EXPECT_NE(team, nullptr);
        for (uint32_t i = 0; i < members.size(); ++i) {
            data_->InsertPlayer(members[i]);
            team->SetMember(i, members[i].GetKey());
        }
        team->SetMemberCount(static_cast<uint32_t>(members.size()));
        return key;
    }
};

TEST_F(TeamStrengthTest, OverallIsTheMeanOfTheSixteenBest) {
    std::vector<PlayerRecord> sixteen, thirtyTwo, eight, mixed;
    for (uint32_t i = 0; i < 16; ++i) sixteen.push_back(Keeper(100 + i, 80));
    thirtyTwo = sixteen;
    for (uint32_t i = 0; i < 16; ++i) thirtyTwo.push_back(Keeper(200 + i, 50));
    for (uint32_t i = 0; i < 8; ++i) eight.push_back(Keeper(300 + i, 80));
    // Twenty members rating 60, 61, ..., 79 in shuffled order: the best sixteen are 64-79, sum 1144, mean 71.5.
    for (uint32_t i = 0; i < 20; ++i) mixed.push_back(Keeper(400 + i, 60 + (i * 7) % 20));
    const struct {
        const std::vector<PlayerRecord>& members;
        uint32_t expected;
    } cases[] = {{sixteen, 80}, {thirtyTwo, 80}, {eight, 40}, {mixed, 71}};
    uint16_t teamId = 1;
    for (const auto& c : cases) {
        const uint32_t key = AddTeam(teamId++, c.members);
        EXPECT_EQ(RateTeam(*data_, key, kTeamStrengthOverall, kRoundHalfUp), c.expected) << c.members.size();
    }
    EXPECT_EQ(RateTeam(*data_, AddTeam(teamId++, {}), kTeamStrengthOverall, kRoundHalfUp), 40);
    EXPECT_EQ(RateTeam(*data_, kInvalidTeamKeyWord, kTeamStrengthOverall, kRoundHalfUp), 70);
    EXPECT_EQ(RateTeam(*data_, kInvalidTeamKeyWord, 0, kRoundHalfUp), 70);
}

TEST_F(TeamStrengthTest, CategoryStrengthRoundsTheMeanGrade) {
    // Sixteen grades summing to 72 (eight 5s, eight 4s): mean 4.5.
    std::vector<PlayerRecord> halves;
    for (uint32_t i = 0; i < 16; ++i) halves.push_back(Graded(500 + i, i < 8 ? 5 : 4));
    // Sixteen grades summing to 65: mean 4.0625.
    std::vector<PlayerRecord> little;
    for (uint32_t i = 0; i < 16; ++i) little.push_back(Graded(600 + i, i == 0 ? 5 : 4));
    const uint32_t halvesKey = AddTeam(10, halves);
    const uint32_t littleKey = AddTeam(11, little);
    const struct {
        uint32_t key;
        uint32_t rounding;
        uint32_t expected;
    } cases[] = {
        {halvesKey, kRoundHalfUp, 50}, {halvesKey, kRoundUp, 50}, {halvesKey, kRoundDown, 40}, {halvesKey, 9, 50},
        {littleKey, kRoundHalfUp, 40}, {littleKey, kRoundUp, 50}, {littleKey, kRoundDown, 40},
    };
    for (const auto& c : cases) EXPECT_EQ(RateTeam(*data_, c.key, 2, c.rounding), c.expected) << c.rounding;

    // Top and bottom: all nine grades, none (an empty team), and kinds above 6 (every member grades 1).
    std::vector<PlayerRecord> stars;
    for (uint32_t i = 0; i < 16; ++i) stars.push_back(Graded(700 + i, 9));
    const uint32_t starsKey = AddTeam(12, stars);
    EXPECT_EQ(RateTeam(*data_, starsKey, 2, kRoundUp), 90);
    EXPECT_EQ(RateTeam(*data_, AddTeam(13, {}), 2, kRoundUp), 10);
    EXPECT_EQ(RateTeam(*data_, starsKey, 7, kRoundUp), 10);
    EXPECT_EQ(RateTeam(*data_, starsKey, 200, kRoundHalfUp), 10);
}

// The member count is a 7-bit field: a damaged record claiming 127 members still averages its 32 slots.
TEST_F(TeamStrengthTest, MemberCountBeyondThirtyTwoReadsOnlyTheThirtyTwoSlots) {
    std::vector<PlayerRecord> members;
    for (uint32_t i = 0; i < 32; ++i) members.push_back(Keeper(800 + i, i < 16 ? 90 : 70));
    const uint32_t key = AddTeam(20, members);
    EXPECT_EQ(RateTeam(*data_, key, kTeamStrengthOverall, kRoundHalfUp), 90);
    data_->FindTeam(key)->SetMemberCount(127);
    EXPECT_EQ(RateTeam(*data_, key, kTeamStrengthOverall, kRoundHalfUp), 90);
    EXPECT_EQ(RateTeam(*data_, key, 4, kRoundHalfUp), 10);  // keepers without speed or agility
}

TEST(CompareDescending, SignOfRightMinusLeftWithoutOverflow) {
    const struct {
        int32_t left, right, sign;
    } cases[] = {
        {1, 2, 1}, {2, 1, -1}, {5, 5, 0}, {INT32_MIN, INT32_MAX, 1}, {INT32_MAX, INT32_MIN, -1}, {-3, -3, 0},
    };
    for (const auto& c : cases) {
        const int32_t result = CompareDescending(c.left, c.right);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left << " " << c.right;
    }
}

}  // namespace
}  // namespace tmpdb
