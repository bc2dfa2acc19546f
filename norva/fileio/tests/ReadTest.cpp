// File reads: the three delivery modes through read handles, whole-file loads, callbacks, reads at an offset,
// missing files and reads past the end, and the native backend.
#include <gtest/gtest.h>

#include <thread>

#include "FileIoTestSupport.h"
#include "norva/fileio/impl/ReadJobs.h"

namespace {

using namespace fileiotest;

[[maybe_unused]] ::testing::Environment* const heaps =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

// An allocator over heap 1 that counts its blocks.
class CountingAllocator : public Allocator {
public:
    void* Allocate(uint32_t size, uint32_t alignment) override {
        if (refuse) return nullptr;
        live.fetch_add(1);
        return norva::heap::HeapAllocate(norva::heap::kHeapDefault, size, alignment);
    }
    void Free(void* block) override {
        live.fetch_sub(1);
        norva::heap::HeapFree(norva::heap::kHeapDefault, block);
    }
    std::atomic<int32_t> live{0};
    bool refuse = false;
};

// Records what the callback saw.
class RecordingCallback : public ReadCallback {
public:
    void OnRead(File* file) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        result = file->GetResult();
        size = file->GetSize();
        bytesRead = file->GetBytesRead();
        path = std::string(file->GetPath());
        busy = file->IsBusy();
        if (file->GetData() != nullptr) {
            data.assign(static_cast<uint8_t*>(file->GetData()), static_cast<uint8_t*>(file->GetData()) + bytesRead);
        }
        thread = std::this_thread::get_id();
    }
    std::mutex mutex;
    int calls = 0;
    Result result = -1;
    uint64_t size = 0;
    uint32_t bytesRead = 0;
    std::string path;
    bool busy = true;
    Bytes data;
    std::thread::id thread;
};

struct Outcome {
    Result result = -1;
    uint64_t size = 0;
    Bytes bytes;
};

class FileReads : public FileIoTest {
protected:
    // Reads through a handle and collects what it delivered; frees allocator memory.
    Outcome Read(const ReadRequest& request, Allocator* allocator = nullptr, ReadCallback* callback = nullptr) {
        Outcome outcome;
        File* handle = ReadFileAsync(request, allocator, callback, 0);
        EXPECT_NE(handle, nullptr);
        if (handle == nullptr) return outcome;
        handle->Wait();
        EXPECT_FALSE(handle->IsBusy());
        outcome.result = handle->GetResult();
        outcome.size = handle->GetSize();
        auto* data = static_cast<uint8_t*>(handle->GetData());
        if (data != nullptr) outcome.bytes.assign(data, data + handle->GetBytesRead());
        if (allocator != nullptr && request.buffer == nullptr && data != nullptr) allocator->Free(data);
        handle->Release();
        return outcome;
    }
};

TEST_F(FileReads, EachDeliveryModeBringsTheWholeFile) {
    MemoryBackend* backend = AddMemoryDevice(1);
    const Bytes file = MakeBytes(100000);
    backend->Put("data/file.bin", file);

    // Into the caller's buffer.
    Bytes buffer(file.size());
    Outcome outcome = Read({"data/file.bin", At(1), buffer.data(), static_cast<uint32_t>(buffer.size())});
    EXPECT_EQ(outcome.result, norva::kOk);
    EXPECT_EQ(outcome.size, file.size());
    EXPECT_EQ(outcome.bytes, file);

    // Into memory from the caller's allocator.
    auto* allocator = new CountingAllocator;
    outcome = Read({"data/file.bin", At(1)}, allocator);
    EXPECT_EQ(outcome.result, norva::kOk);
    EXPECT_EQ(outcome.bytes, file);
    EXPECT_EQ(allocator->live.load(), 0);
    allocator->Release();

    // Into pinned cache memory.
    outcome = Read({"data/file.bin", At(1)});
    EXPECT_EQ(outcome.result, norva::kOk);
    EXPECT_EQ(outcome.bytes, file);

    // Handed over by a whole-file load.
    uint64_t size = 0;
    Result result = -1;
    void* data = LoadFile("data/file.bin", At(1), &size, &result);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(result, norva::kOk);
    ASSERT_EQ(size, file.size());
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), file);
    norva::heap::HeapFree(norva::heap::kHeapDefault, data);
}

