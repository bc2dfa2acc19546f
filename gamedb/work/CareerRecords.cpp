// Record helpers of the club and single-player career.
#include "gamedb/work/CareerRecords.h"

#include <algorithm>
#include <cstring>

namespace tmpdb {

namespace {

constexpr int16_t kNoListing = -1;

uint32_t ListsInUse(const GameData& data) {
    return std::min(data.tableGroup.market.listCount, kTransferListCount);
}

}  // namespace

void NegotiationSlot::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    player = kInvalidPlayerKey;
    sellingClub = kInvalidTeamKey;
    buyingClub = kInvalidTeamKey;
    listingList = kNoListing;
}

void CareerMarket::Reset() {
    for (auto& list : listEntries) {
        for (TransferEntryState& entry : list) entry = {kTransferListEnd, 0, 0};
    }
    listCount = 0;
    for (NegotiationSlot& slot : slots) slot.Reset();
    accounts = {};
    menuBlockFlag = 0;
    padding22217[0] = padding22217[1] = padding22217[2] = 0;
}

// ---- funds ----

void AdjustFunds(ClubAccounts& accounts, int32_t amount) {
    const int64_t balance = static_cast<int64_t>(accounts.funds) + amount;
    accounts.funds = static_cast<int32_t>(std::clamp<int64_t>(balance, -kMaxClubFunds, kMaxClubFunds));
}

ClubAccounts& GetClubAccounts(GameData& data) { return data.tableGroup.market.accounts; }

// ---- team transfer lists ----

PlayerKey TransferListRef::Player(uint32_t n) const {
    if (n >= kTransferListEntryCount) return kInvalidPlayerKey;
    const TableGroup::PairSlot& pair = head->pairs[n];
    return {static_cast<uint16_t>(pair.id), pair.value};
}

void TransferListRef::SetPlayer(uint32_t n, const PlayerKey& player) {
    if (n >= kTransferListEntryCount) return;
    head->pairs[n].id = static_cast<int16_t>(static_cast<uint16_t>(player.first));
    head->pairs[n].value = player.id;
}

TransferListRef GetTransferList(GameData& data, uint32_t index) {
    if (index >= kTransferListCount) index = 0;
    return {&data.tableGroup.entries420[index], data.tableGroup.market.listEntries[index], index};
}

TransferListRef FindTeamTransferList(GameData& data, TeamKey team) {
    const uint32_t count = ListsInUse(data);
    if (!(team == kInvalidTeamKey)) {
        for (uint32_t i = 0; i < count; ++i) {
            if (static_cast<uint32_t>(data.tableGroup.entries420[i].id) == team.ToWord()) return GetTransferList(data, i);
        }
    }
    return GetTransferList(data, 0);
}

uint32_t CountTransferListEntries(const TransferListRef& list) {
    uint32_t n = 0;
    while (n < kTransferListEntryCount && list.entries[n].entryKind != kTransferListEnd) ++n;
    return n;
}

void RemoveMarketEntries(GameData& data, const PlayerKey& player) {
    if (player == kInvalidPlayerKey) return;
    const uint32_t count = ListsInUse(data);
    for (uint32_t i = 0; i < count; ++i) {
        TransferListRef list = GetTransferList(data, i);
        uint32_t n = 0;
        while (n < kTransferListEntryCount) {
            if (!(list.Player(n) == player)) {
                ++n;
                continue;
            }
            for (uint32_t k = n; k + 1 < kTransferListEntryCount; ++k) {
                list.SetPlayer(k, list.Player(k + 1));
                list.entries[k] = list.entries[k + 1];
            }
            list.SetPlayer(kTransferListEntryCount - 1, kInvalidPlayerKey);
            list.entries[kTransferListEntryCount - 1] = {kTransferListEnd, 0, 0};
        }
    }
}

// ---- negotiation slots ----

NegotiationSlot* FindNegotiationSlot(GameData& data, const PlayerKey& player) {
    if (player == kInvalidPlayerKey) return nullptr;
    for (NegotiationSlot& slot : data.tableGroup.market.slots) {
        if (slot.player == player) return &slot;
    }
    return nullptr;
}

NegotiationSlot* PrepareNegotiationSlot(GameData& data, const PlayerKey& player) {
    if (player == kInvalidPlayerKey) return nullptr;
    if (NegotiationSlot* own = FindNegotiationSlot(data, player)) return own;
    for (NegotiationSlot& slot : data.tableGroup.market.slots) {
        if (slot.state != 0) continue;
        slot.Reset();
        slot.player = player;
        return &slot;
    }
    return nullptr;
}

