// Messages and message boxes: delivery only at the manager's next run and in posting order (also for what
// receivers post during the run), vanished targets, subscribers, the box directory, the proxy body that finds its
// box by name, the registered classes and "Message_Type", the manager's job, and the Lua functions' rules.
#include "qel/entity/Message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/app/Bucket.h"
#include "qel/app/Data.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/ContainerEntity.h"
#include "qel/data/DataBody.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/MessageBox.h"
#include "qel/entity/MessageBoxProxy.h"
#include "qel/entity/PropertyValues.h"
#include "qel/job/JobPacket.h"
#include "qel/property/EnumInfo.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/tests/LuaTestSupport.h"
#include "qel/serial/EnumRegistry.h"

namespace qel::test {
namespace {

using Journal = std::vector<std::string>;

// Writes "<box>:<id>(<args>)" for every message its box receives; an optional action runs after that.
class RecordingReceiver final : public MessageReceiver {
public:
    RecordingReceiver(Journal* journal, const char* name) : journal_(journal), name_(name) {}

    void Receive(EntityPtrT<Message>& message) override {
        std::string line = name_ + ":" + message->GetId().GetText() + "(";
        for (uint32_t i = 0; i < Message::kArgCount; ++i) {
            if (!message->GetArgEntity(i)) continue;
            if (line.back() != '(') line += ",";
            line += message->GetArg(i).ToText().GetText();
        }
        journal_->push_back(line + ")");
        kept = message;
        if (action) action(message);
    }