TEST_F(FileReads, PinnedDataStaysWhileTheHandleLives) {
    MemoryBackend* backend = AddMemoryDevice(1);
    const Bytes file = MakeBytes(50000, 2);
    backend->Put("a", file);
    File* first = ReadFileAsync({"a", At(1)}, nullptr, nullptr, 0);
    ASSERT_NE(first, nullptr);
    first->Wait();
    ASSERT_EQ(first->GetResult(), norva::kOk);
    const uint32_t readsAfterFirst = backend->reads.load();
    // A second mode-2 read shares the entry and finds every byte already there.
    File* second = ReadFileAsync({"a", At(1)}, nullptr, nullptr, 0);
    ASSERT_NE(second, nullptr);
    second->Wait();
    ASSERT_EQ(second->GetResult(), norva::kOk);
    EXPECT_EQ(backend->reads.load(), readsAfterFirst);
    EXPECT_EQ(second->GetData(), first->GetData());
    // A whole-file load while the data is pinned gets a copy, and the pinned data stays.
    uint64_t size = 0;
    void* copy = LoadFile("a", At(1), &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first->GetData());
    EXPECT_EQ(std::memcmp(copy, first->GetData(), file.size()), 0);
    norva::heap::HeapFree(norva::heap::kHeapDefault, copy);
    EXPECT_EQ(std::memcmp(first->GetData(), file.data(), file.size()), 0);
    first->Release();
    second->Release();
    // Nobody pins it now: a load takes the cached memory itself, without reading the file.
    const uint32_t readsBefore = backend->reads.load();
    void* taken = LoadFile("a", At(1), &size);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(backend->reads.load(), readsBefore);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(taken), static_cast<uint8_t*>(taken) + size), file);
    norva::heap::HeapFree(norva::heap::kHeapDefault, taken);
}

TEST_F(FileReads, BufferReadsStartAtTheOffsetAndStopAtTheEnd) {
    MemoryBackend* backend = AddMemoryDevice(1);
    const Bytes file = MakeBytes(10000, 4);
    backend->Put("f", file);
    struct Case {
        uint64_t offset;
        uint32_t length;
        Result result;
        size_t expected;  // bytes delivered
    };
    const Case cases[] = {
        {0, 100, norva::kOk, 100},
        {1234, 5000, norva::kOk, 5000},
        {9000, 5000, norva::kOk, 1000},   // limited to what the file holds
        {10000, 10, norva::kOk, 0},        // at the end: nothing to read
        {10001, 10, kErrFileIoBeyondEnd, 0},  // past the end: an error, not an empty success
        {1ull << 40, 10, kErrFileIoBeyondEnd, 0},
    };
    for (const Case& c : cases) {
        Bytes buffer(c.length, 0xEE);
        const Outcome outcome = Read({"f", At(1), buffer.data(), c.length, c.offset});
        EXPECT_EQ(outcome.result, c.result) << "offset " << c.offset;
        ASSERT_EQ(outcome.bytes.size(), c.result == norva::kOk ? c.expected : outcome.bytes.size());
        if (c.result == norva::kOk) {
            EXPECT_TRUE(std::equal(outcome.bytes.begin(), outcome.bytes.end(), file.begin() + c.offset));
        }
    }
}

