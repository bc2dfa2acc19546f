// Transform elements and transform data: element defaults, accessor writes and script constructors; the world
// values down a hierarchy against hand-worked points; inherit-transform and the flag events; re-parenting and its
// refusals; element edits reaching the hierarchy; the handler's copies; a loaded hierarchy that loops; a data set
// written and read back through the XML entity format; and transform bodies with their pick objects.
#include "qel/data/TransformData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "qel/app/DataBodySet.h"
#include "qel/app/DataElement.h"
#include "qel/app/DataSet.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/Geometry.h"
#include "qel/data/PickObject.h"
#include "qel/data/TransformEntity.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyListenerTable.h"
#include "qel/entity/PropertyValues.h"
#include "qel/script/LuaValue.h"
#include "qel/script/tests/LuaVMTestSupport.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel::test {
namespace {

constexpr float kTolerance = 1e-4f;
const float kHalfRoot2 = std::sqrt(0.5f);
const Quat kQuarterZ(0.0f, 0.0f, kHalfRoot2, kHalfRoot2);

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

void ExpectNear(const Matrix4& actual, const Matrix4& expected) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.columns[column][row], expected.columns[column][row], kTolerance)
                << "column " << column << " row " << row;
        }
    }
}

Vector3 Apply(const Matrix4& m, const Vector3& p) {
    const Vector4 r = m * Vector4(p.x, p.y, p.z, 1.0f);
    return Vector3(r.x, r.y, r.z);
}

Transform MakeTransform(const Vector3& scale, const Quat& rotation, const Vector3& translation) {
    Transform t;
    t.scale = scale;
    t.rotation.quat = rotation;
    t.translation = translation;
    return t;
}

// Records every property event it hears as "<property>:changing" / "<property>:changed", with the sender's name
// when the sender is a data.
class EventJournal final : public Entity {
public:
    void OnPropertyChanging(const PropertyChangeEvent& event) override { Record(event, "changing"); }
    void OnPropertyChanged(const PropertyChangeEvent& event) override {
        Record(event, "changed");
        lastNew = event.newValue;
        lastOld = event.oldValue;
    }
    int Count(const std::string& entry) const {
        int count = 0;
        for (const std::string& seen : entries) count += seen == entry ? 1 : 0;
        return count;
    }

    std::vector<std::string> entries;
    Value lastNew;
    Value lastOld;

private:
    void Record(const PropertyChangeEvent& event, const char* phase) {
        const Data* data = EntityCast<Data>(event.sender.Get());
        std::string entry = data != nullptr ? std::string(data->GetName().GetText()) + "." : std::string();
        entries.push_back(entry + event.propertyName.GetText() + ":" + phase);
    }
};

// Gives tests the stored hierarchy a damaged file could hold.
class RawTransformData final : public TransformData {
public:
    void ForceParent(Entity* entity) { parent = EntityHandle(entity); }
    void ForceChild(Entity* entity) { children.PushBack(EntityHandle(entity)); }
};

// A body that records the world values its data tells it of.
class WorldProbeBody final : public TransformDataBody {
public:
    void OnWorldMatrixChanged(const Matrix4& matrix) override { matrices.push_back(matrix); }
    void OnWorldTransformChanged(const Transform& transform) override { transforms.push_back(transform); }
    std::vector<Matrix4> matrices;
    std::vector<Transform> transforms;
};

// A transform data whose run-time form is a WorldProbeBody.
class BodiedTransformData final : public TransformData {
public:
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& /*context*/) override {
        body.Reset(new WorldProbeBody());
    }
};

// Counts SetVisible calls by value.
class CountingPick final : public PickObject {
public:
    void SetVisible(bool visible) override { (visible ? shown : hidden)++; }
    int shown = 0;
    int hidden = 0;
};

class CountingFactory final : public PickObjectFactory {
public:
    EntityPtrT<PickObject> CreatePickObject(const BoundingBox& box, const Transform& /*placement*/,
                                            const String& groupName, const String& pickName,
                                            const EntityHandle& /*owner*/) override {
        names.push_back(pickName.GetText());
        groups.push_back(groupName.GetText());
        lastBox = box;
        picks.emplace_back(new CountingPick());
        return EntityPtrT<PickObject>(picks.back().Get());
    }
    std::vector<std::string> names;
    std::vector<std::string> groups;
    std::vector<EntityPtrT<CountingPick>> picks;
    BoundingBox lastBox;
};

