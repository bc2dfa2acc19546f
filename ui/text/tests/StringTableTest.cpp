// The string manager's lookups by id (no manager, missing group, missing entry) and the checked formatter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "norva/heap/tests/HeapTestEnvironment.h"
#include "norva/heap/tests/HeapTestSupport.h"
#include "ui/text/StringTable.h"
#include "ui/text/tests/FormatRecorder.h"

namespace menucomponent {
namespace {

[[maybe_unused]] ::testing::Environment* const gHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

class StringTableTest : public ::testing::Test {
protected:
    void TearDown() override { StringManager::Destroy(); }
};

TEST_F(StringTableTest, WithoutManagerBothLookupsGiveTheEmptyText) {
    ASSERT_EQ(StringManager::GetInstance(), nullptr);
    std::string text = "previous";
    GetStringById(text, 0x6C006B);
    EXPECT_EQ(text, "");
    text = "previous";
    FormatStringById(text, 0x6C006B, 3);
    EXPECT_EQ(text, "");
}

TEST_F(StringTableTest, LookupsTellMissingGroupFromMissingEntry) {
    StringManager* manager = StringManager::Create();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->AddText(0x00120005, "Cup"));

    struct Case {
        uint32_t id;
        const char* get;
        const char* format;
    };
    const Case cases[] = {
        {0x00120005, "Cup", "Cup"},
        {0x00120006, "NoString", "NoString"},  // group loaded, entry missing
        {0x00130005, "No String", ""},         // group not loaded
        {0x00110005, "No String", ""},
    };
    for (const Case& c : cases) {
        std::string text = "previous";
        GetStringById(text, c.id);
        EXPECT_EQ(text, c.get) << std::hex << c.id;
        text = "previous";
        FormatStringById(text, c.id);
        EXPECT_EQ(text, c.format) << std::hex << c.id;
        EXPECT_STREQ(manager->GetText(c.id), c.get) << std::hex << c.id;
    }
}

TEST_F(StringTableTest, FirstTextOfAnIdStaysAndGroupsAreRemovedWhole) {
    StringManager* manager = StringManager::Create();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(StringManager::Create(), manager);
    EXPECT_TRUE(manager->AddText(0x0012FFFF, "last of 12"));
    EXPECT_TRUE(manager->AddText(0x00120000, "first of 12"));
    EXPECT_FALSE(manager->AddText(0x00120000, "again"));
    EXPECT_TRUE(manager->AddText(0x0011FFFF, "last of 11"));
    EXPECT_TRUE(manager->AddText(0x00130000, "first of 13"));
    EXPECT_STREQ(manager->GetText(0x00120000), "first of 12");

    manager->RemoveGroup(0x0012);
    EXPECT_FALSE(manager->IsGroupLoaded(0x00120000));
    EXPECT_STREQ(manager->GetText(0x0012FFFF), "No String");
    EXPECT_STREQ(manager->GetText(0x0011FFFF), "last of 11");
    EXPECT_STREQ(manager->GetText(0x00130000), "first of 13");

    StringManager::Destroy();
    EXPECT_EQ(StringManager::GetInstance(), nullptr);
    std::string text = "previous";
    GetStringById(text, 0x00130000);
    EXPECT_EQ(text, "");
}

TEST_F(StringTableTest, ManagerAndTextsLiveOnTheMenuHeap) {
    norva::heap::testing::SpyAllocator spy(false);
    {
        norva::heap::testing::SlotOverride slot(norva::heap::kHeapMenu, &spy);
        StringManager* manager = StringManager::Create();
        ASSERT_NE(manager, nullptr);
        manager->AddText(0x00500001, "a text long enough to leave the string's own buffer");
        EXPECT_GE(spy.allocateCalls.load(), 3);  // manager, table, map node (and the long text)
        StringManager::Destroy();
        EXPECT_EQ(spy.freeCalls.load(), spy.allocateCalls.load());

        spy.refuse = true;
        EXPECT_EQ(StringManager::Create(), nullptr);
        EXPECT_EQ(StringManager::GetInstance(), nullptr);
    }
}

TEST_F(StringTableTest, FormatStringByIdFillsTheTextWithTheArguments) {
    StringManager* manager = StringManager::Create();
    ASSERT_NE(manager, nullptr);
    manager->AddText(0x00500010, "%s scored %d in minute %u");
    std::string text;
    FormatStringById(text, 0x00500010, "Bob", 2, 90u);
    EXPECT_EQ(text, "Bob scored 2 in minute 90");
    const std::string name = "Ann";
    FormatStringById(text, 0x00500010, name);
    EXPECT_EQ(text, "Ann scored %d in minute %u");  // missing arguments are never read
}

TEST_F(StringTableTest, InstalledHookAnswersInsteadOfTheManagerUntilRemoved) {
    StringManager* manager = StringManager::Create();
    ASSERT_NE(manager, nullptr);
    manager->AddText(0x00500010, "%s scored %d");
    std::string text;
    {
        testing::ScopedFormatRecorder recorder;
        FormatStringById(text, 0x00500010, "Bob", 2);
        EXPECT_EQ(text, "#5242896(Bob,2)");
        FormatStringById(text, 60948589);
        EXPECT_EQ(text, "#60948589()");
        FormatStringById(text, 7, 2.5, -3);
        EXPECT_EQ(text, "#7(2.5,-3)");
        GetStringById(text, 0x00500010);  // plain lookups never go through the hook
        EXPECT_EQ(text, "%s scored %d");
    }
    FormatStringById(text, 0x00500010, "Bob", 2);
    EXPECT_EQ(text, "Bob scored 2");
    StringManager::Destroy();
    FormatStringById(text, 0x00500010, "Bob", 2);
    EXPECT_EQ(text, "");  // the default without a string table
}

TEST(FormatText, ConversionsTakeOnlyFittingArguments) {
    struct Case {
        const char* text;
        std::vector<TextArgument> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"100%% complete", {}, "100% complete"},
        {"plain", {7}, "plain"},
        {"%d goals", {3}, "3 goals"},
        {"%s scored %d", {"Bob", 7}, "Bob scored 7"},
        {"%s", {}, "%s"},                     // nothing passed: copied, never read
        {"%d", {"text"}, "%d"},               // a text for an integer conversion
        {"%s", {5}, "%s"},                    // a number for a text conversion
        {"%d %d", {1}, "1 %d"},
        {"%5.2f|", {3.14159}, " 3.14|"},
        {"%f", {2}, "2.000000"},              // an integer for a floating conversion
        {"%03d", {7}, "007"},
        {"%-4s|", {"ab"}, "ab  |"},
        {"%x %X", {-1, 255}, "ffffffff FF"},  // a negative 32-bit value shows its 32-bit pattern
        {"%u", {-1}, "4294967295"},
        {"%lld", {int64_t{1} << 40}, "1099511627776"},
        {"%ld|%hd", {5, 6}, "5|6"},          // length letters are dropped
        {"%c%c", {'O', 75}, "OK"},
        {"%n %d", {5}, "%n 5"},               // never writes, takes no argument
        {"%p %d", {5}, "%p 5"},
        {"%*d %d", {4, 5}, "%*d 4"},
        {"%1000d|", {1}, "%1000d|"},         // width beyond three digits: copied, argument used up
        {"%.1000f|", {1.0}, "%.1000f|"},
        {"%999d", {1}, nullptr},              // three digits are allowed (checked by length below)
        {"abc%", {}, "abc%"},
        {"abc%-", {1}, "abc%-"},
        {"%q", {1}, "%q"},                   // no conversion letter: length letter then end of text
    };
    for (const Case& c : cases) {
        std::string out = "previous";
        FormatText(out, c.text, c.arguments.data(), static_cast<uint32_t>(c.arguments.size()));
        if (c.expected == nullptr) {
            EXPECT_EQ(out.size(), 999u) << c.text;
        } else {
            EXPECT_EQ(out, c.expected) << c.text;
        }
    }
}

}  // namespace
}  // namespace menucomponent
