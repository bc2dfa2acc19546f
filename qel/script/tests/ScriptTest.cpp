// Script states, table registration and the argument access of native functions.
#include "qel/script/Script.h"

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
    void TearDown() override {
        DestroyScriptState(first_);
        DestroyScriptState(second_);
    }
    lua_State* first_ = CreateScriptState();
    lua_State* second_ = nullptr;
};

TEST_F(ScriptStateTest, TableReachesOnlyTheStatesThatExistAtRegistration) {
    ASSERT_NE(first_, nullptr);
    const LuaFunctionEntry list[] = {{"Echo", &Echo}, {nullptr, nullptr}};
    RegisterLuaFunctions("Early", list);
    second_ = CreateScriptState();
    ASSERT_NE(second_, nullptr);

    EXPECT_EQ(RunChunk(first_, "assert(Early.Echo(1, 2, 3) == 3)"), "");
    EXPECT_NE(RunChunk(second_, "return Early.Echo()"), "");  // Early is nil there

    RegisterLuaFunctions("Late", list);
    EXPECT_EQ(RunChunk(first_, "assert(Late.Echo() == 0)"), "");
    EXPECT_EQ(RunChunk(second_, "assert(Late.Echo('x') == 1)"), "");
}

TEST_F(ScriptStateTest, RegisteringAgainExtendsTheTableAndKeepsItsFields) {
    const LuaFunctionEntry echo[] = {{"Echo", &Echo}, {nullptr, nullptr}};
    const LuaFunctionEntry more[] = {{"Again", &Echo}, {nullptr, nullptr}};
    ASSERT_EQ(RunChunk(first_, "Shared = { kept = 7 }"), "");
    RegisterLuaFunctions("Shared", echo);
    RegisterLuaFunctions("Shared", more);
    EXPECT_EQ(RunChunk(first_, "assert(Shared.kept == 7 and Shared.Echo(1) == 1 and Shared.Again(1, 2) == 2)"), "");
}

TEST_F(ScriptStateTest, NativeExceptionBecomesALuaErrorTheScriptCanCatch) {
    const LuaFunctionEntry list[] = {{"Fail", &Throws}, {nullptr, nullptr}};
    RegisterLuaFunctions("Failing", list);
    EXPECT_EQ(RunChunk(first_,
                  "local ok, message = pcall(Failing.Fail)\n"
                  "assert(not ok and string.find(message, 'native failure', 1, true))"),
              "");
    // The state stays usable afterwards.
    EXPECT_EQ(RunChunk(first_, "assert(1 + 1 == 2)"), "");
}

TEST_F(ScriptStateTest, DestroyedStatesLeaveTheSet) {
    const uint32_t before = GetScriptStateCount();
    lua_State* extra = CreateScriptState();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(GetScriptStateCount(), before + 1);
    DestroyScriptState(extra);
    EXPECT_EQ(GetScriptStateCount(), before);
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
    RegisterLuaFunctions("Args", list);
    const ArgumentCase cases[] = {
        {"2.5", true, true, 2.5, 3, "2.5"},
        {"-2.5", true, true, -2.5, -3, "-2.5"},
        {"1.49", true, true, 1.49, 1, "1.49"},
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
    RegisterLuaFunctions("Kind", list);
    EXPECT_EQ(RunChunk(first_,
                  "local a, b = Kind.Is('pad'); assert(a and b)\n"
                  "assert(not Kind.Is('Pad'))\n"
                  "assert(not Kind.Is(nil))\n"
                  "assert(not Kind.Is())"),
              "");
}

}  // namespace
}  // namespace qel
