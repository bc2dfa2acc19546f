// The least block package: the block's heap, files by path and the hand-overs with its block.
#include "qel/data/BlockPackage.h"

#include "qel/data/Block.h"
#include "qel/data/DataSetFile.h"

namespace qel {
namespace {

Result Report(Result* result, Result code) {
    if (result != nullptr) *result = code;
    return code;
}

}  // namespace

BlockPackage::~BlockPackage() { ReleaseFiles(); }

bool BlockPackage::SetUp(Block* block, void* region, uint32_t capacity) {
    owner = block;
    hasRegion = region != nullptr && arena.Initialize(region, capacity);
    return hasRegion;
}

void BlockPackage::ReleaseFiles() { files = StringMap<FilePtr>(); }

void BlockPackage::ResetPackage() {
    ReleaseFiles();
    if (hasRegion) {
        arena.CompactHigh();
        arena.CompactLow();
    }
    path = Path();
    state = kStateEmpty;
}

Result BlockPackage::Poll(Result* result) { return Report(result, kResultOk); }

Result BlockPackage::Load(Result* result, const Path& packagePath) {
    if (state != kStateEmpty || !hasRegion) return Report(result, kResultFailed);
    path = packagePath;
    this->result = kResultOk;
    state = kStateLoading;
    return Report(result, kResultOk);
}

Result BlockPackage::CompleteLoad(Result readResult) {
    if (state != kStateLoading) return kResultFailed;
    if (Failed(readResult)) {
        ResetPackage();
        result = readResult;
        if (owner != nullptr) owner->Reset();
        return kResultOk;
    }
    state = kStateLoaded;
    if (owner != nullptr) owner->OnPackageLoaded();
    return kResultOk;
}

Result BlockPackage::Unload(Result* result) {
    if (state != kStateLoaded) return Report(result, kResultFailed);
    state = kStateUnloading;
    if (owner != nullptr) owner->ClearContents();
    ResetPackage();
    if (owner != nullptr) owner->ResetAfterUnload();
    return Report(result, kResultOk);
}

File* BlockPackage::FindOwnFile(const Path& filePath) const {
    const FilePtr* found = files.FindValue(filePath);
    return found != nullptr ? found->Get() : nullptr;
}

File* BlockPackage::FindFile(const Path& filePath) {
    if (File* own = FindOwnFile(filePath)) return own;
    if (owner == nullptr) return nullptr;
    for (Block* prerequisite : owner->GetPrerequisites()) {
        if (prerequisite == nullptr) continue;
        if (File* file = prerequisite->GetPackage().FindOwnFile(filePath)) return file;
    }
    return nullptr;
}

void BlockPackage::GetFiles(DynamicArray<File*>& list) {
    list.Clear();
    for (int32_t i = files.first; i != -1; i = files.entries[i].next) list.PushBack(files.values[i].Get());
}

Result BlockPackage::AddFile(Result* result, File* file) {
    if (file == nullptr) return Report(result, kResultFailed);
    files.Erase(file->GetPath());
    files.Insert(file->GetPath(), FilePtr(file, nullptr));
    return Report(result, kResultOk);
}

void BlockPackage::GetDataSetFilePaths(DynamicArray<Path>& paths) {
    paths.Clear();
    for (int32_t i = files.first; i != -1; i = files.entries[i].next) {
        if (dynamic_cast<DataSetFile2*>(files.values[i].Get()) != nullptr) paths.PushBack(Path(files.entries[i].key));
    }
}

uint32_t BlockPackage::GetUsedMemory() const {
    if (!hasRegion) return 0;
    return arena.GetCapacity() - arena.GetFreeBytes();
}

}  // namespace qel
