// The entity class dictionary: the instance, the category maps and the two script functions.
#include "qel/data/EntityClassDictionary.h"

#include <lua.hpp>

#include <exception>
#include <new>

#include "qel/app/GlobalEntityPtr.h"
#include "qel/data/ContainerEntity.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"

namespace qel {
namespace impl {
namespace {

constexpr uint16_t kDictionaryVersion = 0;
constexpr size_t kDictionaryAlignment = 16;

struct InstanceState {
    SpinLock lock{1};
    EntityPtr instance;  // guarded by lock; listed with the global entity pointers while set
};

InstanceState& GetState() {
    static InstanceState state;
    return state;
}

// Pushes a new table holding names at 1, 2, ...
void PushNameTable(lua_State* state, const DynamicArray<String>& names) {
    lua_createtable(state, static_cast<int>(names.count), 0);
    for (uint32_t i = 0; i < names.count; ++i) {
        LuaPushString(state, names[i]);
        lua_rawseti(state, -2, static_cast<int>(i + 1));
    }
}

}  // namespace

const EntityInfo& EntityClassDictionary::GetEntityInfo() const { return Entity::GetClassInfo(); }

EntityInfo* EntityClassDictionary::GetStaticEntityInfo() {
    static StaticEntityInfo info(static_cast<uint32_t>(sizeof(EntityClassDictionary)), "QelCore", kAllocationTagCore);
    return info.Get();
}

void EntityClassDictionary::RegisterEntity() {
    EntityInfo* info = GetStaticEntityInfo();
    info->SetVersion(kDictionaryVersion);
    info->SetSuperClass(Entity::GetStaticEntityInfo());
    info->luaBinder = &EntityClassDictionary::BindLua;
    info->bindAllLuaStates = &EntityClassDictionary::BindLuaAllStates;
    if (Succeeded(EntityInfo::RegisterClass(String("EntityClassDictionary"), info))) BindLuaAllStates();
}

EntityPtrT<EntityClassDictionary> EntityClassDictionary::GetInstance() {
    InstanceState& state = GetState();
    ScopedSpinLock<SpinLock> guard(state.lock);
    if (!state.instance) {
        try {
            auto* made = new (kDictionaryAlignment, Entity::kAllocationTag) EntityClassDictionary();
            GlobalEntityPtr::Set(state.instance, made);
        } catch (const std::exception&) {
            return EntityPtrT<EntityClassDictionary>();  // the block heap could not serve it; the next call retries
        }
    }
    return EntityPtrT<EntityClassDictionary>(static_cast<EntityClassDictionary*>(state.instance.Get()));
}

EntityPtrT<EntityClassDictionary> EntityClassDictionary::PeekInstance() {
    InstanceState& state = GetState();
    ScopedSpinLock<SpinLock> guard(state.lock);
    return EntityPtrT<EntityClassDictionary>(static_cast<EntityClassDictionary*>(state.instance.Get()));
}

void EntityClassDictionary::ReleaseInstance() {
    InstanceState& state = GetState();
    EntityPtr held;
    {
        ScopedSpinLock<SpinLock> guard(state.lock);
        held = state.instance;
        GlobalEntityPtr::Set(state.instance, nullptr);
    }
    // The dictionary ends here, outside the lock, unless a script still holds it.
}

void EntityClassDictionary::AddClass(const String& category, const EntityInfo& info) {
    ScopedWriteLock guard(lock_);
    try {
        EntityPtr* held = categories_.FindValue(category);
        if (held == nullptr) {
            const EntityPtrT<StringStringMapEntity> made = StringStringMapEntity::Create(0);
            categories_.Insert(category, EntityPtr(made.Get()));
            held = categories_.FindValue(category);
        }
        auto* names = static_cast<StringStringMapEntity*>(held->Get());
        if (names->stringMap.Find(info.name) == -1) names->stringMap.Insert(info.name, info.name);
    } catch (const std::exception&) {
        // Out of memory: the class stays unlisted; the dictionary keeps what it had.
    }
}

void EntityClassDictionary::GetCategoryList(DynamicArray<String>& names) const {
    names.Clear();
    ScopedReadLock guard(lock_);
    names.SetCapacity(categories_.count);
    for (int32_t i = categories_.first; i != -1; i = categories_.entries[i].next) {
        names.PushBack(categories_.entries[i].key);
    }
}

bool EntityClassDictionary::GetClassNameList(const String& category, DynamicArray<String>& names) const {
    names.Clear();
    ScopedReadLock guard(lock_);
    const EntityPtr* held = categories_.FindValue(category);
    if (held == nullptr) return false;
    const StringMap<String>& map = static_cast<const StringStringMapEntity*>(held->Get())->stringMap;
    names.SetCapacity(map.count);
    for (int32_t i = map.first; i != -1; i = map.entries[i].next) names.PushBack(map.entries[i].key);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void EntityClassDictionary::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("GetCategoryList", &EntityClassDictionary::LuaGetCategoryList)
        .AddFunction("GetClassNameList", &EntityClassDictionary::LuaGetClassNameList);
}

void EntityClassDictionary::BindLuaAllStates() { LuaBindInAllStates(&EntityClassDictionary::BindLua); }

int EntityClassDictionary::LuaGetCategoryList(Lua& context) {
    DynamicArray<String> names;
    const EntityPtrT<EntityClassDictionary> dictionary = GetInstance();
    if (dictionary) dictionary->GetCategoryList(names);
    PushNameTable(context.GetState(), names);
    return 1;
}

int EntityClassDictionary::LuaGetClassNameList(Lua& context) {
    const String category = LuaCheckString(context.GetState(), 1);
    DynamicArray<String> names;
    const EntityPtrT<EntityClassDictionary> dictionary = GetInstance();
    if (dictionary) dictionary->GetClassNameList(category, names);
    PushNameTable(context.GetState(), names);
    return 1;
}

}  // namespace impl

void SetClassCategory(EntityInfo& info, const String& category) {
    info.SetCategory(category);
    const EntityPtrT<impl::EntityClassDictionary> dictionary = impl::EntityClassDictionary::GetInstance();
    if (dictionary) dictionary->AddClass(category, info);
}

}  // namespace qel
