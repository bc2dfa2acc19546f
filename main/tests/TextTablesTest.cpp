// Tests of the STRD text tables (written by the strd tool's writer), the memory stream buffer and UTF-8 text.
#include "main/TextTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "main/StrdFormat.h"
#include "tools/strd/StrdWriter.h"

namespace {

using main::platform::TextTable;
using main::platform::TextTableSet;

// A set owned for one test.
struct SetScope {
    TextTableSet* set = main::platform::CreateTextTableSet();
    ~SetScope() { main::platform::DestroyTextTableSet(set); }
};

std::string ToString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool ReadBytes(TextTableSet* set, const std::vector<uint8_t>& bytes) {
    std::istringstream stream(ToString(bytes));
    return main::platform::ReadTextTables(set, stream);
}

strd::SourceTable Table(const char* language, const char* country, uint16_t key,
                        std::vector<std::pair<uint16_t, std::string>> texts) {
    return strd::SourceTable{language, country, key, std::move(texts)};
}

const char* Code(const char* text) {
    static char codes[8][4];
    static int next = 0;
    char* code = codes[next++ % 8];
    std::memset(code, 0, 4);
    std::strncpy(code, text, 4);
    return code;
}

TEST(TextTables, WrittenTablesReadBackWithEveryTextUnderItsId) {
    SetScope scope;
    const std::vector<uint8_t> bytes = strd::WriteTables({
        Table("en", "GB", 0, {{3, "third"}, {1, "first"}, {2, ""}}),
        Table("fr", "FR", 0, {{1, "premier"}}),
        Table("en", "", 7, {}),
    });
    ASSERT_TRUE(ReadBytes(scope.set, bytes));
    ASSERT_EQ(scope.set->tables.size(), 3u);
    const TextTable* en = main::platform::FindTextTable(scope.set, 0, Code("en"), Code("GB"), true);
    ASSERT_NE(en, nullptr);
    EXPECT_STREQ(en->Find(3), "third");
    EXPECT_STREQ(en->Find(1), "first");
    EXPECT_STREQ(en->Find(2), "");
    EXPECT_EQ(en->Find(4), nullptr);
    EXPECT_EQ(en->textCount, 3);
    const TextTable* empty = main::platform::FindTextTable(scope.set, 7, Code("en"), nullptr, true);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->texts.empty());
}

TEST(TextTables, AnEmptyFileReadsAndAForeignOneIsRefusedLeavingTheSetAlone) {
    SetScope scope;
    EXPECT_TRUE(ReadBytes(scope.set, strd::WriteTables({})));
    EXPECT_TRUE(scope.set->tables.empty());
    ASSERT_TRUE(ReadBytes(scope.set, strd::WriteTables({Table("en", "GB", 0, {{1, "kept"}})})));
    std::vector<uint8_t> foreign = strd::WriteTables({Table("en", "GB", 0, {{1, "replaced"}})});
    foreign[0] = 'X';
    EXPECT_FALSE(ReadBytes(scope.set, foreign));
    EXPECT_FALSE(ReadBytes(scope.set, {'S', 'T', 'R'}));
    ASSERT_EQ(scope.set->tables.size(), 1u);
    EXPECT_STREQ(scope.set->tables.begin()->second->Find(1), "kept");
}

TEST(TextTables, ALaterTableOfTheSameKeyAndLocaleReplacesTheTexts) {
    SetScope scope;
    ASSERT_TRUE(ReadBytes(scope.set, strd::WriteTables({
                                         Table("en", "GB", 0, {{1, "old"}, {2, "gone"}}),
                                         Table("en", "GB", 0, {{1, "new"}}),
                                     })));
    ASSERT_EQ(scope.set->tables.size(), 1u);
    const TextTable* table = scope.set->tables.begin()->second;
    EXPECT_STREQ(table->Find(1), "new");
    EXPECT_EQ(table->Find(2), nullptr);
}

