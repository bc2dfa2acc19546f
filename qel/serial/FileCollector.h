// The file collector of one entity file read: the files that the file's FilePtr values name, kept alive
// (counted) for the length of the read so that the load resolves them to the same file entities.
#pragma once

#include <cstdint>

#include "qel/container/HashMap.h"
#include "qel/entity/File.h"
#include "qel/string/StringId.h"
#include "qel/value/Path.h"

namespace qel::impl {

// One read uses it on one thread; nothing here locks (the file table has its own lock).
class FileCollector {
public:
    // On unless told otherwise.
    explicit FileCollector(bool enabled = true) : enabled_(enabled) {}
    FileCollector(const FileCollector&) = delete;
    FileCollector& operator=(const FileCollector&) = delete;

    // Nothing when the collector is off, the path is empty or held already (by its id). Otherwise looks the
    // file of that path up, or creates it through the creator of its extension (File::GetOrCreateFile), and
    // keeps a pointer to it under the path. A path for which no file can be had is not kept: a later Add tries
    // again.
    void Add(const Path& path);

    // The file kept for path, or null.
    File* Find(const Path& path) const;
    // Paths kept.
    uint32_t GetCount() const { return files_.Count(); }
    // Gives every kept file that is loading one step of its load (UpdateLoad): whether any is still loading.
    // The reading thread.
    bool StepLoadingFiles();

    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

private:
    bool enabled_;
    HashMap<StringId, FilePtr> files_;  // path id -> a pointer without owner to the file
};

}  // namespace qel::impl
