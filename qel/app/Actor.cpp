// qel::Actor: construction into a level and the collector, release, renaming, and the Lua class "Actor".
#include "qel/app/Actor.h"

#include <iterator>

#include <lua.hpp>

#include "qel/app/ActorCollector.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/Scene.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace impl {

// Serves writes of "name" through Actor::SetName so that the scene keeps names unique.
class ActorPropertyHandler final : public PropertyEventHandler {
public:
    static ActorPropertyHandler& Get() {
        static ActorPropertyHandler handler;
        return handler;
    }
    bool OnSet(const PropertyAccessContext& context, const Value& value) override {
        if (context.descriptor == nullptr || context.descriptor->index != kNameIndex) return false;
        static_cast<Actor*>(static_cast<Entity*>(context.object))->SetName(value.ToString());
        return true;
    }

private:
    static constexpr int32_t kNameIndex = 0;
};

}  // namespace impl

namespace {

constexpr const char* kDaemonLevel = "Daemon";
constexpr uint32_t kNoLevel = 0xFFFFFFFFu;

// The scene Lua argument index names: a scene name in the process's application, or a scene entity.
Scene* SceneArgument(lua_State* state, int index) {
    if (lua_type(state, index) == LUA_TSTRING) {
        bool hasApplication = false;
        return FindApplicationScene(String(lua_tostring(state, index)), &hasApplication);
    }
    if (!LuaIsEntity(state, index)) return nullptr;
    Entity* entity = LuaGetEntity(state, index);
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(Scene::GetStaticEntityInfo())) return nullptr;
    return static_cast<Scene*>(entity);
}

}  // namespace

Actor::Actor(const String& name, const String& levelName) : name(name) {
    SetLevel(levelName);
    if (ActorCollector* owner = ActorCollector::GetInstance()) owner->AddActor(this);
}

Actor::Actor(Scene* scene) : Actor(String(), String(kDaemonLevel)) {
    if (scene != nullptr) scene->AddActor(this);
}

Actor::Actor(Lua& context, const String& levelName) : Entity(context) {
    SetLevel(levelName);
    lua_State* state = context.GetState();
    const int top = lua_gettop(state);
    // Keeps the new actor alive while scripts run below; the bare decrement never releases it.
    AddRef();
    if (lua_type(state, 2) == LUA_TTABLE) {
        lua_getfield(state, 2, "name");
        if (lua_type(state, -1) == LUA_TSTRING) name = String(lua_tostring(state, -1));
        lua_pop(state, 1);
        lua_getfield(state, 2, "scene");
        Scene* chosen = SceneArgument(state, lua_gettop(state));
        lua_pop(state, 1);
        if (chosen != nullptr) chosen->AddActor(this);
    }
    lua_settop(state, top);
    DropSelfReference();
    if (ActorCollector* owner = ActorCollector::GetInstance()) owner->AddActor(this);
}

Actor::~Actor() {
    if (actorJob != nullptr) {
        impl::ActorJob* job = actorJob;
        actorJob = nullptr;
        job->ClearActor();
        job->RequestRemove();
    }
}

void Actor::SetLevel(const String& levelName) {
    const int32_t index = FindActorLevel(levelName);
    level = index >= 0 ? static_cast<uint32_t>(index) : kNoLevel;
    actorLevelName = qel::GetActorLevelName(index);
}

