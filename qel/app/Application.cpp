// qel::Application: games and scenes by name, the main game, the current application and the Lua class.
#include "qel/app/Application.h"

#include <vector>

#include <lua.hpp>

#include "qel/app/ActorCollector.h"
#include "qel/app/Bucket.h"
#include "qel/app/Game.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/Scene.h"
#include "qel/data/Block.h"
#include "qel/entity/File.h"
#include "qel/job/StlAllocator.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"

namespace qel {
namespace {

constexpr const char* kApplicationLevel = "Application";

// The game at Lua argument 2, or a raised "arg2 must be a game".
Game* GameArgument(lua_State* state) {
    Entity* entity = LuaIsEntity(state, 2) ? LuaGetEntity(state, 2) : nullptr;
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(Game::GetStaticEntityInfo())) {
        luaL_error(state, "arg2 must be a game");
    }
    return static_cast<Game*>(entity);
}

Scene* FindCurrentScene(const String& name, bool* hasApplication) {
    Application* application = Application::GetApplication();
    *hasApplication = application != nullptr;
    return application != nullptr ? application->FindScene(name) : nullptr;
}

Scene* FindMainScene() {
    Game* game = GetMainGameOfApplication();
    if (game == nullptr) return nullptr;
    const EntityPtrT<Bucket> bucket = game->GetMainBucket();
    return bucket ? bucket->GetScene() : nullptr;
}

int LuaCreateApplication(Lua& context) {
    // Argument 1 is the class table; the actor constructor reads argument 2.
    EntityPtrT<Application> application(new (alignof(Application), Application::kAllocationTag)
                                            Application(context));
    LuaPushEntity(context.GetState(), application.Get());
    return 1;
}

int LuaGetInstance(Lua& context) {
    LuaPushEntity(context.GetState(), Application::GetApplication());
    return 1;
}

}  // namespace

Application::Application(Lua& context) : Actor(context, String(kApplicationLevel)), scenes(2) { BecomeCurrent(); }

Application::Application(const String& name) : Actor(name, String(kApplicationLevel)), scenes(2) { BecomeCurrent(); }

void Application::BecomeCurrent() {
    // The slot's reference must not be the one that keeps a fresh application alive before its maker holds it.
    AddRef();
    SetGlobalEntityPtr(&GetApplicationInstanceVariable(), this);
    DropSelfReference();
    SetApplicationSceneFinder(&FindCurrentScene);
    SetMainSceneFinder(&FindMainScene);
}

Application::~Application() {
    for (int32_t i = games.first; i != -1; i = games.entries[i].next) {
        if (games.values[i]) games.values[i]->SetApplication(nullptr);
    }
    mainGame = nullptr;
    games = StringMap<EntityPtrT<Game>>();
    for (int32_t i = scenes.first; i != -1; i = scenes.entries[i].next) {
        if (scenes.values[i]) scenes.values[i]->SetApplication(nullptr);
    }
    scenes = StringMap<EntityPtrT<Scene>>();
}

const EntityInfo& Application::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Application::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(String("Application"), Actor::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Application)), 0, false, false, nullptr,
                                       &Application::BindLua, nullptr, &Application::BindLuaAllStates,
                                       kAllocationTag);
    return info.Get();
}

void Application::RegisterEntity() {
    if (Succeeded(EntityInfo::RegisterClass(String("Application"), GetStaticEntityInfo()))) BindLuaAllStates();
}

Application* Application::GetApplication() {
    Entity* entity = GetApplicationInstanceVariable().Get();
    return static_cast<Application*>(entity);
}

Game* GetMainGameOfApplication() {
    Application* application = Application::GetApplication();
    return application != nullptr ? application->GetMainGame() : nullptr;
}

void Application::Update(impl::ActorExecutionContext& /*context*/) {
    ++updateCount;
    int32_t mode = 0;
    if (IsActModeChanged(&mode)) BlockGroup::BroadcastActModeChanged(GetActMode());
    File::UpdateLoads();
}

void Application::OnActModeChanged(int32_t mode) {
    for (int32_t i = games.first; i != -1; i = games.entries[i].next) {
        if (games.values[i]) games.values[i]->NotifyActModeChanged(mode);
    }
}

EntityPtrT<Scene> Application::CreateScene(const String& name) {
    if (scenes.Find(name) != -1) return EntityPtrT<Scene>();
    EntityPtrT<Scene> scene = Scene::Create(name);
    scenes.Insert(name, scene);
    scene->SetApplication(this);
    return scene;
}