    void (*action)(EntityPtrT<Message>& message) = nullptr;
    EntityPtrT<Message> kept;

private:
    Journal* journal_;
    std::string name_;
};

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        PropertyValueEntity::RegisterEntity();
        EntityHandleArrayEntity::RegisterEntity();
        for (auto registerClass : {&Data::RegisterClass, &DataBody::RegisterClass, &DataBodySet::RegisterClass,
                                   &Message::RegisterEntity, &MessageBox::RegisterEntity,
                                   &MessageBoxCollector::RegisterEntity, &MessageBoxProxy::RegisterEntity,
                                   &MessageBoxProxyBody::RegisterEntity, &MessageManager::RegisterEntity}) {
            registerClass();
        }
        MessageManager::CreateInstance();
        MessageBoxCollector::CreateInstance();
        manager_ = MessageManager::GetInstance();
        ASSERT_TRUE(manager_);
    }
    void TearDown() override {
        manager_.Reset();
        MessageBoxCollector::ReleaseInstance();
        MessageManager::ReleaseInstance();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    // A box whose receiver writes into the journal under name.
    EntityPtrT<MessageBox> MakeBox(const char* name) {
        EntityPtrT<MessageBox> box(new MessageBox());
        receivers_.push_back(SharedPtr<RecordingReceiver>(new RecordingReceiver(&journal_, name)));
        box->SetReceiver(SharedPtr<MessageReceiver>(receivers_.back().Get()));
        return box;
    }
    RecordingReceiver& ReceiverOf(size_t index) { return *receivers_[index]; }

    // The manager's job run.
    void Deliver() { manager_->DeliverAll(); }

    EntityPtrT<MessageManager> manager_;
    std::vector<SharedPtr<RecordingReceiver>> receivers_;
    Journal journal_;
};

// The box the actions of the tests below send from and to.
EntityPtrT<MessageBox> actionBox;

TEST_F(MessageTest, ASentMessageArrivesAtTheNextRunWithItsArguments) {
    EntityPtrT<MessageBox> from = MakeBox("from");
    EntityPtrT<MessageBox> to = MakeBox("to");
    from->SendMessageTo(to.Get(), String("kick"), 2.5, String("left"), true, int32_t{7});
    from->SendMessageTo(to.Get(), String("bare"));
    EXPECT_TRUE(journal_.empty());  // never while sending
    EXPECT_EQ(manager_->GetQueuedCount(), 2u);

    Deliver();
    EXPECT_EQ(journal_, Journal({"to:kick(2.500000,\"left\",true,7)", "to:bare()"}));
    EXPECT_EQ(manager_->GetQueuedCount(), 0u);
    const EntityPtrT<Message>& kept = ReceiverOf(1).kept;
    EXPECT_EQ(kept->GetType(), Message::kTypeSendToRecipient);
    EXPECT_EQ(kept->GetSender().GetEntity().Get(), from.Get());
    EXPECT_EQ(kept->GetRecipient().GetEntity().Get(), to.Get());

    journal_.clear();
    Deliver();  // nothing is delivered twice
    EXPECT_TRUE(journal_.empty());
    from->SendMessageTo(nullptr, String("lost"));
    EXPECT_EQ(manager_->GetQueuedCount(), 0u);
}

TEST_F(MessageTest, ASetArgumentIsOverwrittenInPlaceOnlyForTheSameType) {
    EntityPtrT<Message> message(new Message(String("m"), nullptr));
    message->SetArg(0, Value(1.0));
    const Entity* first = message->GetArgEntity(0).Get();
    message->SetArg(0, Value(2.0));
    EXPECT_EQ(message->GetArgEntity(0).Get(), first);
    EXPECT_EQ(message->GetArg(0).ToDouble(), 2.0);
    message->SetArg(0, Value(String("text")));
    EXPECT_NE(message->GetArgEntity(0).Get(), first);
    EXPECT_STREQ(message->GetArg(0).ToString().GetText(), "text");
    message->SetArg(4, Value(1.0));  // no fifth slot
    EXPECT_EQ(message->GetArg(4).GetType(), kTypeInt32);
}

TEST_F(MessageTest, WhatReceiversSendArrivesInTheSameRunAfterWhatWasQueuedBefore) {
    actionBox = MakeBox("a");
    EntityPtrT<MessageBox> b = MakeBox("b");
    ReceiverOf(0).action = [](EntityPtrT<Message>& message) {
        if (std::string(message->GetId().GetText()) == "first") actionBox->SendMessageTo(actionBox.Get(), String("reply"));
        if (std::string(message->GetId().GetText()) == "reply") actionBox->SendMessageTo(actionBox.Get(), String("again"));
    };
    b->SendMessageTo(actionBox.Get(), String("first"));
    b->SendMessageTo(b.Get(), String("second"));
    Deliver();
    EXPECT_EQ(journal_, Journal({"a:first()", "b:second()", "a:reply()", "a:again()"}));
    EXPECT_EQ(manager_->GetQueuedCount(), 0u);
    actionBox.Reset();
}

TEST_F(MessageTest, ABoxOrSenderGoneBeforeTheRunGetsNothingAndNobodyIsTold) {
    EntityPtrT<MessageBox> from = MakeBox("from");
    EntityPtrT<MessageBox> to = MakeBox("to");
    EntityPtrT<MessageBox> listener = MakeBox("listener");
    from->AddSubscriber(String("news"), listener.Get());
    from->SendMessageTo(to.Get(), String("late"));
    from->SendMessageToSubscribers(String("news"));
    to.Reset();
    from.Reset();
    Deliver();
    EXPECT_TRUE(journal_.empty());
}

TEST_F(MessageTest, WithoutAManagerAMessageIsDropped) {
    EntityPtrT<MessageBox> box = MakeBox("box");
    manager_.Reset();
    MessageManager::ReleaseInstance();
    box->SendMessageTo(box.Get(), String("nobody"));
    MessageManager::CreateInstance();
    manager_ = MessageManager::GetInstance();
    Deliver();
    EXPECT_TRUE(journal_.empty());
}

TEST_F(MessageTest, SubscribersAreListedOnceAndLookedUpWhenTheMessageIsDelivered) {
    EntityPtrT<MessageBox> from = MakeBox("from");
    EntityPtrT<MessageBox> first = MakeBox("first");
    EntityPtrT<MessageBox> second = MakeBox("second");
    from->AddSubscriber(String("goal"), first.Get());
    from->AddSubscriber(String("goal"), first.Get());
    from->AddSubscriber(String("goal"), nullptr);
    EXPECT_EQ(from->GetSubscribers(String("goal")).count, 1u);

    from->SendMessageToSubscribers(String("goal"), String("home"));
    from->AddSubscriber(String("goal"), second.Get());  // after the send, before the run: still told
    Deliver();
    EXPECT_EQ(journal_, Journal({"first:goal(\"home\")", "second:goal(\"home\")"}));

    from->RemoveSubscriber(String("goal"), first.Get());
    ASSERT_EQ(from->GetSubscribers(String("goal")).count, 1u);
    from->RemoveSubscriber(String("goal"), second.Get());
    EXPECT_EQ(from->GetSubscribedIdCount(), 0u);  // the emptied id leaves the map
    journal_.clear();
    from->SendMessageToSubscribers(String("goal"));
    Deliver();
    EXPECT_TRUE(journal_.empty());
}

TEST_F(MessageTest, TheDirectoryKeepsTheFirstBoxOfANameAndForgetsNoName) {
    const EntityPtrT<MessageBoxCollector> directory = MessageBoxCollector::GetInstance();
    ASSERT_TRUE(directory);
    EntityPtrT<MessageBox> first(new MessageBox());
    EntityPtrT<MessageBox> second(new MessageBox());
    directory->Add(String("referee"), first.Get());
    directory->Add(String("referee"), second.Get());
    directory->Add(String("nobody"), nullptr);
    EXPECT_EQ(directory->Find(String("referee")).Get(), first.Get());
    EXPECT_FALSE(directory->Find(String("nobody")));
    EXPECT_FALSE(directory->Contains(String("nobody")));

    first.Reset();
    EXPECT_FALSE(directory->Find(String("referee")));
    EXPECT_TRUE(directory->Contains(String("referee")));  // entered until removed
    directory->Add(String("referee"), second.Get());
    EXPECT_FALSE(directory->Find(String("referee")));
    directory->Remove(String("referee"));
    directory->Add(String("referee"), second.Get());
    EXPECT_EQ(directory->Find(String("referee")).Get(), second.Get());
}

TEST_F(MessageTest, AProxyBodyFindsItsBoxByNameAndRetriesOnceWhenItIsMissing) {
    const EntityPtrT<MessageBoxCollector> directory = MessageBoxCollector::GetInstance();
    EntityPtrT<MessageBoxProxy> proxy(new MessageBoxProxy());
    proxy->SetNameAndReferencePath(String("proxy"));
    proxy->SetMessageBoxName(String("scoreboard"));
    EntityPtrT<DataBodySet> set = DataBodySet::Create(nullptr);
    const EntityPtrT<DataBody> made = set->CreateDataBodyFor(*proxy);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->GetEntityInfo().IsKindOf(MessageBoxProxyBody::GetStaticEntityInfo()));
    auto* body = static_cast<MessageBoxProxyBody*>(made.Get());

