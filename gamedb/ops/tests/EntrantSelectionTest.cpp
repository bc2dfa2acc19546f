// The entrant selection and draw dispatch: candidates and their filters, user teams, rules that change the count,
// the counted outcomes that pass unreported, registration with the groups, and stage entrants with user teams.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/EntrantSelection.h"
#include "gamedb/ops/GroupDraws.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/ops/TournamentEntrants.h"
#include "gamedb/ops/tests/DrawFixture.h"

namespace tmpdb::testing {
namespace {

class EntrantSelectionTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        ResetDrawIssueCounts();
    }
    // Selects with fresh lists; the output.
    TeamKeyVector Select(int32_t competitionId, uint32_t wanted, TeamKeyVector fixed = {},
                         TeamKeyVector excluded = {}) {
        TeamKeyVector output;
        SelectCompetitionEntrants(Data(), EntrantSelection{competitionId, wanted, output, fixed, excluded});
        return output;
    }
    void ListRegion(uint32_t region, std::initializer_list<uint16_t> ids) { Build().SetRegionList(region, ids); }
};

TEST_F(EntrantSelectionTest, CandidatesAreTheRegionsTeamsWithElevenMembersOnceEach) {
    // League 17 takes region 7. Team 9 has 10 members, team 10 has 11, team 11 has no record; 3 is listed twice.
    RatedTeams(1, 8, 204);
    Build().AddRatedTeam(Club(9), 204, 0, 70, 10);
    Build().AddRatedTeam(Club(10), 204, 0, 70, 11);
    ListRegion(7, {1, 2, 3, 4, 5, 6, 7, 8, 3, 9, 10, 11});
    const TeamKeyVector every = Select(17, kAllEntrants);
    EXPECT_TRUE(SameTeams(every, Keys({1, 2, 3, 4, 5, 6, 7, 8, 10})));
    // The user's team enters first even with one place, and an excluded fixed team still enters.
    Build().SetUserTeam(Club(6), 0);
    EXPECT_EQ(Select(17, 1), Keys({6}));
    const TeamKeyVector two = Select(17, 2, Keys({9}), Keys({9, 1}));
    EXPECT_TRUE(std::count(two.begin(), two.end(), Club(9))) << "a fixed team enters without 11 members too";
    EXPECT_TRUE(std::count(two.begin(), two.end(), Club(6)));
    // Excluded teams are no candidates.
    Build().SetUserTeam(Club(6), kNoUser);
    const TeamKeyVector rest = Select(17, kAllEntrants, {}, Keys({1, 2}));
    EXPECT_TRUE(SameTeams(rest, Keys({3, 4, 5, 6, 7, 8, 10})));
    // Without a game environment nothing is selected.
    SetGameMode(kNoMode);
    EXPECT_TRUE(Select(17, kAllEntrants).empty());
}

TEST_F(EntrantSelectionTest, TheHostNeverEntersQualifierThirtyNineInTheTournamentModes) {
    Build().AddRatedTeam(Club(kHostTeamId), 499, 1, 70);
    RatedTeams(500, 4, 421, 80, 2, 1);
    ListRegion(4, {500, kHostTeamId, 501, 502, 503});
    for (const int32_t mode : {kTournamentMode, kTournamentHeroMode}) {
        SetGameMode(mode);
        const TeamKeyVector teams = Select(3900, kAllEntrants);
        EXPECT_TRUE(SameTeams(teams, Range(500, 4))) << mode;
        const TeamKeyVector fixed = Select(3900, kAllEntrants, Keys({kHostTeamId}));
        EXPECT_TRUE(std::count(fixed.begin(), fixed.end(), Club(kHostTeamId))) << "as a fixed entrant it enters";
    }
    SetGameMode(kLeagueMode);
    EXPECT_EQ(Select(3900, kAllEntrants).size(), 5u) << "other modes keep it";
}

