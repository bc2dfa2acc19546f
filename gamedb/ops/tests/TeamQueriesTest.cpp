// Team, user-team and mode queries: the first user's team and players, season totals, league format and region
// classes, keys by id, the current match's user team and the fixed tables of the running mode.
#include <gtest/gtest.h>

#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kSinglePlayerCareerMode = 15;  // kind 13

class TeamQueriesTest : public CompetitionFixture {
protected:
    // A player record with that id (key {0, id}) in the work database.
    PlayerRecord& AddPlayer(uint32_t id) {
        PlayerRecord record;
        record.Reset();
        record.SetKey({0, id});
        record.SetTeamKey(0, kInvalidTeamKeyWord);  // as the import leaves a player without teams
        record.SetTeamKey(1, kInvalidTeamKeyWord);
        Data().InsertPlayer(record);
        return *Data().FindPlayer(0, id);
    }
    // A club with players of those ids as members.
    TeamRecord& AddClub(uint16_t teamId, std::initializer_list<uint32_t> playerIds, uint32_t teamType = 0) {
        TeamRecord& team = *Build().AddTeam(Club(teamId), 0, teamType);
        uint32_t n = 0;
        for (const uint32_t id : playerIds) {
            AddPlayer(id);
            team.SetMember(n++, {0, id});
        }
        team.SetMemberCount(n);
        return *Data().FindTeam(Club(teamId).ToWord());
    }
};

TEST_F(TeamQueriesTest, FirstUserMatchTeamPicksTheSideOfUserZero) {
    struct Case {
        uint32_t homeSlot;
        uint32_t awaySlot;
        bool away;
    };
    const Case cases[] = {
        {0, 255, false}, {255, 0, true}, {255, 255, true}, {1, 255, false}, {1, 0, true}, {0, 0, false}, {2, 1, false},
    };
    Build().AddTeam(Club(10));
    Build().AddTeam(Club(11));
    for (const Case& c : cases) {
        Build().SetUserTeam(Club(10), c.homeSlot).SetUserTeam(Club(11), c.awaySlot);
        Data().currentFixture.homeTeam = Club(10);
        Data().currentFixture.awayTeam = Club(11);
        uint32_t team = 0;
        GetFirstUserMatchTeam(Data(), team);
        EXPECT_EQ(team, (c.away ? Club(11) : Club(10)).ToWord()) << c.homeSlot << " v " << c.awaySlot;
    }
    // A missing side: the first user's team, whichever side it plays.
    Build().AddTeam(Club(12));
    Build().SetUserTeam(Club(10), 3).SetUserTeam(Club(11), 5).SetUserTeam(Club(12), 0);
    Data().currentFixture.awayTeam = kInvalidTeamKey;
    uint32_t team = 0;
    GetFirstUserMatchTeam(Data(), team);
    EXPECT_EQ(team, Club(12).ToWord());
}

TEST_F(TeamQueriesTest, LeagueFormatByRegionOrByRegionList) {
    // With the mode data in use a key's first half is its record index.
    const TeamKey keys[] = {{0, 700}, {1, 701}, {2, 702}, {3, 703}};
    const uint32_t regions[] = {54, 22, 60, 49};
    for (uint32_t i = 0; i < 4; ++i) Build().AddTeam(keys[i])->SetRegion(regions[i]);
    Build().SetDirectIndex(kModeDataInUse);
    EXPECT_EQ(GetTeamLeagueFormat(Data(), keys[0].ToWord()), 4u);
    EXPECT_EQ(GetTeamLeagueFormat(Data(), keys[1].ToWord()), 5u);
    EXPECT_EQ(GetTeamLeagueFormat(Data(), keys[2].ToWord()), 5u);
    EXPECT_EQ(GetTeamLeagueFormat(Data(), keys[3].ToWord()), 2u);
    EXPECT_EQ(GetTeamLeagueFormat(Data(), kInvalidTeamKeyWord), 5u);
    // Before the mode data: the first table row whose region list holds the id (rows in table order, not by code).
    Build().SetDirectIndex(kModeDataNone);
    Build().SetRegionList(52, {900}).SetRegionList(49, {900}).SetRegionList(41, {901}).SetRegionList(30, {902});
    EXPECT_EQ(GetTeamLeagueFormat(Data(), Club(900).ToWord()), 1u);  // 52 comes before 49
    EXPECT_EQ(GetTeamLeagueFormat(Data(), Club(901).ToWord()), 3u);
    EXPECT_EQ(GetTeamLeagueFormat(Data(), Club(902).ToWord()), 5u);  // list 30 has no row
}