bool LinkSlotToListing(GameData& data, NegotiationSlot& slot, TeamKey listingClub, uint8_t flag) {
    const TransferListRef list = FindTeamTransferList(data, listingClub);
    if (!list.BelongsTo(listingClub)) return false;
    const uint32_t count = CountTransferListEntries(list);
    for (uint32_t n = 0; n < count; ++n) {
        if (!(list.Player(n) == slot.player)) continue;
        slot.listingList = static_cast<int16_t>(list.index);
        slot.listingEntry = static_cast<uint8_t>(n);
        slot.listingFlag = flag;
        return true;
    }
    return false;
}

// ---- hero offers ----

HeroOffer AddHeroOffer(GameData& data, TeamKey team) {
    if (team == kInvalidTeamKey) return {nullptr};
    TableGroup::Entry36* free = nullptr;
    for (TableGroup::Entry36& entry : data.tableGroup.entries36) {
        const uint32_t key = static_cast<uint32_t>(entry.id);
        if (key == team.ToWord()) return {&entry};
        if (free == nullptr && key == kInvalidTeamKeyWord) free = &entry;
    }
    if (free == nullptr) return {nullptr};
    std::memset(static_cast<void*>(free), 0, sizeof(*free));
    free->id = static_cast<int32_t>(team.ToWord());
    return {free};
}

// ---- award and title records ----

TitleTable::Entry* FindAwardRecord(GameData& data, uint16_t kind) {
    for (TitleTable::Entry& record : data.titleTable.entries) {
        if (record.id == kind) return &record;
    }
    return nullptr;
}

uint32_t CountAwardListings(const TitleTable::Entry& record, const PlayerKey& player) {
    if (player == kInvalidPlayerKey) return 0;
    return static_cast<uint32_t>(std::count_if(std::begin(record.items), std::end(record.items),
                                               [&](const TitleTable::Item& item) { return item.player == player; }));
}

bool IsListedInAwardCategory(const TitleTable::Entry& record, int32_t category, const PlayerKey& player) {
    if (player == kInvalidPlayerKey) return false;
    return std::any_of(std::begin(record.items), std::end(record.items), [&](const TitleTable::Item& item) {
        return static_cast<int32_t>(item.value) == category && item.player == player;
    });
}

FourEntryTable::Entry& GetSpecialTitleRecord(GameData& data, int32_t titleKind) {
    for (FourEntryTable::Entry& record : data.fourEntryTable.entries) {
        if (static_cast<int32_t>(record.value) == titleKind) return record;
    }
    return data.fourEntryTable.entries[0];
}

// ---- news and history ----

bool AddModeNews(GameData& data, const PlayerKey& player, uint32_t kind) {
    for (PlayerBlock::Entry& entry : data.playerBlock.entries) {
        if (entry.value != kFreeModeNewsKind) continue;
        entry.value = kind;
        entry.player = player;
        entry.a = 0;
        entry.b = -1;
        return true;
    }
    return false;
}

uint32_t CountTransferHistory(const GameData& data) {
    uint32_t n = 0;
    while (n < kTransferNewsCount && data.tableGroup.entries100[n].c != 0) ++n;
    return n;
}

bool AddTransferHistory(GameData& data, const PlayerKey& player, TeamKey oldClub, TeamKey newClub, int32_t fee,
                        uint32_t kind) {
    const uint32_t n = CountTransferHistory(data);
    if (n >= kTransferNewsCount || kind == 0) return false;
    TableGroup::Entry100& entry = data.tableGroup.entries100[n];
    entry.id = static_cast<int32_t>(player.id);
    entry.a = player.first;
    entry.teamA = oldClub;
    entry.teamB = newClub;
    entry.b = static_cast<uint32_t>(fee);
    entry.c = kind;
    return true;
}

uint32_t CountCareerHistory(const GameData& data) {
    return static_cast<uint32_t>(std::count_if(
        std::begin(data.playerBlock.careerHistory), std::end(data.playerBlock.careerHistory),
        [](const PlayerBlock::CareerHistoryEntry& entry) { return !(entry.team == kInvalidTeamKey); }));
}

}  // namespace tmpdb
