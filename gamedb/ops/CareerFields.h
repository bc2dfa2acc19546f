// The player record's club career fields by name (salary, reputation, contentment, contract, the transfer state
// value, the move flags and the transfer lock), their clamped setters and counters, and the scouting records.
//
// Player record words (gamedb/work/PlayerRecord.h), beside those of PlayerFields.h and RecordFields.h:
//    56  int32   salary (annual, whole money units)
//    60  uint32  reputation bits 0-11, contentment bits 12-25, contractLength bits 26-28, contractYearsLeft 29-31
//   380  uint32  bits 16-25 transferStateValue (0-100); bits 0-15 the nationality (PlayerFields.h)
//   400  uint32  flag word: the move flags 0-6, 12 and 13 (cleared when he changes clubs); the top four bits
//   366  the transfer lock of the first team key: team link 0's flag byte
// A scouting record is the career player entry of the player (PlayerFields.h): 87 item values where the
// training progress lies and the knowledge level in the boost byte (the value mirrored into packed field 18).
// Pure record reads and writes; the thread that may touch the records.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gamedb/ops/PlayerFields.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint32_t kMaxReputation = 3000;
inline constexpr uint32_t kMaxContentment = 10000;
inline constexpr uint32_t kMaxTransferStateValue = 100;
inline constexpr uint32_t kFieldStarClass = 44;
inline constexpr uint32_t kFieldScoutingLevel = 18;

inline constexpr WordField kReputation = {0, 12};
inline constexpr WordField kContentment = {12, 14};
inline constexpr WordField kContractLength = {26, 3};
inline constexpr WordField kContractYearsLeft = {29, 3};
inline constexpr WordField kTransferStateValue = {16, 10};
inline constexpr WordField kFlagTopBits = {28, 4};
inline constexpr uint32_t kMoveFlagBits = 0x7Fu | (1u << 12) | (1u << 13);  // flags 0-6, 12, 13
inline constexpr uint32_t kFlagBit12 = 1u << 12;

// transferState values of the career moves.
inline constexpr uint32_t kStateContracted = 0;
inline constexpr uint32_t kStateReleased = 2;
inline constexpr uint32_t kStateWaiting = 3;
inline constexpr uint32_t kStateContractEnded = 4;
inline constexpr uint32_t kStateRetiring = 5;
inline constexpr uint32_t kStateSigned = 7;

inline int32_t GetSalary(const PlayerRecord& player) { return static_cast<int32_t>(player.word56); }
inline void SetSalary(PlayerRecord& player, int32_t salary) { player.word56 = static_cast<uint32_t>(salary); }
inline uint32_t GetReputation(const PlayerRecord& player) { return kReputation.Read(player.word60); }
inline uint32_t GetContentment(const PlayerRecord& player) { return kContentment.Read(player.word60); }
inline uint32_t GetContractLength(const PlayerRecord& player) { return kContractLength.Read(player.word60); }
inline uint32_t GetContractYearsLeft(const PlayerRecord& player) { return kContractYearsLeft.Read(player.word60); }
// Raw writes, masked to the field's width (the clamped setters follow).
inline void WriteReputation(PlayerRecord& player, uint32_t value) { player.word60 = kReputation.Write(player.word60, value); }
inline void WriteContentment(PlayerRecord& player, uint32_t value) {
    player.word60 = kContentment.Write(player.word60, value);
}
inline void SetContractLength(PlayerRecord& player, uint32_t years) {
    player.word60 = kContractLength.Write(player.word60, years);
}
inline void SetContractYearsLeft(PlayerRecord& player, uint32_t years) {
    player.word60 = kContractYearsLeft.Write(player.word60, years);
}
inline uint32_t GetTransferStateValue(const PlayerRecord& player) { return kTransferStateValue.Read(player.word380); }
// transferStateValue = value, at most 100.
inline void SetTransferStateValue(PlayerRecord& player, uint32_t value) {
    player.word380 = kTransferStateValue.Write(player.word380, std::min(value, kMaxTransferStateValue));
}
inline uint32_t GetFlagTopBits(const PlayerRecord& player) { return kFlagTopBits.Read(player.flags400); }
inline void ClearMoveFlags(PlayerRecord& player) { player.flags400 &= ~kMoveFlagBits; }
inline bool IsTransferLocked(const PlayerRecord& player) { return player.GetRetirementFlag(0); }
inline void ClearTransferLock(PlayerRecord& player) { player.ClearRetirementFlag(0); }
inline TeamKey GetPreviousTeam(const PlayerRecord& player) { return GetPlayerTeamPair(player, 1); }
inline TeamKey GetPendingDestinationTeam(const PlayerRecord& player) { return GetPlayerTeamPair(player, 2); }
inline TeamKey GetClubKey(const PlayerRecord& player) { return TeamKey::FromWord(player.GetTeamKey(0)); }
inline uint32_t GetStarClass(const PlayerRecord& player) {
    uint32_t value = 0;
    player.GetPackedField(kFieldStarClass, value);
    return value;
}

// The 3-bit region code of a country record (bits 25-27 of its packed word).
inline uint32_t GetCountryRegionCode(const CountryEntry& country) { return (country.word >> 25) & 0x7u; }

// ---- the mode logic's clamped setters ----

// contentment = value, at most 10,000.
inline void SetContentment(PlayerRecord& player, uint32_t value) {
    WriteContentment(player, std::min(value, kMaxContentment));
}
// reputation = value, at most 3,000.
inline void SetReputation(PlayerRecord& player, uint32_t value) { WriteReputation(player, std::min(value, kMaxReputation)); }
// CareerCounterA + delta within 0-3,000; CareerCounterB + delta within 0-10,000.
inline void AddCareerCounterA(PlayerRecord& player, int32_t delta) {
    const int64_t value = static_cast<int64_t>(GetCareerCounterA(player)) + delta;
    SetCareerCounterA(player, static_cast<uint32_t>(std::clamp<int64_t>(value, 0, kCareerCounterAMax)));
}
inline void AddCareerCounterB(PlayerRecord& player, int32_t delta) {
    const int64_t value = static_cast<int64_t>(GetCareerCounterB(player)) + delta;
    SetCareerCounterB(player, static_cast<uint32_t>(std::clamp<int64_t>(value, 0, kCareerCounterBMax)));
}

// ---- scouting records ----

using ScoutingRecord = CareerPlayerEntry;

// The player's scouting record; null when he has none (and for the invalid key).
inline ScoutingRecord* FindScoutingRecord(GameData& data, const PlayerKey& player) {
    return FindCareerPlayerEntry(data, player);
}
inline uint8_t GetKnowledgeLevel(const ScoutingRecord& record) { return GetBoostValue(record); }
// Makes sure the player has a scouting record (a new one takes the first free entry, its items 0) and sets its
// knowledge level. Null when the key is invalid or all 32 entries are taken.
ScoutingRecord* PrepareScoutingRecord(GameData& data, const PlayerKey& player, uint8_t knowledgeLevel);
// Frees the player's scouting record (key invalid, items and level 0); nothing when he has none.
void ResetScoutingRecord(GameData& data, const PlayerKey& player);

}  // namespace tmpdb
