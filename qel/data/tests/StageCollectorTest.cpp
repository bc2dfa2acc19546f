// Stages made by scripts in the "Stage" level, and the persistent collector's actor list with its script
// methods and their errors.
#include <gtest/gtest.h>

#include <string>

#include "qel/app/ActorCollector.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/CoreModule.h"
#include "qel/app/Scene.h"
#include "qel/data/PersistentCollector.h"
#include "qel/data/Stage.h"
#include "qel/data/tests/DataSetFileTestSupport.h"

namespace qel::test {
namespace {

class StageCollectorTest : public DataSetFileTest {
protected:
    void SetUp() override {
        DataSetFileTest::SetUp();
        ClearActorLevels();
        GetCoreModule()->Setup();
        RegisterClosingJobCategories();
        Actor::RegisterEntity();
        Scene::RegisterEntity();
        Stage::RegisterEntity();
        PersistentCollector::RegisterEntity();
    }
    void TearDown() override {
        DataSetFileTest::TearDown();
        ClearActorLevels();
    }
    std::string Run(const std::string& chunk) {
        const int top = lua_gettop(state_);
        std::string result;
        if (luaL_loadstring(state_, chunk.c_str()) != 0 || lua_pcall(state_, 0, 1, 0) != 0) {
            result = std::string("error: ") + lua_tostring(state_, -1);
        } else {
            lua_getglobal(state_, "tostring");
            lua_insert(state_, -2);
            lua_call(state_, 1, 1);
            result = lua_tostring(state_, -1);
        }
        lua_settop(state_, top);
        return result;
    }
};

TEST_F(StageCollectorTest, ScriptsMakeStagesInTheStageLevel) {
    lua_getglobal(state_, "Stage");
    ASSERT_EQ(lua_type(state_, -1), LUA_TTABLE);
    lua_pop(state_, 1);
    ASSERT_EQ(luaL_loadstring(state_, "return Stage({name = 'Pitch'})"), 0);
    ASSERT_EQ(lua_pcall(state_, 0, 1, 0), 0) << lua_tostring(state_, -1);
    const EntityPtr made = LuaToEntity(state_, -1);
    lua_pop(state_, 1);
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->GetEntityInfo(), &Stage::GetClassInfo());
    auto* stage = static_cast<Stage*>(made.Get());
    EXPECT_EQ(stage->GetName(), String("Pitch"));
    EXPECT_EQ(stage->GetEntityInfo().superClass, Actor::GetStaticEntityInfo());
}

TEST_F(StageCollectorTest, TheCollectorKeepsActorsUntilRemovedAndReportsUnknownOnes) {
    const EntityPtr collector = PersistentCollector::Create();
    auto* list = static_cast<PersistentCollector*>(collector.Get());
    const EntityPtrT<Actor> first(new Actor(String("first"), String("Stage")));
    const EntityPtrT<Actor> second(new Actor(String("second"), String("Stage")));
    EXPECT_EQ(list->AddActor(first.Get()), kResultOk);
    EXPECT_EQ(list->AddActor(first.Get()), kResultOk);  // duplicates are kept
    EXPECT_EQ(list->AddActor(second.Get()), kResultOk);
    EXPECT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->RemoveActor(first.Get()), kResultOk);  // every entry of it
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_FALSE(list->Holds(first.Get()));
    EXPECT_TRUE(list->Holds(second.Get()));
    EXPECT_EQ(static_cast<uint32_t>(list->RemoveActor(first.Get())), 0x84E8902Du);

    LuaPushEntity(state_, list);
    test::SetGlobal(state_, "collector");
    LuaPushEntity(state_, second.Get());
    test::SetGlobal(state_, "actor");
    EXPECT_EQ(Run("collector:RemoveActor(actor) return 'ok'"), "ok");
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_NE(Run("collector:RemoveActor(actor)").find("cannot remove an actor:"), std::string::npos);
    EXPECT_NE(Run("collector:AddActor(collector)").find("arg2 must be an actor!"), std::string::npos);
    EXPECT_NE(Run("collector:AddActor(nil)").find("arg2 must be an actor!"), std::string::npos);
    EXPECT_EQ(Run("collector:AddActor(actor) return 'ok'"), "ok");
    EXPECT_TRUE(list->Holds(second.Get()));
}

}  // namespace
}  // namespace qel::test
