// The asynchronous file loader: reads a whole file into one zero-terminated buffer through the stream layer,
// with a stream callback running on the file-system command thread while the requester polls the state.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qel/entity/EntityInfo.h"
#include "qel/fs/StreamCallback.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/value/Path.h"

namespace qel {

class AsyncFileLoader;

// The loader's callback could not be made.
inline constexpr Result kResultLoaderCallbackFailed = MakeResult(kSeverityError, kFacilityEntity, 0x3C);  // 0x84E8903C
// The open reported no stream.
inline constexpr Result kResultLoaderNoStream = MakeResult(kSeverityError, kFacilityEntity, 0x3E);  // 0x84E8903E
// The buffer for the file could not be allocated.
inline constexpr Result kResultLoaderBufferFailed = MakeResult(kSeverityError, kFacilityEntity, 0x3F);  // 0x84E8903F
// The read failed (or ended before the whole file had arrived).
inline constexpr Result kResultLoaderReadFailed = MakeResult(kSeverityError, kFacilityEntity, 0x40);  // 0x84E89040

namespace impl {

// Reads the loader's file into the loader's buffer in one transfer; notifications on the command thread. It
// holds its loader until the transfer ends, so a loader given up while loading lives until then.
class AsyncFileLoaderCallback : public fs::StreamCallback {
public:
    explicit AsyncFileLoaderCallback(AsyncFileLoader* loader);
    ~AsyncFileLoaderCallback() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

protected:
    // A failed open fails the loader with its code; otherwise the buffer is sized to the stream and the whole
    // file is asked for (an empty file is loaded at once).
    void OnOpen(fs::StreamTransfer* transfer) override;
    // A failed read fails the loader; the complete read finishes it; a read ending short fails it.
    void OnRead(fs::StreamTransfer* transfer) override;
    // A transfer that ends with the loader still loading (cancelled, cut short) fails it.
    void OnClose(fs::StreamTransfer* transfer) override;

private:
    friend class qel::AsyncFileLoader;

    SharedPtr<AsyncFileLoader> loader;  // set by the loader's Start, kept until the callback dies
};

}  // namespace impl

// Created (0) -> loading (1) by Start -> loaded (2) or failed (3). The state is written on the command thread
// last, after everything it publishes: a thread that reads 2 sees the whole buffer and its terminating zero.
// Size, buffer and result are to be read only once the state has left 1.
class AsyncFileLoader : public SharedObject {
public:
    static constexpr int32_t kStateCreated = 0;
    static constexpr int32_t kStateLoading = 1;
    static constexpr int32_t kStateLoaded = 2;
    static constexpr int32_t kStateFailed = 3;

    // Copies the path and makes the callback; without one the loader is failed with kResultLoaderCallbackFailed.
    explicit AsyncFileLoader(const Path& path);
    // Frees the buffer, releases the callback.
    ~AsyncFileLoader() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Loading, and the stream layer asked to open the file for reading with the callback (priority 128). A
    // loader that failed already stays failed; a start that cannot be submitted fails it with its code. The
    // requesting thread, once.
    void Start();
    // Stores code; a negative code fails the loader (and lets go of the callback). The command thread.
    void SetResult(Result code);
    // A buffer of size + 1 bytes, 16-byte aligned: the current one when it has that size already, else a new
    // one (the old one freed). Null when memory runs out. The command thread.
    uint8_t* AllocateBuffer(uint64_t size);
    // Lets go of the callback, zero-terminates the data, full fence, then loaded. The command thread.
    void Finish();

    int32_t GetState() const { return state.load(std::memory_order_acquire); }
    const Path& GetPath() const { return path; }
    // Valid once loaded: the file's bytes followed by one zero byte. Owned by the loader.
    const uint8_t* GetBuffer() const { return buffer; }
    uint64_t GetSize() const { return size; }
    // The file size once loaded (state 2), else 0. Any thread.
    uint64_t GetLoadedSize() const { return GetState() == kStateLoaded ? size : 0; }
    Result GetResult() const { return result.load(std::memory_order_acquire); }

private:
    friend class impl::AsyncFileLoaderCallback;

    void ReleaseCallback();

    Path path;
    // Written on the command thread before the state leaves 1 (release), read after it did (acquire).
    uint8_t* buffer = nullptr;
    uint64_t bufferSize = 0;  // the data size the buffer was made for (it holds one byte more)
    uint64_t size = 0;
    std::atomic<Result> result{kResultOk};  // atomic: the last code; published with the state
    std::atomic<int32_t> state{kStateCreated};  // atomic: release store last, acquire loads by pollers
    // Exchanged atomically (SharedPtr): by the requester at Start, by the command thread when loading ends.
    SharedPtr<impl::AsyncFileLoaderCallback> callback;
};

// Makes a loader for path into out and starts it; when asynchronous is false, waits (sleeping 1 ms between
// looks) while it loads. out is empty when the loader cannot be allocated. The requesting thread.
void LoadFileAsync(SharedPtr<AsyncFileLoader>& out, const Path& path, bool asynchronous);

}  // namespace qel
