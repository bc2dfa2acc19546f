// The job pool: executors (one per processor) that run the jobs of a cycle in the order their packets give,
// and the pool's tasks when no job is ready; the kernel settings; the process-wide current pool.
//
// A cycle: StartCycle advances the cycle stamp, moves every waiting job whose inputs are done to its ready list
// and hands executors 1..N-1 to the worker threads; Finish runs executor 0 on the calling thread until every
// job of the cycle has finished, waits for the workers, and moves jobs between lists for the next cycle
// (finished jobs back to waiting, new jobs into the cycle). Finish starts the cycle itself when StartCycle was
// not called, so one Finish runs one whole cycle.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "qel/job/Job.h"
#include "qel/job/JobContext.h"
#include "qel/job/JobPacket.h"
#include "qel/job/StlAllocator.h"
#include "qel/job/TaskQueue.h"
#include "qel/job/WorkerPool.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/kernel/SpinLock.h"
#include "qel/thread/Thread.h"

namespace qel {

class JobExecutor;
class JobPool;

// 1 / 119.88 seconds, the kernel's frame period.
inline constexpr double kKernelFramePeriod = 1.0 / 119.88;
inline constexpr uint32_t kKernelScratchSize = 0x4000;

// The kernel settings record: the job pool's settings.
struct KernelSettings {
    double framePeriod = kKernelFramePeriod;  // copied into the pool, not read by it
    uint32_t executorCount = 0;               // 0: the number of processors
    uint32_t scratchSize = kKernelScratchSize;  // bytes of scratch memory per executor
    ThreadHook workerOnStart = nullptr;       // the onStart hook of every worker thread
    ThreadHook workerOnEnd = nullptr;         // the onEnd hook of every worker thread
};

// The kernel module's defaults: executorCount is the number of processors. Any thread.
KernelSettings MakeDefaultKernelSettings();

// A functor the pool keeps in its hook, listener, observer and collector vectors. Call is its slot 2; executor
// hooks get their executor, the others null.
class JobPoolFunctor : public SharedObject {
public:
    virtual void Call(JobExecutor* executor) = 0;
};

// A callback the pool keeps for its executors until it is destroyed; Notify is its slot 2. The pool does not
// call it.
class JobExecutorCallback : public SharedObject {
public:
    virtual void Notify() = 0;
};

// A list of jobs: a spin lock in retry-once mode, head and tail sentinels of a circular doubly linked list
// through the jobs' nodes, and an atomic count. The list does not hold references: the pool does.
class JobList {
public:
    JobList();
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    // Appends a job that is in no list. Takes the lock. Any thread.
    void PushBack(Job* job);
    // Unlinks and returns the first job, or null. Takes the lock. Any thread.
    Job* PopFront();
    // Unlinks job when it is in this list; false otherwise. Takes the lock. Any thread.
    bool Remove(Job* job);
    // The jobs in the list. Any thread (a snapshot).
    int32_t GetCount() const { return count_.load(); }
    // True when job is in this list (a snapshot). Any thread.
    bool Contains(const Job* job) const;
    SpinLock& GetLock() { return lock_; }

private:
    void LinkBack(Job* job);  // with lock_ held
    void Unlink(Job* job);    // with lock_ held

    mutable SpinLock lock_{1};
    JobNode head_;               // guarded by lock_
    JobNode tail_;               // guarded by lock_
    std::atomic<int32_t> count_{0};  // changed under lock_; read without it
};

// An executor: its pool, index and scratch memory, and the run loop that takes ready jobs and pending tasks.
class JobExecutor {
public:
    static constexpr size_t kScratchAlignment = 128;

    // Allocates scratchSize bytes of scratch (aligned to 128; none when memory ran out).
    JobExecutor(JobPool* pool, uint32_t index, uint32_t scratchSize);
    JobExecutor(const JobExecutor&) = delete;
    JobExecutor& operator=(const JobExecutor&) = delete;
    ~JobExecutor();

    // The run loop: names this executor as the calling thread's (GetCurrentExecutor) and calls the start hooks;
    // then, until the pool's cycle has finished (and while tasks are pending before the pool's task deadline),
    // runs a ready job (priority 0 first), else a pending task, else sleeps 1 ms; then calls the end hooks and
    // clears the thread's executor. The thread the pool gives the executor to (executor 0: Finish's caller).
    void Run();

