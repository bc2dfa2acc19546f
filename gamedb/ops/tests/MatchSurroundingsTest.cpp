// The match environment record and its helpers: side types, weight codes, crowd kind, climates, shares, songs,
// chants, the atmosphere by stadium and rivalry, and the tournament-region values.
#include <gtest/gtest.h>

#include <cstdint>

#include "gamedb/ops/MatchSurroundings.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "sys/services/Language.h"
#include "sys/services/Region.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kKind3Mode = 3;
constexpr int32_t kKind6Mode = 16;
constexpr int32_t kOnlineMode = 40;  // kind 17
constexpr int32_t kPlayerCareerMode = 15;

class MatchSurroundingsTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        Build().AddCompetition(17, 9, 1);
        AddCountry(204, 0, 5);
        AddCountry(208, 1, 0);
        AddCountry(215, 5, 0);
        AddCountry(230, 2, 0);
    }
    // Countries must be added in id order.
    void AddCountry(uint32_t id, uint32_t climate, uint32_t crowd) {
        CountryEntry& entry = Data().countries[Data().countryCount++];
        entry.word = id | (climate << 9) | (crowd << 22);
    }
    void AddStadium(uint16_t id, uint32_t capacity, uint32_t country) {
        StadiumEntry& stadium = Data().stadiums[Data().stadiumCount++];
        stadium.id = id;
        stadium.SetEntryField(8, capacity);
        stadium.SetEntryField(5, country);
    }
    TeamRecord& Team(TeamKey key, uint32_t country = 204, uint32_t type = 0) {
        TeamRecord* team = Data().FindTeam(key.ToWord());
        if (team == nullptr) team = Build().AddTeam(key, country, type);
        return *team;
    }
    MatchEnvironment SetUpFor(TeamKey home, TeamKey away, int32_t stadium, int32_t region, uint16_t fixture,
                              int32_t sideType = 0) {
        MatchSetup setup{};
        SetUpMatchEnvironment(Data(), setup, home.ToWord(), away.ToWord(), stadium, 1, 0, region, fixture, sideType);
        return setup.environment;
    }
};

TEST_F(MatchSurroundingsTest, RecordTakesItsArgumentsAndTheProgramsSettings) {
    Team(Club(3001));
    Team(Club(3002));
    MatchSetup setup{};
    setup.environment.Spare = 9;
    SetUpMatchEnvironment(Data(), setup, Club(3001).ToWord(), Club(3002).ToWord(), 0, 1, 1, 9, kNoId16, 0);
    const MatchEnvironment& environment = setup.environment;
    EXPECT_EQ(environment.StadiumId, 29);  // 0 is stored as 29
    EXPECT_EQ(environment.ConditionA, 1);
    EXPECT_EQ(environment.ConditionB, 1);
    EXPECT_EQ(environment.Spare, 0);
    EXPECT_EQ(environment.Spare2, 0);
    EXPECT_EQ(static_cast<uint32_t>(environment.HomeTeamKey), Club(3001).ToWord());
    EXPECT_EQ(environment.Region, 9);
    EXPECT_EQ(environment.Language, sys::GetTextLanguage());
    EXPECT_EQ(environment.RegionCode, sys::GetRegionCode());
    EXPECT_EQ(environment.RegionalTitle, sys::IsRegionalTitleRegion() ? 1 : 0);
    EXPECT_EQ(environment.Online, 0);
    SetGameMode(kOnlineMode);
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 5, 9, kNoId16).Online, 1);
}

TEST_F(MatchSurroundingsTest, HomeSideTypeByMode) {
    Team(Club(3001));
    Team(Club(501), 204, 1);  // a national team
    Build().AddCompetition(300, 2, 2, 3);
    const uint16_t league = Listed(0, 17, Club(3001), Club(3002));
    const uint16_t group = Listed(0, 300, Club(3001), Club(3002));
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 5, 9, league).HomeSideType, 1);
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 5, 9, group).HomeSideType, 2);  // a neutral venue
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 5, 9, kNoId16).HomeSideType, 2);
    SetGameMode(kKind6Mode);
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 5, 9, group).HomeSideType, 1);  // a club
    EXPECT_EQ(SetUpFor(Club(501), Club(3002), 5, 9, league).HomeSideType, 2);
    EXPECT_EQ(SetUpFor(kInvalidTeamKey, Club(3002), 5, 9, league).HomeSideType, 2);
    SetGameMode(kKind3Mode);
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 5, 9, league, 7).HomeSideType, 7);
}

