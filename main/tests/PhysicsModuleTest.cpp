// The "havok" row's finish: the kit's shutdown steps in order, its free-list memory released and destroyed,
// then its saved shutdown callback, once.
#include <gtest/gtest.h>

#include <cstdint>

#include "main/Modules.h"
#include "main/tests/ShellTestSupport.h"
#include "norva/heap/tests/HeapTestSupport.h"
#include "norva/info/Info.h"
#include "physics/kit/Kit.h"

namespace {

// What the kit looked like when its shutdown callback ran.
struct CallbackSeen {
    int32_t calls = 0;
    int32_t stepsRun = -1;
    bool freeListGone = false;
    bool kitDown = false;
    int64_t bytesInUse = -1;
};
CallbackSeen gSeen;

void RecordShutdown() {
    ++gSeen.calls;
    gSeen.stepsRun = norva::havok::GetShutdownStepsRun();
    gSeen.freeListGone = norva::havok::GetFreeListMemory() == nullptr;
    gSeen.kitDown = !norva::havok::IsInitialized();
    gSeen.bytesInUse = norva::havok::GetBytesInUse();
}

class PhysicsFinish : public ::testing::Test {
protected:
    void SetUp() override {
        gSeen = CallbackSeen{};
        norva::info::Initialize();
        static const norva::info::Element kTwoCores[] = {norva::info::Element::Int(2)};
        norva::info::CreateValue("processor_core_count", kTwoCores, 1);
    }
    void TearDown() override {
        PhysicsModuleFinish();
        norva::havok::SetShutdownCallback(nullptr);
        norva::info::Finalize();
    }

    shelltest::ScopedHeaps heaps_;
};

TEST_F(PhysicsFinish, StepsThenFreeListThenTheSavedCallbackOnce) {
    norva::havok::SetShutdownCallback(&RecordShutdown);
    PhysicsModuleInit();
    norva::havok::SetShutdownCallback(nullptr);  // the kit keeps what it saved at its start
    norva::havok::FreeListMemory* freeList = norva::havok::GetFreeListMemory();
    ASSERT_NE(freeList, nullptr);
    EXPECT_TRUE(freeList->HoldsArena());
    norva::havok::RegisterWorkerThread(42);

    PhysicsModuleFinish();
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.stepsRun, 4);  // every step ran, in order, before the callback
    EXPECT_TRUE(gSeen.freeListGone);
    EXPECT_TRUE(gSeen.kitDown);
    EXPECT_EQ(gSeen.bytesInUse, 0);  // solver buffer, arena and free-list object all given back
    EXPECT_EQ(norva::havok::GetRegisteredThreadCount(), 0u);

    PhysicsModuleFinish();  // the started flag is gone: nothing runs twice
    EXPECT_EQ(gSeen.calls, 1);
}

TEST_F(PhysicsFinish, FreeListBlocksComeFromHeapEighteenAndGoBackToIt) {
    using norva::heap::testing::SpyAllocator;
    SpyAllocator heap18(/*catchAll=*/false);
    norva::heap::testing::SlotOverride slot18(18, &heap18);
    PhysicsModuleInit();
    ASSERT_NE(norva::havok::GetFreeListMemory(), nullptr);
    EXPECT_GE(heap18.GetUsedSize(), norva::havok::FreeListMemory::kArenaSize);
    PhysicsModuleFinish();
    EXPECT_EQ(heap18.GetUsedSize(), 0u);
    EXPECT_EQ(norva::havok::GetFreeListMemory(), nullptr);
}

TEST_F(PhysicsFinish, WithoutASavedCallbackTheShutdownStillCompletes) {
    PhysicsModuleInit();
    PhysicsModuleFinish();
    EXPECT_EQ(gSeen.calls, 0);
    EXPECT_FALSE(norva::havok::IsInitialized());
    EXPECT_EQ(norva::havok::GetFreeListMemory(), nullptr);
    EXPECT_EQ(norva::havok::GetBytesInUse(), 0);
}

}  // namespace
