// The asynchronous entity XML loader: its steps on the I/O helper thread, and its start.
#include "qel/data/AsyncEntityXmlLoader.h"

#include <cstring>

#include "qel/kernel/Allocator.h"
#include "qel/kernel/Sleep.h"
#include "qel/serial/BinaryEntityFormatter.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/XmlEntityFormatter.h"

namespace qel {
namespace {

constexpr unsigned char kBinaryMagic[4] = {0xF2, 'b', 'o', 'x'};
constexpr const char* kRootName = "qel";
constexpr const char* kClassesName = "classes";
constexpr const char* kFormatVersionName = "formatVersion";
constexpr const char* kFileVersionName = "fileVersion";
constexpr uint32_t kFormatVersion = 2;
// A step that finds its file loader still reading waits this long before it asks again, so that a lone
// request does not spin the helper thread.
constexpr uint32_t kReadPollMs = 1;
constexpr size_t kCopyAlignment = 16;

}  // namespace

bool IsBinaryEntityFile(const void* bytes, uint64_t size) {
    return bytes != nullptr && size >= sizeof(kBinaryMagic) &&
           std::memcmp(bytes, kBinaryMagic, sizeof(kBinaryMagic)) == 0;
}

AsyncEntityXmlLoader::AsyncEntityXmlLoader(const Path& path, const void* data, uint64_t size)
    : path(path), sourcePath(path), data(data), size(size), state(kStateReading) {
    if (data != nullptr && size != 0) {
        state = kStateParsing;
        bytes = static_cast<const char*>(data);
        byteCount = size;
        return;
    }
    LoadFileAsync(fileLoader, path, true);
    if (!fileLoader) Finish(kResultLoaderCallbackFailed);
}

AsyncEntityXmlLoader::~AsyncEntityXmlLoader() {
    // The document's nodes point into the parsed bytes: it goes first.
    document.Clear();
    Free(parseCopy);
}

void* AsyncEntityXmlLoader::operator new(std::size_t size) noexcept {
    return Allocate(size, alignof(AsyncEntityXmlLoader));
}

void AsyncEntityXmlLoader::operator delete(void* block) noexcept { Free(block); }

void AsyncEntityXmlLoader::Finish(Result code) {
    result.store(code, std::memory_order_release);
    state = kStateFinished;
}

void AsyncEntityXmlLoader::Execute() {
    stepAgain = Step();
    if (stepAgain) RequestRunAgain();
}

void AsyncEntityXmlLoader::RunToEnd() {
    do {
        stepAgain = Step();
    } while (stepAgain);
}

bool AsyncEntityXmlLoader::TakeFileBytes(const SharedPtr<AsyncFileLoader>& loader) {
    const int32_t loaderState = loader->GetState();
    if (loaderState == AsyncFileLoader::kStateLoading || loaderState == AsyncFileLoader::kStateCreated) {
        SleepMilliseconds(kReadPollMs);
        return false;
    }
    if (Failed(loader->GetResult())) {
        Finish(loader->GetResult());
        return true;
    }
    bytes = reinterpret_cast<const char*>(loader->GetBuffer());
    byteCount = loader->GetLoadedSize();
    if (bytes == nullptr) byteCount = 0;
    return true;
}

Result AsyncEntityXmlLoader::ParseXml(char* text, uint64_t length) {
    root = XmlNode();
    if (text == nullptr || length == 0) return XmlDocument::kResultNotWellFormed;
    const Result parsed = document.ParseInPlace(text, static_cast<size_t>(length));
    if (Failed(parsed)) return parsed;
    const XmlNode found = document.FirstChild(kRootName);
    if (!found) return kResultEntityFileMalformed;
    root = found;
    return kResultOk;
}

bool AsyncEntityXmlLoader::Step() {
    switch (state) {
        case kStateReading:
            if (!TakeFileBytes(fileLoader)) return true;
            if (state == kStateFinished) return false;
            state = kStateParsing;
            return true;
        case kStateParsing: {
            if (IsBinaryEntityFile(bytes, byteCount)) return StepBinary();
            char* text = nullptr;
            if (bytes == static_cast<const char*>(data) && data != nullptr) {
                // The caller's bytes are not ours to rewrite: the in-place parse works on a copy.
                parseCopy = static_cast<char*>(Allocate(static_cast<size_t>(byteCount) + 1, kCopyAlignment));
                if (parseCopy == nullptr) {
                    Finish(kResultFailed);
                    return false;
                }
                std::memcpy(parseCopy, bytes, static_cast<size_t>(byteCount));
                parseCopy[byteCount] = '\0';
                text = parseCopy;
            } else {
                // The file loader's own zero-terminated buffer, which this loader alone holds.
                text = const_cast<char*>(bytes);
            }
            const Result parsed = ParseXml(text, byteCount);
            if (Failed(parsed)) {
                Finish(parsed);
                return false;
            }
            uint32_t formatVersion = 1;
            root.GetAttributeUInt(formatVersion, kFormatVersionName);
            if (formatVersion != kFormatVersion) {
                root = XmlNode();
                Finish(kResultNoEntityFormatter);
                return false;
            }
            if (!root.FindChild(kClassesName)) {
                root = XmlNode();
                Finish(kResultEntityFileMalformed);
                return false;
            }
            // A file without a file version always goes to the updater, as a synchronous read sends it.
            Path pathIn;
            Path pathOut;
            bool updated = false;
            const Result checked = CheckClassVersions(root, root.GetAttributeText(kFileVersionName) == nullptr, pathIn,
                                                      pathOut, path, updated);
            if (Failed(checked)) {
                // No class list, or an update that failed: the old document is not read in its place.
                root = XmlNode();
                Finish(checked);
                return false;
            }
            if (!updated) {
                state = kStateReady;
                return false;
            }
            // The updated copy replaces what was parsed.
            root = XmlNode();
            document.Clear();
            sourcePath = pathIn;
            LoadFileAsync(updatedLoader, pathOut, true);
            if (!updatedLoader) {
                Finish(kResultEntityFileMalformed);
                return false;
            }
            state = kStateRereading;
            return true;
        }
        case kStateRereading: {
            if (!TakeFileBytes(updatedLoader)) return true;
            if (state == kStateFinished) return false;
            // Whatever form the updater wrote, the copy is read as XML.
            const Result parsed = ParseXml(const_cast<char*>(bytes), byteCount);
            if (Failed(parsed)) {
                Finish(parsed);
                return false;
            }
            state = kStateReady;
            return false;
        }
        default:
            return false;
    }
}

bool AsyncEntityXmlLoader::StepBinary() {
    Result versions = kResultFailed;
    if (byteCount <= UINT32_MAX) {
        // The scan only reads: the wrapped bytes are never written through.
        ByteBuffer image(const_cast<char*>(bytes), static_cast<uint32_t>(byteCount));
        if (image.Resize(static_cast<uint32_t>(byteCount))) {
            versions = EntityBinarySerializationFormatter::CheckBinaryClassVersions(&image);
        }
    }
    if (!Failed(versions)) {
        Finish(kResultEntityDataBinary);
        return false;
    }
    // Old or unscannable: the updater takes the file as it is, and its output is read back as XML.
    Path pathIn;
    Path pathOut;
    bool updated = false;
    const Result checked = CheckClassVersions(XmlNode(), true, pathIn, pathOut, path, updated);
    if (Failed(checked)) {
        Finish(checked);
        return false;
    }
    sourcePath = pathIn;
    LoadFileAsync(updatedLoader, updated ? pathOut : pathIn, true);
    if (!updatedLoader) {
        Finish(kResultLoaderCallbackFailed);
        return false;
    }
    state = kStateRereading;
    return true;
}

SharedPtr<AsyncEntityXmlLoader> StartAsyncEntityXmlLoad(const Path& path, const void* data, uint32_t sizeLow,
                                                        uint32_t sizeHigh) {
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    SharedPtr<AsyncEntityXmlLoader> loader(new AsyncEntityXmlLoader(path, data, size));
    if (!loader) return loader;
    if (PostAsyncIoRequest(loader.Get()) == kResultNoAsyncIoThread) loader->RunToEnd();
    return loader;
}

}  // namespace qel
