// "qelmath": the engine's single-precision scalar math library for scripts (trigonometry, rounding, clamping,
// angle conversion, a random number), and the three float operations other engine code calls directly.
//
// Unless a function says otherwise, every argument is read with luaL_checknumber and narrowed to float, the
// double-precision routine runs on that float, and the result is narrowed to float before it is pushed.
#pragma once

#include <lua.hpp>

namespace qel {

// The library's name and its constants (single-precision values widened to double where a script sees them).
inline constexpr const char* kLuaMathLibraryName = "qelmath";
inline constexpr float kMathPi = 3.14159265358979323846f;
inline constexpr float kMathTwoPi = 6.28318530717958647692f;
inline constexpr float kMathDegreeToRadian = 0.01745329238474369f;
inline constexpr double kMathRadianToDegree = 180.0 / static_cast<double>(kMathPi);
inline constexpr float kMathRsqrtFallback = 1e30f;

// The opener: registers the functions as the global library "qelmath", sets its PI and returns the table.
// Called through LuaProtectedCallNoResult with the library's name as its argument; raises a Lua error when
// memory runs out.
int LuaOpenMathLibrary(lua_State* state);

namespace math {

// x rounded up.
float CeilF(float x);
// 0 below 0, 1 above 1, else x (NaN stays NaN).
float Saturate(float x);
// x wrapped into [-pi, pi) with the float pi: pi itself gives -pi.
float NormalizeRadian(float x);

}  // namespace math

}  // namespace qel
