// The shader pack walk: every read is checked against the pack's size before it is made.
#include "render/system/ShaderPack.h"

namespace norva::rs {

namespace {

class Reader {
public:
    Reader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
    bool Has(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    uint32_t Word(uint64_t offset) const {
        const uint8_t* b = data_ + offset;
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    uint16_t Half(uint64_t offset) const {
        const uint8_t* b = data_ + offset;
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint8_t Byte(uint64_t offset) const { return data_[offset]; }
    const char* Text(uint64_t offset) const { return reinterpret_cast<const char*>(data_ + offset); }

private:
    const uint8_t* data_;
    uint64_t size_;
};

// One name record (parameter or pass): the name, and the next record's offset. False when it leaves the pack.
bool ReadNameRecord(const Reader& pack, uint64_t offset, uint32_t maskBytes, std::string* name, uint64_t* next) {
    if (!pack.Has(offset, 1)) return false;
    const uint32_t length = pack.Byte(offset);
    const uint64_t nameAt = offset + 1 + maskBytes;
    // The name and its terminating zero must be inside.
    if (!pack.Has(nameAt, uint64_t{length} + 1) || pack.Byte(nameAt + length) != 0) return false;
    name->assign(pack.Text(nameAt), length);
    // With no mask bytes the pass form is the parameter form.
    *next = offset + ShaderPassRecordSize(length, maskBytes);
    return true;
}

}  // namespace

bool ParseShaderPack(const void* data, uint64_t size, ShaderPackInfo* info) {
    ShaderPackInfo local;
    ShaderPackInfo& out = info != nullptr ? *info : local;
    out = ShaderPackInfo();
    if (data == nullptr) return false;
    const Reader pack(static_cast<const uint8_t*>(data), size);
    if (!pack.Has(0, kShaderPackHeaderSize)) return false;
    out.version = pack.Word(kShaderPackVersionOffset);
    const uint32_t sections = pack.Word(kShaderPackSectionTableOffset);
    const uint32_t parameterCount = pack.Word(kShaderPackParameterCountOffset);
    const uint32_t entryCount = pack.Word(kShaderPackEntryCountOffset);
    const uint32_t passCount = out.version != 0 ? pack.Word(kShaderPackPassCountOffset) : 0;
    if (!pack.Has(sections, kShaderSectionTableSize)) return false;
    // Every record takes at least four bytes, so larger counts cannot fit; this also bounds the loops below.
    if (parameterCount > size / 4 || entryCount > size / 4 || passCount > size / 4) return false;

    if (out.version >= kShaderPackNamesVersion) {
        uint64_t at = pack.Word(sections + kShaderSectionParameterNames);
        for (uint32_t i = 0; i < parameterCount; ++i) {
            std::string name;
            if (!ReadNameRecord(pack, at, 0, &name, &at)) return false;
            out.parameterNames.push_back(std::move(name));
        }
        at = pack.Word(sections + kShaderSectionPasses);
        for (uint32_t i = 0; i < passCount; ++i) {
            std::string name;
            if (!ReadNameRecord(pack, at, parameterCount, &name, &at)) return false;
            out.passNames.push_back(std::move(name));
        }
    }

    uint64_t at = pack.Word(sections + kShaderSectionFirstEntry);
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (!pack.Has(at, 4 + uint64_t{parameterCount})) return false;
        const uint32_t stageSizes[2] = {pack.Half(at), pack.Half(at + 2)};
        at = AlignShaderStage(at + 4 + parameterCount);
        for (const uint32_t stageSize : stageSizes) {
            if (!pack.Has(at, stageSize)) return false;
            if (out.version >= kShaderPackReferenceVersion && stageSize == kShaderStageReferenceSize) {
                if (pack.Word(at) >= i) return false;  // only an earlier entry can be shared
                ++out.sharedStageCount;
            }
            at = AlignShaderStage(at + stageSize);
        }
    }
    out.entryCount = entryCount;
    return true;
}

}  // namespace norva::rs
