// The base of every engine object: an interlocked reference count, a shared handler through which weak
// handles find it, its script class name, and its optional dynamic property and listener tables; allocated
// from the entity block heap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qel/app/BlockHeap.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/value/String.h"

struct lua_State;

namespace qel {

class DynamicPropertyTable;
class Lua;
class PropertyListenerTable;
struct PropertyChangeEvent;

namespace impl {
class EntityLoadContext;
class HandlerSlotList;
}  // namespace impl

// The listener is registered for that name already.
inline constexpr Result kResultListenerRegistered = MakeResult(kSeverityError, kFacilityEntity, 0x36);  // 0x84E89036
// The listener is not registered for that name.
inline constexpr Result kResultListenerNotRegistered = MakeResult(kSeverityError, kFacilityEntity, 0x37);  // 0x84E89037

// Counted by EntityPtr: created with count 0; when the last reference goes the count moves to -1 and
// OnReleased runs once (by default deleting the entity). From -1 on no handle yields the entity. The
// destructor destroys the listener and dynamic property tables, then detaches the handler, which from then on
// yields null until a re-binding constructor binds it again.
//
// Virtual slots in order: GetEntityInfo, the destructor, OnReleased, OnPropertyChanging, OnPropertyChanged,
// IsReady; derived classes append theirs.
//
// Threads: counting and handles work from any thread. The tables are not locked: they are changed and
// notified on the thread that changes the entity's properties.
class Entity : public BlockHeapAllocatable<16> {
public:
    // The allocation tag of Entity's own class description; most classes allocate with it.
    static constexpr uint32_t kAllocationTag = kEntityAllocationTag;
    // The version of Entity's class description.
    static constexpr uint16_t kClassVersion = 1;

    // Count 0, empty script class name, a new handler bound to this entity (none when memory runs out:
    // handles then stay empty).
    Entity();
    // The load constructor. The loader filled the entity's memory with zeros, read its static properties into
    // it and recorded a handler for its address in context (SetHandler); this keeps the loaded bytes of the
    // reflected members (scriptClassName, resolved through the load's strings), does not write the count
    // (0 from the zero fill), holds the recorded handler (a new one when none was recorded) and binds it. The
    // loading thread.
    explicit Entity(impl::EntityLoadContext& context);
    // The re-binding constructor: takes the list's next slot; an empty slot, or one whose handler is still
    // bound to a live entity, gets a new handler; otherwise the slot's handler is bound to this entity, so
    // handles taken on the entity built there before now yield this one. The slot then holds the handler in
    // use. The thread that builds the family of entities.
    explicit Entity(impl::HandlerSlotList& slots);
    // The constructor of entities a script makes: as the default one; then, when Lua argument 2 of the call is
    // a table, scriptClassName is its field "scriptClassName" (empty when that is not text). The script's thread.
    explicit Entity(Lua& context);
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // The class description of the dynamic type.
    virtual const EntityInfo& GetEntityInfo() const;
    // Destroys the tables, detaches the handler (waiting for threads inside its AcquireEntity), drops it.
    virtual ~Entity();
    // Called once when the last reference has gone; deletes the entity. Classes override it to unload
    // first or to defer the deletion. The thread that dropped the last reference.
    virtual void OnReleased();
    // Told before, and after, a property of an entity this one listens to changes; empty here.
    virtual void OnPropertyChanging(const PropertyChangeEvent& event);
    virtual void OnPropertyChanged(const PropertyChangeEvent& event);
    // Whether the entity's content is loaded and usable; false here.
    virtual bool IsReady() const;

    // Adds a reference. Any thread.
    void AddRef() { impl::AddEntityReference(this); }
    // Drops a reference (the last one runs OnReleased). Returns the count left. Any thread.
    int32_t Release() { return impl::ReleaseEntityReference(this); }
    // The reference count (-1 once released). A snapshot; any thread.
    int32_t GetCount() const { return refCount_.load(std::memory_order_acquire); }
    // Takes back the reference a constructor added to hold its own entity, by a bare decrement that never runs
    // OnReleased (the count may reach 0). Only for that hold (qel/app/EntityHelpers.h).
    void DropSelfReference() { refCount_.fetch_sub(1, std::memory_order_acq_rel); }

    // The entity's handler with a reference taken; null when it has none.
    SharedPtr<impl::HandlerT<Entity>> GetHandler() const { return handler_; }
    // A weak handle on the entity.
    EntityHandle GetHandle() const { return EntityHandle(handler_.Get()); }
    // A new handler from the engine heap bound to entity; empty when memory runs out. Any thread.
    static SharedPtr<impl::HandlerT<Entity>> CreateHandler(Entity* entity);

