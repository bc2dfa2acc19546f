// Advertising boards, squad status and the forced placement of listed players into a line-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "gamedb/ops/Lineup.h"
#include "gamedb/ops/PreMatch.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr TeamKey kHome = Club(3001);
constexpr TeamKey kAway = Club(3002);
constexpr int32_t kPlayerCareerMode = 15;

std::set<uint32_t> Groups(std::initializer_list<uint32_t> groups) {
    static constexpr uint32_t kIds[7][5] = {{1, 2, 3, 8, 5},      {6, 7, 8, 9, 10},     {11, 12, 13, 14, 15},
                                            {16, 17, 18, 19, 20}, {21, 22, 23, 24, 25}, {26, 27, 28, 29, 30},
                                            {31, 32, 33, 34, 35}};
    std::set<uint32_t> ids;
    for (const uint32_t group : groups) ids.insert(std::begin(kIds[group]), std::end(kIds[group]));
    return ids;
}

class PreMatchTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        Build().AddCompetition(17, 9, 1).ruleA = 18;
        Build().AddTeam(kHome);
        Build().AddTeam(kAway);
        Build().SetFormation(kHome, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    }
    TeamRecord& Team(TeamKey key) { return *Data().FindTeam(key.ToWord()); }
    PlayerKey Member(TeamKey team, uint32_t position, uint32_t ability = 70, uint32_t aptitudes = 0) {
        const PlayerKey key = Build().AddPlayer(nextId_++, position, ability, aptitudes);
        Build().AddMember(team, key);
        return key;
    }
    int32_t Order(uint32_t k) { return GameDataBuilder::MemberOrderAt(Team(kHome), k); }
    uint32_t nextId_ = 1;
};

TEST_F(PreMatchTest, SquadStatusByOrderEntry) {
    for (uint32_t i = 0; i < 20; ++i) Member(kHome, 9);
    Build().SetMemberOrder(kHome, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    const TeamRecord& team = Team(kHome);
    EXPECT_EQ(GetPlayerSquadStatus(team, 3, 18), kSquadStarter);
    EXPECT_EQ(GetPlayerSquadStatus(team, 11, 18), kSquadSubstitute);
    EXPECT_EQ(GetPlayerSquadStatus(team, 17, 18), kSquadSubstitute);
    EXPECT_EQ(GetPlayerSquadStatus(team, 18, 18), kSquadLeftOut);
    EXPECT_EQ(GetPlayerSquadStatus(team, 19, 18), kSquadLeftOut);  // in no entry
    EXPECT_EQ(GetPlayerSquadStatus(team, 19, 255), kSquadLeftOut);
    EXPECT_EQ(GetPlayerSquadStatus(team, 32, 18), kSquadUnknown);

    const PlayerKey visitor = Member(kAway, 9);
    Build().SetMemberOrder(kAway, {0});
    const uint16_t fixture = Listed(0, 17, kHome, kAway);
    EXPECT_EQ(GetPlayerSquadStatusInFixture(Data(), team.GetMember(12), fixture), kSquadSubstitute);
    EXPECT_EQ(GetPlayerSquadStatusInFixture(Data(), team.GetMember(18), fixture), kSquadLeftOut);
    EXPECT_EQ(GetPlayerSquadStatusInFixture(Data(), visitor, fixture), kSquadStarter);
    EXPECT_EQ(GetPlayerSquadStatusInFixture(Data(), {0, 999}, fixture), kSquadUnknown);
    EXPECT_EQ(GetPlayerSquadStatusInFixture(Data(), visitor, kNoId16), kSquadUnknown);
    EXPECT_EQ(GetPlayerSquadStatusInFixture(Data(), visitor, Listed(0, 17, kHome, kInvalidTeamKey)), kSquadUnknown);
    // The squad size is the fixture's competition's RuleA.
    Data().GetCompetition(17)->ruleA = 12;
    EXPECT_EQ(GetPlayerSquadStatusInFixture(Data(), team.GetMember(12), fixture), kSquadLeftOut);
    EXPECT_EQ(GetPlayerSquadStatusInFixture(Data(), team.GetMember(11), fixture), kSquadSubstitute);
}

TEST_F(PreMatchTest, ForcedStarterTakesASlotHeCanPlay) {
    for (uint32_t position = 0; position < 11; ++position) Member(kHome, position, 85);
    for (uint32_t position = 1; position < 11; ++position) Member(kHome, position, 75);
    const uint16_t fixture = Listed(0, 17, kHome, kAway);
    const PlayerKey hero = Member(kHome, 6, 40, 1u << 8);  // weak; plays 6 and 8
    const uint32_t heroIndex = MemberCountOf(Team(kHome)) - 1;
    for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) {
        Team(kHome).SetSetPieceSlot(role, static_cast<uint8_t>(heroIndex));
    }
    PlacePlayersInLineup(Data(), fixture, std::span<const PlayerKey>(&hero, 1), kPlaceForcedStarter);
    EXPECT_EQ(Order(6), static_cast<int32_t>(heroIndex));  // his first playable slot
    for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) {
        // The takers were cleared and chosen again among the starters; he is no better than anyone.
        const int32_t taker = Team(kHome).GetSetPieceSlot(role);
        bool starts = false;
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) starts |= Order(s) == taker;
        EXPECT_TRUE(starts) << role;
    }

    // Required in the squad (mode 3): he gets a slot as well while no forced starter is listed.
    Build().SetMemberOrder(kHome, {});
    PlacePlayersInLineup(Data(), fixture, std::span<const PlayerKey>(&hero, 1), kPlaceRequired);
    EXPECT_EQ(Order(6), static_cast<int32_t>(heroIndex));

    // An outfielder who plays none of the slots goes to the first free outfield slot, never into goal.
    const PlayerKey odd = Member(kHome, 11, 40);
    const uint32_t oddIndex = MemberCountOf(Team(kHome)) - 1;
    const PlayerKey both[] = {hero, odd};
    PlacePlayersInLineup(Data(), fixture, both, kPlaceForcedStarter);
    EXPECT_EQ(Order(6), static_cast<int32_t>(heroIndex));
    EXPECT_EQ(Order(1), static_cast<int32_t>(oddIndex));
    EXPECT_EQ(Order(0), 0);
}

