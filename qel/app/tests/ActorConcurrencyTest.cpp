// Actors on several job-pool executors: releases from actor jobs and pause checks while pauses change.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qel/app/tests/ActorFixture.h"

namespace qel::test {
namespace {

constexpr uint32_t kExecutors = 4;
constexpr int kActorCount = 32;
constexpr int kCycles = 20;

TEST(ActorConcurrency, ActorsReleasedOnExecutorsAreDeletedByTheFinishJob) {
    ActorWorld world(kExecutors);
    std::atomic<int> gone{0};
    class Counted : public ProbeActor {
    public:
        Counted(std::atomic<int>& gone) : ProbeActor("victim", "User"), gone_(gone) {}
        ~Counted() override { gone_.fetch_add(1); }

    private:
        std::atomic<int>& gone_;
    };
    std::vector<EntityPtrT<ProbeActor>> releasers;
    for (int i = 0; i < kActorCount; ++i) {
        releasers.emplace_back(new ProbeActor("releaser", "User"));
        releasers.back()->held = EntityPtr(new Counted(gone));
    }
    ActorWorld::Cycle();
    ActorWorld::Cycle();
    // Every releaser drops its victim's last reference on whichever executor runs it; victims also update.
    for (const EntityPtrT<ProbeActor>& releaser : releasers) {
        releaser->onUpdate = [](ProbeActor& self, impl::ActorExecutionContext&) { self.held.Reset(); };
    }
    ActorWorld::Cycle();
    EXPECT_EQ(gone.load(), kActorCount);
    EXPECT_EQ(ActorWorld::Collector().GetDeletionCount(), 0u);
    for (int i = 0; i < kCycles; ++i) ActorWorld::Cycle();
    EXPECT_EQ(ActorWorld::Collector().GetLevelActors(ActorWorld::Level("User")).size(),
              static_cast<size_t>(kActorCount));
}

TEST(ActorConcurrency, PauseChecksRunUnderTheReadLockWhileAnotherThreadRegisters) {
    ActorWorld world(kExecutors);
    std::vector<EntityPtrT<ProbeActor>> actors;
    for (int i = 0; i < kActorCount; ++i) {
        actors.emplace_back(new ProbeActor("tagged", "User"));
        actors.back()->AddActorTag(String(i % 2 == 0 ? "a" : "b"));
    }
    ActorWorld::Cycle();
    const EntityPtrT<ActorPause> pause = ActorPause::Create();
    pause->AddTag(String("a"));
    std::atomic<bool> stop{false};
    std::thread toggler([&] {
        while (!stop.load()) {
            ActorPause::RegisterPause(pause.Get());
            ActorPause::UnregisterPause(pause.Get());
        }
    });
    for (int i = 0; i < kCycles; ++i) ActorWorld::Cycle();
    stop.store(true);
    toggler.join();
    // b-tagged actors are never paused.
    for (int i = 1; i < kActorCount; i += 2) EXPECT_EQ(actors[i]->updates.load(), kCycles) << i;
    ASSERT_EQ(ActorPause::RegisterPause(pause.Get()), kResultOk);
    const int32_t before = actors[0]->updates.load();
    ActorWorld::Cycle();
    EXPECT_EQ(actors[0]->updates.load(), before);
    ActorPause::UnregisterPause(pause.Get());
}

}  // namespace
}  // namespace qel::test
