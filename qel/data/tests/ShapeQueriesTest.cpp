// Shape queries: containment at the boundaries (a sphere's surface inside, a capsule's radius outside, a box's
// tolerance), nearest points inside and outside, degenerate capsules, turned boxes, the clamp and the transpose.
// Expected values are worked out by hand from the shapes' geometry.
#include "qel/data/ShapeQueries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qel::test {
namespace {

constexpr float kTolerance = 1e-5f;
const float kHalfSqrt2 = std::sqrt(0.5f);

void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

Sphere MakeSphere(float x, float y, float z, float radius) { return Sphere{Vector4(x, y, z, radius)}; }
Capsule MakeCapsule(const Vector3& a, const Vector3& b, float radius) {
    return Capsule{Vector4(a.x, a.y, a.z, radius), Vector4(b.x, b.y, b.z, 0.0f)};
}

TEST(ShapeQueries, ClampRaisesThenLowersSoTheUpperBoundWins) {
    const struct {
        float value, lower, upper, expected;
    } cases[] = {
        {5.0f, 0.0f, 1.0f, 1.0f}, {-1.0f, 0.0f, 1.0f, 0.0f}, {0.5f, 0.0f, 1.0f, 0.5f},
        {0.0f, 0.0f, 1.0f, 0.0f}, {0.5f, 2.0f, 1.0f, 1.0f},  {3.0f, 2.0f, 1.0f, 1.0f},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ClampFloat(row.value, row.lower, row.upper), row.expected)
            << row.value << " in [" << row.lower << ", " << row.upper << "]";
    }
}

TEST(ShapeQueries, TransposeSwapsRowsAndColumns) {
    Matrix4 matrix;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) matrix.columns[column][row] = static_cast<float>(10 * row + column);
    }
    Matrix4 transposed;
    TransposeMatrix4(transposed, matrix);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(transposed.columns[column][row], static_cast<float>(10 * column + row)) << row << "," << column;
        }
    }
    TransposeMatrix4(matrix, matrix);  // in place
    EXPECT_EQ(matrix, transposed);
}

TEST(ShapeQueries, SpheresHoldTheirSurfaceAndPullOutsidePointsOntoIt) {
    const Sphere sphere = MakeSphere(1.0f, 2.0f, 3.0f, 2.0f);
    const struct {
        Vector3 point;
        bool inside;
        Vector3 closest;
    } cases[] = {
        {Vector3(1.0f, 2.0f, 5.0f), true, Vector3(1.0f, 2.0f, 5.0f)},    // on the surface
        {Vector3(1.0f, 2.0f, 3.0f), true, Vector3(1.0f, 2.0f, 3.0f)},    // the centre
        {Vector3(1.0f, 2.5f, 3.0f), true, Vector3(1.0f, 2.5f, 3.0f)},
        {Vector3(1.0f, 2.0f, 5.001f), false, Vector3(1.0f, 2.0f, 5.0f)},
        {Vector3(1.0f, 2.0f, 7.0f), false, Vector3(1.0f, 2.0f, 5.0f)},
        {Vector3(4.0f, 6.0f, 3.0f), false, Vector3(2.2f, 3.6f, 3.0f)},  // along (3, 4, 0) / 5
    };
    for (const auto& row : cases) {
        EXPECT_EQ(SphereContainsPoint(row.point, sphere), row.inside) << row.point.x << " " << row.point.z;
        Vector3 closest;
        ClosestPointOnSphere(closest, row.point, sphere);
        ExpectNear(closest, row.closest, "sphere");
    }
}

