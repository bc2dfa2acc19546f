// The S1 and S2 sample database of the built data folder, imported one step per frame: counts and sorted ids,
// names in languages 0 and 5, the region lists of the leagues, the cup, the continental cup and the national
// teams' confederations, the continental groups and their fixed places, the national-team competitions, every
// team's squad, roles and plan; then a name reload and a reload import.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gamedb/master/MasterTable.h"
#include "gamedb/ops/MasterImport.h"
#include "gamedb/work/MasterImporter.h"
#include "norva/heap/tests/HeapTestEnvironment.h"
#include "platform/file/File.h"
#include "sys/services/DataFileService.h"
#include "sys/services/Language.h"
#include "tools/gamedb/GamedbWriter.h"
#include "tools/toolio/ToolIo.h"

namespace tmpdb {
namespace {

[[maybe_unused]] ::testing::Environment* const gHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

constexpr uint32_t kClubFirst = 3001;
constexpr uint32_t kClubCount = 62;
constexpr uint32_t kAuthoredTeams[] = {1, 2, 127, 1254};
constexpr uint32_t kSquad = 23;
// S2's national teams by confederation list (region codes 0-4); the first seven of list 0 call their squads up
// from the clubs, the other 42 have squads of their own.
const std::vector<uint16_t> kNationalLists[] = {
    {501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514, 515, 516},
    {517, 518, 519, 520, 521, 522, 523, 524, 525, 526},
    {527, 528, 529, 530, 1141},
    {45, 531, 532, 533, 534, 535, 536, 537},
    {538, 539, 540, 541, 542, 543, 544, 545, 546, 547},
};
constexpr uint32_t kNationalTeams = 49;
constexpr uint32_t kCalledUpNations = 7;
constexpr uint32_t kFirstNational = 501;
constexpr uint32_t kLastNational = 547;

bool IsNational(uint32_t teamId) {
    return (teamId >= kFirstNational && teamId <= kLastNational) || teamId == 45 || teamId == 1141;
}
constexpr int32_t kLanguageJpn = 5;

gamedb::CsvTable ReadSource(const char* name) {
    std::string text;
    EXPECT_TRUE(toolio::ReadWholeFile(std::string(QUORVEX_GAMEDB_SOURCES) + "/" + name, &text)) << name;
    gamedb::CsvTable table;
    std::string error;
    EXPECT_TRUE(gamedb::ParseCsv(text, &table, &error)) << name << ": " << error;
    return table;
}

std::string Text(const gamedb::CsvTable& table, const gamedb::CsvTable::Row& row, const char* column) {
    const int index = table.Find(column);
    EXPECT_GE(index, 0) << column;
    return index < 0 ? "" : row.fields[index];
}

uint32_t TeamKeyOf(uint32_t masterId) { return TeamKey{0, static_cast<uint16_t>(masterId)}.ToWord(); }

std::vector<uint16_t> RegionList(GameData& data, uint32_t list) {
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < data.entryIndex.GetEntryCount(list); ++i) ids.push_back(data.entryIndex.GetEntry(list, i));
    return ids;
}

std::vector<uint16_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < count; ++i) ids.push_back(static_cast<uint16_t>(first + i));
    return ids;
}

class SampleDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        sys::SetTextLanguage(0, true);
        pf::SetFolder(pf::Folder::kAssetRoot, QUORVEX_TEST_DATA_DIR);
        ASSERT_TRUE(sys::DataFileService::Create(sys::kDataFileArchiveCount, sys::kDataFileLoaderCount));
        data_ = CreateGameData();
        ASSERT_NE(data_, nullptr);
        importer_.Start(data_);
        frames_ = RunUntil([this] { return ImportAll(importer_); });
        ASSERT_GT(frames_, 1) << "the import did not finish";
    }
    void TearDown() override {
        importer_.Release();
        DestroyGameData(data_);
        sys::DataFileService::Destroy();
        pf::ResetFolderTable();
        sys::SetTextLanguage(0, true);
    }

    // Calls step once per frame until it answers true; the number of frames, or -1 after ten seconds.
    template <class Step>
    static int RunUntil(Step step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int frames = 1; std::chrono::steady_clock::now() < deadline; ++frames) {
            if (step()) return frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }

    GameData* data_ = nullptr;
    MasterImporter importer_;
    int frames_ = 0;
};

