// Text tables in the "STRD" form (layout in main/StrdFormat.h), the memory stream buffer, built-in resources and
// the shell's string helpers.
#include "main/TextTables.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "main/StrdFormat.h"

namespace main::platform {

namespace resources {
// Written by the strd tool from data/text (tools/strd).
extern const unsigned char kWinTextBin[];
extern const size_t kWinTextBinSize;
// Written by the icon tool from data/icon (tools/icon).
extern const unsigned char kQvxIcon[];
extern const size_t kQvxIconSize;
}  // namespace resources

namespace {

namespace format = ::strd;

bool SameCode(const char* a, const char* b) {
    static constexpr char kZero[format::kCodeSize] = {};
    return std::memcmp(a != nullptr ? a : kZero, b != nullptr ? b : kZero, format::kCodeSize) == 0;
}

bool IsZeroCode(const char* code) {
    if (code == nullptr) return true;
    return std::all_of(code, code + format::kCodeSize, [](char c) { return c == '\0'; });
}

// Reads exactly size bytes at position; false when the stream cannot give them.
bool ReadAt(std::istream& stream, uint64_t position, void* out, size_t size) {
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(position));
    if (!stream) return false;
    stream.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<size_t>(stream.gcount()) == size;
}

// One table's contents read and checked, not yet in a set.
struct LoadedTable {
    std::unique_ptr<char[]> block;
    std::vector<format::IndexEntry> index;
};

bool LoadTable(std::istream& stream, uint64_t streamSize, uint64_t dataStart, uint16_t textCount, LoadedTable* out) {
    const uint64_t indexBytes = uint64_t{textCount} * format::kIndexEntrySize;
    if (dataStart > streamSize || indexBytes > streamSize - dataStart) return false;
    out->index.resize(textCount);
    if (textCount != 0 && !ReadAt(stream, dataStart, out->index.data(), indexBytes)) return false;
    const uint64_t blockSize =
        textCount == 0 ? 0 : format::TextBlockSize(out->index.back().length, out->index.back().textOffset);
    const uint64_t blockStart = dataStart + indexBytes;
    if (blockSize > streamSize - blockStart) return false;
    // Every text, with its terminator, lies inside the block and ends where the index says.
    out->block = std::make_unique<char[]>(blockSize + 1);
    if (blockSize != 0 && !ReadAt(stream, blockStart, out->block.get(), blockSize)) return false;
    for (const format::IndexEntry& entry : out->index) {
        const uint64_t end = uint64_t{entry.textOffset} + entry.length;
        if (end >= blockSize || out->block[end] != '\0') return false;
    }
    return true;
}

void FreeTable(TextTable* table) {
    if (table == nullptr) return;
    delete[] table->textBlock;
    delete table;
}

}  // namespace

const char* TextTable::Find(uint16_t id) const {
    const auto found = texts.find(id);
    return found != texts.end() ? found->second : nullptr;
}

TextTableSet* CreateTextTableSet() { return new TextTableSet; }

bool ReadTextTables(TextTableSet* set, std::istream& stream) {
    if (set == nullptr) return false;
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    if (!stream || end < 0) return false;
    const uint64_t streamSize = static_cast<uint64_t>(end);
    format::Header header;
    if (!ReadAt(stream, 0, &header, sizeof(header)) ||
        std::memcmp(header.magic, format::kMagic, sizeof(header.magic)) != 0) {
        return false;
    }
    if (format::TableDataStart(header.tableCount, 0) > streamSize) return false;
    for (uint32_t i = 0; i < header.tableCount; ++i) {
        format::DirectoryEntry entry;
        if (!ReadAt(stream, format::kHeaderSize + uint64_t{i} * format::kDirectoryEntrySize, &entry, sizeof(entry))) {
            return false;
        }
        LoadedTable loaded;
        if (!LoadTable(stream, streamSize, format::TableDataStart(header.tableCount, entry.dataOffset), entry.textCount,
                       &loaded)) {
            return false;
        }
        TextTable* table = FindTextTable(set, entry.tableKey, entry.language, entry.country, true);
        if (table == nullptr) {
            table = new TextTable;
            std::memcpy(table->language, entry.language, format::kCodeSize);
            std::memcpy(table->country, entry.country, format::kCodeSize);
            table->tableKey = entry.tableKey;
            set->tables.emplace(entry.tableKey, table);
        }
        delete[] table->textBlock;
        table->texts.clear();
        table->textBlock = loaded.block.release();
        table->dataOffset = entry.dataOffset;
        table->textCount = entry.textCount;
        for (const format::IndexEntry& index : loaded.index) {
            table->texts[index.textId] = table->textBlock + index.textOffset;
        }
    }
    return true;
}

TextTable* FindTextTable(TextTableSet* set, uint16_t key, const char* language, const char* country, bool strict) {
    if (set == nullptr) return nullptr;
    const auto [first, last] = set->tables.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (SameCode(it->second->language, language) && SameCode(it->second->country, country)) return it->second;
    }
    if (strict) return nullptr;
    const bool anyCountry = IsZeroCode(country);
    for (auto it = first; it != last; ++it) {
        if (SameCode(it->second->language, language) && (anyCountry || IsZeroCode(it->second->country))) {
            return it->second;
        }
    }
    for (auto it = first; it != last; ++it) {
        if (SameCode(it->second->language, language)) return it->second;
    }
    const auto fallback = set->tables.lower_bound(key);
    return fallback != set->tables.end() ? fallback->second : nullptr;
}

