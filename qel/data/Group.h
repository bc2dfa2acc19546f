// qel::Group: a data that gathers other data of its data set under one name and may hang under a parent group;
// it has no body, and scripts read its members.
#pragma once

#include <cstdint>

#include "qel/app/Data.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/DynamicArray.h"

namespace qel {

class Lua;

namespace impl {
class EntityLoadContext;
}  // namespace impl

// Properties, by index: 0 "parentGroup" (EntityLink, single, "rw"), 1 "members" (EntityLink DynamicArray, "Rw");
// nothing in the engine maintains either beyond storing, loading and saving them.
//
// Class "Group", version 1, super class Data, loadable, block (its data set also creates bodies inside blocks;
// it has none), category "Group". Script class "Group" with the method "GetMembers".
//
// Threads: the thread that owns its data set.
class Group : public Data {
public:
    static constexpr uint16_t kClassVersion = 1;

    // An empty parent link and no members.
    Group() = default;
    // The load constructor: the loaded links become live.
    explicit Group(impl::EntityLoadContext& context);
    ~Group() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class, then files it under "Group" in the class dictionary. Main thread (core module start).
    static void RegisterEntity();
    // A new group from the entity block heap (the class's default creator).
    static EntityPtr Create();

    // The members in link order, each counted by the array, leaving out empty links, entities that are gone and
    // entities that are not data; members is emptied first.
    void GetMemberData(DynamicArray<EntityPtr>& members) const;

    EntityLink parentGroup;           // reflected: "parentGroup"
    DynamicArray<EntityLink> members;  // reflected: "members"

private:
    static EntityPtr CreateForScript(Lua& context);
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    // "GetMembers"(self): a new table of GetMemberData's entities at 1, 2, ...
    int LuaGetMembers(Lua& context);
};

}  // namespace qel
