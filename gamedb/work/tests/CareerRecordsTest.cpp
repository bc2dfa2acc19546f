// Career record helpers: funds within their bounds, transfer lists found, counted and cleared of a player,
// negotiation slots made and linked, hero offers, the mode news and transfer news lists, and the career history.
#include "gamedb/work/CareerRecords.h"

#include <gtest/gtest.h>

#include <climits>
#include <span>

#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

constexpr PlayerKey Player(uint32_t id) { return {0, id}; }
constexpr TeamKey Club(uint16_t id) { return {0, id}; }

class CareerRecordsTest : public testing::GameDataSuite {
protected:
    // A transfer list in use for the club holding those players (entry kind 0, the given deal states).
    TransferListRef AddList(TeamKey club, std::initializer_list<uint32_t> players) {
        CareerMarket& market = Data().tableGroup.market;
        TransferListRef list = GetTransferList(Data(), market.listCount++);
        list.head->id = static_cast<int32_t>(club.ToWord());
        uint32_t n = 0;
        for (const uint32_t id : players) {
            list.SetPlayer(n, Player(id));
            list.entries[n++] = {0, 0, 0};
        }
        return list;
    }
};

TEST_F(CareerRecordsTest, FundsStayWithinTheirBoundsWithoutOverflow) {
    struct Case {
        int32_t start;
        int32_t amount;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 5000, 5000},
        {99999000, 5000, 99999999},
        {-99999000, -5000, -99999999},
        {99999999, INT32_MAX, 99999999},
        {-99999999, INT32_MIN, -99999999},
        {INT32_MAX, 0, 99999999},  // a damaged balance comes back inside on the next movement
        {12, -12, 0},
    };
    for (const Case& c : cases) {
        ClubAccounts accounts{};
        accounts.funds = c.start;
        AdjustFunds(accounts, c.amount);
        EXPECT_EQ(accounts.funds, c.expected) << c.start << " + " << c.amount;
    }
}

TEST_F(CareerRecordsTest, ResetMarketIsEmpty) {
    const CareerMarket& market = Data().tableGroup.market;
    EXPECT_EQ(market.listCount, 0u);
    EXPECT_EQ(CountTransferListEntries(GetTransferList(Data(), 419)), 0u);
    for (const NegotiationSlot& slot : market.slots) {
        EXPECT_EQ(slot.player, kInvalidPlayerKey);
        EXPECT_EQ(slot.state, 0);
        EXPECT_EQ(slot.listingList, -1);
    }
    EXPECT_EQ(FindNegotiationSlot(Data(), Player(1)), nullptr);
    EXPECT_EQ(CountTransferHistory(Data()), 0u);
    EXPECT_EQ(CountCareerHistory(Data()), 0u);
}

TEST_F(CareerRecordsTest, TransferListsAreFoundByClubAmongThoseInUse) {
    AddList(Club(10), {1, 2, 3});
    AddList(Club(11), {4});
    const TransferListRef second = FindTeamTransferList(Data(), Club(11));
    EXPECT_TRUE(second.BelongsTo(Club(11)));
    EXPECT_EQ(second.index, 1u);
    EXPECT_EQ(CountTransferListEntries(second), 1u);
    EXPECT_EQ(CountTransferListEntries(FindTeamTransferList(Data(), Club(10))), 3u);
    // A club without a list reads the first list, which is not its own.
    const TransferListRef none = FindTeamTransferList(Data(), Club(12));
    EXPECT_EQ(none.index, 0u);
    EXPECT_FALSE(none.BelongsTo(Club(12)));
    EXPECT_FALSE(FindTeamTransferList(Data(), kInvalidTeamKey).BelongsTo(kInvalidTeamKey));
    // A list past the count in use is not searched, and a damaged count reads at most 420 lists.
    GetTransferList(Data(), 5).head->id = static_cast<int32_t>(Club(13).ToWord());
    EXPECT_FALSE(FindTeamTransferList(Data(), Club(13)).BelongsTo(Club(13)));
    Data().tableGroup.market.listCount = 100000;
    EXPECT_TRUE(FindTeamTransferList(Data(), Club(13)).BelongsTo(Club(13)));
    // A full list counts 16.
    TransferListRef full = GetTransferList(Data(), 6);
    for (TransferEntryState& entry : std::span(full.entries, kTransferListEntryCount)) entry.entryKind = 0;
    EXPECT_EQ(CountTransferListEntries(full), 16u);
}