// A fresh folder of the test's own under the temporary folder, removed with its contents.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() / ("qel-transform-" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string PathOf(const char* name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        RegisterDeclaredGeometryClasses();
        RegisterGeometryClasses();
        Data::RegisterClass();
        DataElement::RegisterClass();
        TransformData::RegisterClass();
        DataBody::RegisterClass();
        TransformDataBody::RegisterEntity();
        DataBodySet::RegisterClass();
        DataSet::RegisterEntity();
        RegisterTransformEntities();
    }
    void TearDown() override {
        SetPickObjectFactory(nullptr);
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    template <class T = TransformData>
    static EntityPtrT<T> MakeData(const char* name) {
        EntityPtrT<T> data(new T());
        data->SetNameAndReferencePath(String(name));
        return data;
    }
    static void Place(TransformData& data, const Transform& local, const Vector3& shear = Vector3(),
                      const PivotTransform& pivot = PivotTransform()) {
        data.GetShearTransformEntity()->shearTransform.shear = shear;
        data.GetPivotTransformEntity()->pivotTransform = pivot;
        data.SetLocalTransform(local);
    }
    static void Write(Entity& entity, const char* name, const Value& value) {
        const PropertyInfo* info = FindProperty(entity, String(name));
        ASSERT_NE(info, nullptr) << name;
        SetValueAndNotify(entity, info, value);
    }
    static Value Read(Entity& entity, const char* name) {
        const PropertyInfo* info = FindProperty(entity, String(name));
        EXPECT_NE(info, nullptr) << name;
        return GetValue(entity, info);
    }
    std::string Run(const char* chunk) {
        if (luaL_dostring(state_, chunk) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_pop(state_, 1);
        return message;
    }
    // Runs chunk, which leaves one entity in the global "made" (set raw: scripts may not make globals); that entity.
    Entity* RunForEntity(const char* chunk) {
        EXPECT_EQ(Run(chunk), "");
        lua_getglobal(state_, "made");
        const EntityPtr made = LuaToEntity(state_, -1);
        lua_pop(state_, 1);
        return made.Get();
    }

    lua_State* state_ = test::StartLuaVM();
};

// ---------------------------------------------------------------------------------------------------------------
// Transform elements
// ---------------------------------------------------------------------------------------------------------------
TEST_F(TransformTest, ElementsStartWithTheirDefaultsAndCopyTheValuesTheyAreMadeFrom) {
    const EntityPtrT<TransformEntity> transform = TransformEntity::Create();
    EXPECT_EQ(transform->transform.scale, Vector3(1, 1, 1));
    EXPECT_EQ(transform->transform.rotation.quat, Quat(0, 0, 0, 1));
    EXPECT_EQ(transform->transform.translation, Vector3());
    EXPECT_EQ(ShearTransformEntity::Create()->shearTransform.shear, Vector3());
    EXPECT_EQ(PivotTransformEntity::Create()->pivotTransform.pivotTranslation, Vector3());
    EXPECT_EQ(TransformRTEntity::Create()->transform.rotation.quat, Quat(0, 0, 0, 1));

    const Transform value = MakeTransform(Vector3(2, 3, 4), kQuarterZ, Vector3(5, 6, 7));
    EXPECT_EQ(TransformEntity::Create(value)->transform.translation, Vector3(5, 6, 7));
    EXPECT_EQ(ShearTransformEntity::Create(Vector3(1, 2, 3))->shearTransform.shear, Vector3(1, 2, 3));
    const EntityPtrT<PivotTransformEntity> pivot = PivotTransformEntity::Create(Vector3(1, 0, 0), Vector3(0, 2, 0));
    EXPECT_EQ(pivot->pivotTransform.pivot, Vector3(1, 0, 0));
    EXPECT_EQ(pivot->pivotTransform.pivotTranslation, Vector3(0, 2, 0));

    // The kind-checked conversions answer null for another class.
    EXPECT_EQ(TransformEntity::Cast(transform.Get()), transform.Get());
    EXPECT_EQ(TransformEntity::Cast(pivot.Get()), nullptr);
    EXPECT_EQ(ShearTransformEntity::Cast(nullptr), nullptr);
    // The default creator of the class makes the same defaults.
    const EntityInfo& info = ShearTransformEntity::GetClassInfo();
    ASSERT_NE(info.scriptConstructor, nullptr);
    Lua context(state_);
    const EntityPtr made = info.scriptConstructor(context);
    ASSERT_NE(ShearTransformEntity::Cast(made.Get()), nullptr);
    EXPECT_EQ(ShearTransformEntity::Cast(made.Get())->shearTransform.shear, Vector3());
}

TEST_F(TransformTest, AccessorWritesStoreAValueOfTheirTypeAndOtherwiseTheirDefault) {
    const EntityPtrT<TransformEntity> transform = TransformEntity::Create();
    const EntityPtrT<ShearTransformEntity> shear = ShearTransformEntity::Create(Vector3(1, 1, 1));
    const EntityPtrT<PivotTransformEntity> pivot = PivotTransformEntity::Create(Vector3(1, 1, 1), Vector3(1, 1, 1));
    const EntityPtrT<TransformRTEntity> rt = TransformRTEntity::Create();
    const Quat skewed(0.0f, 0.0f, 3.0f, 1.0f);  // not of unit length: stored as given
    struct Row {
        Entity* element;
        const char* property;
        Value written;
        Value expected;
    };
    const Row rows[] = {
        {transform.Get(), "scale", Value(Vector3(2, 3, 4)), Value(Vector3(2, 3, 4))},
        {transform.Get(), "scale", Value(int32_t{5}), Value(Vector3())},
        {transform.Get(), "rotQuat", Value(skewed), Value(skewed)},
        {transform.Get(), "rotQuat", Value(Vector3(1, 2, 3)), Value(Quat())},
        {transform.Get(), "translation", Value(Quat(1, 2, 3, 4)), Value(Vector3())},
        {shear.Get(), "shear", Value(Vector3(0, 2, 0)), Value(Vector3(0, 2, 0))},
        {shear.Get(), "shear", Value(String("x")), Value(Vector3())},
        {pivot.Get(), "pivot", Value(Vector3(4, 0, 0)), Value(Vector3(4, 0, 0))},
        {pivot.Get(), "pivotTranslation", Value(Quat()), Value(Vector3())},
        {rt.Get(), "rotQuat", Value(kQuarterZ), Value(kQuarterZ)},
        {rt.Get(), "translation", Value(Vector3(9, 8, 7)), Value(Vector3(9, 8, 7))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        Write(*row.element, row.property, row.written);
        const Value read = Read(*row.element, row.property);
        ASSERT_EQ(read.GetType(), row.expected.GetType());
        if (read.GetType() == kTypeQuat) {
            EXPECT_EQ(read.ToQuat(), row.expected.ToQuat());
        } else {
            EXPECT_EQ(read.ToVector3(), row.expected.ToVector3());
        }
    }
    // The accessors serve the embedded record, which is reflected under the group name.
    EXPECT_EQ(GetValue(*transform, FindProperty(*transform, String("transform_scale"))).ToVector3(), Vector3());
    EXPECT_EQ(GetValue(*pivot, FindProperty(*pivot, String("pivotTransform_pivot"))).ToVector3(), Vector3(4, 0, 0));
    EXPECT_EQ(GetValue(*rt, FindProperty(*rt, String("transform_translation"))).ToVector3(), Vector3(9, 8, 7));
    EXPECT_EQ(GetValue(*shear, FindProperty(*shear, String("shearTransform_shear"))).ToVector3(), Vector3());
}

TEST_F(TransformTest, ScriptConstructorsReadTheirTableFieldsOrFallBackToDefaults) {
    struct Row {
        const char* chunk;
        Vector3 expected;  // the shear, the pivot translation or the scale, by class
    };
    // A shear element made without a table keeps the default 0; one from a table without "shear" gets (1, 1, 1).
    const Row shearRows[] = {
        {"rawset(_G, 'made', ShearTransformEntity())", Vector3()},
        {"rawset(_G, 'made', ShearTransformEntity(5))", Vector3()},
        {"rawset(_G, 'made', ShearTransformEntity({}))", Vector3(1, 1, 1)},
        {"rawset(_G, 'made', ShearTransformEntity({shear = 'no'}))", Vector3(1, 1, 1)},
        {"rawset(_G, 'made', ShearTransformEntity({shear = Vector3(0, 2, 0)}))", Vector3(0, 2, 0)},
    };
    for (const Row& row : shearRows) {
        SCOPED_TRACE(row.chunk);
        const ShearTransformEntity* made = ShearTransformEntity::Cast(RunForEntity(row.chunk));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->shearTransform.shear, row.expected);
    }
    const TransformEntity* scaled =
        TransformEntity::Cast(RunForEntity("rawset(_G, 'made', TransformEntity({scale = Vector3(2, 3, 4)}))"));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->transform.scale, Vector3(2, 3, 4));
    EXPECT_EQ(scaled->transform.rotation.quat, Quat());
    EXPECT_EQ(scaled->transform.translation, Vector3());
    const PivotTransformEntity* pivot = PivotTransformEntity::Cast(
        RunForEntity("rawset(_G, 'made', PivotTransformEntity({pivot = Vector3(1, 0, 0), "
                     "pivotTranslation = Vector3(0, 0, 3)}))"));
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot->pivotTransform.pivot, Vector3(1, 0, 0));
    EXPECT_EQ(pivot->pivotTransform.pivotTranslation, Vector3(0, 0, 3));
    const TransformRTEntity* rt =
        TransformRTEntity::Cast(RunForEntity("rawset(_G, 'made', TransformRTEntity({translation = 7}))"));
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->transform.translation, Vector3());
}

