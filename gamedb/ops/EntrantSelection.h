// The entrant selection and draw dispatch of every competition: who enters (candidates from the entry regions,
// user teams forced in, the competition's own rule, the wanted count), the arrangement that is the draw, the hand
// over of an arranged list to the competition's groups, and a later stage's entrants from the qualifiers of the
// stage before with the user teams put in.
//
// Calling order of the mode logic for a competition it sets up: SelectCompetitionEntrants (which ends with
// ArrangeCompetitionEntrants), then SetCompetitionEntries (id, list, 1) for the main competition, then
// RegisterSubCompetitionEntrants (id, list, 1) for its groups. A selection reads the caller's lists and appends to
// them; only RegisterSubCompetitionEntrants writes competition records. Shuffles and draws advance the work
// database's stored generator once mode data are in use. The thread that may write the work database's records.
//
// A rule that cannot do its part, an arrangement routine that reports failure and a list that cannot be handed
// to the groups keep their specified results (the selection goes on, the dispatch answers true, nothing is
// registered); each is counted (GetDrawIssueCounts) and, in debug builds, written to stderr.
#pragma once

#include <atomic>
#include <cstdint>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// WantedCount that takes every candidate.
inline constexpr uint32_t kAllEntrants = 0xFFFFFFFFu;
// Registered members a candidate needs.
inline constexpr uint32_t kMinimumCandidateMembers = 11;
// The second-stage slots not drawn from the entrants (16 qualifier slots and an empty one).
inline constexpr uint32_t kSecondStageFixedSlots = 17;

// The argument block of a selection; its lists are the caller's.
struct EntrantSelection {
    int32_t CompetitionId;         // low 16 bits used
    uint32_t WantedCount;          // kAllEntrants: every candidate
    TeamKeyVector& Output;         // receives the entrants in draw order (appended to)
    TeamKeyVector& FixedEntrants;  // must enter; user-controlled candidates are appended, then it is shuffled
    TeamKeyVector& ExcludedTeams;  // may not be taken from the candidates; may grow
};

// Counts of the outcomes that the selection and the dispatch pass over (atomic, relaxed: they are statistics).
struct DrawIssueCounts {
    std::atomic<uint32_t> ruleFailures{0};          // a selection rule could not deliver its entrants or count
    std::atomic<uint32_t> arrangementFailures{0};   // an arrangement routine reported failure
    std::atomic<uint32_t> registrationsRefused{0};  // a list no multiple of the group count, or no groups
};
const DrawIssueCounts& GetDrawIssueCounts();
void ResetDrawIssueCounts();

// Fills Output with the competition's entrants in draw order (nothing without a game environment).
void SelectCompetitionEntrants(GameData& data, EntrantSelection selection);
// Reorders (for some ids replaces) the list as the competition's draw, by id and mode kind. Always true.
bool ArrangeCompetitionEntrants(GameData& data, int32_t competitionId, TeamKeyVector& entrants);
// Lowers a wanted count of 17 or more by the second stage's 17 undrawn slots (true); a smaller one stays (false).
bool DeductSecondStageFixedSlots(uint32_t& wantedCount);
// Hands the list in equal consecutive blocks to the competition's sub-competitions (ascending ids) and sets each
// group's entries with InUse = flag. Nothing when the list is no multiple of the number of groups.
void RegisterSubCompetitionEntrants(GameData& data, int32_t competitionId, const TeamKeyVector& entrants, int32_t flag);
// Stages 8, 9, 11, 12, 15, 41, 44, 76 and 77: the qualifiers of the stage before, each user team that did not
// qualify taking a random qualifier's place (never a placeholder's), appended unarranged; any other id, or an
// incomplete qualifier list, goes to SelectCompetitionEntrants.
void SelectStageEntrantsWithUserTeams(GameData& data, uint16_t competitionId, uint32_t wantedCount,
                                      TeamKeyVector& output, TeamKeyVector& fixedEntrants,
                                      TeamKeyVector& excludedTeams);

}  // namespace tmpdb