TEST_F(SampleDatabase, CountsAndSortedIdsWithNothingLeftOut) {
    EXPECT_TRUE(importer_.IsDone());
    EXPECT_EQ(GetMasterTableSet(), nullptr) << "the tables are freed after the last step";
    EXPECT_EQ(GetLastImportCounts().Total(), 0u) << "S1 fits the game data whole";

    ASSERT_EQ(data_->teamCount, std::size(kAuthoredTeams) + kClubCount + kNationalTeams);
    for (uint32_t i = 1; i < data_->teamCount; ++i)
        EXPECT_LT(data_->teams[i - 1].GetTeamId(), data_->teams[i].GetTeamId()) << i;
    ASSERT_EQ(data_->playerCount, 88u + (kClubCount + kNationalTeams - kCalledUpNations) * kSquad);
    for (uint32_t i = 1; i < data_->playerCount; ++i)
        EXPECT_LT(data_->players[i - 1].keyId, data_->players[i].keyId) << i;

    // Competitions: the main ones, then the groups, in id order.
    const uint16_t ids[] = {3,    4,    17,   18,   20,   26,   34,   35,   36,   37,   38,   39,   40,   56,
                            300,  301,  302,  303,  304,  305,  306,  307,  3400, 3401, 3402, 3403, 3404, 3405,
                            3406, 3407, 3600, 3601, 3602, 3603, 3700, 3800, 3900, 3901, 4000, 4001};
    ASSERT_EQ(data_->competitionCount, std::size(ids));
    for (uint32_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(data_->competitions[i].id, ids[i]) << i;

    EXPECT_EQ(data_->countryCount, 52u);
    for (uint32_t i = 1; i < data_->countryCount; ++i) {
        EXPECT_LT(data_->countries[i - 1].GetCountryId(), data_->countries[i].GetCountryId()) << i;
    }
    EXPECT_EQ(data_->stadiumCount, 16u);
    EXPECT_EQ(data_->stadiumOrderCount, 15u) << "market 0 without stadium 32";
    for (uint32_t i = 0; i < data_->stadiumOrderCount; ++i) EXPECT_NE(data_->stadiumOrder[i], 32) << i;
    EXPECT_EQ(data_->ballCount, 4u);
    EXPECT_EQ(data_->ballKinds.count, 4u);
    EXPECT_EQ(data_->bootsCount, 2u);
    EXPECT_EQ(data_->teamPairCount, 6u);
    EXPECT_EQ(data_->idLists.GetListCount(5), 2u);
    EXPECT_TRUE(data_->idLists.ListContains(1, 300101));

    // Derbies of both levels are found in either order of their teams.
    uint32_t derby = 0, level = 0;
    ASSERT_TRUE(data_->FindTeamPair(3002, 3001, derby, level));
    EXPECT_EQ(derby, 1u);
    EXPECT_EQ(level, 1u);
    ASSERT_TRUE(data_->FindTeamPair(3037, 3038, derby, level));
    EXPECT_EQ(level, 0u);
    EXPECT_FALSE(data_->FindTeamPair(3001, 3003, derby, level));
}

TEST_F(SampleDatabase, RegionListsHoldTheLeagueCupAndContinentalClubs) {
    EXPECT_EQ(RegionList(*data_, 7), Range(kClubFirst, 18));        // series 9: league 17
    EXPECT_EQ(RegionList(*data_, 9), Range(kClubFirst + 18, 18));   // series 10: league 18
    EXPECT_EQ(RegionList(*data_, 8), Range(kClubFirst + 36, 18));   // series 12: league 20
    EXPECT_EQ(RegionList(*data_, 34), Range(kClubFirst + 36, 16));  // series 18: cup 26
    std::vector<uint16_t> continental = Range(kClubFirst, 8);
    for (uint32_t first : {kClubFirst + 18, kClubFirst + 36, kClubFirst + 54}) {
        const std::vector<uint16_t> part = Range(first, 8);
        continental.insert(continental.end(), part.begin(), part.end());
    }
    EXPECT_EQ(RegionList(*data_, 23), continental);  // series 2: competition 3
    EXPECT_EQ(RegionList(*data_, 58), Range(kClubFirst, kClubCount)) << "the union of the club lists, each once";
    std::vector<uint16_t> nations;
    for (uint32_t list = 0; list < std::size(kNationalLists); ++list) {
        EXPECT_EQ(RegionList(*data_, list), kNationalLists[list]) << "confederation list " << list;
        nations.insert(nations.end(), kNationalLists[list].begin(), kNationalLists[list].end());
    }
    std::sort(nations.begin(), nations.end());
    EXPECT_EQ(RegionList(*data_, 57), nations) << "the union of the confederation lists, sorted";
    std::vector<uint16_t> everyTeam = nations;
    const std::vector<uint16_t> clubs = Range(kClubFirst, kClubCount);
    everyTeam.insert(everyTeam.end(), clubs.begin(), clubs.end());
    std::sort(everyTeam.begin(), everyTeam.end());
    EXPECT_EQ(RegionList(*data_, 59), everyTeam);
    EXPECT_TRUE(RegionList(*data_, 54).empty()) << "no club of confederation 5";
    for (uint32_t authored : kAuthoredTeams) {
        for (uint32_t list = 0; list < kEntryListCount; ++list) {
            for (uint16_t id : RegionList(*data_, list)) EXPECT_NE(id, authored) << "list " << list;
        }
    }

    // The guests' fixed places: place 4 of groups 1-8 of competition 3.
    ASSERT_EQ(data_->entryPositionCount, 8u);
    for (uint32_t g = 0; g < 8; ++g) {
        const EntryPosition& row = data_->entryPositions[g];
        EXPECT_EQ(row.competitionId, 300 + g);
        EXPECT_EQ(row.position, 4);
        EXPECT_EQ(row.team, (TeamKey{0, static_cast<uint16_t>(kClubFirst + 54 + g)}));
    }
}

TEST_F(SampleDatabase, TheContinentalCupHasItsGroupsAndItsKnockoutStage) {
    const CompetitionRecord* groupStage = data_->FindCompetition(3);
    const CompetitionRecord* knockout = data_->FindCompetition(4);
    ASSERT_TRUE(groupStage != nullptr && knockout != nullptr);
    EXPECT_EQ(groupStage->nextId, 4);
    EXPECT_EQ(knockout->prevId, 3);
    EXPECT_EQ(groupStage->prevId, kNoId16);
    EXPECT_EQ(knockout->nextId, kNoId16);
    EXPECT_EQ(groupStage->decisionRule, 2u) << "a group stage";
    EXPECT_EQ(knockout->decisionRule, 3u) << "a knockout";
    EXPECT_EQ(knockout->legMode, 1) << "two legs, a single final";
    EXPECT_EQ(groupStage->teams.count, 32u);
    EXPECT_EQ(knockout->teams.count, 32u) << "the stage takes its series' list from the stage before";
    EXPECT_EQ(std::memcmp(groupStage->teams.keys, knockout->teams.keys, sizeof(groupStage->teams.keys)), 0);
    for (uint32_t g = 0; g < 8; ++g) {
        const CompetitionRecord* group = data_->FindCompetition(static_cast<uint16_t>(300 + g));
        ASSERT_NE(group, nullptr) << g;
        EXPECT_EQ(group->alternateId, 3);
        EXPECT_EQ(group->groupIndex, g);
        EXPECT_EQ(group->decisionRule, 1u) << "each group is a league";
        EXPECT_EQ(group->nextId, 4) << "a group's stages are its parent's";
        EXPECT_EQ(group->teams.count, 0u);
        EXPECT_EQ(group->kind, 2u);
    }
    for (uint16_t league : {17, 18, 20}) {
        const CompetitionRecord* record = data_->FindCompetition(league);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->decisionRule, 1u);
        EXPECT_EQ(record->ruleA, 18);
        EXPECT_EQ(record->teams.count, 18u);
        EXPECT_EQ(record->alternateId, kNoId16);
        EXPECT_EQ(record->groupIndex, 255);
    }
    EXPECT_EQ(data_->FindCompetition(26)->teams.count, 16u);
    EXPECT_EQ(data_->FindCompetition(26)->seriesFlag, 1);
    EXPECT_EQ(data_->FindCompetition(26)->seriesFlagInverse, 0);
    // No ball-condition pair has category 36: every competition takes ball record 0's id.
    for (uint32_t i = 0; i < data_->competitionCount; ++i) EXPECT_EQ(data_->competitions[i].competitionBallId, 1) << i;
}

