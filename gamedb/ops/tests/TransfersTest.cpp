// Club career negotiation actions and transfers: every action's slot state and money movements with the half-salary
// window, every transfer code's effect on the player and the member lists (with the membership invariant checked
// after each), refused moves that change nothing, scouting records, the member-index repair and the competition
// registrations that follow a move.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gamedb/ops/CareerGrowth.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/Transfers.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kUser = 100;
constexpr uint16_t kOther = 200;
constexpr uint16_t kThird = 300;

class TransfersTest : public EconomyFixture {
protected:
    void SetUp() override {
        EconomyFixture::SetUp();
        AddUserClub(kUser, 20);
        AddClub(kOther, 20);
        AddClub(kThird, 20);
    }
    TeamRecord& Team(uint16_t id) { return *Data().FindTeam(Club(id).ToWord()); }
    bool Lists(uint16_t club, const PlayerKey& key) {
        const TeamRecord& team = Team(club);
        for (uint32_t m = 0; m < MemberCountOf(team); ++m) {
            if (team.GetMember(m) == key) return true;
        }
        return false;
    }
};

TEST_F(TransfersTest, ActionsMoveSlotsAndMoney) {
    const PlayerKey target = MemberOf(kOther, 0);
    SetSalary(Record(target), 10001);
    struct Case {
        int32_t action;
        uint16_t day;
        int32_t expectedState;
        int32_t funds;  // after starting from 1,000,000
    };
    // Slot fee 50,000 and salary 8,001 (half: 4,000); the player's salary 10,001 (half: 5,000).
    const Case cases[] = {
        {3, kDay7 - 1, 7, 1000000 - 50000},        {3, kDay7, 7, 1000000 - 50000 - 4000},
        {3, kDay14, 7, 1000000 - 50000 - 4000},    {3, kDay14 + 1, 7, 1000000 - 50000},
        {2, kDay14, 7, 1000000 + 50000 + 5000},    {2, kDay14 + 1, 7, 1000000 + 50000},
        {7, 0, 6, 1000000},                        {4, 0, 12, 1000000},
        {6, 0, 14, 1000000},                       {10, 0, 5, 1000000},
        {11, 0, 10, 1000000},
    };
    for (const Case& c : cases) {
        NegotiationSlot* slot = Build().AddNegotiation(target, 3, Club(kOther), Club(kUser), 50000, 8001);
        ASSERT_NE(slot, nullptr);
        Build().Accounts() = {};
        Build().Accounts().funds = 1000000;
        Data().calendar.currentDay = c.day;
        SetPlayerTeamPair(Record(target), 2, kInvalidTeamKey);
        ApplyNegotiationAction(Data(), c.action, target);
        EXPECT_EQ(slot->state, c.expectedState) << c.action << " on day " << c.day;
        EXPECT_EQ(Build().Accounts().funds, c.funds) << c.action << " on day " << c.day;
        if (c.action == 2 || c.action == 3) {
            EXPECT_EQ(GetPendingDestinationTeam(Record(target)), Club(kUser)) << c.action;
        }
    }
    // The transaction fields hold the latest movement of each kind.
    Build().Accounts() = {};
    Build().Accounts().funds = 1000000;
    Data().calendar.currentDay = kDay7;
    FindNegotiationSlot(Data(), target)->state = 3;
    ApplyNegotiationAction(Data(), 3, target);
    EXPECT_EQ(Build().Accounts().feePaid, -50000);
    EXPECT_EQ(Build().Accounts().halfSalaryPaid, -4000);
    ApplyNegotiationAction(Data(), 2, target);
    EXPECT_EQ(Build().Accounts().saleIncome, 50000);
    EXPECT_EQ(Build().Accounts().salaryRelief, 5000);
}

