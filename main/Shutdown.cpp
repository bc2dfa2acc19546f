// The shutdown sequence.
#include "main/Shutdown.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "gamedb/work/WorkDatabase.h"
#include "main/MainLoop.h"
#include "main/Modules.h"
#include "main/OtherModule.h"
#include "match/visual/Visual.h"
#include "norva/game/Game.h"
#include "online/mode/OnlineMode.h"
#include "online/system/OnlineSystem.h"
#include "process/manager/ProcessManager.h"
#include "platform/thread/Thread.h"
#include "render/system/RenderSystem.h"
#include "sys/environment/GameEnvironment.h"
#include "sys/save/SaveSystem.h"
#include "sys/services/DataFileService.h"
#include "sys/task/ResetListener.h"
#include "sys/task/TaskManager.h"
#include "ui/flow/Flow.h"
#include "ui/menu/MenuSystem.h"

namespace {

// Quit steps.
constexpr int32_t kQuitPostResets = 0;
constexpr int32_t kQuitPostBroadcast = 1;
constexpr int32_t kQuitReleaseMenusAndRoots = 10;
constexpr int32_t kQuitClearTrash = 11;
constexpr int32_t kQuitWaitDeathList = 12;

// Teardown steps of the "other" module.
constexpr int32_t kTeardownStart = 0;
constexpr int32_t kTeardownWaitDone = 1;

constexpr float kDrainStepSeconds = 1.0f / 60.0f;
constexpr uint32_t kFileDrainPollMs = 16;
// How long the driver-stop loop waits between passes.
constexpr uint32_t kDriverStopPollMs = 1;

// The flow creators' kinds, removed in this order.
constexpr const char* kFlowNodeKinds[] = {"command", "menu", "process", "disconnect"};

std::atomic<int32_t> gQuitStep{0};  // atomic: only the game driver thread steps it; tests read it
int32_t gTeardownStep = 0;          // main thread only
// The quit listener while it is registered (the dispatcher owns it); main thread only.
main::other::ListenerQuit* gQuitListener = nullptr;
// Set (release) by the quit listener once it has run the flow releases and the quit hook; read (acquire) by
// the main thread after the driver stopped, so that an abandoned teardown never runs them a second time.
std::atomic<bool> gQuitReleasesRan{false};
ShutdownTrace gTrace = nullptr;  // main thread only

ShutdownLimits gLimits;               // main thread only
uint32_t gAbandoned = 0;             // main thread only
ShutdownAbandonHandler gAbandonHandler = nullptr;  // main thread only; null: end the process

void EndProcessNow(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// Reports a part left behind; for a thread that would not stop, hands over to the abandon handler.
void Abandon(uint32_t part, const char* what, bool threadStillRunning) {
    gAbandoned |= part;
    std::fprintf(stderr, "shutdown: %s; %s\n", what,
                 threadStillRunning ? "ending the process now" : "going on without it");
    if (threadStillRunning) (gAbandonHandler != nullptr ? gAbandonHandler : EndProcessNow)(kAbandonedShutdownExitCode);
}

void Trace(ShutdownStep step, uint32_t pass = 0) {
    if (gTrace != nullptr) gTrace(step, pass);
}

bool TrashHasChildren(sys::TaskManager* manager) {
    manager->Lock();
    const sys::TaskUnit* trash = manager->GetRootUnit(sys::kRootOtherTrash);
    const bool hasChildren = trash != nullptr && trash->GetFirstChild() != nullptr;
    manager->Unlock();
    return hasChildren;
}

// What keeps the quit steps from finishing, for the report of an abandoned teardown.
void DescribeTeardownHold(char* out, size_t size) {
    const int step = static_cast<int>(GetQuitStepCounter());
    sys::TaskManager* manager = sys::TaskManager::GetInstance();
    if (gQuitListener == nullptr || manager == nullptr || step < kQuitClearTrash) {
        std::snprintf(out, size, "quit step %d", step);
        return;
    }
    manager->Lock();
    const bool dying = manager->IsDeathListNonEmpty();
    const sys::TaskUnit* trash = manager->GetRootUnit(sys::kRootOtherTrash);
    const sys::TaskUnit* child = trash != nullptr ? trash->GetFirstChild() : nullptr;
    const std::string childName = child != nullptr ? child->GetName() : std::string();
    manager->Unlock();
    if (child != nullptr) {
        std::snprintf(out, size, "quit step %d: \"%s\" still holds \"%s\"%s", step,
                      sys::kRootUnitNames[sys::kRootOtherTrash], childName.c_str(),
                      dying ? " and units wait on the death list" : "");
    } else {
        std::snprintf(out, size, "quit step %d%s", step, dying ? ": units wait on the death list" : "");
    }
}

void RunTeardownPass(uint32_t pass) {
    sys::DataFileService* files = sys::GetDataFileService();
    if (pass >= kFileCancelPass && files != nullptr) {
        files->Drain(false);
        Trace(ShutdownStep::kQueuedFilesCancelled, pass);
    }
    PostNetworkUpdate();
    Trace(ShutdownStep::kNetworkUpdated, pass);
    if (files != nullptr) files->Update();
    Trace(ShutdownStep::kFileBookkeeping, pass);
    ApplyDriverRequests();
    Trace(ShutdownStep::kDriverRequestsApplied, pass);
    MovieFrame();
    Trace(ShutdownStep::kMovieUpdated, pass);
    SoundFrame();
    Trace(ShutdownStep::kSoundUpdated, pass);
    PaceFrame();
    Trace(ShutdownStep::kFramePaced, pass);
}

// Sets the stop flag (new requests end at once), cancels what is queued and the read in progress, then
// waits in bounded 16 ms steps, with the file bookkeeping after each, while a read is still returning.
bool StopFileThreads() {
    sys::DataFileService* files = sys::GetDataFileService();
    if (files == nullptr) return true;
    files->RequestStop();
    Trace(ShutdownStep::kFileStopRequested);
    for (uint32_t poll = 0; files->IsBusy(); ++poll) {
        if (poll >= gLimits.fileThreadPolls) {
            char what[96];
            std::snprintf(what, sizeof(what), "a file thread did not finish its read within %u ms",
                          static_cast<unsigned>(gLimits.fileThreadPolls * kFileDrainPollMs));
            Abandon(kAbandonedFileThreads, what, true);
            return false;
        }
        pf::Sleep(kFileDrainPollMs);
        files->Update();
        Trace(ShutdownStep::kFileBookkeeping);
    }
    Trace(ShutdownStep::kFileThreadsStopped);
    return true;
}

// StopGameDriver with the bound: false (and the driver and runtime left alone) when the driver never stopped.
bool StopGameDriverBounded() {
    if (norva::core::GameDriver* driver = GetGameDriver()) {
        driver->RequestStop();
        Trace(ShutdownStep::kDriverStopRequested);
        for (uint32_t poll = 0; !driver->IsStopped(); ++poll) {
            if (poll >= gLimits.driverStopPolls) {
                Abandon(kAbandonedGameDriver, "the game driver did not stop", true);
                return false;
            }
            ApplyDriverRequests();
            Trace(ShutdownStep::kDriverRequestsApplied);
            MovieFrame();
            Trace(ShutdownStep::kMovieUpdated);
            PaceFrame();
            Trace(ShutdownStep::kFramePaced);
            pf::Sleep(kDriverStopPollMs);
        }
    }
    ReleaseGameDriver();
    Trace(ShutdownStep::kGameDriverReleased);
    if (draw::load::GetLoadListSet() != nullptr) {
        draw::load::GetLoadListSet()->ReleaseEntry(draw::load::kAnimationList, 0, false, false);
        draw::load::LoadListSet::Destroy();
        Trace(ShutdownStep::kLoadListsReleased);
    }
    norva::game::DestroyGameRuntime();
    norva::game::GameLayerEnd();
    Trace(ShutdownStep::kGameRuntimeReleased);
    return true;
}

void StopAsyncDispatcher() {
    norva::core::Dispatcher* dispatcher = GetAsyncDispatcher();
    if (dispatcher == nullptr) return;
    dispatcher->RequestStop();
    dispatcher->StopAndDrain();
    dispatcher->Release();
    Trace(ShutdownStep::kDispatcherStopped);
}

constexpr impl::RenderDrainOps kRenderSystemOps = {
    norva::rs::HasPendingWork,
    norva::rs::BeginFrame,
    norva::rs::Update,
    norva::rs::EndFrame,
};

void DrainRenderSystem() {
    if (!impl::DrainRenderWith(kRenderSystemOps, gLimits.renderDrainPasses)) {
        char what[96];
        std::snprintf(what, sizeof(what), "the render system still had work pending after %u passes",
                      static_cast<unsigned>(gLimits.renderDrainPasses));
        Abandon(kAbandonedRenderDrain, what, false);
    }
    Trace(ShutdownStep::kRenderDrained);
}

}  // namespace

namespace main::other {

ListenerQuit::ListenerQuit() { SetName("MainOtherListenerQuit"); }

uint32_t ListenerQuit::OnEvent(norva::game::GameContext& context, const norva::game::MessageRecord& record) {
    if (record.id != norva::game::kMessageTick || done_.load(std::memory_order_relaxed)) return 0;
    if (QuitStep(context)) {
        ReleaseFlowCreators();
        GameModuleQuitHook();
        gQuitReleasesRan.store(true, std::memory_order_release);
        done_.store(true, std::memory_order_release);
    }
    return 0;
}

}  // namespace main::other

bool QuitStep(norva::game::GameContext& context) {
    if (!IsFlowRegistered()) return true;
    sys::TaskManager* manager = sys::TaskManager::GetInstance();
    const int32_t step = gQuitStep.load(std::memory_order_relaxed);
    switch (step) {
        case kQuitPostResets:
            norva::game::PostMessage(context.output, sys::kResetStopOnline, 0, 0, nullptr, 0);
            norva::game::PostMessage(context.output, sys::kFlowReset, 0, 0, nullptr, 0);
            break;
        case kQuitPostBroadcast:
            norva::game::PostMessage(context.output, sys::kResetBroadcast, sys::kResetBroadcastValue,
                                     sys::kResetBroadcastMask, nullptr, 0);
            break;
        case kQuitReleaseMenusAndRoots:
            menusystem::ReleaseScreenState();
            command::ReleaseCommandObjectState();
            if (onlinesystem::Manager* online = onlinesystem::Manager::GetInstance()) online->Stop();
            if (manager != nullptr) {
                for (int root : {sys::kRootOnline, sys::kRootFlow, sys::kRootOther}) manager->SetRootUnit(root, nullptr);
            }
            break;
        case kQuitClearTrash:
            if (manager != nullptr) {
                if (manager->IsDeathListNonEmpty() || TrashHasChildren(manager)) return false;
                manager->SetRootUnit(sys::kRootOtherTrash, nullptr);
            }
            break;
        case kQuitWaitDeathList:
            return manager == nullptr || !manager->IsDeathListNonEmpty();
        default:
            break;  // the quiet frames 2-9
    }
    gQuitStep.store(step + 1, std::memory_order_relaxed);
    return false;
}

void ReleaseFlowCreators() {
    if (!IsFlowRegistered()) return;
    draw::ReleaseSharedRig();
    menusystem::ReleaseMenuPackagesStep("");
    menusystem::ReleaseCommonPackages("");
    tmpdb::DestroyWorkDatabase();
    onlinemode::Parameter::Delete();
    onlinesystem::DestroySystemParameter();
    if (process::ProcessManager* processes = process::ProcessManager::GetInstance()) processes->Stop();
    if (sys::SaveSystemManager* saves = sys::SaveSystemManager::GetInstance()) saves->Stop();
    onlinesystem::DestroyVoiceChat();
    onlinesystem::DestroyNatManager();
    menusystem::ShutdownMenuSystem();
    for (const char* kind : kFlowNodeKinds) flow::RemoveNodeCreator(kind);
}

bool OtherTeardownStep() {
    norva::game::Dispatcher* dispatcher = GetGameDispatcher();
    switch (gTeardownStep) {
        case kTeardownStart: {
            StopStartupInitListener();
            if (norva::game::Job* job = TakeStartupMainJob(); job != nullptr && dispatcher != nullptr) {
                dispatcher->RemoveTask(job, "LAST");
            }
            if (dispatcher == nullptr) return true;  // no game frames will run the quit steps
            try {
                gQuitListener = new (kShellHeap) main::other::ListenerQuit();
            } catch (const std::bad_alloc&) {
                return true;
            }
            dispatcher->AddListener(gQuitListener, "match_begin", kSystemListenerMask);
            gTeardownStep = kTeardownWaitDone;
            return false;
        }
        case kTeardownWaitDone:
            if (gQuitListener == nullptr || gQuitListener->IsDone()) gTeardownStep = kTeardownWaitDone + 1;
            return false;
        default:
            if (gQuitListener != nullptr && dispatcher != nullptr) {
                dispatcher->RemoveListener(gQuitListener, kSystemListenerMask);
            }
            gQuitListener = nullptr;
            return true;
    }
}

void StopGameDriver() { StopGameDriverBounded(); }

void ShutdownMain() {
    ResetTeardownState();
    gAbandoned = 0;
    if (sys::GameEnvironment* environment = sys::GetGameEnvironment()) {
        environment->shuttingDown.store(true, std::memory_order_release);
    }
    Trace(ShutdownStep::kShuttingDownFlagSet);
    bool teardownFinished = false;
    for (uint32_t pass = 0;; ++pass) {
        if (OtherTeardownStep()) {
            teardownFinished = true;
            break;
        }
        if (pass >= gLimits.teardownPasses) {
            char hold[160];
            DescribeTeardownHold(hold, sizeof(hold));
            char what[224];
            std::snprintf(what, sizeof(what), "the task tree did not finish its teardown in %u passes (%s)",
                          static_cast<unsigned>(gLimits.teardownPasses), hold);
            Abandon(kAbandonedTeardown, what, false);
            break;
        }
        RunTeardownPass(pass);
        // No render step paces these passes; each stands in for one frame so that the game thread can
        // tick between them and the pass count keeps its meaning in time.
        pf::Sleep(gLimits.teardownPassMs);
    }
    if (!StopFileThreads()) return;
    if (!StopGameDriverBounded()) return;
    if (!teardownFinished && !gQuitReleasesRan.load(std::memory_order_acquire)) {
        // The game thread is gone and its quit listener never got as far as the releases: they run here.
        ReleaseFlowCreators();
        GameModuleQuitHook();
    }
    StopAsyncDispatcher();
    DrainRenderSystem();
    // The start-up's state is spent; a later boot in this process starts it from scratch.
    ResetOtherModuleState();
    SetFlowRegistered(false);
}

const ShutdownLimits& GetShutdownLimits() { return gLimits; }

void SetShutdownLimits(const ShutdownLimits& limits) { gLimits = limits; }

uint32_t GetAbandonedShutdownParts() { return gAbandoned; }

void SetShutdownAbandonHandler(ShutdownAbandonHandler handler) { gAbandonHandler = handler; }

void SetShutdownTrace(ShutdownTrace trace) { gTrace = trace; }

namespace impl {

bool DrainRenderWith(const RenderDrainOps& ops, uint32_t maxPasses) {
    for (uint32_t pass = 0; ops.hasPendingWork(); ++pass) {
        if (pass >= maxPasses) return false;
        if (ops.beginFrame() == 0) ops.update(kDrainStepSeconds);
        ops.endFrame();
    }
    return true;
}

}  // namespace impl

int32_t GetQuitStepCounter() { return gQuitStep.load(std::memory_order_relaxed); }

int32_t GetOtherTeardownCounter() { return gTeardownStep; }

void ResetTeardownState() {
    gQuitStep.store(0, std::memory_order_relaxed);
    gTeardownStep = kTeardownStart;
    gQuitListener = nullptr;
    gQuitReleasesRan.store(false, std::memory_order_relaxed);
}
