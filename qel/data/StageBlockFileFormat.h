// The byte layout of stage block files (".qstb"), shared by the reader and the writer in tools/qelpack.
//
// Little-endian; offsets from the start of the file. Texts are NUL-terminated single-byte strings anywhere in
// the file, addressed by their offset.
//
//   offset  size    field
//   0       4       magic "QSTB"
//   4       3       platform tag "win"
//   7       1       version, 1
//   8       4       uint32 N, number of entries
//   12      8       reserved
//   20      4       uint32 offset of the common package path; 0 = no common package
//   24      4       reserved
//   28      8 * N   entry table
//   28+8N   4 * M   cell area (M = total of the entries' cell counts)
//
// Entry (8 bytes): 0 uint32 offset of the package path; 4 uint16 first cell index in the cell area;
//                  6 uint16 cell count.
// Cell (4 bytes):  0 uint16 x; 2 uint16 z, a cell of the small-block grid.
#pragma once

#include <cstdint>

namespace qel::stageblock {

inline constexpr char kMagic[4] = {'Q', 'S', 'T', 'B'};
inline constexpr char kPlatformTag[3] = {'w', 'i', 'n'};
inline constexpr uint8_t kVersion = 1;

inline constexpr uint32_t kMagicOffset = 0;
inline constexpr uint32_t kPlatformTagOffset = 4;
inline constexpr uint32_t kVersionOffset = 7;
inline constexpr uint32_t kEntryCountOffset = 8;
inline constexpr uint32_t kCommonPathOffsetOffset = 20;
inline constexpr uint32_t kHeaderSize = 28;

inline constexpr uint32_t kEntrySize = 8;
inline constexpr uint32_t kEntryPathOffsetOffset = 0;
inline constexpr uint32_t kEntryFirstCellOffset = 4;
inline constexpr uint32_t kEntryCellCountOffset = 6;

inline constexpr uint32_t kCellSize = 4;
inline constexpr uint32_t kCellXOffset = 0;
inline constexpr uint32_t kCellZOffset = 2;

// A cell of the small-block grid as it lies in the file.
struct Cell {
    uint16_t x;
    uint16_t z;
};
static_assert(sizeof(Cell) == kCellSize && alignof(Cell) == 2);

// Little-endian reads and writes at a byte position.
inline uint32_t ReadU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}
inline uint16_t ReadU16(const uint8_t* at) {
    return static_cast<uint16_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8));
}
inline void WriteU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void WriteU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace qel::stageblock
