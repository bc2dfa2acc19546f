// Data sets under concurrent instantiation: threads that make body sets of one data set at once through the
// locked creation each get a complete set, and every body is entered once among its data's referrers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qel/app/DataBodySet.h"
#include "qel/app/DataSet.h"
#include "qel/app/HandlerSlotList.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/DataBody.h"

namespace qel::test {
namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 25;
constexpr int kData = 6;

class PlainBody final : public DataBody {
public:
    explicit PlainBody(impl::HandlerSlotList& slots) : DataBody(slots) {}
};

class BodiedData final : public Data {
public:
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override {
        body.Reset(new PlainBody(context));
    }
};

TEST(DataSetConcurrency, LockedBodySetCreationGivesEveryThreadACompleteSet) {
    ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
    Data::RegisterClass();
    DataBody::RegisterClass();
    DataBodySet::RegisterClass();
    DataSet::RegisterEntity();
    {
        const EntityPtrT<DataSet> set = DataSet::Create();
        std::vector<EntityPtrT<BodiedData>> data;
        for (int i = 0; i < kData; ++i) {
            data.emplace_back(new BodiedData());
            ASSERT_EQ(set->AddData(data.back().Get()), kResultOk);
        }
        std::vector<std::vector<EntityPtrT<DataBodySet>>> made(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&set, &made, t] {
                for (int round = 0; round < kRounds; ++round) made[t].push_back(set->CreateDataBodySetLocked());
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (const auto& sets : made) {
            ASSERT_EQ(sets.size(), static_cast<size_t>(kRounds));
            for (const EntityPtrT<DataBodySet>& bodies : sets) {
                ASSERT_EQ(bodies->GetBodyCount(), static_cast<uint32_t>(kData));
                for (const EntityPtrT<BodiedData>& each : data) {
                    const EntityPtrT<DataBody> body = bodies->GetDataBody(each->GetReferencePath());
                    ASSERT_TRUE(body);
                    EXPECT_TRUE(each->HasReferrer(body.Get()));
                    EXPECT_NE(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
                }
            }
        }
    }
    DrainGlobalReleaseQueue();
    EntityInfo::ShutdownRegistry();
}

}  // namespace
}  // namespace qel::test
