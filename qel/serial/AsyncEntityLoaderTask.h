// qel::AsyncEntityLoaderTask: the job-pool task behind EntitySerializer::StartAsyncRead. It has the file read and
// parsed by an asynchronous reader on the I/O helper thread, tells XML from the binary form, and builds the
// entities in steps that each stay within a quarter of a frame, so a large file never stalls the thread that
// runs the task.
//
// Steps (one per Run; "again" re-queues the task, at once or after a wait):
//   1 open     wait for the reader (again after 1 ms); XML: a read state over the parsed "qel" element;
//              binary: a binary formatter over the bytes, stepped until it stops answering "more work";
//   2 wait     while a file the read started still loads (again after 1 ms);
//   3 create   XML: the entity records, then (once the files they name have loaded) the entities, in document
//              order, until the budget is spent; binary: one formatter step;
//   4 resolve  XML: the fix-ups, until the budget is spent; the task ends unless post-load functors or pending
//              items wait; binary: one step;
//   5 finish   XML: the post-load functors, until the budget is spent, then the pending items, again after the
//              shortest wait they ask for; binary: one step;
//   6 done     the read's state is let go and the task ends (XML: a run of its own).
// A budgeted step stops before an item when the longest item of its kind so far would not fit in what is left.
// Steps 3 and 4 make the block package (when one is given) the thread's allocation owner, so the entities lie in
// its block stack; every step makes the given allocator current. A binary read that fails is read once more from
// storage, with neither package nor allocator; a second failure ends the task with the formatter's code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qel/container/HashMap.h"
#include "qel/job/Task.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/XmlNode.h"
#include "qel/string/StringId.h"
#include "qel/value/Path.h"

namespace qel {

class AsyncEntityXmlLoader;
class BlockPackageBase;
class BlockStackAllocator;
class TaskQueue;

namespace impl {
class EntityReadContext;
}  // namespace impl

// An entity allocation found no room in the current allocator during a load step.
inline constexpr Result kResultLoadAllocationFailed = MakeResult(kSeverityError, 0xAD91, 0x01);  // 0x82B64401

// The common base of asynchronous serializer tasks: the serializer that started the task and receives what it
// makes, the path, and the result. The serializer holds the task; the task does not own the serializer.
class AsyncEntitySerializerTask : public Task {
public:
    // The state word: running (1) until the task ends, then finished (2).
    static constexpr int32_t kLoadRunning = 1;
    static constexpr int32_t kLoadFinished = 2;

    AsyncEntitySerializerTask(EntitySerializer& serializer, const Path& path) : serializer_(serializer), path_(path) {}

    // Whether the task still runs. Any thread (acquire: once false, the result and the serializer's list are
    // complete).
    bool IsLoadRunning() const { return loadState_.load(std::memory_order_acquire) == kLoadRunning; }
    // 0 while running and on success; the failure code otherwise. Valid once IsLoadRunning is false.
    Result GetResult() const { return result_.load(std::memory_order_acquire); }
    const Path& GetPath() const { return path_; }

protected:
    // Publishes result, then the finished state.
    void PublishEnd(Result result) {
        result_.store(result, std::memory_order_release);
        loadState_.store(kLoadFinished, std::memory_order_release);
    }

    EntitySerializer& serializer_;
    Path path_;

private:
    std::atomic<int32_t> loadState_{kLoadRunning};  // release on the end
    std::atomic<Result> result_{kResultOk};
};

// Made by StartAsyncEntityLoad (the serializer's StartAsyncRead), held by the serializer and its queue; runs on
// the job pool's executors, one step at a time, so its fields need no lock. The serializer outlives it as long as
// it runs (its destructor cancels the task).
class AsyncEntityLoaderTask final : public AsyncEntitySerializerTask {
public:
    enum Step : uint32_t { kStepOpen = 1, kStepWait, kStepCreate, kStepResolve, kStepFinish, kStepDone };

    // The budget of one step: a quarter of a frame of 1001/60000 second.
    static constexpr double kStepBudgetSeconds = 1001.0 / 240000.0;
    // Waiting for the reader, for loading files or for pending items looks again after this long.
    static constexpr double kWaitSeconds = 0.001;
    // A binary read that fails is read again from storage at most this often.
    static constexpr uint32_t kMaximumRestarts = 1;

    // Stores the request (the serializer's block heap stands in for a missing allocator, and inside the package
    // scope for a missing package) and starts the reader for its path or bytes. Step 1, XML, result 0.
    AsyncEntityLoaderTask(EntitySerializer& serializer, const AsyncEntityReadRequest& request);
    ~AsyncEntityLoaderTask() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    void Run(JobContext* context) override;
    // Drops the read (its raw entities freed) on the cancelling thread.
    void OnCancel() override;

    uint32_t GetStep() const { return step_; }
    bool IsXml() const { return isXml_; }
    // How often a failed binary read was started again.
    uint32_t GetRestartCount() const { return restarts_; }

private:
    // Sub-phases of step 3 for XML: the records, the wait for the files they name, the construction.
    enum CreatePhase : uint32_t { kCreateRecords, kCreateWaitFiles, kCreateConstruct };

    void RunStep(uint64_t deadline);
    void Open();
    void Create(uint64_t deadline);
    void Resolve(uint64_t deadline);
    void FinishPending(uint64_t deadline);
    // One binary formatter step: nextStep after a finished stage, again at once while in progress, Restart on a
    // failure.
    void BinaryStep(uint32_t nextStep);
    // Steps the binary formatter until it stops answering "more work": its answer.
    Result RunBinaryStage();
    // Moves the binary formatter on to its next stage after a step that finished one (step 0).
    void CommitBinaryStage(Result step);
    void Restart(Result failure);
    // Ends the task with result; a failed read's raw entities are freed.
    void Finish(Result result);
    // Drops the read state (on failure its raw entities first) and the reader.
    void DropRead(Result result);

    // The following are touched only inside Run (or by OnCancel, which holds the task's lock).
    uint32_t step_ = kStepOpen;
    bool isXml_ = true;
    BlockPackageBase* blockPackage_;
    BlockStackAllocator* allocator_;         // current during every step
    BlockStackAllocator* packageAllocator_;  // current in steps 3 and 4 (the package's own, else the heap's)
    const void* memoryData_;
    uint64_t memorySize_;
    SharedPtr<AsyncEntityXmlLoader> reader_;
    impl::EntityReadContext* readContext_ = nullptr;  // owned; owns the binary formatter
    CreatePhase createPhase_ = kCreateRecords;
    XmlNode cursor_;                       // the next "entity" element of the records phase
    HashMap<StringId, XmlNode> byName_;    // scratch of the records phase
    Result recordsStatus_ = kResultOk;
    uint32_t nextIndex_ = 0;               // the next record to construct
    Result constructResult_ = kResultOk;
    uint64_t longestItemTicks_ = 0;        // the longest item of the current budgeted phase
    uint32_t restarts_ = 0;
};

// Builds a loader task for (serializer, path, blockPackage, allocator, memoryData, memorySize), hands it to
// taskQueue or, when none is given, to the job pool, and returns it; empty when there is no pool or no memory.
// The serializer's asynchronous read calls it. The requesting thread.
SharedPtr<AsyncEntityLoaderTask> StartAsyncEntityLoad(EntitySerializer& serializer, const Path& path,
                                                      BlockPackageBase* blockPackage, BlockStackAllocator* allocator,
                                                      const void* memoryData, uint64_t memorySize,
                                                      TaskQueue* taskQueue = nullptr);

}  // namespace qel
