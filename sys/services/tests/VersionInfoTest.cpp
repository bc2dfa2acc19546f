// The version record and the update lists read through the data-file service, the language settings and the
// placeholder service.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "norva/heap/Heap.h"
#include "norva/heap/tests/HeapTestEnvironment.h"
#include "sys/services/DataFileService.h"
#include "sys/services/Language.h"
#include "sys/services/Region.h"
#include "sys/services/VersionInfo.h"
#include "sys/services/tests/TempDataFolder.h"

namespace sys {
namespace {

constexpr int kStepLimit = 1000;

std::string Word(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

class VersionFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DataFileService::Create(kDataFileArchiveCount, kDataFileLoaderCount)); }
    void TearDown() override {
        VersionInfo::Destroy();
        UpdateList::Destroy();
        DataFileService::Destroy();
        SetRegionCode(kRegionDefault);
    }
    void WriteVersionFile(const char* name, const std::string& bytes) {
        folder_.Write(std::string(kVersionFolder) + name, bytes);
    }
    template <class T>
    static bool StepUntilDone(T* reader) {
        for (int i = 0; i < kStepLimit && !reader->IsDone(); ++i) {
            reader->Step();
            // A frame later the read has ended: wait for the loader instead of spinning.
            GetDataFileService()->WaitUntilIdle();
        }
        return reader->IsDone();
    }

    norva::heap::testing::ScopedHeaps heaps_;
    testing::TempDataFolder folder_;
};

TEST(VersionText, DigitsBeforeThePointTimesAHundredPlusTheNumberAfterIt) {
    const struct {
        const char* text;
        int32_t version;
    } rows[] = {{"1.16", 116}, {"1.5", 105}, {"2", 200}, {"0.00", 0}, {"5.02x", 502}, {"", 0}, {"abc", 0},
                {"99999999999.0", 2147483647}};
    for (const auto& row : rows) EXPECT_EQ(ParseVersionText(row.text, std::strlen(row.text)), row.version) << row.text;
    // Only length bytes are read, zero or not.
    EXPECT_EQ(ParseVersionText("7.25", 3), 702);
}

TEST_F(VersionFiles, ReadsThePresentFilesAndLeavesMissingOnesAtZero) {
    WriteVersionFile("Version_dp.bin", std::string("5.02\0\0\0" "1.03\0", 12));
    WriteVersionFile("Version_dlcus.bin", std::string("1.2\0", 4));  // shorter than the second text's offset
    ASSERT_TRUE(VersionInfo::Create());
    EXPECT_FALSE(VersionInfo::Create());
    VersionInfo* versions = VersionInfo::GetInstance();
    ASSERT_NE(versions, nullptr);
    EXPECT_EQ(versions->GetVersion(0), 116);
    EXPECT_STREQ(versions->GetText(0), "1.16");
    EXPECT_EQ(versions->GetVersion(1), 0);  // not read yet

    ASSERT_TRUE(StepUntilDone(versions));
    EXPECT_EQ(versions->GetVersion(1), 502);
    EXPECT_STREQ(versions->GetText(1), "5.02");
    EXPECT_EQ(versions->GetSecondVersion(1), 103);
    EXPECT_EQ(versions->GetMajor(1), 5);
    EXPECT_EQ(versions->GetMinor(1), 2);
    EXPECT_EQ(versions->GetVersion(4), 102);  // "1.2": the number after the point, not a fraction
    EXPECT_EQ(versions->GetSecondVersion(4), 100);  // kept at its default
    for (const int32_t missing : {2, 3, 5}) {
        EXPECT_EQ(versions->GetVersion(missing), 0) << missing;
        EXPECT_STREQ(versions->GetText(missing), "0.00") << missing;
        EXPECT_FALSE(versions->IsSet(missing)) << missing;
    }
    EXPECT_TRUE(versions->IsSet(0));
    EXPECT_EQ(versions->GetVersion(6), 0);
    EXPECT_STREQ(versions->GetText(-1), "");

    // A reset reads the files again, so a data pack installed since is seen.
    WriteVersionFile("Version_dlcjp.bin", std::string("3.10\0", 5));
    versions->Reset();
    ASSERT_TRUE(StepUntilDone(versions));
    EXPECT_EQ(versions->GetVersion(2), 310);
}

