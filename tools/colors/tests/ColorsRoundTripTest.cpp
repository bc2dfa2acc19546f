// The colour writer: text sources become records that the game's handlers read back into team records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gamedb/work/WorkDatabase.h"
#include "main/ColorTables.h"
#include "tools/colors/ColorWriter.h"

namespace {

uint32_t KeyOf(uint16_t teamId) { return static_cast<uint32_t>(teamId) << 16; }

TEST(ColorWriter, TeamColoursComeBackThroughTheReader) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(colors::BuildTeamColorFile("# comment\n\n12, C8102E ,ffffff\n513,000000,0a0b0c,ffffff,808080\n", &bytes,
                                           &error))
        << error;
    ASSERT_EQ(bytes.size(), 2 * kTeamColorRecordSize);
    EXPECT_EQ(bytes[kTeamColorCountOffset], 2);
    EXPECT_EQ(bytes[kTeamColorRecordSize + kTeamColorCountOffset], 4);

    auto data = std::make_unique<tmpdb::GameData>();
    data->AddTeam(KeyOf(12));
    data->AddTeam(KeyOf(513 | 0x3000));
    impl::ApplyTeamColorsTo(*data, bytes.data(), bytes.size(), 0);

    const uint8_t* first = data->FindTeam(KeyOf(12))->bytes;
    EXPECT_EQ(first[tmpdb::kTeamColorPresenceOffset], 0x33);
    const uint8_t firstColors[6] = {0xc8, 0x10, 0x2e, 0xff, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(first + tmpdb::kTeamColorsOffset, firstColors, 6), 0);
    const uint8_t* second = data->FindTeam(KeyOf(513 | 0x3000))->bytes;
    EXPECT_EQ(second[tmpdb::kTeamColorPresenceOffset], 0x3F);
    EXPECT_EQ(second[tmpdb::kTeamColorsOffset + 3], 0x0a);
    EXPECT_EQ(second[tmpdb::kTeamScaledColorsOffset + 9], ScaleTeamColorChannel(0x80));
}

TEST(ColorWriter, UniformEntriesComeBackThroughTheReader) {
    std::vector<uint8_t> bytes;
    std::string error;
    const std::string text =
        "70,1,1,0,3,0102030405a6\n"
        "70,2,0,1,30,ffffffffffff\n"
        "71,0,0,0,23,000000000000\n";
    ASSERT_TRUE(colors::BuildUniColorFile(text, &bytes, &error)) << error;
    ASSERT_EQ(bytes.size(), 2 * kUniColorRecordSize);
    EXPECT_EQ(bytes[kUniColorCountOffset], 2);

    auto data = std::make_unique<tmpdb::GameData>();
    data->AddTeam(KeyOf(70));
    data->AddTeam(KeyOf(70 | 0x1000));
    data->AddTeam(KeyOf(71));
    impl::ApplyUniformColorsTo(*data, bytes.data(), bytes.size(), 0);
    for (uint16_t id : {uint16_t(70), uint16_t(70 | 0x1000)}) {
        const uint8_t* slots = data->FindTeam(KeyOf(id))->GetUniformSlots();
        EXPECT_EQ(slots[0], 0x18) << id;
        EXPECT_EQ(slots[1], 3 << 1) << id;
        EXPECT_EQ(slots[7], 0xa6) << id;
        EXPECT_EQ(slots[8], 0x21) << id;
        EXPECT_EQ(slots[9], 0) << id;  // value 30 is written but never applied
    }
    EXPECT_EQ(data->FindTeam(KeyOf(71))->GetUniformSlots()[1], 23 << 1);
}

TEST(ColorWriter, BadSourcesAreRefusedWithTheLine) {
    const struct {
        bool team;
        const char* text;
        const char* lineNumber;
    } cases[] = {
        {true, "1,ff0000\n2\n", "line 2"},                          // no colour
        {true, "1,ff0000,ff0000,ff0000,ff0000,ff0000\n", "line 1"},  // five colours
        {true, "70000,ff0000\n", "line 1"},                          // id beyond 16 bits
        {true, "1,ff00\n", "line 1"},
        {true, "1,gg0000\n", "line 1"},
        {false, "1,8,0,0,0,000000000000\n", "line 1"},  // kind beyond 7
        {false, "1,0,2,0,0,000000000000\n", "line 1"},  // flag beyond 1
        {false, "1,0,0,16,0,000000000000\n", "line 1"},
        {false, "1,0,0,0,256,000000000000\n", "line 1"},
        {false, "1,0,0,0,0,00000000000\n", "line 1"},
        {false, "1,0,0,0,0,000000000000\n2,0,0,0,0,000000000000\n1,0,0,0,0,000000000000\n", "line 3"},
        {false, "-1,0,0,0,0,000000000000\n", "line 1"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        const bool built = c.team ? colors::BuildTeamColorFile(c.text, &bytes, &error)
                                  : colors::BuildUniColorFile(c.text, &bytes, &error);
        EXPECT_FALSE(built) << c.text;
        EXPECT_EQ(error.rfind(c.lineNumber, 0), 0u) << c.text << " -> " << error;
    }
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += "5,0,0,0,0,000000000000\n";
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(colors::BuildUniColorFile(eleven, &bytes, &error));
    EXPECT_EQ(error.rfind("line 11", 0), 0u) << error;
}

}  // namespace
