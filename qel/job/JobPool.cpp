// The job pool: construction and teardown, job lists, executors and their run loop, packet registration, the
// completion rule, the cycle (StartCycle, Finish) and the process-wide current pool.
//
// Sections: job lists; executors; kernel settings and the current pool; pool construction and destruction;
// attaching jobs and tasks; packets; taking, running and completing jobs; the cycle; functors.
#include "qel/job/JobPool.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <utility>

#include "platform/system/System.h"
#include "qel/job/PerfLogger.h"
#include "qel/kernel/Allocator.h"
#include "qel/kernel/Sleep.h"
#include "qel/process/HighResolutionClock.h"

namespace qel {
namespace {

constexpr size_t kPoolAlignment = 8;
constexpr uint32_t kIdleSleepMs = 1;

// The executor the calling thread runs now.
thread_local JobExecutor* currentExecutor = nullptr;

// The current pool; set and cleared by the kernel module's thread.
SharedPtr<JobPool>& CurrentPool() {
    static SharedPtr<JobPool> pool;
    return pool;
}

// Stamps stay positive: 0 is the done stamp of a packet no writer has finished since registration, and -1 marks
// "no writing stamp".
int32_t NextStamp(int32_t stamp) { return stamp >= INT32_MAX || stamp < 0 ? 1 : stamp + 1; }

// Priorities above the last ready list queue on it, so a stray value never indexes past the lists.
uint32_t ReadyListIndex(uint32_t priority) {
    return std::min(priority, JobPool::kReadyListCount - 1);
}

}  // namespace

// ---- job lists ----

JobList::JobList() {
    head_.next = &tail_;
    head_.previous = &tail_;
    tail_.previous = &head_;
    tail_.next = &head_;
}

void JobList::LinkBack(Job* job) {
    JobNode* node = &job->node_;
    JobNode* last = tail_.previous;
    node->previous = last;
    node->next = &tail_;
    last->next = node;
    tail_.previous = node;
    node->list = this;
    count_.fetch_add(1);
}

void JobList::Unlink(Job* job) {
    JobNode* node = &job->node_;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
    node->list = nullptr;
    count_.fetch_sub(1);
}

void JobList::PushBack(Job* job) {
    ScopedSpinLock guard(lock_);
    LinkBack(job);
}

Job* JobList::PopFront() {
    ScopedSpinLock guard(lock_);
    if (head_.next == &tail_) return nullptr;
    Job* job = head_.next->job;
    Unlink(job);
    return job;
}

bool JobList::Remove(Job* job) {
    ScopedSpinLock guard(lock_);
    if (job->node_.list != this) return false;
    Unlink(job);
    return true;
}

bool JobList::Contains(const Job* job) const {
    ScopedSpinLock guard(lock_);
    return job->node_.list == this;
}

// ---- executors ----

JobExecutor::JobExecutor(JobPool* pool, uint32_t index, uint32_t scratchSize)
    : pool_(pool), index_(index), scratchSize_(0), scratchBlock_(nullptr) {
    if (scratchSize != 0) scratchBlock_ = Allocate(scratchSize, kScratchAlignment);
    if (scratchBlock_ != nullptr) scratchSize_ = scratchSize;
    scratch_ = JobContext{0, scratchSize_, scratchBlock_};
    context_ = JobContext{index_, scratchSize_, scratchBlock_};
}

JobExecutor::~JobExecutor() { Free(scratchBlock_); }

void JobExecutor::Run() {
    JobExecutor* const outer = currentExecutor;
    currentExecutor = this;
    JobPool::CallAll(pool_->executorStartHooks_, pool_->startHooksLock_, this, /*empty=*/false);
    for (;;) {
        if (pool_->IsCycleOver() && !pool_->AreTasksPending()) break;
        if (Job* job = pool_->TakeReadyJob()) {
            pool_->RunJob(*this, job);
            continue;
        }
        if (!pool_->tasks_.RunOne(&context_)) SleepMilliseconds(kIdleSleepMs);
    }
    JobPool::CallAll(pool_->executorEndHooks_, pool_->endHooksLock_, this, /*empty=*/false);
    currentExecutor = outer;
}

JobExecutor* GetCurrentExecutor() { return currentExecutor; }

// ---- kernel settings and the current pool ----

KernelSettings MakeDefaultKernelSettings() {
    KernelSettings settings;
    settings.executorCount = pf::GetLogicalProcessorCount();
    return settings;
}

Result StartJobPool(const KernelSettings& settings) {
    auto* pool = new JobPool(settings);
    if (pool == nullptr) return kResultFailed;
    if (!pool->IsValid()) {
        delete pool;
        return kResultFailed;
    }
    CurrentPool().Reset(pool);
    return kResultOk;
}

void StopJobPool() {
    SharedPtr<JobPool> released = std::move(CurrentPool());
    released.Reset();
}

JobPool* GetJobPool() { return CurrentPool().Get(); }

// ---- pool construction and destruction ----

void* JobPool::operator new(std::size_t size) noexcept { return Allocate(size, kPoolAlignment); }

void JobPool::operator delete(void* block) noexcept { Free(block); }

JobPool::JobPool(const KernelSettings& settings) : settings_(settings) {
    uint32_t count = settings.executorCount != 0 ? settings.executorCount : pf::GetLogicalProcessorCount();
    if (count == 0) count = 1;
    settings_.executorCount = count;

    void* block = Allocate(sizeof(JobExecutor) * count, alignof(JobExecutor));
    if (block == nullptr) return;
    executors_ = static_cast<JobExecutor*>(block);
    for (uint32_t i = 0; i < count; ++i) ::new (&executors_[i]) JobExecutor(this, i, settings.scratchSize);
    executorCount_ = static_cast<int32_t>(count);
    if (settings.scratchSize != 0) {
        lentContext_.block = Allocate(settings.scratchSize, JobExecutor::kScratchAlignment);
        if (lentContext_.block != nullptr) lentContext_.size = settings.scratchSize;
    }

    if (count != 1) {
        try {
            std::vector<ThreadParameters, impl::EngineStlAllocator<ThreadParameters>> parameters(count - 1);
            for (ThreadParameters& worker : parameters) {
                worker.name.Assign(kWorkerName);
                worker.onStart = settings.workerOnStart;
                worker.onEnd = settings.workerOnEnd;
            }
            threads_ = new (std::nothrow) WorkerPool(parameters.data(), count - 1);
        } catch (const std::bad_alloc&) {
            threads_ = nullptr;  // executor 0 alone runs the cycles
        }
    }
    activeExecutors_.store(executorCount_);
    state_.store(kStateIdle);
}

JobPool::~JobPool() {
    if (state_.load() != kStateIdle || (flags_.load() & kFlagCycleStarted) != 0) Finish();
    CallAll(collectorFunctors_, collectorLock_, nullptr, /*empty=*/true);
    while (Job* job = waitingJobs_.PopFront()) {
        DetachJob(job);
        jobCount_.fetch_sub(1);
    }
    // New jobs never registered their packets and never hear of their detach.
    while (Job* job = newJobs_.PopFront()) {
        job->requests_.fetch_and(~Job::kRequestRemove);
        job->state_.store(Job::kStateDetached);
        job->pool_.store(nullptr);
        job->Release();
    }
    delete threads_;
    threads_ = nullptr;
    if (executors_ != nullptr) {
        std::destroy_n(executors_, executorCount_);
        Free(executors_);
        executors_ = nullptr;
    }
    Free(lentContext_.block);
    lentContext_ = JobContext{};
}

JobExecutor* JobPool::GetExecutor(int32_t index) const {
    return index >= 0 && index < executorCount_ ? &executors_[index] : nullptr;
}

int32_t JobPool::GetReadyCount(uint32_t priority) const {
    return priority < kReadyListCount ? readyJobs_[priority].GetCount() : 0;
}

void JobPool::SetActiveExecutorCount(int32_t count) { activeExecutors_.store(std::max(count, 1)); }

// ---- attaching jobs and tasks ----

Result JobPool::AddJob(Job* job) {
    if (job == nullptr) return kResultFailed;
    JobPool* none = nullptr;
    if (!job->pool_.compare_exchange_strong(none, this)) return kResultJobAlreadyInPool;
    Result attached = kResultOk;
    job->OnAttach(&attached);
    if (Failed(attached)) {
        job->pool_.store(nullptr);
        return kResultJobAttachFailed;
    }
    job->state_.store(Job::kStateNew);
    job->AddRef();
    newJobs_.PushBack(job);
    return kResultOk;
}

Result JobPool::AddTask(Task* task) { return tasks_.Attach(task); }

int32_t JobPool::RunPendingTask() {
    JobExecutor* executor = currentExecutor;
    if (executor != nullptr && executor->GetPool() == this) return tasks_.RunOne(executor->GetContext()) ? 1 : 0;
    if (state_.load() != kStateIdle || executors_ == nullptr) return -1;
    // Executor 0's scratch block is one block: two borrowers at once, or a borrower beside Finish's executor 0,
    // would write into it together. The lent block goes to one borrower at a time; the others run without
    // scratch rather than wait, since the task holding it may itself wait for one of theirs.
    JobContext bare{0, 0, nullptr};
    const bool lent = lentContext_.block != nullptr && !lentContextBusy_.exchange(true, std::memory_order_acquire);
    const bool ran = tasks_.RunOne(lent ? &lentContext_ : &bare);
    if (lent) lentContextBusy_.store(false, std::memory_order_release);
    return ran ? 1 : 0;
}

// ---- packets ----

void JobPool::RegisterPacket(JobPacket* packet) {
    ScopedSpinLock guard(packetLock_);
    if (packet->useCount_.load() == 0) {
        packet->pool_.store(this);
        packet->doneStamp_.store(0);
        packet->finishedWriters_.store(0);
        packet->writingStamp_.store(JobPacket::kNoWritingStamp);
        try {
            packets_.insert(packet);
        } catch (const std::bad_alloc&) {
            // The set only lists packets for stalled-cycle repair and tools; counting goes on without it.
        }
    }
    packet->useCount_.fetch_add(1);
}

void JobPool::UnregisterPacket(JobPacket* packet) {
    ScopedSpinLock guard(packetLock_);
    const int32_t uses = packet->useCount_.load();
    if (uses <= 0) return;
    packet->useCount_.store(uses - 1);
    if (uses == 1) {
        packets_.erase(packet);
        packet->pool_.store(nullptr);
    }
}

void JobPool::RegisterJobPackets(Job* job) {
    for (uint32_t i = 0; i < job->inputs_.count; ++i) {
        if (JobPacket* packet = job->inputs_.slots[i].packet) RegisterPacket(packet);
    }
    for (uint32_t i = 0; i < job->outputs_.count; ++i) {
        if (JobPacket* packet = job->outputs_.slots[i].packet) {
            packet->writerCount_.fetch_add(1);
            RegisterPacket(packet);
        }
    }
}

void JobPool::UnregisterJobPackets(Job* job) {
    for (uint32_t i = 0; i < job->inputs_.count; ++i) {
        if (JobPacket* packet = job->inputs_.slots[i].packet) UnregisterPacket(packet);
    }
    for (uint32_t i = 0; i < job->outputs_.count; ++i) {
        if (JobPacket* packet = job->outputs_.slots[i].packet) {
            packet->writerCount_.fetch_sub(1);
            UnregisterPacket(packet);
        }
    }
}

bool JobPool::HasPacket(JobPacket* packet) {
    ScopedSpinLock guard(packetLock_);
    return packets_.count(packet) != 0;
}

size_t JobPool::GetPacketCount() {
    ScopedSpinLock guard(packetLock_);
    return packets_.size();
}

void JobPool::ResetStalledPackets() {
    ScopedSpinLock guard(packetLock_);
    for (JobPacket* packet : packets_) {
        packet->finishedWriters_.store(0);
        packet->writingStamp_.store(JobPacket::kNoWritingStamp);
    }
}

// ---- taking, running and completing jobs ----

bool JobPool::IsCycleOver() {
    if (state_.load() != kStateFinishing) return false;
    if (finishedJobs_.GetCount() >= jobCount_.load()) return true;
    // Readiness comes only from completions, and a taken job counts as running before it leaves its ready
    // list: with nothing running and nothing ready, the jobs still waiting can never start in this cycle.
    if (runningCount_.load() != 0) return false;
    for (const JobList& ready : readyJobs_) {
        if (ready.GetCount() != 0) return false;
    }
    return true;
}

bool JobPool::AreTasksPending() const {
    if (tasks_.IsEmpty() && tasks_.GetDelayedCount() == 0) return false;
    return GetHighResolutionTick() <= taskDeadline_.load();
}

Job* JobPool::TakeReadyJob() {
    runningCount_.fetch_add(1);
    for (JobList& ready : readyJobs_) {
        if (ready.GetCount() == 0) continue;
        if (Job* job = ready.PopFront()) {
            job->state_.store(Job::kStateRunning);
            return job;
        }
    }
    runningCount_.fetch_sub(1);
    return nullptr;
}

void JobPool::RunJob(JobExecutor& executor, Job* job) {
    executor.currentJob_.store(job);
    try {
        job->Execute(executor.GetContext());
    } catch (...) {
        failedRuns_.fetch_add(1);
    }
    executor.currentJob_.store(nullptr);
    CompleteJob(job, cycleStamp_.load());
}

void JobPool::CompleteJob(Job* job, int32_t stamp) {
    const JobSlotTable& outputs = job->outputs_;
    for (uint32_t i = 0; i < outputs.count; ++i) {
        JobPacket* packet = outputs.slots[i].packet;
        if (packet == nullptr) continue;
        packet->writingStamp_.exchange(stamp);
        const int32_t finished = packet->finishedWriters_.fetch_add(1) + 1;
        if (finished >= packet->writerCount_.load()) {
            packet->doneStamp_.exchange(stamp);
            packet->writingStamp_.exchange(JobPacket::kNoWritingStamp);
            packet->finishedWriters_.exchange(0);
        }
    }
    for (uint32_t i = 0; i < outputs.count; ++i) {
        JobPacket* packet = outputs.slots[i].packet;
        if (packet == nullptr) continue;
        if (packet->writerCount_.load() != 0 && packet->doneStamp_.load() != stamp) continue;
        ScopedSpinLock guard(packet->readers_.lock);
        for (JobSlot* slot = packet->readers_.First(); slot != nullptr; slot = packet->readers_.Next(slot)) {
            ReleaseIfReady(slot->job, stamp);
        }
    }
    job->state_.store(Job::kStateFinished);
    finishedJobs_.PushBack(job);
    runningCount_.fetch_sub(1);
}

void JobPool::ReleaseIfReady(Job* job, int32_t stamp) {
    if (job->pool_.load(std::memory_order_acquire) != this) return;
    if (!job->IsReadyToRun(stamp)) return;
    int32_t expected = Job::kStateWaiting;
    if (!job->state_.compare_exchange_strong(expected, Job::kStateReady)) return;
    waitingJobs_.Remove(job);
    readyJobs_[ReadyListIndex(job->GetPriority())].PushBack(job);
}

void JobPool::DetachJob(Job* job) {
    UnregisterJobPackets(job);
    job->requests_.fetch_and(~Job::kRequestRemove);
    job->state_.store(Job::kStateDetached);
    job->pool_.store(nullptr);
    job->OnDetached();
    job->Release();
}

void JobPool::DetachLeavingWaitingJobs() {
    // No executor runs now: one pass over the waiting list, keeping the order of the jobs that stay.
    const int32_t waiting = waitingJobs_.GetCount();
    for (int32_t i = 0; i < waiting; ++i) {
        Job* job = waitingJobs_.PopFront();
        if (job == nullptr) break;
        if ((job->requests_.load() & Job::kRequestRemove) != 0) {
            DetachJob(job);
            jobCount_.fetch_sub(1);
        } else {
            waitingJobs_.PushBack(job);
        }
    }
}

// ---- the cycle ----

void JobPool::StartCycle() {
    if ((flags_.load() & kFlagCycleStarted) != 0) return;
    if (stalled_.exchange(false)) ResetStalledPackets();
    const int32_t stamp = NextStamp(cycleStamp_.load());
    cycleStamp_.store(stamp);

    // No executor runs yet: one pass over the waiting list, keeping the order of the jobs that stay.
    const int32_t waiting = waitingJobs_.GetCount();
    for (int32_t i = 0; i < waiting; ++i) {
        Job* job = waitingJobs_.PopFront();
        if (job == nullptr) break;
        waitingJobs_.PushBack(job);
        ReleaseIfReady(job, stamp);
    }

    flags_.fetch_or(kFlagCycleStarted);
    if (threads_ != nullptr) {
        const int32_t handed = std::min<int32_t>(executorCount_ - 1, static_cast<int32_t>(threads_->GetThreadCount()));
        for (int32_t i = 1; i <= handed; ++i) threads_->AddWork(&executors_[i]);
    }
}

void JobPool::Finish() {
    if ((flags_.load() & kFlagCycleStarted) == 0) StartCycle();
    state_.exchange(kStateFinishing);
    if (executors_ != nullptr) executors_[0].Run();
    if (threads_ != nullptr) threads_->WaitIdle();
    flags_.fetch_and(~kFlagCycleStarted);
    const bool stalled = finishedJobs_.GetCount() < jobCount_.load();
    if (stalled) {
        stalled_.store(true);
        stalledCycles_.fetch_add(1);
    }

    if (perf::Logger* logger = perf::GetLogger(kMainLoggerName)) {
        logger->Write(kPerfCountMarker, 0);
        logger->Write(kFinishMarker, 0);
    }

    // The jobs a stalled cycle left waiting never ran: one asked to leave goes now all the same, or a job caught
    // in a wait on itself could never be removed.
    if (stalled) DetachLeavingWaitingJobs();
    while (Job* job = finishedJobs_.PopFront()) {
        const bool runOnce = (job->flags_.load() & Job::kFlagRunOnce) != 0;
        if (runOnce || (job->requests_.load() & Job::kRequestRemove) != 0) {
            DetachJob(job);
            jobCount_.fetch_sub(1);
        } else {
            job->state_.store(Job::kStateWaiting);
            waitingJobs_.PushBack(job);
        }
    }

    CallAll(collectorFunctors_, collectorLock_, nullptr, /*empty=*/true);

    while (Job* job = newJobs_.PopFront()) {
        job->state_.store(Job::kStateWaiting);
        RegisterJobPackets(job);
        if ((job->requests_.load() & Job::kRequestRemove) != 0) {
            DetachJob(job);
        } else {
            waitingJobs_.PushBack(job);
            jobCount_.fetch_add(1);
        }
    }

    state_.store(kStateIdle);

    FunctorVector added;
    {
        ScopedSpinLock guard(pendingListenersLock_);
        added.swap(pendingListeners_);
    }
    for (FunctorPtr& listener : added) {
        try {
            listeners_.push_back(std::move(listener));
        } catch (const std::bad_alloc&) {
            break;  // the listener is dropped with `added`
        }
    }
    FunctorVector removed;
    {
        ScopedSpinLock guard(removedListenersLock_);
        removed.swap(removedListeners_);
    }
    for (const FunctorPtr& gone : removed) {
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), gone), listeners_.end());
    }
    for (const FunctorPtr& listener : listeners_) listener->Call(nullptr);

    CallAll(actModeFinishObservers_, actModeFinishObserversLock_, nullptr, /*empty=*/true);
}

