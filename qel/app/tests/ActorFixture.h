// A small actor world for tests: the core levels, a job pool, the act mode and the actor collector.
#pragma once

#include <functional>
#include <string>

#include "qel/app/Actor.h"
#include "qel/app/ActorCollector.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/ActorPause.h"
#include "qel/app/CoreModule.h"
#include "qel/job/JobPool.h"

namespace qel::test {

// An actor whose Update runs a test's function and counts its calls; destroyed sets *gone when given.
class ProbeActor : public Actor {
public:
    ProbeActor(const char* name, const char* level, bool* gone = nullptr)
        : Actor(String(name), String(level)), gone_(gone) {}
    ~ProbeActor() override {
        if (gone_ != nullptr) *gone_ = true;
    }
    void Update(impl::ActorExecutionContext& context) override {
        updates.fetch_add(1);
        lastMode.store(context.actMode);
        if (onUpdate) onUpdate(*this, context);
    }
    void OnActModeChanged(int32_t mode) override {
        modeCalls.fetch_add(1);
        toldMode.store(mode);
    }

    std::function<void(ProbeActor&, impl::ActorExecutionContext&)> onUpdate;
    std::atomic<int32_t> updates{0};
    std::atomic<int32_t> lastMode{-1};
    std::atomic<int32_t> modeCalls{0};
    std::atomic<int32_t> toldMode{-1};
    EntityPtr held;  // a reference this actor keeps to another

private:
    bool* gone_;
};

// Builds the world in SetUp and tears it down in TearDown; Cycle runs one whole job-pool cycle.
class ActorWorld {
public:
    explicit ActorWorld(uint32_t executors) {
        ClearActorLevels();
        GetCoreModule()->Setup();
        RegisterClosingJobCategories();
        KernelSettings settings = MakeDefaultKernelSettings();
        settings.executorCount = executors;
        StartJobPool(settings);
        CreateActModeState();
        CreateActorCollector(MakeDefaultCoreModuleStartupRecord());
        // The first cycle admits the pipeline's own jobs.
        Cycle();
    }
    ~ActorWorld() {
        DestroyActorCollector();
        DestroyActModeState();
        StopJobPool();
        ClearActorLevels();
    }
    ActorWorld(const ActorWorld&) = delete;
    ActorWorld& operator=(const ActorWorld&) = delete;

    static void Cycle() { GetJobPool()->Finish(); }
    static ActorCollector& Collector() { return *ActorCollector::GetInstance(); }
    static uint32_t Level(const char* name) { return static_cast<uint32_t>(FindActorLevel(String(name))); }
};

}  // namespace qel::test
