// qel::AsyncEntityXmlLoader: the first stage of an asynchronous entity load. On the asynchronous I/O helper
// thread it gets an entity file's bytes (the memory given, or the file read through an asynchronous file
// loader), tells the binary entity form from XML, parses XML, and hands old XML files to the data updater; the
// loader task then builds the entities from the parsed document or from the binary bytes.
//
// States: 0 reading -> 1 parsing -> 3 ready (a parsed, current XML entity document), or 0 -> 1 -> 2 re-reading
// an updated copy -> 3; any state -> 4 finished with a result code (a failure, or the binary verdict).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qel/app/AsyncFileLoader.h"
#include "qel/app/AsyncIoHelper.h"
#include "qel/entity/EntityInfo.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/serial/XmlNode.h"
#include "qel/value/Path.h"

namespace qel {

// The bytes are the binary entity form and current: not a failure, the consumer reads them with the binary
// formatter.
inline constexpr Result kResultEntityDataBinary = MakeResult(kSeverityError, kFacilityEntity, 0x44);  // 0x84E89044

// Whether bytes (at least four) begin with the binary entity form's magic 0xF2 "box". Any thread.
bool IsBinaryEntityFile(const void* bytes, uint64_t size);

// Made and read by the requesting thread; stepped by the I/O helper thread. The requester reads the outcome
// only once IsBusy answers false (the helper's done state is published with release after the last step).
class AsyncEntityXmlLoader final : public AsyncIoHelper {
public:
    static constexpr uint32_t kStateReading = 0;
    static constexpr uint32_t kStateParsing = 1;
    static constexpr uint32_t kStateRereading = 2;
    static constexpr uint32_t kStateReady = 3;
    static constexpr uint32_t kStateFinished = 4;

    // Stores path and the caller's bytes (kept alive by the caller until the consumer is done; null or size 0:
    // none). With bytes the loader starts in state 1; otherwise an asynchronous file loader is started for path
    // (not waited for) and kept.
    AsyncEntityXmlLoader(const Path& path, const void* data, uint64_t size);
    // Frees the document (and with it the root), the parse copy and the file loaders.
    ~AsyncEntityXmlLoader() override;

    // Engine-allocator blocks; null when memory runs out.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // One step (see the header's states). The I/O helper thread, or the requester when there is none.
    void Execute() override;

    // Whether the loader still waits for or runs on the helper thread. Any thread.
    bool IsBusy() const { return GetState() == kStateQueued; }
    // 0 or more: an XML entity document (GetRoot); kResultEntityDataBinary: current binary bytes (GetData, GetSize;
    // binary bytes the class-version scan refuses go to the updater and its output is read as XML);
    // otherwise the failure (the file loader's, 0x84E89045 not well-formed or no bytes, 0x84E89046 no "qel"
    // element or no "classes" under it, kResultNoEntityFormatter for a format version other than 2, or the data
    // updater's). Valid once IsBusy is false.
    Result GetResult() const { return result.load(std::memory_order_acquire); }
    uint32_t GetLoaderState() const { return state; }
    // The document's "qel" element once ready; empty before.
    XmlNode GetRoot() const { return root; }
    // The bytes that were examined (the caller's, or the file loader's buffer); null and 0 when none.
    const char* GetData() const { return bytes; }
    uint64_t GetSize() const { return byteCount; }
    // The path asked for, and the path the entities are read under (the updater's input path after an update).
    const Path& GetPath() const { return path; }
    const Path& GetSourcePath() const { return sourcePath; }

    // Steps the loader to its end on the calling thread (sleeping 1 ms while a file loader reads): for a loader
    // that no helper thread will run.
    void RunToEnd();

private:
    // The step's outcome: done (no further step), or asks to be stepped again.
    bool Step();
    // State 1 for bytes with the binary magic: the binary verdict when the class versions are current, else the
    // updater's failure, or the updater's output (the file itself when it left none) re-read in state 2.
    bool StepBinary();
    // Records code and finishes (state 4).
    void Finish(Result code);
    // Parses the bytes in place (the copy of the caller's, or the file loader's own buffer) as an XML entity
    // document; the result code, with root set on success.
    Result ParseXml(char* text, uint64_t length);
    // Takes the file loader's outcome into bytes: false while it still loads.
    bool TakeFileBytes(const SharedPtr<AsyncFileLoader>& loader);

    Path path;
    Path sourcePath;
    const void* data;           // the caller's bytes, or null
    uint64_t size;              // their size
    std::atomic<Result> result{kResultOk};  // written by the stepping thread, read by the requester after it
    uint32_t state;             // the stepping thread only (read by the requester after the last step)
    XmlDocument document;
    XmlNode root;
    char* parseCopy = nullptr;  // owned (engine allocator): the caller's bytes copied for the in-place parse
    const char* bytes = nullptr;
    uint64_t byteCount = 0;
    SharedPtr<AsyncFileLoader> fileLoader;
    SharedPtr<AsyncFileLoader> updatedLoader;  // the updated copy's reader (state 2)
    bool stepAgain = false;     // set by Step for RunToEnd
};

// A new loader for (path, data, size low word, size high word), posted to the I/O helper thread; the post's
// result is not passed back. Without a helper thread the loader is run to its end here instead (the caller's
// thread then reads and parses), so no load waits for a thread that never comes. Empty when memory runs out.
// The requesting thread.
SharedPtr<AsyncEntityXmlLoader> StartAsyncEntityXmlLoad(const Path& path, const void* data, uint32_t sizeLow,
                                                        uint32_t sizeHigh);

}  // namespace qel