// ---------------------------------------------------------------------------------------------------------------
// Transform data
// ---------------------------------------------------------------------------------------------------------------
TEST_F(TransformTest, ADefaultDataIsAVisiblePlacedRootThatOwnsAndHearsItsElements) {
    const EntityPtrT<TransformData> data = MakeData("root");
    EXPECT_EQ(data->GetFlags(), 0x80000007u);
    EXPECT_EQ(data->GetWorldMatrix(), Matrix4::Identity());
    EXPECT_EQ(data->GetWorldTransform().scale, Vector3(1, 1, 1));
    DynamicArray<EntityPtrT<TransformData>> children;
    data->GetChildren(children);
    EXPECT_EQ(children.count, 0u);
    EXPECT_FALSE(data->GetParent());
    for (Entity* element : {static_cast<Entity*>(data->GetTransformEntity()),
                            static_cast<Entity*>(data->GetShearTransformEntity()),
                            static_cast<Entity*>(data->GetPivotTransformEntity())}) {
        EXPECT_EQ(GetOwnerData(element).Get(), data.Get());
        ASSERT_NE(element->GetPropertyListeners(), nullptr);
        EXPECT_TRUE(element->GetPropertyListeners()->Contains(PropertyListenerTable::GetWildcardName(), data.Get()));
    }
    // Registered with its flags enumeration; worldMatrix reads through the handler.
    const PropertyInfo* flags = FindProperty(*data, String("flags"));
    ASSERT_NE(flags, nullptr);
    ASSERT_NE(flags->enumInfo, nullptr);
    EXPECT_STREQ(flags->enumInfo->GetName(4).GetText(), "ENABLE_INHERIT_TRANSFORM");
    EXPECT_EQ(Read(*data, "worldMatrix").ToMatrix4(), Matrix4::Identity());
}