    JobPool* GetPool() const { return pool_; }
    uint32_t GetIndex() const { return index_; }
    // The {index, size, block} triple handed to jobs and tasks.
    JobContext* GetContext() { return &context_; }
    uint32_t GetScratchSize() const { return scratchSize_; }
    void* GetScratchBlock() const { return scratchBlock_; }
    // The job this executor runs now, or null. Any thread (a snapshot).
    Job* GetCurrentJob() const { return currentJob_.load(); }

private:
    friend class JobPool;

    JobPool* const pool_;
    const uint32_t index_;
    JobContext scratch_;               // the scratch description {size, block} (index unused)
    JobContext context_;               // the copy handed to jobs and tasks
    uint32_t scratchSize_;
    void* scratchBlock_;               // engine allocation, aligned to 128
    std::atomic<Job*> currentJob_{nullptr};  // written by the running thread; atomic for observers
};

// The executor the calling thread runs now, or null. Any thread.
JobExecutor* GetCurrentExecutor();

// The job pool. Build and destroy it, and run its cycles (StartCycle, Finish), on one owner thread; AddJob,
// AddTask, RunPendingTask, RequestRemove and the functor additions may come from any thread.
class JobPool : public SharedObject {
public:
    static constexpr uint32_t kStateFinishing = 1;
    static constexpr uint32_t kStateIdle = 2;
    static constexpr uint32_t kFlagCycleStarted = 0x2;  // flags bit 1: executors handed out, Finish not yet run
    static constexpr uint32_t kReadyListCount = 2;
    static constexpr const char* kWorkerName = "JobExecutor";
    static constexpr const char* kMainLoggerName = "Main";
    static constexpr const char* kPerfCountMarker = "JobPerfCount";
    static constexpr const char* kFinishMarker = "FinishJobPool";

    using WorkerPool = ThreadPool<JobExecutor*>;
    using FunctorPtr = SharedPtr<JobPoolFunctor>;
    using FunctorVector = std::vector<FunctorPtr, impl::EngineStlAllocator<FunctorPtr>>;
    using PacketSet = std::set<JobPacket*, std::less<JobPacket*>, impl::EngineStlAllocator<JobPacket*>>;

    // Copies settings (executorCount 0: the processor count, N), builds the lists, the task queue and N
    // executors, and N-1 worker threads named "JobExecutor" when N is not 1. State idle. IsValid tells whether
    // the executors could be allocated.
    explicit JobPool(const KernelSettings& settings);
    // Ends a started cycle (Finish), calls the collectors, detaches the waiting jobs, lets the new ones go
    // without their detach hook, stops and joins the workers, and frees the rest; pending tasks are dropped
    // without running. The owner thread.
    ~JobPool() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    bool IsValid() const { return executors_ != nullptr; }

    // Attaches a detached job: kResultJobAlreadyInPool (0x94970401) when it has a pool (nothing changes),
    // kResultJobAttachFailed (0x94970402) when its OnAttach fails; else it becomes new, takes the pool and one
    // reference, and waits in the new list until the next Finish takes it into the cycle. 0. Any thread.
    Result AddJob(Job* job);
    // Attaches a task to the pool's task queue (TaskQueue::Attach and its results). Any thread.
    Result AddTask(Task* task);
    // Runs one pending task with the calling thread's executor context, or executor 0's index when the thread
    // has none and the pool is idle: 1 when a task ran, 0 when none did, -1 when the thread has no executor and
    // Finish is running. A thread without an executor never gets executor 0's scratch block (Finish may run
    // executor 0 at the same time): it gets the pool's lent block of the same size when no other such thread
    // has it, else no scratch (size 0, block null). Any thread (threads waiting for a file call it in their
    // loop).
    int32_t RunPendingTask();

    // Packet use counting, under the packet lock: the first registration resets the packet (this pool, done
    // stamp 0, no finished writers, no writing stamp) and enters it in the packet set; the last one takes it
    // out and clears its pool. Any thread.
    void RegisterPacket(JobPacket* packet);
    void UnregisterPacket(JobPacket* packet);
    // Registers every connected input, and every connected output after adding one to its writer count; and
    // the reverse. Any thread, for a job outside a running cycle.
    void RegisterJobPackets(Job* job);
    void UnregisterJobPackets(Job* job);

