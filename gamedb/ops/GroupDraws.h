// Group and stage arrangements of the competition draws: the seeded deal into groups by pots, the thinning of a
// long candidate list, the country-apart deals, the continental group stages with play-off slots, the seeded
// placement of competitions 43 and 46, the fixed layouts that join the continental stages and the second group
// stage of competitions 11 and 12.
//
// An arranged list is the draw: consecutive runs of the group size are groups, consecutive pairs are ties. Each
// operation reorders (or replaces) the caller's list and leaves it unchanged where it says so; none writes a
// competition record. Shuffles and draws advance the work database's stored generator once mode data are in use
// (the clock-seeded one while they are made). The thread that may write the work database's records.
//
// Sections: seeded deal and helpers | country-apart deals | play-off slot group stage | seeded groups of 43 and
// 46 | continental layouts and qualifiers | second group stage.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "gamedb/ops/DrawObjects.h"
#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// ---- seeded deal and helpers ----

// Competitions whose groups receive a play-off winner: six {group id, play-off competition id} pairs.
inline constexpr uint32_t kPlayOffSlotCount = 6;

// Deals the list into groupCount groups, one team of each pot per group: ordered (in the league kinds by the club
// ranking for seeding order 0, the national ranking for 1, strength otherwise; by strength in other kinds), cut
// into pots of groupCount, each pot shuffled, dealt place by place. Unchanged when the length is no multiple of
// the group count or the group count is 0; sorted but not dealt when the list holds an invalid key.
void DealSeededGroups(GameData& data, TeamKeyVector& teams, uint32_t groupCount, int32_t seedingOrder);
// A list of 100 or more teams keeps every third team (a random phase), topped up from the front to 99; then (any
// length) shuffled.
void ThinCandidateList(GameData& data, TeamKeyVector& teams);
// Replaces the list with the final winners of the sixteen second-stage groups in bracket order; empty when a
// group has none; the list as it was when the list was not empty and a winner is not in it.
void CollectBracketGroupWinners(GameData& data, TeamKeyVector& teams);
// Appends the six {group id (low 16 bits), play-off id (high 16 bits)} values of the first (secondCup false) or
// second continental cup.
void GetPlayOffGroupPairs(IdVector& out, bool secondCup);
// Lowers a wanted count of 6 or more by the six play-off places (true); a smaller count stays (false).
bool DeductPlayOffSlots(uint32_t& wantedCount, bool secondCup);

// ---- country-apart deals ----

// A country and its teams, in order of first appearance.
struct CountryBucket {
    uint16_t country;
    TeamKeyVector teams;
};
using CountryBucketList = DrawVector<CountryBucket>;

// Appends each team to the bucket of its league country (GetTeamLeagueCountry), a new bucket at the end when none
// has it. Always true.
bool GroupTeamsByCountry(GameData& data, const TeamKeyVector& teams, CountryBucketList& buckets);
// Shuffles, buckets by country, and deals the buckets' teams round-robin into groupCount groups, written group
// after group: no two teams of a country share a group while no country has more teams than groups. False (the
// list shuffled) for a group count of 0 with teams.
bool DealGroupsApartByCountry(GameData& data, TeamKeyVector& teams, uint32_t groupCount);
// Competition 15: the first half of the list and the second half each dealt into half of competition 15's
// groups, so that the two zones never share a group.
bool DealTwoZoneGroups(GameData& data, TeamKeyVector& teams);

// ---- play-off slot group stage (competitions 9 and 77 in the league kinds) ----

// Rewrites the list as groupCount groups of one club per pot (pots of groupCount clubs by ranking or strength),
// placing clubs country by country where no club of their country is, moving a club aside when that makes room;
// open cells are invalid keys. Unchanged for a group count of 0.
void DealPotSlotsApartByCountry(GameData& data, TeamKeyVector& teams, uint32_t groupCount);
// Deals competition 9's (77's with secondCup) directly entered clubs and gives the groups with an open cell to the
// groups that receive a play-off winner, in sub-competition order, open cells removed. The list as it was when the
// group count is 0, a group finds no fitting sub-competition or a group would be left over.
void ArrangeGroupStageWithPlayOffSlots(GameData& data, TeamKeyVector& teams, bool secondCup);

