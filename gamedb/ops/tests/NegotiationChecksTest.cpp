// Club career negotiation checks: open negotiations, a player's availability, the squad counts and limits,
// affordability by the half-salary window, the foreign-player limit, the start codes of each action in their order,
// the renewal block, the day stops and the slot and event queries.
#include <gtest/gtest.h>

#include <vector>

#include "gamedb/ops/NegotiationChecks.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kUser = 100;
constexpr uint16_t kOther = 200;

class NegotiationChecksTest : public EconomyFixture {
protected:
    void SetUp() override {
        EconomyFixture::SetUp();
        AddUserClub(kUser, 20);
        AddClub(kOther, 20);
    }
    int32_t Start(int32_t action, const PlayerKey& key) { return CheckNegotiationStart(Data(), action, key); }
};

TEST_F(NegotiationChecksTest, FreeSlotsCountOnlyOtherClubsPlayers) {
    EXPECT_EQ(CountFreeNegotiationSlots(Data()), 4u);
    Build().AddNegotiation(MemberOf(kUser, 0), 3);  // the user's own player
    Build().AddNegotiation(MemberOf(kOther, 0), 3);
    Build().AddNegotiation(MemberOf(kOther, 1), 0);  // a slot in state 0 is not running
    EXPECT_EQ(CountFreeNegotiationSlots(Data()), 3u);
    for (uint32_t n = 2; n < 8; ++n) Build().AddNegotiation(MemberOf(kOther, n), 4);
    EXPECT_EQ(CountFreeNegotiationSlots(Data()), 0u) << "never below 0";
}

TEST_F(NegotiationChecksTest, AvailabilityOfAPlayer) {
    const PlayerKey key = MemberOf(kOther, 0);
    PlayerRecord& player = Record(key);
    struct StateCase {
        uint32_t state;
        bool available;
    };
    for (const StateCase& c : {StateCase{0, true}, StateCase{1, true}, StateCase{2, true}, StateCase{7, true},
                               StateCase{3, false}, StateCase{4, false}, StateCase{5, false}, StateCase{8, false}}) {
        SetTransferState(player, c.state);
        EXPECT_EQ(IsPlayerAvailableForTransfer(Data(), key), c.available) << c.state;
    }
    SetTransferState(player, 0);
    player.SetRetirementFlag(0);
    EXPECT_FALSE(IsPlayerAvailableForTransfer(Data(), key)) << "locked";
    ClearTransferLock(player);
    SetPlayerTeamPair(player, 0, Club(kUser));
    EXPECT_FALSE(IsPlayerAvailableForTransfer(Data(), key)) << "on loan";
    SetPlayerTeamPair(player, 0, kInvalidTeamKey);

    // Exactly 17 unlocked members let a player go; 16 do not.
    for (uint32_t n = 1; n <= 3; ++n) Record(MemberOf(kOther, n)).SetRetirementFlag(0);
    EXPECT_TRUE(IsPlayerAvailableForTransfer(Data(), key));
    Record(MemberOf(kOther, 4)).SetRetirementFlag(0);
    EXPECT_FALSE(IsPlayerAvailableForTransfer(Data(), key));
    for (uint32_t n = 1; n <= 4; ++n) ClearTransferLock(Record(MemberOf(kOther, n)));

    // Listed: only players listed for transfer (2) by the user's club, or the hero.
    struct ListingCase {
        uint16_t club;
        uint32_t listing;
        bool hero;
        bool available;
    };
    for (const ListingCase& c : {ListingCase{kOther, 2, false, false}, ListingCase{kUser, 2, false, true},
                                 ListingCase{kUser, 1, false, false}, ListingCase{kOther, 2, true, true},
                                 ListingCase{kOther, 3, true, false}}) {
        const PlayerKey listed = MemberOf(c.club, 5);
        SetListingState(Record(listed), c.listing);
        Build().Mode().careerHeroKey = c.hero ? listed : kInvalidPlayerKey;
        EXPECT_EQ(IsPlayerAvailableForTransfer(Data(), listed), c.available) << c.club << "/" << c.listing;
        SetListingState(Record(listed), 0);
    }
    EXPECT_FALSE(IsPlayerAvailableForTransfer(Data(), kInvalidPlayerKey));
    EXPECT_EQ(CountAvailablePlayersOfTeam(Data(), Club(kOther).ToWord()), 20u);
    Record(MemberOf(kOther, 7)).SetRetirementFlag(0);
    EXPECT_EQ(CountAvailablePlayersOfTeam(Data(), Club(kOther).ToWord()), 19u);
    EXPECT_EQ(CountAvailablePlayersOfTeam(Data(), kInvalidTeamKeyWord), 0u);
}

