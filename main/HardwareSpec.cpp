// The hardware record: measuring the machine, the video-memory and processor rules, and the hardware summary.
#include "main/HardwareSpec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/clock/Clock.h"
#include "platform/file/File.h"
#include "platform/thread/Thread.h"
#include "sys/environment/GameEnvironment.h"

namespace main::platform {

const char* const kLanguageRowCodes[kLanguageRowCount] = {
    "eng", "fra", "ger", "ita", "spa", "jpn", "kor", "chi", "use", "pol", "por",
    "mex", "rus", "gre", "swe", "nld", "bra", "tur", "zha", "ara", "ags", "chl",
};

namespace {

constexpr uint64_t kBytesPerMiB = 1024 * 1024;
constexpr int32_t kRamRoundingMB = 32;
constexpr int32_t kVideoRoundingMB = 16;
constexpr int32_t kBitsPerByte = 8;
constexpr uint32_t kTimingSleepMs = 100;
constexpr double kNanosecondsPerSecond = 1e9;
constexpr size_t kMinBrandGhzPosition = 5;  // "GHz" must stand after position 4 for the brand to be read

// Operating-system classes.
constexpr int32_t kOsClassOlder = 0;
constexpr int32_t kOsClass2000 = 1;
constexpr int32_t kOsClass5x = 2;
constexpr int32_t kOsClassVista = 3;
constexpr int32_t kOsClass7 = 4;
constexpr int32_t kOsClassLater = 5;

// Windows names by {platform, major, minor, build}, -1 matching anything.
struct OsRow {
    const char* name;
    int32_t platform;
    int32_t major;
    int32_t minor;
    int32_t build;
};
constexpr OsRow kOsRows[] = {
    {"95", 1, 4, 0, -1},     {"98", 1, 4, 10, 1998}, {"98 SE", 1, 4, 10, 2222}, {"ME", 1, 4, 90, -1},
    {"NT 4.0", 2, 4, 0, -1}, {"2000", 2, 5, 0, -1},  {"XP", 2, 5, 1, -1},       {"XP x64", 2, 5, 2, -1},
    {"Vista", 2, 6, 0, -1},  {"7", 2, 6, 1, -1},     {"8", 2, 6, 2, -1},
};

// Summary field widths.
constexpr size_t kSummaryOsWidth = 64;
constexpr size_t kSummaryLocaleWidth = 8;
constexpr size_t kSummaryBrandWidth = 66;
constexpr size_t kSummaryCpuWidth = 8;
constexpr size_t kSummaryRamWidth = 12;
constexpr size_t kSummaryAdapterWidth = 64;
constexpr size_t kSummaryVramWidth = 12;
constexpr size_t kSummarySharedWidth = 20;
constexpr size_t kSummarySoundWidth = 64;

HardwareSpec gSpec;              // main thread only
HardwareProbeResults gResults;   // main thread only

bool Matches(int32_t pattern, int32_t value) { return pattern == -1 || pattern == value; }

std::string Format(const char* format, auto... values) {
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), format, values...);
    return buffer;
}

bool BothArchivesExist(const char* code) {
    const std::string suffix = std::string(code) + ".cpk";
    return pf::IsFile("./Data/dt20_" + suffix) && pf::IsFile("./Data/dt21_" + suffix);
}

}  // namespace

HardwareSpec& GetHardwareSpec() { return gSpec; }
HardwareProbeResults& GetHardwareProbeResults() { return gResults; }

int32_t OsVersionClass(const pf::OsVersion& version) {
    if (version.platformId == pf::kOsPlatformLinux) return kOsClassLater;
    if (version.major < 5) return kOsClassOlder;
    if (version.major == 5) return version.minor == 0 ? kOsClass2000 : kOsClass5x;
    if (version.major == 6 && version.minor == 0) return kOsClassVista;
    if (version.major == 6 && version.minor == 1) return kOsClass7;
    return kOsClassLater;
}

int32_t RoundedMiB(uint64_t bytes, int32_t m) {
    const uint64_t step = m > 0 ? static_cast<uint64_t>(m) : 1;
    uint64_t mib = bytes / kBytesPerMiB;
    if (mib % step != 0) mib += step - mib % step;
    return static_cast<int32_t>(std::min<uint64_t>(mib, std::numeric_limits<int32_t>::max()));
}