// ---- seeded groups of competitions 43 and 46 ----

// For 14, 16, 18, 20 or 32 entrants of a competition in use: ranked (by strength in mode kind 8, else by the
// competition's TeamType: 0 the club ranking, 1 the national ranking), cut into pots of four, each pot shuffled,
// then laid out by the fixed seed table of that field size. Any other count: unchanged.
void ArrangeSeededGroups(GameData& data, uint16_t competitionId, TeamKeyVector& teams);

// ---- continental layouts and qualifiers ----

// A second-stage slot {group id of competition 12, source}: source 12 a drawn team, a group id 1100-1115 that
// group's winner, 0xFFFF no team.
using StageSlot = std::array<uint16_t, 2>;
using StageSlotList = DrawVector<StageSlot>;
inline constexpr uint16_t kDrawnSlot = 12;
inline constexpr uint16_t kEmptySlot = 0xFFFF;
using GroupEntrantMap =
    std::map<uint16_t, TeamKeyVector, std::less<uint16_t>,
             norva::heap::HeapStlAllocator<std::pair<const uint16_t, TeamKeyVector>, norva::heap::kHeapStrings>>;

// The first 12 teams (the six play-off ties), then groups 900-907 (7700-7707 for variant 1): three teams and a
// placeholder for a group that receives a play-off winner, four for the others. Unchanged with fewer than 38.
void ArrangeContinentalGroupSlots(GameData& data, TeamKeyVector& teams, uint32_t variant);
// The last 16 of competition 10 (variant 0, from group stage 9) or 78 (variant 1, from 77): group winners W and
// runners-up R in standings order, paired W0 R7, W7 R0, W3 R4, W4 R3, W1 R6, W6 R1, W2 R5, W5 R2. Unchanged
// unless every entrant stands in the stage's standings and there are eight winners and eight runners-up.
void ArrangeGroupWinnersBracket(GameData& data, TeamKeyVector& teams, uint32_t variant);
// Replace the list with the qualifiers of groups 1100-1115 (two each), 1200-1215 (two each), 1500-1507 (four
// each); the group-stage form gives the first stage's, then the second's.
void CollectFirstStageQualifiers(GameData& data, TeamKeyVector& out);
void CollectSecondStageQualifiers(GameData& data, TeamKeyVector& out);
void CollectEightGroupQualifiers(GameData& data, TeamKeyVector& out);
void CollectGroupStageQualifiers(GameData& data, TeamKeyVector& out);
// Appends the sixteen second-stage group ids in bracket order.
void GetSecondStageBracketOrder(CompetitionIdList& out);
// Appends each second-stage group's winner (GetCompetitionWinner) in bracket order.
void CollectSecondStageGroupWinners(GameData& data, TeamKeyVector& out);
// Appends the 32 second-stage slots in table order.
void GetSecondStageSlotSources(StageSlotList& out);
// For a list of exactly 32: each slot with a source group takes that group's winner; the others keep their team.
void FillSecondStageSlotsFromWinners(GameData& data, TeamKeyVector& teams);
// Hands the list in equal consecutive blocks to the competition's sub-competitions in id order, appended to each
// group's list in the map. Nothing when the length is no multiple of the number of sub-competitions (or there
// are none); answers whether the list was handed out.
bool DistributeEntrantsToGroups(GameData& data, uint16_t competitionId, GroupEntrantMap& groups,
                                const TeamKeyVector& teams);

// ---- second group stage (competitions 11 and 12) ----

// Shuffles the list; with 32 or more, the first 32 lead and every slot-table row follows: a drawn row takes the
// next team, the others a placeholder (the laying stops at the first drawn row without a team).
void ArrangeSecondGroupStage(GameData& data, TeamKeyVector& teams);
// Appends one entry per slot-table row: source[index++] for a drawn row (stopping at once when the source has no
// entry left), the invalid key for the others.
void LaySecondStageSlots(TeamKeyVector& out, const TeamKeyVector& source, uint32_t index);

}  // namespace tmpdb