TEST(TextTables, LookupFallsBackFromCountryToLanguageToTheFirstTable) {
    SetScope scope;
    ASSERT_TRUE(ReadBytes(scope.set, strd::WriteTables({
                                         Table("de", "DE", 0, {{1, "de"}}),
                                         Table("en", "US", 0, {{1, "us"}}),
                                         Table("en", "GB", 0, {{1, "gb"}}),
                                         Table("pt", "BR", 0, {{1, "br"}}),
                                         Table("pt", "", 0, {{1, "pt"}}),
                                         Table("en", "GB", 5, {{1, "key5"}}),
                                     })));
    const struct {
        uint16_t key;
        const char* language;
        const char* country;
        bool strict;
        const char* expect;  // text 1 of the table found, null for none
    } cases[] = {
        {0, "en", "GB", false, "gb"},  {0, "en", "AU", false, "us"}, {0, "fr", "FR", false, "de"},
        {0, "pt", "PT", false, "pt"},  {0, "pt", "", false, "pt"},  {0, "de", "", false, "de"},
        {0, "en", "AU", true, nullptr},
        {3, "en", "GB", false, "key5"}, {6, "en", "GB", false, nullptr}, {5, "fr", "", false, "key5"},
    };
    for (const auto& c : cases) {
        const TextTable* table =
            main::platform::FindTextTable(scope.set, c.key, Code(c.language), Code(c.country), c.strict);
        const std::string where = std::to_string(c.key) + " " + c.language + "-" + c.country;
        if (c.expect == nullptr) {
            EXPECT_EQ(table, nullptr) << where;
        } else {
            ASSERT_NE(table, nullptr) << where;
            EXPECT_STREQ(table->Find(1), c.expect) << where;
        }
    }
}

TEST(TextTables, SelectedLocaleNamesTheTableTheLocaleChooses) {
    SetScope scope;
    std::string language;
    std::string country;
    main::platform::SetTextLocale(scope.set, "EN", "au");
    EXPECT_FALSE(main::platform::GetSelectedTextLocale(scope.set, &language, &country)) << "empty set";
    ASSERT_TRUE(ReadBytes(scope.set, strd::WriteTables({Table("en", "US", 0, {}), Table("en", "GB", 0, {})})));
    EXPECT_EQ(std::string(scope.set->language, 2), "en");
    EXPECT_EQ(std::string(scope.set->country, 2), "AU");
    ASSERT_TRUE(main::platform::GetSelectedTextLocale(scope.set, &language, &country));
    EXPECT_EQ(language, "en");
    EXPECT_EQ(country, "US");
    main::platform::SetTextLocale(scope.set, nullptr, nullptr);
    EXPECT_FALSE(main::platform::GetSelectedTextLocale(scope.set, &language, &country)) << "no language set";
}

// Bad tables: every offset and count is checked against the data, and nothing outside it is read.
TEST(TextTables, OffsetsAndCountsBeyondTheDataAreRefused) {
    namespace format = strd;
    const std::vector<uint8_t> good = strd::WriteTables({
        Table("en", "GB", 0, {{1, "one"}, {2, "two"}}),
        Table("fr", "FR", 0, {{1, "un"}}),
    });
    const size_t entry1 = format::kHeaderSize + format::kDirectoryEntrySize;  // the second table's entry
    const size_t data0 = format::kDirectoryEntrySize * 3;                    // the first table's index
    auto putU32 = [](std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
        std::memcpy(bytes->data() + at, &value, sizeof(value));
    };
    auto putU16 = [](std::vector<uint8_t>* bytes, size_t at, uint16_t value) {
        std::memcpy(bytes->data() + at, &value, sizeof(value));
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>*)> damage;
        size_t tablesKept;
    };
    const Case cases[] = {
        {"table count past the end", [&](auto* b) { putU32(b, 8, 1000); }, 0},
        {"table count wraps", [&](auto* b) { putU32(b, 8, 0xFFFFFFFF); }, 0},
        {"data offset past the end", [&](auto* b) { putU32(b, entry1 + 8, 0x7FFFFFF0); }, 1},
        {"data offset wraps", [&](auto* b) { putU32(b, entry1 + 8, 0xFFFFFFFF); }, 1},
        {"text count past the end", [&](auto* b) { putU16(b, entry1 + 14, 0xFFFF); }, 1},
        {"text offset past the block", [&](auto* b) { putU32(b, data0 + 4, 0x10000); }, 0},
        {"last text runs past the end", [&](auto* b) { putU32(b, data0 + 8 + 4, 0xFFFFFFF0); }, 0},
        {"text not terminated where the index says", [&](auto* b) { putU16(b, data0 + 2, 2); }, 0},
        {"cut inside the texts", [&](auto* b) { b->resize(b->size() - 20); }, 1},
        {"cut inside the directory", [&](auto* b) { b->resize(20); }, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(&bytes);
        // An exactly-sized copy, so that a read past the data is a read past the allocation.
        SetScope scope;
        EXPECT_FALSE(ReadBytes(scope.set, bytes)) << c.name;
        EXPECT_EQ(scope.set->tables.size(), c.tablesKept) << c.name;
    }
    SetScope scope;
    EXPECT_TRUE(ReadBytes(scope.set, good));
}