int32_t VideoMemoryMBFrom(uint64_t dedicatedBytes, uint32_t vendorId, int32_t osClass, int32_t colourDepth,
                          int32_t desktopWidth, int32_t desktopHeight, int32_t m) {
    uint64_t bytes = dedicatedBytes;
    // Older systems report an NVIDIA adapter's memory without the desktop's frame buffer.
    if (vendorId == kVendorNvidia && osClass < kOsClassVista && colourDepth > 0 && desktopWidth > 0 &&
        desktopHeight > 0) {
        bytes += uint64_t(colourDepth / kBitsPerByte) * uint64_t(desktopWidth) * uint64_t(desktopHeight);
    }
    return RoundedMiB(bytes, m);
}

int32_t VideoMemoryMB(int32_t m) {
    return VideoMemoryMBFrom(gResults.dedicatedVideoBytes, gResults.adapterVendorId, gSpec.osClass, gSpec.colourDepth,
                             gResults.desktopWidth, gResults.desktopHeight, m);
}

std::string OsName(const pf::OsProbe& os) {
    const pf::OsVersion& version = os.version;
    const char* bits = os.is64Bit ? " x64 " : " x86 ";
    if (version.platformId == pf::kOsPlatformLinux) {
        std::string name = os.distribution.empty() ? "Linux" : os.distribution;
        if (!os.kernelRelease.empty()) name += " " + os.kernelRelease;
        return name + bits;
    }
    for (const OsRow& row : kOsRows) {
        if (!Matches(row.platform, version.platformId) || !Matches(row.major, version.major) ||
            !Matches(row.minor, version.minor) || !Matches(row.build, version.build)) {
            continue;
        }
        std::string name = std::string("Windows ") + row.name + bits;
        // The edition metrics and product information of those systems do not exist here.
        if (version.platformId == pf::kOsPlatformWindowsNt && version.major == 5 && version.minor == 1) {
            name += "Professional";
        }
        return name;
    }
    return Format("Unknown OS:%d.%d.%d.%d", version.platformId, version.major, version.minor, version.build);
}

ProcessorDescription ProcessorInfo(const pf::CpuProbe& cpu) {
    constexpr uint32_t kNibble = 0xF;
    ProcessorDescription description;
    description.processorCount = cpu.processorCount;
    if (!cpu.hasCpuid) {
        description.vendor = "unknown";
        description.brand = "unknown";
        return description;
    }
    description.vendor = cpu.vendor;
    description.stepping = cpu.signature & kNibble;
    description.model = (cpu.signature >> 4) & kNibble;
    description.family = (cpu.signature >> 8) & kNibble;
    description.featureFlags = cpu.featureFlags;
    if (!cpu.brand.empty()) {
        const size_t first = cpu.brand.find_first_not_of(' ');
        description.brand = first == std::string::npos ? std::string() : cpu.brand.substr(first);
    } else {
        description.brand = Format("x86 Family %d Model %d Stepping %d", static_cast<int>(description.family),
                                   static_cast<int>(description.model), static_cast<int>(description.stepping));
    }
    for (size_t at = description.brand.find("  "); at != std::string::npos; at = description.brand.find("  ", at)) {
        description.brand.erase(at, 1);
    }
    return description;
}

float ProcessorGHzFromBrand(const std::string& brand) {
    const size_t ghz = brand.find("GHz");
    if (ghz == std::string::npos || ghz < kMinBrandGhzPosition) return -1.0f;
    for (size_t at = ghz - 1; at >= 1; --at) {
        const char c = brand[at];
        if ((c >= '0' && c <= '9') || c == '.') continue;
        const std::string_view number = std::string_view(brand).substr(at + 1, ghz - at - 1);
        if (number.empty()) continue;
        // The leading decimal number, as the C library's atof reads it.
        float value = 0.0f;
        std::from_chars(number.data(), number.data() + number.size(), value);
        return value;
    }
    return -1.0f;
}

float ProcessorGHzFromTiming(uint64_t timeStampDelta, uint64_t counterDelta, uint64_t counterFrequency) {
    if (counterFrequency == 0 || counterDelta == 0) return -1.0f;
    const double elapsedSeconds = static_cast<double>(counterDelta) / static_cast<double>(counterFrequency);
    const auto cycles = static_cast<uint32_t>(timeStampDelta);
    return static_cast<float>(cycles / (elapsedSeconds * kNanosecondsPerSecond));
}

