// The "render" row: the render driver configuration, the plug-in file reader and the render system's start; the
// default projections and the shader pack in its second stage; the release at its finish.
#include "main/RenderModule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/Modules.h"
#include "render/client/RenderDriver.h"
#include "render/system/RenderSystem.h"
#include "sys/environment/GameEnvironment.h"
#include "sys/services/File.h"

namespace main::render {

namespace {

constexpr int kRenderStartFailedExitCode = -1;
constexpr int32_t kRenderAlreadyStarted = 0x1000002;
constexpr norva::heap::HeapId kRenderFileHeap = norva::heap::kHeapShell;
constexpr uint32_t kProjectionNameCapacity = 32;
constexpr uint32_t kRendererReservedWord = 0x100000;

// A refused pack is handed over again every frame from memory; the file itself is read again only after a
// back-off (1 s at 60 frames a second, doubling up to 32 s), so a bad pack never makes the disk busy.
constexpr uint32_t kPackRereadFirstFrames = 60;
constexpr uint32_t kPackRereadMaxFrames = 60 * 32;

// Main thread only.
int32_t gStage2State = 0;
sys::File* gShaderPackFile = nullptr;
uint32_t gPackRereadDelayFrames = kPackRereadFirstFrames;  // refused frames before the next read
uint32_t gPackRefusedFrames = 0;                          // refused frames since the last read
bool gPackRefusalReported = false;                        // this read's refusal was reported
MyPluginFileReader* gReader = nullptr;  // owned by the render system once registered

void ReportFileError() {
    if (sys::GameEnvironment* environment = sys::GetGameEnvironment()) {
        environment->fileErrorSeen.store(true, std::memory_order_release);
    }
}

void ReleaseShaderPackFile() {
    if (gShaderPackFile == nullptr) return;
    gShaderPackFile->Release();
    gShaderPackFile = nullptr;
}

void RequestShaderPack() {
    gPackRefusedFrames = 0;
    gPackRefusalReported = false;
    const sys::GameEnvironment* environment = sys::GetGameEnvironment();
    const int32_t qualityLevel = environment != nullptr ? environment->qualityLevel : 0;
    gShaderPackFile = sys::File::Create(ShaderPackPathForLevel(qualityLevel), kRenderFileHeap);
    if (gShaderPackFile != nullptr) gShaderPackFile->StartLoad();
}

void SetDefaultProjections() {
    const sys::GameEnvironment* environment = sys::GetGameEnvironment();
    if (environment == nullptr) return;
    for (uint32_t index = norva::rs::kFirstMenuContext; index <= norva::rs::kLastMenuContext; ++index) {
        norva::rs::RenderContext* context = norva::rs::GetRenderContext(index);
        for (uint32_t i = 0; i < norva::rs::kProjectionParameterCount; ++i) {
            char name[kProjectionNameCapacity];
            std::snprintf(name, sizeof name, "%s%d", norva::rs::kProjectionParameterPrefix, static_cast<int>(i));
            SetPluginFloatParam(context, norva::rs::kRender2DPluginName, name, environment->layout.virtualToClip[i]);
        }
    }
}

}  // namespace

uint32_t QualityModeForLevel(int32_t qualityLevel) {
    switch (qualityLevel) {
    case 0:
        return 2;
    case 2:
        return 0;
    default:
        return 1;
    }
}

const char* ShaderPackPathForLevel(int32_t qualityLevel) {
    return qualityLevel != 0 ? kShaderPackPath : kLowShaderPackPath;
}

int32_t SetPluginFloatParam(norva::rs::RenderContext* context, const char* pluginName, const char* parameterName,
                            float value) {
    if (context == nullptr) return kPluginParameterMismatch;
    context->Lock();
    norva::rs::RenderPlugin* plugin = context->FindPlugin(pluginName);
    norva::rs::PluginParameter* parameter = plugin != nullptr ? plugin->FindParameter(parameterName) : nullptr;
    if (parameter == nullptr || (parameter->flags & norva::rs::kParameterFloat) == 0) {
        context->Unlock();
        return kPluginParameterMismatch;
    }
    *parameter->Storage() = value;
    context->PushPendingUpdate(parameter);
    context->Unlock();
    return 0;
}

MyPluginFileReader::~MyPluginFileReader() { ReleaseFile(); }

void MyPluginFileReader::PollLoad() {
    if (IsLoaded() || !requested_) return;
    if (file_ != nullptr && file_->IsBusy()) return;
    const void* data = file_ != nullptr ? file_->GetData() : nullptr;
    const uint64_t size = file_ != nullptr ? file_->GetSize() : 0;
    // An empty table is a good one; anything that fails the size checks (or no bytes at all) is not.
    if (table_.Reset(data, size) != common::LinkDataError::kNone) ReportFileError();
    MarkLoaded();
}

void MyPluginFileReader::FindPluginFile(const char* path, const void** data, uint64_t* size) {
    *data = nullptr;
    *size = 0;
    if (path == nullptr) return;
    for (uint32_t i = 0; i < table_.GetCount(); ++i) {
        const char* name = table_.GetEntryName(i);
        std::string needle = "/";
        if (name != nullptr) needle += name;
        if (std::strstr(path, needle.c_str()) == nullptr) continue;
        *data = table_.GetEntryData(i);
        *size = table_.GetEntrySize(i);
        return;
    }
}

bool MyPluginFileReader::StartLoad() {
    if (!enabled_) return false;
    if (requested_) return true;
    requested_ = true;
    file_ = sys::File::Create(kPluginFilesPath, kRenderFileHeap);
    if (file_ != nullptr) file_->StartLoad();
    return true;
}

void MyPluginFileReader::ReleaseFile() {
    table_.Reset(nullptr, 0);
    if (file_ == nullptr) return;
    file_->Release();
    file_ = nullptr;
}

}  // namespace main::render

