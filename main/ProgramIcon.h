// The program's built-in icon ("QVX_ICON"): the reader.
//
// Byte layout in main/IconFormat.h.
#pragma once

#include <cstdint>
#include <span>

#include "main/IconFormat.h"

namespace main::platform {

// The name of the program's icon resource.
inline constexpr const char* kProgramIconResource = "QVX_ICON";

// An icon's pixels, borrowed from the bytes it was read from.
struct ProgramIcon {
    const uint8_t* rgba = nullptr;  // width x height {red, green, blue, alpha}, rows top first
    int32_t width = 0;
    int32_t height = 0;
};

// Reads icon bytes; false (icon untouched) for foreign bytes, a side of 0 or above iconfile::kMaxSide, or pixels
// that are cut short or followed by more bytes. Any thread.
bool DecodeProgramIcon(std::span<const uint8_t> bytes, ProgramIcon* icon);
// The program's own icon, from its "QVX_ICON" resource; false when it has none or it cannot be read. Any thread.
bool GetProgramIcon(ProgramIcon* icon);

}  // namespace main::platform
