// Career growth, fatigue, boosts, career counters, the hero's training time, career events and money units.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "gamedb/ops/CareerGrowth.h"
#include "gamedb/ops/PlayerFields.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kPlayerCareerMode = 15;  // kind 13
constexpr uint32_t kFieldStamina = 35;
constexpr uint32_t kFieldBoostMirror = 18;

class CareerGrowthTest : public CompetitionFixture {
protected:
    PlayerRecord& Player(const PlayerKey& key) { return *Data().FindPlayer(key.first, key.id); }
    static uint32_t Field(const PlayerRecord& player, uint32_t field) {
        uint32_t value = 0;
        player.GetPackedField(field, value);
        return value;
    }
    // A career entry for the player, with the boost and every training item at progress.
    CareerPlayerEntry& AddCareerEntry(uint32_t index, const PlayerKey& key, uint8_t boost, uint16_t progress = 0) {
        CareerPlayerEntry& entry = Data().entries184.entries[index];
        SetCareerEntryKey(entry, key);
        SetBoostValue(entry, boost);
        for (uint32_t item = 0; item < kTrainingItemCount; ++item) SetTrainingProgress(entry, item, progress);
        return entry;
    }
};

TEST_F(CareerGrowthTest, FieldTablesMapPositionsAndNameFields) {
    const uint32_t fields[kPositionCount] = {13, 10, 11, 12, 6, 7, 8, 9, 5, 3, 4, 2, 1};
    for (uint32_t position = 0; position < kPositionCount; ++position) {
        EXPECT_EQ(PositionToAptitudeField(position), fields[position]) << position;
        EXPECT_EQ(AptitudeFieldToPosition(fields[position]), position) << position;
    }
    EXPECT_EQ(PositionToAptitudeField(13), 87u);
    EXPECT_EQ(AptitudeFieldToPosition(0), 13u);
    EXPECT_EQ(AptitudeFieldToPosition(14), 13u);

    // Abilities 14-17, 19-35 and 42 grow; 18 (mirrored from the boost) and everything else do not.
    uint32_t growing = 0;
    for (uint32_t field = 0; field < 100; ++field) growing += IsGrowthAbilityField(field) ? 1 : 0;
    EXPECT_EQ(growing, 22u);
    EXPECT_TRUE(IsGrowthAbilityField(14));
    EXPECT_TRUE(IsGrowthAbilityField(29));
    EXPECT_TRUE(IsGrowthAbilityField(42));
    EXPECT_FALSE(IsGrowthAbilityField(18));
    EXPECT_FALSE(IsGrowthAbilityField(36));

    EXPECT_EQ(GetAbilityFieldTextId(0), 2228234u);
    EXPECT_EQ(GetAbilityFieldTextId(1), 6619168u);
    EXPECT_EQ(GetAbilityFieldTextId(14), 2359344u);
    for (const uint32_t shared : {79u, 80u, 81u, 82u, 44u, 47u, 43u, 46u, 83u, 85u, 87u}) {
        EXPECT_EQ(GetAbilityFieldTextId(shared), 3342397u) << shared;
    }
    EXPECT_EQ(GetAbilityFieldTextId(51), 0u);  // not in the table
    EXPECT_EQ(GetAbilityFieldTextId(86), 0u);
}

TEST_F(CareerGrowthTest, AbilityFieldsOfAPlayer) {
    PlayerRecord outfield = Player(Build().AddPlayer(1, 9));
    PlayerRecord keeper = Player(Build().AddPlayer(2, 0));
    const struct {
        uint32_t field;
        bool outfield;
        bool keeper;
    } cases[] = {{13, false, false}, {14, true, true}, {17, false, true}, {28, false, true},
                 {29, false, false}, {35, true, true}, {36, false, false}, {20, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsAbilityFieldForPlayer(outfield, c.field), c.outfield) << c.field;
        EXPECT_EQ(IsAbilityFieldForPlayer(keeper, c.field), c.keeper) << c.field;
    }
}

TEST_F(CareerGrowthTest, GrowthRateFollowsTheCurveSegments) {
    PlayerRecord& player = Player(Build().AddPlayer(1, 9));
    player.SetPackedField(kFieldGrowthType, 3);
    player.SetPackedField(79, 23);
    player.SetPackedField(80, 28);
    player.SetPackedField(81, 32);
    EXPECT_EQ(GetGrowthRate(player, 20), 937);    // 15000 / 8 = 1875, halved
    EXPECT_EQ(GetGrowthRate(player, 25), -1000);  // (10000 - 15000) / 5
    EXPECT_EQ(GetGrowthRate(player, 28), -500);   // (8000 - 10000) / 4
    EXPECT_EQ(GetGrowthRate(player, 32), -500);
    EXPECT_EQ(GetGrowthRate(player, 36), -1000);  // -(8000 / 8)

    player.SetPackedField(81, 0);  // reads as 35
    EXPECT_EQ(GetGrowthRate(player, 36), -1600);  // -(8000 / 5)
    player.SetPackedField(79, 12);  // a divisor below 1 is raised to 1
    EXPECT_EQ(GetGrowthRate(player, 10), 7500);
    player.SetPackedField(kFieldGrowthType, 7);  // no curve
    EXPECT_EQ(GetGrowthRate(player, 10), 0);
}

