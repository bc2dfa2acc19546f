// The extensions beside the stock library: strings with ids, the file hooks and the engine's hooks, the file
// loader, the io, base and package functions put onto the hooks, the bounded collection steps, and the rounding
// of numbers to integers.
#include "qel/script/LuaExtensions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "platform/file/tests/ScratchFolder.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaInteger.h"

namespace qel {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string RunChunk(lua_State* state, const std::string& chunk) {
    if (luaL_dostring(state, chunk.c_str()) == 0) return {};
    std::string message = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return message;
}

// A Lua string literal of text (long brackets; test texts hold no "]==]").
std::string Quoted(const std::string& text) { return "[==[" + text + "]==]"; }

// ---- strings with ids ----

class LuaStringIdTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(state_, nullptr); }
    Lua holder_;
    lua_State* state_ = holder_.GetState();
};

TEST_F(LuaStringIdTest, ToStringIdConvertsANumberInPlaceAndLeavesTheIdToTheCaller) {
    lua_pushinteger(state_, 12);
    LuaStringKey key{nullptr, 99, 99};
    StringId* slot = nullptr;
    ASSERT_EQ(lua_tostringid(state_, 1, &key, &slot), &key);
    EXPECT_EQ(std::string(key.text, key.length), "12");
    EXPECT_EQ(key.id, 0u);
    EXPECT_EQ(lua_type(state_, 1), LUA_TSTRING);
    ASSERT_NE(slot, nullptr);
    *slot = 7;  // writable, and not kept
    LuaStringKey again;
    EXPECT_EQ(lua_tostringid(state_, 1, &again, nullptr)->id, 0u);

    lua_newtable(state_);
    LuaStringKey untouched{"before", 6, 5};
    StringId* untouchedSlot = nullptr;
    EXPECT_EQ(lua_tostringid(state_, 2, &untouched, &untouchedSlot), nullptr);
    EXPECT_STREQ(untouched.text, "before");
    EXPECT_EQ(untouched.id, 5u);
    EXPECT_EQ(untouchedSlot, nullptr);

    lua_pushnumber(state_, 2.5);
    EXPECT_EQ(lua_tostringid(state_, 3, nullptr, nullptr), nullptr);  // converted all the same
    EXPECT_EQ(lua_type(state_, 3), LUA_TSTRING);
}

TEST_F(LuaStringIdTest, PushingAKeyUsesItsLengthAndANullKeyPushesNil) {
    const LuaStringKey key{"ab\0cd-not-this", 5, 1};
    lua_pushstringid(state_, &key);
    size_t length = 0;
    const char* text = lua_tolstring(state_, -1, &length);
    EXPECT_EQ(std::string(text, length), std::string("ab\0cd", 5));
    lua_pushstringid(state_, nullptr);
    EXPECT_TRUE(lua_isnil(state_, -1));
    const LuaStringKey empty{nullptr, 3, 0};  // no text: the empty string
    lua_pushstringid(state_, &empty);
    EXPECT_EQ(lua_objlen(state_, -1), 0u);
}

TEST_F(LuaStringIdTest, FieldAccessByKeyGoesThroughMetamethodsAndRelativeIndices) {
    ASSERT_EQ(RunChunk(state_, "rawset(_G, 'log', {})\n"
                               "rawset(_G, 'proxy', setmetatable({}, {\n"
                               "  __index = function(t, k) return 'read ' .. k end,\n"
                               "  __newindex = function(t, k, v) log[#log + 1] = k .. '=' .. v end}))"),
              "");
    lua_getglobal(state_, "proxy");
    const LuaStringKey key{"name", 4, 0};
    lua_getfieldid(state_, -1, &key);  // a relative index, moved by the pushed key inside
    EXPECT_STREQ(lua_tostring(state_, -1), "read name");
    lua_pop(state_, 1);
    lua_pushstring(state_, "v");
    lua_setfieldid(state_, -2, &key);
    EXPECT_EQ(lua_gettop(state_), 1);  // the value was popped
    lua_pop(state_, 1);
    EXPECT_EQ(RunChunk(state_, "assert(log[1] == 'name=v' and rawget(proxy, 'name') == nil)"), "");

    const LuaStringKey global{"proxy", 5, 0};
    lua_getfieldid(state_, LUA_GLOBALSINDEX, &global);
    EXPECT_TRUE(lua_istable(state_, -1));
    lua_pop(state_, 1);
}

