// The two draw objects that order a competition's entrants before they are cut into groups or ties: the draw
// table (groups split into two halves, teams sharing a partner key kept apart) and the seeded tie draw (seeds
// paired with unseeded teams of other groups, leagues or countries), with their placement, pairing and output
// steps, and the seeded tie arrangement of competitions 4 and 6.
//
// Both objects live for one operation on the caller's thread (the thread that may write the work database's
// records): they read the database random draw (DrawDatabasePercent) and advance its stored state. Their storage
// lives on heap 2 (container storage).
//
// Sections: partner keys and cells | the draw table | the seeded tie draw | the arrangements that run the objects.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/Heap.h"
#include "norva/heap/HeapStlAllocator.h"

namespace tmpdb {

template <class T>
using DrawVector = std::vector<T, norva::heap::HeapStlAllocator<T, norva::heap::kHeapStrings>>;

// ---- partner keys and cells ----

// Two 16-bit halves; both 0xFFFF is no key. x matches y when both are keys and, when x.second is 0xFFFF, the
// first halves are equal, otherwise the second halves: the order matters (x is the caller's own key).
struct PartnerPair {
    uint16_t first = 0xFFFF;
    uint16_t second = 0xFFFF;

    bool IsKey() const { return first != 0xFFFF || second != 0xFFFF; }
    bool Matches(const PartnerPair& y) const;
    friend bool operator==(const PartnerPair&, const PartnerPair&) = default;
};
inline constexpr PartnerPair kNoPartner = {0xFFFF, 0xFFFF};

// Halves of the draw table; kUndecidedHalf is a team whose half is not decided yet.
inline constexpr int32_t kFirstHalf = 0;
inline constexpr int32_t kSecondHalf = 1;
inline constexpr int32_t kUndecidedHalf = 2;
// The column of an empty slot (no pot); the columns examined per group.
inline constexpr int32_t kNoColumn = 4;
inline constexpr uint32_t kDrawColumns = 4;

// A team slot of the draw table (16 bytes). An empty slot holds the invalid team key, column 4, no key.
struct DrawCell {
    TeamKey Team = kInvalidTeamKey;
    int32_t Column = kNoColumn;  // slot index within a group: the team's pot
    int32_t Half = kUndecidedHalf;
    PartnerPair PartnerKey;  // teams with matching keys may not share a group

    bool IsEmpty() const { return Team == kInvalidTeamKey; }
};
static_assert(sizeof(DrawCell) == 16);
inline constexpr DrawCell kEmptyDrawCell = {};

// A team of the seeded tie draw (16 bytes). An empty place holds the invalid key, no group, no key, count 0.
struct TieDrawCell {
    TeamKey Team = kInvalidTeamKey;
    int32_t GroupId = -1;  // teams with the same value (not -1) may not be paired
    PartnerPair PartnerKey;
    int32_t ConflictCount = 0;  // work value of the pairing

    bool IsEmpty() const { return Team == kInvalidTeamKey; }
};
static_assert(sizeof(TieDrawCell) == 16);
inline constexpr TieDrawCell kEmptyTieDrawCell = {};

// Whether a and b may not be paired: both GroupIds set and equal, or a's key (as x) matches b's.
bool Clashes(const TieDrawCell& a, const TieDrawCell& b);

// ---- the draw table ----

class DrawTable {
public:
    using Group = DrawVector<DrawCell>;  // a group row: its slots by column
    using HalfGroups = DrawVector<Group>;
    // A constraint group: a partner key and the teams holding it (indices into the cell list).
    struct ConstraintGroup {
        PartnerPair key;
        DrawVector<uint32_t> cells;
    };

    // The random draws come from data's stored generator.
    explicit DrawTable(GameData& data) : data_(data) {}

    // Empties both halves, the cell list and the constraint groups; competition id 0xFFFF.
    void Reset();
    // Frees the table's lists (as Reset).
    void Release() { Reset(); }

