// qel::PersistentCollector: a script-visible list of actor references that a game owns, so that actors it
// holds stay alive; nothing else reads it.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/DynamicArray.h"

namespace qel {

class Lua;

// Class "PersistentCollector", version 0, super class Entity; script methods "AddActor" and "RemoveActor".
// The thread that runs the game's scripts.
class PersistentCollector : public Entity {
public:
    PersistentCollector() = default;
    // Releases every entry.
    ~PersistentCollector() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    // A new empty collector (entity block heap).
    static EntityPtr Create();

    // Appends the actor's handler (duplicates allowed): 0. Null is ignored.
    Result AddActor(Entity* actor);
    // Removes every entry holding the actor's handler: 0, or 0x84E8902D when there was none.
    Result RemoveActor(Entity* actor);
    uint32_t GetCount() const { return actors.count; }
    // Whether an entry holds the actor's handler.
    bool Holds(const Entity* actor) const;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaAddActor(Lua& context);
    int LuaRemoveActor(Lua& context);

    DynamicArray<SharedPtr<impl::HandlerT<Entity>>> actors;  // insertion order
};

}  // namespace qel
