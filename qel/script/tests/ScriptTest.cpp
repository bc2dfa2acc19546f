// Library registration in every pooled state, and the argument access of native functions.
#include "qel/script/Script.h"
#include "qel/script/tests/LuaVMTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace qel {
namespace {

// Runs chunk in state; the error text when it failed, empty when it ran.
std::string RunChunk(lua_State* state, const char* chunk) {
    if (luaL_dostring(state, chunk) == 0) return {};
    std::string message = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return message;
}

int Echo(lua_State* state) {
    lua_pushinteger(state, lua_gettop(state));
    return 1;
}

int Throws(lua_State*) { throw std::runtime_error("native failure"); }

class ScriptStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(first_, nullptr); }
    void TearDown() override { test::EndLuaVM(); }
    lua_State* first_ = test::StartLuaVM();
};

TEST_F(ScriptStateTest, ALibraryReachesThePooledStateButNotAStateMadeLater) {
    const LuaFunctionEntry list[] = {{"Echo", &Echo}, {nullptr, nullptr}};
    LuaRegisterLibraryInAllVMs("Early", list);
    EXPECT_EQ(RunChunk(first_, "assert(Early.Echo(1, 2, 3) == 3)"), "");
    EXPECT_EQ(lua_gettop(first_), 0);

    // A pool set up again has a new state, which the earlier registration never saw.
    test::EndLuaVM();
    first_ = test::StartLuaVM();
    ASSERT_NE(first_, nullptr);
    EXPECT_EQ(RunChunk(first_, "assert(rawget(_G, 'Early') == nil)"), "");
    LuaRegisterLibraryInAllVMs("Late", list);
    EXPECT_EQ(RunChunk(first_, "assert(Late.Echo('x') == 1)"), "");
}

TEST_F(ScriptStateTest, NativeExceptionBecomesALuaErrorTheScriptCanCatch) {
    const LuaFunctionEntry list[] = {{"Fail", &Throws}, {nullptr, nullptr}};
    LuaRegisterLibraryInAllVMs("Failing", list);
    EXPECT_EQ(RunChunk(first_,
                  "local ok, message = pcall(Failing.Fail)\n"
                  "assert(not ok and string.find(message, 'native failure', 1, true))"),
              "");
    // The state stays usable afterwards.
    EXPECT_EQ(RunChunk(first_, "assert(1 + 1 == 2)"), "");
}

TEST(ScriptState, RegistrationWithoutAPoolReachesNothingAndFailsNothing) {
    const LuaFunctionEntry list[] = {{"Echo", &Echo}, {nullptr, nullptr}};
    LuaRegisterLibraryInAllVMs("Nowhere", list);
    LuaRegisterLibraryInAllVMs(nullptr, list);
    LuaRegisterLibraryInAllVMs("Nowhere", nullptr);
    EXPECT_EQ(LuaVMPool::GetCount(), 0u);
}

// ---- argument access ----

struct Observed {
    int32_t count;
    bool isNumber;
    bool isString;
    double number;
    int32_t integer;
    std::string text;  // "<null>" when GetText gave null
    std::string string;
};
Observed g_observed;

int Observe(lua_State* state) {
    LuaArgumentAccess access(state);
    g_observed.count = access.GetCount();
    g_observed.isNumber = access.IsNumber(1);
    g_observed.isString = access.IsString(1);
    g_observed.number = access.GetNumber(1);
    g_observed.integer = access.GetInteger(1);
    g_observed.string = access.GetString(1).GetText();
    const char* text = access.GetText(1);
    g_observed.text = text != nullptr ? text : "<null>";
    return 0;
}

struct ArgumentCase {
    const char* argument;  // Lua expression
    bool isNumber;
    bool isString;
    double number;
    int32_t integer;
    const char* string;
};

TEST_F(ScriptStateTest, ArgumentsConvertAsNativeFunctionsExpect) {
    const LuaFunctionEntry list[] = {{"Observe", &Observe}, {nullptr, nullptr}};
    LuaRegisterLibraryInAllVMs("Args", list);
    const ArgumentCase cases[] = {
        {"2.5", true, true, 2.5, 2, "2.5"},  // ties go to the even neighbour
        {"-2.5", true, true, -2.5, -2, "-2.5"},
        {"3.5", true, true, 3.5, 4, "3.5"},
        {"1.49", true, true, 1.49, 1, "1.49"},
        {"1e20", true, true, 1e20, 2147483647, "1e+20"},
        {"'30'", true, true, 30.0, 30, "30"},
        {"'pad'", false, true, 0.0, 0, "pad"},
        {"true", false, false, 0.0, 0, ""},
        {"{}", false, false, 0.0, 0, ""},
        {"1e12", true, true, 1e12, 2147483647, "1000000000000"},
        {"-1e12", true, true, -1e12, -2147483647 - 1, "-1000000000000"},
        {"0/0", true, true, std::nan(""), 0, nullptr},
    };
    for (const ArgumentCase& row : cases) {
        SCOPED_TRACE(row.argument);
        ASSERT_EQ(RunChunk(first_, (std::string("Args.Observe(") + row.argument + ", 'second')").c_str()), "");
        EXPECT_EQ(g_observed.count, 2);
        EXPECT_EQ(g_observed.isNumber, row.isNumber);
        EXPECT_EQ(g_observed.isString, row.isString);
        if (std::isnan(row.number)) {
            EXPECT_TRUE(std::isnan(g_observed.number));
        } else {
            EXPECT_DOUBLE_EQ(g_observed.number, row.number);
        }
        EXPECT_EQ(g_observed.integer, row.integer);
        if (row.string != nullptr) {
            EXPECT_EQ(g_observed.string, row.string);
        }
        EXPECT_EQ(g_observed.text == "<null>", !row.isString);
    }
}

int CompareFirst(lua_State* state) {
    LuaArgumentAccess access(state);
    lua_pushboolean(state, access.Equals(1, MakeStringId("pad")) ? 1 : 0);
    lua_pushboolean(state, access.GetString(access.GetCount() + 1).IsEmpty() ? 1 : 0);
    return 2;
}

TEST_F(ScriptStateTest, StringArgumentsCompareByStaticStringId) {
    const LuaFunctionEntry list[] = {{"Is", &CompareFirst}, {nullptr, nullptr}};
    LuaRegisterLibraryInAllVMs("Kind", list);
    EXPECT_EQ(RunChunk(first_,
                  "local a, b = Kind.Is('pad'); assert(a and b)\n"
                  "assert(not Kind.Is('Pad'))\n"
                  "assert(not Kind.Is(nil))\n"
                  "assert(not Kind.Is())"),
              "");
}

}  // namespace
}  // namespace qel