TEST_F(SampleDatabase, TheNationalTeamCompetitionsHaveTheirGroupsStagesAndRegions) {
    const struct {
        uint16_t id;
        uint32_t region;
        uint8_t groupCount;
        uint32_t format;
    } kMains[] = {{34, 27, 8, 2}, {35, 27, 0, 3}, {36, 28, 4, 2}, {37, 29, 1, 2},
                  {38, 30, 1, 2}, {39, 31, 2, 2}, {40, 32, 2, 2}, {56, 56, 0, 3}};
    for (const auto& main : kMains) {
        SCOPED_TRACE(main.id);
        const CompetitionRecord* record = data_->FindCompetition(main.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, main.region) << "Region";
        EXPECT_EQ(record->teamType, 1) << "national teams";
        EXPECT_EQ(record->groupCount, main.groupCount);
        EXPECT_EQ(record->decisionRule, main.format);
        EXPECT_EQ(record->teams.count, 0u) << "entered from the region lists";
        for (uint32_t g = 0; g < main.groupCount; ++g) {
            const CompetitionRecord* group = data_->FindCompetition(static_cast<uint16_t>(main.id * 100 + g));
            ASSERT_NE(group, nullptr) << g;
            EXPECT_EQ(group->alternateId, main.id);
            EXPECT_EQ(group->groupIndex, g);
            EXPECT_EQ(group->teamType, 1);
        }
        EXPECT_EQ(data_->FindCompetition(static_cast<uint16_t>(main.id * 100 + main.groupCount)), nullptr);
    }
    EXPECT_EQ(data_->FindCompetition(34)->nextId, 35);
    EXPECT_EQ(data_->FindCompetition(35)->prevId, 34);
    EXPECT_EQ(data_->FindCompetition(35)->thirdPlaceMatch, 1);
    EXPECT_EQ(data_->FindCompetition(36)->prevId, kNoId16) << "the qualifiers are no stage of the tournament";
    EXPECT_EQ(data_->FindCompetition(7200), nullptr) << "no intercontinental play-off";
}

