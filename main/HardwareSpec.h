// The machine measured once at start: the hardware record the start-up check and the quality level read,
// and the one-line hardware summary the status object keeps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hardware/Hardware.h"

namespace main::platform {

// The measured machine (one process-wide instance). Main thread.
struct HardwareSpec {
    int32_t osClass = 0;  // 0 older than 2000-class, 1 5.0, 2 5.x above 5.0, 3 6.0, 4 6.1, 5 later (Linux: 5)
    float pixelShader = 0.0f;
    float vertexShader = 0.0f;
    int32_t ramMB = 0;    // total physical memory, rounded up to a multiple of 32
    int32_t vramMB = 0;   // VideoMemoryMB(16)
    int32_t colourDepth = 0;
    std::string adapterName = "Unknown";
    uint32_t languageArchives = 0;  // bit i: both language archives of language row i exist
    bool measured = false;
    std::string summary;
    int32_t qualityLevel = 0;  // 0, 1 or 2
};

// The probe results kept beside the record.
struct HardwareProbeResults {
    uint64_t totalPhysicalBytes = 0;
    uint64_t dedicatedVideoBytes = 0;
    uint64_t sharedVideoBytes = 0;
    uint32_t adapterVendorId = 0;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    pf::OsProbe os;
    pf::CpuProbe cpu;
};

inline constexpr uint32_t kVendorNvidia = 0x10DE;
inline constexpr uint32_t kVendorAmd = 0x1002;
inline constexpr uint32_t kLanguageRowCount = 22;
// The language rows of the archive test, in row order.
extern const char* const kLanguageRowCodes[kLanguageRowCount];

HardwareSpec& GetHardwareSpec();
HardwareProbeResults& GetHardwareProbeResults();

// Probes the machine and fills the record and the probe results (measured = true); copies the adapter name
// and shader models into the game environment when it exists. Main thread.
void MeasureHardware();

// The class of an operating-system version: Windows versions as the record describes; Linux is class 5.
int32_t OsVersionClass(const pf::OsVersion& version);
// Video memory in MiB rounded up to a multiple of m (m > 0) from the probe results and the record's
// colour depth and class (the desktop frame buffer is added for vendor 0x10DE below class 3).
int32_t VideoMemoryMB(int32_t m);
// The same from explicit values.
int32_t VideoMemoryMBFrom(uint64_t dedicatedBytes, uint32_t vendorId, int32_t osClass, int32_t colourDepth,
                          int32_t desktopWidth, int32_t desktopHeight, int32_t m);
// Bytes to MiB rounded up to a multiple of m (m > 0).
int32_t RoundedMiB(uint64_t bytes, int32_t m);

// The system's name: "Windows <row> x64 " / " x86 " (with an edition for 5.1) for Windows versions,
// "<distribution> <kernel release> x64 " for Linux, "Unknown OS:%d.%d.%d.%d" otherwise.
std::string OsName(const pf::OsProbe& os);

struct ProcessorDescription {
    std::string vendor;
    std::string brand;
    uint32_t processorCount = 0;
    uint32_t family = 0;
    uint32_t model = 0;
    uint32_t stepping = 0;
    uint32_t featureFlags = 0;
};
inline constexpr uint32_t kFeatureTimeStampCounter = 1u << 4;

// The processor from the probe: brand with leading spaces removed and double spaces made single, or
// "x86 Family %d Model %d Stepping %d" without a brand; vendor "unknown" and brand "unknown" without CPUID.
ProcessorDescription ProcessorInfo(const pf::CpuProbe& cpu);
// The clock in GHz from the brand text ("... 3.30GHz"); -1 when the brand does not say.
float ProcessorGHzFromBrand(const std::string& brand);
// The clock from a time-stamp difference over a performance-counter difference: the difference's low 32
// bits / (elapsed seconds x 10^9); -1 when the frequency or the elapsed count is 0.
float ProcessorGHzFromTiming(uint64_t timeStampDelta, uint64_t counterDelta, uint64_t counterFrequency);
// The brand's clock, else the timed clock (100 ms) when the processor has a time-stamp counter, else -1.
float ProcessorGHz(const ProcessorDescription& processor);

// Copies at most n characters of text, stopping at a NUL, each outside ' ', '!' and '#'..'~' becoming '?'.
std::string SummaryFilter(std::string_view text, size_t n);
// The ten quoted, filtered fields joined by commas, from the record and probe results.
std::string BuildHardwareSummary();

}  // namespace main::platform
