// Bridge functors: "Execute" of a Lua functor through its script (results, lastResult, unknown names), which
// script a Lua functor picks, scripts named like classes, registration by name (plain functors, functor sets,
// two bodies of one name), and how dynamic properties become parameters.
#include <gtest/gtest.h>

#include <string>

#include "qel/data/tests/BridgeTestSupport.h"

namespace qel::test {
namespace {

class BridgeFunctorTest : public BridgeTest {
protected:
    void TearDown() override {
        set.Reset();
        functor.Reset();
        lua.Reset();
        BridgeTest::TearDown();
    }
    // functor (a Lua functor named name, parameter base = 21) -> lua (scriptPath = the fixture).
    void BuildLuaFunctor(const char* name, const char* fixture) {
        functor = MakeNode<BridgeLuaFunctorData>("functor");
        lua = MakeNode<BridgeLuaData>("lua");
        functor->functorName = String(name);
        lua->scriptPath = Path(BridgeFixture(fixture));
        AppendChild(*functor, lua.Get());
        SetDynamic(*functor, "base", kTypeInt32, Value(int32_t{21}));
        set = MakeBodies(*functor, *lua);
        functorBody = BodyOf<BridgeLuaFunctorBody>(*set, *functor);
        luaBody = BodyOf<BridgeLuaDataBody>(*set, *lua);
        ASSERT_TRUE(functorBody != nullptr && luaBody != nullptr);
        SetUpAll(*set, {functorBody, luaBody});
        for (int walk = 0; walk < 2; ++walk) set->UpdateBodies();
    }
    // Renames the functor as an editor would (the body re-registers at the next update).
    void Rename(const char* name) {
        SetValueAndNotify(*functor, Property(*functor, "functorName"), Value(String(name)));
        set->UpdateBodies();
    }
    // BridgeFunctor:Execute(name) from Lua, as a number (the chunk's error text fails the test).
    double Execute(const char* name) {
        const std::string chunk = std::string("rawset(_G, 'executed', BridgeFunctor:Execute('") + name + "'))";
        EXPECT_EQ(Run(chunk.c_str()), "");
        lua_getglobal(state_, "executed");
        const double result = lua_tonumber(state_, -1);
        lua_pop(state_, 1);
        return result;
    }
    double ScriptCalls() {
        EXPECT_EQ(Run("rawset(_G, 'calls', MatchRules and MatchRules.calls or 0)"), "");
        lua_getglobal(state_, "calls");
        const double calls = lua_tonumber(state_, -1);
        lua_pop(state_, 1);
        return calls;
    }