TEST(TextTables, BuiltInStartupTextsMatchTheirSource) {
    const std::filesystem::path source =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "text" / "WinText.txt";
    std::ifstream in(source, std::ios::binary);
    ASSERT_TRUE(in) << source;
    std::stringstream text;
    text << in.rdbuf();
    std::vector<strd::SourceTable> tables;
    std::string error;
    ASSERT_TRUE(strd::ParseSource(text.str(), &tables, &error)) << error;
    ASSERT_EQ(tables.size(), 15u);

    const std::span<const uint8_t> resource = main::platform::FindProgramResource("WIN_TEXT_BIN");
    ASSERT_FALSE(resource.empty());
    EXPECT_TRUE(main::platform::FindProgramResource("NO_SUCH_RESOURCE").empty());
    main::platform::MemoryStreambuf buffer(reinterpret_cast<const char*>(resource.data()), resource.size());
    std::istream stream(&buffer);
    SetScope scope;
    ASSERT_TRUE(main::platform::ReadTextTables(scope.set, stream));
    for (const strd::SourceTable& table : tables) {
        const TextTable* read =
            main::platform::FindTextTable(scope.set, table.key, Code(table.language.c_str()),
                                          Code(table.country.c_str()), true);
        ASSERT_NE(read, nullptr) << table.language << "-" << table.country;
        EXPECT_EQ(read->texts.size(), 8u) << table.language << "-" << table.country;
        for (const auto& [id, expected] : table.texts) {
            ASSERT_NE(read->Find(id), nullptr) << table.language << " " << id;
            EXPECT_EQ(read->Find(id), expected) << table.language << " " << id;
        }
    }
    const TextTable* gb = main::platform::FindTextTable(scope.set, 0, Code("en"), Code("GB"), true);
    ASSERT_NE(gb, nullptr);
    EXPECT_STREQ(gb->Find(120), "Quorvex 2014 is already running. ");
}

TEST(StrdSource, MalformedLinesAreReportedWithTheirLine) {
    const struct {
        const char* text;
        const char* errorPart;
    } cases[] = {
        {"8 = \"x\"\n", "line 1: a text before"},
        {"[en GB 0]\n8 = x\n", "line 2: the text is not quoted"},
        {"[en GB 0]\n70000 = \"x\"\n", "line 2"},
        {"[en GB]\n", "heading"},
        {"[english GB 0]\n", "heading"},
        {"[en GB 0]\n8 = \"a\\qb\"\n", "unknown escape"},
        {"[en GB 0]\n8 = \"a\"b\"\n", "unescaped"},
    };
    for (const auto& c : cases) {
        std::vector<strd::SourceTable> tables;
        std::string error;
        EXPECT_FALSE(strd::ParseSource(c.text, &tables, &error)) << c.text;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << " -> " << error;
    }
    std::vector<strd::SourceTable> tables;
    std::string error;
    ASSERT_TRUE(strd::ParseSource("[ar SA 3]\n8 = \"a\\n\\\"b\\\\\"\n", &tables, &error)) << error;
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].key, 3);
    EXPECT_EQ(tables[0].texts[0].second, "a\n\"b\\");
}

