// Club career records for the economy tests: players' career fields, club accounts, transfer lists, negotiation
// slots, hero offers, special titles and mode events, written straight into a game data block.
#include "gamedb/ops/CareerFields.h"
#include "gamedb/testsupport/GameDataBuilder.h"

namespace tmpdb::testing {

GameDataBuilder& GameDataBuilder::SetCareer(PlayerKey player, int32_t salary, uint32_t reputation,
                                            uint32_t contentment, uint32_t contractYears, uint32_t transferState) {
    PlayerRecord* record = data_.FindPlayer(player.first, player.id);
    if (record == nullptr) return *this;
    SetSalary(*record, salary);
    WriteReputation(*record, reputation);
    WriteContentment(*record, contentment);
    SetContractLength(*record, contractYears);
    SetContractYearsLeft(*record, contractYears);
    SetTransferState(*record, transferState);
    return *this;
}

uint32_t GameDataBuilder::AddTransferList(TeamKey club, std::initializer_list<ListEntry> entries) {
    CareerMarket& market = data_.tableGroup.market;
    if (market.listCount >= kTransferListCount) return kNoId16;
    const uint32_t index = market.listCount++;
    TransferListRef list = GetTransferList(data_, index);
    list.head->id = static_cast<int32_t>(club.ToWord());
    uint32_t n = 0;
    for (const ListEntry& entry : entries) {
        if (n >= kTransferListEntryCount) break;
        list.SetPlayer(n, entry.player);
        list.entries[n++] = {0, entry.offerStage, entry.dealState};
    }
    for (; n < kTransferListEntryCount; ++n) {
        list.SetPlayer(n, kInvalidPlayerKey);
        list.entries[n] = {kTransferListEnd, 0, 0};
    }
    return index;
}

NegotiationSlot* GameDataBuilder::AddNegotiation(PlayerKey player, int32_t state, TeamKey seller, TeamKey buyer,
                                                 int32_t fee, int32_t salary, int32_t dealKind) {
    NegotiationSlot* slot = PrepareNegotiationSlot(data_, player);
    if (slot == nullptr) return nullptr;
    slot->state = state;
    slot->sellingClub = seller;
    slot->buyingClub = buyer;
    slot->fee = fee;
    slot->salary = salary;
    slot->dealKind = dealKind;
    return slot;
}

GameDataBuilder& GameDataBuilder::AddHeroOfferEntry(TeamKey club, int32_t state, int32_t salary, int32_t years) {
    const HeroOffer offer = AddHeroOffer(data_, club);
    if (offer.entry == nullptr) return *this;
    offer.SetState(state);
    offer.SetSalary(salary);
    offer.SetYears(years);
    return *this;
}

GameDataBuilder& GameDataBuilder::SetSpecialTitle(uint32_t n, int32_t titleKind, PlayerKey winner) {
    if (n >= kSpecialTitleCount) return *this;
    FourEntryTable::Entry& record = data_.fourEntryTable.entries[n];
    record.value = static_cast<uint32_t>(titleKind);
    record.members[0].player = winner;
    return *this;
}

GameDataBuilder& GameDataBuilder::AddModeEvent(uint32_t kind, PlayerKey player) {
    AddModeNews(data_, player, kind);
    return *this;
}

}  // namespace tmpdb::testing
