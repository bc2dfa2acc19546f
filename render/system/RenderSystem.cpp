// The render system's start, frame and presentation, with vertical sync stood in for by the monotonic clock.
#include "render/system/RenderSystem.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "platform/clock/Clock.h"
#include "render/client/RenderDriver.h"
#include "platform/thread/Thread.h"
#include "platform/window/Window.h"

namespace norva::rs {

namespace {

constexpr int32_t kAlreadyStarted = 0x1000002;
constexpr uint32_t kBlankColour = 0x000000;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kMicrosecondsPerMillisecond = 1000;

// The plug-ins each context is built with: the scene and its bloom pass in context 0, the 2D pass everywhere.
constexpr const char* kScenePluginName = "RenderPlugin/Scene";
constexpr const char* kBloomPluginName = "RenderPlugin/PostEffect/Bloom";
// A 2D parameter that is not a float, and one stored indirectly.
constexpr const char* kRender2DEnableName = "Enable";
constexpr const char* kRender2DOpacityName = "Opacity";

Renderer gRenderer;                    // main thread only
RendererCreationParameters gRendererParameters;  // main thread only: for the next Initialize
std::atomic<bool> gStarted{false};     // atomic, acq/rel: written on the main thread, read anywhere
std::atomic<bool> gReady{false};       // atomic, acq/rel: renderer and plug-ins ready, set on the main thread
uint64_t gPresentedFrames = 0;         // main thread only
uint64_t gAppliedParameters = 0;       // main thread only

// Main thread only, between Initialize and Finalize (the reader and the configuration also before).
struct SystemState {
    std::array<std::unique_ptr<RenderContext>, kRenderContextCount> contexts;
    PluginFileReader* reader = nullptr;  // owned
    bool readerStarted = false;          // StartLoad answered true
    bool pluginsAnswered = false;        // every plug-in has had its file looked up
    rd::RenderDriverConfig* driverConfig = nullptr;  // one reference
    bool driverStarted = false;
    bool shaderPackLoaded = false;
    ShaderPackInfo shaderPack;
};
SystemState gState;

void BuildContexts() {
    for (uint32_t index = 0; index < kRenderContextCount; ++index) {
        auto context = std::make_unique<RenderContext>(index);
        if (index == 0) {
            context->AddPlugin(kScenePluginName, kScenePluginName);
            context->AddPlugin(kBloomPluginName, kBloomPluginName);
        }
        RenderPlugin* render2D = context->AddPlugin(kRender2DPluginName, kRender2DPluginName);
        for (uint32_t i = 0; i < kProjectionParameterCount; ++i) {
            render2D->AddParameter(kProjectionParameterPrefix + std::to_string(i), kParameterFloat);
        }
        render2D->AddParameter(kRender2DEnableName, 0);
        render2D->AddParameter(kRender2DOpacityName, kParameterFloat | kParameterIndirect);
        gState.contexts[index] = std::move(context);
    }
}

bool AllPluginsReady() {
    for (const auto& context : gState.contexts) {
        if (context == nullptr) continue;
        for (const auto& plugin : context->GetPlugins()) {
            if (!plugin->IsReady()) return false;
        }
    }
    return true;
}

void RefreshReady() {
    const bool ready = gStarted.load(std::memory_order_acquire) && gState.shaderPackLoaded &&
                       (gState.reader == nullptr || AllPluginsReady());
    gReady.store(ready, std::memory_order_release);
}

// One frame's step of the plug-in file load.
void StepPluginFiles() {
    PluginFileReader* reader = gState.reader;
    if (reader == nullptr || gState.pluginsAnswered) {
        if (reader != nullptr) reader->OnIdle();
        return;
    }
    if (!gState.readerStarted) {
        gState.readerStarted = reader->StartLoad();
        return;
    }
    if (!reader->IsLoaded()) {
        reader->PollLoad();
        if (!reader->IsLoaded()) return;
    }
    for (const auto& context : gState.contexts) {
        if (context == nullptr) continue;
        for (const auto& plugin : context->GetPlugins()) {
            if (plugin->IsReady()) continue;
            const void* data = nullptr;
            uint64_t size = 0;
            reader->FindPluginFile(plugin->GetFilePath().c_str(), &data, &size);
            if (data == nullptr) {
                // No file for this pass: it runs on its built-in defaults.
                plugin->SetFile(nullptr, 0);
                continue;
            }
            const PluginFileEntry& entry = reader->AddEntry(plugin->GetFilePath(), data, size);
            plugin->SetFile(entry.data.data(), entry.data.size());
        }
    }
    reader->ReleaseFile();
    gState.pluginsAnswered = true;
}

void ApplyPendingParameters() {
    for (const auto& context : gState.contexts) {
        if (context != nullptr) gAppliedParameters += context->TakePendingUpdates().size();
    }
}

void DropReader() {
    delete gState.reader;
    gState.reader = nullptr;
    gState.readerStarted = false;
    gState.pluginsAnswered = false;
}

uint64_t NowUs() {
    const uint64_t counter = pf::GetPerformanceCounter();
    const uint64_t frequency = pf::GetPerformanceFrequency();
    if (frequency == 0) return 0;
    // Split to keep the product in range for long uptimes.
    return counter / frequency * kMicrosecondsPerSecond + counter % frequency * kMicrosecondsPerSecond / frequency;
}

}  // namespace

void Renderer::OnFileError() { ++fileErrors_; }

void Renderer::SetPresentationInterval(int32_t mode) {
    presentInterval_ = mode >= 0 && mode < kPresentIntervalModeCount ? mode : 0;
}

uint32_t Renderer::GetVerticalBlanksPerFrame() const {
    return presentInterval_ >= 1 && presentInterval_ <= 3 ? static_cast<uint32_t>(presentInterval_) + 1 : 1;
}

int32_t Initialize() {
    if (gStarted.load(std::memory_order_acquire)) return kAlreadyStarted;
    if (gState.driverConfig != nullptr) {
        if (rd::StartRenderDriver(gState.driverConfig) != 0) return kRenderDriverStartFailed;
        gState.driverStarted = true;
    }
    gRenderer = Renderer();
    gRenderer.parameters_ = gRendererParameters;
    gState.shaderPackLoaded = false;
    gState.shaderPack = ShaderPackInfo();
    gState.readerStarted = false;
    gState.pluginsAnswered = false;
    BuildContexts();
    gStarted.store(true, std::memory_order_release);
    RefreshReady();
    return 0;
}

void Finalize() {
    const bool wasStarted = gStarted.exchange(false, std::memory_order_acq_rel);
    gReady.store(false, std::memory_order_release);
    if (gState.driverStarted) {
        rd::StopRenderDriver();
        gState.driverStarted = false;
    }
    DropReader();
    SetDriverConfig(nullptr);
    if (!wasStarted) return;
    for (auto& context : gState.contexts) context.reset();
    gState.shaderPackLoaded = false;
    gState.shaderPack = ShaderPackInfo();
}

void SetRendererParameters(const RendererCreationParameters& parameters) { gRendererParameters = parameters; }

void SetDriverConfig(rd::RenderDriverConfig* config) {
    if (config != nullptr) config->AddRef();
    if (gState.driverConfig != nullptr) gState.driverConfig->Release();
    gState.driverConfig = config;
}

rd::RenderDriverConfig* GetDriverConfig() { return gState.driverConfig; }

void SetPluginFileReader(PluginFileReader* reader) {
    if (reader == gState.reader) return;
    DropReader();
    gState.reader = reader;
    if (reader != nullptr) reader->OnRegistered();
    RefreshReady();
}

PluginFileReader* GetPluginFileReader() { return gState.reader; }

bool LoadShaderPack(uint32_t kind, const void* data, uint64_t size) {
    if (!gStarted.load(std::memory_order_acquire) || kind != kShaderPackKindMemory) return false;
    ShaderPackInfo info;
    if (!ParseShaderPack(data, size, &info)) return false;
    gState.shaderPack = std::move(info);
    gState.shaderPackLoaded = true;
    RefreshReady();
    return true;
}

bool IsShaderPackLoaded() { return gState.shaderPackLoaded; }

const ShaderPackInfo& GetShaderPackInfo() { return gState.shaderPack; }

RenderContext* GetRenderContext(uint32_t index) {
    if (!gStarted.load(std::memory_order_acquire) || index >= kRenderContextCount) return nullptr;
    return gState.contexts[index].get();
}

Renderer* GetRenderer() { return gStarted.load(std::memory_order_acquire) ? &gRenderer : nullptr; }

int32_t BeginFrame() {
    if (!gStarted.load(std::memory_order_acquire)) return kRenderNotStarted;
    StepPluginFiles();
    ApplyPendingParameters();
    RefreshReady();
    return 0;
}

void Update(float) {}

void EndFrame() {
    if (!gStarted.load(std::memory_order_acquire)) return;
    pf::PresentSolid(pf::GetGameWindow(), kBlankColour);
    ++gPresentedFrames;
    const uint64_t waitUs = impl::WaitForBlanksUs(NowUs(), gRenderer.GetVerticalBlanksPerFrame());
    // One sleep rounded up to whole milliseconds: the frame may end a little after the boundary, never spin.
    pf::Sleep(static_cast<uint32_t>((waitUs + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond));
}

bool HasPendingWork() { return false; }

bool IsReady() { return gReady.load(std::memory_order_acquire); }

uint64_t GetPresentedFrameCount() { return gPresentedFrames; }

uint64_t GetAppliedParameterCount() { return gAppliedParameters; }

namespace impl {

uint64_t WaitForBlanksUs(uint64_t nowUs, uint32_t blanks) {
    if (blanks == 0) blanks = 1;
    // Boundaries sit at k * 1,000,000 / 60 us; compute them in whole numbers to avoid drift.
    const uint64_t index = nowUs * kVerticalBlanksPerSecond / kMicrosecondsPerSecond;
    const uint64_t target =
        ((index + blanks) * kMicrosecondsPerSecond + kVerticalBlanksPerSecond - 1) / kVerticalBlanksPerSecond;
    return target > nowUs ? target - nowUs : 0;
}

}  // namespace impl

}  // namespace norva::rs
