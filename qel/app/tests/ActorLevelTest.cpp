// The actor-level table: the core module's named levels, the closing levels and the lookups.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qel/app/ActorLevel.h"
#include "qel/app/CoreModule.h"

namespace qel::test {
namespace {

class ActorLevels : public ::testing::Test {
protected:
    void SetUp() override { ClearActorLevels(); }
    void TearDown() override { ClearActorLevels(); }
};

struct LevelRow {
    const char* name;
    uint32_t priority;
    int32_t flags;
};

TEST_F(ActorLevels, CoreSetupAndClosingCategoriesGiveTheFinalTable) {
    GetCoreModule()->Setup();
    EXPECT_FALSE(AreActorLevelsFinished());
    RegisterClosingJobCategories();

    const LevelRow expected[] = {
        {"Begin", 0x0, 1},
        {"Application", 0x10100000, 1},
        {"Game", 0x10200000, 1},
        {"Stage", 0x10300000, 1},
        {"Daemon", 0x10400000, 1},
        {"User", 0x20800000, 0},
        {"Performance", 0x30F00000, 0},
        {"Error", 0xFFFFFFFE, static_cast<int32_t>(0x80000001)},
        {"End", 0xFFFFFFFF, 1},
    };
    ASSERT_EQ(GetActorLevelCount(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < GetActorLevelCount(); ++i) {
        const ActorLevel* level = GetActorLevel(i);
        ASSERT_NE(level, nullptr);
        EXPECT_STREQ(level->name.GetText(), expected[i].name) << i;
        EXPECT_EQ(level->priority, expected[i].priority) << expected[i].name;
        EXPECT_EQ(level->flags, expected[i].flags) << expected[i].name;
    }
    EXPECT_TRUE(AreActorLevelsFinished());
}

TEST_F(ActorLevels, ClosingCategoriesAreAddedOncePerFilledTable) {
    GetCoreModule()->Setup();
    RegisterClosingJobCategories();
    RegisterClosingJobCategories();
    EXPECT_EQ(GetActorLevelCount(), 9);
}

TEST_F(ActorLevels, LevelsSortByPriorityNotByArrival) {
    AddActorLevel("Late", 48, 0, 0, 0);
    AddActorLevel("Early", 16, 0, 0, 0);
    FinishActorLevels();
    const std::vector<std::string> names = {GetActorLevelName(0).GetText(), GetActorLevelName(1).GetText(),
                                            GetActorLevelName(2).GetText(), GetActorLevelName(3).GetText(),
                                            GetActorLevelName(4).GetText()};
    EXPECT_EQ(names, (std::vector<std::string>{"Begin", "Early", "Late", "Error", "End"}));
}

TEST_F(ActorLevels, LookupsOutsideTheTableAnswerTheErrorLevel) {
    GetCoreModule()->Setup();
    RegisterClosingJobCategories();

    EXPECT_EQ(FindActorLevel("Stage"), 3);
    EXPECT_EQ(FindActorLevel("Nowhere"), 7);
    EXPECT_EQ(GetActorLevelName(9), String("Error"));
    EXPECT_EQ(GetActorLevelName(-1), String("Error"));
    EXPECT_EQ(GetActorLevelFlags(9), 0);
    EXPECT_EQ(GetActorLevel(9), nullptr);
}

TEST_F(ActorLevels, ClearedTableStartsAgainWithBegin) {
    GetCoreModule()->Setup();
    RegisterClosingJobCategories();
    ClearActorLevels();
    EXPECT_EQ(GetActorLevelCount(), 0);
    EXPECT_FALSE(AreActorLevelsFinished());

    AddActorLevel("Game", 16, 512, 0, 1);
    ASSERT_EQ(GetActorLevelCount(), 2);
    EXPECT_EQ(GetActorLevelName(0), String("Begin"));
    EXPECT_EQ(GetActorLevelName(1), String("Game"));
}

TEST_F(ActorLevels, EveryLevelButTheErrorLevelHasItsProfileCategory) {
    GetCoreModule()->Setup();
    FinishActorLevels();
    for (int32_t i = 0; i < GetActorLevelCount(); ++i) {
        const String name = GetActorLevelName(i);
        const ProfileCategory* category = GetActorLevelProfileCategory(i);
        if (name == String("Error")) {
            EXPECT_EQ(category, nullptr);
            continue;
        }
        ASSERT_NE(category, nullptr) << name.GetText();
        EXPECT_STREQ(category->group, name.GetText());
        EXPECT_STREQ(category->name, "ActorJob");
        // Alpha and blue full, red and green between 0.45 and 0.7 of full.
        EXPECT_EQ(category->colour & 0xFFFF0000u, 0xFFFF0000u) << name.GetText();
        for (uint32_t shift : {0u, 8u}) {
            const uint32_t channel = category->colour >> shift & 0xFF;
            EXPECT_GE(channel, 114u) << name.GetText();
            EXPECT_LE(channel, 178u) << name.GetText();
        }
        EXPECT_EQ(category->colour, ActorLevelProfileColour(name));
    }
    EXPECT_EQ(GetActorLevelProfileCategory(9), nullptr);
    EXPECT_EQ(GetActorLevelProfileCategory(-1), nullptr);
}

TEST(ActorLevelColour, TheChannelsComeFromTheNameIdsSecondAndThirdBytes) {
    // A name whose id is known: red from bits 16-23 and green from bits 8-15 of the id's low word.
    const String name("Game");
    const uint32_t h = static_cast<uint32_t>(MakeStringId("Game"));
    const uint32_t red = static_cast<uint32_t>((0.45f + static_cast<float>(h >> 16 & 0xFF) / 1020.0f) * 255.0f);
    const uint32_t green = static_cast<uint32_t>((0.45f + static_cast<float>(h >> 8 & 0xFF) / 1020.0f) * 255.0f);
    EXPECT_EQ(ActorLevelProfileColour(name), 0xFFFF0000u | green << 8 | red);
}

TEST_F(ActorLevels, PacketsAreTheCollectorsToSetAndNoneForTheErrorLevelOrOutsideTheTable) {
    GetCoreModule()->Setup();
    FinishActorLevels();
    const int32_t game = FindActorLevel("Game");
    const int32_t error = FindActorLevel("Nowhere");
    EXPECT_FALSE(GetActorLevelStartPacket(game));
    SharedPtr<JobPacket> start;
    SharedPtr<JobPacket> end;
    ASSERT_EQ(MakeSyncJobPacket(start), kResultOk);
    ASSERT_EQ(MakeSyncJobPacket(end), kResultOk);
    SetActorLevelPackets(game, start, end);
    SetActorLevelPackets(error, start, end);
    SetActorLevelPackets(42, start, end);
    EXPECT_EQ(GetActorLevelStartPacket(game).Get(), start.Get());
    EXPECT_EQ(GetActorLevelEndPacket(game).Get(), end.Get());
    EXPECT_FALSE(GetActorLevelStartPacket(error));
    EXPECT_FALSE(GetActorLevelEndPacket(error));
    EXPECT_FALSE(GetActorLevelStartPacket(42));
    EXPECT_FALSE(GetActorLevelEndPacket(-1));
    // The table holds its references until it is cleared.
    JobPacket* startPacket = start.Get();
    const int32_t held = static_cast<SharedObject*>(startPacket)->GetCount();
    ClearActorLevels();
    EXPECT_EQ(static_cast<SharedObject*>(startPacket)->GetCount(), held - 1);
}

TEST(ActorLevelPriority, WrapsMinorAndSubAtSixteenBits) {
    EXPECT_EQ(MakeActorLevelPriority(16, 256, 0), 0x10100000u);
    EXPECT_EQ(MakeActorLevelPriority(255, 4095, 4094), 0xFFFFFFFEu);
    EXPECT_EQ(MakeActorLevelPriority(0, 0x10001, 0x10002), 0x1002u);
}

}  // namespace
}  // namespace qel::test
