// A checked view over a loaded link table file (the plug-in file table "PluginFiles.bin" and its kin).
#pragma once

#include <cstdint>

namespace common {

// Link table file, little-endian; every offset counts from the first byte of the file:
//   offset 0  u32  entry count
//   offset 4  u32  offset of the entry table
//   entry table: count entries of 12 bytes:
//     +0  u32  data offset (0: the entry has no data)
//     +4  u32  data size in bytes
//     +8  u32  name offset (0: the entry has no name); names are zero-terminated texts
inline constexpr uint32_t kLinkCountOffset = 0;
inline constexpr uint32_t kLinkTableOffsetOffset = 4;
inline constexpr uint32_t kLinkHeaderSize = 8;
inline constexpr uint32_t kLinkEntrySize = 12;
inline constexpr uint32_t kLinkEntryDataOffset = 0;
inline constexpr uint32_t kLinkEntryDataSize = 4;
inline constexpr uint32_t kLinkEntryNameOffset = 8;

// What a table file is checked for before any of it is read.
enum class LinkDataError : uint8_t {
    kNone = 0,
    kNoData,           // no bytes at all (null or empty)
    kTruncatedHeader,  // shorter than the 8-byte header
    kTableOutOfFile,   // the entry table (offset + count x 12) does not fit in the file
    kDataOutOfFile,    // an entry's data (offset + size) does not fit in the file
    kNameOutOfFile,    // an entry's name starts outside the file or has no terminating zero inside it
};

// Borrows the bytes (the caller keeps them alive while the view is used). A table that fails the check
// reads as having no entries, so no accessor ever reads outside the file. Any thread, no shared state.
class LinkData {
public:
    LinkData() = default;
    LinkData(const void* data, uint64_t size) { Reset(data, size); }
    virtual ~LinkData() = default;

    // Points the view at new bytes and checks them; returns the check's result.
    LinkDataError Reset(const void* data, uint64_t size);

    LinkDataError GetError() const { return error_; }
    bool IsValid() const { return error_ == LinkDataError::kNone; }
    // The entry count of a valid table; 0 otherwise.
    uint32_t GetCount() const { return count_; }
    // Entry i's data size; 0 when i is out of range.
    uint32_t GetEntrySize(uint32_t i) const;
    // Entry i's name; null when i is out of range or the entry has no name.
    const char* GetEntryName(uint32_t i) const;
    // Entry i's data (file start + data offset); null when i is out of range or the data offset is 0.
    const void* GetEntryData(uint32_t i) const;
    // The file's bytes as given.
    const uint8_t* GetFileData() const { return data_; }

private:
    uint32_t ReadWord(uint64_t offset) const;
    uint64_t EntryOffset(uint32_t i) const { return static_cast<uint64_t>(tableOffset_) + uint64_t{i} * kLinkEntrySize; }

    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint32_t count_ = 0;
    uint32_t tableOffset_ = 0;
    LinkDataError error_ = LinkDataError::kNoData;
};

}  // namespace common
