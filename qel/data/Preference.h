// qel::Preference: the process-wide registry of the editor side's per-class settings entities, which it can
// write into one XML entity file, "preference.xml", below the user's Documents folder.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/fio/PathSpec.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

class Lua;

// The file name below the Documents folder: "QelLevelEditor/preference.xml" without a core framework or under
// the framework "QelMain", else "QelLevelEditor/<framework name>/preference.xml".
//
// Property "categories" (EntityPtr StringMap of Entity, "rw"): one settings entity per class name. Class
// "Preference", version 0, super class Entity, no create functor; script class "Preference" with "__call" (a new
// current preference), "GetPreferenceEntity"(class name) and "Save"().
//
// Every constructed preference becomes the current one, replacing the previous; the first destruction of any
// preference stops GetInstance from making another for the rest of the process.
//
// Threads: the current pointer and the destroyed mark are guarded by one spin lock (making an instance in
// GetInstance by a second, so that two first calls make one); a preference's own fields belong to the thread
// that registers and saves (the main thread, or one script at a time).
class Preference : public Entity {
public:
    // Empty categories; then SetUpPath (becomes current).
    Preference();
    // The constructor of the script's class call: Entity's script constructor, then as the plain one.
    explicit Preference(Lua& context);
    // Marks preferences destroyed for good; the categories and the path go.
    ~Preference() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class with its Lua binding. Main thread (the core module's start).
    static void RegisterEntity();

    // The current preference; when there is none and none was ever destroyed, a new one (which becomes
    // current); else empty. Any thread.
    static EntityPtrT<Preference> GetInstance();
    // Drops the current preference (the core module's end); it is destroyed unless held elsewhere.
    static void ReleaseInstance();
    // Whether a preference was ever destroyed in this process (for checks and tests).
    static bool WasDestroyed();

    // Makes this the current preference, then sets path to the Documents folder + the file name above.
    void SetUpPath();
    // Enters entity under its class name, replacing the entity registered there; null is ignored.
    void AddCategory(Entity* entity);
    // The entity registered under className, or empty.
    EntityPtr GetCategory(const String& className) const;
    // Writes every registered entity, in registration order, into an XML entity file at path (this
    // preference's own path when path is empty), making the missing folders first. The outcome is not
    // reported: preferences are a convenience.
    void Save(const String& path);

    const fio::PathSpec& GetPath() const { return path; }

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    static int LuaCall(Lua& context);
    static int LuaGetPreferenceEntity(Lua& context);
    static int LuaSave(Lua& context);

    fio::PathSpec path;
    StringMap<EntityPtr> categories;  // reflected: "categories"
};

}  // namespace qel
