// Inside the file layer: the file read job (plain and encoded files, three delivery modes), the queued read
// job with its callback, the read handles, and the block decode jobs of encoded files.
#pragma once

#include <atomic>
#include <cstdint>

#include "norva/compression/Compression.h"
#include "norva/fileio/EncodedFile.h"
#include "norva/fileio/FileIO.h"
#include "norva/fileio/impl/Cache.h"
#include "norva/fileio/impl/JobQueue.h"
#include "norva/thread/CriticalSection.h"

namespace norva::fileio::impl {

// Delivery modes.
inline constexpr uint32_t kDeliverBuffer = 0;    // the caller's buffer, or memory from the caller's allocator
inline constexpr uint32_t kDeliverPinned = 2;    // cache memory pinned for the job's life
inline constexpr uint32_t kDeliverHandOver = 3;  // memory handed over to the caller (heap 1)

// A buffer that only grows: asked for more than it has, it frees the old memory and takes n + 1024 bytes
// (16-byte aligned) from the allocator when there is one, else heap 1.
class GrowableBuffer {
public:
    static constexpr uint32_t kSlack = 1024;
    static constexpr uint32_t kAlignment = 16;

    GrowableBuffer() = default;
    ~GrowableBuffer() { Free(); }
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    // Not owned; must outlive the buffer's memory.
    void SetAllocator(Allocator* allocator) { allocator_ = allocator; }
    // True when at least n bytes are there.
    bool Reserve(uint64_t n);
    void Free();
    uint8_t* Data() const { return data_; }
    uint32_t Capacity() const { return capacity_; }

private:
    Allocator* allocator_ = nullptr;
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Block decode jobs
// ---------------------------------------------------------------------------------------------------------------

// One block's decoding, finished before the next one starts. Owned by the read job.
class DecodeJob : public base::interfacebase::I {
public:
    // Waits for the work and checks it: 0 or the failure.
    virtual Result Finish() = 0;
    virtual void Cancel() = 0;
    // Where the decoded block lies when its wanted bytes must still be copied; null otherwise.
    virtual const uint8_t* GetOutput() = 0;
    // Offset inside the decoded block where the wanted bytes start, their count, and their position in the
    // caller's region.
    virtual uint64_t GetOffset() = 0;
    virtual uint64_t GetCount() = 0;
    virtual uint64_t GetDestination() = 0;
};

// A block none of whose bytes need decoding work.
class NullJob : public DecodeJob {
public:
    NullJob(const uint8_t* output, uint64_t count, uint64_t offset, uint64_t destination)
        : output_(output), count_(count), offset_(offset), destination_(destination) {}
    Result Finish() override { return kOk; }
    void Cancel() override {}
    const uint8_t* GetOutput() override { return output_; }
    uint64_t GetOffset() override { return offset_; }
    uint64_t GetCount() override { return count_; }
    uint64_t GetDestination() override { return destination_; }

private:
    const uint8_t* output_;
    uint64_t count_;
    uint64_t offset_;
    uint64_t destination_;
};

// A block decompressing on the compression service.
class CompressionInflateJob final : public NullJob {
public:
    // Takes over the handle's reference.
    CompressionInflateJob(compression::CompressionHandle* handle, uint64_t expectedSize, const uint8_t* output,
                          uint64_t count, uint64_t offset, uint64_t destination)
        : NullJob(output, count, offset, destination), handle_(handle), expectedSize_(expectedSize) {}
    ~CompressionInflateJob() override;
    // The handle's result, else 0x4000020 when it decoded to another size.
    Result Finish() override;
    void Cancel() override;

private:
    compression::CompressionHandle* handle_;  // reference held
    uint64_t expectedSize_;
};

// The decode job of one block: an empty NullJob when offset is at or past the block; a NullJob carrying output
// when no byte is wanted; otherwise a decompression of the payload into output (capacity = the block's decoded
// size). 0x4000001 for a wrong magic or a decompression the service refused, 0x4000003 without memory.
Result CreateDecodeJob(const encoded::FileHeader& header, const uint8_t* payload, uint32_t payloadLength,
                       uint8_t* output, uint64_t blockDecodedSize, uint64_t wanted, uint64_t offset,
                       uint64_t destination, bool copyNeeded, DecodeJob** job);

// ---------------------------------------------------------------------------------------------------------------
// The file read job
// ---------------------------------------------------------------------------------------------------------------

class JobReadFileBase;

// Opens the file on the first backend that has it and learns its size, version and encoding.
class CmdOpenFile final : public ReadIO {
public:
    CmdOpenFile(uint32_t deviceIndex, JobReadFileBase* job) : ReadIO(deviceIndex), job_(job) {}
    Result Execute(DeviceBackend* backend) override;
    thread::CriticalSection lock;  // guards the job's opened file between the job and cancellation

private:
    JobReadFileBase* job_;
};

// Reads one file into memory in steps. Runs on a queue worker (or inline inside a JobRead); its outputs are
// read by consumers after the done flag.
class JobReadFileBase : public Job {
public:
    ~JobReadFileBase() override;

