// The draw table and the seeded tie draw: partner keys, placements, halves, pairing and output.
//
// Sections: partner keys | draw table queries and placements | draw table steps | seeded tie draw. The loads
// from a competition's entrants and the arrangements that run the objects are in DrawArrangements.cpp.
#include "gamedb/ops/DrawObjects.h"

#include <algorithm>
#include <utility>

#include "gamedb/ops/MatchSlots.h"

namespace tmpdb {

namespace {

constexpr uint32_t kPercent = 100;
// An exchange of equals in the draws' sorts: a percent draw divisible by 3.
constexpr uint32_t kExchangeDivisor = 3;

bool ValidHalf(int32_t half) { return half == kFirstHalf || half == kSecondHalf; }

// The slot of a group at a column; null when the column lies outside the group.
DrawCell* SlotOf(DrawTable::Group& group, int32_t column) {
    return column >= 0 && static_cast<size_t>(column) < group.size() ? &group[static_cast<size_t>(column)] : nullptr;
}
const DrawCell* SlotOf(const DrawTable::Group& group, int32_t column) {
    return column >= 0 && static_cast<size_t>(column) < group.size() ? &group[static_cast<size_t>(column)] : nullptr;
}

bool IsFreeAt(const DrawTable::Group& group, int32_t column) {
    const DrawCell* slot = SlotOf(group, column);
    return slot != nullptr && slot->IsEmpty();
}

}  // namespace

// ---- partner keys ----

bool PartnerPair::Matches(const PartnerPair& y) const {
    if (!IsKey() || !y.IsKey()) return false;
    return second == 0xFFFF ? first == y.first : second == y.second;
}

bool Clashes(const TieDrawCell& a, const TieDrawCell& b) {
    if (a.GroupId != -1 && b.GroupId != -1 && a.GroupId == b.GroupId) return true;
    return a.PartnerKey.Matches(b.PartnerKey);
}

// ---- draw table queries and placements ----

void DrawTable::Reset() {
    competitionId_ = kNoId16;
    for (HalfGroups& half : halves_) HalfGroups().swap(half);
    DrawVector<DrawCell>().swap(cells_);
    DrawVector<ConstraintGroup>().swap(constraints_);
}

uint32_t DrawTable::AddCell(const DrawCell& cell) {
    const uint32_t index = static_cast<uint32_t>(cells_.size());
    cells_.push_back(cell);
    ConstraintGroup* group = FindConstraintGroup(cell.PartnerKey);
    if (group == nullptr) {
        constraints_.push_back(ConstraintGroup{cell.PartnerKey, {}});
        group = &constraints_.back();
    }
    group->cells.push_back(index);
    return index;
}

void DrawTable::AddGroups(uint32_t half, uint32_t count, uint32_t slots) {
    for (uint32_t i = 0; i < count; ++i) halves_[half & 1u].push_back(Group(slots, kEmptyDrawCell));
}

void DrawTable::SortConstraintGroupsBySize() {
    for (size_t i = 0; i < constraints_.size(); ++i) {
        for (size_t k = i + 1; k < constraints_.size(); ++k) {
            const size_t sizeI = constraints_[i].cells.size();
            const size_t sizeK = constraints_[k].cells.size();
            if (sizeK > sizeI || (sizeK == sizeI && DrawDatabasePercent(data_, kPercent) % kExchangeDivisor == 0)) {
                std::swap(constraints_[i], constraints_[k]);
            }
        }
    }
}

DrawTable::ConstraintGroup* DrawTable::FindConstraintGroup(const PartnerPair& key) {
    for (ConstraintGroup& group : constraints_) {
        if (group.key.Matches(key)) return &group;
    }
    return nullptr;
}

uint32_t DrawTable::CompareFreeSlots(int32_t column) const {
    uint32_t free[2] = {};
    for (uint32_t half = 0; half < 2; ++half) {
        for (const Group& group : halves_[half]) {
            for (const DrawCell& slot : group) free[half] += slot.IsEmpty() ? 1 : 0;
            if (column != kNoColumn && IsFreeAt(group, column)) ++free[half];
        }
    }
    if (free[1] < free[0]) return 0;
    if (free[0] < free[1]) return 1;
    return 2;
}

bool DrawTable::HasPartnerInRow(const DrawCell& cell, uint32_t half, uint32_t row) const {
    const HalfGroups& groups = halves_[half & 1u];
    if (row >= groups.size()) return false;
    const Group& group = groups[row];
    for (uint32_t column = 0; column < std::min<size_t>(group.size(), kDrawColumns); ++column) {
        if (static_cast<int32_t>(column) == cell.Column) continue;
        if (group[column].PartnerKey.Matches(cell.PartnerKey)) return true;
    }
    return false;
}

bool DrawTable::MayLeaveHalf(const DrawCell& cell) const {
    if (cell.IsEmpty()) return true;
    const ConstraintGroup* group = const_cast<DrawTable*>(this)->FindConstraintGroup(cell.PartnerKey);
    if (group == nullptr) return false;
    uint32_t inHalf[2] = {};
    for (uint32_t index : group->cells) {
        const int32_t half = cells_[index].Half;
        if (ValidHalf(half)) ++inHalf[half];
    }
    if (cell.Half == kFirstHalf && inHalf[0] >= inHalf[1]) return true;
    if (cell.Half == kSecondHalf && inHalf[1] >= inHalf[0]) return true;
    return inHalf[0] == inHalf[1] + 1 || inHalf[1] == inHalf[0] + 1;
}

bool DrawTable::PlaceInOwnHalf(const DrawCell& cell) {
    if (!ValidHalf(cell.Half)) return false;
    const uint32_t half = static_cast<uint32_t>(cell.Half);
    HalfGroups& groups = halves_[half];
    for (uint32_t r = 0; r < groups.size(); ++r) {
        if (HasPartnerInRow(cell, half, r)) continue;
        DrawCell* slot = SlotOf(groups[r], cell.Column);
        if (slot == nullptr) continue;
        if (slot->IsEmpty()) {
            *slot = cell;
            return true;
        }
        const DrawCell occupant = *slot;
        for (uint32_t j = 0; j < groups.size(); ++j) {
            if (!IsFreeAt(groups[j], cell.Column) || HasPartnerInRow(occupant, half, j)) continue;
            *SlotOf(groups[j], cell.Column) = occupant;
            *SlotOf(groups[r], cell.Column) = cell;
            return true;
        }
    }
    return false;
}

bool DrawTable::PlaceInOtherHalf(const DrawCell& cell) {
    if (!ValidHalf(cell.Half) || !MayLeaveHalf(cell)) return false;
    const uint32_t own = static_cast<uint32_t>(cell.Half);
    const uint32_t other = own ^ 1u;
    HalfGroups& otherGroups = halves_[other];
    HalfGroups& ownGroups = halves_[own];
    for (uint32_t r = 0; r < otherGroups.size(); ++r) {
        if (HasPartnerInRow(cell, other, r)) continue;
        DrawCell* slot = SlotOf(otherGroups[r], cell.Column);
        if (slot == nullptr) continue;
        const DrawCell occupant = *slot;
        if (!occupant.IsEmpty() && !MayLeaveHalf(occupant)) return false;
        if (occupant.IsEmpty()) {
            *slot = cell;
            return true;
        }
        for (uint32_t j = 0; j < ownGroups.size(); ++j) {
            if (!IsFreeAt(ownGroups[j], cell.Column) || HasPartnerInRow(occupant, own, j)) continue;
            *SlotOf(ownGroups[j], cell.Column) = occupant;
            *SlotOf(otherGroups[r], cell.Column) = cell;
            return true;
        }
    }
    return false;
}

bool DrawTable::PlaceInFirstFreeRow(const DrawCell& cell, uint32_t half) {
    for (Group& group : halves_[half & 1u]) {
        if (IsFreeAt(group, cell.Column)) {
            *SlotOf(group, cell.Column) = cell;
            return true;
        }
    }
    return false;
}

// ---- draw table steps ----

bool DrawTable::IsPlaced(const TeamKey& team) const {
    for (const HalfGroups& groups : halves_) {
        for (const Group& group : groups) {
            for (const DrawCell& slot : group) {
                if (!slot.IsEmpty() && slot.Team == team) return true;
            }
        }
    }
    return false;
}

uint32_t DrawTable::FreeRowsAt(uint32_t half, int32_t column) const {
    uint32_t free = 0;
    for (const Group& group : halves_[half]) free += IsFreeAt(group, column) ? 1 : 0;
    return free;
}

bool DrawTable::SplitConstraintGroup(uint32_t groupIndex) {
    if (groupIndex >= constraints_.size()) return false;
    ConstraintGroup& group = constraints_[groupIndex];
    struct Split {
        uint32_t cell;
        uint32_t free[2];
        uint32_t Least() const { return std::min(free[0], free[1]); }
    };
    DrawVector<Split> splits;
    for (uint32_t index : group.cells) {
        const int32_t column = cells_[index].Column;
        for (const HalfGroups& groups : halves_) {
            for (const Group& row : groups) {
                if (SlotOf(row, column) == nullptr) return false;
            }
        }
        splits.push_back(Split{index, {FreeRowsAt(0, column), FreeRowsAt(1, column)}});
    }
    // The teams with the least room go first; equals change places at random.
    for (size_t i = 0; i < splits.size(); ++i) {
        for (size_t j = i + 1; j < splits.size(); ++j) {
            if (splits[j].Least() < splits[i].Least() ||
                (splits[j].Least() == splits[i].Least() &&
                 DrawDatabasePercent(data_, kPercent) % kExchangeDivisor == 0)) {
                std::swap(splits[i], splits[j]);
            }
        }
    }
    const uint32_t n = static_cast<uint32_t>(splits.size());
    uint32_t quota[2] = {n / 2, n / 2};
    if (n % 2 == 1) {
        const int32_t column = n == 1 ? cells_[splits[0].cell].Column : kNoColumn;
        ++quota[CompareFreeSlots(column) == 1 ? 1 : 0];
    }
    uint32_t taken[2] = {};
    for (const Split& split : splits) {
        int32_t half;
        if (taken[0] < quota[0]) {
            half = taken[1] < quota[1] && split.free[1] >= split.free[0] ? kSecondHalf : kFirstHalf;
        } else if (taken[1] < quota[1]) {
            half = kSecondHalf;
        } else {
            return false;
        }
        ++taken[half];
        cells_[split.cell].Half = half;
    }
    for (size_t i = 0; i < splits.size(); ++i) group.cells[i] = splits[i].cell;
    return true;
}

bool DrawTable::PlaceInHalf(uint32_t cellIndex, uint32_t half, bool avoidPartners) {
    const DrawCell& cell = cells_[cellIndex];
    HalfGroups& groups = halves_[half];
    for (uint32_t g = 0; g < groups.size(); ++g) {
        if (!IsFreeAt(groups[g], cell.Column) || HasPartnerInRow(cell, half, g)) continue;
        if (!avoidPartners) {
            *SlotOf(groups[g], cell.Column) = cell;
            return true;
        }
        if (PlaceCellAvoidingPartner(cellIndex, g)) return true;
    }
    return false;
}

bool DrawTable::PlaceConstraintGroups() {
    for (uint32_t g = 0; g < constraints_.size(); ++g) {
        if (!SplitConstraintGroup(g)) return false;
        for (uint32_t cellIndex : constraints_[g].cells) {
            const DrawCell& cell = cells_[cellIndex];
            if (!ValidHalf(cell.Half)) return false;
            const uint32_t own = static_cast<uint32_t>(cell.Half);
            for (const Group& row : halves_[own]) {
                if (SlotOf(row, cell.Column) == nullptr) return false;
            }
            if (PlaceInHalf(cellIndex, own, false)) continue;
            if (!PlaceInHalf(cellIndex, own ^ 1u, true)) return false;
        }
    }
    return true;
}

bool DrawTable::PlaceCellAvoidingPartner(uint32_t cellIndex, uint32_t /*groupIndex*/) {
    if (cellIndex >= cells_.size()) return false;
    DrawCell& cell = cells_[cellIndex];
    if (cell.IsEmpty()) return true;
    const ConstraintGroup* group = FindConstraintGroup(cell.PartnerKey);
    if (group == nullptr) return false;
    DrawVector<uint32_t> unplaced;
    for (uint32_t member : group->cells) {
        if (!IsPlaced(cells_[member].Team)) unplaced.push_back(member);
    }
    for (uint32_t member : unplaced) {
        DrawCell& partner = cells_[member];
        if (partner.Half == cell.Half) continue;
        std::swap(partner.Half, cell.Half);
        if (ValidHalf(cell.Half)) {
            for (Group& row : halves_[static_cast<uint32_t>(cell.Half)]) {
                if (IsFreeAt(row, cell.Column)) {
                    *SlotOf(row, cell.Column) = cell;
                    return true;
                }
            }
        }
        std::swap(partner.Half, cell.Half);
    }
    return false;
}

bool DrawTable::EmitGroupsInRandomOrder(TeamKeyVector& out) {
    for (const HalfGroups& groups : halves_) {
        for (const Group& group : groups) {
            for (const DrawCell& slot : group) {
                if (slot.IsEmpty()) return false;
            }
        }
    }
    out.clear();
    for (const HalfGroups& groups : halves_) {
        DrawVector<uint32_t> order;
        for (uint32_t g = 0; g < groups.size(); ++g) order.push_back(g);
        while (!order.empty()) {
            const uint32_t r = DrawDatabasePercent(data_, kPercent) % static_cast<uint32_t>(order.size());
            const uint32_t g = order[r];
            order[r] = order.back();
            order.pop_back();
            for (const DrawCell& slot : groups[g]) out.push_back(slot.Team);
        }
    }
    return true;
}

// ---- seeded tie draw ----

void SeededTieDraw::Clear() {
    competitionId_ = kNoId16;
    CellList().swap(seedPool_);
    CellList().swap(opponentPool_);
    CellList().swap(seedSlots_);
    CellList().swap(opponentSlots_);
}

void SeededTieDraw::AddSeed(const TieDrawCell& cell) {
    seedPool_.push_back(cell);
    seedSlots_.push_back(cell);
}

void SeededTieDraw::AddOpponent(const TieDrawCell& cell) {
    opponentPool_.push_back(cell);
    opponentSlots_.push_back(kEmptyTieDrawCell);
}

void SeededTieDraw::CountConflicts(CellList& a, const CellList& b) {
    for (TieDrawCell& cell : a) {
        int32_t count = 0;
        for (const TieDrawCell& other : b) count += Clashes(cell, other) ? 1 : 0;
        cell.ConflictCount = count;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = i + 1; j < a.size(); ++j) {
            if (a[j].ConflictCount < a[i].ConflictCount) std::swap(a[i], a[j]);
        }
    }
}

