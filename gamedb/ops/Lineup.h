// Automatic line-up selection: which members start in the eleven formation slots, the order of the substitutes
// and of the rest of the squad, the captain and the six set-piece takers, for a team the computer manages (or a
// user team whose owner asks for it).
//
// A deterministic greedy search: each fill pattern picks the best (or second-best) candidate for the slot in most
// demand, and the best fill by a fixed comparison wins. Candidates are ranked with a pinned insertion sort: the
// candidate comparison is not transitive (its tolerances), so an ordinary sort with it would be undefined, while
// an insertion sort is safe with any comparator and gives the same order on every machine.
//
// No state between calls, no lock, nothing allocated (candidate arrays and states live on the stack). Runs on
// the caller's thread: the main thread, mode-data creation or the match-day preparation, which the mode logic
// never runs at once on one team.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

class MatchTeamData;
class WorkDatabase;

inline constexpr int32_t kNoMember = 255;
inline constexpr uint32_t kLineupSlotCount = 11;
inline constexpr uint32_t kLineupMemberCount = 32;
inline constexpr uint32_t kLineupPatternCount = 16;
inline constexpr uint32_t kLineupCriterionCount = 9;
inline constexpr int32_t kLineupCriterionEnd = 8;
inline constexpr uint32_t kNoLineupSlot = 255;

// Selection kinds.
inline constexpr int32_t kSelectKeepStarters = 1;  // eligible starters keep their slots
inline constexpr int32_t kSelectByRating = 2;
inline constexpr int32_t kSelectFresh = 3;
inline constexpr int32_t kSelectByCondition = 4;

// MemberFlags values: 1 makes a member a candidate of last resort; 2 marks a member required in the squad (he
// gets a fixed slot; the flag itself does not change his rank).
inline constexpr uint8_t kMemberLastResort = 1;
inline constexpr uint8_t kMemberRequired = 2;

// The working copy of one game plan.
struct LineupPlan {
    struct Slot {
        int16_t x;
        int16_t y;
        int32_t position;  // 0-12; 13 = none
    };
    int32_t CaptainSlot;
    int32_t SetPieceSlots[6];
    Slot slots[kLineupSlotCount];
    int32_t MemberOrder[kLineupMemberCount];  // 0-10 the starters by slot, then the substitutes, then the rest

    // Every slot {0, 0, 13}; every order entry, taker and the captain 255.
    void Reset();
};

// What the caller asks for (zero-fill it first).
struct LineupOptions {
    uint8_t AllPatterns;                        // nonzero: try all 16 fill patterns
    int32_t SelectionKind;                      // 1-4; any other value: nothing is done
    int32_t SquadSize;                          // read as uint8: members registered for the match
    int32_t FixedMembers[kLineupSlotCount];     // member index per slot, 255 = free
    uint8_t MemberFlags[kLineupMemberCount];    // kMemberLastResort, kMemberRequired
};

// The state of one fill.
struct LineupState {
    uint16_t Total;          // ratings of the picks at their slot positions
    uint8_t EligiblePicks;
    uint8_t AtPositionPicks;  // picks registered at their slot's position
    uint8_t ConditionSum;
    int32_t SlotMember[kLineupSlotCount];  // 255 = empty
    uint8_t Used[kLineupMemberCount];
    uint8_t Eligible[kLineupMemberCount];
    const PlayerRecord* Member[kLineupMemberCount];  // null where the member index holds no player

    void Reset();
    const PlayerRecord* GetMember(uint32_t member) const {
        return member < kLineupMemberCount ? Member[member] : nullptr;
    }
};

// One candidate of a pick.
struct LineupCandidate {
    uint32_t PlayerId;  // 0 = none
    uint8_t Flag;
    uint8_t Eligible;
    int32_t MemberIndex;  // 255 = no candidate
    int32_t Kinds[kLineupCriterionCount];
    int16_t Values[kLineupCriterionCount];

    void Reset();
};

// Whether the player has a nonzero aptitude for more than one of the 13 positions.
bool HasSeveralPositions(const PlayerRecord& player);

// ---- the selection ----

// Fills the team record's game plan (member order, takers, captain) for fixtureId (0xFFFF: none); the formation
// is not written back. Nothing for selection kinds 0 or 5 and above. The work-database form does nothing without
// game data.
void ApplyAutoLineup(GameData& data, TeamRecord& team, const LineupOptions& options, uint16_t fixtureId);
void ApplyAutoLineup(TeamRecord& team, const LineupOptions& options, uint16_t fixtureId);

// Fills a plan for the team. Out of a match the members' records and their availability for fixtureId come from
// data (null: none); inMatch takes the records of the current match's two sides from match instead (null: none)
// and skips the availability test. The work-database form takes both from the holder.
void AutoSelectLineup(GameData* data, const MatchTeamData* match, LineupPlan& plan, const TeamRecord& team,
                      const LineupOptions& options, uint16_t fixtureId, bool inMatch);
void AutoSelectLineup(LineupPlan& plan, const TeamRecord& team, const LineupOptions& options, uint16_t fixtureId,
                      bool inMatch);

// After every completed load: each team's role-2 taker becomes its best starter for that role other than the
// role 0 and 1 takers (kept when none scores). The holder form is the load listener.
void ReassignSecondShortFreeKickTakers(GameData& data);
void ReassignSecondShortFreeKickTakers(WorkDatabase& holder);

// ---- the steps (exposed for tests and the bench) ----

// Criterion kind 0-7 of a player at slot position p: 0-255, larger is better; 255 for kind 8 or more.
int32_t EvaluateLineupCriterion(const PlayerRecord& player, int32_t kind, uint32_t position);
// The criterion at list position n (0 first) of a selection kind; 8 ends the list.
int32_t GetLineupCriterion(int32_t selectionKind, uint32_t n);
// Negative when a ranks before b, positive when after, 0 when equal (within the criteria's tolerances).
int32_t CompareLineupCandidates(const LineupCandidate& a, const LineupCandidate& b);
// Ranks 32 candidates in place, best first (insertion sort: safe with a non-transitive comparison).
void SortLineupCandidates(LineupCandidate (&candidates)[kLineupMemberCount]);
// The demand for one more player at position p (single precision).
float ComputeSlotDemand(const LineupPlan& plan, uint32_t position, const LineupState& state);
// The empty slot to fill next (the goalkeeper's first, else the one in most demand, the later on ties); 255
// when none is empty.
uint32_t PickNextLineupSlot(const LineupPlan& plan, const LineupState& state);
// The member ranked rank (0 best, 1 second) for position p among those not yet placed who may play; 255 when
// none. A member who may not play is never picked: he is listed after the squad.
int32_t PickLineupCandidate(uint32_t position, uint32_t rank, const LineupState& state, const LineupOptions& options);
// Fills the empty slots of state by fill pattern 0-15 (nothing above 15).
void FillLineupPattern(LineupState& state, uint32_t pattern, const LineupPlan& plan, const LineupOptions& options);
// The starting slot whose starter the hero comes within 5 rating points of (the closest); 255 when none. Empty
// slots are skipped.
uint32_t FindSlotForHero(const LineupPlan& plan, const LineupState& state, const PlayerRecord& hero);

}  // namespace tmpdb