TEST_F(CareerGrowthTest, GrowthStagesByCurveType) {
    const struct {
        uint32_t type, age1, age2, age3, age;
        uint32_t expected;
    } cases[] = {
        {3, 23, 28, 32, 20, 4},  // three years before the peak
        {3, 23, 28, 32, 22, 1},  // an early peak close by
        {0, 27, 30, 32, 26, 2},  // a late peak close by, second age near
        {0, 27, 35, 36, 26, 3},  // a late peak close by, second age far
        {0, 25, 33, 34, 26, 6},  // past the first age, second age more than 2 away
        {5, 20, 24, 33, 31, 5},  // past the second age, third age 2 away
        {1, 20, 30, 32, 30, 7},  // at the peak
        {1, 20, 30, 32, 37, 8},  // past the peak and 36 or older
        {6, 30, 31, 35, 26, 4},
    };
    uint32_t nextId = 100;
    for (const auto& c : cases) {
        const PlayerKey key = Build().AddPlayer(nextId++, 9);
        PlayerRecord& player = Player(key);
        player.SetPackedField(kFieldGrowthType, c.type);
        player.SetPackedField(79, c.age1);
        player.SetPackedField(80, c.age2);
        player.SetPackedField(81, c.age3);
        player.SetPackedField(kFieldAge, c.age);
        EXPECT_EQ(GetGrowthStage(Data(), key), c.expected) << c.type << " at " << c.age;
    }
    // A player on loan does not grow.
    const PlayerKey loaned = Build().AddPlayer(999, 9);
    PlayerRecord& player = Player(loaned);
    player.SetPackedField(kFieldGrowthType, 3);
    player.SetPackedField(79, 23);
    player.SetPackedField(kFieldAge, 20);
    player.links[0].retired = 1;
    EXPECT_EQ(GetGrowthStage(Data(), loaned), 0u);
}

TEST_F(CareerGrowthTest, MatchFatigueByMinutesAndStamina) {
    Build().AddCompetition(17, 9, 1);  // a league
    Build().AddCompetition(26, 18, 2);
    const uint16_t league = Listed(0, 17, Club(1), Club(2));
    const uint16_t cup = Listed(0, 26, Club(1), Club(2));
    const struct {
        uint32_t stamina, condition;
        int32_t minutes;
        uint16_t fixture;
        uint32_t expected;
    } cases[] = {
        {80, 100, 90, kNoId16, 50},  // 90 - 40
        {80, 100, 90, cup, 50},
        {80, 100, 39, kNoId16, 100},  // below half the stamina: no change
        {80, 100, 40, kNoId16, 100},
        {80, 20, 90, kNoId16, 0},    // never below 0
        {80, 100, 10, league, 64},   // a league match costs 100 - 64 whatever the minutes
        {0, 100, 10, kNoId16, 90},
    };
    for (const auto& c : cases) {
        PlayerRecord player = Player(Build().AddPlayer(7, 9));
        player.SetPackedField(kFieldStamina, c.stamina);
        player.SetPackedField(kFieldMatchFitness, c.condition);
        ApplyMatchFatigue(Data(), player, c.minutes, c.fixture);
        EXPECT_EQ(Field(player, kFieldMatchFitness), c.expected) << c.stamina << "/" << c.minutes;
    }
}

TEST_F(CareerGrowthTest, CareerBoostForTheHeroAndTheUsersClubPlayers) {
    SetGameMode(kPlayerCareerMode);
    const PlayerKey hero = Build().AddPlayer(1, 9);
    const PlayerKey other = Build().AddPlayer(2, 9);
    Build().Mode().careerHeroKey = hero;
    CareerPlayerEntry& heroEntry = AddCareerEntry(3, hero, 97);
    CareerPlayerEntry& otherEntry = AddCareerEntry(4, other, 60);

    RaiseCareerBoost(Data(), Player(hero), 44);  // not more than 44 minutes
    EXPECT_EQ(GetBoostValue(heroEntry), 97);
    RaiseCareerBoost(Data(), Player(hero), 45);
    EXPECT_EQ(GetBoostValue(heroEntry), 99);  // 97 + 5 kept at 99
    EXPECT_EQ(Field(Player(hero), kFieldBoostMirror), 99u);
    RaiseCareerBoost(Data(), Player(other), 90);
    EXPECT_EQ(GetBoostValue(otherEntry), 60);

    SetGameMode(kClubCareerMode);
    Build().AddTeam(Club(3001));
    Build().SetUserTeam(Club(3001), 0).AddMember(Club(3001), other);
    SetBoostValue(otherEntry, 30);
    RaiseCareerBoost(Data(), Player(other), 90);
    EXPECT_EQ(GetBoostValue(otherEntry), 40);  // 35 raised to the floor
    RaiseCareerBoost(Data(), Player(hero), 90);  // not the user's club player here
    EXPECT_EQ(GetBoostValue(heroEntry), 99);

    SetGameMode(kLeagueMode);
    RaiseCareerBoost(Data(), Player(other), 90);
    EXPECT_EQ(GetBoostValue(otherEntry), 40);

    // A player without a career entry is left alone.
    SetGameMode(kPlayerCareerMode);
    SetCareerEntryKey(heroEntry, kInvalidPlayerKey);
    RaiseCareerBoost(Data(), Player(hero), 90);
    EXPECT_EQ(Field(Player(hero), kFieldBoostMirror), 99u);
}

