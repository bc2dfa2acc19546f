// Flag containers: "Add", "Set", "Reset", "AllClear" and the checks by name (from a table or from the arguments,
// up to the first value that is no name), the status text, a flag beyond the container's words, containers made
// by scripts, and the words and enumeration name of an entity file.
#include "qel/data/FlagContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/data/Group.h"
#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/property/EnumInfo.h"
#include "qel/serial/EnumRegistry.h"

namespace qel::test {
namespace {

constexpr const char kEnumName[] = "FlagContainerTestFlags";

class FlagContainerTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        FlagContainer::RegisterEntity();
        Group::RegisterEntity();
        // Two words: A B "7" in word 0, C in word 1; Far lies beyond them.
        EnumInfo* flags = RegisterEnumInfo(EnumInfo::kKindEnumeration, String(kEnumName), 8);
        ASSERT_NE(flags, nullptr);
        flags->AddValue(0, String("A"));
        flags->AddValue(1, String("B"));
        flags->AddValue(2, String("7"));
        flags->AddValue(33, String("C"));
        flags->AddValue(70, String("Far"));
        container_ = FlagContainer::Create();
        Flags().status.PushBack(0);
        Flags().status.PushBack(0);
        Flags().enumName = String(kEnumName);
        SetEntity("c", container_.Get());
    }
    void TearDown() override {
        container_.Reset();
        DataClassTest::TearDown();
    }

    FlagContainer& Flags() { return *static_cast<FlagContainer*>(container_.Get()); }

    EntityPtr container_;
};

TEST_F(FlagContainerTest, FlagsAreSetClearedAndCheckedByName) {
    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"c:Add('A', 'B') return c:GetStatusString()", "A B "},
        {"c:Add({'A', 'B'}) return c:GetStatusString()", "A B "},
        // Names end at the first value that is neither a string nor a number.
        {"c:Add('A', true, 'B') return c:GetStatusString()", "A "},
        {"c:Add({'A', true, 'B'}) return c:GetStatusString()", "A "},
        {"c:Add(7) return c:GetStatusString()", "7 "},
        {"c:Add('C', 'A') return c:GetStatusString()", "A C "},
        {"c:Add('A') c:Set('B') return c:GetStatusString()", "B "},
        {"c:Add('A', 'B') c:Reset({'A'}) return c:GetStatusString()", "B "},
        {"c:Add('A', 'C') c:AllClear() return c:GetStatusString()", ""},
        {"c:Add('A', 'Unknown') return c:GetStatusString()", "A "},
        {"c:Add('A', 'B') return c:AndCheck('A', 'B')", "true"},
        {"c:Add('A') return c:AndCheck('A', 'B')", "false"},
        {"c:Add('A') return c:AndCheck('A', 'Unknown')", "false"},
        {"return c:AndCheck()", "true"},
        {"return c:OrCheck()", "false"},
        {"c:Add('B') return c:OrCheck('Unknown', 'B')", "true"},
        {"c:Add('B') return c:OrCheck({'A', 'C'})", "false"},
        {"c:Add('B') return c:Check('A', 'B')", "true"},
        {"c:Add('C') return c:Check('C')", "true"},
        {"return c:GetString()", kEnumName},
    };
    for (const auto& row : cases) {
        ASSERT_EQ(Run("c:AllClear()"), "nil");
        EXPECT_EQ(Run(row.chunk), row.expected) << row.chunk;
    }
    ASSERT_EQ(Run("c:AllClear() c:Add('A', 'C')"), "nil");
    EXPECT_EQ(Flags().status[0], 0x1u);
    EXPECT_EQ(Flags().status[1], 0x2u);
    EXPECT_EQ(Run("return c:GetStatusString()"), "A C ");
    EXPECT_EQ(Flags().statusText, String("A C "));  // the text is kept
}

TEST_F(FlagContainerTest, AFlagBeyondTheWordsChangesNothingAndChecksAsAnUnknownName) {
    ASSERT_EQ(Run("c:Add('A', 'Far', 'B')"), "nil");
    EXPECT_EQ(Flags().status.count, 2u);  // the words never grow
    EXPECT_EQ(Flags().status[0], 0x3u);
    EXPECT_EQ(Flags().status[1], 0x0u);
    EXPECT_EQ(Run("return c:AndCheck('A', 'Far')"), "false");
    EXPECT_EQ(Run("return c:OrCheck('Far')"), "false");
    EXPECT_EQ(Run("c:Reset('Far') return c:GetStatusString()"), "A B ");

    // A container without words knows no flag at all.
    const EntityPtr bare = FlagContainer::Create();
    static_cast<FlagContainer*>(bare.Get())->enumName = String(kEnumName);
    SetEntity("bare", bare.Get());
    EXPECT_EQ(Run("bare:Add('A', 'B') bare:Set('C') return bare:OrCheck('A', 'C')"), "false");
    EXPECT_EQ(Run("return bare:AndCheck('A')"), "false");
    EXPECT_EQ(Run("return bare:GetStatusString()"), "");
    EXPECT_EQ(static_cast<FlagContainer*>(bare.Get())->status.count, 0u);
}

TEST_F(FlagContainerTest, ScriptsMakeEmptyContainersAndMethodsTestTheirSelf) {
    EXPECT_EQ(Run("local f = FlagContainer() f:Add('A') "
                  "return tostring(f:OrCheck('A')) .. '|' .. f:GetStatusString() .. '|' .. f:GetString() .. '|' .. "
                  "tostring(f:AndCheck())"),
              "false|||true");
    EXPECT_EQ(Run("return FlagContainer() ~= FlagContainer()"), "true");

    const EntityPtr group = Group::Create();
    SetEntity("g", group.Get());
    SetEntity("null", nullptr);
    EXPECT_TRUE(Contains(Run("FlagContainer.Add(null, 'A')"), "entity is null"));
    const std::string other = Run("return FlagContainer.OrCheck(g, 'A')");
    EXPECT_TRUE(Contains(other, "bad argument #1") && Contains(other, "FlagContainer expected")) << other;
}

TEST_F(FlagContainerTest, AContainerReadFromAnEntityFileKeepsItsWordsAndEnumeration) {
    ScratchFolder folder;
    Flags().status[0] = 0x5;
    Flags().status[1] = 0x80000002u;
    const std::vector<EntityPtr> read = RoundTrip({container_.Get()}, folder.PathOf("flags.qel2"));
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(&read[0]->GetEntityInfo(), &FlagContainer::GetClassInfo());
    const auto* copy = static_cast<const FlagContainer*>(read[0].Get());
    ASSERT_EQ(copy->status.count, 2u);
    EXPECT_EQ(copy->status[0], 0x5u);
    EXPECT_EQ(copy->status[1], 0x80000002u);
    EXPECT_EQ(copy->enumName, String(kEnumName));
    EXPECT_EQ(copy->flagCount, 0);
    SetEntity("copy", read[0].Get());
    EXPECT_EQ(Run("return tostring(copy:AndCheck('A', '7', 'C'))"), "true");
}

}  // namespace
}  // namespace qel::test
