// Actors in the pipeline: levels, release and deferred deletion, job creation, sequential levels, the act
// mode, actor pauses, and scenes' unique names.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qel/app/ReleaseQueue.h"
#include "qel/app/Scene.h"
#include "qel/app/tests/ActorFixture.h"
#include "qel/entity/EntityInfo.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace qel::test {
namespace {

class Actors : public ::testing::Test {
protected:
    std::unique_ptr<ActorWorld> world = std::make_unique<ActorWorld>(1);
    void TearDown() override { world.reset(); }
};

TEST_F(Actors, LevelNameFindsItsLevelAndAnUnknownOneGivesError) {
    const EntityPtrT<ProbeActor> daemon(new ProbeActor("d", "Daemon"));
    const EntityPtrT<ProbeActor> unknown(new ProbeActor("u", "NoSuchLevel"));
    EXPECT_STREQ(daemon->GetActorLevelName().GetText(), "Daemon");
    EXPECT_EQ(daemon->GetLevel(), ActorWorld::Level("Daemon"));
    EXPECT_NE(daemon->GetProfileCategory(), nullptr);
    EXPECT_STREQ(unknown->GetActorLevelName().GetText(), "Error");
    EXPECT_EQ(unknown->GetLevel(), ActorWorld::Level("Error"));
    // The error level's negative flags: no category, so its job keeps "ActorJob".
    EXPECT_EQ(unknown->GetProfileCategory(), nullptr);
    EXPECT_EQ(daemon->GetCollector(), &ActorWorld::Collector());
}

TEST_F(Actors, ANewActorIsUpdatedOnlyAfterTheFinishThatMadeItsJob) {
    const EntityPtrT<ProbeActor> actor(new ProbeActor("a", "User"));
    EXPECT_EQ(ActorWorld::Collector().GetPendingCount(), 1u);
    ActorWorld::Cycle();  // the pipeline runs, its finish job queues the job creation
    EXPECT_EQ(actor->updates.load(), 0);
    ASSERT_NE(actor->GetActorJob(), nullptr);
    EXPECT_EQ(ActorWorld::Collector().GetPendingCount(), 0u);
    EXPECT_EQ(actor->GetActorJob()->GetName(), "Actor:a");
    ActorWorld::Cycle();
    EXPECT_EQ(actor->updates.load(), 1);
    ActorWorld::Cycle();
    EXPECT_EQ(actor->updates.load(), 2);
}

TEST_F(Actors, AnActorMadeDuringARunIsFirstUpdatedInALaterRun) {
    const EntityPtrT<ProbeActor> maker(new ProbeActor("maker", "Application"));
    EntityPtrT<ProbeActor> made;
    maker->onUpdate = [&made](ProbeActor&, impl::ActorExecutionContext&) {
        if (!made) made = EntityPtrT<ProbeActor>(new ProbeActor("made", "User"));
    };
    ActorWorld::Cycle();
    ActorWorld::Cycle();  // maker's first update makes the new actor
    ASSERT_TRUE(made);
    EXPECT_EQ(made->updates.load(), 0);
    EXPECT_NE(made->GetActorJob(), nullptr);
    ActorWorld::Cycle();
    EXPECT_EQ(made->updates.load(), 1);
}

TEST_F(Actors, ReleasedOutsideThePipelineItIsDeletedAtOnce) {
    bool gone = false;
    EntityPtrT<ProbeActor> actor(new ProbeActor("a", "User", &gone));
    ActorWorld::Cycle();
    const EntityHandle handle = actor->GetHandle();
    actor.Reset();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(handle.GetEntity());
    EXPECT_TRUE(ActorWorld::Collector().GetLevelActors(ActorWorld::Level("User")).empty());
    ActorWorld::Cycle();  // the pool lets its job go
    ActorWorld::Cycle();
}

TEST_F(Actors, ReleasedDuringTheRunItVanishesFromHandlesAndLivesUntilTheFinishJob) {
    bool gone = false;
    const EntityPtrT<ProbeActor> releaser(new ProbeActor("releaser", "Application"));
    auto* victim = new ProbeActor("victim", "User", &gone);
    releaser->held = EntityPtr(victim);
    const EntityHandle handle = victim->GetHandle();
    ActorWorld::Cycle();
    ActorWorld::Cycle();
    ASSERT_EQ(victim->updates.load(), 1);
    bool updatedWhileReleased = false;
    victim->onUpdate = [&updatedWhileReleased](ProbeActor& self, impl::ActorExecutionContext&) {
        updatedWhileReleased = updatedWhileReleased || self.IsReleased();
    };

    bool seenInList = false;
    bool handleEmpty = false;
    bool aliveDuringRun = false;
    releaser->onUpdate = [&](ProbeActor& self, impl::ActorExecutionContext&) {
        if (!self.held) return;
        self.held.Reset();  // the last reference: released inside the pipeline
        handleEmpty = !handle.GetEntity();
        aliveDuringRun = !gone;
        const auto list = ActorWorld::Collector().GetLevelActors(ActorWorld::Level("User"));
        seenInList = !list.empty() && list.front() == victim;
    };
    ActorWorld::Cycle();
    EXPECT_TRUE(handleEmpty);
    EXPECT_TRUE(aliveDuringRun);
    EXPECT_TRUE(seenInList);
    EXPECT_TRUE(gone);  // the finish job deleted it
    EXPECT_FALSE(updatedWhileReleased);
    EXPECT_EQ(ActorWorld::Collector().GetDeletionCount(), 0u);
}

TEST_F(Actors, AnActorReleasedByADeletionInTheFinishJobGoesInTheSameFinish) {
    bool firstGone = false;
    bool secondGone = false;
    const EntityPtrT<ProbeActor> releaser(new ProbeActor("releaser", "Application"));
    auto* first = new ProbeActor("first", "User", &firstGone);
    auto* second = new ProbeActor("second", "User", &secondGone);
    first->held = EntityPtr(second);  // deleting first drops second's last reference
    releaser->held = EntityPtr(first);
    ActorWorld::Cycle();
    ActorWorld::Cycle();
    releaser->onUpdate = [](ProbeActor& self, impl::ActorExecutionContext&) { self.held.Reset(); };
    ActorWorld::Cycle();
    EXPECT_TRUE(firstGone);
    EXPECT_TRUE(secondGone);
    EXPECT_FALSE(ActorWorld::Collector().IsExecuting());
}

TEST_F(Actors, LevelsRunInPriorityOrderAndTheirPacketsAreHandedOut) {
    std::vector<std::string> order;
    auto record = [&order](ProbeActor& self, impl::ActorExecutionContext&) {
        order.push_back(self.GetName().GetText());
    };
    const EntityPtrT<ProbeActor> user(new ProbeActor("user", "User"));
    const EntityPtrT<ProbeActor> app(new ProbeActor("app", "Application"));
    const EntityPtrT<ProbeActor> error(new ProbeActor("error", "Nowhere"));
    const EntityPtrT<ProbeActor> game(new ProbeActor("game", "Game"));
    for (ProbeActor* actor : {user.Get(), app.Get(), error.Get(), game.Get()}) actor->onUpdate = record;
    ActorWorld::Cycle();
    ActorWorld::Cycle();
    EXPECT_EQ(order, (std::vector<std::string>{"app", "game", "user", "error"}));
    const int32_t daemon = FindActorLevel(String("Daemon"));
    EXPECT_TRUE(GetActorLevelStartPacket(daemon));
    EXPECT_TRUE(GetActorLevelEndPacket(daemon));
    EXPECT_EQ(ActorWorld::Collector().GetLevelJob(static_cast<uint32_t>(daemon))->GetName(), "ActorLevel:Daemon");
}

TEST_F(Actors, ASequentialLevelKeepsItsOrderWhenAMiddleActorLeaves) {
    EntityPtrT<ProbeActor> a(new ProbeActor("a", "Daemon"));
    EntityPtrT<ProbeActor> b(new ProbeActor("b", "Daemon"));
    EntityPtrT<ProbeActor> c(new ProbeActor("c", "Daemon"));
    ActorWorld::Cycle();
    ASSERT_EQ(a->GetActorJob()->GetNextJob(), b->GetActorJob());
    ASSERT_EQ(b->GetActorJob()->GetNextJob(), c->GetActorJob());
    impl::ActorJob* jobA = a->GetActorJob();
    impl::ActorJob* jobC = c->GetActorJob();
    b.Reset();
    ActorWorld::Cycle();  // the pool takes b's job out and its neighbours join
    EXPECT_EQ(jobA->GetNextJob(), jobC);
    EXPECT_EQ(jobC->GetPreviousJob(), jobA);
    EXPECT_NE(jobA->GetOutput(1), nullptr);
    EXPECT_EQ(jobA->GetOutput(1), jobC->GetInput(1));
    ActorWorld::Cycle();
    EXPECT_EQ(a->updates.load(), 2);
    EXPECT_EQ(c->updates.load(), 2);
    EXPECT_EQ(ActorWorld::Collector().GetLevelActors(ActorWorld::Level("Daemon")).size(), 2u);
}

TEST_F(Actors, ANonSequentialLevelChainsNothing) {
    const EntityPtrT<ProbeActor> a(new ProbeActor("a", "User"));
    const EntityPtrT<ProbeActor> b(new ProbeActor("b", "User"));
    ActorWorld::Cycle();
    EXPECT_EQ(a->GetActorJob()->GetNextJob(), nullptr);
    EXPECT_EQ(b->GetActorJob()->GetPreviousJob(), nullptr);
}

TEST_F(Actors, EditModeIsToldToEveryActorAtTheNextStartAndChangedUntilTheFinish) {
    const EntityPtrT<ProbeActor> wired(new ProbeActor("wired", "User"));
    ActorWorld::Cycle();
    const EntityPtrT<ProbeActor> pending(new ProbeActor("pending", "User"));
    int32_t modeSeen = -1;
    bool changedSeen = false;
    wired->onUpdate = [&](ProbeActor&, impl::ActorExecutionContext&) { changedSeen = IsActModeChanged(&modeSeen); };
    SetActMode(kActModeEdit);
    EXPECT_EQ(GetActMode(), kActModeGame);  // not before the next start
    ActorWorld::Cycle();
    EXPECT_EQ(GetActMode(), kActModeEdit);
    EXPECT_TRUE(changedSeen);
    EXPECT_EQ(modeSeen, kActModeEdit);
    EXPECT_EQ(wired->toldMode.load(), kActModeEdit);
    EXPECT_EQ(wired->lastMode.load(), kActModeEdit);
    EXPECT_EQ(pending->toldMode.load(), kActModeEdit);  // pending at the start: told while in "EDIT"
    EXPECT_FALSE(IsActModeChanged(nullptr));            // the end observer cleared it
    ActorWorld::Cycle();
    EXPECT_FALSE(changedSeen);
    EXPECT_EQ(wired->modeCalls.load(), 1);
}

TEST_F(Actors, EditThenGameBeforeTheStartLeavesGameUnchanged) {
    const EntityPtrT<ProbeActor> wired(new ProbeActor("wired", "User"));
    ActorWorld::Cycle();
    SetActMode(kActModeEdit);
    SetActMode(kActModeGame);
    ActorWorld::Cycle();
    EXPECT_EQ(GetActMode(), kActModeGame);
    EXPECT_FALSE(IsActModeChanged(nullptr));
    EXPECT_EQ(wired->modeCalls.load(), 0);
}

// ---- actor pause ----

TEST_F(Actors, TwoPausesSkipTheirTaggedActorsFromTheNextRun) {
    const EntityPtrT<ProbeActor> tagA(new ProbeActor("a", "User"));
    const EntityPtrT<ProbeActor> tagB(new ProbeActor("b", "User"));
    const EntityPtrT<ProbeActor> untagged(new ProbeActor("n", "User"));
    tagA->AddActorTag(String("a"));
    tagB->AddActorTag(String("b"));
    ActorWorld::Cycle();
    const EntityPtrT<ActorPause> pauseA = ActorPause::Create();
    const EntityPtrT<ActorPause> pauseB = ActorPause::Create();
    ASSERT_EQ(pauseA->AddTag(String("a")), kResultOk);
    ASSERT_EQ(pauseB->AddTag(String("b")), kResultOk);
    ASSERT_EQ(ActorPause::RegisterPause(pauseA.Get()), kResultOk);
    ASSERT_EQ(ActorPause::RegisterPause(pauseB.Get()), kResultOk);
    ActorWorld::Cycle();
    EXPECT_EQ(tagA->updates.load(), 0);
    EXPECT_EQ(tagB->updates.load(), 0);
    EXPECT_EQ(untagged->updates.load(), 1);
    EXPECT_EQ(ActorPause::UnregisterPause(pauseA.Get()), kResultOk);
    ActorWorld::Cycle();
    EXPECT_EQ(tagA->updates.load(), 1);
    EXPECT_EQ(tagB->updates.load(), 0);
    EXPECT_EQ(untagged->updates.load(), 2);
}

TEST_F(Actors, PauseRegistrationRefusals) {
    const EntityPtrT<ActorPause> pause = ActorPause::Create();
    EXPECT_EQ(ActorPause::UnregisterPause(pause.Get()), kResultPauseNotRegistered);
    ASSERT_EQ(ActorPause::RegisterPause(pause.Get()), kResultOk);
    EXPECT_EQ(ActorPause::RegisterPause(pause.Get()), kResultPauseRegisterFailed);
    EXPECT_EQ(static_cast<uint32_t>(kResultPauseRegisterFailed), 0x84E89067u);
    EXPECT_EQ(pause->AddTag(String("x")), kResultPauseRegistered);
    EXPECT_EQ(pause->GetTags().count, 0u);
    EXPECT_EQ(ActorPause::RegisterPause(nullptr), kResultPauseRegisterFailed);
    EXPECT_TRUE(ActorPause::HasPauseSet());
    ASSERT_EQ(ActorPause::UnregisterPause(pause.Get()), kResultOk);
    EXPECT_EQ(pause->AddTag(String("x")), kResultOk);
}

TEST_F(Actors, ADestroyedPauseLeavesTheRegistry) {
    TagContainer tags;
    tags.Insert(String("z"), 0);
    {
        const EntityPtrT<ActorPause> pause = ActorPause::Create();
        pause->AddTag(String("z"));
        ActorPause::RegisterPause(pause.Get());
        ActorPause::RebuildPauseSet();
        EXPECT_TRUE(ActorPause::IsActorPaused(tags));
    }
    ActorPause::RebuildPauseSet();
    EXPECT_FALSE(ActorPause::IsActorPaused(tags));
    EXPECT_FALSE(ActorPause::IsActorPaused(TagContainer()));
}

// ---- scenes ----

TEST_F(Actors, SceneMembersGetUniqueNames) {
    const EntityPtrT<Scene> scene = Scene::Create(String("pitch"));
    EXPECT_STREQ(scene->GetActorLevelName().GetText(), "Daemon");
    std::vector<EntityPtrT<ProbeActor>> players;
    for (int i = 0; i < 3; ++i) {
        players.emplace_back(new ProbeActor("Player", "User"));
        scene->AddActor(players.back().Get());
    }
    EXPECT_STREQ(players[0]->GetName().GetText(), "Player");
    EXPECT_STREQ(players[1]->GetName().GetText(), "Player0000");
    EXPECT_STREQ(players[2]->GetName().GetText(), "Player0001");
    EXPECT_STREQ(players[2]->GetSceneName().GetText(), "pitch");
    EXPECT_EQ(scene->FindActor(String("Player0000")).Get(), players[1].Get());

    struct Row {
        const char* wanted;
        const char* expected;
    };
    const EntityPtrT<ProbeActor> ball(new ProbeActor("Ball12", "User"));
    scene->AddActor(ball.Get());
    const Row rows[] = {
        {"Player", "Player0002"},       // taken: the next free number
        {"Ball12", "Ball0012"},         // the trailing number is the start
        {"Keeper", "Keeper"},           // free
        {"Player0001", "Player0002"},   // taken: from its number on, the first free (left by the rename)
    };
    const EntityPtrT<ProbeActor> renamed(new ProbeActor("x", "User"));
    scene->AddActor(renamed.Get());
    for (const Row& row : rows) {
        EXPECT_STREQ(renamed->SetName(String(row.wanted)).GetText(), row.expected) << row.wanted;
        EXPECT_EQ(scene->FindActor(String(row.expected)).Get(), renamed.Get()) << row.wanted;
    }
    // Renaming to its own name changes nothing.
    EXPECT_STREQ(renamed->SetName(String("Player0002")).GetText(), "Player0002");
    EXPECT_FALSE(scene->FindActor(String("Keeper")));
}

TEST_F(Actors, AllDigitNamesCountFromZeroAndReleasedMembersLeave) {
    const EntityPtrT<Scene> scene = Scene::Create(String("s"));
    EntityPtrT<ProbeActor> first(new ProbeActor("1234", "User"));
    const EntityPtrT<ProbeActor> second(new ProbeActor("1234", "User"));
    scene->AddActor(first.Get());
    scene->AddActor(second.Get());
    EXPECT_STREQ(second->GetName().GetText(), "12340000");
    // An actor in a scene is not added again, to this or another scene.
    const EntityPtrT<Scene> other = Scene::Create(String("o"));
    other->AddActor(second.Get());
    EXPECT_EQ(second->GetScene(), scene.Get());
    first.Reset();
    EXPECT_FALSE(scene->FindActor(String("1234")));
    EXPECT_EQ(scene->GetActors().count, 1u);
}

TEST_F(Actors, ADestroyedSceneLetsItsMembersGo) {
    EntityPtrT<Scene> scene = Scene::Create(String("s"));
    const EntityPtrT<ProbeActor> member(new ProbeActor("m", "User"));
    scene->AddActor(member.Get());
    scene.Reset();
    EXPECT_EQ(member->GetScene(), nullptr);
    EXPECT_TRUE(member->GetSceneName().IsEmpty());
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

// The script classes "Actor" and "Scene" in a leased state, over an actor world.
class ActorScripts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        Actor::RegisterEntity();
        Scene::RegisterEntity();
        ActorPause::RegisterEntity();
    }
    void TearDown() override {
        SetApplicationSceneFinder(nullptr);
        EndLuaVM();
        DrainGlobalReleaseQueue();
        world_.reset();
        EntityInfo::ShutdownRegistry();
    }
    std::string Run(const char* chunk) {
        if (luaL_dostring(state_, chunk) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_pop(state_, 1);
        return message;
    }
    void SetEntity(const char* name, Entity* entity) {
        LuaPushEntity(state_, entity);
        SetGlobal(state_, name);
    }

    std::unique_ptr<ActorWorld> world_ = std::make_unique<ActorWorld>(1);
    lua_State* state_ = StartLuaVM();
};

Scene* pitchScene = nullptr;
Scene* FindPitch(const String& name, bool* hasApplication) {
    *hasApplication = true;
    return name == String("pitch") ? pitchScene : nullptr;
}
Scene* FindNoApplication(const String& /*name*/, bool* hasApplication) {
    *hasApplication = false;
    return nullptr;
}

TEST_F(ActorScripts, AddToSceneAndTheSceneMethodsRaiseTheirMessages) {
    const EntityPtrT<Scene> pitch = Scene::Create(String("pitch"));
    const EntityPtrT<Scene> bench = Scene::Create(String("bench"));
    const EntityPtrT<ProbeActor> actor(new ProbeActor("Bob", "User"));
    const EntityPtrT<ProbeActor> other(new ProbeActor("Ann", "User"));
    const EntityPtrT<ActorPause> notAnActor = ActorPause::Create();
    SetEntity("actor", actor.Get());
    SetEntity("other", other.Get());
    SetEntity("pitch", pitch.Get());
    SetEntity("bench", bench.Get());
    SetEntity("pause", notAnActor.Get());
    struct Case {
        const char* chunk;
        const char* error;  // a part of the message; null: none
        bool withApplication;
    };
    const Case cases[] = {
        {"actor:AddToScene('pitch')", "cannot find game instance", false},
        {"actor:AddToScene('nowhere')", "cannot find scene(nowhere)", true},
        {"actor:AddToScene({})", "arg2 must be string or entity(Scene)", true},
        {"actor:AddToScene(other)", "Scene", true},
        {"Actor.AddToScene(nil, 'pitch')", "bad argument #1", true},
        {"assert(pitch:GetActorList().Bob == nil)", nullptr, true},
        {"actor:AddToScene('pitch')", nullptr, true},
        {"assert(actor.sceneName == 'pitch' and actor.actorLevelName == 'User')", nullptr, true},
        {"actor:AddToScene('pitch')", "Actor(Bob) is already a member of scene(pitch)", true},
        {"actor:AddToScene(bench)", "Actor(Bob) is already a member of scene(pitch)", true},
        {"assert(pitch:FindActor('Bob') == actor and pitch:FindActor('Nobody') == nil)", nullptr, true},
        {"pitch:FindActor(5)", nullptr, true},  // a number reads as a string
        {"pitch:FindActor({})", "string expected, got table", true},
        {"pitch:AddActor(pause)", "arg2 must be an actor!", true},
        {"bench:AddActor(other) assert(other.sceneName == 'bench')", nullptr, true},
        {"bench:RemoveActor(other) assert(other.sceneName == '')", nullptr, true},
        {"bench:RemoveActor(5)", "arg2 must be an actor!", true},
        {"local list = pitch:GetActorList() assert(list.Bob == actor)", nullptr, true},
        {"local n = 0 for k in pairs(bench:GetActorList()) do n = n + 1 end assert(n == 0)", nullptr, true},
        {"assert(type(pitch:GetApplication()) == 'userdata')", nullptr, true},
        {"actor.name = 'Carl' assert(actor.name == 'Carl' and pitch:FindActor('Carl') == actor)", nullptr, true},
    };
    pitchScene = pitch.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        SetApplicationSceneFinder(c.withApplication ? &FindPitch : &FindNoApplication);
        const std::string message = Run(c.chunk);
        if (c.error == nullptr) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
    }
    pitchScene = nullptr;
}

