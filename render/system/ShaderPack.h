// The shader pack container ("spack.bin"): its layout, and a checked walk of a whole pack held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norva::rs {

// Shader pack file, little-endian; offsets count from the start of the file.
// Header (32 bytes):
//   0  u32 version: 0 no parameter names and passes; 1+ names and passes; 2+ stage references allowed
//   4  u32 offset of the section table
//   8  u32 offset of an optional block (flags bit 0; not read)
//  12  u32 flags
//  16  u32 parameter count N
//  20  u32 entry count E
//  24  u32 not read
//  28  u32 pass count P (read only when version is not 0)
// Section table (only these words are read): +16 first entry, +32 parameter-name list, +40 pass list.
// Parameter-name record: u8 L, L name bytes, 0, zero padding; length (L + 5) & ~3.
// Pass record: u8 L, N mask bytes (non-zero: the pass ignores that parameter), L name bytes, 0, padding;
//   length (L + N + 5) & ~3.
// Entry: u16 vertex size Sv, u16 pixel size Sp, N value bytes, pad to 16, Sv bytes, pad to 16, Sp bytes, pad
//   to 16 ("pad to 16" = (offset + 15) & ~15 from the start of the file). From version 2 a stage of exactly 4
//   bytes is a u32 index of an earlier entry whose stage of the same kind is shared.
inline constexpr uint32_t kShaderPackHeaderSize = 32;
inline constexpr uint32_t kShaderPackVersionOffset = 0;
inline constexpr uint32_t kShaderPackSectionTableOffset = 4;
inline constexpr uint32_t kShaderPackOptionalBlockOffset = 8;
inline constexpr uint32_t kShaderPackFlagsOffset = 12;
inline constexpr uint32_t kShaderPackParameterCountOffset = 16;
inline constexpr uint32_t kShaderPackEntryCountOffset = 20;
inline constexpr uint32_t kShaderPackPassCountOffset = 28;
inline constexpr uint32_t kShaderSectionFirstEntry = 16;
inline constexpr uint32_t kShaderSectionParameterNames = 32;
inline constexpr uint32_t kShaderSectionPasses = 40;
inline constexpr uint32_t kShaderSectionTableSize = 44;
inline constexpr uint32_t kShaderStageAlignment = 16;
inline constexpr uint32_t kShaderStageReferenceSize = 4;
inline constexpr uint32_t kShaderPackNamesVersion = 1;
inline constexpr uint32_t kShaderPackReferenceVersion = 2;
// The memory form LoadShaderPack takes: a whole pack handed over by the host.
inline constexpr uint32_t kShaderPackKindMemory = 2;

// Record lengths of the two name lists, and the padded position of an entry part.
constexpr uint64_t ShaderParameterRecordSize(uint32_t nameLength) { return (uint64_t{nameLength} + 5) & ~uint64_t{3}; }
constexpr uint64_t ShaderPassRecordSize(uint32_t nameLength, uint32_t parameterCount) {
    return (uint64_t{nameLength} + parameterCount + 5) & ~uint64_t{3};
}
constexpr uint64_t AlignShaderStage(uint64_t offset) {
    return (offset + kShaderStageAlignment - 1) & ~uint64_t{kShaderStageAlignment - 1};
}

// What a checked pack holds.
struct ShaderPackInfo {
    uint32_t version = 0;
    uint32_t entryCount = 0;
    uint32_t sharedStageCount = 0;  // stages that refer to an earlier entry's
    std::vector<std::string> parameterNames;
    std::vector<std::string> passNames;
};

// Walks the whole pack; true when every count, offset, record and stage lies inside the size and every
// reference names an earlier entry. Fills info when given. Any thread.
bool ParseShaderPack(const void* data, uint64_t size, ShaderPackInfo* info);

}  // namespace norva::rs