using namespace main::render;

void RenderModuleInit() {
    gStage2State = 0;
    sys::GameEnvironment* environment = sys::GetGameEnvironment();
    const int32_t qualityLevel = environment != nullptr ? environment->qualityLevel : 0;

    // The creation record's two references: the dispatcher's queue and the dispatcher.
    norva::rd::RenderCreationRecord record;
    record.dispatcher = GetAsyncDispatcher();
    if (record.dispatcher != nullptr) {
        record.queue = *record.dispatcher->GetQueue();
        if (record.queue != nullptr) record.queue->AddRef();
    }
    record.qualityMode = QualityModeForLevel(qualityLevel);
    norva::rd::RenderDriverConfig* config = norva::rd::CreateRenderDriverConfig(record);

    gReader = new MyPluginFileReader;
    norva::rs::SetPluginFileReader(gReader);

    // The renderer for the main window; the two words after the full-screen flag stay 0.
    norva::rs::RendererCreationParameters parameters;
    parameters.window = GetMainWindow();
    if (environment != nullptr) {
        parameters.width = environment->width;
        parameters.height = environment->height;
        parameters.fullscreen = environment->fullscreen ? 1 : 0;
    }
    parameters.reserved = kRendererReservedWord;
    parameters.shaderPackByHost = 1;
    norva::rs::SetRendererParameters(parameters);
    norva::rs::SetDriverConfig(config);
    if (config != nullptr) config->Release();

    const int32_t result = norva::rs::Initialize();
    if (result != 0 && result != kRenderAlreadyStarted) {
        // Nothing can be shown without a render system: end the engine framework and the process.
        EngineSystemModuleFinish();
        std::exit(kRenderStartFailedExitCode);
    }
    if (norva::rs::Renderer* renderer = norva::rs::GetRenderer(); renderer != nullptr && environment != nullptr) {
        renderer->SetPixelShaderModel(environment->pixelShaderModel);
    }
    if (record.queue != nullptr) record.queue->Release();
    if (record.dispatcher != nullptr) record.dispatcher->Release();
}

bool RenderModuleStage2() {
    switch (gStage2State) {
    case 0:
        SetDefaultProjections();
        gPackRereadDelayFrames = kPackRereadFirstFrames;
        RequestShaderPack();
        gStage2State = 1;
        return false;
    case 1: {
        if (gShaderPackFile != nullptr && gShaderPackFile->IsBusy()) return false;
        const void* data = gShaderPackFile != nullptr ? gShaderPackFile->GetData() : nullptr;
        const uint64_t size = gShaderPackFile != nullptr ? gShaderPackFile->GetSize() : 0;
        if (norva::rs::LoadShaderPack(norva::rs::kShaderPackKindMemory, data, size)) {
            ReleaseShaderPackFile();
            if (gReader != nullptr) gReader->SetEnabled(true);
            gStage2State = 2;
            return false;
        }
        // Refused: the same bytes are tried again next frame; a pack that failed to read or was replaced on disk
        // is picked up by the read after the back-off.
        if (!gPackRefusalReported) {
            ReportFileError();
            gPackRefusalReported = true;
        }
        if (++gPackRefusedFrames >= gPackRereadDelayFrames) {
            gPackRereadDelayFrames = std::min(gPackRereadDelayFrames * 2, kPackRereadMaxFrames);
            ReleaseShaderPackFile();
            RequestShaderPack();
        }
        return false;
    }
    default:
        return norva::rs::IsReady();
    }
}

void RenderModuleFinish() {
    ReleaseShaderPackFile();
    norva::rs::Finalize();
    gReader = nullptr;  // deleted by the render system
    gStage2State = 0;
}
