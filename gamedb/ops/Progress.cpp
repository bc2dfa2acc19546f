// Sub-competitions, finished and decided tests, a team's result in a series and a player's series sums.
#include "gamedb/ops/Progress.h"

#include <algorithm>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/ops/Ties.h"

namespace tmpdb {

namespace {

// Deep enough for groups of a stage of a stage; a longer chain (or a cycle) is a damaged save.
constexpr uint32_t kMaxFinishedDepth = 8;

bool IsFinishedAt(GameData& data, uint16_t competitionId, uint32_t depth) {
    CompetitionRecord* competition = FindCompetitionInUse(data, competitionId);
    if (competition == nullptr) return false;
    if (HasSubCompetitions(data, competitionId)) {
        bool hasOthers = false;
        for (const CompetitionRecord& sub : CompetitionsInUse(data)) {
            if (sub.alternateId != competitionId || &sub == competition) continue;
            if (depth >= kMaxFinishedDepth || !IsFinishedAt(data, sub.id, depth + 1)) return false;
            hasOthers = true;
        }
        // A record that is only its own sub-competition is judged by its fixtures.
        if (hasOthers) return true;
    }
    bool found = false;
    const uint32_t rounds = RoundCountOf(*competition);
    for (uint32_t r = 0; r < rounds; ++r) {
        const Round& round = competition->teams.stages[r];
        const uint32_t ties = TieCountOf(round);
        for (uint32_t t = 0; t < ties; ++t) {
            for (int32_t leg = kFixtureFirstLeg; leg <= kFixtureSingleMatch; ++leg) {
                const uint16_t fixtureId = FindFixtureOfPairByKind(data, round.ties[t], leg);
                if (fixtureId == kNoId16) continue;
                if (GetFixtureById(data, fixtureId)->played == 0) return false;
                found = true;
            }
        }
    }
    return found || competition->inUse != 0;
}

CompetitionIdList SeriesOf(GameData& data, uint16_t competitionId) {
    CompetitionIdList ids;
    CollectRegionSeries(data, GetCompetitionRegion(data, competitionId), ids, false);
    return ids;
}

// A statistics field of a player's competition slot: word 0 the statistics word, word 1 the first counter word.
struct SlotField {
    uint32_t word;
    uint32_t shift;
    uint32_t width;
};
constexpr SlotField kEntryValueFields[] = {{0, 0, 13}, {0, 13, 13}, {1, 19, 7}, {1, 13, 6}, {0, 26, 6}, {1, 0, 13}};
constexpr uint32_t kRatedValueKind = 5;
// The rating total counts only once the slot has appearances (bits 26-31 of the statistics word).
constexpr uint32_t kNoAppearancesLimit = 0x3FFFFFF;

}  // namespace

void CollectSubCompetitions(GameData& data, uint16_t competitionId, CompetitionIdList& ids) {
    if (!IsCompetitionActive(data, competitionId)) return;
    const int32_t kind = GetCompetitionKind(data, competitionId);
    if (kind != kFormatGroupStage && kind != kFormatLeagueStage) return;
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (record.alternateId == competitionId) ids.push_back(record.id);
    }
}

void CollectCompetitionsOfKind(GameData& data, int32_t value, CompetitionIdList& ids) {
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (RegionOf(record) == value) ids.push_back(record.id);
    }
}

bool HasSubCompetitions(GameData& data, uint16_t competitionId) {
    CompetitionIdList ids;
    CollectSubCompetitions(data, competitionId, ids);
    return !ids.empty();
}

bool IsSecondOfPairedStages(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return false;
    const uint16_t mainId = GetCompetitionAltId(data, competitionId);
    if (!IsCompetitionActive(data, mainId) || GetCompetitionKind(data, mainId) != kFormatLeagueStage) return false;
    CompetitionIdList siblings;
    CollectSubCompetitions(data, mainId, siblings);
    SortCompetitionIds(siblings);
    const auto at = std::find(siblings.begin(), siblings.end(), competitionId);
    return at != siblings.end() && (at - siblings.begin()) % 2 == 1;
}

bool IsCompetitionFinished(GameData& data, uint16_t competitionId) { return IsFinishedAt(data, competitionId, 0); }

bool IsSeriesFinished(GameData& data, uint16_t competitionId) {
    const CompetitionIdList series = SeriesOf(data, competitionId);
    return !series.empty() && IsCompetitionFinished(data, series.back());
}

bool IsCompetitionDecided(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return false;
    if (IsTableCompetition(data, competitionId)) return true;
    if (HasSubCompetitions(data, competitionId)) return false;
    const CompetitionRecord& competition = *data.GetCompetition(competitionId);
    if (KindOf(competition) != kFormatSingleMatch) return true;
    return competition.teamType != 0;
}

