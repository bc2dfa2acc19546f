// Block groups and blocks: names and sizes, the registry, related groups, and a block's states through load,
// the helper task, activation and unload, with the refusals of each operation.
#include "qel/data/Block.h"

#include <gtest/gtest.h>

#include "qel/data/RawFile.h"
#include "qel/job/TaskQueue.h"

namespace qel::test {
namespace {

using GroupPtr = SharedPtr<BlockGroup>;

GroupPtr MakeGroup(const char* name, uint32_t size = 1024, uint32_t count = 2) {
    return GroupPtr(BlockGroup::CreateBlockGroup({String(name), size, count}));
}

// Runs the helper queue until nothing is left to run.
void Drain(TaskQueue& queue) {
    while (queue.RunOne(nullptr)) {
    }
}

class BlockTest : public ::testing::Test {
protected:
    void SetUp() override { SetBlockHelperTaskQueue(&queue_); }
    void TearDown() override { SetBlockHelperTaskQueue(nullptr); }

    // Loads path into block and lets the helper task bring it to the inactive state.
    void LoadToInactive(Block& block, const char* path) {
        ASSERT_EQ(block.Load(Path(path)), kResultOk);
        ASSERT_EQ(block.GetPackage().CompleteLoad(kResultOk), kResultOk);
        Drain(queue_);
        ASSERT_EQ(block.GetState(), Block::kStateInactive);
    }

