// Club career valuation: salaries with their rating, reputation, ranking, star and award parts, the league-level
// salary, demands, transfer fees with their random band, contract years, release compensation, the contract
// renewal day and the approach of an offer; and every S1 player's values within their bands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamedb/ops/CareerValuation.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

class CareerValuationTest : public EconomyFixture {
protected:
    // A club player of the given age with reputation and star class set.
    PlayerKey Player(uint32_t age = 25, uint32_t reputation = 0, uint32_t starClass = 0) {
        const PlayerKey key = MemberOf(100, 0);
        PlayerRecord& record = Record(key);
        record.SetPackedField(kFieldAge, age);
        record.SetPackedField(kFieldStarClass, starClass);
        WriteReputation(record, reputation);
        return key;
    }
    void SetUp() override {
        EconomyFixture::SetUp();
        AddClub(100, 20, 70);
    }
    int32_t Salary(const PlayerKey& key) { return CalcAnnualSalary(Data(), key, kInvalidTeamKeyWord, false, false); }
    int32_t RatingPart(const PlayerKey& key) {
        const int32_t v = static_cast<int32_t>(RatePlayerById(Data(), key, kRegisteredPosition, kNormalCondition));
        return 10 * v + (v > 70 ? 700 * (v - 70) : 0);
    }
};

TEST_F(CareerValuationTest, LeagueLevelByTeamId) {
    struct Case {
        uint16_t teamId;
        uint32_t level;
    };
    const Case cases[] = {{149, 5}, {150, 5}, {167, 4}, {1270, 3}, {166, 3}, {1278, 2}, {2373, 1}, {0, 1}, {999, 1},
                          {149 | 0x3000, 5}};
    for (const Case& c : cases) EXPECT_EQ(GetCountryLeagueLevel(Club(c.teamId).ToWord()), c.level) << c.teamId;
    EXPECT_EQ(GetCountryLeagueLevel(kInvalidTeamKeyWord), 1u);
}

TEST_F(CareerValuationTest, SalaryPartsAddUp) {
    const PlayerKey key = Player();
    const int32_t base = RatingPart(key);
    EXPECT_EQ(Salary(key), base);
    EXPECT_EQ(Salary(Player(25, 100)), base + 700) << "7 per reputation point";
    EXPECT_EQ(Salary(Player(25, 0, 5)), base + 5000);
    EXPECT_EQ(Salary(Player(25, 0, 7)), base + 20000);
    EXPECT_EQ(Salary(Player(25, 0, 4)), base) << "star classes below 5 add nothing";

    // Ranking factor: rank 1 doubles, rank 100 adds 1 %, rank 101 and an unranked club nothing, rank 0 2.01.
    struct Rank {
        int32_t rank;
        int32_t hundredths;
    };
    const Rank ranks[] = {{1, 200}, {100, 101}, {101, 100}, {0, 201}, {50, 151}, {500, 100}};
    for (const Rank& r : ranks) {
        Data().teamListA.count = 0;
        Build().AddTeamRanking(Club(100), r.rank);
        EXPECT_EQ(Salary(key), base * r.hundredths / 100) << r.rank;
    }
    Data().teamListA.count = 0;
    // The team passed, not the player's club, sets the factor.
    EXPECT_EQ(CalcAnnualSalary(Data(), key, Club(555).ToWord(), false, false), base);
    EXPECT_EQ(CalcAnnualSalary(Data(), key, kInvalidTeamKeyWord, true, false), 0) << "skip";
    EXPECT_EQ(Salary(kInvalidPlayerKey), 0);
    EXPECT_EQ(Salary({0, 424242}), 0) << "unknown player";
}

TEST_F(CareerValuationTest, SalaryClampsToItsBand) {
    const PlayerKey key = Player(25, 4095, 7);
    Build().AddTeamRanking(Club(100), -100000);
    EXPECT_EQ(Salary(key), kMaxSalary);
    // A salary can never drop below 100: the rating part alone is at least 400 (rating 40).
    for (uint32_t ability : {1u, 20u, 99u}) {
        PlayerRecord& record = Record(key);
        for (uint32_t field = 14; field <= 35; ++field) record.SetPackedField(field, ability);
        WriteReputation(record, 0);
        record.SetPackedField(kFieldStarClass, 0);
        Data().teamListA.count = 0;
        const int32_t salary = Salary(key);
        EXPECT_GE(salary, kMinSalary);
        EXPECT_LE(salary, kMaxSalary);
    }
}

