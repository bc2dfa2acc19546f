// Block controller data. Stage: defaults, the description handed to the controller (clamps and narrowing), the
// groups the controller makes, switching with "enable", small-block package names and the file kind offered.
// Passive: the states through load and unload, automatic requests from the linked groups, the script hooks of a
// fixture, the link filter of "blockGroups" and "GetBlockGroup".
#include "qel/data/BlockControllerData.h"

#include <gtest/gtest.h>

#include "qel/app/Actor.h"
#include "qel/app/Application.h"
#include "qel/app/Bucket.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/DataSet.h"
#include "qel/app/Game.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/Scene.h"
#include "qel/data/BlockGroupData.h"
#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/job/TaskQueue.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/ScriptEntity.h"

namespace qel::test {
namespace {

class StageControllerDataTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        DataSet::RegisterEntity();
        StageBlockControllerData::RegisterEntity();
        StageBlockControllerDataBody::RegisterEntity();
        dataSet_ = DataSet::Create();
        EntityPtr entity = StageBlockControllerData::Create();
        data_ = static_cast<StageBlockControllerData*>(entity.Get());
        data_->SetName(String("Stage"));
        ASSERT_EQ(dataSet_->AddData(data_), kResultOk);
        set_ = dataSet_->CreateDataBodySet();
        body_ = static_cast<StageBlockControllerDataBody*>(set_->GetDataBody(String("Stage")).Get());
        ASSERT_NE(body_, nullptr);
    }
    void TearDown() override {
        set_.Reset();
        dataSet_.Reset();
        DataClassTest::TearDown();
    }

    EntityPtrT<DataSet> dataSet_;
    EntityPtrT<DataBodySet> set_;
    StageBlockControllerData* data_ = nullptr;
    StageBlockControllerDataBody* body_ = nullptr;
};

TEST_F(StageControllerDataTest, TheDescriptionClampsLargeBlocksAndNarrowsTheCentre) {
    EXPECT_EQ(StageBlockControllerData::GetClassInfo().version, 4);
    EXPECT_EQ(data_->countX, 3u);
    EXPECT_EQ(data_->centerIndexX, 100u);
    data_->largeBlockCount = 9;
    data_->centerIndexX = 70000;
    data_->centerIndexZ = 0xFFFF;
    const StageBlockControllerDesc desc = data_->MakeDesc();
    EXPECT_EQ(desc.name, String("Stage"));
    EXPECT_EQ(desc.stageName, String(StageBlockControllerData::kDefaultStageName));
    EXPECT_EQ(desc.largeBlockCount, 4u);
    EXPECT_EQ(desc.centerIndexX, 4464);
    EXPECT_EQ(desc.centerIndexZ, -1);
    EXPECT_EQ(desc.blockSizeX, 1000);
    EXPECT_EQ(desc.largeBlockLoadingMarginX, 0);  // the data's value, not the controller's default
    EXPECT_TRUE(desc.stageBlockFilePath.IsEmpty());
}

TEST_F(StageControllerDataTest, EnableCreatesTheControllerAndItsGroupsAndDisableReleasesThemInTwoUpdates) {
    data_->largeBlockCount = 9;
    data_->largeBlockSizeInBytes = 2048;
    data_->commonBlockSizeInBytes = 1000;
    data_->blockSizeInBytes = 4096;
    body_->Update();
    EXPECT_EQ(body_->GetController(), nullptr);  // disabled: nothing

    data_->enable = true;
    body_->Update();
    StageBlockController* controller = body_->GetController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetDesc().largeBlockCount, 4u);
    ASSERT_NE(controller->GetCommonGroup(), nullptr);
    EXPECT_EQ(controller->GetCommonGroup()->GetName(), String("CommonStageBlockGroup"));
    EXPECT_EQ(controller->GetCommonGroup()->GetBlockSize(), 1024u);
    ASSERT_NE(controller->GetLargeGroup(), nullptr);
    EXPECT_EQ(controller->GetLargeGroup()->GetBlockCount(), 4u);
    ASSERT_NE(controller->GetSmallGroup(), nullptr);
    EXPECT_EQ(controller->GetSmallGroup()->GetName(), String("SmallStageBlockGroup"));
    EXPECT_EQ(controller->GetSmallGroup()->GetBlockCount(), 9u);

    // Off and on again before the next update: nothing happens.
    data_->enable = false;
    data_->enable = true;
    body_->Update();
    EXPECT_EQ(body_->GetController(), controller);

    data_->enable = false;
    body_->Update();
    EXPECT_EQ(body_->GetController(), nullptr);
    EXPECT_EQ(BlockGroup::FindBlockGroup(String("SmallStageBlockGroup")), nullptr);
    EXPECT_TRUE(body_->GetAppliedEnable());
    body_->Update();
    EXPECT_FALSE(body_->GetAppliedEnable());
}

