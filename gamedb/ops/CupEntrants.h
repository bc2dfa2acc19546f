// Entrants of the club cups with their own pools: the two-sided cup 15 (two zones of countries feeding eight
// groups) with the knockout bracket 16 after it, and the cups 3 and 5 filled from the reserve pools 23 and 24 and
// the continental stages under per-country quotas; with the slot-checked add, the strength merge and the fixed
// club order the competition screens use.
//
// Each operation appends to or rearranges the caller's lists; shuffles advance the work database's stored
// generator once mode data are in use. The thread that may write the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/ops/GroupDraws.h"
#include "gamedb/ops/OpsLists.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// Entry records: a team and the country it counts for in the quotas (GetTeamLeagueCountry).
using EntryRecordList = DrawVector<EntrantCountry>;
// The slot-check argument the cups pass (no extra country).
inline constexpr uint16_t kNoExtraCountry = 0xFFFF;

// Competition 15: count / 2 teams per side, side A from candidate zone 0 and side B from zone 1 (fixed entrants
// first, leftovers balancing the smaller side, then shuffled); the list becomes side B then side A, topped up
// with leftovers. False at once (list untouched) for an odd count; otherwise true when the list holds count.
bool SelectTwoSidedCupEntrants(GameData& data, uint32_t count, TeamKeyVector& entrants, const TeamKeyVector& candidates,
                               const TeamKeyVector& fixedEntrants, const TeamKeyVector& excludedTeams);
// Competition 16: the sixteen slots filled from the standings of groups 1500-1507 (1500 first v 1502 second,
// 1501 first v 1503 second, ...); replaces an empty list, or one whose teams all stand in the slots.
void ArrangeEightGroupKnockout(GameData& data, TeamKeyVector& entrants);
// Appends candidates up to count records, skipping excluded teams and teams already held; with check, only those
// IsCountrySlotFree (slot kind, extra country) lets in.
void AddEntrantsWithSlotCheck(GameData& data, uint32_t slotKind, uint32_t count, EntryRecordList& records,
                              const TeamKeyVector& candidates, const TeamKeyVector& excludedTeams,
                              uint16_t extraCountry, bool check);
// Merges teams (strongest first) into the target (strongest first): each before the first target team that is
// not stronger, the walk going on after it; the rest appended.
void MergeByTeamStrength(GameData& data, TeamKeyVector& target, const TeamKeyVector& teams);
// Moves the teams of the 40 listed clubs (ids compared without bits 12-15) to the front in list order, the others
// after them in their order. Always true.
bool OrderTeamsByFixedIdList(TeamKeyVector& teams);

// Competitions 3 and 5: the fixed entrants, the shuffled pool 23 (3) or 24 (5) without teams of the continental
// stages, for 3 also pool 24, then the continental stages' teams by strength (5 skipping the 20 strongest), then
// competition 16's, and at last every continental team without the quota check. False (list untouched) for
// another competition.
bool SelectEntrantsFromReservePools(GameData& data, int32_t competitionId, uint32_t count, TeamKeyVector& entrants,
                                    const TeamKeyVector& fixedEntrants, const TeamKeyVector& excludedTeams);

}  // namespace tmpdb