TEST_F(CareerValuationTest, AwardBonuses) {
    const PlayerKey key = Player();
    const PlayerKey other = MemberOf(100, 1);
    const int32_t base = RatingPart(key);
    // Winner of kind 0 and kind 2, while all four single-winner records exist.
    Build().AddAwardEntry(0, 0, key).AddAwardEntry(1, 0, other).AddAwardEntry(2, 0, key).AddAwardEntry(3, 0, other);
    EXPECT_EQ(Salary(key), base + 20000 + 15000);
    // Listings: twice in kind 4, once in kinds 10 and 16, once in a league's own record, once in a cup's.
    Build().AddAwardEntry(4, 1, key).AddAwardEntry(4, 2, key).AddAwardEntry(10, 5, key).AddAwardEntry(16, 1, key);
    Build().AddCompetition(17, 11, 1);
    Build().AddCompetition(3, 2, 3);
    Build().AddAwardEntry(17, 3, key).AddAwardEntry(3, 1, key);
    EXPECT_EQ(Salary(key), base + 35000 + 20000 + 10000 + 10000 + 5000);
    // Without the kind-3 record none of the single-winner bonuses is paid.
    FindAwardRecord(Data(), 3)->id = kNoId16;
    EXPECT_EQ(Salary(key), base + 20000 + 10000 + 10000 + 5000);
    // A league stage (Kind 1 with a parent) is no league of its own; a Kind-5 league is.
    Build().AddCompetition(1701, 11, 1, 17);
    Build().AddCompetition(60, 59, 5);
    Build().AddAwardEntry(1701, 1, key).AddAwardEntry(60, 1, key);
    EXPECT_EQ(Salary(key), base + 20000 + 10000 + 10000 + 5000 + 5000);
}

TEST_F(CareerValuationTest, LeagueLevelSalaryInLeagues60To62AndForFreePlayersOfMode35) {
    // Club 149 (level 5) in league 60: the league-level salary with H = 1.30.
    AddClub(149, 18, 80);
    Build().AddCompetition(60, 59, 1);
    Build().SetEntries(60, {Club(149)}).SetInUse(60, 1);
    const PlayerKey key = MemberOf(149, 0);
    WriteReputation(Record(key), 250);
    const int64_t v = RatePlayerById(Data(), key, kRegisteredPosition, kNormalCondition);
    int64_t ratingPart = 5 * v;
    if (v > 65) ratingPart += 40 * (v - 65) * (v <= 76 ? 1 : v - 75);
    const int64_t base = ratingPart + (250 - 150) * 5;
    const int32_t expected = static_cast<int32_t>(1.3f * static_cast<float>(base));
    EXPECT_EQ(CalcSalaryByLeagueLevel(Data(), key, Club(149).ToWord(), false), expected);
    EXPECT_EQ(CalcAnnualSalary(Data(), key, Club(149).ToWord(), false, false), expected);
    EXPECT_EQ(CalcSalaryByLeagueLevel(Data(), key, Club(149).ToWord(), true), 0);
    // Level 1 (an unlisted team): the reputation counts once and the sum scales by 0.7 in single precision.
    const float h1 = 1.0f + static_cast<float>(1 - 3) * 0.15f;
    EXPECT_EQ(CalcSalaryByLeagueLevel(Data(), key, Club(999).ToWord(), false),
              static_cast<int32_t>(h1 * static_cast<float>(ratingPart + 100)));

    // Game mode 35: a waiting player, or a released (or signed) one of a region-3 country, is paid by level.
    SetGameMode(kFebruaryCareerMode);
    const PlayerKey free = AddFreePlayer(9001);
    SetPlayerNationality(Record(free), 77);
    Data().countries[0].word = 77u | (3u << 25);
    Data().countryCount = 1;
    struct Case {
        uint32_t state;
        bool byLevel;
    };
    for (const Case& c : {Case{3, true}, Case{2, true}, Case{7, true}, Case{0, false}}) {
        SetTransferState(Record(free), c.state);
        const int32_t levelSalary = CalcSalaryByLeagueLevel(Data(), free, kInvalidTeamKeyWord, false);
        const int32_t salary = CalcAnnualSalary(Data(), free, kInvalidTeamKeyWord, false, false);
        EXPECT_EQ(salary == levelSalary, c.byLevel) << c.state;
    }
    Data().countries[0].word = 77u | (2u << 25);
    SetTransferState(Record(free), 2);
    EXPECT_NE(CalcAnnualSalary(Data(), free, kInvalidTeamKeyWord, false, false),
              CalcSalaryByLeagueLevel(Data(), free, kInvalidTeamKeyWord, false));
}

TEST_F(CareerValuationTest, DemandRisesWithDiscontent) {
    const PlayerKey key = Player();
    const int32_t salary = Salary(key);
    WriteContentment(Record(key), 6000);
    EXPECT_EQ(CalcSalaryDemand(Data(), key), salary);
    WriteContentment(Record(key), 0);
    EXPECT_EQ(CalcSalaryDemand(Data(), key), salary * 19000 / 13000);
    WriteContentment(Record(key), 5999);
    EXPECT_EQ(CalcSalaryDemand(Data(), key), salary * 13001 / 13000);
}

