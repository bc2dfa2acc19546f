// Geometry values: quaternion and matrix products, transform composition, the local placement matrix, the
// oriented box's enclosing box, and the class descriptions of the records.
#include "qel/data/Geometry.h"

#include <chrono>
#include <cstddef>
#include <iterator>

#include "qel/entity/ClassDescription.h"
#include "qel/kernel/SpinLock.h"
#include "qel/value/TypeId.h"

namespace qel {

static_assert(sizeof(Rotation) == 16 && offsetof(Rotation, quat) == 0);
static_assert(sizeof(TransformRT) == 32 && offsetof(TransformRT, translation) == 16);
static_assert(sizeof(Transform) == 48 && offsetof(Transform, rotation) == 16 && offsetof(Transform, translation) == 32);
static_assert(sizeof(ShearTransform) == 16);
static_assert(sizeof(PivotTransform) == 32 && offsetof(PivotTransform, pivotTranslation) == 16);
static_assert(sizeof(BoundingBox) == 32 && offsetof(BoundingBox, max) == 16);
static_assert(sizeof(OrientedBoundingBox) == 48 && offsetof(OrientedBoundingBox, size) == 16 &&
              offsetof(OrientedBoundingBox, rotation) == 32);
static_assert(sizeof(Capsule) == 32 && offsetof(Capsule, p1) == 16);
static_assert(sizeof(Sphere) == 16);
static_assert(sizeof(RandomNumberGenerator) == 4);

namespace {

// The largest finite float: where the enclosing box's minimum and maximum start.
constexpr float kFloatMax = 3.4028235e38f;
// Value records register with the core package's tag and no version of their own.
constexpr uint16_t kValueClassVersion = 0;

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Subtract(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }

Matrix3 ScaleMatrix(const Vector3& scale) {
    return Matrix3(Vector3(scale.x, 0.0f, 0.0f), Vector3(0.0f, scale.y, 0.0f), Vector3(0.0f, 0.0f, scale.z));
}

// The class information of a value record: no super class, alignment 16, version 0, not loadable.
template <class T>
impl::StaticEntityInfo MakeValueInfo(const char* name) {
    return impl::StaticEntityInfo(String(name), nullptr, static_cast<uint32_t>(sizeof(T)), kValueClassVersion, false,
                                  false, nullptr, nullptr, nullptr, nullptr, kAllocationTagCore);
}

// A script-visible ("rw") single value of a record.
constexpr PropertyDescription Field(const char* name, size_t offset, uint32_t index, int32_t type) {
    return {name, name, "rw", nullptr, static_cast<uint16_t>(offset), 1, PackPropertyWord(index, type), nullptr, nullptr};
}

// A nested record: its fields copied in as name + "_" + field, with their script accessors.
constexpr PropertyDescription Nested(const char* name, size_t offset, uint32_t index, EntityInfoGetter record) {
    return {name, name, "rw", nullptr, static_cast<uint16_t>(offset), 1, PackPropertyWord(index, 0, 0, kPackedEmbedded),
            record, nullptr};
}

#define QEL_VALUE_CLASS_INFO(Type, ...)                                                                             \
    EntityInfo* Type::GetStaticEntityInfo() {                                                                       \
        static constexpr PropertyDescription kProperties[] = {__VA_ARGS__};                                         \
        static constexpr ClassDescription kDescription = {#Type, &Type::GetStaticEntityInfo, nullptr, kProperties,    \
                                                          std::size(kProperties), nullptr, 0};                      \
        static impl::StaticEntityInfo info = MakeValueInfo<Type>(#Type);                                             \
        static const bool described = (info.Get()->SetDescription(&kDescription), true);                            \
        (void)described;                                                                                            \
        return info.Get();                                                                                          \
    }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------------------------
Quat MultiplyQuat(const Quat& a, const Quat& b) {
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

Vector3 RotateVector(const Quat& q, const Vector3& v) {
    // (q · (v, 0)) · conj(q), written out.
    const float tx = q.w * v.x + q.y * v.z - q.z * v.y;
    const float ty = q.w * v.y + q.z * v.x - q.x * v.z;
    const float tz = q.w * v.z + q.x * v.y - q.y * v.x;
    const float tw = q.x * v.x + q.y * v.y + q.z * v.z;
    return Vector3(tw * q.x + tx * q.w - ty * q.z + tz * q.y, tw * q.y + ty * q.w - tz * q.x + tx * q.z,
                   tw * q.z + tz * q.w - tx * q.y + ty * q.x);
}

Matrix3 MakeRotationMatrix(const Quat& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return Matrix3(Vector3(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)),
                   Vector3(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)),
                   Vector3(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)));
}

Matrix3 MultiplyMatrix(const Matrix3& a, const Matrix3& b) {
    return Matrix3(a * b.columns[0], a * b.columns[1], a * b.columns[2]);
}

Matrix4 MultiplyMatrix(const Matrix4& a, const Matrix4& b) {
    return Matrix4(a * b.columns[0], a * b.columns[1], a * b.columns[2], a * b.columns[3]);
}

Vector3 MultiplyPerElement(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }

// ---------------------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------------------
const Transform& Transform::GetIdentity() {
    static const Transform identity;
    return identity;
}

Transform Transform::Compose(const Transform& child) const {
    Transform result;
    result.scale = MultiplyPerElement(scale, child.scale);
    result.rotation.quat = MultiplyQuat(rotation.quat, child.rotation.quat);
    result.translation = Add(translation, RotateVector(rotation.quat, MultiplyPerElement(scale, child.translation)));
    return result;
}

Matrix3 ShearTransform::GetMatrix() const {
    return Matrix3(Vector3(1.0f, 0.0f, 0.0f), Vector3(shear.x, 1.0f, 0.0f), Vector3(shear.y, shear.z, 1.0f));
}

namespace {

// M = R · H · S, the 3 x 3 part of the local matrix.
Matrix3 LinearPart(const Transform& transform, const ShearTransform& shear) {
    return MultiplyMatrix(MultiplyMatrix(MakeRotationMatrix(transform.rotation.quat), shear.GetMatrix()),
                          ScaleMatrix(transform.scale));
}

Vector3 TranslationColumn(const Matrix3& linear, const Transform& transform, const PivotTransform& pivot) {
    return Subtract(Add(Add(transform.translation, pivot.pivotTranslation), pivot.pivot), linear * pivot.pivot);
}

}  // namespace

Vector3 PivotTransform::ComputeTranslation(const PivotTransform& pivot, const Transform& transform,
                                           const ShearTransform& shear) {
    return TranslationColumn(LinearPart(transform, shear), transform, pivot);
}

Matrix4 ComposeLocalMatrix(const Transform& transform, const ShearTransform& shear, const PivotTransform& pivot) {
    const Matrix3 linear = LinearPart(transform, shear);
    const Vector3 translation = TranslationColumn(linear, transform, pivot);
    const auto column = [](const Vector3& v, float w) { return Vector4(v.x, v.y, v.z, w); };
    return Matrix4(column(linear.columns[0], 0.0f), column(linear.columns[1], 0.0f), column(linear.columns[2], 0.0f),
                   column(translation, 1.0f));
}

BoundingBox OrientedBoundingBox::GetBoundingBox() const {
    const Vector3 half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    const Matrix3 turn = MakeRotationMatrix(rotation);
    BoundingBox box{Vector3(kFloatMax, kFloatMax, kFloatMax), Vector3(-kFloatMax, -kFloatMax, -kFloatMax)};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local((corner & 1) != 0 ? half.x : -half.x, (corner & 2) != 0 ? half.y : -half.y,
                            (corner & 4) != 0 ? half.z : -half.z);
        const Vector3 point = Add(center, turn * local);
        for (int axis = 0; axis < 3; ++axis) {
            if (point[axis] < box.min[axis]) box.min[axis] = point[axis];
            if (point[axis] > box.max[axis]) box.max[axis] = point[axis];
        }
    }
    return box;
}