    // Not entered yet: the first step asks for one more, the second gives up with an empty box.
    body->SetUp();
    EXPECT_NE(body->GetFlags() & DataBody::kFlagSetUpPending, 0u);
    EXPECT_EQ(body->GetResolveState(), MessageBoxProxyBody::kResolveRetryDue);
    EXPECT_EQ(body->GetState(), DataBody::kStateCreated);
    body->SetUp();
    EXPECT_EQ(body->GetState(), DataBody::kStateSetUp);
    EXPECT_EQ(body->GetResolveState(), MessageBoxProxyBody::kResolveIdle);
    EXPECT_FALSE(body->GetStoredMessageBox());

    // A later read of "messageBox" resolves again.
    EntityPtrT<MessageBox> box(new MessageBox());
    directory->Add(String("scoreboard"), box.Get());
    const PropertyInfo* property = FindProperty(*body, String("messageBox"));
    ASSERT_NE(property, nullptr);
    EXPECT_NE(property->flags & PropertyInfo::kFlagAccessorOnly, 0u);
    EXPECT_EQ(GetValue(*body, property).ToEntityHandle().GetEntity().Get(), box.Get());
    EXPECT_EQ(body->GetProxiedEntity(), box.Get());
    EXPECT_EQ(body->OnReset(0), box.Get());

