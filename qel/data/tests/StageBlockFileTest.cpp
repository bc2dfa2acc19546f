// Stage block files: parsing files written by tools/qelpack, the queries, unload and reload, and every way a
// malformed file is refused.
#include "qel/data/StageBlockFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qel/fs/tests/FsTestSupport.h"
#include "tools/qelpack/StageBlockWriter.h"

namespace qel::test {
namespace {

using fs::test::ScratchFolder;
namespace sb = stageblock;

// Loads bytes handed over at creation (no disk), stepping the load to its end.
struct LoadedFile {
    explicit LoadedFile(const std::vector<uint8_t>& content) : bytes(content) {
        FileCreationRecord record;
        record.path = Path("/nowhere/stage.qstb");
        record.hasData = true;
        record.data = bytes.data();
        record.dataSize = bytes.size();
        pointer = StageBlockFile::Create(record, RawFile::kCategoryPlain);
        file = static_cast<StageBlockFile*>(pointer.Get());
        while (file->UpdateLoad()) {
        }
    }
    std::vector<uint8_t> bytes;
    FilePtr pointer;
    StageBlockFile* file = nullptr;
};

qelpack::StageBlockDescription TwoEntries() {
    qelpack::StageBlockDescription description;
    description.commonPackagePath = "stage/common.fpk";
    description.entries.push_back({"stage/large0.fpk", {{1, 2}, {3, 4}, {5, 6}}});
    description.entries.push_back({"stage/large1.fpk", {{7, 8}}});
    return description;
}

TEST(StageBlockFile, ParsesEntriesCellsAndPaths) {
    LoadedFile loaded(qelpack::WriteStageBlockFile(TwoEntries()));
    StageBlockFile* file = loaded.file;
    ASSERT_EQ(file->GetLoadState(), File::kLoadStateLoaded);
    EXPECT_EQ(file->GetEntryCount(), 2u);
    EXPECT_EQ(file->GetCommonPackagePath(), Path("stage/common.fpk"));
    EXPECT_EQ(file->GetPackagePath(0), Path("stage/large0.fpk"));
    EXPECT_EQ(file->GetPackagePath(1), Path("stage/large1.fpk"));
    ASSERT_EQ(file->GetCellCount(0), 3u);
    ASSERT_EQ(file->GetCellCount(1), 1u);
    const sb::Cell* first = file->GetCells(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[2].x, 5);
    EXPECT_EQ(first[2].z, 6);
    const sb::Cell* second = file->GetCells(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second - first, 3);
    EXPECT_EQ(second[0].x, 7);
    EXPECT_EQ(second[0].z, 8);
}

TEST(StageBlockFile, OutOfRangeQueriesAnswerNothing) {
    LoadedFile loaded(qelpack::WriteStageBlockFile(TwoEntries()));
    StageBlockFile* file = loaded.file;
    for (uint32_t index : {2u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(file->GetCellCount(index), 0u);
        EXPECT_EQ(file->GetCells(index), nullptr);
        EXPECT_EQ(file->GetPackagePath(index), Path());
    }
}

TEST(StageBlockFile, ExactlyTheHeaderWithNoEntriesParses) {
    qelpack::StageBlockDescription empty;
    const std::vector<uint8_t> bytes = qelpack::WriteStageBlockFile(empty);
    ASSERT_EQ(bytes.size(), sb::kHeaderSize);
    LoadedFile loaded(bytes);
    EXPECT_EQ(loaded.file->GetLoadState(), File::kLoadStateLoaded);
    EXPECT_EQ(loaded.file->GetEntryCount(), 0u);
    EXPECT_EQ(loaded.file->GetCommonPackagePath(), Path());
    EXPECT_EQ(loaded.file->GetCellCount(0), 0u);
    EXPECT_EQ(loaded.file->GetCells(0), nullptr);
}

TEST(StageBlockFile, ReloadWithoutCommonPathKeepsTheEarlierOne) {
    ScratchFolder scratch;
    const std::string path = scratch.Write("stage.qstb", qelpack::WriteStageBlockFile(TwoEntries()));
    FileCreationRecord record;
    record.path = Path(path.c_str());
    FilePtr pointer = StageBlockFile::CreateForType(record);
    StageBlockFile* file = static_cast<StageBlockFile*>(pointer.Get());
    ASSERT_EQ(file->WaitForLoad(), kResultOk);
    ASSERT_EQ(file->GetCommonPackagePath(), Path("stage/common.fpk"));

    qelpack::StageBlockDescription without;
    without.entries.push_back({"other.fpk", {{9, 9}}});
    scratch.Write("stage.qstb", qelpack::WriteStageBlockFile(without));
    ASSERT_EQ(file->Reload(), kResultOk);
    ASSERT_EQ(file->WaitForLoad(), kResultOk);
    EXPECT_EQ(file->GetEntryCount(), 1u);
    EXPECT_EQ(file->GetPackagePath(0), Path("other.fpk"));
    EXPECT_EQ(file->GetPackagePath(1), Path());
    EXPECT_EQ(file->GetCommonPackagePath(), Path("stage/common.fpk"));
}

TEST(StageBlockFile, UnloadDropsEverythingButTheCommonPath) {
    LoadedFile loaded(qelpack::WriteStageBlockFile(TwoEntries()));
    EXPECT_EQ(loaded.file->OnUnloaded(), kResultOk);
    EXPECT_EQ(loaded.file->GetEntryCount(), 0u);
    EXPECT_EQ(loaded.file->GetCellCount(0), 0u);
    EXPECT_EQ(loaded.file->GetCells(0), nullptr);
    EXPECT_EQ(loaded.file->GetPackagePath(0), Path());
    EXPECT_EQ(loaded.file->GetCommonPackagePath(), Path("stage/common.fpk"));
}

// Each row damages a good two-entry file.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& bytes);
};

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { sb::WriteU32(bytes.data() + at, value); }
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) { sb::WriteU16(bytes.data() + at, value); }
constexpr size_t kEntry1 = sb::kHeaderSize + sb::kEntrySize;

const Damage kDamages[] = {
    {"version 2", [](std::vector<uint8_t>& b) { b[sb::kVersionOffset] = 2; }},
    {"version 0", [](std::vector<uint8_t>& b) { b[sb::kVersionOffset] = 0; }},
    {"bad magic", [](std::vector<uint8_t>& b) { b[3] = 'X'; }},
    {"bad platform tag", [](std::vector<uint8_t>& b) { b[sb::kPlatformTagOffset + 2] = 'x'; }},
    {"only 8 bytes", [](std::vector<uint8_t>& b) { b.resize(8); }},
    {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(sb::kHeaderSize - 1); }},
    {"one byte", [](std::vector<uint8_t>& b) { b.resize(1); }},
    {"entry table past the end", [](std::vector<uint8_t>& b) { Put32(b, sb::kEntryCountOffset, 1000); }},
    {"huge entry count", [](std::vector<uint8_t>& b) { Put32(b, sb::kEntryCountOffset, 0xFFFFFFFFu); }},
    {"common path offset past the end",
     [](std::vector<uint8_t>& b) { Put32(b, sb::kCommonPathOffsetOffset, static_cast<uint32_t>(b.size())); }},
    {"common path without its NUL", [](std::vector<uint8_t>& b) { b.back() = 'x'; Put32(b, sb::kCommonPathOffsetOffset, static_cast<uint32_t>(b.size() - 1)); }},
    {"entry path offset past the end", [](std::vector<uint8_t>& b) { Put32(b, kEntry1, 0x7FFFFFFFu); }},
    {"cells past the cell area", [](std::vector<uint8_t>& b) { Put16(b, kEntry1 + sb::kEntryFirstCellOffset, 4); }},
    {"cell count past the end", [](std::vector<uint8_t>& b) { Put16(b, kEntry1 + sb::kEntryCellCountOffset, 0xFFFF); }},
    {"truncated inside the texts", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
};

TEST(StageBlockFile, MalformedFilesAreRefused) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> bytes = qelpack::WriteStageBlockFile(TwoEntries());
        damage.apply(bytes);
        LoadedFile loaded(bytes);
        EXPECT_EQ(loaded.file->GetLoadState(), File::kLoadStateFailed);
        EXPECT_EQ(loaded.file->GetLoadResult(), kResultBadStageBlockFile);
        EXPECT_EQ(loaded.file->GetEntryCount(), 0u);
        EXPECT_EQ(loaded.file->GetCells(0), nullptr);
        EXPECT_EQ(loaded.file->GetPackagePath(0), Path());
    }
}

TEST(StageBlockFile, RefusalCodeIsTheDataFileCode) { EXPECT_EQ(static_cast<uint32_t>(kResultBadStageBlockFile), 0x84E89061u); }

TEST(StageBlockFile, FileTypesAreQstbAndQel2) {
    EXPECT_STREQ(StageBlockFile::GetFileType(), "qstb");
    EXPECT_STREQ(StageBlockFile::GetDataSetFileType(), "qel2");
}

}  // namespace
}  // namespace qel::test