TEST_F(StageControllerDataTest, WithoutCommonSizeOrLargeCountThoseGroupsAreNotMade) {
    data_->enable = true;
    body_->Update();
    ASSERT_NE(body_->GetController(), nullptr);
    EXPECT_EQ(body_->GetController()->GetCommonGroup(), nullptr);
    EXPECT_EQ(body_->GetController()->GetLargeGroup(), nullptr);
    EXPECT_NE(body_->GetController()->GetSmallGroup(), nullptr);
}

TEST_F(StageControllerDataTest, TheStageBlockFileOffersOnlyQstb) {
    const PropertyInfo* property = FindProperty(*data_, String("stageBlockFile"));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->index, StageBlockControllerData::kPropertyStageBlockFile);
    PropertyAccessContext context;
    context.object = data_;
    context.descriptor = property;
    DynamicArray<String> kinds;
    kinds.PushBack(String("other"));
    ASSERT_TRUE(StageBlockControllerData::PropertyHandler::Get().GetFileExtensions(context, kinds));
    ASSERT_EQ(kinds.count, 1u);
    EXPECT_EQ(kinds[0], String("qstb"));
    context.descriptor = FindProperty(*data_, String("stageName"));
    EXPECT_FALSE(StageBlockControllerData::PropertyHandler::Get().GetFileExtensions(context, kinds));
}

TEST(StageBlockPackagePath, NamesSmallBlocksByEitherScheme) {
    StageBlockControllerDesc desc;
    desc.stageName = String("st");
    desc.baseDirectoryPath = String("st/blk");
    desc.baseName = String("st");
    EXPECT_EQ(MakeStageBlockPackagePath(desc, 5, 12), Path("st_s_005_012.fpk"));
    EXPECT_EQ(MakeStageBlockPackagePath(desc, -3, 1000), Path("st_s_-03_1000.fpk"));
    desc.useBaseDirectoryPathAndName = true;
    EXPECT_EQ(MakeStageBlockPackagePath(desc, 5, 12), Path("st/blk/005/st_005_012.fpk"));
}

}  // namespace
}  // namespace qel::test

