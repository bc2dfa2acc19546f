// Competition progress and result queries: a competition's sub-competitions, whether it is finished or decided,
// how far a team went, and a player's sums over a competition's series.
//
// "In use" means active (IsCompetitionActive). Lists are appended to, in record order, and never cleared. Pure
// reads; the thread that may use the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// Team result codes of GetTeamCompetitionResult.
inline constexpr int32_t kResultWinner = 0;
inline constexpr int32_t kResultRunnerUp = 1;
inline constexpr int32_t kResultThird = 2;
inline constexpr int32_t kResultOutInSemiFinal = 3;     // round code 48 or 50
inline constexpr int32_t kResultOutInRound47 = 4;
inline constexpr int32_t kResultOutInRounds43To46 = 5;
inline constexpr int32_t kResultOutInRound42 = 6;
inline constexpr int32_t kResultGroupQualified = 7;
inline constexpr int32_t kResultGroupOut = 8;
inline constexpr int32_t kResultGroupMember = 9;
inline constexpr int32_t kResultNotDecided = 10;
inline constexpr int32_t kResultNotEntered = 11;

// The ids of the records in use whose AltId is the competition, for an active competition of Kind 2 or 5.
void CollectSubCompetitions(GameData& data, uint16_t competitionId, CompetitionIdList& ids);
// The ids of the records in use whose Region equals value.
void CollectCompetitionsOfKind(GameData& data, int32_t value, CompetitionIdList& ids);
bool HasSubCompetitions(GameData& data, uint16_t competitionId);
// Whether the competition is a stage of a league stage (Kind 5) at an odd place among its sorted siblings.
bool IsSecondOfPairedStages(GameData& data, uint16_t competitionId);
// Finished: all its sub-competitions are (a record naming itself is skipped, and chains deeper than eight
// answer not finished), else every leg fixture of its ties is played, else (no fixtures) its InUse byte.
bool IsCompetitionFinished(GameData& data, uint16_t competitionId);
// Whether the last stage of the competition's series is finished; false for an empty series.
bool IsSeriesFinished(GameData& data, uint16_t competitionId);
bool IsCompetitionDecided(GameData& data, uint16_t competitionId);
// A player's sum of one statistics field (kind 0-5) over the competitions of a competition's series that he is
// registered for; 0 for an unknown player or kind.
uint32_t SumTeamEntryValues(GameData& data, const PlayerKey& player, uint16_t competitionId, uint32_t kind);
// The competitions a view of a Region value shows for a category 0-4.
void CollectCompetitionsOfCategory(GameData& data, CompetitionIdList& ids, int32_t viewRegion, int32_t category);
// The first sub-competition whose entry list holds the team; 0xFFFF when none.
uint16_t FindSubCompetitionOfTeam(GameData& data, uint16_t competitionId, uint32_t teamKey);
// Whether every record in use with its InUse byte set is finished.
bool AreAllCompetitionsFinished(GameData& data);
// The team's result code 0-11 in the competition's series (an unknown competition gives 11).
int32_t GetTeamCompetitionResult(GameData& data, uint16_t competitionId, uint32_t teamKey);

}  // namespace tmpdb