TEST_F(EntrantSelectionTest, RulesThatLowerTheCountAndTheirFailures) {
    RatedTeams(100, 64, 204, 90, 0);
    std::vector<uint16_t> ids;
    for (uint16_t i = 0; i < 64; ++i) ids.push_back(static_cast<uint16_t>(100 + i));
    const struct {
        int32_t competition;
        uint32_t region;
        uint32_t wanted;
        size_t selected;
        uint32_t failures;
    } kCases[] = {
        {11, 28, 64, 47, 0}, {12, 28, 64, 47, 0}, {11, 28, 10, 10, 1},  // 64 - 17 second-stage slots
        {8, 26, 38, 32, 0},  {77, 27, 5, 5, 1},                         // the six play-off places
    };
    SetGameMode(kLeagueMode);
    for (const auto& c : kCases) {
        ResetDrawIssueCounts();
        CompetitionEntryIndex& index = Data().entryIndex;
        index.counts[c.region] = 64;
        std::copy(ids.begin(), ids.end(), index.entries[c.region]);
        // Competitions 8 and 11 are drawn apart by country in the league kinds: with one country and no groups
        // the deal reports failure, counted apart.
        const TeamKeyVector teams = Select(c.competition, c.wanted);
        EXPECT_EQ(teams.size(), c.selected) << c.competition << " wanting " << c.wanted;
        EXPECT_EQ(GetDrawIssueCounts().ruleFailures.load(), c.failures) << c.competition;
    }
    uint32_t wanted = 16;
    EXPECT_FALSE(DeductSecondStageFixedSlots(wanted));
    EXPECT_EQ(wanted, 16u);
    wanted = 17;
    EXPECT_TRUE(DeductSecondStageFixedSlots(wanted));
    EXPECT_EQ(wanted, 0u);
}

TEST_F(EntrantSelectionTest, DispatchLeavesSomeListsAloneAndCountsRoutinesThatFail) {
    RatedTeams(1, 9, 204, 90, 3);
    const TeamKeyVector order = Keys({5, 3, 1, 9, 7});
    const struct {
        int32_t mode;
        int32_t competition;
    } kUnchanged[] = {{kLeagueMode, 12}, {kTournamentMode, 15}, {kLeagueMode, 7}, {kCupMode, 79}, {kNoMode, 17}};
    for (const auto& c : kUnchanged) {
        SetGameMode(c.mode);
        TeamKeyVector list = order;
        EXPECT_TRUE(ArrangeCompetitionEntrants(Data(), c.competition, list));
        EXPECT_EQ(list, order) << c.competition << " in mode " << c.mode;
    }
    SetGameMode(kLeagueMode);
    TeamKeyVector odd = order;
    EXPECT_TRUE(ArrangeCompetitionEntrants(Data(), 69, odd)) << "the dispatch answers true";
    EXPECT_EQ(odd, order);
    EXPECT_EQ(GetDrawIssueCounts().arrangementFailures.load(), 1u) << "an odd list cannot be paired";
    TeamKeyVector even = Keys({8, 7, 6, 5, 4, 3, 2, 1});
    ArrangeCompetitionEntrants(Data(), 69, even);
    EXPECT_EQ(even, Keys({1, 5, 2, 6, 3, 7, 4, 8}));
    EXPECT_EQ(GetDrawIssueCounts().arrangementFailures.load(), 1u);
}

TEST_F(EntrantSelectionTest, RegistrationHandsEqualBlocksToTheGroupsOrNothing) {
    Build().AddCompetition(3, 2, 2).groupCount = 4;
    for (uint8_t g = 0; g < 4; ++g) Build().AddCompetition(static_cast<uint16_t>(300 + g), 2, 1, 3).groupIndex = g;
    RegisterSubCompetitionEntrants(Data(), 3, Range(1, 10), 1);
    EXPECT_EQ(GetDrawIssueCounts().registrationsRefused.load(), 1u);
    for (uint16_t g = 0; g < 4; ++g) EXPECT_EQ(Build().Competition(static_cast<uint16_t>(300 + g)).teams.count, 0u);
    RegisterSubCompetitionEntrants(Data(), 3, Range(1, 8), 1);
    EXPECT_EQ(GetDrawIssueCounts().registrationsRefused.load(), 1u);
    for (uint16_t g = 0; g < 4; ++g) {
        const CompetitionRecord& group = Build().Competition(static_cast<uint16_t>(300 + g));
        ASSERT_EQ(group.teams.count, 2u);
        EXPECT_EQ(group.teams.keys[0], Club(static_cast<uint16_t>(1 + 2 * g)));
        EXPECT_EQ(group.teams.keys[1], Club(static_cast<uint16_t>(2 + 2 * g)));
        EXPECT_EQ(group.inUse, 1);
    }
    RegisterSubCompetitionEntrants(Data(), 26, Range(1, 8), 1);
    EXPECT_EQ(GetDrawIssueCounts().registrationsRefused.load(), 2u) << "a competition without groups";
}

