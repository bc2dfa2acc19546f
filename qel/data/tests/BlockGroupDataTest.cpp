// Block group data: defaults, the budget-bound size and count rules through the property accessors, the
// insertion and removal rules of "block", the change bits, and loaded data whose divisors are 0.
#include "qel/data/BlockGroupData.h"

#include "qel/app/DataSet.h"
#include "qel/data/Block.h"
#include "qel/data/BlockDebugEntity.h"
#include "qel/job/TaskQueue.h"

#include <gtest/gtest.h>

#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/Value.h"

namespace qel::test {
namespace {

class BlockGroupDataTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        BlockGroupData::RegisterEntity();
        SetFreeBlockMemory(kInitialFreeBlockMemory);
        entity_ = BlockGroupData::Create();
        data_ = static_cast<BlockGroupData*>(entity_.Get());
    }
    void TearDown() override {
        entity_.Reset();
        SetFreeBlockMemory(kInitialFreeBlockMemory);
        DataClassTest::TearDown();
    }

    Value Read(const char* name) { return GetValue(*data_, FindProperty(*data_, String(name))); }
    void Write(const char* name, const Value& value) {
        SetValueAt(*data_, FindProperty(*data_, String(name)), 0, value, true);
    }
    PropertyAccessContext ContextFor(const char* name, uint32_t index = 0) {
        PropertyAccessContext context;
        context.object = data_;
        context.descriptor = FindProperty(*data_, String(name));
        context.ownerClass = &BlockGroupData::GetClassInfo();
        context.index = index;
        return context;
    }
    void SetBlocks(std::initializer_list<const char*> paths, uint32_t count) {
        data_->block.Clear();
        for (const char* path : paths) data_->block.PushBack(Path(path));
        data_->blockCount = count;
    }

    EntityPtr entity_;
    BlockGroupData* data_ = nullptr;
    impl::BlockGroupDataPropertyHandler& handler_ = impl::BlockGroupDataPropertyHandler::Get();
};

TEST_F(BlockGroupDataTest, NewDataIsOneMegabyteBlockWithOneEmptyPath) {
    EXPECT_EQ(data_->sizeOrder, 2);
    EXPECT_EQ(data_->blockSizeInBytes, 1048576u);
    EXPECT_EQ(data_->blockCount, 1u);
    ASSERT_EQ(data_->block.count, 1u);
    EXPECT_TRUE(data_->block[0].IsEmpty());
    EXPECT_FLOAT_EQ(Read("blockMemorySize").ToFloat(), 1.0f);
    EXPECT_EQ(data_->GetChanges(), 0xFF);
    EXPECT_EQ(EntityInfo::FindClass(String("BlockGroupData")), &BlockGroupData::GetClassInfo());
    EXPECT_EQ(BlockGroupData::GetClassInfo().version, 1);
}

TEST_F(BlockGroupDataTest, MemorySizeIsTruncatedRoundedAndBoundByTheBudget) {
    const struct {
        int32_t sizeOrder;
        float size;
        uint32_t free;
        uint32_t expected;
    } rows[] = {
        {1, 1.5f, kInitialFreeBlockMemory, 1536},
        {0, 100.0f, kInitialFreeBlockMemory, 128},
        {0, 129.9f, kInitialFreeBlockMemory, 256},
        {2, 2.0f, kInitialFreeBlockMemory, 2097152},
        {2, 1000.0f, kInitialFreeBlockMemory, 1048576000},
        {2, 1002.0f, kInitialFreeBlockMemory, 1048576},  // over 1,049,624,576: unchanged
        {2, 2.0f, 1048576, 2097152},                       // exactly the maximum
        {2, 2.0f, 1048575, 1048576},                       // a byte short
        {0, 0.0f, kInitialFreeBlockMemory, 1048576},       // a size of 0 is refused
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        data_->blockSizeInBytes = 1048576;
        data_->sizeOrder = row.sizeOrder;
        SetFreeBlockMemory(row.free);
        Write("blockMemorySize", Value(row.size));
        EXPECT_EQ(data_->blockSizeInBytes, row.expected);
    }
}

