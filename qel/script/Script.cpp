// Argument access for native functions.
#include "qel/script/Script.h"

#include "qel/script/Lua.h"
#include "qel/script/LuaInteger.h"

namespace qel {

int32_t LuaArgumentAccess::GetCount() const { return lua_gettop(state_); }

String LuaArgumentAccess::GetString(int32_t index) const {
    if (index < 1 || index > GetCount()) return String();
    return LuaToString(state_, index);
}

bool LuaArgumentAccess::Equals(int32_t index, StringId id) const { return GetString(index).GetId() == id; }

bool LuaArgumentAccess::IsNumber(int32_t index) const {
    return index >= 1 && index <= GetCount() && lua_isnumber(state_, index) != 0;
}

bool LuaArgumentAccess::IsString(int32_t index) const {
    return index >= 1 && index <= GetCount() && lua_isstring(state_, index) != 0;
}

double LuaArgumentAccess::GetNumber(int32_t index) const {
    if (!IsNumber(index)) return 0.0;
    return static_cast<double>(lua_tonumber(state_, index));
}

int32_t LuaArgumentAccess::GetInteger(int32_t index) const { return RoundToInteger<int32_t>(GetNumber(index)); }

const char* LuaArgumentAccess::GetText(int32_t index) const {
    if (!IsString(index)) return nullptr;
    return lua_tostring(state_, index);
}

}  // namespace qel
