// Shape queries: distances, containment and nearest points of spheres, capsules and oriented boxes.
#include "qel/data/ShapeQueries.h"

#include <cmath>

namespace qel {
namespace {

constexpr float kHalf = 0.5f;
constexpr float kNewtonThree = 3.0f;

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 AddScaled(const Vector3& a, const Vector3& b, float s) {
    return Vector3(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

// 1 / sqrt(x), refined by one Newton step as the vector units do it.
float ReciprocalSqrt(float x) {
    const float estimate = 1.0f / std::sqrt(x);
    return (kNewtonThree - estimate * x * estimate) * kHalf * estimate;
}

// The clamped parameter of point's projection on a-b; 0 for a zero-length segment.
float SegmentParameter(const Vector3& point, const Vector3& a, const Vector3& d) {
    const float length2 = Dot(d, d);
    if (length2 == 0.0f) return 0.0f;
    return ClampFloat(Dot(Sub(point, a), d) / length2, 0.0f, 1.0f);
}

// The box's local axes in the caller's space: the columns of its rotation matrix.
Matrix3 BoxAxes(const OrientedBoundingBox& box) { return MakeRotationMatrix(box.rotation); }

}  // namespace

void TransposeMatrix4(Matrix4& out, const Matrix4& matrix) {
    Matrix4 result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) result.columns[i][j] = matrix.columns[j][i];
    }
    out = result;
}

float ClampFloat(float value, float lower, float upper) {
    const float raised = value - lower >= 0.0f ? value : lower;
    return upper - raised >= 0.0f ? raised : upper;
}

bool SphereContainsPoint(const Vector3& point, const Sphere& sphere) {
    const Vector3 offset = Sub(point, Xyz(sphere.p));
    return Dot(offset, offset) <= sphere.p.w * sphere.p.w;
}

void ClosestPointOnSphere(Vector3& out, const Vector3& point, const Sphere& sphere) {
    const Vector3 toCentre = Sub(Xyz(sphere.p), point);
    const float distance2 = Dot(toCentre, toCentre);
    const float distance = std::sqrt(distance2);
    // A point at the centre of a sphere of negative radius has no direction to move in.
    if (sphere.p.w < distance && distance2 > 0.0f) {
        out = AddScaled(point, toCentre, ReciprocalSqrt(distance2) * (distance - sphere.p.w));
    } else {
        out = point;
    }
}

float SegmentPointDistanceSquared(const Vector3& point, const Vector3& a, const Vector3& b) {
    const Vector3 d = Sub(b, a);
    const Vector3 offset = Sub(point, AddScaled(a, d, SegmentParameter(point, a, d)));
    return Dot(offset, offset);
}

bool CapsuleContainsPoint(const Vector3& point, const Capsule& capsule) {
    const float radius = capsule.p0.w;
    return SegmentPointDistanceSquared(point, Xyz(capsule.p0), Xyz(capsule.p1)) < radius * radius;
}

void ClosestPointOnCapsule(Vector3& out, float& t, const Vector3& point, const Capsule& capsule) {
    const Vector3 a = Xyz(capsule.p0);
    const Vector3 d = Sub(Xyz(capsule.p1), a);
    t = SegmentParameter(point, a, d);
    const Vector3 onAxis = AddScaled(a, d, t);
    const Vector3 offset = Sub(point, onAxis);
    const float length = std::sqrt(Dot(offset, offset));
    const float radius = capsule.p0.w;
    // Inside (a point on the axis included) the point is its own nearest point.
    if (length <= radius || length == 0.0f) {
        out = point;
        return;
    }
    out = AddScaled(onAxis, offset, radius / length);
}

float BoxPointDistanceSquared(const Vector3& point, const OrientedBoundingBox& box) {
    const Matrix3 axes = BoxAxes(box);
    const Vector3 offset = Sub(point, box.center);
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float excess = std::fabs(Dot(axes.columns[axis], offset)) - box.size[axis] * kHalf;
        if (excess < 0.0f) excess = 0.0f;
        sum += excess * excess;
    }
    return sum;
}

bool BoxContainsPoint(const Vector3& point, const OrientedBoundingBox& box) {
    return BoxPointDistanceSquared(point, box) < kBoxContainsTolerance;
}

void ClosestPointInBox(Vector3& out, const Vector3& point, const OrientedBoundingBox& box) {
    const Matrix3 axes = BoxAxes(box);
    const Vector3 offset = Sub(point, box.center);
    Vector3 result = box.center;
    for (int axis = 0; axis < 3; ++axis) {
        const float half = box.size[axis] * kHalf;
        result = AddScaled(result, axes.columns[axis], ClampFloat(Dot(axes.columns[axis], offset), -half, half));
    }
    out = result;
}

}  // namespace qel
