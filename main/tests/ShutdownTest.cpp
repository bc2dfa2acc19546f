// The teardown: the "other" module's steps around the quit listener, the quit steps over the task tree,
// and the release of the start-up flow's registrations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamedb/work/WorkDatabase.h"
#include "main/Modules.h"
#include "main/Shutdown.h"
#include "main/tests/ShellTestSupport.h"
#include "online/mode/OnlineMode.h"
#include "online/system/OnlineSystem.h"
#include "process/manager/ProcessManager.h"
#include "sys/save/SaveSystem.h"
#include "sys/task/TaskManager.h"
#include "sys/task/TaskUnit.h"
#include "ui/flow/Flow.h"

namespace {

using shelltest::RecordingDispatcher;
using shelltest::RecordingOutput;

class Teardown : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTeardownState();
        SetGameDispatcherOverride(&dispatcher_);
        context_.output = &output_;
    }
    void TearDown() override {
        SetGameDispatcherOverride(nullptr);
        SetFlowRegistered(false);
        ResetTeardownState();
    }

    shelltest::ScopedHeaps heaps_;
    RecordingDispatcher dispatcher_;
    RecordingOutput output_;
    norva::game::GameContext context_;
};

TEST_F(Teardown, WithoutTheFlowTheQuitListenerFinishesInItsFirstFrameAndTheTeardownTwoPassesLater) {
    EXPECT_FALSE(OtherTeardownStep());  // before pass 0: the quit listener is registered
    ASSERT_EQ(dispatcher_.attachments.size(), 1u);
    EXPECT_EQ(dispatcher_.attachments[0].name, "MainOtherListenerQuit");
    EXPECT_EQ(dispatcher_.attachments[0].phase, "match_begin");
    EXPECT_EQ(dispatcher_.attachments[0].mask, kSystemListenerMask);

    EXPECT_FALSE(OtherTeardownStep());  // no game frame yet: still waiting
    EXPECT_EQ(GetOtherTeardownCounter(), 1);

    dispatcher_.TickListeners(context_);  // its first frame: nothing to take down
    EXPECT_TRUE(output_.Records().empty());
    EXPECT_FALSE(OtherTeardownStep());  // after pass 0: done seen
    EXPECT_TRUE(OtherTeardownStep());   // after pass 1: removed
    ASSERT_EQ(dispatcher_.attachments.size(), 2u);
    EXPECT_EQ(dispatcher_.attachments[1].kind, "remove-listener");
    EXPECT_EQ(dispatcher_.attachments[1].mask, kSystemListenerMask);
}

TEST_F(Teardown, WithoutAGameDispatcherTheTeardownEndsAtOnce) {
    SetGameDispatcherOverride(nullptr);
    EXPECT_TRUE(OtherTeardownStep());
}

// A unit that refuses to be destroyed while its flag is set.
class StubbornUnit : public sys::TaskUnit {
public:
    explicit StubbornUnit(bool* refuse) : sys::TaskUnit("Stubborn"), refuse_(refuse) {}
    bool CanDestroy() override { return !*refuse_; }

private:
    bool* refuse_;
};

