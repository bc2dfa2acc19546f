// qel::Scene: members by unique name, the Lua class "Scene", the scene observers and the application hooks.
#include "qel/app/Scene.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "qel/app/Application.h"
#include "qel/job/StlAllocator.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"

namespace qel {
namespace {

constexpr const char* kSceneLevel = "Daemon";
constexpr size_t kNumberTextSize = 32;

using ObserverList = std::vector<SharedPtr<SceneObserver>, impl::EngineStlAllocator<SharedPtr<SceneObserver>>>;

ObserverList& GetObservers() {
    static ObserverList observers;  // main thread
    return observers;
}

ApplicationSceneFinder applicationSceneFinder = nullptr;  // the application's thread
MainSceneFinder mainSceneFinder = nullptr;                // the application's thread

// The actor at Lua argument 2, or a raised "arg2 must be an actor!".
Actor* ActorArgument(lua_State* state) {
    Entity* entity = LuaIsEntity(state, 2) ? LuaGetEntity(state, 2) : nullptr;
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(Actor::GetStaticEntityInfo())) {
        luaL_error(state, "arg2 must be an actor!");
    }
    return static_cast<Actor*>(entity);
}

}  // namespace

Scene::Scene(const String& name) : Actor(name, String(kSceneLevel)) {}

Scene::~Scene() {
    std::vector<EntityPtrT<Actor>, impl::EngineStlAllocator<EntityPtrT<Actor>>> members;
    for (int32_t i = actors.first; i != -1; i = actors.entries[i].next) {
        const EntityPtr entity = actors.values[i].GetEntity();
        if (entity) members.emplace_back(static_cast<Actor*>(entity.Get()));
    }
    for (const EntityPtrT<Actor>& member : members) RemoveActor(member.Get());
    actors = StringMap<EntityHandle>();
}

const EntityInfo& Scene::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Scene::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(String("Scene"), Actor::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Scene)), 0, false, false, nullptr,
                                       &Scene::BindLua, nullptr, &Scene::BindLuaAllStates, kAllocationTagCore);
    return info.Get();
}

void Scene::RegisterEntity() {
    if (Succeeded(EntityInfo::RegisterClass(String("Scene"), GetStaticEntityInfo()))) BindLuaAllStates();
}

EntityPtrT<Scene> Scene::Create(const String& name) {
    return EntityPtrT<Scene>(new (alignof(Scene), kAllocationTagCore) Scene(name));
}

String Scene::UniqueName(const StringMap<EntityHandle>& map, const String& wanted) {
    return UniqueNameIn(map, wanted);
}

String MakeUniqueName(const String& wanted, const std::function<bool(const String&)>& taken) {
    if (!taken(wanted)) return wanted;
    const std::string text = wanted.GetText();
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[text.size() - 1 - digits]))) {
        ++digits;
    }
    std::string base = text;
    int64_t start = 0;
    if (digits > 0 && digits < text.size()) {
        base = text.substr(0, text.size() - digits);
        // A number beyond 64 bits starts from the largest one.
        start = static_cast<int64_t>(std::strtoll(text.c_str() + base.size(), nullptr, 10));
    }
    // Unsigned, so that counting on from the largest start wraps instead of overflowing.
    for (uint64_t n = static_cast<uint64_t>(start);; ++n) {
        char number[kNumberTextSize];
        std::snprintf(number, sizeof number, "%04d", static_cast<int32_t>(static_cast<uint32_t>(n)));
        const String name((base + number).c_str());
        if (!taken(name)) return name;
    }
}

void Scene::AddActor(Actor* actor) {
    if (actor == nullptr || actor->GetScene() != nullptr) return;
    const String unique = UniqueName(actors, actor->GetName());
    if (!(unique == actor->GetName())) actor->SetNameInScene(unique);
    actors.Insert(unique, actor->GetHandle());
    actor->SetScene(this);
}

void Scene::RemoveActor(Actor* actor) {
    if (actor == nullptr || actor->GetScene() != this) return;
    actor->SetScene(nullptr);
    actors.Erase(actor->GetName());
}

