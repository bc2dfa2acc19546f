// Raw files: file entities whose content is the file's bytes as they are, handed over at creation or read
// from disk whole through a stream callback; and the connect-point file that derives from them.
#pragma once

#include <cstdint>

#include "qel/entity/EntityInfo.h"
#include "qel/entity/File.h"
#include "qel/fs/StreamCallback.h"
#include "qel/kernel/Condition.h"
#include "qel/kernel/SharedObject.h"
#include "qel/string/StringId.h"

namespace qel {

class RawFile;

namespace impl {

// Reads a raw file's whole content: the buffer is sized at open and the file is handed back (its loader
// released) once the last byte has arrived or the read failed. Notifications run on the command manager's
// thread.
class RawFileReadCallback : public fs::StreamCallback {
public:
    // No buffer and zero sizes; keeps a reference to file.
    explicit RawFileReadCallback(RawFile* file);
    // Releases the file.
    ~RawFileReadCallback() override;

    uint64_t GetFileSize() const { return fileSize; }

protected:
    // A failed open fails the file (kResultFileOpenFailed); otherwise the file's buffer is made for the
    // stream's size (none, also for an empty file: kResultFileOpenFailed) and the whole file is read into it
    // in one transfer that notifies once, at its end.
    void OnOpen(fs::StreamTransfer* transfer) override;
    // A failed read, or a read that ends before every byte arrived, fails the file (kResultFileReadFailed);
    // the complete read releases the loader.
    void OnRead(fs::StreamTransfer* transfer) override;
    // A transfer that ends without having handed the file back (cancelled) fails it with its result.
    void OnClose(fs::StreamTransfer* transfer) override;

private:
    SharedPtr<RawFile> file;
    uint64_t fileSize = 0;
};

}  // namespace impl

// States: 0 not loaded -> 1 loading (data handed over, or a loader running) -> 2 loaded (by UpdateLoad once
// the loader is gone, referrers told) or 4 failed (with the load result). The entity's thread drives it;
// loaders write the buffer, state and result on the command manager's thread and hand the file back by
// releasing the loader.
class RawFile : public File {
public:
    // Class flags of the raw-file classes.
    static constexpr uint32_t kClassFlags = 0x20004;
    // The category a raw file is created with (its creation option): a plain raw file, a connect-point file.
    static constexpr uint32_t kCategoryPlain = 0xA0001;
    static constexpr uint32_t kCategoryConnectPoint = 0xB0004;

    // Creates a raw file in the entity block heap and returns a pointer that refers to it with owner (which may
    // be null: then it is no referrer); the file is kept alive until the next drain of the deferred release pool
    // (while there is one); then starts its load: with data in the record (flag set,
    // data not null, size not 0) the file takes that memory without owning it and becomes loading, to finish
    // at its next update without touching the disk; otherwise Load. An empty pointer when memory runs out.
    // The entity's thread.
    static FilePtr Create(const FileCreationRecord& record, uint32_t option, FileCallback* owner = nullptr);

    // Frees owned data and releases the loader.
    ~RawFile() override;

    const EntityInfo& GetEntityInfo() const override;
    static const EntityInfo& GetClassInfo();
    // Registers the class "RawFile" (version 0, super class File). Main thread (the core module's start).
    static void RegisterEntity();
    // The default file factory: a plain raw file for the record, in a pointer that is no referrer.
    static FilePtr CreateDefault(const FileCreationRecord& record);

    // Starts reading the file at the path: kResultFileNotFound (state 4) when no regular file is there,
    // kResultFileLoaderFailed (state 4) when the loader cannot be made; otherwise loading and 0.
    Result Load();
    // States other than 1, 2 and 4: state 4 with kResultFileNotLoaded. Otherwise (waiting first for a running
    // load): the referrers hear of the unload, OnUnloaded runs, owned data is freed, the loader released, then
    // Load; its result.
    Result Reload() override;
    // State 1 with a loader: busy. State 1 without: loaded, OnLoaded, then failed with its result or the
    // referrers told. States 2 and 4: not busy. Others: state 4 with kResultFileNotLoaded.
    bool UpdateLoad() override;
    // Runs once the whole content is in; the base reports 0. The entity's thread.
    virtual Result OnLoaded();
    // Runs before the content is given up; the base reports 0. The entity's thread.
    virtual Result OnUnloaded();

