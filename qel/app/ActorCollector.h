// qel::ActorCollector: turns every actor into one job of the job pool, wired into the actor pipeline (a start
// job, one barrier job per actor level, the actors' jobs between the barriers, a finish job), defers actor
// deletion to the end of the pipeline, and holds the act mode ("GAME" or "EDIT").
//
// The pool admits new jobs only in its Finish, so an actor made now is first updated in the cycle after the
// next Finish; released actors are deleted by the finish job of the cycle that runs, or at once when none does.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "qel/job/Job.h"
#include "qel/job/JobPool.h"
#include "qel/job/StlAllocator.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/kernel/SpinLock.h"

namespace qel {

class Actor;
class ActorCollector;
class Lua;
struct CoreModuleStartupRecord;

inline constexpr int32_t kActModeGame = 0;
inline constexpr int32_t kActModeEdit = 1;

namespace impl {

// One per job-pool executor: what an actor's Update gets.
struct ActorExecutionContext {
    int32_t workerIndex = 0;  // the executor's index in the pool
    Lua* lua = nullptr;       // the pooled VM with index min(workerIndex, VM count - 1); null without VMs
    int32_t actMode = 0;      // the act mode at the last start job
};

// The job of one actor.
class ActorJob : public BigJob {
public:
    ActorJob(ActorCollector* collector, Actor* actor);
    // Tells a live actor that its job is gone.
    ~ActorJob() override;
    void Run(JobContext* context) override;
    // The pool lets the job go: OnRemoved.
    void OnDetached() override;
    // Takes the job out of its level's serial chain, joining its neighbours. The pool's Finish.
    void OnRemoved();
    // "Actor:" and the actor's name, or "Actor:" alone without an actor.
    std::string GetName() const override;

    Actor* GetActor() const { return actor_.load(std::memory_order_acquire); }
    void ClearActor() { actor_.store(nullptr, std::memory_order_release); }
    // The collector is going: later runs do nothing. Between cycles.
    void ForgetCollector() { collector_ = nullptr; }
    ActorJob* GetPreviousJob() const { return previousJob_; }
    ActorJob* GetNextJob() const { return nextJob_; }

private:
    friend class qel::ActorCollector;
    ActorCollector* collector_;     // null once the collector is gone
    std::atomic<Actor*> actor_;     // cleared by the actor's deletion (any thread); read by the run
    ActorJob* previousJob_ = nullptr;  // serial chain of a sequential level; changed outside cycles only
    ActorJob* nextJob_ = nullptr;
};

// The pipeline's own jobs hold the collector.
class ActSyncJob : public BigJob {
public:
    // The collector is going: later runs do nothing. Between cycles.
    void ForgetCollector() { collector_ = nullptr; }

protected:
    explicit ActSyncJob(ActorCollector* collector) : collector_(collector) {}
    ActorCollector* collector_;  // null once the collector is gone
};

class StartActJob final : public ActSyncJob {
public:
    explicit StartActJob(ActorCollector* collector);
    void Run(JobContext* context) override;
};

class FinishActJob final : public ActSyncJob {
public:
    explicit FinishActJob(ActorCollector* collector);
    void Run(JobContext* context) override;
};

class ActorLevelJob final : public ActSyncJob {
public:
    ActorLevelJob(ActorCollector* collector, uint32_t level);
    void Run(JobContext* context) override;
    // "ActorLevel:" and the level's name.
    std::string GetName() const override;
    uint32_t GetLevel() const { return level_; }

private:
    uint32_t level_;
};

}  // namespace impl

class ActorCollector {
public:
    using ActorList = std::vector<Actor*, impl::EngineStlAllocator<Actor*>>;

    // Builds the pipeline over the finished actor-level table and registers its jobs with pool.
    explicit ActorCollector(JobPool* pool);
    // Asks the pool to remove the level, start and finish jobs; actor jobs are left to the pool.
    ~ActorCollector();
    ActorCollector(const ActorCollector&) = delete;
    ActorCollector& operator=(const ActorCollector&) = delete;

    // The process's collector, or null.
    static ActorCollector* GetInstance();

    // Records the collector in actor and makes it pending. 0. Any thread.
    Result AddActor(Actor* actor);
    // A released actor: queued for the finish job while the pipeline executes, else deleted at once. 0. Any
    // thread.
    Result RemoveActor(Actor* actor);

    // The pipeline's steps (the jobs call them on executors).
    void StartExecution();
    void ExecuteLevel(uint32_t level);
    void ExecuteActor(impl::ActorJob& job, JobContext* context);
    void FinishExecution();
    // Creates and wires the jobs of the pending actors. The pool's finish functors.
    void AddActorJobs();

    bool IsExecuting() const { return executing_.load(std::memory_order_acquire); }
    uint32_t GetLevelCount() const { return levelCount_; }
    JobPool* GetPool() const { return pool_; }
    // Snapshots for checks and tests (take the lock).
    ActorList GetLevelActors(uint32_t level);
    size_t GetPendingCount();
    size_t GetDeletionCount();
    const impl::ActorExecutionContext* GetExecutionContext(int32_t executor) const;
    impl::StartActJob* GetStartJob() const { return startJob_.Get(); }
    impl::FinishActJob* GetFinishJob() const { return finishJob_.Get(); }
    impl::ActorLevelJob* GetLevelJob(uint32_t level) const;

    // Joins previous -> next in a sequential level (a fresh packet when previous has none at output 1).
    static void ChainJobs(impl::ActorJob* previous, impl::ActorJob* next);

private:
    // Removes actor from the lists, detaches its job and deletes it.
    void DeleteActor(Actor* actor);

    JobPool* const pool_;
    uint32_t levelCount_ = 0;
    SharedPtr<impl::StartActJob> startJob_;
    SharedPtr<impl::FinishActJob> finishJob_;
    std::vector<SharedPtr<impl::ActorLevelJob>, impl::EngineStlAllocator<SharedPtr<impl::ActorLevelJob>>> levelJobs_;
    std::vector<ActorList, impl::EngineStlAllocator<ActorList>> levelActors_;  // guarded by lock_
    ActorList pending_;                                                      // guarded by lock_
    ActorList deletion_[2];                                                  // guarded by lock_
    int32_t deletionIndex_ = 0;                                              // guarded by lock_
    RecursiveSpinLock lock_;
    std::vector<impl::ActorExecutionContext, impl::EngineStlAllocator<impl::ActorExecutionContext>> contexts_;
    std::atomic<bool> executing_{false};  // set by the start job, cleared by the finish job under lock_
};

// Core start: the collector over the current job pool (none without a pool) and the pause set. Main thread.
void CreateActorCollector(const CoreModuleStartupRecord& settings);
// Core end: destroys the collector and the pause set. Main thread.
void DestroyActorCollector();

// Act mode. Core start makes the packet and the observer, core end releases them.
void CreateActModeState();
void DestroyActModeState();
// Requests mode 0 ("GAME") or 1 ("EDIT"); it takes effect before the next start job. Any thread.
void SetActMode(int32_t mode);
// The current mode. Any thread.
int32_t GetActMode();
// True from the application of a new mode until the end of that cycle's Finish; *mode gets the packet's mode.
bool IsActModeChanged(int32_t* mode);
// Applies a requested mode now, as the pipeline's start does: the act-mode observer's run. The thread that
// runs the start job.
void RunActModeObserver();

}  // namespace qel