    // Functor vectors, each under its lock. Act-mode observers are kept and released but never called;
    // act-mode finish observers are called (and emptied) at the end of Finish; start hooks go to a pending
    // vector that nothing applies; collectors are called and emptied in Finish; listeners are added and
    // removed at the end of Finish and called there. Any thread.
    void AddActModeObserver(const FunctorPtr& functor);
    void AddActModeFinishObserver(const FunctorPtr& functor);
    void AddExecutorStartHook(const FunctorPtr& functor);
    void AddCollectorFunctor(const FunctorPtr& functor);
    void AddListener(const FunctorPtr& functor);
    void RemoveListener(const FunctorPtr& functor);
    // Keeps callback (null: nothing) under its lock until the pool is destroyed. Any thread.
    void AddCallback(const SharedPtr<JobExecutorCallback>& callback);
    size_t GetCallbackCount();

    // Starts a cycle: advances the cycle stamp, moves the waiting jobs that are ready to run to their ready
    // lists, and hands executors 1..N-1 to the worker threads, which run them until Finish ends the cycle.
    // Nothing when a cycle is started already. The owner thread.
    void StartCycle();
    // Ends the cycle (starting it first when needed): runs executor 0 on the calling thread until every job of
    // the cycle has finished, or until none is ready or running (the rest wait on packets no job of the cycle
    // will write; they stay waiting and the cycle counts as stalled); waits for the workers; writes the
    // "JobPerfCount" and "FinishJobPool" markers into the "Main" logger; detaches finished run-once and
    // removal-requested jobs and returns the others to waiting, and detaches the removal-requested jobs a
    // stalled cycle left waiting; calls the collectors; takes the new jobs into the cycle (registering their
    // packets) or detaches those already asked to leave; then updates and calls the listeners and the act-mode
    // finish observers. The owner thread.
    void Finish();

    // Sets the active executor count of the script binding (at least 1); no pool operation reads it. Any thread.
    void SetActiveExecutorCount(int32_t count);
    // A high-resolution tick up to which executors keep running pending tasks after their cycle has finished
    // (0: they do not). The owner thread, between cycles.
    void SetTaskDeadline(uint64_t tick) { taskDeadline_.store(tick); }

    // Snapshots for the kernel, tools and tests. Any thread.
    const KernelSettings& GetSettings() const { return settings_; }
    int32_t GetExecutorCount() const { return executorCount_; }
    JobExecutor* GetExecutor(int32_t index) const;
    int32_t GetActiveExecutorCount() const { return activeExecutors_.load(); }
    uint32_t GetState() const { return state_.load(); }
    uint32_t GetFlags() const { return flags_.load(); }
    int32_t GetCycleStamp() const { return cycleStamp_.load(); }
    int32_t GetJobCount() const { return jobCount_.load(); }
    int32_t GetRunningCount() const { return runningCount_.load(); }
    int32_t GetWaitingCount() const { return waitingJobs_.GetCount(); }
    int32_t GetFinishedCount() const { return finishedJobs_.GetCount(); }
    int32_t GetNewCount() const { return newJobs_.GetCount(); }
    int32_t GetReadyCount(uint32_t priority) const;
    // Cycles that ended with jobs still waiting, and job runs that ended by throwing.
    uint32_t GetStalledCycles() const { return stalledCycles_.load(); }
    uint32_t GetFailedRuns() const { return failedRuns_.load(); }
    // True when packet is in the packet set; the set's size. Take the packet lock.
    bool HasPacket(JobPacket* packet);
    size_t GetPacketCount();
    TaskQueue& GetTaskQueue() { return tasks_; }
    // The worker threads, or null when N is 1.
    WorkerPool* GetWorkerPool() const { return threads_; }
    // Functor vector sizes (pending listeners included in GetListenerCount only after Finish moved them). The
    // listener count is the owner thread's (Finish changes the list without a lock); the others take their locks.
    size_t GetListenerCount();
    size_t GetActModeObserverCount();
    size_t GetPendingExecutorStartHookCount();

private:
    friend class JobExecutor;

