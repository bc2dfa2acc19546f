// The "PathMapper" script class: each class function hands its string arguments to the mapper's function of
// the same name.
#include "qel/data/PathMapperClass.h"

#include "qel/entity/ClassDescription.h"
#include "qel/fio/PathMapper.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"

namespace qel {
namespace {

constexpr int kMaxArguments = 2;

// Calls the mapper function at index with arguments 1 and 2 of the call, read as strings.
int CallMapperFunction(Lua& context, size_t index) {
    lua_State* state = context.GetState();
    String arguments[kMaxArguments];
    for (int i = 0; i < kMaxArguments; ++i) {
        if (lua_isstring(state, i + 1)) arguments[i] = String(lua_tostring(state, i + 1));
    }
    fio::GetPathMapperScriptFunctions()[index].call(kMaxArguments, arguments);
    return 0;
}

int LuaAdd(Lua& context) { return CallMapperFunction(context, 0); }
int LuaReplace(Lua& context) { return CallMapperFunction(context, 1); }
int LuaDump(Lua& context) { return CallMapperFunction(context, 2); }

}  // namespace

const EntityInfo& PathMapper::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* PathMapper::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {fio::kPathMapperClassName, &PathMapper::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String(fio::kPathMapperClassName), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(PathMapper)), 0, false, false, nullptr,
                                       &PathMapper::BindLua, nullptr, &PathMapper::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void PathMapper::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void PathMapper::BindLua(Lua& context) {
    const fio::PathMapperScriptFunction* functions = fio::GetPathMapperScriptFunctions();
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddFunction(functions[0].name, &LuaAdd)
        .AddFunction(functions[1].name, &LuaReplace)
        .AddFunction(functions[2].name, &LuaDump);
}

void PathMapper::BindLuaAllStates() { LuaBindInAllStates(&PathMapper::BindLua); }

}  // namespace qel