TEST_F(NegotiationChecksTest, SquadCountsAndSalaries) {
    // Two of the other club's players are on loan at the user's club, one user player on loan elsewhere.
    SetPlayerTeamPair(Record(MemberOf(kUser, 0)), 0, Club(kOther));
    SetPlayerTeamPair(Record(MemberOf(kUser, 1)), 0, Club(kOther));
    SetPlayerTeamPair(Record(MemberOf(kOther, 0)), 0, Club(kUser));
    EXPECT_EQ(CountPlayersLentByTeam(Data(), Club(kOther).ToWord()), 2u);
    EXPECT_EQ(CountPlayersLentByTeam(Data(), Club(kUser).ToWord()), 1u);
    EXPECT_EQ(CountPlayersLentByTeam(Data(), kInvalidTeamKeyWord), 0u);

    // A concluded sale of a user player and concluded purchases from the other club.
    Build().AddNegotiation(MemberOf(kUser, 5), 7, Club(kUser), Club(kOther));
    Build().AddNegotiation(MemberOf(kOther, 5), 7, Club(kOther), Club(kUser));
    Build().AddNegotiation(MemberOf(kOther, 6), 7, Club(kOther), Club(kUser));
    Build().AddNegotiation(MemberOf(kOther, 7), 5, Club(kOther), Club(kUser));  // not concluded
    EXPECT_EQ(CountUserOutgoingPlayers(Data()), 1u + 2u);
    EXPECT_EQ(CountIncomingPlayers(Data(), Club(kUser).ToWord()), 2u);
    EXPECT_EQ(CountPurchasesFromTeam(Data(), Club(kOther).ToWord()), 2u);
    EXPECT_EQ(CountPurchasesFromTeam(Data(), Club(kUser).ToWord()), 0u);

    // Another club's incoming players are its transfer-list entries of deal state 7.
    Build().AddTransferList(Club(kOther), {{MemberOf(kUser, 9), 0, 7}, {MemberOf(kUser, 10), 0, 2}, {{0, 77}, 0, 7}});
    EXPECT_EQ(CountIncomingPlayers(Data(), Club(kOther).ToWord()), 2u);
    EXPECT_EQ(CountIncomingPlayers(Data(), Club(300).ToWord()), 0u) << "no list";

    for (uint32_t n = 0; n < 20; ++n) SetSalary(Record(MemberOf(kUser, n)), 1000 + static_cast<int32_t>(n));
    EXPECT_EQ(SumTeamSalaries(Data(), Club(kUser).ToWord()), 20 * 1000 + 190);
    for (uint32_t n = 0; n < 20; ++n) SetSalary(Record(MemberOf(kUser, n)), INT32_MAX);
    EXPECT_EQ(SumTeamSalaries(Data(), Club(kUser).ToWord()), INT32_MAX) << "a damaged bill saturates";
    EXPECT_EQ(SumTeamSalaries(Data(), kInvalidTeamKeyWord), 0);
}

TEST_F(NegotiationChecksTest, SquadRoomCountsPendingArrivals) {
    // 20 members; 11 pending deals (2, 7 or 8) among the first 15 entries fill 31.
    std::initializer_list<GameDataBuilder::ListEntry> pending = {
        {{0, 1}, 0, 2}, {{0, 2}, 0, 7}, {{0, 3}, 0, 8}, {{0, 4}, 0, 2}, {{0, 5}, 0, 7}, {{0, 6}, 0, 8},
        {{0, 7}, 0, 2}, {{0, 8}, 0, 7}, {{0, 9}, 0, 8}, {{0, 10}, 0, 2}, {{0, 11}, 0, 7}, {{0, 12}, 0, 6},
    };
    const uint32_t index = Build().AddTransferList(Club(kOther), pending);
    TransferListRef list = GetTransferList(Data(), index);
    EXPECT_TRUE(TeamHasSquadRoom(Data(), list));
    list.entries[11].dealState = 2;
    EXPECT_FALSE(TeamHasSquadRoom(Data(), list)) << "32 with the arrivals";
    list.entries[11].dealState = 0;
    list.entries[15] = {0, 0, 7};  // the 16th entry is not looked at
    EXPECT_TRUE(TeamHasSquadRoom(Data(), list));
    list.head->id = -1;
    EXPECT_FALSE(TeamHasSquadRoom(Data(), list)) << "a list without a team";
}

