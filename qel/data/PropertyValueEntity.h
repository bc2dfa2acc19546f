// Value entities: an entity holding exactly one value of one property type, so that a single number, string,
// vector, reference or file can travel where the engine expects an entity (a message's arguments, an entity file).
// One concrete class per property type but PropertyInfo; each publishes its value as the property "value".
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/File.h"
#include "qel/kernel/Result.h"
#include "qel/value/Color.h"
#include "qel/value/Math.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"
#include "qel/value/WideVector3.h"

namespace qel {

class Lua;

namespace impl {
class EntityLoadContext;
}  // namespace impl

// The abstract base. Class "PropertyValueEntity", version 0, tag 0x20004, super class Entity, no create functor,
// no properties. The type id is fixed by the concrete class. Threads: one at a time, like any entity's values.
class PropertyValueEntity : public Entity {
public:
    // A new value entity of the class matching value's type id, holding its payload; an Int32Entity holding 0
    // for PropertyInfo and unknown ids. The block heap's exception when memory runs out.
    static EntityPtrT<PropertyValueEntity> Create(const Value& value);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers this class, then the 24 concrete classes in type-id order. Main thread (the core module's start).
    static void RegisterEntity();

    // The held value, tagged with the entity's type id (references shared, not duplicated).
    virtual Value GetValue() const = 0;
    // 0 when value has the entity's type id and is now held; kResultFailed (-1) for any other type, the held
    // value unchanged (no conversion, not even between types of one width).
    virtual Result SetValue(const Value& value) = 0;

    int32_t GetTypeId() const { return typeId; }

protected:
    explicit PropertyValueEntity(int32_t type) : typeId(type) {}
    PropertyValueEntity(impl::EntityLoadContext& context, int32_t type);

    int32_t typeId;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

namespace impl {

// The value of type T inside a Value of T's type id.
template <class T>
T ValueAs(const Value& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value.ToBool();
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return static_cast<uint64_t>(value.ToInt64());
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return value.ToInt64();
    } else if constexpr (std::is_same_v<T, int8_t>) {
        return value.ToInt8();
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        return value.ToUInt8();
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return value.ToInt16();
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return value.ToUInt16();
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return value.ToInt32();
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return value.ToUInt32();
    } else if constexpr (std::is_same_v<T, float>) {
        return value.ToFloat();
    } else if constexpr (std::is_same_v<T, double>) {
        return value.ToDouble();
    } else if constexpr (std::is_same_v<T, Path>) {
        return value.ToPath();
    } else if constexpr (std::is_same_v<T, String>) {
        return value.ToString();
    } else if constexpr (std::is_same_v<T, EntityPtr>) {
        return value.ToEntityPtr();
    } else if constexpr (std::is_same_v<T, Vector3>) {
        return value.ToVector3();
    } else if constexpr (std::is_same_v<T, Vector4>) {
        return value.ToVector4();
    } else if constexpr (std::is_same_v<T, Quat>) {
        return value.ToQuat();
    } else if constexpr (std::is_same_v<T, Matrix3>) {
        return value.ToMatrix3();
    } else if constexpr (std::is_same_v<T, Matrix4>) {
        return value.ToMatrix4();
    } else if constexpr (std::is_same_v<T, Color>) {
        return value.ToColor();
    } else if constexpr (std::is_same_v<T, FilePtr>) {
        return value.ToFilePtr();
    } else if constexpr (std::is_same_v<T, EntityHandle>) {
        return value.ToEntityHandle();
    } else if constexpr (std::is_same_v<T, EntityLink>) {
        return value.ToEntityLink();
    } else {
        static_assert(std::is_same_v<T, math::WideVector3>, "a property value type");
        return value.ToWideVector3();
    }
}

// The bytes a load left in storage, as a T (for plain values, whose default construction would overwrite them).
template <class T>
T LoadedBytes(const void* storage) {
    static_assert(std::is_trivially_copyable_v<T>);
    // The result may be built in the very storage read (copy elision into the member), and T's default
    // construction (a Quat's w, a matrix's diagonal) would then overwrite it: the bytes are taken out first.
    alignas(T) unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, storage, sizeof(T));
    T value;
    std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
    return value;
}

}  // namespace impl

// Values copied as they are (numbers, vectors, matrices, colours); a load keeps the bytes it read.
template <class T>
class PropertyValueEntityPrimitiveT : public PropertyValueEntity {
public:
    Value GetValue() const override { return Value(value); }
    Result SetValue(const Value& other) override {
        if (other.GetType() != typeId) return kResultFailed;
        value = impl::ValueAs<T>(other);
        return kResultOk;
    }

