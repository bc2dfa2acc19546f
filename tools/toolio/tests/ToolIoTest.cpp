// The data tools' file helpers: whole-file round trips, failures reported, and the resource source carrying
// every byte value unchanged.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/file/tests/ScratchFolder.h"
#include "tools/toolio/ToolIo.h"

namespace {

std::vector<uint8_t> EveryByteValue() {
    std::vector<uint8_t> bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(0);  // a trailing zero must survive too
    return bytes;
}

TEST(ToolIo, WholeFilesRoundTripAndFailuresAreReported) {
    pf::test::ScratchFolder folder;
    const std::vector<uint8_t> bytes = EveryByteValue();
    ASSERT_TRUE(toolio::WriteWholeFile(folder.Path("out.bin"), bytes));
    std::vector<uint8_t> back;
    ASSERT_TRUE(toolio::ReadWholeFile(folder.Path("out.bin"), &back));
    EXPECT_EQ(back, bytes);
    std::string text;
    ASSERT_TRUE(toolio::ReadWholeFile(folder.Path("out.bin"), &text));
    EXPECT_EQ(text.size(), bytes.size());

    ASSERT_TRUE(toolio::WriteWholeFile(folder.Path("out.bin"), {7}));  // replaced, not appended
    ASSERT_TRUE(toolio::ReadWholeFile(folder.Path("out.bin"), &back));
    EXPECT_EQ(back, std::vector<uint8_t>{7});

    EXPECT_FALSE(toolio::ReadWholeFile(folder.Path("missing.txt"), &text));
    EXPECT_FALSE(toolio::WriteWholeFile(folder.Path("no/such/folder/out.bin"), bytes));
    EXPECT_FALSE(toolio::WriteResourceSource(folder.Path("no/such/folder/out.cpp"), "t", "s", "kX", bytes));
}

TEST(ToolIo, ResourceSourceDefinesTheSymbolWithEveryByteUnchanged) {
    pf::test::ScratchFolder folder;
    const std::vector<uint8_t> bytes = EveryByteValue();
    ASSERT_TRUE(toolio::WriteResourceSource(folder.Path("res.cpp"), "strd", "data/x.txt", "kThing", bytes));
    std::string source;
    ASSERT_TRUE(toolio::ReadWholeFile(folder.Path("res.cpp"), &source));
    EXPECT_EQ(source.rfind("// Written by the strd tool from data/x.txt; do not edit.\n", 0), 0u);
    EXPECT_NE(source.find("const unsigned char kThing[] = {"), std::string::npos);
    EXPECT_NE(source.find("const size_t kThingSize = 257;"), std::string::npos);

    // The initialiser's numbers, read back, are the bytes.
    const size_t open = source.find('{', source.find("kThing[] ="));
    const size_t close = source.find('}', open);
    ASSERT_NE(close, std::string::npos);
    std::string list = source.substr(open + 1, close - open - 1);
    for (char& c : list) {
        if (c == ',') c = ' ';
    }
    std::istringstream numbers(list);
    std::vector<uint8_t> back;
    for (unsigned value = 0; numbers >> value;) {
        ASSERT_LE(value, 255u);
        back.push_back(static_cast<uint8_t>(value));
    }
    EXPECT_EQ(back, bytes);
}

}  // namespace
