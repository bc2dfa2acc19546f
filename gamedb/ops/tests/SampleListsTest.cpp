// The team lists over the S1 sample database: a league region's teams, the clubs ordered by strength, the regions
// each club plays in and a competition's fixtures of a day.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/DrawHelpers.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kFirstClub = 3001;
constexpr uint16_t kLastClub = 3062;

class SampleListsTest : public CompetitionFixture {
protected:
    static void SetUpTestSuite() {
        CompetitionFixture::SetUpTestSuite();
        ASSERT_NE(data_, nullptr);
        std::string error;
        ASSERT_TRUE(ImportSampleDatabase(*data_, &error)) << error;
        sample_ = CreateGameData();
        ASSERT_NE(sample_, nullptr);
        std::memcpy(static_cast<void*>(sample_), data_, sizeof(GameData));
    }
    static void TearDownTestSuite() {
        DestroyGameData(sample_);
        sample_ = nullptr;
        CompetitionFixture::TearDownTestSuite();
    }
    void SetUp() override {
        CompetitionFixture::SetUp();
        std::memcpy(static_cast<void*>(data_), sample_, sizeof(GameData));
        for (const uint16_t id : {17, 18, 20}) Build().SetInUse(id, 1);
    }
    static inline GameData* sample_ = nullptr;  // the imported database, copied back before each test
};

TEST_F(SampleListsTest, ALeagueRegionListsItsEighteenClubs) {
    TeamKeyVector teams;
    CollectTeamsOfRegion(Data(), teams, static_cast<uint32_t>(GetLeagueRegion(17)));
    ASSERT_EQ(teams.size(), 18u);
    for (uint16_t i = 0; i < 18; ++i) EXPECT_EQ(teams[i], Club(static_cast<uint16_t>(kFirstClub + i))) << i;
}

TEST_F(SampleListsTest, ClubsByStrengthFollowTheirTiers) {
    TeamKeyVector clubs;
    for (uint16_t id = kFirstClub; id <= kLastClub; ++id) clubs.push_back(Club(id));
    TeamKeyVector sorted;
    CopyTeamsByStrength(Data(), sorted, clubs);
    ASSERT_EQ(sorted.size(), clubs.size());
    uint8_t previous = 255;
    for (const TeamKey key : sorted) {
        const uint8_t strength = RateTeam(Data(), key.ToWord(), kTeamStrengthOverall, kRoundHalfUp);
        EXPECT_LE(strength, previous) << key.second;
        previous = strength;
    }
    // The weakest league's clubs (tier 3) come last.
    for (size_t i = sorted.size() - 18; i < sorted.size(); ++i) {
        EXPECT_GE(sorted[i].second, 3037) << i;
        EXPECT_LE(sorted[i].second, 3054) << i;
    }
}

TEST_F(SampleListsTest, RegionsEachClubPlaysIn) {
    Build().SetInUse(3, 1).SetInUse(26, 1);
    const int32_t continental = GetCompetitionRegion(Data(), 3);
    const int32_t cup = GetCompetitionRegion(Data(), 26);
    const struct {
        uint16_t club;
        RegionList regions;
    } cases[] = {{3037, {continental, cup}}, {3045, {cup}}, {3053, {}}, {3001, {continental}}, {3058, {continental}}};
    for (const auto& c : cases) {
        RegionList regions;
        CollectRegionsOfTeam(Data(), regions, Club(c.club).ToWord(), false);
        EXPECT_EQ(regions, c.regions) << c.club;
    }
}

TEST_F(SampleListsTest, FixturesOfALeaguesMatchDay) {
    IdVector expected;
    for (uint16_t pair = 0; pair < 9; ++pair) {
        expected.push_back(Listed(40, 18, Club(static_cast<uint16_t>(3019 + 2 * pair)),
                                  Club(static_cast<uint16_t>(3020 + 2 * pair)), false, 3));
        Listed(40, 20, Club(static_cast<uint16_t>(3037 + 2 * pair)), Club(static_cast<uint16_t>(3038 + 2 * pair)));
    }
    Build().SetCalendar(40, 300);
    IdVector today;
    CollectCompetitionFixturesOfDay(Data(), 18, today, kNoId16);
    EXPECT_EQ(today, expected);
    today.clear();
    CollectCompetitionFixturesOfDay(Data(), 17, today, kNoId16);
    EXPECT_TRUE(today.empty());
}

}  // namespace
}  // namespace tmpdb::testing