    // Fills the table for competition 3 or 5 from the entrants (sorted in place by rank or strength): one cell per
    // entrant with its pot (position / GroupCount) and its league or country key, the constraint groups ordered
    // largest first, and GroupCount / 2 groups of four empty slots per half. An inactive competition leaves only
    // the id; a GroupCount of 0 leaves the entrants unsorted and the table without cells and groups.
    void LoadCupEntrants(uint16_t competitionId, TeamKeyVector& entrants);

    // ---- building blocks (the load uses them; tests build tables with them) ----
    // Appends a cell to the cell list and to its constraint group (a new group at the end when none matches);
    // answers the cell's index.
    uint32_t AddCell(const DrawCell& cell);
    // Appends count groups of `slots` empty slots to half 0 or 1.
    void AddGroups(uint32_t half, uint32_t count, uint32_t slots);
    // Orders the constraint groups largest first; equal sizes exchange when a percent draw is divisible by 3.
    void SortConstraintGroupsBySize();

    uint16_t GetCompetitionId() const { return competitionId_; }
    const HalfGroups& GetHalf(uint32_t half) const { return halves_[half & 1u]; }
    HalfGroups& GetHalf(uint32_t half) { return halves_[half & 1u]; }
    const DrawVector<DrawCell>& GetCells() const { return cells_; }
    DrawCell& GetCell(uint32_t index) { return cells_[index]; }
    const DrawVector<ConstraintGroup>& GetConstraintGroups() const { return constraints_; }

    // ---- queries and placements ----
    // The first constraint group whose key (as x) matches; null when none does.
    ConstraintGroup* FindConstraintGroup(const PartnerPair& key);
    // Which half has more room: free slots of each half, plus once more each row's slot at `column` when it is
    // empty (no extra for column 4). 0 when the second half has less, 1 when the first has less, 2 when equal.
    uint32_t CompareFreeSlots(int32_t column) const;
    // Whether a slot of that row (columns 0-3 other than the cell's) holds a key that matches the cell's (the
    // slot's key as x). False for a row beyond the half's rows.
    bool HasPartnerInRow(const DrawCell& cell, uint32_t half, uint32_t row) const;
    // Whether the team may go to the other half without unbalancing its constraint group: an empty cell may; a
    // team without a constraint group may not; otherwise when its own half holds at least as many of its group,
    // or the two halves differ by exactly one.
    bool MayLeaveHalf(const DrawCell& cell) const;
    // Places the cell in a row of its decided half at its column, moving that slot's occupant to another row of
    // the half where it has no partner when needed. False (nothing moved) when no row works or the half is
    // undecided.
    bool PlaceInOwnHalf(const DrawCell& cell);
    // The same in the other half, when MayLeaveHalf allows it; an occupant that may not leave its half stops it;
    // a displaced occupant moves to a free row of the cell's own half. Cells keep their Half.
    bool PlaceInOtherHalf(const DrawCell& cell);
    // The first row of that half whose slot at the cell's column is empty, without a partner test.
    bool PlaceInFirstFreeRow(const DrawCell& cell, uint32_t half);

    // ---- the draw steps ----
    // Decides the half of each team of a constraint group (indices into GetConstraintGroups): quotas of n / 2,
    // the odd team to the half with more room, teams with the least free room first. False when a team's column
    // lies beyond a group's slots or the quotas cannot be met.
    bool SplitConstraintGroup(uint32_t groupIndex);
    // Splits and places every constraint group in list order: each team into the first group of its half whose
    // slot is free and holds no partner, else into the other half by exchanging halves with an unplaced partner.
    // False when a team finds no slot.
    bool PlaceConstraintGroups();
    // Exchanges the cell's half with the first unplaced team of its constraint group decided for the other half
    // and puts it into the first group of its new half whose slot at its column is free. The group index is not
    // read. True for an empty cell; false (halves unchanged) when no exchange works.
    bool PlaceCellAvoidingPartner(uint32_t cellIndex, uint32_t groupIndex);
    // Writes the first half's groups in random order, then the second half's, each group's slots in order. False
    // with the list untouched while any slot is empty.
    bool EmitGroupsInRandomOrder(TeamKeyVector& out);

private:
    bool IsPlaced(const TeamKey& team) const;
    uint32_t FreeRowsAt(uint32_t half, int32_t column) const;
    bool PlaceInHalf(uint32_t cellIndex, uint32_t half, bool avoidPartners);

