// The master import's steps and its round trips: tables our writer builds from small sources come back through
// the importer with the values the sources give, record kind by record kind; the hook's steps run once per frame
// and free the tables; the reload import keeps boots and derbies; the operations table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedb/ops/Operations.h"
#include "gamedb/ops/tests/ImportFixture.h"
#include "gamedb/work/MasterImporter.h"

namespace tmpdb {
namespace {

using testing::Blank;
using testing::ImportFixture;
using testing::kCoachHeader;
using testing::kTeamHeader;

const char* const kPlayerHeader =
    "variant,id,name,short_name,name_jpn,position,height,weight,age,foot,aptitudes,mental_strength,offence_judgment,"
    "defence_judgment,gk_judgment,teamwork,dribble,ball_control,shooting,short_pass,long_pass,heading,intercept,"
    "place_kicking,ball_spin_control,saving,speed,body_balance,kicking_power,explosive_power,jump,stamina\n";

std::string PlayerRow(uint32_t variant, uint32_t id, uint32_t position) {
    return std::to_string(variant) + "," + std::to_string(id) + ",Player " + std::to_string(id) + ",P" +
           std::to_string(id) + ",JP " + std::to_string(id) + "," + std::to_string(position) + ",180,70,20,right," +
           std::to_string(position) + ":2,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80\n";
}

// A small database: two authored teams (127 and a variant-1 copy of team 1), one generated club, countries,
// a stadium, balls, boots and one league.
gamedb::SourceSet SmallSources() {
    gamedb::SourceSet sources;
    sources["teams.csv"] = std::string(kTeamHeader) +
                           "0,127,Corvale Athletic,COR,29,102,0,Corvale JP,,,,\n"
                           "1,1,Brindlemoor Reserves,BRR,29,101,0,,,,,\n"
                           "0,3001,Karnvale FC,KAR,29,101,0,,,2,77,9\n";
    sources["players.csv"] =
        std::string(kPlayerHeader) + PlayerRow(0, 101, 5) + PlayerRow(0, 100, 0) + PlayerRow(1, 5, 9);
    sources["assignments.csv"] =
        "variant,team,player,shirt,order,position,x,y,roles\n"
        "0,127,101,8,1,5,22,44,captain|penalty|free_kick_short\n"
        "0,127,100,1,0,3,9,9,\n"
        "1,1,5,9,0,0,1,1,\n";
    sources["coaches.csv"] = std::string(kCoachHeader) + "0,127,11,22,33,44,5,6,7,3,12,20,21,22,23,24,25,26,27\n";
    sources["countries.csv"] =
        "variant,id,name,name_jpn,alt_id,class,confederation,climate,value,side_value,side_byte\n"
        "0,101,Estmark,Esutomaku,300,3,2,5,700,4660,86\n"
        "0,102,Valdoria,,102,7,5,1,0,0,0\n";
    sources["stadiums.csv"] =
        "variant,id,name,capacity,code,kind,flag,name_jpn\n0,29,Harrowfield Park,42000,300,3,1,Harrowfield JP\n";
    sources["balls.csv"] = "variant,id,name,category\n0,9,Nine,5\n0,1,Quorvex Strike,36\n0,4,Four,1\n";
    sources["ball_conditions.csv"] = "variant,ball,category\n0,4,36\n0,1,36\n0,9,0\n";
    sources["boots.csv"] = "id,name,value\n2,Second,50\n1,Velocita Pro,10\n";
    sources["competitions.json"] = R"({"series": [{"key": 9, "code": 1}], "kinds": [{"id": 1, "main": 1}],
        "regulations": [{"id": 17, "series": 9, "kind": 1}],
        "entries": [{"series": 9, "teams": [3001, 127]}]})";
    return sources;
}

using MasterImportSteps = ImportFixture;

