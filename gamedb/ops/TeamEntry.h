// Team entry, round and country queries: the country a club counts for, country quotas, candidate zones, the last
// round and group rank a team reached, the competition tests of the card and progress rules, a cup's third-placed
// team, the series stage a team entered, the regions it plays in and the teams a stage's groups hand on.
//
// Team keys are 32-bit words (lists hold TeamKey). None of these operations changes the work database; the thread
// that may read its records.
#pragma once

#include <cstdint>
#include <span>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// GetTeamLeagueCountry without a game environment.
inline constexpr uint16_t kNoCountry = 0xFFFF;
// The pseudo-country of league 52; it joins one candidate zone.
inline constexpr uint16_t kPseudoCountryOfLeague52 = 65532;
// Slot kinds of IsCountrySlotFree: 0-7.
inline constexpr uint32_t kCountrySlotKindCount = 8;
// Candidate zones of SplitCandidatesByZone: 0-2.
inline constexpr uint32_t kCandidateZoneCount = 3;
// CollectGroupQualifiers takes at most this many places per group.
inline constexpr uint32_t kMaxQualifierPlaces = 50;

// An entrant already taken, with the country it counts for.
struct EntrantCountry {
    TeamKey team;
    uint16_t country;
};

// The country a club counts for in quotas and country-apart draws: the country of the first league (in league id
// order) it plays in, its own CountryId when that league has none (60, 61, 62) or none holds it; kNoCountry
// without a game environment. In the league kinds (11-13) the active leagues' entry lists are read; in other
// kinds each league's clubs as SelectCompetitionEntrants chooses them (by team id; its shuffles draw from the
// generator).
uint16_t GetTeamLeagueCountry(GameData& data, uint32_t teamKey);
uint16_t GetTeamLeagueCountry(uint32_t teamKey);  // kNoCountry without game data
// Whether one more team of the team's country may enter under the quota of slot kind 0-7 (above 7: false).
// Slot kind 0 outside the cup modes (kind 8) allows one team fewer; the extra country one more; slot kinds 0
// and 1 allow at most 4. The walk refuses once the taken entries of the country reach the quota.
bool IsCountrySlotFree(GameData& data, uint32_t slotKind, uint32_t teamKey, std::span<const EntrantCountry> taken,
                       uint16_t extraCountry);
// Appends the valid keys of teams whose league country is in candidate zone 0-2 (the pseudo-country 65532
// joining zone 1, or zone 0 for a career user of a zone-0 country; neither in game modes 34-36). Always true.
bool SplitCandidatesByZone(GameData& data, TeamKeyVector& out, std::span<const TeamKey> teams, int32_t zone);
// The round code of the last round (in round order) with a tie the team plays in; 51 when none.
uint32_t GetTeamLastRoundCode(GameData& data, uint16_t competitionId, uint32_t teamKey);
// The team's Rank in the group table of an active league-format (Kind 1) competition; -1 when it has no row, or
// the competition has no standings record of its own.
int32_t GetTeamGroupRank(GameData& data, uint16_t competitionId, uint32_t teamKey);
// The group-result test: an active competition of Kind 1 or 5, id 9 or 77, or id 36 in game modes 9 and 10.
bool IsTableCompetition(GameData& data, uint16_t competitionId);
// An active competition that is a league stage (Kind 5, or a stage of a Kind-5 main competition) or a main
// competition not of Kind 4.
bool IsMainOrLeagueStage(GameData& data, uint16_t competitionId);
// The competition-record test of the card rules: IsMainOrLeagueStage, or an active main competition of Kind 4
// between national teams.
bool KeepsCompetitionRecords(GameData& data, uint16_t competitionId);
// The winner of the match for third place (the first tie of round 50, else of round 0) of a Kind-3 cup with
// ThirdPlaceMatch set; the invalid key otherwise.
uint32_t GetThirdPlaceTeam(GameData& data, uint16_t competitionId);
// The last stage of the region's series whose entry list holds the team; 0xFFFF when none.
uint16_t FindSeriesCompetitionOfTeam(GameData& data, int32_t region, uint32_t teamKey);
// Appends the competition Region values the team plays in: national, those of its CompetitionSlots (up to the
// first free one) that are present; else of every competition in use holding it, skipping Kind 4, leagues,
// competition 49 and Regions already collected.
void CollectRegionsOfTeam(GameData& data, RegionList& out, uint32_t teamKey, bool national);
// Replaces out with the teams at places 1-2 of the groups of competition 8 (76 with the flag) and then places 1-4
// of the groups of 9 (77), in record order.
void CollectGroupPlaceTeams(GameData& data, TeamKeyVector& out, bool flag);
// Replaces out with the teams at places 1 to placesPerGroup of each listed group of the main competition, in list
// order; empty when placesPerGroup exceeds 50.
void CollectGroupQualifiers(GameData& data, TeamKeyVector& out, std::span<const uint16_t> groupIds,
                            uint16_t mainCompetitionId, uint32_t placesPerGroup);

}  // namespace tmpdb