// ---------------------------------------------------------------------------------------------------------------
// The passive controller data
// ---------------------------------------------------------------------------------------------------------------
namespace qel::test {
namespace {

class PassiveControllerDataTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        DataSet::RegisterEntity();
        Script::RegisterEntity();
        BlockGroupData::RegisterEntity();
        BlockGroupDataBody::RegisterEntity();
        PassiveBlockControllerData::RegisterEntity();
        PassiveBlockControllerDataBody::RegisterEntity();
        SetFreeBlockMemory(kInitialFreeBlockMemory);
        SetBlockHelperTaskQueue(&queue_);
        dataSet_ = DataSet::Create();
        EntityPtr groupEntity = BlockGroupData::Create();
        group_ = static_cast<BlockGroupData*>(groupEntity.Get());
        group_->SetName(String("Scripted"));
        group_->blockSizeInBytes = 4096;
        group_->ApplyBlockCount(3);
        group_->block[0] = Path("a.fpk");
        group_->block[2] = Path("b.fpk");
        ASSERT_EQ(dataSet_->AddData(group_), kResultOk);
        EntityPtr controllerEntity = PassiveBlockControllerData::Create();
        data_ = static_cast<PassiveBlockControllerData*>(controllerEntity.Get());
        data_->SetName(String("P"));
        data_->blockGroups.PushBack(EntityLink(group_));
        ASSERT_EQ(dataSet_->AddData(data_), kResultOk);
    }
    void TearDown() override {
        SetBlockHelperTaskQueue(nullptr);
        set_.Reset();
        dataSet_.Reset();
        SetFreeBlockMemory(kInitialFreeBlockMemory);
        DataClassTest::TearDown();
    }
    void MakeBodies() {
        set_ = dataSet_->CreateDataBodySetLocked();
        body_ = static_cast<PassiveBlockControllerDataBody*>(set_->GetDataBody(String("P")).Get());
        ASSERT_NE(body_, nullptr);
    }
    // One frame: the controller's update, the helper tasks, then the body's update.
    // The package reader's part is played here: every package still loading has its files read.
    void Frame() {
        if (body_->GetController() != nullptr) body_->GetController()->Update();
        if (BlockGroup* group = BlockGroup::FindBlockGroup(String("Scripted"))) {
            for (uint32_t i = 0; i < group->GetBlockCount(); ++i) {
                BlockPackage& package = group->GetBlock(i)->GetPackage();
                if (package.GetState() == BlockPackageBase::kStateLoading) package.CompleteLoad(kResultOk);
            }
        }
        while (queue_.RunOne(nullptr)) {
        }
        body_->Update();
    }
    std::vector<std::string> Requests() const {
        std::vector<std::string> seen;
        for (const auto* request : body_->GetController()->GetRequestLog()) {
            seen.push_back(std::string(request->load ? "load " : "unload ") + request->groupName.GetText() + " " +
                           request->packagePath.GetText());
        }
        return seen;
    }

    TaskQueue queue_;
    EntityPtrT<DataSet> dataSet_;
    EntityPtrT<DataBodySet> set_;
    BlockGroupData* group_ = nullptr;
    PassiveBlockControllerData* data_ = nullptr;
    PassiveBlockControllerDataBody* body_ = nullptr;
};

TEST_F(PassiveControllerDataTest, DisabledDataNeverMakesAController) {
    data_->scriptPath = Path((std::string(QUORVEX_BLOCK_FIXTURES) + "/PassiveController.lua").c_str());
    MakeBodies();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(body_->GetController(), nullptr);
    EXPECT_EQ(body_->GetState(), PassiveBlockControllerDataBody::kStateStopped);
    EXPECT_EQ(Run("return #PassiveController.calls"), "0");
}

TEST_F(PassiveControllerDataTest, WithoutAScriptTheLinkedPathsAreRequestedLoadedAndUnloaded) {
    data_->enable = true;
    data_->loadWithDataProperty = true;
    data_->isAddRelatedBlockGroupEachOther = true;
    MakeBodies();
    body_->Update();
    ASSERT_NE(body_->GetController(), nullptr);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"load Scripted a.fpk", "load Scripted b.fpk"}));
    EXPECT_EQ(body_->GetState(), PassiveBlockControllerDataBody::kStateRequested);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(body_->GetState(), PassiveBlockControllerDataBody::kStateRunning);
    BlockGroup* group = BlockGroup::FindBlockGroup(String("Scripted"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetBlock(0)->GetState(), Block::kStateActive);
    EXPECT_EQ(group->GetBlock(1)->GetState(), Block::kStateActive);
    EXPECT_EQ(group->GetBlock(1)->GetPackagePath(), Path("b.fpk"));

    data_->enable = false;
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(body_->GetState(), PassiveBlockControllerDataBody::kStateStopped);
    EXPECT_EQ(body_->GetController(), nullptr);
    EXPECT_EQ(group->GetBlock(0)->GetState(), Block::kStateEmpty);
    EXPECT_EQ(group->GetBlock(1)->GetState(), Block::kStateEmpty);
}

