// The start-up and the shutdown across the main and game driver threads: the flow comes up before the "other"
// row completes, the teardown takes it down again, and a teardown that never finishes is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "gamedb/work/WorkDatabase.h"
#include "main/Entry.h"
#include "main/MainLoop.h"
#include "main/Modules.h"
#include "main/OtherModule.h"
#include "main/Shutdown.h"
#include "norva/heap/Heap.h"
#include "online/mode/OnlineMode.h"
#include "online/system/OnlineSystem.h"
#include "platform/file/File.h"
#include "sys/task/TaskManager.h"
#include "sys/task/TaskUnit.h"
#include "ui/flow/Flow.h"
#include "ui/menu/MenuSystem.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

bool RunFramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!RunFrame()) return false;
    }
    return true;
}

// A job on "LAST" that, once armed and the quit teardown is over, holds the game driver's thread until released:
// a driver that does not stop when asked.
struct DriverHold {
    std::mutex lock;
    std::condition_variable released;
    bool armed = false;     // guarded by lock
    bool holding = false;   // guarded by lock
    bool release = false;   // guarded by lock
};
DriverHold* gHold = nullptr;

class HoldingJob : public norva::game::Job {
public:
    HoldingJob() { SetName("HoldingJob"); }
    void Execute(norva::game::GameContext&) override {
        // The quit listener (on "match_begin", earlier in the same frame) has finished once the quit steps
        // are over and the flow's releases have dropped the work database.
        if (GetQuitStepCounter() < 12 || tmpdb::GetWorkDatabase() != nullptr) return;
        std::unique_lock<std::mutex> guard(gHold->lock);
        if (!gHold->armed) return;
        gHold->holding = true;
        gHold->released.wait(guard, [] { return gHold->release; });
        gHold->armed = false;
    }
};

int gAbandonCode = 0;

class StartupAndShutdown : public ::testing::Test {
protected:
    void SetUp() override {
        // The data folder the build writes beside the program (every row reads its files from there).
        pf::SetFolder(pf::Folder::kAssetRoot, QUORVEX_TEST_DATA_DIR);
        delete new int(0);  // the global operator new's own use of the heaps, taken before counting
        heapUsesBeforeBoot_ = norva::heap::GetHeapUseCount();
        BootMain(1, argv_);
    }
    void TearDown() override {
        pf::SetFolder(pf::Folder::kAssetRoot, "");
        SetShutdownLimits(ShutdownLimits{});
        EXPECT_EQ(norva::heap::GetHeapUseCount(), heapUsesBeforeBoot_);
    }

    // The "other" row completes only once the init listener has brought the flow up.
    void RunUntilStarted() {
        const bool started = RunFramesUntil([] { return GetPendingStage2Index() == kModuleCount; });
        ASSERT_TRUE(started) << "row " << GetPendingStage2Index() << " counter " << GetOtherStage2Counter() << " state "
                             << (GetStartupInitListener() ? GetStartupInitListener()->GetState() : -1);
        EXPECT_EQ(GetStartupInitListener(), nullptr);  // removed by the row's last step
        EXPECT_TRUE(IsFlowRegistered());
        ASSERT_NE(tmpdb::GetWorkDatabase(), nullptr);
        EXPECT_TRUE(tmpdb::GetWorkDatabase()->IsLoaded());
        EXPECT_TRUE(menusystem::HasRunPackagesLoadedStep());
        sys::TaskManager* manager = sys::TaskManager::GetInstance();
        ASSERT_NE(manager, nullptr);
        manager->Lock();
        for (int root = 0; root < sys::kRootUnitCount; ++root) {
            sys::TaskUnit* unit = manager->GetRootUnit(root);
            EXPECT_TRUE(unit != nullptr && unit->GetName() == sys::kRootUnitNames[root]) << root;
        }
        manager->Unlock();
    }

