// The equipment and venue steps of the master import: balls with their order, condition pairs and the preset
// balls; boots with their order; stadiums with their names, the market order and the confederation placements.
// Every item carries its general and regional pack versions (9999 when it is in no pack).
#include <cstdio>

#include "gamedb/master/MasterRecords.h"
#include "gamedb/master/MasterTable.h"
#include "gamedb/ops/ImportWork.h"
#include "gamedb/ops/MasterImport.h"
#include "gamedb/work/GameData.h"
#include "sys/services/Language.h"
#include "sys/services/Region.h"

namespace tmpdb {

using importwork::Collected;
using importwork::GatherFamily;
using importwork::ReadRecord;
using importwork::SortByKey;
using importwork::WorkArray;

namespace {

constexpr uint32_t kNoPackVersion = 9999;
constexpr uint32_t kBallVersionOfNoPack = 100;   // in region code 2 a ball version of exactly 100 reads 0
constexpr uint32_t kBootsVersionOfNoPack = 200;  // and a boots version 200
constexpr uint32_t kEntryFieldPackVersion = 2;
constexpr uint32_t kEntryFieldRegionalPackVersion = 3;
constexpr uint32_t kEntryFieldCategory = 4;
constexpr uint32_t kStadiumCodeField = 5;  // StadiumCode, 9 bits
constexpr uint16_t kStadiumLeftOut = 32;
constexpr uint32_t kConfederationCount = 8;
constexpr uint32_t kBallCategoryPreset = 36;

// The pack version of an item in an InstallVersion table (sorted by item id), or kNoPackVersion.
uint32_t FindPackVersion(const MasterTableSet& set, uint32_t table, uint16_t itemId) {
    uint32_t low = 0, high = set.GetCount(table);
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const auto record = ReadRecord<MasterInstallVersionRecord>(set.GetRecord(table, middle));
        if (record.itemId < itemId) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == set.GetCount(table)) return kNoPackVersion;
    const auto record = ReadRecord<MasterInstallVersionRecord>(set.GetRecord(table, low));
    return record.itemId == itemId ? record.version & kMasterPackVersionMask : kNoPackVersion;
}

// An item's two versions: the general pack's, and in region code 2 the regional pack's; in region code 2 the
// zeroed version (when given) reads 0.
template <class Entry>
void WritePackVersions(Entry& entry, const MasterTableSet& set, uint32_t generalTable, uint32_t regionalTable,
                       int32_t regionCode, uint32_t zeroedVersion) {
    uint32_t general = FindPackVersion(set, generalTable, entry.id);
    uint32_t regional =
        regionCode == sys::kRegionJapan ? FindPackVersion(set, regionalTable, entry.id) : kNoPackVersion;
    if (regionCode == sys::kRegionJapan && zeroedVersion != 0) {
        if (general == zeroedVersion) general = 0;
        if (regional == zeroedVersion) regional = 0;
    }
    entry.SetEntryField(kEntryFieldPackVersion, general);
    entry.SetEntryField(kEntryFieldRegionalPackVersion, regional);
}

}  // namespace

// ---- balls ----

