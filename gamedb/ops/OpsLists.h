// The growable lists the database operations fill for their callers: competition ids, team keys and regions.
//
// Their storage lives on heap 2 (container storage), like the id lists of the game data's collectors. Operations
// append in the order their rules state and leave earlier contents unless they say they clear the list.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedb/work/PlayerRecord.h"
#include "norva/heap/Heap.h"
#include "norva/heap/HeapStlAllocator.h"

namespace tmpdb {

using CompetitionIdList = std::vector<uint16_t, norva::heap::HeapStlAllocator<uint16_t, norva::heap::kHeapStrings>>;
using TeamKeyVector = std::vector<TeamKey, norva::heap::HeapStlAllocator<TeamKey, norva::heap::kHeapStrings>>;
using RegionList = std::vector<int32_t, norva::heap::HeapStlAllocator<int32_t, norva::heap::kHeapStrings>>;
using PlayerKeyList = std::vector<PlayerKey, norva::heap::HeapStlAllocator<PlayerKey, norva::heap::kHeapStrings>>;

}  // namespace tmpdb
