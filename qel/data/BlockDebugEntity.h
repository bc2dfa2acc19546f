// The script handle "Block" (qel::BlockDebugEntity): wraps one runtime block so that scripts can ask for its
// state and for the data sets and body sets it holds.
#pragma once

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"

namespace qel {

class Block;
class Lua;

// Class "Block" (super class Entity, no create function): made only by the script functions. The block is not
// kept alive and the pointer is never changed, also when the block's group goes. The Lua thread.
class BlockDebugEntity : public Entity {
public:
    explicit BlockDebugEntity(Block* block) : block(block) {}

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class and its script functions. Main thread (the core module's start).
    static void RegisterEntity();
    // A new handle for block (engine heap).
    static EntityPtr Create(Block* block);

    Block* GetBlock() const { return block; }
    // "STATE_EMPTY" .. "STATE_UNLOADING" for states 0-4, else "STATE_UNKNOWN".
    static const char* GetStateName(uint32_t state);

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    static int LuaGetBlockWithBlockGroupNameAndIndex(Lua& context);
    int LuaGetState(Lua& context);
    int LuaGetDataSetForPath(Lua& context);
    int LuaGetDataBodySetForPath(Lua& context);
    int LuaDump(Lua& context);
    int LuaDumpUtilizedMemory(Lua& context);

    Block* block;  // not owned
};

}  // namespace qel
