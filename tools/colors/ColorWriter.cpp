// The colour tables' writer: parses the text sources and lays the records out as the game's reader expects them.
#include "tools/colors/ColorWriter.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "main/ColorTables.h"

namespace colors {

namespace {

constexpr uint32_t kRgbBytes = 3;
constexpr uint32_t kUniformColorBytes = 6;
constexpr uint32_t kUniColorFields = 6;
constexpr uint32_t kMaxPartKind = 7;
constexpr uint32_t kMaxFlag = 1;
constexpr uint32_t kMaxVariant = 15;
constexpr uint32_t kMaxByte = 255;
constexpr uint32_t kMaxTeamId = 0xffff;

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, ',')) {
        const size_t first = field.find_first_not_of(" \t\r");
        const size_t last = field.find_last_not_of(" \t\r");
        fields.push_back(first == std::string::npos ? std::string() : field.substr(first, last - first + 1));
    }
    return fields;
}

bool ParseNumber(const std::string& text, uint64_t limit, uint64_t* value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return *value <= limit;
}

bool ParseHexBytes(const std::string& text, uint32_t count, uint8_t* out) {
    if (text.size() != count * 2) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        for (uint32_t n = 0; n < 2; ++n) {
            const char c = text[i * 2 + n];
            uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            byte = byte * 16 + digit;
        }
        out[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

bool IsSkipped(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

bool Fail(std::string* error, int lineNumber, const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
}

void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool BuildTeamColorFile(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    std::istringstream stream(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(stream, line)) {
        ++lineNumber;
        if (IsSkipped(line)) continue;
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() < 2 || fields.size() > 1 + kTeamColorMaxColors) {
            return Fail(error, lineNumber, "expected a team id and one to four colours");
        }
        uint64_t teamId = 0;
        if (!ParseNumber(fields[0], kMaxTeamId, &teamId)) return Fail(error, lineNumber, "bad team id \"" + fields[0] + "\"");
        uint8_t record[kTeamColorRecordSize] = {};
        PutU16(record + kTeamColorBaseIdOffset, static_cast<uint32_t>(teamId));
        record[kTeamColorCountOffset] = static_cast<uint8_t>(fields.size() - 1);
        for (size_t i = 1; i < fields.size(); ++i) {
            if (!ParseHexBytes(fields[i], kRgbBytes, record + kTeamColorColorsOffset + kRgbBytes * (i - 1))) {
                return Fail(error, lineNumber, "bad colour \"" + fields[i] + "\" (rrggbb)");
            }
        }
        out->insert(out->end(), record, record + kTeamColorRecordSize);
    }
    return true;
}

bool BuildUniColorFile(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    std::istringstream stream(text);
    std::string line;
    int lineNumber = 0;
    std::vector<uint32_t> finishedIds;
    std::vector<uint8_t> record;
    uint32_t currentId = 0;
    auto finish = [&]() {
        if (record.empty()) return;
        out->insert(out->end(), record.begin(), record.end());
        finishedIds.push_back(currentId);
        record.clear();
    };
    while (std::getline(stream, line)) {
        ++lineNumber;
        if (IsSkipped(line)) continue;
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() != kUniColorFields) {
            return Fail(error, lineNumber, "expected record id, kind, flag, variant, value and twelve hex digits");
        }
        uint64_t id = 0, kind = 0, flag = 0, variant = 0, value = 0;
        if (!ParseNumber(fields[0], 0xffffffffull, &id)) return Fail(error, lineNumber, "bad record id");
        if (!ParseNumber(fields[1], kMaxPartKind, &kind)) return Fail(error, lineNumber, "part kind must be 0-7");
        if (!ParseNumber(fields[2], kMaxFlag, &flag)) return Fail(error, lineNumber, "flag must be 0 or 1");
        if (!ParseNumber(fields[3], kMaxVariant, &variant)) return Fail(error, lineNumber, "variant must be 0-15");
        if (!ParseNumber(fields[4], kMaxByte, &value)) return Fail(error, lineNumber, "value must be 0-255");
        uint8_t entry[kUniColorEntrySize] = {};
        entry[0] = static_cast<uint8_t>(kind | (flag << 3) | (variant << 4));
        entry[1] = static_cast<uint8_t>(value);
        if (!ParseHexBytes(fields[5], kUniformColorBytes, entry + 2)) {
            return Fail(error, lineNumber, "bad colours \"" + fields[5] + "\" (twelve hex digits)");
        }
        if (record.empty() || id != currentId) {
            finish();
            for (uint32_t seen : finishedIds) {
                if (seen == id) return Fail(error, lineNumber, "record " + fields[0] + " comes back after another record");
            }
            currentId = static_cast<uint32_t>(id);
            record.assign(kUniColorRecordSize, 0);
            PutU32(record.data() + kUniColorIdOffset, currentId);
        }
        uint8_t& count = record[kUniColorCountOffset];
        if (count == kUniColorMaxEntries) return Fail(error, lineNumber, "more than ten entries in one record");
        std::copy(entry, entry + kUniColorEntrySize, record.begin() + kUniColorEntriesOffset + count * kUniColorEntrySize);
        ++count;
    }
    finish();
    return true;
}

}  // namespace colors
