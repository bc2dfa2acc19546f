// The Lua holders and their build sequence, the globals guard and the allowed global, library registration with
// its exception-catching trampolines, the functor queue, the preset names, and the value and string-key helpers.
#include "qel/script/Lua.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "qel/script/LuaExtensions.h"
#include "qel/script/Script.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace qel {
namespace {

// Counts its runs and its destruction in counters the test owns.
class CountingFunctor : public Functor {
public:
    struct Counters {
        int ran = 0;
        int destroyed = 0;
    };
    explicit CountingFunctor(Counters* counters) : counters_(counters) {}
    ~CountingFunctor() override { ++counters_->destroyed; }
    void Run() override { ++counters_->ran; }

private:
    Counters* counters_;
};

// Runs chunk in state; the error text when it failed, empty when it ran.
std::string RunChunk(lua_State* state, const char* chunk) {
    if (luaL_dostring(state, chunk) == 0) return {};
    std::string message = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return message;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LuaStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(state_, nullptr); }
    void TearDown() override { test::EndLuaVM(); }
    lua_State* state_ = test::StartLuaVM();
};

// ---- holders ----

TEST(LuaHolder, AnOwningHolderBuildsAGuardedStateWithTheStandardLibrariesAndOwnsIt) {
    Lua holder;
    lua_State* state = holder.GetState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(holder.OwnsState());
    EXPECT_EQ(LuaGetOwner(state), &holder);
    EXPECT_EQ(holder.GetDebugState(), nullptr);
    EXPECT_EQ(holder.GetPoolIndex(), 0u);
    EXPECT_EQ(holder.GetGcTuningCounter(), 1u);
    // The engine's libraries are registered, and registering them left no global open.
    EXPECT_EQ(RunChunk(state, "assert(string and table and io and os and math and debug and package)\n"
                              "assert(qelmath and Vector3 and Vector4 and Quat and Matrix3 and Matrix4)\n"
                              "assert(WideVector3 and Color and File)\n"
                              "local meta = getmetatable(_G)\n"
                              "assert(meta == debug.getregistry().QelLuaNewMetaTable)\n"
                              "assert(type(meta.__newindex) == 'function')\n"
                              "local allowed = rawget(_G, '__AllowedGlobalIndex')\n"
                              "assert(allowed == nil or allowed == '')"),
              "");
    EXPECT_EQ(holder.GetTop(), 0);
}

TEST(LuaHolder, AWrappingHolderLeavesItsStateOpenAndUsable) {
    Lua owner;
    ASSERT_NE(owner.GetState(), nullptr);
    {
        Lua wrapper(owner.GetState());
        EXPECT_FALSE(wrapper.OwnsState());
        lua_pushinteger(wrapper.GetState(), 7);
        EXPECT_EQ(wrapper.GetTop(), 1);
    }
    // The state survived its wrapper and still runs code; its owner is still the owning holder.
    EXPECT_EQ(LuaGetOwner(owner.GetState()), &owner);
    EXPECT_EQ(RunChunk(owner.GetState(), "local t = {} for i = 1, 100 do t[i] = i end assert(#t == 100)"), "");
    EXPECT_EQ(lua_tointeger(owner.GetState(), 1), 7);
}

TEST(LuaHolder, AStateNoHolderBuiltHasNoOwner) {
    lua_State* stock = luaL_newstate();
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(LuaGetOwner(stock), nullptr);
    EXPECT_EQ(LuaGetOwner(nullptr), nullptr);
    lua_close(stock);
}

TEST(LuaContext, QueuedFunctorsAreReleasedUnrunWhenTheContextEnds) {
    CountingFunctor::Counters counters;
    {
        Lua context(nullptr);
        EXPECT_EQ(context.GetPendingFunctorCount(), 0u);
        for (int i = 0; i < 20; ++i) {  // more than the wrapping queue's 16 slots: the last ones are refused
            const bool posted = context.PostFunctor(SharedPtr<Functor>(new CountingFunctor(&counters)));
            EXPECT_EQ(posted, i < static_cast<int>(Lua::kWrappingQueueCapacity)) << i;
        }
        EXPECT_EQ(context.GetPendingFunctorCount(), Lua::kWrappingQueueCapacity);
        EXPECT_FALSE(context.PostFunctor(SharedPtr<Functor>()));
        EXPECT_EQ(counters.destroyed, 4);  // the refused ones had no other holder
    }
    EXPECT_EQ(counters.ran, 0);
    EXPECT_EQ(counters.destroyed, 20);
}

