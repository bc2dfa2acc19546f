// The stage block file writer: fixed parts first, texts appended after the cell area.
#include "tools/qelpack/StageBlockWriter.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "qel/data/StageBlockFileFormat.h"

namespace qelpack {
namespace sb = qel::stageblock;

namespace {

// Appends text and its NUL; its offset.
uint32_t AppendText(std::vector<uint8_t>& bytes, const std::string& text) {
    if (text.find('\0') != std::string::npos) throw std::length_error("stage block path holds a NUL");
    if (bytes.size() + text.size() + 1 > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("stage block file too large");
    }
    const uint32_t offset = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return offset;
}

}  // namespace

std::vector<uint8_t> WriteStageBlockFile(const StageBlockDescription& description) {
    const size_t entryCount = description.entries.size();
    size_t cellCount = 0;
    for (const StageBlockEntry& entry : description.entries) cellCount += entry.cells.size();
    if (cellCount > std::numeric_limits<uint16_t>::max() || entryCount > std::numeric_limits<uint16_t>::max()) {
        throw std::length_error("too many stage block entries or cells");
    }

    std::vector<uint8_t> bytes(sb::kHeaderSize + sb::kEntrySize * entryCount + sb::kCellSize * cellCount, 0);
    std::memcpy(bytes.data() + sb::kMagicOffset, sb::kMagic, sizeof(sb::kMagic));
    std::memcpy(bytes.data() + sb::kPlatformTagOffset, sb::kPlatformTag, sizeof(sb::kPlatformTag));
    bytes[sb::kVersionOffset] = sb::kVersion;
    sb::WriteU32(bytes.data() + sb::kEntryCountOffset, static_cast<uint32_t>(entryCount));

    const size_t cellArea = sb::kHeaderSize + sb::kEntrySize * entryCount;
    size_t nextCell = 0;
    for (size_t i = 0; i < entryCount; ++i) {
        const StageBlockEntry& entry = description.entries[i];
        uint8_t* at = bytes.data() + sb::kHeaderSize + sb::kEntrySize * i;
        sb::WriteU16(at + sb::kEntryFirstCellOffset, static_cast<uint16_t>(nextCell));
        sb::WriteU16(at + sb::kEntryCellCountOffset, static_cast<uint16_t>(entry.cells.size()));
        for (const StageBlockCell& cell : entry.cells) {
            uint8_t* cellAt = bytes.data() + cellArea + sb::kCellSize * nextCell++;
            sb::WriteU16(cellAt + sb::kCellXOffset, cell.x);
            sb::WriteU16(cellAt + sb::kCellZOffset, cell.z);
        }
    }
    // Texts last: their offsets are known only once they are placed.
    if (description.commonPackagePath) {
        const uint32_t offset = AppendText(bytes, *description.commonPackagePath);
        sb::WriteU32(bytes.data() + sb::kCommonPathOffsetOffset, offset);
    }
    for (size_t i = 0; i < entryCount; ++i) {
        const uint32_t offset = AppendText(bytes, description.entries[i].packagePath);
        sb::WriteU32(bytes.data() + sb::kHeaderSize + sb::kEntrySize * i + sb::kEntryPathOffsetOffset, offset);
    }
    return bytes;
}

}  // namespace qelpack