TEST(MemoryStreambuf, SeeksStayInsideTheBlockAndWritesStopAtItsEnd) {
    char block[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    main::platform::MemoryStreambuf buffer(block, sizeof(block));
    std::iostream stream(&buffer);
    const auto invalid = std::streampos(std::streamoff(-1));
    EXPECT_EQ(buffer.pubseekpos(8, std::ios::in), invalid) << "the block size itself is outside";
    EXPECT_EQ(buffer.pubseekpos(-1, std::ios::in), invalid);
    EXPECT_EQ(buffer.pubseekpos(7, std::ios::in), std::streampos(7));
    EXPECT_EQ(stream.get(), 'h');
    EXPECT_EQ(buffer.pubseekoff(-3, std::ios::end, std::ios::in), std::streampos(5));
    EXPECT_EQ(stream.get(), 'f');
    EXPECT_EQ(buffer.pubseekoff(-2, std::ios::cur, std::ios::in), std::streampos(4));
    EXPECT_EQ(buffer.pubseekoff(5, std::ios::cur, std::ios::in), invalid);
    EXPECT_EQ(buffer.pubseekoff(1, std::ios::end, std::ios::in), invalid);
    EXPECT_EQ(buffer.pubseekoff(0, std::ios::end, std::ios::in), std::streampos(8));

    ASSERT_EQ(buffer.pubseekpos(6, std::ios::out), std::streampos(6));
    stream.clear();
    stream.write("XY", 2);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(std::string(block, 8), "abcdefXY");
    stream.put('Z');
    EXPECT_TRUE(stream.bad()) << "writing past the block fails";
    EXPECT_EQ(std::string(block, 8), "abcdefXY");

    const char constant[3] = {'1', '2', '3'};
    main::platform::MemoryStreambuf reader(constant, sizeof(constant));
    std::ostream out(&reader);
    out.put('x');
    EXPECT_TRUE(out.bad()) << "a read-only block takes no writes";
    EXPECT_EQ(reader.pubseekpos(0, std::ios::out), invalid);
}

TEST(Utf8ToWide, ConvertsValidTextAndGivesEmptyForEverythingElse) {
    std::wstring wide = L"previous";
    main::platform::Utf8ToWide(&wide, "Quorvex é 中 \xF0\x9F\x98\x80");
    EXPECT_EQ(wide, L"Quorvex \u00e9 \u4e2d \U0001F600");
    const std::string longest(main::platform::kMaxWideText, 'a');
    main::platform::Utf8ToWide(&wide, longest.c_str());
    EXPECT_EQ(wide.size(), main::platform::kMaxWideText);
    const char* empties[] = {nullptr, "", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xFF"};
    for (const char* text : empties) {
        wide = L"previous";
        main::platform::Utf8ToWide(&wide, text);
        EXPECT_TRUE(wide.empty()) << (text != nullptr ? text : "(null)");
    }
    const std::string tooLong(main::platform::kMaxWideText + 1, 'a');
    main::platform::Utf8ToWide(&wide, tooLong.c_str());
    EXPECT_TRUE(wide.empty());
}

TEST(StringHelpers, NullTextsCountAsEmpty) {
    std::string text = "x";
    main::platform::AssignText(&text, nullptr);
    EXPECT_EQ(text, "");
    main::platform::AssignText(&text, "ab");
    main::platform::AppendText(&text, nullptr);
    main::platform::AppendText(&text, "cd");
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(main::platform::MakeString("a\0b", 3), std::string("a\0b", 3));
    EXPECT_EQ(main::platform::MakeView(static_cast<const char*>(nullptr)).size(), 0u);
    EXPECT_EQ(main::platform::MakeView(text).data(), text.data());
}

}  // namespace