TEST_F(MasterImportSteps, AFullImportRunsAStepPerFrameThenFreesTheTablesAndIsDone) {
    WriteSources(SmallSources());
    MasterImporter importer;
    importer.Start(data_);
    EXPECT_FALSE(ImportAll(importer)) << "a read is noticed on one poll and taken on the next";
    EXPECT_EQ(data_->teamCount, 0u) << "nothing is converted before every table has arrived";
    ASSERT_GT(RunFrames([&] { return ImportAll(importer); }), 0);
    EXPECT_TRUE(importer.IsDone());
    EXPECT_EQ(GetMasterTableSet(), nullptr);
    EXPECT_EQ(importer.GetTables(), nullptr);

    // Teams in key order: variant 0 by id, then the variant-1 team 0x1001.
    ASSERT_EQ(data_->teamCount, 3u);
    EXPECT_EQ(data_->teams[0].GetKeyWord(), 0x007F0000u);
    EXPECT_EQ(data_->teams[1].GetKeyWord(), 0x0BB90000u);
    EXPECT_EQ(data_->teams[2].GetKeyWord(), 0x10010000u);
    EXPECT_EQ(data_->playerCount, 3u + 23u);
    EXPECT_EQ(data_->FindPlayer(0, 0x10000005)->GetTeamKey(0), 0x10010000u);
    EXPECT_EQ(data_->FindPlayer(0, 300123)->GetTeamKey(0), 0x0BB90000u);
    EXPECT_STREQ(data_->dummyPlayers[3].name, "DUMMY");
    EXPECT_EQ(data_->FindTeam(0x007F0000)->GetUniformSlots()[2], 0x9F) << "the colour overrides ran";
    EXPECT_EQ(data_->competitionCount, 1u);

    EXPECT_TRUE(ImportAll(importer)) << "done: nothing more happens";
    EXPECT_EQ(data_->teamCount, 3u);
}

TEST_F(MasterImportSteps, TheHookRunsTheImportAndWithoutAnyTableItFinishesEmpty) {
    EXPECT_EQ(kDatabaseOperations.stepNameReload, &ReloadNames);
    EXPECT_EQ(kDatabaseOperations.stepLoginReload, &ImportReload);
    MasterImporter importer;
    importer.Start(data_);
    RunFrames([&] {
        kDatabaseOperations.stepFullImport(importer);
        return importer.IsDone();
    });
    ASSERT_TRUE(importer.IsDone());
    EXPECT_EQ(data_->teamCount, 0u);
    EXPECT_EQ(data_->playerCount, 0u);
    EXPECT_EQ(data_->competitionCount, 0u);
    EXPECT_STREQ(data_->dummyPlayers[3].name, "DUMMY");
    EXPECT_EQ(GetLastImportCounts().Total(), 0u);
}

TEST_F(MasterImportSteps, TheReloadImportConvertsAgainButNeitherBootsNorDerbies) {
    gamedb::SourceSet sources = SmallSources();
    sources["derbies.csv"] = "variant,id,team_a,team_b,level\n0,7,127,3001,1\n";
    WriteSources(sources);
    MasterImporter importer;
    importer.Start(data_);
    ASSERT_GT(RunFrames([&] { return ImportAll(importer); }), 0);
    ASSERT_EQ(data_->teamPairCount, 1u);
    WriteBytes("Boots.bin", {});  // a reload that read these would empty them
    WriteBytes("Derby.bin", {});
    data_->FindTeam(0x007F0000)->SetUserSlot(2);

    importer.StartLoginReload(data_);
    EXPECT_EQ(data_->teamCount, 0u);
    ASSERT_GT(RunFrames([&] { return ImportReload(importer); }), 0);
    EXPECT_EQ(data_->teamCount, 3u);
    EXPECT_EQ(data_->FindTeam(0x007F0000)->GetUserSlot(), kNoUserSlot);
    EXPECT_EQ(data_->bootsCount, 2u);
    EXPECT_EQ(data_->teamPairCount, 1u);
    EXPECT_EQ(data_->FindTeam(0x007F0000)->GetUniformSlots()[2], 0x9F);
}

// ---- round trips, record kind by record kind ----

using RoundTrip = ImportFixture;

TEST_F(RoundTrip, PlayersAndTheirNamesByLanguage) {
    sys::SetTextLanguage(5, true);
    WriteSources(SmallSources());
    ASSERT_TRUE(LoadTables());
    Import().ImportTeams();
    Import().ImportPlayers();
    const PlayerRecord* player = data_->FindPlayer(0, 101);
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->name, "JP 101");
    EXPECT_STREQ(player->shortName, "P101");
    uint32_t value = 0;
    player->GetPackedField(kFieldPosition, value);
    EXPECT_EQ(value, 5u);
    player->GetPackedField(kFieldHeight, value);
    EXPECT_EQ(value, 180u);
    player->GetPackedField(35, value);
    EXPECT_EQ(value, 80u);
    // A generated player: named by his id, of his club's country.
    EXPECT_STREQ(data_->FindPlayer(0, 300101)->name, "Senshu 300101");
    const auto* generated = static_cast<const MasterPlayerRecord*>(GetMasterTableSet()->GetRecord(kTablePlayer, 0));
    EXPECT_EQ(generated->GetId(), 300101u);
    EXPECT_EQ(generated->GetNationality(), 101);
}