bool SetTextLocale(TextTableSet* set, const char* language, const char* country) {
    if (set == nullptr) return true;
    std::memset(set->language, 0, sizeof(set->language));
    std::memset(set->country, 0, sizeof(set->country));
    for (size_t i = 0; language != nullptr && i < sizeof(set->language) && language[i] != '\0'; ++i) {
        set->language[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(language[i])));
    }
    for (size_t i = 0; country != nullptr && i < sizeof(set->country) && country[i] != '\0'; ++i) {
        set->country[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(country[i])));
    }
    return true;
}

bool GetSelectedTextLocale(const TextTableSet* set, std::string* language, std::string* country) {
    if (set == nullptr || IsZeroCode(set->language) || set->tables.empty()) return false;
    const TextTable* table = FindTextTable(const_cast<TextTableSet*>(set), set->tables.begin()->first, set->language,
                                           set->country, false);
    if (table == nullptr) return false;
    if (language != nullptr) *language = MakeString(table->language, strnlen(table->language, format::kCodeSize));
    if (country != nullptr) *country = MakeString(table->country, strnlen(table->country, format::kCodeSize));
    return true;
}

void DestroyTextTableSet(TextTableSet* set) {
    if (set == nullptr) return;
    for (auto& [key, table] : set->tables) FreeTable(table);
    delete set;
}

void Utf8ToWide(std::wstring* out, const char* text) {
    if (out == nullptr) return;
    out->clear();
    if (text == nullptr) return;
    std::wstring wide;
    const auto* cursor = reinterpret_cast<const unsigned char*>(text);
    while (*cursor != 0) {
        const unsigned char lead = *cursor++;
        uint32_t code = 0;
        int follow = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            follow = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            follow = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            follow = 3;
            minimum = 0x10000;
        } else {
            return;
        }
        for (int i = 0; i < follow; ++i) {
            if ((*cursor & 0xC0) != 0x80) return;  // also stops at the terminator
            code = (code << 6) | (*cursor++ & 0x3F);
        }
        constexpr uint32_t kMaxCodePoint = 0x10FFFF;
        constexpr uint32_t kSurrogateFirst = 0xD800;
        constexpr uint32_t kSurrogateLast = 0xDFFF;
        if (code < minimum || code > kMaxCodePoint || (code >= kSurrogateFirst && code <= kSurrogateLast)) return;
        if (wide.size() == kMaxWideText) return;
        wide.push_back(static_cast<wchar_t>(code));
    }
    *out = std::move(wide);
}

// ---- MemoryStreambuf ----

MemoryStreambuf::MemoryStreambuf(char* block, size_t size) : block_(block), size_(size) {
    setg(block_, block_, block_ + size_);
    setp(block_, block_ + size_);
}

MemoryStreambuf::MemoryStreambuf(const char* block, size_t size) : block_(const_cast<char*>(block)), size_(size) {
    // Read only: no put area, so every write reaches overflow and fails.
    setg(block_, block_, block_ + size_);
}

MemoryStreambuf::pos_type MemoryStreambuf::seekoff(off_type offset, std::ios_base::seekdir origin,
                                                   std::ios_base::openmode which) {
    const pos_type invalid = pos_type(off_type(-1));
    const bool input = (which & std::ios_base::in) != 0;
    const bool output = (which & std::ios_base::out) != 0 && pbase() != nullptr;
    if (!input && !output) return invalid;
    auto target = [&](off_type current) -> off_type {
        switch (origin) {
            case std::ios_base::beg: return offset;
            case std::ios_base::cur: return current + offset;
            default: return static_cast<off_type>(size_) + offset;
        }
    };
    const off_type inputPosition = input ? target(gptr() - eback()) : 0;
    const off_type outputPosition = output ? target(pptr() - pbase()) : 0;
    const auto inside = [&](off_type position) {
        return position >= 0 && position <= static_cast<off_type>(size_) && position <= INT_MAX;
    };
    if ((input && !inside(inputPosition)) || (output && !inside(outputPosition))) return invalid;
    if (input) setg(block_, block_ + inputPosition, block_ + size_);
    if (output) {
        setp(block_, block_ + size_);
        pbump(static_cast<int>(outputPosition));
    }
    return pos_type(input ? inputPosition : outputPosition);
}

MemoryStreambuf::pos_type MemoryStreambuf::seekpos(pos_type position, std::ios_base::openmode which) {
    const pos_type invalid = pos_type(off_type(-1));
    const off_type offset = off_type(position);
    const bool input = (which & std::ios_base::in) != 0;
    const bool output = (which & std::ios_base::out) != 0 && pbase() != nullptr;
    if ((!input && !output) || offset < 0 || offset >= static_cast<off_type>(size_) || offset > INT_MAX) return invalid;
    if (input) setg(block_, block_ + offset, block_ + size_);
    if (output) {
        setp(block_, block_ + size_);
        pbump(static_cast<int>(offset));
    }
    return position;
}

MemoryStreambuf::int_type MemoryStreambuf::overflow(int_type) { return traits_type::eof(); }

// ---- resources and strings ----

std::span<const uint8_t> FindProgramResource(std::string_view name) {
    if (name == "WIN_TEXT_BIN") return {resources::kWinTextBin, resources::kWinTextBinSize};
    if (name == "QVX_ICON") return {resources::kQvxIcon, resources::kQvxIconSize};
    return {};
}

void AssignText(std::string* out, const char* text) {
    if (out != nullptr) out->assign(text != nullptr ? text : "");
}

void AppendText(std::string* out, const char* text) {
    if (out != nullptr && text != nullptr) out->append(text);
}

std::string MakeString(const char* data, size_t length) {
    return data != nullptr ? std::string(data, length) : std::string();
}

std::string_view MakeView(const std::string& text) { return std::string_view(text); }

std::string_view MakeView(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

}  // namespace main::platform
