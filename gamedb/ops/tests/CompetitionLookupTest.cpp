// Competition lookups and the id families: the fixed tables, the league-id test with both flags, the entry list
// write, the single-match test, the region and league searches, the active and league-type tests and the
// current-match phases.
#include "gamedb/ops/CompetitionLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

using CompetitionLookupTest = CompetitionFixture;

TEST_F(CompetitionLookupTest, FixedTablesAnswerTheirRowsAndDefaults) {
    const struct {
        const char* table;
        std::function<int64_t(int32_t)> lookup;
        int32_t argument;
        int64_t expected;
    } cases[] = {
        {"format", [](int32_t id) { return GetLeagueFormat(static_cast<uint16_t>(id)); }, 3000, 1},
        {"format", [](int32_t id) { return GetLeagueFormat(static_cast<uint16_t>(id)); }, 49, 5},
        {"format", [](int32_t id) { return GetLeagueFormat(static_cast<uint16_t>(id)); }, 99, 5},
        {"format", [](int32_t id) { return GetLeagueFormat(static_cast<uint16_t>(id)); }, 50, 0},
        {"format", [](int32_t id) { return GetLeagueFormat(static_cast<uint16_t>(id)); }, 52, 2},
        {"format", [](int32_t id) { return GetLeagueFormat(static_cast<uint16_t>(id)); }, 61, 3},
        {"format", [](int32_t id) { return GetLeagueFormat(static_cast<uint16_t>(id)); }, 6701, 1},
        {"region", [](int32_t id) { return GetLeagueRegion(static_cast<uint16_t>(id)); }, 19, 11},
        {"region", [](int32_t id) { return GetLeagueRegion(static_cast<uint16_t>(id)); }, 21, 10},
        {"region", [](int32_t id) { return GetLeagueRegion(static_cast<uint16_t>(id)); }, 5101, 17},
        {"region", [](int32_t id) { return GetLeagueRegion(static_cast<uint16_t>(id)); }, 62, 41},
        {"region", [](int32_t id) { return GetLeagueRegion(static_cast<uint16_t>(id)); }, 49, 7},
        {"display", [](int32_t region) { return GetRegionDisplayCompetition(region); }, 7, 9},
        {"display", [](int32_t region) { return GetRegionDisplayCompetition(region); }, 23, 2},
        {"display", [](int32_t region) { return GetRegionDisplayCompetition(region); }, 40, 51},
        {"display", [](int32_t region) { return GetRegionDisplayCompetition(region); }, 41, 0xFFFF},
        {"cup", [](int32_t id) { return GetLeagueCupId(static_cast<uint16_t>(id)); }, 17, 23},
        {"cup", [](int32_t id) { return GetLeagueCupId(static_cast<uint16_t>(id)); }, 60, 64},
        {"cup", [](int32_t id) { return GetLeagueCupId(static_cast<uint16_t>(id)); }, 61, 0xFFFF},
        {"cup", [](int32_t id) { return GetLeagueCupId(static_cast<uint16_t>(id)); }, 62, 0xFFFF},
        {"country", [](int32_t id) { return GetLeagueCountry(static_cast<uint16_t>(id)); }, 17, 204},
        {"country", [](int32_t id) { return GetLeagueCountry(static_cast<uint16_t>(id)); }, 19, 236},
        {"country", [](int32_t id) { return GetLeagueCountry(static_cast<uint16_t>(id)); }, 50, 65534},
        {"country", [](int32_t id) { return GetLeagueCountry(static_cast<uint16_t>(id)); }, 52, 65532},
        {"country", [](int32_t id) { return GetLeagueCountry(static_cast<uint16_t>(id)); }, 60, 0xFFFF},
        {"team region", [](int32_t region) { return GetTeamRegionLeagueRegion(static_cast<uint32_t>(region)); }, 7, 9},
        {"team region", [](int32_t region) { return GetTeamRegionLeagueRegion(static_cast<uint32_t>(region)); }, 18, 41},
        {"team region", [](int32_t region) { return GetTeamRegionLeagueRegion(static_cast<uint32_t>(region)); }, 19, 0xFFFF},
        {"half", [](int32_t id) { return GetSplitSeasonHalf(static_cast<uint16_t>(id)); }, 3000, 1},
        {"half", [](int32_t id) { return GetSplitSeasonHalf(static_cast<uint16_t>(id)); }, 6701, 2},
        {"half", [](int32_t id) { return GetSplitSeasonHalf(static_cast<uint16_t>(id)); }, 30, 0},
        {"qualifier", [](int32_t id) { return IsQualifierCompetition(static_cast<uint16_t>(id)); }, 3607, 1},
        {"qualifier", [](int32_t id) { return IsQualifierCompetition(static_cast<uint16_t>(id)); }, 4001, 1},
        {"qualifier", [](int32_t id) { return IsQualifierCompetition(static_cast<uint16_t>(id)); }, 3608, 0},
        {"play-off", [](int32_t id) { return IsPlayOffCompetition(static_cast<uint16_t>(id)); }, 7200, 1},
        {"play-off", [](int32_t id) { return IsPlayOffCompetition(static_cast<uint16_t>(id)); }, 74, 0},
        {"league region", [](int32_t region) { return IsLeagueRegion(region); }, 52, 1},
        {"league region", [](int32_t region) { return IsLeagueRegion(region); }, 53, 0},
        {"international", [](int32_t region) { return IsInternationalRegion(region); }, 27, 1},
        {"international", [](int32_t region) { return IsInternationalRegion(region); }, 36, 1},
        {"international", [](int32_t region) { return IsInternationalRegion(region); }, 37, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.lookup(c.argument), c.expected) << c.table << " of " << c.argument;
}

TEST_F(CompetitionLookupTest, SplitSeasonCompetitionsByRegionAndVariant) {
    const int32_t cases[][3] = {{22, 0, 30},   {22, 1, 3000},  {22, 2, 3001},   {40, 1, 5100}, {23, 2, 6701},
                                {22, 3, 0xFFFF}, {22, -1, 0xFFFF}, {9, 0, 0xFFFF}};
    for (const auto& [region, variant, id] : cases) {
        EXPECT_EQ(GetSplitSeasonCompetition(region, variant), id) << region << "/" << variant;
    }
}

TEST_F(CompetitionLookupTest, LeagueIdTestFollowsTheMainIdUnlessTold) {
    GameDataBuilder build = Build();
    build.AddCompetition(17, 9, 5);
    build.AddCompetition(1701, 9, 1, 17);
    build.AddCompetition(23, 30, 3);
    EXPECT_TRUE(IsLeagueId(Data(), 1701, false));
    EXPECT_FALSE(IsLeagueId(Data(), 1701, true));
    EXPECT_TRUE(IsLeagueId(Data(), 17, true));
    EXPECT_TRUE(IsLeagueId(Data(), 17, false));
    EXPECT_FALSE(IsLeagueId(Data(), 23, false));
    EXPECT_TRUE(IsLeagueId(Data(), 62, false));  // absent: the id itself
}

TEST_F(CompetitionLookupTest, SetCompetitionEntriesKeepsFortyEightValidKeys) {
    Build().AddCompetition(3, 2, 2);
    std::vector<TeamKey> teams;
    for (uint16_t i = 0; i < 50; ++i) {
        teams.push_back(Club(static_cast<uint16_t>(100 + i)));
        if (i == 3) teams.push_back(kInvalidTeamKey);  // skipped, uses no slot
    }
    ASSERT_TRUE(SetCompetitionEntries(Data(), 3, teams, 1));
    const CompetitionRecord& record = *Data().FindCompetition(3);
    EXPECT_EQ(record.teams.count, 48u);
    EXPECT_EQ(record.inUse, 1);
    for (uint16_t i = 0; i < 48; ++i) EXPECT_EQ(record.teams.keys[i], Club(static_cast<uint16_t>(100 + i))) << i;

    // A shorter list clears the rest; an unknown id changes nothing.
    ASSERT_TRUE(SetCompetitionEntries(Data(), 3, std::vector<TeamKey>{Club(7)}, 0));
    EXPECT_EQ(record.teams.count, 1u);
    EXPECT_EQ(record.teams.keys[1], kInvalidTeamKey);
    EXPECT_EQ(record.teams.keys[47], kInvalidTeamKey);
    EXPECT_EQ(record.inUse, 0);
    EXPECT_FALSE(SetCompetitionEntries(Data(), 4, teams, 1));
    EXPECT_EQ(record.teams.count, 1u);
}

TEST_F(CompetitionLookupTest, SingleMatchStagesByKindAndLegMode) {
    GameDataBuilder build = Build();
    build.AddCompetition(17, 9, 1);
    build.AddCompetition(40, 20, 4);
    for (const auto& [id, legMode] : {std::pair<uint16_t, int32_t>{4, 0}, {5, 1}, {6, 2}, {7, 7}}) {
        build.AddCompetition(id, 20, 3).legMode = legMode;
    }
    const struct {
        uint16_t id;
        uint32_t stage;
        bool single;
    } cases[] = {{17, 3, true}, {40, 48, true}, {4, 48, true},   {5, 48, false}, {5, 49, true}, {5, 50, true},
                 {5, 42, false}, {6, 49, false}, {7, 49, false}};
    for (const auto& c : cases) EXPECT_EQ(IsSingleMatchStage(Data(), c.id, c.stage), c.single) << c.id << "/" << c.stage;
}

TEST_F(CompetitionLookupTest, SingleMatchStagesOfGroupCompetitionsFollowTheirFirstSubCompetition) {
    GameDataBuilder build = Build();
    build.AddCompetition(8, 20, 2);
    build.AddCompetition(800, 20, 3, 8).legMode = 1;
    build.AddCompetition(801, 20, 3, 8).legMode = 0;  // same kind: only the first decides
    EXPECT_FALSE(IsSingleMatchStage(Data(), 8, 48));
    EXPECT_TRUE(IsSingleMatchStage(Data(), 8, 49));
    build.AddCompetition(802, 20, 1, 8);  // kinds differ
    EXPECT_FALSE(IsSingleMatchStage(Data(), 8, 49));
    build.AddCompetition(9, 21, 5);  // no sub-competitions
    EXPECT_FALSE(IsSingleMatchStage(Data(), 9, 3));

    // A record naming itself, and a cycle, end without an answer of their own.
    build.AddCompetition(11, 22, 2, 11);
    build.AddCompetition(12, 22, 5, 13);
    build.AddCompetition(13, 22, 5, 12);
    EXPECT_FALSE(IsSingleMatchStage(Data(), 11, 49));
    EXPECT_FALSE(IsSingleMatchStage(Data(), 12, 49));
    build.AddCompetition(1101, 22, 3, 11);  // beside itself, 11 has a knockout stage of single matches
    EXPECT_TRUE(IsSingleMatchStage(Data(), 11, 49));
}

TEST_F(CompetitionLookupTest, RegionCompetitionPassesInOrder) {
    GameDataBuilder build = Build();
    build.AddCompetition(70, 5, 7);  // another region
    build.AddCompetition(71, 30, 0);
    EXPECT_EQ(FindRegionCompetition(Data(), 30, false), 71);  // pass 5: any of the region
    EXPECT_EQ(FindRegionCompetition(Data(), 31, false), 70);  // pass 6: the first record
    build.AddCompetition(72, 30, 1);
    EXPECT_EQ(FindRegionCompetition(Data(), 30, false), 72);
    build.AddCompetition(73, 30, 5);
    EXPECT_EQ(FindRegionCompetition(Data(), 30, false), 73);
    build.AddCompetition(74, 30, 2).inUse = 1;  // a finished group stage: no fixtures, InUse set
    EXPECT_EQ(FindRegionCompetition(Data(), 30, false), 74);
    EXPECT_EQ(FindRegionCompetition(Data(), 30, true), 73);
    build.AddCompetition(75, 30, 3, 74).inUse = 1;  // a knockout stage, but not a main competition
    EXPECT_EQ(FindRegionCompetition(Data(), 30, false), 74);
    build.AddCompetition(76, 30, 3).inUse = 1;
    EXPECT_EQ(FindRegionCompetition(Data(), 30, true), 76);
}

TEST_F(CompetitionLookupTest, LeagueOfATeamIsAMainLeagueOrALeagueStage) {
    GameDataBuilder build = Build();
    build.AddCompetition(17, 9, 1);
    build.AddCompetition(1701, 9, 1, 17);
    build.AddCompetition(23, 30, 3);
    build.AddCompetition(50, 39, 5);
    build.SetEntries(23, {Club(1), Club(2), Club(3)});
    build.SetEntries(1701, {Club(1)});
    build.SetEntries(17, {Club(2)});
    build.SetEntries(50, {Club(3), Club(2)});
    EXPECT_EQ(FindLeagueOfTeam(Data(), Club(1).ToWord()), kNoId16);  // only in a sub-league and a cup
    EXPECT_EQ(FindLeagueOfTeam(Data(), Club(2).ToWord()), 17);
    EXPECT_EQ(FindLeagueOfTeam(Data(), Club(3).ToWord()), 50);
    EXPECT_EQ(FindLeagueOfTeam(Data(), TeamKey{1, 2}.ToWord()), kNoId16);  // both halves compared
    // Records past the count are not in use.
    Data().competitionCount = 2;
    EXPECT_EQ(FindLeagueOfTeam(Data(), Club(3).ToWord()), kNoId16);
}

TEST_F(CompetitionLookupTest, RegionOfATeamFromTheRegionEntryIndex) {
    GameDataBuilder build = Build();
    build.SetRegionList(10, {5, 6, 7});
    build.SetRegionList(3, {7});
    build.SetRegionList(55, {9});
    EXPECT_EQ(FindRegionOfTeam(Data(), Club(7).ToWord()), 3u);
    EXPECT_EQ(FindRegionOfTeam(Data(), Club(6).ToWord()), 10u);
    EXPECT_EQ(FindRegionOfTeam(Data(), Club(9).ToWord()), 60u);  // lists 55-59 are not searched
    EXPECT_EQ(FindRegionOfTeam(Data(), Club(8).ToWord()), 60u);
    // A damaged count reads at most 850 ids of its list.
    Data().entryIndex.counts[4] = 60000;
    Data().entryIndex.entries[4][849] = 8;
    EXPECT_EQ(FindRegionOfTeam(Data(), Club(8).ToWord()), 4u);
}

TEST_F(CompetitionLookupTest, TeamInLeagueCompetitionTestsTheIdItself) {
    GameDataBuilder build = Build();
    build.AddCompetition(17, 9, 5);
    build.AddCompetition(1701, 9, 1, 17);
    build.AddCompetition(49, 7, 1);
    build.SetEntries(1701, {Club(1)});
    build.SetEntries(49, {Club(2)});
    build.SetEntries(17, {Club(3)});
    EXPECT_FALSE(IsTeamInLeagueCompetition(Data(), Club(1).ToWord()));
    EXPECT_TRUE(IsTeamInLeagueCompetition(Data(), Club(2).ToWord()));
    EXPECT_TRUE(IsTeamInLeagueCompetition(Data(), Club(3).ToWord()));
}

TEST_F(CompetitionLookupTest, ActiveCompetitionsAndLeagueTypes) {
    GameDataBuilder build = Build();
    build.AddCompetition(17, 9, 1);
    build.AddCompetition(1701, 9, 1, 17).inUse = 1;
    build.AddCompetition(23, 30, 3);
    build.AddCompetition(51, 40, 5);
    build.AddCompetition(5100, 40, 1, 51);
    build.AddCompetition(6, 28, 3);
    build.AddCompetition(800, 20, 1, 8);
    EXPECT_FALSE(IsCompetitionActive(Data(), 17));  // a league out of use
    EXPECT_TRUE(IsCompetitionActive(Data(), 1701));  // its own InUse
    EXPECT_TRUE(IsCompetitionActive(Data(), 23));   // a cup needs no InUse
    EXPECT_FALSE(IsCompetitionActive(Data(), 24));  // absent
    build.SetInUse(17, 1);
    EXPECT_TRUE(IsCompetitionActive(Data(), 17));

    const struct {
        uint16_t id;
        bool leagueType;
    } cases[] = {{17, true}, {23, true}, {51, true}, {5100, true}, {1701, false}, {6, false}, {800, false},
                 {kNoId16, false}};
    for (const auto& c : cases) EXPECT_EQ(IsLeagueTypeCompetition(Data(), c.id), c.leagueType) << c.id;
}

TEST_F(CompetitionLookupTest, EnteredTeamsAreThoseOfTheMainCompetition) {
    GameDataBuilder build = Build();
    build.AddCompetition(3, 2, 2);
    build.AddCompetition(300, 2, 1, 3);
    build.SetEntries(3, {Club(1)});
    build.SetEntries(300, {Club(2)});
    EXPECT_TRUE(IsTeamEnteredInCompetition(Data(), 300, Club(1).ToWord()));
    EXPECT_FALSE(IsTeamEnteredInCompetition(Data(), 300, Club(2).ToWord()));
    EXPECT_FALSE(IsTeamEnteredInCompetition(Data(), kNoId16, Club(1).ToWord()));
}

TEST_F(CompetitionLookupTest, MidSeasonLeagueMatchIsTheMiddleMatchDay) {
    GameDataBuilder build = Build();
    build.AddCompetition(17, 9, 1).roundCount = 34;
    build.AddCompetition(3000, 22, 1, 30).roundCount = 17;
    build.AddCompetition(3001, 22, 1, 30).roundCount = 17;
    build.AddCompetition(30, 22, 5);
    build.AddCompetition(23, 30, 3).roundCount = 5;
    build.AddCompetition(1701, 9, 1, 23).roundCount = 10;  // a league stage of a cup
    const struct {
        uint16_t competition;
        uint32_t stage;
        bool middle;
    } cases[] = {{17, 17, true}, {17, 16, false}, {3000, 9, false}, {3000, 0, false}, {3001, 0, true},
                 {3001, 9, false}, {23, 3, false}, {1701, 5, false}};
    for (const auto& c : cases) {
        const uint16_t fixture = Listed(kNotListed, c.competition, Club(1), Club(2), false, c.stage);
        build.SetCurrentMatch(fixture);
        EXPECT_EQ(IsMidSeasonLeagueMatch(Data()), c.middle) << c.competition << "/" << c.stage;
    }
    build.SetCurrentMatch(kNoId16);
    EXPECT_FALSE(IsMidSeasonLeagueMatch(Data()));
}

TEST_F(CompetitionLookupTest, TournamentMatchPhases) {
    GameDataBuilder build = Build();
    EXPECT_EQ(GetTournamentMatchPhase(Data()), 0);  // before mode data
    build.SetDirectIndex(kModeDataInUse);
    build.AddCompetition(34, 27, 2);
    build.AddCompetition(35, 27, 3).inUse = 1;
    build.AddCompetition(36, 28, 2);
    build.AddCompetition(3400, 27, 1, 34);
    build.AddCompetition(37, 28, 2);
    build.AddCompetition(56, 29, 4);
    build.AddCompetition(90, 30, 3);
    EXPECT_EQ(GetTournamentMatchPhase(Data()), 0);
    build.SetInUse(36, 1);
    EXPECT_EQ(GetTournamentMatchPhase(Data()), 2);
    // A decided final of 35 ends the qualifying phase.
    const uint16_t final = Listed(kNotListed, 35, Club(1), Club(2), true, 49, kFixtureSingleMatch);
    Data().fixtures[final].goals[0] = 1;
    Build().AddTie(35, Build().AddRound(35, 49), Club(1), Club(2), final);
    EXPECT_EQ(GetTournamentMatchPhase(Data()), 0);

    const struct {
        uint16_t competition;
        uint32_t stage;
        int32_t phase;
    } cases[] = {{3400, 3, 3}, {34, 1, 3}, {35, 49, 6}, {35, 50, 5}, {35, 47, 4}, {37, 2, 2}, {56, 1, 1}, {90, 42, 0}};
    for (const auto& c : cases) {
        build.SetCurrentMatch(Listed(kNotListed, c.competition, Club(1), Club(2), false, c.stage));
        EXPECT_EQ(GetTournamentMatchPhase(Data()), c.phase) << c.competition << "/" << c.stage;
    }
}

TEST_F(CompetitionLookupTest, FamiliesThatAskTheRecords) {
    GameDataBuilder build = Build();
    EXPECT_FALSE(IsTournamentInUse(Data()));
    build.AddCompetition(34, 27, 2);
    EXPECT_FALSE(IsTournamentInUse(Data()));
    build.SetInUse(34, 1);
    EXPECT_TRUE(IsTournamentInUse(Data()));

    const uint16_t playOffs[] = {69, 6900, 6901, 6902, 6903, 6904, 70, 7000, 71, 7100, 73, 7300, 72, 7200};
    for (const uint16_t id : playOffs) {
        if (id != 7300) build.AddCompetition(id, 35, 3).inUse = 1;
    }
    EXPECT_FALSE(ArePlayOffsInUse(Data()));  // one absent
    build.AddCompetition(7300, 35, 3);
    EXPECT_FALSE(ArePlayOffsInUse(Data()));  // present, not in use
    build.SetInUse(7300, 1);
    EXPECT_TRUE(ArePlayOffsInUse(Data()));

    build.AddCompetition(5, 26, 3).teamType = 1;
    EXPECT_EQ(GetCompetitionTeamType(Data(), 5), 1);
    EXPECT_EQ(GetCompetitionTeamType(Data(), 6), 2);
    int32_t smallest = 0;
    int32_t largest = 0;
    GetThreeToSixRange(smallest, largest);
    EXPECT_EQ(smallest, 3);
    EXPECT_EQ(largest, 6);
}

TEST_F(CompetitionLookupTest, SortCompetitionIdsAscending) {
    std::vector<uint16_t> ids = {1203, 1201, 40, 0xFFFF, 1202, 40, 7};
    std::vector<uint16_t> expected = ids;
    std::sort(expected.begin(), expected.end());
    SortCompetitionIds(ids);
    EXPECT_EQ(ids, expected);
    std::vector<uint16_t> none;
    SortCompetitionIds(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(CompetitionLookupTest, GettersReadTheFirstRecordForAnUnknownId) {
    GameDataBuilder build = Build();
    CompetitionRecord& first = build.AddCompetition(2, 23, 3);
    first.nextId = 4;
    first.statsSkipWhenDone = 1;
    build.AddCompetition(200, 7, 1, 20);
    EXPECT_EQ(GetCompetitionAltId(Data(), 200), 20);
    EXPECT_EQ(GetCompetitionAltId(Data(), 2), 2);
    EXPECT_EQ(GetCompetitionAltId(Data(), 99), 99);
    EXPECT_EQ(GetCompetitionNextId(Data(), 99), 4);
    EXPECT_EQ(GetCompetitionRegion(Data(), 99), 23);
    EXPECT_EQ(GetCompetitionKind(Data(), 200), 1);
    EXPECT_EQ(GetCompetitionStatsSkipFlag(Data(), 99), 1);
}

}  // namespace
}  // namespace tmpdb::testing
