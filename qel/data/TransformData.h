// qel::TransformData: the data of anything placed in the world. Its local placement is composed from three owned
// elements (scale-rotation-translation, shear, pivot); it sits in a parent-children hierarchy, carries visibility,
// selection and inherit-transform flags, and keeps its world matrix and world transform up to date. Also
// qel::TransformDataBody, the body of a transform data, which forwards world-matrix changes to derived bodies.
//
// The local matrix is L = Translate(t + q + p) · R · H · S · Translate(−p) (column vectors): scaled, sheared and
// rotated about the pivot p, then moved by the translation t plus the pivot translation q. The world matrix of an
// inheriting data is its parent's world matrix · L; of any other data, L. The world transform composes the local
// {scale, rotation, translation column of L} onto the parent's the same way (shear enters only the matrix).
//
// Map of this header: TransformData (flags, construction, class, world update, hierarchy, flags, elements, Lua) -
// TransformDataBody.
#pragma once

#include <cstdint>

#include "qel/app/Data.h"
#include "qel/data/DataBody.h"
#include "qel/data/Geometry.h"
#include "qel/data/PickObject.h"
#include "qel/data/TransformEntity.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/List.h"
#include "qel/value/Math.h"

namespace qel {

// Registered properties, by index (the class's handler serves those marked):
//   0 "parent" (EntityHandle, "Rw"; writes: SetParent)            1 "transform" (owned TransformEntity, "RW"; writes
//   2 "shearTransform" (owned ShearTransformEntity, "RW"; writes    copy the values)
//     copy the values)                                             3 "pivotTransform" (owned PivotTransformEntity,
//   4 "children" (EntityHandle List)                                 "RW"; writes copy the values)
//   5 "flags" (uint32, enumeration "TransformData_Flags")          6 "inheritTransform" (bool, "RW", handler only)
//   7 "visibility" (bool, "RW", handler only)                      8 "selection" (bool, "RW", handler only)
//   9 "worldMatrix" (Matrix4, "R", handler only)                  10 "worldTransform" (a new TransformEntity holding
//                                                                    a copy, "R", handler only)
// Class "TransformData", super class Data, creates bodies, loadable, no default creator. Lua: "GetChildren".
//
// Threads: no locks; world updates run synchronously on the caller's thread (the thread that owns the data set).
class TransformData : public Data {
public:
    // The bits of the "TransformData_Flags" enumeration.
    enum Flags : uint32_t {
        ENABLE_VISIBILITY = 0x1,
        ENABLE_SELECTION = 0x2,
        ENABLE_INHERIT_TRANSFORM = 0x4,
    };
    // Bit 31: set by both constructors; a body shows its data only with it and ENABLE_VISIBILITY.
    static constexpr uint32_t kFlagPlaced = 0x80000000u;
    static constexpr uint32_t kDefaultFlags = kFlagPlaced | ENABLE_VISIBILITY | ENABLE_SELECTION | ENABLE_INHERIT_TRANSFORM;

    // Property indices.
    static constexpr uint32_t kPropertyParent = 0;
    static constexpr uint32_t kPropertyTransform = 1;
    static constexpr uint32_t kPropertyShearTransform = 2;
    static constexpr uint32_t kPropertyPivotTransform = 3;
    static constexpr uint32_t kPropertyChildren = 4;
    static constexpr uint32_t kPropertyFlags = 5;
    static constexpr uint32_t kPropertyInheritTransform = 6;
    static constexpr uint32_t kPropertyVisibility = 7;
    static constexpr uint32_t kPropertySelection = 8;
    static constexpr uint32_t kPropertyWorldMatrix = 9;
    static constexpr uint32_t kPropertyWorldTransform = 10;

    // A root with identity elements it owns and listens to, flags kDefaultFlags, world values identity.
    TransformData();
    // The same, with the entity built over the builder's slot list (derived classes made by their creators).
    explicit TransformData(impl::HandlerSlotList& slots);
    // The load constructor: parent, elements and children resolved through the load; world values identity;
    // bit 31 set; a missing element is replaced by a default one. Once the load has resolved its entities, an
    // element of the wrong class is replaced too and the data listens to its elements.
    explicit TransformData(impl::EntityLoadContext& context);
    // Stops listening to the elements. The data does not leave its parent's children list: the stale handle no
    // longer resolves and is dropped later.
    ~TransformData() override;

