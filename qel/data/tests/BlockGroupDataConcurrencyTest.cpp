// The budget of free block memory and a block group data's change byte, charged and marked from two threads at
// once (the data-body thread and a Lua thread): no update is lost.
#include "qel/data/BlockGroupData.h"

#include <gtest/gtest.h>

#include <thread>

#include "qel/data/tests/DataClassTestSupport.h"

namespace qel::test {
namespace {

class BlockGroupDataConcurrency : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        BlockGroupData::RegisterEntity();
    }
    void TearDown() override {
        SetFreeBlockMemory(kInitialFreeBlockMemory);
        DataClassTest::TearDown();
    }
};

TEST_F(BlockGroupDataConcurrency, ChargesCreditsAndChangeBitsFromTwoThreadsAddUp) {
    constexpr int kRounds = 20000;
    SetFreeBlockMemory(1000000);
    const EntityPtr entity = BlockGroupData::Create();
    auto* data = static_cast<BlockGroupData*>(entity.Get());
    data->TakeChanges(0xFF);
    int taken = 0;
    std::thread bodies([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (TakeFreeBlockMemory(128)) ++taken;
            if (data->TakeChanges(BlockGroupData::kChangedRelated) != 0) data->MarkChanged(BlockGroupData::kChangedRelated);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        AddFreeBlockMemory(128);
        data->MarkChanged(BlockGroupData::kChangedPrerequisites);
        (void)data->GetMaxBlockCount();
    }
    bodies.join();
    EXPECT_EQ(GetFreeBlockMemory(), 1000000u + 128u * kRounds - 128u * static_cast<uint32_t>(taken));
    EXPECT_NE(data->GetChanges() & BlockGroupData::kChangedPrerequisites, 0);
}

}  // namespace
}  // namespace qel::test
