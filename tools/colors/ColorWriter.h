// The colour tables' writer: TeamColor.bin and UniColor.bin built from their text sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace colors {

// TeamColor source, one team per line: "<base team id>,<colour>[,<colour>...]" with one to four colours written
// as six hexadecimal digits (rrggbb). Blank lines and lines starting with '#' are skipped.
// Appends one 16-byte record per team to out; false with a message naming the line on a bad line.
bool BuildTeamColorFile(const std::string& text, std::vector<uint8_t>* out, std::string* error);

// UniColor source, one uniform entry per line: "<record id>,<part kind 0-7>,<flag 0-1>,<team variant 0-15>,
// <slot value 0-255>,<six colour bytes as twelve hexadecimal digits>". Consecutive lines with the same record id
// form one record of at most ten entries. Appends one 85-byte record per record id; false with a message naming
// the line on a bad line, an eleventh entry or a record id that comes back after another one.
bool BuildUniColorFile(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace colors
