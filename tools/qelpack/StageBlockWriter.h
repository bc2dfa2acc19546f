// Writes stage block files (".qstb") from an in-memory description; the layout is the reader's
// (qel/data/StageBlockFileFormat.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelpack {

struct StageBlockCell {
    uint16_t x = 0;
    uint16_t z = 0;
};

// One shared package and the small-block cells that depend on it.
struct StageBlockEntry {
    std::string packagePath;
    std::vector<StageBlockCell> cells;
};

struct StageBlockDescription {
    std::optional<std::string> commonPackagePath;  // none: common path offset 0
    std::vector<StageBlockEntry> entries;
};

// The file's bytes: header, entry table, cell area, then the texts. Throws std::length_error when a count or
// offset does not fit its field (more than 65535 cells in all, a path holding a NUL).
std::vector<uint8_t> WriteStageBlockFile(const StageBlockDescription& description);

}  // namespace qelpack
