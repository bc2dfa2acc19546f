// The block package embedded in every block: the block's memory as its heap (a block stack allocator over the
// block's slice of the group's memory), its files by path, and the load and unload hand-overs with its block.
// Reading pack files (".fpk") is the pack-file loader's work; until that hands the files over, a load is
// completed by CompleteLoad with the files added through AddFile.
#pragma once

#include <cstdint>

#include "qel/app/BlockPackageBase.h"
#include "qel/app/BlockStackAllocator.h"
#include "qel/entity/File.h"
#include "qel/property/StringMap.h"

namespace qel {

// States (BlockPackageBase): 0 empty -> Load -> 1 loading -> CompleteLoad(0) -> 2 loaded -> Unload -> 3
// unloading -> 0. A failed load goes back to 0 and resets its block. The block's controller thread or its
// helper task drives it, one at a time.
class BlockPackage final : public BlockPackageBase {
public:
    static constexpr const char* kPackageFileType = "fpk";

    BlockPackage() = default;
    ~BlockPackage() override;

    // Lays the heap over region (capacity bytes, not owned, 16-byte aligned) and names the block that embeds
    // the package. False when the allocator refuses the region.
    bool SetUp(Block* block, void* region, uint32_t capacity);
    // Back to empty: files released, heap compacted, path cleared. Only while empty or after a failed load.
    void ResetPackage();

    Result Poll(Result* result) override;
    // 0 and state 1 with the path recorded; -1 unless empty or without a heap.
    Result Load(Result* result, const Path& path) override;
    // The reader's hand-over: with 0 the package is loaded and its block's OnPackageLoaded runs; with a failure
    // the package is emptied, keeps the code as its result and its block is Reset. -1 unless loading.
    Result CompleteLoad(Result readResult);
    // Unless loaded: -1. Otherwise state 3, the block's ClearContents, the files released, the heap compacted,
    // state 0 and the block's ResetAfterUnload. 0.
    Result Unload(Result* result) override;
    // The file of that path in this package, else in the block's prerequisites' packages; null when none.
    File* FindFile(const Path& path) override;
    void GetFiles(DynamicArray<File*>& files) override;
    File* ResolveFile(const Path& path) override { return FindFile(path); }
    Result AddFile(Result* result, File* file) override;
    BlockStackAllocator* GetArena() override { return hasRegion ? &arena : nullptr; }
    void GetDataSetFilePaths(DynamicArray<Path>& paths) override;
    // Bytes in use in the heap (both stacks); 0 without a heap.
    uint32_t GetUsedMemory() const;

    // The file of that path in this package alone, or null.
    File* FindOwnFile(const Path& path) const;

private:
    void ReleaseFiles();

    BlockStackAllocator arena;
    bool hasRegion = false;
    StringMap<FilePtr> files;  // by path; counted references held while the package has them
};

}  // namespace qel