    // Found at once: no further step.
    EntityPtrT<DataBodySet> other = DataBodySet::Create(nullptr);
    auto* found = static_cast<MessageBoxProxyBody*>(other->CreateDataBodyFor(*proxy).Get());
    found->SetUp();
    EXPECT_EQ(found->GetFlags() & DataBody::kFlagSetUpPending, 0u);
    EXPECT_EQ(found->GetStoredMessageBox().GetEntity().Get(), box.Get());
}

TEST_F(MessageTest, AProxyBodyResolvesNothingWithoutDirectoryOrProxyData) {
    EntityPtrT<MessageBox> box(new MessageBox());
    MessageBoxCollector::GetInstance()->Add(String("board"), box.Get());
    EntityPtrT<MessageBoxProxy> proxy(new MessageBoxProxy());
    proxy->SetMessageBoxName(String("board"));
    EntityPtrT<MessageBoxProxyBody> body(new MessageBoxProxyBody());
    EXPECT_FALSE(body->ResolveMessageBox());  // unbound
    body->SetData(proxy.Get());
    EXPECT_EQ(body->ResolveMessageBox().Get(), box.Get());
    body->OnActModeChanged(1);
    MessageBoxCollector::ReleaseInstance();
    EXPECT_FALSE(body->ResolveMessageBox());
    EXPECT_EQ(body->GetMessageBox().Get(), box.Get());  // the handle kept from before still resolves
}

TEST_F(MessageTest, TheClassesRegisterTheirPropertiesAndMessageType) {
    const struct {
        const EntityInfo* info;
        const char* property;
        int32_t type;
        int32_t container;
        uint32_t arraySize;
        const char* access;  // read and write columns, "" for no accessor
    } rows[] = {
        {Message::GetStaticEntityInfo(), "sender", kTypeEntityHandle, kContainerStaticArray, 1, ""},
        {Message::GetStaticEntityInfo(), "id", kTypeString, kContainerStaticArray, 1, ""},
        {Message::GetStaticEntityInfo(), "args", kTypeEntityPtr, kContainerStaticArray, 4, ""},
        {Message::GetStaticEntityInfo(), "type", kTypeInt32, kContainerStaticArray, 1, ""},
        {Message::GetStaticEntityInfo(), "recipient", kTypeEntityHandle, kContainerStaticArray, 1, ""},
        {MessageBox::GetStaticEntityInfo(), "owner", kTypeEntityHandle, kContainerStaticArray, 1, "RW"},
        {MessageBox::GetStaticEntityInfo(), "searchObject", kTypeEntityPtr, kContainerStaticArray, 1, "RW"},
        {MessageBox::GetStaticEntityInfo(), "subscribers", kTypeEntityPtr, kContainerStringMap, 1, "RW"},
        {MessageBoxCollector::GetStaticEntityInfo(), "messageBoxes", kTypeEntityHandle, kContainerStringMap, 1, ""},
        {MessageManager::GetStaticEntityInfo(), "messages", kTypeEntityPtr, kContainerDynamicArray, 1, ""},
        {MessageBoxProxy::GetStaticEntityInfo(), "messageBoxName", kTypeString, kContainerStaticArray, 1, "RW"},
        {MessageBoxProxyBody::GetStaticEntityInfo(), "messageBox", kTypeEntityHandle, kContainerStaticArray, 1, "R"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.property);
        const PropertyInfo* descriptor = row.info->FindProperty(String(row.property));
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->type, row.type);
        EXPECT_EQ(descriptor->container, row.container);
        EXPECT_EQ(descriptor->arraySize, row.arraySize);
        EXPECT_EQ(descriptor->enumInfo, nullptr);
        std::string access;
        if (descriptor->accessor != nullptr) {
            const uint32_t flags = descriptor->accessor->flags;
            if ((flags & PropertyAccessor::kFlagReadableInEditor) != 0) access += "R";
            if ((flags & PropertyAccessor::kFlagWritableInEditor) != 0) access += "W";
        }
        EXPECT_EQ(access, row.access);
    }
    EXPECT_EQ(Message::GetClassInfo().FindProperty(String("args"))->ptrType, PropertyValueEntity::GetStaticEntityInfo());
    EXPECT_EQ(MessageBoxProxy::GetClassInfo().superClass, Data::GetStaticEntityInfo());
    EXPECT_NE(MessageBoxProxy::GetClassInfo().block, 0);
    EXPECT_NE(MessageBoxProxy::GetClassInfo().scriptConstructor, nullptr);
    EXPECT_EQ(MessageBoxProxyBody::GetClassInfo().superClass, DataBody::GetStaticEntityInfo());

    const EnumInfo* type = FindEnumInfo(String("Message_Type"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->kind, EnumInfo::kKindEnumeration);
    EXPECT_STREQ(type->GetName(0).GetText(), "TYPE_NONE");
    EXPECT_STREQ(type->GetName(1).GetText(), "TYPE_SEND_TO_RECIPIENT");
    EXPECT_STREQ(type->GetName(2).GetText(), "TYPE_SEND_TO_SUBSCRIBERS");
}

