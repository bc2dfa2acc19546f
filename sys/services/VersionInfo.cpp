// The version record and the update lists: their start-up reads, one step per frame, through data-file requests.
#include "sys/services/VersionInfo.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "norva/heap/Heap.h"
#include "sys/services/File.h"
#include "sys/services/Region.h"

namespace sys {

namespace {

constexpr norva::heap::HeapId kVersionHeap = norva::heap::kHeapShell;
constexpr int32_t kVersionScale = 100;
constexpr int32_t kSecondVersionDefault = 100;
constexpr const char* kDataPackTextDefault = "0.00";
constexpr const char* kSecondTextDefault = "1.00";
constexpr const char* kVersionFileNames[kVersionFileCount] = {
    "Version_dp.bin", "Version_dlcjp.bin", "Version_dlceu.bin", "Version_dlcus.bin", "Version_dlcas.bin"};
constexpr const char* kDataPackUpdateFile = "UpdateDp.bin";
constexpr const char* kRegionUpdateFiles[] = {"UpdateDlcEu.bin", "UpdateDlcUs.bin", "UpdateDlcJp.bin", "UpdateDlcAs.bin"};
constexpr uint32_t kWordSize = 4;

VersionInfo* gVersionInfo = nullptr;  // main thread only
UpdateList* gUpdateList = nullptr;    // main thread only

std::string FolderPath(const char* name) { return std::string(kVersionFolder) + name; }

// The zero-terminated text at offset, read no further than size.
std::string TextAt(const uint8_t* data, uint64_t size, uint64_t offset) {
    if (data == nullptr || offset >= size) return {};
    const char* start = reinterpret_cast<const char*>(data + offset);
    const size_t limit = static_cast<size_t>(size - offset);
    const void* zero = std::memchr(start, '\0', limit);
    return std::string(start, zero != nullptr ? static_cast<const char*>(zero) - start : limit);
}

// A heap-10 block for a singleton of type T; null when one exists or memory is short.
template <class T>
void* AllocateSingleton(T* const* slot) {
    if (*slot != nullptr) return nullptr;
    return norva::heap::HeapAllocate(kVersionHeap, static_cast<uint32_t>(sizeof(T)), static_cast<uint32_t>(alignof(T)));
}

void ReleaseRequest(File** request) {
    if (*request == nullptr) return;
    (*request)->Release();
    *request = nullptr;
}

template <class T>
void DestroySingleton(T** slot) {
    if (*slot == nullptr) return;
    (*slot)->~T();
    norva::heap::HeapFree(kVersionHeap, *slot);
    *slot = nullptr;
}

}  // namespace

int32_t ParseVersionText(const char* text, size_t length) {
    if (text == nullptr) return 0;
    int64_t whole = 0;
    int64_t fraction = 0;
    bool afterPoint = false;
    bool anyDigit = false;
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        anyDigit = true;
        int64_t& part = afterPoint ? fraction : whole;
        // Clamp rather than overflow: a version this large is nonsense either way.
        part = part > std::numeric_limits<int32_t>::max() ? part : part * 10 + (c - '0');
    }
    if (!anyDigit) return 0;
    const int64_t value = whole * kVersionScale + fraction;
    return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

const char* GetVersionFileName(int32_t index) {
    return index >= 1 && index <= kVersionFileCount ? kVersionFileNames[index - 1] : nullptr;
}

const char* GetRegionUpdateFileName(int32_t regionCode) {
    constexpr int32_t kRegions = static_cast<int32_t>(sizeof kRegionUpdateFiles / sizeof kRegionUpdateFiles[0]);
    return regionCode >= 0 && regionCode < kRegions ? kRegionUpdateFiles[regionCode] : kRegionUpdateFiles[0];
}

// ---- VersionInfo

VersionInfo::VersionInfo() {
    versions_[0] = ParseVersionText(kProgramVersionText, std::strlen(kProgramVersionText));
    texts_[0] = kProgramVersionText;
    for (int32_t i = 1; i < kVersionCount; ++i) texts_[i] = kDataPackTextDefault;
    for (int32_t i = 0; i < kVersionCount; ++i) {
        secondVersions_[i] = kSecondVersionDefault;
        secondTexts_[i] = kSecondTextDefault;
    }
}

VersionInfo::~VersionInfo() { ReleaseRequest(&request_); }

bool VersionInfo::Create() {
    void* block = AllocateSingleton(&gVersionInfo);
    if (block == nullptr) return false;
    gVersionInfo = ::new (block) VersionInfo;
    return true;
}
void VersionInfo::Destroy() { DestroySingleton(&gVersionInfo); }
VersionInfo* VersionInfo::GetInstance() { return gVersionInfo; }

void VersionInfo::Advance() {
    ++fileIndex_;
    state_ = fileIndex_ >= kVersionFileCount ? kStateDone : kStateOpen;
}

void VersionInfo::Step() {
    switch (state_) {
    case kStateOpen: {
        const std::string path = FolderPath(kVersionFileNames[fileIndex_]);
        if (!FileExists(path.c_str())) {
            Advance();
            return;
        }
        request_ = File::Create(path.c_str(), kVersionHeap);
        if (request_ == nullptr) return;  // no memory now: try again next frame
        request_->StartLoad();
        state_ = kStateWait;
        return;
    }
    case kStateWait:
        if (request_ == nullptr || !request_->IsBusy()) state_ = kStateParse;
        return;
    case kStateParse: {
        const auto* data = request_ != nullptr ? static_cast<const uint8_t*>(request_->GetData()) : nullptr;
        const uint64_t size = request_ != nullptr ? request_->GetSize() : 0;
        const int32_t index = fileIndex_ + 1;
        if (data != nullptr) {
            texts_[index] = TextAt(data, size, 0);
            versions_[index] = ParseVersionText(texts_[index].data(), texts_[index].size());
            // A file too short for the second text keeps its default.
            if (size > kVersionSecondTextOffset) {
                secondTexts_[index] = TextAt(data, size, kVersionSecondTextOffset);
                secondVersions_[index] = ParseVersionText(secondTexts_[index].data(), secondTexts_[index].size());
            }
        }
        ReleaseRequest(&request_);
        Advance();
        return;
    }
    default:
        return;
    }
}

void VersionInfo::Reset() {
    ReleaseRequest(&request_);
    state_ = kStateOpen;
    fileIndex_ = 0;
}

int32_t VersionInfo::GetVersion(int32_t index) const {
    return index >= 0 && index < kVersionCount ? versions_[index] : 0;
}

int32_t VersionInfo::GetMajor(int32_t index) const {
    const int32_t version = GetVersion(index);
    return version >= kVersionScale ? version / kVersionScale : 0;
}

int32_t VersionInfo::GetMinor(int32_t index) const { return GetVersion(index) % kVersionScale; }

bool VersionInfo::IsSet(int32_t index) const {
    return index == 0 ? GetVersion(0) != kVersionScale : GetVersion(index) != 0;
}

const char* VersionInfo::GetText(int32_t index) const {
    return index >= 0 && index < kVersionCount ? texts_[index].c_str() : "";
}

int32_t VersionInfo::GetSecondVersion(int32_t index) const {
    return index >= 0 && index < kVersionCount ? secondVersions_[index] : 0;
}

// ---- UpdateList

UpdateList::~UpdateList() {
    for (File*& request : requests_) ReleaseRequest(&request);
}

bool UpdateList::Create() {
    void* block = AllocateSingleton(&gUpdateList);
    if (block == nullptr) return false;
    gUpdateList = ::new (block) UpdateList;
    return true;
}
void UpdateList::Destroy() { DestroySingleton(&gUpdateList); }
UpdateList* UpdateList::GetInstance() { return gUpdateList; }

void UpdateList::Step() {
    switch (state_) {
    case kStateStart: {
        const char* names[kListCount] = {kDataPackUpdateFile, GetRegionUpdateFileName(GetRegionCode())};
        for (int32_t list = 0; list < kListCount; ++list) {
            const std::string path = FolderPath(names[list]);
            if (!FileExists(path.c_str())) continue;
            requests_[list] = File::Create(path.c_str(), kVersionHeap);
            if (requests_[list] != nullptr) requests_[list]->StartLoad();
        }
        state_ = kStateWait;
        return;
    }
    case kStateWait:
        for (const File* request : requests_) {
            if (request != nullptr && request->IsBusy()) return;
        }
        state_ = kStateRead;
        return;
    case kStateRead:
        for (int32_t list = 0; list < kListCount; ++list) {
            lists_[list].clear();
            File* request = requests_[list];
            const auto* data = request != nullptr ? static_cast<const uint8_t*>(request->GetData()) : nullptr;
            const uint64_t size = request != nullptr ? request->GetSize() : 0;
            for (uint64_t at = 0; data != nullptr && at + kWordSize <= size; at += kWordSize) {
                lists_[list].push_back(uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 |
                                       uint32_t{data[at + 3]} << 24);
            }
            if (lists_[list].empty()) lists_[list].push_back(0);
            ReleaseRequest(&requests_[list]);
        }
        state_ = kStateDone;
        return;
    default:
        return;
    }
}

bool UpdateList::HasChange(int32_t list, int32_t kind, uint32_t from, uint32_t to) const {
    if (list < 0 || list >= kListCount) return false;
    uint32_t flag = 0;
    if (kind == 0) flag = kChangeKind0;
    if (kind == 1) flag = kChangeKind1;
    if (flag == 0) return false;
    for (const uint32_t entry : lists_[list]) {
        const uint32_t version = entry & kVersionMask;
        if (from < version && version <= to && (entry & flag) != 0) return true;
    }
    return false;
}

}  // namespace sys
