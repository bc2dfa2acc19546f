// The icon writer and its text source, shared by the icon tool and the reader's tests.
//
// Source text (layout of the written bytes in main/IconFormat.h):
//   # comment                       only before "pixels"
//   size <width> <height>           1..256 each
//   colour <character> <RRGGBBAA>   one line per palette character (any visible character but '#')
//   pixels                          then exactly <height> rows of exactly <width> palette characters
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/IconFormat.h"

namespace icontool {

struct SourceImage {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4, rows top first
};

namespace impl {

inline std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

inline bool ParseSide(std::string_view text, uint16_t* side) {
    if (text.empty() || text.size() > 3) return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > iconfile::kMaxSide) return false;
    *side = static_cast<uint16_t>(value);
    return true;
}

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits "word rest" at the first run of blanks.
inline std::pair<std::string_view, std::string_view> SplitWord(std::string_view line) {
    const size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), TrimLine(line.substr(blank))};
}

}  // namespace impl

// Parses the source; false with *error ("line N: ...") on a malformed line or a picture of the wrong shape.
inline bool ParseSource(std::string_view source, SourceImage* image, std::string* error) {
    SourceImage parsed;
    std::map<char, std::array<uint8_t, 4>> palette;
    bool inPixels = false;
    uint32_t rows = 0;
    size_t lineNumber = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (!source.empty()) {
        const size_t end = source.find('\n');
        const std::string_view line = impl::TrimLine(source.substr(0, end));
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        ++lineNumber;
        if (inPixels) {
            if (line.empty() && rows == parsed.height) continue;  // trailing blank lines
            if (rows == parsed.height) return fail("more than " + std::to_string(parsed.height) + " rows");
            if (line.size() != parsed.width) return fail("a row is " + std::to_string(parsed.width) + " pixels");
            for (const char c : line) {
                const auto colour = palette.find(c);
                if (colour == palette.end()) return fail(std::string("'") + c + "' is not in the palette");
                parsed.rgba.insert(parsed.rgba.end(), colour->second.begin(), colour->second.end());
            }
            ++rows;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        const auto [word, rest] = impl::SplitWord(line);
        if (word == "size") {
            const auto [width, height] = impl::SplitWord(rest);
            if (!impl::ParseSide(width, &parsed.width) || !impl::ParseSide(height, &parsed.height)) {
                return fail("size is <width> <height>, each 1..256");
            }
        } else if (word == "colour") {
            const auto [character, hex] = impl::SplitWord(rest);
            if (character.size() != 1 || character[0] == '#' || character[0] <= ' ' || character[0] > '~') {
                return fail("a palette character is one visible character other than '#'");
            }
            if (palette.count(character[0]) != 0) return fail(std::string("'") + character[0] + "' is in the palette twice");
            std::array<uint8_t, 4> colour{};
            if (hex.size() != 8) return fail("a colour is RRGGBBAA");
            for (size_t i = 0; i < colour.size(); ++i) {
                const int high = impl::HexDigit(hex[2 * i]);
                const int low = impl::HexDigit(hex[2 * i + 1]);
                if (high < 0 || low < 0) return fail("a colour is RRGGBBAA");
                colour[i] = static_cast<uint8_t>(high * 16 + low);
            }
            palette[character[0]] = colour;
        } else if (word == "pixels" && rest.empty()) {
            if (parsed.width == 0) return fail("pixels before the size");
            if (palette.empty()) return fail("pixels before the palette");
            inPixels = true;
        } else {
            return fail("expected size, colour or pixels");
        }
    }
    if (!inPixels) return fail("no pixels");
    if (rows != parsed.height) return fail(std::to_string(rows) + " rows of " + std::to_string(parsed.height));
    *image = std::move(parsed);
    return true;
}

// The icon bytes of the image.
inline std::vector<uint8_t> WriteIcon(const SourceImage& image) {
    iconfile::Header header{};
    std::memcpy(header.magic, iconfile::kMagic, sizeof(header.magic));
    header.width = image.width;
    header.height = image.height;
    // Sized once and filled by copies: growing the vector by insert trips a false bounds warning at -O2.
    std::vector<uint8_t> out(iconfile::kHeaderSize + image.rgba.size());
    std::memcpy(out.data(), &header, sizeof(header));
    if (!image.rgba.empty()) std::memcpy(out.data() + iconfile::kHeaderSize, image.rgba.data(), image.rgba.size());
    return out;
}

}  // namespace icontool
