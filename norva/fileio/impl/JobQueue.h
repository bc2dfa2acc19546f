// Inside the file layer: the job base and its step protocol, the device queues and their workers, device
// resolution, the device table, and the commands that walk a device's backends.
#pragma once

#include <atomic>
#include <cstdint>

#include "norva/fileio/FileIO.h"
#include "platform/sync/Sync.h"

namespace norva::fileio::impl {

// What a job's Step answers.
inline constexpr int32_t kStepDone = 0;     // over; the result code stands
inline constexpr int32_t kStepAgain = 1;    // more work is ready
inline constexpr int32_t kStepBusy = 3;     // a shared resource (a cache entry) is busy; step again later
inline constexpr int32_t kStepWaiting = 4;  // waiting for the consumer or a sub-job; step again once it acts

inline constexpr uint32_t kPriorityCount = 5;  // 0 serves callers that block, 4 is the lowest
inline constexpr uint32_t kPrioritySync = 0;
inline constexpr uint32_t kPriorityHigh = 1;
inline constexpr uint32_t kPriorityNormal = 2;
inline constexpr uint32_t kCallbackQueue = kDeviceCount;  // the queue index of the callback queue
inline constexpr uint32_t kQueueCount = kDeviceCount + 1;
inline constexpr uint32_t kNoQueue = 0xFFFFFFFFu;

// Signal mask bits of a queue.
inline constexpr uint32_t kSignalPosted = 1u << 4;  // a read or write is about to be posted
inline constexpr uint32_t kSignalActed = 1u << 5;   // the other side of a waiting job acted

namespace jobqueue {

// A file operation run in steps on a queue worker. The creator holds one reference; a queue holds one while
// the job is queued. Consumers learn of completion only through the done flag and the completion event.
class Job : public base::interfacebase::I {
public:
    Job() = default;
    ~Job() override = default;

    // One step of the work: a step code above. Queue worker (or the job that runs this one inline).
    virtual int32_t Step() = 0;
    // Runs once after Step answered 0, before the done flag is set.
    virtual void OnFinished() {}
    // Runs when the cancel request is newly set (any thread).
    virtual void OnCancelRequested() {}
    // Completes the job at once with 0x400000C. The thread that owns the job's steps, or before it is queued.
    virtual void Cancel();

    Result GetResult() const { return result_.load(std::memory_order_acquire); }
    void SetResult(Result result) { result_.store(result, std::memory_order_release); }
    bool IsDone() const { return done_.load(std::memory_order_acquire) != 0; }
    // Sets the done flag, then the completion event.
    void MarkDone();
    // Clears the done flag (a listing hands out its next batch through it).
    void ClearDone() { done_.store(0, std::memory_order_release); }
    // Sets the cancel request and runs OnCancelRequested when it was newly set; wakes the job's queue.
    void RequestCancel();
    bool IsCancelRequested() const { return cancelRequested_.load(std::memory_order_acquire) != 0; }
    bool IsUrgent() const { return urgent_.load(std::memory_order_relaxed); }
    void SetUrgent() { urgent_.store(true, std::memory_order_relaxed); }

    // Blocks until done: waits on the completion event when the flag is clear, then sets it again so
    // that later waiters pass. Not from the worker that runs the job.
    void WaitDone();
    // Takes the completion event and sets it again: true when it was set. Never blocks.
    bool TestEvent();
    // Waits on the completion event and consumes it (a listing's consumer before asking for more).
    void ConsumeEvent();
    // Tells the queue that holds this job that its other side acted. Any thread.
    void WakeQueue();

