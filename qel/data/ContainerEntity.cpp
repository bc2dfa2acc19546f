// Container entities: creation, load fix-up and class descriptions; the tag container and its script methods.
#include "qel/data/ContainerEntity.h"

#include <lua.hpp>

#include <new>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr uint16_t kClassVersionZero = 0;
constexpr size_t kContainerEntityAlignment = 16;

// One loaded element made whole again; numbers need nothing.
void ResolveLoadedElement(uint32_t& /*number*/, impl::EntityLoadContext& /*context*/) {}
void ResolveLoadedElement(String& text, impl::EntityLoadContext& context) { text.ResolveLoaded(context); }
void ResolveLoadedElement(EntityHandle& handle, impl::EntityLoadContext& context) { handle.ResolveLoaded(context); }
void ResolveLoadedElement(EntityPtr& pointer, impl::EntityLoadContext& context) {
    // The element's word holds the saved address; the loaded form turns it into a counted reference.
    ::new (static_cast<void*>(&pointer)) EntityPtr(context);
}

template <class T>
void ResolveLoadedContainer(DynamicArray<T>& array, impl::EntityLoadContext& context) {
    for (uint32_t i = 0; i < array.count; ++i) ResolveLoadedElement(array.data[i], context);
}

template <class T>
void ResolveLoadedContainer(List<T>& list, impl::EntityLoadContext& context) {
    for (int32_t i = list.first; i != -1; i = list.entries[i].next) {
        ResolveLoadedElement(list.entries[i].Value(), context);
    }
}

template <class T>
void ResolveLoadedContainer(StringMap<T>& map, impl::EntityLoadContext& context) {
    for (int32_t i = map.first; i != -1; i = map.entries[i].next) {
        map.entries[i].key.ResolveLoaded(context);
        ResolveLoadedElement(map.values[i], context);
    }
}

constexpr uint8_t kTagValue = 0;
constexpr int kFirstTagArgument = 2;