TEST_F(ActorScripts, PauseScriptsRegisterOnceAndRefuseTagsWhileRegistered) {
    const EntityPtrT<ProbeActor> actor(new ProbeActor("Bob", "User"));
    SetEntity("actor", actor.Get());
    struct Case {
        const char* chunk;
        const char* error;  // a part of the message; null: none
    };
    const Case cases[] = {
        {"rawset(_G, 'p', ActorPause.Create('a', 'b', 7)) assert(p.tags.a ~= nil and p.tags['7'] ~= nil)", nullptr},
        {"ActorPause.Register(p)", nullptr},
        {"ActorPause.Register(p)", "ActorPause::Register failed:"},
        {"p:AddTag('c')", "ActorPause::AddTag failed:"},
        {"ActorPause.Register(actor)", "arg1 must be a ActorPause."},
        {"ActorPause.Unregister(5)", "arg1 must be a ActorPause."},
        {"ActorPause.Unregister(p)", nullptr},
        {"ActorPause.Unregister(p)", "ActorPause::Unregister failed:"},
        {"p:AddTag('c') assert(p.tags.c ~= nil)", nullptr},
        {"ActorPause.AddTag(nil, 'x')", "bad argument #1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string message = Run(c.chunk);
        if (c.error == nullptr) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
    }
    EXPECT_EQ(Run("rawset(_G, 'p', nil)"), "");
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

TEST(ActorCollectorLifetime, CyclesAfterTheCollectorIsGoneRunNothingAndLiveActorsStillGo) {
    ClearActorLevels();
    GetCoreModule()->Setup();
    RegisterClosingJobCategories();
    KernelSettings settings = MakeDefaultKernelSettings();
    settings.executorCount = 1;
    StartJobPool(settings);
    CreateActModeState();
    CreateActorCollector(MakeDefaultCoreModuleStartupRecord());
    ActorWorld::Cycle();
    bool gone = false;
    EntityPtrT<ProbeActor> actor(new ProbeActor("a", "User", &gone));
    ActorWorld::Cycle();
    ActorWorld::Cycle();
    ASSERT_EQ(actor->updates.load(), 1);
    DestroyActorCollector();
    ActorWorld::Cycle();  // the pipeline's jobs run once more, without their collector
    ActorWorld::Cycle();
    EXPECT_EQ(actor->updates.load(), 1);
    EXPECT_EQ(actor->GetCollector(), nullptr);
    actor.Reset();  // deleted at once
    EXPECT_TRUE(gone);
    DestroyActModeState();
    StopJobPool();
    ClearActorLevels();
}

}  // namespace
}  // namespace qel::test
