// The whole shell in one process: boot, frames with the game thread ticking and its batches played back,
// the ways the loop ends, shutdown and the finish pass with everything released.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "main/Entry.h"
#include "main/MainLoop.h"
#include "main/Modules.h"
#include "main/Shutdown.h"
#include "norva/core/Dispatcher.h"
#include "norva/heap/Heap.h"
#include "norva/thread/Thread.h"
#include "physics/kit/Kit.h"
#include "platform/file/File.h"
#include "platform/window/Window.h"
#include "render/client/RenderClient.h"
#include "render/system/RenderSystem.h"
#include "sound/movie/MovieModule.h"
#include "sound/system/SoundSystem.h"
#include "sys/environment/GameEnvironment.h"
#include "sys/services/DataFileService.h"
#include "sys/services/MovieManager.h"
#include "sys/task/TaskManager.h"

namespace {

constexpr uint32_t kProbeRecordType = 250;
constexpr uint32_t kProbeRecordBytes = 16;
constexpr auto kDeadline = std::chrono::seconds(20);

std::atomic<int> gPlayedBack{0};     // main thread writes, test reads: atomic for the sanitizer's sake
std::atomic<int> gUnitUpdates{0};    // written on the game driver thread
std::atomic<bool> gUnitDestroyed{false};

// Counts the probe records the main thread plays back.
class ProbeHandler : public norva::core::CmdHandler {
public:
    using CmdHandler::Execute;
    int32_t Execute(void*) override {
        gPlayedBack.fetch_add(1);
        return 0;
    }
};

// Writes one probe record into each tick's command batch.
class ProbeWriter : public norva::game::Job {
public:
    ProbeWriter() { SetName("ProbeWriter"); }
    void Execute(norva::game::GameContext& context) override {
        if (context.clock != nullptr && *context.clock != nullptr) {
            (*context.clock)->AllocateCommand(kProbeRecordType, 0, kProbeRecordBytes);
        }
    }
};

// A task unit that counts its frame updates.
class ProbeUnit : public sys::TaskUnit {
public:
    ProbeUnit() : sys::TaskUnit("ProbeUnit") {}
    ~ProbeUnit() override { gUnitDestroyed.store(true); }
    void Update() override { gUnitUpdates.fetch_add(1); }
};

// Runs frames until done() or the deadline; false when the loop ended or time ran out.
bool RunFramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!RunFrame()) return false;
    }
    return true;
}

class Boot : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's data as the build writes it beside the program (the render row waits for its shader pack).
        pf::SetFolder(pf::Folder::kAssetRoot, QUORVEX_TEST_DATA_DIR);
        gPlayedBack = 0;
        gUnitUpdates = 0;
        gUnitDestroyed = false;
        // The global operator new holds its own use of the heaps until exit; take it before counting.
        delete new int(0);
        heapUsesBeforeBoot_ = norva::heap::GetHeapUseCount();
        BootMain(1, argv_);
    }

    void TearDown() override { pf::SetFolder(pf::Folder::kAssetRoot, ""); }

    // Shutdown and finish, then everything the boot made must be gone.
    void ShutDownAndCheckReleased() {
        ShutdownMain();
        FinalizeModules();
        EXPECT_EQ(norva::game::GetGame(), nullptr);
        EXPECT_EQ(GetGameDriver(), nullptr);
        EXPECT_EQ(GetAsyncDispatcher(), nullptr);
        EXPECT_EQ(sys::GetGameEnvironment(), nullptr);
        EXPECT_EQ(sys::TaskManager::GetInstance(), nullptr);
        EXPECT_EQ(sys::MovieManager::GetInstance(), nullptr);
        EXPECT_EQ(sys::GetDataFileService(), nullptr);
        EXPECT_EQ(norva::movie::GetCurrentModule(), nullptr);
        EXPECT_FALSE(sound::sys::Interface::IsStarted());
        EXPECT_FALSE(norva::rs::IsReady());
        EXPECT_FALSE(norva::havok::IsInitialized());
        EXPECT_EQ(norva::havok::GetRegisteredThreadCount(), 0u);
        EXPECT_EQ(norva::havok::GetBytesInUse(), 0);
        EXPECT_EQ(GetMainWindow(), nullptr);
        EXPECT_EQ(pf::GetGameWindow(), nullptr);
        EXPECT_EQ(norva::thread::GetLiveThreadCount(), 0);
        EXPECT_EQ(norva::heap::GetHeapUseCount(), heapUsesBeforeBoot_);
    }

    int32_t heapUsesBeforeBoot_ = 0;
    char program_[16] = "quorvex";
    char* argv_[2] = {program_, nullptr};
};

