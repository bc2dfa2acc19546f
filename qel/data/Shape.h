// Shapes: transform data that describe a simple solid in a level (a capsule, a box, a sphere), and their bodies,
// which keep the shape in world space and answer whether a world point lies inside and which point of the shape is
// nearest to it. Also the shape proxy hook through which a tool (a collision view, say) follows the shapes.
//
// Map of this header: shape proxies - ShapeData and the three shapes - the two size handlers - ShapeDataBody and
// the three bodies.
//
// Box and sphere take their size from the data's transform: the box is the unit cube scaled by the scale, the
// sphere's diameter is the smallest scale component. The capsule has its own end points and radius in the data's
// local space (the radius is not scaled by the placement).
//
// Threads: like all transform data and bodies, the thread that owns the data set; the proxy factory pointer is
// atomic.
#pragma once

#include <cstdint>

#include "qel/data/ComponentSet.h"
#include "qel/data/Geometry.h"
#include "qel/data/TransformData.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/Math.h"
#include "qel/value/String.h"

namespace qel {

class Lua;
class ShapeDataBody;

namespace impl {
class EntityLoadContext;
class HandlerSlotList;
}  // namespace impl

// ---- shape proxies ----------------------------------------------------------------------------------------------

// What a tool keeps for one shape body; told each time the shape changes. The body's thread.
class ShapeProxy : public SharedObject {
public:
    // The body's world shape was recomputed, or its data changed.
    virtual void OnShapeChanged() {}
};

// Makes proxies for the shape bodies of an editable data set. Nothing in the engine installs one.
class ShapeProxyFactory {
public:
    virtual ~ShapeProxyFactory() = default;
    // A proxy for body; empty for none.
    virtual SharedPtr<ShapeProxy> CreateShapeProxy(const EntityPtrT<ShapeDataBody>& body) = 0;
};

// Installs the process-wide factory (null: none); the caller keeps it alive while installed. Any thread.
void SetShapeProxyFactory(ShapeProxyFactory* factory);
ShapeProxyFactory* GetShapeProxyFactory();
// out = the installed factory's proxy for body; empty without a factory.
void CreateShapeBodyAttachment(SharedPtr<ShapeProxy>& out, const EntityPtrT<ShapeDataBody>& body);

// ---- shape data -------------------------------------------------------------------------------------------------

// The abstract base: class "ShapeData", version 0, super class TransformData, creates bodies, neither loadable nor
// creatable by name; no properties; script class without functions.
class ShapeData : public TransformData {
public:
    static constexpr uint16_t kClassVersion = 0;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

protected:
    ShapeData() = default;
    explicit ShapeData(impl::EntityLoadContext& context) : TransformData(context) {}
    ~ShapeData() override = default;
};

// Properties: "point0" (Vector3, "RW", default (-0.5, 0, 0)), "point1" (Vector3, "RW", default (0.5, 0, 0)),
// "radius" (float, "RW", default 0.5), local to the data. Class "CapsuleShape", loadable, default creator,
// category "Shape". Its components: the two end points as "Point" 0 and 1, the axis as "Line" 0.
class CapsuleShape : public ShapeData {
public:
    static constexpr uint32_t kPointCount = 2;

    CapsuleShape() = default;
    // The loaded end points and radius stay.
    explicit CapsuleShape(impl::EntityLoadContext& context);
    ~CapsuleShape() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class, then files it under "Shape". Main thread (the core module's start).
    static void RegisterEntity();
    // A new capsule with the defaults, from the entity block heap (the default creator).
    static EntityPtr Create();

    // A new CapsuleShapeBody built over context's slots.
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override;

    // "Point" and "Line"; true.
    bool GetComponentTypes(DynamicArray<String>& types) override;
    // "Point" 2, "Line" 1, other kinds 0.
    uint32_t GetComponentCount(const String& type) override;
    // "Point": point0, point1; "Line": their midpoint; other kinds: nothing (positions are emptied first).
    void GetComponentPositions(DynamicArray<Vector3>& positions, const String& type) override;
    // "Point": a point set with point0 for index 0 and point1 for any other; "Line": a segment set with the axis
    // once per index; other kinds: empty.
    void CreateComponentSet(EntityPtr& set, const String& type, const DynamicArray<uint32_t>& indices) override;
    // A "Point" set: each position transformed (as a point) and written to "point0" (index 0) or "point1" (any
    // other) through the notifying setter. A "Line" set: its first segment transformed and stored into point0 and
    // point1 without events. Any other set changes nothing.
    void TransformComponents(const Matrix4& transform, const EntityPtr& componentSet) override;

    Vector3 point0{-0.5f, 0.0f, 0.0f};  // reflected: "point0"
    Vector3 point1{0.5f, 0.0f, 0.0f};   // reflected: "point1"
    float radius = 0.5f;                // reflected: "radius"

private:
    static EntityPtr CreateForScript(Lua& context);
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// Property "size" (Vector3, "RW", no storage): the scale of the data's transform (BoxShapePropertyHandler).
// Class "BoxShape", loadable, default creator, category "Shape".
class BoxShape : public ShapeData {
public:
    BoxShape() = default;
    explicit BoxShape(impl::EntityLoadContext& context) : ShapeData(context) {}
    ~BoxShape() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    static EntityPtr Create();

    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override;

private:
    static EntityPtr CreateForScript(Lua& context);
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// Property "radius" (float, "RW", no storage): half the smallest scale component of the data's transform
// (SphereShapePropetryHandler). Class "SphereShape", loadable, default creator, category "Shape".
class SphereShape : public ShapeData {
public:
    SphereShape() = default;
    explicit SphereShape(impl::EntityLoadContext& context) : ShapeData(context) {}
    ~SphereShape() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    static EntityPtr Create();

    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override;

private:
    static EntityPtr CreateForScript(Lua& context);
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// "size" of a box: reads the transform's scale; a write keeps rotation and translation and replaces the scale
// with the value's Vector3 ((0, 0, 0) for a value of another type) through SetLocalTransform.
class BoxShapePropertyHandler final : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& context, Value& out) override;
    bool OnSet(const PropertyAccessContext& context, const Value& value) override;
    static BoxShapePropertyHandler& Get();
};

// "radius" of a sphere: reads half the smallest scale component; a write sets the scale to (2r, 2r, 2r) with r the
// value as a float, keeping rotation and translation, through SetLocalTransform.
class SphereShapePropetryHandler final : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& context, Value& out) override;
    bool OnSet(const PropertyAccessContext& context, const Value& value) override;
    static SphereShapePropetryHandler& Get();
};

// ---- shape bodies -----------------------------------------------------------------------------------------------

// The abstract body: class "ShapeDataBody", version 0, super class TransformDataBody, no properties. It keeps the
// axis-aligned box around the shape in world space and the proxy of an editable shape. Slots after the transform
// data body's: 26 Contains (false here), 27 ClosestPoint ((0, 0, 0) here).
//
// A concrete body recomputes its world shape when set up, refreshed, updated and on every notified world change of
// its data (slots 24 and 25, so twice per change); a capsule's point or radius change arrives as a data change,
// which requests an update. Every recompute tells the proxy.
class ShapeDataBody : public TransformDataBody {
public:
    static constexpr uint16_t kClassVersion = 0;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // The transform data body's set-up, then the proxy (for an editable shape), then the recompute.
    Result OnSetUp() override;
    // The transform data body's, then the recompute.
    void Refresh() override;
    void Update() override;
    // The transform data body's, then the proxy again.
    void RequestUpdate() override;
    // Tells the proxy, when there is one.
    void OnDataChanged(bool changed) override;
    // Both recompute.
    void OnWorldMatrixChanged(const Matrix4& worldMatrix) override;
    void OnWorldTransformChanged(const Transform& worldTransform) override;