TEST_F(SampleDatabase, EveryTeamHasMembersNumbersACaptainSixTakersAndAFullPlan) {
    // The authored teams' captain and takers (member orders: captain, then set-piece roles 0-5) from their source.
    const gamedb::CsvTable assignments = ReadSource("assignments.csv");
    std::map<uint32_t, std::array<uint32_t, 7>> authoredRoles;
    const std::pair<const char*, std::vector<uint32_t>> kRoleNames[] = {
        {"captain", {0}},     {"free_kick_long", {1}}, {"free_kick_short", {2, 3}},
        {"corner_left", {4}}, {"corner_right", {5}},   {"penalty", {6}},
    };
    for (const gamedb::CsvTable::Row& row : assignments.rows) {
        auto& roles = authoredRoles.try_emplace(std::stoul(Text(assignments, row, "team"))).first->second;
        const std::string names = Text(assignments, row, "roles");
        for (const auto& [name, slots] : kRoleNames) {
            if (names.find(name) == std::string::npos) continue;
            for (uint32_t slot : slots) roles[slot] = static_cast<uint32_t>(std::stoul(Text(assignments, row, "order")));
        }
    }
    ASSERT_EQ(authoredRoles.size(), std::size(kAuthoredTeams));
    std::set<uint32_t> registered, calledUp;
    for (uint32_t t = 0; t < data_->teamCount; ++t) {
        const TeamRecord& team = data_->teams[t];
        const uint32_t id = team.GetTeamId();
        SCOPED_TRACE(id);
        const bool national = IsNational(id);
        EXPECT_EQ(team.GetTeamKind(), national ? 1u : 0u);
        const uint32_t members = team.GetMemberCount();
        EXPECT_EQ(members, id >= kClubFirst || national ? kSquad : 22u);
        std::set<uint8_t> numbers;
        for (uint32_t m = 0; m < members; ++m) {
            const PlayerKey key = team.GetMember(m);
            const PlayerRecord* player = data_->FindPlayer(key.first, key.id);
            ASSERT_NE(player, nullptr) << m;
            EXPECT_EQ(player->GetTeamKey(national ? 1 : 0), team.GetKeyWord()) << m;
            // A called-up player stays with his club: in one club squad and at most one national squad.
            EXPECT_TRUE((national ? calledUp : registered).insert(key.id).second)
                << "player " << key.id << " in two squads of one kind";
            if (id >= kFirstNational && id < kFirstNational + kCalledUpNations) {
                const TeamRecord* club = data_->FindTeam(player->GetTeamKey(0));
                ASSERT_NE(club, nullptr) << "a called-up player keeps his club";
                EXPECT_EQ(club->GetTeamValue9(), team.GetTeamValue9()) << "a nation calls up its own clubs' players";
            }
            const uint8_t number = team.GetMemberNumber(m);
            EXPECT_GE(number, 1);
            EXPECT_TRUE(numbers.insert(number).second) << "shirt " << +number << " twice";
        }
        // The captain and the six takers: orders 4 and 6-10 of a generated club, the authored roles otherwise.
        const auto found = authoredRoles.find(id);
        const std::array<uint32_t, 7> roles =
            found != authoredRoles.end() ? found->second : std::array<uint32_t, 7>{4, 6, 7, 7, 8, 9, 10};
        EXPECT_EQ(team.GetCaptainSlot(), roles[0]);
        for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) {
            EXPECT_EQ(team.GetSetPieceSlot(role), roles[1 + role]) << role;
        }
        EXPECT_EQ(team.GetFormationSlot(0, 0), kPositionGoalkeeper);
        uint32_t lines[4] = {};
        for (uint32_t slot = 1; slot < kFormationSlotCount; ++slot) {
            const uint32_t position = team.GetFormationSlot(0, slot);
            ASSERT_GE(position, 1u) << slot;
            ASSERT_LE(position, kPositionLastAttack) << slot;
            ++lines[position <= kPositionLastDefence ? 1 : position <= kPositionLastMidfield ? 2 : 3];
        }
        EXPECT_GE(lines[1], 2u);
        EXPECT_GE(lines[2], 1u);
        EXPECT_GE(lines[3], 1u);
        for (uint32_t value = 1; value <= kCoachSettingCount; ++value) {
            if (value != 7 && value != 9) {
                EXPECT_GE(team.GetCoachSetting(value), 1) << value;
            }
        }
    }
    // The generated clubs: their country, home stadium and the keeper at slot 0 of every plan.
    const TeamRecord* club = data_->FindTeam(TeamKeyOf(kClubFirst));
    ASSERT_NE(club, nullptr);
    EXPECT_EQ(club->GetTeamValue9(), 204u);
    EXPECT_EQ(club->GetHomeStadiumId(), 5);
    EXPECT_EQ((club->GetTeamFlags() >> kTeamFlag1Bit) & 1u, 1u);
    int16_t x = 0, y = 0;
    club->GetFormationCoordinates(2, 0, x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 52);
}

