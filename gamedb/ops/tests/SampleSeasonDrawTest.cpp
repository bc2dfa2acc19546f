// Whole set-ups over the sample database: a league season of S1 (leagues, cup, continental cup and its knockout
// stage) with an S0 ranking table, and the international tournament of S2 (qualifiers, the world tournament and its
// knockout stage), each list selected, stored and handed to the groups the way the mode logic does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/EntrantSelection.h"
#include "gamedb/ops/TournamentEntrants.h"
#include "gamedb/ops/tests/DrawFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kLeagueFirst[] = {3001, 3019, 3037};  // leagues 17, 18, 20: 18 clubs each
constexpr uint16_t kLeagues[] = {17, 18, 20};
constexpr uint16_t kGuestFirst = 3055;  // eight guests of countries 236, 236, 210, 210, ...

class SampleSeasonDrawTest : public DrawFixture {
protected:
    static void SetUpTestSuite() {
        DrawFixture::SetUpTestSuite();
        sample_ = CreateGameData();
        std::string error;
        imported_ = sample_ != nullptr && ImportSampleDatabase(*sample_, &error);
        if (!imported_) std::fprintf(stderr, "%s\n", error.c_str());
    }
    static void TearDownTestSuite() {
        DestroyGameData(sample_);
        sample_ = nullptr;
        DrawFixture::TearDownTestSuite();
    }
    void SetUp() override {
        DrawFixture::SetUp();
        ASSERT_TRUE(imported_);
        std::memcpy(static_cast<void*>(&Data()), sample_, sizeof(GameData));
        ResetDrawIssueCounts();
    }

    TeamKeyVector Select(uint16_t competition, uint32_t wanted) {
        TeamKeyVector output, fixed, excluded;
        SelectCompetitionEntrants(Data(), EntrantSelection{competition, wanted, output, fixed, excluded});
        return output;
    }
    // Select, store with InUse set, hand to the groups: the mode logic's order.
    TeamKeyVector SetUpCompetition(uint16_t competition, uint32_t wanted, bool groups) {
        const TeamKeyVector list = Select(competition, wanted);
        EXPECT_TRUE(SetCompetitionEntries(Data(), competition, list, 1)) << competition;
        if (groups) RegisterSubCompetitionEntrants(Data(), competition, list, 1);
        return list;
    }
    const TeamRecord& Team(const TeamKey& key) { return *Data().GetTeam(key.ToWord()); }
    // League index 0-2 of an S1 club, 3 for a guest.
    static int LeagueOf(const TeamKey& key) {
        for (int l = 0; l < 3; ++l) {
            if (key.second >= kLeagueFirst[l] && key.second < kLeagueFirst[l] + 18) return l;
        }
        return 3;
    }

    // The league season: direct indices, the club ranking league by league (league 17 first), the guests last.
    TeamKeyVector LeagueSeason() {
        SetGameMode(kLeagueMode);
        Build().UseDirectIndex();
        Build().SetRandomState(13, 13, 4242);
        int32_t rank = 1;
        for (int l = 0; l < 3; ++l) {
            for (uint16_t i = 0; i < 18; ++i)
                Build().AddTeamRanking(Build().KeyOf(static_cast<uint16_t>(kLeagueFirst[l] + i)), rank++);
        }
        for (uint16_t i = 0; i < 8; ++i)
            Build().AddTeamRanking(Build().KeyOf(static_cast<uint16_t>(kGuestFirst + i)), rank++);
        TeamKeyVector season;
        for (const uint16_t league : kLeagues) {
            const TeamKeyVector clubs = SetUpCompetition(league, 18, false);
            season.insert(season.end(), clubs.begin(), clubs.end());
        }
        const TeamKeyVector cup = SetUpCompetition(26, 16, false);
        season.insert(season.end(), cup.begin(), cup.end());
        const TeamKeyVector continental = SetUpCompetition(3, 32, true);
        season.insert(season.end(), continental.begin(), continental.end());
        return season;
    }

    static inline GameData* sample_ = nullptr;
    static inline bool imported_ = false;
};

