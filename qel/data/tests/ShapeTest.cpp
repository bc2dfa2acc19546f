// Shapes: their classes, the world shapes their bodies keep (from the data's placement, after set-up, updates and
// notified world changes), the two size properties that live in the transform's scale, the queries the bodies
// answer, the capsule's component editing, and the proxies of editable shapes.
#include "qel/data/Shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qel/app/DataSet.h"
#include "qel/data/TransformEntity.h"
#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/Value.h"

namespace qel::test {
namespace {

constexpr float kTolerance = 1e-5f;
const float kHalfSqrt2 = std::sqrt(0.5f);

void ExpectNear(const Vector3& actual, const Vector3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}
Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

// Counts what it is told; kept by the test.
class CountingProxy final : public ShapeProxy {
public:
    explicit CountingProxy(int* changes) : changes_(changes) {}
    void OnShapeChanged() override { ++*changes_; }

private:
    int* changes_;
};

class CountingProxyFactory final : public ShapeProxyFactory {
public:
    SharedPtr<ShapeProxy> CreateShapeProxy(const EntityPtrT<ShapeDataBody>& body) override {
        bodies.push_back(body.Get());
        return SharedPtr<ShapeProxy>(new CountingProxy(&changes));
    }
    std::vector<const ShapeDataBody*> bodies;
    int changes = 0;
};

class ShapeTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        RegisterDeclaredGeometryClasses();
        RegisterGeometryClasses();
        TransformData::RegisterClass();
        TransformDataBody::RegisterEntity();
        RegisterTransformEntities();
        impl::EntityClassDictionary::RegisterEntity();
        RegisterShapeClasses();
    }
    void TearDown() override {
        SetShapeProxyFactory(nullptr);
        DataClassTest::TearDown();
    }

    // A body for data in a fresh body set, set up once.
    EntityPtrT<ShapeDataBody> MakeBody(Data& data) {
        sets_.push_back(DataBodySet::Create(nullptr));
        const EntityPtrT<DataBody> body = sets_.back()->CreateDataBodyFor(data);
        EXPECT_TRUE(body);
        body->SetUp();
        return EntityPtrT<ShapeDataBody>(static_cast<ShapeDataBody*>(body.Get()));
    }

    static Transform Placed(const Vector3& scale, const Quat& rotation, const Vector3& translation) {
        Transform transform;
        transform.scale = scale;
        transform.rotation.quat = rotation;
        transform.translation = translation;
        return transform;
    }

    std::vector<EntityPtrT<DataBodySet>> sets_;
};

TEST_F(ShapeTest, TheEightClassesAreRegisteredAndTheThreeShapesFiledUnderShape) {
    const struct {
        const EntityInfo* info;
        const char* name;
        const EntityInfo* super;
        bool block;
        bool loadable;
        bool creatable;
    } classes[] = {
        {ShapeData::GetStaticEntityInfo(), "ShapeData", TransformData::GetStaticEntityInfo(), true, false, false},
        {CapsuleShape::GetStaticEntityInfo(), "CapsuleShape", ShapeData::GetStaticEntityInfo(), true, true, true},
        {BoxShape::GetStaticEntityInfo(), "BoxShape", ShapeData::GetStaticEntityInfo(), true, true, true},
        {SphereShape::GetStaticEntityInfo(), "SphereShape", ShapeData::GetStaticEntityInfo(), true, true, true},
        {ShapeDataBody::GetStaticEntityInfo(), "ShapeDataBody", TransformDataBody::GetStaticEntityInfo(), false,
         false, false},
        {CapsuleShapeBody::GetStaticEntityInfo(), "CapsuleShapeBody", ShapeDataBody::GetStaticEntityInfo(), false,
         true, false},
        {BoxShapeBody::GetStaticEntityInfo(), "BoxShapeBody", ShapeDataBody::GetStaticEntityInfo(), false, true,
         false},
        {SphereShapeBody::GetStaticEntityInfo(), "SphereShapeBody", ShapeDataBody::GetStaticEntityInfo(), false, true,
         false},
    };
    for (const auto& row : classes) {
        EXPECT_EQ(EntityInfo::FindClass(String(row.name)), row.info) << row.name;
        EXPECT_EQ(row.info->superClass, row.super) << row.name;
        EXPECT_EQ(row.info->version, 0) << row.name;
        EXPECT_EQ(row.info->block != 0, row.block) << row.name;
        EXPECT_EQ(row.info->createFunc != nullptr, row.loadable) << row.name;
        EXPECT_EQ(row.info->scriptConstructor != nullptr, row.creatable) << row.name;
        EXPECT_EQ(Run(std::string("return type(") + row.name + ")"), "table") << row.name;
    }
    EXPECT_EQ(Run("return table.concat(EntityClassDictionary.GetClassNameList('Shape'), ',')"),
              "SphereShape,BoxShape,CapsuleShape");
    for (const char* field : {"shape_p0", "shape_p1"}) {
        EXPECT_NE(CapsuleShapeBody::GetClassInfo().FindProperty(String(field)), nullptr) << field;
    }
    EXPECT_NE(BoxShapeBody::GetClassInfo().FindProperty(String("shape_rotation")), nullptr);
    EXPECT_NE(SphereShapeBody::GetClassInfo().FindProperty(String("shape_p")), nullptr);
}