TEST_F(NegotiationChecksTest, AffordabilityAddsHalfTheSalaryInTheWindow) {
    const PlayerKey key = MemberOf(kOther, 0);
    SetSalary(Record(key), 10000);
    WriteReputation(Record(key), 0);
    const int32_t fee = 25000;  // 2.5 x the salary
    struct Case {
        uint16_t day;
        int32_t funds;
        bool affordable;
    };
    for (const Case& c : {Case{kDay7 - 1, fee, true}, Case{kDay7, fee, false}, Case{kDay7, fee + 5000, true},
                          Case{kDay15 - 1, fee + 4999, false}, Case{kDay15, fee, true}, Case{0, fee - 1, false}}) {
        Data().calendar.currentDay = c.day;
        Build().Accounts().funds = c.funds;
        EXPECT_EQ(CanAffordTransfer(Data(), key, Club(kUser).ToWord()), c.affordable) << c.day << " " << c.funds;
    }
    // A negotiated fee and salary take the place of the computed ones; a waiting player costs nothing.
    Data().calendar.currentDay = kDay7;
    Build().AddNegotiation(key, 3, Club(kOther), Club(kUser), 1000, 2000);
    Build().Accounts().funds = 2000;
    EXPECT_TRUE(CanAffordTransfer(Data(), key, Club(kUser).ToWord()));
    Build().Accounts().funds = 1999;
    EXPECT_FALSE(CanAffordTransfer(Data(), key, Club(kUser).ToWord()));
    SetTransferState(Record(key), 3);
    Build().Accounts().funds = 0;
    EXPECT_TRUE(CanAffordTransfer(Data(), key, Club(kUser).ToWord()));
}

TEST_F(NegotiationChecksTest, ForeignPlayerLimitOfLeagues60To62) {
    // Country 50 is of region 3, country 51 of region 1.
    Data().countries[0].word = 50u | (3u << 25);
    Data().countries[1].word = 51u | (1u << 25);
    Data().countryCount = 2;
    Build().AddCompetition(60, 59, 1);
    Build().SetEntries(60, {Club(kOther), Club(kUser)}).SetInUse(60, 1);
    for (uint32_t n = 0; n < 3; ++n) SetPlayerNationality(Record(MemberOf(kOther, n)), 51);
    const PlayerKey regionThree = AddFreePlayer(9001);
    SetPlayerNationality(Record(regionThree), 50);
    const PlayerKey fourth = AddFreePlayer(9002);
    SetPlayerNationality(Record(fourth), 51);
    const PlayerKey home = AddFreePlayer(9003);
    SetPlayerNationality(Record(home), 13);
    const uint32_t other = Club(kOther).ToWord();
    EXPECT_TRUE(PassesForeignPlayerLimit(Data(), other, regionThree)) << "tallies 1 and 3: 4 in all";
    EXPECT_FALSE(PassesForeignPlayerLimit(Data(), other, fourth)) << "second tally 4";
    EXPECT_TRUE(PassesForeignPlayerLimit(Data(), other, home));
    // Pending arrivals on the club's list count (deal states 2-8 but 6).
    const PlayerKey arriving = AddFreePlayer(9004);
    SetPlayerNationality(Record(arriving), 51);
    SetPlayerNationality(Record(MemberOf(kOther, 2)), 13);
    EXPECT_TRUE(PassesForeignPlayerLimit(Data(), other, fourth));
    const uint32_t list = Build().AddTransferList(Club(kOther), {{arriving, 0, 6}});
    EXPECT_TRUE(PassesForeignPlayerLimit(Data(), other, fourth));
    GetTransferList(Data(), list).entries[0].dealState = 5;
    EXPECT_FALSE(PassesForeignPlayerLimit(Data(), other, fourth));

    // The user's club counts its players lent out and its concluded (7) and completed (8) purchases.
    const uint32_t user = Club(kUser).ToWord();
    for (uint32_t n = 0; n < 2; ++n) SetPlayerNationality(Record(MemberOf(kUser, n)), 51);
    EXPECT_TRUE(PassesForeignPlayerLimit(Data(), user, fourth));
    SetPlayerTeamPair(Record(arriving), 0, Club(kUser));  // lent out by the user's club
    EXPECT_FALSE(PassesForeignPlayerLimit(Data(), user, fourth));
    SetPlayerTeamPair(Record(arriving), 0, kInvalidTeamKey);
    Build().AddNegotiation(arriving, 8, kInvalidTeamKey, Club(kUser));
    EXPECT_FALSE(PassesForeignPlayerLimit(Data(), user, fourth));
    // Clubs outside leagues 60-62 always pass.
    EXPECT_TRUE(PassesForeignPlayerLimit(Data(), Club(300).ToWord(), fourth));
}