    // The buffer for size bytes: the current one when the size is unchanged; otherwise owned data is freed,
    // and size 0 gives the data still held (null unless handed over), any other size a new owned 16-byte
    // aligned buffer (null when memory runs out or the size does not fit the address space).
    uint8_t* AllocateBuffer(uint64_t size);
    // State 4 with kResultFileOpenFailed and the loader released.
    void OnAllocationFailure();

    // The content; valid once loaded (the entity's thread).
    const uint8_t* GetData() const { return data; }
    uint64_t GetDataSize() const { return dataSize; }
    bool OwnsData() const { return ownsData != 0; }
    uint32_t GetCreationOption() const { return creationOption; }
    // The creation option read as the file's category (kCategoryPlain, kCategoryConnectPoint).
    uint32_t GetCategory() const { return creationOption; }
    // A read is in progress. Any thread.
    bool HasLoader();

protected:
    RawFile(const FileCreationRecord& record, uint32_t option);
    // Blocks until the loader is released.
    void WaitForLoadProgress() override;
    // With the record's data: loading on it; otherwise Load.
    void BeginLoad(const FileCreationRecord& record);
    // Hands the file back: the loader is released (under its lock, waking a waiter).
    void ReleaseLoader();
    void FailLoad(Result error);

private:
    friend class impl::RawFileReadCallback;
    template <class Kind>
    friend FilePtr CreateRawFileOf(const FileCreationRecord& record, uint32_t option, FileCallback* owner);

    void FreeOwnedData();

    // Content: written by the loader on the manager's thread before it releases the loader, read by the
    // entity's thread after it saw the loader gone (the release happens under loaderLock).
    uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    uint32_t ownsData = 0;
    uint32_t creationOption;
    SharedPtr<impl::RawFileReadCallback> loader;  // exchanged under loaderLock
    Condition loaderLock;
};

// The entity when it is a raw file (or derives from one), else null. Any thread.
RawFile* AsRawFile(File* entity);

// A raw file of connect-point data; its load and unload hooks do nothing and report 0.
class ConnectPointFile : public RawFile {
public:
    // As RawFile::Create, for a connect-point file.
    static FilePtr Create(const FileCreationRecord& record, uint32_t option, FileCallback* owner = nullptr);

    const EntityInfo& GetEntityInfo() const override;
    // Instance size 128, package "QelCore", flags 0x20004; built on first use.
    static const EntityInfo& GetClassInfo();
    // Registers the class "ConnectPointFile" (version 0, super class RawFile). Main thread.
    static void RegisterEntity();
    // The factory of "qcnp": a connect-point file for the record, in a pointer that is no referrer.
    static FilePtr CreateForType(const FileCreationRecord& record);

    Result OnLoaded() override { return kResultOk; }
    Result OnUnloaded() override { return kResultOk; }

protected:
    using RawFile::RawFile;
    template <class Kind>
    friend FilePtr CreateRawFileOf(const FileCreationRecord& record, uint32_t option, FileCallback* owner);
};

// The file type of connect-point files, "fcnp", as an engine string id (built at program start).
StringId GetConnectPointFileType();
// The file-type key the core module registers the connect-point factory under.
inline constexpr const char* kConnectPointFileKey = "qcnp";

// Row 16 of the core registrations: RawFile, then the default file factory. Row 50: ConnectPointFile, then the
// "qcnp" factory. Refused registrations are ignored. Main thread (the core module's start).
void RegisterRawFileAndDefaultFactory();
void RegisterConnectPointFileAndFactory();

}  // namespace qel
