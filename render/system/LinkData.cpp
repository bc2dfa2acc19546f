// The link table view: the size checks every read relies on, then the entry accessors.
#include "render/system/LinkData.h"

#include <cstring>

namespace common {

uint32_t LinkData::ReadWord(uint64_t offset) const {
    const uint8_t* bytes = data_ + offset;
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

LinkDataError LinkData::Reset(const void* data, uint64_t size) {
    data_ = static_cast<const uint8_t*>(data);
    size_ = data_ == nullptr ? 0 : size;
    count_ = 0;
    tableOffset_ = 0;
    error_ = LinkDataError::kNone;
    if (size_ == 0) return error_ = LinkDataError::kNoData;
    if (size_ < kLinkHeaderSize) return error_ = LinkDataError::kTruncatedHeader;
    const uint32_t count = ReadWord(kLinkCountOffset);
    const uint32_t tableOffset = ReadWord(kLinkTableOffsetOffset);
    // 64-bit arithmetic: count x 12 cannot wrap.
    if (uint64_t{tableOffset} + uint64_t{count} * kLinkEntrySize > size_) return error_ = LinkDataError::kTableOutOfFile;
    tableOffset_ = tableOffset;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = EntryOffset(i);
        const uint32_t dataOffset = ReadWord(entry + kLinkEntryDataOffset);
        const uint32_t dataSize = ReadWord(entry + kLinkEntryDataSize);
        const uint32_t nameOffset = ReadWord(entry + kLinkEntryNameOffset);
        if (dataOffset != 0 && uint64_t{dataOffset} + dataSize > size_) {
            tableOffset_ = 0;
            return error_ = LinkDataError::kDataOutOfFile;
        }
        if (nameOffset != 0 &&
            (nameOffset >= size_ || std::memchr(data_ + nameOffset, '\0', static_cast<size_t>(size_ - nameOffset)) == nullptr)) {
            tableOffset_ = 0;
            return error_ = LinkDataError::kNameOutOfFile;
        }
    }
    count_ = count;
    return error_;
}

uint32_t LinkData::GetEntrySize(uint32_t i) const {
    if (i >= count_) return 0;
    return ReadWord(EntryOffset(i) + kLinkEntryDataSize);
}

const char* LinkData::GetEntryName(uint32_t i) const {
    if (i >= count_) return nullptr;
    const uint32_t nameOffset = ReadWord(EntryOffset(i) + kLinkEntryNameOffset);
    return nameOffset == 0 ? nullptr : reinterpret_cast<const char*>(data_ + nameOffset);
}

const void* LinkData::GetEntryData(uint32_t i) const {
    if (i >= count_) return nullptr;
    const uint32_t dataOffset = ReadWord(EntryOffset(i) + kLinkEntryDataOffset);
    return dataOffset == 0 ? nullptr : data_ + dataOffset;
}

}  // namespace common
