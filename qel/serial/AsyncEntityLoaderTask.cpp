// The asynchronous entity load: the reader's outcome, then the read phases in budgeted steps on the job pool.
#include "qel/serial/AsyncEntityLoaderTask.h"

#include <cstring>
#include <new>

#include "qel/app/AllocationContext.h"
#include "qel/app/BlockHeap.h"
#include "qel/app/BlockPackageBase.h"
#include "qel/data/AsyncEntityXmlLoader.h"
#include "qel/job/JobPool.h"
#include "qel/job/TaskQueue.h"
#include "qel/kernel/Allocator.h"
#include "qel/process/HighResolutionClock.h"
#include "qel/serial/BinaryEntityFormatter.h"
#include "qel/serial/EntityFormatter.h"
#include "qel/serial/Tick.h"
#include "qel/serial/XmlEntityFormatter.h"

namespace qel {
namespace {

constexpr size_t kImageAlignment = 16;

bool IsStageDone(Result step) { return step >= 0 || step == kResultBinaryFinished; }

// Decides, after each item of a budgeted loop, whether another fits: the next item is assumed to take as long as
// the longest one of its kind so far, so that a step ends before it would overrun rather than after.
class ItemBudget {
public:
    ItemBudget(uint64_t deadline, uint64_t& longestTicks)
        : deadline_(deadline), longest_(longestTicks), last_(GetHighResolutionTick()) {}
    // Notes the item that just ended; whether the next one fits.
    bool NextFits() {
        const uint64_t now = GetHighResolutionTick();
        if (now - last_ > longest_) longest_ = now - last_;
        last_ = now;
        return now + longest_ < deadline_;
    }

private:
    uint64_t deadline_;
    uint64_t& longest_;
    uint64_t last_;
};

SharedPtr<AsyncEntityXmlLoader> StartReader(const Path& path, const void* data, uint64_t size) {
    return StartAsyncEntityXmlLoad(path, data, static_cast<uint32_t>(size), static_cast<uint32_t>(size >> 32));
}

}  // namespace

AsyncEntityLoaderTask::AsyncEntityLoaderTask(EntitySerializer& serializer, const AsyncEntityReadRequest& request)
    : AsyncEntitySerializerTask(serializer, request.path),
      blockPackage_(request.blockPackage),
      allocator_(request.allocator != nullptr ? request.allocator : serializer.GetOptions().blockHeap),
      packageAllocator_(request.blockPackage != nullptr ? request.blockPackage->GetArena()
                                                        : serializer.GetOptions().blockHeap),
      memoryData_(request.data),
      memorySize_(request.data != nullptr ? request.size : 0) {
    reader_ = StartReader(path_, memoryData_, memorySize_);
}

AsyncEntityLoaderTask::~AsyncEntityLoaderTask() {
    delete readContext_;
    readContext_ = nullptr;
}

void* AsyncEntityLoaderTask::operator new(std::size_t size) noexcept {
    return Allocate(size, alignof(AsyncEntityLoaderTask));
}

void AsyncEntityLoaderTask::operator delete(void* block) noexcept { Free(block); }

void AsyncEntityLoaderTask::DropRead(Result result) {
    if (readContext_ != nullptr) {
        if (Failed(result)) {
            readContext_->GetCreationList().error = result;
            readContext_->GetCreationList().DiscardAfterFailure();
        }
        // The read state's elements point into the reader's document: it goes first.
        delete readContext_;
        readContext_ = nullptr;
    }
    cursor_ = XmlNode();
    reader_.Reset();
}

void AsyncEntityLoaderTask::Finish(Result result) {
    DropRead(result);
    step_ = kStepDone;
    PublishEnd(result);
}

void AsyncEntityLoaderTask::OnCancel() {
    if (!IsLoadRunning()) return;
    Finish(kResultFailed);
}

void AsyncEntityLoaderTask::Run(JobContext* /*context*/) {
    if (!IsLoadRunning()) return;
    const uint64_t deadline = GetHighResolutionTick() + TicksFromSeconds(kStepBudgetSeconds);
    try {
        ScopedAllocationOwner step(nullptr, allocator_);
        if (step_ == kStepCreate || step_ == kStepResolve) {
            ScopedAllocationOwner package(blockPackage_, packageAllocator_);
            RunStep(deadline);
        } else {
            RunStep(deadline);
        }
    } catch (const BlockAllocationException&) {
        // Thrown inside a step's work, before the step asked to run again: the task ends here.
        Finish(kResultLoadAllocationFailed);
    } catch (const std::bad_alloc&) {
        Finish(kResultFailed);
    }
}

void AsyncEntityLoaderTask::RunStep(uint64_t deadline) {
    switch (step_) {
        case kStepOpen:
            Open();
            return;
        case kStepWait:
            if (readContext_->GetReferencedFiles().StepLoadingFiles()) {
                RunAgainAfter(kWaitSeconds);
                return;
            }
            if (isXml_) {
                createPhase_ = kCreateRecords;
                nextIndex_ = 0;
            }
            step_ = kStepCreate;
            RunAgainAfter(0.0);
            return;
        case kStepCreate:
            if (isXml_) {
                Create(deadline);
            } else {
                BinaryStep(kStepResolve);
            }
            return;
        case kStepResolve:
            if (isXml_) {
                Resolve(deadline);
            } else {
                BinaryStep(kStepFinish);
            }
            return;
        case kStepFinish:
            if (isXml_) {
                FinishPending(deadline);
            } else {
                BinaryStep(kStepDone);
            }
            return;
        case kStepDone:
            // A run of its own: letting go of a large read's state takes time too.
            Finish(kResultOk);
            return;
        default:
            return;
    }
}

void AsyncEntityLoaderTask::Open() {
    if (!reader_) {
        Finish(kResultFailed);
        return;
    }
    if (reader_->IsBusy()) {
        RunAgainAfter(kWaitSeconds);
        return;
    }
    const Result code = reader_->GetResult();
    if (code >= 0) {
        isXml_ = true;
        readContext_ = new impl::EntityReadContext(serializer_, reader_->GetSourcePath(), reader_->GetRoot());
        if (readContext_ == nullptr) {
            Finish(kResultFailed);
            return;
        }
        bool malformed = false;
        const Result prepared = BeginXmlEntities(*readContext_, cursor_, malformed);
        if (Failed(prepared)) {
            Finish(prepared);
            return;
        }
        step_ = kStepWait;
        RunAgainAfter(0.0);
        return;
    }
    if (code != kResultEntityDataBinary) {
        Finish(code);
        return;
    }
    isXml_ = false;
    const char* bytes = memoryData_ != nullptr ? static_cast<const char*>(memoryData_) : reader_->GetData();
    const uint64_t size = memoryData_ != nullptr ? memorySize_ : reader_->GetSize();
    // The formatter keeps an image of its own: the reader's buffer goes with the reader.
    auto* image = static_cast<char*>(Allocate(static_cast<size_t>(size) + 1, kImageAlignment));
    readContext_ = image != nullptr ? new impl::EntityReadContext(serializer_, path_, XmlNode()) : nullptr;
    auto* formatter = readContext_ != nullptr ? new EntityBinarySerializationFormatter(serializer_, path_, readContext_)
                                              : nullptr;
    if (formatter == nullptr) {
        Free(image);
        Finish(kResultFailed);
        return;
    }
    std::memcpy(image, bytes, static_cast<size_t>(size));
    image[size] = '\0';
    formatter->SetFileData(image, size);
    readContext_->SetFormatter(formatter);
    const Result begun = RunBinaryStage();
    if (!IsStageDone(begun)) {
        Restart(begun);
        return;
    }
    step_ = kStepWait;
    RunAgainAfter(0.0);
}

void AsyncEntityLoaderTask::Create(uint64_t deadline) {
    if (createPhase_ == kCreateRecords) {
        ItemBudget budget(deadline, longestItemTicks_);
        while (ReadNextXmlEntity(*readContext_, cursor_, byName_, recordsStatus_)) {
            if (!budget.NextFits()) {
                RunAgainAfter(0.0);
                return;
            }
        }
        longestItemTicks_ = 0;
        if (EndsXmlRead(recordsStatus_, false)) {
            Finish(recordsStatus_);
            return;
        }
        createPhase_ = kCreateWaitFiles;
    }
    if (createPhase_ == kCreateWaitFiles) {
        // The records named these files; the entities resolve them when constructed.
        if (readContext_->GetReferencedFiles().StepLoadingFiles()) {
            RunAgainAfter(kWaitSeconds);
            return;
        }
        createPhase_ = kCreateConstruct;
        nextIndex_ = 0;
        constructResult_ = kResultOk;
    }
    const uint32_t count = readContext_->GetCreationList().GetCount();
    ItemBudget budget(deadline, longestItemTicks_);
    while (nextIndex_ < count) {
        Entity* entity = nullptr;
        const Result status = ReadXmlDynamicProperties(*readContext_, nextIndex_++, entity);
        if (Failed(status)) {
            constructResult_ = status;
            readContext_->KeepRejected(entity);
        } else if (entity != nullptr) {
            readContext_->InsertReadEntity(entity);
        }
        if (nextIndex_ < count && !budget.NextFits()) {
            RunAgainAfter(0.0);
            return;
        }
    }
    longestItemTicks_ = 0;
    if (Failed(constructResult_)) {
        Finish(constructResult_);
        return;
    }
    step_ = kStepResolve;
    RunAgainAfter(0.0);
}

void AsyncEntityLoaderTask::Resolve(uint64_t deadline) {
    impl::EntityLoadContext& context = readContext_->GetLoadContext();
    ItemBudget budget(deadline, longestItemTicks_);
    if (!context.RunFixupsWhile([&budget] { return budget.NextFits(); })) {
        RunAgainAfter(0.0);
        return;
    }
    longestItemTicks_ = 0;
    step_ = context.HasLoadCallbacks() || readContext_->HasPendingWork() ? kStepFinish : kStepDone;
    RunAgainAfter(0.0);
}

void AsyncEntityLoaderTask::FinishPending(uint64_t deadline) {
    // The post-load functors first, spread over runs like the entities; then the items that ask to wait.
    ItemBudget budget(deadline, longestItemTicks_);
    if (!readContext_->GetLoadContext().RunLoadCallbacksWhile([&budget] { return budget.NextFits(); })) {
        RunAgainAfter(0.0);
        return;
    }
    readContext_->PollPending();
    if (readContext_->HasPendingWork()) {
        // The soonest any item wants another look; never less than the common wait, so that an item asking for
        // no wait does not keep the pool busy.
        const double wait = readContext_->GetShortestWait();
        RunAgainAfter(wait > kWaitSeconds ? wait : kWaitSeconds);
        return;
    }
    step_ = kStepDone;
    RunAgainAfter(0.0);
}

Result AsyncEntityLoaderTask::RunBinaryStage() {
    Result step = kResultBinaryMoreWork;
    while (step == kResultBinaryMoreWork) step = readContext_->GetFormatter()->ReadStep();
    CommitBinaryStage(step);
    return step;
}

void AsyncEntityLoaderTask::CommitBinaryStage(Result step) {
    // A finished stage waits for its change to be committed; without it every later step repeats the stage end.
    if (step == kResultOk) static_cast<EntityBinarySerializationFormatter*>(readContext_->GetFormatter())->Advance();
}

void AsyncEntityLoaderTask::BinaryStep(uint32_t nextStep) {
    const Result step = readContext_->GetFormatter()->ReadStep();
    if (step == kResultBinaryMoreWork) {
        RunAgainAfter(0.0);
        return;
    }
    if (!IsStageDone(step)) {
        Restart(step);
        return;
    }
    CommitBinaryStage(step);
    if (nextStep == kStepDone) {
        Finish(kResultOk);
        return;
    }
    step_ = nextStep;
    RunAgainAfter(0.0);
}

void AsyncEntityLoaderTask::Restart(Result failure) {
    // A file that fails again from storage would otherwise be read forever.
    if (restarts_ >= kMaximumRestarts) {
        serializer_.ClearEntities();
        Finish(failure);
        return;
    }
    ++restarts_;
    DropRead(failure);
    serializer_.ClearEntities();
    // From storage, into heap blocks: the caller's memory and package are what failed.
    blockPackage_ = nullptr;
    allocator_ = nullptr;
    packageAllocator_ = nullptr;
    memoryData_ = nullptr;
    memorySize_ = 0;
    reader_ = StartReader(path_, nullptr, 0);
    step_ = kStepOpen;
    isXml_ = true;
    RunAgainAfter(0.0);
}

SharedPtr<AsyncEntityLoaderTask> StartAsyncEntityLoad(EntitySerializer& serializer, const Path& path,
                                                      BlockPackageBase* blockPackage, BlockStackAllocator* allocator,
                                                      const void* memoryData, uint64_t memorySize,
                                                      TaskQueue* taskQueue) {
    JobPool* pool = taskQueue == nullptr ? GetJobPool() : nullptr;
    if (taskQueue == nullptr && pool == nullptr) return SharedPtr<AsyncEntityLoaderTask>();
    AsyncEntityReadRequest request;
    request.path = path;
    request.data = memoryData;
    request.size = memorySize;
    request.blockPackage = blockPackage;
    request.allocator = allocator;
    SharedPtr<AsyncEntityLoaderTask> task(new AsyncEntityLoaderTask(serializer, request));
    if (!task) return task;
    const Result queued = taskQueue != nullptr ? taskQueue->Attach(task.Get()) : pool->AddTask(task.Get());
    if (Failed(queued)) task.Reset();
    return task;
}

}  // namespace qel