bool IsTag(lua_State* state, int index) {
    const int type = lua_type(state, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// The tags of a call: the elements 1, 2, ... of a table at argument 2, or else the arguments from 2 on, each
// list ending at the first value that is neither a string nor a number. Separate arguments are taken off the
// stack as they are read.
StringMap<uint8_t> ReadTags(lua_State* state) {
    StringMap<uint8_t> tags;
    if (lua_istable(state, kFirstTagArgument)) {
        for (int i = 1;; ++i) {
            lua_rawgeti(state, kFirstTagArgument, i);
            if (!IsTag(state, -1)) {
                lua_pop(state, 1);
                break;
            }
            tags.Insert(LuaToString(state, -1), kTagValue);
            lua_pop(state, 1);
        }
        return tags;
    }
    while (lua_gettop(state) >= kFirstTagArgument && IsTag(state, kFirstTagArgument)) {
        tags.Insert(LuaToString(state, kFirstTagArgument), kTagValue);
        lua_remove(state, kFirstTagArgument);
    }
    return tags;
}

// Whether every (all) or any (!all) tag of wanted is in held; nil is pushed for an empty wanted set.
int PushContains(lua_State* state, const StringMap<uint8_t>& held, const StringMap<uint8_t>& wanted, bool all) {
    if (wanted.count == 0) {
        lua_pushnil(state);
        return 1;
    }
    bool answer = all;
    for (int32_t i = wanted.first; i != -1; i = wanted.entries[i].next) {
        const bool present = held.Find(wanted.entries[i].key) != -1;
        if (present != all) {
            answer = present;
            break;
        }
    }
    lua_pushboolean(state, answer ? 1 : 0);
    return 1;
}

}  // namespace

void ResolveLoadedList(List<String>& list, impl::EntityLoadContext& context) { ResolveLoadedContainer(list, context); }

void ResolveLoadedList(List<EntityPtr>& list, impl::EntityLoadContext& context) {
    ResolveLoadedContainer(list, context);
}

void RegisterContainerEntities() {
#define QEL_REGISTER_CONTAINER_ENTITY(Name, Base) Name::RegisterEntity();
    QEL_CONTAINER_ENTITY_CLASSES(QEL_REGISTER_CONTAINER_ENTITY)
#undef QEL_REGISTER_CONTAINER_ENTITY
    TagContainerEntity::RegisterEntity();
}

// Per class: its member, the script name and access of its property (none for lists), the element type, the
// container kind and the class of referenced entities.
#define QEL_CONTAINER_ENTITY_DETAILS(X)                                                                          \
    X(StringStringMapEntity, stringMap, "stringMap", "rw", kTypeString, kContainerStringMap, nullptr)           \
    X(EntityPtrStringMapEntity, stringMap, "stringMap", "rw", kTypeEntityPtr, kContainerStringMap,              \
      &Entity::GetStaticEntityInfo)                                                                              \
    X(UInt32ListEntity, list, nullptr, "", kTypeUInt32, kContainerList, nullptr)                                 \
    X(StringListEntity, list, nullptr, "", kTypeString, kContainerList, nullptr)                                 \
    X(EntityPtrListEntity, list, nullptr, "", kTypeEntityPtr, kContainerList, &Entity::GetStaticEntityInfo)      \
    X(EntityHandleListEntity, list, nullptr, "", kTypeEntityHandle, kContainerList, nullptr)                     \
    X(UInt32ArrayEntity, array, "array", "rw", kTypeUInt32, kContainerDynamicArray, nullptr)                    \
    X(StringArrayEntity, array, "array", "rw", kTypeString, kContainerDynamicArray, nullptr)                    \
    X(EntityPtrArrayEntity, array, "array", "rw", kTypeEntityPtr, kContainerDynamicArray,                        \
      &Entity::GetStaticEntityInfo)                                                                              \
    X(EntityHandleArrayEntity, array, "array", "rw", kTypeEntityHandle, kContainerDynamicArray, nullptr)

#define QEL_DEFINE_CONTAINER_ENTITY(Name, member, scriptName, access, TypeId, Kind, ClassFn)                     \
    Name::Name(impl::EntityLoadContext& context) : ContainerBase(context) {                                         \
        ResolveLoadedContainer(member, context);                                                                  \
    }                                                                                                             \
    EntityPtrT<Name> Name::Create(uint32_t capacity) {                                                            \
        return EntityPtrT<Name>(new (kContainerEntityAlignment, kAllocationTagCore) Name(capacity));              \
    }                                                                                                             \
    const EntityInfo& Name::GetEntityInfo() const { return *GetStaticEntityInfo(); }                              \
    EntityInfo* Name::GetStaticEntityInfo() {                                                                     \
        static constexpr PropertyDescription kProperties[] = {                                                    \
            {#member, scriptName, access, nullptr, QEL_MEMBER_OFFSET(Name, member), 1,                            \
             PackPropertyWord(0, TypeId, Kind), ClassFn, nullptr},                                                \
        };                                                                                                        \
        static constexpr ClassDescription kDescription = {#Name, &Name::GetStaticEntityInfo,                      \
                                                          &Entity::GetStaticEntityInfo, kProperties, 1, nullptr, 0}; \
        constexpr bool scriptVisible = (Kind) != kContainerList;                                                  \
        static impl::StaticEntityInfo info(String(#Name), Entity::GetStaticEntityInfo(),                          \
                                           static_cast<uint32_t>(sizeof(Name)), kClassVersionZero, false, false,  \
                                           new EntityLoadCreateFuncT<Name>(),                                     \
                                           scriptVisible ? &Name::BindLua : nullptr, nullptr,                     \
                                           scriptVisible ? &Name::BindLuaAllStates : nullptr, kAllocationTagCore); \
        static const bool described = (info.Get()->SetDescription(&kDescription), true);                          \
        (void)described;                                                                                          \
        return info.Get();                                                                                        \
    }                                                                                                             \
    void Name::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }                   \
    void Name::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }                  \
    void Name::BindLuaAllStates() { LuaBindInAllStates(&Name::BindLua); }
QEL_CONTAINER_ENTITY_DETAILS(QEL_DEFINE_CONTAINER_ENTITY)
#undef QEL_DEFINE_CONTAINER_ENTITY
#undef QEL_CONTAINER_ENTITY_DETAILS

// ---------------------------------------------------------------------------------------------------------------
// TagContainerEntity
// ---------------------------------------------------------------------------------------------------------------
EntityPtrT<TagContainerEntity> TagContainerEntity::Create() {
    return EntityPtrT<TagContainerEntity>(new (kContainerEntityAlignment, kAllocationTagCore) TagContainerEntity());
}

