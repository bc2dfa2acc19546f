// Data, data bodies and body sets: names and reference paths, the "name" and "referencePath" handler, binding a
// body to its data, change tracking turned into one update per walk, set-up and activation states, bodies made
// through the body-creation hook and found again from a referrer, and a loaded body attaching to its data.
#include "qel/data/DataBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qel/app/BlockHeap.h"
#include "qel/app/Data.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataSet.h"
#include "qel/app/HandlerSlotList.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyListenerTable.h"
#include "qel/entity/PropertyValues.h"
#include "qel/value/Value.h"

namespace qel::test {
namespace {

using Journal = std::vector<std::string>;

// A body that writes its updates into a journal and can ask for one more set-up step.
class ProbeBody final : public DataBody {
public:
    ProbeBody(impl::HandlerSlotList& slots, Journal* journal) : DataBody(slots), journal_(journal) {}
    explicit ProbeBody(impl::EntityLoadContext& context) : DataBody(context) {}

    void Update() override {
        if (journal_ != nullptr) journal_->push_back("update:" + std::string(GetKey().GetText()));
    }
    Result OnSetUp() override {
        ++setUps;
        if (askAgain) SetFlags(kFlagSetUpPending);
        return kResultOk;
    }

    bool askAgain = false;
    int setUps = 0;

private:
    Journal* journal_ = nullptr;
};

// A data whose body-creation hook makes a ProbeBody (or none, when told so).
class ProbeData final : public Data {
public:
    explicit ProbeData(const char* dataName, Journal* journal = nullptr, bool makesBody = true)
        : journal_(journal), makesBody_(makesBody) {
        SetNameAndReferencePath(String(dataName));
    }
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override {
        if (!makesBody_) return Data::CreateDataBody(body, context);
        body.Reset(new ProbeBody(context, journal_));
    }

private:
    Journal* journal_;
    bool makesBody_;
};

class DataBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        Data::RegisterClass();
        DataBody::RegisterClass();
        DataBodySet::RegisterClass();
        DataSet::RegisterEntity();
    }
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    // Writes name through the property system with notification, as scripts and the data updater do.
    static void Rename(Data& data, const char* text) {
        SetValueAndNotify(data, FindProperty(data, String("name")), Value(String(text)));
    }
    static ProbeBody* Probe(const EntityPtrT<DataBody>& body) { return static_cast<ProbeBody*>(body.Get()); }

    impl::HandlerSlotList slots_;
    Journal journal_;
};

TEST_F(DataBodyTest, NamesAreMadeValidAndReferencePathsNormalised) {
    const struct {
        const char* given;
        const char* valid;
    } names[] = {
        {"", "data"}, {"a b/c", "a_b_c"}, {"x$y", "x$y"}, {"keep-me_2", "keep-me_2"}, {"t\xc3\xa9st!", "t\xc3\xa9st_"},
    };
    for (const auto& row : names) EXPECT_STREQ(MakeValidName(String(row.given)).GetText(), row.valid) << row.given;

    EXPECT_STREQ(NormalizeReferencePath(String("a||b|||c")).GetText(), "a|b|c");
    EXPECT_STREQ(JoinReferencePath(String(""), String("box")).GetText(), "box");
    EXPECT_STREQ(JoinReferencePath(String("outer|ref|"), String("|box")).GetText(), "outer|ref|box");
}

TEST_F(DataBodyTest, NameWritesRenameAndReferencePathReadsThroughTheHandler) {
    EntityPtrT<ProbeData> data(new ProbeData("first"));
    Rename(*data, "a b");
    EXPECT_STREQ(data->GetName().GetText(), "a_b");
    EXPECT_STREQ(data->GetReferencePath().GetText(), "a_b");

    const PropertyInfo* referencePath = FindProperty(*data, String("referencePath"));
    ASSERT_NE(referencePath, nullptr);
    EXPECT_NE(referencePath->flags & PropertyInfo::kFlagAccessorOnly, 0u);
    EXPECT_STREQ(GetValue(*data, referencePath).ToString().GetText(), "a_b");
    // Read-only to scripts: a write is swallowed.
    SetValueAt(*data, referencePath, 0, Value(String("other")), true);
    EXPECT_STREQ(data->GetReferencePath().GetText(), "a_b");
}