TEST_F(MatchSurroundingsTest, WeightCodesInTheCareerModes) {
    const uint16_t fixture = Listed(0, 17, Club(3001), Club(3002));
    const struct {
        int32_t mode;
        uint32_t weight;
        uint16_t fixture;
        int32_t a, b;
    } cases[] = {
        {kClubCareerMode, 0, fixture, 1, 1},     {kClubCareerMode, 1, fixture, 1, 1},
        {kClubCareerMode, 2, fixture, 2, 2},     {kPlayerCareerMode, 3, fixture, 3, 2},
        {kPlayerCareerMode, 5, fixture, 3, 2},   {kClubCareerMode, 2, kNoId16, 3, 2},
        {kLeagueMode, 2, fixture, 3, 2},
    };
    for (const auto& c : cases) {
        SetGameMode(c.mode);
        Data().GetFixture(fixture)->matchWeight = c.weight;
        const MatchEnvironment environment = SetUpFor(Club(3001), Club(3002), 5, 9, c.fixture);
        EXPECT_EQ(environment.WeightCodeA, c.a) << c.mode << " " << c.weight;
        EXPECT_EQ(environment.WeightCodeB, c.b);
    }
}

TEST_F(MatchSurroundingsTest, CrowdAndClimates) {
    AddStadium(5, 40000, 31);
    AddStadium(8, 40000, 204);
    AddStadium(9, 40000, 208);
    Team(Club(3001), 208);
    Team(Club(3002), 215);
    Team(Club(3003), 230);
    Team(Club(3004), 204);
    // Stadium country 31: 2 in any mode; in the league kinds by the region; elsewhere by the country's crowd.
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 5, 9, kNoId16).CrowdKind, 2);
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 8, 22, kNoId16).CrowdKind, 1);
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 8, 9, kNoId16).CrowdKind, 0);
    SetGameMode(kTournamentMode);
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 8, 9, kNoId16).CrowdKind, 1);   // country 204's crowd value 5
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 9, 22, kNoId16).CrowdKind, 0);
    EXPECT_EQ(SetUpFor(Club(3001), Club(3002), 77, 9, kNoId16).CrowdKind, 1);  // unknown stadium: country 204

    const MatchEnvironment one = SetUpFor(Club(3001), Club(3002), 8, 9, kNoId16);
    EXPECT_EQ(one.HomeClimate, 1);  // climate 1
    EXPECT_EQ(one.AwayClimate, 2);  // climate 5
    const MatchEnvironment two = SetUpFor(Club(3003), Club(3004), 8, 9, kNoId16);
    EXPECT_EQ(two.HomeClimate, 0);  // climate 2
    EXPECT_EQ(two.AwayClimate, 3);  // climate 0
    EXPECT_EQ(SetUpFor(kInvalidTeamKey, Club(3004), 8, 9, kNoId16).HomeClimate, 0);
}

TEST_F(MatchSurroundingsTest, SharesOfHalfTheCapacity) {
    AddStadium(5, 40000, 204);
    AddStadium(6, 0, 204);
    AddStadium(7, 2, 204);
    const uint16_t fixture = Listed(0, 17, Club(3001), Club(3002));
    FixtureRecord& record = *Data().GetFixture(fixture);
    const struct {
        int32_t mode;
        int32_t stadium;
        uint32_t home, away;
        uint16_t fixture;
        int32_t homeShare, awayShare;
    } cases[] = {
        {kLeagueMode, 5, 30000, 0, fixture, 100, 1},      // 150 kept at 100; 0 raised to 1
        {kClubCareerMode, 5, 10000, 4999, fixture, 50, 25},
        {kClubCareerMode, 5, 10100, 10099, fixture, 51, 50},  // rounded
        {kLeagueMode, 6, 10000, 10000, fixture, 100, 100},  // no capacity
        {kTournamentMode, 5, 10000, 10000, fixture, 100, 100},
        {kLeagueMode, 5, 10000, 10000, kNoId16, 100, 100},
        {kLeagueMode, 7, 4000000000u, 3, fixture, 100, 100},  // far beyond the capacity: no overflow
        {kLeagueMode, 77, 4000, 0, fixture, 10, 1},          // an unknown stadium holds 80,000
    };
    for (const auto& c : cases) {
        SetGameMode(c.mode);
        record.spectators[0] = c.home;
        record.spectators[1] = c.away;
        const MatchEnvironment environment = SetUpFor(Club(3001), Club(3002), c.stadium, 9, c.fixture);
        EXPECT_EQ(environment.HomeShare, c.homeShare) << c.mode << " " << c.home;
        EXPECT_EQ(environment.AwayShare, c.awayShare) << c.mode << " " << c.away;
    }
}

