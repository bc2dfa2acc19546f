// Team entry, round and country queries: league countries and country quotas, candidate zones, last rounds and
// group ranks, the competition tests, third place, series stages, a team's regions and group places.
#include <gtest/gtest.h>

#include <vector>

#include "gamedb/ops/TeamEntry.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kSinglePlayerCareerMode = 15;  // kind 13
constexpr int32_t kCupMode = 8;                  // kind 8

class TeamEntryTest : public CompetitionFixture {
protected:
    // A league (active: in use) holding the clubs.
    void AddLeague(uint16_t id, std::initializer_list<TeamKey> clubs) {
        Build().AddCompetition(id, 9, 1);
        Build().SetEntries(id, clubs).SetInUse(id, 1);
    }
    std::vector<EntrantCountry> Taken(std::initializer_list<uint16_t> countries) {
        std::vector<EntrantCountry> taken;
        for (const uint16_t country : countries) taken.push_back({kInvalidTeamKey, country});
        return taken;
    }
};

TEST_F(TeamEntryTest, LeagueCountryOfAClub) {
    Build().AddTeam(Club(1), 300);
    Build().AddTeam(Club(2), 301);
    Build().AddTeam(Club(3), 302);
    Build().AddTeam(Club(4), 303);
    Build().AddTeam(Club(5), 304);
    AddLeague(61, {Club(1)});
    AddLeague(50, {Club(2)});
    AddLeague(17, {Club(3), Club(1)});  // 17 comes first in league order
    Build().AddCompetition(18, 10, 1);
    Build().SetEntries(18, {Club(4)});  // not in use: not active
    const struct {
        uint16_t team;
        uint16_t country;
    } cases[] = {{1, 204}, {2, 65534}, {3, 204}, {4, 303}, {5, 304}};
    for (const int32_t mode : {kLeagueMode, kClubCareerMode, kSinglePlayerCareerMode}) {
        SetGameMode(mode);
        for (const auto& c : cases) EXPECT_EQ(GetTeamLeagueCountry(Data(), Club(c.team).ToWord()), c.country) << c.team;
    }
    // League 61 has no country: its clubs keep their own.
    Build().SetEntries(17, {Club(3)});
    EXPECT_EQ(GetTeamLeagueCountry(Data(), Club(1).ToWord()), 300);
    // Outside the league kinds the leagues' entrants are not chosen yet; without an environment, none.
    SetGameMode(kCupMode);
    EXPECT_EQ(GetTeamLeagueCountry(Data(), Club(3).ToWord()), 302);
    SetGameMode(kNoMode);
    EXPECT_EQ(GetTeamLeagueCountry(Data(), Club(3).ToWord()), kNoCountry);
}

TEST_F(TeamEntryTest, CountryQuotasBySlotKind) {
    Build().AddTeam(Club(1), 204);
    Build().AddTeam(Club(2), 487);  // a country no table lists
    Build().AddTeam(Club(3), 146);
    struct Case {
        int32_t gameMode;
        uint32_t slotKind;
        uint16_t team;
        uint16_t extra;
        std::initializer_list<uint16_t> taken;
        bool free;
    };
    const Case cases[] = {
        // Slot kind 0 allows 204 four teams in the cup modes, one fewer elsewhere, one more as the extra country.
        {kLeagueMode, 0, 1, 0, {204, 204}, true},
        {kLeagueMode, 0, 1, 0, {204, 204, 204}, false},
        {kLeagueMode, 0, 1, 204, {204, 204, 204}, true},
        {kLeagueMode, 0, 1, 204, {204, 204, 204, 204}, false},
        {kCupMode, 0, 1, 0, {204, 204, 204}, true},
        {kCupMode, 0, 1, 204, {204, 204, 204, 204}, false},  // at most 4 in kinds 0 and 1
        {kLeagueMode, 0, 2, 0, {}, true},                     // quota 1 lowered to 0: an empty list passes
        {kLeagueMode, 0, 2, 0, {5}, false},                   // and any record refuses
        {kCupMode, 0, 2, 0, {5}, true},
        {kCupMode, 0, 2, 0, {487}, false},
        {kLeagueMode, 1, 1, 204, {204}, true},
        {kLeagueMode, 1, 1, 204, {204, 204}, false},
        // Slot kind 5: 0 for an unlisted country refuses as soon as the list holds any record.
        {kLeagueMode, 5, 2, 0, {}, true},
        {kLeagueMode, 5, 2, 0, {146}, false},
        {kLeagueMode, 5, 3, 0, {146, 146, 146, 146, 146, 146, 146}, true},
        {kLeagueMode, 5, 3, 0, {146, 146, 146, 146, 146, 146, 146, 146}, false},
        // No cap above kind 1: 2 + 1.
        {kLeagueMode, 3, 2, 487, {487, 487}, true},
        {kLeagueMode, 3, 2, 487, {487, 487, 487}, false},
        {kLeagueMode, 6, 3, 0, {}, true},
        {kLeagueMode, 6, 3, 0, {1}, false},
        {kLeagueMode, 8, 1, 0, {}, false},
    };
    for (const Case& c : cases) {
        SetGameMode(c.gameMode);
        const std::vector<EntrantCountry> taken = Taken(c.taken);
        EXPECT_EQ(IsCountrySlotFree(Data(), c.slotKind, Club(c.team).ToWord(), taken, c.extra), c.free)
            << "mode " << c.gameMode << " kind " << c.slotKind << " team " << c.team << " taken " << taken.size();
    }
}

