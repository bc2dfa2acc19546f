// Series lists of a Region value, the current stage and the stage tests of the competition screens.
#include "gamedb/ops/SeriesStages.h"

#include <algorithm>
#include <iterator>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/Progress.h"

namespace tmpdb {

namespace {

constexpr int32_t kDrawSettingRegion = 37;
constexpr int32_t kGroupsThenKnockoutSetting = 2;
constexpr int32_t kNationalTeams = 1;
constexpr int32_t kPlainRegionExcluded = 1;

// {variant, competition id}: the split-season halves AreSeriesStagesFinished looks at.
struct VariantId {
    int32_t variant;
    uint16_t id;
};
constexpr VariantId kSeasonHalves[] = {{1, 3000}, {1, 5100}, {1, 6700}, {2, 3001}, {2, 5101}, {2, 6701}};

constexpr uint16_t kPlayOffStageIds[] = {2, 8, 76, 11, 69, 70, 71, 72, 73};

bool IsPlayOffStageId(uint16_t id) {
    return std::find(std::begin(kPlayOffStageIds), std::end(kPlayOffStageIds), id) != std::end(kPlayOffStageIds);
}

// Moves the element at from to position to (to <= from), shifting the ones between back by one.
void MoveTo(CompetitionIdList& ids, size_t from, size_t to) {
    std::rotate(ids.begin() + static_cast<std::ptrdiff_t>(to), ids.begin() + static_cast<std::ptrdiff_t>(from),
                ids.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

CompetitionIdList Series(GameData& data, int32_t region, bool expand) {
    CompetitionIdList ids;
    CollectRegionSeries(data, region, ids, expand);
    return ids;
}

}  // namespace

void CollectRegionSeries(GameData& data, int32_t region, CompetitionIdList& ids, bool expand) {
    const size_t start = ids.size();
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (record.alternateId == kNoId16 && RegionOf(record) == region) ids.push_back(record.id);
    }
    for (size_t i = start; i < ids.size(); ++i) {
        if (data.GetCompetition(ids[i])->prevId == kNoId16) {
            MoveTo(ids, i, start);
            break;
        }
    }
    for (size_t j = start + 1; j < ids.size(); ++j) {
        const uint16_t next = data.GetCompetition(ids[j - 1])->nextId;
        for (size_t k = j; k < ids.size(); ++k) {
            if (ids[k] == next) {
                MoveTo(ids, k, j);
                break;
            }
        }
    }
    if (!expand) return;
    for (size_t i = start; i < ids.size();) {
        if (!HasSubCompetitions(data, ids[i])) {
            ++i;
            continue;
        }
        CompetitionIdList subs;
        CollectSubCompetitions(data, ids[i], subs);
        SortCompetitionIds(subs);
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(i), subs.begin(), subs.end());
        i += subs.size();
    }
}

uint16_t GetCurrentSeriesStage(GameData& data, int32_t region, bool lastWhenDone, bool expand) {
    const CompetitionIdList ids = Series(data, region, expand);
    for (const uint16_t id : ids) {
        if (!IsCompetitionFinished(data, id)) return id;
    }
    return lastWhenDone && !ids.empty() ? ids.back() : kNoId16;
}

bool AreSeriesStagesFinished(GameData& data, int32_t region, int32_t variant) {
    if (variant == 0) {
        for (const uint16_t id : Series(data, region, false)) {
            if (!IsCompetitionFinished(data, id)) return false;
        }
        return true;
    }
    bool finished = true;
    for (const uint16_t id : Series(data, region, true)) {
        for (const VariantId& row : kSeasonHalves) {
            if (row.variant == variant && row.id == id && !IsCompetitionFinished(data, id)) finished = false;
        }
    }
    return finished;
}

bool HasRegionStandings(GameData& data, int32_t region) {
    for (const uint16_t id : Series(data, region, false)) {
        const CompetitionRecord& stage = *data.GetCompetition(id);
        if (KindOf(stage) != kFormatGroupStage) continue;
        if (stage.prevId != kNoId16 || stage.nextId == kNoId16 ||
            GetCompetitionKind(data, stage.nextId) == kFormatKnockout) {
            return stage.inUse != 0;
        }
    }
    return false;
}

bool HasRegionLeagueStage(GameData& data, int32_t region) {
    for (const uint16_t id : Series(data, region, false)) {
        if (GetCompetitionKind(data, id) == kFormatLeague) return true;
    }
    return false;
}

bool IsRegionDrawReady(GameData& data, int32_t region) {
    if (region == kDrawSettingRegion && data.randomBlock.modeValues.cupFormatSetting != kGroupsThenKnockoutSetting) {
        return true;
    }
    for (const uint16_t id : Series(data, region, false)) {
        const CompetitionRecord& stage = *data.GetCompetition(id);
        if (KindOf(stage) != kFormatGroupStage || stage.nextId == kNoId16) continue;
        const CompetitionRecord* next = FindCompetitionInUse(data, stage.nextId);
        if (next != nullptr && KindOf(*next) == kFormatKnockout) return IsCompetitionFinished(data, id);
    }
    return !HasRegionLeagueStage(data, region);
}

bool HasRegionRankingEntries(GameData& data, int32_t region, bool goals) {
    const StandingsRecord* standings = data.FindStandings(GetCurrentSeriesStage(data, region, true, false));
    if (standings == nullptr) return false;
    return (goals ? GoalRankingCountOf(*standings) : AssistRankingCountOf(*standings)) > 0;
}

uint16_t FindRegionStageOfFormat(GameData& data, int32_t region, int32_t format) {
    CompetitionIdList mainIds;
    CompetitionIdList taken;
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (RegionOf(record) != region) continue;
        const uint16_t mainId = MainIdOf(record);
        if (std::find(mainIds.begin(), mainIds.end(), mainId) != mainIds.end()) continue;
        mainIds.push_back(mainId);
        taken.push_back(record.id);
    }
    for (const uint16_t id : taken) {
        const int32_t kind = GetCompetitionKind(data, id);
        switch (format) {
            case 1: case 3: case 4: case 5:
                if (kind == format) return id;
                break;
            case 2:
                if (kind == kFormatGroupStage && !IsPlayOffStageId(id)) return id;
                break;
            default:
                if (IsPlayOffStageId(id)) return id;
                break;
        }
    }
    return kNoId16;
}

bool IsPlainBackgroundRegion(GameData& data, int32_t region) {
    for (const int32_t format : {1, 2, 3, 4}) {
        const uint16_t id = FindRegionStageOfFormat(data, region, format);
        if (id == kNoId16) continue;
        return data.GetCompetition(id)->teamType != kNationalTeams && region != kPlainRegionExcluded;
    }
    return false;
}

uint16_t FindCompetitionBySpecialKind(GameData& data, uint32_t teamKey, int32_t variant) {
    if (variant < 1 || variant > 3) return FindLeagueOfTeam(data, teamKey);
    uint16_t found = kNoId16;
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (KindOf(record) != kFormatLeague || !EntryListHolds(record, teamKey)) continue;
        const bool kept = variant == 3 ? record.id == GetCurrentSeriesStage(data, RegionOf(record), true, true)
                                       : GetSplitSeasonHalf(record.id) == variant;
        if (kept) found = record.id;
    }
    return found != kNoId16 ? found : FindLeagueOfTeam(data, teamKey);
}

}  // namespace tmpdb