TEST_F(BlockGroupDataTest, MaximumsFollowTheBudgetAndTheCountMask) {
    EXPECT_EQ(data_->GetMaxBlockBytes(), 1049624576u);
    SetBlocks({"", "", ""}, 3);
    // 1,048,576,000 / 3 = 349,525,333 = 0x14D55555; masked with 383 (0x17F, not 127) it is 0x14D55400, not the
    // 0x14D55500 of the 127 mask.
    EXPECT_EQ(data_->GetMaxBlockBytes(), 0x14D55400u + 1048576u);
    SetFreeBlockMemory(0);
    EXPECT_EQ(data_->GetMaxBlockCount(), 3u);
    SetFreeBlockMemory(kInitialFreeBlockMemory);
    EXPECT_EQ(data_->GetMaxBlockCount(), 256u);
    float minimum = -1.0f;
    float maximum = -1.0f;
    ASSERT_TRUE(handler_.GetRange(ContextFor("blockCount"), minimum, maximum));
    EXPECT_EQ(minimum, 1.0f);
    EXPECT_EQ(maximum, 256.0f);
    EXPECT_FALSE(handler_.GetRange(ContextFor("sizeOrder"), minimum, maximum));
}

TEST_F(BlockGroupDataTest, BlockCountRule) {
    Write("blockCount", Value(uint32_t{0}));
    EXPECT_EQ(data_->blockCount, 1u);
    Write("blockCount", Value(uint32_t{300}));
    EXPECT_EQ(data_->blockCount, 1u);
    Write("blockCount", Value(uint32_t{4}));
    EXPECT_EQ(data_->blockCount, 4u);
    EXPECT_EQ(data_->block.count, 4u);

    // Trimming stops at a non-empty last entry; the count still changes.
    SetBlocks({"a", "", "c"}, 3);
    Write("blockCount", Value(uint32_t{1}));
    EXPECT_EQ(data_->blockCount, 1u);
    EXPECT_EQ(data_->block.count, 3u);
    SetBlocks({"a", "b", "", ""}, 4);
    Write("blockCount", Value(uint32_t{1}));
    EXPECT_EQ(data_->block.count, 2u);

    // Over the budget: nothing changes.
    SetBlocks({""}, 1);
    SetFreeBlockMemory(2 * 1048576);
    Write("blockCount", Value(uint32_t{4}));
    EXPECT_EQ(data_->blockCount, 1u);
    Write("blockCount", Value(uint32_t{3}));
    EXPECT_EQ(data_->blockCount, 3u);
}

TEST_F(BlockGroupDataTest, InsertionAndRemovalOfBlockEntries) {
    EXPECT_TRUE(handler_.OnRemove(ContextFor("block", 0)));
    EXPECT_EQ(data_->block.count, 1u);  // the only entry stays

    EXPECT_TRUE(handler_.OnInsert(ContextFor("block", 0), Value(Path("x.fpk"))));
    ASSERT_EQ(data_->block.count, 2u);
    EXPECT_EQ(data_->blockCount, 2u);
    EXPECT_EQ(data_->block[0], Path("x.fpk"));

    SetFreeBlockMemory(0);  // MaxBlockCount = blockCount = entries
    EXPECT_TRUE(handler_.OnInsert(ContextFor("block", 0), Value(Path("y.fpk"))));
    EXPECT_EQ(data_->block.count, 2u);

    data_->blockCount = 1;  // fewer blocks than entries: the count stays on removal
    EXPECT_TRUE(handler_.OnRemove(ContextFor("block", 1)));
    EXPECT_EQ(data_->block.count, 1u);
    EXPECT_EQ(data_->blockCount, 1u);

    uint32_t shown = 0;
    SetBlocks({"a", "b", "c"}, 2);
    ASSERT_TRUE(handler_.OnGetSize(ContextFor("block"), shown));
    EXPECT_EQ(shown, 2u);
    DynamicArray<String> kinds;
    ASSERT_TRUE(handler_.GetFileExtensions(ContextFor("block"), kinds));
    ASSERT_EQ(kinds.count, 1u);
    EXPECT_EQ(kinds[0], String("fpk"));
    EXPECT_FALSE(handler_.GetFileExtensions(ContextFor("sizeOrder"), kinds));
}