TEST_F(TransfersTest, OfferDataAndOpeningANegotiation) {
    const PlayerKey target = MemberOf(kOther, 1);
    ApplyNegotiationAction(Data(), 10, target);
    EXPECT_EQ(FindNegotiationSlot(Data(), target), nullptr) << "an offer needs a slot";
    Build().AddTransferList(Club(kOther), {{MemberOf(kOther, 5)}, {target}});
    ApplyNegotiationAction(Data(), 9, target);
    NegotiationSlot* slot = FindNegotiationSlot(Data(), target);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->state, 3);
    EXPECT_EQ(slot->dealKind, 2);
    EXPECT_EQ(slot->sellingClub, Club(kOther));
    EXPECT_EQ(slot->buyingClub, Club(kUser));
    EXPECT_EQ(slot->listingList, 0);
    EXPECT_EQ(slot->listingEntry, 1);
    const OfferData a{{1, 2, 3, 4, 5, 6, 7, 8}};
    const OfferData b{{9, 9, 9, 9, 9, 9, 9, 9}};
    ApplyNegotiationAction(Data(), 11, target, &b, &a, 4);
    EXPECT_EQ(slot->state, 10);
    EXPECT_EQ(std::memcmp(slot->offerA, a.bytes, 8), 0);
    EXPECT_EQ(std::memcmp(slot->offerB, b.bytes, 8), 0);
    EXPECT_EQ(slot->answeredYears, 4);
    ApplyNegotiationAction(Data(), 8, MemberOf(kOther, 2));
    EXPECT_EQ(FindNegotiationSlot(Data(), MemberOf(kOther, 2))->dealKind, 1);
    EXPECT_EQ(FindNegotiationSlot(Data(), MemberOf(kOther, 2))->listingList, -1) << "not listed";
}

TEST_F(TransfersTest, SigningActionsAndFundsBounds) {
    const PlayerKey target = MemberOf(kOther, 3);
    SetSalary(Record(target), 9001);
    Build().Accounts().funds = 0;
    Data().calendar.currentDay = kDay7;
    ApplyNegotiationAction(Data(), 5, target);
    const NegotiationSlot* slot = FindNegotiationSlot(Data(), target);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->state, 7);
    EXPECT_EQ(slot->fee, 0);
    EXPECT_EQ(slot->offeredYears, 1);
    EXPECT_EQ(slot->salary, 9001);
    EXPECT_EQ(Build().Accounts().funds, -4500);
    EXPECT_EQ(GetPendingDestinationTeam(Record(target)), kInvalidTeamKey) << "only action 12 names the buyer";

    const PlayerKey bought = MemberOf(kOther, 4);
    SetSalary(Record(bought), 10000);
    Build().Accounts().funds = 0;
    ApplyNegotiationAction(Data(), 12, bought);
    EXPECT_EQ(FindNegotiationSlot(Data(), bought)->fee, 25000);
    EXPECT_EQ(Build().Accounts().funds, -25000 - 5000);
    EXPECT_EQ(GetPendingDestinationTeam(Record(bought)), Club(kUser));

    // Funds never pass 99,999,999 either way.
    NegotiationSlot* sale = Build().AddNegotiation(MemberOf(kUser, 0), 3, Club(kUser), Club(kOther), INT32_MAX);
    Build().Accounts().funds = 99999000;
    ApplyNegotiationAction(Data(), 2, MemberOf(kUser, 0));
    EXPECT_EQ(Build().Accounts().funds, 99999999);
    sale->state = 3;
    Build().Accounts().funds = -99999000;
    ApplyNegotiationAction(Data(), 3, MemberOf(kUser, 0));
    EXPECT_EQ(Build().Accounts().funds, -99999999);
    EXPECT_EQ(Build().Accounts().feePaid, -INT32_MAX);
    // A damaged negative fee: paying it is a receipt, and the movement itself saturates.
    sale->state = 3;
    sale->fee = INT32_MIN;
    Build().Accounts().funds = 0;
    ApplyNegotiationAction(Data(), 3, MemberOf(kUser, 0));
    EXPECT_EQ(Build().Accounts().feePaid, INT32_MAX);
    EXPECT_EQ(Build().Accounts().funds, 99999999);
}

TEST_F(TransfersTest, ReleaseActionPaysCompensationAndFreesThePlayer) {
    const PlayerKey own = MemberOf(kUser, 2);
    SetSalary(Record(own), 25005);
    SetContractYearsLeft(Record(own), 3);
    Build().Accounts().funds = 10000;
    ApplyNegotiationAction(Data(), 1, own);
    EXPECT_EQ(Build().Accounts().compensationPaid, -7500);
    EXPECT_EQ(Build().Accounts().funds, 2500);
    EXPECT_EQ(Record(own).GetTeamKey(0), kInvalidTeamKeyWord);
    EXPECT_EQ(GetTransferState(Record(own)), kStateReleased);
    EXPECT_EQ(GetPreviousTeam(Record(own)), Club(kUser));
    EXPECT_FALSE(Lists(kUser, own));
    EXPECT_EQ(MembershipBreach(), "");
}