TEST(LuaHolder, AnOwningHolderQueuesThirtyTwoFunctorsAndRunsThemInOrder) {
    std::vector<int> order;
    class Recording : public Functor {
    public:
        Recording(std::vector<int>* order, int mark) : order_(order), mark_(mark) {}
        void Run() override { order_->push_back(mark_); }

    private:
        std::vector<int>* order_;
        int mark_;
    };
    Lua holder;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(holder.PostFunctor(SharedPtr<Functor>(new Recording(&order, i))), i < 32) << i;
    }
    EXPECT_EQ(holder.RunPendingFunctors(), 32u);
    ASSERT_EQ(order.size(), 32u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(holder.GetPendingFunctorCount(), 0u);
    EXPECT_EQ(holder.RunPendingFunctors(), 0u);
}

CountingFunctor::Counters g_unwindCounters;

// Posts a functor, then raises a Lua error: the context must still end (and release it) while the error unwinds.
int PostThenFail(lua_State* state) {
    Lua context(state);
    context.PostFunctor(SharedPtr<Functor>(new CountingFunctor(&g_unwindCounters)));
    return luaL_error(state, "failed after posting");
}

TEST_F(LuaStateTest, AContextUnwoundByALuaErrorStillReleasesItsFunctors) {
    g_unwindCounters = {};
    lua_pushcfunction(state_, &PostThenFail);
    lua_setfield(state_, LUA_REGISTRYINDEX, "PostThenFail");
    EXPECT_EQ(RunChunk(state_, "local ok, message = pcall(debug.getregistry().PostThenFail)\n"
                               "assert(not ok and message:find('failed after posting'))"),
              "");
    EXPECT_EQ(g_unwindCounters.destroyed, 1);
    EXPECT_EQ(g_unwindCounters.ran, 0);
}

// ---- globals guard ----

TEST_F(LuaStateTest, ScriptsCannotCreateGlobalsButMayChangeExistingOnes) {
    struct Row {
        const char* chunk;
        const char* error;  // part of the error text; null: the chunk runs
    };
    const Row rows[] = {
        {"x = 1", "QelLua Cant create global newIndex. (key=x)"},
        {"rawset(_G, 'x', 1) assert(x == 1)", nullptr},
        {"x = 2 assert(x == 2)", nullptr},  // exists now: the guard is not asked
        {"print = nil assert(print == nil)", nullptr},
        {"_G[1] = 5", "QelLua Cant create global newIndex. (key=1)"},
        {"_G[true] = 5", "QelLua Cant create global newIndex. (key=(null))"},
        {"local ok, message = pcall(function() y = 1 end)\n"
         "assert(not ok and message:find('(key=y)', 1, true) and rawget(_G, 'y') == nil)",
         nullptr},
        {"function f() end", "QelLua Cant create global newIndex. (key=f)"},
    };
    for (const Row& row : rows) {
        const std::string error = RunChunk(state_, row.chunk);
        if (row.error == nullptr) {
            EXPECT_EQ(error, "") << row.chunk;
        } else {
            EXPECT_TRUE(Contains(error, row.error)) << row.chunk << ": " << error;
        }
    }
    EXPECT_EQ(RunChunk(state_, "assert(rawget(_G, 1) == nil and rawget(_G, 'f') == nil)"), "");
}

TEST_F(LuaStateTest, TheAllowedGlobalOpensExactlyOneNameUntilItIsCleared) {
    LuaSetAllowedGlobal(state_, String("Foo"));
    EXPECT_EQ(RunChunk(state_, "Foo = 1 assert(Foo == 1)"), "");
    EXPECT_TRUE(Contains(RunChunk(state_, "Bar = 1"), "(key=Bar)"));
    LuaSetAllowedGlobal(state_, String());
    // Foo is removed (an existing key), then creating it again is refused.
    EXPECT_EQ(RunChunk(state_, "Foo = nil"), "");
    EXPECT_TRUE(Contains(RunChunk(state_, "Foo = 1"), "(key=Foo)"));
    EXPECT_EQ(lua_gettop(state_), 0);
}

// ---- libraries ----

int Echo(lua_State* state) {
    lua_pushinteger(state, lua_gettop(state));
    return 1;
}

int ThrowsRuntime(lua_State*) { throw std::runtime_error("native failure"); }
int ThrowsMemory(lua_State*) { throw std::bad_alloc(); }
int ThrowsOther(lua_State*) { throw 42; }
int RaisesLuaError(lua_State* state) { return luaL_error(state, "raised by Lua"); }

