// Container entities: creation, load fix-up and class descriptions.
#include "qel/data/ContainerEntity.h"

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr uint16_t kClassVersionZero = 0;
constexpr size_t kContainerEntityAlignment = 16;

}  // namespace

EntityHandleArrayEntity::EntityHandleArrayEntity(impl::EntityLoadContext& context)
    : ArrayEntity<EntityHandle>(context) {
    for (uint32_t i = 0; i < array.count; ++i) array.data[i].ResolveLoaded(context);
}

EntityPtrT<EntityHandleArrayEntity> EntityHandleArrayEntity::Create(uint32_t capacity) {
    return EntityPtrT<EntityHandleArrayEntity>(new (kContainerEntityAlignment, kAllocationTagCore)
                                                   EntityHandleArrayEntity(capacity));
}

const EntityInfo& EntityHandleArrayEntity::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* EntityHandleArrayEntity::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"array", "array", "rw", nullptr, QEL_MEMBER_OFFSET(EntityHandleArrayEntity, array), 1,
         PackPropertyWord(0, kTypeEntityHandle, kContainerDynamicArray), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"EntityHandleArrayEntity",
                                                      &EntityHandleArrayEntity::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties, 1, nullptr, 0};
    static impl::StaticEntityInfo info(String("EntityHandleArrayEntity"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(EntityHandleArrayEntity)), kClassVersionZero,
                                       false, false, new EntityLoadCreateFuncT<EntityHandleArrayEntity>(),
                                       &EntityHandleArrayEntity::BindLua, nullptr,
                                       &EntityHandleArrayEntity::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void EntityHandleArrayEntity::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void EntityHandleArrayEntity::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void EntityHandleArrayEntity::BindLuaAllStates() { LuaBindInAllStates(&EntityHandleArrayEntity::BindLua); }

// ---------------------------------------------------------------------------------------------------------------
// StringStringMapEntity
// ---------------------------------------------------------------------------------------------------------------
StringStringMapEntity::StringStringMapEntity(impl::EntityLoadContext& context) : StringMapEntity<String>(context) {
    for (int32_t i = stringMap.first; i != -1; i = stringMap.entries[i].next) {
        stringMap.entries[i].key.ResolveLoaded(context);
        stringMap.values[i].ResolveLoaded(context);
    }
}

EntityPtrT<StringStringMapEntity> StringStringMapEntity::Create(uint32_t capacity) {
    return EntityPtrT<StringStringMapEntity>(new (kContainerEntityAlignment, kAllocationTagCore)
                                                 StringStringMapEntity(capacity));
}

const EntityInfo& StringStringMapEntity::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* StringStringMapEntity::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"stringMap", "stringMap", "rw", nullptr, QEL_MEMBER_OFFSET(StringStringMapEntity, stringMap), 1,
         PackPropertyWord(0, kTypeString, kContainerStringMap), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"StringStringMapEntity",
                                                      &StringStringMapEntity::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties, 1, nullptr, 0};
    static impl::StaticEntityInfo info(String("StringStringMapEntity"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(StringStringMapEntity)), kClassVersionZero,
                                       false, false, new EntityLoadCreateFuncT<StringStringMapEntity>(),
                                       &StringStringMapEntity::BindLua, nullptr,
                                       &StringStringMapEntity::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void StringStringMapEntity::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void StringStringMapEntity::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void StringStringMapEntity::BindLuaAllStates() { LuaBindInAllStates(&StringStringMapEntity::BindLua); }

}  // namespace qel
