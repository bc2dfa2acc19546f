// The element type behind a property type id, for code that handles every type through one template: a visit by
// type id and the conversion of a Value to each element type.
#pragma once

#include <cstdint>
#include <type_traits>

#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/File.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/Value.h"

namespace qel {

template <class T>
struct TypeTag {
    using Type = T;
};

// Calls visit with the TypeTag of the element type of a type id that carries values (0-22, 24); with
// TypeTag<void> for PropertyInfo (23) and unknown ids.
template <class F>
decltype(auto) VisitValueType(int32_t type, F&& visit) {
    switch (type) {
    case kTypeInt8: return visit(TypeTag<int8_t>{});
    case kTypeUInt8: return visit(TypeTag<uint8_t>{});
    case kTypeInt16: return visit(TypeTag<int16_t>{});
    case kTypeUInt16: return visit(TypeTag<uint16_t>{});
    case kTypeInt32: return visit(TypeTag<int32_t>{});
    case kTypeUInt32: return visit(TypeTag<uint32_t>{});
    case kTypeInt64: return visit(TypeTag<int64_t>{});
    case kTypeUInt64: return visit(TypeTag<uint64_t>{});
    case kTypeFloat: return visit(TypeTag<float>{});
    case kTypeDouble: return visit(TypeTag<double>{});
    case kTypeBool: return visit(TypeTag<bool>{});
    case kTypeString: return visit(TypeTag<String>{});
    case kTypePath: return visit(TypeTag<Path>{});
    case kTypeEntityPtr: return visit(TypeTag<EntityPtr>{});
    case kTypeVector3: return visit(TypeTag<Vector3>{});
    case kTypeVector4: return visit(TypeTag<Vector4>{});
    case kTypeQuat: return visit(TypeTag<Quat>{});
    case kTypeMatrix3: return visit(TypeTag<Matrix3>{});
    case kTypeMatrix4: return visit(TypeTag<Matrix4>{});
    case kTypeColor: return visit(TypeTag<Color>{});
    case kTypeFilePtr: return visit(TypeTag<FilePtr>{});
    case kTypeEntityHandle: return visit(TypeTag<EntityHandle>{});
    case kTypeEntityLink: return visit(TypeTag<EntityLink>{});
    case kTypeWideVector3: return visit(TypeTag<math::WideVector3>{});
    default: return visit(TypeTag<void>{});
    }
}

// The value converted to T the way writes through a Value convert it. Integer targets go through the checked
// truncation of Value's integer reads; uint32 takes Value's uint32 rule, so a float above INT32_MAX keeps its
// value instead of becoming 0x80000000.
template <class T>
T ConvertTo(const Value& value) {
    if constexpr (std::is_same_v<T, int8_t>) return value.ToInt8();
    else if constexpr (std::is_same_v<T, uint8_t>) return value.ToUInt8();
    else if constexpr (std::is_same_v<T, int16_t>) return value.ToInt16();
    else if constexpr (std::is_same_v<T, uint16_t>) return value.ToUInt16();
    else if constexpr (std::is_same_v<T, int32_t>) return value.ToInt32();
    else if constexpr (std::is_same_v<T, uint32_t>) return value.ToUInt32();
    else if constexpr (std::is_same_v<T, int64_t>) return value.ToInt64();
    else if constexpr (std::is_same_v<T, uint64_t>) return static_cast<uint64_t>(value.ToInt64());
    else if constexpr (std::is_same_v<T, float>) return value.ToFloat();
    else if constexpr (std::is_same_v<T, double>) return value.ToDouble();
    else if constexpr (std::is_same_v<T, bool>) return value.ToBool();
    else if constexpr (std::is_same_v<T, String>) return value.ToString();
    else if constexpr (std::is_same_v<T, Path>) return value.ToPath();
    else if constexpr (std::is_same_v<T, EntityPtr>) return value.ToEntityPtr();
    else if constexpr (std::is_same_v<T, Vector3>) return value.ToVector3();
    else if constexpr (std::is_same_v<T, Vector4>) return value.ToVector4();
    else if constexpr (std::is_same_v<T, Quat>) return value.ToQuat();
    else if constexpr (std::is_same_v<T, Matrix3>) return value.ToMatrix3();
    else if constexpr (std::is_same_v<T, Matrix4>) return value.ToMatrix4();
    else if constexpr (std::is_same_v<T, Color>) return value.ToColor();
    else if constexpr (std::is_same_v<T, FilePtr>) return value.ToFilePtr();
    else if constexpr (std::is_same_v<T, EntityHandle>) return value.ToEntityHandle();
    else if constexpr (std::is_same_v<T, EntityLink>) return value.ToEntityLink();
    else return value.ToWideVector3();
}

}  // namespace qel
