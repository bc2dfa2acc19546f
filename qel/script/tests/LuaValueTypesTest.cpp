// The value types in scripts: constructors and their errors, operators with their argument rules, what is a
// method and what a type function, rotations against their compositions, normalisation, matrices and wide
// vectors, and the engine-side push, test and read operations.
#include "qel/script/LuaValueTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qel/script/Lua.h"
#include "qel/script/tests/LuaTestSupport.h"

namespace qel::test {
namespace {

class LuaValueTypesTest : public ::testing::Test {
protected:
    std::string Text(const std::string& expression) { return EvaluateToText(state_, expression); }
    // The numbers expression returns (all its results).
    std::vector<double> Numbers(const std::string& expression) {
        const std::string chunk = "return " + expression;
        std::vector<double> numbers;
        if (luaL_dostring(state_, chunk.c_str()) != 0) {
            ADD_FAILURE() << expression << ": " << lua_tostring(state_, -1);
        } else {
            for (int i = 1; i <= lua_gettop(state_); ++i) numbers.push_back(lua_tonumber(state_, i));
        }
        lua_settop(state_, 0);
        return numbers;
    }

    Lua holder_;
    lua_State* state_ = holder_.GetState();
};

TEST_F(LuaValueTypesTest, ConstructorsFillWhatIsGivenAndPadTheRest) {
    const struct {
        const char* expression;
        const char* text;
    } rows[] = {
        {"Vector3()", "0.000000 0.000000 0.000000"},
        {"Vector3(1, 2)", "1.000000 2.000000 0.000000"},
        {"Vector3(1, 2, 3, 4)", "1.000000 2.000000 3.000000"},
        {"Vector3(2.5)", "2.500000 2.500000 2.500000"},
        {"Vector3({1, 2, 3})", "1.000000 2.000000 3.000000"},
        {"Vector3({x = 1, y = 2, z = 3})", "1.000000 2.000000 3.000000"},
        {"Vector3(Vector3(7, 8, 9))", "7.000000 8.000000 9.000000"},
        {"Color(1, 0, 0)", "1.000000 0.000000 0.000000 0.000000"},
        {"Color({r = 1, g = 2, b = 3, a = 4})", "1.000000 2.000000 3.000000 4.000000"},
        {"Color(Color(0.5, 0.25, 0, 1))", "0.500000 0.250000 0.000000 1.000000"},
        {"Vector4(Vector3(1, 2, 3), 4)", "1.000000 2.000000 3.000000 4.000000"},
        {"Vector4(Vector3(1, 2, 3), 'x')", "1.000000 2.000000 3.000000 0.000000"},
        {"Vector4(1, 2)", "1.000000 2.000000 0.000000 0.000000"},
        {"Quat()", "0.000000 0.000000 0.000000 1.000000"},
        {"Quat(1, 2)", "1.000000 2.000000 0.000000 1.000000"},
        {"Quat(1, 2, 3)", "1.000000 2.000000 3.000000 1.000000"},
        {"Quat(1, 2, 3, 4)", "1.000000 2.000000 3.000000 4.000000"},  // not normalised
        {"Quat(3)", "3.000000 3.000000 3.000000 3.000000"},
        {"Quat.Identity()", "0.000000 0.000000 0.000000 1.000000"},
        {"Matrix3()", "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n0.000000 0.000000 1.000000"},
        // Numbers fill columns; the text is printed row by row.
        {"Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)",
         "1.000000 4.000000 7.000000\n2.000000 5.000000 8.000000\n3.000000 6.000000 9.000000"},
        {"Matrix3({col0 = Vector3(1, 0, 0), col1 = Vector3(0, 2, 0), col2 = Vector3(0, 0, 3)})",
         "1.000000 0.000000 0.000000\n0.000000 2.000000 0.000000\n0.000000 0.000000 3.000000"},
        {"Matrix4(Quat(0, 0, 0, 2), Vector3(1, 2, 3)):GetCol3()", "1.000000 2.000000 3.000000 1.000000"},
        {"Matrix4(1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16):GetCol1()", "5.000000 6.000000 7.000000 8.000000"},
        {"WideVector3()", "0.000000 0.000000 0.000000 - 0 0"},
        {"WideVector3(250)", "50.000000 250.000000 50.000000 - 2 2"},
        {"WideVector3(-150, 1)", "-50.000000 1.000000 0.000000 - -1 0"},
        {"WideVector3(250, 1, -150)", "250.000000 1.000000 -150.000000 - 0 0"},
        {"WideVector3(1, 2, 3, 4, 5, 6)", "1.000000 2.000000 3.000000 - 4 6"},
        {"WideVector3(1, 2, 3, 4, 5)", "1.000000 2.000000 3.000000 - 4 0"},
        {"WideVector3(1, 2, 3, 4.6)", "1.000000 2.000000 3.000000 - 5 0"},  // block numbers are rounded
        {"WideVector3(WideVector3(250))", "50.000000 250.000000 50.000000 - 2 2"},
        {"WideVector3(250):GetVector3()", "250.000000 250.000000 250.000000"},
        {"WideVector3.Zero()", "0.000000 0.000000 0.000000 - 0 0"},
    };
    for (const auto& row : rows) EXPECT_EQ(Text(row.expression), row.text) << row.expression;
    EXPECT_EQ(lua_gettop(state_), 0);
}

TEST_F(LuaValueTypesTest, ConstructorsRefuseWhatTheyCannotUse) {
    const struct {
        const char* chunk;
        const char* message;
    } rows[] = {
        {"Vector3('a')", "cannot create Vector3"},
        {"Vector3(Vector4())", "cannot create Vector3"},
        {"Color(true)", "cannot create Color"},
        {"Vector4({})", "bad argument #2 to '?' (number expected, got nil)"},
        {"Quat(Vector3())", "cannot create Quat"},
        {"Vector3({x = 1, y = 2})", "bad argument #2 to '?' (number expected, got nil)"},
        {"Vector3(1, 'b')", "bad argument #2 to '?' (number expected, got string)"},
        {"Matrix3(1, 2, 3)", "Matrix3 creation arg error"},
        {"Matrix3({})", "Matrix3 creation arg error"},
        {"Matrix3({col0 = 1, col1 = Vector3(), col2 = Vector3()})",
         "bad argument #2 to '?' (qel.Vector3 expected, got number)"},
        {"Matrix4(Quat())", "Matrix4 creation arg error"},
        {"Matrix4(1, 2)", "Matrix4 creation arg error"},
        {"WideVector3('far')", "bad argument #1 to '?' (number expected, got string)"},
        {"File()", "attempt to call global 'File' (a table value)"},
    };
    for (const auto& row : rows) {
        const std::string message = RunChunk(state_, row.chunk);
        // Lua numbers the argument of a table's __call from the table itself: only the tail is pinned.
        const std::string expected = row.message;
        if (expected.rfind("bad argument", 0) == 0) {
            EXPECT_NE(message.find(expected.substr(expected.find('('))), std::string::npos) << row.chunk << ": " << message;
        } else {
            EXPECT_EQ(message, expected) << row.chunk;
        }
    }
    EXPECT_EQ(Text("next(File)"), "nil");
}

TEST_F(LuaValueTypesTest, OperatorsTakeTheirOperandsInTheStatedOrder) {
    const struct {
        const char* expression;
        const char* text;
    } rows[] = {
        {"Vector3(1, 2, 3) + Vector3(1, 1, 1)", "2.000000 3.000000 4.000000"},
        {"Vector3.Sub(Vector3(1, 2, 3), Vector3(1, 1, 1))", "0.000000 1.000000 2.000000"},
        {"2 * Vector3(1, 2, 3)", "2.000000 4.000000 6.000000"},
        {"Vector3(1, 2, 3) * 2", "2.000000 4.000000 6.000000"},
        {"-Vector3(1, -2, 3)", "-1.000000 2.000000 -3.000000"},
        {"Vector3(1, 0, 0):Cross(Vector3(0, 1, 0))", "0.000000 0.000000 1.000000"},
        {"Vector3(1, 2, 3):Dot(Vector3(4, 5, 6))", "32"},
        {"Vector3(3, 4, 0):GetLength()", "5"},
        {"Vector3(3, 4, 0):GetLengthSqr()", "25"},
        {"Vector4(1, 2, 3, 4):Dot(Vector4(1, 1, 1, 1))", "10"},
        {"Vector4(1, 2, 3, 4):GetXYZ()", "1.000000 2.000000 3.000000"},
        {"Color(1, 1, 1, 1) * 2", "2.000000 2.000000 2.000000 2.000000"},
        {"Color(1, 1, 1, 1) - Color(0.5, 0, 0, 1)", "0.500000 1.000000 1.000000 0.000000"},
        {"Quat(1, 2, 3, 4) * 2", "2.000000 4.000000 6.000000 8.000000"},
        {"2 * Quat(1, 2, 3, 4)", "2.000000 4.000000 6.000000 8.000000"},
        {"Quat(1, 2, 3, 4) / 2", "0.500000 1.000000 1.500000 2.000000"},
        // Hamilton products of the unit quaternions: i * j = k and j * i = -k.
        {"Quat(1, 0, 0, 0) * Quat(0, 1, 0, 0)", "0.000000 0.000000 1.000000 0.000000"},
        {"Quat(0, 1, 0, 0) * Quat(1, 0, 0, 0)", "0.000000 0.000000 -1.000000 0.000000"},
        {"Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9) * Vector3(1, 0, 0)", "1.000000 2.000000 3.000000"},
        {"Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9):GetCol0()", "1.000000 2.000000 3.000000"},
        {"Matrix4.Translation(Vector3(1, 2, 3)) * Vector4(1, 1, 1, 1)", "2.000000 3.000000 4.000000 1.000000"},
        {"(Matrix3() + Matrix3()):GetCol2()", "0.000000 0.000000 2.000000"},
        {"(Matrix4() - Matrix4()):GetCol3()", "0.000000 0.000000 0.000000 0.000000"},
    };
    for (const auto& row : rows) EXPECT_EQ(Text(row.expression), row.text) << row.expression;

    const struct {
        const char* chunk;
        const char* tail;
    } errors[] = {
        {"local x = 2 * Color()", "(qel.Color expected, got number)"},
        {"local x = Vector3() + 1", "(qel.Vector3 expected, got number)"},
        {"local x = 1 + Vector3()", "(qel.Vector3 expected, got number)"},
        {"local x = Vector3.Dot(Vector3(), Vector4())", "(qel.Vector3 expected, got userdata)"},
        {"local x = Matrix3() * 2", "(qel.Matrix3 expected, got number)"},
        {"local x = Quat() / Quat()", "(number expected, got userdata)"},
        {"local x = Vector3() * Vector3()", "(number expected, got userdata)"},
    };
    for (const auto& row : errors) {
        const std::string message = RunChunk(state_, row.chunk);
        EXPECT_NE(message.find(row.tail), std::string::npos) << row.chunk << ": " << message;
    }
}

TEST_F(LuaValueTypesTest, MethodsLiveInTheMetatableAndTypeFunctionsInTheTypeTable) {
    const struct {
        const char* expression;
        const char* text;
    } rows[] = {
        {"Vector3(1, 2, 3).x", "nil"},
        {"Vector3(1, 2, 3):GetX()", "1"},
        {"Vector3.GetX", "nil"},
        {"Quat.GetX(Quat(5, 0, 0, 1))", "5"},
        {"Color.GetR", "nil"},
        {"Color(0.5, 0, 0, 0):GetR()", "0.5"},
        {"type(Vector3.Cross)", "function"},
        {"type(Quat(0, 0, 0, 1).Rotate)", "function"},
        {"getmetatable(Vector3(1, 2, 3)) == debug.getregistry()['qel.Vector3']", "true"},
        {"getmetatable(Vector3) == Vector3", "true"},
        {"type(debug.getregistry()['qel.File'])", "table"},
    };
    for (const auto& row : rows) EXPECT_EQ(Text(row.expression), row.text) << row.expression;
    EXPECT_EQ(RunChunk(state_, "local x = Quat():GetX()"), "attempt to call method 'GetX' (a nil value)");
}

TEST_F(LuaValueTypesTest, RotationsFollowTheRightHandedColumnConventions) {
    // Matrix3.RotationZ(pi/2) turns x onto y.
    const std::vector<double> turned = Numbers("(Matrix3.RotationZ(math.pi / 2) * Vector3(1, 0, 0)):GetX(), "
                                               "(Matrix3.RotationZ(math.pi / 2) * Vector3(1, 0, 0)):GetY()");
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_NEAR(turned[0], 0.0, 1e-6);
    EXPECT_NEAR(turned[1], 1.0, 1e-6);
    const std::vector<double> aboutX = Numbers("Matrix3.RotationX(0.3):GetCol1():GetY(), "
                                               "Matrix3.RotationX(0.3):GetCol1():GetZ(), "
                                               "Matrix3.RotationY(0.3):GetCol0():GetZ()");
    ASSERT_EQ(aboutX.size(), 3u);
    EXPECT_NEAR(aboutX[0], std::cos(0.3), 1e-6);
    EXPECT_NEAR(aboutX[1], std::sin(0.3), 1e-6);
    EXPECT_NEAR(aboutX[2], -std::sin(0.3), 1e-6);

    // RotationZYX is the product Rz * Ry * Rx of the single rotations: compare every column.
    ASSERT_EQ(RunChunk(state_, "local a = Vector3(0.3, -0.7, 1.1)\n"
                               "local zyx = Matrix4.RotationZYX(a)\n"
                               "local product = Matrix4.RotationZ(a:GetZ()) * Matrix4.RotationY(a:GetY()) *"
                               "                Matrix4.RotationX(a:GetX())\n"
                               "for _, c in ipairs({'GetCol0', 'GetCol1', 'GetCol2', 'GetCol3'}) do\n"
                               "  local d = zyx[c](zyx) - product[c](product)\n"
                               "  assert(d:GetLength() < 1e-6, c)\n"
                               "end"),
              "");
    // A quaternion about an axis equals its axis form and turns points as its matrix and the matrix about the
    // same axis do.
    ASSERT_EQ(RunChunk(state_, "local q = Quat.Rotation(0.8, Vector3(0, 0, 1))\n"
                               "assert(math.abs(Quat.GetZ(q) - Quat.GetZ(Quat.RotationZ(0.8))) < 1e-7)\n"
                               "assert(math.abs(Quat.GetW(q) - math.cos(0.4)) < 1e-6)\n"
                               "local p = Vector3(1, 2, 3)\n"
                               "local byQuat = q:Rotate(p)\n"
                               "local byMatrix = Matrix4.Rotation(q) * Vector4(p, 1)\n"
                               "assert((byQuat - byMatrix:GetXYZ()):GetLength() < 1e-5)\n"
                               "local z = Matrix4.RotationZ(0.8) * Vector4(p, 1)\n"
                               "assert((byQuat - z:GetXYZ()):GetLength() < 1e-5)\n"
                               "-- the product of two turns about z is the turn by their sum\n"
                               "local sum = Quat.RotationZ(0.3) * Quat.RotationZ(0.5)\n"
                               "assert(math.abs(Quat.GetZ(sum) - math.sin(0.4)) < 1e-6)\n"
                               "assert(math.abs(Quat.GetW(sum) - math.cos(0.4)) < 1e-6)"),
              "");
    // The two-vector form takes from onto to.
    ASSERT_EQ(RunChunk(state_, "local from = Vector3(1, 2, 2):Normalize()\n"
                               "local to = Vector3(-2, 0, 1):Normalize()\n"
                               "local q = Quat.Rotation(from, to)\n"
                               "assert((q:Rotate(from) - to):GetLength() < 1e-5)\n"
                               "local d = Quat.GetX(q)^2 + Quat.GetY(q)^2 + Quat.GetZ(q)^2 + Quat.GetW(q)^2\n"
                               "assert(math.abs(d - 1) < 1e-5)"),
              "");
}

TEST_F(LuaValueTypesTest, NormalizeGivesUnitLengthWithinTheEstimateAndNonFiniteForZero) {
    const std::vector<double> lengths = Numbers("Vector3(3, 4, 12):Normalize():GetLength(), "
                                                "Vector4(1, 2, 3, 4):Normalize():GetLength(), "
                                                "Vector3.Normalize(Vector3(0.001, 0, 0)):GetX()");
    ASSERT_EQ(lengths.size(), 3u);
    // One Newton-Raphson step over the estimate: within a few float steps of 1.
    EXPECT_NEAR(lengths[0], 1.0, 1e-6);
    EXPECT_NEAR(lengths[1], 1.0, 1e-6);
    EXPECT_NEAR(lengths[2], 1.0, 1e-6);
    const std::vector<double> quat = Numbers("Quat.GetW(Quat(0, 0, 0, 4):Normalize()), "
                                             "Quat.GetX(Quat.Normalize(Quat(3, 0, 0, 4)))");
    ASSERT_EQ(quat.size(), 2u);
    EXPECT_NEAR(quat[0], 1.0, 1e-6);
    EXPECT_NEAR(quat[1], 0.6, 1e-6);
    const std::vector<double> zero = Numbers("Vector3(0, 0, 0):Normalize():GetX()");
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_FALSE(std::isfinite(zero[0]));
    // Matrix4.Rotation normalises its quaternion first: Quat(0, 0, 0, 2) is the identity rotation.
    EXPECT_EQ(Text("Matrix4.Rotation(Quat(0, 0, 0, 2)):GetCol0()"), "1.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(Text("Matrix4.RotTranslation(Quat(0, 0, 0, 3), Vector3(4, 5, 6)):GetCol3()"),
              "4.000000 5.000000 6.000000 1.000000");
}

TEST_F(LuaValueTypesTest, MatricesTranslateScaleAndInvert) {
    const struct {
        const char* expression;
        const char* text;
    } rows[] = {
        // Translate replaces the translation (and keeps w); nothing is added.
        {"Matrix4.Translation(Vector3(1, 1, 1)):Translate(Vector3(7, 8, 9)):GetTranslation()",
         "7.000000 8.000000 9.000000"},
        {"Matrix4.Translate(Matrix4(1,0,0,0, 0,1,0,0, 0,0,1,0, 5,5,5,2), Vector3(7, 8, 9)):GetCol3()",
         "7.000000 8.000000 9.000000 2.000000"},
        {"Matrix4.Scale(Vector3(2, 3, 4)) * Vector4(1, 1, 1, 1)", "2.000000 3.000000 4.000000 1.000000"},
        {"Matrix4.Inverse(Matrix4.Scale(Vector3(2, 4, 8))):GetCol2()", "0.000000 0.000000 0.125000 0.000000"},
        {"Matrix3.Inverse(Matrix3(2, 0, 0, 0, 4, 0, 0, 0, 8)):GetCol1()", "0.000000 0.250000 0.000000"},
    };
    for (const auto& row : rows) EXPECT_EQ(Text(row.expression), row.text) << row.expression;
    // A general matrix times its inverse is the identity.
    ASSERT_EQ(RunChunk(state_, "local m = Matrix4.RotationZYX(Vector3(0.4, 0.2, -1)) * Matrix4.Scale(Vector3(1, 2, 3))"
                               "          * Matrix4.Translation(Vector3(5, -6, 7))\n"
                               "local i = Matrix4.Inverse(m) * m\n"
                               "local e = Matrix4()\n"
                               "for _, c in ipairs({'GetCol0', 'GetCol1', 'GetCol2', 'GetCol3'}) do\n"
                               "  assert((i[c](i) - e[c](e)):GetLength() < 1e-5, c)\n"
                               "end\n"
                               "local n = Matrix3(2, 1, 0, 1, 3, 1, 0, 1, 4)\n"
                               "local j = Matrix3.Inverse(n) * n\n"
                               "assert((j:GetCol0() - Vector3(1, 0, 0)):GetLength() < 1e-6)\n"
                               "assert((j:GetCol2() - Vector3(0, 0, 1)):GetLength() < 1e-6)"),
              "");
    // A singular matrix inverts to non-finite numbers, without an error.
    const std::vector<double> singular = Numbers("Matrix3.Inverse(Matrix3(1, 2, 3, 2, 4, 6, 0, 0, 1)):GetCol0():GetX()");
    ASSERT_EQ(singular.size(), 1u);
    EXPECT_FALSE(std::isfinite(singular[0]));
}

TEST_F(LuaValueTypesTest, EngineOperationsTestPushAndReadByTheRegistryMetatable) {
    // Pushed values come back exactly, whatever the userdata block's alignment.
    const Vector3 v(1.5f, -2.25f, 1e-7f);
    const Matrix4 m(Vector4(1, 2, 3, 4), Vector4(5, 6, 7, 8), Vector4(9, 10, 11, 12), Vector4(13, 14, 15, 16));
    const Color c(0.1f, 0.2f, 0.3f, 0.4f);
    math::WideVector3 wide;
    wide.x = 12.5f;
    wide.blockX = -3;
    wide.blockZ = 7;
    for (int i = 0; i < 8; ++i) {
        LuaPush(state_, v);
        LuaPush(state_, m);
        LuaPush(state_, c);
        LuaPush(state_, wide);
        lua_pushboolean(state_, 1);  // shifts the next blocks
        EXPECT_TRUE(LuaIs<Vector3>(state_, -5));
        EXPECT_FALSE(LuaIs<Vector4>(state_, -5));
        EXPECT_EQ(LuaTo<Vector3>(state_, -5), v);
        EXPECT_EQ(LuaCheck<Matrix4>(state_, -4), m);
        EXPECT_EQ(LuaTo<Color>(state_, -3), c);
        EXPECT_EQ(LuaCheck<math::WideVector3>(state_, -2), wide);
    }
    EXPECT_EQ(lua_gettop(state_), 40);
    lua_settop(state_, 0);

    // Another kind of value reads as the type's default, or the given fallback.
    lua_pushnumber(state_, 3);
    lua_newtable(state_);
    LuaPush(state_, Vector4(1, 2, 3, 4));
    for (int index = 1; index <= 3; ++index) {
        EXPECT_EQ(LuaTo<Quat>(state_, index), Quat(0, 0, 0, 1)) << index;
        EXPECT_EQ(LuaTo<Matrix3>(state_, index), Matrix3()) << index;
        EXPECT_EQ(LuaTo<Vector3>(state_, index), Vector3()) << index;
        EXPECT_EQ(LuaOpt<Vector3>(state_, index, Vector3(9, 9, 9)), Vector3(9, 9, 9)) << index;
        EXPECT_FALSE(LuaIs<Color>(state_, index)) << index;
    }
    EXPECT_EQ(LuaOpt<Quat>(state_, 4, Quat(1, 1, 1, 1)), Quat(1, 1, 1, 1));  // past the top
    EXPECT_EQ(lua_gettop(state_), 3);
    lua_settop(state_, 0);

    // The checking read raises Lua's type error naming the metatable.
    lua_pushcfunction(state_, [](lua_State* state) {
        (void)LuaCheck<Vector3>(state, 1);
        return 0;
    });
    lua_pushnumber(state_, 1);
    ASSERT_NE(lua_pcall(state_, 1, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(state_, -1)).find("qel.Vector3 expected, got number"), std::string::npos);
    lua_settop(state_, 0);
}

TEST_F(LuaValueTypesTest, RegisteringAgainKeepsTheTypesWorking) {
    // The core module's start runs the registrations again over the states the holders built.
    LuaOpenValueTypeLibraries(state_);
    LuaOpenValueTypeLibraries(state_);
    EXPECT_EQ(lua_gettop(state_), 0);
    EXPECT_EQ(Text("Vector3(1, 2, 3) + Vector3(1, 1, 1)"), "2.000000 3.000000 4.000000");
    EXPECT_EQ(Text("Color(1, 2, 3, 4)"), "1.000000 2.000000 3.000000 4.000000");
}

}  // namespace
}  // namespace qel::test