TEST_F(RoundTrip, TeamsWithFlagsCoachValuesMembersRolesAndCountryValues) {
    gamedb::SourceSet sources = SmallSources();
    sources["teams.csv"] = std::string("variant,id,name,short_name,stadium,country,national,kind,style\n") +
                           "0,127,Corvale Athletic,COR,31,101,0,6,5\n0,200,Saltmere,SAL,29,102,1,0,0\n";
    WriteSources(sources);
    ASSERT_TRUE(LoadTables());
    Import().ImportTeams();
    const TeamRecord* club = data_->FindTeam(0x007F0000);
    ASSERT_NE(club, nullptr);
    EXPECT_EQ(club->GetHomeStadiumId(), 31);
    EXPECT_EQ(club->GetTeamValue9(), 101u);
    EXPECT_EQ(club->GetTeamFlags(), (1u << kTeamFlag1Bit) | (5u << kTeamStyleShift));
    EXPECT_EQ(club->GetAltCountryId(), 300u);
    EXPECT_EQ(club->GetCountryClass(), 3u);
    // Coach values: settings as written (none is 0 here), plan bytes in all plans, plan byte 1 per plan.
    const uint8_t settings[] = {11, 22, 33, 44, 5, 6, 0, 7, 0, 3};
    for (uint32_t value = 1; value <= 10; ++value)
        EXPECT_EQ(club->GetCoachSetting(value), settings[value - 1]) << value;
    for (uint32_t plan = 0; plan < kTacticSetCount; ++plan) {
        EXPECT_EQ(club->GetPlanValue(plan, 1), 12) << plan;
        for (uint32_t byte = 2; byte <= 9; ++byte)
            EXPECT_EQ(club->GetPlanValue(plan, byte), 18 + byte) << plan << " " << byte;
    }
    // Members by order: the keeper first (its slot position 0 at {4, 52} whatever the record says).
    ASSERT_EQ(club->GetMemberCount(), 2u);
    EXPECT_EQ(club->GetMember(0).id, 100u);
    EXPECT_EQ(club->GetMember(1).id, 101u);
    EXPECT_EQ(club->GetMemberNumber(1), 8);
    EXPECT_EQ(club->GetCaptainSlot(), 1);
    EXPECT_EQ(club->GetSetPieceSlot(5), 1);
    EXPECT_EQ(club->GetSetPieceSlot(1), 1);
    EXPECT_EQ(club->GetSetPieceSlot(2), 1);
    EXPECT_EQ(club->GetSetPieceSlot(0), 0) << "a role no assignment takes keeps the reset value";
    int16_t x = 0, y = 0;
    for (uint32_t plan = 0; plan < kTacticSetCount; ++plan) {
        EXPECT_EQ(club->GetFormationSlot(plan, 0), kPositionGoalkeeper);
        club->GetFormationCoordinates(plan, 0, x, y);
        EXPECT_EQ(x, 4);
        EXPECT_EQ(y, 52);
        EXPECT_EQ(club->GetFormationSlot(plan, 1), 5u);
        club->GetFormationCoordinates(plan, 1, x, y);
        EXPECT_EQ(x, 22);
        EXPECT_EQ(y, 44);
    }
    // A national team: type 1, no flag 1, its country's class 7 read as 0, the first coach's values.
    const TeamRecord* national = data_->FindTeam(0x00C80000);
    ASSERT_NE(national, nullptr);
    EXPECT_EQ(national->GetTeamKind(), 1u);
    EXPECT_EQ((national->GetTeamFlags() >> kTeamFlag1Bit) & 1u, 0u);
    EXPECT_EQ(national->GetCountryClass(), 0u);
    EXPECT_EQ(national->GetCoachSetting(1), 11);
}