TEST_F(CareerValuationTest, TransferFeeBandAndRandomRange) {
    const PlayerKey key = Player(25, 1000);
    SetSalary(Record(key), 100000);
    // (1000 x 0.0005 + 2.5) x 100,000 = 300,000.
    EXPECT_EQ(CalcTransferFee(Data(), key, kInvalidTeamKeyWord, 0, false, false), 300000);
    EXPECT_EQ(CalcTransferFee(Data(), key, kInvalidTeamKeyWord, 0, true, false), 150000);
    EXPECT_EQ(CalcTransferFee(Data(), key, kInvalidTeamKeyWord, 2000, false, false), 6000) << "an explicit base";
    EXPECT_EQ(CalcTransferFee(Data(), key, kInvalidTeamKeyWord, 10, false, false), kMinTransferFee);
    EXPECT_EQ(CalcTransferFee(Data(), key, kInvalidTeamKeyWord, 10, true, false), kMinTransferFee / 2);
    EXPECT_EQ(CalcTransferFee(Data(), key, kInvalidTeamKeyWord, 2000000000, false, false), kMaxTransferFee);
    EXPECT_EQ(CalcTransferFee(Data(), key, kInvalidTeamKeyWord, -50, false, false), kMinTransferFee);

    // Randomised: -0 % to -20 % or +21 % to +39 %, each draw advancing the stored generator.
    bool rose = false;
    bool fell = false;
    for (int i = 0; i < 400; ++i) {
        const uint32_t before = Data().randomBlock.random[2];
        const int32_t fee = CalcTransferFee(Data(), key, kInvalidTeamKeyWord, 0, false, true);
        EXPECT_NE(Data().randomBlock.random[2], before);
        const bool inLow = fee >= 240000 && fee <= 300000;
        const bool inHigh = fee >= 363000 && fee <= 417000;
        EXPECT_TRUE(inLow || inHigh) << fee;
        rose = rose || inHigh;
        fell = fell || fee < 300000;
    }
    EXPECT_TRUE(rose && fell);
}

TEST_F(CareerValuationTest, ContractYearsByAgeAndContentment) {
    struct AgeCase {
        uint32_t age;
        uint32_t maximum;
    };
    for (const AgeCase& c : {AgeCase{17, 3}, AgeCase{23, 3}, AgeCase{24, 5}, AgeCase{31, 5}, AgeCase{32, 2},
                             AgeCase{34, 2}, AgeCase{35, 1}, AgeCase{40, 1}}) {
        EXPECT_EQ(GetMaxContractYearsByAge(Data(), Player(c.age)), c.maximum) << c.age;
    }
    struct Case {
        uint32_t age;
        uint32_t contentment;
        uint32_t low;
        uint32_t high;
    };
    const Case cases[] = {
        {33, 9500, 2, 2}, {36, 9500, 1, 1}, {35, 0, 1, 1}, {25, 2999, 1, 2},
        {25, 5000, 2, 4}, {25, 9000, 4, 5}, {20, 9500, 3, 3}, {32, 7000, 2, 2},
    };
    for (const Case& c : cases) {
        const PlayerKey key = Player(c.age);
        WriteContentment(Record(key), c.contentment);
        uint32_t seenLow = 99;
        uint32_t seenHigh = 0;
        for (int i = 0; i < 60; ++i) {
            const uint32_t years = CalcContractYears(Data(), key);
            seenLow = std::min(seenLow, years);
            seenHigh = std::max(seenHigh, years);
        }
        EXPECT_EQ(seenLow, c.low) << c.age << "/" << c.contentment;
        EXPECT_EQ(seenHigh, c.high) << c.age << "/" << c.contentment;
    }
    EXPECT_EQ(CalcContractYears(Data(), {0, 424242}), 1u);
}

TEST_F(CareerValuationTest, NegotiatedYears) {
    const PlayerKey key = Player(33);
    EXPECT_EQ(GetNegotiatedContractYears(Data(), key, true), 1u);
    EXPECT_EQ(GetNegotiatedContractYears(Data(), key, false), 0u) << "no slot";
    NegotiationSlot* slot = Build().AddNegotiation(key, 3);
    struct Case {
        uint8_t offered;
        uint8_t answered;
        uint32_t years;
    };
    for (const Case& c : {Case{4, 4, 4}, Case{3, 1, 1}, Case{1, 5, 2}, Case{2, 0, 1}}) {
        slot->offeredYears = c.offered;
        slot->answeredYears = c.answered;
        EXPECT_EQ(GetNegotiatedContractYears(Data(), key, false), c.years) << int(c.offered) << "/" << int(c.answered);
    }
}

