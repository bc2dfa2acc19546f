// The transform elements: their accessor handlers, class descriptions, creators and Lua constructors.
//
// Map: helpers - the four handlers - TransformRTEntity - TransformEntity - ShearTransformEntity -
// PivotTransformEntity - registration.
#include "qel/data/TransformEntity.h"

#include <iterator>

#include "qel/data/PropertyValueEntity.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaValue.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

constexpr uint16_t kElementClassVersion = 0;
constexpr size_t kElementAlignment = 16;
// The shear a Lua constructor table without "shear" gives.
constexpr Vector3 kTableDefaultShear{1.0f, 1.0f, 1.0f};

template <class T, class... Args>
EntityPtrT<T> NewElement(Args&&... args) {
    return EntityPtrT<T>(new (kElementAlignment, kAllocationTagCore) T(std::forward<Args>(args)...));
}

template <class T>
T* CastTo(Entity* entity) {
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(T::GetStaticEntityInfo())) return nullptr;
    return static_cast<T*>(entity);
}

// The stored vector a write gives: the value's when it is a Vector3, else 0.
Vector3 VectorOrZero(const Value& value) {
    return value.GetType() == kTypeVector3 ? value.ToVector3() : Vector3();
}
// The stored quaternion a write gives: the value's when it is a Quat, else the identity.
Quat QuatOrIdentity(const Value& value) { return value.GetType() == kTypeQuat ? value.ToQuat() : Quat(); }

// The accessor property the context names, and the element it acts on.
template <class T>
T& ElementOf(const PropertyAccessContext& context) {
    return *static_cast<T*>(static_cast<Entity*>(context.object));
}
bool Names(const PropertyAccessContext& context, const char* name) {
    return context.descriptor != nullptr && context.descriptor->name == String(name);
}

// Field name of argument 2 (a table) read as a value of type, or fallback when it is missing or of another type.
template <class V>
V ReadTableField(lua_State* state, const char* field, int32_t type, const V& fallback) {
    lua_getfield(state, 2, field);
    const Value value = LuaToValue(state, -1);
    lua_pop(state, 1);
    if (value.GetType() != type) return fallback;
    if constexpr (std::is_same_v<V, Quat>) {
        return value.ToQuat();
    } else {
        return value.ToVector3();
    }
}

// Pushes the new element (kept alive by the release queue while the script holds its address); 1 result.
int PushElement(Lua& context, Entity* element) {
    LuaPushEntity(context.GetState(), element);
    return 1;
}

// A embedded record: its fields as group + "_" + field, no script accessor of their own.
constexpr PropertyDescription Group(const char* group, uint16_t offset, uint32_t index, EntityInfoGetter record) {
    return {group, nullptr, "", nullptr, offset, 1, PackPropertyWord(index, 0, 0, kPackedEmbedded), record, nullptr};
}
// An accessor property served only by handler.
constexpr PropertyDescription Accessor(const char* name, uint32_t index, int32_t type, PropertyEventHandler* handler) {
    return {name, name, "RW", nullptr, 0, 1, PackPropertyWord(index, type, kContainerStaticArray, kPackedAccessorOnly),
            nullptr, handler};
}

// ---- handlers ----

class TransformRTEntityPropertyHandler final : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        TransformRT& record = ElementOf<TransformRTEntity>(context).transform;
        if (Names(context, "rotQuat")) {
            out = Value(record.rotation.quat);
        } else if (Names(context, "translation")) {
            out = Value(record.translation);
        } else {
            return false;
        }
        return true;
    }
    bool OnSet(const PropertyAccessContext& context, const Value& value) override {
        TransformRT& record = ElementOf<TransformRTEntity>(context).transform;
        if (Names(context, "rotQuat")) {
            record.rotation.quat = QuatOrIdentity(value);
        } else if (Names(context, "translation")) {
            record.translation = VectorOrZero(value);
        } else {
            return false;
        }
        return true;
    }
};

class TransfromEntityPropertyHandler final : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        Transform& record = ElementOf<TransformEntity>(context).transform;
        if (Names(context, "scale")) {
            out = Value(record.scale);
        } else if (Names(context, "rotQuat")) {
            out = Value(record.rotation.quat);
        } else if (Names(context, "translation")) {
            out = Value(record.translation);
        } else {
            return false;
        }
        return true;
    }
    bool OnSet(const PropertyAccessContext& context, const Value& value) override {
        Transform& record = ElementOf<TransformEntity>(context).transform;
        if (Names(context, "scale")) {
            record.scale = VectorOrZero(value);
        } else if (Names(context, "rotQuat")) {
            record.rotation.quat = QuatOrIdentity(value);
        } else if (Names(context, "translation")) {
            record.translation = VectorOrZero(value);
        } else {
            return false;
        }
        return true;
    }
};