TEST_F(LuaStateTest, ARegisteredLibraryIsAGlobalTableAndItsFunctionsTurnExceptionsIntoLuaErrors) {
    const luaL_Reg list[] = {{"Echo", &Echo},           {"Runtime", &ThrowsRuntime}, {"Memory", &ThrowsMemory},
                             {"Other", &ThrowsOther},   {"Lua", &RaisesLuaError},     {nullptr, nullptr}};
    LuaRegisterLibrary(state_, "Lib", list);
    ASSERT_EQ(lua_gettop(state_), 1);  // the library table stays on the stack
    EXPECT_TRUE(lua_istable(state_, -1));
    lua_settop(state_, 0);
    EXPECT_EQ(RunChunk(state_, "assert(Lib.Echo(1, 2) == 2 and package.loaded.Lib == Lib)\n"
                               "assert(rawget(_G, '__AllowedGlobalIndex') == '')"),
              "");
    struct Row {
        const char* function;
        const char* message;
    };
    const Row rows[] = {{"Runtime", "native failure"},
                        {"Memory", "out of memory"},
                        {"Other", "unknown native exception"},
                        {"Lua", "raised by Lua"}};
    for (const Row& row : rows) {
        // Through LuaProtectedCall as the engine calls: a status of its own and the text, never -1.
        lua_getglobal(state_, "Lib");
        lua_getfield(state_, -1, row.function);
        const int status = LuaProtectedCall(state_, 0, 0, 0);
        EXPECT_EQ(status, LUA_ERRRUN) << row.function;
        const char* text = lua_tostring(state_, -1);
        EXPECT_TRUE(text != nullptr && Contains(text, row.message)) << row.function;
        lua_settop(state_, 0);
        // And a script can catch it.
        const std::string chunk = std::string("local ok, m = pcall(Lib.") + row.function + ")\n" +
                                  "assert(not ok and m:find('" + row.message + "', 1, true))";
        EXPECT_EQ(RunChunk(state_, chunk.c_str()), "") << row.function;
    }
    EXPECT_EQ(RunChunk(state_, "assert(1 + 1 == 2)"), "");  // the state carries on
}

TEST_F(LuaStateTest, RegisteringAgainExtendsTheTableAndKeepsItsFields) {
    const luaL_Reg echo[] = {{"Echo", &Echo}, {nullptr, nullptr}};
    const luaL_Reg more[] = {{"Again", &Echo}, {nullptr, nullptr}};
    LuaRegisterLibrary(state_, "Shared", echo);
    lua_pushinteger(state_, 7);
    lua_setfield(state_, -2, "kept");
    LuaRegisterLibrary(state_, "Shared", more);
    lua_settop(state_, 0);
    EXPECT_EQ(RunChunk(state_, "assert(Shared.kept == 7 and Shared.Echo(1) == 1 and Shared.Again(1, 2) == 2)"), "");
}

TEST_F(LuaStateTest, LuaProtectedCallNoResultLeavesTheMessageOfAFailure) {
    ASSERT_EQ(luaL_loadstring(state_, "error('dropped status', 0)"), 0);
    LuaProtectedCallNoResult(state_, 0, 0);
    ASSERT_EQ(lua_gettop(state_), 1);
    EXPECT_STREQ(lua_tostring(state_, -1), "dropped status");
}

// ---- values ----

int CheckResultOf(lua_State* state) {
    const int top = lua_gettop(state);
    const int answer = LuaCheckResult(state, static_cast<Result>(lua_tointeger(state, 1)), "Op::Run failed");
    lua_pushinteger(state, answer);
    lua_pushinteger(state, lua_gettop(state) - top);  // what the check left on the stack before this push
    return 2;
}

TEST_F(LuaStateTest, CheckResultPassesNonNegativeCodesAndRaisesTheCodesName) {
    lua_pushcfunction(state_, &CheckResultOf);
    lua_setfield(state_, LUA_REGISTRYINDEX, "CheckResultOf");
    EXPECT_EQ(RunChunk(state_, "local check = debug.getregistry().CheckResultOf\n"
                               "local answer, pushed = check(0) assert(answer == 0 and pushed == 1)\n"
                               "answer = check(5) assert(answer == 0)\n"
                               "local ok, m = pcall(check, -1)\n"
                               "assert(not ok and m:find('Op::Run failed: QEL_FAILED', 1, true), m)"),
              "");
}