TEST_F(TransfersTest, EveryTransferCodeKeepsTheMemberLists) {
    struct Case {
        const char* name;
        int32_t code;
        uint16_t from;  // 0: no club
        uint16_t to;    // 0: no club
        uint32_t state;
        bool loanFromTo;  // his loan origin is the destination
        uint32_t expectedState;
    };
    const Case cases[] = {
        {"transfer", 1, kOther, kThird, 0, false, 0},   {"loan", 2, kOther, kThird, 0, false, 0},
        {"take over", 3, kThird, kThird, 0, false, 0},  {"loan return", 4, kThird, kOther, 0, true, 0},
        {"released", 7, kOther, 0, 0, false, 2},         {"contract end", 8, kOther, 0, 0, false, 4},
        {"free signing", 5, 0, kThird, 3, false, 0},     {"free signing 6", 6, 0, kThird, 2, false, 0},
        {"bought", 12, 0, kThird, 3, false, 0},          {"hero", 15, 0, kThird, 7, false, 0},
        {"ended", 9, 0, 0, 0, false, 4},                 {"retiring", 10, 0, 0, 4, false, 5},
        {"waiting", 11, 0, 0, 5, false, 3},              {"released free", 13, 0, 0, 0, false, 2},
        {"waiting again", 14, 0, 0, 0, false, 3},        {"leaves", 16, 0, 0, 3, false, 4},
    };
    uint32_t nextId = 5000;
    for (const Case& c : cases) {
        PlayerKey key;
        if (c.from != 0) {
            key = MemberOf(c.from, 3);
        } else {
            key = AddFreePlayer(nextId++);
        }
        PlayerRecord& player = Record(key);
        SetTransferState(player, c.state);
        SetPlayerTeamPair(player, 0, c.loanFromTo ? Club(c.to) : kInvalidTeamKey);
        player.flags400 |= 0x7Fu | (1u << 12) | (1u << 13);
        const uint32_t destination = c.to != 0 ? Club(c.to).ToWord() : kInvalidTeamKeyWord;
        ExecuteTransfer(Data(), key, destination, c.code);
        EXPECT_EQ(MembershipBreach(), "") << c.name;
        EXPECT_EQ(GetTransferState(player), c.expectedState) << c.name;
        if (c.to != 0) {
            EXPECT_EQ(player.GetTeamKey(0), destination) << c.name;
            EXPECT_TRUE(Lists(c.to, key)) << c.name;
            EXPECT_EQ(player.flags400 & ((1u << 12) | (1u << 13)), 0u) << c.name;
        } else if (c.from != 0) {
            EXPECT_EQ(player.GetTeamKey(0), kInvalidTeamKeyWord) << c.name;
            EXPECT_EQ(GetPreviousTeam(player), Club(c.from)) << c.name;
        }
        uint32_t fitness = 0;
        player.GetPackedField(kFieldMatchFitness, fitness);
        EXPECT_EQ(fitness, 100u) << c.name;
    }
}

TEST_F(TransfersTest, MoveDetails) {
    // A transfer without a slot computes its terms; with one it takes them, and 0 years become 1.
    const PlayerKey key = MemberOf(kOther, 0);
    Build().AddNegotiation(key, 7, Club(kOther), Club(kThird), 40000, 12345);
    WriteReputation(Record(key), 777);
    EXPECT_GE(MovePlayerBetweenClubs(Data(), key, Club(kThird).ToWord(), kMoveTransfer), 0);
    EXPECT_EQ(GetSalary(Record(key)), 12345);
    EXPECT_EQ(GetContractYearsLeft(Record(key)), 1u) << "contract 0 stored as 1";
    EXPECT_EQ(GetContractLength(Record(key)), 1u);
    EXPECT_EQ(GetContentment(Record(key)), 3000u);
    EXPECT_EQ(GetReputation(Record(key)), 777u) << "reputation kept";
    EXPECT_EQ(GetPreviousTeam(Record(key)), Club(kOther));
    ASSERT_EQ(CountTransferHistory(Data()), 1u);
    EXPECT_EQ(static_cast<int32_t>(Data().tableGroup.entries100[0].b), 40000);
    EXPECT_EQ(Data().tableGroup.entries100[0].teamA, Club(kOther));

    // A loan keeps salary and contract and remembers the origin; the return clears it.
    const PlayerKey loaned = MemberOf(kOther, 1);
    SetSalary(Record(loaned), 4444);
    SetContractYearsLeft(Record(loaned), 3);
    ASSERT_GE(ExecuteTransfer(Data(), loaned, Club(kThird).ToWord(), kMoveLoan), 0);
    EXPECT_EQ(GetLoanOriginTeam(Record(loaned)), Club(kOther));
    EXPECT_EQ(GetSalary(Record(loaned)), 4444);
    EXPECT_EQ(GetContractYearsLeft(Record(loaned)), 3u);
    EXPECT_EQ(Data().tableGroup.entries100[1].c, kTransferNewsLoan);
    ASSERT_GE(ExecuteTransfer(Data(), loaned, Club(kOther).ToWord(), kMoveLoanReturn), 0);
    EXPECT_EQ(GetLoanOriginTeam(Record(loaned)), kInvalidTeamKey);
    EXPECT_EQ(GetPreviousTeam(Record(loaned)), kInvalidTeamKey);
    EXPECT_TRUE(Lists(kOther, loaned));
    EXPECT_EQ(MembershipBreach(), "");
}