class ShearTransformPropertyHandler final : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        if (!Names(context, "shear")) return false;
        out = Value(ElementOf<ShearTransformEntity>(context).shearTransform.shear);
        return true;
    }
    bool OnSet(const PropertyAccessContext& context, const Value& value) override {
        if (!Names(context, "shear")) return false;
        ElementOf<ShearTransformEntity>(context).shearTransform.shear = VectorOrZero(value);
        return true;
    }
};

class PivotTransformPropertyHandler final : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        PivotTransform& record = ElementOf<PivotTransformEntity>(context).pivotTransform;
        if (Names(context, "pivot")) {
            out = Value(record.pivot);
        } else if (Names(context, "pivotTranslation")) {
            out = Value(record.pivotTranslation);
        } else {
            return false;
        }
        return true;
    }
    bool OnSet(const PropertyAccessContext& context, const Value& value) override {
        PivotTransform& record = ElementOf<PivotTransformEntity>(context).pivotTransform;
        if (Names(context, "pivot")) {
            record.pivot = VectorOrZero(value);
        } else if (Names(context, "pivotTranslation")) {
            record.pivotTranslation = VectorOrZero(value);
        } else {
            return false;
        }
        return true;
    }
};

template <class Handler>
Handler& SharedHandler() {
    static Handler handler;
    return handler;
}

// ---- Lua constructors (argument 1: the class table, argument 2: the optional field table) ----

int ConstructTransformRT(Lua& context) {
    lua_State* state = context.GetState();
    EntityPtrT<TransformRTEntity> element = TransformRTEntity::Create();
    if (lua_istable(state, 2)) {
        element->transform.rotation.quat = ReadTableField(state, "rotQuat", kTypeQuat, Quat());
        element->transform.translation = ReadTableField(state, "translation", kTypeVector3, Vector3());
    }
    return PushElement(context, element.Get());
}

int ConstructTransform(Lua& context) {
    lua_State* state = context.GetState();
    EntityPtrT<TransformEntity> element = TransformEntity::Create();
    if (lua_istable(state, 2)) {
        element->transform.scale = ReadTableField(state, "scale", kTypeVector3, Vector3(1.0f, 1.0f, 1.0f));
        element->transform.rotation.quat = ReadTableField(state, "rotQuat", kTypeQuat, Quat());
        element->transform.translation = ReadTableField(state, "translation", kTypeVector3, Vector3());
    }
    return PushElement(context, element.Get());
}

int ConstructShearTransform(Lua& context) {
    lua_State* state = context.GetState();
    EntityPtrT<ShearTransformEntity> element = ShearTransformEntity::Create();
    if (lua_istable(state, 2)) {
        element->shearTransform.shear = ReadTableField(state, "shear", kTypeVector3, kTableDefaultShear);
    }
    return PushElement(context, element.Get());
}

int ConstructPivotTransform(Lua& context) {
    lua_State* state = context.GetState();
    EntityPtrT<PivotTransformEntity> element = PivotTransformEntity::Create();
    if (lua_istable(state, 2)) {
        element->pivotTransform.pivot = ReadTableField(state, "pivot", kTypeVector3, Vector3());
        element->pivotTransform.pivotTranslation = ReadTableField(state, "pivotTranslation", kTypeVector3, Vector3());
    }
    return PushElement(context, element.Get());
}

}  // namespace

// Each class: the class information (load functor, Lua binder, default creator) and its registration.
#define QEL_TRANSFORM_ELEMENT_CLASS(Type, Constructor, ...)                                                           \
    const EntityInfo& Type::GetEntityInfo() const { return GetClassInfo(); }                                          \
    EntityInfo* Type::GetStaticEntityInfo() {                                                                         \
        static const PropertyDescription kProperties[] = {__VA_ARGS__};                                              \
        static const ClassDescription kDescription = {#Type, &Type::GetStaticEntityInfo,                              \
                                                      &DataElement::GetStaticEntityInfo, kProperties,                 \
                                                      std::size(kProperties), nullptr, 0};                            \
        static impl::StaticEntityInfo info(                                                                           \
            String(#Type), DataElement::GetStaticEntityInfo(), static_cast<uint32_t>(sizeof(Type)),                  \
            kElementClassVersion, false, false, new EntityLoadCreateFuncT<Type>(), &Type::BindLua,                    \
            [](Lua&) { return EntityPtr(Type::Create().Get()); }, &Type::BindLuaAllStates, kAllocationTagCore);       \
        static const bool described = (info.Get()->SetDescription(&kDescription), true);                              \
        (void)described;                                                                                              \
        return info.Get();                                                                                            \
    }                                                                                                                 \
    void Type::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }                      \
    void Type::BindLua(Lua& context) {                                                                                \
        LuaClassBinder binder(context, *GetStaticEntityInfo());                                                       \
        binder.AddFunction("__call", &Constructor);                                                                   \
    }                                                                                                                 \
    void Type::BindLuaAllStates() { LuaBindInAllStates(&Type::BindLua); }                                            \
    Type* Type::Cast(Entity* entity) { return CastTo<Type>(entity); }