TEST_F(CareerGrowthTest, CareerCountersMoveWithinTheirRanges) {
    PlayerRecord player = Player(Build().AddPlayer(1, 9));
    AdjustCareerCounterA(player, false, kNoId16);
    EXPECT_EQ(GetCareerCounterA(player), 0u);
    SetCareerCounterA(player, 2999);
    AdjustCareerCounterA(player, true, kNoId16);
    EXPECT_EQ(GetCareerCounterA(player), 3000u);
    AdjustCareerCounterA(player, true, kNoId16);
    EXPECT_EQ(GetCareerCounterA(player), 3000u);
    AdjustCareerCounterA(player, false, kNoId16);
    EXPECT_EQ(GetCareerCounterA(player), 2997u);
    EXPECT_EQ(GetCareerCounterB(player), 0u);  // the other counter's bits untouched
}

TEST_F(CareerGrowthTest, CounterBFollowsTheSquadStatus) {
    Build().AddCompetition(17, 9, 1).ruleA = 18;
    Build().AddTeam(Club(1));
    Build().AddTeam(Club(2));
    const PlayerKey bench = Build().AddPlayer(11, 9);
    const PlayerKey out = Build().AddPlayer(12, 9);
    Build().AddMember(Club(1), bench).AddMember(Club(1), out);
    Build().SetMemberOrder(Club(1), {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0});
    Data().FindTeam(Club(1).ToWord())->WriteWord(kTeamMemberOrderOffset + 4 * 18, 1);
    const uint16_t fixture = Listed(0, 17, Club(1), Club(2));

    const struct {
        PlayerKey key;
        bool played;
        uint32_t start, expected;
    } cases[] = {
        {bench, true, 100, 130}, {bench, false, 100, 100},  // a substitute who did not come on
        {out, false, 100, 75},   {out, false, 10, 0},       {out, true, 9990, 10000},
    };
    for (const auto& c : cases) {
        PlayerRecord& player = Player(c.key);
        SetCareerCounterB(player, c.start);
        AdjustCareerCounterB(Data(), player, c.played, fixture);
        EXPECT_EQ(GetCareerCounterB(player), c.expected) << c.key.id << " " << c.start;
    }
    // A player on loan keeps his counter.
    PlayerRecord& loaned = Player(out);
    SetPlayerTeamPair(loaned, 0, Club(2));
    SetCareerCounterB(loaned, 500);
    AdjustCareerCounterB(Data(), loaned, true, fixture);
    EXPECT_EQ(GetCareerCounterB(loaned), 500u);
}