TEST_F(MatchSurroundingsTest, SongAndChantCodes) {
    Team(Club(114)).SetAltCountryId(19);
    Team(Club(2465)).SetAltCountryId(404);
    Team(Club(3001)).SetAltCountryId(20);
    EXPECT_EQ(GetTeamSongCode(Data(), Club(114).ToWord()), 14u);
    EXPECT_EQ(GetTeamSongCode(Data(), Club(2465).ToWord()), 7u);
    EXPECT_EQ(GetTeamSongCode(Data(), Club(3001).ToWord()), 0u);
    EXPECT_EQ(GetTeamSongCode(Data(), kInvalidTeamKeyWord), 0u);
    EXPECT_EQ(GetTeamSongCode(Data(), Club(999).ToWord()), 0u);  // no such team

    const MatchEnvironment environment = SetUpFor(Club(114), Club(2465), 5, 9, kNoId16);
    EXPECT_EQ(environment.HomeSongCode, 14);
    EXPECT_EQ(environment.AwaySongCode, 7);
    EXPECT_EQ(environment.HomeChantCode, 10);
    EXPECT_EQ(SetUpFor(Club(2465), Club(114), 5, 9, kNoId16).HomeChantCode, 3);
    EXPECT_EQ(SetUpFor(Club(0x2000 | 2255), Club(114), 5, 9, kNoId16).HomeChantCode, 5);  // flag bits cleared
    EXPECT_EQ(SetUpFor(Club(3001), Club(114), 5, 9, kNoId16).HomeChantCode, 0);
}

TEST_F(MatchSurroundingsTest, AtmosphereByStadiumAndRivalry) {
    Build().AddCompetition(2, 2, 3);    // a knockout competition of Region 2
    Build().AddCompetition(200, 2, 2);  // a group stage of Region 2
    Build().AddCompetition(41, 41, 1);
    Build().AddCompetition(53, 53, 3);
    const struct {
        uint16_t competition;
        uint32_t stage;
        int32_t region;
        int32_t stadium;
        uint16_t home, away;
        int32_t expected;
    } cases[] = {
        {17, 0, 0, 1, 119, 120, 0},    {17, 0, 0, 1, 119, 121, 1},    {17, 0, 99, 1, 119, 120, 5},
        {17, 0, 0, 1, 119, 130, 5},    {2, 48, 2, 1, 119, 130, 0},    // the plain test: a semi-final
        {2, 49, 2, 8, 200, 201, 3},    {2, 49, 2, 8, 191, 201, 5},    {2, 47, 2, 8, 191, 192, 0},
        {2, 47, 2, 13, 10, 11, 2},     {17, 0, 41, 20, 10, 11, 2},    {17, 3, 41, 20, 10, 11, 5},
        {200, 3, 2, 26, 1349, 1350, 0}, {17, 0, 99, 26, 1349, 1350, 5}, {200, 3, 2, 26, 1350, 1349, 1},
        {17, 0, 41, 26, 1350, 10, 1},  {17, 3, 41, 26, 1350, 10, 5},
        {2, 42, 2, 26, 1349, 1350, 5}, {2, 42, 2, 26, 1350, 1349, 5},  // a plain round (N2 only) is no big stage
        {17, 0, 99, 22, 120, 119, 5},   {17, 0, 0, 22, 120, 333, 0},   {2, 47, 2, 22, 120, 10, 0},
        {53, 49, 53, 32, 10, 11, 3},   {53, 48, 53, 32, 10, 11, 5},   {17, 0, 0, 30, 121, 119, 1},
        {17, 0, 0, 99, 119, 120, 5},
    };
    for (const auto& c : cases) {
        const uint16_t fixture = Listed(0, c.competition, Club(c.home), Club(c.away), false, c.stage, kFixtureFirstLeg);
        EXPECT_EQ(SetUpFor(Club(c.home), Club(c.away), c.stadium, c.region, fixture).AtmosphereCode, c.expected)
            << "stadium " << c.stadium << " " << c.home << "-" << c.away << " region " << c.region << " round "
            << c.stage;
    }
}