    void ExpectFlowReleased() {
        EXPECT_EQ(tmpdb::GetWorkDatabase(), nullptr);
        EXPECT_EQ(flow::GetNodeCreatorCount(), 0u);
        EXPECT_EQ(draw::GetSharedRig(), nullptr);
        EXPECT_FALSE(menusystem::IsMenuSystemStarted());
        EXPECT_EQ(onlinemode::Parameter::GetInstance(), nullptr);
        EXPECT_FALSE(onlinesystem::HasVoiceChat());
        EXPECT_FALSE(onlinesystem::HasNatManager());
        EXPECT_EQ(onlinesystem::Manager::GetInstance(), nullptr);
        EXPECT_EQ(onlinemode::InterruptionManager::GetInstance(), nullptr);
        EXPECT_EQ(onlinemode::AvatarDownloader::GetInstance(), nullptr);
    }

    int32_t heapUsesBeforeBoot_ = 0;
    char program_[16] = "quorvex";
    char* argv_[2] = {program_, nullptr};
};

TEST_F(StartupAndShutdown, TheFlowComesUpBeforeTheRowCompletesAndTheTeardownTakesItDown) {
    RunUntilStarted();
    ShutdownMain();
    EXPECT_EQ(GetAbandonedShutdownParts(), 0u);
    EXPECT_EQ(GetQuitStepCounter(), 12);
    EXPECT_EQ(GetGameDriver(), nullptr);
    ExpectFlowReleased();
    FinalizeModules();
    EXPECT_EQ(sys::TaskManager::GetInstance(), nullptr);
}

TEST_F(StartupAndShutdown, ATeardownThatNeverEndsIsReportedAndTheShutdownStillCompletes) {
    RunUntilStarted();
    // A live child under the trash root keeps the quit steps in step 11 for ever.
    sys::TaskManager* manager = sys::TaskManager::GetInstance();
    manager->Lock();
    sys::TaskUnit* trash = manager->GetRootUnit(sys::kRootOtherTrash);
    ASSERT_NE(trash, nullptr);
    sys::TaskUnit* child = new (kShellHeap) sys::TaskUnit("NeverLeaves");
    trash->AddChild(child);
    manager->Unlock();

    ShutdownLimits limits;
    limits.teardownPasses = 40;
    SetShutdownLimits(limits);
    ::testing::internal::CaptureStderr();
    ShutdownMain();
    const std::string report = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(GetAbandonedShutdownParts(), kAbandonedTeardown);
    EXPECT_NE(report.find("the task tree did not finish its teardown (quit step 11)"), std::string::npos) << report;
    EXPECT_EQ(GetGameDriver(), nullptr);  // the rest of the sequence still ran
    ExpectFlowReleased();                 // released on the main thread once the game thread was gone
    FinalizeModules();
    EXPECT_EQ(sys::TaskManager::GetInstance(), nullptr);
    // The task manager is gone; the two units it could never free are the test's to free.
    delete child;
    delete trash;
}

TEST_F(StartupAndShutdown, AGameDriverThatWillNotStopIsReportedAndHandedToTheAbandonHandler) {
    RunUntilStarted();
    DriverHold hold;
    hold.armed = true;
    gHold = &hold;
    GetGameDispatcher()->AddTask(new (kShellHeap) HoldingJob, "LAST");
    gAbandonCode = 0;
    SetShutdownAbandonHandler([](int exitCode) { gAbandonCode = exitCode; });
    ShutdownLimits limits;
    limits.driverStopPolls = 50;
    SetShutdownLimits(limits);

    ::testing::internal::CaptureStderr();
    ShutdownMain();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetAbandonedShutdownParts(), kAbandonedGameDriver);
    EXPECT_EQ(gAbandonCode, kAbandonedShutdownExitCode);
    EXPECT_NE(report.find("the game driver did not stop"), std::string::npos) << report;
    EXPECT_NE(GetGameDriver(), nullptr);  // left alone: its thread still runs
    ExpectFlowReleased();                 // the teardown itself had finished

    // Let the thread go; the driver then stops and the rest of the program is taken down as usual.
    {
        std::lock_guard<std::mutex> guard(hold.lock);
        EXPECT_TRUE(hold.holding);
        hold.release = true;
    }
    hold.released.notify_all();
    StopGameDriver();
    EXPECT_EQ(GetGameDriver(), nullptr);
    SetShutdownAbandonHandler(nullptr);
    ResetOtherModuleState();
    SetFlowRegistered(false);
    FinalizeModules();
    gHold = nullptr;
}

}  // namespace