TEST_F(Boot, GameTicksArePlayedBackAndTheTaskTreeUpdatedUntilTheQuitMessage) {
    ASSERT_NE(GetGameDispatcher(), nullptr);
    ASSERT_NE(GetGameDriver(), nullptr);
    ASSERT_NE(GetMainWindow(), nullptr);
    int32_t width = 0;
    int32_t height = 0;
    pf::GetClientSize(GetMainWindow(), &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    norva::core::Dispatcher* playback = GetAsyncDispatcher();
    ASSERT_NE(playback, nullptr);
    playback->SetPlainHandler(kProbeRecordType, new ProbeHandler);
    playback->Release();
    GetGameDispatcher()->AddTask(new (kShellHeap) ProbeWriter, "START");

    sys::TaskManager* manager = sys::TaskManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    sys::TaskUnit* root = new (kShellHeap) sys::TaskUnit("ProbeRoot");
    root->AddChild(new (kShellHeap) ProbeUnit);
    manager->SetRootUnit(sys::kRootOther, root);

    const uint64_t framesBegunAtBoot = norva::rc::GetFramesBegun();
    ASSERT_TRUE(RunFramesUntil([] {
        return gPlayedBack.load() >= 10 && gUnitUpdates.load() >= 10 && AreFlowListenersAttached();
    }));
    EXPECT_EQ(GetPendingStage2Index(), kModuleCount);
    EXPECT_GT(norva::rc::GetFramesBegun(), framesBegunAtBoot);  // the job-system markers run each game frame
    EXPECT_GT(norva::rs::GetPresentedFrameCount(), 0u);
    EXPECT_NE(sys::MovieManager::GetInstance(), nullptr);
    // The game driver thread (and any worker of the game runtime) is bound to the physics kit while it runs.
    EXPECT_GT(norva::havok::GetRegisteredThreadCount(), 0u);

    manager->SetRootUnit(sys::kRootOther, nullptr);
    ASSERT_TRUE(RunFramesUntil([] { return gUnitDestroyed.load(); }));

    const uint64_t presentedBeforeQuit = norva::rs::GetPresentedFrameCount();
    pf::PostQuitMessage(0);
    EXPECT_FALSE(RunFrame());  // the quit message ends the loop in the same pass, after its render step
    EXPECT_EQ(norva::rs::GetPresentedFrameCount(), presentedBeforeQuit + 1);
    ShutDownAndCheckReleased();
}

TEST_F(Boot, ClosingTheWindowEndsTheLoop) {
    ASSERT_TRUE(RunFramesUntil([] { return AreFlowListenersAttached(); }));
    pf::SimulateDesktopEvent(pf::MessageKind::kClose);
    EXPECT_FALSE(RunFrame());
    EXPECT_EQ(GetMainWindow(), nullptr);
    ShutDownAndCheckReleased();
}

TEST_F(Boot, TheVideoLayersQuitEventEndsTheLoop) {
    ASSERT_TRUE(RunFrame());
    pf::SimulateDesktopEvent(pf::MessageKind::kQuit);
    EXPECT_FALSE(RunFrame());
    ShutDownAndCheckReleased();
}

TEST_F(Boot, TheStatusObjectsQuitRequestEndsTheLoopBeforeTheSecondStagesAreDone) {
    sys::GetGameEnvironment()->quitRequested.store(true);
    EXPECT_FALSE(RunFrame());
    EXPECT_LT(GetPendingStage2Index(), kModuleCount);
    ShutDownAndCheckReleased();
}

}  // namespace
