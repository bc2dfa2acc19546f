// Series of a Region value: stage order and expansion, the current stage, the finished halves of the split-season
// leagues, the standings, draw and ranking tests, the stage of a format and the league of a team by variant.
#include "gamedb/ops/SeriesStages.h"

#include <gtest/gtest.h>

#include <utility>

#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

class SeriesStagesTest : public CompetitionFixture {
protected:
    // A stage that is finished (no fixtures, InUse set) or not (an unplayed fixture in a tie).
    CompetitionRecord& Stage(uint16_t id, int32_t region, uint32_t kind, bool finished, uint16_t altId = kNoId16) {
        GameDataBuilder build = Build();
        build.AddCompetition(id, region, kind, altId).inUse = 1;
        if (!finished) {
            FixtureSpec open;
            open.competitionId = id;
            open.home = Club(1);
            open.away = Club(2);
            build.AddTie(id, build.AddRound(id, 42), Club(1), Club(2), build.AddFixture(open));
        }
        return *Data().FindCompetition(id);
    }

    CompetitionIdList Series(int32_t region, bool expand, CompetitionIdList ids = {}) {
        CollectRegionSeries(Data(), region, ids, expand);
        return ids;
    }
};

TEST_F(SeriesStagesTest, SeriesRunsAlongTheStageLinks) {
    GameDataBuilder build = Build();
    // Stored final, groups, qualifiers; played qualifiers, groups, final.
    build.AddCompetition(40, 30, 3);
    build.AddCompetition(41, 30, 2);
    build.AddCompetition(42, 30, 1);
    build.LinkStages(42, kNoId16, 41).LinkStages(41, 42, 40).LinkStages(40, 41, kNoId16);
    build.AddCompetition(43, 31, 3);
    build.AddCompetition(4100, 30, 1, 41);  // a sub-competition is not a stage
    EXPECT_EQ(Series(30, false), (CompetitionIdList{42, 41, 40}));
    EXPECT_EQ(Series(30, false, {999}), (CompetitionIdList{999, 42, 41, 40}));  // appended
    EXPECT_TRUE(Series(32, false).empty());

    // A broken chain keeps the order it has from the break on.
    build.LinkStages(42, kNoId16, 77);
    EXPECT_EQ(Series(30, false), (CompetitionIdList{42, 40, 41}));
    // Without a first stage the stored order starts the chain.
    build.LinkStages(42, 41, 41);
    EXPECT_EQ(Series(30, false), (CompetitionIdList{40, 41, 42}));
}

TEST_F(SeriesStagesTest, ExpandReplacesAGroupStageByItsGroupsInIdOrder) {
    GameDataBuilder build = Build();
    build.AddCompetition(12, 20, 2).inUse = 1;
    build.AddCompetition(13, 20, 3).inUse = 1;
    build.AddCompetition(11, 20, 1).inUse = 1;
    build.LinkStages(11, kNoId16, 12).LinkStages(12, 11, 13).LinkStages(13, 12, kNoId16);
    for (const uint16_t id : {1201, 1202, 1203}) build.AddCompetition(id, 20, 1, 12).inUse = 1;
    // Store the groups out of id order (direct mode finds records by a scan).
    build.SetDirectIndex(kModeDataInUse);
    CompetitionRecord* groups = Data().FindCompetition(1201);
    std::swap(groups[0], groups[2]);
    ASSERT_EQ(Data().competitions[3].id, 1203);
    EXPECT_EQ(Series(20, true), (CompetitionIdList{11, 1201, 1202, 1203, 13}));
    EXPECT_EQ(Series(20, false), (CompetitionIdList{11, 12, 13}));
}

