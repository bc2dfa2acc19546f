// Competition series: the stages that share a Region value in playing order, the stage being played, whether a
// region's standings, draw or rankings have something to show, and the league of a team including the halves
// of the split-season leagues.
//
// Region here is a competition record's Region value. Lists are appended to and never cleared. Pure reads; the
// thread that may use the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// Appends the main competitions of the region in stage order (PrevId none first, then along NextId); with expand,
// a stage that has sub-competitions is replaced by their ids in ascending order.
void CollectRegionSeries(GameData& data, int32_t region, CompetitionIdList& ids, bool expand);
// The first unfinished id of the series; when all are finished the last (lastWhenDone) or 0xFFFF.
uint16_t GetCurrentSeriesStage(GameData& data, int32_t region, bool lastWhenDone, bool expand);
// Variant 0: every stage finished; 1 or 2: every listed half of that variant finished (true when none listed).
bool AreSeriesStagesFinished(GameData& data, int32_t region, int32_t variant);
bool HasRegionStandings(GameData& data, int32_t region);
// Whether a stage of the series is a league (Kind 1).
bool HasRegionLeagueStage(GameData& data, int32_t region);
bool IsRegionDrawReady(GameData& data, int32_t region);
// Whether the current stage's goal ranking (goals set) or assist ranking has entries.
bool HasRegionRankingEntries(GameData& data, int32_t region, bool goals);
// The first main competition of the region of that format (1, 3, 4, 5 that Kind; 2 a group stage that is no
// play-off; any other value a play-off); 0xFFFF when none.
uint16_t FindRegionStageOfFormat(GameData& data, int32_t region, int32_t format);
bool IsPlainBackgroundRegion(GameData& data, int32_t region);
// Variant 0 the team's league; 1 and 2 the split-season half holding it; 3 the current stage of a league holding
// it. The team's league (FindLeagueOfTeam) when nothing fits.
uint16_t FindCompetitionBySpecialKind(GameData& data, uint32_t teamKey, int32_t variant);

}  // namespace tmpdb
