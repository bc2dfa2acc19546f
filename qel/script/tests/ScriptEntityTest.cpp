// Scripts: names from paths, records shared by name and loaded into the leased VM, calls with their results and
// failure codes, "extend" (a missing base, a loop of bases), the error name of a script named like a class,
// clears that spare a newer table, reloading, the per-VM operations and the Lua class "Script".
#include "qel/script/ScriptEntity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/script/LuaValue.h"
#include "qel/script/tests/LuaTestSupport.h"

#ifndef QUORVEX_SCRIPT_FIXTURES
#error "QUORVEX_SCRIPT_FIXTURES names the folder of the script tests' Lua fixtures"
#endif

namespace qel::test {
namespace {

String Fixture(const char* fileName) {
    return String((std::string(QUORVEX_SCRIPT_FIXTURES) + "/" + fileName).c_str());
}

class ScriptEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        Script::RegisterEntity();
        SafeScript::RegisterEntity();
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvex-script-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Writes a script file into the test's folder; its path.
    String Write(const std::string& fileName, const std::string& text) {
        const std::filesystem::path path = folder_ / fileName;
        std::ofstream(path) << text;
        return String(path.string().c_str());
    }
    // Calls function of script with arguments, with room for room results.
    Result Call(Script& script, const char* function, std::initializer_list<Value> arguments, uint32_t room,
                DynamicArray<Value>& results) {
        DynamicArray<Value> list;
        for (const Value& argument : arguments) list.PushBack(argument);
        results.SetCapacity(room);
        return script.CallFunction(String(function), results, list);
    }
    // The type of global name in the state.
    int GlobalType(const char* name) {
        lua_getglobal(state_, name);
        const int type = lua_type(state_, -1);
        lua_pop(state_, 1);
        return type;
    }
    Lua& VM() { return *LuaVMPool::GetCurrentVM(); }