TEST_F(TeamQueriesTest, RegionClassesAndTheCareerLeaguesRegion) {
    const struct {
        uint32_t region;
        uint32_t regionClass;
    } cases[] = {{0, 2}, {12, 2}, {16, 2}, {48, 2}, {1, 3}, {54, 3}, {2, 5}, {15, 5}, {52, 5}, {4, 1}, {49, 1}, {5, 7},
                 {40, 7}};
    for (const auto& c : cases) {
        Build().AddTeam(Club(800))->SetRegion(c.region);
        EXPECT_EQ(GetTeamRegionClass(Data(), Club(800).ToWord()), c.regionClass) << c.region;
    }
    // Region 22 reads the region of the career league's first entrant.
    Build().AddTeam(Club(801))->SetRegion(22);
    Build().AddTeam(Club(802))->SetRegion(4);
    Build().AddCompetition(17, 9, 1);
    Build().SetEntries(17, {Club(802), Club(800)});
    Build().Mode().careerLeagueId = 17;
    EXPECT_EQ(GetTeamRegionClass(Data(), Club(801).ToWord()), 1u);
}

TEST_F(TeamQueriesTest, HeroSeasonHistorySumsAndWeightedScore) {
    PlayerBlock::CareerHistoryEntry* history = Data().playerBlock.careerHistory;
    EXPECT_EQ(SumHeroSeasonHistory(Data(), 5, 0), 0u);  // no counting entries
    EXPECT_EQ(SumHeroSeasonHistory(Data(), 5, 1), 0u);
    // Seasons {A, B, score, C}: {10, 3, 6, 7} and {20, 5, 9, 1}.
    history[0] = {Club(1), 10u | (3u << 12) | (6u << 24), 7, {}};
    history[1] = {Club(2), 20u | (5u << 12) | (9u << 24), 1, {}};
    const struct {
        uint32_t value;
        uint8_t lastOnly;
        uint32_t sum;
    } cases[] = {{0, 0, 8}, {1, 0, 8}, {4, 0, 30}, {5, 0, (60 + 180) / 30}, {5, 1, 9}, {0, 1, 5}, {2, 0, 0}, {3, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(SumHeroSeasonHistory(Data(), c.value, c.lastOnly), c.sum) << c.value;
    // A season with no count A and a zero score keeps the weighted score at 0 (no division by zero).
    history[0] = {Club(1), 0, 0, {}};
    history[1] = {kInvalidTeamKey, 0, 0, {}};
    EXPECT_EQ(SumHeroSeasonHistory(Data(), 5, 0), 0u);
}

TEST_F(TeamQueriesTest, IdNumbersAndKeysById) {
    EXPECT_EQ(GetPlayerIdNumber({0, 0x30041234u}, false), 0x00001234u);
    EXPECT_EQ(GetPlayerIdNumber({0, 0x30041234u}, true), 0x00041234u);
    EXPECT_EQ(GetPlayerIdNumber(kInvalidPlayerKey, true), 0x7FFFu);
    EXPECT_EQ(GetTeamIdOfKey(TeamKey{3, 0x2123}.ToWord()), 0x123u);
    EXPECT_EQ(GetTeamIdOfKey(kInvalidTeamKeyWord), 0x7FFFu);

    AddClub(20, {2001, 2002});
    AddClub(21, {2101}, 1);
    Build().AddTeam(Club(22), 215, 1);
    Build().AddTeam(Club(23), 215, 1);
    Build().AddTeam(Club(24), 215, 0);
    EXPECT_EQ(FindNationalTeamOfCountry(Data(), 215), Club(22).ToWord());
    EXPECT_EQ(FindNationalTeamOfCountry(Data(), 216), kInvalidTeamKeyWord);
    EXPECT_EQ(FindTeamKeyById(Data(), 21), Club(21).ToWord());
    EXPECT_EQ(FindTeamKeyById(Data(), 99), kInvalidTeamKeyWord);
    EXPECT_EQ(FindPlayerKeyById(Data(), 2101), (PlayerKey{0, 2101}));
    EXPECT_EQ(FindPlayerKeyById(Data(), 2999), kInvalidPlayerKey);
    EXPECT_TRUE(IsListedSpecialPlayer({5, 0x10000000u | 16405}));
    EXPECT_FALSE(IsListedSpecialPlayer({0, 16406}));
    EXPECT_FALSE(IsListedSpecialPlayer(kInvalidPlayerKey));
}

TEST_F(TeamQueriesTest, RelinkClubMembersSetsTheClubOfEveryClubMember) {
    AddClub(30, {3001, 3002});
    AddClub(31, {3101}, 1);  // a national team: its members keep their club
    TeamRecord& club = *Data().FindTeam(Club(30).ToWord());
    club.SetMember(2, {0, 3999});  // no record: skipped
    club.SetMember(3, kInvalidPlayerKey);
    club.SetMemberCount(4);
    for (const uint32_t id : {3001u, 3002u, 3101u}) Data().FindPlayer(0, id)->SetTeamKey(0, Club(77).ToWord());
    RelinkClubMembers(Data());
    EXPECT_EQ(Data().FindPlayer(0, 3001)->GetTeamKey(0), Club(30).ToWord());
    EXPECT_EQ(Data().FindPlayer(0, 3002)->GetTeamKey(0), Club(30).ToWord());
    EXPECT_EQ(Data().FindPlayer(0, 3101)->GetTeamKey(0), Club(77).ToWord());
}

TEST_F(TeamQueriesTest, UserTeamMembersAndUserSlotPlayers) {
    AddClub(40, {4001, 4002});
    AddClub(41, {4101});
    Build().SetUserTeam(Club(40), 0);
    EXPECT_TRUE(IsPlayerInUserTeam(Data(), {0, 4002}));
    EXPECT_TRUE(IsPlayerInUserTeam(Data(), {0x10000, 4002}));  // only the low 16 bits of the index count
    EXPECT_FALSE(IsPlayerInUserTeam(Data(), {0, 4101}));
    PlayerBlock::UserSlotEntry* slots = Data().playerBlock.userSlotEntries;
    slots[0] = {2, {0, 4101}, {}};
    slots[1] = {1, {0, 4001}, {}};
    Build().Mode().careerHeroKey = {0, 4101};
    struct Case {
        int32_t gameMode;
        uint32_t slot;
        bool own;
    };
    const Case cases[] = {
        {kClubCareerMode, 1, true},   {kClubCareerMode, 2, false},          {kClubCareerMode, 3, false},  // none: entry 0
        {kClubCareerMode, 9, false},  {kSinglePlayerCareerMode, 2, true},   {kSinglePlayerCareerMode, 1, false},
        {kSinglePlayerCareerMode, 7, true},  // above 3: entry 0
        {kLeagueMode, 1, false},
    };
    for (const Case& c : cases) {
        SetGameMode(c.gameMode);
        EXPECT_EQ(IsUserSlotPlayerOwn(Data(), c.slot), c.own) << c.gameMode << " slot " << c.slot;
    }
}

TEST_F(TeamQueriesTest, SeasonTeamsSecondTeamsAndHeroActivity) {
    AddClub(50, {5001, 5002});
    Build().SetUserTeam(Club(50), 0);
    TeamKey* season = Data().playerBlock.seasonTeamSlots;
    EXPECT_FALSE(IsSeasonTeamAOther(Data()));  // invalid after reset
    season[0] = Club(50);
    season[1] = Club(51);
    EXPECT_FALSE(IsSeasonTeamAOther(Data()));
    EXPECT_TRUE(IsSeasonTeamBOther(Data()));

    SetGameMode(kClubCareerMode);
    EXPECT_FALSE(HasUserPlayerWithSecondTeam(Data()));
    Data().FindPlayer(0, 5002)->SetTeamKey(1, Club(600).ToWord());
    EXPECT_TRUE(HasUserPlayerWithSecondTeam(Data()));
    EXPECT_FALSE(HasHeroTransferActivity(Data()));  // only the single-player career

    SetGameMode(kSinglePlayerCareerMode);
    Build().Mode().careerHeroKey = {0, 5001};
    EXPECT_FALSE(HasUserPlayerWithSecondTeam(Data()));
    EXPECT_FALSE(HasHeroTransferActivity(Data()));
    PlayerRecord& hero = *Data().FindPlayer(0, 5001);
    SetListingState(hero, 4);
    EXPECT_TRUE(HasHeroTransferActivity(Data()));
    SetListingState(hero, 2);
    hero.bits396 = 1u << 30;
    EXPECT_TRUE(HasHeroTransferActivity(Data()));
    hero.bits396 = 0;
    TableGroup::Entry36& offer = Data().tableGroup.entries36[35];
    offer.b = 4;
    EXPECT_FALSE(HasHeroTransferActivity(Data()));  // no team
    offer.id = static_cast<int32_t>(Club(60).ToWord());
    EXPECT_TRUE(HasHeroTransferActivity(Data()));
    offer.b = 3;
    EXPECT_FALSE(HasHeroTransferActivity(Data()));
}

TEST_F(TeamQueriesTest, TeamSeasonRecordCountsDecidedStagesOfRegisteredCompetitions) {
    // Knockout cup 3 (decided) with two stage records, the split-season league 30 and a league stage 31.
    Build().AddCompetition(3, 2, 3);
    Build().AddCompetition(300, 2, 1, 3);
    Build().AddCompetition(301, 2, 1, 3);
    Build().AddCompetition(9, 26, 2);
    Build().AddCompetition(900, 26, 1, 9);  // stages of 9 are never counted
    Build().AddCompetition(30, 22, 5);
    Build().AddCompetition(3000, 22, 1, 30);  // the split season's first half: region 22's whole season is 30
    Build().AddCompetition(31, 22, 5);
    Build().AddCompetition(3100, 22, 1, 31);  // region 22, but not its whole-season league
    Build().SetInUse(30, 1).SetInUse(31, 1);
    TeamRecord& team = *Build().AddTeam(Club(70));
    team.SetCompetitionSlot(0, {3, {1, 2, 3, 4}, {500, 70000}});
    team.SetCompetitionSlot(1, {9, {9, 9, 9, 9}, {9, 9}});
    team.SetCompetitionSlot(2, {30, {10, 0, 0, 0}, {0, 0}});
    team.SetCompetitionSlot(3, {31, {100, 0, 0, 0}, {0, 0}});
    // Two stage records of 3 count the slot twice; 3000 counts 30's slot once; 3100 is outside the split season.
    const uint32_t expected[] = {2 * 1 + 10, 2 * 2, 2 * 3, 2 * 4, 2 * 500, 2 * 70000};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(SumTeamSeasonRecord(Data(), Club(70).ToWord(), k), expected[k]) << k;
    EXPECT_EQ(SumTeamSeasonRecord(Data(), Club(70).ToWord(), 6), 0u);
    EXPECT_EQ(SumTeamSeasonRecord(Data(), kInvalidTeamKeyWord, 0), 0u);
}

TEST_F(TeamQueriesTest, CompetitionAverageAndBenchSize) {
    PlayerRecord& player = AddPlayer(8001);
    player.slots[4].competitionId = 26;
    WriteSlotField(player.slots[4], kSlotStatisticsOffset, kAppearances, 4);
    WriteSlotField(player.slots[4], kSlotFirstCounterOffset, kRatingTotal, 290);
    player.slots[5].competitionId = 27;
    WriteSlotField(player.slots[5], kSlotFirstCounterOffset, kRatingTotal, 290);
    EXPECT_EQ(GetPlayerCompetitionAverage(Data(), {0, 8001}, 26), 72u);
    EXPECT_EQ(GetPlayerCompetitionAverage(Data(), {0, 8001}, 27), 0u);  // no appearances
    EXPECT_EQ(GetPlayerCompetitionAverage(Data(), {0, 8001}, 28), 0u);  // no slot

    Build().AddCompetition(4, 2, 3).ruleA = 0xC7;  // 6 bits: 7
    Build().AddCompetition(400, 2, 1, 4).ruleA = 3;
    FixtureSpec fixture;
    fixture.competitionId = 400;
    const uint16_t id = Build().AddFixture(fixture);
    EXPECT_EQ(GetFixtureBenchSize(Data(), id), 7u);
}

TEST_F(TeamQueriesTest, AccountingTextIds) {
    const struct {
        int32_t item;
        int32_t half;
        int32_t id;
    } cases[] = {{22, 1, 60948589}, {22, 2, 60948590}, {40, 1, 60948591}, {40, 2, 60948592}, {23, 1, 60948593},
                 {23, 2, 60948594}, {22, 3, -1},       {22, 0, -1},       {21, 1, -1}};
    for (const auto& c : cases) EXPECT_EQ(GetAccountingItemTextId(c.item, c.half), c.id) << c.item << "/" << c.half;
}

TEST_F(TeamQueriesTest, FixedTablesOfTheRunningMode) {
    const struct {
        int32_t gameMode;
        uint32_t variant;
    } variants[] = {{6, 0}, {7, 0}, {16, 1}, {18, 1}, {17, 2}, {19, 2}, {26, 3}, {62, 3}, {32, 4}, {33, 4}, {37, 5},
                    {38, 5}, {8, 6}, {0, 6}};
    for (const auto& c : variants) {
        SetGameMode(c.gameMode);
        EXPECT_EQ(GetExhibitionVariant(), c.variant) << c.gameMode;
    }
    const struct {
        int32_t flag;
        int32_t kind;
        uint32_t code;
    } outcomes[] = {{1, 0, 4}, {0, 0, 0}, {2, 1, 3}, {0, 1, 1}, {1, 2, 2}, {1, 3, 1}, {2, 3, 3},
                    {1, 4, 0}, {0, 4, 4}, {1, 5, 5}, {0, -1, 5}};
    for (const auto& c : outcomes) EXPECT_EQ(GetOutcomeCode(c.flag, c.kind), c.code) << c.flag << "/" << c.kind;
    const struct {
        int32_t language;
        uint32_t index;
    } languages[] = {{5, 0}, {0, 1}, {1, 2}, {3, 5}, {11, 6}, {21, 12}, {6, 1}, {-4, 1}};  // unlisted: language 0
    for (const auto& c : languages) EXPECT_EQ(GetSpeechLanguageIndex(c.language), c.index) << c.language;
    const struct {
        int32_t gameMode;
        bool onlineKind;
        bool onlineLeague;
    } online[] = {{39, true, false}, {42, true, true}, {44, true, true}, {45, true, false}, {49, true, true},
                  {51, false, false}, {13, false, false}};
    for (const auto& c : online) {
        SetGameMode(c.gameMode);
        EXPECT_EQ(IsOnlineModeKind(), c.onlineKind) << c.gameMode;
        EXPECT_EQ(IsOnlineLeagueMode(), c.onlineLeague) << c.gameMode;
    }
}

TEST_F(TeamQueriesTest, CareerOwnerValueAndTeamUserSlot) {
    Data().playerBlock.careerOwnerValue = 321;
    Data().playerBlock.heroIndex = 17;
    SetGameMode(kClubCareerMode);
    EXPECT_EQ(GetCareerOwnerValue(Data()), 321);
    SetGameMode(kSinglePlayerCareerMode);
    EXPECT_EQ(GetCareerOwnerValue(Data()), 17);
    SetGameMode(kLeagueMode);
    EXPECT_EQ(GetCareerOwnerValue(Data()), 0xFFFF);

    TeamRecord& team = *Build().AddTeam(Club(90), 300);
    team.SetUserSlot(6);
    EXPECT_EQ(GetTeamUserSlot(Data(), Club(90).ToWord()) & 0xFF, 6u);
}

}  // namespace
}  // namespace tmpdb::testing
