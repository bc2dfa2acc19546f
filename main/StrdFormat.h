// The "STRD" text-table format: its layout, shared by the reader and the tool that writes it.
//
// All integers little-endian; offsets from the first byte.
//   header (16 bytes)
//     0   4  magic        "STRD"
//     4   4  (not used)
//     8   4  tableCount   N
//     12  4  (not used)
//   directory, from offset 16: N entries of 16 bytes
//     0   4  language     zero-padded ASCII, lower case ("en")
//     4   4  country      zero-padded ASCII, upper case ("GB")
//     8   4  dataOffset   the table's data is at 16 x (N + 1) + dataOffset
//     12  2  tableKey
//     14  2  textCount    C
//   table data: C index entries of 8 bytes, then the text block of zero-terminated texts
//     0   2  textId
//     2   2  length       without the terminator
//     4   4  textOffset   within the text block
//   The text block's size is the last index entry's length + its offset + 1, rounded up to 16.
#pragma once

#include <cstddef>
#include <cstdint>

namespace strd {

inline constexpr char kMagic[4] = {'S', 'T', 'R', 'D'};
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kDirectoryEntrySize = 16;
inline constexpr uint32_t kIndexEntrySize = 8;
inline constexpr uint32_t kTextBlockAlignment = 16;
inline constexpr uint32_t kCodeSize = 4;

struct Header {
    char magic[4];
    uint32_t unused0;
    uint32_t tableCount;
    uint32_t unused1;
};

struct DirectoryEntry {
    char language[kCodeSize];
    char country[kCodeSize];
    uint32_t dataOffset;
    uint16_t tableKey;
    uint16_t textCount;
};

struct IndexEntry {
    uint16_t textId;
    uint16_t length;
    uint32_t textOffset;
};

static_assert(sizeof(Header) == kHeaderSize);
static_assert(offsetof(Header, tableCount) == 8);
static_assert(sizeof(DirectoryEntry) == kDirectoryEntrySize);
static_assert(offsetof(DirectoryEntry, country) == 4);
static_assert(offsetof(DirectoryEntry, dataOffset) == 8);
static_assert(offsetof(DirectoryEntry, tableKey) == 12);
static_assert(offsetof(DirectoryEntry, textCount) == 14);
static_assert(sizeof(IndexEntry) == kIndexEntrySize);
static_assert(offsetof(IndexEntry, textOffset) == 4);

// The size of a text block whose last index entry is {length, textOffset}.
constexpr uint64_t TextBlockSize(uint32_t lastLength, uint32_t lastOffset) {
    const uint64_t used = uint64_t{lastLength} + lastOffset + 1;
    return (used + kTextBlockAlignment - 1) / kTextBlockAlignment * kTextBlockAlignment;
}

// Where the table data of a directory entry begins, from the start of the file.
constexpr uint64_t TableDataStart(uint32_t tableCount, uint32_t dataOffset) {
    return uint64_t{kDirectoryEntrySize} * (uint64_t{tableCount} + 1) + dataOffset;
}

}  // namespace strd