TEST_F(SeriesStagesTest, CurrentStageIsTheFirstUnfinished) {
    Stage(50, 3, 2, true);
    Stage(51, 3, 3, false);
    Build().LinkStages(50, kNoId16, 51).LinkStages(51, 50, kNoId16);
    EXPECT_EQ(GetCurrentSeriesStage(Data(), 3, true, false), 51);
    EXPECT_EQ(GetCurrentSeriesStage(Data(), 3, false, false), 51);
    Data().fixtures[0].played = 1;
    EXPECT_EQ(GetCurrentSeriesStage(Data(), 3, true, false), 51);  // all finished: the last
    EXPECT_EQ(GetCurrentSeriesStage(Data(), 3, false, false), kNoId16);
    EXPECT_EQ(GetCurrentSeriesStage(Data(), 4, true, false), kNoId16);  // no stages
}

TEST_F(SeriesStagesTest, SplitSeasonHalvesFinishOnTheirOwn) {
    Stage(30, 22, 5, true);
    Stage(3000, 22, 1, false, 30);
    Stage(3001, 22, 1, true, 30);
    EXPECT_TRUE(AreSeriesStagesFinished(Data(), 22, 2));  // ignores the unfinished first half
    EXPECT_FALSE(AreSeriesStagesFinished(Data(), 22, 1));
    EXPECT_FALSE(AreSeriesStagesFinished(Data(), 22, 0));  // the whole league is not finished
    EXPECT_TRUE(AreSeriesStagesFinished(Data(), 40, 1));    // nothing listed
    EXPECT_TRUE(AreSeriesStagesFinished(Data(), 40, 0));    // an empty series
    Data().fixtures[0].played = 1;
    EXPECT_TRUE(AreSeriesStagesFinished(Data(), 22, 0));
    EXPECT_TRUE(AreSeriesStagesFinished(Data(), 22, 1));
}

TEST_F(SeriesStagesTest, StandingsLeagueAndDrawTests) {
    GameDataBuilder build = Build();
    // Groups first, then a league: the first group stage does not decide, the later one does.
    Stage(60, 5, 2, true).inUse = 0;
    Stage(61, 5, 1, true);
    Stage(62, 5, 2, false);
    build.LinkStages(60, kNoId16, 61).LinkStages(61, 60, 62).LinkStages(62, 61, kNoId16);
    EXPECT_TRUE(HasRegionStandings(Data(), 5));
    build.SetInUse(62, 0);
    EXPECT_FALSE(HasRegionStandings(Data(), 5));
    EXPECT_TRUE(HasRegionLeagueStage(Data(), 5));
    EXPECT_FALSE(IsRegionDrawReady(Data(), 5));  // no groups before a knockout, but a league stage

    // Groups then a knockout stage: the groups decide, and must be finished for the draw.
    Stage(70, 6, 2, false).inUse = 0;
    Stage(71, 6, 3, true);
    build.LinkStages(70, kNoId16, 71).LinkStages(71, 70, kNoId16);
    EXPECT_FALSE(HasRegionStandings(Data(), 6));
    build.SetInUse(70, 1);
    EXPECT_TRUE(HasRegionStandings(Data(), 6));
    EXPECT_FALSE(HasRegionLeagueStage(Data(), 6));
    EXPECT_FALSE(IsRegionDrawReady(Data(), 6));
    Data().fixtures[1].played = 1;
    EXPECT_TRUE(IsRegionDrawReady(Data(), 6));

    // A lone knockout cup: no standings, draw ready.
    Stage(80, 7, 3, false);
    EXPECT_FALSE(HasRegionStandings(Data(), 7));
    EXPECT_TRUE(IsRegionDrawReady(Data(), 7));

    // Region 37 is draw-ready at once unless its format is groups then knockout.
    Stage(90, 37, 2, false);
    Stage(91, 37, 3, true);
    build.LinkStages(90, kNoId16, 91).LinkStages(91, 90, kNoId16);
    build.Mode().cupFormatSetting = 3;
    EXPECT_TRUE(IsRegionDrawReady(Data(), 37));
    build.Mode().cupFormatSetting = 2;
    EXPECT_FALSE(IsRegionDrawReady(Data(), 37));
}