    // --- class ---------------------------------------------------------------------------------------------------
    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class (a statically declared class: the core module's start, step 11). Main thread.
    static void RegisterClass();

    // A change of one of the three elements: this data's matching property-changed event ("transform",
    // "shearTransform", "pivotTransform"), then UpdateWorldTransform(true). Other senders are ignored.
    void OnPropertyChanged(const PropertyChangeEvent& event) override;

    // --- world values --------------------------------------------------------------------------------------------
    // Recomputes the world values of this data (from its parent's when it inherits, else from the identity) and,
    // depth first in list order, of every child that names this data as its parent and inherits, each at most
    // once per call (a loaded hierarchy may hold cycles). With notify, each data tells its listeners of the
    // "worldMatrix" change before and after storing it.
    void UpdateWorldTransform(bool notify);
    const Matrix4& GetWorldMatrix() const { return worldMatrix; }
    const Transform& GetWorldTransform() const { return worldTransform; }
    // The local matrix and the local transform {scale, rotation, translation column of the local matrix}.
    Matrix4 GetLocalMatrix() const;
    Transform GetLocalTransform() const;

    // Copies value into the transform element, then UpdateWorldTransform(false).
    void SetLocalTransform(const Transform& value);
    // The same between the "transform" changing and changed events (both carrying the element), then
    // UpdateWorldTransform(true).
    void SetLocalTransformNotified(const Transform& value);

    // --- hierarchy -----------------------------------------------------------------------------------------------
    // The parent as a transform data; empty when the handle is empty, dead or names another kind of entity.
    EntityPtrT<TransformData> GetParent() const;
    const EntityHandle& GetParentHandle() const { return parent; }
    // Re-parents this data: nothing when the new parent (as transform data) is the current one or is this data or
    // one of its descendants; otherwise it leaves the old parent's children, joins the new one's, stores handle
    // and, when it inherits, UpdateWorldTransform(true).
    void SetParent(const EntityHandle& handle);
    // Empties children, then appends each child that names this data as its parent, in list order.
    void GetChildren(DynamicArray<EntityPtrT<TransformData>>& out) const;
    // Drops the entries that are no longer children of this data, then appends handle unless it is listed.
    void AddChild(const EntityHandle& handle);

    // --- flags ---------------------------------------------------------------------------------------------------
    uint32_t GetFlags() const { return flags; }
    // Set or clear one flag bit between the "flags" changing (new, old) and changed (new, new) events, even when
    // the bit does not change; SetInheritTransform then runs UpdateWorldTransform(true).
    void SetVisibility(bool on);
    void SetSelection(bool on);
    void SetInheritTransform(bool on);

    // --- elements ------------------------------------------------------------------------------------------------
    TransformEntity* GetTransformEntity() const { return transform.Get(); }
    ShearTransformEntity* GetShearTransformEntity() const { return shearTransform.Get(); }
    PivotTransformEntity* GetPivotTransformEntity() const { return pivotTransform.Get(); }

protected:
    EntityHandle parent;                           // reflected: "parent"
    EntityPtrT<TransformEntity> transform;         // reflected: "transform"; owned
    EntityPtrT<ShearTransformEntity> shearTransform;  // reflected: "shearTransform"; owned
    EntityPtrT<PivotTransformEntity> pivotTransform;  // reflected: "pivotTransform"; owned
    List<EntityHandle> children;                   // reflected: "children"
    uint32_t flags;                                // reflected: "flags"
    Matrix4 worldMatrix;                           // derived, never stored
    Transform worldTransform;                      // derived, never stored

private:
    // Replaces a missing element (or, once the load has made every entity, one of another class) by a default
    // one; withOwner makes this data its owner.
    void EnsureElements(bool withOwner);
    // After a load: elements checked, then this data listens to them.
    void AttachElements();
    void ListenToElements();
    void StopListeningToElements();
    // Stores the world values from the parent's and, with notify, tells the listeners.
    void ApplyWorld(const Matrix4& parentMatrix, const Transform& parentTransform, bool notify);
    // Sets or clears bits between the "flags" events.
    void ChangeFlags(uint32_t bits, bool on);
    // The property-changed event of one of this data's properties, carrying value as new and old value.
    void NotifyChanged(const char* propertyName, const Value& value);

    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaGetChildren(Lua& context);

    bool elementsChecked_ = true;  // false from a load until the elements' classes have been checked
    uint64_t updateStamp_ = 0;     // the world update that last reached this data
};

// The body of a transform data. Registered property: "boundingBox" (the local bounding box record embedded, with
// the accessors "boundingBox_min" and "boundingBox_max", "rw"). Class "TransformDataBody", version 0, super class
// DataBody, not loadable by itself. Slots after the data body's: 22 ReservedQuery, 23 ReservedHook,
// 24 OnWorldMatrixChanged, 25 OnWorldTransformChanged. Lua: "GetWorldMatrix", "GetWorldTransform".
//
// For the data of an editable data set (a bucket's editable set) the body keeps the editor's pick objects: a
// "Bounding" pick of its box under "Default" and an "Icon" pick under "DefaultIcon", shown while the data's flags
// have bits 0 and 31. They come from the pick-object factory, and labels from the label factory; nothing in this
// program installs either, so labels never exist and the collector stays empty unless a tool installs a factory.
class TransformDataBody : public DataBody {
public:
    // Zero bounding box, no label, last flags 0.
    TransformDataBody();
    explicit TransformDataBody(impl::HandlerSlotList& slots);
    // Keeps the loaded bounding box.
    explicit TransformDataBody(impl::EntityLoadContext& context);
    ~TransformDataBody() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // The bound data's "worldMatrix" change: OnWorldMatrixChanged, then OnWorldTransformChanged; every change
    // then goes on to the data body's handling (an update request).
    void OnPropertyChanged(const PropertyChangeEvent& event) override;
    Result OnSetUp() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Refresh() override;
    void RequestUpdate() override;
    void Update() override;
    void UpdateLabel() override;

