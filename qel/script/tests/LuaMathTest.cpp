// "qelmath": single-precision results, the argument order and checks, the wrap of angles, the clamps and the
// float operations beside the library.
#include "qel/script/LuaMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qel/script/Lua.h"
#include "qel/script/tests/LuaTestSupport.h"

namespace qel::test {
namespace {

class LuaMathTest : public ::testing::Test {
protected:
    // The number expression evaluates to; NaN (and a test failure) when it raised or gave no number.
    double Number(const std::string& expression) {
        const std::string chunk = "return " + expression;
        if (luaL_dostring(state_, chunk.c_str()) != 0 || lua_type(state_, -1) != LUA_TNUMBER) {
            ADD_FAILURE() << expression << ": " << (lua_tostring(state_, -1) ? lua_tostring(state_, -1) : "no number");
            lua_settop(state_, 0);
            return std::numeric_limits<double>::quiet_NaN();
        }
        const double value = lua_tonumber(state_, -1);
        lua_settop(state_, 0);
        return value;
    }

    Lua holder_;
    lua_State* state_ = holder_.GetState();
};

// What the library computes for f(x): the double routine on the float nearest x, narrowed to float.
double OnFloat(double (*routine)(double), double x) {
    return static_cast<double>(static_cast<float>(routine(static_cast<double>(static_cast<float>(x)))));
}

TEST_F(LuaMathTest, FunctionsComputeInDoubleOnTheNarrowedArgumentAndNarrowTheResult) {
    struct Row {
        const char* expression;
        double expected;
    };
    const double sinOfFloat = OnFloat([](double x) { return std::sin(x); }, 1e10);
    const Row rows[] = {
        {"qelmath.Sin(1e10)", sinOfFloat},  // the float nearest 1e10, not 1e10 itself
        {"qelmath.Cos(0.1)", OnFloat([](double x) { return std::cos(x); }, 0.1)},
        {"qelmath.Tan(0.7)", OnFloat([](double x) { return std::tan(x); }, 0.7)},
        {"qelmath.Asin(0.3)", OnFloat([](double x) { return std::asin(x); }, 0.3)},
        {"qelmath.Acos(0.3)", OnFloat([](double x) { return std::acos(x); }, 0.3)},
        {"qelmath.Atan(2)", OnFloat([](double x) { return std::atan(x); }, 2.0)},
        {"qelmath.Absf(-2.5)", 2.5},
        {"qelmath.Exp(1)", OnFloat([](double x) { return std::exp(x); }, 1.0)},
        {"qelmath.Log(10)", OnFloat([](double x) { return std::log(x); }, 10.0)},
        {"qelmath.Sqrt(2)", OnFloat([](double x) { return std::sqrt(x); }, 2.0)},
        {"qelmath.Floor(-1.5)", -2.0},
        {"qelmath.Ceil(-1.5)", -1.0},
        {"qelmath.Pow(2, 10)", 1024.0},
        {"qelmath.Atan2(1, 0)", static_cast<double>(static_cast<float>(std::atan2(1.0, 0.0)))},  // y first
        {"qelmath.Atan2(0, -1)", static_cast<double>(static_cast<float>(std::atan2(0.0, -1.0)))},
        {"qelmath.Mod(-7, 3)", -1.0},
        {"qelmath.Mod(7.5, 2)", 1.5},
        {"qelmath.Rsqrt(4)", 0.5},
        {"qelmath.Rsqrt(0)", static_cast<double>(1e30f)},
        {"qelmath.Rsqrt(-1)", static_cast<double>(1e30f)},
        {"qelmath.Rsqrt(0/0)", static_cast<double>(1e30f)},
        {"qelmath.Saturate(-0.5)", 0.0},
        {"qelmath.Saturate(1.5)", 1.0},
        {"qelmath.Saturate(0.25)", 0.25},
        {"qelmath.Clamp(5, 0, 1)", 1.0},
        {"qelmath.Clamp(-1, 0, 1)", 0.0},
        {"qelmath.Clamp(0.5, 1, 0)", 1.0},  // low wins when low > x
        {"qelmath.Clamp(2, 1, 0)", 0.0},  // low does not apply, high does
        {"qelmath.Min(3, 1, 2)", 1.0},
        {"qelmath.Max(3)", 3.0},
        {"qelmath.Max(1, 5, 2)", 5.0},
        {"qelmath.Min(0/0, 2)", 2.0},  // the number after a NaN replaces it
        {"qelmath.DegreeToRadian(180)", 3.1415926292538643},
        {"qelmath.RadianToDegree(qelmath.PI)", 180.0},
        {"qelmath.PI", 3.1415927410125732},
        {"qelmath.NormalizeRadian(qelmath.PI)", -3.1415927410125732},
        {"qelmath.NormalizeRadian(-qelmath.PI)", -3.1415927410125732},
    };
    for (const Row& row : rows) EXPECT_EQ(Number(row.expression), row.expected) << row.expression;

    // The wrap of -4 lands in [-pi, pi) as 2pi - 4 (about 2.2832), and of 4 as 4 - 2pi.
    EXPECT_NEAR(Number("qelmath.NormalizeRadian(-4)"), 2.0 * M_PI - 4.0, 1e-6);
    EXPECT_NEAR(Number("qelmath.NormalizeRadian(4)"), 4.0 - 2.0 * M_PI, 1e-6);
    EXPECT_NE(Number("qelmath.PI"), Number("math.pi"));
    const double random = Number("qelmath.FRnd()");
    EXPECT_GE(random, 0.0);
    EXPECT_LT(random, 1.0);
}

TEST_F(LuaMathTest, MissingOrNonNumericArgumentsAreArgumentErrors) {
    const struct {
        const char* chunk;
        const char* message;
    } rows[] = {
        {"qelmath.Min()", "bad argument #1 to 'Min' (number expected, got no value)"},
        {"qelmath.Sin('x')", "bad argument #1 to 'Sin' (number expected, got string)"},
        {"qelmath.Clamp(1, 2)", "bad argument #3 to 'Clamp' (number expected, got no value)"},
        // The x argument of Atan2 is read first, so it is the one reported when both are missing.
        {"qelmath.Atan2()", "bad argument #2 to 'Atan2' (number expected, got no value)"},
        {"qelmath.Max(1, {})", "bad argument #2 to 'Max' (number expected, got table)"},
    };
    for (const auto& row : rows) EXPECT_EQ(RunChunk(state_, row.chunk), row.message) << row.chunk;
    EXPECT_EQ(lua_gettop(state_), 0);
}

TEST(MathFloat, EngineOperationsMatchTheScriptFunctions) {
    EXPECT_EQ(math::CeilF(1.25f), 2.0f);
    EXPECT_EQ(math::CeilF(-1.75f), -1.0f);
    const struct {
        float in;
        float saturated;
    } saturations[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {7.0f, 1.0f}};
    for (const auto& row : saturations) EXPECT_EQ(math::Saturate(row.in), row.saturated) << row.in;
    EXPECT_TRUE(std::isnan(math::Saturate(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(math::NormalizeRadian(kMathPi), -kMathPi);
    EXPECT_EQ(math::NormalizeRadian(0.0f), 0.0f);
    EXPECT_NEAR(math::NormalizeRadian(7.0f * kMathPi), -kMathPi, 1e-5);
    EXPECT_NEAR(math::NormalizeRadian(-0.5f), -0.5f, 1e-6);
    for (float x = -20.0f; x < 20.0f; x += 0.37f) {
        const float wrapped = math::NormalizeRadian(x);
        EXPECT_GE(wrapped, -kMathPi) << x;
        EXPECT_LT(wrapped, kMathPi) << x;
    }
}

}  // namespace
}  // namespace qel::test
