// The "STRD" text-table writer and its text source, shared by the strd tool and the reader's tests.
//
// Source text: blocks of numbered texts, one block per table.
//   # comment
//   [en GB 0]                 language, country, table key
//   8 = "Warning : \nYour..."  text id = quoted UTF-8 text, with the escapes \n \t \" and \\ (backslash)
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/StrdFormat.h"

namespace strd {

struct SourceTable {
    std::string language;  // up to four characters
    std::string country;
    uint16_t key = 0;
    std::vector<std::pair<uint16_t, std::string>> texts;  // in file order
};

namespace impl {

inline void PutBytes(std::vector<uint8_t>* out, size_t offset, const void* data, size_t size) {
    if (out->size() < offset + size) out->resize(offset + size);
    std::memcpy(out->data() + offset, data, size);
}

inline bool ParseUnsigned(std::string_view text, uint32_t limit, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > limit) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace impl

// Parses the source; false with *error ("line N: ...") on a malformed line.
inline bool ParseSource(std::string_view source, std::vector<SourceTable>* tables, std::string* error) {
    std::vector<SourceTable> parsed;
    size_t lineNumber = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (!source.empty()) {
        const size_t end = source.find('\n');
        const std::string_view line = impl::Trim(source.substr(0, end));
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a table heading ends with ']'");
            std::string_view fields = line.substr(1, line.size() - 2);
            std::string_view parts[3];
            for (std::string_view& part : parts) {
                fields = impl::Trim(fields);
                const size_t space = fields.find(' ');
                part = fields.substr(0, space);
                fields = space == std::string_view::npos ? std::string_view() : fields.substr(space);
            }
            SourceTable table;
            uint32_t key = 0;
            if (parts[0].empty() || parts[0].size() > 4 || parts[1].size() > 4 ||
                !impl::ParseUnsigned(parts[2], 0xFFFF, &key) || !impl::Trim(fields).empty()) {
                return fail("a table heading is [language country key]");
            }
            table.language = std::string(parts[0]);
            table.country = parts[1] == "-" ? std::string() : std::string(parts[1]);
            table.key = static_cast<uint16_t>(key);
            parsed.push_back(std::move(table));
            continue;
        }
        if (parsed.empty()) return fail("a text before the first table heading");
        const size_t equals = line.find('=');
        uint32_t id = 0;
        if (equals == std::string_view::npos || !impl::ParseUnsigned(impl::Trim(line.substr(0, equals)), 0xFFFF, &id)) {
            return fail("a text line is <id> = \"text\"");
        }
        const std::string_view quoted = impl::Trim(line.substr(equals + 1));
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return fail("the text is not quoted");
        std::string text;
        for (size_t i = 1; i + 1 < quoted.size(); ++i) {
            char c = quoted[i];
            if (c == '\\') {
                if (i + 2 >= quoted.size()) return fail("a lone '\\' at the end of the text");
                const char escaped = quoted[++i];
                if (escaped == 'n') {
                    c = '\n';
                } else if (escaped == 't') {
                    c = '\t';
                } else if (escaped == '"' || escaped == '\\') {
                    c = escaped;
                } else {
                    return fail(std::string("unknown escape \\") + escaped);
                }
            } else if (c == '"') {
                return fail("an unescaped '\"' inside the text");
            }
            text += c;
        }
        if (text.size() > 0xFFFF) return fail("text longer than 65535 bytes");
        if (parsed.back().texts.size() == 0xFFFF) return fail("more than 65535 texts in one table");
        parsed.back().texts.emplace_back(static_cast<uint16_t>(id), std::move(text));
    }
    *tables = std::move(parsed);
    return true;
}

// The STRD bytes of the tables, in order.
inline std::vector<uint8_t> WriteTables(const std::vector<SourceTable>& tables) {
    namespace format = ::strd;
    std::vector<uint8_t> out;
    format::Header header{};
    std::memcpy(header.magic, format::kMagic, sizeof(header.magic));
    header.tableCount = static_cast<uint32_t>(tables.size());
    impl::PutBytes(&out, 0, &header, sizeof(header));
    const size_t dataBase = size_t{format::kDirectoryEntrySize} * (tables.size() + 1);
    out.resize(dataBase);
    for (size_t i = 0; i < tables.size(); ++i) {
        const SourceTable& table = tables[i];
        format::DirectoryEntry entry{};
        std::memcpy(entry.language, table.language.data(), std::min<size_t>(table.language.size(), 4));
        std::memcpy(entry.country, table.country.data(), std::min<size_t>(table.country.size(), 4));
        entry.dataOffset = static_cast<uint32_t>(out.size() - dataBase);
        entry.tableKey = table.key;
        entry.textCount = static_cast<uint16_t>(table.texts.size());
        impl::PutBytes(&out, format::kHeaderSize + i * format::kDirectoryEntrySize, &entry, sizeof(entry));

        const size_t indexStart = out.size();
        std::string block;
        for (size_t t = 0; t < table.texts.size(); ++t) {
            format::IndexEntry index{};
            index.textId = table.texts[t].first;
            index.length = static_cast<uint16_t>(table.texts[t].second.size());
            index.textOffset = static_cast<uint32_t>(block.size());
            impl::PutBytes(&out, indexStart + t * format::kIndexEntrySize, &index, sizeof(index));
            block += table.texts[t].second;
            block += '\0';
        }
        block.resize((block.size() + format::kTextBlockAlignment - 1) / format::kTextBlockAlignment *
                     format::kTextBlockAlignment, '\0');
        impl::PutBytes(&out, indexStart + table.texts.size() * format::kIndexEntrySize, block.data(), block.size());
    }
    return out;
}

}  // namespace strd
