// The stage-block position setter and its script functions.
#include "qel/app/BlockPositionSetter.h"

#include <cmath>

#include <lua.hpp>

#include "qel/kernel/SpinLock.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"

namespace qel {
namespace {

constexpr int32_t kSetterPriority = 1;

struct SetterSlot {
    SpinLock lock;
    SharedPtr<StageBlockCurrentPositionSetter> setter;  // guarded by lock
};

SetterSlot& GetSlot() {
    static SetterSlot slot;
    return slot;
}

// A script number as an int32: non-numbers and NaN give 0; out-of-range values are clamped, since converting
// them would be undefined.
int32_t ToInt32(lua_State* state, int index) {
    if (!lua_isnumber(state, index)) return 0;
    const lua_Number value = lua_tonumber(state, index);
    if (std::isnan(value)) return 0;
    if (value <= static_cast<lua_Number>(INT32_MIN)) return INT32_MIN;
    if (value >= static_cast<lua_Number>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

int LuaSetEnable(Lua& context) {
    if (const auto setter = GetStageBlockPositionSetter()) {
        setter->enabled.store(lua_toboolean(context.GetState(), 1) != 0);
    }
    return 0;
}

int LuaGetEnable(Lua& context) {
    const auto setter = GetStageBlockPositionSetter();
    lua_pushboolean(context.GetState(), setter && setter->enabled.load() ? 1 : 0);
    return 1;
}

int LuaSetPosition(Lua& context) {
    lua_State* state = context.GetState();
    if (const auto setter = GetStageBlockPositionSetter()) {
        setter->x.store(ToInt32(state, 1));
        setter->y.store(ToInt32(state, 2));
    }
    return 0;
}

}  // namespace

SharedPtr<StageBlockCurrentPositionSetter> GetStageBlockPositionSetter() {
    SetterSlot& slot = GetSlot();
    ScopedSpinLock<SpinLock> guard(slot.lock);
    return slot.setter;
}

void CreateStageBlockPositionSetter() {
    SharedPtr<StageBlockCurrentPositionSetter> fresh(new StageBlockCurrentPositionSetter(kSetterPriority));
    SetterSlot& slot = GetSlot();
    ScopedSpinLock<SpinLock> guard(slot.lock);
    if (!slot.setter) slot.setter = fresh;
}

void ReleaseStageBlockPositionSetter() {
    SharedPtr<StageBlockCurrentPositionSetter> previous;
    {
        SetterSlot& slot = GetSlot();
        ScopedSpinLock<SpinLock> guard(slot.lock);
        previous = slot.setter;
        slot.setter = SharedPtr<StageBlockCurrentPositionSetter>();
    }
}

const EntityInfo& StageBlockCurrentPositionSetterClass::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* StageBlockCurrentPositionSetterClass::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(String("StageBlockCurrentPositionSetter"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(StageBlockCurrentPositionSetterClass)), 0, false,
                                       false, nullptr, &StageBlockCurrentPositionSetterClass::BindLua, nullptr,
                                       &StageBlockCurrentPositionSetterClass::BindLuaAllStates, kAllocationTagCore);
    return info.Get();
}

void StageBlockCurrentPositionSetterClass::RegisterEntity() {
    if (Succeeded(EntityInfo::RegisterClass(String("StageBlockCurrentPositionSetter"), GetStaticEntityInfo()))) {
        BindLuaAllStates();
    }
}

void StageBlockCurrentPositionSetterClass::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("SetEnable", &LuaSetEnable)
        .AddFunction("GetEnable", &LuaGetEnable)
        .AddFunction("SetPosition", &LuaSetPosition);
}

void StageBlockCurrentPositionSetterClass::BindLuaAllStates() {
    LuaBindInAllStates(&StageBlockCurrentPositionSetterClass::BindLua);
}

}  // namespace qel