int CheckKey(lua_State* state) {
    LuaStringKey key;
    luaL_checkstringid(state, 1, &key, nullptr);
    lua_pushlstring(state, key.text, key.length);
    return 1;
}

TEST_F(LuaStringIdTest, CheckStringIdRaisesTheStandardArgumentError) {
    lua_pushcfunction(state_, &CheckKey);
    lua_setfield(state_, LUA_REGISTRYINDEX, "CheckKey");
    EXPECT_EQ(RunChunk(state_, "local check = debug.getregistry().CheckKey\n"
                               "assert(check('k') == 'k' and check(3) == '3')\n"
                               "local ok, m = pcall(check, {})\n"
                               "assert(not ok and m:find('bad argument #1', 1, true) and "
                               "m:find('string expected, got table', 1, true), m)"),
              "");
}

TEST_F(LuaStringIdTest, NewMetatableByKeyMakesOneTableAndFindsItAgain) {
    const LuaStringKey key{"Meta.Key", 8, 0};
    EXPECT_EQ(luaL_newmetatableid(state_, &key), 1);
    const void* made = lua_topointer(state_, -1);
    EXPECT_EQ(luaL_newmetatableid(state_, &key), 0);
    EXPECT_EQ(lua_topointer(state_, -1), made);
    luaL_getmetatable(state_, "Meta.Key");  // the stock lookup finds it under the same text
    EXPECT_EQ(lua_topointer(state_, -1), made);
    EXPECT_EQ(lua_gettop(state_), 3);
}

// ---- file hooks ----

// The engine's hooks, counted.
struct HookCounts {
    int opens = 0;
    int reopens = 0;
    int closes = 0;
    int reads = 0;
};
HookCounts g_counts;

std::FILE* CountingOpen(const char* path, const char* mode) {
    ++g_counts.opens;
    return LuaFileCallbacks::Open(path, mode);
}
std::FILE* CountingReopen(const char* path, const char* mode, std::FILE* file) {
    ++g_counts.reopens;
    return LuaFileCallbacks::Reopen(path, mode, file);
}
int CountingClose(std::FILE* file) {
    ++g_counts.closes;
    return LuaFileCallbacks::Close(file);
}
size_t CountingRead(void* buffer, size_t size, size_t count, std::FILE* file) {
    ++g_counts.reads;
    return LuaFileCallbacks::Read(buffer, size, count, file);
}
constexpr LuaFileHookTable kCountingHooks{&CountingOpen, &CountingReopen, &CountingClose, &CountingRead,
                                          &LuaFileCallbacks::Write};

class LuaFileHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(LuaFileHooks(&kCountingHooks), 0);
        g_counts = {};
    }
    void TearDown() override { ASSERT_EQ(LuaFileHooks(&LuaFileCallbacks::GetTable()), 0); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = scratch_.Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A precompiled chunk of a function returning 7, as the library dumps it.
    std::string Precompiled() {
        EXPECT_EQ(luaL_dostring(state_, "return string.dump(function() return 7 end)"), 0);
        size_t length = 0;
        const char* bytes = lua_tolstring(state_, -1, &length);
        std::string dumped(bytes, length);
        lua_pop(state_, 1);
        return dumped;
    }

    pf::test::ScratchFolder scratch_{"quorvex_lua_hooks"};
    Lua holder_;
    lua_State* state_ = holder_.GetState();
};

