// Data-file requests: one game data file read whole, in the background, by the data-file service's loader thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norva/heap/Heap.h"

namespace sys {

class DataFileService;

// Largest file a request loads (bytes); a bigger file fails the request instead of exhausting a heap.
inline constexpr uint64_t kMaxDataFileSize = 512ull * 1024 * 1024;
// Priority byte of a new request; urgent menu files use kFilePriorityUrgent.
inline constexpr uint8_t kFilePriorityDefault = 0x80;
inline constexpr uint8_t kFilePriorityUrgent = 0xC0;

// How a request ended, for HasFailed and GetError.
enum class FileError : uint8_t {
    kNone = 0,
    kNotFound,     // no such file under the data folder
    kReadFailed,   // the file could not be opened or read whole
    kTooLarge,     // larger than kMaxDataFileSize
    kOutOfMemory,  // the data heap had no block for it
    kNoService,    // no data-file service exists to read it
    kCancelled,    // cancelled, or the service was stopping or went away
};

// An asynchronous data-file request. The path is relative to the data folder (the asset root, "Data/" beside
// the program), e.g. "cpk_dat/common/render/PluginFiles.bin"; a path with a drive ("Z:/...") or an absolute path
// is used as it stands. The loaded bytes are allocated from the request's data heap and live until Release.
//
// Life: Create (idle) -> StartLoad (queued, then read on the loader thread) -> done (loaded or failed) ->
// Release. Requests are created, started, polled and released by one owning thread at a time; the loader
// thread only reads the file and calls OnLoaded.
class File {
public:
    // Makes an idle request for path whose data will come from heap dataHeap; the request object itself is on
    // heap 1. Null when the path is null or empty or memory is short. Any thread; the caller ends it with
    // Release.
    static File* Create(const char* path, norva::heap::HeapId dataHeap);

    // Derived readers construct themselves with operator new(size, heap) and end with Release as well.
    File(const char* path, norva::heap::HeapId dataHeap);
    // Frees the loaded data. Never call delete on a started request: use Release.
    virtual ~File();
    // Called on the loader thread once the whole file is in memory (never for a failed or cancelled read);
    // data stays valid until Release. Does nothing by default.
    virtual void OnLoaded(const void* data, uint64_t size);

    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Null when the heap has no block (the new-expression then yields null and constructs nothing).
    static void* operator new(std::size_t size, norva::heap::HeapId heap) noexcept;
    static void operator delete(void* block, norva::heap::HeapId heap) noexcept;  // a throwing constructor
    static void operator delete(void* block) noexcept;                           // frees into its owning heap

    // Queues the request for the loader thread. Done at once (failed, kCancelled) while the service is stopping,
    // and (kNoService) when there is no service. A request already started is left as it is. Owning thread.
    void StartLoad();
    // True from StartLoad until the request is done (loaded or failed). Owning thread.
    bool IsBusy() const;
    // True once the request is done and its read failed or was cancelled. Owning thread.
    bool HasFailed() const;
    // Why the request failed; kNone while busy and after a successful read. Owning thread.
    FileError GetError() const;
    // Blocks until the request is done; returns at once when it is done or was never started. Owning thread.
    void Wait();
    // Cancels a request that is not done: a queued one ends at once (kCancelled); one being read ends as
    // soon as its read returns, without OnLoaded. Nothing for a done or idle request. Owning thread.
    void Cancel();
    // Size in bytes of the loaded data: 0 before a successful read and while the service is stopping.
    uint64_t GetSize() const;
    // The loaded bytes (heap dataHeap, owned by the request, valid until Release): null before a successful
    // read, for an empty file and while the service is stopping.
    const void* GetData() const;
    // The path as given to Create. Valid until Release.
    const char* GetPath() const { return path_; }
    // Kind byte (menu files use 2) and priority byte (kFilePriorityDefault unless set). Set before StartLoad.
    void SetKind(uint8_t kind) { kind_ = kind; }
    void SetPriority(uint8_t priority) { priority_ = priority; }
    uint8_t GetKind() const { return kind_; }
    uint8_t GetPriority() const { return priority_; }
    norva::heap::HeapId GetDataHeap() const { return dataHeap_; }

    // Ends the request: a queued one is cancelled and freed now; one being read is handed to the service,
    // which frees it once its read returns (DataFileService::Update or the service's destruction); a done or
    // idle one is freed now with its data. The pointer is dead afterwards. Owning thread.
    void Release();

private:
    friend class DataFileService;

    enum class State : uint8_t { kIdle, kQueued, kReading, kDone };

    char* path_ = nullptr;  // heap 1, owned; immutable after construction
    norva::heap::HeapId dataHeap_;
    uint8_t kind_ = 0;
    uint8_t priority_ = kFilePriorityDefault;
    // The fields below are guarded by the service's request lock once the request is started (StartLoad);
    // before that only the owning thread touches them.
    State state_ = State::kIdle;
    FileError error_ = FileError::kNone;
    bool cancelRequested_ = false;
    bool releaseRequested_ = false;
    void* data_ = nullptr;  // heap dataHeap_
    uint64_t size_ = 0;
    File* next_ = nullptr;  // queue link (loader queue or deferred-release list)
};

// True when path names an existing regular file under the data folder (same path rules as File). Any thread.
bool FileExists(const char* path);

}  // namespace sys
