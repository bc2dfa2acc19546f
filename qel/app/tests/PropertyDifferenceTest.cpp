// The property-difference base: made by its create functor from a load it records nothing and answers int32 0
// for every original value; its class registers with the functor; per-type differences pass the is-kind-of test
// against it; only entity differences are entity differences.
#include <gtest/gtest.h>

#include <cstring>

#include "qel/app/BlockHeap.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/serial/PropertyDifference.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

// A per-type difference as the array and string-map kinds are: its own class information, whose super class is
// the base's.
class Int8ArrayDifferenceProbe : public PropertyDifference {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static impl::StaticEntityInfo info(String("Int8ArrayPropertyDifference"),
                                           PropertyDifference::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(Int8ArrayDifferenceProbe)), 0, false, false,
                                           nullptr, nullptr, nullptr, nullptr, kAllocationTagCore);
        return info.Get();
    }
};

class EntityDifferenceProbe : public EntityDifference {};

class PropertyDifferenceTest : public ::testing::Test {
protected:
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
};

TEST_F(PropertyDifferenceTest, MadeFromALoadItHasNoEntityPropertyOrOwnerAndAnswersZero) {
    EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo());
    PropertyDifference::RegisterEntity();
    const EntityInfo* info = EntityInfo::FindClass(String("PropertyDifference"));
    ASSERT_EQ(info, PropertyDifference::GetStaticEntityInfo());
    EXPECT_EQ(info->superClass, Entity::GetStaticEntityInfo());
    EXPECT_EQ(info->version, 0);
    EXPECT_EQ(info->allocationTag, kAllocationTagCore);
    ASSERT_NE(info->createFunc, nullptr);

    impl::EntityLoadContext context;
    EXPECT_EQ(info->createFunc->Construct(nullptr, context), nullptr);
    // The loader's block: zero-filled, with garbage where the three fields lie so that a skipped clear shows.
    void* block = impl::AllocateEntityMemory(info->size, info->alignment, info->allocationTag);
    std::memset(block, 0, info->size);
    std::memset(static_cast<unsigned char*>(block) + sizeof(Entity), 0xAB, info->size - sizeof(Entity));
    const SharedPtr<impl::HandlerT<Entity>> handler = Entity::CreateHandler(nullptr);
    context.SetHandler(reinterpret_cast<uintptr_t>(block), handler.Get());
    EntityPtrT<PropertyDifference> loaded(static_cast<PropertyDifference*>(info->createFunc->Construct(block, context)));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(&loaded->GetEntityInfo(), info);
    EXPECT_EQ(loaded->GetEntity(), nullptr);
    EXPECT_EQ(loaded->GetProperty(), nullptr);
    EXPECT_EQ(loaded->GetOwner(), nullptr);
    for (const Value& key : {Value(int32_t{0}), Value(uint32_t{7}), Value(String("key"))}) {
        const Value original = loaded->GetOriginalValue(key);
        EXPECT_EQ(original.GetType(), kTypeInt32);
        EXPECT_EQ(original.ToInt32(), 0);
    }
}

TEST_F(PropertyDifferenceTest, RecordsComeFromTheEntityHeapAlignedTo16) {
    EntityPtrT<PropertyDifference> made = PropertyDifference::Create();
    ASSERT_TRUE(made);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made.Get()) % 16, 0u);
    EXPECT_EQ(impl::GetHeapBlockTag(made.Get()), Entity::GetClassInfo().allocationTag);
    EXPECT_EQ(made->GetCount(), 1);
}

TEST_F(PropertyDifferenceTest, PerTypeDifferencesAreKindsOfItAndOnlyEntityDifferencesAreEntityDifferences) {
    Int8ArrayDifferenceProbe perType;
    EXPECT_EQ(&perType.GetEntityInfo(), Int8ArrayDifferenceProbe::GetStaticEntityInfo());
    EXPECT_TRUE(IsKindOf(&perType.GetEntityInfo(), PropertyDifference::GetStaticEntityInfo()));
    EXPECT_FALSE(IsEntityDifference(&perType));

    EntityDifferenceProbe entityDifference;
    EXPECT_TRUE(IsEntityDifference(&entityDifference));
    EXPECT_FALSE(IsKindOf(&entityDifference.GetEntityInfo(), PropertyDifference::GetStaticEntityInfo()));
    Entity plain;
    EXPECT_FALSE(IsEntityDifference(&plain));
    EXPECT_FALSE(IsEntityDifference(nullptr));
}

}  // namespace
}  // namespace qel::test
