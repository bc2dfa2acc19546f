// qel::Actor: an object of the running game that takes part in the actor pipeline: one actor level, at most one
// scene, a set of tags, and one job that updates it in every run of the pipeline.
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/app/ActorPause.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/value/String.h"

struct lua_State;

namespace qel {

class ActorCollector;
class Lua;
class Scene;
struct ProfileCategory;

namespace impl {
class ActorJob;
struct ActorExecutionContext;
}  // namespace impl

// An actor. Release never deletes it at once while the pipeline runs: it leaves its scene, vanishes from
// handles and waits in the collector until no actor job can touch it.
//
// Virtual slots after Entity's: Update, OnActModeChanged, three two-argument hooks, GetProfileCategory.
class Actor : public Entity {
public:
    // An actor named name in the level named levelName (an unknown name: the table's Error level), added to
    // the process's collector. Any thread.
    Actor(const String& name, const String& levelName);
    // An unnamed actor of the Daemon level that joins scene (null: none).
    explicit Actor(Scene* scene);
    // The constructor of actors a script makes (Application, Game, Stage): Lua argument 2, when a table, gives
    // "name" and "scene" (a scene name in the process's application, or a scene entity; not found: none). The
    // script's thread.
    Actor(Lua& context, const String& levelName);
    // Clears its job's actor pointer and asks the pool to remove the job.
    ~Actor() override;

    const EntityInfo& GetEntityInfo() const override;
    // "Actor", package "QelCore", tag 0x20004, version 0, super class Entity; properties "name" (rw through the
    // handler), "actorLevelName", "sceneName", "actorTags" (a tag set). Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class and the Lua class "Actor" with "AddToScene" in every Lua state. Core start.
    static void RegisterEntity();

    // Hides the actor from handles, marks it released, leaves its scene and hands it to the collector. The
    // thread that dropped the last reference.
    void OnReleased() override;

    // The actor's step in a run of the pipeline; nothing here. A job-pool executor.
    virtual void Update(impl::ActorExecutionContext& context);
    // Told the current act mode (0 "GAME", 1 "EDIT"); nothing here.
    virtual void OnActModeChanged(int32_t mode);
    virtual void OnHook8(void* first, void* second);
    virtual void OnHook9(void* first, void* second);
    virtual void OnHook10(void* first, void* second);
    // The profile category of the actor's level; null for a level with negative flags or outside the table.
    virtual const ProfileCategory* GetProfileCategory() const;

    // Renames the actor (through its scene, which keeps names unique); the name afterwards. The scene's thread.
    String SetName(const String& newName);
    // Sets the scene and its name (empty for null). Only Scene calls it.
    void SetScene(Scene* newScene);
    // Replaces the name as the scene chose it. Only Scene calls it.
    void SetNameInScene(const String& newName);

    const String& GetName() const { return name; }
    Scene* GetScene() const { return scene; }
    const String& GetSceneName() const { return sceneName; }
    const String& GetActorLevelName() const { return actorLevelName; }
    uint32_t GetLevel() const { return level; }
    const TagContainer& GetActorTags() const { return actorTags; }
    // Adds tag to the actor's tags. Not while the pipeline runs.
    void AddActorTag(const String& tag);
    bool IsReleased() const { return released.load(std::memory_order_acquire) != 0; }

    // The collector's bookkeeping.
    ActorCollector* GetCollector() const { return collector; }
    void SetCollector(ActorCollector* owner) { collector = owner; }
    // The collector is going: the actor deletes itself on release from now on.
    void DetachFromCollector() { collector = nullptr; }
    impl::ActorJob* GetActorJob() const { return actorJob; }
    void SetActorJob(impl::ActorJob* job) { actorJob = job; }
    // Deletes a released actor through its destructor. The collector.
    void DeleteReleased();

    // Lua "AddToScene". Errors are raised as Lua errors.
    int LuaAddToScene(Lua& context);

private:
    void SetLevel(const String& levelName);
    static void BindLua(Lua& context);
    static void BindLuaAllStates();

    String name;                     // reflected: "name"
    ActorCollector* collector = nullptr;
    String actorLevelName;           // reflected: "actorLevelName"
    uint32_t level = 0;
    String sceneName;                // reflected: "sceneName"
    Scene* scene = nullptr;          // not owned
    TagContainer actorTags;          // reflected: "actorTags"
    std::atomic<uint8_t> released{0};   // set by the releasing thread; read by the actor's job
    impl::ActorJob* actorJob = nullptr;  // not owned; the collector's (changed while no cycle runs)
};


}  // namespace qel
