// The job base, the device queues and their workers, device resolution and the device table, the commands
// that walk a device's backends, and the layer's counted start and stop.
//
// Map: layer state · jobs · queues and workers · resolution · devices · commands · set-up.
#include "norva/fileio/impl/JobQueue.h"

#include <map>
#include <new>

#include "norva/fileio/impl/Cache.h"
#include "norva/heap/Heap.h"
#include "norva/heap/HeapStlAllocator.h"
#include "norva/thread/CriticalSection.h"
#include "norva/thread/Thread.h"

namespace norva::fileio::impl {
namespace {

constexpr const char* kWorkerName = "norva::fileio::queue";
constexpr const char* kCallbackWorkerName = "norva::fileio::callback";
constexpr int32_t kWorkerPriority = 3;
// A job that found a shared resource busy is stepped again after this pause when nothing else is ready.
constexpr uint32_t kBusyRetryMs = 1;
// ...and, while other jobs keep the worker busy, after this many of their steps.
constexpr uint32_t kBusyRetrySteps = 16;
// Redirect chains are at most this long; anything longer is a loop.
constexpr uint32_t kRedirectHopLimit = kDeviceCount;

// ---------------------------------------------------------------------------------------------------------------
// Layer state
// ---------------------------------------------------------------------------------------------------------------

class Worker;

// A job list with head and tail, linked through Job::queueNext.
struct JobList {
    Job* head = nullptr;
    Job* tail = nullptr;

    bool Empty() const { return head == nullptr; }
    void Append(Job* job) {
        job->queueNext = nullptr;
        if (tail != nullptr) {
            tail->queueNext = job;
        } else {
            head = job;
        }
        tail = job;
    }
    Job* PopFront() {
        Job* const job = head;
        if (job != nullptr) {
            head = job->queueNext;
            if (head == nullptr) tail = nullptr;
            job->queueNext = nullptr;
        }
        return job;
    }
    void AppendAll(JobList& other) {
        while (Job* job = other.PopFront()) Append(job);
    }
};

// One queue: the jobs of a device (or the read callbacks), run by one worker thread.
struct Queue {
    thread::CriticalSection lock;
    pf::Event wake{/*manualReset=*/false, /*initiallySet=*/false};
    JobList lists[kPriorityCount];  // guarded by lock
    bool open = false;              // guarded by lock; false = closed
    uint32_t signalMask = 0;        // guarded by lock
    Worker* worker = nullptr;       // guarded by lock; started on the first job
    uint32_t index = 0;             // fixed
};

using AliasMap = std::map<uint64_t, uint64_t, std::less<uint64_t>,
                          heap::HeapStlAllocator<std::pair<const uint64_t, uint64_t>, heap::kHeapDefault>>;

// The layer's process-wide state. Never destroyed: jobs released late may still wake a queue.
struct Layer {
    thread::CriticalSection lifecycle;  // serialises Initialize and Finalize
    std::atomic<int32_t> useCount{0};   // atomic for readers; changed under lifecycle
    std::atomic<bool> running{false};   // atomic: set once the tables exist, cleared before they go

    thread::CriticalSection resolution;  // guards aliases and redirect
    AliasMap* aliases = nullptr;         // guarded by resolution; heap 1
    uint32_t redirect[kDeviceCount] = {};  // guarded by resolution

    thread::CriticalSection deviceLock;    // guards devices
    Device* devices[kDeviceCount] = {};    // guarded by deviceLock; references held

    Queue queues[kQueueCount];
};

Layer& GetLayer() {
    alignas(Layer) static unsigned char storage[sizeof(Layer)];
    static Layer* const layer = [] {
        Layer* const created = ::new (storage) Layer;
        for (uint32_t i = 0; i < kQueueCount; ++i) created->queues[i].index = i;
        return created;
    }();
    return *layer;
}

// ---------------------------------------------------------------------------------------------------------------
// Queues and workers
// ---------------------------------------------------------------------------------------------------------------

// Steps the jobs of one queue: highest priority first, round robin within a priority. Jobs that wait for
// their other side sleep until the queue is signalled; jobs that found something busy are tried again
// after a short pause.
class Worker final : public thread::Thread {
public:
    explicit Worker(Queue* queue) : queue_(queue) {}
    uint64_t Run() override;

private:
    // Takes the queued jobs; false once the queue is closed.
    bool TakeQueued(uint32_t* signals);
    void CancelAll();

