// What the application layer gives entities: global entity references and their release at the end, the
// application's instance variable, the deferred release pool and the keep-alive routing, and the registration
// table with the end that undoes it (and a second start after it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/app/CoreEntities.h"
#include "qel/app/CoreModule.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/entity/File.h"
#include "qel/entity/tests/TestEntities.h"

namespace qel::test {
namespace {

// Process-wide variables, as singletons hold them: constant-initialised, so that a static initialiser of another
// file may set one before this file's initialisers run.
constinit EntityPtr firstGlobal;
constinit EntityPtr secondGlobal;
constinit EntityPtr staticallyCleared;

// A static initialiser that empties its variable at program start, as a singleton's reset does.
const bool staticallyClearedAtStart = (SetGlobalEntityPtr(&staticallyCleared, nullptr), true);

TEST(GlobalEntityReferences, SettingCountsEntersAndReleasesTheOldEntity) {
    // The set is process-wide and ReleaseAll closes it: in a process of its own.
    ExpectInOwnProcess([] {
        EXPECT_TRUE(staticallyClearedAtStart);
        EXPECT_EQ(GlobalEntityReferences::GetListedCount(), 0u);  // the null set at start entered nothing

        CountingEntity::Counters one;
        CountingEntity::Counters two;
        SetGlobalEntityPtr(&firstGlobal, new CountingEntity(&one));
        EXPECT_EQ(firstGlobal->GetCount(), 1);
        SetGlobalEntityPtr(&firstGlobal, new CountingEntity(&two));
        EXPECT_EQ(one.destroyed, 1);
        EXPECT_EQ(GlobalEntityReferences::GetListedCount(), 1u);
        EXPECT_TRUE(GlobalEntityReferences::IsListed(&firstGlobal));

        // Set to null: removed, and ReleaseAll leaves it alone.
        SetGlobalEntityPtr(&secondGlobal, new CountingEntity());
        SetGlobalEntityPtr(&secondGlobal, nullptr);
        EXPECT_FALSE(GlobalEntityReferences::IsListed(&secondGlobal));
        EXPECT_EQ(GlobalEntityReferences::GetListedCount(), 1u);
        EXPECT_EQ(two.destroyed, 0);
    });
}

TEST(GlobalEntityReferences, ReleaseAllEmptiesEveryEnteredVariableAndCloses) {
    ExpectInOwnProcess([] {
        CountingEntity::Counters one;
        CountingEntity::Counters two;
        SetGlobalEntityPtr(&firstGlobal, new CountingEntity(&one));
        SetGlobalEntityPtr(&secondGlobal, new CountingEntity(&two));
        EntityPtr kept(new CountingEntity());

        GlobalEntityReferences::ReleaseAll();
        EXPECT_FALSE(firstGlobal);
        EXPECT_FALSE(secondGlobal);
        EXPECT_EQ(one.released, 1);
        EXPECT_EQ(two.released, 1);
        EXPECT_TRUE(GlobalEntityReferences::IsClosed());
        EXPECT_EQ(GlobalEntityReferences::GetListedCount(), 0u);

        // Closed: variables still count, but are not entered (and not released by the set).
        SetGlobalEntityPtr(&firstGlobal, kept.Get());
        EXPECT_EQ(kept->GetCount(), 2);
        EXPECT_FALSE(GlobalEntityReferences::IsListed(&firstGlobal));
        GlobalEntityReferences::ReleaseAll();
        EXPECT_EQ(kept->GetCount(), 2);
        GlobalEntityReferences::Reopen();
        SetGlobalEntityPtr(&firstGlobal, nullptr);
        EXPECT_EQ(kept->GetCount(), 1);
    });
}

TEST(GlobalEntityReferences, TheApplicationInstanceIsEnteredAndReleaseApplicationInstanceEmptiesIt) {
    ExpectInOwnProcess([] {
        CountingEntity::Counters application;
        SetGlobalEntityPtr(&GetApplicationInstanceVariable(), new CountingEntity(&application));
        EXPECT_TRUE(GlobalEntityReferences::IsListed(&GetApplicationInstanceVariable()));
        ReleaseApplicationInstance();
        EXPECT_FALSE(GetApplicationInstanceVariable());
        EXPECT_EQ(application.destroyed, 1);
        EXPECT_FALSE(GlobalEntityReferences::IsListed(&GetApplicationInstanceVariable()));
    });
}

// ---- the release pool ---------------------------------------------------------------------------------------

class ReleasePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyReleasePool();
        DrainGlobalReleaseQueue();
    }
    void TearDown() override {
        DestroyReleasePool();
        DrainGlobalReleaseQueue();
    }
};

