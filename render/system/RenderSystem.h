// The render system as the main loop drives it: start and stop (with the render driver), the frame's begin, update
// and end, the renderer, the render contexts with their plug-ins, the shader pack and the plug-in file reader.
#pragma once

#include <cstdint>

#include "render/d3d9/Dx9Renderer.h"
#include "render/system/PluginFileReader.h"
#include "render/system/RenderContext.h"
#include "render/system/ShaderPack.h"

namespace norva::rd {
class RenderDriverConfig;
}  // namespace norva::rd

namespace norva::rs {

inline constexpr int32_t kRenderNotStarted = 0x8000004;
// Initialize: the render driver could not start with the configuration given.
inline constexpr int32_t kRenderDriverStartFailed = 0x8000002;
// The render driver's contexts: 0 the scene, 1-4 the four menu contexts, 5 the overlay.
inline constexpr uint32_t kRenderContextCount = 6;
inline constexpr uint32_t kFirstMenuContext = 1;
inline constexpr uint32_t kLastMenuContext = 4;
// The 2D pass of every context, with its eight projection parameters "DefaultProjMat0" .. "DefaultProjMat7".
inline constexpr const char* kRender2DPluginName = "RenderPlugin/Render2D";
inline constexpr const char* kProjectionParameterPrefix = "DefaultProjMat";
inline constexpr uint32_t kProjectionParameterCount = 8;
// Presentation interval modes 0-5; 1-3 are the frame-skip modes that show each frame for 2-4 vertical blanks.
inline constexpr int32_t kPresentIntervalModeCount = 6;
// Vertical blanks per second of the stood-in display.
inline constexpr uint64_t kVerticalBlanksPerSecond = 60;

// The device side of the render system. Until the real back-end exists it shows the window in one
// colour and stands in for vertical sync by sleeping to the next 1/60 s boundary of the monotonic clock.
class Renderer {
public:
    virtual ~Renderer() = default;
    // Called every frame while a data file could not be read; this renderer has nothing to show for it.
    virtual void OnFileError();
    // Mode 0-5 (other values are taken as 0); from the next presented frame on.
    virtual void SetPresentationInterval(int32_t mode);

    // The pixel shader model the host measured on this machine (0 when unknown). Main thread.
    void SetPixelShaderModel(float model) { pixelShaderModel_ = model; }
    float GetPixelShaderModel() const { return pixelShaderModel_; }

    // The creation parameters the renderer was made from (SetRendererParameters before Initialize).
    const RendererCreationParameters& GetCreationParameters() const { return parameters_; }

    int32_t GetPresentationInterval() const { return presentInterval_; }
    // Vertical blanks each presented frame waits for: 2-4 in the modes 1-3, else 1.
    uint32_t GetVerticalBlanksPerFrame() const;
    uint64_t GetFileErrorCount() const { return fileErrors_; }

private:
    friend int32_t Initialize();
    RendererCreationParameters parameters_;  // main thread only
    float pixelShaderModel_ = 0.0f;  // main thread only
    int32_t presentInterval_ = 0;  // main thread only
    uint64_t fileErrors_ = 0;      // main thread only
};

// Starts the render system with its renderer and its six contexts (their plug-ins not ready until the plug-in
// file reader has answered for their files), and the render driver with the configuration given to
// SetDriverConfig when there is one. 0; 0x1000002 when already started; kRenderDriverStartFailed when the
// driver would not start (nothing is left started). Main thread.
int32_t Initialize();
// Stops the render driver, deletes the plug-in file reader, the contexts and the loaded shader pack, and drops
// the driver configuration; nothing when not started (a reader or configuration handed over is dropped
// anyway). Main thread.
void Finalize();
// The parameters the next Initialize makes the renderer from (window, back-buffer size, full screen, ...).
// Before Initialize; main thread.
void SetRendererParameters(const RendererCreationParameters& parameters);
// The render driver's configuration: the render system takes one reference (and drops the one it held). Null
// clears it. Before Initialize; main thread.
void SetDriverConfig(rd::RenderDriverConfig* config);
rd::RenderDriverConfig* GetDriverConfig();
// Hands over the plug-in file reader (the render system owns and later deletes it; a reader held before is
// deleted). Before or after Initialize; main thread.
void SetPluginFileReader(PluginFileReader* reader);
PluginFileReader* GetPluginFileReader();
// Feeds a whole shader pack held by the host: true when accepted (kind kShaderPackKindMemory, started, and the
// pack walks cleanly); the bytes are not kept. Main thread.
bool LoadShaderPack(uint32_t kind, const void* data, uint64_t size);
// Whether a shader pack was accepted since Initialize, and what it held. Main thread.
bool IsShaderPackLoaded();
const ShaderPackInfo& GetShaderPackInfo();
// Context index 0-5 of the running render system; null when out of range or not started. Main thread (the
// context itself guards its parameters with its lock).
RenderContext* GetRenderContext(uint32_t index);
// The renderer, or null while the render system is down. The render system owns it.
Renderer* GetRenderer();

// Begins a frame: 0, or 0x8000004 when not started (the frame is not drawn). Also steps the plug-in file reader
// (start, poll, hand each plug-in its file, release) and applies the contexts' pending parameters. Main thread.
int32_t BeginFrame();
// Advances the frame's scene by seconds. Main thread.
void Update(float seconds);
// Presents the frame and waits for its vertical blanks. Main thread.
void EndFrame();
// True while submitted work is still in flight (never, until there is a device). Main thread.
bool HasPendingWork();
// True once the renderer is ready (a shader pack accepted) and every plug-in is ready (its file answered; with
// no reader registered there is nothing to wait for). Any thread.
bool IsReady();
// Frames presented since start. Main thread.
uint64_t GetPresentedFrameCount();
// Parameters the render side has taken off the contexts' pending queues since start. Main thread.
uint64_t GetAppliedParameterCount();

namespace impl {
// Microseconds from nowUs to the vertical-blank boundary `blanks` boundaries ahead (blanks 0 counts as 1).
uint64_t WaitForBlanksUs(uint64_t nowUs, uint32_t blanks);
}  // namespace impl

}  // namespace norva::rs