// ---- functors ----

void JobPool::CallAll(FunctorVector& functors, SpinLock& lock, JobExecutor* executor, bool empty) {
    // Called outside the lock, so a functor may add functors.
    FunctorVector calling;
    {
        ScopedSpinLock guard(lock);
        if (functors.empty()) return;
        if (empty) {
            calling.swap(functors);
        } else {
            try {
                calling = functors;
            } catch (const std::bad_alloc&) {
                return;
            }
        }
    }
    for (const FunctorPtr& functor : calling) {
        if (functor) functor->Call(executor);
    }
}

void JobPool::PushFunctor(FunctorVector& functors, SpinLock& lock, const FunctorPtr& functor) {
    if (!functor) return;
    ScopedSpinLock guard(lock);
    try {
        functors.push_back(functor);
    } catch (const std::bad_alloc&) {
        // Dropped: nothing is registered when memory has run out.
    }
}

void JobPool::AddActModeObserver(const FunctorPtr& functor) {
    PushFunctor(actModeObservers_, actModeObserversLock_, functor);
}

void JobPool::AddActModeFinishObserver(const FunctorPtr& functor) {
    PushFunctor(actModeFinishObservers_, actModeFinishObserversLock_, functor);
}

void JobPool::AddExecutorStartHook(const FunctorPtr& functor) {
    PushFunctor(pendingStartHookAdds_, pendingStartHooksLock_, functor);
}