TEST_F(DataBodyTest, AFreshBodyIsCreatedWithItsSetUpPendingAndMovesThroughItsStates) {
    EntityPtrT<ProbeBody> body(new ProbeBody(slots_, nullptr));
    EXPECT_EQ(body->GetFlags(), DataBody::kFlagSetUpPending);
    EXPECT_EQ(body->GetState(), DataBody::kStateCreated);

    body->askAgain = true;
    EXPECT_EQ(body->SetUp(), kResultOk);
    EXPECT_EQ(body->GetState(), DataBody::kStateCreated);  // it asked for another step
    EXPECT_NE(body->GetFlags() & DataBody::kFlagSetUpPending, 0u);
    body->askAgain = false;
    body->SetUp();
    EXPECT_EQ(body->setUps, 2);
    EXPECT_EQ(body->GetFlags() & DataBody::kFlagSetUpPending, 0u);
    EXPECT_EQ(body->GetState(), DataBody::kStateSetUp);

    body->Activate();
    EXPECT_EQ(body->GetState(), DataBody::kStateActive);
    body->Deactivate();
    EXPECT_EQ(body->GetState(), DataBody::kStateSetUp);
}

TEST_F(DataBodyTest, BindingListensAndRefersOnceAndUnbindingStopsTheNotifications) {
    EntityPtrT<ProbeData> data(new ProbeData("box"));
    EntityPtrT<ProbeBody> body(new ProbeBody(slots_, &journal_));
    body->SetData(data.Get());
    body->SetData(data.Get());  // bound again: still one listener and one referrer
    EXPECT_EQ(body->GetData(), data.Get());
    EXPECT_STREQ(body->GetKey().GetText(), "box");
    EXPECT_TRUE(data->HasReferrer(body.Get()));
    EXPECT_EQ(data->GetEditingDataBody().Get(), body.Get());
    EXPECT_EQ(data->RemoveAnyPropertyListener(body.Get()), kResultOk);
    EXPECT_EQ(data->RemoveAnyPropertyListener(body.Get()), kResultListenerNotRegistered);
    data->AddAnyPropertyListener(body.Get());

    body->ClearFlags(DataBody::kFlagUpdateRequested);
    body->SetData(nullptr);
    EXPECT_NE(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);  // every binding asks for an update
    EXPECT_EQ(body->GetData(), nullptr);
    EXPECT_STREQ(body->GetKey().GetText(), "");
    EXPECT_FALSE(data->HasReferrer(body.Get()));
    EXPECT_FALSE(data->GetEditingDataBody());
    body->ClearFlags(DataBody::kFlagUpdateRequested);
    Rename(*data, "renamed");
    EXPECT_EQ(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
}

TEST_F(DataBodyTest, ChangesOfTheBoundDataBecomeOneUpdateAtTheNextWalk) {
    EntityPtrT<DataBodySet> set = DataBodySet::Create(nullptr);
    EntityPtrT<ProbeData> data(new ProbeData("box", &journal_));
    EntityPtrT<ProbeData> stranger(new ProbeData("stranger"));
    EntityPtrT<DataBody> body = set->CreateDataBodyFor(*data);
    ASSERT_TRUE(body);
    set->UpdateBodies();
    set->ClearPending();
    EXPECT_EQ(journal_, Journal({"update:box"}));  // the binding's own request

    stranger->AddAnyPropertyListener(body.Get());
    Rename(*stranger, "elsewhere");  // another sender: ignored
    EXPECT_EQ(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
    EXPECT_FALSE(set->IsPending());

    const PropertyInfo* tags = FindProperty(*data, String("dataUserTags"));
    SetValueAndNotify(*data, tags, Value(uint8_t{1}));
    SetValueAndNotify(*data, tags, Value(uint8_t{2}));
    EXPECT_NE(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
    EXPECT_TRUE(set->IsPending());
    journal_.clear();
    set->UpdateBodies();
    set->UpdateBodies();
    EXPECT_EQ(journal_, Journal({"update:box"}));
    EXPECT_EQ(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
}

TEST_F(DataBodyTest, InsideAStreamedBlockAChangeIsOnlyRecorded) {
    EntityPtrT<DataBodySet> set = DataBodySet::Create(nullptr);
    EntityPtrT<ProbeData> data(new ProbeData("box", &journal_));
    EntityPtrT<DataBody> body = set->CreateDataBodyFor(*data);
    set->UpdateBodies();
    set->ClearPending();
    int blockStandIn = 0;
    set->SetBlock(reinterpret_cast<Block*>(&blockStandIn));

    body->HandleDataChange();
    EXPECT_EQ(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
    EXPECT_NE(body->GetFlags() & DataBody::kFlagDeferredChange, 0u);
    EXPECT_FALSE(set->IsPending());
    set->SetBlock(nullptr);
}

TEST_F(DataBodyTest, TheSetFilesBodiesByReferencePathAndUpdatesThemInItsOrder) {
    EntityPtrT<DataSet> dataSet = DataSet::Create();
    EntityPtrT<ProbeData> first(new ProbeData("first", &journal_));
    EntityPtrT<ProbeData> second(new ProbeData("second", &journal_));
    EntityPtrT<ProbeData> bodiless(new ProbeData("bodiless", &journal_, false));
    for (Data* data : {static_cast<Data*>(first.Get()), static_cast<Data*>(second.Get()),
                       static_cast<Data*>(bodiless.Get())}) {
        ASSERT_EQ(dataSet->AddData(data), kResultOk);
    }
    EntityPtrT<DataBodySet> set = dataSet->CreateDataBodySet();
    EXPECT_EQ(set->GetBodyCount(), 2u);
    EXPECT_EQ(set->GetData(), dataSet.Get());
    EXPECT_TRUE(dataSet->HasReferrer(set.Get()));
    EntityPtrT<DataBody> firstBody = set->GetDataBody(String("first"));
    EntityPtrT<DataBody> secondBody = set->GetDataBody(String("second"));
    ASSERT_TRUE(firstBody && secondBody);
    EXPECT_EQ(secondBody->GetDataBodySet().Get(), set.Get());

    // Each data finds its body in the set of any body of its own data set.
    EXPECT_EQ(second->GetDataBodyWithReferrer(firstBody.Get()).Get(), secondBody.Get());
    EXPECT_EQ(first->GetDataBodyWithReferrer(secondBody.Get()).Get(), firstBody.Get());
    EXPECT_FALSE(bodiless->GetDataBodyWithReferrer(firstBody.Get()));
    EXPECT_FALSE(first->GetDataBodyWithReferrer(nullptr));
    EntityPtrT<ProbeBody> loose(new ProbeBody(slots_, nullptr));
    EXPECT_FALSE(first->GetDataBodyWithReferrer(loose.Get()));
    // A body of a data from another data set is no referrer of this family.
    EntityPtrT<ProbeData> stranger(new ProbeData("stranger"));
    EntityPtrT<DataSet> otherSet = DataSet::Create();
    ASSERT_EQ(otherSet->AddData(stranger.Get()), kResultOk);
    EntityPtrT<ProbeBody> strangerBody(new ProbeBody(slots_, nullptr));
    strangerBody->SetData(stranger.Get());
    set->AddDataBody(strangerBody.Get());
    EXPECT_FALSE(first->GetDataBodyWithReferrer(strangerBody.Get()));

    journal_.clear();
    secondBody->RequestUpdate();
    firstBody->RequestUpdate();
    set->UpdateBodies();
    EXPECT_EQ(journal_, Journal({"update:first", "update:second"}));

    // A renamed data's body is filed again under the new path.
    secondBody->OnDataRenamed(String("later"), String("second"));
    EXPECT_FALSE(set->GetDataBody(String("second")));
    EXPECT_EQ(set->GetDataBody(String("later")).Get(), secondBody.Get());
}

TEST_F(DataBodyTest, ADataThatIsGoneLeavesItsBodyUnbound) {
    EntityPtrT<ProbeBody> body(new ProbeBody(slots_, nullptr));
    {
        EntityPtrT<ProbeData> data(new ProbeData("short"));
        body->SetData(data.Get());
    }
    EXPECT_EQ(body->GetData(), nullptr);
    EXPECT_STREQ(body->GetKey().GetText(), "");
    body->SetData(nullptr);  // nothing left to leave
}

TEST_F(DataBodyTest, ALoadedBodyAttachesToItsDataOnceTheLoadIsResolved) {
    EntityPtrT<ProbeData> data(new ProbeData("loaded"));
    constexpr uint64_t kSavedData = 0x7f0000004000ull;
    impl::EntityLoadContext context;
    context.SetHandler(kSavedData + 1, data->GetHandler().Get());

    // The loader's block: zero-filled, the saved data handle as a placeholder keyed by its saved address + 1.
    void* block = impl::AllocateEntityMemory(sizeof(ProbeBody), alignof(ProbeBody), kAllocationTagCore);
    std::memset(block, 0, sizeof(ProbeBody));
    const SharedPtr<impl::HandlerT<Entity>> own = Entity::CreateHandler(nullptr);
    context.SetHandler(reinterpret_cast<uintptr_t>(block), own.Get());
    const PropertyInfo* dataProperty = DataBody::GetClassInfo().FindProperty(String("data"));
    ASSERT_NE(dataProperty, nullptr);
    ::new (static_cast<unsigned char*>(block) + dataProperty->offset)
        EntityHandle(impl::HandlerT<Entity>::CreatePlaceholder(kSavedData + 1));

    EntityPtrT<ProbeBody> body(::new (block) ProbeBody(context));
    EXPECT_EQ(body->GetFlags(), DataBody::kFlagSetUpPending);
    EXPECT_FALSE(data->HasReferrer(body.Get()));  // only once the load runs its callbacks
    context.RunLoadCallbacks();
    EXPECT_EQ(body->GetData(), data.Get());
    EXPECT_TRUE(data->HasReferrer(body.Get()));
    EXPECT_NE(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
    EXPECT_EQ(data->RemoveAnyPropertyListener(body.Get()), kResultOk);  // it listens to every property
}

TEST_F(DataBodyTest, ALoadedBodyWhoseDataIsMissingOrNoDataStaysUnbound) {
    // A saved data handle that names nothing, and one that names an entity of another class.
    EntityPtrT<ProbeBody> stranger(new ProbeBody(slots_, nullptr));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "another class" : "nothing");
        constexpr uint64_t kSaved = 0x7f0000008000ull;
        impl::EntityLoadContext context;
        if (named) context.SetHandler(kSaved + 1, stranger->GetHandler().Get());
        void* block = impl::AllocateEntityMemory(sizeof(ProbeBody), alignof(ProbeBody), kAllocationTagCore);
        std::memset(block, 0, sizeof(ProbeBody));
        const PropertyInfo* dataProperty = DataBody::GetClassInfo().FindProperty(String("data"));
        ::new (static_cast<unsigned char*>(block) + dataProperty->offset)
            EntityHandle(impl::HandlerT<Entity>::CreatePlaceholder(kSaved + 1));
        EntityPtrT<ProbeBody> body(::new (block) ProbeBody(context));
        context.RunLoadCallbacks();
        EXPECT_EQ(body->GetData(), nullptr);
        EXPECT_STREQ(body->GetKey().GetText(), "");
        EXPECT_EQ(stranger->GetPropertyListeners(), nullptr);  // nothing listens to the wrong entity
        EXPECT_STREQ(body->GetSceneName().GetText(), "MainScene");
    }
}

}  // namespace
}  // namespace qel::test