TEST(ShapeQueries, SegmentDistancesClampToTheEndsAndAZeroSegmentIsAPoint) {
    const Vector3 a(-1.0f, 0.0f, 0.0f);
    const Vector3 b(1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(SegmentPointDistanceSquared(Vector3(0.0f, 1.0f, 0.0f), a, b), 1.0f);
    EXPECT_FLOAT_EQ(SegmentPointDistanceSquared(Vector3(3.0f, 0.0f, 0.0f), a, b), 4.0f);
    EXPECT_FLOAT_EQ(SegmentPointDistanceSquared(Vector3(-2.0f, 0.0f, 2.0f), a, b), 5.0f);
    EXPECT_FLOAT_EQ(SegmentPointDistanceSquared(Vector3(0.5f, 0.0f, 0.0f), a, b), 0.0f);
    const Vector3 point(2.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(SegmentPointDistanceSquared(Vector3(2.0f, 3.0f, 4.0f), point, point), 25.0f);
}

TEST(ShapeQueries, CapsulesExcludeTheirRadiusAndClampToTheirEnds) {
    const Capsule capsule = MakeCapsule(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f), 1.0f);
    const struct {
        Vector3 point;
        bool inside;
        Vector3 closest;
        float t;
    } cases[] = {
        {Vector3(1.0f, 1.0f, 0.0f), false, Vector3(1.0f, 1.0f, 0.0f), 0.5f},  // exactly the radius
        {Vector3(1.0f, 0.999f, 0.0f), true, Vector3(1.0f, 0.999f, 0.0f), 0.5f},
        {Vector3(1.0f, 0.0f, 0.0f), true, Vector3(1.0f, 0.0f, 0.0f), 0.5f},   // on the axis
        {Vector3(-0.5f, 0.0f, 0.0f), true, Vector3(-0.5f, 0.0f, 0.0f), 0.0f},
        {Vector3(-1.0f, 0.0f, 0.0f), false, Vector3(-1.0f, 0.0f, 0.0f), 0.0f},
        {Vector3(1.0f, 3.0f, 0.0f), false, Vector3(1.0f, 1.0f, 0.0f), 0.5f},
        {Vector3(-3.0f, 0.0f, 0.0f), false, Vector3(-1.0f, 0.0f, 0.0f), 0.0f},
        {Vector3(5.0f, 4.0f, 0.0f), false, Vector3(2.6f, 0.8f, 0.0f), 1.0f},  // along (3, 4, 0) / 5 from p1
    };
    for (const auto& row : cases) {
        EXPECT_EQ(CapsuleContainsPoint(row.point, capsule), row.inside) << row.point.x << " " << row.point.y;
        Vector3 closest;
        float t = -1.0f;
        ClosestPointOnCapsule(closest, t, row.point, capsule);
        ExpectNear(closest, row.closest, "capsule");
        EXPECT_FLOAT_EQ(t, row.t) << row.point.x << " " << row.point.y;
    }
}

TEST(ShapeQueries, ACapsuleWithCoincidingEndsIsASphere) {
    const Capsule capsule = MakeCapsule(Vector3(1.0f, 1.0f, 1.0f), Vector3(1.0f, 1.0f, 1.0f), 0.5f);
    const Sphere sphere{Vector4(1.0f, 1.0f, 1.0f, 0.5f)};
    const struct {
        Vector3 point;
        bool inside;
        Vector3 closest;
    } cases[] = {
        {Vector3(1.0f, 1.0f, 1.0f), true, Vector3(1.0f, 1.0f, 1.0f)},  // the centre
        {Vector3(1.0f, 1.0f, 1.4f), true, Vector3(1.0f, 1.0f, 1.4f)},
        {Vector3(1.0f, 1.0f, 1.5f), false, Vector3(1.0f, 1.0f, 1.5f)},  // exactly the radius
        {Vector3(1.0f, 1.0f, 3.0f), false, Vector3(1.0f, 1.0f, 1.5f)},
        {Vector3(-2.0f, 1.0f, 1.0f), false, Vector3(0.5f, 1.0f, 1.0f)},
        {Vector3(1.0f, 4.0f, 5.0f), false, Vector3(1.0f, 1.3f, 1.4f)},  // along (0, 3, 4) / 5
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.point.x << " " << row.point.y << " " << row.point.z);
        EXPECT_EQ(CapsuleContainsPoint(row.point, capsule), row.inside);
        Vector3 closest;
        float t = -1.0f;
        ClosestPointOnCapsule(closest, t, row.point, capsule);
        ExpectNear(closest, row.closest, "capsule");
        EXPECT_EQ(t, 0.0f);
        // The same nearest point as the sphere of that centre and radius.
        Vector3 onSphere;
        ClosestPointOnSphere(onSphere, row.point, sphere);
        ExpectNear(closest, onSphere, "sphere");
    }
}

