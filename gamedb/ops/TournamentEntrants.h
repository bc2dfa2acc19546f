// Entrants and draws of the national-team tournaments: the 32 entrants of the world tournament (competition 34)
// by confederation, with direct and reserve places (the international tournament modes) or single quotas (the
// other modes), its pots, its seeded group draw, and the entrants and pots of the confederation qualifiers 36-40
// and of the play-off 69.
//
// The five confederations are named by their qualifier competitions and take their teams from those
// competitions' entry regions: 36 (row 0), 39, 40, 37 (with the host, team id 1141) and 38 (with team id 45,
// the preferred first seed). Strength is RateTeam's overall rating through SortTeamsByStrengthDesc / Asc; the
// career orders are the national ranking (SortTeamsByNationalRank). Each operation appends to or rearranges the
// caller's lists; shuffles and draws advance the work database's stored generator once mode data are in use. The
// thread that may write the work database's records.
//
// Sections: confederation rows | world tournament entrants | pots | world group draw | qualifiers.
#pragma once

#include <cstdint>

#include "gamedb/ops/GroupDraws.h"
#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// ---- confederation rows ----

inline constexpr uint16_t kHostTeamId = 1141;
inline constexpr uint16_t kPreferredFirstSeedId = 45;
inline constexpr uint32_t kTournamentEntrants = 32;
inline constexpr uint32_t kConfederationCount = 5;

// A confederation of the world tournament: its qualifier, its direct places and reserve places (the international
// tournament modes) and its single quota (the other modes).
struct ConfederationRow {
    uint16_t qualifierId;
    uint32_t directPlaces;
    uint32_t reservePlaces;
    uint32_t quota;
};
// In table order: 36, 39, 40, 37, 38.
extern const ConfederationRow kConfederationRows[kConfederationCount];

// Appends the teams of every entry region of the qualifier, region after region (CollectTeamsOfRegion).
void CollectConfederationPool(GameData& data, uint16_t qualifierId, TeamKeyVector& out);

// ---- world tournament entrants ----

// The international tournament modes: the fixed entrants first (each taking a direct or reserve place of the
// rows whose pool holds it), then each row's strongest teams for its direct places, then its reserve places drawn
// from the rest of its pool. Team 1141 enters only through row 3 (qualifier 37), whose pool holds it once when the
// database has it.
// True when the list holds 32 teams afterwards; what was appended stays either way.
bool SelectTournamentEntrantsWithReserve(GameData& data, int32_t competitionId, TeamKeyVector& entrants,
                                         const TeamKeyVector& fixedEntrants, const TeamKeyVector& excludedTeams);
// The other modes: the fixed entrants (no quota checked), then the candidates (shuffled with randomOrder, else by
// strength, or by national ranking in mode kinds 12 and 13), each within the quota of the first row whose pool
// holds it; excluded teams and teams already entered are skipped. True when the list holds 32 teams.
bool SelectTournamentEntrantsByQuota(GameData& data, int32_t competitionId, TeamKeyVector& entrants,
                                     TeamKeyVector& candidates, const TeamKeyVector& fixedEntrants,
                                     const TeamKeyVector& excludedTeams, bool randomOrder);

// ---- pots ----

// The other modes' order: pot 1 the best quarter of row 0, pot 2 the rest of row 0, pot 3 rows 1 and 2, pot 4
// rows 3 and 4; each pot shuffled and dealt in turn, so each run of four holds one team per pot (from the pots'
// ends when the pots differ in size). An entrant in no pool is dropped. Always true.
bool ArrangeTournamentPots(GameData& data, TeamKeyVector& entrants);

// ---- world group draw (the international tournament modes) ----

// Confederation lists by qualifier id (36-40).
using ConfederationMap = GroupEntrantMap;