TEST_F(Teardown, QuitStepsResetTheFlowWaitEightFramesThenEmptyTheTreeRootByRoot) {
    SetFlowRegistered(true);
    sys::TaskManager* manager = sys::CreateTaskManager();
    ASSERT_NE(manager, nullptr);
    const char* rootNames[] = {"OnlineRootTask", "FlowRootTask", "OtherRootTask", "OtherRootTrash"};
    for (int i = 0; i < sys::kRootUnitCount; ++i) manager->SetRootUnit(i, new (kShellHeap) sys::TaskUnit(rootNames[i]));
    bool refuse = true;
    manager->GetRootUnit(sys::kRootOtherTrash)->AddChild(new (kShellHeap) StubbornUnit(&refuse));
    const norva::game::MessageRecord tick{norva::game::kMessageTick, 0, 0, 0};

    EXPECT_FALSE(QuitStep(context_));  // step 0
    EXPECT_FALSE(QuitStep(context_));  // step 1
    const std::vector<norva::game::MessageRecord> posted = output_.Records();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].id, 0x1050007u);
    EXPECT_EQ(posted[1].id, 0x1030001u);
    EXPECT_EQ(posted[1].value, 0u);
    EXPECT_EQ(posted[1].mask, 0u);
    EXPECT_EQ(posted[2].id, 8u);
    EXPECT_EQ(posted[2].value, 0x4000000u);
    EXPECT_EQ(posted[2].mask, 0xfff00000u);

    for (int frame = 2; frame <= 9; ++frame) {
        EXPECT_FALSE(QuitStep(context_)) << frame;
        EXPECT_NE(manager->GetRootUnit(sys::kRootOnline), nullptr) << "roots stay through the quiet frames";
    }
    EXPECT_EQ(output_.Records().size(), 3u);

    EXPECT_FALSE(QuitStep(context_));  // step 10: roots 0-2 terminated
    EXPECT_EQ(manager->GetRootUnit(sys::kRootOnline), nullptr);
    EXPECT_EQ(manager->GetRootUnit(sys::kRootFlow), nullptr);
    EXPECT_EQ(manager->GetRootUnit(sys::kRootOther), nullptr);
    EXPECT_EQ(GetQuitStepCounter(), 11);

    // Step 11 holds while the trash root has a child, however many frames pass.
    for (int frame = 0; frame < 5; ++frame) {
        manager->OnEvent(context_, tick);
        EXPECT_FALSE(QuitStep(context_));
        EXPECT_EQ(GetQuitStepCounter(), 11);
    }
    manager->GetRootUnit(sys::kRootOtherTrash)->GetFirstChild()->Terminate();
    manager->OnEvent(context_, tick);
    EXPECT_FALSE(QuitStep(context_));  // the refusing child is still on the death list
    EXPECT_EQ(GetQuitStepCounter(), 11);

    refuse = false;
    manager->OnEvent(context_, tick);  // destroyed now
    EXPECT_FALSE(QuitStep(context_));  // step 11: root 3 cleared
    EXPECT_EQ(manager->GetRootUnit(sys::kRootOtherTrash), nullptr);
    EXPECT_EQ(GetQuitStepCounter(), 12);
    EXPECT_FALSE(QuitStep(context_));  // the trash root itself is dying
    manager->OnEvent(context_, tick);
    EXPECT_TRUE(QuitStep(context_));
    EXPECT_FALSE(manager->IsDeathListNonEmpty());

    manager->Release();
}

void NoCreator(sys::TaskUnit*, const std::string&, int32_t) {}

TEST_F(Teardown, FlowReleasesUndoTheStartUpRegistrationsOnlyWhenItRegisteredThem) {
    for (const char* kind : {"command", "menu", "process", "disconnect"}) ASSERT_TRUE(flow::AddNodeCreator(kind, NoCreator));
    ASSERT_NE(tmpdb::CreateWorkDatabase(), nullptr);
    ASSERT_NE(onlinemode::Parameter::Create(), nullptr);
    ASSERT_TRUE(onlinesystem::CreateSystemParameter());
    ASSERT_TRUE(onlinesystem::CreateVoiceChat());
    ASSERT_TRUE(onlinesystem::CreateNatManager());
    process::ProcessManager* processes = process::ProcessManager::Create();
    sys::SaveSystemManager* saves = sys::SaveSystemManager::Create();
    ASSERT_NE(processes, nullptr);
    ASSERT_NE(saves, nullptr);

    ReleaseFlowCreators();  // the flag is 0: nothing is released
    EXPECT_EQ(flow::GetNodeCreatorCount(), 4u);
    EXPECT_NE(tmpdb::GetWorkDatabase(), nullptr);

    SetFlowRegistered(true);
    ReleaseFlowCreators();
    EXPECT_EQ(flow::GetNodeCreatorCount(), 0u);
    EXPECT_EQ(tmpdb::GetWorkDatabase(), nullptr);
    EXPECT_EQ(onlinemode::Parameter::GetInstance(), nullptr);
    EXPECT_FALSE(onlinesystem::HasSystemParameter());
    EXPECT_FALSE(onlinesystem::HasVoiceChat());
    EXPECT_FALSE(onlinesystem::HasNatManager());
    // The managers are stopped, not deleted: they are units of root 2, which the quit steps terminate.
    EXPECT_TRUE(processes->IsStopped());
    EXPECT_TRUE(saves->IsStopped());
    delete processes;
    delete saves;
    EXPECT_EQ(process::ProcessManager::GetInstance(), nullptr);
    EXPECT_EQ(sys::SaveSystemManager::GetInstance(), nullptr);
}