TEST_F(SampleDatabase, NamesComeInLanguageZeroAndAReloadInLanguageFiveChangesOnlyNames) {
    const gamedb::CsvTable teams = ReadSource("teams.csv");
    for (const gamedb::CsvTable::Row& row : teams.rows) {
        const TeamRecord* team = data_->FindTeam(TeamKeyOf(static_cast<uint32_t>(std::stoul(Text(teams, row, "id")))));
        ASSERT_NE(team, nullptr) << row.line;
        EXPECT_EQ(team->GetName(), Text(teams, row, "name")) << row.line;
        EXPECT_EQ(team->GetShortName(), Text(teams, row, "short_name")) << row.line;
    }
    EXPECT_STREQ(data_->FindPlayer(0, 300101)->name, "Player 300101");
    EXPECT_STREQ(data_->GetCountry(204)->name, "Norvath");
    EXPECT_STREQ(data_->FindStadium(22)->name, "Lanterhill Stadium");

    // The whole block before the reload, with the new names copied in, must equal the block after it.
    std::vector<uint8_t> before(sizeof(GameData));
    std::memcpy(before.data(), static_cast<const void*>(data_), sizeof(GameData));
    sys::SetTextLanguage(kLanguageJpn, true);
    importer_.StartNameReload(data_);
    ASSERT_GT(RunUntil([this] { return ReloadNames(importer_); }), 0);
    EXPECT_EQ(GetMasterTableSet(), nullptr);

    for (const gamedb::CsvTable::Row& row : teams.rows) {
        const std::string jpn = Text(teams, row, "name_jpn");
        const TeamRecord* team = data_->FindTeam(TeamKeyOf(static_cast<uint32_t>(std::stoul(Text(teams, row, "id")))));
        EXPECT_EQ(team->GetName(), jpn.empty() ? Text(teams, row, "name") : jpn) << row.line;
    }
    EXPECT_STREQ(data_->FindPlayer(0, 300101)->name, "Senshu 300101");
    EXPECT_EQ(std::string(data_->FindPlayer(0, 10001)->name).rfind("Dummy", 0), 0u) << "no name in column 5";
    EXPECT_STREQ(data_->GetCountry(204)->name, "Noruvasu");
    EXPECT_STREQ(data_->FindStadium(22)->name, "Rantahiru Sutajiamu");

    auto* copy = reinterpret_cast<GameData*>(before.data());
    for (uint32_t i = 0; i < data_->playerCount; ++i) {
        std::memcpy(copy->players[i].name, data_->players[i].name, sizeof(data_->players[i].name));
        std::memcpy(copy->players[i].shortName, data_->players[i].shortName, sizeof(data_->players[i].shortName));
    }
    for (uint32_t i = 0; i < data_->teamCount; ++i) {
        std::memcpy(copy->teams[i].GetName(), data_->teams[i].GetName(), kTeamNameBytes);
        std::memcpy(copy->teams[i].GetShortName(), data_->teams[i].GetShortName(), kTeamShortNameBytes);
    }
    for (uint32_t i = 0; i < data_->stadiumCount; ++i)
        std::memcpy(copy->stadiums[i].name, data_->stadiums[i].name, kStadiumNameBytes);
    for (uint32_t i = 0; i < data_->countryCount; ++i)
        std::memcpy(copy->countries[i].name, data_->countries[i].name, kCountryNameBytes);
    EXPECT_EQ(std::memcmp(copy, static_cast<const void*>(data_), sizeof(GameData)), 0)
        << "something besides the names changed";
}

TEST_F(SampleDatabase, AReloadImportRebuildsTheConvertedRecordsAndKeepsBootsAndDerbies) {
    std::vector<uint8_t> before(sizeof(GameData));
    std::memcpy(before.data(), static_cast<const void*>(data_), sizeof(GameData));
    data_->FindTeam(TeamKeyOf(kClubFirst))->SetUserSlot(0);
    data_->AddTeam(TeamKeyOf(4000));
    data_->competitions[0].inUse = 1;

    importer_.StartLoginReload(data_);
    EXPECT_EQ(data_->teamCount, 0u) << "cleared before the tables arrive";
    ASSERT_GT(RunUntil([this] { return ImportReload(importer_); }), 1);
    EXPECT_EQ(GetMasterTableSet(), nullptr);
    EXPECT_EQ(data_->FindTeam(TeamKeyOf(4000)), nullptr);
    EXPECT_EQ(data_->FindTeam(TeamKeyOf(kClubFirst))->GetUserSlot(), kNoUserSlot);
    EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(data_), sizeof(GameData)), 0)
        << "the reload rebuilds the block the full import made";
}

}  // namespace
}  // namespace tmpdb