TEST_F(CareerRecordsTest, RemovingMarketEntriesKeepsTheOthersInOrder) {
    TransferListRef list = AddList(Club(10), {1, 2, 1, 3});
    list.entries[1].dealState = 7;
    list.entries[3].offerStage = 2;
    TransferListRef other = AddList(Club(11), {1});
    RemoveMarketEntries(Data(), Player(1));
    ASSERT_EQ(CountTransferListEntries(list), 2u);
    EXPECT_EQ(list.Player(0), Player(2));
    EXPECT_EQ(list.entries[0].dealState, 7);
    EXPECT_EQ(list.Player(1), Player(3));
    EXPECT_EQ(list.entries[1].offerStage, 2);
    EXPECT_EQ(list.Player(2), kInvalidPlayerKey);
    EXPECT_EQ(CountTransferListEntries(other), 0u);
}

TEST_F(CareerRecordsTest, NegotiationSlotsAreMadeOncePerPlayerAndLinkedToTheListing) {
    NegotiationSlot* slot = PrepareNegotiationSlot(Data(), Player(7));
    ASSERT_NE(slot, nullptr);
    slot->state = 3;
    slot->fee = 1234;
    EXPECT_EQ(PrepareNegotiationSlot(Data(), Player(7)), slot) << "an existing slot is kept, not cleared";
    EXPECT_EQ(slot->fee, 1234);
    EXPECT_EQ(FindNegotiationSlot(Data(), Player(7)), slot);
    EXPECT_EQ(PrepareNegotiationSlot(Data(), kInvalidPlayerKey), nullptr);
    // The player's key half beyond the low 16 bits does not count.
    EXPECT_EQ(FindNegotiationSlot(Data(), {0x10000, 7}), slot);

    AddList(Club(20), {5, 7});
    EXPECT_TRUE(LinkSlotToListing(Data(), *slot, Club(20), 1));
    EXPECT_EQ(slot->listingList, 0);
    EXPECT_EQ(slot->listingEntry, 1);
    EXPECT_EQ(slot->listingFlag, 1);
    NegotiationSlot* unlisted = PrepareNegotiationSlot(Data(), Player(8));
    EXPECT_FALSE(LinkSlotToListing(Data(), *unlisted, Club(20), 1));
    EXPECT_FALSE(LinkSlotToListing(Data(), *unlisted, Club(21), 1));
    EXPECT_EQ(unlisted->listingList, -1);

    // Slots in use (state set) are never taken; with all 36 in use there is none.
    for (uint32_t id = 100; id < 136; ++id) {
        if (NegotiationSlot* next = PrepareNegotiationSlot(Data(), Player(id))) next->state = 3;
    }
    EXPECT_EQ(PrepareNegotiationSlot(Data(), Player(500)), nullptr);
    EXPECT_EQ(FindNegotiationSlot(Data(), Player(7))->fee, 1234);
}

TEST_F(CareerRecordsTest, HeroOffersOnePerClub) {
    const HeroOffer offer = AddHeroOffer(Data(), Club(30));
    ASSERT_NE(offer.entry, nullptr);
    EXPECT_EQ(offer.Team(), Club(30));
    EXPECT_EQ(offer.State(), 0);
    offer.SetState(4);
    offer.SetSalary(5000);
    EXPECT_EQ(AddHeroOffer(Data(), Club(30)).entry, offer.entry);
    EXPECT_EQ(AddHeroOffer(Data(), Club(30)).Salary(), 5000);
    EXPECT_EQ(AddHeroOffer(Data(), kInvalidTeamKey).entry, nullptr);
    for (uint16_t id = 31; id < 66; ++id) ASSERT_NE(AddHeroOffer(Data(), Club(id)).entry, nullptr) << id;
    EXPECT_EQ(AddHeroOffer(Data(), Club(66)).entry, nullptr) << "36 offers at most";
}

