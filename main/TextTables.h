// Text tables in the "STRD" form with their language fallback, the memory stream buffer they are read
// through, the program's built-in resources and the shell's small string helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

namespace main::platform {

// One table of numbered texts of one language and country.
struct TextTable {
    std::map<uint16_t, const char*> texts;  // text id -> zero-terminated text inside textBlock
    char* textBlock = nullptr;              // owned (default heap)
    char language[4] = {};                  // zero-padded, lower case
    char country[4] = {};                   // zero-padded, upper case
    uint32_t dataOffset = 0;
    uint16_t tableKey = 0;
    uint16_t textCount = 0;

    // The text of id, or null.
    const char* Find(uint16_t id) const;
};

// The loaded tables by key (tables of one key keep their insertion order) and the lookup locale.
struct TextTableSet {
    std::multimap<uint16_t, TextTable*> tables;  // owned: DestroyTextTableSet frees them
    char language[4] = {};                       // zero when not set
    char country[4] = {};
};

// A new empty set (default heap); DestroyTextTableSet frees it.
TextTableSet* CreateTextTableSet();
// Reads an STRD stream into the set: true on success. A stream that is not STRD leaves the set unchanged;
// a stream whose directory, index or texts reach past its end, or whose texts are not terminated where the
// index says, is refused (false) and the tables read before the bad one stay. A later table with the same
// key, language and country replaces the earlier one's texts.
bool ReadTextTables(TextTableSet* set, std::istream& stream);
// The table for key and the locale: exact language and country; with strict, nothing else. Otherwise the
// same language with no country (or any country when country is zero), then the first of the same language,
// then the first table whose key is not less than key. Null when none. language and country are 4-byte codes
// (zero-padded); null counts as zero.
TextTable* FindTextTable(TextTableSet* set, uint16_t key, const char* language, const char* country, bool strict);
// Stores up to four characters of the language (lower case) and of the country (upper case); null leaves
// the field zero. Returns true.
bool SetTextLocale(TextTableSet* set, const char* language, const char* country);
// The codes of the table the set's locale selects (non-strict lookup under the first table's key); false
// when no lookup language is set, the set is empty, or no table is found.
bool GetSelectedTextLocale(const TextTableSet* set, std::string* language, std::string* country);
// Frees every table and the set; null is allowed.
void DestroyTextTableSet(TextTableSet* set);

// The longest text Utf8ToWide converts, in wide characters without the terminator.
inline constexpr size_t kMaxWideText = 2047;
// text converted from UTF-8; a null text, invalid UTF-8 or more than kMaxWideText characters give "".
void Utf8ToWide(std::wstring* out, const char* text);

// A stream buffer reading and writing a fixed block of memory in place; writing past the block fails.
class MemoryStreambuf : public std::streambuf {
public:
    MemoryStreambuf(char* block, size_t size);
    MemoryStreambuf(const char* block, size_t size);  // for reading only

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir origin, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    int_type overflow(int_type character) override;

private:
    char* block_;
    size_t size_;
};

// A built-in resource of the program by name ("WIN_TEXT_BIN", "QVX_ICON"); empty when the program has none of
// that name. The bytes live as long as the program. Any thread.
std::span<const uint8_t> FindProgramResource(std::string_view name);

// String helpers.
// Assigns (or appends) a zero-terminated text; null counts as "".
void AssignText(std::string* out, const char* text);
void AppendText(std::string* out, const char* text);
// A string from {data, length}.
std::string MakeString(const char* data, size_t length);
// A view of a string, or of a zero-terminated text (null gives the empty view).
std::string_view MakeView(const std::string& text);
std::string_view MakeView(const char* text);

}  // namespace main::platform