TEST_F(TransformTest, WorldValuesComposeDownAHierarchyWithPivotAndShearInTheMiddle) {
    // root: a quarter turn about z, moved to (10, 0, 0); middle: moved by (0, 1, 0) about the pivot (1, 0, 0), sheared
    // by (1, 0, 0); leaf: moved by (2, 0, 0).
    const EntityPtrT<TransformData> root = MakeData("root");
    const EntityPtrT<TransformData> middle = MakeData("middle");
    const EntityPtrT<TransformData> leaf = MakeData("leaf");
    middle->SetParent(root->GetHandle());
    leaf->SetParent(middle->GetHandle());
    Place(*root, MakeTransform(Vector3(1, 1, 1), kQuarterZ, Vector3(10, 0, 0)));
    Place(*middle, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(0, 1, 0)), Vector3(1, 0, 0),
          PivotTransform{Vector3(1, 0, 0), Vector3()});
    Place(*leaf, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(2, 0, 0)));

    // Worked by hand: the leaf's origin is (2, 0, 0) in the middle's frame; from the pivot that is (1, 0, 0), kept by
    // the shear, moved by (0, 1, 0) + the pivot: (2, 1, 0); turned and moved by the root: (9, 2, 0). The leaf's
    // (0, 1, 0) is (2, 1, 0), (1, 1, 0) from the pivot, sheared to (2, 1, 0), placed at (3, 2, 0), then (8, 3, 0).
    ExpectNear(Apply(leaf->GetWorldMatrix(), Vector3()), Vector3(9, 2, 0));
    ExpectNear(Apply(leaf->GetWorldMatrix(), Vector3(0, 1, 0)), Vector3(8, 3, 0));
    ExpectNear(Apply(middle->GetWorldMatrix(), Vector3(1, 0, 0)), Vector3(9, 1, 0));  // the pivot: t + p, turned
    ExpectNear(leaf->GetWorldMatrix(),
               MultiplyMatrix(MultiplyMatrix(root->GetLocalMatrix(), middle->GetLocalMatrix()), leaf->GetLocalMatrix()));
    // The world transforms compose the same placements without the shear.
    ExpectNear(middle->GetWorldTransform().translation, Vector3(9, 0, 0));
    ExpectNear(leaf->GetWorldTransform().translation, Vector3(9, 2, 0));
    EXPECT_NEAR(leaf->GetWorldTransform().rotation.quat.z, kHalfRoot2, kTolerance);

    DynamicArray<EntityPtrT<TransformData>> children;
    root->GetChildren(children);
    ASSERT_EQ(children.count, 1u);
    EXPECT_EQ(children[0].Get(), middle.Get());
}

TEST_F(TransformTest, InheritTransformSwitchesAtOnceBetweenTheParentsWorldAndTheIdentity) {
    const EntityPtrT<TransformData> parent = MakeData("parent");
    const EntityPtrT<TransformData> child = MakeData("child");
    child->SetParent(parent->GetHandle());
    Place(*parent, MakeTransform(Vector3(2, 2, 2), Quat(), Vector3(5, 0, 0)));
    Place(*child, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(1, 0, 0)));
    ExpectNear(child->GetWorldTransform().translation, Vector3(7, 0, 0));

    EntityPtrT<EventJournal> journal(new EventJournal());
    child->AddAnyPropertyListener(journal.Get());
    Write(*child, "inheritTransform", Value(false));
    EXPECT_EQ(child->GetFlags() & TransformData::ENABLE_INHERIT_TRANSFORM, 0u);
    EXPECT_FALSE(Read(*child, "inheritTransform").ToBool());
    ExpectNear(child->GetWorldTransform().translation, Vector3(1, 0, 0));
    ExpectNear(child->GetWorldMatrix(), child->GetLocalMatrix());
    EXPECT_EQ(journal->Count("child.flags:changing"), 1);
    EXPECT_EQ(journal->Count("child.flags:changed"), 1);
    EXPECT_EQ(journal->Count("child.inheritTransform:changed"), 1);  // the notifying write's own
    EXPECT_EQ(journal->Count("child.worldMatrix:changed"), 1);

    // Without bit 2 the parent's moves leave the child alone.
    Place(*parent, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(-5, 0, 0)));
    ExpectNear(child->GetWorldTransform().translation, Vector3(1, 0, 0));
    Write(*child, "inheritTransform", Value(true));
    ExpectNear(child->GetWorldTransform().translation, Vector3(-4, 0, 0));
}