TEST_F(TeamEntryTest, CandidateZonesAndThePseudoCountry) {
    Build().AddTeam(Club(1), 13);
    Build().AddTeam(Club(2), 31);
    Build().AddTeam(Club(3), 240);
    Build().AddTeam(Club(4), 100);
    Build().AddTeam(Club(5), 100);
    AddLeague(52, {Club(4)});  // plays for the pseudo-country 65532
    Build().AddTeam(Club(6), 16);
    const std::vector<TeamKey> teams = {Club(1), kInvalidTeamKey, Club(2), Club(3), Club(4), Club(5)};
    const auto zone = [&](int32_t z) {
        TeamKeyVector out = {Club(99)};  // appended to
        EXPECT_TRUE(SplitCandidatesByZone(Data(), out, teams, z));
        return std::vector<TeamKey>(out.begin() + 1, out.end());
    };
    SetGameMode(kLeagueMode);
    EXPECT_EQ(zone(0), (std::vector<TeamKey>{Club(1)}));
    EXPECT_EQ(zone(1), (std::vector<TeamKey>{Club(2), Club(4)}));
    EXPECT_EQ(zone(2), (std::vector<TeamKey>{Club(3)}));
    EXPECT_TRUE(zone(3).empty());
    // A career user from a zone-0 country takes the pseudo-country into zone 0.
    SetGameMode(kClubCareerMode);
    Build().SetUserTeam(Club(6), 0);
    EXPECT_EQ(zone(0), (std::vector<TeamKey>{Club(1), Club(4)}));
    EXPECT_EQ(zone(1), (std::vector<TeamKey>{Club(2)}));
    Build().SetUserTeam(Club(6), 255).SetUserTeam(Club(2), 0);
    EXPECT_EQ(zone(1), (std::vector<TeamKey>{Club(2), Club(4)}));
    // The February modes leave it out.
    SetGameMode(kFebruaryCareerMode);
    Build().SetUserTeam(Club(2), 255).SetUserTeam(Club(6), 0);
    EXPECT_EQ(zone(0), (std::vector<TeamKey>{Club(1)}));
    EXPECT_EQ(zone(1), (std::vector<TeamKey>{Club(2)}));
}

TEST_F(TeamEntryTest, LastRoundAndGroupRank) {
    Build().AddCompetition(4, 2, 3);
    const uint32_t r47 = Build().AddRound(4, 47);
    const uint32_t r48 = Build().AddRound(4, 48);
    const uint32_t r49 = Build().AddRound(4, 49);
    Build().AddTie(4, r47, Club(1), Club(2));
    Build().AddTie(4, r47, Club(3), Club(4));
    Build().AddTie(4, r48, Club(5), Club(1));
    Build().AddTie(4, r49, Club(5), kInvalidTeamKey);
    EXPECT_EQ(GetTeamLastRoundCode(Data(), 4, Club(1).ToWord()), 48u);
    EXPECT_EQ(GetTeamLastRoundCode(Data(), 4, Club(4).ToWord()), 47u);
    EXPECT_EQ(GetTeamLastRoundCode(Data(), 4, Club(5).ToWord()), 49u);
    EXPECT_EQ(GetTeamLastRoundCode(Data(), 4, Club(9).ToWord()), 51u);
    EXPECT_EQ(GetTeamLastRoundCode(Data(), 4, kInvalidTeamKeyWord), 51u);
    Build().AddCompetition(5, 2, 3);
    EXPECT_EQ(GetTeamLastRoundCode(Data(), 5, Club(1).ToWord()), 51u);  // no rounds

    Build().AddCompetition(300, 2, 1, 3);
    Build().AddStandingsRow(300, Club(7), 1).AddStandingsRow(300, Club(8), 2).AddStandingsRow(300, Club(1), 3);
    EXPECT_EQ(GetTeamGroupRank(Data(), 300, Club(1).ToWord()), 3);
    EXPECT_EQ(GetTeamGroupRank(Data(), 300, Club(9).ToWord()), -1);
    Build().Competition(300).decisionRule = 2;
    EXPECT_EQ(GetTeamGroupRank(Data(), 300, Club(1).ToWord()), -1);  // not Kind 1
    // A group without its own table: another group's rows never answer for it.
    Build().AddCompetition(301, 2, 1, 3);
    EXPECT_EQ(GetTeamGroupRank(Data(), 301, Club(8).ToWord()), -1);
    EXPECT_EQ(GetTeamGroupRank(Data(), 302, Club(8).ToWord()), -1);  // not present
}

