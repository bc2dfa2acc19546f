// The render data writers against the readers the game uses: tables and packs round-trip, the shipped sources
// read and write, and sources the formats cannot hold are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "render/system/LinkData.h"
#include "render/system/ShaderPack.h"
#include "tools/plugins/Writer.h"

namespace tools::plugins {
namespace {

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

std::string ReadSource(const std::string& name) {
    std::ifstream in(std::string(QUORVEX_RENDER_DATA_SOURCES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PluginFilesWriter, TableRoundTripsThroughTheGamesView) {
    const std::vector<LinkEntry> entries = {
        {"Render2D", Text("blend alpha")},
        {"", Text("unnamed")},
        {"Empty", {}},
        {"Bloom", Text("threshold 0.85")},
    };
    const Bytes bytes = WriteLinkTable(entries);
    const common::LinkData table(bytes.data(), bytes.size());
    ASSERT_TRUE(table.IsValid());
    ASSERT_EQ(table.GetCount(), entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        if (entries[i].name.empty()) {
            EXPECT_EQ(table.GetEntryName(i), nullptr);
        } else {
            EXPECT_STREQ(table.GetEntryName(i), entries[i].name.c_str());
        }
        ASSERT_EQ(table.GetEntrySize(i), entries[i].data.size());
        if (entries[i].data.empty()) {
            EXPECT_EQ(table.GetEntryData(i), nullptr);
        } else {
            EXPECT_EQ(std::memcmp(table.GetEntryData(i), entries[i].data.data(), entries[i].data.size()), 0);
        }
    }
    // The last data block ends the file, so every shorter copy is refused by the view.
    for (size_t size = 0; size < bytes.size(); ++size) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(common::LinkData(cut.data(), cut.size()).IsValid()) << "size " << size;
    }
}

TEST(ShaderPackWriter, PackRoundTripsThroughTheGamesWalk) {
    ShaderPackSource source;
    source.parameters = {"PASS", "QUALITY"};
    source.passes = {{"Default", {0, 0}}, {"ShadowCast", {0, 1}}};
    source.entries.push_back({{0, 1}, Text("vertex one"), Text("pixel one"), -1, -1});
    source.entries.push_back({{0, 2}, {}, Text("pixel two"), 0, -1});
    source.entries.push_back({{1, 0}, {}, {}, 0, 1});
    Bytes pack;
    std::string error;
    ASSERT_TRUE(WriteShaderPack(source, &pack, &error)) << error;
    norva::rs::ShaderPackInfo info;
    ASSERT_TRUE(norva::rs::ParseShaderPack(pack.data(), pack.size(), &info));
    EXPECT_EQ(info.parameterNames, source.parameters);
    EXPECT_EQ(info.passNames, (std::vector<std::string>{"Default", "ShadowCast"}));
    EXPECT_EQ(info.entryCount, 3u);
    EXPECT_EQ(info.sharedStageCount, 3u);
    // The pack ends at a stage boundary: any shorter copy loses part of the last entry.
    for (size_t size = 0; size < pack.size(); ++size) {
        const Bytes cut(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(size));
        if (norva::rs::ParseShaderPack(cut.data(), cut.size(), nullptr)) {
            // Only the zero padding after the last stage may be missing.
            EXPECT_GE(size, pack.size() - (norva::rs::kShaderStageAlignment - 1)) << "size " << size;
        }
    }
}

TEST(ShaderPackWriter, SourcesTheFormatCannotHoldAreRefused) {
    struct Case {
        const char* what;
        ShaderPackSource source;
    };
    ShaderPackSource base;
    base.parameters = {"PASS"};
    base.entries.push_back({{0}, Text("vertex"), Text("pixel"), -1, -1});
    std::vector<Case> cases;
    cases.push_back({"a reference to the entry itself", base});
    cases.back().source.entries.push_back({{1}, {}, Text("pixel"), 1, -1});
    cases.push_back({"a 4-byte stage that would read as a reference", base});
    cases.back().source.entries[0].vertex = Text("abcd");
    cases.push_back({"a reference in a version-1 pack", base});
    cases.back().source.version = 1;
    cases.back().source.entries.push_back({{1}, {}, Text("pixel"), 0, -1});
    cases.push_back({"a value count that differs from the parameters", base});
    cases.back().source.entries[0].values = {0, 1};
    cases.push_back({"a pass mask that differs from the parameters", base});
    cases.back().source.passes = {{"Default", {}}};
    cases.push_back({"a stage over 65,535 bytes", base});
    cases.back().source.entries[0].pixel.assign(65536, 0x20);
    for (const Case& row : cases) {
        Bytes pack;
        std::string error;
        EXPECT_FALSE(WriteShaderPack(row.source, &pack, &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

TEST(RenderDataSources, ShippedSourcesReadWriteAndReadBack) {
    const std::string folder = QUORVEX_RENDER_DATA_SOURCES;
    std::vector<LinkEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadPluginList(ReadSource("PluginFiles.txt"), folder, &entries, &error)) << error;
    const Bytes table = WriteLinkTable(entries);
    const common::LinkData view(table.data(), table.size());
    ASSERT_TRUE(view.IsValid());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < view.GetCount(); ++i) names.push_back(view.GetEntryName(i));
    // The passes the render system builds find their files: the 2D pass, bloom and the scene.
    EXPECT_EQ(names, (std::vector<std::string>{"Render2D", "Bloom", "Scene"}));
    for (uint32_t i = 0; i < view.GetCount(); ++i) EXPECT_GT(view.GetEntrySize(i), 0u) << names[i];

    for (const char* packSource : {"spack.txt", "spack_low.txt"}) {
        SCOPED_TRACE(packSource);
        ShaderPackSource source;
        ASSERT_TRUE(ReadShaderPackSource(ReadSource(packSource), folder, &source, &error)) << error;
        Bytes pack;
        ASSERT_TRUE(WriteShaderPack(source, &pack, &error)) << error;
        norva::rs::ShaderPackInfo info;
        ASSERT_TRUE(norva::rs::ParseShaderPack(pack.data(), pack.size(), &info));
        EXPECT_EQ(info.parameterNames, (std::vector<std::string>{"PASS", "QUALITY", "SHADOW"}));
        EXPECT_GT(info.entryCount, 0u);
    }
}

TEST(RenderDataSources, SourceErrorsNameTheirLine) {
    std::vector<LinkEntry> entries;
    std::string error;
    EXPECT_FALSE(ReadPluginList("Render2D plugins/Render2D.txt\nBroken\n", QUORVEX_RENDER_DATA_SOURCES, &entries, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(ReadPluginList("Missing plugins/none.txt\n", QUORVEX_RENDER_DATA_SOURCES, &entries, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;

    ShaderPackSource source;
    EXPECT_FALSE(ReadShaderPackSource("parameter PASS\nentry 300 vertex @0 pixel @0\n", ".", &source, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(ReadShaderPackSource("colour red\n", ".", &source, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace tools::plugins