// ---------------------------------------------------------------------------------------------------------------
// TransformRTEntity
// ---------------------------------------------------------------------------------------------------------------
TransformRTEntity::TransformRTEntity(impl::EntityLoadContext& context)
    : DataElement(context), transform(impl::LoadedBytes<TransformRT>(&transform)) {}

EntityPtrT<TransformRTEntity> TransformRTEntity::Create() { return NewElement<TransformRTEntity>(); }

QEL_TRANSFORM_ELEMENT_CLASS(
    TransformRTEntity, ConstructTransformRT,
    Group("transform", QEL_MEMBER_OFFSET(TransformRTEntity, transform), 0, &TransformRT::GetStaticEntityInfo),
    Accessor("rotQuat", 2, kTypeQuat, &SharedHandler<TransformRTEntityPropertyHandler>()),
    Accessor("translation", 3, kTypeVector3, &SharedHandler<TransformRTEntityPropertyHandler>()))

// ---------------------------------------------------------------------------------------------------------------
// TransformEntity
// ---------------------------------------------------------------------------------------------------------------
TransformEntity::TransformEntity(impl::EntityLoadContext& context)
    : DataElement(context), transform(impl::LoadedBytes<Transform>(&transform)) {}

EntityPtrT<TransformEntity> TransformEntity::Create() { return NewElement<TransformEntity>(); }
EntityPtrT<TransformEntity> TransformEntity::Create(const Transform& value) {
    return NewElement<TransformEntity>(value);
}

QEL_TRANSFORM_ELEMENT_CLASS(
    TransformEntity, ConstructTransform,
    Group("transform", QEL_MEMBER_OFFSET(TransformEntity, transform), 0, &Transform::GetStaticEntityInfo),
    Accessor("scale", 3, kTypeVector3, &SharedHandler<TransfromEntityPropertyHandler>()),
    Accessor("rotQuat", 4, kTypeQuat, &SharedHandler<TransfromEntityPropertyHandler>()),
    Accessor("translation", 5, kTypeVector3, &SharedHandler<TransfromEntityPropertyHandler>()))

// ---------------------------------------------------------------------------------------------------------------
// ShearTransformEntity
// ---------------------------------------------------------------------------------------------------------------
ShearTransformEntity::ShearTransformEntity(impl::EntityLoadContext& context)
    : DataElement(context), shearTransform(impl::LoadedBytes<ShearTransform>(&shearTransform)) {}

EntityPtrT<ShearTransformEntity> ShearTransformEntity::Create() { return NewElement<ShearTransformEntity>(); }
EntityPtrT<ShearTransformEntity> ShearTransformEntity::Create(const Vector3& shear) {
    return NewElement<ShearTransformEntity>(shear);
}

QEL_TRANSFORM_ELEMENT_CLASS(
    ShearTransformEntity, ConstructShearTransform,
    Group("shearTransform", QEL_MEMBER_OFFSET(ShearTransformEntity, shearTransform), 0,
          &ShearTransform::GetStaticEntityInfo),
    Accessor("shear", 1, kTypeVector3, &SharedHandler<ShearTransformPropertyHandler>()))

// ---------------------------------------------------------------------------------------------------------------
// PivotTransformEntity
// ---------------------------------------------------------------------------------------------------------------
PivotTransformEntity::PivotTransformEntity(impl::EntityLoadContext& context)
    : DataElement(context), pivotTransform(impl::LoadedBytes<PivotTransform>(&pivotTransform)) {}

EntityPtrT<PivotTransformEntity> PivotTransformEntity::Create() { return NewElement<PivotTransformEntity>(); }
EntityPtrT<PivotTransformEntity> PivotTransformEntity::Create(const Vector3& pivot, const Vector3& pivotTranslation) {
    return NewElement<PivotTransformEntity>(pivot, pivotTranslation);
}

QEL_TRANSFORM_ELEMENT_CLASS(
    PivotTransformEntity, ConstructPivotTransform,
    Group("pivotTransform", QEL_MEMBER_OFFSET(PivotTransformEntity, pivotTransform), 0,
          &PivotTransform::GetStaticEntityInfo),
    Accessor("pivot", 2, kTypeVector3, &SharedHandler<PivotTransformPropertyHandler>()),
    Accessor("pivotTranslation", 3, kTypeVector3, &SharedHandler<PivotTransformPropertyHandler>()))

#undef QEL_TRANSFORM_ELEMENT_CLASS

void RegisterTransformEntities() {
    TransformRTEntity::RegisterEntity();
    TransformEntity::RegisterEntity();
    ShearTransformEntity::RegisterEntity();
    PivotTransformEntity::RegisterEntity();
}

}  // namespace qel
