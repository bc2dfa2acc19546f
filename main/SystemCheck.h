// The start-up system check (remote session, second copy, machine below the minimum), the quality level,
// and the boot mutex that tells a second copy apart.
#pragma once

#include <cstdint>
#include <string>

#include "main/HardwareSpec.h"
#include "platform/hardware/Hardware.h"

namespace main::platform {

inline constexpr const char* kBootMutexName = "Quorvex 2014 Boot";
inline constexpr const char* kStartupTextResource = "WIN_TEXT_BIN";

// Start-up text ids.
inline constexpr uint16_t kTextSpecWarning = 8;
inline constexpr uint16_t kTextSettingsRam = 83;
inline constexpr uint16_t kTextVideoCard = 84;
inline constexpr uint16_t kTextOsVersion = 110;
inline constexpr uint16_t kTextColourDepth = 112;
inline constexpr uint16_t kTextAlreadyRunning = 120;
inline constexpr uint16_t kTextOtherUser = 133;
inline constexpr uint16_t kTextRemoteLogin = 146;

// The process's boot mutex: made before the program's entry runs. Without a desktop session (headless runs,
// tests) nothing is locked and the state is 0: copies that share no desktop do not collide.
struct BootMutex {
    int32_t state = 0;  // 0 created (or not needed), 1 another copy holds it, 2 it could not be made
    pf::InstanceLock lock;

    // Takes the lock of name for this desktop session and sets state.
    void Create(const char* name);
};
// The program's boot mutex.
BootMutex& GetBootMutex();
// Makes the check read state in place of the boot mutex's (-1: the boot mutex again). Tests.
void SetBootMutexStateOverride(int32_t state);

// The start-up check; false tells the platform module to end the program. *rightToLeft (may be null) is
// set when the chosen text language is exactly "ar". Main thread.
bool SystemSpecCheck(void* moduleInstance, const char* caption, bool* rightToLeft);

// The four classes of the measured machine, 0 (best) to 3 (insufficient).
struct HardwareClasses {
    int32_t processor = 3;
    int32_t memory = 3;
    int32_t video = 3;
    int32_t videoMemory = 3;
};
int32_t ProcessorClass(float ghz, uint32_t processorCount);
int32_t MemoryClass(int32_t ramMB);
int32_t VideoClass(float pixelShader, float vertexShader, uint32_t vendorId, int32_t vramMB, int32_t sharedMB);
int32_t VideoMemoryClass(int32_t vramMB);
// Quality level from the classes: 0 when any is 3; 2 when processor and memory are 0; 1 when both are at
// most 1; else 0.
int32_t QualityLevelFromClasses(const HardwareClasses& classes);

// Measures, stores the hardware summary and the quality level in the record; returns the video memory
// class. Main thread.
int32_t ComputeQualityLevel();

// The warning lines (without text 8) for the record, each a text from the table followed by its suffix;
// empty when the machine passes. The texts come from table (null: every text empty).
struct TextTable;
std::string BuildSpecWarningLines(const HardwareSpec& machine, const TextTable* table);

}  // namespace main::platform
