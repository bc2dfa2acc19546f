// Facts about the machine and the session that the start-up check weighs, read from Linux's own sources
// (os-release and uname, CPUID, /proc, sysfs, the OpenGL renderer when a display exists). Every answer can be
// pinned, so that tests and headless runs see the machine they ask for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pf {

// ---------------------------------------------------------------------------------------------------------------
// Probes. Each answers its pin when one is set (see HardwarePins), else asks the system. Any thread, but
// ProbeVideo and ProbeDisplay must run on the main thread (they may open the video layer for a moment).
// ---------------------------------------------------------------------------------------------------------------

// Platform ids of an operating-system version: the two Windows families for pinned answers, and ours.
inline constexpr int32_t kOsPlatformWindows9x = 1;
inline constexpr int32_t kOsPlatformWindowsNt = 2;
inline constexpr int32_t kOsPlatformLinux = 3;

struct OsVersion {
    int32_t platformId = 0;
    int32_t major = 0;  // kernel version numbers on Linux
    int32_t minor = 0;
    int32_t build = 0;
};

struct OsProbe {
    OsVersion version;
    std::string distribution;   // PRETTY_NAME of os-release ("Debian GNU/Linux 12 (bookworm)"); may be empty
    std::string kernelRelease;  // uname's release ("6.1.0-18-amd64"); may be empty
    bool is64Bit = false;
};

struct CpuProbe {
    bool hasCpuid = false;        // false: no fields below but processorCount are known
    std::string vendor;           // leaf 0's twelve characters ("GenuineIntel")
    std::string brand;            // leaves 0x80000002-0x80000004 as stored, up to the first NUL; empty without them
    uint32_t signature = 0;       // leaf 1 EAX: stepping bits 0-3, model 4-7, family 8-11
    uint32_t featureFlags = 0;    // leaf 1 EDX (bit 4: time-stamp counter)
    uint32_t processorCount = 1;  // logical processors online
};

struct VideoProbe {
    bool found = false;             // false: no adapter could be asked; the fields below are 0 / "Unknown"
    std::string adapterName = "Unknown";
    float pixelShaderModel = 0.0f;  // the shader model class the adapter's OpenGL version corresponds to
    float vertexShaderModel = 0.0f;
    uint64_t dedicatedBytes = 0;    // video memory of its own
    uint64_t sharedBytes = 0;       // system memory it may use
    uint32_t vendorId = 0;          // PCI vendor id (0x10DE, 0x1002, 0x8086), 0 when unknown
};

struct DisplayProbe {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;  // 0 when unknown
};

struct LocaleProbe {
    std::string language;  // ISO 639 ("en"); empty when the session has no language
    std::string country;   // ISO 3166 ("GB"); empty when the locale names none
};

// The operating system.
OsProbe ProbeOs();
// The processor.
CpuProbe ProbeCpu();
// Total physical memory in bytes (/proc/meminfo); 0 when unknown.
uint64_t ProbeMemoryBytes();
// The video adapter. With a display: an OpenGL context on a hidden window, its renderer and version, video
// memory from the renderer's extensions and sysfs. Without a display (or with the dummy video driver) the
// adapter is the headless one: what HeadlessVideoProbe answers.
VideoProbe ProbeVideo();
// The desktop's size and depth (the headless driver's when there is no display); zeros when unknown.
DisplayProbe ProbeDisplay();
// The user's language and country from the session's locale (LC_ALL, LC_MESSAGES, LANG).
LocaleProbe ProbeLocale();
// The driver name of the last sound card the system lists (/proc/asound/cards); empty when none.
std::string ProbeSoundDevice();
// True when the program's display is reached over the network (a display name with a host part).
bool IsRemoteSession();

// The adapter a headless run draws with: found, "Headless display adapter", shader models 5.0, 1 GiB of its
// own memory, vendor 0.
VideoProbe HeadlessVideoProbe();

// The processor's time-stamp counter, read after the processor has finished the instructions before it.
// 0 without a counter.
uint64_t ReadTimeStampCounter();

// ---------------------------------------------------------------------------------------------------------------
// Pins
// ---------------------------------------------------------------------------------------------------------------
struct HardwarePins {
    std::optional<OsProbe> os;
    std::optional<CpuProbe> cpu;
    std::optional<uint64_t> memoryBytes;
    std::optional<VideoProbe> video;
    std::optional<DisplayProbe> display;
    std::optional<LocaleProbe> locale;
    std::optional<std::string> soundDevice;
    std::optional<bool> remoteSession;
};

// Replaces every pin (an empty HardwarePins clears them). Any thread; meant for start-up and tests.
void SetHardwarePins(const HardwarePins& pins);
// The pins in force.
HardwarePins GetHardwarePins();
// A machine comfortably above every minimum: Linux 6.1 x64, 8 processors of "Quorvex Reference CPU @
// 3.60GHz", 16 GiB, the headless adapter with 2 GiB, a 1920 x 1080 x 32 desktop, en-GB, a local session.
HardwarePins CapableMachinePins();

// Pins from "key = value" text, one per line, '#' starting a comment. Keys (each optional):
//   machine = capable                          start from CapableMachinePins
//   os.platform, os.major, os.minor, os.build, os.name, os.kernel, os.64bit
//   cpu.vendor, cpu.brand, cpu.signature, cpu.features, cpu.count
//   memory.bytes
//   video.name, video.ps, video.vs, video.dedicated, video.shared, video.vendor
//   display.width, display.height, display.bpp
//   locale.language, locale.country, sound.device, session.remote
// Numbers are decimal or 0x hexadecimal; booleans 0/1. A group's keys start from the probe's defaults unless
// "machine = capable" came first. False (pins unchanged, *error set) for an unknown key or a bad value.
bool ParseHardwarePins(std::string_view text, HardwarePins* pins, std::string* error);
// Pins from the file named by $QUORVEX_HARDWARE, when it is set: true when nothing was asked or the file
// was read and applied; false (pins unchanged, *error set) for an unreadable or bad file. Main thread, start-up.
bool LoadHardwarePinsFromEnvironment(std::string* error);

// ---------------------------------------------------------------------------------------------------------------
// Single-instance lock
// ---------------------------------------------------------------------------------------------------------------
enum class InstanceLockState : int32_t {
    kCreated = 0,      // this process holds the lock
    kAlreadyHeld = 1,  // another process of this user holds it
    kFailed = 2,       // another user's process holds it, or it could not be made (no folder, a link in its place)
};

// A lock named by text that one process at a time may hold, released at Release, destruction or process
// exit. Lock files live in /tmp (machine-wide, so that another user's copy is seen: held in a file another user
// owns, kFailed) or the folder given to SetInstanceLockFolder; they stay behind, readable by all, so that any
// user takes the lock once its holder has ended. One thread at a time per object.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries to take the lock of that name (characters other than letters, digits, '.', '-' and '_' become
    // '_'); a lock already held by this object is released first.
    InstanceLockState Acquire(std::string_view name);
    void Release();
    bool IsHeld() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

// The folder lock files are made in (empty: the default). Tests.
void SetInstanceLockFolder(std::string_view folder);

}  // namespace pf
