// The built data folder: every file the program asks for unconditionally is there, so that no start-up waits on
// a file that can never come.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "main/tests/DataFolderFiles.h"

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
        EXPECT_GT(size, 0u) << file.path << " is empty";
        EXPECT_EQ(size % file.recordSize, 0u) << file.path << " is not whole records";
    }
}

}  // namespace