TEST_F(CareerRecordsTest, NewsAndHistoryListsFillUpAndStop) {
    for (uint32_t n = 0; n < kModeNewsCount; ++n) ASSERT_TRUE(AddModeNews(Data(), Player(n + 1), 17)) << n;
    EXPECT_FALSE(AddModeNews(Data(), Player(999), 17));
    EXPECT_EQ(Data().playerBlock.entries[99].player, Player(100));
    EXPECT_EQ(Data().playerBlock.entries[0].value, 17u);
    EXPECT_EQ(Data().playerBlock.entries[0].b, -1);

    ASSERT_TRUE(AddTransferHistory(Data(), Player(1), Club(1), Club(2), 900, kTransferNewsTransfer));
    ASSERT_TRUE(AddTransferHistory(Data(), Player(2), Club(2), kInvalidTeamKey, 0, kTransferNewsLoan));
    EXPECT_FALSE(AddTransferHistory(Data(), Player(3), Club(2), Club(1), 0, 0)) << "kind 0 would end the list";
    EXPECT_EQ(CountTransferHistory(Data()), 2u);
    const TableGroup::Entry100& first = Data().tableGroup.entries100[0];
    EXPECT_EQ(first.teamA, Club(1));
    EXPECT_EQ(first.teamB, Club(2));
    EXPECT_EQ(static_cast<int32_t>(first.b), 900);
    for (uint32_t n = 2; n < kTransferNewsCount; ++n) {
        ASSERT_TRUE(AddTransferHistory(Data(), Player(n), Club(1), Club(2), 1, kTransferNewsTransfer));
    }
    EXPECT_FALSE(AddTransferHistory(Data(), Player(500), Club(1), Club(2), 1, kTransferNewsTransfer));
    EXPECT_EQ(Data().tableGroup.entries100[0].id, 1) << "earlier entries are never rewritten";
    EXPECT_EQ(Data().tableGroup.entries100[0].a, 0u) << "the key's first word";

    Data().playerBlock.careerHistory[0].team = Club(1);
    Data().playerBlock.careerHistory[40].team = Club(2);
    EXPECT_EQ(CountCareerHistory(Data()), 2u);
}

TEST_F(CareerRecordsTest, AwardAndTitleRecords) {
    TitleTable::Entry& record = Data().titleTable.entries[3];
    record.id = 4;
    record.items[0] = {1, Player(5), kInvalidTeamKey, 0};
    record.items[7] = {2, Player(5), kInvalidTeamKey, 0};
    record.items[8] = {2, Player(6), kInvalidTeamKey, 0};
    EXPECT_EQ(FindAwardRecord(Data(), 4), &record);
    EXPECT_EQ(FindAwardRecord(Data(), 5), nullptr);
    EXPECT_EQ(GetAwardWinner(record), Player(5));
    EXPECT_EQ(CountAwardListings(record, Player(5)), 2u);
    EXPECT_EQ(CountAwardListings(record, kInvalidPlayerKey), 0u) << "empty entries hold the invalid key";
    EXPECT_TRUE(IsListedInAwardCategory(record, 2, Player(6)));
    EXPECT_FALSE(IsListedInAwardCategory(record, 1, Player(6)));

    Data().fourEntryTable.entries[2].value = 1;
    Data().fourEntryTable.entries[2].members[0].player = Player(9);
    EXPECT_EQ(GetSpecialTitleWinner(GetSpecialTitleRecord(Data(), 1)), Player(9));
    EXPECT_EQ(&GetSpecialTitleRecord(Data(), 3), &Data().fourEntryTable.entries[0]);
}

}  // namespace
}  // namespace tmpdb
