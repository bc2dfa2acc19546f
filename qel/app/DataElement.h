// qel::DataElement: a sub-entity owned by a data (or by another element), such as the result data of a bridge
// node; it knows its owner by a weak handle.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"

namespace qel {

class Data;
class Lua;

namespace impl {
class EntityLoadContext;
class HandlerSlotList;
}  // namespace impl

// Class "DataElement", version 1, tag 0x20004, super class Entity, no create functor, no properties, a class
// table without functions. Threads: as its owner's (the thread that owns the data set).
class DataElement : public Entity {
public:
    static constexpr uint16_t kClassVersion = 1;

    // No owner.
    DataElement();
    // The same, with the entity built through the re-binding constructor over the builder's slot list.
    explicit DataElement(impl::HandlerSlotList& slots);
    // The load constructor: the loaded owner handle becomes live; an owner setter for this element is queued on
    // the load (elements may own elements).
    explicit DataElement(impl::EntityLoadContext& context);
    // The constructor of elements a script makes.
    explicit DataElement(Lua& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class from its description. Main thread (the core module's start).
    static void RegisterClass();

    // Ready when the owning data is; false without one.
    bool IsReady() const override;

    // The first Data reached by following owner handles (an element owned by an element is followed on);
    // empty when a handle is empty or gone, or leads to something else.
    EntityPtrT<Data> GetOwnerData() const;
    const EntityHandle& GetOwner() const { return owner; }
    void SetOwner(Entity* entity) { owner = EntityHandle(entity); }

protected:
    EntityHandle owner;  // the owning data or element; empty when none

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

}  // namespace qel
