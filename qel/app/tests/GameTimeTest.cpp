// The time holders and the game time: the game time's defaults read through its registered properties, the
// classes' registration, and loading a cumulative holder with and without its saved holder in the load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qel/app/BlockHeap.h"
#include "qel/app/GameTime.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

class GameTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo());
        RegisterTimeHolderClasses();
    }
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    static const PropertyInfo* Property(const EntityInfo& info, const char* name) {
        const PropertyInfo* property = info.FindProperty(String(name));
        EXPECT_NE(property, nullptr) << name;
        return property;
    }

    // A cumulative holder made as a load makes it: a zero-filled block with savedHolder in its holder word,
    // then the class's create functor.
    static EntityPtr LoadCumulative(impl::EntityLoadContext& context, uint64_t savedHolder, double elapsed) {
        const EntityInfo& info = CumulativeElapsedTimeHolder::GetClassInfo();
        void* block = impl::AllocateEntityMemory(info.size, info.alignment, info.allocationTag);
        std::memset(block, 0, info.size);
        const SharedPtr<impl::HandlerT<Entity>> handler = Entity::CreateHandler(nullptr);
        context.SetHandler(reinterpret_cast<uintptr_t>(block), handler.Get());
        auto* bytes = static_cast<unsigned char*>(block);
        std::memcpy(bytes + Property(info, "elapsedTimeHolder")->offset, &savedHolder, sizeof(savedHolder));
        std::memcpy(bytes + Property(info, "elapsedTime")->offset, &elapsed, sizeof(elapsed));
        return EntityPtr(info.createFunc->Construct(block, context));
    }
};

TEST_F(GameTimeTest, AFreshGameTimeHoldsItsDefaultsInItsProperties) {
    EntityPtrT<GameTime> gameTime = GameTime::Create();
    ASSERT_TRUE(gameTime);
    const EntityInfo& info = GameTime::GetClassInfo();
    Entity& entity = *gameTime;

    const EntityPtr holder = GetValue(entity, Property(info, "elapsedGameTimeHolder")).ToEntityPtr();
    ASSERT_TRUE(holder);
    EXPECT_EQ(&holder->GetEntityInfo(), ElapsedGameTimeHolder::GetStaticEntityInfo());
    const EntityInfo& holderInfo = ElapsedTimeHolder::GetClassInfo();
    EXPECT_EQ(GetValue(*holder, Property(holderInfo, "rawElapsedTime")).ToDouble(), 1.0);
    EXPECT_EQ(GetValue(*holder, Property(holderInfo, "timeRate")).ToDouble(), 1.0);

    const EntityPtr cumulative = GetValue(entity, Property(info, "cumulativeElapsedTimeHolder")).ToEntityPtr();
    ASSERT_TRUE(cumulative);
    const EntityInfo& cumulativeInfo = CumulativeElapsedTimeHolder::GetClassInfo();
    EXPECT_EQ(GetValue(*cumulative, Property(cumulativeInfo, "elapsedTimeHolder")).ToEntityPtr(), holder);
    EXPECT_EQ(GetValue(*cumulative, Property(cumulativeInfo, "rawElapsedTime")).ToDouble(), 0.0);
    EXPECT_EQ(GetValue(*cumulative, Property(cumulativeInfo, "elapsedTime")).ToDouble(), 0.0);

    EXPECT_EQ(GetValue(entity, Property(info, "nextTimeRate")).ToDouble(), 1.0);
    EXPECT_EQ(GetValue(entity, Property(info, "currentPriorityTag")).ToString(), String("Default"));
    EXPECT_EQ(GetValue(entity, Property(info, "nextPriorityTag")).ToString(), String("Default"));

    DynamicArray<String> keys;
    GetPropertyKeys(entity, Property(info, "priorityMap"), keys);
    ASSERT_EQ(keys.count, 1u);
    EXPECT_EQ(keys[0], String("Default"));
    EXPECT_EQ(GetValueByKey(entity, Property(info, "priorityMap"), String("Default")).ToUInt32(), 500u);
    GetPropertyKeys(entity, Property(info, "setterHandleMap"), keys);
    EXPECT_EQ(keys.count, 0u);
    GetPropertyKeys(entity, Property(info, "elapsedGameTimeHolderMap"), keys);
    ASSERT_EQ(keys.count, 1u);
    EXPECT_EQ(GetValueByKey(entity, Property(info, "elapsedGameTimeHolderMap"), String("Default")).ToEntityPtr(),
              holder);
}

TEST_F(GameTimeTest, TheClassesRegisterWithTheirSuperClassesAndLoadability) {
    struct Row {
        const char* name;
        const char* super;
        bool loadable;
    };
    const Row rows[] = {
        {"ElapsedTimeHolder", "Entity", true},
        {"ElapsedGameTimeHolder", "ElapsedTimeHolder", true},
        {"CumulativeElapsedTimeHolder", "Entity", true},
        {"GameTime", "Entity", false},
        {"RateSetter", "Entity", false},
    };
    for (const Row& row : rows) {
        const EntityInfo* info = EntityInfo::FindClass(String(row.name));
        ASSERT_NE(info, nullptr) << row.name;
        ASSERT_NE(info->superClass, nullptr) << row.name;
        EXPECT_EQ(info->superClass->name, String(row.super)) << row.name;
        EXPECT_EQ(info->createFunc != nullptr, row.loadable) << row.name;
        EXPECT_EQ(info->version, 0) << row.name;
        EXPECT_EQ(info->allocationTag, kAllocationTagCore) << row.name;
    }
    const EntityInfo* rateSetter = EntityInfo::FindClass(String("RateSetter"));
    ASSERT_NE(rateSetter, nullptr);
    for (const char* name : {"gameTime", "priorityTag", "callId"}) {
        EXPECT_NE(rateSetter->FindProperty(String(name)), nullptr) << name;
    }
    EXPECT_EQ(rateSetter->FindProperty(String("gameTime"))->type, kTypeEntityHandle);
}

TEST_F(GameTimeTest, ALoadedCumulativeHolderFindsItsHolderInTheLoadOrHasNone) {
    impl::EntityLoadContext context;
    EntityPtr holder(new ElapsedTimeHolder(2.0, 0.5));
    constexpr uint64_t kSavedHolder = 0x1234;
    ASSERT_TRUE(context.RegisterLoadedEntity(kSavedHolder, holder.Get()));

    EntityPtr found = LoadCumulative(context, kSavedHolder, 3.5);
    ASSERT_TRUE(found);
    auto* cumulative = static_cast<CumulativeElapsedTimeHolder*>(found.Get());
    EXPECT_EQ(cumulative->elapsedTimeHolder, holder);
    EXPECT_EQ(cumulative->elapsedTime, 3.5);
    EXPECT_EQ(holder->GetCount(), 2);

    EntityPtr missing = LoadCumulative(context, 0x9999, 1.0);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(static_cast<CumulativeElapsedTimeHolder*>(missing.Get())->elapsedTimeHolder);
    found.Reset();
    EXPECT_EQ(holder->GetCount(), 1);
}

}  // namespace
}  // namespace qel::test