TEST_F(PreMatchTest, PlacementChangesNothingWhenTheListIsNotOneTeamsMembers) {
    for (uint32_t position = 0; position < 11; ++position) Member(kHome, position, 80);
    const PlayerKey own = Member(kHome, 9, 40);
    const PlayerKey visitor = Member(kAway, 9, 40);
    const PlayerKey stranger = Build().AddPlayer(900, 9);  // no team
    Build().SetMemberOrder(kHome, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const uint16_t fixture = Listed(0, 17, kHome, kAway);
    Build().AddCompetition(18, 10, 1);
    const uint16_t noCompetition = Listed(0, 77, kHome, kAway);
    const TeamRecord before = Team(kHome);
    const PlayerKey twoTeams[] = {own, visitor};
    const PlayerKey withStranger[] = {own, stranger};
    PlacePlayersInLineup(Data(), fixture, twoTeams, kPlaceForcedStarter);
    PlacePlayersInLineup(Data(), fixture, withStranger, kPlaceForcedStarter);
    PlacePlayersInLineup(Data(), fixture, std::span<const PlayerKey>(&own, 1), 2);  // mode 2 stops
    PlacePlayersInLineup(Data(), kNoId16, std::span<const PlayerKey>(&own, 1), kPlaceForcedStarter);
    PlacePlayersInLineup(Data(), noCompetition, std::span<const PlayerKey>(&own, 1), kPlaceForcedStarter);
    EXPECT_EQ(std::memcmp(&before, &Team(kHome), sizeof(TeamRecord)), 0);
    // The players' own team keys decide: two keys place nobody, even when one team lists both as members.
    const PlayerKey listedElsewhere = Member(kHome, 8, 40);
    Data().FindPlayer(listedElsewhere.first, listedElsewhere.id)->SetTeamKey(0, kAway.ToWord());
    const TeamRecord withExtra = Team(kHome);
    const PlayerKey mixed[] = {listedElsewhere, own};
    PlacePlayersInLineup(Data(), fixture, mixed, kPlaceForcedStarter);
    EXPECT_EQ(std::memcmp(&withExtra, &Team(kHome), sizeof(TeamRecord)), 0);
    // A player whose club record is not the team holding him as a member is not one of its members.
    PlayerRecord& moved = *Data().FindPlayer(visitor.first, visitor.id);
    moved.SetTeamKey(0, kHome.ToWord());
    PlacePlayersInLineup(Data(), fixture, std::span<const PlayerKey>(&visitor, 1), kPlaceForcedStarter);
    EXPECT_EQ(std::memcmp(&withExtra, &Team(kHome), sizeof(TeamRecord)), 0);
}

TEST_F(PreMatchTest, BoardGroupsByCompetitionRegion) {
    Build().AddCompetition(32, 32, 3);
    Build().AddCompetition(8, 8, 3);
    Build().AddCompetition(34, 34, 3);
    Build().AddCompetition(38, 38, 3);
    Build().AddCompetition(45, 45, 3);
    Build().AddCompetition(46, 46, 3);
    Build().AddCompetition(50, 54, 3);
    Build().Mode().tournamentId = 32;
    Build().SetEntries(17, {kHome});
    struct Case {
        int32_t mode;
        uint16_t competition;
        std::set<uint32_t> ids;
        bool distinct;  // false where groups 0 and 1 both hold id 8
    };
    const Case cases[] = {
        {kLeagueMode, 32, Groups({3}), true},
        {kLeagueMode, 8, Groups({0, 5, 6}), true},
        {kLeagueMode, 34, Groups({0, 1, 2, 4}), false},
        {kLeagueMode, 38, Groups({3}), true},         // the current tournament's Region
        {kLeagueMode, 46, Groups({0, 1, 2}), false},  // the home team's league (17): Region 9
        {kLeagueMode, 50, Groups({5}), true},
        {kLeagueMode, 17, Groups({0, 1, 2}), false},
        {kLeagueMode, kNoId16, Groups({0, 1, 2, 3, 4, 5, 6}), false},
        {kTournamentMode, 32, Groups({3, 0, 1, 4, 6}), false},  // other mode kinds: fixed groups
    };
    for (const Case& c : cases) {
        SetGameMode(c.mode);
        const uint16_t fixture = Listed(0, c.competition, kHome, kAway);
        std::set<uint32_t> seen;
        for (uint32_t seed = 0; seed < 200; ++seed) {
            MatchSetup setup{};
            ChooseAdBoardIds(Data(), setup, fixture, seed);
            std::set<uint32_t> five(std::begin(setup.adBoardIds), std::end(setup.adBoardIds));
            if (c.distinct) {
                EXPECT_EQ(five.size(), 5u);
            }
            EXPECT_GE(five.size(), 4u);
            for (const uint32_t id : setup.adBoardIds) {
                EXPECT_EQ(c.ids.count(id), 1u) << c.competition << ": " << id;
                seen.insert(id);
            }
        }
        EXPECT_EQ(seen, c.ids) << c.competition;  // every id of the groups turns up
    }
    // Region 45 by the home team's league format class: class 0 gives Region 28 (groups 0-2), class 4
    // Region 32 (group 3).
    SetGameMode(kLeagueMode);
    MatchSetup setup{};
    const uint16_t byClass = Listed(0, 45, kHome, kAway);
    Build().SetRegionList(7, {3001});
    ChooseAdBoardIds(Data(), setup, byClass, 1);
    for (const uint32_t id : setup.adBoardIds) EXPECT_EQ(Groups({0, 1, 2}).count(id), 1u) << id;
    Build().SetRegionList(7, {}).SetRegionList(54, {3001});
    ChooseAdBoardIds(Data(), setup, byClass, 1);
    EXPECT_EQ(std::set<uint32_t>(std::begin(setup.adBoardIds), std::end(setup.adBoardIds)), Groups({3}));
    // Without a fixture in the league kinds: the fixed groups.
    ChooseAdBoardIds(Data(), setup, kNoId16, 3);
    for (const uint32_t id : setup.adBoardIds) EXPECT_EQ(Groups({3, 0, 1, 4, 6}).count(id), 1u) << id;
}

TEST_F(PreMatchTest, BoardChoiceLeavesTheDatabaseGeneratorAlone) {
    const uint16_t fixture = Listed(0, 17, kHome, kAway);
    const uint32_t* words = Data().randomBlock.random;
    const uint32_t before[3] = {words[0], words[1], words[2]};
    MatchSetup first{};
    MatchSetup second{};
    ChooseAdBoardIds(Data(), first, fixture, 42);
    ChooseAdBoardIds(Data(), second, fixture, 42);
    EXPECT_EQ(std::memcmp(first.adBoardIds, second.adBoardIds, sizeof(first.adBoardIds)), 0);  // one seed, one order
    ChooseAdBoardIds(Data(), second, fixture);  // seeded from the system's entropy
    EXPECT_EQ(Data().randomBlock.random[0], before[0]);
    EXPECT_EQ(Data().randomBlock.random[1], before[1]);
    EXPECT_EQ(Data().randomBlock.random[2], before[2]);
}

TEST(ShuffleIdsTest, PermutesUniformlyAndAppends) {
    std::vector<std::array<uint32_t, 3>> orders;
    std::set<std::array<uint32_t, 3>> distinct;
    uint32_t firstIsOne = 0;
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        std::array<uint32_t, 3> ids = {1, 2, 3};
        ShuffleIds(ids, seed);
        std::array<uint32_t, 3> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::array<uint32_t, 3>{1, 2, 3}));
        distinct.insert(ids);
        firstIsOne += ids[0] == 1 ? 1 : 0;
    }
    EXPECT_EQ(distinct.size(), 6u);
    EXPECT_GT(firstIsOne, 850u);  // about a third
    EXPECT_LT(firstIsOne, 1150u);
    std::vector<uint32_t> none;
    ShuffleIds(none);
    std::array<uint32_t, 1> one = {7};
    ShuffleIds(one);
    EXPECT_EQ(one[0], 7u);

    IdVector destination = {9};
    const uint32_t source[] = {4, 5, 6};
    AppendIds(source, destination);
    EXPECT_EQ(std::vector<uint32_t>(destination.begin(), destination.end()), (std::vector<uint32_t>{9, 4, 5, 6}));
}

}  // namespace
}  // namespace tmpdb::testing
