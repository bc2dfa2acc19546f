// Competition information items: which items the competition view menu offers for the viewed competition region
// and variant (draw, rankings, titles, best eleven, regulations, play-off, standings, the league table and the two
// match lists of a two-stage cup), in which order, with which label, and which can be chosen at this point of the
// season.
//
// The 321-row item table is constant data, so any thread may read it at any time; the availability rules read the
// work database (the thread that may read its records).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gamedb/work/GameData.h"
#include "norva/heap/HeapStlAllocator.h"

namespace tmpdb {

// One row of the item table: the region and view variant it belongs to, its availability rule 0-11, its label,
// its key (the screen it opens) and the competition rules 0 and 4 examine (0xFFFF: none).
struct CompetitionInfoItemRow {
    int32_t Region;
    int32_t Variant;
    int32_t Rule;
    uint32_t TextId;
    const char* Key;
    uint16_t RefCompetitionId;
};

struct CompetitionInfoItem {
    int32_t Rule;
    bool Selectable;
    uint32_t TextId;
    std::string Key;
};
using CompetitionInfoItemList =
    std::vector<CompetitionInfoItem, norva::heap::HeapStlAllocator<CompetitionInfoItem, norva::heap::kHeapStrings>>;

inline constexpr uint32_t kCompetitionInfoItemRowCount = 321;

// The item table in its fixed order.
std::span<const CompetitionInfoItemRow> GetCompetitionInfoItemRows();
// Appends one item per row of the region and variant whose rule does not leave it out, in table order; never
// clears the list.
void CollectCompetitionInfoItems(GameData& data, CompetitionInfoItemList& items, int32_t region, int32_t variant);

}  // namespace tmpdb
