// The engine's reflected geometry values (transform records, bounding volumes, the random-generator record), the
// quaternion and matrix products they are built with, and the class descriptions under which other classes embed
// them as nested properties.
//
// Map of this header: vector and matrix helpers - the value records - their class information and registration.
//
// Layouts (every vector and quaternion takes 16 bytes, x y z w; pinned by static_asserts in Geometry.cpp):
//   Rotation             quat 0                                                   16 bytes
//   TransformRT          rotation 0, translation 16                               32 bytes
//   Transform            scale 0, rotation 16, translation 32                     48 bytes
//   ShearTransform       shear 0                                                  16 bytes
//   PivotTransform       pivot 0, pivotTranslation 16                             32 bytes
//   BoundingBox          min 0, max 16                                            32 bytes
//   OrientedBoundingBox  center 0, size 16 (full edge lengths), rotation 32       48 bytes
//   Capsule              p0 0 (w: the radius), p1 16                              32 bytes
//   Sphere               p 0 (w: the radius)                                      16 bytes
//   RandomNumberGenerator seed 0                                                   4 bytes
#pragma once

#include <cstdint>

#include "qel/entity/EntityInfo.h"
#include "qel/value/Math.h"

namespace qel {

// ---- vector and matrix helpers (column vectors, matrices kept as columns) --------------------------------------

// a · b, a on the left (b's rotation applied first).
Quat MultiplyQuat(const Quat& a, const Quat& b);
// v rotated by q: q · v · conj(q) (q is not normalised first).
Vector3 RotateVector(const Quat& q, const Vector3& v);
// The 3 x 3 rotation matrix of a unit quaternion.
Matrix3 MakeRotationMatrix(const Quat& q);
// a · b.
Matrix3 MultiplyMatrix(const Matrix3& a, const Matrix3& b);
Matrix4 MultiplyMatrix(const Matrix4& a, const Matrix4& b);
// The component-wise product.
Vector3 MultiplyPerElement(const Vector3& a, const Vector3& b);

// ---- the value records ----------------------------------------------------------------------------------------

// "Rotation": one quaternion, identity by default.
struct Rotation {
    Quat quat;

    static EntityInfo* GetStaticEntityInfo();
};

// "TransformRT": a rotation and a translation.
struct TransformRT {
    Rotation rotation;
    Vector3 translation;

    static EntityInfo* GetStaticEntityInfo();
};

// "Transform": scale, then rotation, then translation. Identity by default.
struct Transform {
    Vector3 scale{1.0f, 1.0f, 1.0f};
    Rotation rotation;
    Vector3 translation;

    // The process-wide identity: scale (1, 1, 1), rotation (0, 0, 0, 1), translation 0. Any thread.
    static const Transform& GetIdentity();
    // This transform as the parent of child: scales multiplied per component, rotations multiplied (this on the
    // left), translation = this.translation + rotate(this.rotation, this.scale × child.translation).
    Transform Compose(const Transform& child) const;

    static EntityInfo* GetStaticEntityInfo();
};

// "ShearTransform": the shear matrix's upper triangle (row 0 column 1, row 0 column 2, row 1 column 2).
struct ShearTransform {
    Vector3 shear;

    // The identity with that upper triangle: columns (1, 0, 0), (x, 1, 0), (y, z, 1).
    Matrix3 GetMatrix() const;

    static EntityInfo* GetStaticEntityInfo();
};

// "PivotTransform": the point a transform scales, shears and rotates about, and an extra translation.
struct PivotTransform {
    Vector3 pivot;
    Vector3 pivotTranslation;

    // The translation column of Translate(t + q + p) · R · H · S · Translate(−p), for t the transform's
    // translation, R its rotation, S its scale, H the shear matrix, p the pivot and q the pivot translation.
    static Vector3 ComputeTranslation(const PivotTransform& pivot, const Transform& transform,
                                      const ShearTransform& shear);

    static EntityInfo* GetStaticEntityInfo();
};

// The local matrix of a placement: Translate(t + q + p) · R · H · S · Translate(−p) (see PivotTransform).
Matrix4 ComposeLocalMatrix(const Transform& transform, const ShearTransform& shear, const PivotTransform& pivot);

// "BoundingBox": an axis-aligned box.
struct BoundingBox {
    Vector3 min;
    Vector3 max;

    static EntityInfo* GetStaticEntityInfo();
};

// "OrientedBoundingBox": a box of full edge lengths size about center, turned by rotation.
struct OrientedBoundingBox {
    Vector3 center;
    Vector3 size;
    Quat rotation;

    // The axis-aligned box around the eight corners center ± rotation · (± size / 2).
    BoundingBox GetBoundingBox() const;

    static EntityInfo* GetStaticEntityInfo();
};

// "Capsule": the segment p0-p1, the radius in p0.w.
struct Capsule {
    Vector4 p0;
    Vector4 p1;

    static EntityInfo* GetStaticEntityInfo();
};

// "Sphere": the centre p, the radius in p.w.
struct Sphere {
    Vector4 p;

    static EntityInfo* GetStaticEntityInfo();
};

// "RandomNumberGenerator": a registered record only; nothing reads or steps it.
struct RandomNumberGenerator {
    uint32_t seed = 0;

    static EntityInfo* GetStaticEntityInfo();
};

// ---- the process-wide random source --------------------------------------------------------------------------

// Advances the process-wide 32-bit state one xorshift step (x ^= x << 13; x ^= x >> 7; x ^= x << 5) under its
// recursive spin lock and returns the new state. The state starts as the low 32 bits of the calendar time in
// seconds, so runs started in the same second draw the same sequence; a state of 0 stays 0. Any thread.
uint32_t NextGlobalRandom();
// Tests only: sets the process-wide state under the same lock. Any thread.
void SetGlobalRandomStateForTest(uint32_t state);

// ---- registration (the core module's start, main thread) ------------------------------------------------------

// Registers "Rotation" and "TransformRT".
void RegisterDeclaredGeometryClasses();
// Registers "Transform", "ShearTransform", "PivotTransform", "Sphere", "Capsule", "BoundingBox",
// "OrientedBoundingBox" and "RandomNumberGenerator", in that order.
void RegisterGeometryClasses();

}  // namespace qel
