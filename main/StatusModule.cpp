// The "status" row: the program's status object, the settings file and the machine's quality level.
#include <cstdio>
#include <string>

#include "main/Modules.h"
#include "main/SystemCheck.h"
#include "platform/hardware/Hardware.h"
#include "sys/environment/GameEnvironment.h"
#include "sys/services/DataFileService.h"
#include "sys/settings/Settings.h"

namespace {

bool gStatusStage2Started = false;  // main thread only

// The folders the data-file service binds its archives from, relative to the working folder (the program's
// own under `make run`).
constexpr const char* kDataFolder = "./Data/";
constexpr const char* kDownloadFolder = "./download/";

}  // namespace

void StatusModuleInit() {
    gStatusStage2Started = false;
    sys::GameEnvironment* environment = sys::CreateGameEnvironment();
    if (environment == nullptr) return;
    environment->name = kEnvironmentName;
    environment->frameRate = kDefaultFrameRate;

    sys::LoadSettings();
    const sys::SettingsRecord& settings = sys::GetSettings();
    environment->settings = &settings;
    environment->aspectMode = settings.aspectMode;
    environment->customResolution = (settings.flags & sys::kSettingsCustomResolution) != 0;
    environment->qualityLevel = settings.qualityLevel;
    // The reader has already put a zero or absurd size back to the default one.
    environment->width = settings.width;
    environment->height = settings.height;
    environment->fullscreen = (settings.flags & sys::kSettingsFullscreen) != 0;
    environment->UpdateLayout();

    // A machine pinned for this run ($QUORVEX_HARDWARE) replaces the probes before anything is measured.
    std::string error;
    if (!pf::LoadHardwarePinsFromEnvironment(&error)) {
        std::fprintf(stderr, "hardware pins ignored: %s\n", error.c_str());
    }
    main::platform::ComputeQualityLevel();
    const main::platform::HardwareSpec& machine = main::platform::GetHardwareSpec();
    environment->hardwareSummary = machine.summary;
    environment->hardwareQualityLevel = machine.qualityLevel;
}

bool StatusModuleStage2() {
    sys::DataFileService* service = sys::GetDataFileService();
    if (!gStatusStage2Started) {
        gStatusStage2Started = true;
        // A download folder that cannot be made only leaves the downloads without a home.
        EnsureDownloadFolder();
        if (service != nullptr) {
            service->SetDataFolder(kDataFolder);
            service->SetDownloadFolder(kDownloadFolder);
        }
        return false;
    }
    // Without a service no binding can be waited for.
    return service == nullptr || service->AreBindingsComplete();
}

void StatusModuleFinish() { sys::DestroyGameEnvironment(); }