TEST_F(MessageTest, TheManagersJobFollowsTheGameUpdateAndDeliversWhileTheManagerLives) {
    manager_.Reset();
    MessageManager::ReleaseInstance();
    // The game's bucket with an update job that writes one packet.
    class UpdateJob final : public BigJob {
    public:
        void Run(JobContext*) override {}
    };
    EntityPtrT<Bucket> game(new Bucket(String(Bucket::kGameBucketName)));
    SharedPtr<Job> update(new UpdateJob());
    SharedPtr<JobPacket> packet(new JobPacket(JobPacket::kKindSync));
    ASSERT_EQ(update->SetOutputCount(1), kResultOk);
    update->SetOutput(0, packet.Get());
    game->SetUpdateJob(update);

    MessageManager::CreateInstance();
    manager_ = MessageManager::GetInstance();
    SharedPtr<MessageManagerJob> job = manager_->GetJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->GetName(), "MessageManagerJob");
    EXPECT_STREQ(job->GetDescriptor()->group, "QelCore");
    EXPECT_EQ(job->GetInput(0), packet.Get());

    EntityPtrT<MessageBox> box = MakeBox("box");
    box->SendMessageTo(box.Get(), String("tick"));
    job->Execute(nullptr);
    EXPECT_EQ(journal_, Journal({"box:tick()"}));

    manager_.Reset();
    MessageManager::ReleaseInstance();
    EXPECT_EQ(job->GetManager(), nullptr);  // the manager's end unhooks its job
    job->Execute(nullptr);
    job->SetInput(0, nullptr);
    update->SetOutput(0, nullptr);
    game.Reset();
    EXPECT_FALSE(Bucket::Find(String(Bucket::kGameBucketName)));  // a bucket that is gone is not found
}

// The Lua functions of boxes and the directory in a script state.
class MessageLuaTest : public MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        ASSERT_NE(state_, nullptr);
        for (auto bind : {&Entity::BindLua, &MessageBox::BindLua, &MessageBoxCollector::BindLua}) {
            ASSERT_EQ(LuaBindInAllStates(bind), 0u);
        }
        box_ = MakeBox("box");
        other_ = MakeBox("other");
        plain_ = EntityPtr(new Entity());
        SetGlobal("box", box_.Get());
        SetGlobal("other", other_.Get());
        SetGlobal("plain", plain_.Get());
        SetGlobal("none", nullptr);
        MessageBoxCollector::GetInstance()->Add(String("other"), other_.Get());
    }
    void TearDown() override {
        test::EndLuaVM();
        MessageTest::TearDown();
    }
    void SetGlobal(const char* name, Entity* entity) {
        LuaPushEntity(state_, entity);
        test::SetGlobal(state_, name);
    }

    lua_State* state_ = test::StartLuaVM();
    EntityPtrT<MessageBox> box_;
    EntityPtrT<MessageBox> other_;
    EntityPtr plain_;
};

