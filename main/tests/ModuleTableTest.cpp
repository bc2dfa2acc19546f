// The module table: its rows, the second-stage walk, the finish pass, boot's command line and listeners.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "main/Entry.h"
#include "main/Modules.h"
#include "main/tests/ShellTestSupport.h"
#include "norva/heap/tests/HeapTestSupport.h"
#include "norva/info/Info.h"
#include "platform/clock/Clock.h"
#include "sound/system/SoundSystem.h"
#include "sys/environment/GameEnvironment.h"
#include "sys/services/DataFileService.h"
#include "sys/services/MovieManager.h"

namespace {

using shelltest::RecordingDispatcher;

// ---- A scripted table: row i's stage2 answers from its script, and every call is logged. ----

std::vector<bool> gAnswers[kModuleCount];  // per row: the answers of successive calls (true once used up)
std::vector<uint32_t> gCalls;              // rows whose stage2 ran, in call order
std::vector<std::string> gFinished;        // rows whose finish ran, in call order
std::vector<int32_t> gArgcAtFinish;        // the named value "argc" as each finish read it

template <uint32_t Row>
bool ScriptedStage() {
    gCalls.push_back(Row);
    std::vector<bool>& answers = gAnswers[Row];
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

template <uint32_t Row>
void RecordFinish() {
    gFinished.push_back(GetModuleTable()[Row].name);
    gArgcAtFinish.push_back(norva::info::GetInt("argc", 0));
}

template <std::size_t... Rows>
ModuleTable MakeTable(std::index_sequence<Rows...>, const std::vector<uint32_t>& nullStages) {
    ModuleTable table = {{ModuleEntry{GetModuleTable()[Rows].name, nullptr, ScriptedStage<Rows>,
                                      GetModuleTable()[Rows].finish != nullptr ? RecordFinish<Rows> : nullptr}...}};
    for (uint32_t row : nullStages) table[row].stage2 = nullptr;
    return table;
}

ModuleTable MakeTable(const std::vector<uint32_t>& nullStages = {}) {
    return MakeTable(std::make_index_sequence<kModuleCount>(), nullStages);
}

class ModuleWalk : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::vector<bool>& answers : gAnswers) answers.clear();
        gCalls.clear();
        gFinished.clear();
        gArgcAtFinish.clear();
        SetGameDispatcherOverride(&dispatcher_);
    }
    void TearDown() override {
        SetActiveModuleTable(nullptr);
        SetGameDispatcherOverride(nullptr);
    }

    shelltest::ScopedHeaps heaps_;
    RecordingDispatcher dispatcher_;
};

TEST(ModuleTableRows, FourteenRowsInStartUpOrder) {
    // Each row's name and three functions; "debug" and the second "other" do nothing at all.
    const ModuleEntry rows[kModuleCount] = {
        {"status", StatusModuleInit, StatusModuleStage2, StatusModuleFinish},
        {"platform", PlatformModuleInit, nullptr, PlatformModuleFinish},
        {"qelsys", EngineSystemModuleInit, nullptr, EngineSystemModuleFinish},
        {"base", BaseModuleInit, BaseModuleStage2, BaseModuleFinish},
        {"havok", PhysicsModuleInit, nullptr, PhysicsModuleFinish},
        {"debug", nullptr, nullptr, nullptr},
        {"dispatcher", DispatcherModuleInit, nullptr, DispatcherModuleFinish},
        {"render", RenderModuleInit, RenderModuleStage2, RenderModuleFinish},
        {"other", nullptr, OtherModuleStage2, nullptr},
        {"sound", nullptr, SoundModuleStage2, SoundModuleFinish},
        {"movie", nullptr, MovieModuleStage2, MovieModuleFinish},
        {"game", GameModuleInit, GameModuleStage2, GameModuleFinish},
        {"hid", StartHidModule, nullptr, HidModuleFinish},
        {"other", nullptr, nullptr, nullptr},
    };
    for (uint32_t i = 0; i < kModuleCount; ++i) {
        const ModuleEntry& entry = GetModuleTable()[i];
        EXPECT_STREQ(entry.name, rows[i].name) << "row " << i;
        EXPECT_EQ(entry.init, rows[i].init) << "row " << i;
        EXPECT_EQ(entry.stage2, rows[i].stage2) << "row " << i;
        EXPECT_EQ(entry.finish, rows[i].finish) << "row " << i;
    }
}