    const String& GetScriptClassName() const { return scriptClassName_; }
    void SetScriptClassName(const String& name) { scriptClassName_ = name; }

    // Hands one reference to the thread's release queue (the global one when the thread has none), so that a
    // fresh entity lives at least until that queue is next drained. Any thread.
    void DeferRelease();

    // --- property listeners ------------------------------------------------------------------------------------
    // Adds listener's handle to the list of name: kResultNoSuchProperty when name is not the wildcard "*" and
    // the class has no instance property of that name (dynamic properties are not searched);
    // kResultListenerRegistered when listener is listed for name already; else 0. Null listener: kResultFailed.
    Result AddPropertyListener(const String& name, Entity* listener);
    // 0 when listener was listed for name and is removed; kResultListenerNotRegistered otherwise.
    Result RemovePropertyListener(const String& name, Entity* listener);
    // The same for the wildcard "*", which stands for every property.
    Result AddAnyPropertyListener(Entity* listener);
    Result RemoveAnyPropertyListener(Entity* listener);
    // Tells every live listener of the event's property, wildcard listeners first, each once (OnPropertyChanging,
    // respectively OnPropertyChanged). Nothing without listeners.
    void NotifyPropertyChanging(const PropertyChangeEvent& event);
    void NotifyPropertyChanged(const PropertyChangeEvent& event);
    // The listener table; null until the first listener is added.
    PropertyListenerTable* GetPropertyListeners() const { return propertyListeners_; }
    bool HasPropertyListeners() const { return propertyListeners_ != nullptr; }

    // --- dynamic properties (the table and its operations are in DynamicPropertyTable.h) -----------------------
    // The dynamic property table; null until the first dynamic property is added.
    DynamicPropertyTable* GetDynamicPropertyTable() const { return dynamicProperties_; }
    // Gives the entity its table when it has none (the entity owns and destroys it from then on); false, taking
    // nothing, when it has one already.
    bool AdoptDynamicPropertyTable(DynamicPropertyTable* table);

    // The class description of Entity itself, built on first use and kept to the end of the process. Its
    // registration at engine start completes it from its description ("scriptClassName", access "r").
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }

    // --- Lua (EntityLua.cpp) -----------------------------------------------------------------------------------
    // Declares the class table "Entity" in the context's state and binds, in this order, the members
    // "AddProperty", "GetClassName", "IsKindOf", "IsMemberOf" and the plain "DebugGetEntityCount",
    // "DeclareNewClass". The state's thread, inside a protected call.
    static void BindLua(Lua& context);
    // BindLua in every live state. While no state runs a script.
    static void BindLuaAllStates();
    // The Lua function behind every bound member function: argument 1 must be an entity of the bound class
    // (else Lua's argument type error, or "entity is null"); a C++ exception becomes a Lua error.
    static int LuaMethodThunk(lua_State* state);
    // Receives the dump one line at a time (each ends with a newline).
    using InfoLineWriter = void (*)(void* user, const char* line);
    // Writes the "= Entity Info =" text (address, class, the functions of the class chain, every property with
    // its values) line by line to writer; the form without a writer goes to the engine log, which writes
    // nothing. The entity's own thread.
    void DumpInfo(InfoLineWriter writer, void* user);
    void DumpInfo();

private:
    // The member functions of the class table (Lua argument 1 is the entity, the results are pushed).
    int LuaAddProperty(Lua& context);
    int LuaGetClassName(Lua& context);
    int LuaIsKindOf(Lua& context);
    int LuaIsMemberOf(Lua& context);

    friend void impl::AddEntityReference(Entity* entity);
    friend int32_t impl::ReleaseEntityReference(Entity* entity);
    friend bool impl::TryAddEntityReference(Entity* entity);

    // Detaches the handler when it is bound to this entity.
    void DetachHandler();

    std::atomic<int32_t> refCount_;  // atomic: interlocked add and the 0 -> -1 exchange of the last release
    SharedPtr<impl::HandlerT<Entity>> handler_;  // set at construction, dropped by the destructor
    String scriptClassName_;                     // reflected: "scriptClassName"
    DynamicPropertyTable* dynamicProperties_;    // owned; the entity's own thread
    PropertyListenerTable* propertyListeners_;   // owned; the entity's own thread
};

}  // namespace qel
