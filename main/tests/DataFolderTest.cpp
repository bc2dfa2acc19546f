// The built data folder: every file the program asks for unconditionally is there, so that no start-up waits on
// a file that can never come; the master tables are whole records and the sample database imports at load.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "gamedb/master/MasterTable.h"
#include "gamedb/ops/Operations.h"
#include "gamedb/work/WorkDatabase.h"
#include "main/ColorTables.h"
#include "main/tests/DataFolderFiles.h"
#include "main/tests/ShellTestSupport.h"
#include "platform/file/File.h"
#include "sys/services/DataFileService.h"

namespace {

TEST(DataFolder, EveryFileTheProgramRequestsIsBuilt) {
    const std::filesystem::path folder = QUORVEX_TEST_DATA_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    // Every missing file is named, not only the first.
    for (const shelltest::RequiredFile& file : shelltest::kRequiredDataFiles) {
        const std::filesystem::path path = folder / file.path;
        if (!std::filesystem::is_regular_file(path)) {
            ADD_FAILURE() << "missing from the data folder: " << file.path;
            continue;
        }
        const uintmax_t size = std::filesystem::file_size(path);
        if (!file.mayBeEmpty) {
            EXPECT_GT(size, 0u) << file.path << " is empty";
        }
        EXPECT_EQ(size % file.recordSize, 0u) << file.path << " is not whole records";
    }
}

// The full import waits for each master table it requests, so all 99 are listed above (empty ones too); the
// families the sample database fills must not be empty.
TEST(DataFolder, TheMasterTablesAreListedAndTheSampleFamiliesAreFilled) {
    const std::filesystem::path folder = std::filesystem::path(QUORVEX_TEST_DATA_DIR) / tmpdb::kMasterTableFolder;
    uint32_t listed = 0;
    for (const shelltest::RequiredFile& file : shelltest::kRequiredDataFiles) {
        listed += std::string(file.path).starts_with(std::string(tmpdb::kMasterTableFolder) + "/") ? 1 : 0;
    }
    EXPECT_EQ(listed, tmpdb::kMasterTableCount);
    uintmax_t familyBytes[tmpdb::kMasterTableCount] = {};  // by the index of the family's first table
    uint32_t family = 0;
    for (const tmpdb::MasterTableInfo& table : tmpdb::kMasterTables) {
        if (table.variant == 0) family = table.index;
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(folder / table.fileName, error);
        if (!error) familyBytes[family] += size;
    }
    for (uint32_t filled : {tmpdb::kTableTeam, tmpdb::kTablePlayer, tmpdb::kTablePlayerAssignment, tmpdb::kTableCoach,
                            tmpdb::kTableCountry, tmpdb::kTableStadium, tmpdb::kTableBall, tmpdb::kTableBoots,
                            tmpdb::kTableBallCondition, tmpdb::kTableCompetition, tmpdb::kTableCompetitionEntry,
                            tmpdb::kTableCompetitionKind, tmpdb::kTableCompetitionRegulation, tmpdb::kTableDerby,
                            tmpdb::kTableInstallVersionBallDP, tmpdb::kTableInstallVersionBootsDP,
                            tmpdb::kTableInstallVersionStadiumDP, tmpdb::kTablePlayerDeleteList,
                            tmpdb::kTableSpecialPlayerAssignment, tmpdb::kTableStadiumOrder,
                            tmpdb::kTableStadiumOrderInConfederation}) {
        EXPECT_GT(familyBytes[filled], 0u) << "the sample leaves " << tmpdb::kMasterTables[filled].fileName << " empty";
    }
    // The regional and numbered variants ship empty.
    for (const tmpdb::MasterTableInfo& table : tmpdb::kMasterTables) {
        std::error_code error;
        if (table.variant == 0) continue;
        EXPECT_EQ(std::filesystem::file_size(folder / table.fileName, error), 0u) << table.fileName;
    }
}

// What the start-up does: the holder imports the sample through the installed operations, a step per frame,
// and the colour files then reach the teams they name.
TEST(DataFolder, TheSampleDatabaseImportsAndTheColourFilesReachItsTeams) {
    shelltest::ScopedHeaps heaps;
    pf::SetFolder(pf::Folder::kAssetRoot, QUORVEX_TEST_DATA_DIR);
    ASSERT_TRUE(sys::DataFileService::Create(sys::kDataFileArchiveCount, sys::kDataFileLoaderCount));
    tmpdb::SetDatabaseOperations(&tmpdb::kDatabaseOperations);
    tmpdb::WorkDatabase* database = tmpdb::CreateWorkDatabase();
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(database->AddFileCallback(kUniColorPath, norva::heap::kHeapShell, ApplyUniformColors));
    ASSERT_TRUE(database->AddFileCallback(kTeamColorPath, norva::heap::kHeapShell, ApplyTeamColors));
    ASSERT_TRUE(database->StartLoad());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int frames = 0;
    while (!database->IsLoaded() && std::chrono::steady_clock::now() < deadline) {
        database->UpdateLoad();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(database->IsLoaded());
    EXPECT_GT(frames, 2);
    ASSERT_NE(database->GetGameData(), nullptr);
    tmpdb::GameData& data = *database->GetGameData();
    EXPECT_EQ(data.teamCount, 115u) << "four authored teams, the 62 clubs of S1 and the 49 national teams of S2";
    EXPECT_EQ(data.playerCount, 88u + (62u + 42u) * 23u) << "seven nations call their squads up from the clubs";
    EXPECT_EQ(data.competitionCount, 40u);
    for (uint32_t key : {0x00010000u, 0x00020000u}) {
        const tmpdb::TeamRecord* team = data.FindTeam(key);
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(team->bytes[tmpdb::kTeamColorPresenceOffset] & 0x30, 0x30) << std::hex << key << ": no team colours";
        EXPECT_NE(team->GetUniformSlots()[2] | team->GetUniformSlots()[3] | team->GetUniformSlots()[4], 0) << std::hex << key;
    }
    EXPECT_EQ(data.FindTeam(0x007F0000)->bytes[tmpdb::kTeamColorPresenceOffset], 0) << "no colour row names team 127";

    tmpdb::DestroyWorkDatabase();
    tmpdb::SetDatabaseOperations(nullptr);
    sys::DataFileService::Destroy();
    pf::ResetFolderTable();
}

}  // namespace