TEST_F(FileReads, MissingFilesFailClearly) {
    MemoryBackend* backend = AddMemoryDevice(1);
    backend->PutDirectory("dir");
    uint64_t size = 99;
    Result result = -1;
    EXPECT_EQ(LoadFile("nowhere", At(1), &size, &result), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(result, kErrFileIoNoBackend);
    File* handle = ReadFileAsync({"nowhere", At(1)}, nullptr, nullptr, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->WaitForSize(), 0u);  // returns although the size never became known
    handle->Wait();
    EXPECT_EQ(handle->GetResult(), kErrFileIoNoBackend);
    EXPECT_EQ(handle->GetData(), nullptr);
    EXPECT_EQ(handle->GetPath(), "nowhere");
    handle->Release();
    // A device index with no device, and no device in slot 0 to stand in.
    EXPECT_EQ(LoadFile("x", At(12), &size, &result), nullptr);
    EXPECT_EQ(result, kErrFileIoInvalidArgument);
}

TEST_F(FileReads, BackendFailuresEndTheRead) {
    MemoryBackend* backend = AddMemoryDevice(1);
    backend->Put("f", MakeBytes(100));
    backend->openAnswer = kErrFileIoOutOfMemory;
    uint64_t size = 0;
    Result result = -1;
    EXPECT_EQ(LoadFile("f", At(1), &size, &result), nullptr);
    EXPECT_EQ(result, kErrFileIoOutOfMemory);
    backend->openAnswer = norva::kOk;
    // A file that only answers status by path still opens; its version comes from the backend.
    backend->fileStatByPathOnly = true;
    void* data = LoadFile("f", At(1), &size, &result);
    EXPECT_EQ(result, norva::kOk);
    EXPECT_GE(backend->statCalls.load(), 1u);
    norva::heap::HeapFree(norva::heap::kHeapDefault, data);
}

TEST_F(FileReads, FileThatEndsEarlyIsAnErrorUnlessAWholeReadServesIt) {
    MemoryBackend* backend = AddMemoryDevice(1);
    const Bytes file = MakeBytes(SmallSettings().readStep * 2, 12);
    backend->Put("f", file);
    // A backend that serves only whole-file reads: the step's partial read comes back short, the whole read works.
    backend->wholeReadsOnly = true;
    uint64_t size = 0;
    Result result = -1;
    void* data = LoadFile("f", At(1), &size, &result);
    ASSERT_NE(data, nullptr) << std::hex << result;
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), file);
    norva::heap::HeapFree(norva::heap::kHeapDefault, data);
    backend->wholeReadsOnly = false;
    // A file that holds fewer bytes than its size said (it changed under the read) gives an error, not a short success.
    backend->Put("g", file);
    backend->sizeSurplus = 100;
    EXPECT_EQ(LoadFile("g", At(1), &size, &result), nullptr);
    EXPECT_EQ(result, kErrFileIoBeyondEnd);
    Bytes buffer(file.size() + 100);
    EXPECT_EQ(Read({"g", At(1), buffer.data(), static_cast<uint32_t>(buffer.size())}).result, kErrFileIoBeyondEnd);
}

TEST_F(FileReads, EmptyFilesDeliverNothing) {
    MemoryBackend* backend = AddMemoryDevice(1);
    backend->Put("empty", {});
    uint64_t size = 5;
    Result result = -1;
    EXPECT_EQ(LoadFile("empty", At(1), &size, &result), nullptr);
    EXPECT_EQ(result, norva::kOk);
    EXPECT_EQ(size, 0u);
    const Outcome pinned = Read({"empty", At(1)});
    EXPECT_EQ(pinned.result, norva::kOk);
    EXPECT_TRUE(pinned.bytes.empty());
    auto* allocator = new CountingAllocator;
    const Outcome allocated = Read({"empty", At(1)}, allocator);
    EXPECT_EQ(allocated.result, norva::kOk);
    EXPECT_EQ(allocator->live.load(), 0);
    allocator->Release();
}

TEST_F(FileReads, AllocatorFailureIsOutOfMemory) {
    MemoryBackend* backend = AddMemoryDevice(1);
    backend->Put("f", MakeBytes(100));
    auto* allocator = new CountingAllocator;
    allocator->refuse = true;
    EXPECT_EQ(Read({"f", At(1)}, allocator).result, kErrFileIoOutOfMemory);
    allocator->Release();
}

