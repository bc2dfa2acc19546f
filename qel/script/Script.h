// The argument access native functions read their arguments through, and the form of the native function
// tables handed to LuaRegisterLibraryInAllVMs (LuaVMPool.h).
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "qel/script/LuaVMPool.h"
#include "qel/string/StringId.h"
#include "qel/value/String.h"

namespace qel {

// One entry of a native function table; a list ends with an entry whose name is null.
using LuaFunctionEntry = luaL_Reg;

// Argument access for a native function; valid during the call that received state.
class LuaArgumentAccess {
public:
    explicit LuaArgumentAccess(lua_State* state) : state_(state) {}

    // The number of arguments.
    int32_t GetCount() const;
    // Argument index (1-based) as an engine string: a string, or a number in Lua's text form; the empty
    // string for anything else or an index beyond the count.
    String GetString(int32_t index) const;
    // Whether argument index is an engine string equal to the static string of id.
    bool Equals(int32_t index, StringId id) const;
    // A number, or a string that converts to one.
    bool IsNumber(int32_t index) const;
    // A string, or a number.
    bool IsString(int32_t index) const;
    // The argument as a number; 0 when it does not convert.
    double GetNumber(int32_t index) const;
    // The argument rounded to the nearest integer (a tie to the even one), clamped to the 32-bit range; 0 when
    // it does not convert (NaN included).
    int32_t GetInteger(int32_t index) const;
    // The argument's text (a number is converted in place, as Lua does); null when it is neither.
    const char* GetText(int32_t index) const;

private:
    lua_State* state_;
};

}  // namespace qel
