// Tests of the load context as an entity file read uses it: fix-ups, post-load functors and pending items, and
// how the read state runs them.
#include "qel/entity/EntityLoadContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "qel/serial/EntityFormatter.h"
#include "qel/serial/tests/SerialFixture.h"

namespace qel::test {
namespace {

class JournalFixup : public impl::EntityLoadFixup {
public:
    JournalFixup(std::vector<std::string>* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
    ~JournalFixup() override { journal_->push_back("~" + tag_); }
    void Resolve(impl::EntityLoadContext& context) override {
        journal_->push_back(tag_);
        if (addAnother) context.AddFixup(SharedPtr<impl::EntityLoadFixup>(new JournalFixup(journal_, tag_ + "+")));
    }
    bool addAnother = false;

private:
    std::vector<std::string>* journal_;
    std::string tag_;
};

TEST(LoadContextFixups, RunOnceInOrderIncludingThoseAddedMeanwhileThenDrop) {
    std::vector<std::string> journal;
    impl::EntityLoadContext context;
    auto* first = new JournalFixup(&journal, "first");
    first->addAnother = true;
    EXPECT_TRUE(context.AddFixup(SharedPtr<impl::EntityLoadFixup>(first)));
    EXPECT_TRUE(context.AddFixup(SharedPtr<impl::EntityLoadFixup>(new JournalFixup(&journal, "second"))));
    EXPECT_TRUE(context.AddFixup(nullptr));
    EXPECT_EQ(context.GetFixupCount(), 2u);
    context.RunFixups();
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "first+", "~first", "~second", "~first+"}));
    EXPECT_EQ(context.GetFixupCount(), 0u);
    journal.clear();
    context.RunFixups();
    EXPECT_TRUE(journal.empty());
}

TEST(LoadContextFixups, FixupsLeftUnrunAreDroppedWithTheContext) {
    std::vector<std::string> journal;
    {
        impl::EntityLoadContext context;
        context.AddFixup(SharedPtr<impl::EntityLoadFixup>(new JournalFixup(&journal, "left")));
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"~left"}));
}

TEST(LoadContext, TheReadersNamesReachTheSameMapsAndQueues) {
    impl::EntityLoadContext context;
    EntityPtr entity(new SerialNode());
    const SharedPtr<impl::HandlerT<Entity>> handler = entity->GetHandler();
    EXPECT_TRUE(context.RegisterLoadedEntity(0x1234, entity.Get()));
    EXPECT_TRUE(context.RegisterLoadedHandler(0x1235, handler.Get()));
    EXPECT_EQ(context.FindEntity(0x1234), entity.Get());
    EXPECT_EQ(context.FindHandler(0x1235), handler.Get());
    EXPECT_EQ(context.FindEntity(0x1235), nullptr);
    EXPECT_EQ(context.GetSerializer(), nullptr);
    EXPECT_FALSE(context.HasPending());
}

// A pending item that asks to wait the given times, one per update, and then stops waiting.
class WaitingItem : public EntityLoadCallback {
public:
    WaitingItem(std::vector<double> waits, int* updates) : waits_(std::move(waits)), updates_(updates) {}
    void Run() override {
        ++*updates_;
        if (next_ < waits_.size()) RequestWait(waits_[next_++]);
    }

private:
    std::vector<double> waits_;
    size_t next_ = 0;
    int* updates_;
};

TEST(ReadStatePending, PollingUpdatesEachItemAndKeepsTheLongestWait) {
    RegisterSerialFixture();
    EntitySerializer serializer;
    impl::EntityReadContext readContext(serializer, Path("pending"), XmlNode());
    impl::EntityLoadContext& context = readContext.GetLoadContext();
    EXPECT_EQ(context.GetSerializer(), &serializer);
    int shortUpdates = 0;
    int longUpdates = 0;
    int quickUpdates = 0;
    context.AddPending(SharedPtr<EntityLoadCallback>(new WaitingItem({0.002}, &shortUpdates)));
    context.AddPending(SharedPtr<EntityLoadCallback>(new WaitingItem({0.004, 0.001}, &longUpdates)));
    context.AddPending(SharedPtr<EntityLoadCallback>(new WaitingItem({}, &quickUpdates)));
    EXPECT_TRUE(readContext.HasPendingWork());

    readContext.PollPending();
    EXPECT_EQ(readContext.GetLongestWait(), 0.004);
    EXPECT_FALSE(context.HasPending());  // taken off the queue into the read's list
    EXPECT_TRUE(readContext.HasPendingWork());
    EXPECT_EQ(quickUpdates, 1);

    readContext.PollPending();
    EXPECT_EQ(readContext.GetLongestWait(), 0.001);
    EXPECT_EQ(shortUpdates, 2);
    readContext.PollPending();
    EXPECT_EQ(readContext.GetLongestWait(), 0.0);
    EXPECT_FALSE(readContext.HasPendingWork());
    EXPECT_EQ(longUpdates, 3);
    EXPECT_EQ(quickUpdates, 1);
}

TEST(ReadStatePending, WaitingSleepsBetweenPollsInsteadOfSpinning) {
    RegisterSerialFixture();
    EntitySerializer serializer;
    impl::EntityReadContext readContext(serializer, Path("pending"), XmlNode());
    int updates = 0;
    // Ten polls that ask for no wait, then one that asks for 20 ms.
    std::vector<double> waits(10, 0.0);
    waits.push_back(0.020);
    readContext.GetLoadContext().AddPending(SharedPtr<EntityLoadCallback>(new WaitingItem(waits, &updates)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readContext.WaitPending(), kResultOk);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(updates, 12);
    // At least a millisecond between the polls that asked for nothing, and the 20 ms asked for at the end.
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));
    EXPECT_FALSE(readContext.HasPendingWork());
}

TEST(ReadStatePostLoad, FixupsRunBeforeThePostLoadFunctors) {
    RegisterSerialFixture();
    EntitySerializer serializer;
    impl::EntityReadContext readContext(serializer, Path("post"), XmlNode());
    std::vector<std::string> journal;
    class Functor : public EntityLoadCallback {
    public:
        explicit Functor(std::vector<std::string>* journal) : journal_(journal) {}
        void Run() override { journal_->push_back("functor"); }

    private:
        std::vector<std::string>* journal_;
    };
    readContext.GetLoadContext().AddPostLoadFunctor(SharedPtr<EntityLoadCallback>(new Functor(&journal)));
    readContext.GetLoadContext().AddFixup(SharedPtr<impl::EntityLoadFixup>(new JournalFixup(&journal, "fixup")));
    EXPECT_EQ(readContext.RunFixups(), kResultOk);
    EXPECT_EQ(journal, (std::vector<std::string>{"fixup", "~fixup", "functor"}));
}

}  // namespace
}  // namespace qel::test