TEST_F(BlockGroupDataTest, LinkWritesSetTheirChangeBits) {
    EXPECT_EQ(data_->TakeChanges(0xFF), 0xFF);
    EXPECT_EQ(data_->GetChanges(), 0);
    EXPECT_FALSE(handler_.OnSet(ContextFor("relatedBlockGroups"), Value()));
    EXPECT_EQ(data_->GetChanges(), BlockGroupData::kChangedRelated);
    EXPECT_FALSE(handler_.OnSet(ContextFor("prerequisiteBlockGroups"), Value()));
    EXPECT_EQ(data_->TakeChanges(BlockGroupData::kChangedPrerequisites), BlockGroupData::kChangedPrerequisites);
    EXPECT_EQ(data_->GetChanges(), BlockGroupData::kChangedRelated);
}

TEST_F(BlockGroupDataTest, DataWithZeroDivisorsIsInvalidAndLeftAlone) {
    const struct {
        uint32_t size;
        uint32_t count;
        uint32_t entries;
    } rows[] = {{0, 1, 1}, {1048576, 0, 1}, {1048576, 3, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        data_->block.Clear();
        for (uint32_t i = 0; i < row.entries; ++i) data_->block.PushBack(Path());
        data_->blockSizeInBytes = row.size;
        data_->blockCount = row.count;
        EXPECT_FALSE(data_->IsValid());
        EXPECT_EQ(data_->GetMaxBlockBytes(), 0u);
        EXPECT_EQ(data_->GetMaxBlockCount(), 0u);
        Write("blockMemorySize", Value(2.0f));
        Write("blockCount", Value(uint32_t{2}));
        EXPECT_EQ(data_->blockSizeInBytes, row.size);
        EXPECT_EQ(data_->blockCount, row.count);
        EXPECT_FALSE(data_->InsertBlock(0, Path("a")));
    }
}

TEST(FreeBlockMemory, TakingMoreThanIsFreeTakesNothing) {
    SetFreeBlockMemory(1000);
    EXPECT_FALSE(TakeFreeBlockMemory(1001));
    EXPECT_EQ(GetFreeBlockMemory(), 1000u);
    EXPECT_TRUE(TakeFreeBlockMemory(1000));
    EXPECT_EQ(GetFreeBlockMemory(), 0u);
    AddFreeBlockMemory(kInitialFreeBlockMemory);
    EXPECT_EQ(GetFreeBlockMemory(), kInitialFreeBlockMemory);
}

}  // namespace
}  // namespace qel::test

// ---------------------------------------------------------------------------------------------------------------
// The body
// ---------------------------------------------------------------------------------------------------------------
namespace qel::test {
namespace {

class BlockGroupBodyTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        DataSet::RegisterEntity();
        BlockGroupData::RegisterEntity();
        BlockGroupDataBody::RegisterEntity();
        BlockDebugEntity::RegisterEntity();
        SetFreeBlockMemory(kInitialFreeBlockMemory);
        dataSet_ = DataSet::Create();
    }
    void TearDown() override {
        set_.Reset();
        dataSet_.Reset();
        SetFreeBlockMemory(kInitialFreeBlockMemory);
        DataClassTest::TearDown();
    }

    // A data named name in the data set, blocks of size bytes.
    BlockGroupData* AddData(const char* name, uint32_t size, uint32_t count) {
        EntityPtr entity = BlockGroupData::Create();
        auto* data = static_cast<BlockGroupData*>(entity.Get());
        data->SetName(String(name));
        data->blockSizeInBytes = size;
        data->ApplyBlockCount(count);
        EXPECT_EQ(dataSet_->AddData(data), kResultOk);
        return data;
    }
    // The bodies, told to update as a bucket tells them; the body of bodyOf.
    BlockGroupDataBody* MakeBodies(const char* bodyOf) {
        set_ = dataSet_->CreateDataBodySetLocked();
        const EntityPtrT<DataBody> body = set_->GetDataBody(String(bodyOf));
        return static_cast<BlockGroupDataBody*>(body.Get());
    }

    EntityPtrT<DataSet> dataSet_;
    EntityPtrT<DataBodySet> set_;
};