float ProcessorGHz(const ProcessorDescription& processor) {
    const float fromBrand = ProcessorGHzFromBrand(processor.brand);
    if (fromBrand >= 0.0f) return fromBrand;
    const uint64_t frequency = pf::GetPerformanceFrequency();
    if ((processor.featureFlags & kFeatureTimeStampCounter) == 0 || frequency == 0) return -1.0f;
    const uint64_t counterStart = pf::GetPerformanceCounter();
    const uint64_t stampStart = pf::ReadTimeStampCounter();
    pf::Sleep(kTimingSleepMs);
    const uint64_t stampEnd = pf::ReadTimeStampCounter();
    const uint64_t counterEnd = pf::GetPerformanceCounter();
    return ProcessorGHzFromTiming(stampEnd - stampStart, counterEnd - counterStart, frequency);
}

void MeasureHardware() {
    const pf::VideoProbe video = pf::ProbeVideo();
    const pf::DisplayProbe display = pf::ProbeDisplay();
    gResults.os = pf::ProbeOs();
    gResults.cpu = pf::ProbeCpu();
    gResults.totalPhysicalBytes = pf::ProbeMemoryBytes();
    gResults.dedicatedVideoBytes = video.found ? video.dedicatedBytes : 0;
    gResults.sharedVideoBytes = video.found ? video.sharedBytes : 0;
    gResults.adapterVendorId = video.found ? video.vendorId : 0;
    gResults.desktopWidth = display.width;
    gResults.desktopHeight = display.height;

    gSpec.osClass = OsVersionClass(gResults.os.version);
    gSpec.pixelShader = video.found ? video.pixelShaderModel : 0.0f;
    gSpec.vertexShader = video.found ? video.vertexShaderModel : 0.0f;
    gSpec.ramMB = RoundedMiB(gResults.totalPhysicalBytes, kRamRoundingMB);
    gSpec.colourDepth = display.bitsPerPixel;
    gSpec.vramMB = VideoMemoryMB(kVideoRoundingMB);
    gSpec.adapterName = video.found && !video.adapterName.empty() ? video.adapterName : "Unknown";
    gSpec.languageArchives = 0;
    for (uint32_t row = 0; row < kLanguageRowCount; ++row) {
        if (BothArchivesExist(kLanguageRowCodes[row])) gSpec.languageArchives |= 1u << row;
    }
    gSpec.measured = true;
    if (sys::GameEnvironment* environment = sys::GetGameEnvironment()) {
        environment->adapterName = gSpec.adapterName;
        environment->pixelShaderModel = gSpec.pixelShader;
        environment->vertexShaderModel = gSpec.vertexShader;
    }
}

std::string SummaryFilter(std::string_view text, size_t n) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < n && text[i] != '\0'; ++i) {
        const char c = text[i];
        out += (c == ' ' || c == '!' || (c >= '#' && c <= '~')) ? c : '?';
    }
    return out;
}

std::string BuildHardwareSummary() {
    const ProcessorDescription processor = ProcessorInfo(gResults.cpu);
    const pf::LocaleProbe locale = pf::ProbeLocale();
    const std::string localeText =
        locale.language.empty() || locale.country.empty() ? "--" : locale.language + "-" + locale.country;
    std::string languages;
    for (uint32_t row = 0; row < kLanguageRowCount; ++row) {
        if ((gSpec.languageArchives & (1u << row)) == 0) continue;
        if (!languages.empty()) languages += ' ';
        languages += kLanguageRowCodes[row];
    }
    const std::string fields[] = {
        SummaryFilter(OsName(gResults.os), kSummaryOsWidth),
        SummaryFilter(localeText, kSummaryLocaleWidth),
        SummaryFilter(processor.brand, kSummaryBrandWidth),
        SummaryFilter(Format("%d CPU", static_cast<int>(processor.processorCount)), kSummaryCpuWidth),
        SummaryFilter(Format("RAM %04dMB", gSpec.ramMB), kSummaryRamWidth),
        SummaryFilter(gSpec.adapterName, kSummaryAdapterWidth) +
            Format("(PS:%0.1f VS:%0.1f)", static_cast<double>(gSpec.pixelShader),
                   static_cast<double>(gSpec.vertexShader)),
        SummaryFilter(Format("VRAM %04dMB", VideoMemoryMB(kVideoRoundingMB)), kSummaryVramWidth),
        SummaryFilter(Format("VRAM(Shared) %04dMB", RoundedMiB(gResults.sharedVideoBytes, kVideoRoundingMB)),
                      kSummarySharedWidth),
        SummaryFilter(pf::ProbeSoundDevice(), kSummarySoundWidth),
        languages,
    };
    std::string summary = "\"";
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (i != 0) summary += "\",\"";
        summary += fields[i];
    }
    return summary + "\"";
}

}  // namespace main::platform
