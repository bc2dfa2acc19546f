// A club career season over the S1 sample database with S0 mode data: every player valued, one deal of each kind
// run through the negotiation actions and the transfer dispatcher, the season-end moves and the prize money of
// the final standings, with the membership invariant and the funds bounds holding after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamedb/ops/ClubMoney.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/NegotiationChecks.h"
#include "gamedb/ops/PrizeMoney.h"
#include "gamedb/ops/SeasonMoves.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/Transfers.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kUserClub = 3001;
constexpr uint16_t kSeller = 3002;
constexpr uint16_t kLender = 3003;
constexpr uint16_t kLeague = 17;

class ClubCareerSeasonTest : public EconomyFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        std::string error;
        ASSERT_TRUE(ImportSampleDatabase(Data(), &error)) << error;
        SetGameMode(kClubCareerMode);
        Build().SetCalendar(0, 365);
        Data().teamListA.Reset();
        Data().fourEntryTable.Reset();
        RelinkClubMembers(Data());
        Build().SetUserTeam(Club(kUserClub), 0);
        std::vector<TeamKey> clubs;
        for (uint16_t id = 3001; id <= 3018; ++id) clubs.push_back(Club(id));
        ASSERT_TRUE(SetCompetitionEntries(Data(), kLeague, clubs, 1));
    }
    TeamRecord& Team(uint16_t id) { return *Data().FindTeam(Club(id).ToWord()); }
    void ExpectSound(const char* step) {
        EXPECT_EQ(MembershipBreach(), "") << step;
        const int32_t funds = GetClubAccounts(Data()).funds;
        EXPECT_LE(funds, kMaxClubFunds) << step;
        EXPECT_GE(funds, -kMaxClubFunds) << step;
    }
};