TEST_F(ReleasePoolTest, WithoutAPoolNothingIsKept) {
    CountingEntity::Counters counters;
    EntityPtr held(new CountingEntity(&counters));
    RetainUntilDrained(held.Get());
    EXPECT_EQ(held->GetCount(), 1);
    EXPECT_EQ(GetReleasePoolCount(), 0u);
    held.Reset();
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(DrainReleasePool(), 0u);
}

TEST_F(ReleasePoolTest, OnePushOrManyHoldOneReferenceUntilTheDrain) {
    ASSERT_TRUE(CreateReleasePool());
    ASSERT_TRUE(CreateReleasePool());  // a second creation keeps the pool
    CountingEntity::Counters counters;
    EntityPtr held(new CountingEntity(&counters));
    for (int i = 0; i < 5; ++i) RetainUntilDrained(held.Get());
    EXPECT_EQ(held->GetCount(), 2);
    EXPECT_EQ(GetReleasePoolCount(), 1u);

    // The pool's reference is the last one now: the entity ends during the drain, not before.
    held.Reset();
    EXPECT_EQ(counters.destroyed, 0);
    EXPECT_EQ(DrainReleasePool(), 1u);
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(GetReleasePoolCount(), 0u);
}

TEST_F(ReleasePoolTest, ADrainedEntityIsTakenAgainByTheNextPush) {
    ASSERT_TRUE(CreateReleasePool());
    EntityPtr held(new CountingEntity());
    RetainUntilDrained(held.Get());
    EXPECT_EQ(DrainReleasePool(), 1u);
    EXPECT_EQ(held->GetCount(), 1);
    RetainUntilDrained(held.Get());
    EXPECT_EQ(held->GetCount(), 2);
    EXPECT_EQ(GetReleasePoolCount(), 1u);
}

// Pushes the entity it names when it ends: a drain must take those too.
class PushingOnEnd : public CountingEntity {
public:
    PushingOnEnd(Counters* counters, Entity* next) : CountingEntity(counters), next_(next) {}
    ~PushingOnEnd() override { RetainUntilDrained(next_); }

private:
    Entity* next_;
};

TEST_F(ReleasePoolTest, ADrainTakesWhatEndingEntitiesPushAndDestroyEndsThePool) {
    ASSERT_TRUE(CreateReleasePool());
    CountingEntity::Counters counters;
    auto* last = new CountingEntity(&counters);
    RetainUntilDrained(new PushingOnEnd(&counters, last));
    EXPECT_EQ(DrainReleasePool(), 2u);
    EXPECT_EQ(counters.destroyed, 2);

    RetainUntilDrained(new CountingEntity(&counters));
    DestroyReleasePool();
    EXPECT_EQ(counters.destroyed, 3);
    EXPECT_FALSE(HasReleasePool());
    // After the end, pushes are ignored.
    EntityPtr later(new CountingEntity());
    RetainUntilDrained(later.Get());
    EXPECT_EQ(later->GetCount(), 1);
}

