// qel::Application: the root actor of the scene model. It owns the games and the scenes by name, knows the main
// game, and is the process's one current application; scripts make it through the Lua class "Application".
#pragma once

#include <cstdint>

#include "qel/app/Actor.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/property/StringMap.h"

namespace qel {

class Game;
class Scene;

inline constexpr Result kResultGameHasApplication = MakeResult(kSeverityError, kFacilityEntity, 0x26);  // 0x84E89026
inline constexpr Result kResultGameNotInApplication = MakeResult(kSeverityError, kFacilityEntity, 0x28);  // 0x84E89028

// The application, in the actor level "Application". Its operations run on the main thread or its own actor job
// and take no locks.
class Application : public Actor {
public:
    // The instance allocation tag.
    static constexpr uint32_t kAllocationTag = 4;

    // The script's constructor: the actor part from the script's arguments, empty maps, no main game; becomes the
    // current application (the previous one is let go).
    explicit Application(Lua& context);
    // A native application named name; current as above. For engine code and tests.
    explicit Application(const String& name);
    // Releases every game, then every scene.
    ~Application() override;

    const EntityInfo& GetEntityInfo() const override;
    // "Application", version 0, super class Actor, tag 4; no create function. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class and its Lua class in every state. Core start.
    static void RegisterEntity();

    // Advances the frame count, tells the streamed blocks a changed act mode, and steps the file loads.
    void Update(impl::ActorExecutionContext& context) override;
    // Tells every game the new mode.
    void OnActModeChanged(int32_t mode) override;

    // A new scene of that name owned by this application; null when the name is taken.
    EntityPtrT<Scene> CreateScene(const String& name);
    // The scene of that name, or null.
    Scene* FindScene(const String& name) const;
    Scene* FindScene(const char* name) const { return FindScene(String(name)); }
    // Lets a scene of this application go; nothing for another's.
    void RemoveScene(Scene* scene);
    // Adds game under a free name: kResultGameHasApplication when it has an application already.
    Result AddGame(Game* game);
    // kResultGameNotInApplication unless this very game is held under its name; clears the main game when it
    // was this one.
    Result RemoveGame(Game* game);
    // Null clears; a held game becomes main; another gives kResultGameNotInApplication.
    Result SetMainGame(Game* game);
    Game* GetMainGame() const { return mainGame; }
    // The game of that name, or null.
    Game* FindGame(const String& name) const;
    const StringMap<EntityPtrT<Game>>& GetGames() const { return games; }
    const StringMap<EntityPtrT<Scene>>& GetScenes() const { return scenes; }
    uint64_t GetUpdateCount() const { return updateCount; }

    // The current application, or null. Any thread (a snapshot).
    static Application* GetApplication();

private:
    void BecomeCurrent();
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaGetScene(Lua& context);
    int LuaAddGame(Lua& context);
    int LuaRemoveGame(Lua& context);
    int LuaSetMainGame(Lua& context);
    int LuaGetMainGame(Lua& context);
    int LuaGetGame(Lua& context);
    int LuaGetGames(Lua& context);

    StringMap<EntityPtrT<Scene>> scenes;
    uint64_t updateCount = 0;  // the frame clock's update count
    StringMap<EntityPtrT<Game>> games;
    Game* mainGame = nullptr;  // not a reference: games holds it
};

// The main game of the current application, or null.
Game* GetMainGameOfApplication();

}  // namespace qel