TEST_F(BlockGroupBodyTest, ABodyCreatesItsGroupChargesTheBudgetAndCreditsItBack) {
    AddData("Stage", 4096, 3);
    BlockGroupDataBody* body = MakeBodies("Stage");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(EntityInfo::FindClass(String("BlockGroup")), &BlockGroupDataBody::GetClassInfo());
    ASSERT_NE(body->GetGroupInUse(), nullptr);
    EXPECT_TRUE(body->OwnsGroup());
    EXPECT_FALSE(body->IsReconfigurePending());
    EXPECT_EQ(body->GetGroupInUse()->GetName(), String("Stage"));
    EXPECT_EQ(body->GetGroupInUse()->GetBlockCount(), 3u);
    EXPECT_EQ(BlockGroup::FindBlockGroup(String("Stage")), body->GetGroupInUse());
    EXPECT_EQ(GetFreeBlockMemory(), kInitialFreeBlockMemory - 3 * 4096);
    set_.Reset();
    dataSet_.Reset();
    DrainGlobalReleaseQueue();
    EXPECT_EQ(BlockGroup::FindBlockGroup(String("Stage")), nullptr);
    EXPECT_EQ(GetFreeBlockMemory(), kInitialFreeBlockMemory);
}

TEST_F(BlockGroupBodyTest, ARegisteredGroupOfTheNameIsAdoptedFree) {
    const SharedPtr<BlockGroup> existing(BlockGroup::CreateBlockGroup({String("Shared"), 1024, 2}));
    AddData("Shared", 8192, 1);
    BlockGroupDataBody* body = MakeBodies("Shared");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetGroupInUse(), existing.Get());
    EXPECT_FALSE(body->OwnsGroup());
    EXPECT_EQ(GetFreeBlockMemory(), kInitialFreeBlockMemory);
}

TEST_F(BlockGroupBodyTest, InvalidOrUnaffordableDataBuildsNothing) {
    BlockGroupData* zeroCount = AddData("ZeroCount", 1024, 1);
    zeroCount->blockCount = 0;
    BlockGroupData* zeroSize = AddData("ZeroSize", 1024, 1);
    zeroSize->blockSizeInBytes = 0;
    AddData("TooBig", 1024 * 1024, 2);
    SetFreeBlockMemory(1024 * 1024);
    set_ = dataSet_->CreateDataBodySetLocked();
    for (const char* name : {"ZeroCount", "ZeroSize", "TooBig"}) {
        SCOPED_TRACE(name);
        auto* body = static_cast<BlockGroupDataBody*>(set_->GetDataBody(String(name)).Get());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetGroupInUse(), nullptr);
        EXPECT_EQ(BlockGroup::FindBlockGroup(String(name)), nullptr);
    }
    EXPECT_TRUE(static_cast<BlockGroupDataBody*>(set_->GetDataBody(String("TooBig")).Get())->IsReconfigurePending());
    EXPECT_EQ(GetFreeBlockMemory(), 1024u * 1024u);
}

TEST_F(BlockGroupBodyTest, AChangedCountRebuildsOnlyOnceTheBlocksAreEmpty) {
    BlockGroupData* data = AddData("Grow", 1024, 1);
    BlockGroupDataBody* body = MakeBodies("Grow");
    ASSERT_NE(body->GetGroupInUse(), nullptr);
    Block* busy = body->GetGroupInUse()->GetBlock(0);
    ASSERT_EQ(busy->Load(Path("a.fpk")), kResultOk);
    data->ApplyBlockCount(2);
    body->OnDataChanged(false);
    EXPECT_TRUE(body->IsReconfigurePending());
    EXPECT_EQ(body->GetGroupInUse()->GetBlockCount(), 1u);
    busy->GetPackage().CompleteLoad(kResultFailed);  // the block empties again
    body->Update();
    EXPECT_FALSE(body->IsReconfigurePending());
    EXPECT_EQ(body->GetGroupInUse()->GetBlockCount(), 2u);
    EXPECT_EQ(body->GetGroupInUse()->GetName(), String("Grow"));
    EXPECT_EQ(GetFreeBlockMemory(), kInitialFreeBlockMemory - 2 * 1024);
}