TEST_F(TransformTest, FlagSettersSendTheFlagsEventsEvenWhenNothingChanges) {
    const EntityPtrT<TransformData> data = MakeData("lamp");
    EntityPtrT<EventJournal> journal(new EventJournal());
    data->AddAnyPropertyListener(journal.Get());
    data->SetVisibility(true);  // already visible
    EXPECT_EQ(journal->entries, std::vector<std::string>({"lamp.flags:changing", "lamp.flags:changed"}));
    EXPECT_EQ(journal->lastNew.ToUInt32(), 0x80000007u);
    data->SetSelection(false);
    EXPECT_EQ(data->GetFlags(), 0x80000005u);
    EXPECT_EQ(journal->lastNew.ToUInt32(), 0x80000005u);
    EXPECT_EQ(journal->lastOld.ToUInt32(), 0x80000005u);  // the changed event carries the new word twice
    Write(*data, "visibility", Value(false));
    EXPECT_FALSE(Read(*data, "visibility").ToBool());
    EXPECT_FALSE(Read(*data, "selection").ToBool());
    EXPECT_EQ(data->GetFlags(), 0x80000004u);
}

TEST_F(TransformTest, SetParentRefusesTheDataItselfAndItsDescendants) {
    const EntityPtrT<TransformData> a = MakeData("a");
    const EntityPtrT<TransformData> b = MakeData("b");
    const EntityPtrT<TransformData> c = MakeData("c");
    b->SetParent(a->GetHandle());
    c->SetParent(b->GetHandle());
    for (const EntityPtrT<TransformData>* refused : {&a, &b, &c}) {
        a->SetParent((*refused)->GetHandle());
        EXPECT_FALSE(a->GetParent());
    }
    Write(*b, "parent", Value(c->GetHandle()));  // the property write is SetParent too
    EXPECT_EQ(b->GetParent().Get(), a.Get());
    DynamicArray<EntityPtrT<TransformData>> children;
    a->GetChildren(children);
    ASSERT_EQ(children.count, 1u);

    // Moving c up to a: b no longer lists it, and moving b leaves c alone.
    c->SetParent(a->GetHandle());
    b->GetChildren(children);
    EXPECT_EQ(children.count, 0u);
    a->GetChildren(children);
    ASSERT_EQ(children.count, 2u);
    EXPECT_EQ(children[1].Get(), c.Get());
    const Vector3 before = c->GetWorldTransform().translation;
    Place(*b, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(3, 3, 3)));
    EXPECT_EQ(c->GetWorldTransform().translation, before);
    // Setting the same parent again changes nothing; an empty handle makes a root.
    c->SetParent(a->GetHandle());
    a->GetChildren(children);
    EXPECT_EQ(children.count, 2u);
    c->SetParent(EntityHandle());
    a->GetChildren(children);
    EXPECT_EQ(children.count, 1u);
}

TEST_F(TransformTest, AnElementEditRaisesTheDatasEventAndMovesTheWholeBranch) {
    const EntityPtrT<TransformData> parent = MakeData("parent");
    const EntityPtrT<TransformData> child = MakeData("child");
    child->SetParent(parent->GetHandle());
    EntityPtrT<EventJournal> journal(new EventJournal());
    parent->AddAnyPropertyListener(journal.Get());
    child->AddAnyPropertyListener(journal.Get());

    Write(*parent->GetTransformEntity(), "translation", Value(Vector3(0, 4, 0)));
    EXPECT_EQ(journal->Count("parent.transform:changed"), 1);
    EXPECT_EQ(journal->Count("parent.worldMatrix:changing"), 1);
    EXPECT_EQ(journal->Count("child.worldMatrix:changed"), 1);
    ExpectNear(child->GetWorldTransform().translation, Vector3(0, 4, 0));

    journal->entries.clear();
    Write(*parent->GetPivotTransformEntity(), "pivotTranslation", Value(Vector3(1, 0, 0)));
    EXPECT_EQ(journal->Count("parent.pivotTransform:changed"), 1);
    ExpectNear(child->GetWorldTransform().translation, Vector3(1, 4, 0));
    Write(*parent->GetShearTransformEntity(), "shear", Value(Vector3(2, 0, 0)));
    EXPECT_EQ(journal->Count("parent.shearTransform:changed"), 1);
    // The shear tilts the child's y axis in world space.
    ExpectNear(Apply(child->GetWorldMatrix(), Vector3(0, 1, 0)), Vector3(3, 5, 0));
}

