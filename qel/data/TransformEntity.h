// The transform elements: data elements that each hold one placement record (rotation and translation; scale,
// rotation and translation; shear; pivot), owned by a data, saved with it and readable and writable through
// properties from scripts and editors.
//
// Registered properties of each class: its record embedded under a group name (one property per record field,
// group + "_" + field), then accessor properties served by the class's property handler (no storage of their own):
//   TransformRTEntity     group "transform"       "rotQuat" (Quat), "translation" (Vector3)
//   TransformEntity       group "transform"       "scale" (Vector3), "rotQuat" (Quat), "translation" (Vector3)
//   ShearTransformEntity  group "shearTransform"  "shear" (Vector3)
//   PivotTransformEntity  group "pivotTransform"  "pivot" (Vector3), "pivotTranslation" (Vector3)
// Writing an accessor stores the value as given when it has the property's type, else the zero vector (the
// identity quaternion for "rotQuat"); it sends no events itself.
//
// Lua: each class table is callable: Class{...} makes an element with the defaults, then reads the table's fields
// of the accessor names (a missing or mistyped field gives its default; ShearTransformEntity's "shear" defaults
// to (1, 1, 1) there).
//
// Threads: as their owning data's (the thread that owns its data set).
#pragma once

#include "qel/app/DataElement.h"
#include "qel/data/Geometry.h"
#include "qel/entity/EntityPtr.h"

namespace qel {

// "TransformRTEntity", version 0, super class DataElement, loadable.
class TransformRTEntity : public DataElement {
public:
    // Rotation identity, translation 0.
    TransformRTEntity() = default;
    // Keeps the loaded record.
    explicit TransformRTEntity(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // A new element with the defaults (the class's default creator).
    static EntityPtrT<TransformRTEntity> Create();
    // The element entity is, or null when it is null or of another class.
    static TransformRTEntity* Cast(Entity* entity);

    TransformRT transform;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// "TransformEntity", version 0, super class DataElement, loadable. Also carries world transforms handed to
// scripts.
class TransformEntity : public DataElement {
public:
    // Scale (1, 1, 1), rotation identity, translation 0.
    TransformEntity() = default;
    explicit TransformEntity(const Transform& value) : transform(value) {}
    explicit TransformEntity(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    static EntityPtrT<TransformEntity> Create();
    // A new element holding a copy of value.
    static EntityPtrT<TransformEntity> Create(const Transform& value);
    static TransformEntity* Cast(Entity* entity);

    Transform transform;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// "ShearTransformEntity", version 0, super class DataElement, loadable.
class ShearTransformEntity : public DataElement {
public:
    // Shear 0.
    ShearTransformEntity() = default;
    explicit ShearTransformEntity(const Vector3& shear) : shearTransform{shear} {}
    explicit ShearTransformEntity(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    static EntityPtrT<ShearTransformEntity> Create();
    static EntityPtrT<ShearTransformEntity> Create(const Vector3& shear);
    static ShearTransformEntity* Cast(Entity* entity);

    ShearTransform shearTransform;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// "PivotTransformEntity", version 0, super class DataElement, loadable.
class PivotTransformEntity : public DataElement {
public:
    // Pivot and pivot translation 0.
    PivotTransformEntity() = default;
    PivotTransformEntity(const Vector3& pivot, const Vector3& pivotTranslation)
        : pivotTransform{pivot, pivotTranslation} {}
    explicit PivotTransformEntity(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    static EntityPtrT<PivotTransformEntity> Create();
    static EntityPtrT<PivotTransformEntity> Create(const Vector3& pivot, const Vector3& pivotTranslation);
    static PivotTransformEntity* Cast(Entity* entity);

    PivotTransform pivotTransform;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// Registers the four classes in the order above. Main thread (the core module's start).
void RegisterTransformEntities();

}  // namespace qel