TEST_F(RoundTrip, CountriesWithTheirPackedWordAndSideValues) {
    WriteSources(SmallSources());
    ASSERT_TRUE(LoadTables());
    Import().ImportCountries(true);
    ASSERT_EQ(data_->countryCount, 2u);
    const CountryEntry* estmark = data_->GetCountry(101);
    EXPECT_STREQ(estmark->name, "Estmark");
    // Bits 0-8 id, 9-11 climate, 12-21 the further value, 22-24 the crowd, 25-27 the confederation.
    EXPECT_EQ(estmark->word & 0x0FFFFFFFu, 101u | (5u << 9) | (700u << 12) | (3u << 22) | (2u << 25));
    EXPECT_EQ(data_->countrySide[101].value, 4660);
    EXPECT_EQ(data_->countrySide[101].byteValue, 86);
    EXPECT_EQ(data_->countrySide[102].value, 0);
}

TEST_F(RoundTrip, CompetitionsTakeEveryRegulationValueThroughItsConversion) {
    gamedb::SourceSet sources = SmallSources();
    sources["competitions.json"] = R"({
        "series": [{"key": 9, "code": 5, "flag": 1, "team_type": 3}, {"key": 11, "code": 0}],
        "kinds": [{"id": 4, "main": 2, "sub": 1}, {"id": 1, "main": 3}],
        "regulations": [
            {"id": 9, "series": 9, "kind": 4, "qualifying_places": 200, "rule_a": 63, "rule_b": 12, "group_count": 31,
             "card_rule": 7, "stage_link": 0, "leg_mode": 2, "rule_g": 45, "rule_j": 3, "rule_l": 5, "rule_m": 0,
             "stats_skip": 1, "rule_c": 1, "rule_d": 1, "rule_e": 1, "rule_f": 1, "rule_h": 1, "rule_i": 1,
             "third_place": 1},
            {"id": 905, "series": 11, "kind": 1, "rule_a": 3, "rule_l": 0},
            {"id": 10, "series": 9, "kind": 1, "stage_link": 2}],
        "entries": [{"series": 9, "teams": [3001, 127]}]})";
    WriteSources(sources);
    ASSERT_TRUE(LoadTables());
    Import().ImportBalls();
    Import().ImportCompetitions();
    ASSERT_EQ(data_->competitionCount, 3u);
    const CompetitionRecord& main = data_->competitions[0];
    EXPECT_EQ(main.id, 9);
    EXPECT_EQ(main.alternateId, kNoId16);
    EXPECT_EQ(main.kind, 9u);
    EXPECT_EQ(main.nextId, 10);
    EXPECT_EQ(main.prevId, kNoId16);
    EXPECT_EQ(main.decisionRule, 2u);
    EXPECT_EQ(main.teamType, 3);
    EXPECT_EQ(main.seriesCode, 5);
    EXPECT_EQ(main.seriesFlag, 1);
    EXPECT_EQ(main.seriesFlagInverse, 0);
    EXPECT_EQ(main.qualifyingPlaces, 200);
    EXPECT_EQ(main.ruleA, 63);
    EXPECT_EQ(main.ruleB, 12);
    EXPECT_EQ(main.groupCount, 31);
    EXPECT_EQ(main.cardRule, 7);
    EXPECT_EQ(main.legMode, 2);
    EXPECT_EQ(main.ruleG, 45);
    EXPECT_EQ(main.ruleJ, 3);
    EXPECT_EQ(main.ruleL, 5);
    EXPECT_EQ(main.ruleM, 0);
    for (uint8_t flag : {main.statsSkipWhenDone, main.ruleC, main.ruleD, main.ruleE, main.ruleF, main.ruleH, main.ruleI,
                         main.thirdPlaceMatch}) {
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(main.groupIndex, 255);
    EXPECT_EQ(main.competitionBallId, 4) << "of the balls of category-36 condition pairs, the lowest by its value";
    ASSERT_EQ(main.teams.count, 2u);
    EXPECT_EQ(main.teams.keys[0], (TeamKey{0, 3001}));
    EXPECT_EQ(main.teams.keys[1], (TeamKey{0, 127}));
    EXPECT_EQ(main.teams.keys[2], kInvalidTeamKey);

    const CompetitionRecord& stage = data_->competitions[1];
    EXPECT_EQ(stage.id, 10);
    EXPECT_EQ(stage.prevId, 9);
    EXPECT_EQ(stage.decisionRule, 3u);
    EXPECT_EQ(stage.ruleL, 5) << "an absent rule_l stores master value 0, which reads 5";

    const CompetitionRecord& group = data_->competitions[2];
    EXPECT_EQ(group.id, 905);
    EXPECT_EQ(group.alternateId, 9);
    EXPECT_EQ(group.groupIndex, 5);
    EXPECT_EQ(group.nextId, 10) << "a group's stage links are its parent's";
    EXPECT_EQ(group.decisionRule, 1u) << "the parent kind's sub-competition format";
    EXPECT_EQ(group.teamType, 3) << "the parent's";
    EXPECT_EQ(group.seriesCode, 0) << "its own series'";
    EXPECT_EQ(group.kind, 11u);
    EXPECT_EQ(group.ruleA, 3);
    EXPECT_EQ(group.teams.count, 0u);
    EXPECT_EQ(group.teams.keys[0], kInvalidTeamKey);
}