void MasterImport::ImportBalls() {
    const bool regional = settings_.regionalContent && set_.GetCount(kTableBall3) > 0;
    WorkArray<Collected> all;
    if (!GatherFamily<MasterBallRecord>(set_, kTableBall, regional ? 2 : 1, 0, all,
                                        [](const MasterBallRecord& r, uint32_t) { return uint32_t{r.ballId}; })) {
        std::fprintf(stderr, "master import: no memory for the balls; none is imported\n");
        return;
    }
    // 1-2. The balls of Ball.bin, and the regional ones with a new id; the order pairs of the table in use.
    const uint32_t baseCount = set_.GetCount(kTableBall);
    WorkArray<Collected> balls(all.size());
    WorkArray<Collected> order(all.size());
    for (uint32_t i = 0; i < all.size(); ++i) {
        const Collected& ball = all[i];
        const bool fromBase = ball.table == 0;
        const auto category = ReadRecord<MasterBallRecord>(ball.record).category;
        if (fromBase != regional) order.Push({ball.record, ball.table, category, ball.sequence});
        if (!fromBase &&
            std::any_of(all.begin(), all.begin() + baseCount, [&](const Collected& b) { return b.key == ball.key; })) {
            continue;
        }
        balls.Push(ball);
    }
    // 3. Balls by id, order pairs by category.
    SortByKey(balls.begin(), balls.end());
    SortByKey(order.begin(), order.end());

    // 4-5. The records, their count and the order list.
    const uint32_t kept = std::min(balls.size(), kBallCapacity);
    for (uint32_t k = kept; k < balls.size(); ++k) {
        Note(ImportIssue::kBallDropped, "ball %u is beyond the %u balls", balls[k].key, kBallCapacity);
    }
    for (uint32_t k = 0; k < kept; ++k) {
        BallEntry& entry = data_.balls[k];
        const auto master = ReadRecord<MasterBallRecord>(balls[k].record);
        entry.ConvertFromMaster(&master, kConvertFromRecord);
        CopyName(entry.name, sizeof(entry.name), master.name, sizeof(master.name), kBallNameBytes - 1);
        WritePackVersions(entry, set_, kTableInstallVersionBallDP, kTableInstallVersionBallDlcJp, settings_.regionCode,
                          kBallVersionOfNoPack);
    }
    data_.ballCount = kept;
    const uint32_t orderKept = std::min(order.size(), kBallCapacity);
    for (uint32_t i = orderKept; i < order.size(); ++i) {
        Note(ImportIssue::kBallOrderDropped, "ball %u is beyond the %u ball order entries",
             ReadRecord<MasterBallRecord>(order[i].record).ballId, kBallCapacity);
    }
    for (uint32_t i = 0; i < orderKept; ++i)
        data_.SetBallOrder(i, ReadRecord<MasterBallRecord>(order[i].record).ballId);
    data_.ballOrderCount = orderKept;

    // 6. Ball-condition pairs.
    const uint32_t conditions = settings_.regionalContent ? kTableBallCondition3 : kTableBallCondition;
    for (uint32_t i = 0; i < set_.GetCount(conditions); ++i) {
        const auto condition = ReadRecord<MasterBallConditionRecord>(set_.GetRecord(conditions, i));
        if (data_.ballKinds.count >= kBallKindCapacity) {
            Note(ImportIssue::kBallConditionDropped, "the condition %u of ball %u is beyond the %u pairs",
                 condition.category, condition.ballId, kBallKindCapacity);
            continue;
        }
        data_.ballKinds.AppendBallKind(condition.ballId, condition.category);
    }

    // 7. The preset balls: the first ball of category 36, when there is one.
    IdVector presets;
    data_.CollectBallsOfKind(kBallCategoryPreset, presets);
    if (!presets.empty())
        std::fill(std::begin(data_.presetBallIds), std::end(data_.presetBallIds),
                  static_cast<uint16_t>(presets.front()));
}

// ---- boots ----

void MasterImport::ImportBoots() {
    WorkArray<Collected> boots;
    if (!GatherFamily<MasterBootsRecord>(set_, kTableBoots, 1, 0, boots,
                                         [](const MasterBootsRecord& r, uint32_t) { return uint32_t{r.bootsId}; })) {
        std::fprintf(stderr, "master import: no memory for the boots; none is imported\n");
        return;
    }
    WorkArray<Collected> order(boots.size());
    for (const Collected& item : boots)
        order.Push({item.record, 0, ReadRecord<MasterBootsRecord>(item.record).value, item.sequence});
    SortByKey(boots.begin(), boots.end());
    SortByKey(order.begin(), order.end());

    const uint32_t kept = std::min(boots.size(), kBootsCapacity);
    for (uint32_t k = kept; k < boots.size(); ++k) {
        Note(ImportIssue::kBootsDropped, "boots %u are beyond the %u boots", boots[k].key, kBootsCapacity);
    }
    // Boots record k: BootsId, Category and Name of the k-th boots by id, then the pack versions.
    for (uint32_t k = 0; k < kept; ++k) {
        BootsEntry& entry = data_.boots[k];
        const auto master = ReadRecord<MasterBootsRecord>(boots[k].record);
        entry.ConvertFromMaster(&master, kConvertFromRecord);
        CopyName(entry.name, sizeof(entry.name), master.name, sizeof(master.name), kBootsNameBytes - 1);
        WritePackVersions(entry, set_, kTableInstallVersionBootsDP, kTableInstallVersionBootsDlcJp,
                          settings_.regionCode, kBootsVersionOfNoPack);
    }
    data_.bootsCount = kept;
    const uint32_t orderKept = std::min(order.size(), kBootsCapacity);
    for (uint32_t i = orderKept; i < order.size(); ++i) {
        Note(ImportIssue::kBootsOrderDropped, "boots %u are beyond the %u boots order entries",
             ReadRecord<MasterBootsRecord>(order[i].record).bootsId, kBootsCapacity);
    }
    for (uint32_t i = 0; i < orderKept; ++i)
        data_.SetBootsOrder(i, ReadRecord<MasterBootsRecord>(order[i].record).bootsId);
    data_.bootsOrderCount = orderKept;
}

// ---- stadiums ----

