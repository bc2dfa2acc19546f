// Geometry values: transform composition against hand-computed placements, the local matrix L = T(t + q + p) · R ·
// H · S · T(-p) on points worked out from the factors' definitions, the oriented box's enclosing box, and the
// records as reflected classes that other classes embed; the process-wide random steps against values worked from
// the shift definition.
#include "qel/data/Geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

constexpr float kTolerance = 1e-5f;
const float kHalfRoot2 = std::sqrt(0.5f);

// Quarter turns about the axes (right-handed): about y, x goes to -z; about z, x goes to y.
const Quat kQuarterY(0.0f, kHalfRoot2, 0.0f, kHalfRoot2);
const Quat kQuarterZ(0.0f, 0.0f, kHalfRoot2, kHalfRoot2);

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

void ExpectNear(const Quat& actual, const Quat& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
    EXPECT_NEAR(actual.w, expected.w, kTolerance);
}

// The matrix applied to a point (w = 1).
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

TEST(Geometry, QuaternionsRotateAndMultiplyAsHamiltonProducts) {
    ExpectNear(RotateVector(kQuarterY, Vector3(1, 0, 0)), Vector3(0, 0, -1));
    ExpectNear(RotateVector(kQuarterZ, Vector3(1, 0, 0)), Vector3(0, 1, 0));
    // Two quarter turns about z make a half turn; the right factor acts first.
    ExpectNear(MultiplyQuat(kQuarterZ, kQuarterZ), Quat(0, 0, 1, 0));
    ExpectNear(RotateVector(MultiplyQuat(kQuarterZ, kQuarterY), Vector3(1, 0, 0)), Vector3(0, 0, -1));
    ExpectNear(RotateVector(MultiplyQuat(kQuarterY, kQuarterZ), Vector3(1, 0, 0)), Vector3(0, 1, 0));
    // The rotation matrix agrees with the rotation on each axis.
    const Matrix3 m = MakeRotationMatrix(kQuarterY);
    for (const Vector3& axis : {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}) {
        ExpectNear(m * axis, RotateVector(kQuarterY, axis));
    }
}

TEST(Geometry, ComposeScalesRotatesAndMovesTheChildIntoTheParentsFrame) {
    const Transform parent = MakeTransform(Vector3(2, 2, 2), kQuarterZ, Vector3(10, 0, 0));
    const Transform child = MakeTransform(Vector3(3, 1, 0.5f), kQuarterZ, Vector3(1, 0, 0));
    const Transform composed = parent.Compose(child);
    ExpectNear(composed.scale, Vector3(6, 2, 1));
    ExpectNear(composed.rotation.quat, Quat(0, 0, 1, 0));
    // 10 + rotate(quarter z, 2 x (1, 0, 0)) = (10, 2, 0).
    ExpectNear(composed.translation, Vector3(10, 2, 0));

    // The identity on either side gives the other transform back.
    for (const Transform& result : {Transform::GetIdentity().Compose(child), child.Compose(Transform::GetIdentity())}) {
        ExpectNear(result.scale, child.scale);
        ExpectNear(result.rotation.quat, child.rotation.quat);
        ExpectNear(result.translation, child.translation);
    }
    EXPECT_EQ(Transform::GetIdentity().scale, Vector3(1, 1, 1));
    EXPECT_EQ(Transform::GetIdentity().rotation.quat, Quat(0, 0, 0, 1));
    EXPECT_EQ(&Transform::GetIdentity(), &Transform::GetIdentity());
}