    GameData& data_;
    uint16_t competitionId_ = kNoId16;
    HalfGroups halves_[2];
    DrawVector<DrawCell> cells_;
    DrawVector<ConstraintGroup> constraints_;
};

// ---- the seeded tie draw ----

class SeededTieDraw {
public:
    using CellList = DrawVector<TieDrawCell>;

    explicit SeededTieDraw(GameData& data) : data_(data) {}

    // Competition id 0xFFFF, the four lists empty.
    void Clear();
    // Fills the draw for competition 4 or 6 from its entrants (read, not changed): runners-up of the source
    // groups and the first four outsiders as seeds, group winners and the other outsiders as opponents. Nothing
    // but the id for an inactive competition, another id or no game environment.
    void LoadStageEntrants(uint16_t competitionId, const TeamKeyVector& entrants);

    // Appends a seed (to the pool and the seed slots) or an opponent (to the pool, an empty opponent slot).
    void AddSeed(const TieDrawCell& cell);
    void AddOpponent(const TieDrawCell& cell);

    // For every cell of a, ConflictCount = the cells of b it clashes with (a's cell as x); then a in ascending
    // ConflictCount order by exchange.
    static void CountConflicts(CellList& a, const CellList& b);
    // The first cell of the range equal to cell: same Team, GroupId and ConflictCount, keys matching (the range's
    // cell as x; a cell without a key equals none); the range's size when none is.
    static size_t FindCell(const CellList& range, const TieDrawCell& cell);
    // Gives every seed an opponent, greedily without clashes where it can, re-pairing an earlier seed when that
    // frees one. False when the pools differ in size or a chosen seed already has an opponent.
    bool PairTeams();
    // Seed slot i then opponent slot i, for every tie. False (list untouched) when the slot lists differ in size
    // or either holds an empty place.
    bool EmitPairs(TeamKeyVector& out) const;

    uint16_t GetCompetitionId() const { return competitionId_; }
    const CellList& GetSeedPool() const { return seedPool_; }
    const CellList& GetOpponentPool() const { return opponentPool_; }
    const CellList& GetSeedSlots() const { return seedSlots_; }
    const CellList& GetOpponentSlots() const { return opponentSlots_; }

private:
    GameData& data_;
    uint16_t competitionId_ = kNoId16;
    CellList seedPool_;
    CellList opponentPool_;
    CellList seedSlots_;
    CellList opponentSlots_;
};

// ---- the arrangements that run the objects ----

// The league competitions scanned, in order, for the league a club plays in (its partner key's second half).
inline constexpr uint16_t kContinentalLeagueIds[] = {17, 18, 19, 20, 21, 22, 29, 30, 67, 50, 51, 52, 60, 61, 62};

// Competitions 3 and 5: loads the draw table, places the constraint groups and writes the groups in random order
// (first half, then second half). When a step fails, or the table has no groups while the list has teams (an
// inactive competition, a GroupCount below 2), the list keeps its order. Always true.
bool ArrangeContinentalCupDraw(GameData& data, uint16_t competitionId, TeamKeyVector& entrants);
// Competitions 4 and 6: loads the seeded tie draw, pairs and writes the ties; when a step fails, or the draw
// holds no team while the list does (an inactive competition), the list keeps its order. Always true.
bool ArrangeSeededTies(GameData& data, uint16_t competitionId, TeamKeyVector& entrants);

}  // namespace tmpdb
