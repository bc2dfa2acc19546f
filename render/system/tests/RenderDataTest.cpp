// The link table view and the shader pack walk on hand-made files: good tables read, bad ones refused whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/system/LinkData.h"
#include "render/system/ShaderPack.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes* bytes, size_t offset, uint32_t value) {
    if (bytes->size() < offset + 4) bytes->resize(offset + 4, 0);
    for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Two entries: "Bloom" with 3 bytes of data, and one with neither name nor data.
//   0 count 2 | 4 table 8 | 8 entry 0 {data 32, size 3, name 35} | 20 entry 1 {0, 0, 0} | 32 "abc" | 35 "Bloom\0"
Bytes GoodTable() {
    Bytes bytes;
    Put(&bytes, 0, 2);
    Put(&bytes, 4, 8);
    Put(&bytes, 8, 32);   // data offset
    Put(&bytes, 12, 3);   // data size
    Put(&bytes, 16, 35);  // name offset
    Put(&bytes, 20, 0);
    Put(&bytes, 24, 0);
    Put(&bytes, 28, 0);
    bytes.resize(32);
    for (const char c : {'a', 'b', 'c'}) bytes.push_back(static_cast<uint8_t>(c));
    for (const char c : {'B', 'l', 'o', 'o', 'm', '\0'}) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

TEST(LinkData, ReadsEntriesOfAGoodTable) {
    const Bytes bytes = GoodTable();
    const common::LinkData table(bytes.data(), bytes.size());
    ASSERT_TRUE(table.IsValid());
    ASSERT_EQ(table.GetCount(), 2u);
    EXPECT_STREQ(table.GetEntryName(0), "Bloom");
    EXPECT_EQ(table.GetEntrySize(0), 3u);
    EXPECT_EQ(std::memcmp(table.GetEntryData(0), "abc", 3), 0);
    EXPECT_EQ(table.GetEntryName(1), nullptr);
    EXPECT_EQ(table.GetEntryData(1), nullptr);
    EXPECT_EQ(table.GetEntrySize(1), 0u);
    EXPECT_EQ(table.GetEntryName(2), nullptr);  // out of range
    EXPECT_EQ(table.GetEntrySize(2), 0u);
}

TEST(LinkData, EveryOffsetAndCountIsCheckedAgainstTheFileSize) {
    struct Case {
        const char* what;
        size_t offset;  // the word to spoil (or the size to cut to, for kCut)
        uint32_t value;
        common::LinkDataError error;
    };
    constexpr size_t kCut = ~size_t{0};
    const Case cases[] = {
        {"header cut short", kCut, 7, common::LinkDataError::kTruncatedHeader},
        {"count past the end", 0, 3, common::LinkDataError::kTableOutOfFile},
        {"count that overflows 32 bits when multiplied", 0, 0x40000000u, common::LinkDataError::kTableOutOfFile},
        {"table offset past the end", 4, 0xFFFFFFF8u, common::LinkDataError::kTableOutOfFile},
        {"data offset past the end", 8, 41, common::LinkDataError::kDataOutOfFile},
        {"data size past the end", 12, 10, common::LinkDataError::kDataOutOfFile},
        {"data offset + size wrapping 32 bits", 12, 0xFFFFFFF0u, common::LinkDataError::kDataOutOfFile},
        {"name offset past the end", 16, 42, common::LinkDataError::kNameOutOfFile},
        {"name offset at the end", 16, 41, common::LinkDataError::kNameOutOfFile},
        {"second entry's name past the end", 28, 1000, common::LinkDataError::kNameOutOfFile},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Bytes bytes = GoodTable();
        if (row.offset == kCut) {
            bytes.resize(row.value);
        } else {
            Put(&bytes, row.offset, row.value);
        }
        const common::LinkData table(bytes.data(), bytes.size());
        EXPECT_EQ(table.GetError(), row.error);
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(table.GetEntryName(0), nullptr);
        EXPECT_EQ(table.GetEntryData(0), nullptr);
    }

    // A name whose terminating zero lies beyond the file: cut the last byte (the zero).
    Bytes unterminated = GoodTable();
    unterminated.pop_back();
    EXPECT_EQ(common::LinkData(unterminated.data(), unterminated.size()).GetError(), common::LinkDataError::kNameOutOfFile);
    EXPECT_EQ(common::LinkData(nullptr, 16).GetError(), common::LinkDataError::kNoData);
    EXPECT_EQ(common::LinkData(unterminated.data(), 0).GetError(), common::LinkDataError::kNoData);
}

TEST(LinkData, AnEmptyTableIsValidAndHasNoEntries) {
    Bytes bytes;
    Put(&bytes, 0, 0);
    Put(&bytes, 4, 8);
    const common::LinkData table(bytes.data(), bytes.size());
    EXPECT_TRUE(table.IsValid());
    EXPECT_EQ(table.GetCount(), 0u);
}

// A version-2 pack: parameters "PASS" and "Q", pass "Main" {0, 1}, entry 0 with its own stages, entry 1
// sharing both of entry 0's.
Bytes SmallPack() {
    Bytes pack(32 + 44, 0);
    Put(&pack, 0, 2);   // version
    Put(&pack, 4, 32);  // section table
    Put(&pack, 16, 2);  // N
    Put(&pack, 20, 2);  // E
    Put(&pack, 28, 1);  // P
    const size_t names = pack.size();  // 76
    Put(&pack, 32 + norva::rs::kShaderSectionParameterNames, static_cast<uint32_t>(names));
    for (const char* name : {"PASS", "Q"}) {
        const size_t start = pack.size();
        const size_t length = std::strlen(name);
        pack.push_back(static_cast<uint8_t>(length));
        pack.insert(pack.end(), name, name + length + 1);
        pack.resize(start + norva::rs::ShaderParameterRecordSize(static_cast<uint32_t>(length)), 0);
    }
    Put(&pack, 32 + norva::rs::kShaderSectionPasses, static_cast<uint32_t>(pack.size()));
    const size_t passStart = pack.size();
    for (const uint8_t b : {uint8_t{4}, uint8_t{0}, uint8_t{1}, uint8_t{'M'}, uint8_t{'a'}, uint8_t{'i'}, uint8_t{'n'}, uint8_t{0}}) {
        pack.push_back(b);
    }
    pack.resize(passStart + norva::rs::ShaderPassRecordSize(4, 2), 0);
    pack.resize(norva::rs::AlignShaderStage(pack.size()), 0);
    Put(&pack, 32 + norva::rs::kShaderSectionFirstEntry, static_cast<uint32_t>(pack.size()));
    // Entry 0: 6-byte vertex and 5-byte pixel stages.
    pack.insert(pack.end(), {6, 0, 5, 0, 0, 1});
    pack.resize(norva::rs::AlignShaderStage(pack.size()), 0);
    pack.insert(pack.end(), {'v', 'e', 'r', 't', 'e', 'x'});
    pack.resize(norva::rs::AlignShaderStage(pack.size()), 0);
    pack.insert(pack.end(), {'p', 'i', 'x', 'e', 'l'});
    pack.resize(norva::rs::AlignShaderStage(pack.size()), 0);
    // Entry 1: both stages refer to entry 0.
    pack.insert(pack.end(), {4, 0, 4, 0, 0, 2});
    pack.resize(norva::rs::AlignShaderStage(pack.size()), 0);
    const size_t vertexReference = pack.size();
    Put(&pack, vertexReference, 0);
    pack.resize(norva::rs::AlignShaderStage(pack.size()), 0);
    Put(&pack, pack.size(), 0);
    return pack;
}

TEST(ShaderPack, WalksNamesPassesAndSharedStages) {
    const Bytes pack = SmallPack();
    norva::rs::ShaderPackInfo info;
    ASSERT_TRUE(norva::rs::ParseShaderPack(pack.data(), pack.size(), &info));
    EXPECT_EQ(info.version, 2u);
    EXPECT_EQ(info.parameterNames, (std::vector<std::string>{"PASS", "Q"}));
    EXPECT_EQ(info.passNames, (std::vector<std::string>{"Main"}));
    EXPECT_EQ(info.entryCount, 2u);
    EXPECT_EQ(info.sharedStageCount, 2u);
}

TEST(ShaderPack, EveryCutShortPackIsRefusedWithoutReadingPastIt) {
    const Bytes pack = SmallPack();
    for (size_t size = 0; size < pack.size(); ++size) {
        // A copy of exactly size bytes, so the address checker sees any read past it.
        const Bytes cut(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(norva::rs::ParseShaderPack(cut.data(), cut.size(), nullptr)) << "size " << size;
    }
}

TEST(ShaderPack, ReferencesToTheEntryItselfOrLaterAreRefused) {
    Bytes pack = SmallPack();
    // Entry 1's vertex reference is the word 16 bytes into the last 32: make it name entry 1, then entry 7.
    const size_t vertexReference = pack.size() - 20;
    for (const uint32_t index : {1u, 7u}) {
        Put(&pack, vertexReference, index);
        EXPECT_FALSE(norva::rs::ParseShaderPack(pack.data(), pack.size(), nullptr)) << index;
    }
}

TEST(ShaderPack, AbsurdCountsAreRefused) {
    for (const size_t word : {size_t{16}, size_t{20}, size_t{28}}) {
        Bytes pack = SmallPack();
        Put(&pack, word, 0xFFFFFFFFu);
        EXPECT_FALSE(norva::rs::ParseShaderPack(pack.data(), pack.size(), nullptr)) << "word " << word;
    }
}

}  // namespace
