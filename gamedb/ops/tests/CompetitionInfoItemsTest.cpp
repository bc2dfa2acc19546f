// Competition information items: the constant item table, the items of a region and variant with their labels,
// and each availability rule (left out, disabled or selectable).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedb/ops/CompetitionInfoItems.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

class CompetitionInfoItemsTest : public EconomyFixture {
protected:
    CompetitionInfoItemList Items(int32_t region, int32_t variant = 0) {
        CompetitionInfoItemList items;
        CollectCompetitionInfoItems(Data(), items, region, variant);
        return items;
    }
    static std::vector<std::string> Keys(const CompetitionInfoItemList& items) {
        std::vector<std::string> keys;
        for (const CompetitionInfoItem& item : items) keys.push_back(item.Key);
        return keys;
    }
    static const CompetitionInfoItem* Find(const CompetitionInfoItemList& items, const std::string& key) {
        for (const CompetitionInfoItem& item : items) {
            if (item.Key == key) return &item;
        }
        return nullptr;
    }
};

TEST_F(CompetitionInfoItemsTest, TableOrder) {
    const std::span<const CompetitionInfoItemRow> rows = GetCompetitionInfoItemRows();
    ASSERT_EQ(rows.size(), kCompetitionInfoItemRowCount);
    EXPECT_EQ(rows.front().Region, 1);
    EXPECT_STREQ(rows.front().Key, "tournamentdraw");
    EXPECT_EQ(rows.back().Region, 54);
    EXPECT_STREQ(rows.back().Key, "regulations");
    // Regions 22, 23 and 40 repeat their list under variants 0, 1 and 2; every other region has variant 0 only.
    uint32_t variantRows = 0;
    for (const CompetitionInfoItemRow& row : rows) {
        if (row.Variant != 0) {
            ++variantRows;
            EXPECT_TRUE(row.Region == 22 || row.Region == 23 || row.Region == 40) << row.Region;
        }
    }
    EXPECT_EQ(variantRows, 3u * 2u * 6u);
}

TEST_F(CompetitionInfoItemsTest, ListsAndLabels) {
    SetGameMode(kLeagueMode);
    EXPECT_TRUE(Items(4).empty());
    EXPECT_TRUE(Items(64).empty());
    EXPECT_TRUE(Items(1, 1).empty()) << "region 1 has variant 0 only";
    EXPECT_EQ(Keys(Items(6)), (std::vector<std::string>{"matchsudfirst", "matchsudsecond", "tournamentdraw",
                                                         "goalranking", "assistranking", "regulations"}));
    EXPECT_EQ(Keys(Items(23, 2)), (std::vector<std::string>{"standingsleague", "goalranking", "assistranking",
                                                             "regulations"}))
        << "no titles outside the careers";
    const CompetitionInfoItemList five = Items(5);
    ASSERT_NE(Find(five, "standings"), nullptr);
    EXPECT_EQ(Find(five, "standings")->TextId, 0x3A2005Fu);
    EXPECT_EQ(Find(five, "playoff")->Rule, 0);
    // Calling twice appends twice.
    CompetitionInfoItemList twice;
    CollectCompetitionInfoItems(Data(), twice, 65, 0);
    CollectCompetitionInfoItems(Data(), twice, 65, 0);
    EXPECT_EQ(twice.size(), 8u);
}

TEST_F(CompetitionInfoItemsTest, PlayOffRule) {
    Build().AddCompetition(2, 99, 0);  // the first record, read for a missing competition: not in use
    Build().AddCompetition(8, 5, 2);
    SetGameMode(kCupGameMode);  // game mode 11: no play-off items at all
    for (int32_t region : {2, 5, 48, 59, 60, 61, 62, 63}) EXPECT_EQ(Find(Items(region), "playoff"), nullptr) << region;
    SetGameMode(kLeagueMode);
    EXPECT_FALSE(Find(Items(5), "playoff")->Selectable);
    Build().SetInUse(8, 1);
    EXPECT_TRUE(Find(Items(5), "playoff")->Selectable);
    EXPECT_FALSE(Find(Items(48), "playoff")->Selectable) << "region 48 examines competition 76";
}

TEST_F(CompetitionInfoItemsTest, AlwaysSelectableAndCareerOnlyItems) {
    SetGameMode(kLeagueMode);
    const CompetitionInfoItemList league = Items(9);
    EXPECT_TRUE(Find(league, "standingsleague")->Selectable);
    EXPECT_TRUE(Find(league, "regulations")->Selectable);
    EXPECT_FALSE(Find(league, "goalranking")->Selectable) << "no current stage";
    EXPECT_EQ(Find(league, "personaltitle"), nullptr);

    SetGameMode(kClubCareerMode);
    Build().AddCompetition(17, 9, 1);
    Build().SetInUse(17, 1);
    const uint16_t unplayed = Listed(3, 17, Club(1), Club(2), false, 0);
    Build().AddTie(17, Build().AddRound(17, 0), Club(1), Club(2), unplayed);
    EXPECT_FALSE(Find(Items(9), "personaltitle")->Selectable) << "the league is not finished";
    EXPECT_FALSE(Find(Items(9), "besteleven")->Selectable);
    Data().fixtures[unplayed].played = 1;
    EXPECT_TRUE(Find(Items(9), "personaltitle")->Selectable);
    EXPECT_TRUE(Find(Items(9), "besteleven")->Selectable);
    SetGameMode(kPlayerCareerGameMode);
    EXPECT_NE(Find(Items(9), "besteleven"), nullptr);
}

TEST_F(CompetitionInfoItemsTest, StandingsAndDrawRules) {
    SetGameMode(kLeagueMode);
    Build().Mode().cupFormatSetting = 3;
    const CompetitionInfoItemList cup = Items(37);
    EXPECT_EQ(Find(cup, "standings"), nullptr) << "region 37 in format 3";
    EXPECT_NE(Find(cup, "tournamentdraw"), nullptr);
    EXPECT_EQ(cup.size(), 4u) << "titles and best eleven are career items";
    Build().Mode().cupFormatSetting = 2;
    EXPECT_NE(Find(Items(37), "standings"), nullptr);

    // Regions 2 and 3: the draw from the day of mode event 42 (day 142 of the general table).
    SetGameMode(kClubCareerMode);
    Data().calendar.currentDay = 141;
    EXPECT_FALSE(Find(Items(2), "tournamentdraw")->Selectable);
    Data().calendar.currentDay = 142;
    EXPECT_TRUE(Find(Items(2), "tournamentdraw")->Selectable);
    EXPECT_TRUE(Find(Items(3), "tournamentdraw")->Selectable);
    // A mode without event 42 never offers it.
    SetGameMode(kFebruaryLeagueMode);
    Data().calendar.currentDay = 364;
    EXPECT_FALSE(Find(Items(2), "tournamentdraw")->Selectable);
}

}  // namespace
}  // namespace tmpdb::testing