TEST_F(LuaStateTest, NumberAndBooleanReadersFollowLua) {
    ASSERT_EQ(luaL_dostring(state_, "return 2.75, '4', 'x', nil, false, 0"), 0);
    EXPECT_DOUBLE_EQ(LuaToDouble(state_, 1), 2.75);
    EXPECT_FLOAT_EQ(LuaToFloat(state_, 1), 2.75f);
    EXPECT_DOUBLE_EQ(LuaToDouble(state_, 2), 4.0);
    EXPECT_DOUBLE_EQ(LuaToDouble(state_, 3), 0.0);
    EXPECT_TRUE(LuaToBool(state_, 1));
    EXPECT_FALSE(LuaToBool(state_, 4));
    EXPECT_FALSE(LuaToBool(state_, 5));
    EXPECT_TRUE(LuaToBool(state_, 6));  // 0 is true in Lua
    {
        LuaStackTopGuard guard(state_);
        lua_pushnil(state_);
        lua_pushnil(state_);
    }
    EXPECT_EQ(lua_gettop(state_), 6);
    lua_settop(state_, 0);
}

TEST_F(LuaStateTest, ToStringReadsTextAndNumbersAndFallsBackForOtherValues) {
    const String fallback("fallback");
    struct Row {
        const char* chunk;  // pushes one value
        const char* expected;
    };
    const Row rows[] = {
        {"return 'hello'", "hello"}, {"return 12", "12"}, {"return 1.5", "1.5"}, {"return ''", ""},
        {"return nil", "fallback"},  {"return {}", "fallback"}, {"return true", "fallback"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(luaL_dostring(state_, row.chunk), 0) << row.chunk;
        const String read = LuaToString(state_, -1, fallback);
        EXPECT_STREQ(read.GetText(), row.expected) << row.chunk;
        EXPECT_EQ(read, String(row.expected)) << row.chunk;
        EXPECT_STREQ(LuaToPath(state_, -1).GetText(), read == fallback ? "" : row.expected) << row.chunk;
        lua_settop(state_, 0);
    }
    lua_pushnil(state_);
    EXPECT_TRUE(LuaToString(state_, -1).IsEmpty());  // the default fallback
    lua_settop(state_, 0);
}

int CheckFirst(lua_State* state) {
    LuaPushString(state, LuaCheckString(state, 1));
    return 1;
}

TEST_F(LuaStateTest, TheStrictFormRaisesTheArgumentTypeError) {
    lua_pushcfunction(state_, &CheckFirst);
    lua_setfield(state_, LUA_REGISTRYINDEX, "CheckFirst");
    const char* prefix = "local CheckFirst = debug.getregistry().CheckFirst\n";
    EXPECT_EQ(RunChunk(state_, (std::string(prefix) + "assert(CheckFirst('abc') == 'abc' and CheckFirst(7) == '7')")
                                   .c_str()),
              "");
    EXPECT_TRUE(Contains(RunChunk(state_, (std::string(prefix) + "CheckFirst({})").c_str()),
                         "string expected, got table"));
    EXPECT_TRUE(Contains(RunChunk(state_, (std::string(prefix) + "CheckFirst()").c_str()),
                         "string expected, got no value"));
}

// ---- string keys ----

TEST_F(LuaStateTest, AKeyReadFromANumberIsItsTextAndLeavesAStringInTheSlot) {
    lua_pushinteger(state_, 12);
    bool failed = true;
    const LuaStringKey key = LuaReadStringKey(state_, 1, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(std::string(key.text, key.length), "12");
    EXPECT_EQ(key.id, String("12").GetId());
    EXPECT_TRUE(key.Equals(String("12")));
    EXPECT_FALSE(key.Equals(String("13")));
    EXPECT_EQ(lua_type(state_, 1), LUA_TSTRING);
    lua_settop(state_, 0);
}

TEST_F(LuaStateTest, ReadingAKeyTwiceFromOneStringGivesTheSameId) {
    lua_pushlstring(state_, "name\0tail", 9);  // the length, not a terminator, bounds the text
    const LuaStringKey first = LuaReadStringKey(state_, 1);
    const LuaStringKey second = LuaReadStringKey(state_, 1);
    EXPECT_EQ(first.length, 9u);
    EXPECT_EQ(first.id, MakeStringId("name\0tail", 9));
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.text, first.text);
    lua_settop(state_, 0);
}

TEST_F(LuaStateTest, AValueThatIsNoStringGivesTheEmptyKeyOrTheFallback) {
    lua_newtable(state_);
    bool failed = false;
    const LuaStringKey key = LuaReadStringKey(state_, 1, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(key.length, 0u);
    EXPECT_EQ(key.id, String::GetEmptyStatic().GetId());
    EXPECT_STREQ(key.text, "");
    EXPECT_EQ(LuaReadStringKey(state_, 1, nullptr).id, key.id);  // the flag is optional
    const LuaStringKey fallback = LuaReadStringKeyOr(state_, 1, String("default"));
    EXPECT_EQ(std::string(fallback.text, fallback.length), "default");
    EXPECT_EQ(fallback.id, String("default").GetId());
    lua_pushstring(state_, "given");
    EXPECT_EQ(LuaReadStringKeyOr(state_, 2, String("default")).id, String("given").GetId());
    lua_settop(state_, 0);
}

TEST(LuaStringKey, EnsureIdComputesOnlyAMissingIdAndWritesItThroughTheSlot) {
    StringId slot = 0;
    LuaStringKey key{"abc", 3, 0};
    key.EnsureId(&slot);
    EXPECT_EQ(key.id, MakeStringId("abc"));
    EXPECT_EQ(slot, key.id);
    StringId untouched = 99;
    LuaStringKey preset{"abc", 3, 1234};
    preset.EnsureId(&untouched);
    EXPECT_EQ(preset.id, 1234u);
    EXPECT_EQ(untouched, 99u);
    LuaStringKey withoutSlot{"abc", 3, 0};
    withoutSlot.EnsureId(nullptr);
    EXPECT_EQ(withoutSlot.id, key.id);
}

TEST_F(LuaStateTest, FieldHelpersReadAndWriteTablesGlobalsAndTheRegistry) {
    lua_newtable(state_);
    lua_pushstring(state_, "x");
    LuaSetField(state_, 1, String("name"));
    LuaGetField(state_, 1, String("name"));
    EXPECT_STREQ(lua_tostring(state_, -1), "x");
    lua_settop(state_, 1);
    // A normal write: "__newindex" sees it.
    ASSERT_EQ(RunChunk(state_, "rawset(_G, 'seen', {})\n"
                               "rawset(_G, 'proxy', setmetatable({}, {__newindex = function(t, k, v) seen[k] = v end,"
                               " __index = function(t, k) return 'via ' .. k end}))"),
              "");
    LuaGetGlobal(state_, String("proxy"));
    lua_pushinteger(state_, 3);
    LuaSetField(state_, -2, String("written"));
    LuaGetField(state_, -1, String("missing"));
    EXPECT_STREQ(lua_tostring(state_, -1), "via missing");
    EXPECT_EQ(RunChunk(state_, "assert(seen.written == 3 and rawget(proxy, 'written') == nil)"), "");
    lua_settop(state_, 0);

    EXPECT_EQ(LuaNewMetatable(state_, String("Probe.Meta")), 1);
    const void* table = lua_topointer(state_, -1);
    EXPECT_EQ(LuaNewMetatable(state_, String("Probe.Meta")), 0);
    EXPECT_EQ(lua_topointer(state_, -1), table);
    LuaGetRegistryField(state_, String("Probe.Meta"));
    EXPECT_EQ(lua_topointer(state_, -1), table);
    lua_settop(state_, 0);
}

// ---- preset names ----

TEST(LuaKeys, EveryIndexGivesItsInternedKey) {
    const char* const expected[] = {"__index", "__newindex", "__gc",  "__call", "__mode",     "__eq",
                                    "__add",   "__sub",      "__mul", "__div",  "__len",      "__tostring",
                                    "_className", "_scriptPath", "scriptClassName"};
    ASSERT_EQ(std::size(expected), static_cast<size_t>(kLuaKeyCount));
    for (int32_t i = 0; i < kLuaKeyCount; ++i) {
        EXPECT_STREQ(LuaMetaName(i).GetText(), expected[i]) << i;
        EXPECT_EQ(GetLuaKey(i), String(expected[i])) << i;  // same id as the engine's own string
    }
    EXPECT_TRUE(LuaMetaName(-1).IsEmpty());
    EXPECT_TRUE(GetLuaKey(kLuaKeyCount).IsEmpty());
}

TEST(LuaKeys, SettingAPresetNameReplacesOnlyAnEntryInsideTheTable) {
    EXPECT_EQ(LuaSetMetaName(-1, "x"), -1);
    EXPECT_EQ(LuaSetMetaName(kLuaKeyCount, "x"), -1);
    EXPECT_EQ(LuaSetMetaName(kLuaKeyScriptClassName, nullptr), -1);
    EXPECT_EQ(LuaSetMetaName(kLuaKeyScriptClassName, "renamedClassName"), kLuaKeyScriptClassName);
    EXPECT_STREQ(LuaMetaName(kLuaKeyScriptClassName).GetText(), "renamedClassName");
    EXPECT_EQ(LuaSetMetaName(kLuaKeyScriptClassName, "scriptClassName"), kLuaKeyScriptClassName);
    EXPECT_STREQ(LuaMetaName(kLuaKeyScriptClassName).GetText(), "scriptClassName");
}

}  // namespace
}  // namespace qel