TEST_F(EntrantSelectionTest, OutsideTheLeagueKindsALeaguesClubsAreThoseTheSelectionChooses) {
    // Region 7 lists league 17's clubs: 1 with a squad, 2 with 10 members; 3 is listed for no league.
    Build().AddRatedTeam(Club(1), 301, 0, 70);
    Build().AddRatedTeam(Club(2), 302, 0, 70, 10);
    Build().AddRatedTeam(Club(3), 303, 0, 70);
    ListRegion(7, {1, 2});
    const struct {
        int32_t mode;
        uint16_t team;
        uint16_t country;
    } kCases[] = {
        {kCupMode, 1, GetLeagueCountry(17)},
        {kTournamentMode, 1, GetLeagueCountry(17)},
        {kCupMode, 2, 302},  // no candidate of the league
        {kCupMode, 3, 303},
        {kLeagueMode, 1, 301},  // the league kinds read league 17's entries: not in use
    };
    for (const auto& c : kCases) {
        SetGameMode(c.mode);
        EXPECT_EQ(GetTeamLeagueCountry(Data(), Club(c.team).ToWord()), c.country) << c.team << " in mode " << c.mode;
    }
    ASSERT_NE(GetLeagueCountry(17), 301);
}

// ---- stage entrants with user teams ----

class StageEntrantsTest : public EntrantSelectionTest {
protected:
    // Competition 15 with groups 1500-1507, four fixed places each: 32 qualifiers 100-131 in group order.
    void EightGroups(bool complete = true) {
        Build().AddCompetition(15, 3, 2).groupCount = 8;
        for (uint16_t g = 0; g < 8; ++g) {
            Build().AddCompetition(static_cast<uint16_t>(1500 + g), 3, 1, 15);
            for (uint16_t p = 1; p <= 4; ++p) {
                if (!complete && g == 5 && p == 3) continue;
                Build().AddEntryPosition(static_cast<uint16_t>(1500 + g), p,
                                         Club(static_cast<uint16_t>(100 + 4 * g + p - 1)));
            }
        }
    }
    TeamKeyVector Stage(uint16_t competition, uint32_t wanted, TeamKeyVector fixed) {
        TeamKeyVector output, excluded;
        SelectStageEntrantsWithUserTeams(Data(), competition, wanted, output, fixed, excluded);
        return output;
    }
};

TEST_F(StageEntrantsTest, UserTeamsTakeTheirPlaceOrARandomQualifiers) {
    EightGroups();
    const TeamKeyVector qualifiers = Range(100, 32);
    EXPECT_EQ(Stage(15, 32, Keys({103, 120})), qualifiers) << "qualified user teams change nothing";
    for (uint32_t seed : {13u, 500u, 9000u}) {
        Build().SetRandomState(13, 13, seed);
        const TeamKeyVector entrants = Stage(15, 32, Keys({103, 900}));
        ASSERT_EQ(entrants.size(), 32u);
        size_t replaced = 0;
        for (size_t i = 0; i < 32; ++i) {
            if (entrants[i] == qualifiers[i]) continue;
            ++replaced;
            EXPECT_EQ(entrants[i], Club(900));
            EXPECT_NE(i, 3u) << "the qualified user team keeps its place";
        }
        EXPECT_EQ(replaced, 1u);
    }
    // More user teams than free places: the surplus stays out, no draw on an empty set.
    TeamKeyVector many;
    for (uint16_t i = 0; i < 40; ++i) many.push_back(Club(static_cast<uint16_t>(900 + i)));
    const TeamKeyVector crowded = Stage(15, 32, many);
    ASSERT_EQ(crowded.size(), 32u);
    for (const TeamKey& team : crowded) EXPECT_GE(team.second, 900);
}

