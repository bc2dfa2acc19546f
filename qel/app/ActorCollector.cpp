// qel::ActorCollector: the actor pipeline's jobs and wiring, deferred actor deletion and the act mode.
#include "qel/app/ActorCollector.h"

#include <algorithm>
#include <new>

#include "qel/app/Actor.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/ActorPause.h"
#include "qel/app/CoreModule.h"
#include "qel/job/JobPacket.h"
#include "qel/script/LuaVMPool.h"

namespace qel {
namespace {

constexpr const char* kCollectorGroup = "ActorCollector";
constexpr ProfileCategory kActorJobCategory(kCollectorGroup, "ActorJob", 0.8f, 0.8f, 1.0f);
constexpr ProfileCategory kStartActCategory(kCollectorGroup, "StartAct", 0.6f, 0.6f, 1.0f);
constexpr ProfileCategory kFinishActCategory(kCollectorGroup, "FinishAct", 0.7f, 0.7f, 1.0f);
constexpr ProfileCategory kActorLevelCategory(kCollectorGroup, "ActorLevel", 0.8f, 0.8f, 1.0f);

constexpr uint32_t kSyncPorts = 1;
constexpr uint32_t kLevelInputs = 3;
constexpr uint32_t kLevelOutputs = 2;
constexpr uint32_t kActorPorts = 2;
constexpr uint32_t kChainPort = 0;   // level order
constexpr uint32_t kActorsPort = 1;  // level i's actors: started by output 1, ended at level i+1's input 1
constexpr uint32_t kPreviousLevelPort = 2;
constexpr uint32_t kSerialPort = 1;  // an actor job's link in a sequential level's chain

ActorCollector* collectorInstance = nullptr;  // written on the main thread at core start and end

SharedPtr<JobPacket> NewPacket() {
    SharedPtr<JobPacket> packet;
    if (Failed(MakeSyncJobPacket(packet))) throw std::bad_alloc();
    return packet;
}

// ---- act mode ----

class ActModeObserver;

struct ActModeState {
    std::atomic<int32_t> current{kActModeGame};
    std::atomic<int32_t> requested{kActModeGame};
    // Set by SetActMode when a change is requested; the next pipeline start runs the observer for it.
    std::atomic<bool> observerDue{false};
    SharedPtr<ActModeJobPacket> packet;      // main thread at core start and end
    SharedPtr<ActModeObserver> observer;     // main thread at core start and end
};

ActModeState& GetActModeState() {
    static ActModeState state;
    return state;
}

constexpr uint32_t kPacketModeWord = 0;
constexpr uint32_t kPacketChangedWord = 1;

std::atomic_ref<uint32_t> PacketWord(uint32_t index) {
    return std::atomic_ref<uint32_t>(GetActModeState().packet->words[index]);
}

class ActModeFinishObserver final : public JobPoolFunctor {
public:
    void Call(JobExecutor* executor) override;
};

class ActModeObserver final : public JobPoolFunctor {
public:
    void Call(JobExecutor* /*executor*/) override {
        ActModeState& state = GetActModeState();
        if (queued.load() || !state.packet) return;
        JobPool* pool = GetJobPool();
        SharedPtr<JobPoolFunctor> finish(new (std::nothrow) ActModeFinishObserver());
        if (pool != nullptr && finish) pool->AddActModeFinishObserver(finish);
        queued.store(true);
        const int32_t requested = state.requested.load();
        PacketWord(kPacketModeWord).store(static_cast<uint32_t>(requested));
        PacketWord(kPacketChangedWord).store(requested != state.current.load() ? 1u : 0u);
        state.current.store(requested);
    }
    std::atomic<bool> queued{false};
};

void ActModeFinishObserver::Call(JobExecutor* /*executor*/) {
    ActModeState& state = GetActModeState();
    if (state.packet) PacketWord(kPacketChangedWord).store(0);
    if (state.observer) state.observer->queued.store(false);
}

// Drops the first occurrence of actor from list; whether it was there.
bool EraseActor(ActorCollector::ActorList& list, Actor* actor) {
    const auto found = std::find(list.begin(), list.end(), actor);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------------------------------------------
namespace impl {

ActorJob::ActorJob(ActorCollector* collector, Actor* actor) : collector_(collector), actor_(actor) {
    SetDescriptor(&kActorJobCategory);
    if (Failed(SetInputCount(kActorPorts)) || Failed(SetOutputCount(kActorPorts))) throw std::bad_alloc();
}

ActorJob::~ActorJob() {
    if (Actor* actor = GetActor(); actor != nullptr && actor->GetActorJob() == this) actor->SetActorJob(nullptr);
}

void ActorJob::Run(JobContext* context) {
    if (collector_ != nullptr) collector_->ExecuteActor(*this, context);
}

void ActorJob::OnDetached() { OnRemoved(); }

void ActorJob::OnRemoved() {
    ActorJob* previous = previousJob_;
    ActorJob* next = nextJob_;
    if (previous != nullptr) {
        previous->SetOutput(kSerialPort, nullptr);
        SetInput(kSerialPort, nullptr);
        previous->nextJob_ = nullptr;
        previousJob_ = nullptr;
    }
    if (next != nullptr) {
        SetOutput(kSerialPort, nullptr);
        next->SetInput(kSerialPort, nullptr);
        next->previousJob_ = nullptr;
        nextJob_ = nullptr;
    }
    if (previous != nullptr && next != nullptr) {
        try {
            ActorCollector::ChainJobs(previous, next);
        } catch (const std::bad_alloc&) {
            // Without a packet the two neighbours run unordered; each still runs once per cycle.
        }
    }
}

std::string ActorJob::GetName() const {
    std::string name = "Actor:";
    if (const Actor* actor = GetActor()) name += actor->GetName().GetText();
    return name;
}

StartActJob::StartActJob(ActorCollector* collector) : ActSyncJob(collector) {
    SetDescriptor(&kStartActCategory);
    if (Failed(SetInputCount(kSyncPorts)) || Failed(SetOutputCount(kSyncPorts))) throw std::bad_alloc();
}

void StartActJob::Run(JobContext* /*context*/) {
    if (collector_ != nullptr) collector_->StartExecution();
}

FinishActJob::FinishActJob(ActorCollector* collector) : ActSyncJob(collector) {
    SetDescriptor(&kFinishActCategory);
    // Input 1 waits for the actors of the last level, which has no level job after it.
    if (Failed(SetInputCount(kSyncPorts + 1)) || Failed(SetOutputCount(kSyncPorts))) throw std::bad_alloc();
}

void FinishActJob::Run(JobContext* /*context*/) {
    if (collector_ != nullptr) collector_->FinishExecution();
}

ActorLevelJob::ActorLevelJob(ActorCollector* collector, uint32_t level) : ActSyncJob(collector), level_(level) {
    SetDescriptor(&kActorLevelCategory);
    if (Failed(SetInputCount(kLevelInputs)) || Failed(SetOutputCount(kLevelOutputs))) throw std::bad_alloc();
}

void ActorLevelJob::Run(JobContext* /*context*/) {
    if (collector_ != nullptr) collector_->ExecuteLevel(level_);
}

std::string ActorLevelJob::GetName() const {
    return std::string("ActorLevel:") + GetActorLevelName(static_cast<int32_t>(level_)).GetText();
}

}  // namespace impl

// ---------------------------------------------------------------------------------------------------------------
// The collector
// ---------------------------------------------------------------------------------------------------------------
ActorCollector::ActorCollector(JobPool* pool) : pool_(pool) {
    levelCount_ = static_cast<uint32_t>(std::max(GetActorLevelCount(), 0));
    startJob_ = SharedPtr<impl::StartActJob>(new impl::StartActJob(this));
    finishJob_ = SharedPtr<impl::FinishActJob>(new impl::FinishActJob(this));
    startJob_->SetOutput(kChainPort, NewPacket().Get());
    finishJob_->SetOutput(kChainPort, NewPacket().Get());
    levelActors_.resize(levelCount_);
    for (uint32_t level = 0; level < levelCount_; ++level) {
        SharedPtr<impl::ActorLevelJob> job(new impl::ActorLevelJob(this, level));
        job->SetOutput(kChainPort, NewPacket().Get());
        job->SetInput(kActorsPort, NewPacket().Get());
        job->SetOutput(kActorsPort, NewPacket().Get());
        levelJobs_.push_back(job);
    }
    for (uint32_t level = 0; level < levelCount_; ++level) {
        impl::ActorLevelJob& job = *levelJobs_[level];
        if (level == 0) {
            job.SetInput(kChainPort, startJob_->GetOutput(kChainPort));
        } else {
            impl::ActorLevelJob& previous = *levelJobs_[level - 1];
            job.SetInput(kChainPort, previous.GetOutput(kChainPort));
            job.SetInput(kPreviousLevelPort, previous.GetOutput(kActorsPort));
        }
        // The last level's actors end at the finish job.
        if (level + 1 == levelCount_) finishJob_->SetInput(kActorsPort, NewPacket().Get());
        JobPacket* end = level + 1 < levelCount_ ? levelJobs_[level + 1]->GetInput(kActorsPort)
                                                 : finishJob_->GetInput(kActorsPort);
        SetActorLevelPackets(static_cast<int32_t>(level), SharedPtr<JobPacket>(job.GetOutput(kActorsPort)),
                             SharedPtr<JobPacket>(end));
    }
    finishJob_->SetInput(kChainPort, levelCount_ > 0 ? levelJobs_.back()->GetOutput(kChainPort)
                                                      : startJob_->GetOutput(kChainPort));
    if (pool_ != nullptr) {
        pool_->AddJob(startJob_.Get());
        pool_->AddJob(finishJob_.Get());
        for (const SharedPtr<impl::ActorLevelJob>& job : levelJobs_) pool_->AddJob(job.Get());
    }
    const int32_t executors = pool_ != nullptr ? pool_->GetExecutorCount() : 1;
    const uint32_t vmCount = LuaVMPool::GetCount();
    for (int32_t i = 0; i < executors; ++i) {
        impl::ActorExecutionContext context;
        context.workerIndex = i;
        context.lua = vmCount > 0 ? LuaVMPool::GetVM(std::min(static_cast<uint32_t>(i), vmCount - 1)) : nullptr;
        context.actMode = GetActMode();
        contexts_.push_back(context);
    }
}

ActorCollector::~ActorCollector() {
    // The pool lets the jobs go at its next Finish, which may still run them once: they forget the collector.
    for (const SharedPtr<impl::ActorLevelJob>& job : levelJobs_) {
        job->ForgetCollector();
        job->RequestRemove();
    }
    startJob_->ForgetCollector();
    startJob_->RequestRemove();
    finishJob_->ForgetCollector();
    finishJob_->RequestRemove();
    for (uint32_t level = 0; level < levelCount_; ++level) {
        SetActorLevelPackets(static_cast<int32_t>(level), SharedPtr<JobPacket>(), SharedPtr<JobPacket>());
    }
    // Actors still alive keep a pointer to a collector that is gone: they delete themselves on release.
    ScopedSpinLock<RecursiveSpinLock> guard(lock_);
    for (ActorList& list : levelActors_) {
        for (Actor* actor : list) {
            if (impl::ActorJob* job = actor->GetActorJob()) job->ForgetCollector();
            actor->DetachFromCollector();
        }
    }
    for (Actor* actor : pending_) actor->DetachFromCollector();
}

ActorCollector* ActorCollector::GetInstance() { return collectorInstance; }

Result ActorCollector::AddActor(Actor* actor) {
    actor->SetCollector(this);
    ScopedSpinLock<RecursiveSpinLock> guard(lock_);
    pending_.push_back(actor);
    return kResultOk;
}

Result ActorCollector::RemoveActor(Actor* actor) {
    ScopedSpinLock<RecursiveSpinLock> guard(lock_);
    if (executing_.load(std::memory_order_acquire)) {
        deletion_[deletionIndex_].push_back(actor);
        return kResultOk;
    }
    DeleteActor(actor);
    return kResultOk;
}

void ActorCollector::DeleteActor(Actor* actor) {
    {
        ScopedSpinLock<RecursiveSpinLock> guard(lock_);
        for (ActorList& list : levelActors_) {
            while (EraseActor(list, actor)) {
            }
        }
        while (EraseActor(pending_, actor)) {
        }
    }
    if (impl::ActorJob* job = actor->GetActorJob()) {
        actor->SetActorJob(nullptr);
        job->ClearActor();
        job->RequestRemove();
    }
    actor->DeleteReleased();
}

void ActorCollector::StartExecution() {
    executing_.store(true, std::memory_order_release);
    ActModeState& modeState = GetActModeState();
    if (modeState.observerDue.exchange(false)) RunActModeObserver();
    const int32_t mode = GetActMode();
    {
        ScopedSpinLock<RecursiveSpinLock> guard(lock_);
        if (IsActModeChanged(nullptr)) {
            for (ActorList& list : levelActors_) {
                for (Actor* actor : list) actor->OnActModeChanged(mode);
            }
        }
        if (mode != kActModeGame) {
            for (Actor* actor : pending_) actor->OnActModeChanged(mode);
        }
    }
    for (impl::ActorExecutionContext& context : contexts_) context.actMode = mode;
    ActorPause::RebuildPauseSet();
}

void ActorCollector::ExecuteLevel(uint32_t /*level*/) {
    // A barrier between levels: its packets carry the order.
}

void ActorCollector::ExecuteActor(impl::ActorJob& job, JobContext* context) {
    Actor* actor = job.GetActor();
    if (actor == nullptr || actor->IsReleased()) return;
    if (ActorPause::IsActorPaused(actor->GetActorTags())) return;
    const uint32_t index = context != nullptr ? context->index : 0;
    impl::ActorExecutionContext& executionContext = contexts_[std::min<size_t>(index, contexts_.size() - 1)];
    actor->Update(executionContext);
}

void ActorCollector::FinishExecution() {
    bool pending = false;
    {
        ScopedSpinLock<RecursiveSpinLock> guard(lock_);
        pending = !pending_.empty();
    }
    if (pending && pool_ != nullptr) {
        // The pool adds the jobs after this cycle, so no actor job of the cycle sees them wired in.
        class AddActorJobsFunctor final : public JobPoolFunctor {
        public:
            explicit AddActorJobsFunctor(ActorCollector* collector) : collector_(collector) {}
            void Call(JobExecutor* /*executor*/) override { collector_->AddActorJobs(); }

        private:
            ActorCollector* collector_;
        };
        SharedPtr<JobPoolFunctor> functor(new (std::nothrow) AddActorJobsFunctor(this));
        if (functor) pool_->AddCollectorFunctor(functor);
    }
    for (;;) {
        ActorList leaving;
        {
            ScopedSpinLock<RecursiveSpinLock> guard(lock_);
            ActorList& current = deletion_[deletionIndex_];
            if (current.empty()) {
                executing_.store(false, std::memory_order_release);
                return;
            }
            deletionIndex_ = 1 - deletionIndex_;
            leaving.swap(current);
        }
        // Actors released by these deletions land in the other list and go in the next pass.
        for (Actor* actor : leaving) DeleteActor(actor);
    }
}

void ActorCollector::ChainJobs(impl::ActorJob* previous, impl::ActorJob* next) {
    JobPacket* packet = previous->GetOutput(kSerialPort);
    if (packet == nullptr) {
        const SharedPtr<JobPacket> fresh = NewPacket();
        previous->SetOutput(kSerialPort, fresh.Get());
        packet = fresh.Get();
    }
    next->SetInput(kSerialPort, packet);
    previous->nextJob_ = next;
    next->previousJob_ = previous;
}

void ActorCollector::AddActorJobs() {
    ScopedSpinLock<RecursiveSpinLock> guard(lock_);
    ActorList adding;
    adding.swap(pending_);
    for (Actor* actor : adding) {
        const uint32_t level = std::min(actor->GetLevel(), levelCount_ - 1);
        ActorList& list = levelActors_[level];
        Actor* previous = list.empty() ? nullptr : list.back();
        list.push_back(actor);
        SharedPtr<impl::ActorJob> job(new impl::ActorJob(this, actor));
        if (const ProfileCategory* category = actor->GetProfileCategory()) job->SetDescriptor(category);
        actor->SetActorJob(job.Get());
        const impl::ActorLevelJob& levelJob = *levelJobs_[level];
        job->SetInput(kChainPort, levelJob.GetOutput(kActorsPort));
        job->SetOutput(kChainPort, level + 1 < levelCount_ ? levelJobs_[level + 1]->GetInput(kActorsPort)
                                                           : finishJob_->GetInput(kActorsPort));
        if ((GetActorLevelFlags(static_cast<int32_t>(level)) & kActorLevelSequential) != 0 && previous != nullptr &&
            previous->GetActorJob() != nullptr) {
            ChainJobs(previous->GetActorJob(), job.Get());
        }
        if (pool_ != nullptr) pool_->AddJob(job.Get());
    }
}

ActorCollector::ActorList ActorCollector::GetLevelActors(uint32_t level) {
    ScopedSpinLock<RecursiveSpinLock> guard(lock_);
    return level < levelCount_ ? levelActors_[level] : ActorList();
}

size_t ActorCollector::GetPendingCount() {
    ScopedSpinLock<RecursiveSpinLock> guard(lock_);
    return pending_.size();
}

size_t ActorCollector::GetDeletionCount() {
    ScopedSpinLock<RecursiveSpinLock> guard(lock_);
    return deletion_[0].size() + deletion_[1].size();
}

const impl::ActorExecutionContext* ActorCollector::GetExecutionContext(int32_t executor) const {
    return executor >= 0 && static_cast<size_t>(executor) < contexts_.size() ? &contexts_[executor] : nullptr;
}

impl::ActorLevelJob* ActorCollector::GetLevelJob(uint32_t level) const {
    return level < levelCount_ ? levelJobs_[level].Get() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Core start and end
// ---------------------------------------------------------------------------------------------------------------
void CreateActorCollector(const CoreModuleStartupRecord& /*settings*/) {
    if (collectorInstance == nullptr) collectorInstance = new ActorCollector(GetJobPool());
    // A failing registration makes the pause set.
    ActorPause::RegisterPause(nullptr);
}

void DestroyActorCollector() {
    delete collectorInstance;
    collectorInstance = nullptr;
    ActorPause::DestroyPauseSet();
}

void CreateActModeState() {
    ActModeState& state = GetActModeState();
    state.packet = SharedPtr<ActModeJobPacket>(new ActModeJobPacket());
    state.observer = SharedPtr<ActModeObserver>(new ActModeObserver());
    state.current.store(kActModeGame);
    state.requested.store(kActModeGame);
    state.observerDue.store(false);
}

void DestroyActModeState() {
    ActModeState& state = GetActModeState();
    state.observer = SharedPtr<ActModeObserver>();
    state.packet = SharedPtr<ActModeJobPacket>();
    state.observerDue.store(false);
}

void SetActMode(int32_t mode) {
    ActModeState& state = GetActModeState();
    if (state.requested.exchange(mode) == mode) return;
    // The pool runs no start observers: the next pipeline start runs the observer.
    state.observerDue.store(true);
}

int32_t GetActMode() { return GetActModeState().current.load(); }

bool IsActModeChanged(int32_t* mode) {
    ActModeState& state = GetActModeState();
    if (!state.packet) return false;
    if (mode != nullptr) *mode = static_cast<int32_t>(PacketWord(kPacketModeWord).load());
    return PacketWord(kPacketChangedWord).load() != 0;
}

void RunActModeObserver() {
    ActModeState& state = GetActModeState();
    if (state.observer) state.observer->Call(nullptr);
}

}  // namespace qel