TEST_F(VersionFiles, UpdateListsReadWholeWordsAndAnswerChangesInTheirRange) {
    SetRegionCode(kRegionUs);
    WriteVersionFile("UpdateDp.bin", Word(500 | UpdateList::kChangeKind0) + Word(610 | UpdateList::kChangeKind1) + "xy");
    WriteVersionFile("UpdateDlcUs.bin", Word(700 | UpdateList::kChangeKind0 | UpdateList::kChangeKind1));
    WriteVersionFile("UpdateDlcEu.bin", Word(900 | UpdateList::kChangeKind0));  // another region's file
    ASSERT_TRUE(UpdateList::Create());
    UpdateList* updates = UpdateList::GetInstance();
    ASSERT_TRUE(StepUntilDone(updates));

    EXPECT_EQ(updates->GetEntries(0).size(), 2u);  // the two trailing bytes are not a word
    const struct {
        int32_t list;
        int32_t kind;
        uint32_t from;
        uint32_t to;
        bool change;
    } rows[] = {
        {0, 0, 499, 500, true},  {0, 0, 500, 600, false},  // from is exclusive
        {0, 1, 600, 610, true},  {0, 0, 600, 610, false},  // the kind's own flag
        {1, 0, 600, 700, true},  {1, 1, 600, 700, true},   {1, 0, 800, 900, false},
        {0, 2, 0, 1000, false},  {2, 0, 0, 1000, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(updates->HasChange(row.list, row.kind, row.from, row.to), row.change)
            << row.list << "/" << row.kind << " " << row.from << "-" << row.to;
    }
}

TEST_F(VersionFiles, MissingOrShortUpdateFilesGiveOneEntryOfVersionZero) {
    WriteVersionFile("UpdateDp.bin", "ab");
    ASSERT_TRUE(UpdateList::Create());
    UpdateList* updates = UpdateList::GetInstance();
    ASSERT_TRUE(StepUntilDone(updates));
    for (const int32_t list : {0, 1}) {
        ASSERT_EQ(updates->GetEntries(list).size(), 1u) << list;
        EXPECT_EQ(updates->GetEntries(list)[0], 0u) << list;
    }
}

TEST(Language, UnknownNumbersFallBackToAnAvailableLanguageUnlessForced) {
    EXPECT_STREQ(GetLanguageCode(0), "eng");
    EXPECT_STREQ(GetLanguageCode(21), "chl");
    EXPECT_EQ(GetLanguageCode(22), nullptr);
    SetTextLanguage(16, false);
    EXPECT_EQ(GetTextLanguage(), 16);
    SetTextLanguage(kLanguageUnknown, false);
    EXPECT_EQ(GetTextLanguage(), 0);
    SetSecondLanguage(kLanguageUnknown, true);  // forcing cannot put a number outside the table
    EXPECT_EQ(GetSecondLanguage(), 0);
    SetSecondLanguage(5, true);
    EXPECT_EQ(GetSecondLanguage(), 5);
    SetTextLanguage(0, true);
    SetSecondLanguage(0, true);
}

TEST(NullService, OnePlaceholderAtATime) {
    norva::heap::testing::ScopedHeaps heaps;
    EXPECT_EQ(GetNullService(), nullptr);
    ASSERT_TRUE(CreateNullService());
    void* placeholder = GetNullService();
    EXPECT_NE(placeholder, nullptr);
    EXPECT_FALSE(CreateNullService());
    EXPECT_EQ(GetNullService(), placeholder);
    DestroyNullService();
    EXPECT_EQ(GetNullService(), nullptr);
}

}  // namespace
}  // namespace sys