TEST_F(NegotiationChecksTest, StartCodesInTheirOrder) {
    const PlayerKey target = MemberOf(kOther, 0);
    SetSalary(Record(target), 10000);  // fee 25,000
    Build().Accounts().funds = 1000000;
    EXPECT_EQ(Start(kActionSignExpiring, target), kStartAllowed);
    EXPECT_EQ(Start(kActionSignExpiring, kInvalidPlayerKey), kStartUnknownPlayer);
    EXPECT_EQ(Start(kActionSignExpiring, {0, 424242}), kStartUnknownPlayer);
    // Negative funds answer 5 for every action, before any squad test.
    Build().Accounts().funds = -1;
    for (int32_t action : {1, 2, 3, 5, 8, 9, 12, 7}) EXPECT_EQ(Start(action, target), kStartInDebt) << action;

    // Every refusal of action 5 (and 12) at once: squad full, cannot afford, five negotiations, foreign limit.
    Build().Accounts().funds = 0;
    for (uint32_t n = 0; n < 5; ++n) Build().AddNegotiation(MemberOf(kOther, 10 + n), 3);
    for (uint32_t n = 0; n < 3; ++n) Build().AddNegotiation({0, 8000 + n}, 7, kInvalidTeamKey, Club(kUser));
    std::vector<PlayerKey> lent;
    for (uint32_t n = 0; n < 9; ++n) {  // 20 members + 3 arrivals + 9 lent out = 32
        lent.push_back(AddFreePlayer(7000 + n));
        SetPlayerTeamPair(Record(lent.back()), 0, Club(kUser));
    }
    Data().countries[0].word = 51u;
    Data().countryCount = 1;
    Build().AddCompetition(60, 59, 1);
    Build().SetEntries(60, {Club(kUser)}).SetInUse(60, 1);
    for (uint32_t n = 0; n < 3; ++n) SetPlayerNationality(Record(MemberOf(kUser, n)), 51);
    SetPlayerNationality(Record(target), 51);

    for (int32_t action : {kActionSignExpiring, kActionBuyNow}) {
        EXPECT_EQ(Start(action, target), kStartSquadFull) << action;
    }
    SetPlayerTeamPair(Record(lent.back()), 0, kInvalidTeamKey);
    EXPECT_EQ(Start(kActionSignExpiring, target), kStartCannotAfford);
    Build().Accounts().funds = 1000000;
    EXPECT_EQ(Start(kActionSignExpiring, target), kStartTooManyNegotiations);
    EXPECT_EQ(Start(kActionOpenTransfer, target), kStartTooManyNegotiations);
    EXPECT_EQ(Start(kActionOpenLoan, target), kStartTooManyNegotiations);
    FindNegotiationSlot(Data(), MemberOf(kOther, 14))->state = 0;
    EXPECT_EQ(Start(kActionOpenTransfer, target), kStartAllowed) << "four running are allowed";
    EXPECT_EQ(Start(kActionSignExpiring, target), kStartForeignLimit);
    EXPECT_EQ(Start(kActionBuyNow, target), kStartForeignLimit);
    SetPlayerNationality(Record(MemberOf(kUser, 2)), 13);
    EXPECT_EQ(Start(kActionBuyNow, target), kStartAllowed);
}

TEST_F(NegotiationChecksTest, ReleaseAndSaleStartCodes) {
    const PlayerKey own = MemberOf(kUser, 0);
    Build().Accounts().funds = 100;
    EXPECT_EQ(Start(kActionRelease, own), kStartAllowed);
    SetSalary(Record(own), 10000);
    SetContractYearsLeft(Record(own), 1);
    EXPECT_EQ(Start(kActionRelease, own), kStartCannotAfford) << "compensation 1,000 over funds of 100";
    SetPlayerTeamPair(Record(own), 0, Club(kOther));
    EXPECT_EQ(Start(kActionRelease, own), kStartOnLoan) << "on loan before the money test";
    // 20 members less outgoing players of 4 leave 16: too few, before the loan test.
    for (uint32_t n = 1; n <= 3; ++n) Build().AddNegotiation(MemberOf(kUser, n), 7, Club(kUser), Club(kOther));
    EXPECT_EQ(Start(kActionRelease, own), kStartSquadTooSmall);
    EXPECT_EQ(Start(kActionConcludeSale, own), kStartSquadTooSmall);
    FindNegotiationSlot(Data(), MemberOf(kUser, 3))->state = 0;
    EXPECT_EQ(Start(kActionConcludeSale, own), kStartAllowed);

    // Action 3: the selling club must keep 17 after the purchases and the players lent by the user's club.
    const PlayerKey target = MemberOf(kOther, 0);
    Build().Accounts().funds = 1000000;
    EXPECT_EQ(Start(kActionConcludePurchase, target), kStartAllowed);
    for (uint32_t n = 1; n <= 3; ++n) Build().AddNegotiation(MemberOf(kOther, n), 7, Club(kOther), Club(kUser));
    EXPECT_EQ(Start(kActionConcludePurchase, target), kStartAllowed) << "20 - 3 = 17";
    Build().AddNegotiation(MemberOf(kOther, 4), 7, Club(kOther), Club(kUser));
    EXPECT_EQ(Start(kActionConcludePurchase, target), kStartSquadTooSmall);
}

