// qel::impl::EntityClassDictionary: the process-wide list of entity classes by category ("Data", "Preference",
// "Group", "Material", "Shape", ...), filled by class registrations and read by scripts and editors.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

class Lua;

namespace impl {

// One category entity (a StringStringMapEntity whose keys are the class names, each mapped to itself) per
// category name; both the categories and the names of each keep insertion order.
//
// Class "EntityClassDictionary", version 0, super class Entity, no create functor: it only carries the class
// functions "GetCategoryList"() and "GetClassNameList"(category). The instance itself answers Entity's class.
//
// Threads: registrations add on the main thread at start-up, scripts read from their own threads; the maps are
// guarded by the instance's reader/writer lock, the instance pointer by a spin lock of its own.
class EntityClassDictionary : public Entity {
public:
    EntityClassDictionary() = default;
    ~EntityClassDictionary() override = default;

    // Entity's class description (the instance is a plain entity to the rest of the engine).
    const EntityInfo& GetEntityInfo() const override;
    // The class that carries the script functions: package "QelCore", tag 0x20004.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class with its Lua binding. Main thread (the core module's start).
    static void RegisterEntity();

    // The dictionary, made on first use (entity block heap); empty only when memory runs out. Any thread.
    static EntityPtrT<EntityClassDictionary> GetInstance();
    // Drops the process-wide reference (the core module's end); the next GetInstance makes a new one.
    static void ReleaseInstance();
    // The instance when one exists, without making it (for checks and tests).
    static EntityPtrT<EntityClassDictionary> PeekInstance();

    // Enters info's name under category, making the category entity when absent; a name already listed there
    // changes nothing. Without memory the class stays unlisted. Any thread (exclusive lock).
    void AddClass(const String& category, const EntityInfo& info);
    // The category names in insertion order, into names (emptied first). Shared lock.
    void GetCategoryList(DynamicArray<String>& names) const;
    // The class names of category in insertion order, into names (emptied first); false, leaving names empty,
    // when the category does not exist. Shared lock.
    bool GetClassNameList(const String& category, DynamicArray<String>& names) const;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    // "GetCategoryList"(): a new table of the category names at 1, 2, ...
    static int LuaGetCategoryList(Lua& context);
    // "GetClassNameList"(category as text): a new table of that category's class names; empty when unknown.
    static int LuaGetClassNameList(Lua& context);

    mutable ReadWriteSpinLock lock_;
    StringMap<EntityPtr> categories_;  // guarded by lock_; category name -> StringStringMapEntity
};

}  // namespace impl

// Sets info's category and enters the class in the dictionary under it: what a class registration does right
// after naming its category. Main thread (class registration).
void SetClassCategory(EntityInfo& info, const String& category);

}  // namespace qel