TEST_F(ReleasePoolTest, TheKeepAliveGoesToThePoolWhileItExistsElseToTheGlobalQueue) {
    CountingEntity::Counters counters;
    // No engine core: the global queue keeps the fresh entity until it is drained.
    (new CountingEntity(&counters))->DeferRelease();
    EXPECT_EQ(GetGlobalReleaseQueueCount(), 1u);
    EXPECT_EQ(DrainGlobalReleaseQueue(), 1u);
    EXPECT_EQ(counters.destroyed, 1);

    // With the pool: the pool keeps it; the end-of-frame drain of the global queue does not touch it.
    ASSERT_TRUE(CreateReleasePool());
    auto* kept = new CountingEntity(&counters);
    kept->DeferRelease();
    kept->DeferRelease();
    EXPECT_EQ(kept->GetCount(), 1);
    EXPECT_EQ(GetGlobalReleaseQueueCount(), 0u);
    EXPECT_EQ(DrainGlobalReleaseQueue(), 0u);
    EXPECT_EQ(counters.destroyed, 1);
    DestroyReleasePool();
    EXPECT_EQ(counters.destroyed, 2);

    // A thread's own queue comes first.
    EntityReleaseQueue own(16, true);
    ASSERT_TRUE(CreateReleasePool());
    EXPECT_EQ(SetThreadReleaseQueue(&own), nullptr);
    DeferEntityRelease(new CountingEntity(&counters));
    DeferEntityRelease(nullptr);
    EXPECT_EQ(GetReleasePoolCount(), 0u);
    EXPECT_EQ(DrainReleaseQueue(own), 1u);
    EXPECT_EQ(counters.destroyed, 3);
    EXPECT_EQ(SetThreadReleaseQueue(nullptr), &own);
}

// ---- the registration table ---------------------------------------------------------------------------------

TEST(CoreRegistration, TheTableHasItsFiftyRowsInOrder) {
    uint32_t count = 0;
    const CoreRegistrationRow* rows = GetCoreRegistrationRows(count);
    ASSERT_EQ(count, 50u);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(rows[i].number, i + 1);
    // The rows whose classes this layer builds run something.
    for (uint32_t number : {2u, 7u, 13u, 15u, 18u, 20u, 25u, 36u, 37u, 41u, 42u, 43u, 44u, 45u, 46u, 47u, 48u}) {
        EXPECT_NE(rows[number - 1].run, nullptr) << number;
    }
}

TEST(CoreRegistration, TheDeclaredClassesAndTheTableRegisterAndTheEndEmptiesEverything) {
    ExpectInOwnProcess([] {
        for (int run = 0; run < 2; ++run) {  // a second start after the end registers everything again
            RegisterDeclaredEntityClasses();
            RegisterCoreEntities();
            for (const char* name : {"Entity", "Data", "DataElement", "Script", "SafeScript", "File", "DataBody",
                                     "DataBodySet", "EditableBlockPackageBase", "PropertyDifference",
                                     "EntityDifference", "DataSetDifference", "DataSetReference",
                                     "DataSetReferenceBody", "AssetConfiguration", "BridgeFunctor", "TimerEntity", "ElapsedTimeHolder",
                                     "CumulativeElapsedTimeHolder", "GameTime", "ElapsedGameTimeHolder",
                                     "RateSetter", "MessageManager", "ComponentSet", "ComponentInsertionInfo"}) {
                EXPECT_NE(EntityInfo::FindClass(String(name)), nullptr) << name << " run " << run;
            }
            EXPECT_NE(Entity::GetClassInfo().FindProperty(String("scriptClassName")), nullptr) << run;
            EXPECT_FALSE(GlobalEntityReferences::IsClosed());

            CountingEntity::Counters held;
            SetGlobalEntityPtr(&firstGlobal, new CountingEntity(&held));

            uint32_t count = 0;
            const CoreModuleStep* steps = CoreModule::GetEndSteps(count);
            // The end's steps from the held objects to the enumerations need no pool or thread of their own.
            for (uint32_t i = 0; i < 12; ++i) steps[i].run();
            EXPECT_EQ(held.destroyed, 1) << run;
            EXPECT_FALSE(firstGlobal);
            EXPECT_EQ(EntityInfo::GetClassCount(), 0u) << run;
            EXPECT_EQ(EntityInfo::FindClass(String("Entity")), nullptr) << run;
            EXPECT_EQ(Entity::GetClassInfo().FindProperty(String("scriptClassName")), nullptr) << run;
        }
    });
}

}  // namespace
}  // namespace qel::test