TEST_F(Teardown, QuitListenerRunsTheReleasesAfterTheLastQuitStep) {
    SetFlowRegistered(true);
    ASSERT_TRUE(flow::AddNodeCreator("menu", NoCreator));
    EXPECT_FALSE(OtherTeardownStep());
    // No task manager: the tree steps have nothing to wait for; the quit steps still take thirteen frames.
    for (int frame = 0; frame < 12; ++frame) {
        dispatcher_.TickListeners(context_);
        EXPECT_FALSE(OtherTeardownStep()) << frame;
        EXPECT_EQ(flow::GetNodeCreatorCount(), 1u) << frame;
    }
    dispatcher_.TickListeners(context_);
    EXPECT_EQ(flow::GetNodeCreatorCount(), 0u);
    EXPECT_FALSE(OtherTeardownStep());
    EXPECT_TRUE(OtherTeardownStep());
}

// ---- the render drain ----

// A render system with work pending for a number of passes, whose begin-frame answers from a list.
struct DrainScript {
    std::vector<int32_t> beginResults;  // one per pass; the last repeats
    uint32_t pendingPasses = 0;         // ~0u: for ever
    uint32_t passes = 0;
    std::string calls;                  // B begin, U update, E end
    float lastUpdate = 0.0f;
};
DrainScript* gDrain = nullptr;

const impl::RenderDrainOps kScriptedRender = {
    [] { return gDrain->pendingPasses == ~0u || gDrain->passes < gDrain->pendingPasses; },
    [] {
        gDrain->calls += 'B';
        const std::vector<int32_t>& results = gDrain->beginResults;
        return results[std::min<size_t>(gDrain->passes, results.size() - 1)];
    },
    [](float seconds) {
        gDrain->calls += 'U';
        gDrain->lastUpdate = seconds;
    },
    [] {
        gDrain->calls += 'E';
        ++gDrain->passes;
    },
};

TEST(RenderDrain, RunsEndFrameEveryPassAndUpdatesOnlyAfterABeginThatAnsweredZero) {
    constexpr int32_t kNotStarted = 0x8000004;
    struct Case {
        const char* name;
        std::vector<int32_t> beginResults;
        uint32_t pendingPasses;
        uint32_t maxPasses;
        const char* expectedCalls;
        bool expectedDrained;
    };
    const Case cases[] = {
        {"nothing pending", {0}, 0, 8, "", true},
        {"three clean passes", {0}, 3, 8, "BUEBUEBUE", true},
        {"a failed begin still ends its frame", {0, kNotStarted, 0}, 3, 8, "BUEBEBUE", true},
        {"only exactly zero updates", {1, -1, 0}, 3, 8, "BEBEBUE", true},
        {"work that never ends is given up at the bound", {0}, ~0u, 4, "BUEBUEBUEBUE", false},
    };
    for (const Case& c : cases) {
        DrainScript script;
        script.beginResults = c.beginResults;
        script.pendingPasses = c.pendingPasses;
        gDrain = &script;
        EXPECT_EQ(impl::DrainRenderWith(kScriptedRender, c.maxPasses), c.expectedDrained) << c.name;
        EXPECT_EQ(script.calls, c.expectedCalls) << c.name;
        if (script.calls.find('U') != std::string::npos) {
            EXPECT_FLOAT_EQ(script.lastUpdate, 1.0f / 60.0f) << c.name;
        }
        gDrain = nullptr;
    }
}

}  // namespace