// Chooses the arrangement by the play-off 7200 (absent or without entrants: standard; its winner an entrant of
// 39: with the extra qualifier; of 38: standard; of neither: the list is only shuffled) and draws. Always true.
bool ArrangeWorldTournamentEntrants(GameData& data, TeamKeyVector& entrants);
// Forms the first seed (competition 38's first entrant of 34 when 38 has entrants; else team 45 with a 40 per
// cent chance; else a drawn finalist of 38) and pots of eight, and deals them. False (list unchanged) without
// competition 34, a first seed or seven further seeds; true otherwise, the list unchanged when the deal fails.
bool DrawWorldTournamentGroups(GameData& data, TeamKeyVector& entrants, bool standard);
// Deals the four pots into groups {pot 1, pot 2, pot 3, pot 4}: pot-2 teams of 36 (38) into groups whose pot-1 team
// is not of 36 (38) at random, those of 40 into the groups left; slots 2-4 shuffled within each group. True when
// the list was rewritten; false (unchanged) for unequal pots or a team that finds no group.
bool DealTournamentPots(GameData& data, TeamKeyVector& entrants, const ConfederationMap& finalists,
                        const TeamKeyVector& pot1, const TeamKeyVector& pot2, const TeamKeyVector& pot3,
                        const TeamKeyVector& pot4);
// As DealTournamentPots with pot 2 also holding a team of 39: pot 3 first, then the pot-2 team of 39 into a group
// whose pot-3 team is not of 39.
bool DealTournamentPotsWithExtraQualifier(GameData& data, TeamKeyVector& entrants, const ConfederationMap& finalists,
                                          const TeamKeyVector& pot1, const TeamKeyVector& pot2,
                                          const TeamKeyVector& pot3, const TeamKeyVector& pot4);

// ---- qualifiers (36-40) and the play-off 69 ----

// The international tournament modes' entrants of a qualifier: 36, 39 and 40 by strength (the strongest direct,
// the next drawn), 38 at random, 37 none (the selection appends its candidates). True for 36-40.
bool SelectQualifierEntrants(GameData& data, int32_t competitionId, uint32_t count, TeamKeyVector& entrants,
                             TeamKeyVector& candidates, const TeamKeyVector& fixedEntrants,
                             const TeamKeyVector& excludedTeams);
// The fixed entrants, then the d strongest of the first e candidates examined (strongest first), then the rest
// of those e drawn at random up to count (d/e: 36 24/34, 39 8/16, 40 8/14; other ids 0/0 with one examined).
// False when the fixed entrants alone reach count with some left over.
bool SelectQualifierEntrantsByStrength(GameData& data, int32_t competitionId, uint32_t count, TeamKeyVector& entrants,
                                       TeamKeyVector& candidates, const TeamKeyVector& fixedEntrants);
// The fixed entrants, then shuffled candidates up to count.
bool SelectQualifierEntrantsAtRandom(GameData& data, uint32_t count, TeamKeyVector& entrants, TeamKeyVector& candidates,
                                     const TeamKeyVector& fixedEntrants);
// Draw order of a qualifier in the international tournament modes: 36 the seeded deal into its groups, 39 and 40
// the qualifier pots, 37 and 38 a shuffle. False only when competition 36 does not exist.
bool ArrangeQualifierEntrants(GameData& data, int32_t competitionId, TeamKeyVector& entrants);
// Per group (GroupCount of them): two of the 4 strongest, two of the next 4, one of the rest, each pot shuffled.
// False (unchanged) when the competition does not exist, a pot runs short or not every entrant is placed.
bool ArrangeQualifierPots(GameData& data, int32_t competitionId, TeamKeyVector& entrants);
// Competition 69: top[0], bottom[0], top[1], bottom[1], ... by strength. False (unchanged) for an odd count.
bool PairTopHalfWithBottomHalf(GameData& data, TeamKeyVector& teams);
// Whether 36, 37, 38, 39 and 40 (69, 70, 71, 73 and 72) are all finished.
bool AreFirstQualifiersFinished(GameData& data);
bool AreSecondQualifiersFinished(GameData& data);

}  // namespace tmpdb