    int32_t Step() override;
    void OnFinished() override;
    void OnCancelRequested() override;
    void Cancel() override;

    // The consumers' side. Any thread.
    std::string_view GetPath() const { return path_.View(); }
    uint64_t GetFileSize() const { return fileSize_.load(std::memory_order_acquire); }
    // Blocks until the size is known or the job is over (leaves the event set for other waiters).
    uint64_t WaitForSize();
    uint32_t GetBytesRead() const { return bytesRead_.load(std::memory_order_acquire); }
    // After the job is done: mode 2 the pinned data, mode 3 the handed-over memory (null when it was taken),
    // otherwise the request's buffer.
    void* GetData() const;
    uint32_t GetDeliveryMode() const { return deliveryMode_; }
    // Takes memory of the job's own (mode 3, heap 1); the job forgets it. Null otherwise.
    void* TakeData();

protected:
    JobReadFileBase(uint32_t deviceIndex, uint32_t deliveryMode, void* buffer, uint32_t bufferLength,
                    uint64_t startOffset, Allocator* allocator);
    bool SetPath(std::string_view path) { return path_.Assign(path); }

    // The data phase's step (plain or encoded).
    virtual int32_t ReadStep() = 0;

    // The destination chosen for this step.
    struct Region {
        uint8_t* data = nullptr;
        uint64_t offset = 0;  // file (decoded) offset of data[0]
        uint64_t length = 0;
        bool cacheMemory = false;
    };
    // Picks the destination; kStepAgain to go on with region set, else the step code to answer (the result
    // is set when it is done).
    int32_t ChooseDestination(Region* region);
    // Hands the data over as the delivery mode says; result 0; answers kStepDone.
    int32_t Deliver(const Region& region);
    // The entry whose blocks a read of region goes through: the job's cache entry for cache memory that others
    // may share, else none (the read then finds the file's entry itself, or reads the file directly).
    cache::CacheEntry* BlockEntry(const Region& region) const {
        return region.cacheMemory && !privateEntry_ ? entry_ : nullptr;
    }
    // Ends the job with a code.
    int32_t Fail(Result code) {
        SetResult(code);
        return kStepDone;
    }
    uint64_t Progress() const { return bytesRead_.load(std::memory_order_relaxed); }
    void SetProgress(uint64_t progress) { bytesRead_.store(static_cast<uint32_t>(progress), std::memory_order_release); }

    friend class CmdOpenFile;

    Text path_;
    uint64_t startOffset_;
    void* buffer_;                // the worker writes it before the done flag (release); consumers read after
    uint32_t bufferLength_;
    uint32_t deviceIndex_;
    uint32_t deliveryMode_;
    Allocator* allocator_;        // reference held, or null
    CmdOpenFile open_;
    BackendFile* file_ = nullptr;  // guarded by open_.lock; reference held
    std::atomic<uint64_t> fileSize_{0};  // atomic: published before the opened event
    uint64_t storedSize_ = 0;
    uint64_t versionStamp_ = 1;
    bool ownsFile_ = true;
    bool encoded_ = false;
    bool pinned_ = false;          // the delivered data is pinned for the job's life
    bool fillPinned_ = false;      // the data is pinned while the job fills it, so eviction cannot undo the work
    bool entryLocked_ = false;
    bool privateEntry_ = false;    // the entry is the job's own (no file-system id): no blocks are kept in it
    bool retriedWhole_ = false;    // a short read was retried as one read of the whole file
    cache::CacheEntry* entry_ = nullptr;  // one user held
    void* resultData_ = nullptr;   // written before the done flag
    bool ownsResult_ = false;      // resultData_ is heap-1 memory of the job's own
    std::atomic<uint32_t> bytesRead_{0};  // atomic: progress, release stores
    pf::Event opened_{/*manualReset=*/false, /*initiallySet=*/false};
    uint64_t sizeToRead_ = 0;
};

// The read job with the encoded-file state.
class JobReadFile final : public JobReadFileBase {
public:
    // One reference for the caller, or null without memory.
    static JobReadFile* Create(uint32_t deviceIndex, std::string_view path, uint32_t deliveryMode, void* buffer,
                               uint32_t bufferLength, uint64_t startOffset, Allocator* allocator);
    ~JobReadFile() override;
    void OnFinished() override;

protected:
    int32_t ReadStep() override;

private:
    using JobReadFileBase::JobReadFileBase;
    int32_t PlainReadStep();
    int32_t EncodedReadStep();
    // 1 when a new block header was read, 0 when the current block holds target, -1 on an error (result set).
    int ReadBlockHeaders(uint64_t target);
    // Reads length bytes at offset of the stored file through the cache: 0 with *read, or the code.
    Result ReadStored(uint8_t* destination, uint64_t length, uint64_t offset, uint32_t* read);
    // Finishes the pending decode job; with region, copies its wanted bytes there. 0 or its failure.
    Result FinishPending(const Region* region);
    void ForgetBlocks();
    void FreeBuffers();

