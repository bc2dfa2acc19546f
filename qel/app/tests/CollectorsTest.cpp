// Label objects through the factory hook, and the stage-block position setter's script functions.
#include <string>

#include <gtest/gtest.h>

#include "qel/app/BlockPositionSetter.h"
#include "qel/app/LabelObject.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/Geometry.h"
#include "qel/entity/EntityInfo.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace qel::test {
namespace {

class RecordingFactory final : public LabelFactory {
public:
    void Create(EntityPtr& label, Data* /*data*/, const BoundingBox& /*box*/, const String& sceneName) override {
        scene = sceneName.GetText();
        label = made;
    }
    EntityPtr made{new Entity()};
    std::string scene;
};

TEST(LabelObjects, OnlyAnInstalledFactoryMakesLabels) {
    EntityPtr label{new Entity()};
    CreateLabelObject(label, nullptr, BoundingBox(), String("pitch"));
    EXPECT_FALSE(label);  // without a factory the label is none, whatever it held
    RecordingFactory factory;
    SetLabelFactory(&factory);
    CreateLabelObject(label, nullptr, BoundingBox(), String("pitch"));
    SetLabelFactory(nullptr);
    EXPECT_EQ(label.Get(), factory.made.Get());
    EXPECT_EQ(factory.scene, "pitch");
    EXPECT_TRUE(AreLabelsEnabled());
    EXPECT_STREQ(LabelObject::GetStaticEntityInfo()->name.GetText(), "LabelObject");
}

class PositionSetterScripts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        StageBlockCurrentPositionSetterClass::RegisterEntity();
    }
    void TearDown() override {
        ReleaseStageBlockPositionSetter();
        EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
    std::string Run(const char* chunk) {
        if (luaL_dostring(state_, chunk) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_pop(state_, 1);
        return message;
    }
    lua_State* state_ = StartLuaVM();
};

TEST_F(PositionSetterScripts, TheFunctionsSteerTheSetterWhileItExists) {
    // No setter: nothing to set, and the switch reads false.
    EXPECT_EQ(Run("StageBlockCurrentPositionSetter.SetEnable(true) StageBlockCurrentPositionSetter.SetPosition(1, 2) "
                  "assert(StageBlockCurrentPositionSetter.GetEnable() == false)"),
              "");
    CreateStageBlockPositionSetter();
    const auto setter = GetStageBlockPositionSetter();
    ASSERT_TRUE(setter);
    EXPECT_EQ(setter->priority, 1);
    EXPECT_EQ(Run("StageBlockCurrentPositionSetter.SetEnable(1) "
                  "assert(StageBlockCurrentPositionSetter.GetEnable())"),
              "");
    EXPECT_TRUE(setter->enabled.load());
    struct Row {
        const char* call;
        int32_t x;
        int32_t y;
    };
    const Row rows[] = {
        {"StageBlockCurrentPositionSetter.SetPosition(3.7, -2.2)", 3, -2},
        {"StageBlockCurrentPositionSetter.SetPosition('x', {})", 0, 0},
        {"StageBlockCurrentPositionSetter.SetPosition('12', 1e20)", 12, INT32_MAX},
        {"StageBlockCurrentPositionSetter.SetPosition(0/0, -1e20)", 0, INT32_MIN},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(Run(row.call), "") << row.call;
        EXPECT_EQ(setter->x.load(), row.x) << row.call;
        EXPECT_EQ(setter->y.load(), row.y) << row.call;
    }
    EXPECT_EQ(Run("StageBlockCurrentPositionSetter.SetEnable(nil)"), "");
    EXPECT_FALSE(setter->enabled.load());
    ReleaseStageBlockPositionSetter();
    EXPECT_FALSE(GetStageBlockPositionSetter());
}

}  // namespace
}  // namespace qel::test
