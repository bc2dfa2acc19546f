// The built data folder: every file the program asks for unconditionally is there, so that no start-up waits on
// a file that can never come.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "main/ColorTables.h"
#include "main/RenderModule.h"

namespace {

struct RequiredFile {
    const char* path;      // inner path, as the program requests it
    size_t recordSize;     // the file is whole records of this size (1: any size)
};

// Rows are added by every part of the program that reads a file at start-up.
const RequiredFile kRequiredFiles[] = {
    {kTeamColorPath, kTeamColorRecordSize},
    {kUniColorPath, kUniColorRecordSize},
    {main::render::kPluginFilesPath, 1},
    {main::render::kShaderPackPath, 1},
    {main::render::kLowShaderPackPath, 1},
};

TEST(DataFolder, EveryFileTheProgramRequestsIsBuilt) {
    const std::filesystem::path folder = QUORVEX_TEST_DATA_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const RequiredFile& file : kRequiredFiles) {
        const std::filesystem::path path = folder / file.path;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        const uintmax_t size = std::filesystem::file_size(path);
        EXPECT_GT(size, 0u) << path;
        EXPECT_EQ(size % file.recordSize, 0u) << path << " is not whole records";
    }
}

}  // namespace