TEST_F(FileReads, CallbackRunsOnTheCallbackQueueOnceTheDataIsIn) {
    MemoryBackend* backend = AddMemoryDevice(1);
    const Bytes file = MakeBytes(3000, 9);
    backend->Put("cb", file);
    auto* callback = new RecordingCallback;
    File* handle = ReadFileAsync({"cb", At(1)}, nullptr, callback, kReadHighPriority);
    ASSERT_NE(handle, nullptr);
    handle->Wait();
    EXPECT_EQ(handle->GetResult(), norva::kOk);
    {
        std::lock_guard<std::mutex> lock(callback->mutex);
        EXPECT_EQ(callback->calls, 1);
        EXPECT_EQ(callback->result, norva::kOk);
        EXPECT_EQ(callback->size, file.size());
        EXPECT_EQ(callback->data, file);
        EXPECT_EQ(callback->path, "cb");
        EXPECT_FALSE(callback->busy);
        EXPECT_NE(callback->thread, std::this_thread::get_id());
    }
    handle->Release();
    // A failed read never calls back.
    File* missing = ReadFileAsync({"none", At(1)}, nullptr, callback, 0);
    missing->Wait();
    EXPECT_EQ(missing->GetResult(), kErrFileIoNoBackend);
    missing->Release();
    {
        std::lock_guard<std::mutex> lock(callback->mutex);
        EXPECT_EQ(callback->calls, 1);
    }
    callback->Release();
}

TEST_F(FileReads, CancelledReadEndsCancelled) {
    MemoryBackend* backend = AddMemoryDevice(1);
    backend->Put("big", MakeBytes(400000));
    pf::Event entered(true, false);
    pf::Event gate(true, false);
    backend->onRead = [&] {
        entered.Set();
        gate.Wait();
    };
    File* handle = ReadFileAsync({"big", At(1)}, nullptr, nullptr, 0);
    ASSERT_NE(handle, nullptr);
    entered.Wait();
    EXPECT_TRUE(handle->IsBusy());
    EXPECT_EQ(handle->WaitForSize(), 400000u);
    handle->Cancel();
    gate.Set();
    handle->Wait();
    EXPECT_EQ(handle->GetResult(), kErrFileIoCancelled);
    handle->Release();
    backend->onRead = nullptr;
}

TEST_F(FileReads, UncacheableFilesNeverShareCacheMemory) {
    // Two backends that report no file-system id, each with its own file under the same name and version.
    MemoryBackend* first = AddMemoryDevice(1);
    MemoryBackend* second = AddMemoryDevice(2);
    first->fileSystemId = 0;
    second->fileSystemId = 0;
    const Bytes mine = MakeBytes(40000, 3);
    const Bytes theirs = MakeBytes(40000, 4);
    first->Put("same", mine);
    second->Put("same", theirs);

    // The first read stops after its first step, leaving part of the file in its cache memory.
    pf::Event entered(true, false);
    pf::Event gate(true, false);
    std::atomic<bool> stoppedOnce{false};
    first->onRead = [&] {
        // The first read of the second step: one step's bytes are in by then.
        if (first->bytesRead.load() < SmallSettings().readStep || stoppedOnce.exchange(true)) return;
        entered.Set();
        gate.Wait();
    };
    File* stopped = ReadFileAsync({"same", At(1)}, nullptr, nullptr, 0);
    ASSERT_NE(stopped, nullptr);
    constexpr uint32_t kStepTimeoutMs = 10000;
    EXPECT_EQ(entered.Wait(kStepTimeoutMs), pf::WaitResult::kSignaled);
    stopped->Cancel();
    gate.Set();
    stopped->Wait();
    EXPECT_EQ(stopped->GetResult(), kErrFileIoCancelled);
    stopped->Release();
    first->onRead = nullptr;

    // A read of the other file gets none of those bytes.
    const Outcome other = Read({"same", At(2)});
    EXPECT_EQ(other.result, norva::kOk);
    EXPECT_EQ(other.bytes, theirs);
    const Outcome again = Read({"same", At(1)});
    EXPECT_EQ(again.result, norva::kOk);
    EXPECT_EQ(again.bytes, mine);
    uint64_t size = 0;
    void* loaded = LoadFile("same", At(2), &size);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(loaded), static_cast<uint8_t*>(loaded) + size), theirs);
    norva::heap::HeapFree(norva::heap::kHeapDefault, loaded);
    EXPECT_EQ(norva::fileio::impl::cache::GetStats().entries, 0u);
}