TEST_F(TeamEntryTest, CompetitionTestsOfTheCardAndProgressRules) {
    // id, Region, Kind, AltId, in use, team type
    struct Record {
        uint16_t id;
        uint32_t kind;
        uint16_t altId;
        uint8_t inUse;
        int32_t teamType;
    };
    const Record records[] = {
        {3, 2, kNoId16, 0, 0},   {300, 1, 3, 0, 0},         {17, 1, kNoId16, 1, 0}, {18, 1, kNoId16, 0, 0},
        {30, 5, kNoId16, 1, 0},  {3000, 1, 30, 1, 0},       {56, 4, kNoId16, 0, 1}, {64, 4, kNoId16, 0, 0},
        {9, 2, kNoId16, 0, 0},   {36, 2, kNoId16, 0, 1},    {4, 3, kNoId16, 0, 0},  {400, 4, 4, 0, 1},
        {401, 3, 4, 0, 0},
    };
    for (const Record& r : records) {
        Build().AddCompetition(r.id, 2, r.kind, r.altId).teamType = r.teamType;
        Build().SetInUse(r.id, r.inUse);
    }
    struct Case {
        uint16_t id;
        bool table;
        bool mainOrLeague;
        bool keeps;
    };
    const Case cases[] = {
        {3, false, true, true},        {300, true, false, false},  {17, true, true, true},
        {18, false, false, false},     // a league not in use is not active
        {30, true, true, true},        {3000, true, true, true},   {56, false, false, true},
        {64, false, false, false},     {9, true, true, true},      {36, false, true, true},
        {4, false, true, true},        {400, false, false, false},  // a Kind-4 stage is no main competition
        {401, false, false, false},    {77, false, false, false},   // not present
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTableCompetition(Data(), c.id), c.table) << c.id;
        EXPECT_EQ(IsMainOrLeagueStage(Data(), c.id), c.mainOrLeague) << c.id;
        EXPECT_EQ(KeepsCompetitionRecords(Data(), c.id), c.keeps) << c.id;
    }
    // Competition 36 is a table competition in the international tournament modes only.
    SetGameMode(kTournamentMode);
    EXPECT_TRUE(IsTableCompetition(Data(), 36));
    SetGameMode(kNoMode);
    EXPECT_FALSE(IsTableCompetition(Data(), 17));
}

TEST_F(TeamEntryTest, ThirdPlaceTeamIsTheWinnerOfRound50) {
    CompetitionRecord& cup = Build().AddCompetition(35, 27, 3);
    const uint32_t final = Build().AddRound(35, 49);
    const uint32_t third = Build().AddRound(35, 50);
    FixtureSpec fields;
    fields.competitionId = 35;
    fields.home = Club(1);
    fields.away = Club(2);
    fields.stageKind = 50;
    fields.played = true;
    fields.homeGoals = {0, 1, 0, 0, 0};
    fields.awayGoals = {2, 0, 0, 0, 0};
    const uint16_t match = Build().AddFixture(fields);
    Build().AddTie(35, final, Club(3), Club(4));
    Build().AddTie(35, third, Club(1), Club(2), match);
    EXPECT_EQ(GetThirdPlaceTeam(Data(), 35), kInvalidTeamKeyWord);  // no match for third place
    cup.thirdPlaceMatch = 1;
    EXPECT_EQ(GetThirdPlaceTeam(Data(), 35), Club(2).ToWord());
    cup.decisionRule = 2;
    EXPECT_EQ(GetThirdPlaceTeam(Data(), 35), kInvalidTeamKeyWord);  // not a knockout cup
}