Scene* Application::FindScene(const String& name) const {
    const EntityPtrT<Scene>* scene = scenes.FindValue(name);
    return scene != nullptr ? scene->Get() : nullptr;
}

void Application::RemoveScene(Scene* scene) {
    if (scene == nullptr || scene->GetApplication() != this) return;
    scene->SetApplication(nullptr);
    // The map may hold the last reference: keep the scene until its name is no longer needed.
    const EntityPtrT<Scene> keep(scene);
    scenes.Erase(scene->GetName());
}

Result Application::AddGame(Game* game) {
    if (game == nullptr || game->GetApplication() != nullptr) return kResultGameHasApplication;
    const String name = UniqueNameIn(games, game->GetName());
    game->SetName(name);
    games.Insert(game->GetName(), EntityPtrT<Game>(game));
    game->SetApplication(this);
    return kResultOk;
}

Result Application::RemoveGame(Game* game) {
    if (game == nullptr) return kResultGameNotInApplication;
    const EntityPtrT<Game>* held = games.FindValue(game->GetName());
    if (held == nullptr || held->Get() != game) return kResultGameNotInApplication;
    const EntityPtrT<Game> keep(game);
    games.Erase(game->GetName());
    game->SetApplication(nullptr);
    if (mainGame == game) mainGame = nullptr;
    return kResultOk;
}

Result Application::SetMainGame(Game* game) {
    if (game == nullptr) {
        mainGame = nullptr;
        return kResultOk;
    }
    const EntityPtrT<Game>* held = games.FindValue(game->GetName());
    if (held == nullptr || held->Get() != game) return kResultGameNotInApplication;
    mainGame = game;
    return kResultOk;
}

Game* Application::FindGame(const String& name) const {
    const EntityPtrT<Game>* game = games.FindValue(name);
    return game != nullptr ? game->Get() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void Application::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("__call", &LuaCreateApplication)
        .AddMethod("GetScene", &Application::LuaGetScene)
        .AddMethod("AddGame", &Application::LuaAddGame)
        .AddMethod("RemoveGame", &Application::LuaRemoveGame)
        .AddMethod("SetMainGame", &Application::LuaSetMainGame)
        .AddMethod("GetMainGame", &Application::LuaGetMainGame)
        .AddMethod("GetGame", &Application::LuaGetGame)
        .AddMethod("GetGames", &Application::LuaGetGames)
        .AddFunction("GetInstance", &LuaGetInstance);
}

void Application::BindLuaAllStates() { LuaBindInAllStates(&Application::BindLua); }

int Application::LuaGetScene(Lua& context) {
    lua_State* state = context.GetState();
    size_t length = 0;
    const char* name = luaL_checklstring(state, 2, &length);
    Scene* scene = FindScene(String(name, static_cast<uint32_t>(length)));
    if (scene == nullptr) {
        lua_pushnil(state);
    } else {
        LuaPushEntity(state, scene);
    }
    return 1;
}

int Application::LuaAddGame(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = AddGame(GameArgument(state));
    if (Failed(result)) return luaL_error(state, "cannot add a game to application: %s", GetResultName(result));
    return 0;
}

int Application::LuaRemoveGame(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = RemoveGame(GameArgument(state));
    if (Failed(result)) return luaL_error(state, "cannot remove a game to application: %s", GetResultName(result));
    return 0;
}

int Application::LuaSetMainGame(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = SetMainGame(GameArgument(state));
    if (Failed(result)) return luaL_error(state, "cannot set main game: %s", GetResultName(result));
    return 0;
}

int Application::LuaGetMainGame(Lua& context) {
    LuaPushEntity(context.GetState(), mainGame);
    return 1;
}

int Application::LuaGetGame(Lua& context) {
    lua_State* state = context.GetState();
    bool failed = false;
    const LuaStringKey key = LuaReadStringKey(state, 2, &failed);
    LuaPushEntity(state, failed ? nullptr : FindGame(String(key)));
    return 1;
}

int Application::LuaGetGames(Lua& context) {
    lua_State* state = context.GetState();
    lua_newtable(state);
    for (int32_t i = games.first; i != -1; i = games.entries[i].next) {
        lua_pushstring(state, games.entries[i].key.GetText());
        LuaPushEntity(state, games.values[i].Get());
        lua_settable(state, -3);
    }
    return 1;
}

}  // namespace qel
