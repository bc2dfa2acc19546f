// qel::Group: its class description, load fix-up and script method.
#include "qel/data/Group.h"

#include <lua.hpp>

#include <iterator>

#include "qel/data/EntityClassDictionary.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr size_t kGroupAlignment = 16;

}  // namespace

Group::Group(impl::EntityLoadContext& context) : Data(context), parentGroup(context), members(context) {
    for (uint32_t i = 0; i < members.count; ++i) members.data[i].ResolveLoaded(context);
}

const EntityInfo& Group::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* Group::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"parentGroup", "parentGroup", "rw", nullptr, QEL_MEMBER_OFFSET(Group, parentGroup), 1,
         PackPropertyWord(0, kTypeEntityLink, kContainerStaticArray), nullptr, nullptr},
        {"members", "members", "Rw", nullptr, QEL_MEMBER_OFFSET(Group, members), 1,
         PackPropertyWord(1, kTypeEntityLink, kContainerDynamicArray), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"Group", &Group::GetStaticEntityInfo, &Data::GetStaticEntityInfo,
                                                      kProperties, std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("Group"), Data::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Group)), kClassVersion, true, false,
                                       new EntityLoadCreateFuncT<Group>(), &Group::BindLua, &Group::CreateForScript,
                                       &Group::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Group::RegisterEntity() {
    EntityInfo* info = GetStaticEntityInfo();
    EntityInfo::RegisterFromDescription(info);
    SetClassCategory(*info, String("Group"));
}

EntityPtr Group::Create() { return EntityPtr(new (kGroupAlignment, kAllocationTagCore) Group()); }

EntityPtr Group::CreateForScript(Lua& /*context*/) { return Create(); }

void Group::GetMemberData(DynamicArray<EntityPtr>& found) const {
    found.Clear();
    for (const EntityLink& link : members) {
        EntityPtr member = link.GetEntity();
        if (member && member->GetEntityInfo().IsKindOf(Data::GetStaticEntityInfo())) found.PushBack(member);
    }
}

void Group::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo()).AddMethod("GetMembers", &Group::LuaGetMembers);
}

void Group::BindLuaAllStates() { LuaBindInAllStates(&Group::BindLua); }

int Group::LuaGetMembers(Lua& context) {
    lua_State* state = context.GetState();
    DynamicArray<EntityPtr> found;
    GetMemberData(found);
    lua_createtable(state, static_cast<int>(found.count), 0);
    for (uint32_t i = 0; i < found.count; ++i) {
        LuaPushEntity(state, found[i].Get());
        lua_rawseti(state, -2, static_cast<int>(i + 1));
    }
    return 1;
}

}  // namespace qel