TEST(ShapeQueries, APointOnACapsulesAxisIsItsOwnNearestPoint) {
    // On the axis the offset to the axis has no direction; the point lies inside, whatever direction is taken.
    struct Case {
        Capsule capsule;
        Vector3 point;
        bool inside;
        float t;
    };
    const Capsule upright = MakeCapsule(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 4.0f), 1.0f);
    const Capsule along = MakeCapsule(Vector3(1.0f, 2.0f, 3.0f), Vector3(3.0f, 2.0f, 3.0f), 0.5f);
    const Capsule thin = MakeCapsule(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f), 0.0f);
    const Capsule dot = MakeCapsule(Vector3(2.0f, 2.0f, 2.0f), Vector3(2.0f, 2.0f, 2.0f), 0.0f);
    const Case cases[] = {
        {upright, Vector3(0.0f, 0.0f, 1.0f), true, 0.25f},
        {upright, Vector3(0.0f, 0.0f, 4.0f), true, 1.0f},
        {along, Vector3(1.0f, 2.0f, 3.0f), true, 0.0f},
        // A zero radius: the axis itself is not inside, and the point is still its own nearest point.
        {thin, Vector3(1.0f, 0.0f, 0.0f), false, 0.5f},
        {dot, Vector3(2.0f, 2.0f, 2.0f), false, 0.0f},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.point.x << " " << row.point.y << " " << row.point.z);
        EXPECT_EQ(CapsuleContainsPoint(row.point, row.capsule), row.inside);
        Vector3 closest(9.0f, 9.0f, 9.0f);
        float t = -1.0f;
        ClosestPointOnCapsule(closest, t, row.point, row.capsule);
        EXPECT_FALSE(std::isnan(closest.x) || std::isnan(closest.y) || std::isnan(closest.z));
        ExpectNear(closest, row.point, "on the axis");
        EXPECT_FLOAT_EQ(t, row.t);
    }
}

TEST(ShapeQueries, BoxesCountTheirToleranceAndClampAlongTheirOwnAxes) {
    const OrientedBoundingBox box{Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 4.0f, 6.0f), Quat()};
    // A quarter turn about z: the box's x axis points along world y, its y axis along world -x.
    const OrientedBoundingBox turned{Vector3(10.0f, 0.0f, 0.0f), Vector3(2.0f, 4.0f, 6.0f),
                                     Quat(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2)};
    const struct {
        const OrientedBoundingBox* box;
        Vector3 point;
        bool inside;
        float distance2;
        Vector3 closest;
    } cases[] = {
        {&box, Vector3(1.0f, 0.0f, 0.0f), true, 0.0f, Vector3(1.0f, 0.0f, 0.0f)},
        {&box, Vector3(0.5f, 1.0f, -2.0f), true, 0.0f, Vector3(0.5f, 1.0f, -2.0f)},
        {&box, Vector3(1.0005f, 0.0f, 0.0f), true, 2.5e-7f, Vector3(1.0f, 0.0f, 0.0f)},  // within 1e-6
        {&box, Vector3(1.01f, 0.0f, 0.0f), false, 1e-4f, Vector3(1.0f, 0.0f, 0.0f)},
        {&box, Vector3(2.0f, 3.0f, 0.0f), false, 2.0f, Vector3(1.0f, 2.0f, 0.0f)},
        {&box, Vector3(5.0f, -5.0f, 1.0f), false, 25.0f, Vector3(1.0f, -2.0f, 1.0f)},
        {&turned, Vector3(11.9f, 0.0f, 0.0f), true, 0.0f, Vector3(11.9f, 0.0f, 0.0f)},
        {&turned, Vector3(10.0f, 1.5f, 0.0f), false, 0.25f, Vector3(10.0f, 1.0f, 0.0f)},
        {&turned, Vector3(10.0f, 5.0f, 4.0f), false, 17.0f, Vector3(10.0f, 1.0f, 3.0f)},
    };
    for (const auto& row : cases) {
        const std::string what = std::to_string(row.point.x) + " " + std::to_string(row.point.y);
        EXPECT_EQ(BoxContainsPoint(row.point, *row.box), row.inside) << what;
        EXPECT_NEAR(BoxPointDistanceSquared(row.point, *row.box), row.distance2, 1e-4f * (1.0f + row.distance2))
            << what;
        Vector3 closest;
        ClosestPointInBox(closest, row.point, *row.box);
        ExpectNear(closest, row.closest, what.c_str());
    }
}

}  // namespace
}  // namespace qel::test
