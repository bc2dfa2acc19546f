// Transfer acceptance and playing-time outlook: a player's willingness to join a club with the factors behind
// it, a club's interest in the single-player career hero, and the players a club would release by position.
//
// A factor list holds pairs {factor kind, points}; kind 7 marks an empty pair (points 0). The willingness list
// always has seven pairs: 0 free agent or flagged, 1 player category, 2 the hero, 3 playing time, 4 club class
// difference, 5 club strength difference, 6 discontent. Nothing here writes but the random draw of the hero
// interest; the thread that may read the work database's records.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr int32_t kEmptyFactor = 7;
inline constexpr double kNoOutlook = 100.0;

struct FactorPair {
    int32_t kind;
    int32_t points;
    friend bool operator==(const FactorPair&, const FactorPair&) = default;
};
using FactorList = std::vector<FactorPair, norva::heap::HeapStlAllocator<FactorPair, norva::heap::kHeapStrings>>;

// A position list entry: a player (the invalid key while empty), his overall rating and the playing position.
struct PositionListEntry {
    PlayerKey player;
    uint8_t rating;
    uint8_t position;
};
using PositionList =
    std::vector<PositionListEntry, norva::heap::HeapStlAllocator<PositionListEntry, norva::heap::kHeapStrings>>;

// The player's expected rank among the team's members at the positions of its first formation that he can play
// (1.0: first choice); 100.0 for an invalid key, a player not in transferState 0, a missing team or no fitting
// slot.
double CalcSquadRankOutlook(GameData& data, const PlayerKey& player, uint32_t teamKey);
// Appends the seven willingness pairs for a move to the destination (the invalid key: no club).
void CollectAcceptanceFactors(GameData& data, const PlayerKey& player, uint32_t destinationKey, FactorList& out);
// 0-100: 0 for an unknown player or one not available for transfer; 100 in transferState 3 or 7; else the sum of
// the seven pairs, clamped.
int32_t CalcTransferAcceptance(GameData& data, const PlayerKey& player, uint32_t destinationKey);
// Appends the club's three interest pairs (squad room, the hero's outlook there, his age); nothing for an invalid
// team, one without a transfer list or one whose squad and pending arrivals reach 32.
void CollectHeroInterestFactors(GameData& data, uint32_t teamKey, FactorList& out);
// 0-100: 0 without pairs; 100 for a sum of 120 or more or a negative sum; else the sum plus a draw in [0, 20).
int32_t CalcHeroTransferInterest(GameData& data, uint32_t teamKey);
// Appends the keys of the players whose loanOriginTeam is the team, in record order.
void ListPlayersLentByTeam(GameData& data, uint32_t teamKey, PlayerKeyList& out);
// Appends two entries per formation slot (the slot's position) and a closing entry of position 0, filled first
// with the best available member registered at the position, then with the best who can play it. Returns the
// number of entries appended (23). touchRecords is accepted for the callers' sake; no record is written.
uint32_t ListAvailablePlayersByPosition(GameData& data, uint32_t teamKey, PositionList& out, bool touchRecords);

}  // namespace tmpdb
