// The competition step of the master import: series, kinds, regulations and entries become competition records,
// main competitions (ids below 100) first and their stages and groups after them, so that all lie in id order.
#include <cstdio>
#include <iterator>

#include "gamedb/master/MasterRecords.h"
#include "gamedb/master/MasterTable.h"
#include "gamedb/ops/ImportWork.h"
#include "gamedb/ops/MasterImport.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

using importwork::Collected;
using importwork::GatherFamily;
using importwork::ReadRecord;
using importwork::SortByKey;
using importwork::WorkArray;

namespace {

constexpr uint32_t kFamilyTables = kTableVariantCount;
constexpr uint32_t kSeriesKeyCount = 128;
constexpr uint32_t kBallCategoryCompetition = 36;
constexpr uint8_t kNoGroupIndex = 255;  // a main competition is no group of a stage
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// A conversion table read by a master value; a value outside it (which the master data does not hold) gives 0.
template <size_t N>
int32_t Convert(const int32_t (&table)[N], uint32_t value) {
    return value < N && table[value] != kNoConversion ? table[value] : 0;
}

// The entry list's sort key: (series key << 8) | (list place - 1), in 16 bits (place 0 sorts last).
uint32_t EntrySortKey(const MasterEntryRecord& entry) {
    return static_cast<uint16_t>((entry.GetSeriesKey() << 8) | static_cast<uint32_t>(entry.listPlace - 1));
}

// A main regulation with its stage links.
struct MainEntry {
    const uint8_t* regulation;
    uint16_t id;
    uint16_t nextId;
    uint16_t prevId;
};

}  // namespace