const EntityInfo& TagContainerEntity::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* TagContainerEntity::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"tags", "tags", "rw", nullptr, QEL_MEMBER_OFFSET(TagContainerEntity, tags), 1,
         PackPropertyWord(0, kTypeUInt8, kContainerStringMap), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"TagContainerEntity", &TagContainerEntity::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties, 1, nullptr, 0};
    static impl::StaticEntityInfo info(String("TagContainerEntity"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(TagContainerEntity)), kClassVersionZero, false,
                                       false, new EntityLoadCreateFuncT<TagContainerEntity>(),
                                       &TagContainerEntity::BindLua, nullptr, &TagContainerEntity::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void TagContainerEntity::RegisterEntity() {
    EntityInfo::RegisterFromDescription(GetStaticEntityInfo());
    // A tag set: editors show the keys only.
    if (PropertyInfo* property = GetStaticEntityInfo()->FindProperty(String("tags"))) {
        property->flags |= PropertyInfo::kFlagMarker3;
    }
}

void TagContainerEntity::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("__call", &TagContainerEntity::LuaCall)
        .AddMethod("AddTag", &TagContainerEntity::LuaAddTag)
        .AddMethod("AddTags", &TagContainerEntity::LuaAddTags)
        .AddMethod("RemoveTag", &TagContainerEntity::LuaRemoveTag)
        .AddMethod("RemoveTags", &TagContainerEntity::LuaRemoveTags)
        .AddMethod("RemoveAllTags", &TagContainerEntity::LuaRemoveAllTags)
        .AddMethod("FindTag", &TagContainerEntity::LuaFindTag)
        .AddMethod("FindTags", &TagContainerEntity::LuaFindTags)
        .AddMethod("DoesContainAll", &TagContainerEntity::LuaFindTags)
        .AddMethod("DoesContainPartial", &TagContainerEntity::LuaDoesContainPartial)
        .AddMethod("Dump", &TagContainerEntity::LuaDump);
}

void TagContainerEntity::BindLuaAllStates() { LuaBindInAllStates(&TagContainerEntity::BindLua); }

int TagContainerEntity::LuaCall(Lua& context) {
    lua_State* state = context.GetState();
    const EntityPtrT<TagContainerEntity> made = Create();
    made->tags = ReadTags(state);
    LuaPushEntity(state, made.Get());
    return 1;
}

int TagContainerEntity::LuaAddTag(Lua& context) {
    lua_State* state = context.GetState();
    if (!IsTag(state, -1)) return 0;
    tags.Insert(LuaToString(state, -1), kTagValue);
    lua_pop(state, 1);
    return 0;
}

int TagContainerEntity::LuaAddTags(Lua& context) {
    const StringMap<uint8_t> added = ReadTags(context.GetState());
    for (int32_t i = added.first; i != -1; i = added.entries[i].next) tags.Insert(added.entries[i].key, kTagValue);
    return 0;
}

int TagContainerEntity::LuaRemoveTag(Lua& context) {
    lua_State* state = context.GetState();
    if (!IsTag(state, -1)) return 0;
    tags.Erase(LuaToString(state, -1));
    lua_pop(state, 1);
    return 0;
}

int TagContainerEntity::LuaRemoveTags(Lua& context) {
    const StringMap<uint8_t> removed = ReadTags(context.GetState());
    for (int32_t i = removed.first; i != -1; i = removed.entries[i].next) tags.Erase(removed.entries[i].key);
    return 0;
}

int TagContainerEntity::LuaRemoveAllTags(Lua& /*context*/) {
    tags = StringMap<uint8_t>();
    return 0;
}

int TagContainerEntity::LuaFindTag(Lua& context) {
    lua_State* state = context.GetState();
    if (!IsTag(state, -1)) {
        lua_pushnil(state);
    } else {
        lua_pushboolean(state, tags.Find(LuaToString(state, -1)) != -1 ? 1 : 0);
    }
    return 1;
}

int TagContainerEntity::LuaFindTags(Lua& context) {
    return PushContains(context.GetState(), tags, ReadTags(context.GetState()), true);
}

int TagContainerEntity::LuaDoesContainPartial(Lua& context) {
    return PushContains(context.GetState(), tags, ReadTags(context.GetState()), false);
}

int TagContainerEntity::LuaDump(Lua& /*context*/) { return 0; }

}  // namespace qel