TEST_F(TeamEntryTest, SeriesStageOfATeamIsTheLastHoldingIt) {
    // Region 2 stored final, groups, qualifiers; chained qualifiers -> groups -> final.
    Build().AddCompetition(5, 2, 3);
    Build().AddCompetition(6, 2, 2);
    Build().AddCompetition(7, 2, 3);
    Build().LinkStages(7, kNoId16, 6).LinkStages(6, 7, 5).LinkStages(5, 6, kNoId16);
    Build().SetEntries(7, {Club(1), Club(2)}).SetEntries(6, {Club(1)}).SetEntries(5, {Club(2)});
    EXPECT_EQ(FindSeriesCompetitionOfTeam(Data(), 2, Club(1).ToWord()), 6);
    EXPECT_EQ(FindSeriesCompetitionOfTeam(Data(), 2, Club(2).ToWord()), 5);
    EXPECT_EQ(FindSeriesCompetitionOfTeam(Data(), 2, Club(3).ToWord()), kNoId16);
    EXPECT_EQ(FindSeriesCompetitionOfTeam(Data(), 3, Club(1).ToWord()), kNoId16);
}

TEST_F(TeamEntryTest, RegionsATeamPlaysIn) {
    TeamRecord& nation = *Build().AddTeam(Club(1), 204, 1);
    Build().AddCompetition(34, 27, 2);
    Build().AddCompetition(36, 28, 2);
    nation.SetSeasonCompetition(0, 99);  // not present: skipped
    nation.SetSeasonCompetition(1, 34);
    RegionList regions = {-5};
    CollectRegionsOfTeam(Data(), regions, Club(1).ToWord(), true);
    EXPECT_EQ(regions, (RegionList{-5, 27}));
    nation.SetSeasonCompetition(0, kNoId16);  // the first free slot ends the list
    regions.clear();
    CollectRegionsOfTeam(Data(), regions, Club(1).ToWord(), true);
    EXPECT_TRUE(regions.empty());

    // Clubs: every competition holding it, once per Region, without single-match competitions, leagues and 49.
    Build().AddCompetition(17, 9, 1);
    Build().AddCompetition(1700, 9, 1, 17);
    Build().AddCompetition(3, 2, 2);
    Build().AddCompetition(300, 2, 1, 3);
    Build().AddCompetition(26, 18, 3);
    Build().AddCompetition(49, 26, 3);
    Build().AddCompetition(64, 40, 4);
    for (const uint16_t id : {17, 1700, 3, 300, 26, 49, 64}) Build().SetEntries(id, {Club(2)});
    CollectRegionsOfTeam(Data(), regions, Club(2).ToWord(), false);
    EXPECT_EQ(regions, (RegionList{2, 18}));
}

TEST_F(TeamEntryTest, GroupPlacesAndGroupQualifiers) {
    Build().AddCompetition(8, 30, 2);
    Build().AddCompetition(9, 30, 2);
    Build().AddCompetition(800, 30, 1, 8);
    Build().AddCompetition(801, 30, 1, 8);
    Build().AddCompetition(900, 30, 1, 9);
    for (uint16_t place = 1; place <= 4; ++place) {
        Build().AddEntryPosition(800, place, Club(static_cast<uint16_t>(10 + place)));
        Build().AddEntryPosition(900, place, Club(static_cast<uint16_t>(30 + place)));
    }
    Build().AddEntryPosition(801, 2, Club(22));
    TeamKeyVector out = {Club(1)};
    CollectGroupPlaceTeams(Data(), out, false);
    EXPECT_EQ(out, (TeamKeyVector{Club(11), Club(12), kInvalidTeamKey, Club(22), Club(31), Club(32), Club(33), Club(34)}));
    CollectGroupPlaceTeams(Data(), out, true);
    EXPECT_TRUE(out.empty());

    const std::vector<uint16_t> groups = {900, 801, 800, 777};
    CollectGroupQualifiers(Data(), out, groups, 8, 3);
    EXPECT_EQ(out, (TeamKeyVector{kInvalidTeamKey, Club(22), kInvalidTeamKey, Club(11), Club(12), Club(13)}));
    CollectGroupQualifiers(Data(), out, groups, 8, 51);
    EXPECT_TRUE(out.empty());
    CollectGroupQualifiers(Data(), out, groups, 8, 50);
    EXPECT_EQ(out.size(), 100u);
}

}  // namespace
}  // namespace tmpdb::testing