TEST_F(MatchSurroundingsTest, HostAtmosphereAndRegionValuesByHomeMatchesSoFar) {
    SetGameMode(kTournamentMode);
    Build().AddCompetition(34, 31, 2);
    Build().AddCompetition(64, 64, 3);
    Team(Club(501), 204, 1);
    Build().SetUserTeam(Club(501), 0);
    Build().SetCalendar(20, 100);
    const uint16_t today = Listed(20, 34, Club(501), Club(502));
    Build().SetCurrentMatch(today);
    int32_t values[5] = {-9, -9, -9, -9, -9};
    const int32_t rows[7][5] = {{0, 4, 8, 17, 22}, {1, 5, 9, 13, 18}, {2, 6, 10, 14, 19}, {3, 7, 11, 15, 20},
                                {4, 8, 12, 16, 21}, {3, 5, 7, 9, 11},  {0, 2, 6, 10, 17}};
    const int32_t hosts[] = {0, 5, 1, 4, 5, 5, 5, 5};
    for (uint32_t played = 0; played <= 7; ++played) {
        if (played > 0) Listed(played, 34, Club(501), Club(503), true);
        Build().Mode().tournamentOption = 0;
        EXPECT_EQ(GetHostMatchAtmosphere(Data()), 5);
        Build().Mode().tournamentOption = 1;
        EXPECT_EQ(GetHostMatchAtmosphere(Data()), hosts[played]) << played;
        ASSERT_TRUE(GetRegionMatchValues(Data(), Club(501).ToWord(), 5, values));
        const uint32_t row = played < 7 ? played : 0;
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(values[i], rows[row][i]) << played << " " << i;
    }
    // Away matches do not count, and a count of 3 values writes 3.
    Listed(9, 34, Club(504), Club(501), true);
    int32_t three[5] = {-9, -9, -9, -9, -9};
    ASSERT_TRUE(GetRegionMatchValues(Data(), Club(501).ToWord(), 3, three));
    EXPECT_EQ(three[2], 8);
    EXPECT_EQ(three[3], -9);
    // The host's atmosphere replaces the stadium's in the tournament.
    EXPECT_EQ(SetUpFor(Club(501), Club(502), 32, 31, today).AtmosphereCode, 5);

    // Regions 61, 62 and 64 use fixed rows; others write nothing.
    for (const auto& [region, row] : {std::pair{61, 4}, std::pair{62, 5}, std::pair{64, 6}}) {
        Build().AddCompetition(static_cast<uint16_t>(900 + region), region, 3);
        Data().currentFixture.competitionId = static_cast<uint16_t>(900 + region);
        ASSERT_TRUE(GetRegionMatchValues(Data(), Club(501).ToWord(), 5, values));
        EXPECT_EQ(values[4], rows[row][4]);
        EXPECT_FALSE(IsOrdinaryRegionMatch(Data(), -1));
        EXPECT_FALSE(IsOrdinaryRegionMatch(Data(), region));
    }
    Data().currentFixture.competitionId = 962;
    EXPECT_EQ(GetHostMatchAtmosphere(Data()), 0);
    Data().currentFixture.competitionId = 17;
    int32_t untouched[5] = {-9, -9, -9, -9, -9};
    EXPECT_FALSE(GetRegionMatchValues(Data(), Club(501).ToWord(), 5, untouched));
    EXPECT_EQ(untouched[0], -9);
    EXPECT_EQ(GetHostMatchAtmosphere(Data()), 5);
    EXPECT_TRUE(IsOrdinaryRegionMatch(Data(), -1));
    EXPECT_TRUE(IsOrdinaryRegionMatch(Data(), 5));
    EXPECT_FALSE(IsOrdinaryRegionMatch(Data(), 31));
    Build().Mode().tournamentOption = 0;
    EXPECT_FALSE(IsOrdinaryRegionMatch(Data(), -1));
    // Not the home side: no host atmosphere.
    Build().Mode().tournamentOption = 1;
    Data().currentFixture.competitionId = 962;
    std::swap(Data().currentFixture.homeTeam, Data().currentFixture.awayTeam);
    EXPECT_EQ(GetHostMatchAtmosphere(Data()), 5);
}

TEST_F(MatchSurroundingsTest, MajorMatches) {
    Build().AddCompetition(4, 2, 3, 3);
    Build().AddCompetition(3400, 27, 2, 34);
    Build().AddCompetition(60, 39, 1);
    DerbyEntry& derby = Data().teamPairs[Data().teamPairCount++];
    derby = {3001, 3002, 1u << 9};
    const struct {
        uint16_t competition;
        TeamKey home, away;
        uint32_t stage;
        bool expected;
    } cases[] = {
        {17, Club(3001), Club(3003), 0, false}, {17, Club(3002), Club(3001), 0, true},  // a derby
        {60, Club(3001), Club(3003), 48, true}, {60, Club(3001), Club(3003), 50, true},
        {60, Club(3001), Club(3003), 47, false}, {4, Club(3001), Club(3003), 42, true},  // main competition 3
        {3400, Club(3001), Club(3003), 0, true},  {17, Club(3002), kInvalidTeamKey, 0, false},
        {kNoId16, Club(3001), Club(3002), 0, false},
    };
    for (const auto& c : cases) {
        const uint16_t fixture = Listed(0, c.competition, c.home, c.away, false, c.stage);
        EXPECT_EQ(IsMajorMatch(Data(), fixture), c.expected) << c.competition << " " << c.stage;
    }
    EXPECT_FALSE(IsMajorMatch(Data(), kNoId16));
}

}  // namespace
}  // namespace tmpdb::testing