void MasterImport::ImportStadiums() {
    // 1-2. The records, with their names in the text language.
    const WorkList& stadiums = CollectStadiums();
    const uint32_t kept = std::min(stadiums.size(), kStadiumCapacity);
    for (uint32_t k = kept; k < stadiums.size(); ++k) {
        Note(ImportIssue::kStadiumDropped, "stadium %u is beyond the %u stadiums", stadiums[k].key, kStadiumCapacity);
    }
    const bool jpn = sys::GetTextLanguage() == kTextLanguageJpn;
    for (uint32_t k = 0; k < kept; ++k) {
        StadiumEntry& entry = data_.stadiums[k];
        const auto master = ReadRecord<MasterStadiumRecord>(stadiums[k].record);
        entry.ConvertFromMaster(&master, kConvertFromRecord);
        entry.SetEntryField(kStadiumCodeField, master.code & 0x1FFu);
        CopyName(entry.name, sizeof(entry.name), jpn ? master.nameJpn : master.name, kMasterStadiumNameBytes,
                 kStadiumNameBytes - 1);
        WritePackVersions(entry, set_, kTableInstallVersionStadiumDP, kTableInstallVersionStadiumDlcJp,
                          settings_.regionCode, 0);
    }
    data_.stadiumCount = kept;
    WriteStadiumOrders();
}

void MasterImport::WriteStadiumOrders() {
    const uint32_t marketTable = settings_.regionalContent ? kTableStadiumOrder3 : kTableStadiumOrder;
    const uint32_t confederationTable =
        settings_.regionalContent ? kTableStadiumOrderInConfederation3 : kTableStadiumOrderInConfederation;
    uint32_t market = 0;
    switch (settings_.regionCode) {
        case sys::kRegionUs:
            market = 1;
            break;
        case sys::kRegionJapan:
            market = 3;
            break;
        case sys::kRegionAsia:
            market = 2;
            break;
        default:
            break;
    }
    const bool keep32 = marketTable == kTableStadiumOrder3 ||
                        (settings_.regionCode == sys::kRegionJapan && settings_.dataPackDlcEnabled);
    const auto leftOut = [&](uint16_t stadiumId) { return stadiumId == kStadiumLeftOut && !keep32; };

    // 3. The market order: its records by place, each stadium that exists taking the next place.
    WorkArray<Collected> records;
    if (!GatherFamily<MasterStadiumOrderRecord>(
            set_, marketTable, 1, 0, records,
            [](const MasterStadiumOrderRecord& r, uint32_t) { return r.GetPlace(); })) {
        std::fprintf(stderr, "master import: no memory for the stadium order; it stays empty\n");
        return;
    }
    SortByKey(records.begin(), records.end());
    uint32_t n = 0;
    for (const Collected& collected : records) {
        const auto record = ReadRecord<MasterStadiumOrderRecord>(collected.record);
        if (record.GetMarket() != market || leftOut(record.stadiumId) || data_.FindStadium(record.stadiumId) == nullptr)
            continue;
        if (n == kStadiumCapacity) {
            Note(ImportIssue::kStadiumOrderDropped, "stadium %u is beyond the %u stadium order entries",
                 record.stadiumId, kStadiumCapacity);
            continue;
        }
        data_.SetStadiumOrder(n, record.stadiumId);
        if (data_.stadiumOrderList.count >= kStadiumOrderCapacity) {
            Note(ImportIssue::kPlacementDropped, "stadium %u's placement is beyond the %u placements", record.stadiumId,
                 kStadiumOrderCapacity);
        }
        data_.stadiumOrderList.AppendStadiumOrder(record.stadiumId, 0, n);
        ++n;
    }
    data_.stadiumOrderCount = n;

    // 4. The confederation placements, in file order.
    for (uint32_t i = 0; i < set_.GetCount(confederationTable); ++i) {
        const auto record = ReadRecord<MasterStadiumConfederationOrderRecord>(set_.GetRecord(confederationTable, i));
        if (record.confederation >= kConfederationCount || leftOut(record.stadiumId) ||
            data_.FindStadium(record.stadiumId) == nullptr) {
            continue;
        }
        if (data_.stadiumOrderList.count >= kStadiumOrderCapacity) {
            Note(ImportIssue::kPlacementDropped, "stadium %u's placement is beyond the %u placements", record.stadiumId,
                 kStadiumOrderCapacity);
            continue;
        }
        data_.stadiumOrderList.AppendStadiumOrder(record.stadiumId, record.confederation, record.place & 0x7Fu);
    }
}

void MasterImport::ReloadStadiumNames() {
    const WorkList& stadiums = CollectStadiums();
    const bool jpn = sys::GetTextLanguage() == kTextLanguageJpn;
    for (uint32_t k = 0; k < std::min(data_.stadiumCount, kStadiumCapacity); ++k) {
        StadiumEntry& entry = data_.stadiums[k];
        const Collected* found = std::lower_bound(stadiums.begin(), stadiums.end(), uint32_t{entry.id},
                                                  [](const Collected& c, uint32_t id) { return c.key < id; });
        if (found == stadiums.end() || found->key != entry.id) continue;
        const auto master = ReadRecord<MasterStadiumRecord>(found->record);
        CopyName(entry.name, sizeof(entry.name), jpn ? master.nameJpn : master.name, kMasterStadiumNameBytes,
                 kStadiumNameBytes - 1);
    }
}

}  // namespace tmpdb
