// Entity and data-set differences: a snapshot against later values gives exactly the changed elements of plain
// properties, applying them by name to fresh entities restores the changes, and only alive, named targets of
// the right shape receive them.
#include <gtest/gtest.h>

#include <iterator>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/PropertyInfo.h"
#include "qel/serial/DataSetDifference.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

// "DifferenceProbe": a float, a string, two uint32 slots and an entity pointer, which is never compared.
class DifferenceProbe : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static const PropertyDescription kProperties[] = {
            {"speed", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DifferenceProbe, speed), 1,
             PackPropertyWord(0, kTypeFloat), nullptr, nullptr},
            {"label", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DifferenceProbe, label), 1,
             PackPropertyWord(1, kTypeString), nullptr, nullptr},
            {"slots", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DifferenceProbe, slots), 2,
             PackPropertyWord(2, kTypeUInt32), nullptr, nullptr},
            {"held", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DifferenceProbe, held), 1,
             PackPropertyWord(3, kTypeEntityPtr), &Entity::GetStaticEntityInfo, nullptr},
        };
        static const ClassDescription kDescription = {"DifferenceProbe", &DifferenceProbe::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
        static impl::StaticEntityInfo info(String("DifferenceProbe"), Entity::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(DifferenceProbe)), 0, false, false, nullptr,
                                           nullptr, nullptr, nullptr, kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }

    float speed = 1.0f;
    String label = String("start");
    uint32_t slots[2] = {10, 20};
    EntityPtr held;
};

// "DifferenceProbeAsText": "speed" of another type than the probe's.
class TextSpeedProbe : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static const PropertyDescription kProperties[] = {
            {"speed", nullptr, "", nullptr, QEL_MEMBER_OFFSET(TextSpeedProbe, speed), 1,
             PackPropertyWord(0, kTypeString), nullptr, nullptr},
        };
        static const ClassDescription kDescription = {"DifferenceProbeAsText", &TextSpeedProbe::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
        static impl::StaticEntityInfo info(String("DifferenceProbeAsText"), Entity::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(TextSpeedProbe)), 0, false, false, nullptr,
                                           nullptr, nullptr, nullptr, kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }

    String speed = String("slow");
};

class DataSetDifferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo());
        RegisterDifferenceClasses();
        EntityInfo::RegisterFromDescription(DifferenceProbe::GetStaticEntityInfo());
        EntityInfo::RegisterFromDescription(TextSpeedProbe::GetStaticEntityInfo());
    }
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
};

