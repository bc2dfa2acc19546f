// The core module's start and end as a whole: its thirteen start steps and seventeen end steps in order, the
// services they bring up (the I/O helper thread, the one pooled Lua VM with "HidDriver", the release pool, the
// classes) and what is left after the end: nothing (the start also runs the HID and I/O threads, hence the
// concurrency list).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/ScriptedInput.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/AsyncIoHelper.h"
#include "qel/app/BlockPackageBase.h"
#include "qel/app/CoreModule.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/BlockStreamingHeldObjects.h"
#include "qel/entity/Entity.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/hiddriver/HidDriver.h"
#include "qel/script/LuaExtensions.h"
#include "qel/script/LuaVMPool.h"

namespace qel::test {
namespace {

EntityPtr moduleGlobal;

// A shared object that counts its end.
class CountedObject : public SharedObject {
public:
    explicit CountedObject(int* ended) : ended_(ended) {}
    ~CountedObject() override { ++*ended_; }

private:
    int* ended_;
};

struct StepJournal {
    std::vector<std::string> start;
    std::vector<std::string> end;
};

void Record(void* user, bool ending, const CoreModuleStep& step) {
    auto* journal = static_cast<StepJournal*>(user);
    (ending ? journal->end : journal->start).push_back(std::to_string(step.number) + " " + step.name);
}

std::vector<std::string> Numbered(const std::vector<std::string>& names) {
    std::vector<std::string> numbered;
    for (size_t i = 0; i < names.size(); ++i) numbered.push_back(std::to_string(i + 1) + " " + names[i]);
    return numbered;
}

// The order in which the engine core comes up and goes down.
const std::vector<std::string> kStartOrder = Numbered({
    "start the asynchronous I/O helper thread",
    "create the block package synchronisation packet",
    "install the Lua file hooks",
    "create the deferred entity release pool",
    "set up the Lua VM pool",
    "create the actor collector",
    "create the act-mode job packet and observer",
    "install the script bindings in every pooled state",
    "register the declared value classes",
    "register the value classes",
    "register the declared entity classes",
    "run the registration table",
    "create the HID driver and its script library",
});
const std::vector<std::string> kEndOrder = Numbered({
    "release the block-streaming held objects",
    "run every VM's pending functors",
    "release the scripts of the script map",
    "release the entity-class-dictionary singleton",
    "shut the asset configuration down",
    "release the bridge-functor-collector singleton",
    "release the position setter, message-box collector and message manager",
    "release the preference singleton",
    "release every global entity reference",
    "destroy the deferred entity release pool",
    "empty the class registry",
    "empty the enumeration table",
    "release the act-mode job packet and observer",
    "destroy the actor collector",
    "clear the actor levels",
    "tear the Lua VM pool down",
    "stop the asynchronous I/O helper thread",
});

// The type of the global name in the pooled VM.
std::string GlobalType(const char* name) {
    LuaVMLease lease;
    lua_State* state = lease.GetState();
    if (state == nullptr) return "no VM";
    lua_getglobal(state, name);
    std::string type = lua_typename(state, lua_type(state, -1));
    lua_pop(state, 1);
    return type;
}

TEST(CoreModuleRun, StartRunsItsThirteenStepsAndEndItsSeventeenLeavingNothing) {
    ExpectInOwnProcess([] {
        pf::ScriptedInput input;
        ASSERT_TRUE(input.IsInstalled());
        StepJournal journal;
        CoreModule::SetStepObserver(&Record, &journal);
        CoreModule* core = GetCoreModule();
        CoreModuleStartupRecord record = core->GetSettings();
        record.luaStateCount = 3;  // the pool holds one VM whatever is asked
        core->SetSettings(record);

        for (int run = 0; run < 2; ++run) {  // a second start after the end brings everything up again
            SCOPED_TRACE(run);
            journal = StepJournal();
            core->Setup();
            FinishActorLevels();
            core->Start();

            EXPECT_EQ(journal.start, kStartOrder);
            EXPECT_TRUE(IsAsyncIoHelperRunning());
            EXPECT_TRUE(GetBlockPackageSyncPacket());
            EXPECT_NE(LuaGetFileHooks().open, nullptr);
            EXPECT_TRUE(HasReleasePool());
            EXPECT_EQ(LuaVMPool::GetCount(), 1u);
            EXPECT_EQ(GlobalType("HidDriver"), "table");
            EXPECT_NE(GetHidDriver(), nullptr);
            EXPECT_EQ(EntityInfo::FindClass(String("Entity")), Entity::GetStaticEntityInfo());
            EXPECT_NE(EntityInfo::FindClass(String("GameTime")), nullptr);

            // What the end must release: a global reference, an entity the pool keeps, a held object.
            CountingEntity::Counters counters;
            SetGlobalEntityPtr(&moduleGlobal, new CountingEntity(&counters));
            RetainUntilDrained(new CountingEntity(&counters));
            int heldEnded = 0;
            ASSERT_EQ(core->HoldObject(SharedPtr<SharedObject>(new CountedObject(&heldEnded))), kResultOk);
            EXPECT_EQ(counters.destroyed, 0);
            EXPECT_EQ(heldEnded, 0);

            core->End();
            EXPECT_EQ(journal.end, kEndOrder);
            EXPECT_EQ(counters.destroyed, 2);
            EXPECT_FALSE(moduleGlobal);
            EXPECT_EQ(heldEnded, 1);
            EXPECT_EQ(GetBlockStreamingHeldObjectCount(), 0u);
            EXPECT_EQ(EntityInfo::GetClassCount(), 0u);
            EXPECT_EQ(GetActorLevelCount(), 0);
            EXPECT_FALSE(HasReleasePool());
            EXPECT_EQ(LuaVMPool::GetCount(), 0u);
            EXPECT_EQ(GetHidDriver(), nullptr);
            EXPECT_FALSE(IsAsyncIoHelperRunning());
        }
        CoreModule::SetStepObserver(nullptr, nullptr);
    });
}

}  // namespace
}  // namespace qel::test