TEST_F(ModuleWalk, ARowThatIsNotReadyHoldsEveryLaterRowUntilItReportsReady) {
    const ModuleTable table = MakeTable();
    SetActiveModuleTable(&table);
    gAnswers[3] = {false, false};  // row 3 needs three calls

    AdvanceStage2Init();
    EXPECT_EQ(gCalls, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(GetPendingStage2Index(), 3u);

    gCalls.clear();
    AdvanceStage2Init();
    EXPECT_EQ(gCalls, std::vector<uint32_t>{3});  // polled again, nothing after it
    EXPECT_FALSE(AreFlowListenersAttached());

    gCalls.clear();
    AdvanceStage2Init();
    EXPECT_EQ(gCalls, (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(GetPendingStage2Index(), kModuleCount);
    EXPECT_TRUE(AreFlowListenersAttached());

    gCalls.clear();
    AdvanceStage2Init();  // complete: nothing more is called
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(ModuleWalk, NullStagesArePassedInTheFrameOfTheRowBefore) {
    const ModuleTable table = MakeTable({5, 6, 7});
    SetActiveModuleTable(&table);
    gAnswers[4] = {false};
    gAnswers[8] = {false};

    AdvanceStage2Init();
    EXPECT_EQ(GetPendingStage2Index(), 4u);
    gCalls.clear();
    AdvanceStage2Init();  // row 4 ready: 5-7 pass without a call, row 8 holds
    EXPECT_EQ(gCalls, (std::vector<uint32_t>{4, 8}));
    EXPECT_EQ(GetPendingStage2Index(), 8u);
}

TEST_F(ModuleWalk, AllReadyAtFirstCallCompletesInOneFrameAndAttachesTheFlowListeners) {
    const ModuleTable table = MakeTable();
    SetActiveModuleTable(&table);

    AdvanceStage2Init();
    EXPECT_EQ(gCalls.size(), kModuleCount);
    EXPECT_EQ(GetPendingStage2Index(), kModuleCount);

    ASSERT_EQ(dispatcher_.attachments.size(), 3u);
    EXPECT_EQ(dispatcher_.attachments[0].kind, "task");
    EXPECT_EQ(dispatcher_.attachments[0].name, "MovieMain");
    EXPECT_EQ(dispatcher_.attachments[0].phase, "START");
    EXPECT_EQ(dispatcher_.attachments[1].name, "FlowListener");
    EXPECT_EQ(dispatcher_.attachments[1].phase, "flow");
    EXPECT_EQ(dispatcher_.attachments[1].mask, kSystemListenerMask);
    EXPECT_EQ(dispatcher_.attachments[2].name, "MatchListener");
    EXPECT_EQ(dispatcher_.attachments[2].phase, "exec");
    EXPECT_EQ(dispatcher_.attachments[2].mask, kSystemListenerMask);
    // The movie job owns the movie manager.
    EXPECT_NE(sys::MovieManager::GetInstance(), nullptr);

    AdvanceStage2Init();  // attached once only
    EXPECT_EQ(dispatcher_.attachments.size(), 3u);
}

TEST_F(ModuleWalk, MoviesStartMutedWhenTheMusicIsMutedAtTheLastSecondStage) {
    for (bool muted : {false, true}) {
        RecordingDispatcher dispatcher;
        SetGameDispatcherOverride(&dispatcher);
        const ModuleTable table = MakeTable();
        SetActiveModuleTable(&table);
        if (muted) sound::sys::Interface::OnMusicMuteOn();
        AdvanceStage2Init();
        sound::sys::Interface::OnMusicMuteOff();
        ASSERT_NE(sys::MovieManager::GetInstance(), nullptr);
        EXPECT_EQ(sys::MovieManager::GetInstance()->GetVolumeScale(), muted ? 0.0f : sys::kMovieVolumeScale);
        SetGameDispatcherOverride(nullptr);
    }
    EXPECT_EQ(sys::MovieManager::GetInstance(), nullptr);  // each movie job took its manager with it
}

TEST_F(ModuleWalk, FinishPassRunsFromHidDownToStatusThenDropsTheNamedValues) {
    while (norva::info::Finalize() != norva::kErrNotStarted) {
    }
    const ModuleTable table = MakeTable();
    SetActiveModuleTable(&table);
    SetGameDispatcherOverride(nullptr);
    char program[] = "quorvex";
    char* argv[] = {program, nullptr};
    BootMain(1, argv);
    FinalizeModules();
    EXPECT_EQ(gFinished, (std::vector<std::string>{"hid", "game", "movie", "sound", "render", "dispatcher", "havok",
                                                   "base", "qelsys", "platform", "status"}));
    // Every finish, the last one included, still reads the boot's values; after the pass their use is gone.
    EXPECT_EQ(gArgcAtFinish, std::vector<int32_t>(gFinished.size(), 1));
    EXPECT_EQ(norva::info::Finalize(), norva::kErrNotStarted);
}

TEST_F(ModuleWalk, BootStoresTheCommandLineOnlyWhenThereIsOne) {
    const ModuleTable table = MakeTable();
    SetActiveModuleTable(&table);
    char program[] = "quorvex";
    char option[] = "-window";
    char* argv[] = {program, option, nullptr};

    const struct {
        char** argv;
        int argc;
        int32_t storedArgc;
        const char* storedArgv1;
    } rows[] = {{nullptr, 2, 0, ""}, {argv, 2, 2, "-window"}};
    for (const auto& row : rows) {
        BootMain(row.argc, row.argv);
        EXPECT_EQ(norva::info::GetInt("argc", 0), row.storedArgc);
        EXPECT_STREQ(norva::info::GetString("argv", 1), row.storedArgv1);
        FinalizeModules();
    }
}

TEST_F(ModuleWalk, BootAttachesTheSystemListenersInOrder) {
    const ModuleTable table = MakeTable();
    SetActiveModuleTable(&table);
    BootMain(0, nullptr);
    const struct {
        const char* kind;
        const char* name;
        const char* phase;
        uint32_t mask;
    } expected[] = {
        {"task", "MainJobSystemStart", "START", 0},
        {"task", "MainJobSystemEnd", "LAST", 0},
        {"listener", "TaskManager", "system_task", kSystemListenerMask},
        {"listener", "ResetListener", "basic", kSystemListenerMask},
        {"listener", "FadeListener", "match_end", kSystemListenerMask},
    };
    ASSERT_EQ(dispatcher_.attachments.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(dispatcher_.attachments[i].kind, expected[i].kind) << i;
        EXPECT_EQ(dispatcher_.attachments[i].name, expected[i].name) << i;
        EXPECT_EQ(dispatcher_.attachments[i].phase, expected[i].phase) << i;
        EXPECT_EQ(dispatcher_.attachments[i].mask, expected[i].mask) << i;
    }
    FinalizeModules();
}

// The boot's five system objects and the movie job (with the movie manager it owns) live in heap 10, and
// every block goes back there when the dispatcher releases them.
TEST_F(ModuleWalk, SystemListenersAndTheMovieJobLiveInHeapTen) {
    norva::heap::testing::SpyAllocator shellHeap(/*catchAll=*/false);
    norva::heap::testing::SlotOverride slot(norva::heap::kHeapShell, &shellHeap);
    {
        RecordingDispatcher dispatcher;
        SetGameDispatcherOverride(&dispatcher);
        const ModuleTable table = MakeTable();
        SetActiveModuleTable(&table);
        BootMain(0, nullptr);
        AdvanceStage2Init();
        ASSERT_EQ(dispatcher.attachments.size(), 8u);  // five at boot, three after the last second stage
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_TRUE(shellHeap.Owns(dispatcher.attachments[i].object)) << dispatcher.attachments[i].name;
        }
        EXPECT_EQ(dispatcher.attachments[5].name, "MovieMain");
        EXPECT_TRUE(shellHeap.Owns(sys::MovieManager::GetInstance()));
        FinalizeModules();
        SetGameDispatcherOverride(nullptr);
    }
    EXPECT_EQ(sys::MovieManager::GetInstance(), nullptr);
    EXPECT_EQ(shellHeap.GetUsedSize(), 0u);
}

TEST(StatusRow, CreatesTheStatusObjectWithADrawableDefaultDisplayAndWaitsOneFrameForTheDataFiles) {
    shelltest::ScopedHeaps heaps;
    StatusModuleInit();
    const sys::GameEnvironment* environment = sys::GetGameEnvironment();
    ASSERT_NE(environment, nullptr);
    EXPECT_STREQ(environment->name, "29511M");
    EXPECT_EQ(environment->frameRate, 60.0f);
    // Until the settings file is read the display is 1280 x 720, never a zero size, and it is laid out.
    EXPECT_EQ(environment->width, 1280u);
    EXPECT_EQ(environment->height, 720u);
    EXPECT_FLOAT_EQ(environment->layout.pixelToClip[0], 2.0f / 1280.0f);
    EXPECT_FLOAT_EQ(environment->layout.pixelToClip[5], -2.0f / 720.0f);

    ASSERT_TRUE(sys::DataFileService::Create(sys::kDataFileArchiveCount, sys::kDataFileLoaderCount));
    EXPECT_FALSE(StatusModuleStage2());
    EXPECT_EQ(sys::GetDataFileService()->GetDataFolder(), "./Data/");
    EXPECT_EQ(sys::GetDataFileService()->GetDownloadFolder(), "./download/");
    EXPECT_TRUE(StatusModuleStage2());
    sys::DataFileService::Destroy();
    StatusModuleFinish();
    EXPECT_EQ(sys::GetGameEnvironment(), nullptr);
}

TEST(StepClock, MeasuresTheMillisecondsSinceItsPreviousCall) {
    pf::EnableManualClock(true);
    MeasureStepMs();
    pf::AdvanceManualClock(2500);
    const float first = MeasureStepMs();
    const float again = MeasureStepMs();  // the previous call stored the count
    pf::AdvanceManualClock(16667);
    const float frame = MeasureStepMs();
    pf::EnableManualClock(false);
    EXPECT_FLOAT_EQ(first, 2.5f);
    EXPECT_EQ(again, 0.0f);
    EXPECT_FLOAT_EQ(frame, 16.667f);
}

}  // namespace
