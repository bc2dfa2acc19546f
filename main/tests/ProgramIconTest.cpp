// Tests of the program's built-in icon: its text picture, the bytes the icon tool writes and their reader.
#include "main/ProgramIcon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tools/icon/IconWriter.h"

namespace {

constexpr const char* kTwoByTwo =
    "# a test picture\n"
    "size 2 2\n"
    "colour . 00000000\n"
    "colour x FF8000C0\n"
    "pixels\n"
    "x.\n"
    ".x\n";

TEST(ProgramIcon, APictureIsWrittenAndReadBackPixelForPixel) {
    icontool::SourceImage image;
    std::string error;
    ASSERT_TRUE(icontool::ParseSource(kTwoByTwo, &image, &error)) << error;
    const std::vector<uint8_t> bytes = icontool::WriteIcon(image);
    main::platform::ProgramIcon icon;
    ASSERT_TRUE(main::platform::DecodeProgramIcon(bytes, &icon));
    EXPECT_EQ(icon.width, 2);
    EXPECT_EQ(icon.height, 2);
    const uint8_t expected[] = {0xFF, 0x80, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x80, 0x00, 0xC0};
    EXPECT_EQ(std::memcmp(icon.rgba, expected, sizeof(expected)), 0);
    EXPECT_EQ(icon.rgba, bytes.data() + iconfile::kHeaderSize) << "the pixels are borrowed";
}

TEST(ProgramIcon, ForeignEmptyOversizedOrCutBytesAreRefused) {
    icontool::SourceImage image;
    std::string error;
    ASSERT_TRUE(icontool::ParseSource(kTwoByTwo, &image, &error)) << error;
    const std::vector<uint8_t> good = icontool::WriteIcon(image);
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>*)> damage;
    } cases[] = {
        {"foreign magic", [](auto* b) { (*b)[0] = 'X'; }},
        {"zero width", [](auto* b) { (*b)[4] = 0; }},
        {"zero height", [](auto* b) { (*b)[6] = 0; }},
        {"side above the limit", [](auto* b) { (*b)[5] = 0x10; }},
        {"a pixel short", [](auto* b) { b->resize(b->size() - 4); }},
        {"a byte too many", [](auto* b) { b->push_back(0); }},
        {"the header alone", [](auto* b) { b->resize(iconfile::kHeaderSize); }},
        {"cut inside the header", [](auto* b) { b->resize(5); }},
        {"nothing", [](auto* b) { b->clear(); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(&bytes);
        main::platform::ProgramIcon icon;
        EXPECT_FALSE(main::platform::DecodeProgramIcon(bytes, &icon)) << c.name;
        EXPECT_EQ(icon.rgba, nullptr) << c.name;
        EXPECT_EQ(icon.width, 0) << c.name;
    }
}

TEST(ProgramIcon, MalformedPicturesAreReportedWithTheirLine) {
    const struct {
        const char* text;
        const char* errorPart;
    } cases[] = {
        {"size 0 2\n", "line 1: size"},
        {"size 257 2\n", "line 1: size"},
        {"size 2\n", "line 1: size"},
        {"size 1 1\ncolour ab 000000FF\n", "line 2: a palette character"},
        {"size 1 1\ncolour # 000000FF\n", "line 2: a palette character"},
        {"size 1 1\ncolour x 000000F\n", "line 2: a colour"},
        {"size 1 1\ncolour x 000000FG\n", "line 2: a colour"},
        {"size 1 1\ncolour x 000000FF\ncolour x 00000000\n", "line 3: 'x' is in the palette twice"},
        {"colour x 000000FF\npixels\n", "line 2: pixels before the size"},
        {"size 1 1\npixels\n", "line 2: pixels before the palette"},
        {"size 2 1\ncolour x 000000FF\npixels\nx\n", "line 4: a row is 2 pixels"},
        {"size 1 1\ncolour x 000000FF\npixels\ny\n", "line 4: 'y' is not in the palette"},
        {"size 1 2\ncolour x 000000FF\npixels\nx\n", "1 rows of 2"},
        {"size 1 1\ncolour x 000000FF\npixels\nx\nx\n", "line 5: more than 1 rows"},
        {"size 1 1\ncolour x 000000FF\n", "no pixels"},
        {"width 1\n", "line 1: expected"},
    };
    for (const auto& c : cases) {
        icontool::SourceImage image;
        std::string error;
        EXPECT_FALSE(icontool::ParseSource(c.text, &image, &error)) << c.text;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(ProgramIcon, TheBuiltInIconIsItsPicture) {
    const std::filesystem::path source =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "icon" / "QvxIcon.txt";
    std::ifstream in(source, std::ios::binary);
    ASSERT_TRUE(in) << source;
    std::stringstream text;
    text << in.rdbuf();
    icontool::SourceImage image;
    std::string error;
    ASSERT_TRUE(icontool::ParseSource(text.str(), &image, &error)) << error;

    main::platform::ProgramIcon icon;
    ASSERT_TRUE(main::platform::GetProgramIcon(&icon));
    ASSERT_EQ(icon.width, image.width);
    ASSERT_EQ(icon.height, image.height);
    EXPECT_EQ(std::memcmp(icon.rgba, image.rgba.data(), image.rgba.size()), 0);
    // A small icon, with see-through corners and opaque pixels both.
    EXPECT_LE(icon.width, 32);
    EXPECT_EQ(icon.rgba[3], 0);
    EXPECT_EQ(icon.rgba[(icon.width + 2) * 4 + 3], 0xFF);
}

}  // namespace