TEST(Geometry, TheLocalMatrixScalesShearsAndRotatesAboutThePivotThenTranslates) {
    struct Case {
        const char* name;
        Transform transform;
        ShearTransform shear;
        PivotTransform pivot;
        Vector3 point;
        Vector3 expected;
    };
    const Case cases[] = {
        // Translation (1, 2, 3), pivot (1, 0, 0), a quarter turn about y: the pivot lands on (2, 2, 3), other points
        // turn about it: (2, 0, 0) is (1, 0, 0) from the pivot, turned to (0, 0, -1).
        {"pivot stays", MakeTransform(Vector3(1, 1, 1), kQuarterY, Vector3(1, 2, 3)), {}, {Vector3(1, 0, 0), {}},
         Vector3(1, 0, 0), Vector3(2, 2, 3)},
        {"pivot turns", MakeTransform(Vector3(1, 1, 1), kQuarterY, Vector3(1, 2, 3)), {}, {Vector3(1, 0, 0), {}},
         Vector3(2, 0, 0), Vector3(2, 2, 2)},
        // Shear (1, 0, 0): (0, 1, 0) leans to (1, 1, 0); (1, 0, 0) and (0, 0, 1) stay.
        {"shear y", Transform(), {Vector3(1, 0, 0)}, {}, Vector3(0, 1, 0), Vector3(1, 1, 0)},
        {"shear keeps x", Transform(), {Vector3(1, 0, 0)}, {}, Vector3(1, 0, 0), Vector3(1, 0, 0)},
        {"shear keeps z", Transform(), {Vector3(1, 0, 0)}, {}, Vector3(0, 0, 1), Vector3(0, 0, 1)},
        // Shear (0, 2, 3) sends (0, 0, 1) to (2, 3, 1).
        {"shear z", Transform(), {Vector3(0, 2, 3)}, {}, Vector3(0, 0, 1), Vector3(2, 3, 1)},
        // Scale first, then shear: (1, 1, 1) scaled by (2, 3, 4) is (2, 3, 4), sheared by (0.5, 0, 0) is (3.5, 3, 4),
        // turned a quarter about z is (-3, 3.5, 4), moved by (1, 0, 0) and the pivot translation (0, 0, 5).
        {"all factors", MakeTransform(Vector3(2, 3, 4), kQuarterZ, Vector3(1, 0, 0)), {Vector3(0.5f, 0, 0)},
         {Vector3(), Vector3(0, 0, 5)}, Vector3(1, 1, 1), Vector3(-2, 3.5f, 9)},
        // The same about the pivot (1, 1, 1): the pivot itself only moves by t + q.
        {"all factors at pivot", MakeTransform(Vector3(2, 3, 4), kQuarterZ, Vector3(1, 0, 0)), {Vector3(0.5f, 0, 0)},
         {Vector3(1, 1, 1), Vector3(0, 0, 5)}, Vector3(1, 1, 1), Vector3(2, 1, 6)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Matrix4 local = ComposeLocalMatrix(row.transform, row.shear, row.pivot);
        ExpectNear(Apply(local, row.point), row.expected);
        // The translation column is the pivot transform's own computation, and the bottom row stays (0, 0, 0, 1).
        const Vector3 column(local.columns[3].x, local.columns[3].y, local.columns[3].z);
        ExpectNear(column, PivotTransform::ComputeTranslation(row.pivot, row.transform, row.shear));
        EXPECT_EQ(local.columns[0].w + local.columns[1].w + local.columns[2].w, 0.0f);
        EXPECT_EQ(local.columns[3].w, 1.0f);
    }
    // With zero shear, unit scale and no rotation the translation is t + q.
    const PivotTransform pivot{Vector3(5, 6, 7), Vector3(0, 1, 0)};
    ExpectNear(PivotTransform::ComputeTranslation(pivot, MakeTransform(Vector3(1, 1, 1), Quat(), Vector3(1, 2, 3)), {}),
               Vector3(1, 3, 3));
}

TEST(Geometry, AnOrientedBoxEnclosesItsTurnedCorners) {
    // Half sizes (1, 2, 3) turned a quarter about z become (2, 1, 3) around the centre.
    const OrientedBoundingBox turned{Vector3(1, 2, 3), Vector3(2, 4, 6), kQuarterZ};
    const BoundingBox box = turned.GetBoundingBox();
    ExpectNear(box.min, Vector3(-1, 1, 0));
    ExpectNear(box.max, Vector3(3, 3, 6));
    EXPECT_EQ(box.min.unused, 0.0f);
    const OrientedBoundingBox point{Vector3(4, 5, 6), Vector3(), Quat()};
    EXPECT_EQ(point.GetBoundingBox().min, Vector3(4, 5, 6));
    EXPECT_EQ(point.GetBoundingBox().max, Vector3(4, 5, 6));
}

TEST(GlobalRandom, StepsTheThirteenSevenFiveXorshiftFromTheStateItIsGiven) {
    struct Case {
        uint32_t state;
        uint32_t expected[5];
    };
    // Worked outside our code from x ^= x << 13; x ^= x >> 7; x ^= x << 5 on 32 bits. The first row by hand:
    // 1 -> 0x2001 -> 0x2001 ^ 0x40 = 0x2041 -> 0x2041 ^ 0x40820 = 0x42861.
    const Case cases[] = {
        {1u, {0x00042861u, 0x04411651u, 0xfe02279du, 0xcb08f6d2u, 0x5b5b645fu}},
        {0xdeadbeefu, {0x5df57412u, 0xa0aa953au, 0x8ed01c90u, 0x074b8d89u, 0xb4fc4292u}},
        // The top bit alone: the left shifts drop what leaves the word, the right shift brings in zeros.
        {0x80000000u, {0xa1000000u, 0xa8020000u, 0xd3928400u, 0xc0808008u, 0xf530e208u}},
        {0u, {0u, 0u, 0u, 0u, 0u}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.state);
        SetGlobalRandomStateForTest(row.state);
        for (const uint32_t expected : row.expected) EXPECT_EQ(NextGlobalRandom(), expected);
    }
    // Each step is one-to-one, so a state other than 0 never reaches 0.
    SetGlobalRandomStateForTest(1u);
    for (int step = 0; step < 100000; ++step) ASSERT_NE(NextGlobalRandom(), 0u) << step;
}

TEST(GlobalRandom, TheFirstDrawStepsFromTheCalendarTimeInSeconds) {
    // In a process of its own, so that no other draw came first. The state was seeded when that process started,
    // a moment before the test body runs.
    ExpectInOwnProcess([] {
        const auto nowSeconds = [] {
            return static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
        };
        constexpr uint32_t kStartSlackSeconds = 60;
        const uint32_t before = nowSeconds() - kStartSlackSeconds;
        const uint32_t first = NextGlobalRandom();
        const uint32_t after = nowSeconds();
        bool matched = false;
        for (uint32_t seconds = before; seconds - before <= after - before; ++seconds) {
            uint32_t x = seconds;
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 5;
            matched = matched || x == first;
        }
        EXPECT_TRUE(matched) << first;
    });
}

class GeometryClasses : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDeclaredGeometryClasses();
        RegisterGeometryClasses();
    }
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
};