    encoded::FileHeader header_;
    bool headerValid_ = false;
    encoded::BlockHeader block_;
    bool blockValid_ = false;
    uint64_t blockFileOffset_ = 0;
    uint64_t blockDecodedOffset_ = 0;
    uint64_t completed_ = 0;        // decoded bytes already in place in the region
    DecodeJob* pending_ = nullptr;  // reference held
    uint32_t current_ = 0;
    GrowableBuffer input_[2];
    GrowableBuffer output_[2];
};

// ---------------------------------------------------------------------------------------------------------------
// The queued read, its callback and the handles
// ---------------------------------------------------------------------------------------------------------------

// Runs the file job inline, then hands the result to the callback queue and waits for the callback.
class JobRead final : public Job {
public:
    // Takes a reference to each non-null argument.
    JobRead(JobReadFileBase* fileJob, ReadCallback* callback, const Location& location, uint32_t flags,
            uint32_t deviceIndex);
    ~JobRead() override;
    int32_t Step() override;
    void OnFinished() override;
    void OnCancelRequested() override;
    void Cancel() override;

    // The callback job's side: the callback ran (or was cancelled). Any thread.
    void SetCallbackDone(bool cancelled);
    ReadCallback* GetCallback() const { return callback_; }
    const Location& GetLocation() const { return location_; }

private:
    Location location_;
    ReadCallback* callback_;               // reference held until OnFinished
    uint32_t flags_;
    uint32_t deviceIndex_;
    thread::CriticalSection lock_;         // guards fileJob_ between the steps and cancellation
    JobReadFileBase* fileJob_;             // guarded by lock_; reference held
    uint32_t state_ = 0;                   // worker only
    std::atomic<int32_t> callbackDone_{0}; // atomic: 1 done, 2 cancelled; set by the callback queue's worker
};

// Runs a read callback on the callback queue.
class JobCallback final : public Job {
public:
    // Takes a reference to both.
    JobCallback(JobRead* read, JobReadFileBase* fileJob);
    ~JobCallback() override;
    int32_t Step() override;
    void Cancel() override;

private:
    JobRead* read_;
    JobReadFileBase* fileJob_;
};

// The caller's handle of an asynchronous read.
class ReadHandle final : public File {
public:
    // Takes a reference to both jobs.
    ReadHandle(JobRead* read, JobReadFileBase* fileJob, const Location& location);
    ~ReadHandle() override;
    void Release() override { base::interfacebase::I::Release(); }
    bool IsBusy() override;
    void Wait() override;
    Result GetResult() override;
    void Cancel() override;
    std::string_view GetPath() override;
    Location GetLocation() override;
    uint64_t WaitForSize() override;
    uint64_t GetSize() override;
    uint32_t GetBytesRead() override;
    void* GetData() override;

private:
    JobRead* read_;
    JobReadFileBase* fileJob_;
    Location location_;
};

// The file a callback is given; lives for the call.
class CallbackFile final : public File {
public:
    // Takes a reference to both jobs.
    CallbackFile(JobReadFileBase* fileJob, JobRead* read);
    ~CallbackFile() override;
    void Release() override {}
    bool IsBusy() override { return false; }
    void Wait() override {}
    Result GetResult() override;
    void Cancel() override;
    std::string_view GetPath() override;
    Location GetLocation() override;
    uint64_t WaitForSize() override;
    uint64_t GetSize() override;
    uint32_t GetBytesRead() override;
    void* GetData() override;

private:
    JobReadFileBase* fileJob_;
    JobRead* read_;
};

}  // namespace norva::fileio::impl