TEST_F(ClubCareerSeasonTest, ValuationDealsAndPrizeMoney) {
    ASSERT_NE(Data().FindTeam(Club(kUserClub).ToWord()), nullptr);
    ExpectSound("the imported sample");

    // The career start: every player gets a salary, a contract and a reputation from the valuation.
    const uint32_t players = PlayerCountOf(Data());
    for (uint32_t i = 0; i < players; ++i) {
        PlayerRecord& player = Data().players[i];
        const PlayerKey key = player.GetKey();
        if (key == kInvalidPlayerKey) continue;
        SetReputation(player, 2 * OverallRating(Data(), key));
        SetContentment(player, 5000);
        const int32_t salary = CalcAnnualSalary(Data(), key, kInvalidTeamKeyWord, false, false);
        ASSERT_GE(salary, kMinSalary);
        ASSERT_LE(salary, kMaxSalary);
        SetSalary(player, salary);
        const uint32_t years = CalcContractYears(Data(), key);
        SetContractLength(player, years);
        SetContractYearsLeft(player, years);
    }
    ClubAccounts& accounts = GetClubAccounts(Data());
    accounts.funds = 20000000;
    Data().calendar.currentDay = kDay7;

    // A purchase: open, offer, conclude, then the dispatcher moves him.
    const PlayerKey bought = Team(kSeller).GetMember(3);
    ASSERT_EQ(CheckNegotiationStart(Data(), kActionOpenTransfer, bought), kStartAllowed);
    ApplyNegotiationAction(Data(), kActionOpenTransfer, bought);
    NegotiationSlot* slot = FindNegotiationSlot(Data(), bought);
    ASSERT_NE(slot, nullptr);
    slot->fee = CalcTransferFee(Data(), bought, Club(kUserClub).ToWord(), 0, false, true);
    slot->salary = CalcSalaryDemand(Data(), bought);
    slot->offeredYears = slot->answeredYears = 3;
    ApplyNegotiationAction(Data(), 10, bought);
    ASSERT_EQ(CheckNegotiationStart(Data(), kActionConcludePurchase, bought), kStartAllowed);
    const int32_t before = accounts.funds;
    ApplyNegotiationAction(Data(), kActionConcludePurchase, bought);
    EXPECT_EQ(accounts.funds, before - slot->fee - slot->salary / 2) << "half the salary inside the window";
    ASSERT_GE(ExecuteTransfer(Data(), bought, Club(kUserClub).ToWord(), kMoveTransfer), 0);
    EXPECT_EQ(GetSalary(Record(bought)), slot->salary);
    EXPECT_EQ(GetContractYearsLeft(Record(bought)), 3u);
    EXPECT_NE(FindScoutingRecord(Data(), bought), nullptr);
    ExpectSound("purchase");

    // A loan in and its return.
    const PlayerKey loaned = Team(kLender).GetMember(4);
    ApplyNegotiationAction(Data(), kActionOpenLoan, loaned);
    ASSERT_GE(ExecuteTransfer(Data(), loaned, Club(kUserClub).ToWord(), kMoveLoan), 0);
    EXPECT_EQ(GetLoanOriginTeam(Record(loaned)), Club(kLender));
    ExpectSound("loan");
    ASSERT_GE(ExecuteTransfer(Data(), loaned, Club(kLender).ToWord(), kMoveLoanReturn), 0);
    EXPECT_EQ(FindScoutingRecord(Data(), loaned), nullptr) << "he left the user's club";
    ExpectSound("loan return");

    // A sale of one of the user's players.
    const PlayerKey sold = Team(kUserClub).GetMember(5);
    Build().AddNegotiation(sold, 4, Club(kUserClub), Club(kSeller), 300000, 0);
    ASSERT_EQ(CheckNegotiationStart(Data(), kActionConcludeSale, sold), kStartAllowed);
    const int32_t beforeSale = accounts.funds;
    ApplyNegotiationAction(Data(), kActionConcludeSale, sold);
    EXPECT_EQ(accounts.funds, beforeSale + 300000 + GetSalary(Record(sold)) / 2);
    ASSERT_GE(ExecuteTransfer(Data(), sold, Club(kSeller).ToWord(), kMoveTransfer), 0);
    ExpectSound("sale");

    // A release, then the same player signed back as a free agent after the window.
    const PlayerKey released = Team(kUserClub).GetMember(6);
    ASSERT_EQ(CheckNegotiationStart(Data(), kActionRelease, released), kStartAllowed);
    ApplyNegotiationAction(Data(), kActionRelease, released);
    EXPECT_EQ(Record(released).GetTeamKey(0), kInvalidTeamKeyWord);
    ExpectSound("release");
    Data().calendar.currentDay = kDay14 + 1;
    const int32_t beforeSigning = accounts.funds;
    ApplyNegotiationAction(Data(), kActionSignExpiring, released);
    EXPECT_EQ(accounts.funds, beforeSigning) << "no half salary after day D14";
    ASSERT_GE(ExecuteTransfer(Data(), released, Club(kUserClub).ToWord(), kSignFree), 0);
    ExpectSound("free signing");

    // The season's end: players without a club move on, at most 32 at a time.
    ProcessSeasonEndFreePlayers(Data(), true, false);
    ProcessSeasonEndFreePlayers(Data(), false, false);
    ExpectSound("season end");

    // The final standings: the user's club second in league 17.
    Build().AddStandingsRow(kLeague, Club(kSeller), 1).AddStandingsRow(kLeague, Club(kUserClub), 2);
    for (uint16_t id = 3003; id <= 3018; ++id) Build().AddStandingsRow(kLeague, Club(id), id - 3000);
    EXPECT_EQ(GetLeaguePrizeMoney(Data(), 0), 130000);
    const int32_t beforePrize = accounts.funds;
    AdjustFunds(accounts, GetLeaguePrizeMoney(Data(), 0));
    EXPECT_EQ(accounts.funds, std::min(beforePrize + 130000, kMaxClubFunds));
    EXPECT_GT(GetClubSeasonScore(Data()), 0u);
    PlayerKeyList signings;
    CollectRecommendedSignings(Data(), signings);
    EXPECT_LE(signings.size(), 33u);
    ExpectSound("prize money");
}

}  // namespace
}  // namespace tmpdb::testing