TEST_F(BlockGroupBodyTest, RelatedLinksBecomeRelatedGroups) {
    BlockGroupData* main = AddData("Main", 1024, 1);
    BlockGroupData* other = AddData("Other", 1024, 1);
    main->relatedBlockGroups.PushBack(EntityLink(other));
    main->relatedBlockGroups.PushBack(EntityLink(dataSet_.Get()));  // not a block group data: ignored
    BlockGroupDataBody* body = MakeBodies("Main");
    body->Update();
    ASSERT_EQ(body->GetGroupInUse()->GetRelatedGroups().count, 1u);
    EXPECT_EQ(body->GetGroupInUse()->GetRelatedGroups()[0], BlockGroup::FindBlockGroup(String("Other")));
    EXPECT_EQ(main->GetChanges() & BlockGroupData::kChangedRelated, 0);
}

TEST_F(BlockGroupBodyTest, ScriptsFindBlocksAndReadTheirStates) {
    TaskQueue queue;
    SetBlockHelperTaskQueue(&queue);
    AddData("Scripted", 1024, 2);
    BlockGroupDataBody* body = MakeBodies("Scripted");
    Block* block = body->GetGroupInUse()->GetBlock(1);
    ASSERT_EQ(block->Load(Path("p.fpk")), kResultOk);
    block->GetPackage().CompleteLoad(kResultOk);
    while (queue.RunOne(nullptr)) {
    }
    ASSERT_EQ(block->GetState(), Block::kStateInactive);
    SetEntity("body", body);

    const struct {
        const char* chunk;
        const char* result;
    } rows[] = {
        {"return Block.GetBlockWithBlockGroupNameAndIndex('Scripted', 1):GetState()", "STATE_INACTIVE"},
        {"return Block.GetBlockWithBlockGroupNameAndIndex('Scripted', 0):GetState()", "STATE_EMPTY"},
        {"return Block.GetBlockWithBlockGroupNameAndIndex('Scripted', 1.9):GetState()", "STATE_INACTIVE"},
        {"return Block.GetBlockWithBlockGroupNameAndIndex('Scripted', -1) == NULL", "true"},
        {"return Block.GetBlockWithBlockGroupNameAndIndex('Scripted', 2) == NULL", "true"},
        {"return Block.GetBlockWithBlockGroupNameAndIndex('Nowhere', 0) == NULL", "true"},
        {"return Block.GetBlockWithBlockGroupNameAndIndex({}, 0) == NULL", "true"},
        {"return body:GetBlockWithPackagePath('p.fpk'):GetState()", "STATE_INACTIVE"},
        {"return body:GetBlockWithPackagePath('q.fpk')", "nil"},
        {"return select('#', body:GetBlockWithPackagePath({}))", "0"},
        {"return select('#', Block.GetBlockWithBlockGroupNameAndIndex('Scripted', 1):GetDataSetForPath('x'))", "0"},
        {"return select('#', Block.GetBlockWithBlockGroupNameAndIndex('Scripted', 1):Dump())", "0"},
        {"return select('#', Block.GetBlockWithBlockGroupNameAndIndex('Scripted', 1):DumpUtilizedMemory())", "0"},
    };
    lua_pushlightuserdata(state_, nullptr);
    test::SetGlobal(state_, "NULL");
    for (const auto& row : rows) EXPECT_EQ(Run(row.chunk), row.result) << row.chunk;
    EXPECT_TRUE(Contains(Run("return Block.GetState(NULL)"), "entity is null"));
    EXPECT_TRUE(Contains(Run("return Block.GetState(body)"), "Block"));
    ASSERT_EQ(block->Activate(), kResultOk);
    EXPECT_EQ(Run("return body:GetBlockWithPackagePath('p.fpk'):GetState()"), "STATE_ACTIVE");
    SetBlockHelperTaskQueue(nullptr);
}

TEST(BlockDebugEntity, StatesBeyondTheTableAreUnknown) {
    EXPECT_STREQ(BlockDebugEntity::GetStateName(4), "STATE_UNLOADING");
    EXPECT_STREQ(BlockDebugEntity::GetStateName(5), "STATE_UNKNOWN");
}

}  // namespace
}  // namespace qel::test