TEST_F(RoundTrip, StadiumsBallsBootsAndTheirPackVersionsAndOrders) {
    gamedb::SourceSet sources = SmallSources();
    sources["stadiums.csv"] =
        "variant,id,name,capacity,code,kind,flag,name_jpn\n0,29,Harrowfield Park,42000,300,3,1,Harrowfield JP\n"
        "0,5,Kestrel Road,38000,5,1,0,\n0,32,Dome,80000,32,4,1,\n";
    sources["stadium_orders.csv"] = "variant,stadium,place,market\n0,29,2,0\n0,5,1,0\n0,32,0,0\n0,5,1,1\n";
    sources["stadium_confederations.csv"] = "variant,stadium,confederation,place\n0,29,3,7\n0,5,8,1\n0,32,2,1\n";
    sources["pack_versions.csv"] =
        "item,pack,id,version\nball,dp,9,100\nball,dp,1,7\nball,jp,1,100\nboots,dp,2,200\n"
        "stadium,dp,29,3\nstadium,jp,29,12\n";
    WriteSources(sources);
    ASSERT_TRUE(LoadTables());
    Import().ImportBalls();
    Import().ImportBoots();
    Import().ImportStadiums();
    uint32_t value = 0;
    ASSERT_EQ(data_->ballCount, 3u);
    EXPECT_EQ(data_->balls[0].id, 1);
    EXPECT_STREQ(data_->balls[0].name, "Quorvex Strike");
    data_->balls[0].GetEntryField(4, value);
    EXPECT_EQ(value, 36u);
    data_->balls[0].GetEntryField(2, value);
    EXPECT_EQ(value, 7u);
    data_->balls[0].GetEntryField(3, value);
    EXPECT_EQ(value, 9999u) << "outside region code 2 the regional version stays 9999";
    data_->balls[2].GetEntryField(2, value);
    EXPECT_EQ(value, 100u) << "version 100 is zeroed only in region code 2";
    data_->balls[1].GetEntryField(2, value);
    EXPECT_EQ(value, 9999u) << "ball 4 is in no pack";
    EXPECT_EQ(data_->ballOrderCount, 3u);
    EXPECT_EQ(data_->ballOrder[0], 4);  // category 1 first
    EXPECT_EQ(data_->ballOrder[2], 1);  // category 36 last
    EXPECT_EQ(data_->ballKinds.count, 3u);
    for (uint16_t preset : data_->presetBallIds) EXPECT_EQ(preset, 4) << "ball 4 (category 1) sorts before ball 1 (36)";

    ASSERT_EQ(data_->bootsCount, 2u);
    EXPECT_STREQ(data_->boots[0].name, "Velocita Pro");
    EXPECT_EQ(data_->GetBootsOrder(0), 1);
    EXPECT_EQ(data_->GetBootsOrder(1), 2);
    data_->boots[1].GetEntryField(2, value);
    EXPECT_EQ(value, 200u);

    ASSERT_EQ(data_->stadiumCount, 3u);
    const StadiumEntry* park = data_->FindStadium(29);
    EXPECT_STREQ(park->name, "Harrowfield Park");
    park->GetEntryField(5, value);
    EXPECT_EQ(value, 300u);
    park->GetEntryField(6, value);
    EXPECT_EQ(value, 3u);
    park->GetEntryField(7, value);
    EXPECT_EQ(value, 1u);
    park->GetEntryField(8, value);
    EXPECT_EQ(value, 42000u);
    park->GetEntryField(2, value);
    EXPECT_EQ(value, 3u);
    // Market 0 by place, stadium 32 left out; then the confederation placements in file order (8 is no
    // confederation, 32 is left out).
    ASSERT_EQ(data_->stadiumOrderCount, 2u);
    EXPECT_EQ(data_->stadiumOrder[0], 5);
    EXPECT_EQ(data_->stadiumOrder[1], 29);
    ASSERT_EQ(data_->stadiumOrderList.count, 3u);
    EXPECT_EQ(data_->stadiumOrderList.entries[0], 5u | (0u << 6) | (0u << 10));
    EXPECT_EQ(data_->stadiumOrderList.entries[1], 29u | (0u << 6) | (1u << 10));
    EXPECT_EQ(data_->stadiumOrderList.entries[2], 29u | (3u << 6) | (7u << 10));
}

