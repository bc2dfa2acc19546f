// The master database writer across its sources: generated squads, competitions.json, the other families, and
// the refusal of every database the import would cut or complete with a default.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamedb/master/MasterRecords.h"
#include "gamedb/master/MasterTable.h"
#include "gamedb/ops/Formation.h"
#include "gamedb/work/GameData.h"
#include "tools/gamedb/GamedbWriter.h"

namespace {

template <class R>
std::vector<R> Records(const gamedb::MasterDatabase& database, uint32_t table) {
    std::vector<R> records(database.tables[table].size() / sizeof(R));
    if (!records.empty()) std::memcpy(records.data(), database.tables[table].data(), records.size() * sizeof(R));
    return records;
}

gamedb::MasterDatabase BuildOk(const gamedb::SourceSet& sources) {
    gamedb::MasterDatabase database;
    std::string error;
    EXPECT_TRUE(gamedb::BuildDatabase(sources, &database, &error)) << error;
    return database;
}

std::string Refusal(const gamedb::SourceSet& sources) {
    gamedb::MasterDatabase database;
    std::string error;
    EXPECT_FALSE(gamedb::BuildDatabase(sources, &database, &error));
    return error;
}

const char* const kTeams = "variant,id,name,short_name,stadium,country,national,tier,seed,formation,squad\n";

std::string TeamRows(uint32_t first, uint32_t count, uint32_t squad = 23, uint32_t variant = 0) {
    std::string rows;
    for (uint32_t id = first; id < first + count; ++id) {
        rows += std::to_string(variant) + "," + std::to_string(id) + ",Team " + std::to_string(id) + ",TM,1,204,0,2," +
                std::to_string(id) + ",3," + std::to_string(squad) + "\n";
    }
    return rows;
}

TEST(GeneratedSquads, PlayersOnTheTemplatesPositionsWithNumbersRolesAndACoach) {
    const gamedb::MasterDatabase database =
        BuildOk({{"teams.csv", std::string(kTeams) + TeamRows(3001, 1) + TeamRows(3002, 1, 32, 2)}});
    const auto players = Records<tmpdb::MasterPlayerRecord>(database, tmpdb::kTablePlayer);
    const auto assignments = Records<tmpdb::MasterAssignmentRecord>(database, tmpdb::kTablePlayerAssignment);
    ASSERT_EQ(players.size(), 23u);
    ASSERT_EQ(assignments.size(), 23u);
    EXPECT_EQ(Records<tmpdb::MasterPlayerRecord>(database, tmpdb::kTablePlayer + 2).size(), 32u)
        << "the variant's own table";
    EXPECT_EQ(Records<tmpdb::MasterCoachRecord>(database, tmpdb::kTableCoach).size(), 1u);
    tmpdb::FormationTemplate shape{};
    tmpdb::GetFormationTemplate(shape, 3);
    uint32_t roles = 0, keepers = 0;
    for (uint32_t i = 0; i < 23; ++i) {
        SCOPED_TRACE(i);
        const tmpdb::MasterPlayerRecord& player = players[i];
        EXPECT_EQ(player.GetId(), 300100 + i + 1);
        EXPECT_STREQ(player.name, ("Player " + std::to_string(300101 + i)).c_str());
        EXPECT_STREQ(player.nameJpn, ("Senshu " + std::to_string(300101 + i)).c_str());
        EXPECT_EQ(player.GetNationality(), 204);
        const uint32_t position = tmpdb::GetMasterBits(player.words, {9, 0, 4});
        keepers += position == 0 ? 1 : 0;
        const tmpdb::MasterAssignmentRecord& assignment = assignments[i];
        EXPECT_EQ(assignment.playerId, player.GetId());
        EXPECT_EQ(assignment.teamId, 3001);
        EXPECT_EQ(assignment.GetOrder(), i);
        EXPECT_EQ(assignment.shirtNumber, i + 1);
        EXPECT_EQ(assignment.GetPosition(), position);
        if (i < tmpdb::kFormationSlotCount) {
            EXPECT_EQ(position, static_cast<uint32_t>(shape.positions[i]));
            EXPECT_EQ(assignment.x, shape.coordinates[i].depth);
            EXPECT_EQ(assignment.GetY(), static_cast<uint32_t>(shape.coordinates[i].width));
        }
        roles |= assignment.word3 >> 18;
        // Abilities stay in the format's range; the registered position has aptitude 2.
        for (uint32_t field : {14u, 21u, 28u, 35u}) {
            const tmpdb::MasterPlayerField* reader = tmpdb::FindMasterPlayerField(field);
            const uint32_t value = tmpdb::ReadMasterPlayerField(player, *reader, 0);
            EXPECT_GE(value, 40u);
            EXPECT_LE(value, 99u);
        }
        const tmpdb::MasterPlayerField* aptitude = tmpdb::FindMasterPlayerField(tmpdb::PositionFieldIdOf(position));
        EXPECT_EQ(tmpdb::ReadMasterPlayerField(player, *aptitude, 0), 2u);
    }
    EXPECT_EQ(roles, 0x3Fu) << "a captain and the six set-piece takers";
    EXPECT_EQ(keepers, 3u);
    // The same seed gives the same squad.
    const gamedb::MasterDatabase again =
        BuildOk({{"teams.csv", std::string(kTeams) + TeamRows(3001, 1) + TeamRows(3002, 1, 32, 2)}});
    EXPECT_EQ(again.tables[tmpdb::kTablePlayer], database.tables[tmpdb::kTablePlayer]);
}

const char* const kCallUpTeams = "variant,id,name,short_name,stadium,country,national,tier,seed,formation,callup\n";

TEST(GeneratedSquads, ANationalTeamCallsUpItsCountrysClubPlayersStrongerTierFirstAndTheClubsKeepThem) {
    // Two clubs of 204 on template 3 (the tier-1 club second); 501 on the same template takes the tier-1 club's
    // players order by order; 502 on template 0 takes 23 different players of both clubs.
    const std::string teams = std::string(kCallUpTeams) + "0,3001,A,A,1,204,0,2,1,3,\n0,3002,B,B,1,204,0,1,2,3,\n" +
                              "0,501,Norvath,NOR,1,204,1,,7,3,clubs\n0,502,Norvath B,NRB,1,204,1,,8,0,clubs\n";
    const gamedb::MasterDatabase database = BuildOk({{"teams.csv", teams}});
    const auto assignments = Records<tmpdb::MasterAssignmentRecord>(database, tmpdb::kTablePlayerAssignment);
    std::map<uint32_t, std::vector<tmpdb::MasterAssignmentRecord>> byTeam;
    for (const auto& assignment : assignments) byTeam[assignment.teamId].push_back(assignment);
    ASSERT_EQ(byTeam[3001].size(), 23u);
    ASSERT_EQ(byTeam[3002].size(), 23u) << "the clubs keep their players";
    ASSERT_EQ(byTeam[501].size(), 23u);
    ASSERT_EQ(byTeam[502].size(), 23u);
    EXPECT_EQ(Records<tmpdb::MasterPlayerRecord>(database, tmpdb::kTablePlayer).size(), 46u) << "no new players";
    EXPECT_EQ(Records<tmpdb::MasterCoachRecord>(database, tmpdb::kTableCoach).size(), 4u);
    for (uint32_t order = 0; order < 23; ++order) {
        const tmpdb::MasterAssignmentRecord& called = byTeam[501][order];
        const tmpdb::MasterAssignmentRecord& own = byTeam[3002][order];
        EXPECT_EQ(called.playerId, 300200 + order + 1) << order;
        EXPECT_EQ(called.GetOrder(), order);
        EXPECT_EQ(called.shirtNumber, order + 1);
        EXPECT_EQ(called.GetPosition(), own.GetPosition()) << order;
        EXPECT_EQ(called.word3 >> 18, own.word3 >> 18) << "captain and takers by order";
    }
    tmpdb::FormationTemplate shape{};
    tmpdb::GetFormationTemplate(shape, 0);
    std::set<uint32_t> called;
    for (uint32_t order = 0; order < 23; ++order) {
        const tmpdb::MasterAssignmentRecord& assignment = byTeam[502][order];
        EXPECT_TRUE(called.insert(assignment.playerId).second) << "player " << assignment.playerId << " twice";
        EXPECT_TRUE(assignment.playerId / 100 == 3001 || assignment.playerId / 100 == 3002) << assignment.playerId;
        if (order < tmpdb::kFormationSlotCount) {
            EXPECT_EQ(assignment.GetPosition(), static_cast<uint32_t>(shape.positions[order])) << order;
        }
    }
    // The same sources call the same squads up.
    EXPECT_EQ(BuildOk({{"teams.csv", teams}}).tables[tmpdb::kTablePlayerAssignment],
              database.tables[tmpdb::kTablePlayerAssignment]);
}

TEST(GeneratedSquads, ACallUpIsRefusedWithoutEnoughClubPlayersOrOnAClubOrAGeneratedSquad) {
    const std::string club = std::string(kCallUpTeams) + "0,3001,A,A,1,204,0,2,1,3,\n";
    const struct {
        const char* what;
        std::string teams;
        const char* message;
    } kCases[] = {
        {"no clubs of its country", club + "0,502,Belmark,BEL,1,215,1,,7,3,clubs\n",
         "country 215 has 0 generated club"},
        {"a squad of 24 from 23",
         "variant,id,name,short_name,stadium,country,national,tier,seed,formation,callup,squad\n"
         "0,3001,A,A,1,204,0,2,1,3,,\n0,501,N,N,1,204,1,,7,3,clubs,24\n",
         "fewer than the squad of 24"},
        {"a club", club + "0,3009,C,C,1,204,0,,7,3,clubs\n", "only a national team without a tier"},
        {"a generated national squad", club + "0,501,N,N,1,204,1,2,7,3,clubs\n", "only a national team without a tier"},
        {"another source", club + "0,501,N,N,1,204,1,,7,3,friends\n", "\"friends\" is not \"clubs\""},
    };
    for (const auto& c : kCases) {
        const std::string error = Refusal({{"teams.csv", c.teams}});
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(CompetitionSources, ValuesAreStoredAsTheMasterValuesThatConvertIntoThem) {
    const gamedb::MasterDatabase database = BuildOk({{"competitions.json", R"({
        "series": [{"key": 9, "code": 0, "team_type": 3, "flag": 1}],
        "kinds": [{"id": 5, "main": 3, "sub": 1}, {"id": 2, "main": 1}],
        "regulations": [{"id": 17, "series": 9, "kind": 5, "rule_l": 5, "rule_m": 0, "leg_mode": 2, "rule_a": 18}],
        "entries": [{"series": 9, "teams": [3001, 3002], "fixed": [{"team": 3002, "competition": 17, "group": 3, "place": 4}]}]})"}});
    const auto series = Records<tmpdb::MasterSeriesRecord>(database, tmpdb::kTableCompetition);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(tmpdb::kSeriesCodeOfValue[tmpdb::GetMasterBits(&series[0].word0, tmpdb::kSeriesValue)], 0);
    EXPECT_EQ(tmpdb::kTeamTypeOfOrdering[tmpdb::GetMasterBits(&series[0].word0, tmpdb::kSeriesOrdering)], 3);
    EXPECT_EQ(tmpdb::GetMasterBits(&series[0].word0, tmpdb::kSeriesFlag), 1u);
    const auto kinds = Records<tmpdb::MasterCompetitionKindRecord>(database, tmpdb::kTableCompetitionKind);
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(tmpdb::GetMasterBits(&kinds[0].word0, tmpdb::kKindId), 2u) << "sorted by id for the import's search";
    EXPECT_EQ(tmpdb::kKindOfFormat[tmpdb::GetMasterBits(&kinds[1].word0, tmpdb::kKindMainFormat)], 3);
    EXPECT_EQ(tmpdb::kKindOfFormat[tmpdb::GetMasterBits(&kinds[1].word0, tmpdb::kKindSubFormat)], 1);
    const auto regulations = Records<tmpdb::MasterRegulationRecord>(database, tmpdb::kTableCompetitionRegulation);
    ASSERT_EQ(regulations.size(), 1u);
    EXPECT_EQ(regulations[0].GetId(), 17);
    EXPECT_EQ(tmpdb::kRuleLOfValue[tmpdb::GetMasterBits(regulations[0].words, tmpdb::kRegulationRuleL)], 5);
    EXPECT_EQ(tmpdb::kRuleMOfValue[tmpdb::GetMasterBits(regulations[0].words, tmpdb::kRegulationRuleM)], 0);
    EXPECT_EQ(tmpdb::GetMasterBits(regulations[0].words, tmpdb::kRegulationRuleA), 18u);
    const auto entries = Records<tmpdb::MasterEntryRecord>(database, tmpdb::kTableCompetitionEntry);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].teamId, 3002);
    EXPECT_EQ(entries[1].listPlace, 2);
    EXPECT_EQ(entries[1].fixedPlace, 4);
    EXPECT_EQ(entries[1].competitionId, 17);
    EXPECT_EQ(entries[1].GetGroupNumber(), 3u);
    EXPECT_EQ(entries[1].GetSeriesKey(), 9u);
    EXPECT_EQ(entries[0].fixedPlace, 0);
}

TEST(CompetitionSources, MistakesNameTheirPlace) {
    const struct {
        const char* json;
        const char* message;
    } kCases[] = {
        {R"({"series": [{"key": 9, "code": 4}]})", "series[0], code: 4 is no series code"},
        {R"({"series": [{"key": 9, "code": 1, "team_type": 2}]})", "series[0], team_type: 2 is not 0, 1 or 3"},
        {R"({"series": [{"key": 9, "code": 1, "colour": 2}]})", "series[0], colour: is not a member"},
        {R"({"kinds": [{"id": 1, "main": 1}, {"id": 1, "main": 2}]})", "kinds[1], id: 1 is given twice"},
        {R"({"regulations": [{"id": 17, "series": 9}]})", "regulations[0], kind: is missing"},
        {R"({"regulations": [{"id": 17, "series": 9, "kind": 1, "rule_l": 6}]})", "rule_l: 6 is outside 0-5"},
        {R"({"entries": [{"series": 9, "teams": [1, 5000]}]})", "entries[0], teams[1]: is not a master team id"},
        {R"({"entries": [{"series": 9, "teams": [1], "fixed": [{"team": 2, "competition": 3, "group": 1, "place": 1}]}]})",
         "fixed[0], team: 2 is not one of the list's teams"},
        {R"({"series": [)", "competitions.json: * Line 1"},
    };
    for (const auto& c : kCases) {
        const std::string error = Refusal({{"competitions.json", c.json}});
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << "\n" << error;
        EXPECT_EQ(error.rfind("competitions.json: ", 0), 0u) << error;
    }
}

TEST(OtherSources, PackVersionsAreSortedByIdAndListsAndDerbiesPackTheirFields) {
    const gamedb::MasterDatabase database = BuildOk({
        {"pack_versions.csv", "item,pack,id,version\nstadium,dp,9,3\nstadium,dp,2,16383\nball,jp,1,100\n"},
        {"derbies.csv", "variant,id,team_a,team_b,level,name\n3,600,12,13,5,Old Rivals\n"},
        {"player_lists.csv", "variant,list,player,type\n0,special,77,4\n2,delete,78,\n"},
    });
    const auto stadiums = Records<tmpdb::MasterInstallVersionRecord>(database, tmpdb::kTableInstallVersionStadiumDP);
    ASSERT_EQ(stadiums.size(), 2u);
    EXPECT_EQ(stadiums[0].itemId, 2);
    EXPECT_EQ(stadiums[0].version, 16383);
    EXPECT_EQ(Records<tmpdb::MasterInstallVersionRecord>(database, tmpdb::kTableInstallVersionBallDlcJp).size(), 1u);
    const auto derbies = Records<tmpdb::MasterDerbyRecord>(database, tmpdb::kTableDerby + 3);
    ASSERT_EQ(derbies.size(), 1u);
    EXPECT_EQ(derbies[0].GetId(), 600u);
    EXPECT_EQ(derbies[0].GetLevel(), 5u);
    EXPECT_STREQ(derbies[0].name, "Old Rivals");
    const auto special = Records<tmpdb::MasterSpecialAssignmentRecord>(database, tmpdb::kTableSpecialPlayerAssignment);
    ASSERT_EQ(special.size(), 1u);
    EXPECT_EQ(special[0].playerId, 77u);
    EXPECT_EQ(special[0].type, 4);
    EXPECT_EQ(Records<tmpdb::MasterDeleteListRecord>(database, tmpdb::kTablePlayerDeleteList + 2).size(), 1u);

    EXPECT_NE(Refusal({{"pack_versions.csv", "item,pack,id,version\nball,dp,1,3\nball,dp,1,4\n"}})
                  .find("has a version in this pack"),
              std::string::npos);
    EXPECT_NE(
        Refusal({{"pack_versions.csv", "item,pack,id,version\nshirt,dp,1,3\n"}}).find("not ball, boots or stadium"),
        std::string::npos);
    EXPECT_NE(Refusal({{"player_lists.csv", "variant,list,player,type\n0,delete,1,3\n"}}).find("special rows only"),
              std::string::npos);
    EXPECT_NE(Refusal({{"stadium_orders.csv", "variant,stadium,place,market\n0,64,1,0\n"}}).find("64 is outside 0-63"),
              std::string::npos);
    EXPECT_NE(Refusal({{"boots.csv", "variant,id,name,value\n3,1,Regional,1\n"}}).find("outside 0-0"),
              std::string::npos);
}

// Sources with n rows built by row(i).
template <class Row>
std::string Rows(const char* header, uint32_t n, Row row) {
    std::string text = header;
    for (uint32_t i = 0; i < n; ++i) text += row(i);
    return text;
}

TEST(Limits, WhatTheImportWouldCutOrCompleteIsRefused) {
    const auto json = [](const std::string& body) { return gamedb::SourceSet{{"competitions.json", body}}; };
    std::string regulations;
    for (uint32_t id = 1; id <= 201; ++id)
        regulations += (id > 1 ? "," : "") +
                       (R"({"id": )" + std::to_string(id < 100 ? id : id * 10) + R"(, "series": 9, "kind": 1})");
    std::string teams49;
    for (uint32_t t = 1; t <= 49; ++t) teams49 += (t > 1 ? ", " : "") + std::to_string(t);
    const struct {
        const char* what;
        gamedb::SourceSet sources;
        const char* message;
    } kCases[] = {
        {"25,001 players",
         {{"teams.csv", std::string(kTeams) + TeamRows(1, 780, 32) + TeamRows(781, 1, 30) + TeamRows(782, 1, 11)}},
         "holds 25001 players; the game data keeps 25000"},
        {"852 teams", {{"teams.csv", std::string(kTeams) + TeamRows(1, 852, 11)}}, "holds 852 teams"},
        {"a team of Team5.bin", {{"teams.csv", std::string(kTeams) + TeamRows(1, 1, 11, 5)}}, "Team5.bin holds teams"},
        {"a player twice",
         {{"players.csv",
           Rows("variant,id,name,short_name,position,height,weight,age,foot,aptitudes,mental_strength,offence_judgment,"
                "defence_judgment,gk_judgment,teamwork,dribble,ball_control,shooting,short_pass,long_pass,heading,"
                "intercept,place_kicking,ball_spin_control,saving,speed,body_balance,kicking_power,explosive_power,"
                "jump,stamina\n",
                2,
                [](uint32_t) {
                    return std::string(
                        "0,7,A,A,1,180,75,20,left,,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60,60\n");
                })}},
         "player 7 of variant 0 is given twice"},
        {"33 assignments of a team",
         {{"assignments.csv", Rows("variant,team,player,shirt,order,position,x,y\n", 33,
                                   [](uint32_t i) { return "0,5," + std::to_string(i + 1) + ",1,0,0,0,0\n"; })}},
         "team 5 of variant 0 has more than 32"},
        {"401 countries",
         {{"countries.csv", Rows("variant,id,name,alt_id,class\n", 401,
                                 [](uint32_t i) { return "0," + std::to_string(i) + ",C,0,0\n"; })}},
         "holds 401 countries"},
        {"201 regulations", json(R"({"series": [{"key": 9, "code": 1}], "regulations": [)" + regulations + "]}"),
         "holds 201 competition regulations"},
        {"a series without its record", json(R"({"regulations": [{"id": 3, "series": 9, "kind": 1}]})"),
         "names series 9, which has no record"},
        {"a group without its main competition",
         json(
             R"({"series": [{"key": 9, "code": 1}], "regulations": [{"id": 3, "series": 9, "kind": 1}, {"id": 405, "series": 9, "kind": 1}]})"),
         "competition 405 has no main competition 4"},
        {"a stage link on the first competition",
         json(
             R"({"series": [{"key": 9, "code": 1}], "regulations": [{"id": 3, "series": 9, "kind": 1, "stage_link": 1}]})"),
         "is the first and links to a stage before it"},
        {"49 entries of a series", json(R"({"entries": [{"series": 9, "teams": [)" + teams49 + "]}]}"),
         "series 9 lists more than 48"},
        {"851 teams in a region list",
         {{"competitions.json",
           [] {
               std::string lists;
               // Series whose lists all join list 58.
               const uint32_t keys[] = {9, 12, 10, 13, 11, 14, 21, 22, 23, 39, 38, 2, 3, 4, 5, 48, 6, 7};
               for (uint32_t s = 0; s < std::size(keys); ++s) {
                   std::string teams;
                   for (uint32_t t = 0; t < 48; ++t) teams += (t > 0 ? ", " : "") + std::to_string(1 + s * 48 + t);
                   lists += (s > 0 ? "," : "") +
                            (R"({"series": )" + std::to_string(keys[s]) + R"(, "teams": [)" + teams + "]}");
               }
               return R"({"entries": [)" + lists + "]}";
           }()}},
         "holds 864 teams in region list 58"},
        {"301 derbies",
         {{"derbies.csv", Rows("variant,id,team_a,team_b,level\n", 301,
                               [](uint32_t i) { return "0," + std::to_string(i) + ",1,2,0\n"; })}},
         "holds 301 derbies"},
        {"51 balls",
         {{"balls.csv",
           Rows("variant,id,name,category\n", 51, [](uint32_t i) { return "0," + std::to_string(i) + ",B,1\n"; })}},
         "holds 51 balls"},
        {"101 boots",
         {{"boots.csv", Rows("id,name,value\n", 101, [](uint32_t i) { return std::to_string(i) + ",B,1\n"; })}},
         "holds 101 boots"},
        {"41 stadiums",
         {{"stadiums.csv", Rows("variant,id,name,capacity,code,kind,flag\n", 41,
                                [](uint32_t i) { return "0," + std::to_string(i) + ",S,1,1,1,0\n"; })}},
         "holds 41 stadiums"},
        {"1,761 ball conditions",
         {{"ball_conditions.csv",
           Rows("variant,ball,category\n", 1761, [](uint32_t) { return std::string("0,1,0\n"); })}},
         "holds 1761 ball conditions"},
        {"5,001 list ids",
         {{"player_lists.csv", Rows("variant,list,player,type\n", 5001,
                                    [](uint32_t i) { return "0,delete," + std::to_string(i + 1) + ",\n"; })}},
         "holds 5001 special and deleted player ids"},
    };
    for (const auto& c : kCases) {
        const std::string error = Refusal(c.sources);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Limits, ADatabaseAsLargeAsTheGameDataIsAccepted) {
    const gamedb::MasterDatabase database = BuildOk(gamedb::FullSizeSources());
    EXPECT_EQ(Records<tmpdb::MasterPlayerRecord>(database, tmpdb::kTablePlayer).size(), tmpdb::kMaxSortedPlayers);
    EXPECT_EQ(Records<tmpdb::MasterTeamRecord>(database, tmpdb::kTableTeam).size(), tmpdb::kTeamReserveFirst);
    EXPECT_EQ(Records<tmpdb::MasterRegulationRecord>(database, tmpdb::kTableCompetitionRegulation).size(),
              tmpdb::kCompetitionCapacity);
}

}  // namespace
