// The file collector of an entity file read.
#include "qel/serial/FileCollector.h"

namespace qel::impl {

void FileCollector::Add(const Path& path) {
    if (!enabled_ || path.IsEmpty() || files_.Find(path.GetId()) != nullptr) return;
    // The file the path names, made (not loaded) when the file table has none yet: the load's file pointers
    // resolve to this same file entity.
    FilePtr file = File::GetOrCreateFile(path);
    // Out of memory only costs the collector its hold; the load still finds the file by path.
    if (file) files_.Insert(path.GetId(), file);
}

bool FileCollector::StepLoadingFiles() {
    bool loading = false;
    for (auto& entry : files_) {
        File* file = entry.Value().Get();
        if (file != nullptr && file->GetLoadState() == File::kLoadStateLoading && file->UpdateLoad()) loading = true;
    }
    return loading;
}

File* FileCollector::Find(const Path& path) const {
    const FilePtr* file = files_.Find(path.GetId());
    return file != nullptr ? file->Get() : nullptr;
}

}  // namespace qel::impl
