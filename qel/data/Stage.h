// qel::Stage: an actor class in the level "Stage" that scripts instantiate by calling its class table; it adds
// nothing to qel::Actor.
#pragma once

#include "qel/app/Actor.h"

namespace qel {

class Lua;

// Class "Stage", version 0, super class Actor, no load-create function; its Lua class table is callable.
class Stage : public Actor {
public:
    // The actor's script constructor in the level "Stage" (argument 2, a table, gives "name" and "scene").
    explicit Stage(Lua& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class and its callable Lua class in every state. Main thread (the core module's start).
    static void RegisterEntity();

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

}  // namespace qel
