// File reads: the open command, the file read job's plain step and delivery, the queued read with its
// callback, the read handles, and the entry points ReadFileAsync and LoadFile.
//
// Map: growable buffer · open command · file job · plain step · queued read and callback · handles · entry points.
#include <algorithm>
#include <cstring>
#include <new>

#include "norva/fileio/impl/ReadJobs.h"
#include "norva/heap/Heap.h"

namespace norva::fileio::impl {
namespace {

constexpr uint32_t kAllocatorAlignment = 1;  // memory from the caller's allocator holds plain bytes
constexpr uint32_t kCopyAlignment = 16;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Growable buffer
// ---------------------------------------------------------------------------------------------------------------

bool GrowableBuffer::Reserve(uint64_t n) {
    if (n <= capacity_ && data_ != nullptr) return true;
    if (n > UINT32_MAX - kSlack) return false;
    Free();
    const auto size = static_cast<uint32_t>(n + kSlack);
    void* block = allocator_ != nullptr ? allocator_->Allocate(size, kAlignment)
                                        : heap::HeapAllocate(heap::kHeapDefault, size, kAlignment);
    if (block == nullptr) return false;
    data_ = static_cast<uint8_t*>(block);
    capacity_ = size;
    return true;
}

void GrowableBuffer::Free() {
    if (data_ == nullptr) return;
    if (allocator_ != nullptr) {
        allocator_->Free(data_);
    } else {
        heap::HeapFree(heap::kHeapDefault, data_);
    }
    data_ = nullptr;
    capacity_ = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Open command
// ---------------------------------------------------------------------------------------------------------------

Result CmdOpenFile::Execute(DeviceBackend* backend) {
    BackendFile* file = nullptr;
    const PathRef path = PathRef::FromText(&job_->path_);
    Result code = backend->Open(&file, path, kOpenRead, 0);
    if (code == kErrFileIoNoSuchFile) return kErrFileIoNoBackend;
    if (code != kOk) return code;
    if (file == nullptr) return kErrFileIoFailed;

    auto fail = [file](Result failure) {
        file->Close();
        file->Release();
        return failure;
    };
    bool encoded = false;
    code = file->QueryAttribute(kEncodedAttribute, &encoded);
    if (code == kErrFileIoNotSupported) {
        encoded = false;
    } else if (code != kOk) {
        return fail(code);
    }
    StatRecord record;
    code = file->GetStat(&record);
    if (code == kErrFileIoNotSupported) {
        record = StatRecord{};
        code = backend->GetStat(&record, path);
        if (code == kErrFileIoNotSupported) {
            record = StatRecord{};
            code = kOk;
        }
    }
    if (code != kOk) return fail(code);
    uint64_t storedSize = 0;
    code = file->GetSize(&storedSize);
    if (code != kOk) return fail(code);
    uint64_t fileSize = storedSize;
    if (encoded) {
        code = file->GetDecodedSize(&fileSize);
        if (code != kOk) return fail(code);
        // Memory is reserved for the decoded size before any block is read: it must be one the stored
        // bytes can hold.
        if (storedSize < encoded::kFileHeaderSize ||
            fileSize / compression::stream::kMaxInflateRatio > storedSize - encoded::kFileHeaderSize) {
            return fail(kErrFileIoMalformed);
        }
    }

    thread::LockGuard guard(lock);
    job_->encoded_ = encoded;
    job_->versionStamp_ = record.versionStamp;
    job_->storedSize_ = storedSize;
    job_->fileSize_.store(fileSize, std::memory_order_release);
    job_->file_ = file;
    return kOk;
}

// ---------------------------------------------------------------------------------------------------------------
// File job
// ---------------------------------------------------------------------------------------------------------------

JobReadFileBase::JobReadFileBase(uint32_t deviceIndex, uint32_t deliveryMode, void* buffer, uint32_t bufferLength,
                                 uint64_t startOffset, Allocator* allocator)
    : startOffset_(startOffset),
      buffer_(buffer),
      bufferLength_(bufferLength),
      deviceIndex_(deviceIndex),
      deliveryMode_(deliveryMode),
      allocator_(allocator),
      open_(deviceIndex, this) {
    if (allocator_ != nullptr) allocator_->AddRef();
}

JobReadFileBase::~JobReadFileBase() {
    if (entry_ != nullptr) {
        if (entryLocked_) entry_->Unlock();
        if (pinned_) entry_->Unpin();
        if (fillPinned_) entry_->Unpin();
        entry_->ReleaseUser();
    }
    if (ownsResult_ && resultData_ != nullptr) heap::HeapFree(heap::kHeapDefault, resultData_);
    if (file_ != nullptr) {
        if (ownsFile_) file_->Close();
        file_->Release();
    }
    if (allocator_ != nullptr) allocator_->Release();
}

int32_t JobReadFileBase::Step() {
    if (IsCancelRequested()) return Fail(kErrFileIoCancelled);
    if (!open_.IsFinished()) {
        const Result code = open_.AdvanceRead();
        if (!open_.IsFinished()) return kStepAgain;
        if (code != kOk) return Fail(code);
        BackendFile* file;
        {
            thread::LockGuard guard(open_.lock);
            file = file_;
        }
        if (file == nullptr) return Fail(kErrFileIoInvalidArgument);
        sizeToRead_ = GetFileSize();
        opened_.Set();
    }
    const int32_t code = ReadStep();
    if (entry_ != nullptr && entryLocked_) {
        entry_->Unlock();
        entryLocked_ = false;
    }
    return code;
}

void JobReadFileBase::OnFinished() {
    if (fillPinned_) {
        entry_->Unpin();
        fillPinned_ = false;
    }
    opened_.Set();
    thread::LockGuard guard(open_.lock);
    if (file_ != nullptr && ownsFile_) {
        file_->Close();
        file_->Release();
        file_ = nullptr;
    }
}

void JobReadFileBase::OnCancelRequested() {
    thread::LockGuard guard(open_.lock);
    if (file_ != nullptr) file_->Cancel();
}

void JobReadFileBase::Cancel() {
    Job::Cancel();
    // Nothing else sets it once the job is cancelled, and WaitForSize must return.
    opened_.Set();
}

uint64_t JobReadFileBase::WaitForSize() {
    opened_.Wait(pf::kInfinite);
    opened_.Set();
    return GetFileSize();
}

void* JobReadFileBase::GetData() const {
    if (deliveryMode_ == kDeliverPinned || deliveryMode_ == kDeliverHandOver) return resultData_;
    return buffer_;
}

void* JobReadFileBase::TakeData() {
    if (!ownsResult_) return nullptr;
    void* data = resultData_;
    resultData_ = nullptr;
    ownsResult_ = false;
    return data;
}

int32_t JobReadFileBase::ChooseDestination(Region* region) {
    const uint64_t fileSize = GetFileSize();
    if (buffer_ != nullptr) {
        // A start past the end asks for bytes the file does not have.
        if (startOffset_ > fileSize) return Fail(kErrFileIoBeyondEnd);
        region->data = static_cast<uint8_t*>(buffer_);
        region->offset = startOffset_;
        region->length = std::min<uint64_t>(bufferLength_, fileSize - startOffset_);
        if (region->length == 0) return Fail(kOk);
        return kStepAgain;
    }
    if (deliveryMode_ == kDeliverBuffer) {
        if (allocator_ == nullptr) return Fail(kErrFileIoInvalidArgument);
        if (fileSize > UINT32_MAX) return Fail(kErrFileIoTooLarge);
        if (fileSize == 0) return Fail(kOk);
        void* memory = allocator_->Allocate(static_cast<uint32_t>(fileSize), kAllocatorAlignment);
        if (memory == nullptr) return Fail(kErrFileIoOutOfMemory);
        buffer_ = memory;
        bufferLength_ = static_cast<uint32_t>(fileSize);
        startOffset_ = 0;
        region->data = static_cast<uint8_t*>(memory);
        region->offset = 0;
        region->length = fileSize;
        return kStepAgain;
    }
    // Cache memory.
    if (fileSize == 0) return Fail(kOk);
    if (fileSize > UINT32_MAX) return Fail(kErrFileIoTooLarge);
    const auto size = static_cast<uint32_t>(fileSize);
    if (entry_ == nullptr) {
        BackendFile* file;
        {
            thread::LockGuard guard(open_.lock);
            file = file_;
        }
        if (file == nullptr) return Fail(kErrFileIoFailed);
        // A file without a file-system id has no identity the cache could share: its memory is its own.
        const uint32_t fsId = file->GetFileSystemId();
        privateEntry_ = fsId == 0;
        entry_ = !privateEntry_ ? cache::AcquireEntry(file->GetPath(), fsId, versionStamp_)
                                : cache::CreatePrivateEntry(versionStamp_);
        if (entry_ == nullptr) return Fail(kErrFileIoOutOfMemory);
    }
    if (entry_->TryLock() != kOk) return kStepBusy;
    entryLocked_ = true;
    uint8_t* data = entry_->GetData(size);
    if (data == nullptr) {
        const Result code = entry_->ReserveData(size, IsUrgent());
        if (code == kErrFileIoCacheFull) return kStepBusy;
        if (code != kOk) return Fail(code);
        data = entry_->GetData(size);
        if (data == nullptr) return Fail(kErrFileIoFailed);
    }
    if (!fillPinned_) {
        entry_->Pin();
        fillPinned_ = true;
    }
    region->data = data;
    region->offset = 0;
    region->length = fileSize;
    region->cacheMemory = true;
    return kStepAgain;
}

int32_t JobReadFileBase::Deliver(const Region& region) {
    if (region.cacheMemory && entry_ != nullptr) {
        BackendFile* file;
        {
            thread::LockGuard guard(open_.lock);
            file = file_;
        }
        const bool cacheable = file != nullptr && file->GetFileSystemId() != 0;
        if (deliveryMode_ == kDeliverPinned && cacheable) {
            // The pin taken for the fill stays, now for the job's life.
            pinned_ = fillPinned_;
            fillPinned_ = false;
            if (!pinned_) {
                entry_->Pin();
                pinned_ = true;
            }
            resultData_ = region.data;
        } else {
            if (fillPinned_) {
                entry_->Unpin();
                fillPinned_ = false;
            }
            uint8_t* data = nullptr;
            uint32_t size = 0;
            if (entry_->DetachData(&data, &size) == kOk && data != nullptr) {
                resultData_ = data;
            } else {
                void* copy = heap::HeapAllocate(heap::kHeapDefault, static_cast<uint32_t>(region.length), kCopyAlignment);
                if (copy == nullptr) return Fail(kErrFileIoOutOfMemory);
                std::memcpy(copy, region.data, region.length);
                resultData_ = copy;
            }
            ownsResult_ = true;
            if (!cacheable) {
                entry_->Unlock();
                entryLocked_ = false;
                cache::ReleaseEntry(entry_);
                entry_ = nullptr;
            }
        }
    }
    return Fail(kOk);
}

// ---------------------------------------------------------------------------------------------------------------
// Plain step
// ---------------------------------------------------------------------------------------------------------------

JobReadFile* JobReadFile::Create(uint32_t deviceIndex, std::string_view path, uint32_t deliveryMode, void* buffer,
                                 uint32_t bufferLength, uint64_t startOffset, Allocator* allocator) {
    auto* job = new (std::nothrow) JobReadFile(deviceIndex, deliveryMode, buffer, bufferLength, startOffset, allocator);
    if (job == nullptr) return nullptr;
    if (!job->SetPath(path)) {
        job->Release();
        return nullptr;
    }
    for (auto* growable : {&job->input_[0], &job->input_[1], &job->output_[0], &job->output_[1]}) {
        growable->SetAllocator(allocator);
    }
    return job;
}

JobReadFile::~JobReadFile() {
    if (pending_ != nullptr) pending_->Release();
    FreeBuffers();
}

void JobReadFile::OnFinished() {
    if (pending_ != nullptr) {
        pending_->Release();
        pending_ = nullptr;
    }
    FreeBuffers();
    JobReadFileBase::OnFinished();
}

void JobReadFile::FreeBuffers() {
    for (auto& buffer : input_) buffer.Free();
    for (auto& buffer : output_) buffer.Free();
}

int32_t JobReadFile::ReadStep() { return encoded_ ? EncodedReadStep() : PlainReadStep(); }

int32_t JobReadFile::PlainReadStep() {
    Region region;
    const int32_t chosen = ChooseDestination(&region);
    if (chosen != kStepAgain) return chosen;
    // Bytes already in the cache memory count as read (and fewer when the memory was dropped meanwhile).
    if (region.cacheMemory) SetProgress(entry_->GetValid());

    const uint64_t progress = Progress();
    if (progress < region.length) {
        const auto ask = static_cast<uint32_t>(std::min<uint64_t>(region.length - progress, cache::GetSettings().readStep));
        BackendFile* file;
        {
            thread::LockGuard guard(open_.lock);
            file = file_;
        }
        uint32_t got = 0;
        const Result code = cache::CachedRead(file, region.data + progress, ask, region.offset + progress, &got,
                                              BlockEntry(region), versionStamp_);
        if (code != kOk) return Fail(code);
        SetProgress(progress + got);
        if (region.cacheMemory) entry_->SetValid(static_cast<uint32_t>(progress + got));
        if (got < ask) {
            if (IsCancelRequested()) return Fail(kErrFileIoCancelled);
            // Some backends only serve a whole file in one request: try that once before giving up.
            if (!retriedWhole_ && region.offset == 0 && region.length == GetFileSize()) {
                retriedWhole_ = true;
                uint32_t whole = 0;
                if (file->ReadAt(region.data, static_cast<uint32_t>(region.length), 0, &whole) == kOk &&
                    whole == region.length) {
                    SetProgress(whole);
                    if (region.cacheMemory) entry_->SetValid(whole);
                    return Deliver(region);
                }
            }
            // The size was known at open: a file that ends early changed under the read.
            return Fail(kErrFileIoBeyondEnd);
        }
        if (progress + got < region.length) return kStepAgain;
    }
    return Deliver(region);
}

// ---------------------------------------------------------------------------------------------------------------
// Queued read and callback
// ---------------------------------------------------------------------------------------------------------------

JobRead::JobRead(JobReadFileBase* fileJob, ReadCallback* callback, const Location& location, uint32_t flags,
                 uint32_t deviceIndex)
    : location_(location), callback_(callback), flags_(flags), deviceIndex_(deviceIndex), fileJob_(fileJob) {
    if (callback_ != nullptr) callback_->AddRef();
    if (fileJob_ != nullptr) fileJob_->AddRef();
}

JobRead::~JobRead() {
    if (callback_ != nullptr) callback_->Release();
    if (fileJob_ != nullptr) fileJob_->Release();
}

int32_t JobRead::Step() {
    switch (state_) {
        case 0: {
            JobReadFileBase* fileJob;
            {
                thread::LockGuard guard(lock_);
                fileJob = fileJob_;
            }
            if (fileJob == nullptr) {
                SetResult(kErrFileIoFailed);
                return kStepDone;
            }
            if (!fileJob->IsDone()) {
                const int32_t code = RunJobStep(fileJob);
                if (code != kStepDone) return code;
            }
            if (fileJob->GetResult() != kOk) {
                SetResult(fileJob->GetResult());
                return kStepDone;
            }
            if (callback_ == nullptr) {
                SetResult(kOk);
                return kStepDone;
            }
            state_ = 1;
            [[fallthrough]];
        }
        case 1: {
            JobReadFileBase* fileJob;
            {
                thread::LockGuard guard(lock_);
                fileJob = fileJob_;
            }
            auto* callbackJob = new (std::nothrow) JobCallback(this, fileJob);
            if (callbackJob == nullptr) {
                SetResult(kErrFileIoOutOfMemory);
                return kStepDone;
            }
            // Cleared before the post: the callback may run and finish before this thread goes on.
            callbackDone_.store(0, std::memory_order_release);
            const Result posted = QueueAdd(kCallbackQueue, callbackJob, kPriorityNormal);
            callbackJob->Release();
            if (posted != kOk) {
                SetResult(posted == kErrFileIoCancelled ? posted : kErrFileIoFailed);
                return kStepDone;
            }
            state_ = 2;
            [[fallthrough]];
        }
        case 2: {
            const int32_t done = callbackDone_.load(std::memory_order_acquire);
            if (done == 0) return kStepWaiting;
            SetResult(done == 1 ? kOk : kErrFileIoCancelled);
            return kStepDone;
        }
        default:
            SetResult(kErrFileIoFailed);
            return kStepDone;
    }
}

void JobRead::OnFinished() {
    if (callback_ != nullptr) {
        callback_->Release();
        callback_ = nullptr;
    }
}

void JobRead::OnCancelRequested() {
    thread::LockGuard guard(lock_);
    if (fileJob_ != nullptr) fileJob_->RequestCancel();
}

void JobRead::Cancel() {
    {
        thread::LockGuard guard(lock_);
        if (fileJob_ != nullptr && !fileJob_->IsDone()) fileJob_->Cancel();
    }
    Job::Cancel();
}

void JobRead::SetCallbackDone(bool cancelled) {
    callbackDone_.store(cancelled ? 2 : 1, std::memory_order_release);
    WakeQueue();
}

JobCallback::JobCallback(JobRead* read, JobReadFileBase* fileJob) : read_(read), fileJob_(fileJob) {
    read_->AddRef();
    fileJob_->AddRef();
}

JobCallback::~JobCallback() {
    read_->Release();
    fileJob_->Release();
}

int32_t JobCallback::Step() {
    ReadCallback* const callback = read_->GetCallback();
    if (callback != nullptr) {
        auto* file = new (std::nothrow) CallbackFile(fileJob_, read_);
        if (file != nullptr) {
            callback->OnRead(file);
            file->base::interfacebase::I::Release();
        }
    }
    read_->SetCallbackDone(false);
    SetResult(kOk);
    return kStepDone;
}

void JobCallback::Cancel() {
    Job::Cancel();
    read_->SetCallbackDone(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------------------------

ReadHandle::ReadHandle(JobRead* read, JobReadFileBase* fileJob, const Location& location)
    : read_(read), fileJob_(fileJob), location_(location) {
    read_->AddRef();
    fileJob_->AddRef();
}

ReadHandle::~ReadHandle() {
    read_->base::interfacebase::I::Release();
    fileJob_->base::interfacebase::I::Release();
}

bool ReadHandle::IsBusy() { return !read_->IsDone() && !read_->TestEvent(); }
void ReadHandle::Wait() { read_->WaitDone(); }
Result ReadHandle::GetResult() { return read_->GetResult(); }
void ReadHandle::Cancel() { read_->RequestCancel(); }
std::string_view ReadHandle::GetPath() { return fileJob_->GetPath(); }
Location ReadHandle::GetLocation() { return location_; }
uint64_t ReadHandle::WaitForSize() { return fileJob_->WaitForSize(); }
uint64_t ReadHandle::GetSize() { return fileJob_->GetFileSize(); }
uint32_t ReadHandle::GetBytesRead() { return fileJob_->GetBytesRead(); }
void* ReadHandle::GetData() { return fileJob_->GetData(); }

CallbackFile::CallbackFile(JobReadFileBase* fileJob, JobRead* read) : fileJob_(fileJob), read_(read) {
    fileJob_->AddRef();
    read_->AddRef();
}

CallbackFile::~CallbackFile() {
    fileJob_->base::interfacebase::I::Release();
    read_->base::interfacebase::I::Release();
}

Result CallbackFile::GetResult() { return fileJob_->GetResult(); }
void CallbackFile::Cancel() { read_->RequestCancel(); }
std::string_view CallbackFile::GetPath() { return fileJob_->GetPath(); }
Location CallbackFile::GetLocation() { return read_->GetLocation(); }
uint64_t CallbackFile::WaitForSize() { return fileJob_->WaitForSize(); }
uint64_t CallbackFile::GetSize() { return fileJob_->GetFileSize(); }
uint32_t CallbackFile::GetBytesRead() { return fileJob_->GetBytesRead(); }
void* CallbackFile::GetData() { return fileJob_->GetData(); }

}  // namespace norva::fileio::impl

// ---------------------------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------------------------

namespace norva::fileio {

File* ReadFileAsync(const ReadRequest& request, Allocator* allocator, ReadCallback* callback, uint32_t flags) {
    using namespace impl;
    if (!IsLayerRunning()) return nullptr;
    const uint32_t priority = (flags & kReadPriorityMask) == kReadHighPriority ? kPriorityHigh : kPriorityNormal;
    const uint32_t mode = (request.buffer != nullptr || allocator != nullptr) ? kDeliverBuffer : kDeliverPinned;
    const uint32_t deviceIndex = ResolveDevice(request.location);
    JobReadFile* fileJob = JobReadFile::Create(deviceIndex, request.path, mode, request.buffer, request.bufferLength,
                                               request.startOffset, request.buffer != nullptr ? nullptr : allocator);
    if (fileJob == nullptr) return nullptr;
    fileJob->SetUrgent();
    auto* read = new (std::nothrow) JobRead(fileJob, callback, request.location, flags, deviceIndex);
    if (read == nullptr) {
        fileJob->Cancel();
        fileJob->Release();
        return nullptr;
    }
    auto* handle = new (std::nothrow) ReadHandle(read, fileJob, request.location);
    if (handle == nullptr) {
        read->Cancel();
        read->Release();
        fileJob->Release();
        return nullptr;
    }
    SignalQueue(deviceIndex);
    EnqueueJob(deviceIndex, read, priority);  // a failed post cancels the job; the handle shows it
    read->Release();
    fileJob->Release();
    return handle;
}

void* LoadFile(std::string_view path, const Location& location, uint64_t* size, Result* result) {
    using namespace impl;
    *size = 0;
    if (result != nullptr) *result = kErrFileIoInvalidArgument;
    if (!IsLayerRunning()) return nullptr;
    const uint32_t deviceIndex = ResolveDevice(location);
    JobReadFile* job = JobReadFile::Create(deviceIndex, path, kDeliverHandOver, nullptr, 0, 0, nullptr);
    if (job == nullptr) {
        if (result != nullptr) *result = kErrFileIoOutOfMemory;
        return nullptr;
    }
    SignalQueue(deviceIndex);
    EnqueueJob(deviceIndex, job, kPrioritySync);
    job->WaitDone();
    const Result code = job->GetResult();
    void* data = nullptr;
    if (code == kOk) {
        data = job->TakeData();
        if (data != nullptr) *size = job->GetBytesRead();
    }
    if (result != nullptr) *result = code;
    job->Release();
    return data;
}

}  // namespace norva::fileio
