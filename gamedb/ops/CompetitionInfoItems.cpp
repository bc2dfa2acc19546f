// Competition information items: the constant item table and its availability rules.
#include "gamedb/ops/CompetitionInfoItems.h"

#include <array>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/ModeEvents.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

// An item of a region's list: key, rule, label and (rules 0 and 4) the examined competition.
struct ListItem {
    const char* key;
    int32_t rule;
    uint32_t text;
    uint16_t ref = kNoId16;
};

constexpr ListItem kGoals{"goalranking", 7, 0x1A00D6};
constexpr ListItem kAssists{"assistranking", 8, 0x1A00D7};
constexpr ListItem kTitles{"personaltitle", 10, 0x1A00E9};
constexpr ListItem kBestEleven{"besteleven", 11, 0x2810062};
constexpr ListItem kRegulations{"regulations", 9, 0x2BC01F5};
constexpr ListItem kStandings{"standings", 2, 0x3A20011};
constexpr ListItem kLeagueTable{"standingsleague", 1, 0x1A0005};
constexpr ListItem kDrawRule5{"tournamentdraw", 5, 0x3A20014};
constexpr ListItem kDrawRule6{"tournamentdraw", 6, 0x3A20014};
constexpr ListItem kCupDraw{"tournamentdraw", 6, 0x1900C0};

constexpr ListItem kCupList[] = {kCupDraw, kGoals, kAssists, kTitles, kBestEleven, kRegulations};
constexpr ListItem kRegion2List[] = {{"playoff", 0, 0x3A20010, 2}, kStandings, kDrawRule5, kGoals, kAssists, kRegulations};
constexpr ListItem kRegion3List[] = {kStandings, kDrawRule5, kGoals, kAssists, kRegulations};
constexpr ListItem kRegion5List[] = {{"playoff", 0, 0x3A2005E, 8}, {"standings", 2, 0x3A2005F}, kDrawRule5, kGoals,
                                     kAssists, kRegulations};
constexpr ListItem kRegion48List[] = {{"playoff", 0, 0x3A2005E, 76}, {"standings", 2, 0x3A2005F}, kDrawRule5, kGoals,
                                      kAssists, kRegulations};
constexpr ListItem kRegion6List[] = {{"matchsudfirst", 3, 0x3A2005E}, {"matchsudsecond", 4, 0x3A2005F, 11},
                                     kDrawRule5, kGoals, kAssists, kRegulations};
constexpr ListItem kLeagueList[] = {kLeagueTable, kGoals, kAssists, kTitles, kBestEleven, kRegulations};
constexpr ListItem kTournamentList[] = {kStandings, kDrawRule6, kGoals, kAssists, kTitles, kBestEleven, kRegulations};
constexpr ListItem kQualifierList[] = {kStandings, kGoals, kAssists, kRegulations};
constexpr ListItem kPlayOff59List[] = {{"playoff", 0, 0x1A0009, 69}, kRegulations};
constexpr ListItem kPlayOff60List[] = {{"playoff", 0, 0x1A0009, 70}, kRegulations};
constexpr ListItem kPlayOff61List[] = {{"playoff", 0, 0x1A0009, 71}, kRegulations};
constexpr ListItem kPlayOff62List[] = {{"playoff", 0, 0x1A0009, 72}, kRegulations};
constexpr ListItem kPlayOff63List[] = {{"playoff", 0, 0x1A0009, 73}, kRegulations};
constexpr ListItem kSmallLeagueList[] = {kLeagueTable, kGoals, kAssists, kRegulations};
constexpr ListItem kRegion53List[] = {kStandings, kDrawRule6, kGoals, kAssists, kRegulations};
constexpr ListItem kRegion65List[] = {kCupDraw, kGoals, kAssists, kRegulations};
constexpr ListItem kRegion54List[] = {kDrawRule6, kGoals, kAssists, kRegulations};

// A region's place in the table: its list under each variant it has.
struct RegionLists {
    int32_t region;
    std::span<const ListItem> items;
    bool splitSeason;  // the list again under variants 1 and 2
};

