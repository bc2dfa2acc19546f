// Data-file requests read by the data-file service: whole files, their failures, and the service's stop flag.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "norva/heap/Heap.h"
#include "norva/heap/tests/HeapTestEnvironment.h"
#include "platform/file/File.h"
#include "sys/services/DataFileService.h"
#include "sys/services/File.h"
#include "sys/services/tests/TempDataFolder.h"

namespace sys {
namespace {

[[maybe_unused]] ::testing::Environment* const gHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DataFileService::Create(kDataFileArchiveCount, kDataFileLoaderCount)); }
    void TearDown() override { DataFileService::Destroy(); }

    // Starts a request for path, waits for it and returns it (the caller releases it).
    static File* LoadNow(const char* path) {
        File* file = File::Create(path, norva::heap::kHeapShell);
        if (file == nullptr) return nullptr;
        file->StartLoad();
        file->Wait();
        return file;
    }

    testing::TempDataFolder folder_;
};

std::string_view Bytes(const File* file) {
    return {static_cast<const char*>(file->GetData()), static_cast<size_t>(file->GetSize())};
}

TEST_F(DataFileTest, LoadsWholeFilesAndSaysWhyOthersFail) {
    const std::string binary("PK\0\x01\xff tail", 9);
    folder_.Write("cpk_dat/common/etc/present.bin", binary);
    folder_.Write("Extra_Dat/Render/MixedCase.bin", "case");
    folder_.Write("cpk_dat/empty.bin", "");
    folder_.Write("cpk_dat/folder/inside.bin", "x");

    struct Case {
        const char* path;
        FileError error;
        std::string bytes;
    };
    const Case cases[] = {
        {"cpk_dat/common/etc/present.bin", FileError::kNone, binary},
        {"cpk_dat\\common\\etc\\present.bin", FileError::kNone, binary},  // engine separators
        {"Z:/cpk_dat/common/etc/present.bin", FileError::kNone, binary},  // explicit asset-root drive
        {"extra_dat/render/mixedcase.bin", FileError::kNone, "case"},  // names match ignoring case
        {"cpk_dat/empty.bin", FileError::kNone, ""},
        {"cpk_dat/missing.bin", FileError::kNotFound, ""},
        {"no_such_folder/missing.bin", FileError::kNotFound, ""},
        {"cpk_dat/folder", FileError::kReadFailed, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        File* file = LoadNow(row.path);
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->IsBusy());
        EXPECT_EQ(file->GetError(), row.error);
        EXPECT_EQ(file->HasFailed(), row.error != FileError::kNone);
        EXPECT_EQ(file->GetSize(), row.bytes.size());
        if (row.bytes.empty()) {
            EXPECT_EQ(file->GetData(), nullptr);
        } else {
            EXPECT_EQ(Bytes(file), row.bytes);
        }
        EXPECT_STREQ(file->GetPath(), row.path);
        file->Release();
    }
}

TEST_F(DataFileTest, FileLargerThanTheLimitFailsWithoutBeingRead) {
    // A sparse file: its size is past the limit, yet it takes no space.
    pf::File big;
    ASSERT_EQ(big.Open(folder_.Path("huge.bin").string(), pf::kFileAccessWrite, pf::FileDisposition::kCreateAlways),
              pf::FileError::kNone);
    ASSERT_EQ(big.SetSize(kMaxDataFileSize + 1), pf::FileError::kNone);
    big.Close();

    File* file = LoadNow("huge.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetError(), FileError::kTooLarge);
    EXPECT_EQ(file->GetData(), nullptr);
    EXPECT_EQ(file->GetSize(), 0u);
    file->Release();
}

TEST_F(DataFileTest, RequestIsIdleUntilStartedAndStartsOnce) {
    folder_.Write("a.bin", "first");
    File* file = File::Create("a.bin", norva::heap::kHeapDefault);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsBusy());
    EXPECT_FALSE(file->HasFailed());
    EXPECT_EQ(file->GetData(), nullptr);
    file->Wait();  // never started: returns at once
    EXPECT_EQ(file->GetPriority(), kFilePriorityDefault);

    file->StartLoad();
    file->Wait();
    ASSERT_EQ(Bytes(file), "first");
    // A second start must not queue the same request again or drop its data.
    folder_.Write("a.bin", "changed");
    file->StartLoad();
    file->Wait();
    EXPECT_EQ(Bytes(file), "first");
    file->Release();
}

TEST_F(DataFileTest, CreateRefusesNullAndEmptyPaths) {
    EXPECT_EQ(File::Create(nullptr, norva::heap::kHeapDefault), nullptr);
    EXPECT_EQ(File::Create("", norva::heap::kHeapDefault), nullptr);
}

TEST_F(DataFileTest, StoppedServiceHidesDataAndEndsNewRequestsAtOnce) {
    folder_.Write("kept.bin", "payload");
    File* loaded = LoadNow("kept.bin");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(Bytes(loaded), "payload");

    GetDataFileService()->Drain(true);
    EXPECT_EQ(loaded->GetData(), nullptr);
    EXPECT_EQ(loaded->GetSize(), 0u);

    File* late = File::Create("kept.bin", norva::heap::kHeapDefault);
    ASSERT_NE(late, nullptr);
    late->StartLoad();
    EXPECT_FALSE(late->IsBusy());
    EXPECT_EQ(late->GetError(), FileError::kCancelled);
    EXPECT_FALSE(GetDataFileService()->IsBusy());
    late->Release();
    loaded->Release();
}

TEST_F(DataFileTest, FileExistsOnlyForRegularFilesUnderTheDataFolder) {
    folder_.Write("cpk_dat/common/etc/version/data.ver", "1");
    EXPECT_TRUE(FileExists("cpk_dat/common/etc/version/data.ver"));
    EXPECT_TRUE(FileExists("CPK_DAT/common/etc/version/DATA.VER"));
    EXPECT_FALSE(FileExists("cpk_dat/common/etc/version"));
    EXPECT_FALSE(FileExists("cpk_dat/common/etc/version/none.ver"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(nullptr));
}

std::string gFailedPath;                     // loader thread writes, the test reads after Wait()
FileError gFailure = FileError::kNone;
void RecordFailure(const char* path, FileError error) {
    gFailedPath = path;
    gFailure = error;
}

TEST_F(DataFileTest, ReadFailuresAreToldToTheCallbackAndSuccessesAreNot) {
    DataFileService::SetReadErrorCallback(&RecordFailure);
    folder_.Write("here.bin", "x");
    const struct {
        const char* path;
        FileError told;
    } rows[] = {{"here.bin", FileError::kNone}, {"gone.bin", FileError::kNotFound}};
    for (const auto& row : rows) {
        gFailedPath.clear();
        gFailure = FileError::kNone;
        File* file = LoadNow(row.path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(gFailure, row.told) << row.path;
        EXPECT_EQ(gFailedPath, row.told == FileError::kNone ? "" : row.path);
        file->Release();
    }
    DataFileService::SetReadErrorCallback(nullptr);
}

TEST(DataFileWithoutService, RequestFailsAtOnceAndCanStillBeReleased) {
    ASSERT_EQ(GetDataFileService(), nullptr);
    File* file = File::Create("anything.bin", norva::heap::kHeapDefault);
    ASSERT_NE(file, nullptr);
    file->StartLoad();
    EXPECT_FALSE(file->IsBusy());
    EXPECT_EQ(file->GetError(), FileError::kNoService);
    EXPECT_EQ(file->GetData(), nullptr);
    file->Release();
}

}  // namespace
}  // namespace sys
