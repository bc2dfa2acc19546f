// The script class "PathMapper" (qel::PathMapper): an entity class without instances that carries the class
// functions "Add", "Replace" and "Dump" over the file system's process-wide path mapper (qel/fio/PathMapper.h).
#pragma once

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"

namespace qel {

class Lua;

// Class "PathMapper", version 0, super class Entity, no create function. Its functions read arguments 1 and 2
// as strings (a number as its text, anything else as empty) and return no value. The Lua thread.
class PathMapper : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class and its Lua class. Main thread (the core module's start).
    static void RegisterEntity();

private:
    PathMapper() = default;
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

}  // namespace qel