void JobPool::AddCollectorFunctor(const FunctorPtr& functor) {
    PushFunctor(collectorFunctors_, collectorLock_, functor);
}

void JobPool::AddListener(const FunctorPtr& functor) {
    PushFunctor(pendingListeners_, pendingListenersLock_, functor);
}

void JobPool::RemoveListener(const FunctorPtr& functor) {
    PushFunctor(removedListeners_, removedListenersLock_, functor);
}

void JobPool::AddCallback(const SharedPtr<JobExecutorCallback>& callback) {
    if (!callback) return;
    ScopedSpinLock guard(callbacksLock_);
    try {
        callbacks_.push_back(callback);
    } catch (const std::bad_alloc&) {
        // Dropped, as the functor vectors drop theirs.
    }
}

size_t JobPool::GetCallbackCount() {
    ScopedSpinLock guard(callbacksLock_);
    return callbacks_.size();
}

size_t JobPool::GetListenerCount() { return listeners_.size(); }

size_t JobPool::GetActModeObserverCount() {
    ScopedSpinLock guard(actModeObserversLock_);
    return actModeObservers_.size();
}

size_t JobPool::GetPendingExecutorStartHookCount() {
    ScopedSpinLock guard(pendingStartHooksLock_);
    return pendingStartHookAdds_.size();
}

}  // namespace qel