String Scene::RenameActor(Actor* actor, const String& newName) {
    if (newName == actor->GetName()) return newName;
    const String unique = UniqueName(actors, newName);
    const EntityHandle handle = actor->GetHandle();
    actors.Erase(actor->GetName());
    actor->SetNameInScene(unique);
    actors.Insert(unique, handle);
    return unique;
}

EntityPtrT<Actor> Scene::FindActor(const String& name) const {
    const EntityHandle* handle = actors.FindValue(name);
    if (handle == nullptr) return EntityPtrT<Actor>();
    const EntityPtr entity = handle->GetEntity();
    if (!entity || !entity->GetEntityInfo().IsKindOf(Actor::GetStaticEntityInfo())) return EntityPtrT<Actor>();
    return EntityPtrT<Actor>(static_cast<Actor*>(entity.Get()));
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void Scene::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddMethod("GetApplication", &Scene::LuaGetApplication)
        .AddMethod("AddActor", &Scene::LuaAddActor)
        .AddMethod("RemoveActor", &Scene::LuaRemoveActor)
        .AddMethod("FindActor", &Scene::LuaFindActor)
        .AddMethod("GetActorList", &Scene::LuaGetActorList);
}

void Scene::BindLuaAllStates() { LuaBindInAllStates(&Scene::BindLua); }

int Scene::LuaGetApplication(Lua& context) {
    // A light user datum even for none: scripts compare it with the null entity.
    lua_pushlightuserdata(context.GetState(), static_cast<void*>(application));
    return 1;
}

int Scene::LuaAddActor(Lua& context) {
    AddActor(ActorArgument(context.GetState()));
    return 0;
}

int Scene::LuaRemoveActor(Lua& context) {
    RemoveActor(ActorArgument(context.GetState()));
    return 0;
}

int Scene::LuaFindActor(Lua& context) {
    lua_State* state = context.GetState();
    size_t length = 0;
    const char* text = luaL_checklstring(state, 2, &length);
    const EntityPtrT<Actor> actor = FindActor(String(text, static_cast<uint32_t>(length)));
    if (!actor) {
        lua_pushnil(state);
    } else {
        LuaPushEntity(state, actor.Get());
    }
    return 1;
}

int Scene::LuaGetActorList(Lua& context) {
    lua_State* state = context.GetState();
    lua_newtable(state);
    for (int32_t i = actors.first; i != -1; i = actors.entries[i].next) {
        const EntityPtr entity = actors.values[i].GetEntity();
        if (!entity) continue;
        lua_pushstring(state, actors.entries[i].key.GetText());
        LuaPushEntity(state, entity.Get());
        lua_settable(state, -3);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Observers and application hooks
// ---------------------------------------------------------------------------------------------------------------
void AddSceneObserver(const SharedPtr<SceneObserver>& observer) {
    if (observer) GetObservers().push_back(observer);
}

void RemoveSceneObserver(const SharedPtr<SceneObserver>& observer) {
    ObserverList& observers = GetObservers();
    for (auto it = observers.begin(); it != observers.end(); ++it) {
        if (it->Get() == observer.Get()) {
            observers.erase(it);
            return;
        }
    }
}

void NotifySceneCreated(const String& name) {
    for (const SharedPtr<SceneObserver>& observer : GetObservers()) observer->OnSceneCreated(name);
}

void NotifySceneRemoved(const String& name) {
    for (const SharedPtr<SceneObserver>& observer : GetObservers()) observer->OnSceneRemoved(name);
}

void SetApplicationSceneFinder(ApplicationSceneFinder finder) { applicationSceneFinder = finder; }

Scene* FindApplicationScene(const String& name, bool* hasApplication) {
    bool exists = false;
    Scene* scene = applicationSceneFinder != nullptr ? applicationSceneFinder(name, &exists) : nullptr;
    if (hasApplication != nullptr) *hasApplication = exists;
    return scene;
}

void SetMainSceneFinder(MainSceneFinder finder) { mainSceneFinder = finder; }

Scene* GetMainScene() { return mainSceneFinder != nullptr ? mainSceneFinder() : nullptr; }

FindSceneLoadResolver::FindSceneLoadResolver() : application(Application::GetApplication()) {}

Scene* FindSceneLoadResolver::Resolve(const String& name) {
    return application != nullptr ? application->FindScene(name) : nullptr;
}

}  // namespace qel