    TaskQueue queue_;
};

TEST(BlockGroup, EmptyNamesBecomeBlockGroupWithCounters) {
    const GroupPtr first = MakeGroup("");
    const GroupPtr second = MakeGroup("");
    const GroupPtr third = MakeGroup("");
    const GroupPtr stage = MakeGroup("Stage12");
    const GroupPtr stageAgain = MakeGroup("Stage12");
    ASSERT_TRUE(first && second && third && stage && stageAgain);
    EXPECT_EQ(first->GetName(), String("BlockGroup"));
    EXPECT_EQ(second->GetName(), String("BlockGroup0000"));
    EXPECT_EQ(third->GetName(), String("BlockGroup0001"));
    EXPECT_EQ(stageAgain->GetName(), String("Stage0012"));
    EXPECT_EQ(BlockGroup::FindBlockGroup(String("BlockGroup0000")), second.Get());
}

TEST(BlockGroup, ReleasingTheLastReferenceUnregistersTheGroup) {
    {
        const GroupPtr group = MakeGroup("Gone");
        EXPECT_EQ(BlockGroup::FindBlockGroup(String("Gone")), group.Get());
    }
    EXPECT_EQ(BlockGroup::FindBlockGroup(String("Gone")), nullptr);
    const GroupPtr again = MakeGroup("Gone");
    EXPECT_EQ(again->GetName(), String("Gone"));
}

TEST(BlockGroup, SizesRoundUpToWholeGranulesAndBlocksAreIndexed) {
    const struct {
        uint32_t asked;
        uint32_t size;
    } rows[] = {{1000, 1024}, {1024, 1024}, {1, 128}, {1025, 1152}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        const GroupPtr group = MakeGroup("Sized", row.asked, 3);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->GetBlockSize(), row.size);
        EXPECT_EQ(group->GetBlockCount(), 3u);
        ASSERT_NE(group->GetBlock(2), nullptr);
        EXPECT_EQ(group->GetBlock(3), nullptr);
        EXPECT_EQ(group->GetBlock(2)->GetGroup(), group.Get());
        EXPECT_EQ(group->GetBlock(2)->GetPackage().GetArena()->GetCapacity(), row.size);
        EXPECT_EQ(group->GetBlock(1)->GetPackage().GetArena()->GetBase() - group->GetBlock(0)->GetPackage().GetArena()->GetBase(),
                  static_cast<ptrdiff_t>(row.size));
    }
    EXPECT_FALSE(MakeGroup("None", 1024, 0));
}

TEST(BlockGroup, RelatedGroupsAreAddedAndRemovedOnce) {
    const GroupPtr group = MakeGroup("Main");
    const GroupPtr other = MakeGroup("Other");
    EXPECT_EQ(group->RemoveRelatedGroup(other.Get()), kResultBlockRefused);
    EXPECT_EQ(group->AddRelatedGroup(other.Get()), kResultOk);
    EXPECT_EQ(group->AddRelatedGroup(other.Get()), kResultOk);
    EXPECT_EQ(group->RemoveRelatedGroup(other.Get()), kResultOk);
    EXPECT_EQ(group->GetRelatedGroups().count, 1u);
    EXPECT_EQ(group->RemoveRelatedGroup(other.Get()), kResultOk);
    EXPECT_EQ(group->RemoveRelatedGroup(other.Get()), kResultBlockRefused);
}

TEST_F(BlockTest, ABlockLoadsThroughItsHelperTaskThenActivatesAndUnloads) {
    const GroupPtr group = MakeGroup("Streamed");
    Block& block = *group->GetBlock(0);
    EXPECT_EQ(block.GetPackagePath(), Path());
    ASSERT_EQ(block.Load(Path("a.fpk")), kResultOk);
    EXPECT_EQ(block.GetState(), Block::kStateLoading);
    EXPECT_EQ(block.GetPhase(), Block::kPhasePackageLoading);
    EXPECT_EQ(block.GetPackagePath(), Path("a.fpk"));
    EXPECT_EQ(block.Load(Path("b.fpk")), kResultBlockRefused);
    EXPECT_EQ(block.Activate(), kResultBlockRefused);
    EXPECT_EQ(group->FindEmptyBlock(), group->GetBlock(1));
    EXPECT_EQ(group->FindBlockByPackagePath(Path("a.fpk")), nullptr);  // not loaded yet

    ASSERT_EQ(block.GetPackage().CompleteLoad(kResultOk), kResultOk);
    EXPECT_EQ(block.GetPhase(), Block::kPhaseResolvingLinks);
    EXPECT_TRUE(block.HasHelperTask());
    Drain(queue_);
    EXPECT_EQ(block.GetState(), Block::kStateInactive);
    EXPECT_EQ(block.GetPhase(), Block::kPhaseInactive);
    EXPECT_FALSE(block.HasHelperTask());
    EXPECT_EQ(group->FindBlockByPackagePath(Path("a.fpk")), &block);

    EXPECT_EQ(block.Deactivate(), kResultBlockRefused);
    EXPECT_EQ(block.Activate(), kResultOk);
    EXPECT_EQ(block.GetState(), Block::kStateActive);
    EXPECT_EQ(block.Unload(), kResultBlockRefused);
    EXPECT_EQ(block.Deactivate(), kResultOk);
    EXPECT_EQ(block.Unload(), kResultOk);
    EXPECT_EQ(block.GetState(), Block::kStateEmpty);
    EXPECT_EQ(block.GetPhase(), Block::kPhaseIdle);
    EXPECT_EQ(block.GetPackagePath(), Path());
    EXPECT_EQ(block.Load(Path("b.fpk")), kResultOk);
}

TEST_F(BlockTest, AFailedPackageReadEmptiesTheBlock) {
    const GroupPtr group = MakeGroup("Failing");
    Block& block = *group->GetBlock(0);
    ASSERT_EQ(block.Load(Path("a.fpk")), kResultOk);
    ASSERT_EQ(block.GetPackage().CompleteLoad(kResultFailed), kResultOk);
    EXPECT_EQ(block.GetState(), Block::kStateEmpty);
    EXPECT_EQ(block.GetPackage().GetState(), BlockPackageBase::kStateEmpty);
    EXPECT_EQ(block.Load(Path("a.fpk")), kResultOk);
}

TEST_F(BlockTest, PrerequisitesMustBeLoadedAndAreSetOnlyOnEmptyBlocks) {
    const GroupPtr group = MakeGroup("Prereq", 1024, 3);
    Block& loaded = *group->GetBlock(0);
    Block& loading = *group->GetBlock(1);
    Block& target = *group->GetBlock(2);
    LoadToInactive(loaded, "base.fpk");
    ASSERT_EQ(loading.Load(Path("other.fpk")), kResultOk);

    Block* withLoading[] = {&loaded, &loading};
    EXPECT_EQ(target.SetPrerequisites(withLoading, 2), kResultBlockRefused);
    EXPECT_EQ(target.GetPrerequisites().count, 0u);
    Block* withNull[] = {nullptr, &loaded};
    EXPECT_EQ(target.SetPrerequisites(withNull, 2), kResultOk);
    ASSERT_EQ(target.GetPrerequisites().count, 1u);
    EXPECT_EQ(target.GetPrerequisites()[0], &loaded);
    EXPECT_EQ(loading.ClearPrerequisites(), kResultBlockRefused);
    EXPECT_EQ(target.ClearPrerequisites(), kResultOk);
    EXPECT_EQ(target.GetPrerequisites().count, 0u);
}

TEST_F(BlockTest, APackageFindsFilesOfItsPrerequisites) {
    const GroupPtr group = MakeGroup("Files", 4096, 2);
    Block& base = *group->GetBlock(0);
    Block& dependent = *group->GetBlock(1);
    ASSERT_EQ(base.Load(Path("base.fpk")), kResultOk);
    FileCreationRecord record;
    record.path = Path("/pack/shared.bin");
    static const uint8_t kBytes[] = {1, 2, 3};
    record.hasData = true;
    record.data = kBytes;
    record.dataSize = sizeof(kBytes);
    const FilePtr shared = RawFile::Create(record, RawFile::kCategoryPlain);
    ASSERT_EQ(base.GetPackage().AddFile(nullptr, shared.Get()), kResultOk);
    ASSERT_EQ(base.GetPackage().CompleteLoad(kResultOk), kResultOk);
    Drain(queue_);
    ASSERT_EQ(base.GetState(), Block::kStateInactive);
    EXPECT_EQ(base.GetPackage().FindFile(Path("/pack/shared.bin")), shared.Get());

    Block* prerequisites[] = {&base};
    ASSERT_EQ(dependent.SetPrerequisites(prerequisites, 1), kResultOk);
    EXPECT_EQ(dependent.GetPackage().FindFile(Path("/pack/shared.bin")), shared.Get());
    EXPECT_EQ(dependent.GetPackage().FindFile(Path("/pack/missing.bin")), nullptr);
    ASSERT_EQ(base.Unload(), kResultOk);
    EXPECT_EQ(base.GetPackage().FindFile(Path("/pack/shared.bin")), nullptr);
}

}  // namespace
}  // namespace qel::test
