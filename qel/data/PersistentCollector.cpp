// The persistent collector: actor handler references kept in insertion order, and its script methods.
#include "qel/data/PersistentCollector.h"

#include "qel/app/Actor.h"
#include "qel/app/Bucket.h"
#include "qel/entity/ClassDescription.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"

namespace qel {
namespace {

constexpr size_t kCollectorAlignment = 16;

// The actor of argument 2, or a script error naming what is wanted.
Entity* ActorArgument(lua_State* state) {
    Entity* entity = LuaIsEntity(state, 2) ? LuaGetEntity(state, 2) : nullptr;
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(Actor::GetStaticEntityInfo())) {
        luaL_error(state, "arg2 must be an actor!");
    }
    return entity;
}

}  // namespace

PersistentCollector::~PersistentCollector() { actors.Clear(); }

const EntityInfo& PersistentCollector::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* PersistentCollector::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"PersistentCollector", &PersistentCollector::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("PersistentCollector"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(PersistentCollector)), 0, false, false, nullptr,
                                       &PersistentCollector::BindLua, nullptr, &PersistentCollector::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void PersistentCollector::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr PersistentCollector::Create() {
    return EntityPtr(new (kCollectorAlignment, kAllocationTagCore) PersistentCollector());
}

Result PersistentCollector::AddActor(Entity* actor) {
    if (actor != nullptr) actors.PushBack(actor->GetHandler());
    return kResultOk;
}

Result PersistentCollector::RemoveActor(Entity* actor) {
    bool removed = false;
    for (uint32_t i = 0; i < actors.count;) {
        if (actor != nullptr && actors[i].Get() == actor->GetHandler().Get()) {
            actors.Erase(i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed ? kResultOk : kResultActorNotListed;
}

bool PersistentCollector::Holds(const Entity* actor) const {
    if (actor == nullptr) return false;
    for (const auto& entry : actors) {
        if (entry.Get() == actor->GetHandler().Get()) return true;
    }
    return false;
}

void PersistentCollector::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddMethod("AddActor", &PersistentCollector::LuaAddActor)
        .AddMethod("RemoveActor", &PersistentCollector::LuaRemoveActor);
}

void PersistentCollector::BindLuaAllStates() { LuaBindInAllStates(&PersistentCollector::BindLua); }

int PersistentCollector::LuaAddActor(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = AddActor(ActorArgument(state));
    if (Failed(result)) return luaL_error(state, "cannot add an actor:%s", GetResultName(result));
    return 0;
}

int PersistentCollector::LuaRemoveActor(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = RemoveActor(ActorArgument(state));
    if (Failed(result)) return luaL_error(state, "cannot remove an actor:%s", GetResultName(result));
    return 0;
}

}  // namespace qel
