// What the data tools share: reading a source whole, writing an output file, and writing bytes as a C++ source
// that builds them into the program as a named resource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolio {

// The whole file at path; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string* text);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

// Writes bytes as the whole file at path (replacing it); false when it cannot be written completely.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes a C++ source at path defining main::platform::resources::<symbol> (the bytes) and <symbol>Size, with a
// first line naming the tool and the source it came from; false when it cannot be written completely.
bool WriteResourceSource(const std::string& path, const std::string& tool, const std::string& sourcePath,
                         const std::string& symbol, const std::vector<uint8_t>& bytes);

}  // namespace toolio