TEST_F(LuaFileHookTest, AnIncompleteTableIsRefusedAndTheInstalledHooksStay) {
    EXPECT_EQ(LuaFileHooks(nullptr), -1);
    for (int missing = 0; missing < 5; ++missing) {
        LuaFileHookTable table = LuaFileCallbacks::GetTable();
        switch (missing) {
            case 0: table.open = nullptr; break;
            case 1: table.reopen = nullptr; break;
            case 2: table.close = nullptr; break;
            case 3: table.read = nullptr; break;
            default: table.write = nullptr; break;
        }
        EXPECT_EQ(LuaFileHooks(&table), -1) << missing;
        EXPECT_EQ(LuaGetFileHooks().open, &CountingOpen) << missing;
        EXPECT_EQ(LuaGetFileHooks().read, &CountingRead) << missing;
    }
}

// What the value on top reads as: its text by tostring.
std::string TopAsText(lua_State* state) {
    lua_getglobal(state, "tostring");
    lua_pushvalue(state, -2);
    lua_call(state, 1, 1);
    std::string text = lua_tostring(state, -1);
    lua_pop(state, 1);
    return text;
}

TEST_F(LuaFileHookTest, LoadingAFileFollowsTheStockLoaderThroughTheHooks) {
    const std::string precompiled = Precompiled();
    ASSERT_TRUE(scratch_.MakeNamedPipe("pipe.lua"));
    const std::string named = Write("named.lua", "return debug.getinfo(1, 'S').source");
    struct Row {
        const char* name;
        std::string path;
        int status;
        std::string result;  // tostring of what the chunk returns, or a part of the error message
        int opens, reopens, closes;
    };
    const Row rows[] = {
        {"plain", Write("plain.lua", "return 40 + 2"), 0, "42", 1, 0, 1},
        {"interpreter line", Write("hash.lua", "#!/usr/bin/env lua\nreturn debug.getinfo(1, 'l').currentline"), 0,
         "2", 1, 0, 1},
        {"only an interpreter line", Write("hashonly.lua", "# nothing else"), 0, "nil", 1, 0, 1},
        {"empty", Write("empty.lua", ""), 0, "nil", 1, 0, 1},
        {"chunk name", named, 0, "@" + named, 1, 0, 1},
        {"syntax error", Write("bad.lua", "return +"), LUA_ERRSYNTAX, "bad.lua:1:", 1, 0, 1},
        {"precompiled", Write("binary.luac", precompiled), 0, "7", 1, 1, 1},
        {"precompiled after a line", Write("hashbinary.luac", "#!lua\n" + precompiled), 0, "7", 1, 1, 1},
        {"truncated precompiled", Write("cut.luac", precompiled.substr(0, 10)), LUA_ERRSYNTAX, "cut.luac", 1, 1, 1},
        {"missing", scratch_.Path("absent.lua"), LUA_ERRFILE,
         "cannot open " + scratch_.Path("absent.lua") + ": No such file or directory", 1, 0, 0},
        {"folder", scratch_.Path(), LUA_ERRFILE, "cannot open " + scratch_.Path() + ": ", 1, 0, 0},
        {"named pipe", scratch_.Path("pipe.lua"), LUA_ERRFILE, "cannot open " + scratch_.Path("pipe.lua"), 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_counts = {};
        const int top = lua_gettop(state_);
        const int status = LuaLoadFile(state_, row.path.c_str());
        ASSERT_EQ(lua_gettop(state_), top + 1);  // the function or the message, nothing else
        EXPECT_EQ(status, row.status);
        if (status == 0) {
            ASSERT_EQ(lua_pcall(state_, 0, 1, 0), 0) << lua_tostring(state_, -1);
            EXPECT_EQ(TopAsText(state_), row.result);
        } else {
            const std::string message = lua_tostring(state_, -1);
            EXPECT_TRUE(Contains(message, row.result)) << message;
        }
        EXPECT_EQ(g_counts.opens, row.opens);
        EXPECT_EQ(g_counts.reopens, row.reopens);
        EXPECT_EQ(g_counts.closes, row.closes);
        lua_settop(state_, top);
    }
}

TEST_F(LuaFileHookTest, WithoutHooksEveryOpenFailsAndAnIncompleteTableChangesNothing) {
    const std::string path = Write("plain.lua", "return 1");
    impl::LuaResetFileHooks();
    EXPECT_EQ(LuaGetFileHooks().open, nullptr);
    const std::string chunk = "local f, m = io.open(" + Quoted(path) + ")\n" +
                              "assert(f == nil and m:find(" + Quoted(path) + ", 1, true), m)\n" +
                              "local g, n = loadfile(" + Quoted(path) + ")\n" +
                              "assert(g == nil and n:find('cannot open', 1, true), n)";
    EXPECT_EQ(RunChunk(state_, chunk), "");
    EXPECT_EQ(LuaLoadFile(state_, path.c_str()), LUA_ERRFILE);
    lua_pop(state_, 1);

    LuaFileHookTable incomplete = kCountingHooks;
    incomplete.write = nullptr;
    EXPECT_EQ(LuaFileHooks(&incomplete), -1);
    EXPECT_EQ(LuaLoadFile(state_, path.c_str()), LUA_ERRFILE);  // still failing as before
    EXPECT_TRUE(Contains(lua_tostring(state_, -1), "cannot open " + path));
    lua_pop(state_, 1);

    ASSERT_EQ(LuaFileHooks(&kCountingHooks), 0);
    EXPECT_EQ(LuaLoadFile(state_, path.c_str()), 0);
    lua_pop(state_, 1);
}

TEST_F(LuaFileHookTest, FileObjectsOpenReadAndCloseThroughTheHooks) {
    const std::string path = Write("data.txt", "abcdef\n12.5 rest\ntail");
    const std::string script =
        "local f = assert(io.open(" + Quoted(path) + ", 'rb'))\n"
        "assert(f:read(3) == 'abc')\n"
        "assert(f:read('*l') == 'def')\n"
        "assert(f:read('*n') == 12.5)\n"
        "local a, b = f:read(1, '*l')\n"
        "assert(a == ' ' and b == 'rest')\n"
        "assert(f:read('*a') == 'tail')\n"
        "assert(f:read('*a') == '')\n"
        "assert(f:read(0) == nil and f:read(1) == nil and f:read('*l') == nil)\n"
        "assert(f:close() == true)\n"
        "assert(not pcall(f.read, f, 1))\n"  // closed
        "local ok, m = pcall(f.read, io.stdin, '*x')\n"
        "assert(not ok and m:find('invalid format', 1, true), m)";
    EXPECT_EQ(RunChunk(state_, script), "");
    EXPECT_EQ(g_counts.opens, 1);
    EXPECT_EQ(g_counts.closes, 1);
    EXPECT_GE(g_counts.reads, 4);  // counts and "*a" read through the hook
}

TEST_F(LuaFileHookTest, AFailedOpenAnswersNilTheReasonAndTheErrorNumber) {
    const std::string missing = scratch_.Path("absent.txt");
    const std::string script = "local f, m, n = io.open(" + Quoted(missing) + ")\n" +
                               "assert(f == nil and m == " + Quoted(missing + ": No such file or directory") +
                               ", m)\n" + "assert(n == " + std::to_string(ENOENT) + ")";
    EXPECT_EQ(RunChunk(state_, script), "");
    const std::string lines = RunChunk(state_, "for l in io.lines(" + Quoted(missing) + ") do end");
    EXPECT_TRUE(Contains(lines, "bad argument #1 to 'lines' (" + missing + ": No such file or directory)")) << lines;
}

TEST_F(LuaFileHookTest, LinesOfANamedFileCloseItWhenTheyRunOut) {
    const std::string path = Write("lines.txt", "one\ntwo\n\nfour");
    const std::string script = "local seen = {}\n"
                               "for line in io.lines(" + Quoted(path) + ") do seen[#seen + 1] = line end\n"
                               "assert(table.concat(seen, '|') == 'one|two||four', table.concat(seen, '|'))";
    EXPECT_EQ(RunChunk(state_, script), "");
    EXPECT_EQ(g_counts.opens, 1);
    EXPECT_EQ(g_counts.closes, 1);
    // Stepping again after the end reports the closed file.
    const std::string again = RunChunk(state_, "local step = io.lines(" + Quoted(path) + ")\n"
                                               "while step() do end\n"
                                               "step()");
    EXPECT_TRUE(Contains(again, "file is already closed")) << again;
}

TEST_F(LuaFileHookTest, DefaultInputAndOutputFilesOpenAndCloseThroughTheHooks) {
    const std::string input = Write("in.txt", "first\nsecond line");
    const std::string output = scratch_.Path("out.txt");
    const std::string script = "io.input(" + Quoted(input) + ")\n" +
                               "assert(io.read() == 'first')\n"
                               "assert(io.read(6) == 'second')\n"
                               "assert(io.read('*a') == ' line')\n"
                               "io.input():close()\n"
                               "io.output(" + Quoted(output) + ")\n" +
                               "io.write('written')\n"
                               "assert(io.close() == true)\n"
                               "local ok, m = pcall(io.input, " + Quoted(scratch_.Path("none.txt")) + ")\n" +
                               "assert(not ok and m:find('No such file', 1, true), m)";
    EXPECT_EQ(RunChunk(state_, script), "");
    EXPECT_EQ(g_counts.opens, 3);
    EXPECT_EQ(g_counts.closes, 2);
    std::ifstream written(output);
    std::string text;
    std::getline(written, text);
    EXPECT_EQ(text, "written");
}

TEST_F(LuaFileHookTest, AnOpenFileLeftToTheCollectorIsClosedThroughTheHooks) {
    const std::string path = Write("kept.txt", "x");
    EXPECT_EQ(RunChunk(state_, "local f = io.open(" + Quoted(path) + ") f = nil collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(g_counts.opens, 1);
    EXPECT_EQ(g_counts.closes, 1);
}

TEST_F(LuaFileHookTest, LoadFileDoFileAndRequireGoThroughTheEngineLoader) {
    Write("module.lua", "return { value = 5 }");
    const std::string runnable = Write("run.lua", "return 1, 2, 3");
    const std::string script =
        "local f = assert(loadfile(" + Quoted(runnable) + "))\n" +
        "assert(select('#', f()) == 3)\n"
        "assert(select('#', dofile(" + Quoted(runnable) + ")) == 3)\n" +
        "local g, m = loadfile(" + Quoted(scratch_.Path("absent.lua")) + ")\n" +
        "assert(g == nil and m:find('cannot open', 1, true))\n"
        "package.path = " + Quoted(scratch_.Path("?.lua")) + "\n" +
        "assert(require('module').value == 5)\n"
        "local ok, e = pcall(require, 'nomodule')\n"
        "assert(not ok and e:find(" + Quoted("no file '" + scratch_.Path("nomodule.lua") + "'") + ", 1, true), e)";
    EXPECT_EQ(RunChunk(state_, script), "");
    // loadfile, dofile, the missing loadfile, the module's probe and load, the missing module's probe.
    EXPECT_EQ(g_counts.opens, 6);
    // The probe is closed by the C runtime, every load through the hook.
    EXPECT_EQ(g_counts.closes, 3);
}

TEST_F(LuaFileHookTest, AModuleThatFailsToCompileNamesItsFile) {
    Write("broken.lua", "return {");
    const std::string script = "package.path = " + Quoted(scratch_.Path("?.lua")) + "\n" +
                               "local ok, e = pcall(require, 'broken')\n"
                               "assert(not ok and e:find(\"error loading module 'broken' from file '" +
                               scratch_.Path("broken.lua") + "'\", 1, true), e)";
    EXPECT_EQ(RunChunk(state_, script), "");
}

// ---- bounded collection steps ----

TEST(LuaGc, BoundedStepsRunNoneForZeroAndFinishACycleWhenGivenEnough) {
    Lua holder;
    lua_State* state = holder.GetState();
    ASSERT_NE(state, nullptr);
    lua_gc(state, LUA_GCSTOP, 0);  // only the steps below collect
    ASSERT_EQ(luaL_dostring(state, "for i = 1, 20000 do local t = { i, tostring(i) } end"), 0);
    const int before = lua_gc(state, LUA_GCCOUNT, 0);
    EXPECT_EQ(LuaGcBoundedSteps(state, 0), 0);
    EXPECT_EQ(lua_gc(state, LUA_GCCOUNT, 0), before);
    EXPECT_EQ(LuaGcBoundedSteps(state, 100000), 0);
    EXPECT_LT(lua_gc(state, LUA_GCCOUNT, 0), before / 2);
    EXPECT_EQ(lua_gettop(state), 0);
}

// ---- integers ----

TEST(LuaInteger, RoundingGoesToTheNearestAndTiesToTheEvenNeighbour) {
    // The C library's rounding in its default mode (to nearest, ties to even) is the reference.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    for (int quarter = -400; quarter <= 400; ++quarter) {
        const double value = quarter / 4.0;
        EXPECT_EQ(RoundToInteger<int32_t>(value), static_cast<int32_t>(std::nearbyint(value))) << value;
    }
    struct Row {
        double value;
        int64_t expected;
    };
    const Row rows[] = {
        {2.5, 2},   {-2.5, -2}, {3.5, 4}, {-3.5, -4}, {0.5, 0}, {-0.5, 0}, {0.49999999999999994, 0},
        {4503599627370495.5, 4503599627370496},  // the last doubles with a fraction
        {1e20, std::numeric_limits<int64_t>::max()},
        {-1e20, std::numeric_limits<int64_t>::min()},
        {9223372036854775808.0, std::numeric_limits<int64_t>::max()},  // 2^63
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::max()},
        {std::nan(""), 0},
    };
    for (const Row& row : rows) EXPECT_EQ(RoundToInteger<int64_t>(row.value), row.expected) << row.value;
    EXPECT_EQ(RoundToInteger<int32_t>(1e20), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(RoundToInteger<int32_t>(-1e20), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(RoundToInteger<int32_t>(2147483647.4), 2147483647);
    EXPECT_EQ(RoundToInteger<int32_t>(2147483647.5), 2147483647);  // 2^31 does not fit
    EXPECT_EQ(RoundToInteger<uint8_t>(-3.0), 0);
    EXPECT_EQ(RoundToInteger<uint8_t>(254.5), 254);
    EXPECT_EQ(RoundToInteger<uint8_t>(300.0), 255);
    EXPECT_EQ(RoundToInteger<uint64_t>(1e20), std::numeric_limits<uint64_t>::max());
}

int CheckInteger(lua_State* state) {
    lua_pushnumber(state, static_cast<lua_Number>(LuaCheckInteger(state, 1)));
    return 1;
}

TEST(LuaInteger, ScriptNumbersAreRoundedAndOtherValuesReadAsZeroOrRaise) {
    Lua holder;
    lua_State* state = holder.GetState();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(luaL_dostring(state, "return 2.5, '3.5', -2.5, 'x', {}, 1e20, 0/0"), 0);
    EXPECT_EQ(LuaToInteger(state, 1), 2);
    EXPECT_EQ(LuaToInteger(state, 2), 4);
    EXPECT_EQ(LuaToInteger(state, 3), -2);
    EXPECT_EQ(LuaToInteger(state, 4), 0);
    EXPECT_EQ(LuaToInteger(state, 5), 0);
    EXPECT_EQ(LuaToInteger(state, 6), std::numeric_limits<lua_Integer>::max());
    EXPECT_EQ(LuaToInt32(state, 6), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(LuaToInteger(state, 7), 0);
    lua_settop(state, 0);
    lua_pushcfunction(state, &CheckInteger);
    lua_setfield(state, LUA_REGISTRYINDEX, "CheckInteger");
    EXPECT_EQ(RunChunk(state, "local check = debug.getregistry().CheckInteger\n"
                              "assert(check(3.5) == 4 and check('2.5') == 2)\n"
                              "local ok, m = pcall(check, {})\n"
                              "assert(not ok and m:find('number expected, got table', 1, true), m)"),
              "");
}

}  // namespace
}  // namespace qel
