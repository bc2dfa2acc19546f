// Club money estimates and recommended signings: the money texts, the remaining gate income, base income, the funds
// and sponsor estimates, the signing budget computed without overflow, and the recommendations by formation slot
// with the willingness threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamedb/ops/ClubMoney.h"
#include "gamedb/ops/MatchKits.h"
#include "gamedb/ops/MatchIncome.h"
#include "gamedb/ops/NegotiationChecks.h"
#include "gamedb/ops/TransferAcceptance.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kUser = 100;
constexpr uint16_t kOther = 200;

class ClubMoneyTest : public EconomyFixture {
protected:
    void SetUp() override {
        EconomyFixture::SetUp();
        AddUserClub(kUser, 18, 60);
        AddClub(kOther, 18, 60);
        Build().AddCompetition(17, 11, 1);
    }
    // Free agents (transferState 2) at a position, abilities falling from `ability`.
    std::vector<PlayerKey> FreeAgents(uint32_t first, uint32_t count, uint32_t position, uint32_t ability) {
        std::vector<PlayerKey> keys;
        for (uint32_t i = 0; i < count; ++i) {
            keys.push_back(AddFreePlayer(first + i, position, ability - 2 * i));
            SetTransferState(Record(keys.back()), kStateReleased);
            SetSalary(Record(keys.back()), 1000);
        }
        return keys;
    }
};

TEST_F(ClubMoneyTest, MoneyTexts) {
    std::string text;
    Build().Mode().moneyUnit = 2;  // factor 100
    GetMoneyText(Data(), text, 12345);
    EXPECT_EQ(text, Rendered(0x1D0100) + Rendered(0x670000, "1") + Rendered(0x6C0135) + "234" + Rendered(0x6C0135) +
                        "500");
    GetSignedMoneyText(Data(), text, -3);
    EXPECT_EQ(text, Rendered(0x6C0062) + Rendered(0x670000, "300"));
    GetSignedMoneyText(Data(), text, 0);
    EXPECT_EQ(text, "0");
}

TEST_F(ClubMoneyTest, RemainingHomeIncomeFromToday) {
    Data().calendar.currentDay = 10;
    const uint16_t past = Listed(9, 17, Club(kUser), Club(kOther));
    const uint16_t today = Listed(10, 17, Club(kUser), Club(kOther), true);
    const uint16_t away = Listed(20, 17, Club(kOther), Club(kUser));
    const uint16_t later = Listed(30, 17, Club(kUser), Club(kOther));
    Listed(40, 17, Club(kOther), Club(400));  // not the user's
    static_cast<void>(past);
    static_cast<void>(away);
    const uint32_t each = CalcHomeGateIncome(Data(), later, Club(kUser).ToWord());
    ASSERT_GT(each, 0u);
    EXPECT_EQ(CalcHomeGateIncome(Data(), today, Club(kUser).ToWord()), each);
    EXPECT_EQ(ForecastRemainingHomeIncome(Data()), static_cast<int32_t>(2 * each)) << "today (played) and day 30";
    Data().calendar.dayCount = 30;
    EXPECT_EQ(ForecastRemainingHomeIncome(Data()), static_cast<int32_t>(each)) << "day 30 is past the season";
}

TEST_F(ClubMoneyTest, BaseIncomeAndEstimates) {
    Build().AddTeam(Club(500), 1, 0);
    Build().AddTeamRanking(Club(500), 3, 8).AddTeamRanking(Club(kOther), 9, 5).AddTeamRanking(Club(kUser), 1, 12);
    EXPECT_EQ(CalcClubBaseIncome(Data(), Club(500).ToWord()), 100000) << "class 8, no members";
    EXPECT_EQ(CalcClubBaseIncome(Data(), kInvalidTeamKeyWord), 0);
    EXPECT_EQ(CalcClubBaseIncome(Data(), Club(600).ToWord()), 10000) << "no ranking entry";
    // 18 members with reputations 1-18: the 16 largest (3-18) count.
    for (uint32_t n = 0; n < 18; ++n) WriteReputation(Record(MemberOf(kOther, n)), n + 1);
    EXPECT_EQ(CalcClubBaseIncome(Data(), Club(kOther).ToWord()), 60000 + (3 + 18) * 16 / 2);
    EXPECT_EQ(CalcClubBaseIncome(Data(), Club(kUser).ToWord()), 10000) << "class 12 reads as any other";

    // Other clubs are estimated: salaries 40,000 (a quarter 10,000) and base 60,168.
    for (uint32_t n = 0; n < 18; ++n) SetSalary(Record(MemberOf(kOther, n)), n < 4 ? 10000 : 0);
    const int32_t base = CalcClubBaseIncome(Data(), Club(kOther).ToWord());
    EXPECT_EQ(EstimateClubFunds(Data(), Club(kOther).ToWord()), 40000 + 10000 + base);
    EXPECT_EQ(EstimateClubSponsorMoney(Data(), Club(kOther).ToWord()),
              static_cast<int32_t>(static_cast<double>(base + 10000) * static_cast<double>(0.8f)));
    for (uint32_t n = 0; n < 18; ++n) WriteReputation(Record(MemberOf(kOther, n)), 0);
    EXPECT_EQ(EstimateClubSponsorMoney(Data(), Club(kOther).ToWord()), 56000) << "(60,000 + 10,000) x 0.8";
    // The user's club: the accounts themselves.
    Build().Accounts().funds = -1234;
    Build().Accounts().sponsorMoney = 777;
    EXPECT_EQ(EstimateClubFunds(Data(), Club(kUser).ToWord()), -1234);
    EXPECT_EQ(EstimateClubSponsorMoney(Data(), Club(kUser).ToWord()), 777);
}