TEST_F(SampleSeasonDrawTest, ALeagueSeasonDrawsTheContinentalCupByLeagueAndItsLastSixteenByGroup) {
    LeagueSeason();
    for (int l = 0; l < 3; ++l) {
        const CompetitionRecord& league = *Data().GetCompetition(kLeagues[l]);
        ASSERT_EQ(league.teams.count, 18u);
        for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(LeagueOf(league.teams.keys[i]), l) << kLeagues[l];
    }
    EXPECT_EQ(Data().GetCompetition(26)->teams.count, 16u);
    // Competition 3: eight groups of four, one club of each league and a guest; a country's two guests in both
    // halves.
    const CompetitionRecord& cup = *Data().GetCompetition(3);
    const TeamKeyVector list(cup.teams.keys, cup.teams.keys + cup.teams.count);
    DrawShape shape;
    shape.count = 32;
    shape.groupSize = 4;
    shape.potOf = [](const TeamKey& key) { return LeagueOf(key); };
    shape.keyOf = [this](const TeamKey& key) {
        return LeagueOf(key) < 3 ? static_cast<uint32_t>(LeagueOf(key)) : Team(key).GetTeamValue9();
    };
    ExpectShape(Data(), list, shape);
    for (uint16_t g = 0; g < 8; ++g) {
        const CompetitionRecord& group = *Data().GetCompetition(static_cast<uint16_t>(300 + g));
        ASSERT_EQ(group.teams.count, 4u) << "group " << g;
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(group.teams.keys[i], list[4 * g + i]);
    }
    std::map<uint32_t, std::set<bool>> halves;
    for (size_t i = 0; i < 32; ++i) {
        if (LeagueOf(list[i]) == 3) halves[Team(list[i]).GetTeamValue9()].insert(i < 16);
    }
    for (const auto& [country, seen] : halves) EXPECT_EQ(seen.size(), 2u) << country;
    EXPECT_EQ(GetDrawIssueCounts().registrationsRefused.load(), 0u);

    // S0 writes the group tables (each group's entry order), then the mode logic draws competition 4 from the
    // winners and runners-up.
    TeamKeyVector qualifiers;
    for (uint16_t g = 0; g < 8; ++g) {
        const CompetitionRecord& group = *Data().GetCompetition(static_cast<uint16_t>(300 + g));
        for (uint32_t i = 0; i < 4; ++i)
            Build().AddStandingsRow(group.id, group.teams.keys[i], static_cast<int32_t>(i + 1));
        qualifiers.push_back(group.teams.keys[0]);
        qualifiers.push_back(group.teams.keys[1]);
    }
    TeamKeyVector ties = qualifiers;
    ASSERT_TRUE(ArrangeCompetitionEntrants(Data(), 4, ties));
    ASSERT_TRUE(SameTeams(ties, qualifiers));
    ASSERT_NE(ties, qualifiers) << "drawn";
    for (size_t t = 0; t < 8; ++t) {
        const size_t seed =
            static_cast<size_t>(std::find(qualifiers.begin(), qualifiers.end(), ties[2 * t]) - qualifiers.begin());
        const size_t winner =
            static_cast<size_t>(std::find(qualifiers.begin(), qualifiers.end(), ties[2 * t + 1]) - qualifiers.begin());
        EXPECT_EQ(seed % 2, 1u) << "tie " << t << " is seeded by a runner-up";
        EXPECT_EQ(winner % 2, 0u) << "and meets a winner";
        EXPECT_NE(seed / 2, winner / 2) << "of another group";
        EXPECT_NE(LeagueOf(ties[2 * t]) < 3 ? LeagueOf(ties[2 * t]) : -1 - static_cast<int>(t),
                  LeagueOf(ties[2 * t + 1]))
            << "and another league";
    }
}

TEST_F(SampleSeasonDrawTest, TheSameSavedStateGivesTheSameLists) {
    const TeamKeyVector first = LeagueSeason();
    std::memcpy(static_cast<void*>(&Data()), sample_, sizeof(GameData));
    const TeamKeyVector second = LeagueSeason();
    EXPECT_EQ(first, second);
    // The stored draw of competition 3 from channel value 4242 (the order of groups and slots as drawn).
    const std::vector<uint16_t> kGolden3 = {3002, 3025, 3041, 3056, 3007, 3026, 3038, 3061, 3005, 3020, 3037,
                                            3059, 3003, 3022, 3042, 3058, 3006, 3023, 3044, 3055, 3004, 3019,
                                            3040, 3062, 3008, 3021, 3043, 3060, 3001, 3024, 3039, 3057};
    const CompetitionRecord& cup = *Data().GetCompetition(3);
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < cup.teams.count; ++i) ids.push_back(cup.teams.keys[i].second);
    EXPECT_EQ(ids, kGolden3);
}

// ---- the international tournament (S2) ----

class SampleTournamentDrawTest : public SampleSeasonDrawTest {
protected:
    void SetUp() override {
        SampleSeasonDrawTest::SetUp();
        SetGameMode(kTournamentMode);
        // The tournament is set up while the mode data are made.
        Build().SetDirectIndex(kModeDataBuilding);
    }
    // Confederation (qualifier id) of a national team by its region list.
    uint16_t ConfederationOf(const TeamKey& key) {
        const uint16_t byList[] = {36, 40, 37, 38, 39};
        for (uint32_t list = 0; list < 5; ++list) {
            for (uint32_t i = 0; i < Data().entryIndex.counts[list]; ++i) {
                if (Data().entryIndex.entries[list][i] == key.second) return byList[list];
            }
        }
        return 0;
    }
};