    // --- slots 26 and 27 (world space) ---------------------------------------------------------------------------
    virtual bool Contains(const Vector3& point) const;
    virtual Vector3 ClosestPoint(const Vector3& point) const;

    const BoundingBox& GetWorldBox() const { return worldBox; }
    const SharedPtr<ShapeProxy>& GetProxy() const { return proxy; }

protected:
    ShapeDataBody() = default;
    explicit ShapeDataBody(impl::HandlerSlotList& slots) : TransformDataBody(slots) {}
    explicit ShapeDataBody(impl::EntityLoadContext& context);
    ~ShapeDataBody() override = default;

    // Recomputes the world shape from the data (nothing here).
    virtual void Recompute();
    // Asks the factory for a proxy when the bound data is a shape of an editable data set.
    void CreateProxy();
    void TellProxy() const;

    BoundingBox worldBox;          // the axis-aligned box around the shape, world space
    SharedPtr<ShapeProxy> proxy;   // empty when none
};

// Class "CapsuleShapeBody", loadable, no default creator; property group "shape" over the world capsule (struct
// Capsule: end point 0 with the radius in w, end point 1 with w 0).
class CapsuleShapeBody : public ShapeDataBody {
public:
    explicit CapsuleShapeBody(impl::HandlerSlotList& slots) : ShapeDataBody(slots) {}
    explicit CapsuleShapeBody(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // Strictly closer to the axis than the radius.
    bool Contains(const Vector3& point) const override;
    // The point itself inside; else the nearest point of the surface.
    Vector3 ClosestPoint(const Vector3& point) const override;
    const Capsule& GetWorldCapsule() const { return shape; }

protected:
    // Only while bound to a capsule: an unbound body keeps its last shape.
    void Recompute() override;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();

    Capsule shape;  // reflected: "shape"
};

// Class "BoxShapeBody", loadable, no default creator; property group "shape" over the world box (struct
// OrientedBoundingBox: centre, full edge lengths, rotation).
class BoxShapeBody : public ShapeDataBody {
public:
    explicit BoxShapeBody(impl::HandlerSlotList& slots) : ShapeDataBody(slots) {}
    explicit BoxShapeBody(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // Within 1e-6 (squared distance) of the box.
    bool Contains(const Vector3& point) const override;
    Vector3 ClosestPoint(const Vector3& point) const override;
    const OrientedBoundingBox& GetWorldOrientedBox() const { return shape; }

protected:
    // From the data's world transform; identity placement when unbound.
    void Recompute() override;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();

    OrientedBoundingBox shape;  // reflected: "shape"
};

// Class "SphereShapeBody", loadable, no default creator; property group "shape" over the world sphere (struct
// Sphere: centre with the radius in w).
class SphereShapeBody : public ShapeDataBody {
public:
    explicit SphereShapeBody(impl::HandlerSlotList& slots) : ShapeDataBody(slots) {}
    explicit SphereShapeBody(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // The surface included.
    bool Contains(const Vector3& point) const override;
    Vector3 ClosestPoint(const Vector3& point) const override;
    const Sphere& GetWorldSphere() const { return shape; }

protected:
    // From the data's world transform; identity placement when unbound.
    void Recompute() override;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();

    Sphere shape;  // reflected: "shape"
};

// Registers the shape classes in the core module's order: ShapeData, ShapeDataBody, SphereShape,
// SphereShapeBody, BoxShape, BoxShapeBody, CapsuleShape, CapsuleShapeBody. Main thread (the core module's start).
void RegisterShapeClasses();

}  // namespace qel