TEST_F(ClubMoneyTest, BudgetDoesNotOverflowNearTheFundsCap) {
    ClubAccounts& accounts = Build().Accounts();
    accounts.funds = 99999999;
    accounts.sponsorMoney = 99999999;
    accounts.seasonBaseIncome = 99999999;
    // In 32 bits the sum times 8 would wrap negative and recommend nobody.
    EXPECT_EQ(CalcSigningBudget(Data()), static_cast<int32_t>(3LL * 99999999 * 8 / 10));
    accounts.funds = INT32_MAX;
    accounts.sponsorMoney = INT32_MAX;
    accounts.seasonBaseIncome = INT32_MAX;
    EXPECT_EQ(CalcSigningBudget(Data()), INT32_MAX);
    accounts = {};
    accounts.funds = -5;
    EXPECT_LT(CalcSigningBudget(Data()), 0);
    for (uint32_t n = 0; n < 18; ++n) SetSalary(Record(MemberOf(kUser, n)), 100);
    accounts.funds = 1800;
    EXPECT_EQ(CalcSigningBudget(Data()), 0) << "the salary bill is taken off";
}

TEST_F(ClubMoneyTest, RecommendationsByFormationSlot) {
    Build().Accounts().funds = 50000000;
    Build().AddTeamRanking(Club(kUser), 1, 9);  // a club of class 9 attracts every free agent
    for (uint32_t n = 0; n < 18; ++n) {  // the clubs' own players are content where they are
        WriteContentment(Record(MemberOf(kUser, n)), 10000);
        WriteContentment(Record(MemberOf(kOther, n)), 10000);
    }
    // Position 6 has one slot in the 4-4-2, position 2 two slots.
    const std::vector<PlayerKey> six = FreeAgents(7000, 5, 6, 90);
    const std::vector<PlayerKey> two = FreeAgents(7100, 7, 2, 95);
    for (const PlayerKey& key : six) ASSERT_GE(CalcTransferAcceptance(Data(), key, Club(kUser).ToWord()), 80);
    PlayerKeyList out;
    CollectRecommendedSignings(Data(), out);
    // Slot order: slot 2 (position 2) takes the three best of position 2, slot 3 the next three, slot 6 the three
    // best of position 6.
    const PlayerKeyList expected = {two[0], two[1], two[2], two[3], two[4], two[5], six[0], six[1], six[2]};
    EXPECT_EQ(out, expected);
    PlayerKeyList listed;
    CollectPlayerList(Data(), kListRecommendedSignings, listed, 0);
    EXPECT_EQ(listed, expected) << "the recommended-signings player list";

    // A budget of 0 or less recommends nobody; so does a club without a team record.
    out.clear();
    Build().Accounts().funds = -1;
    CollectRecommendedSignings(Data(), out);
    EXPECT_TRUE(out.empty());
    Build().SetUserTeam(Club(kUser), 255);
    Build().Accounts().funds = 50000000;
    CollectRecommendedSignings(Data(), out);
    EXPECT_TRUE(out.empty());
}

TEST_F(ClubMoneyTest, WillingnessThreshold) {
    // A contracted player of the other club: his willingness falls by one per 100 points of contentment, so some
    // contentment gives exactly 79 and another exactly 80.
    Build().Accounts().funds = 50000000;
    Build().AddTeamRanking(Club(kUser), 1, 9).AddTeamRanking(Club(kOther), 50, 4);
    const PlayerKey key = MemberOf(kOther, 6);  // position 6
    Record(key).flags400 |= 1u << 12;
    SetSalary(Record(key), 1000);
    int32_t at79 = -1;
    int32_t at80 = -1;
    for (int32_t contentment = 0; contentment <= 3000; contentment += 100) {
        WriteContentment(Record(key), static_cast<uint32_t>(contentment));
        const int32_t willingness = CalcTransferAcceptance(Data(), key, Club(kUser).ToWord());
        if (willingness == 79) at79 = contentment;
        if (willingness == 80) at80 = contentment;
    }
    ASSERT_GE(at79, 0);
    ASSERT_GE(at80, 0);
    PlayerKeyList out;
    WriteContentment(Record(key), static_cast<uint32_t>(at80));
    CollectRecommendedSignings(Data(), out);
    EXPECT_NE(std::find(out.begin(), out.end(), key), out.end()) << "80 is recommended";
    out.clear();
    WriteContentment(Record(key), static_cast<uint32_t>(at79));
    CollectRecommendedSignings(Data(), out);
    EXPECT_EQ(std::find(out.begin(), out.end(), key), out.end()) << "79 never is";
    // Unaffordable: fee plus salary must stay below the budget.
    WriteContentment(Record(key), static_cast<uint32_t>(at80));
    SetSalary(Record(key), 400000);
    Build().Accounts().funds = 0;
    Build().Accounts().sponsorMoney = (CalcTransferFee(Data(), key, Club(kUser).ToWord(), 0, false, false) +
                                       CalcAnnualSalary(Data(), key, Club(kUser).ToWord(), false, false)) *
                                      10 / 8;
    out.clear();
    CollectRecommendedSignings(Data(), out);
    EXPECT_EQ(std::find(out.begin(), out.end(), key), out.end()) << "f + s equal to the budget is not below it";
    Build().Accounts().sponsorMoney += 10;
    out.clear();
    CollectRecommendedSignings(Data(), out);
    EXPECT_NE(std::find(out.begin(), out.end(), key), out.end());
}

}  // namespace
}  // namespace tmpdb::testing
