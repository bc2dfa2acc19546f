// The arrangements that run the draw objects: the continental cup draw of 3 and 5 (pots, leagues and countries
// apart, halves) and the seeded ties of 4 and 6 (runners-up against winners of other groups and leagues).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "gamedb/ops/DrawObjects.h"
#include "gamedb/ops/EntrantSelection.h"
#include "gamedb/ops/tests/DrawFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kLeagues[] = {17, 18, 20};

class DrawArrangementsTest : public DrawFixture {
protected:
    // Leagues 17, 18 and 20 of eight clubs (ids 100-107, 200-207, 300-307), in use, listed for their regions
    // (7, 9, 8); eight guests 400-407 of countries 236, 236, 210, 210, 228, 228, 230, 230. The club ranking and
    // the strengths go league by league, the guests last, so that the pots are the leagues and the guests.
    void Clubs() {
        const uint32_t regions[] = {7, 9, 8};
        int32_t rank = 1;
        for (uint32_t l = 0; l < 3; ++l) {
            CompetitionRecord& league = Build().AddCompetition(kLeagues[l], 9 + l, 1);
            league.inUse = 1;
            std::vector<uint16_t> ids;
            for (uint16_t i = 0; i < 8; ++i) {
                const uint16_t id = static_cast<uint16_t>(100 * (l + 1) + i);
                Build().AddRatedTeam(Club(id), 204, 0, static_cast<uint32_t>(91 - rank));
                Build().AddTeamRanking(Club(id), rank++);
                league.teams.keys[i] = Club(id);
                ids.push_back(id);
            }
            league.teams.count = 8;
            CompetitionEntryIndex& index = Data().entryIndex;
            index.counts[regions[l]] = 8;
            std::copy(ids.begin(), ids.end(), index.entries[regions[l]]);
        }
        const uint32_t guestCountries[] = {236, 236, 210, 210, 228, 228, 230, 230};
        for (uint16_t i = 0; i < 8; ++i) {
            Build().AddRatedTeam(Club(static_cast<uint16_t>(400 + i)), guestCountries[i], 0,
                                 static_cast<uint32_t>(91 - rank));
            Build().AddTeamRanking(Club(static_cast<uint16_t>(400 + i)), rank++);
        }
    }
    TeamKeyVector AllClubs() const {
        TeamKeyVector all;
        for (uint16_t base : {100, 200, 300, 400}) {
            const TeamKeyVector part = Range(base, 8);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    static uint32_t CountryOrLeague(const TeamKey& key) {
        const uint32_t guestCountries[] = {236, 236, 210, 210, 228, 228, 230, 230};
        return key.second >= 400 ? guestCountries[key.second - 400] : key.second / 100;
    }
};

// ---- the continental cup draw ----

TEST_F(DrawArrangementsTest, EachGroupTakesOneClubPerLeagueAndAGuestCountriesSplitOverTheHalves) {
    Clubs();
    Build().AddCompetition(3, 2, 2).groupCount = 8;
    for (const int32_t mode : {kLeagueMode, kCupMode}) {
        SetGameMode(mode);
        for (int draw = 0; draw < 8; ++draw) {
            TeamKeyVector list = AllClubs();
            std::reverse(list.begin(), list.end());
            ASSERT_TRUE(ArrangeContinentalCupDraw(Data(), 3, list));
            DrawShape shape;
            shape.count = 32;
            shape.groupSize = 4;
            shape.potOf = [](const TeamKey& key) { return key.second / 100 - 1; };
            shape.keyOf = CountryOrLeague;
            ExpectShape(Data(), list, shape);
            std::map<uint32_t, std::set<bool>> halves;
            for (size_t i = 0; i < 32; ++i) {
                if (list[i].second >= 400) halves[CountryOrLeague(list[i])].insert(i < 16);
            }
            for (const auto& [country, seen] : halves)
                EXPECT_EQ(seen.size(), 2u) << "country " << country << " mode " << mode;
        }
    }
}

TEST_F(DrawArrangementsTest, ACupDrawThatCannotBeMadeLeavesTheListAsItWas) {
    const TeamKeyVector original = AllClubs();
    const struct {
        const char* what;
        uint8_t groupCount;
        size_t entrants;
        bool present;
    } kCases[] = {
        {"GroupCount 7: three groups a half, four clubs find no slot", 7, 28, true},
        {"GroupCount 0", 0, 32, true},
        {"GroupCount 1: no group in either half", 1, 4, true},
        {"an inactive competition", 8, 32, false},
        {"more clubs than slots", 8, 32 + 4, true},
    };
    for (const auto& c : kCases) {
        Data().Reset();
        Clubs();
        if (c.present) Build().AddCompetition(5, 3, 2).groupCount = c.groupCount;
        TeamKeyVector list(original.begin(), original.begin() + std::min<size_t>(c.entrants, 32));
        for (size_t extra = 32; extra < c.entrants; ++extra) list.push_back(Club(static_cast<uint16_t>(extra)));
        const TeamKeyVector kept = list;
        ASSERT_TRUE(ArrangeContinentalCupDraw(Data(), 5, list));
        EXPECT_EQ(list, kept) << c.what;
    }
}

// ---- the seeded ties ----

class SeededTiesTest : public DrawArrangementsTest {
protected:
    // Competition 3's eight groups: group g won by club w[g], second r[g], third 999.
    void Groups(const uint16_t (&winners)[8], const uint16_t (&runnersUp)[8]) {
        Build().AddCompetition(3, 2, 2).groupCount = 8;
        for (uint8_t g = 0; g < 8; ++g) {
            const uint16_t id = static_cast<uint16_t>(300 + g);
            CompetitionRecord& group = Build().AddCompetition(id, 2, 1, 3);
            group.groupIndex = g;
            group.teams.keys[0] = Club(winners[g]);
            group.teams.keys[1] = Club(runnersUp[g]);
            group.teams.keys[2] = Club(999);
            group.teams.count = 3;
            Build().AddStandingsRow(id, Club(winners[g]), 1);
            Build().AddStandingsRow(id, Club(runnersUp[g]), 2);
            Build().AddStandingsRow(id, Club(999), 3);
        }
        Build().AddCompetition(4, 2, 3);
    }
    uint8_t GroupOf(const TeamKey& key) {
        for (uint8_t g = 0; g < 8; ++g) {
            const CompetitionRecord* group = Data().FindCompetition(static_cast<uint16_t>(300 + g));
            for (uint32_t i = 0; i < group->teams.count; ++i) {
                if (group->teams.keys[i] == key) return g;
            }
        }
        return 255;
    }
};

TEST_F(SeededTiesTest, RunnersUpMeetWinnersOfOtherGroupsAndLeagues) {
    Clubs();
    // Winners and runners-up of the same league in several groups: league clashes as well as group clashes.
    const uint16_t winners[8] = {100, 101, 200, 201, 300, 301, 400, 402};
    const uint16_t runnersUp[8] = {102, 202, 103, 302, 203, 104, 303, 404};
    Groups(winners, runnersUp);
    for (const int32_t mode : {kLeagueMode, kCupMode}) {
        SetGameMode(mode);
        for (int draw = 0; draw < 6; ++draw) {
            TeamKeyVector list;
            for (int g = 0; g < 8; ++g) list.push_back(Club(winners[g]));
            for (int g = 0; g < 8; ++g) list.push_back(Club(runnersUp[g]));
            ASSERT_TRUE(ArrangeSeededTies(Data(), 4, list));
            ASSERT_EQ(list.size(), 16u);
            std::set<uint16_t> seen;
            for (size_t t = 0; t < 8; ++t) {
                const TeamKey seed = list[2 * t], opponent = list[2 * t + 1];
                EXPECT_TRUE(std::count(runnersUp, runnersUp + 8, seed.second)) << "a runner-up is seeded";
                EXPECT_TRUE(std::count(winners, winners + 8, opponent.second));
                EXPECT_NE(GroupOf(seed), GroupOf(opponent)) << "tie " << t;
                EXPECT_NE(CountryOrLeague(seed), CountryOrLeague(opponent)) << "tie " << t << " mode " << mode;
                seen.insert(seed.second);
                seen.insert(opponent.second);
            }
            EXPECT_EQ(seen.size(), 16u);
        }
    }
}

TEST_F(SeededTiesTest, OutsidersFillBothPoolsAndAClubBelowSecondLeavesTheListAlone) {
    Clubs();
    const uint16_t winners[8] = {100, 101, 102, 103, 104, 105, 106, 107};
    const uint16_t runnersUp[8] = {200, 201, 202, 203, 204, 205, 206, 207};
    Groups(winners, runnersUp);
    // Eight outsiders (clubs of league 20) between the group teams: the first four in list order are seeded.
    TeamKeyVector list;
    for (int g = 0; g < 8; ++g) {
        list.push_back(Club(static_cast<uint16_t>(300 + g)));
        list.push_back(Club(winners[g]));
        list.push_back(Club(runnersUp[g]));
    }
    ASSERT_TRUE(ArrangeSeededTies(Data(), 4, list));
    ASSERT_EQ(list.size(), 24u);
    std::set<uint16_t> seeds;
    for (size_t t = 0; t < 12; ++t) seeds.insert(list[2 * t].second);
    for (const uint16_t outsider : {300, 301, 302, 303}) EXPECT_TRUE(seeds.count(outsider)) << outsider;
    for (const uint16_t outsider : {304, 305, 306, 307}) EXPECT_FALSE(seeds.count(outsider)) << outsider;
    // A third-placed club is left out of the draw: the pools differ and the list keeps its order.
    TeamKeyVector third = {Club(100), Club(201), Club(999), Club(101)};
    const TeamKeyVector kept = third;
    ASSERT_TRUE(ArrangeSeededTies(Data(), 4, third));
    EXPECT_EQ(third, kept);
    // Competition 6 is not in use: its draw holds no team, and the list is not emptied.
    TeamKeyVector inactive = {Club(100), Club(200)};
    ASSERT_TRUE(ArrangeSeededTies(Data(), 6, inactive));
    EXPECT_EQ(inactive, (TeamKeyVector{Club(100), Club(200)}));
    TeamKeyVector empty;
    ASSERT_TRUE(ArrangeSeededTies(Data(), 4, empty));
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace tmpdb::testing
