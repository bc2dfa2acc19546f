// The start-up flow's init listener and main job (the "other" row), with what tests substitute for the services they poll.
#pragma once

#include <atomic>
#include <cstdint>

#include "norva/game/Listener.h"
#include "norva/game/Message.h"

namespace main::other {

// Init listener states.
inline constexpr int32_t kInitStartFlow = 1;
inline constexpr int32_t kInitWaitMenuReady = 2;
inline constexpr int32_t kInitWaitDesign = 8;
inline constexpr int32_t kInitWaitPackages = 9;
inline constexpr int32_t kInitWaitDatabase = 10;
inline constexpr int32_t kInitDone = 11;

// Pads the main job sets up, and the two timing values each receives when it appears.
inline constexpr uint32_t kStartupPadCount = 4;
inline constexpr float kPadTimingFirst = 1.0f / 3.0f;
inline constexpr float kPadTimingSecond = 1.0f / 15.0f;

// What the init listener polls and runs once the flow is started; the defaults are the menu system's and
// the work database's own. Game driver thread.
struct StartupServices {
    void (*startFlow)(norva::game::GameContext& context);
    bool (*menuFirstReady)();
    bool (*emptyDesignLoaded)();
    void (*postDesign)();
    bool (*commonPackagesLoaded)();
    void (*packagesLoaded)();
    bool (*databaseLoaded)();
};
// The services of the program.
const StartupServices& DefaultStartupServices();

// "MainOtherListenerInit" (heap 10) on "match_begin": brings the game flow up over the frames that follow
// (states 1, 2, 8, 9, 10, 11) and sets done once the work database has loaded.
class ListenerInit : public norva::game::Listener {
public:
    explicit ListenerInit(const StartupServices& services = DefaultStartupServices());
    // Steps on the frame tick (code 2) only, and only while quit is clear; returns 0. Game driver thread.
    uint32_t OnEvent(norva::game::GameContext& context, const norva::game::MessageRecord& record) override;

    int32_t GetState() const { return state_.load(std::memory_order_relaxed); }
    // Set (release) by the driver thread after all the start-up work; read (acquire) by the main thread.
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // Set by the main thread at shutdown; read before each step.
    void RequestQuit() { quit_.store(true, std::memory_order_release); }
    bool IsQuitRequested() const { return quit_.load(std::memory_order_acquire); }

private:
    const StartupServices& services_;
    std::atomic<int32_t> state_{kInitStartFlow};  // written by the driver thread; relaxed reads for inspection
    std::atomic<bool> quit_{false};               // atomic: release by the main thread, acquire by the listener
    std::atomic<bool> done_{false};               // atomic: release by the listener, acquire by the main thread
};

// A pad as the main job sees it.
struct PadView {
    bool exists = false;
    bool present = false;
};
// Where the main job reads pads and hands out timing values; the default reaches the game's input manager.
struct PadAccess {
    PadView (*query)(uint32_t pad);
    void (*setTiming)(uint32_t pad, float first, float second);
};
const PadAccess& DefaultPadAccess();

// "MainOtherListenerMain" (heap 10) on "LAST": once per frame gives a newly present pad its timing values.
class ListenerMain : public norva::game::Job {
public:
    explicit ListenerMain(const PadAccess& pads = DefaultPadAccess());
    void Execute(norva::game::GameContext& context) override;
    // The job body: for pads 0-3, a present pad whose bit is clear gets its bit and the timing values; a
    // missing or absent pad loses its bit. Game driver thread.
    void Run();
    uint32_t GetPadSetupMask() const { return padSetupMask_; }

private:
    const PadAccess& pads_;
    uint32_t padSetupMask_ = 0;  // game driver thread only
};

}  // namespace main::other

// --- inspection and test seams ---

// The "other" row's second-stage counter (0-2) and its init listener (null outside the start-up). Main thread.
int32_t GetOtherStage2Counter();
main::other::ListenerInit* GetStartupInitListener();
// Makes the next OtherModuleStage2 step 0 create its init listener over services (null: the program's).
// The table must outlive the listener. Tests.
void SetStartupServicesOverride(const main::other::StartupServices* services);
// Puts the counter back to 0 and forgets the listener and the job (not released: the dispatcher owns them).
void ResetOtherModuleState();