    T value;

protected:
    PropertyValueEntityPrimitiveT(int32_t type, const T& initial) : PropertyValueEntity(type), value(initial) {}
    PropertyValueEntityPrimitiveT(impl::EntityLoadContext& context, int32_t type)
        : PropertyValueEntity(context, type), value(impl::LoadedBytes<T>(&value)) {}
};

// Values with ownership (strings, paths, references, files); a load resolves what it read through its context.
template <class T>
class PropertyValueEntityClassT : public PropertyValueEntity {
public:
    Value GetValue() const override { return Value(value); }
    Result SetValue(const Value& other) override {
        if (other.GetType() != typeId) return kResultFailed;
        value = impl::ValueAs<T>(other);
        return kResultOk;
    }

    T value;

protected:
    PropertyValueEntityClassT(int32_t type, const T& initial) : PropertyValueEntity(type), value(initial) {}
    PropertyValueEntityClassT(impl::EntityLoadContext& context, int32_t type)
        : PropertyValueEntity(context, type), value(context) {}
};

// The concrete classes: name, template, value type, type id.
#define QEL_VALUE_ENTITY_CLASSES(X)                                                 \
    X(Int8Entity, PropertyValueEntityPrimitiveT, int8_t, kTypeInt8)                 \
    X(UInt8Entity, PropertyValueEntityPrimitiveT, uint8_t, kTypeUInt8)              \
    X(Int16Entity, PropertyValueEntityPrimitiveT, int16_t, kTypeInt16)              \
    X(UInt16Entity, PropertyValueEntityPrimitiveT, uint16_t, kTypeUInt16)           \
    X(Int32Entity, PropertyValueEntityPrimitiveT, int32_t, kTypeInt32)              \
    X(UInt32Entity, PropertyValueEntityPrimitiveT, uint32_t, kTypeUInt32)           \
    X(Int64Entity, PropertyValueEntityPrimitiveT, int64_t, kTypeInt64)              \
    X(UInt64Entity, PropertyValueEntityPrimitiveT, uint64_t, kTypeUInt64)           \
    X(FloatEntity, PropertyValueEntityPrimitiveT, float, kTypeFloat)                \
    X(DoubleEntity, PropertyValueEntityPrimitiveT, double, kTypeDouble)             \
    X(BoolEntity, PropertyValueEntityPrimitiveT, bool, kTypeBool)                   \
    X(StringEntity, PropertyValueEntityClassT, String, kTypeString)                 \
    X(PathEntity, PropertyValueEntityClassT, Path, kTypePath)                       \
    X(EntityPtrEntity, PropertyValueEntityClassT, EntityPtr, kTypeEntityPtr)        \
    X(Vector3Entity, PropertyValueEntityPrimitiveT, Vector3, kTypeVector3)          \
    X(Vector4Entity, PropertyValueEntityPrimitiveT, Vector4, kTypeVector4)          \
    X(QuatEntity, PropertyValueEntityPrimitiveT, Quat, kTypeQuat)                   \
    X(Matrix3Entity, PropertyValueEntityPrimitiveT, Matrix3, kTypeMatrix3)          \
    X(Matrix4Entity, PropertyValueEntityPrimitiveT, Matrix4, kTypeMatrix4)          \
    X(ColorEntity, PropertyValueEntityPrimitiveT, Color, kTypeColor)                \
    X(FilePtrEntity, PropertyValueEntityClassT, FilePtr, kTypeFilePtr)              \
    X(EntityHandleEntity, PropertyValueEntityClassT, EntityHandle, kTypeEntityHandle) \
    X(EntityLinkEntity, PropertyValueEntityClassT, EntityLink, kTypeEntityLink)     \
    X(WideVector3Entity, PropertyValueEntityPrimitiveT, math::WideVector3, kTypeWideVector3)

// Each concrete class: named after itself ("Int8Entity" ...), version 0, tag 0x20004, super class
// PropertyValueEntity, loadable, one property "value" of its type (array size 1; class Entity for EntityPtr).
// Create allocates from the entity block heap and holds a copy of the value.
#define QEL_DECLARE_VALUE_ENTITY(Name, Template, T, TypeId)                          \
    class Name final : public Template<T> {                                         \
    public:                                                                         \
        static constexpr int32_t kTypeId = TypeId;                                  \
        explicit Name(const T& initial) : Template<T>(kTypeId, initial) {}          \
        explicit Name(impl::EntityLoadContext& context) : Template<T>(context, kTypeId) {} \
        static EntityPtrT<Name> Create(const T& initial);                           \
        const EntityInfo& GetEntityInfo() const override;                           \
        static EntityInfo* GetStaticEntityInfo();                                   \
        static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }  \
        static void RegisterEntity();                                               \
    };
QEL_VALUE_ENTITY_CLASSES(QEL_DECLARE_VALUE_ENTITY)
#undef QEL_DECLARE_VALUE_ENTITY

}  // namespace qel