    lua_State* state_ = test::StartLuaVM();
    std::filesystem::path folder_;
};

TEST_F(ScriptEntityTest, TheScriptNameIsTheFileNameWithoutFolderAndExtension) {
    const struct {
        const char* path;
        const char* name;
    } rows[] = {
        {"scripts/ai/Enemy.lua", "Enemy"}, {"Enemy", "Enemy"},       {"scripts\\ai\\Keeper.lua", "Keeper"},
        {"a\\b/c.d.lua", "c.d"},           {"data.v1/Coach", "Coach"}, {"", ""},
        {"folder/", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_STREQ(ScriptNameFromPath(String(row.path)).GetText(), row.name);
    }
}

TEST_F(ScriptEntityTest, AFunctionIsCalledWithItsArgumentsAndGivesAsManyResultsAsThereIsRoomFor) {
    const EntityPtrT<Script> script = CreateScript(Fixture("Greeter.lua"));
    ASSERT_TRUE(script->HasRecord());
    EXPECT_STREQ(script->GetName().GetText(), "Greeter");
    EXPECT_EQ(GlobalType("Greeter"), LUA_TTABLE);  // loaded into the leased VM at creation
    EXPECT_TRUE(script->GetRecord()->IsLoadedIn(VM()));
    EXPECT_EQ(EvaluateToText(state_, "Greeter._scriptPath"), "Greeter");

    DynamicArray<Value> results;
    ASSERT_EQ(Call(*script, "Join", {Value("left"), Value("right")}, 1, results), kResultOk);
    ASSERT_EQ(results.count, 1u);
    EXPECT_STREQ(results.data[0].ToString().GetText(), "leftright");

    DynamicArray<Value> counted;
    ASSERT_EQ(Call(*script, "Count", {Value(1), Value(true), Value(Vector3(1, 2, 3))}, 1, counted), kResultOk);
    EXPECT_EQ(counted.data[0].ToDouble(), 3.0);

    DynamicArray<Value> kinds;
    ASSERT_EQ(Call(*script, "Kind", {Value(Vector3(1, 2, 3))}, 1, kinds), kResultOk);
    EXPECT_STREQ(kinds.data[0].ToString().GetText(), "userdata");  // values cross in their script forms

    DynamicArray<Value> two;
    ASSERT_EQ(Call(*script, "Three", {}, 2, two), kResultOk);
    ASSERT_EQ(two.count, 2u);
    EXPECT_EQ(two.data[1].ToDouble(), 2.0);

    DynamicArray<Value> none;
    ASSERT_EQ(Call(*script, "Three", {}, 0, none), kResultOk);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(lua_gettop(state_), 0);

    script->PushFunction(state_, String("Join"));
    EXPECT_EQ(lua_type(state_, -1), LUA_TFUNCTION);
    script->PushFunction(state_, String("Missing"));
    EXPECT_EQ(lua_type(state_, -1), LUA_TNIL);
    lua_settop(state_, 0);
}

TEST_F(ScriptEntityTest, LoadsAndCallsAnswerTheirCodesAndLeaveTheStackBalanced) {
    const EntityPtrT<Script> greeter = CreateScript(Fixture("Greeter.lua"));
    const struct {
        const char* function;
        Result result;
    } rows[] = {
        {"Boom", kResultScriptCallFailed},       // 0x84e89014
        {"Missing", kResultScriptNoFunction},    // 0x84e89013
        {"notAFunction", kResultScriptNoFunction},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.function);
        DynamicArray<Value> results;
        EXPECT_EQ(Call(*greeter, row.function, {}, 1, results), row.result);
        EXPECT_EQ(results.count, 0u);
        EXPECT_EQ(lua_gettop(state_), 0);
    }

    const String otherGlobal = Write("Sneaky.lua", "Sneaky = {}\nOther = 1\n");
    const struct {
        String path;
        const char* name;
        Result result;
    } loads[] = {
        {Fixture("Broken.lua"), "Broken", kResultScriptFileFailed},      // 0x84e89010: does not compile
        {Fixture("Absent.lua"), "Absent", kResultScriptFileFailed},      // no such file
        {otherGlobal, "Sneaky", kResultScriptFileFailed},                // creates a global of another name
        {Fixture("NotTable.lua"), "NotTable", kResultScriptGlobalMissing},  // 0x84e8900f: no table left
        {Fixture("Greeter.lua"), "Elsewhere", kResultScriptGlobalMissing},
    };
    for (const auto& row : loads) {
        SCOPED_TRACE(row.name);
        ScriptLoadDescription description;
        description.name = String(row.name);
        description.path = row.path;
        description.instanceId = 77;
        EXPECT_EQ(LoadScriptIntoVM(description, VM(), nullptr), row.result);
        EXPECT_EQ(lua_gettop(state_), 0);
        EXPECT_EQ(EvaluateToText(state_, "rawget(_G, '__AllowedGlobalIndex')"), "");  // closed again
        const EntityPtrT<Script> bad(new Script(String(row.name), row.path));
        EXPECT_FALSE(bad->HasRecord());
        DynamicArray<Value> results;
        EXPECT_EQ(Call(*bad, "Any", {}, 1, results), kResultScriptNoRecord);  // 0x84e89012
    }
    EXPECT_EQ(RunChunk(state_, "Other = 2"), "QelLua Cant create global newIndex. (key=Other)");
}

TEST_F(ScriptEntityTest, ScriptsOfOneNameShareARecordUntilTheLastGoes) {
    EntityPtrT<Script> first = CreateScript(Fixture("Greeter.lua"));
    const uint32_t records = impl::ScriptImpl::GetRecordCount();
    EntityPtrT<SafeScript> second = CreateSafeScript(Fixture("Greeter.lua"));
    EXPECT_EQ(impl::ScriptImpl::GetRecordCount(), records);
    EXPECT_EQ(first->GetRecord().Get(), second->GetRecord().Get());
    // The same name from another file gets no record; the same file written differently does.
    const EntityPtrT<Script> impostor(new Script(String("Greeter"), Fixture("other/Greeter.lua")));
    EXPECT_FALSE(impostor->HasRecord());
    std::string other = std::string(Fixture("Greeter.lua").GetText());
    for (char& c : other) c = c == '/' ? '\\' : c;
    EntityPtrT<Script> sameFile(new Script(String("Greeter"), String(other.c_str())));
    EXPECT_EQ(sameFile->GetRecord().Get(), first->GetRecord().Get());
    // A safe script with an empty name asks for none.
    const EntityPtrT<SafeScript> unnamed(new SafeScript(String(), Fixture("Greeter.lua")));
    EXPECT_FALSE(unnamed->HasRecord());

    first.Reset();
    EXPECT_EQ(GlobalType("Greeter"), LUA_TTABLE);
    second.Reset();
    sameFile.Reset();
    EXPECT_EQ(impl::ScriptImpl::GetRecordCount(), records - 1);
    EXPECT_EQ(GlobalType("Greeter"), LUA_TNIL);  // cleared in the VM of the last holder's thread

    // A new record has a newer instance id and loads the script again.
    const EntityPtrT<Script> again = CreateScript(Fixture("Greeter.lua"));
    EXPECT_TRUE(again->HasRecord());
    EXPECT_EQ(GlobalType("Greeter"), LUA_TTABLE);
}

TEST_F(ScriptEntityTest, AClearByAnOlderRecordLeavesTheNewerTable) {
    EntityPtrT<Script> old = CreateScript(Fixture("Greeter.lua"));
    const uint64_t oldId = old->GetRecord()->GetInstanceId();
    old.Reset();
    const EntityPtrT<Script> fresh = CreateScript(Fixture("Greeter.lua"));
    const uint64_t freshId = fresh->GetRecord()->GetInstanceId();
    ASSERT_GT(freshId, oldId);

    // The old record's late clear, as queued on another VM, runs after the new load.
    ASSERT_TRUE(VM().PostFunctor(SharedPtr<Functor>(new LuaClearScriptFunctor(&VM(), String("Greeter"), oldId))));
    EXPECT_EQ(VM().RunPendingFunctors(), 1u);
    EXPECT_EQ(GlobalType("Greeter"), LUA_TTABLE);
    // A clear by the same (or a newer) id removes it; any global that is no marked table goes too.
    ClearScriptInVM(state_, String("Greeter"), freshId);
    EXPECT_EQ(GlobalType("Greeter"), LUA_TNIL);
    ASSERT_EQ(RunChunk(state_, "rawset(_G, 'Plain', 5) rawset(_G, 'Marked', { _scriptInstanceId = 99 })"), "");
    ClearScriptInVM(state_, String("Plain"), 0);
    ClearScriptInVM(state_, String("Marked"), 0);  // a number is no 8-byte instance id
    EXPECT_EQ(GlobalType("Plain"), LUA_TNIL);
    EXPECT_EQ(GlobalType("Marked"), LUA_TNIL);
    EXPECT_EQ(lua_gettop(state_), 0);
}

TEST_F(ScriptEntityTest, AnExtendingScriptInheritsItsBaseAndKeepsItAlive) {
    const String base = Write("Base.lua", "Base = {}\nfunction Base.Who() return 'base' end\n"
                                          "function Base.Shared() return 'shared' end\n");
    const String derived = Write("Derived.lua", "Derived = { extend = [[" + std::string(base.GetText()) +
                                                    "]] }\nfunction Derived.Who() return 'derived' end\n");
    EntityPtrT<Script> script = CreateScript(derived);
    ASSERT_TRUE(script->HasRecord());
    const SharedPtr<impl::ScriptImpl>& record = script->GetRecord();
    ASSERT_TRUE(record->GetBaseScript());
    EXPECT_STREQ(record->GetBaseScript()->GetName().GetText(), "Base");
    EXPECT_EQ(EvaluateToText(state_, "getmetatable(Derived).__index == Base"), "true");
    EXPECT_EQ(EvaluateToText(state_, "getmetatable(Derived) == debug.getregistry().Derived"), "true");
    DynamicArray<Value> results;
    ASSERT_EQ(Call(*script, "Shared", {}, 1, results), kResultOk);  // found through the base
    EXPECT_STREQ(results.data[0].ToString().GetText(), "shared");
    EXPECT_EQ(impl::ScriptImpl::GetRecordCount(), 2u);
    // The derived record holds the base: both go with the last script.
    script.Reset();
    EXPECT_EQ(impl::ScriptImpl::GetRecordCount(), 0u);
    EXPECT_EQ(GlobalType("Base"), LUA_TNIL);

    // A base that cannot be loaded fails the load with the missing-global code.
    ScriptLoadDescription description;
    description.name = String("Orphan");
    description.path = Write("Orphan.lua", "Orphan = { extend = 'nowhere/Missing.lua' }\n");
    SharedPtr<impl::ScriptImpl> baseSlot;
    EXPECT_EQ(LoadScriptIntoVM(description, VM(), &baseSlot), kResultScriptGlobalMissing);
    EXPECT_FALSE(baseSlot);
    EXPECT_EQ(SetScriptExtends(state_, String("Orphan"), String("Missing")), kResultScriptGlobalMissing);
    EXPECT_EQ(lua_gettop(state_), 0);
}

TEST_F(ScriptEntityTest, ALoopOfExtendingScriptsLoadsOnceInsteadOfRecursingWithoutEnd) {
    const std::string pathA = (folder_ / "LoopA.lua").string();
    const std::string pathB = (folder_ / "LoopB.lua").string();
    Write("LoopA.lua", "LoopA = { extend = [[" + pathB + "]] }\nfunction LoopA.Name() return 'a' end\n");
    Write("LoopB.lua", "LoopB = { extend = [[" + pathA + "]] }\n");
    EntityPtrT<Script> script = CreateScript(String(pathA.c_str()));
    ASSERT_TRUE(script->HasRecord());
    // The base further up the loop is linked, not held: the records go with the script.
    EXPECT_TRUE(script->GetRecord()->GetBaseScript());
    EXPECT_FALSE(script->GetRecord()->GetBaseScript()->GetBaseScript());
    DynamicArray<Value> results;
    EXPECT_EQ(Call(*script, "Name", {}, 1, results), kResultOk);
    // A missing function walks the loop of "__index" tables until Lua stops it: an error, not a hang.
    DynamicArray<Value> missing;
    EXPECT_NE(Call(*script, "Absent", {}, 1, missing), kResultOk);
    EXPECT_EQ(lua_gettop(state_), 0);
    script.Reset();
    EXPECT_EQ(impl::ScriptImpl::GetRecordCount(), 0u);
}

TEST_F(ScriptEntityTest, AScriptNamedLikeARegisteredClassTakesTheErrorName) {
    const EntityPtrT<Script> script = CreateScript(Fixture("Script.lua"));
    EXPECT_STREQ(script->GetName().GetText(), kErrorScriptName);
    EXPECT_FALSE(script->HasRecord());  // the file never defines the error name
    EXPECT_EQ(GlobalType("_ErrorScript"), LUA_TNIL);
    DynamicArray<Value> results;
    EXPECT_EQ(Call(*script, "Any", {}, 1, results), kResultScriptNoRecord);
    // A file of that name that defines the error name loads under it.
    const EntityPtrT<SafeScript> safe = CreateSafeScript(Write("Entity.lua", "_ErrorScript = { x = 1 }\n"));
    EXPECT_STREQ(safe->GetName().GetText(), kErrorScriptName);
    EXPECT_TRUE(safe->HasRecord());
    EXPECT_EQ(EvaluateToText(state_, "_ErrorScript.x"), "1");
}

TEST_F(ScriptEntityTest, ReloadingRunsEveryFileAgainAndReplacesItsTable) {
    const String path = Write("Counter.lua", "Counter = { version = 1 }\n");
    const EntityPtrT<Script> script = CreateScript(path);
    ASSERT_TRUE(script->HasRecord());
    EXPECT_EQ(EvaluateToText(state_, "Counter.version"), "1");
    Write("Counter.lua", "Counter = { version = 2 }\n");
    ReloadAllScripts();
    EXPECT_EQ(EvaluateToText(state_, "Counter.version"), "2");
    EXPECT_TRUE(script->GetRecord()->IsLoadedIn(VM()));
    Write("Counter.lua", "Counter = { version = 3 }\n");
    ASSERT_EQ(RunChunk(state_, "Script.ReloadAll()"), "");
    EXPECT_EQ(EvaluateToText(state_, "Counter.version"), "3");
    // A file that now fails leaves the record unloaded there; the next call loads it again.
    Write("Counter.lua", "Counter = {\n");
    ReloadAllScripts();
    EXPECT_FALSE(script->GetRecord()->IsLoadedIn(VM()));
    Write("Counter.lua", "Counter = { version = 4 }\nfunction Counter.Get() return Counter.version end\n");
    DynamicArray<Value> results;
    ASSERT_EQ(Call(*script, "Get", {}, 1, results), kResultOk);
    EXPECT_EQ(results.data[0].ToDouble(), 4.0);
}

TEST_F(ScriptEntityTest, ReloadingAnExtendingScriptReloadsItsBaseAndLinksTheNewTables) {
    const std::string basePath = (folder_ / "Parent.lua").string();
    Write("Parent.lua", "Parent = {}\nfunction Parent.Shared() return 'old' end\n");
    const std::string child = "Child = { extend = [[" + basePath + "]] }\n";
    const String path = Write("Child.lua", child + "function Child.Who() return 'child1' end\n");
    const EntityPtrT<Script> script = CreateScript(path);
    ASSERT_TRUE(script->HasRecord());
    const SharedPtr<impl::ScriptImpl> base = script->GetRecord()->GetBaseScript();
    ASSERT_TRUE(base);

    Write("Parent.lua", "Parent = {}\nfunction Parent.Shared() return 'new' end\n");
    Write("Child.lua", child + "function Child.Who() return 'child2' end\n");
    ReloadAllScripts();
    // Both tables are new, marked loaded, and the child's table inherits from the new base table.
    EXPECT_TRUE(script->GetRecord()->IsLoadedIn(VM()));
    EXPECT_TRUE(base->IsLoadedIn(VM()));
    EXPECT_EQ(EvaluateToText(state_, "Child.Who()"), "child2");
    EXPECT_EQ(EvaluateToText(state_, "Child.Shared()"), "new");
    EXPECT_EQ(EvaluateToText(state_, "getmetatable(Child).__index == Parent"), "true");
    EXPECT_EQ(script->GetRecord()->GetBaseScript().Get(), base.Get());
    EXPECT_EQ(VM().RunPendingFunctors(), 0u);  // nothing was queued for the thread's own VM
    EXPECT_EQ(lua_gettop(state_), 0);
}

TEST_F(ScriptEntityTest, TheLoadCallbackRunsInTheVMBeforeTheTableIsMarked) {
    static int calls = 0;
    calls = 0;
    const String path = Write("Hooked.lua", "Hooked = {}\n");
    const SharedPtr<impl::ScriptImpl> record = impl::ScriptImpl::Get(
        String("Hooked"), path, nullptr,
        [](Lua& vm, void* user) {
            ++*static_cast<int*>(user);
            lua_getglobal(vm.GetState(), "Hooked");
            lua_pushboolean(vm.GetState(), 1);
            lua_setfield(vm.GetState(), -2, "hooked");
            lua_pop(vm.GetState(), 1);
        },
        &calls);
    ASSERT_TRUE(record);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(EvaluateToText(state_, "Hooked.hooked"), "true");
    EXPECT_EQ(lua_gettop(state_), 0);
}

TEST_F(ScriptEntityTest, TheScriptClassMakesScriptsFromLua) {
    const std::string path = Fixture("Greeter.lua").GetText();
    EXPECT_EQ(EvaluateToText(state_, "Script.GetScript([[" + path + "]]):GetClassName()"), "Script");
    EXPECT_EQ(EvaluateToText(state_, "Greeter.Join('a', 'b')"), "ab");
    EXPECT_EQ(RunChunk(state_, "Script.GetScript({})"), "bad argument #1 to 'GetScript' (string expected, got table)");
    EXPECT_EQ(EvaluateToText(state_, "rawget(SafeScript, 'GetScript')"), "nil");  // SafeScript binds none
    EXPECT_EQ(lua_gettop(state_), 0);
}

TEST_F(ScriptEntityTest, WithoutAPoolNoRecordIsMade) {
    test::EndLuaVM();
    const EntityPtrT<Script> script = CreateScript(Fixture("Greeter.lua"));
    EXPECT_FALSE(script->HasRecord());
    DynamicArray<Value> results;
    EXPECT_EQ(Call(*script, "Join", {}, 1, results), kResultScriptNoRecord);
    EXPECT_EQ(impl::ScriptImpl::GetRecordCount(), 0u);
}

}  // namespace
}  // namespace qel::test