TEST_F(PassiveControllerDataTest, TheScriptHooksDriveTheController) {
    data_->enable = true;
    data_->scriptPath = Path((std::string(QUORVEX_BLOCK_FIXTURES) + "/PassiveController.lua").c_str());
    MakeBodies();
    body_->Update();
    ASSERT_NE(body_->GetController(), nullptr);
    ASSERT_NE(body_->GetScript(), nullptr);
    ASSERT_TRUE(body_->GetScript()->HasRecord());
    EXPECT_EQ(Run("return type(PassiveController)"), "table");
    EXPECT_EQ(Requests(), (std::vector<std::string>{"load Scripted s.fpk"}));
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(body_->GetState(), PassiveBlockControllerDataBody::kStateRunning);
    data_->enable = false;
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Run("return table.concat(PassiveController.calls, ',')"), "OnStart,OnPostActivate,OnEnd");
    EXPECT_EQ(BlockGroup::FindBlockGroup(String("Scripted"))->GetBlock(0)->GetState(), Block::kStateEmpty);
}

TEST_F(PassiveControllerDataTest, BlockGroupsAcceptOnlyBlockGroupDataAndGetBlockGroupFindsTheirBodies) {
    const PropertyInfo* property = FindProperty(*data_, String("blockGroups"));
    ASSERT_NE(property, nullptr);
    InsertThroughAccessor(*data_, property, 0, Value(EntityLink(dataSet_.Get())));
    EXPECT_EQ(data_->blockGroups.count, 1u);  // a data set is no block group data
    InsertThroughAccessor(*data_, property, 1, Value(EntityLink()));
    EXPECT_EQ(data_->blockGroups.count, 2u);
    SetValueAt(*data_, property, 0, Value(EntityLink(dataSet_.Get())), true);
    EXPECT_EQ(data_->blockGroups[0].GetEntity().Get(), group_);

    MakeBodies();
    SetEntity("body", body_);
    lua_pushlightuserdata(state_, nullptr);
    test::SetGlobal(state_, "NULL");
    EXPECT_EQ(Run("return body:GetBlockGroup('Scripted') == NULL"), "false");
    EXPECT_EQ(Run("return body:GetBlockGroup('None') == NULL"), "true");
    EXPECT_EQ(Run("return select('#', body:GetBlockGroup({}))"), "0");
    EXPECT_TRUE(Contains(Run("return PassiveBlockController.GetBlockGroup(NULL, 'x')"), "entity is null"));
}

TEST_F(PassiveControllerDataTest, FindInstanceSearchesTheMainGamesBuckets) {
    Actor::RegisterEntity();
    Scene::RegisterEntity();
    Application::RegisterEntity();
    Game::RegisterEntity();
    Bucket::RegisterEntity();
    BucketCollector::RegisterEntity();
    {
        const EntityPtrT<Application> application(new Application(String("app")));
        const EntityPtrT<Game> game(new Game(String("G")));
        ASSERT_EQ(application->AddGame(game.Get()), kResultOk);
        ASSERT_EQ(application->SetMainGame(game.Get()), kResultOk);
        game->CreateBucket(String("Other"), nullptr);
        const EntityPtrT<Bucket> bucket = game->CreateBucket(String("Bucket"), nullptr);
        MakeBodies();
        bucket->SetEditableDataBodySet(set_.Get());
        SetEntity("body", body_);
        const struct {
            const char* chunk;
            const char* result;
        } rows[] = {
            {"return PassiveBlockController.FindInstance('P') == body", "true"},
            {"return PassiveBlockController.FindInstance('Bucket', 'P') == body", "true"},
            {"return PassiveBlockController.FindInstance('Other', 'P')", "nil"},
            {"return PassiveBlockController.FindInstance('Nowhere', 'P')", "nil"},
            {"return PassiveBlockController.FindInstance('Scripted')", "nil"},  // a body of another class
            {"return select('#', PassiveBlockController.FindInstance(true))", "0"},
            {"return BlockGroup.FindInstance('Scripted') ~= nil", "true"},
            {"return BlockGroup.FindInstance('P')", "nil"},
        };
        for (const auto& row : rows) EXPECT_EQ(Run(row.chunk), row.result) << row.chunk;
        bucket->SetEditableDataBodySet(nullptr);
    }
    ReleaseApplicationInstance();
}

}  // namespace
}  // namespace qel::test
