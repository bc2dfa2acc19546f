// The program's built-in icon: reading the "QVX_ICON" resource (layout in main/IconFormat.h).
#include "main/ProgramIcon.h"

#include <cstring>

#include "main/TextTables.h"

namespace main::platform {

bool DecodeProgramIcon(std::span<const uint8_t> bytes, ProgramIcon* icon) {
    if (icon == nullptr || bytes.size() < iconfile::kHeaderSize) return false;
    iconfile::Header header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    if (std::memcmp(header.magic, iconfile::kMagic, sizeof(header.magic)) != 0) return false;
    if (header.width == 0 || header.height == 0 || header.width > iconfile::kMaxSide ||
        header.height > iconfile::kMaxSide) {
        return false;
    }
    const uint64_t pixelBytes = uint64_t{header.width} * header.height * iconfile::kBytesPerPixel;
    if (bytes.size() - iconfile::kHeaderSize != pixelBytes) return false;
    icon->rgba = bytes.data() + iconfile::kHeaderSize;
    icon->width = header.width;
    icon->height = header.height;
    return true;
}

bool GetProgramIcon(ProgramIcon* icon) { return DecodeProgramIcon(FindProgramResource(kProgramIconResource), icon); }

}  // namespace main::platform