size_t SeededTieDraw::FindCell(const CellList& range, const TieDrawCell& cell) {
    for (size_t i = 0; i < range.size(); ++i) {
        const TieDrawCell& candidate = range[i];
        if (candidate.Team == cell.Team && candidate.GroupId == cell.GroupId &&
            candidate.PartnerKey.Matches(cell.PartnerKey) && candidate.ConflictCount == cell.ConflictCount) {
            return i;
        }
    }
    return range.size();
}

namespace {

// Removes the pool's first cell of that team (the last cell takes its place); false when none has it. The slot
// copies keep the ConflictCount of their load while the pool's are rewritten, so the seed is found by its key.
bool RemoveFromPool(SeededTieDraw::CellList& pool, const TeamKey& team) {
    for (size_t i = 0; i < pool.size(); ++i) {
        if (pool[i].Team == team) {
            pool[i] = pool.back();
            pool.pop_back();
            return true;
        }
    }
    return false;
}

bool PoolHolds(const SeededTieDraw::CellList& pool, const TeamKey& team) {
    return std::any_of(pool.begin(), pool.end(), [&](const TieDrawCell& cell) { return cell.Team == team; });
}

}  // namespace

bool SeededTieDraw::PairTeams() {
    if (seedPool_.size() != opponentPool_.size()) return false;
    const size_t rounds = seedPool_.size();
    for (size_t round = 0; round < rounds && !opponentPool_.empty(); ++round) {
        CountConflicts(seedPool_, opponentPool_);
        CountConflicts(opponentPool_, seedPool_);
        const TieDrawCell unseeded = opponentPool_.back();
        TeamKey chosen = kInvalidTeamKey;
        for (size_t i = seedPool_.size(); i-- > 0;) {
            if (Clashes(unseeded, seedPool_[i])) continue;
            chosen = seedPool_[i].Team;
            seedPool_[i] = seedPool_.back();
            seedPool_.pop_back();
            break;
        }
        // Re-pairing: a seed already paired that could take this team hands its opponent to a free seed.
        for (size_t j = 0; chosen == kInvalidTeamKey && j < seedSlots_.size(); ++j) {
            if (seedSlots_[j].IsEmpty() || Clashes(unseeded, seedSlots_[j])) continue;
            for (size_t m = 0; m < seedSlots_.size(); ++m) {
                if (m == j || !PoolHolds(seedPool_, seedSlots_[m].Team) || Clashes(opponentSlots_[j], seedSlots_[m])) {
                    continue;
                }
                opponentSlots_[m] = opponentSlots_[j];
                opponentSlots_[j] = kEmptyTieDrawCell;
                RemoveFromPool(seedPool_, seedSlots_[m].Team);
                chosen = seedSlots_[j].Team;
                break;
            }
        }
        if (chosen == kInvalidTeamKey) {
            for (size_t k = 0; k < seedSlots_.size(); ++k) {
                if (!opponentSlots_[k].IsEmpty()) continue;
                chosen = seedSlots_[k].Team;
                RemoveFromPool(seedPool_, chosen);
                break;
            }
        }
        for (size_t k = 0; k < seedSlots_.size(); ++k) {
            if (seedSlots_[k].Team != chosen) continue;
            if (!opponentSlots_[k].IsEmpty()) return false;
            opponentSlots_[k] = unseeded;
            if (!opponentPool_.empty()) opponentPool_.pop_back();
        }
    }
    return true;
}

bool SeededTieDraw::EmitPairs(TeamKeyVector& out) const {
    if (seedSlots_.size() != opponentSlots_.size()) return false;
    for (size_t i = 0; i < seedSlots_.size(); ++i) {
        if (seedSlots_[i].IsEmpty() || opponentSlots_[i].IsEmpty()) return false;
    }
    out.clear();
    for (size_t i = 0; i < seedSlots_.size(); ++i) {
        out.push_back(seedSlots_[i].Team);
        out.push_back(opponentSlots_[i].Team);
    }
    return true;
}

}  // namespace tmpdb