    Queue* queue_;
    JobList ready_[kPriorityCount];  // worker thread only
    JobList busy_;                   // worker thread only
    JobList waiting_;                // worker thread only
};

bool Worker::TakeQueued(uint32_t* signals) {
    thread::LockGuard guard(queue_->lock);
    for (uint32_t p = 0; p < kPriorityCount; ++p) ready_[p].AppendAll(queue_->lists[p]);
    *signals = queue_->signalMask;
    queue_->signalMask = 0;
    return queue_->open;
}

uint64_t Worker::Run() {
    uint32_t stepsSinceBusyRetry = 0;
    for (;;) {
        uint32_t signals = 0;
        if (!TakeQueued(&signals)) break;
        if (signals != 0) {
            // Something acted or arrived: jobs waiting for their other side look again.
            while (Job* job = waiting_.PopFront()) ready_[job->queuePriority].Append(job);
        }
        Job* job = nullptr;
        for (uint32_t p = 0; p < kPriorityCount && job == nullptr; ++p) job = ready_[p].PopFront();
        if (job == nullptr) {
            if (!busy_.Empty()) {
                queue_->wake.Wait(kBusyRetryMs);
                while (Job* retry = busy_.PopFront()) ready_[retry->queuePriority].Append(retry);
                stepsSinceBusyRetry = 0;
            } else {
                queue_->wake.Wait(pf::kInfinite);
            }
            continue;
        }
        switch (RunJobStep(job)) {
            case kStepDone: job->Release(); break;
            case kStepAgain: ready_[job->queuePriority].Append(job); break;
            case kStepBusy: busy_.Append(job); break;
            default: waiting_.Append(job); break;
        }
        if (!busy_.Empty() && ++stepsSinceBusyRetry >= kBusyRetrySteps) {
            while (Job* retry = busy_.PopFront()) ready_[retry->queuePriority].Append(retry);
            stepsSinceBusyRetry = 0;
        }
    }
    CancelAll();
    return 0;
}

void Worker::CancelAll() {
    JobList all;
    {
        // The queue is closed: nothing is added any more, so this drain leaves nothing behind.
        thread::LockGuard guard(queue_->lock);
        for (auto& list : queue_->lists) all.AppendAll(list);
    }
    for (auto& list : ready_) all.AppendAll(list);
    all.AppendAll(busy_);
    all.AppendAll(waiting_);
    while (Job* job = all.PopFront()) {
        job->Cancel();
        job->Release();
    }
}

Queue* QueueOf(uint32_t index) { return index < kQueueCount ? &GetLayer().queues[index] : nullptr; }

// Closes a queue and ends its worker; jobs still in it end cancelled.
void CloseQueue(Queue* queue) {
    Worker* worker;
    {
        thread::LockGuard guard(queue->lock);
        queue->open = false;
        worker = queue->worker;
        queue->worker = nullptr;
    }
    queue->wake.Set();
    if (worker != nullptr) {
        if (worker->IsStarted()) worker->Join();
        worker->Release();
    }
    // A queue that never had a worker may still hold jobs posted before it closed.
    JobList left;
    {
        thread::LockGuard guard(queue->lock);
        for (auto& list : queue->lists) left.AppendAll(list);
        queue->signalMask = 0;
    }
    while (Job* job = left.PopFront()) {
        job->Cancel();
        job->Release();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------------------------------------------

bool IsDeviceTarget(uint64_t target) { return (target >> 32) == 0 && static_cast<uint32_t>(target) < kDeviceCount; }

// True when following redirects from `from` passes through `to`.
bool RedirectReaches(const Layer& layer, uint32_t from, uint32_t to) {
    uint32_t index = from;
    for (uint32_t hop = 0; hop <= kRedirectHopLimit; ++hop) {
        if (index == to) return true;
        const uint32_t next = layer.redirect[index];
        if (next == index) return false;
        index = next;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------------------------------------------

namespace jobqueue {

void Job::Cancel() {
    SetResult(kErrFileIoCancelled);
    MarkDone();
}

void Job::MarkDone() {
    done_.store(1, std::memory_order_release);
    completion_.Set();
}

void Job::RequestCancel() {
    if (cancelRequested_.exchange(1, std::memory_order_acq_rel) == 0) OnCancelRequested();
    WakeQueue();
}

void Job::WaitDone() {
    if (IsDone()) return;
    completion_.Wait(pf::kInfinite);
    completion_.Set();
}

bool Job::TestEvent() {
    if (completion_.Wait(0) != pf::WaitResult::kSignaled) return false;
    completion_.Set();
    return true;
}

void Job::ConsumeEvent() { completion_.Wait(pf::kInfinite); }

void Job::WakeQueue() {
    Queue* const queue = QueueOf(queueIndex.load(std::memory_order_relaxed));
    if (queue == nullptr) return;
    {
        thread::LockGuard guard(queue->lock);
        if (!queue->open) return;
        queue->signalMask |= kSignalActed;
    }
    queue->wake.Set();
}

}  // namespace jobqueue

int32_t RunJobStep(Job* job) {
    const int32_t code = job->Step();
    if (code != kStepDone) return code;
    job->OnFinished();
    job->MarkDone();
    return kStepDone;
}

Result EnqueueJob(uint32_t deviceIndex, Job* job, uint32_t priority) {
    if (job == nullptr) return kErrFileIoInvalidArgument;
    if (deviceIndex >= kDeviceCount || !IsLayerRunning()) {
        job->Cancel();
        return kErrFileIoInvalidArgument;
    }
    return QueueAdd(deviceIndex, job, priority);
}

Result QueueAdd(uint32_t queueIndex, Job* job, uint32_t priority) {
    Queue* const queue = QueueOf(queueIndex);
    if (job == nullptr) return kErrFileIoInvalidArgument;
    if (queue == nullptr || priority >= kPriorityCount) {
        job->Cancel();
        return kErrFileIoInvalidArgument;
    }
    if (priority == kPrioritySync || priority == kPriorityNormal) job->SetUrgent();
    {
        thread::LockGuard guard(queue->lock);
        if (!queue->open) {
            job->Cancel();
            return kErrFileIoCancelled;
        }
        if (queue->worker == nullptr) {
            auto* worker = new (std::nothrow) Worker(queue);
            thread::ThreadParameters parameters;
            parameters.name = queueIndex == kCallbackQueue ? kCallbackWorkerName : kWorkerName;
            parameters.priority = kWorkerPriority;
            if (worker == nullptr || worker->Start(parameters) != kOk) {
                if (worker != nullptr) worker->Release();
                job->Cancel();
                return kErrFileIoOutOfMemory;
            }
            queue->worker = worker;
        }
        job->AddRef();
        job->queuePriority = priority;
        job->queueIndex.store(queueIndex, std::memory_order_relaxed);
        queue->lists[priority].Append(job);
    }
    queue->wake.Set();
    return kOk;
}

void SignalQueue(uint32_t deviceIndex) {
    if (deviceIndex >= kDeviceCount) return;
    Queue* const queue = QueueOf(deviceIndex);
    {
        thread::LockGuard guard(queue->lock);
        if (!queue->open) return;
        queue->signalMask |= kSignalPosted;
    }
    queue->wake.Set();
}

// ---------------------------------------------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------------------------------------------

uint32_t ResolveAlias(uint64_t key) {
    Layer& layer = GetLayer();
    thread::LockGuard guard(layer.resolution);
    if (layer.aliases == nullptr) return 0;
    // A chain longer than the map has entries must revisit one: a loop gives 0 instead of spinning.
    const size_t hopLimit = layer.aliases->size();
    uint64_t current = key;
    for (size_t hop = 0; hop <= hopLimit; ++hop) {
        const auto found = layer.aliases->find(current);
        if (found == layer.aliases->end()) return 0;
        const uint64_t target = found->second;
        if (target == current) return 0;
        if (IsDeviceTarget(target)) return static_cast<uint32_t>(target);
        current = target;
    }
    return 0;
}

uint32_t ResolveDevice(const Location& location) {
    Layer& layer = GetLayer();
    thread::LockGuard guard(layer.resolution);
    uint32_t index = location.deviceKey != 0 ? ResolveAlias(location.deviceKey) : location.deviceIndex;
    if (index >= kDeviceCount) return 0;
    for (uint32_t hop = 0; hop < kRedirectHopLimit; ++hop) {
        const uint32_t next = layer.redirect[index];
        if (next == index || next >= kDeviceCount) break;
        index = next;
    }
    return index;
}

// ---------------------------------------------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------------------------------------------

Device* Device::Create(DeviceBackend* const* backends, uint32_t count) {
    auto* device = new (std::nothrow) Device;
    if (device == nullptr) return nullptr;
    if (count != 0) {
        void* block = heap::HeapAllocate(heap::kHeapDefault, count * static_cast<uint32_t>(sizeof(DeviceBackend*)),
                                         alignof(DeviceBackend*));
        if (block == nullptr) {
            device->Release();
            return nullptr;
        }
        device->backends_ = static_cast<DeviceBackend**>(block);
        for (uint32_t i = 0; i < count; ++i) {
            backends[i]->AddRef();
            device->backends_[i] = backends[i];
        }
        device->count_ = count;
    }
    return device;
}

Device::~Device() {
    for (uint32_t i = 0; i < count_; ++i) backends_[i]->Release();
    if (backends_ != nullptr) heap::HeapFree(heap::kHeapDefault, backends_);
}

Result GetDevice(uint32_t index, Device** device) {
    *device = nullptr;
    if (index >= kDeviceCount) return kErrFileIoInvalidArgument;
    Layer& layer = GetLayer();
    thread::LockGuard guard(layer.deviceLock);
    Device* found = layer.devices[index] != nullptr ? layer.devices[index] : layer.devices[0];
    if (found == nullptr) return kErrFileIoInvalidArgument;
    found->AddRef();
    *device = found;
    return kOk;
}

// ---------------------------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------------------------

BackendWalk::BackendWalk(uint32_t deviceIndex) { GetDevice(deviceIndex, &device_); }

BackendWalk::~BackendWalk() {
    if (device_ != nullptr) device_->Release();
}

DeviceBackend* BackendWalk::NextBackend(Result whenAtEnd, Result* code) {
    if (finished_) {
        *code = kErrFileIoFailed;
        return nullptr;
    }
    if (device_ == nullptr) {
        finished_ = true;
        *code = kErrFileIoInvalidArgument;
        return nullptr;
    }
    if (AtEnd()) {
        finished_ = true;
        *code = whenAtEnd;
        return nullptr;
    }
    return device_->GetBackend(position_++);
}

bool BackendWalk::AtEnd() const { return position_ >= device_->GetCount(); }

Result CompleteIO::Advance() {
    Result code = kOk;
    DeviceBackend* backend = NextBackend(kErrFileIoNoBackend, &code);
    if (backend == nullptr) return code;
    code = Execute(backend);
    if (code == kOk) {
        more_ = false;
        handled_ = true;
        return kOk;
    }
    if (code == kErrFileIoNoBackend || code == kErrFileIoNotHandled) {
        if (AtEnd()) {
            finished_ = true;
            more_ = false;
            return handled_ ? kOk : kErrFileIoNoBackend;
        }
        more_ = true;
        return kOk;
    }
    finished_ = true;
    more_ = false;
    return code;
}

Result ReadWriteIOImpl::AdvanceRead() {
    Result code = kOk;
    DeviceBackend* backend = NextBackend(kErrFileIoNoBackend, &code);
    if (backend == nullptr) return code;
    code = Execute(backend);
    if (code == kOk) {
        finished_ = true;
        return kOk;
    }
    if (code == kErrFileIoNoBackend || code == kErrFileIoNotHandled) {
        if (AtEnd()) {
            finished_ = true;
            return kErrFileIoNoBackend;
        }
        return kOk;
    }
    finished_ = true;
    return code;
}

Result ReadWriteIOImpl::AdvanceWrite() {
    Result code = kOk;
    DeviceBackend* backend = NextBackend(last_, &code);
    if (backend == nullptr) return code;
    code = Execute(backend);
    if (code == kErrFileIoNotHandled) {
        last_ = code;
        if (AtEnd()) {
            finished_ = true;
            return code;
        }
        return kOk;
    }
    finished_ = true;
    return code;
}

Result ReadWriteIOImpl::RunRead() {
    Result code = kOk;
    while (!finished_) code = AdvanceRead();
    return code;
}

bool IsLayerRunning() { return GetLayer().running.load(std::memory_order_acquire); }

}  // namespace norva::fileio::impl

// ---------------------------------------------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------------------------------------------

namespace norva::fileio {

namespace {

bool ValidSettings(const Settings& settings) {
    const uint32_t block = settings.blockSize;
    return block != 0 && (block & (block - 1)) == 0 && settings.readStep != 0 && settings.writeStep != 0;
}

}  // namespace

Result Initialize(const Settings* settings) {
    impl::Layer& layer = impl::GetLayer();
    thread::LockGuard lifecycle(layer.lifecycle);
    if (layer.useCount.load() > 0) {
        layer.useCount.fetch_add(1);
        return kErrAlreadyStarted;
    }
    const Settings chosen = settings != nullptr ? *settings : Settings{};
    if (!ValidSettings(chosen)) return kErrFileIoInvalidArgument;
    const Result threads = thread::Initialize();
    if (!Succeeded(threads)) return threads;

    auto* aliases = heap::HeapNew<impl::AliasMap>(heap::kHeapDefault);
    if (aliases == nullptr || !impl::cache::Setup(chosen)) {
        heap::HeapDelete(heap::kHeapDefault, aliases);
        thread::Finalize();
        return kErrFileIoOutOfMemory;
    }
    {
        thread::LockGuard guard(layer.resolution);
        layer.aliases = aliases;
        for (uint32_t i = 0; i < kDeviceCount; ++i) layer.redirect[i] = i;
    }
    for (auto& queue : layer.queues) {
        thread::LockGuard guard(queue.lock);
        queue.open = true;
        queue.signalMask = 0;
    }
    layer.running.store(true, std::memory_order_release);
    layer.useCount.store(1);
    return kOk;
}

Result Finalize() {
    impl::Layer& layer = impl::GetLayer();
    thread::LockGuard lifecycle(layer.lifecycle);
    const int32_t count = layer.useCount.load();
    if (count <= 0) return kErrNotStarted;
    layer.useCount.store(count - 1);
    if (count > 1) return kOk;

    layer.running.store(false, std::memory_order_release);
    // Device queues first: their read jobs may wait for a callback, which the callback queue then cancels.
    for (auto& queue : layer.queues) impl::CloseQueue(&queue);

    impl::Device* devices[kDeviceCount];
    {
        thread::LockGuard guard(layer.deviceLock);
        for (uint32_t i = 0; i < kDeviceCount; ++i) {
            devices[i] = layer.devices[i];
            layer.devices[i] = nullptr;
        }
    }
    for (impl::Device* device : devices) {
        if (device != nullptr) device->Release();
    }
    impl::AliasMap* aliases;
    {
        thread::LockGuard guard(layer.resolution);
        aliases = layer.aliases;
        layer.aliases = nullptr;
    }
    heap::HeapDelete(heap::kHeapDefault, aliases);
    impl::cache::Teardown();
    thread::Finalize();
    return kOk;
}

bool IsRunning() { return impl::IsLayerRunning(); }

Result RegisterDevice(uint32_t index, DeviceBackend* const* backends, uint32_t count) {
    if (index >= kDeviceCount || (count != 0 && backends == nullptr) || !impl::IsLayerRunning()) {
        return kErrFileIoInvalidArgument;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (backends[i] == nullptr) return kErrFileIoInvalidArgument;
    }
    impl::Device* device = nullptr;
    if (count != 0) {
        device = impl::Device::Create(backends, count);
        if (device == nullptr) return kErrFileIoOutOfMemory;
    }
    impl::Layer& layer = impl::GetLayer();
    impl::Device* previous;
    {
        thread::LockGuard guard(layer.deviceLock);
        previous = layer.devices[index];
        layer.devices[index] = device;
    }
    if (previous != nullptr) previous->Release();
    return kOk;
}

Result SetDeviceAlias(uint64_t key, uint64_t target) {
    impl::Layer& layer = impl::GetLayer();
    thread::LockGuard guard(layer.resolution);
    if (key == 0 || layer.aliases == nullptr) return kErrFileIoInvalidArgument;
    try {
        (*layer.aliases)[key] = target;
    } catch (const std::bad_alloc&) {
        return kErrFileIoOutOfMemory;
    }
    return kOk;
}

Result RemoveDeviceAlias(uint64_t key) {
    impl::Layer& layer = impl::GetLayer();
    thread::LockGuard guard(layer.resolution);
    if (layer.aliases == nullptr || layer.aliases->erase(key) == 0) return kErrFileIoInvalidArgument;
    return kOk;
}

Result SetDeviceRedirect(uint32_t index, uint32_t target) {
    if (index >= kDeviceCount || target >= kDeviceCount) return kErrFileIoInvalidArgument;
    impl::Layer& layer = impl::GetLayer();
    thread::LockGuard guard(layer.resolution);
    if (layer.aliases == nullptr) return kErrFileIoInvalidArgument;
    // A redirect that would lead back to index would make resolution loop: refused.
    if (target != index && impl::RedirectReaches(layer, target, index)) return kErrFileIoInvalidArgument;
    layer.redirect[index] = target;
    return kOk;
}

}  // namespace norva::fileio