void MasterImport::ImportCompetitions() {
    // 1. Series by key: a later record of a key replaces an earlier one.
    const MasterSeriesRecord* series[kSeriesKeyCount] = {};
    WorkArray<MasterSeriesRecord> seriesRecords(0);
    uint32_t seriesTotal = 0;
    for (uint32_t t = 0; t < kFamilyTables; ++t) seriesTotal += set_.GetCount(kTableCompetition + t);
    if (!seriesRecords.Reserve(seriesTotal)) {
        std::fprintf(stderr, "master import: no memory for the competitions; none is imported\n");
        return;
    }
    for (uint32_t t = 0; t < kFamilyTables; ++t) {
        for (uint32_t i = 0; i < set_.GetCount(kTableCompetition + t); ++i) {
            seriesRecords.Push(ReadRecord<MasterSeriesRecord>(set_.GetRecord(kTableCompetition + t, i)));
            const MasterSeriesRecord& record = seriesRecords[seriesRecords.size() - 1];
            series[GetMasterBits(&record.word0, kSeriesKey)] = &record;
        }
    }

    // 2. Entries sorted by series key and list place (stable).
    WorkArray<Collected> entries;
    // 3. Regulations: main (below 100) and sub lists sorted by id (stable); a later main id replaces the map's.
    WorkArray<Collected> regulations;
    // The kinds, sorted by kind id for the search (the table is sorted already; sorting again costs little).
    WorkArray<Collected> kinds;
    if (!GatherFamily<MasterEntryRecord>(set_, kTableCompetitionEntry, kFamilyTables, 0, entries,
                                         [](const MasterEntryRecord& r, uint32_t) { return EntrySortKey(r); }) ||
        !GatherFamily<MasterRegulationRecord>(
            set_, kTableCompetitionRegulation, kFamilyTables, 0, regulations,
            [](const MasterRegulationRecord& r, uint32_t) { return uint32_t{r.GetId()}; }) ||
        !GatherFamily<MasterCompetitionKindRecord>(
            set_, kTableCompetitionKind, 1, 0, kinds,
            [](const MasterCompetitionKindRecord& r, uint32_t) { return GetMasterBits(&r.word0, kKindId); })) {
        std::fprintf(stderr, "master import: no memory for the competitions; none is imported\n");
        return;
    }
    SortByKey(entries.begin(), entries.end());
    SortByKey(regulations.begin(), regulations.end());
    SortByKey(kinds.begin(), kinds.end());
    const Collected* firstSub = std::lower_bound(regulations.begin(), regulations.end(), kSubCompetitionIdBase,
                                                 [](const Collected& c, uint32_t id) { return c.key < id; });
    const uint32_t mainCount = static_cast<uint32_t>(firstSub - regulations.begin());

    // 4. Stage links; the map by id remembers the last main regulation of each id.
    WorkArray<MainEntry> mains(mainCount);
    uint32_t mapById[kSubCompetitionIdBase];
    std::fill(std::begin(mapById), std::end(mapById), kNoIndex);
    const auto stageLinked = [](const uint8_t* regulation) {
        return GetMasterBits(ReadRecord<MasterRegulationRecord>(regulation).words, kRegulationStageLink) != 0;
    };
    for (uint32_t i = 0; i < mainCount; ++i) {
        const Collected& regulation = regulations[i];
        MainEntry entry = {regulation.record, static_cast<uint16_t>(regulation.key), kNoId16, kNoId16};
        if (stageLinked(regulation.record)) {
            if (i > 0) {
                entry.prevId = static_cast<uint16_t>(regulations[i - 1].key);
            } else {
                Note(ImportIssue::kStageLinkOnFirst, "competition %u links to a stage before the first", entry.id);
            }
        }
        if (i + 1 < mainCount && stageLinked(regulations[i + 1].record))
            entry.nextId = static_cast<uint16_t>(regulations[i + 1].key);
        mains.Push(entry);
        mapById[entry.id] = i;
    }

    // 5. The competitions' ball (CompetitionBallId): the first match ball, else ball record 0's.
    IdVector balls;
    data_.CollectBallsOfKind(kBallCategoryCompetition, balls);
    const uint16_t ballId = !balls.empty() ? static_cast<uint16_t>(balls.front()) : data_.balls[0].id;

    // 6. The records in use: one per regulation, as many as the game data holds.
    const uint32_t total = regulations.size();
    const uint32_t kept = std::min(total, kCompetitionCapacity);
    for (uint32_t i = kept; i < total; ++i) {
        Note(ImportIssue::kCompetitionDropped, "competition %u is beyond the %u competition records",
             regulations[i].key, kCompetitionCapacity);
    }
    data_.competitionCount = kept;

    const auto seriesOf = [&](uint32_t key, uint32_t competitionId) {
        static const MasterSeriesRecord kNoSeries = {};
        if (series[key] != nullptr) return *series[key];
        Note(ImportIssue::kMissingSeries, "competition %u names series %u, which has no record", competitionId, key);
        return kNoSeries;
    };
    const auto formatOf = [&](uint32_t kindId, MasterBits bits) {
        const Collected* found = std::lower_bound(kinds.begin(), kinds.end(), kindId,
                                                  [](const Collected& c, uint32_t id) { return c.key < id; });
        if (found == kinds.end() || found->key != kindId) return 0;
        const auto kind = ReadRecord<MasterCompetitionKindRecord>(found->record);
        return Convert(kKindOfFormat, GetMasterBits(&kind.word0, bits));
    };
    // The fields both kinds of record take from their own regulation.
    const auto writeRegulation = [&](CompetitionRecord& record, const MasterRegulationRecord& regulation,
                                     const MasterSeriesRecord& seriesRecord) {
        const uint32_t* w = regulation.words;
        record.kind = GetMasterBits(w, kRegulationSeriesKey);
        record.ruleG = static_cast<int32_t>(GetMasterBits(w, kRegulationRuleG));
        record.statsSkipWhenDone = static_cast<uint8_t>(GetMasterBits(w, kRegulationStatsSkip));
        record.ruleH = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleH));
        record.ruleI = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleI));
        record.ruleJ = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleJ));
        record.thirdPlaceMatch = static_cast<uint8_t>(GetMasterBits(w, kRegulationThirdPlaceMatch));
        record.cardRule = static_cast<int32_t>(GetMasterBits(w, kRegulationCardRule));
        record.legMode = Convert(kLegModeOfValue, GetMasterBits(w, kRegulationLegMode));
        record.ruleL = Convert(kRuleLOfValue, GetMasterBits(w, kRegulationRuleL));
        record.ruleM = static_cast<uint8_t>(Convert(kRuleMOfValue, GetMasterBits(w, kRegulationRuleM)));
        record.competitionBallId = ballId;
        record.ruleA = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleA));
        record.ruleB = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleB));
        record.qualifyingPlaces = static_cast<uint8_t>(GetMasterBits(w, kRegulationQualifyingPlaces));
        record.groupCount = static_cast<uint8_t>(GetMasterBits(w, kRegulationGroupCount));
        record.ruleC = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleC));
        record.ruleD = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleD));
        record.ruleE = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleE));
        record.ruleF = static_cast<uint8_t>(GetMasterBits(w, kRegulationRuleF));
        record.seriesCode = Convert(kSeriesCodeOfValue, GetMasterBits(&seriesRecord.word0, kSeriesValue));
        record.seriesFlag = static_cast<uint8_t>(GetMasterBits(&seriesRecord.word0, kSeriesFlag));
        // SeriesFlagInverse is stored beside the flag for the rules that read it.
        record.seriesFlagInverse = static_cast<uint8_t>(record.seriesFlag ^ 1u);
    };
    const auto clearEntries = [](CompetitionRecord& record) {
        std::fill(std::begin(record.teams.keys), std::end(record.teams.keys), kInvalidTeamKey);
        record.teams.count = 0;
    };

    // 7. Main competitions.
    const uint32_t mainsKept = std::min(mainCount, kept);
    for (uint32_t i = 0; i < mainsKept; ++i) {
        const MainEntry& main = mains[i];
        const auto regulation = ReadRecord<MasterRegulationRecord>(main.regulation);
        const uint32_t seriesKey = GetMasterBits(regulation.words, kRegulationSeriesKey);
        const MasterSeriesRecord seriesRecord = seriesOf(seriesKey, main.id);
        CompetitionRecord& record = data_.competitions[i];
        record.id = main.id;
        record.alternateId = kNoId16;
        record.nextId = main.nextId;
        record.prevId = main.prevId;
        record.groupIndex = kNoGroupIndex;
        clearEntries(record);
        if (i > 0 && data_.competitions[i - 1].kind == seriesKey) {
            record.teams.count = std::min(data_.competitions[i - 1].teams.count, kCompetitionTeamCapacity);
            std::copy_n(data_.competitions[i - 1].teams.keys, record.teams.count, record.teams.keys);
        } else {
            const Collected* first = std::lower_bound(entries.begin(), entries.end(), seriesKey << 8,
                                                      [](const Collected& c, uint32_t key) { return c.key < key; });
            for (const Collected* e = first; e != entries.end() && (e->key >> 8) == seriesKey; ++e) {
                const auto entry = ReadRecord<MasterEntryRecord>(e->record);
                if (record.teams.count == kCompetitionTeamCapacity) {
                    Note(ImportIssue::kSeriesEntryDropped, "team %u of series %u is beyond competition %u's %u entries",
                         entry.teamId, seriesKey, main.id, kCompetitionTeamCapacity);
                    continue;
                }
                record.teams.keys[record.teams.count++] = TeamKey{0, MakeTeamId(entry.teamId, e->table)};
            }
        }
        record.decisionRule =
            static_cast<uint32_t>(formatOf(GetMasterBits(regulation.words, kRegulationKindId), kKindMainFormat));
        record.teamType = Convert(kTeamTypeOfOrdering, GetMasterBits(&seriesRecord.word0, kSeriesOrdering));
        writeRegulation(record, regulation, seriesRecord);
    }

    // 8. Sub-competitions, after the main ones.
    for (uint32_t j = 0; mainCount + j < kept; ++j) {
        const Collected& sub = regulations[mainCount + j];
        const auto regulation = ReadRecord<MasterRegulationRecord>(sub.record);
        const uint32_t parentId = sub.key / kSubCompetitionIdBase;
        CompetitionRecord& record = data_.competitions[mainCount + j];
        record.id = static_cast<uint16_t>(sub.key);
        record.alternateId = static_cast<uint16_t>(parentId);
        record.groupIndex = static_cast<uint8_t>(sub.key % kSubCompetitionIdBase);
        clearEntries(record);
        const uint32_t parent = parentId < kSubCompetitionIdBase ? mapById[parentId] : kNoIndex;
        if (parent != kNoIndex) {
            const auto parentRegulation = ReadRecord<MasterRegulationRecord>(mains[parent].regulation);
            record.nextId = mains[parent].nextId;
            record.prevId = mains[parent].prevId;
            record.decisionRule = static_cast<uint32_t>(
                formatOf(GetMasterBits(parentRegulation.words, kRegulationKindId), kKindSubFormat));
            // As the parent's record has it (the parent's series decides).
            const MasterSeriesRecord parentSeries =
                series[GetMasterBits(parentRegulation.words, kRegulationSeriesKey)] != nullptr
                    ? *series[GetMasterBits(parentRegulation.words, kRegulationSeriesKey)]
                    : MasterSeriesRecord{};
            record.teamType = Convert(kTeamTypeOfOrdering, GetMasterBits(&parentSeries.word0, kSeriesOrdering));
        } else {
            Note(ImportIssue::kMissingParent, "competition %u has no main regulation %u", sub.key, parentId);
            record.nextId = record.prevId = kNoId16;
            record.decisionRule = 0;
            record.teamType = 0;
        }
        writeRegulation(record, regulation, seriesOf(GetMasterBits(regulation.words, kRegulationSeriesKey), sub.key));
    }
}

}  // namespace tmpdb
