// qel::AssetConfiguration: the process-wide asset-configuration entity behind its script functions, made on the
// first call of any of them and shut down for good by the core module's end.
#pragma once

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"

namespace qel {

class Lua;

// Plain functions of the class table "AssetConfiguration", each with no results and no errors, reading and
// ignoring their arguments once the instance exists: "SetDefaultCategory" (1, 2 as text), "SetConnectAddress"
// (1-4 as integers), "SetAutoUpdateMode" (1 as a boolean), "AddProjectName" (1 as a String),
// "ClearProjectName", "RegisterExtensionInfo" (1 as a table: its "categories" and "extensions" lists, each read
// from index 1 up to the first element that is neither a string nor a number). A missing or mistyped plain
// argument reads as empty, zero or false; "RegisterExtensionInfo" indexes its argument, so a value that cannot be
// indexed raises Lua's indexing error.
//
// Threads: the functions run on the calling script's thread; the instance and the shut-down mark are shared by
// all threads and guarded by one lock, so that two threads calling first at once leave exactly one instance.
class AssetConfiguration : public Entity {
public:
    AssetConfiguration() = default;

    const EntityInfo& GetEntityInfo() const override;
    // Package "QelCore", tag 0x20004, the size of the class; named "AssetConfiguration" by its registration.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class with its version, super class Entity and Lua binding. Main thread (core module start).
    static void RegisterEntity();

    // A new instance from the entity block heap (alignment 16, Entity's allocation tag), counted once by the
    // result; empty when the heap cannot serve it.
    static EntityPtr Create();
    // True when the instance exists, making it first unless shut down. Any thread.
    static bool EnsureInstance();
    // Marks the class shut down and empties the instance: no instance is made again. The core module's end.
    static void Shutdown();
    // The instance, or empty (for checks and tests). Any thread.
    static EntityPtr GetInstance();
    // Whether Shutdown ran (for checks and tests). Any thread.
    static bool IsShutDown();

    static void BindLua(Lua& context);
    static void BindLuaAllStates();

private:
    static int LuaSetDefaultCategory(Lua& context);
    static int LuaSetConnectAddress(Lua& context);
    static int LuaSetAutoUpdateMode(Lua& context);
    static int LuaAddProjectName(Lua& context);
    static int LuaClearProjectName(Lua& context);
    static int LuaRegisterExtensionInfo(Lua& context);
};

}  // namespace qel
