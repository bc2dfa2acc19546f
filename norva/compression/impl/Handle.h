// Inside the compression service: the handle base and its completion rules, the exact-length reader, the
// default zlib heap, and how handles are made and posted to the service's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "norva/compression/Compression.h"
#include "platform/sync/Sync.h"

namespace norva::compression::impl {

// The part of a handle the service's queues see.
class Handle : public CompressionHandle {
public:
    // Next handle in the queue that holds this one; guarded by that server's lock, and owned by the
    // server's thread once it took its batch.
    Handle* queueNext = nullptr;
};

// Sources, buffer, heap and results shared by the deflate and inflate handles, and the completion rules.
// The machines run on one service thread at a time (a queue hand-over orders them); callers see only the
// atomics below and the completion event.
class HandleBase : public Handle {
public:
    // Takes a reference to each non-null argument.
    HandleBase(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
               CompressionCallback* callback);
    ~HandleBase() override;

    bool IsBusy() override;
    Result Wait() override;
    Result GetResult() override;
    void Cancel() override;
    uint32_t GetSize() override;
    uint8_t* GetData() override;
    bool IsCancelRequested() override;
    void MarkCancelled() override;
    void RunCallback() override;
    bool IsCallbackPending() override;
    bool HasCallback() override;

    CompressionHeap* GetHeap() const { return heap_; }

protected:
    // Success with the produced bytes: with a callback the handle waits for it (callback pending),
    // otherwise it completes now.
    void Complete(uint8_t* data, uint32_t size);
    // Failure: the code becomes the result and the handle completes without its callback.
    void Fail(Result code);
    // True once the handle completed (cancelled, failed or done).
    bool IsFinished() const { return completed_.load(std::memory_order_acquire); }

    CompressionData* source_;  // reference held
    CompressionBuffer* buffer_;  // reference held; may be null until an inflate handle makes its own

private:
    // Publishes the final result once; later calls change nothing. Returns false when already completed.
    bool Finish(Result code, uint8_t* data, uint32_t size);

    CompressionHeap* heap_;                  // reference held
    CompressionCallback* callback_;          // reference held until RunCallback; service threads only
    std::atomic<uint8_t*> resultData_{nullptr};  // atomic, relaxed: final once completed_ (release) is set
    std::atomic<uint32_t> resultSize_{0};        // same
    std::atomic<Result> resultCode_{kErrCompressionTryAgain};  // same
    std::atomic<int32_t> cancelRequested_{0};    // atomic: set by any thread, read by the service threads
    std::atomic<int32_t> callbackPending_{0};    // atomic: service threads write, anyone reads
    std::atomic<bool> completed_{false};         // atomic: release store after the result fields
    pf::Event completion_{/*manualReset=*/true, /*initiallySet=*/false};  // set once, stays set
};

// A source that serves reads of an exact length over another source, copying only when the source's
// pieces are shorter than the read. Its scratch memory comes from the handle's heap. Job thread.
class Reader : public CompressionData {
public:
    // Takes a reference to both.
    Reader(CompressionData* source, CompressionHeap* heap);
    ~Reader() override;

    // What the leftover of the last piece holds (up to maximum), else the wrapped source's answer.
    Result Read(uint32_t maximum, const uint8_t** data, uint32_t* length) override;
    uint32_t GetSize() override;

    // Exactly count bytes (0: all that the leftover holds) as one piece valid until the next call:
    // 0, 0xE000001 when the source ends first, 0xE000005 without scratch memory, or the source's code.
    // Any answer but 0 ends the read: bytes it had gathered are dropped, so it cannot be resumed.
    Result ReadExact(uint32_t count, const uint8_t** data);
    // Passes over count bytes without keeping them: 0, 0xE000001 when the source ends first, or the
    // source's code.
    Result Skip(uint32_t count);

private:
    bool ReserveScratch(uint32_t count);
    void DropScratch();

    CompressionData* source_;           // reference held
    CompressionHeap* heap_;             // reference held
    const uint8_t* leftover_ = nullptr; // unread rest of the source's last piece
    uint8_t* scratch_ = nullptr;        // from heap_
    uint32_t leftoverLength_ = 0;
    uint32_t scratchFill_ = 0;
    uint32_t scratchCapacity_ = 0;
};

// zlib's work memory and the inflate handle's own buffer from heap 1.
class DefaultCompressionHeap : public CompressionHeap {
public:
    void* Allocate(uint32_t size) override;
    void Free(void* block) override;
};

// Makes an Impl over the arguments (with a DefaultCompressionHeap of its own when heap is null) and prepares
// it: null without memory or when Prepare fails. The caller owns the one reference. Any thread.
template <class Impl>
Handle* MakePreparedHandle(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                           CompressionCallback* callback) {
    CompressionHeap* ownHeap = nullptr;
    if (heap == nullptr) {
        ownHeap = new (std::nothrow) DefaultCompressionHeap;
        if (ownHeap == nullptr) return nullptr;
        heap = ownHeap;
    }
    auto* handle = new (std::nothrow) Impl(source, buffer, heap, callback);
    if (ownHeap != nullptr) ownHeap->Release();  // the handle holds its own reference
    if (handle == nullptr) return nullptr;
    if (handle->Prepare() != kOk) {
        handle->Release();
        return nullptr;
    }
    return handle;
}

// Makes and prepares a handle without posting it (its Step may be driven by hand): null without a source
// (or, for deflating, a buffer), without memory, or when Prepare fails. With no heap the handle gets a
// DefaultCompressionHeap of its own. The caller owns the one reference. Any thread.
Handle* MakeDeflateHandle(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                          CompressionCallback* callback);
Handle* MakeInflateHandle(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                          CompressionCallback* callback);

// Makes a handle as above and posts it to the job thread: the caller owns one reference, the job thread
// another until it is done with it. Null when making or posting fails. Any thread.
CompressionHandle* CreateDeflateHandle(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                                       CompressionCallback* callback);
CompressionHandle* CreateInflateHandle(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                                       CompressionCallback* callback);

// Appends a handle to the job or callback thread's queue, adding a reference for the thread: 0, 0xE000002
// for null, 0x1000003 when the service is not running or that thread is stopping. Any thread.
Result PostJob(Handle* handle);
Result PostCallback(Handle* handle);

// The pauses a step takes: after each zlib call, and before a try-again (longer for large requests).
void YieldAfterZlibCall();
void YieldBeforeTryAgain(uint32_t length);

}  // namespace norva::compression::impl
