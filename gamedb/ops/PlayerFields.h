// The player record's career, transfer and nationality fields by name, over the record's raw words, its position
// aptitudes, the player of a key, and the career player entries of the work database.
//
// Player record words (gamedb/work/PlayerRecord.h) as the database operations read them:
//   380  uint32  bits 0-15 nationality (a country id); bits 16-31 untouched here
//   384  3 x {uint16, uint16}  team keys: loanOriginTeam (the third team key), previousTeam,
//                pendingDestinationTeam; the invalid key when unset
//   396  uint32  career word: bits 0-11 CareerCounterA (0-3,000), 12-25 CareerCounterB (0-10,000)
//   400  uint32  flag word: bits 7-10 transferState, bit 11 the marked-player flag, 14-17 listingState
//   366  the loan byte of the first team key is team link 0's flag byte
// Career player entry (the game data's 184-byte entries, 32 of them): 0 player key (8 bytes), 8 TrainingProgress
// (87 x uint16, 0-1,000, one per training item), 182 BoostValue (uint8), 183 padding.
// Pure record reads and writes; the thread that may touch the records.
#pragma once

#include <cstdint>
#include <cstring>

#include "gamedb/work/GameData.h"
#include "gamedb/work/PlayerRecord.h"

namespace tmpdb {

inline constexpr uint32_t kCareerCounterAMax = 3000;
inline constexpr uint32_t kCareerCounterBMax = 10000;
inline constexpr uint32_t kMarkedPlayerFlag = 1u << 11;
inline constexpr uint32_t kTrainingItemCount = 87;
inline constexpr uint32_t kCareerPlayerEntryCount = 32;

// Whether the player has an aptitude for the position (0-12); false for any other position.
inline bool CanPlay(const PlayerRecord& player, uint32_t position) {
    if (position >= kPositionCount) return false;
    uint32_t aptitude = 0;
    player.GetPackedField(PositionFieldIdOf(position), aptitude);
    return aptitude != 0;
}

// The player of that key; null for the invalid key or one the database does not hold.
inline PlayerRecord* FindPlayerOf(GameData& data, const PlayerKey& key) {
    return key == kInvalidPlayerKey ? nullptr : data.FindPlayer(key.first, key.id);
}

inline uint16_t GetPlayerNationality(const PlayerRecord& player) { return static_cast<uint16_t>(player.word380); }
inline void SetPlayerNationality(PlayerRecord& player, uint16_t country) {
    player.word380 = (player.word380 & 0xFFFF0000u) | country;
}

// Team key pair n (0 loanOriginTeam, 1 previousTeam, 2 pendingDestinationTeam).
inline TeamKey GetPlayerTeamPair(const PlayerRecord& player, uint32_t n) {
    return n < 3 ? TeamKey{player.pairs[n].a, player.pairs[n].b} : kInvalidTeamKey;
}
inline void SetPlayerTeamPair(PlayerRecord& player, uint32_t n, TeamKey key) {
    if (n < 3) player.pairs[n] = {key.first, key.second};
}
inline TeamKey GetLoanOriginTeam(const PlayerRecord& player) { return GetPlayerTeamPair(player, 0); }

inline uint32_t GetCareerCounterA(const PlayerRecord& player) { return player.bits396 & 0xFFFu; }
inline uint32_t GetCareerCounterB(const PlayerRecord& player) { return (player.bits396 >> 12) & 0x3FFFu; }
inline void SetCareerCounterA(PlayerRecord& player, uint32_t value) {
    player.bits396 = (player.bits396 & ~0xFFFu) | (value & 0xFFFu);
}
inline void SetCareerCounterB(PlayerRecord& player, uint32_t value) {
    player.bits396 = (player.bits396 & ~(0x3FFFu << 12)) | ((value & 0x3FFFu) << 12);
}

inline uint32_t GetTransferState(const PlayerRecord& player) { return (player.flags400 >> 7) & 0xFu; }
inline void SetTransferState(PlayerRecord& player, uint32_t state) {
    player.flags400 = (player.flags400 & ~(0xFu << 7)) | ((state & 0xFu) << 7);
}
inline bool IsMarkedPlayer(const PlayerRecord& player) { return (player.flags400 & kMarkedPlayerFlag) != 0; }

// The loan byte beside the first team key (nonzero: the player is on loan).
inline uint8_t GetFirstTeamLoanByte(const PlayerRecord& player) { return player.links[0].retired; }

// A career player entry: the game data's 184-byte entry seen by its fields.
using CareerPlayerEntry = Entries184::Entry;
inline constexpr size_t kBoostValueOffset = 174;  // within CareerPlayerEntry::rest

inline PlayerKey GetCareerEntryKey(const CareerPlayerEntry& entry) {
    PlayerKey key;
    std::memcpy(&key, &entry, sizeof(key));
    return key;
}
inline void SetCareerEntryKey(CareerPlayerEntry& entry, const PlayerKey& key) {
    std::memcpy(&entry, &key, sizeof(key));
}
// TrainingProgress[item]; an item of 87 or more reads item 0.
inline uint16_t GetTrainingProgress(const CareerPlayerEntry& entry, uint32_t item) {
    uint16_t value;
    std::memcpy(&value, entry.rest + 2 * (item < kTrainingItemCount ? item : 0), sizeof(value));
    return value;
}
inline void SetTrainingProgress(CareerPlayerEntry& entry, uint32_t item, uint16_t value) {
    std::memcpy(entry.rest + 2 * (item < kTrainingItemCount ? item : 0), &value, sizeof(value));
}
inline uint8_t GetBoostValue(const CareerPlayerEntry& entry) { return entry.rest[kBoostValueOffset]; }
inline void SetBoostValue(CareerPlayerEntry& entry, uint8_t value) { entry.rest[kBoostValueOffset] = value; }

// The career entry of that player key; null when none of the 32 has it (the invalid key finds nothing).
inline CareerPlayerEntry* FindCareerPlayerEntry(GameData& data, const PlayerKey& key) {
    if (key == kInvalidPlayerKey) return nullptr;
    for (CareerPlayerEntry& entry : data.entries184.entries) {
        if (GetCareerEntryKey(entry) == key) return &entry;
    }
    return nullptr;
}

}  // namespace tmpdb
