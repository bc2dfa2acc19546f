// qel::AssetConfiguration: the instance's life, the class's description and its script functions.
#include "qel/data/AssetConfiguration.h"

#include <lua.hpp>

#include <exception>

#include "qel/app/GlobalEntityPtr.h"
#include "qel/kernel/SpinLock.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"

namespace qel {
namespace {

constexpr uint16_t kAssetConfigurationVersion = 0;
constexpr int kConnectAddressArguments = 4;
constexpr int kExtensionInfo = 1;
constexpr const char* kExtensionInfoLists[] = {"categories", "extensions"};

// Reads the texts of the list on top of the stack (when it is a table) from index 1 up to the first element that
// is neither a string nor a number; the list stays on the stack.
void ReadTextList(lua_State* state) {
    if (!lua_istable(state, -1)) return;
    for (int i = 1;; ++i) {
        lua_rawgeti(state, -1, i);
        const int type = lua_type(state, -1);
        const bool text = type == LUA_TSTRING || type == LUA_TNUMBER;
        if (text) (void)LuaToString(state, -1);
        lua_pop(state, 1);
        if (!text) return;
    }
}

struct InstanceState {
    SpinLock lock{1};
    EntityPtr instance;     // guarded by lock; listed with the global entity pointers while set
    bool shutDown = false;  // guarded by lock
};

InstanceState& GetState() {
    static InstanceState state;
    return state;
}

}  // namespace

const EntityInfo& AssetConfiguration::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* AssetConfiguration::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(AssetConfiguration)), "QelCore",
                                       kAllocationTagCore);
    return info.Get();
}

void AssetConfiguration::RegisterEntity() {
    EntityInfo* info = GetStaticEntityInfo();
    info->SetVersion(kAssetConfigurationVersion);
    info->SetSuperClass(Entity::GetStaticEntityInfo());
    info->luaBinder = &AssetConfiguration::BindLua;
    info->bindAllLuaStates = &AssetConfiguration::BindLuaAllStates;
    if (Succeeded(EntityInfo::RegisterClass(String("AssetConfiguration"), info))) BindLuaAllStates();
}

EntityPtr AssetConfiguration::Create() {
    try {
        return EntityPtr(new (alignof(AssetConfiguration), Entity::GetClassInfo().allocationTag) AssetConfiguration());
    } catch (const std::exception&) {
        return EntityPtr();  // the block heap could not serve it: the next call tries again
    }
}

bool AssetConfiguration::EnsureInstance() {
    InstanceState& state = GetState();
    ScopedSpinLock<SpinLock> guard(state.lock);
    if (state.instance) return true;
    if (state.shutDown) return false;
    const EntityPtr made = Create();
    if (made) GlobalEntityPtr::Set(state.instance, made.Get());
    return static_cast<bool>(state.instance);
}

void AssetConfiguration::Shutdown() {
    InstanceState& state = GetState();
    EntityPtr held;
    {
        ScopedSpinLock<SpinLock> guard(state.lock);
        state.shutDown = true;
        held = state.instance;
        GlobalEntityPtr::Set(state.instance, nullptr);
    }
    // The instance ends here, outside the lock, unless another reference remains.
}

EntityPtr AssetConfiguration::GetInstance() {
    InstanceState& state = GetState();
    ScopedSpinLock<SpinLock> guard(state.lock);
    return state.instance;
}

bool AssetConfiguration::IsShutDown() {
    InstanceState& state = GetState();
    ScopedSpinLock<SpinLock> guard(state.lock);
    return state.shutDown;
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void AssetConfiguration::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("SetDefaultCategory", &AssetConfiguration::LuaSetDefaultCategory)
        .AddFunction("SetConnectAddress", &AssetConfiguration::LuaSetConnectAddress)
        .AddFunction("SetAutoUpdateMode", &AssetConfiguration::LuaSetAutoUpdateMode)
        .AddFunction("AddProjectName", &AssetConfiguration::LuaAddProjectName)
        .AddFunction("ClearProjectName", &AssetConfiguration::LuaClearProjectName)
        .AddFunction("RegisterExtensionInfo", &AssetConfiguration::LuaRegisterExtensionInfo);
}

void AssetConfiguration::BindLuaAllStates() { LuaBindInAllStates(&AssetConfiguration::BindLua); }

// The settings are not kept: each function only makes sure the instance exists and reads what it is given.
int AssetConfiguration::LuaSetDefaultCategory(Lua& context) {
    if (!EnsureInstance()) return 0;
    lua_State* state = context.GetState();
    (void)lua_tolstring(state, 1, nullptr);
    (void)lua_tolstring(state, 2, nullptr);
    return 0;
}

int AssetConfiguration::LuaSetConnectAddress(Lua& context) {
    if (!EnsureInstance()) return 0;
    for (int index = 1; index <= kConnectAddressArguments; ++index) (void)lua_tointeger(context.GetState(), index);
    return 0;
}

int AssetConfiguration::LuaSetAutoUpdateMode(Lua& context) {
    if (!EnsureInstance()) return 0;
    (void)lua_toboolean(context.GetState(), 1);
    return 0;
}

int AssetConfiguration::LuaAddProjectName(Lua& context) {
    if (!EnsureInstance()) return 0;
    (void)LuaToString(context.GetState(), 1);
    return 0;
}

int AssetConfiguration::LuaClearProjectName(Lua& /*context*/) {
    EnsureInstance();
    return 0;
}

int AssetConfiguration::LuaRegisterExtensionInfo(Lua& context) {
    if (!EnsureInstance()) return 0;
    lua_State* state = context.GetState();
    // A missing argument must read as nil for the normal (raising) index below.
    lua_settop(state, kExtensionInfo);
    for (const char* list : kExtensionInfoLists) {
        lua_getfield(state, kExtensionInfo, list);
        ReadTextList(state);
        lua_pop(state, 1);
    }
    return 0;
}

}  // namespace qel