TEST_F(NegotiationChecksTest, RenewalBlock) {
    const PlayerKey key = MemberOf(kUser, 0);
    Data().calendar.currentDay = kDay7;
    SetContractYearsLeft(Record(key), 1);
    struct Case {
        uint32_t state;
        bool onLoan;
        bool blocked;
    };
    for (const Case& c : {Case{0, false, false}, Case{0, true, true}, Case{7, true, false}, Case{2, false, true},
                          Case{3, false, true}, Case{1, true, true}}) {
        SetTransferState(Record(key), c.state);
        SetPlayerTeamPair(Record(key), 0, c.onLoan ? Club(kOther) : kInvalidTeamKey);
        EXPECT_EQ(IsBlockedFromRenewal(Data(), key), c.blocked) << c.state << "/" << c.onLoan;
    }
}

TEST_F(NegotiationChecksTest, DayStops) {
    struct Case {
        uint16_t day;
        bool match;
        bool stop;
    };
    // Day 0 carries event 1, day 156 event 8, day 4 none; a match day stops inside [D1, D6] and [D15, D33] but not
    // on day 200, between D14 and D15.
    for (const Case& c : {Case{0, false, true}, Case{4, false, false}, Case{4, true, true}, Case{156, false, true},
                          Case{200, true, false}, Case{kDay15, false, true}, Case{363, true, true}}) {
        Data().calendar.currentDay = c.day;
        Data().currentFixture.fixtureId = c.match ? 7 : kNoId16;
        EXPECT_EQ(IsEventOrMatchDay(Data()), c.stop) << c.day << "/" << c.match;
    }
}

TEST_F(NegotiationChecksTest, SlotAndEventQueries) {
    EXPECT_FALSE(HasNegotiationInState6(Data()));
    EXPECT_FALSE(HasModeEventKind38(Data()));
    EXPECT_FALSE(HasLoanOrEventKind37(Data(), false));
    Build().AddNegotiation(MemberOf(kOther, 0), 6);
    EXPECT_TRUE(HasNegotiationInState6(Data()));
    NegotiationSlot* nine = Build().AddNegotiation(MemberOf(kOther, 1), 9);
    nine->flagByte = 1;
    EXPECT_FALSE(HasNegotiationInState9(Data()));
    nine->flagByte = 0;
    EXPECT_TRUE(HasNegotiationInState9(Data()));
    Build().AddNegotiation(MemberOf(kOther, 2), 13);
    EXPECT_TRUE(HasLoanOrEventKind37(Data(), false));
    EXPECT_FALSE(HasLoanOrEventKind37(Data(), true));
    Build().AddModeEvent(37).AddModeEvent(38);
    EXPECT_TRUE(HasLoanOrEventKind37(Data(), true));
    EXPECT_TRUE(HasModeEventKind38(Data()));

    NegotiationSlot* own = Build().AddNegotiation(MemberOf(kUser, 0), 4);
    EXPECT_FALSE(HasOwnPlayerOfferPending(Data()));
    EXPECT_FALSE(HasOfferNeedingAnswer(Data())) << "own player, flag clear, no count";
    own->flagByte = 1;
    EXPECT_TRUE(HasOwnPlayerOfferPending(Data()));
    own->countByte = 2;
    EXPECT_TRUE(HasOfferNeedingAnswer(Data()));
    own->countByte = 0;
    Build().AddNegotiation(MemberOf(kOther, 3), 4);
    EXPECT_TRUE(HasOfferNeedingAnswer(Data()));
}

}  // namespace
}  // namespace tmpdb::testing