TEST_F(TransformTest, ElementPropertyWritesCopyValuesAndWorldTransformReadsMakeFreshEntities) {
    const EntityPtrT<TransformData> data = MakeData("box");
    TransformEntity* own = data->GetTransformEntity();
    const Transform moved = MakeTransform(Vector3(2, 2, 2), Quat(), Vector3(1, 2, 3));
    Write(*data, "transform", Value(EntityPtr(TransformEntity::Create(moved).Get())));
    EXPECT_EQ(data->GetTransformEntity(), own);  // values copied into the own element
    EXPECT_EQ(own->transform.translation, Vector3(1, 2, 3));
    ExpectNear(data->GetWorldTransform().translation, Vector3(1, 2, 3));
    // A value of another kind (or none) changes nothing.
    Write(*data, "transform", Value(EntityPtr(ShearTransformEntity::Create(Vector3(9, 9, 9)).Get())));
    Write(*data, "transform", Value(EntityPtr()));
    Write(*data, "shearTransform", Value(EntityPtr(TransformEntity::Create().Get())));
    EXPECT_EQ(own->transform.translation, Vector3(1, 2, 3));
    EXPECT_EQ(data->GetShearTransformEntity()->shearTransform.shear, Vector3());
    Write(*data, "pivotTransform",
          Value(EntityPtr(PivotTransformEntity::Create(Vector3(1, 1, 1), Vector3(0, 0, 1)).Get())));
    EXPECT_EQ(data->GetPivotTransformEntity()->pivotTransform.pivot, Vector3(1, 1, 1));
    ExpectNear(data->GetWorldTransform().translation, Vector3(0, 1, 3));  // t + q + p - 2p

    const EntityPtr first = Read(*data, "worldTransform").ToEntityPtr();
    const EntityPtr second = Read(*data, "worldTransform").ToEntityPtr();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(TransformEntity::Cast(first.Get())->transform.translation,
              TransformEntity::Cast(second.Get())->transform.translation);
    EXPECT_EQ(TransformEntity::Cast(first.Get())->transform.scale, Vector3(2, 2, 2));
}

TEST_F(TransformTest, TheWorldUpdateReachesEachDataOnceWhenALoadedHierarchyLoops) {
    // As a damaged file could hold them: a and b each other's parent and child, b also listing a stranger that
    // names someone else as its parent.
    const EntityPtrT<RawTransformData> a = MakeData<RawTransformData>("a");
    const EntityPtrT<RawTransformData> b = MakeData<RawTransformData>("b");
    const EntityPtrT<RawTransformData> stranger = MakeData<RawTransformData>("stranger");
    a->ForceParent(b.Get());
    a->ForceChild(b.Get());
    b->ForceParent(a.Get());
    b->ForceChild(a.Get());
    b->ForceChild(stranger.Get());
    stranger->ForceParent(a.Get());
    EntityPtrT<EventJournal> journal(new EventJournal());
    for (TransformData* data : {static_cast<TransformData*>(a.Get()), static_cast<TransformData*>(b.Get()),
                                static_cast<TransformData*>(stranger.Get())}) {
        data->AddAnyPropertyListener(journal.Get());
    }
    Place(*b, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(0, 0, 1)));
    a->UpdateWorldTransform(true);
    EXPECT_EQ(journal->Count("a.worldMatrix:changed"), 1);
    EXPECT_EQ(journal->Count("b.worldMatrix:changed"), 1);
    EXPECT_EQ(journal->Count("stranger.worldMatrix:changed"), 0);

    // Re-parenting below a loop that does not hold the data ends too.
    const EntityPtrT<TransformData> c = MakeData("c");
    c->SetParent(a->GetHandle());
    EXPECT_EQ(c->GetParent().Get(), a.Get());
}

// Drops the entity it is given when it hears its first "worldMatrix" change.
class DroppingListener final : public Entity {
public:
    void OnPropertyChanged(const PropertyChangeEvent& event) override {
        if (event.propertyName == String("worldMatrix")) victim.Reset();
    }
    EntityPtr victim;
};

TEST_F(TransformTest, ADataDroppedByAListenerDuringTheWalkIsStillUpdatedSafely) {
    const EntityPtrT<TransformData> parent = MakeData("parent");
    const EntityPtrT<TransformData> first = MakeData("first");
    EntityPtrT<TransformData> second = MakeData("second");
    first->SetParent(parent->GetHandle());
    second->SetParent(parent->GetHandle());
    const EntityPtrT<DroppingListener> listener(new DroppingListener());
    first->AddAnyPropertyListener(listener.Get());
    TransformData* secondData = second.Get();
    const EntityPtrT<EventJournal> journal(new EventJournal());
    secondData->AddAnyPropertyListener(journal.Get());
    listener->victim = EntityPtr(secondData);
    second.Reset();  // the listener holds the last reference, and drops it while first is told
    Place(*parent, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(1, 0, 0)));
    parent->GetTransformEntity()->transform.translation = Vector3(2, 0, 0);
    parent->UpdateWorldTransform(true);
    EXPECT_FALSE(listener->victim);
    EXPECT_EQ(journal->Count("second.worldMatrix:changed"), 1);  // reached after it was dropped, then gone
}