TEST_F(SeriesStagesTest, RankingEntriesOfTheCurrentStage) {
    Stage(50, 3, 2, true);
    Stage(51, 3, 3, false);
    Build().LinkStages(50, kNoId16, 51).LinkStages(51, 50, kNoId16);
    EXPECT_FALSE(HasRegionRankingEntries(Data(), 3, true));  // no standings record
    Build().SetRankingCounts(50, 4, 0).SetRankingCounts(51, 0, 2);
    EXPECT_FALSE(HasRegionRankingEntries(Data(), 3, true));
    EXPECT_TRUE(HasRegionRankingEntries(Data(), 3, false));
    Data().fixtures[0].played = 1;  // all finished: the last stage stays current
    EXPECT_TRUE(HasRegionRankingEntries(Data(), 3, false));
}

TEST_F(SeriesStagesTest, StageOfAFormatTakesOneRecordPerMainCompetition) {
    GameDataBuilder build = Build();
    build.AddCompetition(11, 30, 2);
    build.AddCompetition(12, 30, 2);
    build.AddCompetition(1201, 30, 1, 12);  // a group of 12: its main id is taken already
    build.AddCompetition(1301, 30, 5, 13);  // a group whose main competition is elsewhere
    build.AddCompetition(20, 31, 1);
    EXPECT_EQ(FindRegionStageOfFormat(Data(), 30, 2), 12);  // never 11, a play-off
    EXPECT_EQ(FindRegionStageOfFormat(Data(), 30, 0), 11);
    EXPECT_EQ(FindRegionStageOfFormat(Data(), 30, 9), 11);
    EXPECT_EQ(FindRegionStageOfFormat(Data(), 30, 1), kNoId16);
    EXPECT_EQ(FindRegionStageOfFormat(Data(), 30, 5), 1301);
    EXPECT_EQ(FindRegionStageOfFormat(Data(), 31, 1), 20);
    EXPECT_EQ(FindRegionStageOfFormat(Data(), 31, 3), kNoId16);

    EXPECT_TRUE(IsPlainBackgroundRegion(Data(), 31));
    EXPECT_TRUE(IsPlainBackgroundRegion(Data(), 30));
    build.Competition(12).teamType = 1;  // national teams
    EXPECT_FALSE(IsPlainBackgroundRegion(Data(), 30));
    build.AddCompetition(21, 1, 1);
    EXPECT_FALSE(IsPlainBackgroundRegion(Data(), 1));
    EXPECT_FALSE(IsPlainBackgroundRegion(Data(), 33));  // no stage
}

TEST_F(SeriesStagesTest, LeagueOfATeamByVariant) {
    GameDataBuilder build = Build();
    Stage(17, 9, 1, true);
    Stage(30, 22, 5, true);
    Stage(3000, 22, 1, true, 30);
    Stage(3001, 22, 1, false, 30);
    Stage(51, 40, 5, true);
    Stage(5101, 40, 1, true, 51);
    build.SetEntries(17, {Club(7)});
    build.SetEntries(30, {Club(8)});
    build.SetEntries(3000, {Club(7), Club(9)});
    build.SetEntries(3001, {Club(9), Club(7)});
    build.SetEntries(5101, {Club(7)});
    const struct {
        TeamKey team;
        int32_t variant;
        uint16_t league;
    } cases[] = {
        {Club(7), 0, 17},   {Club(7), 1, 3000}, {Club(7), 2, 5101}, {Club(9), 2, 3001},
        {Club(8), 1, 30},   {Club(8), 2, 30},   {Club(7), 3, 5101}, {Club(9), 3, 3001},
        {Club(8), 3, 30},   {Club(5), 1, kNoId16}, {Club(7), 4, 17},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindCompetitionBySpecialKind(Data(), c.team.ToWord(), c.variant), c.league)
            << c.team.second << " variant " << c.variant;
    }
}

}  // namespace
}  // namespace tmpdb::testing
