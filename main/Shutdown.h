// The shutdown sequence: the flow and task-tree teardown over several frames, then the driver, dispatcher and render drain.
#pragma once

#include <atomic>
#include <cstdint>

#include "norva/game/Listener.h"
#include "norva/game/Message.h"

// Takes the running program down before the modules' finish pass. Main thread, after the frame loop.
void ShutdownMain();
// One step of the "other" module's teardown; true once it has finished. Main thread.
bool OtherTeardownStep();
// One step of the flow and task-tree teardown, on the quit listener's frame tick; true when finished
// (at once when the start-up flow never registered its creators). Game driver thread.
bool QuitStep(norva::game::GameContext& context);
// Undoes the start-up flow's registrations; nothing when it never registered them. Game driver thread.
void ReleaseFlowCreators();
// Stops the game driver, playing the frames back until it reports stopped, then releases it, the load
// lists and the game runtime. Main thread.
void StopGameDriver();

// Passes the teardown loop has run before cancelling queued file requests each pass.
inline constexpr uint32_t kFileCancelPass = 120;

// Bounds of the shutdown's waits. A part that has not finished within its bound is reported on stderr and
// left behind: the task-tree teardown and the render drain are simply abandoned; a file thread or a game
// driver that will not stop is still running code the finish pass would free, so the process ends at once
// through the abandon handler instead.
struct ShutdownLimits {
    uint32_t teardownPasses = 1875;      // about 30 s of 16 ms passes
    uint32_t fileThreadPolls = 625;      // 16 ms polls: about 10 s
    uint32_t driverStopPolls = 10000;    // 1 ms polls: about 10 s
    uint32_t renderDrainPasses = 600;
    uint32_t teardownPassMs = 16;        // how long each teardown pass stands in for a frame
};
// The limits ShutdownMain uses; SetShutdownLimits replaces them (tests). Main thread.
const ShutdownLimits& GetShutdownLimits();
void SetShutdownLimits(const ShutdownLimits& limits);

// Parts a shutdown left behind, as bits of GetAbandonedShutdownParts.
inline constexpr uint32_t kAbandonedTeardown = 0x1;
inline constexpr uint32_t kAbandonedFileThreads = 0x2;
inline constexpr uint32_t kAbandonedGameDriver = 0x4;
inline constexpr uint32_t kAbandonedRenderDrain = 0x8;
// The parts the last ShutdownMain left behind (0: none). Main thread.
uint32_t GetAbandonedShutdownParts();

// Exit code of a process ended because a thread would not stop.
inline constexpr int kAbandonedShutdownExitCode = 1;
// Called with kAbandonedShutdownExitCode when a thread will not stop; the default ends the process at once
// (no finish pass, no static destructors). When a handler returns, ShutdownMain returns at once and leaves
// the rest of the sequence undone (tests). Null restores the default. Main thread.
using ShutdownAbandonHandler = void (*)(int exitCode);
void SetShutdownAbandonHandler(ShutdownAbandonHandler handler);

namespace main::other {

// "MainOtherListenerQuit", on "match_begin": runs the quit steps on each frame tick until they finish,
// then the flow releases and the game module's quit hook, and sets done. Heap 10.
class ListenerQuit : public norva::game::Listener {
public:
    ListenerQuit();
    // Handles the frame tick only; returns 0. Game driver thread.
    uint32_t OnEvent(norva::game::GameContext& context, const norva::game::MessageRecord& record) override;
    // Set (release) by the game driver thread after all of its teardown work; read (acquire) by the main thread.
    bool IsDone() const { return done_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> done_{false};  // atomic: release store on the driver thread, acquire load on the main thread
};

}  // namespace main::other

// --- inspection and test seams ---

// What the shutdown has just done, in the order it does it.
enum class ShutdownStep : uint8_t {
    kShuttingDownFlagSet,
    // One teardown pass: the cancel only from pass kFileCancelPass on, then the six frame steps.
    kQueuedFilesCancelled,
    kNetworkUpdated,
    kFileBookkeeping,  // also after each poll of the file threads' stop
    kDriverRequestsApplied,  // also in the game driver's stop loop
    kMovieUpdated,           // also in the game driver's stop loop
    kSoundUpdated,
    kFramePaced,             // also in the game driver's stop loop
    // The file threads' stop: the stop flag set and the requests cancelled, polls, then both threads idle.
    kFileStopRequested,
    kFileThreadsStopped,
    // The game driver's stop: the request, the loop until it reports stopped, then the releases.
    kDriverStopRequested,
    kGameDriverReleased,
    kLoadListsReleased,  // only when the load-list set exists
    kGameRuntimeReleased,
    kDispatcherStopped,
    kRenderDrained,
};
// Called on the main thread after each step (pass: the teardown pass, 0 outside the teardown loop); null: none.
// Tests.
using ShutdownTrace = void (*)(ShutdownStep step, uint32_t pass);
void SetShutdownTrace(ShutdownTrace trace);

namespace impl {
// The render system as the drain drives it.
struct RenderDrainOps {
    bool (*hasPendingWork)();
    int32_t (*beginFrame)();
    void (*update)(float seconds);
    void (*endFrame)();
};
// While work is pending and fewer than maxPasses passes have run: begin-frame, the update with 1/60 s when
// begin-frame returned exactly 0, then end-frame in every pass. False when work was still pending at the bound.
bool DrainRenderWith(const RenderDrainOps& ops, uint32_t maxPasses);
}  // namespace impl

// The quit step counter (0-12) and the teardown step counter (0-2).
int32_t GetQuitStepCounter();
int32_t GetOtherTeardownCounter();
// Puts both counters back to 0 (the shutdown does this itself when it starts).
void ResetTeardownState();