uint32_t SumTeamEntryValues(GameData& data, const PlayerKey& player, uint16_t competitionId, uint32_t kind) {
    if (kind >= std::size(kEntryValueFields)) return 0;
    const PlayerRecord* record = data.FindPlayer(player.first, player.id);
    if (record == nullptr) return 0;
    const SlotField field = kEntryValueFields[kind];
    uint32_t sum = 0;
    for (const uint16_t id : SeriesOf(data, competitionId)) {
        if (GetCompetitionStatsSkipFlag(data, id) != 0 && IsCompetitionFinished(data, id)) continue;
        const CompetitionSlot* slot = FindPlayerCompetitionSlot(*record, id);
        if (slot == nullptr) continue;
        const uint32_t statistics = ReadSlotWord(*slot, kSlotStatisticsOffset);
        if (kind == kRatedValueKind && statistics <= kNoAppearancesLimit) continue;
        const uint32_t word = field.word == 0 ? statistics : ReadSlotWord(*slot, kSlotFirstCounterOffset);
        sum += (word >> field.shift) & ((1u << field.width) - 1u);
    }
    return sum;
}

void CollectCompetitionsOfCategory(GameData& data, CompetitionIdList& ids, int32_t viewRegion, int32_t category) {
    switch (category) {
        case 0: case 1: case 2: {
            const uint16_t id = FindRegionStageOfFormat(data, viewRegion, category);
            if (id != kNoId16) CollectSubCompetitions(data, id, ids);
            return;
        }
        case 3: {
            const uint16_t id = FindRegionStageOfFormat(data, viewRegion, category);
            if (id != kNoId16) ids.push_back(id);
            return;
        }
        case 4: {
            const uint16_t halves = GetSplitSeasonCompetition(viewRegion, 1);
            if (halves == kNoId16) return;
            ids.push_back(halves);
            ids.push_back(GetSplitSeasonCompetition(viewRegion, 2));
            return;
        }
        default: return;
    }
}

uint16_t FindSubCompetitionOfTeam(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    CompetitionIdList subs;
    CollectSubCompetitions(data, competitionId, subs);
    for (const uint16_t id : subs) {
        if (EntryListHolds(*data.GetCompetition(id), teamKey)) return id;
    }
    return kNoId16;
}

bool AreAllCompetitionsFinished(GameData& data) {
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (record.inUse != 0 && !IsCompetitionFinished(data, record.id)) return false;
    }
    return true;
}

int32_t GetTeamCompetitionResult(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    if (FindCompetitionInUse(data, competitionId) == nullptr) return kResultNotEntered;
    const CompetitionIdList series = SeriesOf(data, competitionId);
    if (series.empty()) return kResultNotEntered;
    if (!IsSeriesFinished(data, competitionId)) return kResultNotDecided;
    uint16_t entered = FindSeriesCompetitionOfTeam(data, GetCompetitionRegion(data, competitionId), teamKey);
    if (!IsCompetitionActive(data, entered)) return kResultNotEntered;
    bool inGroup = false;
    if (HasSubCompetitions(data, entered)) {
        entered = FindSubCompetitionOfTeam(data, entered, teamKey);
        inGroup = true;
        if (!IsCompetitionActive(data, entered)) return kResultNotEntered;
    }
    const CompetitionRecord& competition = *data.GetCompetition(entered);
    if (KindOf(competition) == kFormatKnockout) {
        if (inGroup) return kResultGroupMember;
        if (GetCompetitionWinner(data, entered) == teamKey) return kResultWinner;
        if (GetCompetitionRunnerUp(data, entered) == teamKey) return kResultRunnerUp;
        if (GetThirdPlaceTeam(data, entered) == teamKey) return kResultThird;
        const uint32_t round = GetTeamLastRoundCode(data, entered, teamKey);
        if (round == 42) return kResultOutInRound42;
        if (round >= 43 && round <= 46) return kResultOutInRounds43To46;
        if (round == 47) return kResultOutInRound47;
        if (round == 48 || round == 50) return kResultOutInSemiFinal;
        return kResultNotDecided;
    }
    if (KindOf(competition) == kFormatLeague) {
        if (!inGroup) return kResultNotEntered;
        const int32_t rank = GetTeamGroupRank(data, entered, teamKey);
        return rank > static_cast<int32_t>(competition.qualifyingPlaces) ? kResultGroupOut : kResultGroupQualified;
    }
    return kResultNotDecided;
}

}  // namespace tmpdb
