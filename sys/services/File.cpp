// Data-file requests: creation, the owner's side of the hand-over to the loader thread, and the whole-file read.
#include "sys/services/File.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/file/File.h"
#include "sys/services/DataFileService.h"

namespace sys {

namespace {

constexpr norva::heap::HeapId kRequestHeap = norva::heap::kHeapDefault;
constexpr uint32_t kRequestAlignment = 16;
constexpr uint32_t kDataAlignment = 16;

// "X:" followed by a separator or the end names a drive.
bool HasDrive(const char* path) {
    const char letter = path[0];
    const bool isLetter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
    return isLetter && path[1] == ':' && (path[2] == '\0' || path[2] == '/' || path[2] == '\\');
}

// Data paths are relative to the asset root unless they carry a drive or are absolute.
std::string ToPathText(const char* path) {
    if (HasDrive(path) || path[0] == '/') return path;
    std::string text;
    text += pf::kAssetRootDrive;
    text += ":/";
    text += path;
    return text;
}

}  // namespace

namespace impl {

// Reads the whole file at path into a block of heap dataHeap. *data is null for an empty file.
FileError ReadWholeFile(const char* path, norva::heap::HeapId dataHeap, void** data, uint64_t* size) {
    *data = nullptr;
    *size = 0;
    pf::File file;
    const pf::FileError openError =
        file.Open(ToPathText(path), pf::kFileAccessRead, pf::FileDisposition::kOpenExisting, pf::kFileHintSequentialScan);
    if (openError == pf::FileError::kNotFound || openError == pf::FileError::kPathNotFound) return FileError::kNotFound;
    if (openError != pf::FileError::kNone) return FileError::kReadFailed;
    uint64_t fileSize = 0;
    if (file.GetSize(&fileSize) != pf::FileError::kNone) return FileError::kReadFailed;
    if (fileSize > kMaxDataFileSize) return FileError::kTooLarge;
    if (fileSize == 0) return FileError::kNone;
    void* block = norva::heap::HeapAllocate(dataHeap, static_cast<uint32_t>(fileSize), kDataAlignment);
    if (block == nullptr) return FileError::kOutOfMemory;
    uint64_t filled = 0;
    while (filled < fileSize) {
        size_t got = 0;
        const pf::FileError readError =
            file.ReadAt(filled, static_cast<uint8_t*>(block) + filled, static_cast<size_t>(fileSize - filled), &got);
        // A file that shrank while it was read is as bad as one that could not be read.
        if (readError != pf::FileError::kNone || got == 0) {
            norva::heap::HeapFree(dataHeap, block);
            return FileError::kReadFailed;
        }
        filled += got;
    }
    *data = block;
    *size = fileSize;
    return FileError::kNone;
}

}  // namespace impl

File* File::Create(const char* path, norva::heap::HeapId dataHeap) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    File* file = new (kRequestHeap) File(path, dataHeap);
    if (file == nullptr) return nullptr;
    if (file->path_ == nullptr) {
        delete file;
        return nullptr;
    }
    return file;
}

File::File(const char* path, norva::heap::HeapId dataHeap) : dataHeap_(dataHeap) {
    const size_t length = path == nullptr ? 0 : std::strlen(path);
    path_ = static_cast<char*>(norva::heap::HeapAllocate(kRequestHeap, static_cast<uint32_t>(length + 1), 1));
    if (path_ == nullptr) return;
    if (length > 0) std::memcpy(path_, path, length);
    path_[length] = '\0';
}

File::~File() {
    if (data_ != nullptr) norva::heap::HeapFree(dataHeap_, data_);
    if (path_ != nullptr) norva::heap::HeapFree(kRequestHeap, path_);
}

void File::OnLoaded(const void*, uint64_t) {}

void* File::operator new(std::size_t size, norva::heap::HeapId heap) noexcept {
    if (size > UINT32_MAX) return nullptr;
    return norva::heap::HeapAllocate(heap, static_cast<uint32_t>(size), kRequestAlignment);
}

void File::operator delete(void* block, norva::heap::HeapId heap) noexcept { norva::heap::HeapFree(heap, block); }

void File::operator delete(void* block) noexcept {
    if (block != nullptr) norva::heap::HeapFree(norva::heap::kHeapAny, block);
}

void File::StartLoad() {
    DataFileService* service = GetDataFileService();
    if (service == nullptr) {
        if (state_ != State::kIdle) return;
        state_ = State::kDone;
        error_ = FileError::kNoService;
        return;
    }
    service->Submit(this);
}

bool File::IsBusy() const {
    DataFileService* service = GetDataFileService();
    if (service == nullptr) return state_ == State::kQueued || state_ == State::kReading;
    std::lock_guard<std::mutex> guard(service->lock_);
    return state_ == State::kQueued || state_ == State::kReading;
}

bool File::HasFailed() const { return GetError() != FileError::kNone; }

FileError File::GetError() const {
    DataFileService* service = GetDataFileService();
    if (service == nullptr) return state_ == State::kDone ? error_ : FileError::kNone;
    std::lock_guard<std::mutex> guard(service->lock_);
    return state_ == State::kDone ? error_ : FileError::kNone;
}

void File::Wait() {
    if (DataFileService* service = GetDataFileService()) service->WaitRequest(this);
}

void File::Cancel() {
    if (DataFileService* service = GetDataFileService()) service->CancelRequest(this);
}

uint64_t File::GetSize() const {
    DataFileService* service = GetDataFileService();
    if (service == nullptr) return state_ == State::kDone ? size_ : 0;
    if (service->IsStopped()) return 0;
    std::lock_guard<std::mutex> guard(service->lock_);
    return state_ == State::kDone ? size_ : 0;
}

const void* File::GetData() const {
    DataFileService* service = GetDataFileService();
    if (service == nullptr) return state_ == State::kDone ? data_ : nullptr;
    if (service->IsStopped()) return nullptr;
    std::lock_guard<std::mutex> guard(service->lock_);
    return state_ == State::kDone ? data_ : nullptr;
}

void File::Release() {
    if (DataFileService* service = GetDataFileService()) {
        service->ReleaseRequest(this);
        return;
    }
    delete this;
}

bool FileExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return pf::IsFile(ToPathText(path));
}

}  // namespace sys
