// Competition lookups: what a competition is and who is entered, its fixed league tables, and the competition id
// families (leagues, split-season leagues, qualifiers, play-offs) with the tests built on them.
//
// Sections: record getters | league tables | team and stage queries | the entry list write | current match |
// id families. The getters read the record GameData::GetCompetition returns, so an unknown id reads the first
// record; "present" means one of the competition records in use has the id. Team keys are 32-bit words.
// Everything but SetCompetitionEntries only reads; the thread that may use the work database's records.
#pragma once

#include <cstdint>
#include <span>

#include "gamedb/work/GameData.h"

namespace tmpdb {

// ---- record getters ----

// The main id: AltId when set, else the id.
uint16_t GetCompetitionAltId(GameData& data, uint16_t competitionId);
uint16_t GetCompetitionNextId(GameData& data, uint16_t competitionId);
// The competition's Region value (not a team region code).
int32_t GetCompetitionRegion(GameData& data, uint16_t competitionId);
// Kind: 1 league, 2 group stage, 3 knockout cup, 4 and 5 further formats.
int32_t GetCompetitionKind(GameData& data, uint16_t competitionId);
uint8_t GetCompetitionStatsSkipFlag(GameData& data, uint16_t competitionId);

// ---- league tables (fixed) ----

// The standings class of a league id: 0, 1, 2, 3 or 5 (5 for ids the table lacks).
int32_t GetLeagueFormat(uint16_t competitionId);
// The team region code of a league id; 7 for ids the table lacks.
int32_t GetLeagueRegion(uint16_t competitionId);
// The competition a region's screens open; 0xFFFF for regions the table lacks.
uint16_t GetRegionDisplayCompetition(int32_t region);

// ---- team and stage queries ----

// The competition a competition-select screen opens for a Region value, by passes over the records in use; the
// first record's id when nothing fits. unfinishedOnly makes the group-stage pass skip finished competitions.
uint16_t FindRegionCompetition(GameData& data, int32_t region, bool unfinishedOnly);
// The first league in use (Kind 1 main competition, or Kind 5) holding the team; 0xFFFF when none.
uint16_t FindLeagueOfTeam(GameData& data, uint32_t teamKey);
// The first team region code 0-54 whose list of the region entry index holds the team's id; 60 when none.
uint32_t FindRegionOfTeam(GameData& data, uint32_t teamKey);
// Whether the ties of that stage are single matches. Sub-competition chains are followed a bounded depth
// (a record naming itself, or a cycle, answers false).
bool IsSingleMatchStage(GameData& data, uint16_t competitionId, uint32_t stageKind);
// Whether a league id in use (the id itself), or competition 49, holds the team.
bool IsTeamInLeagueCompetition(GameData& data, uint32_t teamKey);
// False when not present; a league (by its main id) only with InUse set; any other competition true.
bool IsCompetitionActive(GameData& data, uint16_t competitionId);
bool IsLeagueTypeCompetition(GameData& data, uint16_t competitionId);
// Whether the main competition's entry list holds the team; false for id 0xFFFF.
bool IsTeamEnteredInCompetition(GameData& data, uint16_t competitionId, uint32_t teamKey);

// ---- the entry list write ----

// Replaces the entry list: the valid keys in order, at most 48 (the rest dropped), then InUse = inUse. False
// (nothing written) when no record has the id.
bool SetCompetitionEntries(GameData& data, uint16_t competitionId, std::span<const TeamKey> teams, uint8_t inUse);

// ---- current match ----

// Whether the current match is the middle match day of a league (never in the split-season halves' first).
bool IsMidSeasonLeagueMatch(GameData& data);
// The phase 0-6 the international tournament modes' main menus show.
int32_t GetTournamentMatchPhase(GameData& data);

// ---- id families (fixed tables, and the few tests that ask the records) ----

// Whether the id is one of the 15 league ids; with mainId false the id is first replaced by its main id.
bool IsLeagueId(GameData& data, uint16_t competitionId, bool mainId);
bool IsLeagueId(uint16_t mainCompetitionId);  // the id as it stands
// The league's domestic cup; 0xFFFF when it has none.
uint16_t GetLeagueCupId(uint16_t leagueId);
// The country a league stands for (65532-65534 pseudo-countries); 0xFFFF when none.
uint16_t GetLeagueCountry(uint16_t leagueId);
bool IsLeagueRegion(int32_t region);
bool IsInternationalRegion(int32_t region);  // Region values 27-36
// The competition Region value of a team region code; 0xFFFF when the table lacks it.
uint32_t GetTeamRegionLeagueRegion(uint32_t teamRegion);
// Variant 0 the whole season, 1 the first half, 2 the second; 0xFFFF for other regions and variants.
uint16_t GetSplitSeasonCompetition(int32_t region, int32_t variant);
// 1 for a first-half id, 2 for a second-half id, else 0.
int32_t GetSplitSeasonHalf(uint16_t competitionId);
bool IsQualifierCompetition(uint16_t competitionId);
bool IsPlayOffCompetition(uint16_t competitionId);
// InUse of competition 34 when present; false otherwise.
bool IsTournamentInUse(GameData& data);
// True when all 14 play-off family ids are present with InUse set.
bool ArePlayOffsInUse(GameData& data);
// TeamType (1 national teams) when present; 2 otherwise.
int32_t GetCompetitionTeamType(GameData& data, uint16_t competitionId);
// Ascending, in place, by the exchange sort (so orders reproduce).
void SortCompetitionIds(std::span<uint16_t> ids);
// Writes 3 and 6.
void GetThreeToSixRange(int32_t& smallest, int32_t& largest);

}  // namespace tmpdb