    // True when the cycle in Finish is over: every job finished, or none is ready or running.
    bool IsCycleOver();
    // True while tasks wait and the task deadline has not passed.
    bool AreTasksPending() const;
    // Pops a ready job (priority 0 first), counted as running; null when none is ready.
    Job* TakeReadyJob();
    // Runs a taken job on executor and completes it.
    void RunJob(JobExecutor& executor, Job* job);
    // The completion rule: stamps the outputs, releases the readers that became ready, finishes the job.
    void CompleteJob(Job* job, int32_t stamp);
    // Moves a waiting job to its ready list when it is ready to run at stamp.
    void ReleaseIfReady(Job* job, int32_t stamp);
    // Unregisters a job's packets, clears its removal request, detaches it, calls OnDetached and releases it.
    void DetachJob(Job* job);
    // Detaches the waiting jobs asked to leave. Finish, after a stalled cycle, while no executor runs.
    void DetachLeavingWaitingJobs();
    // Forgets the writer counts half-finished in a stalled cycle.
    void ResetStalledPackets();
    // Calls every functor of a vector (under its lock) and optionally empties it.
    static void CallAll(FunctorVector& functors, SpinLock& lock, JobExecutor* executor, bool empty);
    static void PushFunctor(FunctorVector& functors, SpinLock& lock, const FunctorPtr& functor);

    KernelSettings settings_;                // fixed after construction
    JobExecutor* executors_ = nullptr;       // N executors, engine allocation; fixed after construction
    WorkerPool* threads_ = nullptr;          // null when N is 1; owner thread
    int32_t executorCount_ = 0;              // N; fixed after construction
    std::atomic<int32_t> activeExecutors_{0};
    std::atomic<uint32_t> state_{kStateIdle};  // exchanged by Finish; read by executors
    std::atomic<int32_t> cycleStamp_{0};     // advanced by StartCycle; read by completing executors
    PacketSet packets_;                      // guarded by packetLock_
    JobList waitingJobs_;
    JobList finishedJobs_;
    JobList readyJobs_[kReadyListCount];
    JobList newJobs_;
    std::atomic<int32_t> runningCount_{0};   // += before a ready pop, -= after completion (seq-cst)
    std::atomic<int32_t> jobCount_{0};       // changed by Finish and the destructor; read by executors
    std::atomic<uint32_t> flags_{0};         // kFlagCycleStarted: owner thread
    SpinLock packetLock_{1};
    TaskQueue tasks_;
    FunctorVector executorStartHooks_;       // guarded by startHooksLock_
    FunctorVector pendingStartHookAdds_;     // guarded by pendingStartHooksLock_
    FunctorVector pendingStartHookRemoves_;  // guarded by pendingStartHooksLock_
    SpinLock startHooksLock_{1};
    SpinLock pendingStartHooksLock_{1};
    FunctorVector executorEndHooks_;         // guarded by endHooksLock_
    FunctorVector pendingEndHookAdds_;       // guarded by pendingEndHooksLock_
    FunctorVector pendingEndHookRemoves_;    // guarded by pendingEndHooksLock_
    SpinLock endHooksLock_{1};
    SpinLock pendingEndHooksLock_{1};
    FunctorVector listeners_;                // owner thread (Finish)
    FunctorVector pendingListeners_;         // guarded by pendingListenersLock_
    FunctorVector removedListeners_;         // guarded by removedListenersLock_
    SpinLock pendingListenersLock_{1};
    SpinLock removedListenersLock_{1};
    FunctorVector actModeObservers_;         // guarded by actModeObserversLock_
    FunctorVector actModeFinishObservers_;   // guarded by actModeFinishObserversLock_
    SpinLock actModeObserversLock_{1};
    SpinLock actModeFinishObserversLock_{1};
    FunctorVector collectorFunctors_;        // guarded by collectorLock_
    SpinLock collectorLock_{1};
    std::vector<SharedPtr<JobExecutorCallback>, impl::EngineStlAllocator<SharedPtr<JobExecutorCallback>>>
        callbacks_;                          // guarded by callbacksLock_
    SpinLock callbacksLock_{1};
    std::atomic<uint64_t> taskDeadline_{0};
    // The context RunPendingTask lends to a thread without an executor: index 0 and a scratch block of the
    // pool's own; fixed after construction (block null when it could not be allocated).
    JobContext lentContext_;
    std::atomic<bool> lentContextBusy_{false};  // taken by exchange (acquire), given back with release
    std::atomic<bool> stalled_{false};       // the last cycle ended with jobs waiting; owner thread
    std::atomic<uint32_t> stalledCycles_{0};
    std::atomic<uint32_t> failedRuns_{0};
};

// Creates the process-wide pool from settings and makes it current (a current pool is released first).
// 0, or kResultFailed when it could not be built. The kernel module's thread.
Result StartJobPool(const KernelSettings& settings);
// Clears the current pool and releases it; the last release destroys it. The kernel module's thread.
void StopJobPool();
// The current pool, or null. Valid between StartJobPool and StopJobPool. Any thread.
JobPool* GetJobPool();

}  // namespace qel
