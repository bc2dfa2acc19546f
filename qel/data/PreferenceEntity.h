// Preference entities: qel::PreferenceEntity, the base of per-class settings objects that enter themselves in the
// preference registry and carry the texts an editor menu lists them by, and qel::TransformDataSetting, the
// editor options of transform data.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/value/String.h"

namespace qel {

class Lua;

namespace impl {
class EntityLoadContext;
}  // namespace impl

// Property "menuCategoryName" (String, single, not published). Class "PreferenceEntity", version 0, super class
// Entity, loadable, category "Preference"; script class without functions of its own.
//
// Virtual slots after the entity's: IsReady answers true; 6 ResetToDefault.
//
// Threads: the thread that made it (the main thread at start, or one script).
class PreferenceEntity : public Entity {
public:
    static constexpr uint16_t kClassVersion = 0;

    // Empty texts.
    PreferenceEntity() = default;
    // The load constructor: the loaded menu category name stays; the other texts start empty.
    explicit PreferenceEntity(impl::EntityLoadContext& context);
    ~PreferenceEntity() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class, then files it under "Preference". Main thread (the core module's start).
    static void RegisterEntity();

    bool IsReady() const override;
    // Puts the settings back to their defaults; nothing here.
    virtual void ResetToDefault();

    const String& GetMenuCategoryName() const { return menuCategoryName; }
    const String& GetPreferenceGroup() const { return preferenceGroup; }
    const String& GetCategory() const { return category; }
    const String& GetClassName() const { return className; }

protected:
    // Fills the texts that are empty (group "Editor", the class's category and name, as the dynamic class
    // answers them), then enters this entity in the current preference registry (when there is one), which
    // keeps one entity per class name. Called by the constructors of the most derived class.
    void RegisterWithPreference();
    // The menu texts.
    void SetMenuTexts(const String& group, const String& categoryName, const String& name);

    String menuCategoryName;  // reflected: "menuCategoryName"
    String preferenceGroup;
    String category;
    String className;

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// Four editor options (bool, single, "RW"): "maintainPosition" (default true), "includeChildren" (true),
// "groupLocatorToCenter" (false), "checkShear" (false); nothing in the engine reads them. Class
// "TransformDataSetting", version 5, super class PreferenceEntity, loadable, category "Data"; script class
// without functions of its own. The core module makes one at start.
class TransformDataSetting : public PreferenceEntity {
public:
    static constexpr uint16_t kClassVersion = 5;

    // The default options; then registered with the preference registry under "Editor" / "TransformData".
    TransformDataSetting();
    // The loaded options stay; then registered as the plain one.
    explicit TransformDataSetting(impl::EntityLoadContext& context);
    ~TransformDataSetting() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class, then files it under "Data". Main thread (the core module's start).
    static void RegisterEntity();
    // A new setting with the defaults from the entity block heap, which enters itself in the preference
    // registry; the core module's start makes one.
    static EntityPtr Create();

    void ResetToDefault() override;

    bool maintainPosition = true;       // reflected: "maintainPosition"
    bool includeChildren = true;        // reflected: "includeChildren"
    bool groupLocatorToCenter = false;  // reflected: "groupLocatorToCenter"
    bool checkShear = false;            // reflected: "checkShear"

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    void FinishConstruction();
};

}  // namespace qel