TEST_F(TransfersTest, RefusedMovesChangeNothing) {
    // A destination with 32 members: neither a move nor a signing may leave the player in no list.
    TeamRecord& full = AddClub(400, 32);
    ASSERT_EQ(MemberCountOf(full), 32u);
    const PlayerKey mover = MemberOf(kOther, 0);
    const PlayerKey free = AddFreePlayer(6000);
    struct Case {
        const char* name;
        PlayerKey player;
        uint32_t destination;
        int32_t code;
    };
    const Case cases[] = {
        {"transfer into a full club", mover, Club(400).ToWord(), kMoveTransfer},
        {"loan into a full club", mover, Club(400).ToWord(), kMoveLoan},
        {"signing into a full club", free, Club(400).ToWord(), kSignBought},
        {"return to a club other than the origin", mover, Club(kThird).ToWord(), kMoveLoanReturn},
        {"take over by a club not listing him", mover, Club(kThird).ToWord(), kMoveTakeOverLoan},
        {"move to a missing club", mover, Club(999).ToWord(), kMoveTransfer},
        {"signing into a missing club", free, Club(999).ToWord(), kSignFree},
        {"club-to-club with a signing code", mover, Club(kThird).ToWord(), kSignFree},
    };
    SetPlayerTeamPair(Record(mover), 0, Club(kUser));
    for (const Case& c : cases) {
        const PlayerRecord before = Record(c.player);
        std::vector<TeamRecord> teams(Data().teams, Data().teams + TeamCountOf(Data()));
        const uint32_t random = Data().randomBlock.random[2];
        EXPECT_EQ(ExecuteTransfer(Data(), c.player, c.destination, c.code), kTransferRefused) << c.name;
        EXPECT_EQ(std::memcmp(&before, &Record(c.player), sizeof(PlayerRecord)), 0) << c.name;
        for (size_t t = 0; t < teams.size(); ++t) {
            EXPECT_EQ(std::memcmp(&teams[t], &Data().teams[t], sizeof(TeamRecord)), 0) << c.name << " team " << t;
        }
        EXPECT_EQ(Data().randomBlock.random[2], random) << c.name << ": no draw either";
        EXPECT_EQ(MembershipBreach(), "") << c.name;
    }
    EXPECT_EQ(MovePlayerBetweenClubs(Data(), mover, Club(400).ToWord(), kMoveTransfer), kTransferRefused);
    EXPECT_EQ(SignPlayerWithoutClub(Data(), free, Club(400).ToWord(), kSignFree), kTransferRefused);
    EXPECT_EQ(ExecuteTransfer(Data(), kInvalidPlayerKey, Club(kThird).ToWord(), kMoveTransfer), kTransferRefused);
    EXPECT_EQ(ExecuteTransfer(Data(), {0, 424242}, Club(kThird).ToWord(), kMoveTransfer), 0);
}