TEST_F(ShapeTest, ADefaultCapsuleLiesAlongXWithItsRadiusAroundIt) {
    const EntityPtr made = CapsuleShape::Create();
    auto* capsule = static_cast<CapsuleShape*>(made.Get());
    const EntityPtrT<ShapeDataBody> body = MakeBody(*capsule);
    const Capsule& world = static_cast<CapsuleShapeBody*>(body.Get())->GetWorldCapsule();
    EXPECT_EQ(world.p0, Vector4(-0.5f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(world.p1, Vector4(0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body->GetWorldBox().min, Vector3(-1.0f, -0.5f, -0.5f));
    EXPECT_EQ(body->GetWorldBox().max, Vector3(1.0f, 0.5f, 0.5f));
    EXPECT_EQ(body->GetLocalBoundingBox().min, Vector3(-1.0f, -0.5f, -0.5f));

    const struct {
        Vector3 point;
        bool inside;
        Vector3 closest;
    } cases[] = {
        {Vector3(0.0f, 0.5f, 0.0f), false, Vector3(0.0f, 0.5f, 0.0f)},  // exactly the radius: outside
        {Vector3(0.2f, 0.3f, 0.0f), true, Vector3(0.2f, 0.3f, 0.0f)},
        {Vector3(0.0f, 0.0f, 2.0f), false, Vector3(0.0f, 0.0f, 0.5f)},
        {Vector3(3.0f, 0.0f, 0.0f), false, Vector3(1.0f, 0.0f, 0.0f)},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(body->Contains(row.point), row.inside) << row.point.x << "," << row.point.y << "," << row.point.z;
        ExpectNear(body->ClosestPoint(row.point), row.closest, "capsule");
    }
}

TEST_F(ShapeTest, ANotifiedMoveOfTheCapsuleRecomputesItsWorldShapeAtOnce) {
    const EntityPtr made = CapsuleShape::Create();
    auto* capsule = static_cast<CapsuleShape*>(made.Get());
    capsule->point1 = Vector3(0.5f, 0.0f, 2.0f);
    capsule->radius = 0.25f;
    const EntityPtrT<ShapeDataBody> body = MakeBody(*capsule);
    // A quarter turn about z and a move to (10, 0, 0): local x becomes world y.
    capsule->SetLocalTransformNotified(
        Placed(Vector3(1.0f, 1.0f, 1.0f), Quat(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2), Vector3(10.0f, 0.0f, 0.0f)));
    const Capsule& world = static_cast<CapsuleShapeBody*>(body.Get())->GetWorldCapsule();
    ExpectNear(Xyz(world.p0), Vector3(10.0f, -0.5f, 0.0f), "p0");
    ExpectNear(Xyz(world.p1), Vector3(10.0f, 0.5f, 2.0f), "p1");
    EXPECT_EQ(world.p0.w, 0.25f);  // the radius is not placed
    ExpectNear(body->GetWorldBox().min, Vector3(9.75f, -0.75f, -0.25f), "world min");
    ExpectNear(body->GetWorldBox().max, Vector3(10.25f, 0.75f, 2.25f), "world max");
    ExpectNear(body->GetLocalBoundingBox().max, Vector3(0.75f, 0.25f, 2.25f), "local max");
    EXPECT_TRUE(body->Contains(Vector3(10.0f, 0.0f, 1.0f)));
    EXPECT_FALSE(body->Contains(Vector3(0.0f, 0.0f, 1.0f)));

    // A changed end point reaches the body as a data change: the shape follows at the next update.
    SetValueAndNotify(*capsule, FindProperty(*capsule, String("point0")), Value(Vector3(-0.5f, 0.0f, -2.0f)));
    ExpectNear(Xyz(world.p0), Vector3(10.0f, -0.5f, 0.0f), "before the update");
    EXPECT_NE(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
    body->Update();
    ExpectNear(Xyz(world.p0), Vector3(10.0f, -0.5f, -2.0f), "after the update");

    // Unbound, the capsule body keeps its last shape.
    body->SetData(nullptr);
    body->Refresh();
    ExpectNear(Xyz(world.p0), Vector3(10.0f, -0.5f, -2.0f), "unbound");
}

TEST_F(ShapeTest, ABoxTakesItsSizeFromTheTransformsScale) {
    const EntityPtr made = BoxShape::Create();
    auto* box = static_cast<BoxShape*>(made.Get());
    const PropertyInfo* size = FindProperty(*box, String("size"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(GetValue(*box, size).ToVector3(), Vector3(1.0f, 1.0f, 1.0f));
    SetValueAt(*box, size, 0, Value(Vector3(2.0f, 4.0f, 6.0f)), false);
    EXPECT_EQ(box->GetTransformEntity()->transform.scale, Vector3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(GetValue(*box, size).ToVector3(), Vector3(2.0f, 4.0f, 6.0f));

    const EntityPtrT<ShapeDataBody> body = MakeBody(*box);
    EXPECT_EQ(body->GetWorldBox().min, Vector3(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(body->GetWorldBox().max, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body->GetLocalBoundingBox().max, Vector3(0.5f, 0.5f, 0.5f));
    const struct {
        Vector3 point;
        bool inside;
        Vector3 closest;
    } cases[] = {
        {Vector3(1.0f, 0.0f, 0.0f), true, Vector3(1.0f, 0.0f, 0.0f)},
        {Vector3(1.01f, 0.0f, 0.0f), false, Vector3(1.0f, 0.0f, 0.0f)},
        {Vector3(0.5f, -1.0f, 2.0f), true, Vector3(0.5f, -1.0f, 2.0f)},
        {Vector3(4.0f, 5.0f, -7.0f), false, Vector3(1.0f, 2.0f, -3.0f)},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(body->Contains(row.point), row.inside) << row.point.x;
        ExpectNear(body->ClosestPoint(row.point), row.closest, "box");
    }

    // A turned box: the world box is around its corners.
    box->SetLocalTransformNotified(
        Placed(Vector3(2.0f, 4.0f, 6.0f), Quat(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2), Vector3(0.0f, 0.0f, 1.0f)));
    ExpectNear(body->GetWorldBox().min, Vector3(-2.0f, -1.0f, -2.0f), "turned min");
    ExpectNear(body->GetWorldBox().max, Vector3(2.0f, 1.0f, 4.0f), "turned max");
    EXPECT_TRUE(body->Contains(Vector3(1.9f, 0.0f, 1.0f)));
    EXPECT_FALSE(body->Contains(Vector3(0.0f, 1.9f, 1.0f)));

    // A value that is not a Vector3 gives a zero size.
    SetValueAt(*box, size, 0, Value(3.0f), false);
    EXPECT_EQ(box->GetTransformEntity()->transform.scale, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(box->GetTransformEntity()->transform.translation, Vector3(0.0f, 0.0f, 1.0f));
}

TEST_F(ShapeTest, ASphereIsSizedByItsSmallestScaleAndHoldsItsSurface) {
    const EntityPtr made = SphereShape::Create();
    auto* sphere = static_cast<SphereShape*>(made.Get());
    const PropertyInfo* radius = FindProperty(*sphere, String("radius"));
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(GetValue(*sphere, radius).ToFloat(), 0.5f);
    sphere->SetLocalTransform(
        Placed(Vector3(2.0f, 4.0f, 6.0f), Quat(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2), Vector3(5.0f, 0.0f, 0.0f)));
    EXPECT_EQ(GetValue(*sphere, radius).ToFloat(), 1.0f);

    const EntityPtrT<ShapeDataBody> body = MakeBody(*sphere);
    const Sphere& world = static_cast<SphereShapeBody*>(body.Get())->GetWorldSphere();
    EXPECT_EQ(world.p, Vector4(5.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(body->GetWorldBox().min, Vector3(4.0f, -1.0f, -1.0f));
    EXPECT_TRUE(body->Contains(Vector3(6.0f, 0.0f, 0.0f)));  // on the surface
    EXPECT_FALSE(body->Contains(Vector3(6.001f, 0.0f, 0.0f)));
    ExpectNear(body->ClosestPoint(Vector3(5.0f, 3.0f, 4.0f)), Vector3(5.0f, 0.6f, 0.8f), "outside");
    ExpectNear(body->ClosestPoint(Vector3(5.2f, 0.3f, 0.0f)), Vector3(5.2f, 0.3f, 0.0f), "inside");

    SetValueAt(*sphere, radius, 0, Value(3), false);  // a number of another type converts
    const Transform& local = sphere->GetTransformEntity()->transform;
    EXPECT_EQ(local.scale, Vector3(6.0f, 6.0f, 6.0f));
    EXPECT_EQ(local.translation, Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(local.rotation.quat, Quat(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2));
    body->Update();
    EXPECT_EQ(world.p.w, 3.0f);

    // Unbound, boxes and spheres stand at the identity placement.
    body->SetData(nullptr);
    body->Refresh();
    EXPECT_EQ(world.p, Vector4(0.0f, 0.0f, 0.0f, 0.5f));
}

TEST_F(ShapeTest, TheCapsulesEndsAndAxisAreEditableComponents) {
    const EntityPtr made = CapsuleShape::Create();
    auto* capsule = static_cast<CapsuleShape*>(made.Get());
    capsule->point0 = Vector3(0.0f, 0.0f, 0.0f);
    capsule->point1 = Vector3(2.0f, 0.0f, 0.0f);

    DynamicArray<String> types;
    types.PushBack(String("stale"));
    EXPECT_TRUE(capsule->GetComponentTypes(types));
    ASSERT_EQ(types.count, 2u);
    EXPECT_EQ(types[0], String("Point"));
    EXPECT_EQ(types[1], String("Line"));
    const struct {
        const char* kind;
        uint32_t count;
        std::vector<Vector3> positions;
    } kinds[] = {
        {"Point", 2, {Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f)}},
        {"Line", 1, {Vector3(1.0f, 0.0f, 0.0f)}},
        {"Vertex", 0, {}},
    };
    for (const auto& row : kinds) {
        EXPECT_EQ(capsule->GetComponentCount(String(row.kind)), row.count) << row.kind;
        DynamicArray<Vector3> positions;
        positions.PushBack(Vector3(9.0f, 9.0f, 9.0f));
        capsule->GetComponentPositions(positions, String(row.kind));
        EXPECT_EQ(std::vector<Vector3>(positions.begin(), positions.end()), row.positions) << row.kind;
    }

    DynamicArray<uint32_t> indices;
    indices.PushBack(1);
    indices.PushBack(0);
    EntityPtr set(new Entity());
    capsule->CreateComponentSet(set, String("Point"), indices);
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->GetEntityInfo().IsKindOf(PointComponentSet::GetStaticEntityInfo()));
    const auto* points = static_cast<const PointComponentSet*>(set.Get());
    ASSERT_EQ(points->points.count, 2u);
    EXPECT_EQ(points->points[0], Vector3(2.0f, 0.0f, 0.0f));  // index 1: point1
    EXPECT_EQ(points->points[1], Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(points->elementKind, String("Point"));

    EntityPtr lines;
    capsule->CreateComponentSet(lines, String("Line"), indices);
    ASSERT_TRUE(lines);
    DynamicArray<LineSegment> segments;
    static_cast<const LineSegmentComponentSet*>(lines.Get())->GetSegments(segments);
    ASSERT_EQ(segments.count, 2u);
    EXPECT_EQ(segments[1].end, Vector3(2.0f, 0.0f, 0.0f));

    EntityPtr none(new Entity());
    capsule->CreateComponentSet(none, String("Vertex"), indices);
    EXPECT_FALSE(none);
}

TEST_F(ShapeTest, TransformingPointsWritesThemWithEventsAndTheAxisWithout) {
    const EntityPtr made = CapsuleShape::Create();
    auto* capsule = static_cast<CapsuleShape*>(made.Get());
    std::vector<std::string> journal;
    const EntityPtr listener(new ListeningEntity(&journal, "l"));
    ASSERT_EQ(capsule->AddAnyPropertyListener(listener.Get()), kResultOk);

    DynamicArray<uint32_t> both;
    both.PushBack(0);
    both.PushBack(1);
    EntityPtr points;
    capsule->CreateComponentSet(points, String("Point"), both);
    capsule->TransformComponents(Matrix4::Identity(), points);
    EXPECT_EQ(journal, (std::vector<std::string>{"l:changing:point0", "l:changed:point0", "l:changing:point1",
                                                 "l:changed:point1"}));
    EXPECT_EQ(capsule->point0, Vector3(-0.5f, 0.0f, 0.0f));

    Matrix4 move;
    move.columns[3] = Vector4(0.0f, 3.0f, 0.0f, 1.0f);
    DynamicArray<uint32_t> second;
    second.PushBack(1);
    capsule->CreateComponentSet(points, String("Point"), second);
    capsule->TransformComponents(move, points);
    EXPECT_EQ(capsule->point0, Vector3(-0.5f, 0.0f, 0.0f));
    EXPECT_EQ(capsule->point1, Vector3(0.5f, 3.0f, 0.0f));

    journal.clear();
    EntityPtr axis;
    capsule->CreateComponentSet(axis, String("Line"), second);
    capsule->TransformComponents(move, axis);
    EXPECT_EQ(capsule->point0, Vector3(-0.5f, 3.0f, 0.0f));
    EXPECT_EQ(capsule->point1, Vector3(0.5f, 6.0f, 0.0f));
    EXPECT_TRUE(journal.empty());

    // A set whose kinds disagree, or no set, moves nothing.
    DynamicArray<Vector3> far;
    far.PushBack(Vector3(100.0f, 0.0f, 0.0f));
    const EntityPtr mixed = CreatePointComponentSet(String("Point"), second, String("Line"), second, far);
    capsule->TransformComponents(move, mixed);
    capsule->TransformComponents(move, EntityPtr());
    EXPECT_EQ(capsule->point1, Vector3(0.5f, 6.0f, 0.0f));
    capsule->RemoveAnyPropertyListener(listener.Get());
}

TEST_F(ShapeTest, EditableShapesGetAProxyThatHearsOfEveryChange) {
    CountingProxyFactory factory;
    SetShapeProxyFactory(&factory);
    const EntityPtr plain = SphereShape::Create();
    const EntityPtrT<ShapeDataBody> outside = MakeBody(*static_cast<Data*>(plain.Get()));
    EXPECT_FALSE(outside->GetProxy());  // not in an editable data set
    EXPECT_TRUE(factory.bodies.empty());

    const EntityPtrT<DataSet> dataSet = DataSet::Create();
    dataSet->SetEditable(true);
    const EntityPtr made = SphereShape::Create();
    auto* sphere = static_cast<SphereShape*>(made.Get());
    ASSERT_EQ(dataSet->AddData(sphere), kResultOk);
    const EntityPtrT<ShapeDataBody> body = MakeBody(*sphere);
    ASSERT_TRUE(body->GetProxy());
    ASSERT_EQ(factory.bodies.size(), 1u);
    EXPECT_EQ(factory.bodies[0], body.Get());
    const int afterSetUp = factory.changes;
    EXPECT_GE(afterSetUp, 1);

    // A notified world change reaches both world slots: two recomputes.
    sphere->SetLocalTransformNotified(
        Placed(Vector3(1.0f, 1.0f, 1.0f), Quat(), Vector3(0.0f, 2.0f, 0.0f)));
    EXPECT_EQ(factory.changes, afterSetUp + 2);
    body->OnDataChanged(true);
    EXPECT_EQ(factory.changes, afterSetUp + 3);
    dataSet->RemoveData(sphere);
}

}  // namespace
}  // namespace qel::test
