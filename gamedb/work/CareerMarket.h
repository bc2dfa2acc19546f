// The club career's transfer market records kept in the table group's reserved room: the entry bytes of the 420
// team transfer lists, the 36 negotiation slots, the club accounts and the count of transfer lists in use.
//
// The table group (saved whole) holds the rest of the market: each list's team key and its 16 player keys
// (Entry420: the key's 16-bit index and 32-bit id in a pair slot), the transfer news (Entry100) and the hero offers
// (Entry36). This part adds, in this order (byte positions within CareerMarket):
//       0  420 x 16 x 3  TransferEntryState {entry kind (13 ends the list), offer stage, deal state}
//   20160  uint32        transfer lists in use
//   20164  36 x 56       NegotiationSlot (layout below)
//   22180  36            ClubAccounts
//   22216  uint8         the menu-block flag of the career main menu (3 bytes padding)
// Plain records; the thread that may touch the work database's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gamedb/work/PlayerRecord.h"

namespace tmpdb {

inline constexpr uint32_t kTransferListCount = 420;
inline constexpr uint32_t kTransferListEntryCount = 16;
inline constexpr uint32_t kNegotiationSlotCount = 36;
inline constexpr uint8_t kTransferListEnd = 13;  // entry kind that ends a list

// The bytes of one transfer-list entry beside its player key.
struct TransferEntryState {
    uint8_t entryKind;   // 13 ends the list
    uint8_t offerStage;
    uint8_t dealState;
};
static_assert(sizeof(TransferEntryState) == 3);

// A negotiation about one player (56 bytes): 0 player key, 8 selling club, 12 buying club, 16 slot state (0 free,
// 3 negotiating, 4/9/13 set by the mode logic, 5/10 offer recorded, 6/12/14 answers, 7 concluded), 20 deal kind
// (1 transfer, 2 loan), 24 fee, 28 offer data A, 36 salary, 40 offer data B, 48 offered years, 49 answered years,
// 50 count byte, 51 flag byte, 52 the linked listing {int16 list index (-1 none), uint8 entry, uint8 flag}.
struct NegotiationSlot {
    PlayerKey player;
    TeamKey sellingClub;
    TeamKey buyingClub;
    int32_t state;
    int32_t dealKind;
    int32_t fee;
    uint8_t offerA[8];
    int32_t salary;
    uint8_t offerB[8];
    uint8_t offeredYears;
    uint8_t answeredYears;
    uint8_t countByte;
    uint8_t flagByte;
    int16_t listingList;
    uint8_t listingEntry;
    uint8_t listingFlag;

    // A free slot: invalid keys, state 0, no listing.
    void Reset();
};
static_assert(sizeof(NegotiationSlot) == 56);
static_assert(offsetof(NegotiationSlot, state) == 16 && offsetof(NegotiationSlot, fee) == 24);
static_assert(offsetof(NegotiationSlot, salary) == 36 && offsetof(NegotiationSlot, offeredYears) == 48);
static_assert(offsetof(NegotiationSlot, flagByte) == 51 && offsetof(NegotiationSlot, listingList) == 52);

// The money of the user's club. Each transaction field holds the amount of its latest movement (paid amounts
// negative); `funds` stays within -99,999,999 ... 99,999,999.
struct ClubAccounts {
    int32_t funds;
    int32_t saleIncome;
    int32_t salaryRelief;
    int32_t feePaid;
    int32_t halfSalaryPaid;
    int32_t compensationPaid;
    int32_t sponsorMoney;
    int32_t seasonBaseIncome;
    uint32_t baseIncomeWord;  // its low 24 bits become seasonBaseIncome in the day update
};
static_assert(sizeof(ClubAccounts) == 36);

struct CareerMarket {
    TransferEntryState listEntries[kTransferListCount][kTransferListEntryCount];
    uint32_t listCount;
    NegotiationSlot slots[kNegotiationSlotCount];
    ClubAccounts accounts;
    uint8_t menuBlockFlag;
    uint8_t padding22217[3];

    // Every list entry ends its list (kind 13), no list in use, every slot free, the accounts and flag zero.
    void Reset();
};
static_assert(offsetof(CareerMarket, listCount) == 20160 && offsetof(CareerMarket, slots) == 20164);
static_assert(offsetof(CareerMarket, accounts) == 22180 && sizeof(CareerMarket) == 22220);
static_assert(std::is_trivially_copyable_v<CareerMarket>);

}  // namespace tmpdb