TEST_F(TransfersTest, ScoutingRecordsOfArrivalsAndDepartures) {
    const PlayerKey arrival = MemberOf(kOther, 0);
    PlayerRecord& player = Record(arrival);
    player.flags400 |= 9u << 28;  // scouting grade 9
    ASSERT_GE(ExecuteTransfer(Data(), arrival, Club(kUser).ToWord(), kMoveTransfer), 0);
    const ScoutingRecord* record = FindScoutingRecord(Data(), arrival);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(GetKnowledgeLevel(*record), 40);
    uint32_t level = 0;
    player.GetPackedField(kFieldScoutingLevel, level);
    EXPECT_EQ(level, 40u);
    for (uint32_t item = 0; item < kTrainingItemCount; ++item) {
        const uint16_t value = GetTrainingProgress(*record, item);
        if (IsAbilityFieldForPlayer(player, item)) {
            EXPECT_GE(value, 9 * 81) << item;
            EXPECT_LE(value, 9 * 100) << item;
        } else {
            EXPECT_EQ(value, 0) << item;
        }
    }
    // A player returning from a loan away from the user's club is known: level 60.
    const PlayerKey returning = MemberOf(kOther, 1);
    ASSERT_GE(ExecuteTransfer(Data(), returning, Club(kThird).ToWord(), kMoveLoan), 0);
    SetPlayerTeamPair(Record(returning), 0, Club(kUser));
    ASSERT_GE(MovePlayerBetweenClubs(Data(), returning, Club(kThird).ToWord(), kMoveTransfer), 0);
    ASSERT_GE(ExecuteTransfer(Data(), returning, Club(kUser).ToWord(), kMoveLoanReturn), 0);
    EXPECT_EQ(GetKnowledgeLevel(*FindScoutingRecord(Data(), returning)), 60);

    // Leaving the user's club frees the record and the market entries.
    Build().AddTransferList(Club(kOther), {{arrival, 2, 2}});
    ASSERT_GE(ExecuteTransfer(Data(), arrival, Club(kOther).ToWord(), kMoveTransfer), 0);
    EXPECT_EQ(FindScoutingRecord(Data(), arrival), nullptr);
    EXPECT_EQ(FindListingTeamOfPlayer(Data(), arrival), kInvalidTeamKeyWord);
    // Outside the club career nothing is scouted.
    SetGameMode(kLeagueMode);
    const PlayerKey unscouted = MemberOf(kOther, 2);
    ASSERT_GE(ExecuteTransfer(Data(), unscouted, Club(kUser).ToWord(), kMoveTransfer), 0);
    EXPECT_EQ(FindScoutingRecord(Data(), unscouted), nullptr);
}

TEST_F(TransfersTest, RemovalRepairsTheUserClubsIndices) {
    TeamRecord& team = Team(kUser);
    Build().SetMemberOrder(Club(kUser), {0, 5, 6, 3, 4, 7, 1, 2, 8, 9, 10});
    PlayerKey starters[11];
    for (uint32_t k = 0; k < 11; ++k) starters[k] = team.GetMember(team.ReadWord(kTeamMemberOrderOffset + 4 * k));
    const PlayerKey removed = team.GetMember(5);
    ASSERT_EQ(RemoveTeamMember(Data(), team, removed, true), 5);
    EXPECT_EQ(MemberCountOf(team), 19u);
    EXPECT_EQ(team.GetMember(5), starters[2]) << "the member order of the list is kept";
    EXPECT_EQ(RemoveTeamMember(Data(), team, removed, true), -1) << "no longer a member";
    // The user's starters keep their slots: every index above the removed one moved down with its player.
    for (uint32_t k = 0; k < 11; ++k) {
        if (k == 1) continue;
        EXPECT_EQ(team.GetMember(team.ReadWord(kTeamMemberOrderOffset + 4 * k)), starters[k]) << "slot " << k;
    }
    for (uint32_t k = 0; k < 32; ++k) {
        const uint32_t entry = team.ReadWord(kTeamMemberOrderOffset + 4 * k);
        EXPECT_TRUE(entry == 255 || entry < 19) << k << ": " << entry;
    }
    EXPECT_LT(team.GetCaptainSlot(), 19);
    // Another club's line-up is chosen afresh over the remaining members.
    TeamRecord& other = Team(kOther);
    other.SetSetPieceSlot(3, 2);
    ASSERT_EQ(RemoveTeamMember(Data(), other, other.GetMember(2), false), 2);
    for (uint32_t k = 0; k < 32; ++k) {
        const uint32_t entry = other.ReadWord(kTeamMemberOrderOffset + 4 * k);
        EXPECT_TRUE(entry == 255 || entry < 19) << k << ": " << entry;
    }
}

TEST_F(TransfersTest, RegistrationsFollowTheMove) {
    Build().AddCompetition(17, 11, 1);
    Build().AddCompetition(18, 12, 1);
    TeamCompetitionSlot slot{};
    slot.competitionId = 18;
    Team(kOther).SetCompetitionSlot(0, slot);
    slot.competitionId = 17;
    Team(kThird).SetCompetitionSlot(0, slot);
    const PlayerKey key = MemberOf(kOther, 0);
    Record(key).slots[0].competitionId = 18;
    ASSERT_GE(ExecuteTransfer(Data(), key, Club(kThird).ToWord(), kMoveTransfer), 0);
    EXPECT_EQ(FindPlayerCompetitionSlot(Record(key), 18), nullptr);
    EXPECT_NE(FindPlayerCompetitionSlot(Record(key), 17), nullptr);
}

}  // namespace
}  // namespace tmpdb::testing