TEST_F(TransformTest, ADataSetWrittenAndReadBackKeepsItsHierarchyAndWorldValues) {
    ScratchFolder folder;
    const Path file(folder.PathOf("placement.qel2").c_str());
    Matrix4 expectedLeaf;
    {
        const EntityPtrT<DataSet> dataSet = DataSet::Create();
        const EntityPtrT<TransformData> root = MakeData("root");
        const EntityPtrT<TransformData> middle = MakeData("middle");
        const EntityPtrT<TransformData> leaf = MakeData("leaf");
        for (TransformData* data : {root.Get(), middle.Get(), leaf.Get()}) ASSERT_EQ(dataSet->AddData(data), kResultOk);
        middle->SetParent(root->GetHandle());
        leaf->SetParent(middle->GetHandle());
        Place(*root, MakeTransform(Vector3(1, 1, 1), kQuarterZ, Vector3(10, 0, 0)));
        Place(*middle, MakeTransform(Vector3(1, 2, 1), Quat(), Vector3(0, 1, 0)), Vector3(1, 0, 0),
              PivotTransform{Vector3(1, 0, 0), Vector3(0, 0, 2)});
        Place(*leaf, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(2, 0, 0)));
        middle->SetSelection(false);
        expectedLeaf = leaf->GetWorldMatrix();
        const SharedPtr<EntitySerializer> writer(new EntitySerializer());
        ASSERT_EQ(writer->AddEntity(dataSet.Get()), kResultOk);
        ASSERT_EQ(writer->Write(file, false), kResultOk);
    }
    const SharedPtr<EntitySerializer> reader(new EntitySerializer());
    ASSERT_EQ(reader->Read(file), kResultOk);
    ASSERT_GT(reader->GetEntityCount(), 0u);
    DataSet* loaded = EntityCast<DataSet>(reader->GetEntity(0).Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDataList().count, 3u);
    EXPECT_EQ(loaded->GetDataIndex().count, 3u);
    TransformData* root = EntityCast<TransformData>(loaded->GetData(String("root")).Get());
    TransformData* middle = EntityCast<TransformData>(loaded->GetData(String("middle")).Get());
    TransformData* leaf = EntityCast<TransformData>(loaded->GetData(String("leaf")).Get());
    ASSERT_TRUE(root != nullptr && middle != nullptr && leaf != nullptr);
    EXPECT_EQ(leaf->GetDataSet().Get(), loaded);
    EXPECT_EQ(middle->GetParent().Get(), root);
    EXPECT_EQ(leaf->GetParent().Get(), middle);
    EXPECT_EQ(middle->GetFlags(), 0x80000005u);
    // The world values are recomputed once the load is complete.
    ExpectNear(leaf->GetWorldMatrix(), expectedLeaf);
    DynamicArray<EntityPtrT<TransformData>> roots;
    loaded->CollectRootTransformData(roots);
    ASSERT_EQ(roots.count, 1u);
    EXPECT_EQ(roots[0].Get(), root);
    // The elements know their owner and are heard: an edit moves the branch.
    EXPECT_EQ(GetOwnerData(middle->GetShearTransformEntity()).Get(), middle);
    EXPECT_EQ(middle->GetPivotTransformEntity()->pivotTransform.pivotTranslation, Vector3(0, 0, 2));
    Write(*root->GetTransformEntity(), "translation", Value(Vector3(0, 0, 0)));
    const Vector3 before = Apply(expectedLeaf, Vector3());
    ExpectNear(Apply(leaf->GetWorldMatrix(), Vector3()), Vector3(before.x - 10, before.y, before.z));
}

// ---------------------------------------------------------------------------------------------------------------
// Transform bodies
// ---------------------------------------------------------------------------------------------------------------
TEST_F(TransformTest, ABodyHearsItsDatasWorldChangesAndFindsItsParentsBody) {
    const EntityPtrT<DataSet> dataSet = DataSet::Create();
    const EntityPtrT<BodiedTransformData> parent = MakeData<BodiedTransformData>("parent");
    const EntityPtrT<BodiedTransformData> child = MakeData<BodiedTransformData>("child");
    ASSERT_EQ(dataSet->AddData(parent.Get()), kResultOk);
    ASSERT_EQ(dataSet->AddData(child.Get()), kResultOk);
    child->SetParent(parent->GetHandle());
    const EntityPtrT<DataBodySet> set = dataSet->CreateDataBodySet();
    auto* childBody = static_cast<WorldProbeBody*>(set->GetDataBody(String("child")).Get());
    ASSERT_NE(childBody, nullptr);
    EXPECT_EQ(childBody->GetParentBody().Get(), set->GetDataBody(String("parent")).Get());
    childBody->ClearFlags(DataBody::kFlagUpdateRequested);

    Place(*parent, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(0, 3, 0)));  // without notification
    EXPECT_TRUE(childBody->matrices.empty());
    Write(*parent->GetTransformEntity(), "translation", Value(Vector3(0, 5, 0)));
    ASSERT_EQ(childBody->matrices.size(), 1u);
    ExpectNear(Apply(childBody->matrices[0], Vector3()), Vector3(0, 5, 0));
    ExpectNear(childBody->transforms.at(0).translation, Vector3(0, 5, 0));
    EXPECT_NE(childBody->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
    ExpectNear(Apply(childBody->GetDataWorldMatrix(), Vector3()), Vector3(0, 5, 0));

    // Unbound, the body answers the identity.
    childBody->SetData(nullptr);
    EXPECT_EQ(childBody->GetDataWorldMatrix(), Matrix4::Identity());
    EXPECT_EQ(childBody->GetDataWorldTransform().scale, Vector3(1, 1, 1));
    EXPECT_FALSE(childBody->GetParentBody());
}