constexpr RegionLists kTableOrder[] = {
    {1, kCupList, false},        {2, kRegion2List, false},    {3, kRegion3List, false},
    {5, kRegion5List, false},    {48, kRegion48List, false},  {6, kRegion6List, false},
    {8, kRegion3List, false},    {9, kLeagueList, false},     {10, kLeagueList, false},
    {11, kLeagueList, false},    {12, kLeagueList, false},    {13, kLeagueList, false},
    {14, kLeagueList, false},    {21, kLeagueList, false},    {22, kLeagueList, true},
    {23, kLeagueList, true},     {38, kLeagueList, false},    {39, kLeagueList, false},
    {40, kLeagueList, true},     {41, kLeagueList, false},    {15, kCupList, false},
    {16, kCupList, false},       {17, kCupList, false},       {18, kCupList, false},
    {19, kCupList, false},       {20, kCupList, false},       {24, kCupList, false},
    {49, kCupList, false},       {56, kCupList, false},       {42, kCupList, false},
    {43, kCupList, false},       {44, kCupList, false},       {27, kTournamentList, false},
    {28, kQualifierList, false}, {29, kQualifierList, false}, {30, kQualifierList, false},
    {31, kQualifierList, false}, {32, kQualifierList, false}, {33, kTournamentList, false},
    {35, kTournamentList, false}, {37, kTournamentList, false}, {34, kCupList, false},
    {36, kCupList, false},       {59, kPlayOff59List, false}, {60, kPlayOff60List, false},
    {61, kPlayOff61List, false}, {62, kPlayOff62List, false}, {63, kPlayOff63List, false},
    {50, kSmallLeagueList, false}, {51, kSmallLeagueList, false}, {52, kSmallLeagueList, false},
    {53, kRegion53List, false},  {65, kRegion65List, false},  {54, kRegion54List, false},
};

constexpr std::array<CompetitionInfoItemRow, kCompetitionInfoItemRowCount> BuildRows() {
    std::array<CompetitionInfoItemRow, kCompetitionInfoItemRowCount> rows{};
    size_t n = 0;
    for (const RegionLists& region : kTableOrder) {
        const int32_t variants = region.splitSeason ? 3 : 1;
        for (int32_t variant = 0; variant < variants; ++variant) {
            for (const ListItem& item : region.items) {
                rows[n++] = {region.region, variant, item.rule, item.text, item.key, item.ref};
            }
        }
    }
    if (n != kCompetitionInfoItemRowCount) throw "the item table must hold 321 rows";
    return rows;
}

constexpr std::array<CompetitionInfoItemRow, kCompetitionInfoItemRowCount> kRows = BuildRows();

constexpr int32_t kNoPlayOffMode = 11;
constexpr int32_t kSplitCupRegion = 37;
constexpr int32_t kCupFormatWithoutStandings = 3;
constexpr uint32_t kFirstStageOnlyKind = 51;
constexpr int32_t kDrawEvent = 42;

enum class Decision { kLeaveOut, kDisabled, kSelectable };

Decision Of(bool selectable) { return selectable ? Decision::kSelectable : Decision::kDisabled; }

Decision ApplyRule(GameData& data, const CompetitionInfoItemRow& row, int32_t region, int32_t variant) {
    const uint32_t today = data.calendar.currentDay;
    switch (row.Rule) {
    case 0:
        if (modeenv::GameModeId() == kNoPlayOffMode) return Decision::kLeaveOut;
        if (row.RefCompetitionId == kNoId16) return Decision::kDisabled;
        return Of(data.GetCompetition(row.RefCompetitionId)->inUse != 0);
    case 1:
    case 9:
        return Decision::kSelectable;
    case 2:
        if (region == kSplitCupRegion && data.randomBlock.modeValues.cupFormatSetting == kCupFormatWithoutStandings) {
            return Decision::kLeaveOut;
        }
        return Of(HasRegionStandings(data, region));
    case 3:
        return Of(GetStageKindOfRecentRegionFixture(data, region, today) == kFirstStageOnlyKind);
    case 4:
        if (row.RefCompetitionId == kNoId16) return Decision::kDisabled;
        return Of(IsCompetitionFinished(data, data.GetCompetition(row.RefCompetitionId)->id));
    case 5:
    case 6: {
        if (region == 2 || region == 3) return Of(today >= GetModeEventDay(data, kDrawEvent));
        if (!IsRegionDrawReady(data, region)) return Decision::kDisabled;
        const uint16_t stage = GetCurrentSeriesStage(data, region, true, false);
        const CompetitionRecord* record = stage != kNoId16 ? data.FindCompetition(stage) : nullptr;
        return Of(record != nullptr && EntryCountOf(*record) != 0);
    }
    case 7:
    case 8:
        return Of(HasRegionRankingEntries(data, region, row.Rule == 7));
    case 10:
    case 11: {
        const int32_t kind = modeenv::ModeKind();
        if (kind != modeenv::kKindClubCareer && kind != modeenv::kKindPlayerCareer) return Decision::kLeaveOut;
        if (region == 2 || region == 3 || region == 4) return Decision::kLeaveOut;
        return Of(AreSeriesStagesFinished(data, region, variant));
    }
    default:
        return Decision::kDisabled;
    }
}

}  // namespace

std::span<const CompetitionInfoItemRow> GetCompetitionInfoItemRows() { return kRows; }

void CollectCompetitionInfoItems(GameData& data, CompetitionInfoItemList& items, int32_t region, int32_t variant) {
    for (const CompetitionInfoItemRow& row : kRows) {
        if (row.Region != region || row.Variant != variant) continue;
        const Decision decision = ApplyRule(data, row, region, variant);
        if (decision == Decision::kLeaveOut) continue;
        items.push_back({row.Rule, decision == Decision::kSelectable, row.TextId, row.Key});
    }
}

}  // namespace tmpdb