TEST_F(FileReads, ProgressIsPublishedStepByStep) {
    MemoryBackend* backend = AddMemoryDevice(1);
    const Bytes file = MakeBytes(SmallSettings().readStep * 3 + 17, 11);
    backend->Put("steps", file);
    Bytes buffer(file.size());
    // Each read step asks the backend for at most one read step's bytes (widened to whole blocks).
    File* handle = ReadFileAsync({"steps", At(1), buffer.data(), static_cast<uint32_t>(buffer.size())}, nullptr,
                                 nullptr, 0);
    handle->Wait();
    EXPECT_EQ(handle->GetResult(), norva::kOk);
    EXPECT_EQ(handle->GetBytesRead(), file.size());
    EXPECT_EQ(buffer, file);
    EXPECT_GE(backend->reads.load(), 4u);
    handle->Release();
}

TEST_F(FileReads, NativeBackendReadsFilesUnderItsRoot) {
    TempFolder folder;
    const Bytes file = MakeText(70000);
    folder.Write("Sub/Mixed.TXT", file);
    DeviceBackend* native = CreateNativeBackend(folder.Path());
    ASSERT_NE(native, nullptr);
    ASSERT_EQ(RegisterDevice(2, &native, 1), norva::kOk);
    native->Release();
    uint64_t size = 0;
    Result result = -1;
    // Separators of either kind, and names that differ only in case, find the file.
    void* data = LoadFile("sub\\mixed.txt", At(2), &size, &result);
    ASSERT_NE(data, nullptr) << std::hex << result;
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), file);
    norva::heap::HeapFree(norva::heap::kHeapDefault, data);
    Bytes part(100);
    const Outcome outcome = Read({"Sub/Mixed.TXT", At(2), part.data(), 100, 69950});
    EXPECT_EQ(outcome.result, norva::kOk);
    EXPECT_EQ(outcome.bytes, Bytes(file.end() - 50, file.end()));
    EXPECT_EQ(LoadFile("Sub/none.txt", At(2), &size, &result), nullptr);
    EXPECT_EQ(result, kErrFileIoNoBackend);
    EXPECT_EQ(LoadFile("Sub", At(2), &size, &result), nullptr);  // a folder is not a file
    EXPECT_NE(result, norva::kOk);
}

TEST_F(FileReads, KeyedDeviceServesTheRead) {
    MemoryBackend* backend = AddMemoryDevice(7);
    backend->Put("k", MakeBytes(10));
    ASSERT_EQ(SetDeviceAlias(MakeDeviceKey("Render"), 7), norva::kOk);
    uint64_t size = 0;
    void* data = LoadFile("k", Location{0, MakeDeviceKey("Render")}, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 10u);
    norva::heap::HeapFree(norva::heap::kHeapDefault, data);
    File* handle = ReadFileAsync({"k", Location{0, MakeDeviceKey("Render")}}, nullptr, nullptr, 0);
    EXPECT_EQ(handle->GetLocation().deviceKey, MakeDeviceKey("Render"));
    handle->Wait();
    EXPECT_EQ(handle->GetResult(), norva::kOk);
    handle->Release();
}

}  // namespace