TEST_F(CareerValuationTest, ReleaseCompensation) {
    const PlayerKey key = Player();
    struct Case {
        int32_t salary;
        uint32_t years;
        int32_t compensation;
    };
    for (const Case& c : {Case{25005, 3, 7500}, Case{25005, 0, 0}, Case{0, 3, 0}, Case{9, 5, 0}, Case{-5000, 2, 0},
                          Case{999999, 7, 699993}}) {
        SetSalary(Record(key), c.salary);
        SetContractYearsLeft(Record(key), c.years);
        EXPECT_EQ(GetReleaseCompensation(Data(), key), c.compensation) << c.salary << " x " << c.years;
    }
    EXPECT_EQ(GetReleaseCompensation(Data(), kInvalidPlayerKey), 0);
    EXPECT_EQ(GetReleaseCompensation(Data(), {0, 424242}), 0);
}

TEST_F(CareerValuationTest, ContractExpiresFromTheRenewalDay) {
    const PlayerKey key = Player();
    SetContractYearsLeft(Record(key), 1);
    struct Case {
        uint16_t day;
        uint32_t years;
        uint32_t state;
        bool expiring;
    };
    for (const Case& c : {Case{kDay7 - 1, 1, 0, false}, Case{kDay7, 1, 0, true}, Case{300, 0, 0, true},
                          Case{300, 2, 0, false}, Case{300, 1, 7, false}}) {
        Data().calendar.currentDay = c.day;
        SetContractYearsLeft(Record(key), c.years);
        SetTransferState(Record(key), c.state);
        EXPECT_EQ(IsContractExpiring(Data(), key), c.expiring) << c.day << "/" << c.years << "/" << c.state;
    }
    // A mode without event 7 never reaches the renewal day.
    SetGameMode(kCupGameMode);
    SetTransferState(Record(key), 0);
    EXPECT_FALSE(IsContractExpiring(Data(), key));
}

TEST_F(CareerValuationTest, OfferApproachesItsTarget) {
    const PlayerKey key = Player();
    // A gap below 100 never moves (the gap is divided by 100 before the draw multiplies it).
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ApproachOfferValue(Data(), 1000, 1099, key, true), 1099);
    for (int i = 0; i < 200; ++i) {
        const int32_t down = ApproachOfferValue(Data(), 1000, 11000, key, true);
        EXPECT_GE(down, 11000 - 49 * 100);
        EXPECT_LE(down, 11000);
        EXPECT_EQ((11000 - down) % 100, 0);
        const int32_t up = ApproachOfferValue(Data(), 11000, 1000, key, false);
        EXPECT_GE(up, 1000);
        EXPECT_LE(up, 1000 + 49 * 100);
    }
    EXPECT_EQ(ApproachOfferValue(Data(), 1000, 500, key, true), 500) << "already below the target";
    EXPECT_EQ(ApproachOfferValue(Data(), 1000, 5000, key, false), 5000) << "already above the target";
    const int32_t far = ApproachOfferValue(Data(), INT32_MIN, INT32_MAX, key, true);
    EXPECT_LE(far, INT32_MAX) << "a gap beyond 32 bits does not overflow";
    EXPECT_GT(far, 0);
    EXPECT_EQ(ApproachOfferValueUnlessSkipped(Data(), 1000, 11000, key, true, true), 0);
}

// Every S1 player's valuation stays in its band.
TEST_F(CareerValuationTest, EverySamplePlayerWithinTheBands) {
    std::string error;
    ASSERT_TRUE(ImportSampleDatabase(Data(), &error)) << error;
    SetGameMode(kClubCareerMode);
    const uint32_t count = PlayerCountOf(Data());
    ASSERT_GT(count, 100u);
    uint32_t checked = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerKey key = Data().players[i].GetKey();
        if (key == kInvalidPlayerKey) continue;
        // Give each player a contract the way the career start would, from his own valuation.
        const int32_t salary = CalcAnnualSalary(Data(), key, kInvalidTeamKeyWord, false, false);
        ASSERT_GE(salary, kMinSalary) << key.id;
        ASSERT_LE(salary, kMaxSalary) << key.id;
        SetSalary(Data().players[i], salary);
        WriteReputation(Data().players[i], i % 3001);
        const int32_t fee = CalcTransferFee(Data(), key, kInvalidTeamKeyWord, 0, false, true);
        ASSERT_GE(fee, kMinTransferFee) << key.id;
        ASSERT_LE(fee, kMaxTransferFee) << key.id;
        const uint32_t years = CalcContractYears(Data(), key);
        ASSERT_GE(years, 1u);
        ASSERT_LE(years, GetMaxContractYearsByAge(Data(), key));
        SetContractYearsLeft(Data().players[i], years);
        const int32_t compensation = GetReleaseCompensation(Data(), key);
        ASSERT_EQ(compensation, static_cast<int32_t>(years) * (salary / 10)) << key.id;
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

}  // namespace
}  // namespace tmpdb::testing