    // --- slots 22-25 ---------------------------------------------------------------------------------------------
    virtual bool ReservedQuery();
    virtual void ReservedHook(int32_t argument);
    // The bound data's world values changed; empty here.
    virtual void OnWorldMatrixChanged(const Matrix4& worldMatrix);
    virtual void OnWorldTransformChanged(const Transform& worldTransform);

    // The bound data as a transform data; null when unbound or of another kind.
    TransformData* GetTransformData() const;
    // The data's world values; the identity when unbound.
    Matrix4 GetDataWorldMatrix() const;
    Transform GetDataWorldTransform() const;
    // The body, in the same set, of the parent of this body's data; empty when there is none.
    EntityPtrT<TransformDataBody> GetParentBody() const;
    const BoundingBox& GetLocalBoundingBox() const { return boundingBox; }
    // Stores box; a "Default" pick is made again for it (grouped under the bucket's name, or the data-set file's
    // path), or hidden when the data is not shown or its set has neither.
    void SetLocalBoundingBox(const BoundingBox& box);
    // 0 when a pick object was filed under key and is removed; -1 otherwise.
    int32_t RemovePickObject(const String& key);
    const PickObjectCollector& GetPickObjects() const { return pickObjects; }
    EntityPtr GetLabel() const { return label; }
    uint32_t GetLastFlags() const { return lastFlags; }

protected:
    // Whether the bound data is a transform data of an editable data set.
    bool IsEditableTransformData() const;
    // Compares the data's flags with the last ones seen; when bit 0 or 31 changed, every pick object is shown
    // exactly when both are set. Stores the flags.
    void CheckVisibility();
    // Files a fresh "Bounding" pick (the local box at the data's world transform) under "Default".
    void MakeBoundingPick(const String& groupName);
    // The "Bounding" and "Icon" picks and the label, grouped under groupName.
    void MakePicks(const String& groupName);

    BoundingBox boundingBox;  // reflected: "boundingBox"
    PickObjectCollector pickObjects;
    EntityPtr label;          // the editor's label; a label factory would make it
    uint32_t lastFlags = 0;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaGetWorldMatrix(Lua& context);
    int LuaGetWorldTransform(Lua& context);
};

}  // namespace qel