TEST_F(CareerGrowthTest, HeroTrainingDays) {
    const PlayerKey hero = Build().AddPlayer(1, 0);  // a goalkeeper: aptitude for position 0 only
    EXPECT_EQ(GetHeroTrainingDays(Data(), 59), 60);  // no career entry yet
    Build().Mode().careerHeroKey = hero;
    EXPECT_EQ(GetHeroTrainingDays(Data(), 59), 60);
    CareerPlayerEntry& entry = AddCareerEntry(0, hero, 50, 500);
    ModeValues& mode = Build().Mode();

    // Position items: field 10 trains position 1, which a goalkeeper reaches with affinity 10: gain 2 x level.
    mode.positionTrainingLevel = 2;
    EXPECT_EQ(GetHeroTrainingDays(Data(), 10), 125);  // 500 / 4
    mode.positionTrainingLevel = 0;
    EXPECT_EQ(GetHeroTrainingDays(Data(), 10), 1000);
    Player(hero).SetPackedField(PositionFieldIdOf(7), 1);  // also plays 7: affinity 5 more
    mode.positionTrainingLevel = 3;
    EXPECT_EQ(GetHeroTrainingDays(Data(), 10), 500 / 7);  // trunc(25 / 10 x 3) = 7

    const struct {
        int32_t item;
        int8_t level;
        uint16_t progress;
        int32_t expected;
    } cases[] = {
        {59, 3, 900, 25},    // group 0, gain 4
        {59, 3, 998, 1},     // what is left fits in one session
        {59, 0, 900, 1000},  // no training level: the group's fallback
        {63, 6, 0, 40},      // group 2, gain 25
        {60, 1, 990, 3},     // group 1, gain 3
        {60, 1, 998, 1},
        {61, 2, 500, 0},     // no group: no gain
        {61, 0, 500, 0},
        {59, 3, 1000, 0},    // complete
        {59, 3, 1200, 0},    // beyond complete (a save may hold it): still nothing left
        {10, 3, 1200, 0},
        {87, 3, 500, 0},     // item 87 reads item 0, which has no group
    };
    for (const auto& c : cases) {
        mode.skillTrainingLevel = c.level;
        const uint32_t stored = static_cast<uint32_t>(c.item) < kTrainingItemCount ? static_cast<uint32_t>(c.item) : 0;
        SetTrainingProgress(entry, stored, c.progress);
        EXPECT_EQ(GetHeroTrainingDays(Data(), c.item), c.expected) << c.item << " level " << int(c.level) << " at "
                                                                   << c.progress;
    }
}

TEST_F(CareerGrowthTest, CareerEventsKeepCountersMaximaAndFlags) {
    CareerEventRecord record{};
    RecordCareerEvent(record, 0, 9);
    RecordCareerEvent(record, 2, 9);  // kinds 0 and 2 share a counter
    EXPECT_EQ(record.values[0], 2);
    EXPECT_EQ(record.values[2], 0);
    for (const int32_t kind : {1, 10, 11, 29, 31, 32, 33}) {
        RecordCareerEvent(record, kind, 0);
        RecordCareerEvent(record, kind, 0);
        EXPECT_EQ(record.values[kind], 2) << kind;
    }
    const struct {
        int32_t kind, stored, value, expected;
    } cases[] = {
        {3, 1, 2, 3}, {3, 2, 1, 3}, {3, 2, 2, 2}, {3, 0, 1, 1},  // both halves seen: 3
        {6, 5, 3, 5}, {26, 5, 8, 8}, {30, -1, -3, -1},           // maxima
        {9, 2, 1, 2}, {9, 1, 2, 2}, {9, 2, 0, 0},                // 2 is not lowered to 1
        {22, 7, 4, 4},
        {23, 1, 2, 3}, {23, 2, 1, 1},
        {12, 0, 5, 1}, {21, 0, 0, 1},                            // flags
        {5, 4, 9, 4}, {34, 0, 0, 0}, {-1, 0, 0, 0},               // other kinds change nothing
    };
    for (const auto& c : cases) {
        CareerEventRecord one{};
        if (c.kind >= 0 && c.kind < static_cast<int32_t>(kCareerEventKindCount)) one.values[c.kind] = c.stored;
        const CareerEventRecord& returned = RecordCareerEvent(one, c.kind, c.value);
        EXPECT_EQ(&returned, &one);
        if (c.kind >= 0 && c.kind < static_cast<int32_t>(kCareerEventKindCount)) {
            EXPECT_EQ(one.values[c.kind], c.expected) << c.kind << ": " << c.stored << " with " << c.value;
        }
    }
    // Without a work database there is no record to change.
    EXPECT_EQ(RecordCareerEvent(1, 0), nullptr);
}

TEST_F(CareerGrowthTest, MoneyUnits) {
    ModeValues& mode = Build().Mode();
    const struct {
        int32_t unit;
        int32_t amount;
        int64_t shown;
        int64_t typed;
        int32_t back;
    } cases[] = {
        {0, 3, 30000, 30000, 3},   {1, 4, 300, 374, 4},  // 374 / 75 truncates
        {2, -7, -700, -750, -7},   {3, 2, 130, 129, 1},
        {4, 99999999, 19999999800LL, 19999999800LL, 99999999},
        {7, 5, 5, 500, 0},  // unknown unit: shown as is, read back as 0
        {-1, 5, 5, 500, 0},
    };
    for (const auto& c : cases) {
        mode.moneyUnit = c.unit;
        EXPECT_EQ(ToDisplayMoney(Data(), c.amount), c.shown) << c.unit;
        EXPECT_EQ(FromDisplayMoney(Data(), c.typed), c.back) << c.unit;
    }
    // A typed amount beyond the int32 range is kept at its end instead of wrapping.
    mode.moneyUnit = 2;
    EXPECT_EQ(FromDisplayMoney(Data(), 1000000000000000LL), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(FromDisplayMoney(Data(), -1000000000000000LL), std::numeric_limits<int32_t>::min());
}

}  // namespace
}  // namespace tmpdb::testing