    EntityPtrT<BridgeLuaFunctorData> functor;
    EntityPtrT<BridgeLuaData> lua;
    EntityPtrT<DataBodySet> set;
    BridgeLuaFunctorBody* functorBody = nullptr;
    BridgeLuaDataBody* luaBody = nullptr;
};

TEST_F(BridgeFunctorTest, ALuaFunctorRunsItsScriptFunctionAndKeepsTheFirstResult) {
    BuildLuaFunctor("Double", "MatchRules.lua");
    ASSERT_NE(luaBody->GetScript(), nullptr);
    EXPECT_STREQ(luaBody->GetScript()->GetName().GetText(), "MatchRules");
    EXPECT_EQ(functorBody->GetScript(), luaBody->GetScript());

    struct Row {
        const char* function;
        double result;  // what Execute returns and lastResult holds
    };
    const Row rows[] = {
        {"Double", 42.0},   // param:GetParam("base") * 2
        {"Several", 3.0},   // only the first of three
        {"Nothing", 0.0},   // no result: int32 0
        {"Fail", 0.0},      // a Lua error: int32 0, nothing raised to the caller
        {"Missing", 0.0},   // no such function
        {"Double", 42.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        Rename(row.function);
        BridgeFunctor::lastResult = Value(int32_t{-7});
        EXPECT_EQ(Execute(row.function), row.result);
        EXPECT_EQ(BridgeFunctor::lastResult.ToDouble(), row.result);
    }
    EXPECT_EQ(ScriptCalls(), 5.0);
}

TEST_F(BridgeFunctorTest, ExecuteOfAnUnknownNameRunsNothingAndReturnsThePreviousResult) {
    BuildLuaFunctor("Double", "MatchRules.lua");
    EXPECT_EQ(Execute("Double"), 42.0);
    EXPECT_EQ(Execute("Unknown"), 42.0);
    EXPECT_EQ(ScriptCalls(), 1.0);
    EXPECT_NE(Run("BridgeFunctor:Execute({})").find("string expected, got table"), std::string::npos);
    // Without a current collector nothing is found either.
    BridgeFunctorCollector::ReleaseInstance();
    EXPECT_EQ(Execute("Double"), 42.0);
    EXPECT_EQ(ScriptCalls(), 1.0);
}

TEST_F(BridgeFunctorTest, AScriptNamedLikeARegisteredClassBecomesTheErrorScriptAndNeverRuns) {
    BuildLuaFunctor("Double", "BridgeResultData.lua");
    ASSERT_NE(luaBody->GetScript(), nullptr);
    EXPECT_STREQ(luaBody->GetScript()->GetName().GetText(), kErrorScriptName);
    EXPECT_EQ(Execute("Double"), 0.0);
    EXPECT_EQ(Run("assert((BridgeResultDataCalls or 0) == 0)"), "");
}

TEST_F(BridgeFunctorTest, TheScriptFollowsScriptPathAndIsKeptWhileThePathStays) {
    BuildLuaFunctor("Double", "MatchRules.lua");
    SafeScript* first = luaBody->GetScript();
    luaBody->RequestUpdate();  // the hook only refreshes the script: no update is asked for
    EXPECT_EQ(luaBody->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
    EXPECT_EQ(luaBody->GetScript(), first);

    SetValueAndNotify(*lua, Property(*lua, "scriptPath"), Value(Path(BridgeFixture("OtherRules.lua"))));
    set->UpdateBodies();  // the Lua data body; the functor above it is marked
    set->UpdateBodies();
    ASSERT_NE(luaBody->GetScript(), nullptr);
    EXPECT_STREQ(luaBody->GetScript()->GetName().GetText(), "OtherRules");
    EXPECT_EQ(Execute("Double"), -1.0);

    SetValueAndNotify(*lua, Property(*lua, "scriptPath"), Value(Path()));
    set->UpdateBodies();
    set->UpdateBodies();
    EXPECT_EQ(luaBody->GetScript(), nullptr);
    EXPECT_EQ(functorBody->GetScript(), nullptr);
    BridgeFunctor::lastResult = Value(int32_t{5});
    EXPECT_EQ(Execute("Double"), 0.0);  // reset before the run; a functor without a script changes nothing
}

TEST_F(BridgeFunctorTest, ALuaFunctorTakesTheScriptOfItsFirstLuaRelatedChildOnly) {
    // top -> (empty Lua data, Lua data with a script): no script. borrower -> inner Lua functor -> Lua data.
    const auto top = MakeNode<BridgeLuaFunctorData>("top");
    const auto empty = MakeNode<BridgeLuaData>("empty");
    const auto scripted = MakeNode<BridgeLuaData>("scripted");
    const auto borrower = MakeNode<BridgeLuaFunctorData>("borrower");
    const auto inner = MakeNode<BridgeLuaFunctorData>("inner");
    const auto plain = MakeNode<BridgeDataNode>("plain");
    scripted->scriptPath = Path(BridgeFixture("MatchRules.lua"));
    AppendChild(*top, empty.Get());
    AppendChild(*top, scripted.Get());
    AppendChild(*borrower, plain.Get());
    AppendChild(*borrower, inner.Get());
    AppendChild(*inner, scripted.Get());
    const auto bodies = MakeBodies(*top, *empty, *scripted, *borrower, *inner, *plain);
    std::initializer_list<DataBody*> all = {BodyOf<DataBody>(*bodies, *top),      BodyOf<DataBody>(*bodies, *empty),
                                            BodyOf<DataBody>(*bodies, *scripted), BodyOf<DataBody>(*bodies, *borrower),
                                            BodyOf<DataBody>(*bodies, *inner),    BodyOf<DataBody>(*bodies, *plain)};
    SetUpAll(*bodies, all);
    for (int walk = 0; walk < 3; ++walk) bodies->UpdateBodies();

    EXPECT_EQ(BodyOf<BridgeLuaFunctorBody>(*bodies, *top)->GetScript(), nullptr);
    Script* innerScript = BodyOf<BridgeLuaFunctorBody>(*bodies, *inner)->GetScript();
    ASSERT_NE(innerScript, nullptr);
    EXPECT_EQ(BodyOf<BridgeLuaFunctorBody>(*bodies, *borrower)->GetScript(), innerScript);
}

TEST_F(BridgeFunctorTest, OnlyLuaFunctorBodiesAreFoundByNameAndSetsStayApart) {
    // A plain functor node keeps the plain node body and never registers; a set registers in its own table and
    // lists its child functors.
    const auto plainFunctor = MakeNode<BridgeFunctorData>("plain");
    const auto functorSet = MakeNode<BridgeFunctorSet>("set");
    const auto kick = MakeNode<BridgeLuaFunctorData>("kick");
    const auto pass = MakeNode<BridgeLuaFunctorData>("pass");
    plainFunctor->functorName = String("Plain");
    functorSet->functorName = String("Moves");
    kick->functorName = String("Kick");
    pass->functorName = String("Pass");
    AppendChild(*functorSet, kick.Get());
    AppendChild(*functorSet, pass.Get());
    SetDynamic(*functorSet, "power", kTypeInt32, Value(int32_t{8}));
    SetDynamic(*kick, "spin", kTypeInt32, Value(int32_t{1}));
    const auto bodies = MakeBodies(*plainFunctor, *kick, *pass, *functorSet);
    EXPECT_EQ(BodyOf<BridgeFunctorBody>(*bodies, *plainFunctor), nullptr);
    auto* setBody = BodyOf<BridgeFunctorSetBody>(*bodies, *functorSet);
    ASSERT_NE(setBody, nullptr);
    SetUpAll(*bodies, {BodyOf<DataBody>(*bodies, *plainFunctor), BodyOf<DataBody>(*bodies, *kick),
                       BodyOf<DataBody>(*bodies, *pass), setBody});
    for (int walk = 0; walk < 2; ++walk) bodies->UpdateBodies();

    EXPECT_EQ(collector_->GetFunctorCount(), 2u);
    EXPECT_EQ(collector_->GetFunctorSetCount(), 1u);
    EXPECT_FALSE(BridgeFunctorCollector::FindFunctor(String("Plain")));
    EXPECT_FALSE(BridgeFunctorCollector::FindFunctor(String("Moves")));
    EXPECT_EQ(BridgeFunctorCollector::FindFunctor(String("Kick")).Get(), BodyOf<DataBody>(*bodies, *kick));

    BridgeParam* in = setBody->GetInParam();
    ASSERT_EQ(in->GetFunctorCount(), 2u);
    EXPECT_STREQ(in->GetFunctorNames().data[0].GetText(), "Kick");
    EXPECT_EQ(in->FindFunctor(String("Pass")).Get(), BodyOf<DataBody>(*bodies, *pass));
    EXPECT_EQ(in->GetInt32(String("power")), 8);
    EXPECT_FALSE(in->HasParam(String("spin")));  // a set reads only its own node
    EXPECT_EQ(setBody->GetOutParam()->GetFunctorCount(), 2u);
}

TEST_F(BridgeFunctorTest, OfTwoBodiesWithOneNameTheLastSetUpIsFoundUntilEitherGoesOrIsRenamed) {
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "renamed");
        auto first = MakeNode<BridgeLuaFunctorData>("first");
        auto second = MakeNode<BridgeLuaFunctorData>("second");
        first->functorName = String("Shoot");
        second->functorName = String("Shoot");
        EntityPtrT<DataBodySet> bodies = MakeBodies(*first, *second);
        auto* firstBody = BodyOf<BridgeLuaFunctorBody>(*bodies, *first);
        auto* secondBody = BodyOf<BridgeLuaFunctorBody>(*bodies, *second);
        firstBody->Setup();
        EXPECT_EQ(BridgeFunctorCollector::FindFunctor(String("Shoot")).Get(), firstBody);
        secondBody->Setup();
        EXPECT_EQ(BridgeFunctorCollector::FindFunctor(String("Shoot")).Get(), secondBody);
        firstBody->Setup();  // its name is unchanged: it does not register again
        EXPECT_EQ(BridgeFunctorCollector::FindFunctor(String("Shoot")).Get(), secondBody);

        if (destroy) {
            // The older body goes (with its set; the newer body is held here): the name leaves the table,
            // whichever body held it.
            const EntityPtrT<BridgeLuaFunctorBody> keepSecond(secondBody);
            bodies.Reset();
            DrainGlobalReleaseQueue();
            ASSERT_EQ(keepSecond->GetFunctorName(), String("Shoot"));
            EXPECT_FALSE(BridgeFunctorCollector::FindFunctor(String("Shoot")));
        } else {
            firstBody->SetFunctorName(String("Volley"));
            EXPECT_FALSE(BridgeFunctorCollector::FindFunctor(String("Shoot")));
            EXPECT_EQ(BridgeFunctorCollector::FindFunctor(String("Volley")).Get(), firstBody);
        }
    }
}

TEST_F(BridgeFunctorTest, DynamicPropertiesBecomeParametersByTheirContainer) {
    const auto node = MakeNode<BridgeDataNode>("node");
    const String one("one"), none("none"), many("many"), pair("pair"), map("map"), list("list");
    ASSERT_EQ(AddDynamicProperty(*node, kTypeInt32, one, 1, kContainerDynamicArray), kResultOk);
    ASSERT_EQ(AddDynamicProperty(*node, kTypeInt32, none, 1, kContainerDynamicArray), kResultOk);
    ASSERT_EQ(AddDynamicProperty(*node, kTypeInt32, many, 1, kContainerDynamicArray), kResultOk);
    ASSERT_EQ(AddDynamicProperty(*node, kTypeFloat, pair, 2, kContainerStaticArray), kResultOk);
    ASSERT_EQ(AddDynamicProperty(*node, kTypeString, map, 1, kContainerStringMap), kResultOk);
    ASSERT_EQ(AddDynamicProperty(*node, kTypeInt32, list, 1, kContainerList), kResultOk);
    AppendProperty<int32_t>(*node, FindDynamicProperty(*node, one), 5);
    for (int32_t i = 1; i <= 3; ++i) AppendProperty<int32_t>(*node, FindDynamicProperty(*node, many), i);
    SetPropertyAt<float>(*node, FindDynamicProperty(*node, pair), 1, 0.5f, false);
    AddPropertyByKey<String>(*node, FindDynamicProperty(*node, map), String("coach"), String("Ama"), true);
    AddPropertyByKey<String>(*node, FindDynamicProperty(*node, map), String("kit"), String("red"), true);

    const EntityPtrT<BridgeParamImpl> param = BridgeParamImpl::Create(nullptr);
    BridgeDataNodeBody::CollectEntityParams(param.Get(), node.Get());
    struct Row {
        const char* name;
        bool single;
        bool array;
        uint32_t arrayCount;
    };
    const Row rows[] = {
        {"one", true, false, 0},    // one element: a single value
        {"none", false, true, 0},   // no element: an empty array
        {"many", false, true, 3},
        {"pair", false, true, 2},   // a static array of two
        {"map", false, false, 0},   // the map's own name is not used ...
        {"coach", true, false, 0},  // ... its keys are
        {"kit", true, false, 0},
        {"list", false, false, 0},  // a list never becomes a parameter
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const String key(row.name);
        EXPECT_EQ(param->GetParamType(key) != kTypePropertyInfo, row.single);
        EXPECT_EQ(param->HasArrayParam(key), row.array);
        EXPECT_EQ(param->GetArrayParam(key).values.count, row.arrayCount);
    }
    EXPECT_EQ(param->GetInt32(one), 5);
    EXPECT_STREQ(param->GetString(String("kit")).GetText(), "red");
    EXPECT_EQ(param->GetArrayParam(many).values.data[2].ToInt32(), 3);
    EXPECT_FLOAT_EQ(param->GetArrayParam(pair).values.data[1].ToFloat(), 0.5f);
}

}  // namespace
}  // namespace qel::test