// ---------------------------------------------------------------------------------------------------------------
// Class descriptions
// ---------------------------------------------------------------------------------------------------------------
QEL_VALUE_CLASS_INFO(Rotation, Field("quat", offsetof(Rotation, quat), 0, kTypeQuat))
QEL_VALUE_CLASS_INFO(TransformRT, Nested("rotation", offsetof(TransformRT, rotation), 0, &Rotation::GetStaticEntityInfo),
                     Field("translation", offsetof(TransformRT, translation), 1, kTypeVector3))
QEL_VALUE_CLASS_INFO(Transform, Field("scale", offsetof(Transform, scale), 0, kTypeVector3),
                     Nested("rotation", offsetof(Transform, rotation), 1, &Rotation::GetStaticEntityInfo),
                     Field("translation", offsetof(Transform, translation), 2, kTypeVector3))
QEL_VALUE_CLASS_INFO(ShearTransform, Field("shear", offsetof(ShearTransform, shear), 0, kTypeVector3))
QEL_VALUE_CLASS_INFO(PivotTransform, Field("pivot", offsetof(PivotTransform, pivot), 0, kTypeVector3),
                     Field("pivotTranslation", offsetof(PivotTransform, pivotTranslation), 1, kTypeVector3))
QEL_VALUE_CLASS_INFO(BoundingBox, Field("min", offsetof(BoundingBox, min), 0, kTypeVector3),
                     Field("max", offsetof(BoundingBox, max), 1, kTypeVector3))
