// A block's helper task over real data-set files: body sets and bodies made inside the block and set up in
// steps of at most a quarter frame, set-up asked again, activation order, and a block whose memory runs out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "qel/data/Block.h"
#include "qel/data/tests/DataSetFileTestSupport.h"
#include "qel/entity/ClassDescription.h"
#include "qel/job/TaskQueue.h"

namespace qel::test {
namespace {

using Journal = std::vector<std::string>;

// A body that journals its set-up and activation, and can take time or ask to be set up once more.
class StepBody final : public DataBody {
public:
    StepBody(impl::HandlerSlotList& slots, Journal* journal, int setUpMs, int extraSetUps)
        : DataBody(slots), journal_(journal), setUpMs_(setUpMs), extraSetUps_(extraSetUps) {}
    Result OnSetUp() override {
        if (setUpMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(setUpMs_));
        journal_->push_back("setup:" + std::string(GetKey().GetText()));
        if (extraSetUps_-- > 0) SetFlags(kFlagSetUpPending);
        return kResultOk;
    }
    void OnActivate() override { journal_->push_back("activate:" + std::string(GetKey().GetText())); }
    void OnActModeChanged(int32_t mode) override {
        journal_->push_back("mode" + std::to_string(mode) + ":" + std::string(GetKey().GetText()));
    }

private:
    Journal* journal_;
    int setUpMs_;
    int extraSetUps_;
};

// A data of a class that asks for bodies inside blocks.
class StepData final : public Data {
public:
    StepData(const char* dataName, Journal* journal, int setUpMs = 0, int extraSetUps = 0)
        : journal_(journal), setUpMs_(setUpMs), extraSetUps_(extraSetUps) {
        SetNameAndReferencePath(String(dataName));
    }
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static const ClassDescription kDescription = {"StepData", &StepData::GetStaticEntityInfo,
                                                      &Data::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
        static impl::StaticEntityInfo info(String("StepData"), Data::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(StepData)), 0, true, false, nullptr, nullptr,
                                           nullptr, nullptr, kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override {
        body.Reset(new StepBody(context, journal_, setUpMs_, extraSetUps_));
    }

private:
    Journal* journal_;
    int setUpMs_;
    int extraSetUps_;
};

class NoticeContainer : public FileContainer {
public:
    void OnFileCreated(const FileCreationRecord&, File&) override {}
};

class BlockLoadTest : public DataSetFileTest {
protected:
    void SetUp() override {
        DataSetFileTest::SetUp();
        EntityInfo::RegisterFromDescription(StepData::GetStaticEntityInfo());
        SetBlockHelperTaskQueue(&queue_);
    }
    void TearDown() override {
        SetBlockHelperTaskQueue(nullptr);
        files_.clear();
        group_.Reset();
        DataSetFileTest::TearDown();
    }

    // A new data-set file of the data made by make, added to block's package.
    template <class Make>
    void AddDataSetFile(Block& block, const char* name, Make make) {
        FileCreationRecord record;
        const std::string path = folder_.PathOf(name);
        record.path = Path(path.c_str());
        record.owner = &container_;
        FilePtr file = DataSetFile2::CreateNew(record);
        auto* dataSetFile = static_cast<DataSetFile2*>(file.Get());
        ASSERT_TRUE(dataSetFile->GetDataSet());
        make(*dataSetFile->GetDataSet());
        ASSERT_EQ(block.GetPackage().AddFile(nullptr, file.Get()), kResultOk);
        files_.push_back(file);
    }
    // Runs one step of the helper queue; false when none ran.
    bool Step() { return queue_.RunOne(nullptr); }

    TaskQueue queue_;
    NoticeContainer container_;
    std::vector<FilePtr> files_;
    SharedPtr<BlockGroup> group_;
    Journal journal_;
};

TEST_F(BlockLoadTest, BodiesAreMadeAndSetUpThenActivatedSetFirst) {
    group_ = SharedPtr<BlockGroup>(BlockGroup::CreateBlockGroup({String("Load"), 256 * 1024, 1}));
    Block& block = *group_->GetBlock(0);
    ASSERT_EQ(block.Load(Path("a.fpk")), kResultOk);
    AddDataSetFile(block, "one.qel2", [&](DataSet& set) {
        set.AddData(new StepData("first", &journal_, 0, 2));  // asks for two more set-ups
        set.AddData(new StepData("second", &journal_));
    });
    ASSERT_EQ(block.GetPackage().CompleteLoad(kResultOk), kResultOk);
    while (Step()) {
    }
    ASSERT_EQ(block.GetState(), Block::kStateInactive);
    const std::string path = folder_.PathOf("one.qel2");
    ASSERT_NE(block.GetDataSetFile(Path(path.c_str())), nullptr);
    DataBodySet* set = block.GetDataBodySet(Path(path.c_str()));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetBlock(), &block);
    EXPECT_EQ(set->GetBodyCount(), 2u);
    EXPECT_FALSE(set->HasPendingSetUp());
    // The body that asked again went back through the set-up phase until it stopped asking.
    EXPECT_EQ(journal_, (Journal{"setup:first", "setup:second", "setup:first", "setup:first"}));
    // Made in the block's memory.
    EXPECT_EQ(BlockStackAllocator::FindOwner(set), block.GetPackage().GetArena());

