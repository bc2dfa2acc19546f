// The settings file's reader, the process-wide record and its defaults.
#include "sys/settings/Settings.h"

#include <algorithm>
#include <cstring>

#include "platform/file/File.h"
#include "platform/system/System.h"

namespace sys {

namespace {

// The file's place under the Documents folder, as the settings program spells it; its separators become the
// platform's when the path is built.
constexpr const char* kSettingsPathText = "\\MALVEK\\Quorvex 2014\\settings.dat";
constexpr char kPathTextSeparator = '\\';

constexpr int32_t kMaxSoundBufferingStep = 7;
constexpr int32_t kSoundBufferingBase = 4;
constexpr int32_t kSoundBufferingUnit = 800;

// Profile 0: the keyboard's 24 bindings, in binding order.
constexpr InputBinding kDefaultKeyboardBindings[kInputBindingCount] = {
    {16, 30},  {16, 45},  {16, 32},  {16, 17},  {16, 44},  {16, 46},  {16, 16}, {16, 18},
    {16, 47},  {16, 48},  {17, 0},   {17, 0},   {16, 72},  {16, 80},  {16, 75}, {16, 77},
    {16, 200}, {16, 208}, {16, 203}, {16, 205}, {17, 0},   {17, 0},   {17, 0},  {17, 0},
};

SettingsRecord MakeDefaultSettings() {
    SettingsRecord record;
    SetDefaultSettings(&record);
    return record;
}

// Holds the defaults from the program's static initialisation on, before any module runs.
SettingsRecord gSettings = MakeDefaultSettings();  // written by the main thread at the "status" init only

}  // namespace

SettingsRecord& GetSettings() { return gSettings; }

void SetDefaultSettings(SettingsRecord* record) {
    if (record == nullptr) return;
    std::memset(record, 0, sizeof(*record));
    std::memcpy(record->magic, kSettingsMagic, sizeof(record->magic));
    record->version = kSettingsVersion;
    record->flags = kDefaultSettingsFlags;
    record->width = kDefaultSettingsWidth;
    record->height = kDefaultSettingsHeight;
    record->aspectMode = kDefaultSettingsAspectMode;
    record->qualityLevel = kDefaultSettingsQualityLevel;
    record->soundBuffering = kDefaultSettingsSoundBuffering;
    record->reserved = kDefaultSettingsReserved;
    record->onlineValue = kDefaultSettingsOnlineValue;
    std::copy(std::begin(kDefaultKeyboardBindings), std::end(kDefaultKeyboardBindings),
              record->inputProfiles[0].bindings);
}

std::string GetSettingsFilePath() {
    std::string path = pf::GetFolder(pf::Folder::kDocuments);
    if (path.empty()) return {};
    // The path text brings its own leading separator.
    while (!path.empty() && path.back() == pf::kPathSeparator) path.pop_back();
    for (const char* c = kSettingsPathText; *c != '\0'; ++c) {
        path.push_back(*c == kPathTextSeparator ? pf::kPathSeparator : *c);
    }
    return path;
}

bool ReadSettingsFile(void* buffer, uint32_t length) {
    const std::string path = GetSettingsFilePath();
    if (path.empty() || buffer == nullptr) return false;
    pf::File file;
    if (file.Open(path, pf::kFileAccessRead, pf::FileDisposition::kOpenExisting) != pf::FileError::kNone) {
        return false;
    }
    // One read; a short file leaves the rest of the buffer as it was.
    size_t bytesRead = 0;
    file.Read(buffer, length, &bytesRead);
    return true;
}

bool HasValidDisplaySize(const SettingsRecord& record) {
    return record.width != 0 && record.height != 0 && record.width <= kMaxSettingsDisplaySize &&
           record.height <= kMaxSettingsDisplaySize;
}

void LoadSettings() {
    // Read over a copy of the defaults, so a short file keeps the defaults for what it does not supply.
    SettingsRecord loaded = MakeDefaultSettings();
    const bool read = ReadSettingsFile(&loaded, kSettingsFileSize);
    if (!read || std::memcmp(loaded.magic, kSettingsMagic, sizeof(loaded.magic)) != 0 ||
        loaded.version != kSettingsVersion) {
        SetDefaultSettings(&gSettings);
        return;
    }
    // A zero or absurd size would be divided by in the screen layout: the display size alone falls back.
    if (!HasValidDisplaySize(loaded)) {
        loaded.width = kDefaultSettingsWidth;
        loaded.height = kDefaultSettingsHeight;
    }
    gSettings = loaded;
}

int32_t GetSoundBufferingValue(const SettingsRecord& record) {
    const int32_t step = std::clamp(record.soundBuffering, 0, kMaxSoundBufferingStep);
    return (step + kSoundBufferingBase) * kSoundBufferingUnit;
}

}  // namespace sys