TEST_F(RoundTrip, DerbiesAndPlayerListsWithTheirTables) {
    gamedb::SourceSet sources = SmallSources();
    sources["derbies.csv"] = "variant,id,team_a,team_b,level,name\n0,5,127,3001,1,Old Rivals\n2,6,3001,1,0,\n";
    sources["player_lists.csv"] =
        "variant,list,player,type\n0,special,101,3\n1,special,5,9\n0,delete,100,\n3,delete,77,\n";
    WriteSources(sources);
    ASSERT_TRUE(LoadTables());
    Import().ImportDerbies();
    Import().ImportPlayerLists();
    ASSERT_EQ(data_->teamPairCount, 2u);
    uint32_t derby = 0, level = 0;
    ASSERT_TRUE(data_->FindTeamPair(3001, 127, derby, level));
    EXPECT_EQ(derby, 5u);
    EXPECT_EQ(level, 1u);
    int32_t field = 0;
    EXPECT_TRUE(data_->teamPairs[1].Get(1, field));
    EXPECT_EQ(field, 3001);
    EXPECT_EQ(data_->idLists.GetListValue(2, 0), 101u);
    EXPECT_EQ(data_->idLists.GetListValue(0, 0), MakePlayerId(1, 5)) << "type 9: list 0, id of its table";
    EXPECT_EQ(data_->idLists.GetListCount(5), 2u);
    EXPECT_EQ(data_->idLists.GetListValue(5, 0), 100u);
    EXPECT_EQ(data_->idLists.GetListValue(5, 1), MakePlayerId(3, 77));
}

// ---- the operations table ----

TEST(Operations, PerTeamTablesResetAndNoCompetitionImposesAKit) {
    auto* part = static_cast<AppearancePerTeamTables*>(
        norva::heap::HeapAllocate(norva::heap::kHeapShell, sizeof(AppearancePerTeamTables), 4));
    ASSERT_NE(part, nullptr);
    std::memset(part, 0x5A, sizeof(*part));
    ResetPerTeamTables(*part);
    EXPECT_EQ(part->area[0], 0);
    EXPECT_EQ(part->area[sizeof(part->area) - 1], 0);
    EXPECT_EQ(part->gap[1], 0);
    EXPECT_EQ(part->groups[49][4].value, 0u);
    EXPECT_EQ(part->groups[49][4].id, 0xFFFF);
    EXPECT_EQ(part->groups[0][0].spare[1], 0);
    EXPECT_EQ(part->triples[39][2], 0xFFFF);
    EXPECT_EQ(part->teams[849].teamKey, kInvalidTeamKeyWord);
    EXPECT_EQ(part->teams[849].values[33], 0xFFFF);
    EXPECT_EQ(part->teams[0].values[0], 0xFFFF);
    norva::heap::HeapFree(norva::heap::kHeapShell, part);

    // The hook's kit kind is the kit type choice: an all-zero list has type 0; entries with bits 3-7 set never count.
    uint8_t kits[kTeamUniformSlotCount * kTeamUniformSlotSize] = {};
    EXPECT_EQ(GetKitKindForCompetition(kits, 0), 0u);
    std::memset(kits, 0xFF, sizeof(kits));
    EXPECT_EQ(GetKitKindForCompetition(kits, 67), kNoImposedKitKind);
    EXPECT_EQ(kDatabaseOperations.stepFullImport, &StepFullImport);
}

}  // namespace
}  // namespace tmpdb
