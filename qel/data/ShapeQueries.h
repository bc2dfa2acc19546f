// Containment and closest-point queries on the geometry values (spheres, capsules, oriented boxes), the answers
// the shape bodies give, and two small helpers other code calls too: a 4 x 4 transpose and a float clamp.
//
// Points and results are Vector3 in the caller's space (world space for the shape bodies); only x, y and z take
// part. Every function is pure: any thread.
#pragma once

#include "qel/data/Geometry.h"
#include "qel/value/Math.h"

namespace qel {

// The squared distance below which a point counts as inside an oriented box.
inline constexpr float kBoxContainsTolerance = 1e-6f;

// out = the transpose of matrix (element (i, j) of out is element (j, i) of matrix).
void TransposeMatrix4(Matrix4& out, const Matrix4& matrix);
// value raised to lower, then lowered to upper: upper wins when lower > upper.
float ClampFloat(float value, float lower, float upper);

// |point - centre|² <= radius² (a point on the surface is inside).
bool SphereContainsPoint(const Vector3& point, const Sphere& sphere);
// The point itself when inside or on the sphere, else the surface point on the line to the centre.
void ClosestPointOnSphere(Vector3& out, const Vector3& point, const Sphere& sphere);

// The squared distance from point to the segment a-b (a zero-length segment is the point a).
float SegmentPointDistanceSquared(const Vector3& point, const Vector3& a, const Vector3& b);
// The squared distance to the axis p0-p1 is below radius² (a point at exactly the radius is outside).
bool CapsuleContainsPoint(const Vector3& point, const Capsule& capsule);
// The capsule's point nearest to point (the point itself when inside), and the axis parameter t in [0, 1] of the
// axis point it was measured from. A capsule whose end points coincide is a sphere about them.
void ClosestPointOnCapsule(Vector3& out, float& t, const Vector3& point, const Capsule& capsule);

// The squared distance from point to the box; 0 inside.
float BoxPointDistanceSquared(const Vector3& point, const OrientedBoundingBox& box);
// BoxPointDistanceSquared below kBoxContainsTolerance.
bool BoxContainsPoint(const Vector3& point, const OrientedBoundingBox& box);
// The box's point nearest to point (the point itself when inside).
void ClosestPointInBox(Vector3& out, const Vector3& point, const OrientedBoundingBox& box);

}  // namespace qel
