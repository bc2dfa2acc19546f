// The program icon's byte layout ("QVX_ICON"), shared by its reader and the tool that writes it.
//
// All integers little-endian.
//   0  4                   magic   "QICO"
//   4  2                   width   pixels, 1..kMaxSide
//   6  2                   height  pixels, 1..kMaxSide
//   8  width x height x 4  pixels  {red, green, blue, alpha} bytes, rows top first, no padding
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace iconfile {

inline constexpr char kMagic[4] = {'Q', 'I', 'C', 'O'};
inline constexpr uint32_t kHeaderSize = 8;
inline constexpr uint32_t kBytesPerPixel = 4;
inline constexpr uint32_t kMaxSide = 256;

struct Header {
    char magic[4];
    uint16_t width;
    uint16_t height;
};
static_assert(std::endian::native == std::endian::little, "the header is read as stored, little-endian");
static_assert(sizeof(Header) == kHeaderSize);
static_assert(offsetof(Header, width) == 4);
static_assert(offsetof(Header, height) == 6);

}  // namespace iconfile
