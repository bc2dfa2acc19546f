// The competition queries over the S1 sample database with S0 mode data on top: the league, region and country of
// every club, the series of the continental cup, today's fixtures of a competition, and the group ranks of 300-307.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kFirstClub = 3001;
constexpr uint16_t kLastClub = 3062;
constexpr uint16_t kFirstGuest = 3055;
constexpr uint32_t kClubsPerLeague = 18;

class SampleCompetitionTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        std::string error;
        ASSERT_TRUE(ImportSampleDatabase(Data(), &error)) << error;
        // The league mode takes the leagues, the cups and the continental cup into the season.
        for (const uint16_t id : {17, 18, 20, 26, 3, 4}) Build().SetInUse(id, 1);
        // The groups take the continental cup's entrants in consecutive blocks of four, as after its draw.
        const CompetitionRecord& cup = *Data().FindCompetition(3);
        ASSERT_EQ(EntryCountOf(cup), 32u);
        for (uint16_t group = 0; group < 8; ++group) {
            const std::span<const TeamKey> block(cup.teams.keys + 4 * group, 4);
            ASSERT_TRUE(SetCompetitionEntries(Data(), static_cast<uint16_t>(300 + group), block, 1));
        }
    }
};

TEST_F(SampleCompetitionTest, EveryClubHasItsLeagueRegionAndCountry) {
    const uint16_t leagues[] = {17, 18, 20};
    const uint16_t countries[] = {204, 215, 208};
    for (uint16_t id = kFirstClub; id <= kLastClub; ++id) {
        const uint32_t key = Club(id).ToWord();
        const TeamRecord* team = Data().FindTeam(key);
        ASSERT_NE(team, nullptr) << id;
        if (id < kFirstGuest) {
            const uint32_t tier = (id - kFirstClub) / kClubsPerLeague;
            EXPECT_EQ(FindLeagueOfTeam(Data(), key), leagues[tier]) << id;
            EXPECT_EQ(GetTeamLeagueCountry(Data(), key), countries[tier]) << id;
            EXPECT_EQ(FindRegionOfTeam(Data(), key), GetLeagueRegion(leagues[tier])) << id;
            EXPECT_TRUE(IsTeamInLeagueCompetition(Data(), key)) << id;
        } else {
            EXPECT_EQ(FindLeagueOfTeam(Data(), key), kNoId16) << id;
            EXPECT_EQ(GetTeamLeagueCountry(Data(), key), team->GetTeamValue9()) << id;
            EXPECT_FALSE(IsTeamInLeagueCompetition(Data(), key)) << id;
        }
        EXPECT_EQ(IsTeamEnteredInCompetition(Data(), 300, key), id < 3009 || (id >= 3019 && id < 3027) ||
                                                                   (id >= 3037 && id < 3045) || id >= kFirstGuest)
            << id;
    }
}

TEST_F(SampleCompetitionTest, ContinentalCupSeriesAndItsGroups) {
    const int32_t region = GetCompetitionRegion(Data(), 3);
    EXPECT_EQ(GetCompetitionRegion(Data(), 4), region);
    CompetitionIdList series;
    CollectRegionSeries(Data(), region, series, false);
    EXPECT_EQ(series, (CompetitionIdList{3, 4}));
    series.clear();
    CollectRegionSeries(Data(), region, series, true);
    EXPECT_EQ(series, (CompetitionIdList{300, 301, 302, 303, 304, 305, 306, 307, 4}));
    EXPECT_TRUE(HasSubCompetitions(Data(), 3));
    EXPECT_FALSE(IsSingleMatchStage(Data(), 4, 48));
    EXPECT_TRUE(IsSingleMatchStage(Data(), 4, 49));
    EXPECT_EQ(FindSubCompetitionOfTeam(Data(), 3, Club(3001).ToWord()), 300);
    EXPECT_EQ(FindSubCompetitionOfTeam(Data(), 3, Club(3055).ToWord()), 306);
    EXPECT_EQ(FindSubCompetitionOfTeam(Data(), 3, Club(3062).ToWord()), 307);
    EXPECT_EQ(FindSubCompetitionOfTeam(Data(), 3, Club(3018).ToWord()), kNoId16);
}

TEST_F(SampleCompetitionTest, TodaysFixturesOfALeague) {
    GameDataBuilder build = Build();
    build.SetCalendar(10, 300);
    build.SetUserTeam(Club(3001), 0);
    uint16_t today[9];
    for (uint16_t pair = 0; pair < 9; ++pair) {
        FixtureSpec fixture;
        fixture.competitionId = 17;
        fixture.home = Club(static_cast<uint16_t>(kFirstClub + 2 * pair));
        fixture.away = Club(static_cast<uint16_t>(kFirstClub + 2 * pair + 1));
        fixture.day = 10;
        fixture.stageKind = 4;
        today[pair] = build.AddFixture(fixture);
    }
    FixtureSpec cup;
    cup.competitionId = 26;
    cup.home = Club(3037);
    cup.away = Club(3038);
    cup.day = 10;
    cup.played = true;
    build.AddFixture(cup);

    EXPECT_EQ(Data().FindTodaysMatch(), today[0]);
    EXPECT_FALSE(IsCompetitionDayDone(Data(), 17, kToday));
    EXPECT_TRUE(IsCompetitionDayDone(Data(), 26, kToday));
    EXPECT_TRUE(IsTeamLastMatchDayToday(Data(), Club(3001).ToWord(), false));
    EXPECT_EQ(FindCompetitionOfRegionOnDay(Data(), GetCompetitionRegion(Data(), 17), kToday), 17);
    for (const uint16_t fixture : today) Data().fixtures[fixture].played = 1;
    EXPECT_TRUE(IsCompetitionDayDone(Data(), 17, kToday));
    EXPECT_TRUE(IsFixtureCompetitionDayDone(Data(), today[8], 10));
    EXPECT_EQ(FindRecentFixtureOfRegion(Data(), GetCompetitionRegion(Data(), 17), 200), today[0]);
}

TEST_F(SampleCompetitionTest, GroupRanksOfTheContinentalGroups) {
    GameDataBuilder build = Build();
    // Each group's standings: its entrants in reverse order of entry.
    for (uint16_t group = 300; group <= 307; ++group) {
        const CompetitionRecord& record = *Data().FindCompetition(group);
        const uint32_t count = EntryCountOf(record);
        ASSERT_EQ(count, 4u) << group;
        for (uint32_t i = 0; i < count; ++i) {
            build.AddStandingsRow(group, record.teams.keys[count - 1 - i], static_cast<int32_t>(i + 1));
        }
    }
    for (uint16_t group = 300; group <= 307; ++group) {
        const CompetitionRecord& record = *Data().FindCompetition(group);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t key = record.teams.keys[i].ToWord();
            EXPECT_EQ(GetTeamGroupRank(Data(), group, key), static_cast<int32_t>(4 - i)) << group << "/" << i;
            EXPECT_EQ(GetTeamLeagueRank(Data(), group, key), static_cast<int32_t>(4 - i)) << group << "/" << i;
        }
        EXPECT_EQ(GetTeamGroupRank(Data(), group, Club(3018).ToWord()), -1);
    }
}

}  // namespace
}  // namespace tmpdb::testing