    journal_.clear();
    ASSERT_EQ(block.Activate(), kResultOk);
    EXPECT_EQ(set->GetState(), DataBody::kStateActive);
    EXPECT_EQ(journal_, (Journal{"activate:first", "activate:second"}));
    journal_.clear();
    BlockGroup::BroadcastActModeChanged(1);
    EXPECT_EQ(journal_, (Journal{"mode1:first", "mode1:second"}));
    ASSERT_EQ(block.Deactivate(), kResultOk);
    ASSERT_EQ(block.Unload(), kResultOk);
    EXPECT_EQ(block.GetDataBodySet(Path(path.c_str())), nullptr);
    journal_.clear();
    BlockGroup::BroadcastActModeChanged(0);  // an empty block is skipped
    EXPECT_TRUE(journal_.empty());
}

TEST_F(BlockLoadTest, SetUpRunsInStepsOfAtMostAQuarterFrame) {
    group_ = SharedPtr<BlockGroup>(BlockGroup::CreateBlockGroup({String("Sliced"), 256 * 1024, 1}));
    Block& block = *group_->GetBlock(0);
    ASSERT_EQ(block.Load(Path("a.fpk")), kResultOk);
    constexpr int kBodies = 8;
    constexpr int kSetUpMs = 2;  // a quarter frame is about 4.2 ms
    AddDataSetFile(block, "slow.qel2", [&](DataSet& set) {
        for (int i = 0; i < kBodies; ++i) {
            const std::string name = "body" + std::to_string(i);
            set.AddData(new StepData(name.c_str(), &journal_, kSetUpMs));
        }
    });
    ASSERT_EQ(block.GetPackage().CompleteLoad(kResultOk), kResultOk);
    while (block.GetPhase() != Block::kPhaseSettingUp && Step()) {
    }
    ASSERT_EQ(block.GetPhase(), Block::kPhaseSettingUp);
    int steps = 0;
    size_t before = journal_.size();
    while (block.GetPhase() == Block::kPhaseSettingUp && Step()) {
        ++steps;
        const size_t done = journal_.size() - before;
        // A step stops once past the budget: at most the bodies that fit in it plus the one that crossed it.
        EXPECT_LE(done, 4u);
        before = journal_.size();
    }
    EXPECT_GE(steps, 3);
    while (Step()) {
    }
    EXPECT_EQ(journal_.size(), static_cast<size_t>(kBodies));
    EXPECT_EQ(block.GetState(), Block::kStateInactive);
}

TEST_F(BlockLoadTest, ABlockOutOfMemoryReturnsToEmpty) {
    group_ = SharedPtr<BlockGroup>(BlockGroup::CreateBlockGroup({String("Tiny"), 128, 1}));
    Block& block = *group_->GetBlock(0);
    ASSERT_EQ(block.Load(Path("a.fpk")), kResultOk);
    AddDataSetFile(block, "big.qel2", [&](DataSet& set) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = "d" + std::to_string(i);
            set.AddData(new StepData(name.c_str(), &journal_));
        }
    });
    ASSERT_EQ(block.GetPackage().CompleteLoad(kResultOk), kResultOk);
    while (Step()) {
    }
    EXPECT_EQ(block.GetState(), Block::kStateEmpty);
    EXPECT_EQ(block.GetPhase(), Block::kPhaseIdle);
    EXPECT_FALSE(block.HasHelperTask());
    EXPECT_EQ(block.GetDataBodySets().count, 0u);
    EXPECT_EQ(block.GetPackage().GetState(), BlockPackageBase::kStateEmpty);
    EXPECT_EQ(block.Load(Path("b.fpk")), kResultOk);
}

}  // namespace
}  // namespace qel::test
