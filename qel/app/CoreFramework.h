// The core framework: the engine's module host for a game. It requires the engine's base modules by name,
// describes the game frame, owns the engine's game-time entity and keeps an exit code. No frame loop runs here:
// the shell's own loop drives every frame, and what others use is the name, the frame-rate request and the exit
// code.
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/app/GameFrame.h"
#include "qel/entity/EntityPtr.h"
#include "qel/framework/Framework.h"
#include "qel/value/String.h"

namespace qel {

class GameTime;

// The exit code before an exit was requested.
inline constexpr int64_t kNoExitCode = -1;

class CoreFramework : public Framework {
public:
    // Builds the framework under name's text, exit code -1, the game frame (frameMode, rate, no maximum or
    // minimum rate), a GameTime from the entity block heap; becomes the current core framework and requires
    // "QelKernel", "Fio", "Fs" and "QelCore". Main thread.
    CoreFramework(const String& name, int32_t frameMode, float rate);
    // Ends the modules when they are still started, stops being the current core framework, releases the game
    // time and destroys the game frame. Main thread.
    ~CoreFramework() override;

    // Exchanges the exit code atomically with code (the script library's "Quit" passes 0); returns the code
    // held before. Any thread.
    int64_t SetExitCode(int64_t code) { return exitCode_.exchange(code, std::memory_order_acq_rel); }
    int64_t GetExitCode() const { return exitCode_.load(std::memory_order_acquire); }

    GameFrame& GetGameFrame() { return gameFrame_; }
    const GameFrame& GetGameFrame() const { return gameFrame_; }
    // The game-time entity; null only when it could not be made.
    GameTime* GetGameTime() const;

    int32_t GetFrameMode() const { return gameFrame_.GetFrameMode(); }
    float GetFrameRate() const { return rate_; }

    // The host-loop hooks a loop would call (none does in this program).
    // Starts the engine's raw input service with the engine's configuration for a 1280 x 720 screen; true.
    // Main thread.
    virtual bool StartHidInput();
    // Releases the process-wide application, then drains the deferred release pool when it exists. Main thread.
    virtual void ReleaseApplication();
    // Stops the raw input service: its thread, the listener registries and the devices. Main thread.
    virtual void StopHidInput();

private:
    std::atomic<int64_t> exitCode_{kNoExitCode};  // atomic: one 64-bit exchange per request
    float rate_;
    GameFrame gameFrame_;
    EntityPtr gameTime_;  // main thread
};

// The current core framework, or null. Main thread.
CoreFramework* GetCoreFramework();
// The current core framework's name, or the empty String when there is none. Main thread.
String GetCoreFrameworkName();
// The current core framework's game frame; only while a framework exists. Main thread.
GameFrame& GetGameFrame();

}  // namespace qel
