// Raw files: creation, the load through a read callback, reload, the per-frame update and the buffer.
#include "qel/data/RawFile.h"

#include <cstdint>
#include <new>

#include "qel/app/ReleaseQueue.h"
#include "qel/fio/PathSpec.h"
#include "qel/fs/Command.h"
#include "qel/fs/FileStream.h"
#include "qel/fs/Stream.h"
#include "qel/kernel/Allocator.h"
#include "qel/kernel/Sleep.h"

namespace qel {
namespace {

constexpr size_t kDataAlignment = 16;
constexpr uint32_t kRawFileInstanceSize = 128;
constexpr uint32_t kConnectPointInstanceSize = 128;
constexpr const char* kCorePackageName = "QelCore";
constexpr uint32_t kDestroyWhileLoadingSleepMs = 1;
constexpr const char* kConnectPointFileTypeText = "fcnp";

// Built before main, read through GetConnectPointFileType.
const StringId connectPointFileType = MakeStringId(kConnectPointFileTypeText);

}  // namespace

// Allocates Kind in the entity block heap, holds it in a pointer registered as its referrer, then starts the
// load. The load starts only once the pointer holds the file: a load that completes on this thread drops the
// loader's reference, which must not be the file's last.
template <class Kind>
FilePtr CreateRawFileOf(const FileCreationRecord& record, uint32_t option, FileCallback* owner) {
    FilePtr pointer(nullptr, owner);
    Kind* file = new Kind(record, option);
    if (file == nullptr) return pointer;
    pointer.Reset(file);
    // A file handed out by a loader may be dropped by its first holder before another has taken it up.
    RetainUntilDrained(file);
    file->BeginLoad(record);
    return pointer;
}

// --- the read callback ---------------------------------------------------------------------------------------

namespace impl {

RawFileReadCallback::RawFileReadCallback(RawFile* file) : fs::StreamCallback(nullptr, 0, 0, 0, 0), file(file) {}

RawFileReadCallback::~RawFileReadCallback() { file.Reset(); }

void RawFileReadCallback::OnOpen(fs::StreamTransfer* transfer) {
    if (Failed(transfer->result)) {
        file->FailLoad(kResultFileOpenFailed);
        return;
    }
    Result sized = kResultOk;
    fileSize = GetStream()->GetSizeNow(&sized, nullptr);
    uint8_t* buffer = file->AllocateBuffer(fileSize);
    if (buffer == nullptr) {
        file->OnAllocationFailure();
        transfer->flags.fetch_or(fs::StreamTransfer::kFlagFinished, std::memory_order_acq_rel);
        return;
    }
    SetBuffer(buffer, fileSize);
    transfer->cursor = buffer;
    transfer->base = buffer;
    transfer->capacity = fileSize;
    // One transfer of the whole file, notified once at its end.
    transfer->total = fileSize;
    transfer->threshold = fileSize;
}

void RawFileReadCallback::OnRead(fs::StreamTransfer* transfer) {
    if (Failed(transfer->result)) {
        file->FailLoad(kResultFileReadFailed);
        return;
    }
    if (!fs::IsTransferComplete(*transfer)) return;
    // A file that shrank since its open ends early: its buffer would hold bytes never read.
    if (transfer->done < fileSize) {
        file->FailLoad(kResultFileReadFailed);
        return;
    }
    file->ReleaseLoader();
}

void RawFileReadCallback::OnClose(fs::StreamTransfer* /*transfer*/) {
    file->loaderLock.Lock();
    const bool stillLoading = file->loader.Get() == this;
    file->loaderLock.Unlock();
    if (stillLoading) file->FailLoad(kResultFileReadFailed);
}

}  // namespace impl

// --- the raw file --------------------------------------------------------------------------------------------

RawFile::RawFile(const FileCreationRecord& record, uint32_t option) : File(record), creationOption(option) {}

RawFile::~RawFile() {
    if (HasLoader()) SleepMilliseconds(kDestroyWhileLoadingSleepMs);
    FreeOwnedData();
    loader.Reset();
}

namespace {

// Mutable: registration names the class and completes it.
EntityInfo& RawFileInfo() {
    static EntityInfo info(kRawFileInstanceSize, kCorePackageName, RawFile::kClassFlags, &File::GetClassInfo());
    return info;
}

EntityInfo& ConnectPointFileInfo() {
    static EntityInfo info(kConnectPointInstanceSize, kCorePackageName, RawFile::kClassFlags, &RawFileInfo());
    return info;
}

}  // namespace

const EntityInfo& RawFile::GetClassInfo() { return RawFileInfo(); }

void RawFile::RegisterEntity() {
    EntityInfo& info = RawFileInfo();
    info.SetVersion(0);
    info.SetSuperClass(&File::GetClassInfo());
    EntityInfo::RegisterClass(String("RawFile"), &info);
}

FilePtr RawFile::CreateDefault(const FileCreationRecord& record) { return Create(record, kCategoryPlain); }

const EntityInfo& RawFile::GetEntityInfo() const { return GetClassInfo(); }

FilePtr RawFile::Create(const FileCreationRecord& record, uint32_t option, FileCallback* owner) {
    return CreateRawFileOf<RawFile>(record, option, owner);
}

void RawFile::BeginLoad(const FileCreationRecord& record) {
    if (record.hasData && record.data != nullptr && record.dataSize != 0) {
        data = static_cast<uint8_t*>(const_cast<void*>(record.data));
        dataSize = record.dataSize;
        ownsData = 0;
        RequestLoad();
        return;
    }
    Load();
}

Result RawFile::Load() {
    if (!File::Exists(GetPath())) {
        Fail(kResultFileNotFound);
        return kResultFileNotFound;
    }
    const SharedPtr<impl::RawFileReadCallback> callback(new (std::nothrow) impl::RawFileReadCallback(this));
    if (!callback) {
        Fail(kResultFileLoaderFailed);
        return kResultFileLoaderFailed;
    }
    // The loader is in place before the request: a frame step on another thread that saw the request without a
    // loader would take the file as loaded.
    loaderLock.Lock();
    loader = callback;
    loaderLock.Unlock();
    RequestLoad();
    const fio::PathSpec pathSpec(GetPath().GetText(), 0);
    // Without managers the whole read runs here, inside StartFile, and hands the file back before it returns.
    if (Failed(callback->StartFile(pathSpec, fs::kOpenRead, fs::kDefaultCommandPriority, nullptr))) {
        FailLoad(kResultFileLoaderFailed);
        return kResultFileLoaderFailed;
    }
    return kResultOk;
}

Result RawFile::Reload() {
    const int32_t state = GetLoadState();
    if (state != kLoadStateLoading && state != kLoadStateLoaded && state != kLoadStateFailed) {
        Fail(kResultFileNotLoaded);
        return kResultFileNotLoaded;
    }
    if (state == kLoadStateLoading) WaitForLoad();
    BeginReload();
    OnUnloaded();
    if (dataSize != 0 && ownsData != 0) FreeOwnedData();
    loaderLock.Lock();
    SharedPtr<impl::RawFileReadCallback> old = std::move(loader);
    loaderLock.Unlock();
    old.Reset();
    return Failed(Load()) ? GetLoadResult() : kResultOk;
}

bool RawFile::UpdateLoad() {
    switch (GetLoadState()) {
        case kLoadStateLoading: {
            if (HasLoader()) return true;
            SetLoaded();
            const Result loaded = OnLoaded();
            if (Failed(loaded)) {
                Fail(loaded);
            } else {
                NotifyLoaded();
            }
            return false;
        }
        case kLoadStateLoaded:
        case kLoadStateFailed:
            return false;
        default:
            Fail(kResultFileNotLoaded);
            return false;
    }
}

Result RawFile::OnLoaded() { return kResultOk; }

Result RawFile::OnUnloaded() { return kResultOk; }

uint8_t* RawFile::AllocateBuffer(uint64_t size) {
    // Handed-over memory is the creator's: it is never written, so a reread of its size gets a buffer of its
    // own.
    if (size == dataSize && (ownsData != 0 || size == 0)) return data;
    if (ownsData != 0) FreeOwnedData();
    if (size == 0) return data;
    // The whole size: a buffer cut to fewer bytes than the file would be overrun by the read.
    if (size > SIZE_MAX - kDataAlignment) return nullptr;
    void* block = Allocate(static_cast<size_t>(size), kDataAlignment);
    if (block == nullptr) return nullptr;
    data = static_cast<uint8_t*>(block);
    dataSize = size;
    ownsData = 1;
    return data;
}

void RawFile::OnAllocationFailure() { FailLoad(kResultFileOpenFailed); }

bool RawFile::HasLoader() {
    loaderLock.Lock();
    const bool running = static_cast<bool>(loader);
    loaderLock.Unlock();
    return running;
}

void RawFile::WaitForLoadProgress() {
    loaderLock.Lock();
    while (loader) loaderLock.Wait();
    loaderLock.Unlock();
}

void RawFile::ReleaseLoader() {
    loaderLock.Lock();
    SharedPtr<impl::RawFileReadCallback> taken = std::move(loader);
    loaderLock.Notify();
    loaderLock.Unlock();
    // The callback is still held by its command, so this is never the release that destroys it.
    taken.Reset();
}

void RawFile::FailLoad(Result error) {
    Fail(error);
    ReleaseLoader();
}

void RawFile::FreeOwnedData() {
    if (ownsData != 0) Free(data);
    data = nullptr;
    dataSize = 0;
    ownsData = 0;
}

RawFile* AsRawFile(File* entity) {
    if (entity == nullptr || !IsKindOf(&entity->GetEntityInfo(), &RawFile::GetClassInfo())) return nullptr;
    return static_cast<RawFile*>(entity);
}

// --- connect-point files -------------------------------------------------------------------------------------

FilePtr ConnectPointFile::Create(const FileCreationRecord& record, uint32_t option, FileCallback* owner) {
    return CreateRawFileOf<ConnectPointFile>(record, option, owner);
}

const EntityInfo& ConnectPointFile::GetClassInfo() { return ConnectPointFileInfo(); }

void ConnectPointFile::RegisterEntity() {
    EntityInfo& info = ConnectPointFileInfo();
    info.SetVersion(0);
    info.SetSuperClass(&RawFileInfo());
    EntityInfo::RegisterClass(String("ConnectPointFile"), &info);
}

FilePtr ConnectPointFile::CreateForType(const FileCreationRecord& record) {
    return Create(record, kCategoryConnectPoint);
}

const EntityInfo& ConnectPointFile::GetEntityInfo() const { return GetClassInfo(); }

StringId GetConnectPointFileType() { return connectPointFileType; }

void RegisterRawFileAndDefaultFactory() {
    RawFile::RegisterEntity();
    File::SetDefaultCreator(&RawFile::CreateDefault);
}

void RegisterConnectPointFileAndFactory() {
    ConnectPointFile::RegisterEntity();
    File::RegisterCreator(kConnectPointFileKey, &ConnectPointFile::CreateForType);
}

}  // namespace qel