    // Queue bookkeeping: guarded by the queue's lock while queued, the worker's own while it runs the job.
    Job* queueNext = nullptr;
    uint32_t queuePriority = 0;
    std::atomic<uint32_t> queueIndex{kNoQueue};  // atomic, relaxed: set once when queued

private:
    std::atomic<Result> result_{kOk};          // atomic: written before the done flag (release)
    std::atomic<int32_t> cancelRequested_{0};  // atomic: interlocked
    std::atomic<int32_t> done_{0};             // atomic: release after the result and every output
    std::atomic<bool> urgent_{false};          // atomic, relaxed: set before the job is queued
    pf::Event completion_{/*manualReset=*/false, /*initiallySet=*/false};
};

}  // namespace jobqueue

using jobqueue::Job;

// Runs Step once; on 0 runs OnFinished, sets the done flag and the completion event. Returns the step code.
int32_t RunJobStep(Job* job);
// Posts job to device index's queue at priority: 0; 0x4000002 for null or an index without a queue (the job
// is cancelled); see QueueAdd. Any thread.
Result EnqueueJob(uint32_t deviceIndex, Job* job, uint32_t priority);
// Posts job to queue index (0-31 devices, 32 the callback queue): 0; priority above 4 cancels it and gives
// 0x4000002; a closed queue cancels it and gives 0x400000C. Priorities 0 and 2 make the job urgent. The queue
// takes a reference and starts its worker on first use. Any thread.
Result QueueAdd(uint32_t queueIndex, Job* job, uint32_t priority);
// Sets kSignalPosted on device index's queue and wakes its worker. Any thread.
void SignalQueue(uint32_t deviceIndex);

// A device key's device index, or 0 (not found, self-mapped, or a loop). Any thread.
uint32_t ResolveAlias(uint64_t key);
// The device index that serves location, following aliases and redirects. Any thread.
uint32_t ResolveDevice(const Location& location);

// An ordered, unchangeable list of backends. RegisterDevice replaces a slot's device with a new one.
class Device : public base::interfacebase::I {
public:
    // Takes a reference to each backend: null when memory is short.
    static Device* Create(DeviceBackend* const* backends, uint32_t count);
    ~Device() override;
    uint32_t GetCount() const { return count_; }
    DeviceBackend* GetBackend(uint32_t position) const { return position < count_ ? backends_[position] : nullptr; }

private:
    Device() = default;
    DeviceBackend** backends_ = nullptr;  // heap 1; references held
    uint32_t count_ = 0;
};

// The device of index (slot 0 when that slot is empty) with a reference for the caller: 0; 0x4000002 for an
// index above 31 or no device at all. Any thread.
Result GetDevice(uint32_t index, Device** device);

// The walk over a device's backends that the commands share: the device reference and the next backend.
class BackendWalk {
public:
    BackendWalk(const BackendWalk&) = delete;
    BackendWalk& operator=(const BackendWalk&) = delete;
    bool IsFinished() const { return finished_; }

protected:
    // Takes the device of index; without one every step finishes with 0x4000002.
    explicit BackendWalk(uint32_t deviceIndex);
    ~BackendWalk();

    // The next backend, or null when the walk cannot go on, with *code 0x4000001 when already finished,
    // 0x4000002 without a device, or whenAtEnd after the last backend (the walk is finished then).
    DeviceBackend* NextBackend(Result whenAtEnd, Result* code);
    // True once every backend has had its turn.
    bool AtEnd() const;

    bool finished_ = false;

private:
    Device* device_ = nullptr;  // reference held
    uint32_t position_ = 0;
};

// A command whose backends may each contribute (a listing): it can come back for the next backend.
class CompleteIO : public BackendWalk {
public:
    explicit CompleteIO(uint32_t deviceIndex) : BackendWalk(deviceIndex) {}
    virtual ~CompleteIO() = default;

    virtual Result Execute(DeviceBackend* backend) = 0;
    // Runs Execute on the next backend: 0 when a backend served (not finished) or another should be tried
    // (more set); 0x4000015 when none served by the end; 0x4000001 when already finished; else the code.
    Result Advance();
    bool WantsMore() const { return more_; }

private:
    bool more_ = false;
    bool handled_ = false;
};

// A command one backend serves (opening a file, status).
class ReadWriteIOImpl : public BackendWalk {
public:
    explicit ReadWriteIOImpl(uint32_t deviceIndex) : BackendWalk(deviceIndex) {}
    virtual ~ReadWriteIOImpl() = default;

    virtual Result Execute(DeviceBackend* backend) = 0;
    // Read variant: a backend's 0 finishes with 0; 0x4000015 and 0x400000E move on; at the end 0x4000015.
    Result AdvanceRead();
    // Write variant: only 0x400000E moves on; at the end the last 0x400000E stands.
    Result AdvanceWrite();
    // The read variant run until finished.
    Result RunRead();

private:
    Result last_ = kErrFileIoNoBackend;
};

class ReadIO : public ReadWriteIOImpl {
public:
    using ReadWriteIOImpl::ReadWriteIOImpl;
};

class WriteIO : public ReadWriteIOImpl {
public:
    using ReadWriteIOImpl::ReadWriteIOImpl;
};

// True while the layer runs: its tables, queues and cache exist. Any thread.
bool IsLayerRunning();

}  // namespace norva::fileio::impl