TEST_F(SampleTournamentDrawTest, QualifiersThenThirtyTwoByConfederationInFourPotsThenTheKnockoutSeeding) {
    for (const int32_t mode : {kTournamentMode, kTournamentHeroMode}) {
        SetGameMode(mode);
        std::memcpy(static_cast<void*>(&Data()), sample_, sizeof(GameData));
        Build().SetDirectIndex(kModeDataBuilding);
        // The qualifiers, 38 left without entrants.
        const struct {
            uint16_t id;
            uint32_t wanted;
            uint32_t groups;
        } kQualifiers[] = {{36, 16, 4}, {37, 5, 1}, {39, 10, 2}, {40, 10, 2}};
        for (const auto& q : kQualifiers) {
            const TeamKeyVector list = SetUpCompetition(q.id, q.wanted, true);
            ASSERT_EQ(list.size(), q.wanted) << q.id;
            for (const TeamKey& team : list) EXPECT_EQ(ConfederationOf(team), q.id) << q.id;
            for (uint32_t g = 0; g < q.groups; ++g) {
                EXPECT_EQ(Data().GetCompetition(static_cast<uint16_t>(q.id * 100 + g))->teams.count,
                          q.wanted / q.groups);
            }
        }
        const TeamKeyVector of39 =
            TeamKeyVector(Data().GetCompetition(39)->teams.keys, Data().GetCompetition(39)->teams.keys + 10);
        EXPECT_FALSE(std::count_if(of39.begin(), of39.end(), [](const TeamKey& k) { return k.second == kHostTeamId; }));

        const TeamKeyVector entrants = SetUpCompetition(34, 32, true);
        ASSERT_EQ(entrants.size(), 32u) << mode;
        std::map<uint16_t, int> perConfederation;
        for (const TeamKey& team : entrants) ++perConfederation[ConfederationOf(team)];
        EXPECT_EQ(perConfederation, (std::map<uint16_t, int>{{36, 13}, {39, 4}, {40, 5}, {37, 4}, {38, 6}}));
        EXPECT_EQ(
            std::count_if(entrants.begin(), entrants.end(), [](const TeamKey& k) { return k.second == kHostTeamId; }),
            1);
        for (size_t g = 0; g < 8; ++g) {
            std::map<uint16_t, int> count;
            for (size_t s = 0; s < 4; ++s) ++count[ConfederationOf(entrants[4 * g + s])];
            const uint16_t head = ConfederationOf(entrants[4 * g]);
            ASSERT_TRUE(head == 36 || head == 38) << "group " << g;
            EXPECT_EQ(count[head], head == 36 ? 2 : 1) << "group " << g;
            EXPECT_EQ(count[37] + count[39], 1) << "group " << g;
            EXPECT_EQ(Data().GetCompetition(static_cast<uint16_t>(3400 + g))->teams.count, 4u);
        }
        // Competition 35 from 34's group tables (S0): group n's winner and runner-up at n and n + 9 (even n) or
        // n + 7 and n (odd n).
        TeamKeyVector knockout;
        for (uint16_t g = 0; g < 8; ++g) {
            const CompetitionRecord& group = *Data().GetCompetition(static_cast<uint16_t>(3400 + g));
            for (uint32_t i = 0; i < 4; ++i)
                Build().AddStandingsRow(group.id, group.teams.keys[i], static_cast<int32_t>(i + 1));
            knockout.push_back(group.teams.keys[1]);
            knockout.push_back(group.teams.keys[0]);
        }
        ASSERT_TRUE(ArrangeCompetitionEntrants(Data(), 35, knockout));
        for (uint16_t g = 0; g < 8; ++g) {
            const CompetitionRecord& group = *Data().GetCompetition(static_cast<uint16_t>(3400 + g));
            const size_t winnerAt = g % 2 == 0 ? g : g + 7;
            const size_t runnerUpAt = g % 2 == 0 ? g + 9 : g;
            EXPECT_EQ(knockout[winnerAt], group.teams.keys[0]) << "group " << g;
            EXPECT_EQ(knockout[runnerUpAt], group.teams.keys[1]) << "group " << g;
        }
    }
}

TEST_F(SampleTournamentDrawTest, TeamFortyFiveHeadsGroupOneInFortyPerCentOfTheSeededDraws) {
    const TeamKeyVector entrants = Select(34, 32);
    ASSERT_EQ(entrants.size(), 32u);
    ASSERT_TRUE(std::count_if(entrants.begin(), entrants.end(), [](const TeamKey& k) { return k.second == 45; }));
    int headed = 0;
    for (uint32_t draw = 0; draw < 200; ++draw) {
        const uint32_t state = (draw * 997 + 11) % 32768;
        Build().SetRandomState(13, 13, state);
        TeamKeyVector list = entrants;
        ASSERT_TRUE(ArrangeWorldTournamentEntrants(Data(), list));
        const bool fortyFive = list[0].second == 45;
        EXPECT_EQ(fortyFive, ((21 * state + 7) % 32768) % 100 < 40) << "state " << state;
        headed += fortyFive ? 1 : 0;
    }
    EXPECT_GE(headed, 60);
    EXPECT_LE(headed, 100);
}

}  // namespace
}  // namespace tmpdb::testing
