// qel::ActorPause: pauses, their registry and the pause set.
#include "qel/app/ActorPause.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <lua.hpp>

#include "qel/entity/ClassDescription.h"
#include "qel/job/StlAllocator.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"

namespace qel {
namespace {

constexpr uint8_t kTagValue = 0;

struct PauseState {
    ReadWriteSpinLock lock;
    // Registered pauses in registration order; guarded by lock.
    std::vector<ActorPause*, impl::EngineStlAllocator<ActorPause*>> registry;
    TagContainer* pauseSet = nullptr;  // guarded by lock; engine heap
    bool dirty = false;                // guarded by lock
};

// A tag argument: a string key; anything else is the empty tag.
String TagArgument(lua_State* state, int index) {
    bool failed = false;
    const LuaStringKey key = LuaReadStringKey(state, index, &failed);
    return failed ? String() : String(key);
}

// The pause at Lua argument 1, or a raised "arg1 must be a ActorPause.".
ActorPause* PauseArgument(lua_State* state) {
    Entity* entity = LuaIsEntity(state, 1) ? LuaGetEntity(state, 1) : nullptr;
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(ActorPause::GetStaticEntityInfo())) {
        luaL_error(state, "arg1 must be a ActorPause.");
    }
    return static_cast<ActorPause*>(entity);
}

int LuaCreatePause(Lua& context) {
    lua_State* state = context.GetState();
    const EntityPtrT<ActorPause> pause = ActorPause::Create();
    const int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i) pause->AddTag(TagArgument(state, i));
    LuaPushEntity(state, pause.Get());
    return 1;
}

int LuaRegisterPause(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = ActorPause::RegisterPause(PauseArgument(state));
    if (Failed(result)) return luaL_error(state, "ActorPause::Register failed:%s", GetResultName(result));
    return 0;
}

int LuaUnregisterPause(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = ActorPause::UnregisterPause(PauseArgument(state));
    if (Failed(result)) return luaL_error(state, "ActorPause::Unregister failed:%s", GetResultName(result));
    return 0;
}

PauseState& GetPauseState() {
    static PauseState state;
    return state;
}


}  // namespace

ActorPause::ActorPause() = default;

ActorPause::~ActorPause() {
    if (IsRegistered()) UnregisterPause(this);
}

const EntityInfo& ActorPause::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* ActorPause::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"tags", "tags", "r", nullptr, QEL_MEMBER_OFFSET(ActorPause, tags), 1,
         PackPropertyWord(0, kTypeUInt8, kContainerStringMap), nullptr, nullptr},
    };
    static const ClassDescription kDescription = {"ActorPause", &ActorPause::GetStaticEntityInfo,
                                                  &Entity::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  nullptr, 0};
    static impl::StaticEntityInfo info(String("ActorPause"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(ActorPause)), 0, false, false, nullptr,
                                       &ActorPause::BindLua, nullptr, &ActorPause::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void ActorPause::RegisterEntity() {
    EntityInfo::RegisterFromDescription(GetStaticEntityInfo());
    // A tag set: editors show the keys only.
    if (PropertyInfo* property = GetStaticEntityInfo()->FindProperty(String("tags"))) {
        property->flags |= PropertyInfo::kFlagMarker3;
    }
}

EntityPtrT<ActorPause> ActorPause::Create() {
    return EntityPtrT<ActorPause>(new (alignof(ActorPause), kAllocationTagCore) ActorPause());
}

void ActorPause::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("Create", &LuaCreatePause)
        .AddFunction("Register", &LuaRegisterPause)
        .AddFunction("Unregister", &LuaUnregisterPause)
        .AddMethod("AddTag", &ActorPause::LuaAddTag);
}

void ActorPause::BindLuaAllStates() { LuaBindInAllStates(&ActorPause::BindLua); }

int ActorPause::LuaAddTag(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = AddTag(TagArgument(state, 2));
    if (Failed(result)) return luaL_error(state, "ActorPause::AddTag failed:%s.", GetResultName(result));
    return 0;
}

bool ActorPause::IsRegistered() const { return registered.load(std::memory_order_acquire) != 0; }

Result ActorPause::AddTag(const String& tag) {
    if (IsRegistered()) return kResultPauseRegistered;
    tags.Insert(tag, kTagValue);
    return kResultOk;
}

Result ActorPause::RegisterPause(ActorPause* pause) {
    PauseState& state = GetPauseState();
    ScopedWriteLock guard(state.lock);
    if (pause == nullptr || pause->IsRegistered()) {
        if (state.pauseSet == nullptr) {
            state.pauseSet = new (std::nothrow) TagContainer();
        }
        return kResultPauseRegisterFailed;
    }
    state.dirty = true;
    pause->registered.store(1, std::memory_order_release);
    state.registry.push_back(pause);
    return kResultOk;
}

Result ActorPause::UnregisterPause(ActorPause* pause) {
    if (pause == nullptr || !pause->IsRegistered()) return kResultPauseNotRegistered;
    PauseState& state = GetPauseState();
    ScopedWriteLock guard(state.lock);
    const auto found = std::find(state.registry.begin(), state.registry.end(), pause);
    if (found == state.registry.end()) return kResultPauseNotInRegistry;
    state.registry.erase(found);
    state.dirty = true;
    pause->registered.store(0, std::memory_order_release);
    return kResultOk;
}

void ActorPause::RebuildPauseSet() {
    PauseState& state = GetPauseState();
    ScopedWriteLock guard(state.lock);
    if (!state.dirty || state.pauseSet == nullptr) return;
    *state.pauseSet = TagContainer();
    for (const ActorPause* pause : state.registry) {
        const TagContainer& tags = pause->tags;
        for (int32_t i = tags.first; i != -1; i = tags.entries[i].next) {
            state.pauseSet->Insert(tags.entries[i].key, kTagValue);
        }
    }
    state.dirty = false;
}

bool ActorPause::IsActorPaused(const TagContainer& actorTags) {
    if (actorTags.count == 0) return false;
    PauseState& state = GetPauseState();
    ScopedReadLock guard(state.lock);
    if (state.pauseSet == nullptr || state.pauseSet->count == 0) return false;
    for (int32_t i = actorTags.first; i != -1; i = actorTags.entries[i].next) {
        if (state.pauseSet->Find(actorTags.entries[i].key) != -1) return true;
    }
    return false;
}

void ActorPause::DestroyPauseSet() {
    PauseState& state = GetPauseState();
    ScopedWriteLock guard(state.lock);
    for (ActorPause* pause : state.registry) pause->registered.store(0, std::memory_order_release);
    state.registry.clear();
    delete state.pauseSet;
    state.pauseSet = nullptr;
    state.dirty = false;
}

bool ActorPause::HasPauseSet() {
    PauseState& state = GetPauseState();
    ScopedReadLock guard(state.lock);
    return state.pauseSet != nullptr;
}

}  // namespace qel
