// Packed fields of player records that the database operations read and write: the counters of a player's
// competition slots and the fields of his flag and career words.
//
// A player's competition slot (16 bytes; byte positions within the slot):
//     0  uint16  competition id (0xFFFF = a free slot)
//     2  2 bytes spare
//     4  uint32  statistics: two 13-bit totals in bits 0-12 and 13-25, Appearances bits 26-31
//     8  uint32  first counter word: RatingTotal bits 0-12, counters in bits 13-18 and 19-25, CardCount bits
//                26-29, SuspensionExempt bit 30, a pending flag in bit 31
//    12  uint32  second counter word: a 3-bit counter in bits 0-2, CardLimit bits 3-6, CardLimitSet bit 7, a flag
//                in bit 8, SuspensionCount bits 9-11
// The player's flag word (byte 400): listingState bits 14-17 (beside the fields of PlayerFields.h), PlayerClass
// bits 18-21. The career word (byte 396): the two counters of PlayerFields.h in bits 0-25, three further bits
// 26-28 and the top three bits 29-31.
//
// Pure helpers on a record the caller holds; any thread that may touch the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gamedb/work/PlayerRecord.h"

namespace tmpdb {

// Byte positions of a competition slot's words.
inline constexpr size_t kSlotStatisticsOffset = 4;
inline constexpr size_t kSlotFirstCounterOffset = 8;
inline constexpr size_t kSlotSecondCounterOffset = 12;

// A bit field of a 32-bit word: lowest bit and width.
struct WordField {
    uint32_t shift;
    uint32_t width;

    constexpr uint32_t Mask() const { return ((width >= 32 ? 0u : (1u << width)) - 1u) << shift; }
    constexpr uint32_t Read(uint32_t word) const { return (word & Mask()) >> shift; }
    constexpr uint32_t Write(uint32_t word, uint32_t value) const {
        return (word & ~Mask()) | ((value << shift) & Mask());
    }
};

inline constexpr WordField kAppearances = {26, 6};
inline constexpr WordField kRatingTotal = {0, 13};
inline constexpr WordField kCardCount = {26, 4};
inline constexpr WordField kSuspensionExempt = {30, 1};
inline constexpr WordField kCardPending = {31, 1};
inline constexpr WordField kCardCounterLow = {0, 3};
inline constexpr WordField kCardLimit = {3, 4};
inline constexpr WordField kCardLimitSet = {7, 1};
inline constexpr WordField kCardFlag8 = {8, 1};
inline constexpr WordField kSuspensionCount = {9, 3};

inline constexpr WordField kListingState = {14, 4};
inline constexpr WordField kPlayerClass = {18, 4};
inline constexpr WordField kCareerTopBits = {29, 3};

// The word of a competition slot at a byte position (4, 8 or 12).
inline uint32_t ReadSlotWord(const CompetitionSlot& slot, size_t offset) {
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&slot) + offset, sizeof(word));
    return word;
}
inline void WriteSlotWord(CompetitionSlot& slot, size_t offset, uint32_t word) {
    std::memcpy(reinterpret_cast<uint8_t*>(&slot) + offset, &word, sizeof(word));
}

inline uint32_t ReadSlotField(const CompetitionSlot& slot, size_t offset, WordField field) {
    return field.Read(ReadSlotWord(slot, offset));
}
inline void WriteSlotField(CompetitionSlot& slot, size_t offset, WordField field, uint32_t value) {
    WriteSlotWord(slot, offset, field.Write(ReadSlotWord(slot, offset), value));
}

// The player's first slot holding that competition id; null when none does.
inline CompetitionSlot* FindPlayerCompetitionSlot(PlayerRecord& player, uint16_t competitionId) {
    for (CompetitionSlot& slot : player.slots) {
        if (slot.competitionId == competitionId) return &slot;
    }
    return nullptr;
}
inline const CompetitionSlot* FindPlayerCompetitionSlot(const PlayerRecord& player, uint16_t competitionId) {
    for (const CompetitionSlot& slot : player.slots) {
        if (slot.competitionId == competitionId) return &slot;
    }
    return nullptr;
}

// Frees a slot: all 16 bytes zero, then the id 0xFFFF.
inline void FreeCompetitionSlot(CompetitionSlot& slot) {
    std::memset(&slot, 0, sizeof(slot));
    slot.competitionId = kNoCompetition;
}

inline uint32_t GetListingState(const PlayerRecord& player) { return kListingState.Read(player.flags400); }
inline uint32_t GetPlayerClass(const PlayerRecord& player) { return kPlayerClass.Read(player.flags400); }
inline void SetListingState(PlayerRecord& player, uint32_t state) {
    player.flags400 = kListingState.Write(player.flags400, state);
}
inline void SetPlayerClass(PlayerRecord& player, uint32_t playerClass) {
    player.flags400 = kPlayerClass.Write(player.flags400, playerClass);
}
inline uint32_t GetCareerTopBits(const PlayerRecord& player) { return kCareerTopBits.Read(player.bits396); }

}  // namespace tmpdb