QEL_VALUE_CLASS_INFO(OrientedBoundingBox, Field("center", offsetof(OrientedBoundingBox, center), 0, kTypeVector3),
                     Field("size", offsetof(OrientedBoundingBox, size), 1, kTypeVector3),
                     Field("rotation", offsetof(OrientedBoundingBox, rotation), 2, kTypeQuat))
QEL_VALUE_CLASS_INFO(Capsule, Field("p0", offsetof(Capsule, p0), 0, kTypeVector4),
                     Field("p1", offsetof(Capsule, p1), 1, kTypeVector4))
QEL_VALUE_CLASS_INFO(Sphere, Field("p", offsetof(Sphere, p), 0, kTypeVector4))
// Not exposed to scripts.
QEL_VALUE_CLASS_INFO(RandomNumberGenerator, PropertyDescription{"seed", nullptr, "", nullptr,
                                                                offsetof(RandomNumberGenerator, seed), 1,
                                                                PackPropertyWord(0, kTypeUInt32), nullptr, nullptr})

#undef QEL_VALUE_CLASS_INFO

namespace {

// The process-wide random state. Built on first use so that a draw during another file's static start-up still
// finds it seeded.
struct GlobalRandom {
    RecursiveSpinLock lock;
    uint32_t state;  // guarded by lock
};

GlobalRandom& GetGlobalRandom() {
    static GlobalRandom random{
        {},
        static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count())};
    return random;
}

// Seeds the state when the program starts rather than at the first draw.
[[maybe_unused]] const GlobalRandom& seededAtStart = GetGlobalRandom();

}  // namespace

uint32_t NextGlobalRandom() {
    GlobalRandom& random = GetGlobalRandom();
    random.lock.Lock();
    uint32_t x = random.state;
    x ^= x << 13;
    x ^= x >> 7;  // 7, not 17: the engine's variant, kept so seeds give the same draws
    x ^= x << 5;
    random.state = x;
    random.lock.Unlock();
    return x;
}

void SetGlobalRandomStateForTest(uint32_t state) {
    GlobalRandom& random = GetGlobalRandom();
    random.lock.Lock();
    random.state = state;
    random.lock.Unlock();
}

void RegisterDeclaredGeometryClasses() {
    EntityInfo::RegisterFromDescription(Rotation::GetStaticEntityInfo());
    EntityInfo::RegisterFromDescription(TransformRT::GetStaticEntityInfo());
}

void RegisterGeometryClasses() {
    EntityInfo* const classes[] = {
        Transform::GetStaticEntityInfo(),   ShearTransform::GetStaticEntityInfo(),
        PivotTransform::GetStaticEntityInfo(), Sphere::GetStaticEntityInfo(),
        Capsule::GetStaticEntityInfo(),     BoundingBox::GetStaticEntityInfo(),
        OrientedBoundingBox::GetStaticEntityInfo(), RandomNumberGenerator::GetStaticEntityInfo(),
    };
    for (EntityInfo* info : classes) EntityInfo::RegisterFromDescription(info);
}

}  // namespace qel