const EntityInfo& Actor::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Actor::GetStaticEntityInfo() {
    PropertyEventHandler* handler = &impl::ActorPropertyHandler::Get();
    static const PropertyDescription kProperties[] = {
        {"name", "name", "rw", nullptr, QEL_MEMBER_OFFSET(Actor, name), 1, PackPropertyWord(0, kTypeString), nullptr,
         handler},
        {"actorLevelName", "actorLevelName", "r", nullptr, QEL_MEMBER_OFFSET(Actor, actorLevelName), 1,
         PackPropertyWord(1, kTypeString), nullptr, nullptr},
        {"sceneName", "sceneName", "r", nullptr, QEL_MEMBER_OFFSET(Actor, sceneName), 1,
         PackPropertyWord(2, kTypeString), nullptr, nullptr},
        {"actorTags", "actorTags", "r", nullptr, QEL_MEMBER_OFFSET(Actor, actorTags), 1,
         PackPropertyWord(3, kTypeUInt8, kContainerStringMap), nullptr, nullptr},
    };
    static const ClassDescription kDescription = {"Actor", &Actor::GetStaticEntityInfo, &Entity::GetStaticEntityInfo,
                                                  kProperties, std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("Actor"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Actor)), 0, false, false, nullptr,
                                       &Actor::BindLua, nullptr, &Actor::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Actor::RegisterEntity() {
    EntityInfo::RegisterFromDescription(GetStaticEntityInfo());
    if (PropertyInfo* tags = GetStaticEntityInfo()->FindProperty(String("actorTags"))) {
        tags->flags |= PropertyInfo::kFlagMarker3;
    }
}

void Actor::OnReleased() {
    // From here on handles find nothing, although the object lives until the collector deletes it.
    if (impl::HandlerT<Entity>* handler = GetHandler().Get(); handler != nullptr && handler->PeekEntity() == this) {
        handler->Bind(nullptr);
    }
    released.store(1, std::memory_order_release);
    if (scene != nullptr) scene->RemoveActor(this);
    if (collector != nullptr) {
        collector->RemoveActor(this);
    } else {
        DeleteReleased();
    }
}

void Actor::DeleteReleased() { delete this; }

void Actor::Update(impl::ActorExecutionContext& /*context*/) {}

void Actor::OnActModeChanged(int32_t /*mode*/) {}

void Actor::OnHook8(void* /*first*/, void* /*second*/) {}

void Actor::OnHook9(void* /*first*/, void* /*second*/) {}

void Actor::OnHook10(void* /*first*/, void* /*second*/) {}

const ProfileCategory* Actor::GetProfileCategory() const {
    return GetActorLevelProfileCategory(static_cast<int32_t>(level));
}

String Actor::SetName(const String& newName) {
    if (scene != nullptr) {
        scene->RenameActor(this, newName);
    } else {
        name = newName;
    }
    return name;
}

void Actor::SetNameInScene(const String& newName) { name = newName; }

void Actor::SetScene(Scene* newScene) {
    scene = newScene;
    sceneName = newScene != nullptr ? newScene->GetName() : String();
}

void Actor::AddActorTag(const String& tag) { actorTags.Insert(tag, 0); }

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void Actor::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo()).AddMethod("AddToScene", &Actor::LuaAddToScene);
}

void Actor::BindLuaAllStates() { LuaBindInAllStates(&Actor::BindLua); }

int Actor::LuaAddToScene(Lua& context) {
    lua_State* state = context.GetState();
    if (scene != nullptr) {
        return luaL_error(state, "Actor(%s) is already a member of scene(%s)", name.GetText(),
                          scene->GetName().GetText());
    }
    Scene* chosen = nullptr;
    if (lua_isstring(state, 2)) {
        const String wanted(lua_tostring(state, 2));
        bool hasApplication = false;
        chosen = FindApplicationScene(wanted, &hasApplication);
        if (!hasApplication) return luaL_error(state, "cannot find game instance");
        if (chosen == nullptr) return luaL_error(state, "cannot find scene(%s)", wanted.GetText());
    } else {
        if (!LuaIsEntity(state, 2)) return luaL_error(state, "arg2 must be string or entity(Scene)");
        Entity* entity = LuaGetEntity(state, 2);
        if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(Scene::GetStaticEntityInfo())) {
            return luaL_typerror(state, 2, "Scene");
        }
        chosen = static_cast<Scene*>(entity);
    }
    chosen->AddActor(this);
    return 0;
}

}  // namespace qel