TEST_F(GeometryClasses, RecordsRegisterTheirFieldsAndNestedRecordsUnderPrefixedNames) {
    struct Row {
        const char* className;
        const char* property;
        int32_t type;
        uint32_t offset;
        bool scriptVisible;
    };
    const Row rows[] = {
        {"Rotation", "quat", kTypeQuat, 0, true},
        {"TransformRT", "rotation_quat", kTypeQuat, 0, true},
        {"TransformRT", "translation", kTypeVector3, 16, true},
        {"Transform", "scale", kTypeVector3, 0, true},
        {"Transform", "rotation_quat", kTypeQuat, 16, true},
        {"Transform", "translation", kTypeVector3, 32, true},
        {"ShearTransform", "shear", kTypeVector3, 0, true},
        {"PivotTransform", "pivotTranslation", kTypeVector3, 16, true},
        {"BoundingBox", "max", kTypeVector3, 16, true},
        {"OrientedBoundingBox", "rotation", kTypeQuat, 32, true},
        {"Capsule", "p1", kTypeVector4, 16, true},
        {"Sphere", "p", kTypeVector4, 0, true},
        {"RandomNumberGenerator", "seed", kTypeUInt32, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.className) + "." + row.property);
        const EntityInfo* info = EntityInfo::FindClass(String(row.className));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->superClass, nullptr);
        EXPECT_EQ(info->version, 0);
        const PropertyInfo* property = info->FindProperty(String(row.property));
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->type, row.type);
        EXPECT_EQ(property->offset, row.offset);
        EXPECT_EQ(property->accessor != nullptr, row.scriptVisible);
    }
    EXPECT_EQ(EntityInfo::FindClass(String("Transform"))->size, sizeof(Transform));
}

}  // namespace
}  // namespace qel::test
