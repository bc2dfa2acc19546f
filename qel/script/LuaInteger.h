// Numbers from scripts made integers the way the engine expects: rounded to the nearest integer with ties to
// even and clamped to the target's range (lua_tointeger only truncates here).
#pragma once

#include <lua.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace qel {

// value rounded to the nearest integer, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2),
// clamped to T's range; NaN gives 0. Does not depend on the floating-point rounding mode. Any thread.
template <std::integral T>
T RoundToInteger(double value) {
    if (std::isnan(value)) return 0;
    // The limits as doubles: the lowest is exact, the highest + 1 is a power of two, also exact.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double aboveHighest = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    double rounded = std::floor(value);
    const double fraction = value - rounded;  // exact for doubles, in [0, 1)
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
    if (rounded <= lowest) return std::numeric_limits<T>::lowest();
    if (rounded >= aboveHighest) return std::numeric_limits<T>::max();
    return static_cast<T>(rounded);
}

// The number at index made an integer by RoundToInteger; 0 when the value is not a number or a string that
// converts to one. The thread running the state.
inline lua_Integer LuaToInteger(lua_State* state, int index) {
    return RoundToInteger<lua_Integer>(static_cast<double>(lua_tonumber(state, index)));
}
// The same for argument arg, raising Lua's argument error ("number expected, got <type>") when it is not one.
inline lua_Integer LuaCheckInteger(lua_State* state, int arg) {
    return RoundToInteger<lua_Integer>(static_cast<double>(luaL_checknumber(state, arg)));
}
// LuaToInteger clamped to 32 bits.
inline int32_t LuaToInt32(lua_State* state, int index) {
    return RoundToInteger<int32_t>(static_cast<double>(lua_tonumber(state, index)));
}

}  // namespace qel