TEST_F(MessageLuaTest, SendingReadsUpToFourValuesAndIgnoresWhatItCannotUse) {
    const struct {
        const char* chunk;
        Journal delivered;
    } rows[] = {
        {"box:SendMessageTo(other, 'five', 1, 'two', true, box, 5)", {"other:five(1.000000,\"two\",true,box)"}},
        {"box:AddSubscriber('news', other) box:SendMessageToSubscribers('news', 1, nil, 3)", {"other:news(1.000000)"}},
        {"box:SendMessageTo(other, 'table', 1, {}, 3)", {"other:table(1.000000)"}},
        {"box:SendMessageTo(other, 'handle', '0x')", {"other:handle(\"0x\")"}},
        {"box:SendMessageTo(plain, 'id')", {}},
        {"box:SendMessageTo(none, 'id')", {}},
        {"box:SendMessageTo(other, '')", {}},
        {"box:SendMessageTo(other, 12)", {}},
        {"box:SendMessageTo(other)", {}},
        {"box:SendMessageToSubscribers()", {}},
        {"box:AddSubscriber('id', plain) box:SendMessageToSubscribers('id')", {}},
        {"box:AddSubscriber('', other) box:SendMessageToSubscribers('')", {}},
        {"box:AddSubscriber('x', other) box:RemoveSubscriber('x', plain) box:SendMessageToSubscribers('x')",
         {"other:x()"}},
        {"box:AddSubscriber('y', other) box:RemoveSubscriber('y', other) box:SendMessageToSubscribers('y')", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chunk);
        journal_.clear();
        ASSERT_EQ(RunChunk(state_, row.chunk), "");
        Deliver();
        // The box argument prints as an entity: name it.
        for (std::string& line : journal_) {
            const std::string text = Value(box_.Get()).ToText().GetText();
            const size_t at = line.find(text);
            if (at != std::string::npos) line.replace(at, text.size(), "box");
        }
        EXPECT_EQ(journal_, row.delivered);
    }
}

TEST_F(MessageLuaTest, TheDirectoryFunctionsFindAddAndRemoveBoxesByName) {
    ASSERT_EQ(RunChunk(state_,
                       "local dir = MessageBoxCollector.GetInstance()\n"
                       "assert(dir:Find('other') == other)\n"
                       "assert(select('#', dir:Find('missing')) == 0)\n"
                       "assert(select('#', dir:Find(5)) == 0)\n"
                       "dir:Add('plain', plain) assert(select('#', dir:Find('plain')) == 0)\n"
                       "dir:Add('', box)\n"
                       "dir:Add('box', box) assert(dir:Find('box') == box)\n"
                       "dir:Add('box', other) assert(dir:Find('box') == box)\n"
                       "dir:Remove('box') assert(select('#', dir:Find('box')) == 0)\n"
                       "dir:Remove(7)\n"),
              "");
    MessageBoxCollector::ReleaseInstance();
    EXPECT_EQ(RunChunk(state_, "assert(select('#', MessageBoxCollector.GetInstance()) == 0)"), "");
}

TEST_F(MessageLuaTest, MembersRefuseASelfThatIsNoBox) {
    const struct {
        const char* chunk;
        const char* message;
    } rows[] = {
        {"MessageBox.SendMessageTo(none, other, 'id')", "entity is null"},
        {"MessageBox.SendMessageTo(plain, other, 'id')",
         "bad argument #1 to 'SendMessageTo' (MessageBox expected, got userdata)"},
        {"MessageBoxCollector.Find(box, 'other')", "bad argument #1 to 'Find' (MessageBoxCollector expected, got userdata)"},
    };
    for (const auto& row : rows) EXPECT_EQ(RunChunk(state_, row.chunk), row.message) << row.chunk;
}

}  // namespace
}  // namespace qel::test
