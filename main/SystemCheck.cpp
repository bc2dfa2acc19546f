// The start-up system check, the hardware classes and quality level, and the boot mutex.
#include "main/SystemCheck.h"

#include <cmath>
#include <cstring>
#include <istream>

#include "main/TextTables.h"
#include "platform/window/Window.h"

namespace main::platform {

namespace {

// Minimums of the check.
constexpr float kMinShaderModel = 3.0f;
constexpr int32_t kMinVramMB = 496;
constexpr int32_t kMinRamMB = 1008;
constexpr int32_t kMinColourDepth = 16;
constexpr int32_t kMinOsClass = 3;

constexpr const char* kSuffixShader = "(GPU:Shader 3.0)\n";
constexpr const char* kSuffixVram = "(GPU:VRAM 512MB)\n";
constexpr const char* kSuffixRam = "(RAM 1.0GB)\n";
constexpr const char* kSuffixLine = "\n";

constexpr char kArabic[4] = {'a', 'r', '\0', '\0'};
constexpr int32_t kVideoRoundingMB = 16;

// Class bounds, best first.
constexpr float kProcessorScoreBounds[] = {4.0f, 3.2f, 2.4f};
constexpr int32_t kMemoryBounds[] = {2900, 1900, 1000};
constexpr int32_t kVideoMemoryBounds[] = {1008, 752, 496};
constexpr int32_t kTotalVideoBounds[] = {1008, 752};
constexpr int32_t kInsufficient = 3;

int32_t gBootMutexStateOverride = -1;  // main thread only

// Made while the program's static data is initialised, before its entry runs; released at exit.
struct StaticBootMutex {
    BootMutex mutex;
    StaticBootMutex() { mutex.Create(kBootMutexName); }
};
StaticBootMutex gStaticBootMutex;
BootMutex& gBootMutex = gStaticBootMutex.mutex;

// The start-up texts and the table of the user's language; frees the set when it goes.
class StartupTexts {
public:
    StartupTexts() : set_(CreateTextTableSet()) {
        const std::span<const uint8_t> resource = FindProgramResource(kStartupTextResource);
        if (resource.empty()) return;
        MemoryStreambuf buffer(reinterpret_cast<const char*>(resource.data()), resource.size());
        std::istream stream(&buffer);
        ReadTextTables(set_, stream);
        const pf::LocaleProbe locale = pf::ProbeLocale();
        SetTextLocale(set_, locale.language.empty() ? nullptr : locale.language.c_str(),
                      locale.country.empty() ? nullptr : locale.country.c_str());
        if (!set_->tables.empty()) {
            table_ = FindTextTable(set_, set_->tables.begin()->first, set_->language, set_->country, false);
        }
    }
    ~StartupTexts() { DestroyTextTableSet(set_); }
    StartupTexts(const StartupTexts&) = delete;
    StartupTexts& operator=(const StartupTexts&) = delete;

