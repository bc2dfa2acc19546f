// qel::Scene: a named actor of the Daemon level that groups other actors, keeps their names unique, and lets
// scripts add, remove, find and list them; the hook through which a load turns a stored scene name into a live
// scene; and the scene observers.
#pragma once

#include <functional>

#include "qel/app/Actor.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

class Application;
class Game;

// A scene. Membership changes come from one thread at a time (the script thread, or the thread releasing a
// member); the map has no lock of its own.
class Scene : public Actor {
public:
    // A scene named name in the level "Daemon", with no members.
    explicit Scene(const String& name);
    // Takes every live member out of the scene, then destroys the actor base.
    ~Scene() override;

    const EntityInfo& GetEntityInfo() const override;
    // "Scene", package "QelCore", tag 0x20004, version 0, super class Actor; no properties of its own. Built on
    // first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class and its Lua class "Scene". Core start.
    static void RegisterEntity();
    // A new scene from the entity heap.
    static EntityPtrT<Scene> Create(const String& name);

    // Joins actor under a name unique in the scene; nothing when the actor has a scene already.
    void AddActor(Actor* actor);
    // Takes actor out: its scene is cleared and the entry under its name removed. An actor of another scene
    // (or none) is left as it is.
    void RemoveActor(Actor* actor);
    // Renames a member to UniqueName(newName) (unchanged when newName is its name); the name it got.
    String RenameActor(Actor* actor, const String& newName);
    // The member called name; null when absent or gone.
    EntityPtrT<Actor> FindActor(const String& name) const;
    // The members' map: name to weak handle.
    const StringMap<EntityHandle>& GetActors() const { return actors; }

    // wanted when map does not hold it; else its base followed by the first free "%04d" number from its
    // trailing number (0 without one, or for an all-digit name).
    static String UniqueName(const StringMap<EntityHandle>& map, const String& wanted);

    Application* GetApplication() const { return application; }
    void SetApplication(Application* owner) { application = owner; }
    Game* GetGame() const { return game; }
    void SetGame(Game* owner) { game = owner; }

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaGetApplication(Lua& context);
    int LuaAddActor(Lua& context);
    int LuaRemoveActor(Lua& context);
    int LuaFindActor(Lua& context);
    int LuaGetActorList(Lua& context);

    Application* application = nullptr;  // not owned: set by the application that made the scene
    Game* game = nullptr;                // not owned: set and cleared by the owning game
    StringMap<EntityHandle> actors;      // members by current name
};

// wanted when taken(wanted) is false; else its base followed by the first "%04d" number, counting from its
// trailing number (0 without one, or for an all-digit name), that taken refuses.
String MakeUniqueName(const String& wanted, const std::function<bool(const String&)>& taken);

// MakeUniqueName against the keys of map.
template <class T>
String UniqueNameIn(const StringMap<T>& map, const String& wanted) {
    return MakeUniqueName(wanted, [&map](const String& name) { return map.Find(name) != -1; });
}

// Told when games create and delete scenes. Any number; none in this program.
class SceneObserver : public SharedObject {
public:
    virtual void OnSceneCreated(const String& name) = 0;
    virtual void OnSceneRemoved(const String& name) = 0;
};

// Adds or removes an observer of scene creation and removal. Main thread.
void AddSceneObserver(const SharedPtr<SceneObserver>& observer);
void RemoveSceneObserver(const SharedPtr<SceneObserver>& observer);
// Tells every observer, in list order.
void NotifySceneCreated(const String& name);
void NotifySceneRemoved(const String& name);

// The process's application as scenes are looked up in it, installed by the application: the scene called name
// (null when none), *hasApplication telling whether an application exists now.
using ApplicationSceneFinder = Scene* (*)(const String& name, bool* hasApplication);
// Installs (null: removes) the finder. The application's thread.
void SetApplicationSceneFinder(ApplicationSceneFinder finder);
// The application's scene called name (null when none); *hasApplication tells whether an application exists.
Scene* FindApplicationScene(const String& name, bool* hasApplication);
// The scene of the main bucket of the main game of the process's application, or null when any link is missing;
// installed by the game.
using MainSceneFinder = Scene* (*)();
void SetMainSceneFinder(MainSceneFinder finder);
Scene* GetMainScene();

// Turns a scene name read from an entity file into a live scene during a load. The loading thread.
class SceneLoadResolver {
public:
    virtual ~SceneLoadResolver() = default;
    // The scene of that name, or null.
    virtual Scene* Resolve(const String& name) = 0;
};

// Resolves a scene name in the scene table of the application current at construction.
class FindSceneLoadResolver final : public SceneLoadResolver {
public:
    // Captures the process-wide application (may be null: nothing resolves).
    FindSceneLoadResolver();
    // The application's scene of that name; null for an unknown name or without an application. The thread
    // that reads the entity file, while the application's scene table is not changed.
    Scene* Resolve(const String& name) override;

private:
    Application* application;
};

}  // namespace qel