TEST_F(StageEntrantsTest, PlaceholdersAreNeverReplacedButAnIncompleteListFallsBack) {
    // Competition 9's qualifiers: places 1-2 of the groups of 8, then 1-4 of the groups of 9; one place empty.
    Build().AddCompetition(8, 5, 2);
    Build().AddCompetition(800, 5, 1, 8);
    Build().AddEntryPosition(800, 1, Club(100));
    Build().AddEntryPosition(800, 2, Club(101));
    Build().AddCompetition(9, 5, 2);
    Build().AddCompetition(900, 5, 1, 9);
    Build().AddEntryPosition(900, 1, Club(102));
    Build().AddEntryPosition(900, 3, Club(104));
    Build().AddEntryPosition(900, 4, Club(105));
    for (int draw = 0; draw < 10; ++draw) {
        const TeamKeyVector entrants = Stage(9, 6, Keys({900}));
        ASSERT_EQ(entrants.size(), 6u);
        EXPECT_EQ(entrants[3], kInvalidTeamKey) << "the placeholder stays";
        EXPECT_EQ(std::count(entrants.begin(), entrants.end(), Club(900)), 1);
    }
    // Competition 15 with an empty place: the plain selection (region 30's teams here).
    EightGroups(false);
    RatedTeams(200, 3, 204);
    Build().SetRegionList(30, {200, 201, 202});
    SetGameMode(kTournamentMode);
    EXPECT_TRUE(SameTeams(Stage(15, 3, {}), Range(200, 3))) << "an empty place among 15's qualifiers";
}

TEST_F(StageEntrantsTest, FixedPlacesOfFortyOneAndTheReplacementPairsOfGameModeTwentyEight) {
    // Competition 41: 16 wanted from 8 groups: positions 1 and 2 of each group, groups in record order.
    Build().AddCompetition(41, 5, 2).groupCount = 8;
    for (uint16_t g = 0; g < 8; ++g) {
        Build().AddCompetition(static_cast<uint16_t>(4100 + g), 5, 1, 41);
        Build().AddEntryPosition(static_cast<uint16_t>(4100 + g), 2, Club(static_cast<uint16_t>(300 + 2 * g + 1)));
        Build().AddEntryPosition(static_cast<uint16_t>(4100 + g), 1, Club(static_cast<uint16_t>(300 + 2 * g)));
    }
    EXPECT_EQ(Stage(41, 16, {}), Range(300, 16));
    // In game mode 28 a user team whose key differs only in its top four bits takes exactly that place.
    SetGameMode(28);
    const TeamKeyVector swapped = Stage(41, 16, Keys({0x1000 | 305}));
    TeamKeyVector expected = Range(300, 16);
    expected[5] = Club(0x1000 | 305);
    EXPECT_EQ(swapped, expected);
    // A group count of 0 has no fixed places: the plain selection runs.
    SetGameMode(kLeagueMode);
    Build().Competition(41).groupCount = 0;
    EXPECT_TRUE(Stage(41, 16, {}).empty());
}

TEST_F(StageEntrantsTest, OtherCompetitionsAreThePlainSelection) {
    RatedTeams(1, 6, 204);
    Build().SetRegionList(8, {1, 2, 3, 4, 5, 6});  // competition 20's region
    Build().UseDirectIndex();
    TeamKeyVector a, b, fixedA, fixedB, excludedA, excludedB;
    Build().SetRandomState(13, 13, 77);
    SelectCompetitionEntrants(Data(), EntrantSelection{20, 4, a, fixedA, excludedA});
    Build().SetRandomState(13, 13, 77);
    SelectStageEntrantsWithUserTeams(Data(), 20, 4, b, fixedB, excludedB);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tmpdb::testing
