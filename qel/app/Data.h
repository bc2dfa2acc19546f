// qel::Data: the base of every loadable, editable piece of authored content (transforms and shapes, materials,
// groups, block data, data-set references, message-box proxies, bridge nodes): its name and reference path in
// its data set, its tags, the bodies that refer to it, its readiness, and the hook through which a body set gets
// a run-time body for it. Also the reference-path rules and the wiring of owned data elements after a load.
//
// Map of this header: Data (construction, virtual slots 6-14, names, data set and paths, referrers, bodies, Lua) -
// the owner setter - reference paths and names - owner lookup and class casts.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityPtr.h"
#include "qel/job/StlAllocator.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/StringMap.h"
#include "qel/value/Math.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class DataBody;
class DataBodySet;
class DataSet;
class Lua;

namespace impl {
class HandlerSlotList;
}  // namespace impl

// Registered properties, by index: 0 "name" (String, "RW", writes rename through SetName), 1 "dataSet"
// (EntityHandle), 2 "dataTags" (uint8 StringMap), 3 "dataUserTags" (uint8 StringMap, "RW"), 4 "referencePath"
// (String, "R", no storage: served by the class's property handler).
//
// Virtual slots after the entity's: 6 OnPreSave, 7 OnPostSave, 8 SetName, 9 CreateDataBody, 10 GetComponentTypes,
// 11 GetComponentCount, 12 GetComponentPositions, 13 CreateComponentSet, 14 TransformComponents.
//
// Lua methods of the class table "Data": "GetDataBodyWithReferrer" (body), "GetDataBodyOnEditing", "IsReference".
//
// Threads: a data is named, loaded and edited on the thread that owns its data set; only the referrer set is
// shared (bodies on other threads attach and leave) and has its own lock.
class Data : public Entity {
public:
    static constexpr uint16_t kClassVersion = 1;
    // Property indices within the class map.
    static constexpr uint32_t kPropertyName = 0;
    static constexpr uint32_t kPropertyReferencePath = 4;

    // Empty name and reference path, no data set, no tags, no reference, an empty referrer set.
    Data();
    // The same, with the entity built through the re-binding constructor over the builder's slot list.
    explicit Data(impl::HandlerSlotList& slots);
    // The load constructor: the loaded name and data-set handle become live; the reference path is the name; an
    // owner setter for this data is queued on the load (it wires the owned data elements once all exist).
    explicit Data(impl::EntityLoadContext& context);
    // The constructor of data a script makes (Entity's script constructor, then as the default one).
    explicit Data(Lua& context);
    // Releases the referrer set, the tags and the data-set handle.
    ~Data() override;

    // --- class ---------------------------------------------------------------------------------------------------
    const EntityInfo& GetEntityInfo() const override;
    // "Data", package "QelCore", tag 0x20004, version 1, super class Entity, no create functor, creates bodies; the
    // properties above. Built on first use, kept to the end of the process.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class from its description. Main thread (the core module's start).
    static void RegisterClass();

    // Not ready while the outermost reference it is shown through is locked ("isReferenceLocked"); otherwise
    // ready exactly when it has a data set and that data set is ready.
    bool IsReady() const override;

    // --- virtual slots 6-14 --------------------------------------------------------------------------------------
    // Told just before, and after, the data set holding this data is written; empty here.
    virtual void OnPreSave();
    virtual void OnPostSave(bool saved);
    // Renames the data: the name made valid (MakeValidName); with a data set, that set renames it (unique there,
    // re-keyed with its body; the set's result is dropped); without, SetNameAndReferencePath. Returns the stored
    // name.
    virtual const String& SetName(const String& name);
    // The body-creation hook: a new run-time body for this data built over context's slots, into body; the base
    // leaves body empty. Classes with a run-time form override it.
    virtual void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context);
    // Editable components: the base clears types and answers false, counts 0, clears positions, makes no set and
    // moves nothing.
    virtual bool GetComponentTypes(DynamicArray<String>& types);
    virtual uint32_t GetComponentCount(const String& type);
    virtual void GetComponentPositions(DynamicArray<Vector3>& positions, const String& type);
    virtual void CreateComponentSet(EntityPtr& set, const String& type, const DynamicArray<uint32_t>& indices);
    virtual void TransformComponents(const Matrix4& transform, const EntityPtr& componentSet);

    // --- names ---------------------------------------------------------------------------------------------------
    const String& GetName() const { return name; }
    // The key under which a data set files the data and a body set files its body.
    const String& GetReferencePath() const { return referencePath; }
    // name = text; the reference path becomes text too (joined to the reference's path when shown through one).
    void SetNameAndReferencePath(const String& text);
    // The reference through which the data is shown in another data set; null for data of their own set.
    Data* GetReference() const { return reference; }
    // Stores the reference (not owned); a data shown through one listens to all of its own properties.
    void SetReference(Data* owner);

    // --- data set and paths --------------------------------------------------------------------------------------
    // The owning data set while it lives (empty when none, gone, or not a data set).
    EntityPtrT<DataSet> GetDataSet() const;
    // The handle the owning data set sets and clears (DataSet's list operations).
    const EntityHandle& GetDataSetHandle() const { return dataSet; }
    void SetDataSetHandle(const EntityHandle& owner) { dataSet = owner; }
    // Whether the owning data set exists and is editable.
    bool IsInEditableDataSet() const;
    // The path of the block package that holds the owning data set's file; empty when any link is missing.
    Path GetPackagePath() const;
    // The path of the file the owning data set belongs to: a bucket's editable data set gives the bucket's
    // editable path (its volatile path while that is empty), another data set of a bucket the empty path, a data
    // set of a data-set file that file's path; else empty.
    Path GetArchivePath() const;

    // --- referrers (any thread) ----------------------------------------------------------------------------------
    // Enter or remove the entity's handler in the referrer set; null is ignored. Under the set's lock.
    void AddReferrer(Entity* referrer);
    void RemoveReferrer(Entity* referrer);
    // Whether the entity's handler is in the referrer set (for checks and tests).
    bool HasReferrer(const Entity* referrer) const;
    // The referrer with the lowest handler address, resolved; empty when none lives.
    EntityPtr GetEditingDataBody() const;

    // --- bodies --------------------------------------------------------------------------------------------------
    // The body of this data in the body set family of referrer: through the bucket or block when its set has one
    // (FindDataBodyInOwnerSet); otherwise in referrer's own set, when referrer's data belongs to this data's data
    // set. Empty when any step finds nothing. The body set's thread.
    EntityPtrT<DataBody> GetDataBodyWithReferrer(const DataBody* referrer) const;
    // The body of this data in the family of bodySet, which a bucket or a block made (see the definition).
    EntityPtrT<DataBody> FindDataBodyInOwnerSet(const DataBodySet& bodySet) const;