TEST_F(DataSetDifferenceTest, ChangedElementsAloneAreRecordedAndReappliedToAFreshEntity) {
    struct Case {
        const char* what;
        void (*change)(DifferenceProbe&);
        const char* changedNames;  // the changed properties, in property order, one letter each: s, l, t (slots)
    };
    const Case cases[] = {
        {"nothing", [](DifferenceProbe&) {}, ""},
        {"speed", [](DifferenceProbe& p) { p.speed = 2.5f; }, "s"},
        {"second slot", [](DifferenceProbe& p) { p.slots[1] = 99; }, "t"},
        {"label and first slot", [](DifferenceProbe& p) { p.label = String("moved"); p.slots[0] = 7; }, "lt"},
        {"held pointer only", [](DifferenceProbe& p) { p.held.Reset(new DifferenceProbe()); }, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EntityPtrT<DifferenceProbe> loaded(new DifferenceProbe());
        const EntityPtrT<EntityDifference> baseline = EntityDifference::Create();
        baseline->TakeSnapshot(*loaded);
        uint32_t probeElements = 0;  // the entity part contributes its own plain properties too
        for (const EntityDifference::ElementValue& element : baseline->GetSnapshot()) {
            EXPECT_NE(element.property->name, String("held"));
            if (element.property->name == String("speed") || element.property->name == String("label") ||
                element.property->name == String("slots")) {
                ++probeElements;
            }
        }
        EXPECT_EQ(probeElements, 4u);  // speed, label, two slots
        row.change(*loaded);

        const EntityPtrT<EntityDifference> changes = EntityDifference::Create();
        changes->Compute(*loaded, *baseline);
        std::string names;
        for (const EntityDifference::ElementValue& change : changes->GetChanges()) {
            const String& name = change.property->name;
            names += name == String("speed")   ? 's'
                     : name == String("label") ? 'l'
                     : name == String("slots") ? 't'
                                               : '?';
        }
        EXPECT_EQ(names, row.changedNames);

        EntityPtrT<DifferenceProbe> reloaded(new DifferenceProbe());
        changes->Apply(*reloaded);
        EXPECT_EQ(reloaded->speed, loaded->speed);
        EXPECT_EQ(reloaded->label, loaded->label);
        EXPECT_EQ(reloaded->slots[0], loaded->slots[0]);
        EXPECT_EQ(reloaded->slots[1], loaded->slots[1]);
        EXPECT_FALSE(reloaded->held);
    }
}

TEST_F(DataSetDifferenceTest, OverridesGoByDataNameToAliveTargetsOfTheSameShape) {
    EntityPtrT<DifferenceProbe> moved(new DifferenceProbe());
    EntityPtrT<DifferenceProbe> still(new DifferenceProbe());
    StringMap<EntityPtr> loaded;
    loaded.Insert(String("moved"), EntityPtr(moved.Get()));
    loaded.Insert(String("still"), EntityPtr(still.Get()));
    loaded.Insert(String("gone"), EntityPtr());
    StringMap<EntityPtrT<EntityDifference>> baselines;
    for (const char* name : {"moved", "still", "gone"}) {
        EntityPtrT<EntityDifference> baseline = EntityDifference::Create();
        baseline->TakeSnapshot(*moved);
        baselines.Insert(String(name), baseline);
    }
    moved->speed = 4.0f;

    const EntityPtrT<DataSetDifference> overrides = DataSetDifference::Compute(loaded, baselines);
    ASSERT_TRUE(overrides);
    ASSERT_NE(overrides->Find(String("moved")), nullptr);
    EXPECT_EQ(overrides->Find(String("moved"))->GetChanges().count, 1u);
    ASSERT_NE(overrides->Find(String("still")), nullptr);
    EXPECT_EQ(overrides->Find(String("still"))->GetChanges().count, 0u);
    EXPECT_EQ(overrides->Find(String("gone")), nullptr);

    DataSetReference* const owner = reinterpret_cast<DataSetReference*>(overrides.Get());  // only compared
    overrides->SetOwner(owner);
    EXPECT_EQ(overrides->Find(String("moved"))->GetOwner(), owner);
    EXPECT_EQ(overrides->Find(String("still"))->GetOwner(), owner);

    // After a reload: "moved" is found again, "still" is not loaded this time, and a data of another shape under
    // the moved name elsewhere receives nothing.
    EntityPtrT<DifferenceProbe> movedAgain(new DifferenceProbe());
    StringMap<EntityPtr> reloaded;
    reloaded.Insert(String("moved"), EntityPtr(movedAgain.Get()));
    EXPECT_EQ(overrides->Apply(reloaded), 1u);
    EXPECT_EQ(movedAgain->speed, 4.0f);

    EntityPtrT<TextSpeedProbe> otherShape(new TextSpeedProbe());
    StringMap<EntityPtr> otherShapes;
    otherShapes.Insert(String("moved"), EntityPtr(otherShape.Get()));
    overrides->Apply(otherShapes);
    EXPECT_EQ(otherShape->speed, String("slow"));
}

TEST_F(DataSetDifferenceTest, TheDifferenceClassesRegisterUnderTheirNames) {
    for (const char* name : {"PropertyDifference", "EntityDifference", "DataSetDifference"}) {
        const EntityInfo* info = EntityInfo::FindClass(String(name));
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->superClass, Entity::GetStaticEntityInfo()) << name;
        EXPECT_EQ(info->version, 0) << name;
    }
}

}  // namespace
}  // namespace qel::test
