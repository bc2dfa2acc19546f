// Competition pages and team lists: the selection pages per mode and direct-index flag, the teams of a region,
// competition entries, fixed entry positions and the strength sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

using Pages = std::vector<CompetitionPage>;

Pages Codes(std::initializer_list<int32_t> codes) {
    Pages pages;
    for (const int32_t code : codes) pages.push_back({code, 0});
    return pages;
}
Pages Join(std::initializer_list<Pages> parts) {
    Pages joined;
    for (const Pages& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

const Pages kLeagueBlock = {{9, 0},  {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {39, 0}, {21, 0}, {22, 0},
                            {22, 1}, {22, 2}, {23, 0}, {23, 1}, {23, 2}, {40, 0}, {40, 1}, {40, 2}, {41, 0}};

class CompetitionPagesTest : public CompetitionFixture {
protected:
    Pages SelectList(int32_t gameMode, uint32_t flag, uint8_t users, uint16_t seasonIndex = 0, int32_t page = 0,
                     int32_t qualifiers = 0) {
        SetGameMode(gameMode);
        Build().SetDirectIndex(flag).SetCalendar(0, 365, seasonIndex);
        Build().Mode().userTeamCount = users;
        Build().Mode().selectedPageCode = page;
        Build().Mode().tournamentQualifiersOn = qualifiers;
        CompetitionPageList pages = {{77, 7}};  // cleared first
        BuildCompetitionSelectList(Data(), pages);
        return Pages(pages.begin(), pages.end());
    }

    std::vector<TeamKey> TeamsOfRegion(uint32_t region) {
        TeamKeyVector out = {Club(9999)};
        CollectTeamsOfRegion(Data(), out, region);
        return std::vector<TeamKey>(out.begin() + 1, out.end());
    }

    // A team whose sixteen members all have every ability at `ability`, so stronger teams rate higher.
    void AddRatedTeam(uint16_t teamId, uint32_t ability) {
        ASSERT_NE(Build().AddTeam(Club(teamId)), nullptr);
        for (uint32_t n = 0; n < 16; ++n) {
            PlayerRecord player;
            player.Reset();
            const uint32_t id = teamId * 100u + n;
            player.SetKey({0, id});
            player.SetPackedField(kFieldPosition, n == 0 ? 0 : 1 + n % 12);
            for (uint32_t field = 1; field <= 13; ++field) player.SetPackedField(field, 3);
            for (uint32_t field = 14; field <= 35; ++field) player.SetPackedField(field, ability);
            Data().InsertPlayer(player);
            Data().FindTeam(Club(teamId).ToWord())->SetMember(n, {0, id});
        }
        Data().FindTeam(Club(teamId).ToWord())->SetMemberCount(16);
    }
};

TEST_F(CompetitionPagesTest, PagesBeforeTheModeData) {
    EXPECT_EQ(SelectList(8, 0, 1), Codes({37, 27, 33, 34, 35, 36}));
    EXPECT_EQ(SelectList(13, 0, 2), Codes({9, 10, 11, 12, 13, 14, 39, 21, 22, 23, 40, 41}));
    EXPECT_EQ(SelectList(23, 0, 1), Codes({21, 22, 40}));
    EXPECT_EQ(SelectList(29, 0, 1), Codes({41}));
    EXPECT_EQ(SelectList(34, 0, 2, 0, 51), Codes({50, 51}));
    EXPECT_TRUE(SelectList(14, 0, 1).empty());
}

TEST_F(CompetitionPagesTest, PagesWithTheModeData) {
    const Pages careerTail = Codes({15, 16, 17, 18, 19, 20, 42, 24, 49, 56, 43, 44});
    struct Case {
        int32_t gameMode;
        uint32_t flag;
        uint8_t users;
        uint16_t seasonIndex;
        int32_t page;
        int32_t qualifiers;
        Pages pages;
    };
    const Case cases[] = {
        {9, 1, 1, 0, 0, 0, Codes({27})},
        {10, 2, 1, 0, 0, 5, Codes({27, 28, 32, 29, 30, 31, 59, 61, 60, 62, 63})},
        {13, 1, 2, 0, 0, 0, kLeagueBlock},  // exactly 18 pages, three each for 22, 23 and 40
        {13, 2, 0, 0, 0, 0, kLeagueBlock},  // "one user" means exactly one
        {13, 2, 1, 0, 0, 0,
         Join({Codes({2, 3, 4, 5, 8}), kLeagueBlock, Codes({1, 15, 16, 17, 18, 19, 20, 42, 24, 49, 56, 43, 44})})},
        {14, 2, 1, 0, 0, 0, Join({Codes({2, 3, 4, 5, 8, 1}), kLeagueBlock, Codes({38}), careerTail, Codes({27})})},
        {15, 2, 1, 1, 0, 0, Join({Codes({2, 3, 4, 5, 8, 1}), kLeagueBlock, careerTail})},
        {15, 2, 1, 2, 0, 0, Join({Codes({2, 3, 4, 5, 8, 1}), kLeagueBlock, careerTail, Codes({33, 35, 36, 34})})},
        {14, 1, 1, 3, 0, 0,
         Join({Codes({2, 3, 4, 5, 8, 1}), kLeagueBlock, Codes({38}), careerTail, Codes({28, 29, 30, 31, 32})})},
        {23, 2, 1, 0, 0, 0, Codes({5, 6, 7, 21, 22, 3000, 3001, 40, 5100, 5101, 24, 49, 43})},
        {25, 2, 1, 0, 0, 0,
         Codes({5, 6, 7, 21, 22, 3000, 3001, 40, 5100, 5101, 24, 43, 1, 27, 28, 29, 30, 31, 32, 33, 35, 36, 34})},
        {29, 2, 1, 0, 0, 0, Codes({8, 41, 44})},
        {31, 2, 1, 0, 0, 0, Codes({8, 41, 44, 1, 28, 29, 30, 31, 32, 27, 33, 35, 36, 34})},
        {34, 2, 1, 0, 0, 0, Codes({8, 50, 51, 53, 65, 54, 1})},
        {34, 2, 2, 0, 51, 0, Codes({51})},
        {35, 2, 1, 1, 0, 0, Codes({8, 50, 51, 53, 65, 54, 1})},  // the second season: no phase page
        {36, 2, 2, 0, 0, 0, Codes({8, 50, 51, 53, 65, 54, 1, 27})},
        {37, 2, 1, 0, 0, 0, {}},
        {8, 2, 1, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectList(c.gameMode, c.flag, c.users, c.seasonIndex, c.page, c.qualifiers), c.pages)
            << "mode " << c.gameMode << " flag " << c.flag << " users " << int(c.users) << " season " << c.seasonIndex;
    }
}

TEST_F(CompetitionPagesTest, TeamsOfARegionFromTheRegionList) {
    Build().SetRegionList(7, {0x1003, 5, 6});
    Build().AddTeam(TeamKey{4, 5});
    EXPECT_EQ(TeamsOfRegion(7), (std::vector<TeamKey>{{0, 0x1003}, {0, 5}, {0, 6}}));
    EXPECT_TRUE(TeamsOfRegion(60).empty());  // the index has no list 60
    Build().SetDirectIndex(kModeDataBuilding);
    EXPECT_EQ(TeamsOfRegion(7), (std::vector<TeamKey>{kInvalidTeamKey, {4, 5}, kInvalidTeamKey}));

    TeamKeyVector variants;
    CollectRegionTeams(Data(), variants, 7, 2);
    EXPECT_EQ(variants, (TeamKeyVector{{0, 0x1003}, {0, 3}, {0, 5}, {0, 5}, {0, 6}, {0, 6}}));
    variants.clear();
    CollectRegionTeams(Data(), variants, 7, 1);
    EXPECT_EQ(variants, (TeamKeyVector{{0, 3}, {0, 5}, {0, 6}}));
    variants.clear();
    CollectRegionTeams(Data(), variants, 7, 3);
    EXPECT_TRUE(variants.empty());
}

TEST_F(CompetitionPagesTest, TeamsOfARegionOnceTheModeDataAreInUse) {
    Build().SetDirectIndex(kModeDataInUse);
    Build().AddTeam(Club(1))->SetRegion(7);
    Build().AddTeam(Club(2))->SetRegion(8);
    Build().AddTeam(Club(3))->SetRegion(7);
    SetGameMode(13);
    EXPECT_EQ(TeamsOfRegion(7), (std::vector<TeamKey>{Club(1), Club(3)}));
    EXPECT_EQ(TeamsOfRegion(60), (std::vector<TeamKey>{Club(1), Club(2), Club(3)}));
    SetGameMode(11);
    EXPECT_EQ(TeamsOfRegion(9), (std::vector<TeamKey>{Club(1), Club(2), Club(3)}));
    SetGameMode(16);
    EXPECT_TRUE(TeamsOfRegion(7).empty());

    // Game mode 8: the entries of the selected page's competition (when active).
    SetGameMode(8);
    Build().AddCompetition(47, 27, 1);
    Build().AddCompetition(48, 27, 1);
    Build().SetEntries(47, {Club(2), kInvalidTeamKey}).SetEntries(48, {Club(3)});
    Build().Mode().selectedPageCode = 37;
    EXPECT_EQ(TeamsOfRegion(0), (std::vector<TeamKey>{Club(2), kInvalidTeamKey}));
    Build().Mode().tournamentVariant = 3;
    EXPECT_EQ(TeamsOfRegion(0), (std::vector<TeamKey>{Club(3)}));
    Build().Mode().selectedPageCode = 27;  // competition 34 is absent
    EXPECT_TRUE(TeamsOfRegion(0).empty());
}

TEST_F(CompetitionPagesTest, TournamentTeamsOfARegion) {
    Build().SetDirectIndex(kModeDataInUse);
    SetGameMode(9);
    // With the mode data in use a key's first half is its record index.
    const std::vector<std::pair<TeamKey, uint32_t>> teams = {
        {{0, 501}, 0}, {{1, 502}, 0}, {{2, 503}, 3}, {{3, 1141}, 2}, {{4, 504}, 2}, {{5, 505}, 3}};
    for (const auto& [key, region] : teams) Build().AddTeam(key, 0, 1)->SetRegion(region);
    const auto team = [&](size_t i) { return teams[i].first; };
    Build().AddTeam(TeamKey{6, 506})->SetRegion(0);  // a club, never listed
    Build().AddCompetition(34, 27, 2);
    Build().SetEntries(34, {team(5), team(0), kInvalidTeamKey, team(2)});
    EXPECT_EQ(TeamsOfRegion(3), (std::vector<TeamKey>{team(5), team(2)}));
    EXPECT_EQ(TeamsOfRegion(0), (std::vector<TeamKey>{team(0)}));

    // With qualifiers: the national teams of the region that play one (or the host, or the tournament's first).
    Build().Mode().tournamentQualifiersOn = 1;
    Build().AddCompetition(36, 28, 2);
    Build().SetEntries(36, {team(1)});
    EXPECT_EQ(TeamsOfRegion(0), (std::vector<TeamKey>{team(1)}));
    EXPECT_EQ(TeamsOfRegion(2), (std::vector<TeamKey>{team(3)}));
    EXPECT_EQ(TeamsOfRegion(3), (std::vector<TeamKey>{team(5)}));  // 503 is in no qualifier
    EXPECT_EQ(TeamsOfRegion(60), (std::vector<TeamKey>{team(0), team(1), team(2), team(3), team(4), team(5)}));
}

TEST_F(CompetitionPagesTest, CompetitionEntriesOfActiveCompetitions) {
    Build().AddCompetition(17, 9, 1);
    Build().SetEntries(17, {Club(1), kInvalidTeamKey, Club(2)});
    TeamKeyVector out = {Club(7)};
    CollectCompetitionEntries(Data(), out, 17);
    EXPECT_EQ(out, (TeamKeyVector{Club(7)}));  // a league not in use
    Build().SetInUse(17, 1);
    CollectCompetitionEntries(Data(), out, 17);
    EXPECT_EQ(out, (TeamKeyVector{Club(7), Club(1), kInvalidTeamKey, Club(2)}));
    Build().Competition(17).teams.count = 900;  // a damaged count reads 48 keys
    out.clear();
    CollectCompetitionEntries(Data(), out, 17);
    EXPECT_EQ(out.size(), 48u);
}

TEST_F(CompetitionPagesTest, FixedEntryPositions) {
    Build().AddEntryPosition(300, 2, Club(22)).AddEntryPosition(300, 1, Club(21)).AddEntryPosition(300, 2, Club(99));
    Build().AddEntryPosition(200, 1, Club(11)).AddEntryPosition(301, 1, Club(31));
    TeamKey teams[4];
    GetFixedEntryTeams(Data(), 300, teams, 4);
    EXPECT_EQ(teams[0], Club(21));
    EXPECT_EQ(teams[1], Club(22));  // the first row of a position wins
    EXPECT_EQ(teams[2], kInvalidTeamKey);
    EXPECT_EQ(teams[3], kInvalidTeamKey);
    GetFixedEntryTeams(Data(), 250, teams, 2);
    EXPECT_EQ(teams[0], kInvalidTeamKey);
    EXPECT_EQ(teams[1], kInvalidTeamKey);

    EXPECT_EQ(FindEntryPositionRow(Data(), 0, 5, 300), 1u);
    EXPECT_EQ(FindEntryPositionRow(Data(), 0, 5, 301), 4u);
    EXPECT_EQ(FindEntryPositionRow(Data(), 0, 5, 400), 5u);
    EXPECT_EQ(FindEntryPositionRow(Data(), 2, 5, 200), 2u);
    EXPECT_EQ(FindEntryPositionRow(Data(), 0, 700, 400), 5u);  // bounded by the rows in use
}

TEST_F(CompetitionPagesTest, StrengthSortsOrderLikeRatingAtEveryComparison) {
    const std::vector<std::pair<uint16_t, uint32_t>> abilities = {{1, 60}, {2, 80}, {3, 70}, {4, 80}, {5, 50}};
    for (const auto& [id, ability] : abilities) AddRatedTeam(id, ability);
    // The sort as described: rate both teams at every comparison.
    const auto reference = [&](std::vector<TeamKey> keys, bool descending) {
        for (size_t i = 0; i < keys.size(); ++i) {
            for (size_t j = i + 1; j < keys.size(); ++j) {
                const uint8_t a = RateTeam(Data(), keys[i].ToWord(), kTeamStrengthOverall, kRoundHalfUp);
                const uint8_t b = RateTeam(Data(), keys[j].ToWord(), kTeamStrengthOverall, kRoundHalfUp);
                if (descending ? a < b : a > b) std::swap(keys[i], keys[j]);
            }
        }
        return keys;
    };
    const std::vector<TeamKey> list = {Club(1), Club(2), Club(3), Club(4), Club(5), Club(2), kInvalidTeamKey};
    std::vector<TeamKey> descending = list;
    EXPECT_EQ(SortTeamsByStrengthDesc(Data(), descending), list.size());
    EXPECT_EQ(descending, reference(list, true));
    EXPECT_EQ(descending.front(), Club(2));
    EXPECT_EQ(std::count(descending.begin(), descending.end(), Club(2)), 2);  // both copies kept
    std::vector<TeamKey> ascending = list;
    EXPECT_EQ(SortTeamsByStrengthAsc(Data(), ascending), list.size());
    EXPECT_EQ(ascending, reference(list, false));
    EXPECT_EQ(ascending.front(), Club(5));
    // Equal strengths never change places: 2 and 4 rate alike.
    std::vector<TeamKey> equal = {Club(4), Club(2)};
    SortTeamsByStrengthDesc(Data(), equal);
    EXPECT_EQ(equal, (std::vector<TeamKey>{Club(4), Club(2)}));
    std::vector<TeamKey> single = {Club(5)};
    EXPECT_EQ(SortTeamsByStrengthDesc(Data(), single), 1u);

    TeamKeyVector copy = {Club(9)};
    CopyTeamsByStrength(Data(), copy, list);
    EXPECT_EQ(std::vector<TeamKey>(copy.begin(), copy.end()), reference(list, true));
    CopyTeamsByStrength(Data(), copy, copy);  // from its own storage
    EXPECT_EQ(std::vector<TeamKey>(copy.begin(), copy.end()), reference(list, true));
    TeamKeyVector appended = {Club(9)};
    AppendKeyList(appended, list);
    EXPECT_EQ(appended.size(), list.size() + 1);
    EXPECT_EQ(appended.back(), kInvalidTeamKey);
}

TEST_F(CompetitionPagesTest, ExtraLeagueRegionsNeedTheAdditionalContent) {
    IdVector regions = {7};
    AppendExtraLeagueRegions(regions);
    EXPECT_EQ(regions, (IdVector{7}));  // no additional content ships here
}

}  // namespace
}  // namespace tmpdb::testing
