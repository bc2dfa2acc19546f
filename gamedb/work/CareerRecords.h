// Record helpers of the club and single-player career: club funds, the team transfer lists, negotiation slots and
// their listings, hero offers, the mode news list, the transfer news and the career history count.
//
// Where the records live in the game data block:
//   team transfer lists   tableGroup.entries420 (team key, 16 player keys) with market.listEntries (their bytes)
//   negotiation slots     tableGroup.market.slots          club accounts   tableGroup.market.accounts
//   hero offers           tableGroup.entries36: id the team key, a the salary, b the offer state (3 and 6 open,
//                         4 accepted), c the contract years, pairs[0][0] the new flag
//   transfer news         tableGroup.entries100: {player id, the key's first word, old club, new club, fee,
//                         kind (1 transfer, 2 loan, 3 and 6 signings; 0 ends the list)}
//   mode news (events)    playerBlock.entries: {kind (39 free), player key, value, extra}
//   career history        playerBlock.careerHistory (41 entries, the invalid team key marks an unused one)
// The mode logic owns these records; the helpers here only make, find and count entries. The thread that may
// touch the work database's records; no lock.
#pragma once

#include <cstdint>

#include "gamedb/work/CareerMarket.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr int32_t kMaxClubFunds = 99999999;
inline constexpr uint32_t kHeroOfferCount = 36;
inline constexpr uint32_t kTransferNewsCount = 100;
inline constexpr uint32_t kModeNewsCount = 100;
inline constexpr uint32_t kFreeModeNewsKind = 39;
inline constexpr uint32_t kCareerHistoryCount = 41;

// Transfer news kinds.
inline constexpr uint32_t kTransferNewsTransfer = 1;
inline constexpr uint32_t kTransferNewsLoan = 2;

// ---- funds ----

// funds + amount, the new balance limited to -99,999,999 ... 99,999,999 (no overflow on the way).
void AdjustFunds(ClubAccounts& accounts, int32_t amount);
ClubAccounts& GetClubAccounts(GameData& data);

// ---- team transfer lists ----

// One team transfer list: its head (team key and player keys) and its entries' bytes. Never dangling: points
// into the game data it was found in.
struct TransferListRef {
    TableGroup::Entry420* head;
    TransferEntryState* entries;  // kTransferListEntryCount
    uint32_t index;

    TeamKey Team() const { return TeamKey::FromWord(static_cast<uint32_t>(head->id)); }
    bool BelongsTo(TeamKey team) const { return !(team == kInvalidTeamKey) && Team() == team; }
    PlayerKey Player(uint32_t n) const;  // the invalid key for n of 16 or more
    void SetPlayer(uint32_t n, const PlayerKey& player);
};
// The list whose team key is the club's, among the lists in use (at most 420); the first list when the club has
// none (callers test BelongsTo).
TransferListRef FindTeamTransferList(GameData& data, TeamKey team);
TransferListRef GetTransferList(GameData& data, uint32_t index);  // list 0 for an index of 420 or more
// The entries before the first of kind 13 (at most 16).
uint32_t CountTransferListEntries(const TransferListRef& list);
// Takes the player out of every transfer list in use: later entries move up and the freed last entry ends the list.
void RemoveMarketEntries(GameData& data, const PlayerKey& player);

// ---- negotiation slots ----

// The slot holding the player; null for the invalid key or when no slot holds him.
NegotiationSlot* FindNegotiationSlot(GameData& data, const PlayerKey& player);
// The player's slot, or the first free slot (state 0) made his: keys and state kept for an existing slot, a free
// one starts cleared. Null for the invalid key or when all 36 are taken.
NegotiationSlot* PrepareNegotiationSlot(GameData& data, const PlayerKey& player);
// Links the slot with the listing club's transfer-list entry of its player (flag kept beside the link); no link
// when the club has no list or the list does not hold him. True when linked.
bool LinkSlotToListing(GameData& data, NegotiationSlot& slot, TeamKey listingClub, uint8_t flag);

// ---- hero offers ----

struct HeroOffer {
    TableGroup::Entry36* entry;

    TeamKey Team() const { return TeamKey::FromWord(static_cast<uint32_t>(entry->id)); }
    int32_t Salary() const { return static_cast<int32_t>(entry->a); }
    int32_t State() const { return entry->b; }
    int32_t Years() const { return entry->c; }
    uint8_t NewFlag() const { return entry->pairs[0][0]; }
    void SetSalary(int32_t salary) const { entry->a = static_cast<uint32_t>(salary); }
    void SetState(int32_t state) const { entry->b = state; }
    void SetYears(int32_t years) const { entry->c = years; }
    void SetNewFlag(uint8_t flag) const { entry->pairs[0][0] = flag; }
};
inline HeroOffer GetHeroOffer(GameData& data, uint32_t n) {
    return {&data.tableGroup.entries36[n < kHeroOfferCount ? n : 0]};
}
// The club's offer when it has one, else the first entry without a team made the club's (salary 0, state 0, no
// years, new flag 0). entry null when the team key is invalid or all 36 are taken.
HeroOffer AddHeroOffer(GameData& data, TeamKey team);

// ---- award and title records ----

inline constexpr uint32_t kSpecialTitleCount = 4;

// The first award record (seasonAwardRecords) of that kind; null when none has it.
TitleTable::Entry* FindAwardRecord(GameData& data, uint16_t kind);
// The record's winner: its first entry's player.
inline PlayerKey GetAwardWinner(const TitleTable::Entry& record) { return record.items[0].player; }
// How many of the record's 92 entries list the player (any category); 0 for the invalid key.
uint32_t CountAwardListings(const TitleTable::Entry& record, const PlayerKey& player);
// Whether an entry of that category lists the player.
bool IsListedInAwardCategory(const TitleTable::Entry& record, int32_t category, const PlayerKey& player);
// SpecialTitleRecords: the first of the four records whose title kind (its first word, 4 after a reset) is that
// kind, or the first record when none has it; the winner is its first member.
FourEntryTable::Entry& GetSpecialTitleRecord(GameData& data, int32_t titleKind);
inline PlayerKey GetSpecialTitleWinner(const FourEntryTable::Entry& record) { return record.members[0].player; }

// ---- news and history ----

// Writes {kind, player, 0, -1} into the first free entry of the mode news list; false when all 100 are in use.
bool AddModeNews(GameData& data, const PlayerKey& player, uint32_t kind);
// Appends {player, old club, new club, fee, kind} after the last entry of the transfer news; earlier entries are
// never rewritten. False (nothing written) when all 100 are used.
bool AddTransferHistory(GameData& data, const PlayerKey& player, TeamKey oldClub, TeamKey newClub, int32_t fee,
                        uint32_t kind);
// The number of entries of the transfer news before the first of kind 0.
uint32_t CountTransferHistory(const GameData& data);
// The career history entries whose team key is valid.
uint32_t CountCareerHistory(const GameData& data);

}  // namespace tmpdb
