// The "qelmath" library and its float operations.
#include "qel/script/LuaMath.h"

#include <cmath>

#include "qel/random/Random.h"
#include "qel/script/Lua.h"

namespace qel {
namespace math {

float CeilF(float x) { return static_cast<float>(std::ceil(static_cast<double>(x))); }

float Saturate(float x) {
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return x;
}

float NormalizeRadian(float x) {
    const auto shifted = static_cast<float>(static_cast<double>(x) + static_cast<double>(kMathPi));
    if (shifted >= 0.0f) {
        return static_cast<float>(std::fmod(static_cast<double>(shifted), static_cast<double>(kMathTwoPi))) - kMathPi;
    }
    return kMathPi - static_cast<float>(std::fmod(-static_cast<double>(shifted), static_cast<double>(kMathTwoPi)));
}

}  // namespace math

namespace {

float CheckFloat(lua_State* state, int arg) { return static_cast<float>(luaL_checknumber(state, arg)); }

int PushFloat(lua_State* state, float value) {
    lua_pushnumber(state, static_cast<lua_Number>(value));
    return 1;
}

// A function of one float computed by a double routine.
template <double (*Routine)(double)>
int Unary(lua_State* state) {
    return PushFloat(state, static_cast<float>(Routine(static_cast<double>(CheckFloat(state, 1)))));
}

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Abs(double x) { return std::fabs(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }

int Atan2(lua_State* state) {
    const float x = CheckFloat(state, 2);  // read first, as the engine always has
    const float y = CheckFloat(state, 1);
    return PushFloat(state, static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))));
}

int Pow(lua_State* state) {
    const float base = CheckFloat(state, 1);
    const float exponent = CheckFloat(state, 2);
    return PushFloat(state, static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent))));
}

int Rsqrt(lua_State* state) {
    const float root = std::sqrt(CheckFloat(state, 1));
    // Zero, negative and NaN inputs all fail the test.
    return PushFloat(state, root > 0.0f ? 1.0f / root : kMathRsqrtFallback);
}

int Mod(lua_State* state) {
    const float x = CheckFloat(state, 1);
    const float y = CheckFloat(state, 2);
    return PushFloat(state, static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(y))));
}

int SaturateFunction(lua_State* state) { return PushFloat(state, math::Saturate(CheckFloat(state, 1))); }

int Clamp(lua_State* state) {
    const float x = CheckFloat(state, 1);
    const float low = CheckFloat(state, 2);
    const float high = CheckFloat(state, 3);
    if (low > x) return PushFloat(state, low);  // low wins when both bounds apply
    if (high < x) return PushFloat(state, high);
    return PushFloat(state, x);
}

// Min keeps m while b - m >= 0, Max while m - b >= 0: equal values keep the earlier one, and a NaN replaces m
// (the comparison fails) until the next argument replaces it again.
template <bool kMinimum>
int Extreme(lua_State* state) {
    float m = CheckFloat(state, 1);
    const int count = lua_gettop(state);
    for (int i = 2; i <= count; ++i) {
        const float b = CheckFloat(state, i);
        const float difference = kMinimum ? b - m : m - b;
        if (!(difference >= 0.0f)) m = b;
    }
    return PushFloat(state, m);
}

int FRnd(lua_State* state) { return PushFloat(state, GlobalRandomFloat()); }

int DegreeToRadian(lua_State* state) {
    lua_pushnumber(state, luaL_checknumber(state, 1) * static_cast<double>(kMathDegreeToRadian));
    return 1;
}

int RadianToDegree(lua_State* state) {
    lua_pushnumber(state, luaL_checknumber(state, 1) * kMathRadianToDegree);
    return 1;
}

int NormalizeRadianFunction(lua_State* state) { return PushFloat(state, math::NormalizeRadian(CheckFloat(state, 1))); }

constexpr luaL_Reg kFunctions[] = {
    {"Sin", &Unary<&Sin>},
    {"Cos", &Unary<&Cos>},
    {"Tan", &Unary<&Tan>},
    {"Asin", &Unary<&Asin>},
    {"Acos", &Unary<&Acos>},
    {"Atan", &Unary<&Atan>},
    {"Atan2", &Atan2},
    {"Absf", &Unary<&Abs>},
    {"Exp", &Unary<&Exp>},
    {"Log", &Unary<&Log>},
    {"Pow", &Pow},
    {"Sqrt", &Unary<&Sqrt>},
    {"Rsqrt", &Rsqrt},
    {"Floor", &Unary<&Floor>},
    {"Ceil", &Unary<&Ceil>},
    {"Mod", &Mod},
    {"Saturate", &SaturateFunction},
    {"Clamp", &Clamp},
    {"Min", &Extreme<true>},
    {"Max", &Extreme<false>},
    {"FRnd", &FRnd},
    {"DegreeToRadian", &DegreeToRadian},
    {"RadianToDegree", &RadianToDegree},
    {"NormalizeRadian", &NormalizeRadianFunction},
    {nullptr, nullptr},
};

}  // namespace

int LuaOpenMathLibrary(lua_State* state) {
    LuaRegisterLibrary(state, kLuaMathLibraryName, kFunctions);
    lua_pushnumber(state, static_cast<lua_Number>(kMathPi));
    lua_setfield(state, -2, "PI");
    return 1;
}

}  // namespace qel
