// The "Block" script handle and its script functions.
#include "qel/data/BlockDebugEntity.h"

#include <cmath>
#include <iterator>
#include <new>

#include "qel/app/DataSet.h"
#include "qel/data/Block.h"
#include "qel/entity/ClassDescription.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/value/Convert.h"

namespace qel {
namespace {

constexpr size_t kHandleAlignment = 16;
constexpr const char* kStateNames[] = {"STATE_EMPTY", "STATE_LOADING", "STATE_INACTIVE", "STATE_ACTIVE",
                                       "STATE_UNLOADING"};

// The text of a string or number argument; null for anything else.
const char* TextArgument(lua_State* state, int index) {
    return lua_isstring(state, index) ? lua_tostring(state, index) : nullptr;
}

}  // namespace

const EntityInfo& BlockDebugEntity::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BlockDebugEntity::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"Block", &BlockDebugEntity::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("Block"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(BlockDebugEntity)), 0, false, false, nullptr,
                                       &BlockDebugEntity::BindLua, nullptr, &BlockDebugEntity::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void BlockDebugEntity::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr BlockDebugEntity::Create(Block* block) {
    return EntityPtr(new (kHandleAlignment, kAllocationTagCore) BlockDebugEntity(block));
}

const char* BlockDebugEntity::GetStateName(uint32_t state) {
    return state < std::size(kStateNames) ? kStateNames[state] : "STATE_UNKNOWN";
}

void BlockDebugEntity::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddFunction("GetBlockWithBlockGroupNameAndIndex", &BlockDebugEntity::LuaGetBlockWithBlockGroupNameAndIndex)
        .AddMethod("GetState", &BlockDebugEntity::LuaGetState)
        .AddMethod("GetDataSetForPath", &BlockDebugEntity::LuaGetDataSetForPath)
        .AddMethod("GetDataBodySetForPath", &BlockDebugEntity::LuaGetDataBodySetForPath)
        .AddMethod("Dump", &BlockDebugEntity::LuaDump)
        .AddMethod("DumpUtilizedMemory", &BlockDebugEntity::LuaDumpUtilizedMemory);
}

void BlockDebugEntity::BindLuaAllStates() { LuaBindInAllStates(&BlockDebugEntity::BindLua); }

int BlockDebugEntity::LuaGetBlockWithBlockGroupNameAndIndex(Lua& context) {
    lua_State* state = context.GetState();
    const char* name = TextArgument(state, -2);
    if (name == nullptr || !lua_isnumber(state, -1)) {
        LuaPushNullEntity(state);
        return 1;
    }
    // Truncated toward zero and taken unsigned, so -1 is far past any group's blocks.
    const uint32_t index = TruncateTo<uint32_t>(lua_tonumber(state, -1));
    BlockGroup* group = BlockGroup::FindBlockGroup(String(name));
    Block* block = group != nullptr ? group->GetBlock(index) : nullptr;
    if (block == nullptr) {
        LuaPushNullEntity(state);
        return 1;
    }
    const EntityPtr handle = Create(block);
    LuaPushEntity(state, handle.Get());
    return 1;
}

int BlockDebugEntity::LuaGetState(Lua& context) {
    if (block == nullptr) return 0;
    lua_pushstring(context.GetState(), GetStateName(block->GetState()));
    return 1;
}

int BlockDebugEntity::LuaGetDataSetForPath(Lua& context) {
    lua_State* state = context.GetState();
    const char* path = TextArgument(state, 2);
    if (path == nullptr || block == nullptr) return 0;
    DataSetFile2* file = block->GetDataSetFile(Path(path));
    if (file == nullptr || !file->GetDataSet()) return 0;
    LuaPushEntity(state, file->GetDataSet().Get());
    return 1;
}

int BlockDebugEntity::LuaGetDataBodySetForPath(Lua& context) {
    lua_State* state = context.GetState();
    const char* path = TextArgument(state, 2);
    if (path == nullptr || block == nullptr) return 0;
    DataBodySet* set = block->GetDataBodySet(Path(path));
    if (set == nullptr) return 0;
    LuaPushEntity(state, set);
    return 1;
}

int BlockDebugEntity::LuaDump(Lua& /*context*/) { return 0; }

int BlockDebugEntity::LuaDumpUtilizedMemory(Lua& /*context*/) {
    if (block != nullptr) (void)block->GetUsedMemory();
    return 0;
}

}  // namespace qel