TEST_F(TransformTest, PickObjectsFollowAnEditableDataWhileAFactoryIsInstalled) {
    CountingFactory factory;
    SetPickObjectFactory(&factory);
    const EntityPtrT<DataSet> dataSet = DataSet::Create();
    const EntityPtrT<BodiedTransformData> data = MakeData<BodiedTransformData>("lamp");
    ASSERT_EQ(dataSet->AddData(data.Get()), kResultOk);
    const EntityPtrT<DataBodySet> plain = dataSet->CreateDataBodySet();
    auto* plainBody = static_cast<TransformDataBody*>(plain->GetDataBody(String("lamp")).Get());
    plainBody->SetUp();
    EXPECT_TRUE(factory.names.empty());  // not an editable data set: no picks
    EXPECT_EQ(plainBody->RemovePickObject(String("Default")), -1);

    dataSet->SetEditable(true);
    const EntityPtrT<DataBodySet> set = dataSet->CreateDataBodySet();
    auto* body = static_cast<TransformDataBody*>(set->GetDataBody(String("lamp")).Get());
    factory.names.clear();
    body->SetUp();
    EXPECT_EQ(factory.names, std::vector<std::string>({"Bounding", "Icon"}));
    EXPECT_EQ(body->GetPickObjects().GetCount(), 2u);
    EXPECT_EQ(factory.lastBox.max, Vector3(0.5f, 0.5f, 0.5f));
    // No label exists, so the icon is hidden; the first visibility check shows both picks.
    const EntityPtrT<CountingPick> icon = factory.picks.back();
    EXPECT_EQ(icon->hidden, 1);
    EXPECT_EQ(body->GetLastFlags(), data->GetFlags());

    // Hiding the data hides every pick at the next update; an update without a change leaves them.
    const EntityPtrT<CountingPick> bounding = factory.picks[factory.picks.size() - 2];
    const int shownBefore = bounding->shown;
    data->SetVisibility(false);
    body->Update();
    EXPECT_EQ(bounding->hidden, 1);
    body->Update();
    EXPECT_EQ(bounding->hidden, 1);
    data->SetVisibility(true);
    body->Update();
    EXPECT_EQ(bounding->shown, shownBefore + 1);

    // An update request makes the picks afresh, grouped under the owning bucket's name (none here).
    factory.names.clear();
    body->RequestUpdate();
    EXPECT_EQ(factory.names, std::vector<std::string>({"Bounding", "Icon"}));
    EXPECT_EQ(factory.groups.back(), "");
    EXPECT_EQ(body->GetPickObjects().GetCount(), 2u);

    // A new box remakes the bounding pick (grouped under nothing: the set has neither bucket nor file, so it is
    // hidden instead).
    body->SetLocalBoundingBox(BoundingBox{Vector3(-1, -1, -1), Vector3(1, 1, 1)});
    EXPECT_EQ(body->GetLocalBoundingBox().max, Vector3(1, 1, 1));
    EXPECT_EQ(body->RemovePickObject(String("Default")), 0);
    EXPECT_EQ(body->RemovePickObject(String("Default")), -1);
}

TEST_F(TransformTest, ScriptsListChildrenByNameAndReadABodysWorldValues) {
    const EntityPtrT<TransformData> parent = MakeData("parent");
    const EntityPtrT<TransformData> first = MakeData("first");
    const EntityPtrT<TransformData> second = MakeData("second");
    first->SetParent(parent->GetHandle());
    second->SetParent(parent->GetHandle());
    LuaPushEntity(state_, parent.Get());
    test::SetGlobal(state_, "parent");
    LuaPushEntity(state_, first.Get());
    test::SetGlobal(state_, "first");
    EXPECT_EQ(Run("local list = parent:GetChildren()\n"
                  "assert(list.first == first and list.second ~= nil)\n"
                  "local n = 0 for _ in pairs(list) do n = n + 1 end assert(n == 2)"),
              "");
    EXPECT_NE(Run("TransformData.GetChildren(NULL)").find("entity is null"), std::string::npos);
    EXPECT_NE(Run("TransformData.GetChildren(TransformEntity())").find("TransformData"), std::string::npos);

    const EntityPtrT<WorldProbeBody> body(new WorldProbeBody());
    first->SetLocalTransform(MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(4, 5, 6)));
    body->SetData(first.Get());
    LuaPushEntity(state_, body.Get());
    test::SetGlobal(state_, "body");
    Entity* world = RunForEntity("rawset(_G, 'made', body:GetWorldTransform())");
    ASSERT_NE(TransformEntity::Cast(world), nullptr);
    EXPECT_EQ(TransformEntity::Cast(world)->transform.translation, Vector3(4, 5, 6));
    EXPECT_EQ(Run("rawset(_G, 'made', body:GetWorldMatrix())"), "");
    lua_getglobal(state_, "made");
    EXPECT_EQ(Value(LuaToValue(state_, -1)).ToMatrix4(), first->GetWorldMatrix());
    lua_pop(state_, 1);
}

}  // namespace
}  // namespace qel::test