protected:
    String name;                // reflected: "name"
    EntityHandle dataSet;       // reflected: "dataSet"; the owning data set, empty while in none
    StringMap<uint8_t> dataTags;      // reflected: "dataTags"
    StringMap<uint8_t> dataUserTags;  // reflected: "dataUserTags"
    Data* reference = nullptr;  // not owned, never saved; null for data of their own set
    String referencePath;       // served as "referencePath" through the handler

private:
    using ReferrerSet = std::set<impl::HandlerT<Entity>*, std::less<impl::HandlerT<Entity>*>,
                                 impl::EngineStlAllocator<impl::HandlerT<Entity>*>>;
    // The handlers of the entities that refer to this data, each counted once by the set, ordered by address.
    struct Referrers {
        mutable SpinLock lock{1};
        ReferrerSet handlers;  // guarded by lock
    };

    // A fresh referrer record from the engine heap (std::bad_alloc when memory runs out).
    static Referrers* CreateReferrers();

    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaGetDataBodyWithReferrer(Lua& context);
    int LuaGetDataBodyOnEditing(Lua& context);
    int LuaIsReference(Lua& context);

    Referrers* referrers_;  // owned; made by every constructor
};

// Run by a load once its entities are resolved: every data element held in a property of the creating entity
// that carries the owned-elements mark (descriptor flag bit 1; static and dynamic arrays by index, string maps by
// key) gets that entity as its owner. Engine heap; null from new when memory runs out.
class DataElementOwnerSetter final : public EntityLoadCallback {
public:
    explicit DataElementOwnerSetter(Entity* creator);

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    void Run() override;

    // Queues a setter for creator on the load (memory exhaustion queues nothing). The loading thread.
    static void Queue(impl::EntityLoadContext& context, Entity* creator);

private:
    EntityHandle creator_;  // weak: the load's own list keeps the entity alive until the callbacks have run
};

// ---- reference paths and names --------------------------------------------------------------------------------
// A reference path is a sequence of names joined by '|'; '$' stands for the separator inside one name.

// The valid form of a data name: the empty text becomes "data"; every byte that is no ASCII letter or digit and
// none of '$', '-', '_' becomes '_' (bytes from 0x80 stay).
String MakeValidName(const String& text);
// Runs of '|' made single; every other character copied.
String NormalizeReferencePath(const String& path);
// right alone when left is empty; else left + "|" + right, normalised.
String JoinReferencePath(const String& left, const String& right);
// The text after the last '|'; the whole text when it has none.
String GetLastPathComponent(const String& path);
// Equal once every '$' of either reads as '|'.
bool ReferencePathEquals(const String& a, const String& b);

// ---- owners and casts ----------------------------------------------------------------------------------------

// The data that owns entity: the entity itself when it is a data; a data element's owner data; the data a
// property difference belongs to; else empty.
EntityPtrT<Data> GetOwnerData(Entity* entity);

// entity as a T when it is one (T or derived); null for null or another class.
template <class T>
T* EntityCast(Entity* entity) {
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(T::GetStaticEntityInfo())) return nullptr;
    return static_cast<T*>(entity);
}
template <class T>
const T* EntityCast(const Entity* entity) {
    return EntityCast<T>(const_cast<Entity*>(entity));
}

}  // namespace qel
