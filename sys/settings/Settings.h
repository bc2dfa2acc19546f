// The settings file the separate settings program writes: its record, the process-wide copy and the reader.
//
// "settings.dat", 360 bytes, little-endian, read straight into SettingsRecord:
//   0   4   magic          "TZCF"
//   4   4   version        103 (no other version is accepted)
//   8   4   flags          bit 0 full screen, bit 1 custom resolution, bit 4 input option, bits 5 and 6 online
//                          options; bits 2 and 3 are set in the defaults and mean nothing to the game
//   12  4   width          window client width in pixels
//   16  4   height         window client height in pixels
//   20  4   aspectMode     1 = 16:9 layout, any other value = 4:3 layout
//   24  4   qualityLevel   graphics quality level
//   28  4   soundBuffering sound output buffering step 0-7
//   32  4   reserved
//   36  4   onlineValue    a 16-bit number for the online parameters
//   40  320 inputProfiles  five profiles of 64 bytes:
//             0  16  deviceId   the input device the profile belongs to (all zero when none)
//             16 48  bindings   24 x {source kind (1 byte), code (1 byte)}; kind 16 = keyboard (scan codes),
//                               kind 17 = no binding
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

inline constexpr char kSettingsMagic[4] = {'T', 'Z', 'C', 'F'};
inline constexpr uint32_t kSettingsVersion = 103;
inline constexpr uint32_t kSettingsFileSize = 360;

// flags bits.
inline constexpr uint32_t kSettingsFullscreen = 0x01;
inline constexpr uint32_t kSettingsCustomResolution = 0x02;
inline constexpr uint32_t kSettingsInputOption = 0x10;
inline constexpr uint32_t kSettingsOnlineOption5 = 0x20;  // also: the online value is not used when set
inline constexpr uint32_t kSettingsOnlineOption6 = 0x40;

inline constexpr uint32_t kDefaultSettingsFlags = 0x3c;
inline constexpr uint32_t kDefaultSettingsWidth = 1280;
inline constexpr uint32_t kDefaultSettingsHeight = 720;
inline constexpr int32_t kDefaultSettingsAspectMode = 1;
inline constexpr int32_t kDefaultSettingsQualityLevel = 2;
inline constexpr int32_t kDefaultSettingsSoundBuffering = 0;
inline constexpr int32_t kDefaultSettingsReserved = 2;
inline constexpr int32_t kDefaultSettingsOnlineValue = 5739;

// The largest width or height taken from the file; a larger (or zero) size is not a display size.
inline constexpr uint32_t kMaxSettingsDisplaySize = 16384;

inline constexpr uint32_t kInputProfileCount = 5;
inline constexpr uint32_t kInputBindingCount = 24;
inline constexpr uint32_t kInputDeviceIdSize = 16;
inline constexpr uint8_t kBindingKindKeyboard = 16;
inline constexpr uint8_t kBindingKindNone = 17;

struct InputBinding {
    uint8_t kind;  // 0-16 the binding letters, 16 the keyboard, 17 no binding
    uint8_t code;  // keyboard scan code for kind 16
};

struct InputProfile {
    uint8_t deviceId[kInputDeviceIdSize];
    InputBinding bindings[kInputBindingCount];
};

// The file's record, field for field as stored.
struct SettingsRecord {
    char magic[4];
    uint32_t version;
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    int32_t aspectMode;
    int32_t qualityLevel;
    int32_t soundBuffering;
    int32_t reserved;
    int32_t onlineValue;
    InputProfile inputProfiles[kInputProfileCount];
};

static_assert(std::endian::native == std::endian::little, "the record is read as stored, little-endian");
static_assert(sizeof(InputProfile) == 64);
static_assert(sizeof(SettingsRecord) == kSettingsFileSize);
static_assert(offsetof(SettingsRecord, version) == 4);
static_assert(offsetof(SettingsRecord, flags) == 8);
static_assert(offsetof(SettingsRecord, width) == 12);
static_assert(offsetof(SettingsRecord, height) == 16);
static_assert(offsetof(SettingsRecord, aspectMode) == 20);
static_assert(offsetof(SettingsRecord, qualityLevel) == 24);
static_assert(offsetof(SettingsRecord, soundBuffering) == 28);
static_assert(offsetof(SettingsRecord, reserved) == 32);
static_assert(offsetof(SettingsRecord, onlineValue) == 36);
static_assert(offsetof(SettingsRecord, inputProfiles) == 40);
static_assert(offsetof(InputProfile, bindings) == 16);

// The process-wide record: holds the defaults from program start until LoadSettings. Main thread writes
// (at the "status" module's init only); any thread reads afterwards.
SettingsRecord& GetSettings();

// Writes every default into record (keyboard bindings in profile 0, profiles 1-4 zero).
void SetDefaultSettings(SettingsRecord* record);

// The file's path: the Documents folder followed by "\MALVEK\Quorvex 2014\settings.dat" with the platform's
// separators (Documents/MALVEK/Quorvex 2014/settings.dat); empty when there is no Documents folder (the folder is
// never created). Any thread.
std::string GetSettingsFilePath();

// Opens the settings file for reading and reads up to length bytes into buffer in one read; bytes past the
// end of a short file are left as they were. True when the file was opened. Any thread.
bool ReadSettingsFile(void* buffer, uint32_t length);

// Reads the file into GetSettings(). A missing file or one of another magic or version gives the defaults;
// a short file keeps the defaults for the bytes it does not supply; a width or height of 0 or above
// kMaxSettingsDisplaySize gives the default display size 1280 x 720. Nothing is reported. Main thread.
void LoadSettings();

// True when record's display size is usable (both sides 1..kMaxSettingsDisplaySize).
bool HasValidDisplaySize(const SettingsRecord& record);

// The sound system's output buffering value for the record: (min(soundBuffering, 7) + 4) x 800, a negative
// step counting as 0.
int32_t GetSoundBufferingValue(const SettingsRecord& record);

}  // namespace sys