    const TextTable* Table() const { return table_; }
    bool RightToLeft() const { return table_ != nullptr && std::memcmp(table_->language, kArabic, 4) == 0; }

private:
    TextTableSet* set_;
    const TextTable* table_ = nullptr;
};

std::string TextOf(const TextTable* table, uint16_t id) {
    const char* text = table != nullptr ? table->Find(id) : nullptr;
    return text != nullptr ? text : "";
}

void ShowErrorBox(const char* caption, const std::string& text, bool rightToLeft) {
    pf::MessageBoxDesc box;
    box.caption = caption != nullptr ? caption : "";
    box.text = text;
    box.icon = pf::MessageBoxIcon::kError;
    box.buttons = pf::MessageBoxButtons::kOk;
    box.rightToLeft = rightToLeft;
    pf::ShowMessageBox(box);
}

template <class T, size_t N>
int32_t ClassAbove(T value, const T (&bounds)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (value > bounds[i]) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(N);
}

}  // namespace

void BootMutex::Create(const char* name) {
    // Copies that share no desktop (headless runs, tests) cannot get in each other's way.
    if (!pf::HasDesktopSession()) {
        state = 0;
        return;
    }
    state = static_cast<int32_t>(lock.Acquire(name != nullptr ? name : ""));
}

BootMutex& GetBootMutex() { return gBootMutex; }

void SetBootMutexStateOverride(int32_t state) { gBootMutexStateOverride = state; }

std::string BuildSpecWarningLines(const HardwareSpec& machine, const TextTable* table) {
    std::string lines;
    if (machine.pixelShader < kMinShaderModel || machine.vertexShader < kMinShaderModel) {
        lines += TextOf(table, kTextVideoCard) + kSuffixShader;
    } else if (machine.vramMB < kMinVramMB) {
        lines += TextOf(table, kTextVideoCard) + kSuffixVram;
    }
    if (machine.ramMB < kMinRamMB) lines += TextOf(table, kTextSettingsRam) + kSuffixRam;
    if (machine.colourDepth < kMinColourDepth) lines += TextOf(table, kTextColourDepth) + kSuffixLine;
    if (machine.osClass < kMinOsClass) lines += TextOf(table, kTextOsVersion) + kSuffixLine;
    return lines;
}

bool SystemSpecCheck(void* /*moduleInstance*/, const char* caption, bool* rightToLeft) {
    HardwareSpec& machine = GetHardwareSpec();
    if (!machine.measured) MeasureHardware();
    const StartupTexts texts;
    const bool rtl = texts.RightToLeft();
    if (rightToLeft != nullptr) *rightToLeft = rtl;

    if (pf::IsRemoteSession()) {
        ShowErrorBox(caption, TextOf(texts.Table(), kTextRemoteLogin), rtl);
        return false;
    }
    const int32_t mutexState = gBootMutexStateOverride >= 0 ? gBootMutexStateOverride : gBootMutex.state;
    if (mutexState == static_cast<int32_t>(pf::InstanceLockState::kAlreadyHeld)) {
        ShowErrorBox(caption, TextOf(texts.Table(), kTextAlreadyRunning), rtl);
        return false;
    }
    if (mutexState == static_cast<int32_t>(pf::InstanceLockState::kFailed)) {
        ShowErrorBox(caption, TextOf(texts.Table(), kTextOtherUser), rtl);
        return false;
    }
    for (;;) {
        const std::string lines = BuildSpecWarningLines(machine, texts.Table());
        if (lines.empty()) return true;
        pf::MessageBoxDesc box;
        box.caption = caption != nullptr ? caption : "";
        box.text = TextOf(texts.Table(), kTextSpecWarning) + "\n" + lines;
        box.icon = pf::MessageBoxIcon::kWarning;
        box.buttons = pf::MessageBoxButtons::kAbortRetryIgnore;
        box.rightToLeft = rtl;
        switch (pf::ShowMessageBox(box)) {
            case pf::MessageBoxAnswer::kAbort:
                return false;
            case pf::MessageBoxAnswer::kRetry:
                MeasureHardware();
                break;
            default:
                return true;
        }
    }
}

int32_t ProcessorClass(float ghz, uint32_t processorCount) {
    if (processorCount < 2) return kInsufficient;
    const float score = ghz * std::sqrt(static_cast<float>(processorCount));
    return ClassAbove(score, kProcessorScoreBounds);
}

int32_t MemoryClass(int32_t ramMB) { return ClassAbove(ramMB, kMemoryBounds); }

int32_t VideoClass(float pixelShader, float vertexShader, uint32_t vendorId, int32_t vramMB, int32_t sharedMB) {
    if (pixelShader < kMinShaderModel) return kInsufficient;
    if (vertexShader >= kMinShaderModel && (vendorId == kVendorNvidia || vendorId == kVendorAmd)) {
        const int32_t total = vramMB + sharedMB;
        const int32_t totalClass = ClassAbove(total, kTotalVideoBounds);
        if (totalClass < static_cast<int32_t>(std::size(kTotalVideoBounds))) return totalClass;
    }
    return vramMB > kMinVramMB ? 2 : kInsufficient;
}

int32_t VideoMemoryClass(int32_t vramMB) { return ClassAbove(vramMB, kVideoMemoryBounds); }

int32_t QualityLevelFromClasses(const HardwareClasses& classes) {
    if (classes.processor == kInsufficient || classes.memory == kInsufficient || classes.video == kInsufficient ||
        classes.videoMemory == kInsufficient) {
        return 0;
    }
    if (classes.processor == 0 && classes.memory == 0) return 2;
    if (classes.processor <= 1 && classes.memory <= 1) return 1;
    return 0;
}

int32_t ComputeQualityLevel() {
    MeasureHardware();
    HardwareSpec& machine = GetHardwareSpec();
    machine.summary = BuildHardwareSummary();
    const HardwareProbeResults& results = GetHardwareProbeResults();
    const ProcessorDescription processor = ProcessorInfo(results.cpu);
    const int32_t vramMB = VideoMemoryMB(kVideoRoundingMB);
    HardwareClasses classes;
    classes.processor = ProcessorClass(ProcessorGHz(processor), processor.processorCount);
    classes.memory = MemoryClass(machine.ramMB);
    classes.video = VideoClass(machine.pixelShader, machine.vertexShader, results.adapterVendorId, vramMB,
                               RoundedMiB(results.sharedVideoBytes, kVideoRoundingMB));
    classes.videoMemory = VideoMemoryClass(vramMB);
    machine.qualityLevel = QualityLevelFromClasses(classes);
    return classes.videoMemory;
}

}  // namespace main::platform
