// Block groups and blocks: named, fixed pools of equally sized memory blocks into which block packages are
// streamed, the process-wide registry of groups by name, and the helper task that turns a loaded package's
// data-set files into set-up data body sets in time-sliced steps.
//
// Map: BlockGroupDescriptor - BlockGroup (registry, blocks, related groups) - Block (states, operations,
// hand-overs with its package) - impl::BlockHelperTask - the helper task queue.
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/app/DataBodySet.h"
#include "qel/data/BlockPackage.h"
#include "qel/data/DataSetFile.h"
#include "qel/entity/EntityPtr.h"
#include "qel/job/Task.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/StringMap.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class BlockGroup;
class Scene;
class TaskQueue;

namespace impl {
class BlockHelperTask;
}  // namespace impl

// What a block operation answers when it is refused in the block's state ("QEL_FAILED").
inline constexpr Result kResultBlockRefused = static_cast<Result>(0xFFFFFFFFu);

struct BlockGroupDescriptor {
    String name;
    uint32_t blockSize = 1024;  // bytes; rounded up to a multiple of 128
    uint32_t blockCount = 1;
};

// One block of a group: a plain record holding one package at a time. Changed by its controller's thread and
// by its helper task one step at a time; the state is the hand-over point (each side acts only in the states
// its operations require).
class Block {
public:
    static constexpr uint32_t kStateEmpty = 0;
    static constexpr uint32_t kStateLoading = 1;
    static constexpr uint32_t kStateInactive = 2;
    static constexpr uint32_t kStateActive = 3;
    static constexpr uint32_t kStateUnloading = 4;

    static constexpr uint32_t kPhaseIdle = 0;
    static constexpr uint32_t kPhasePackageLoading = 1;
    static constexpr uint32_t kPhaseResolvingLinks = 2;
    static constexpr uint32_t kPhaseMakingBodySets = 3;
    static constexpr uint32_t kPhaseSettingUp = 4;
    static constexpr uint32_t kPhaseChecking = 5;
    static constexpr uint32_t kPhaseFailed = 6;
    static constexpr uint32_t kPhaseInactive = 7;
    static constexpr uint32_t kPhaseActive = 8;
    static constexpr uint32_t kPhaseUnloading = 9;

    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    // An active block is deactivated, an inactive one unloaded; then everything is released.
    ~Block();

    // Refused unless empty with an idle package; otherwise the package is reset and asked to load path (its
    // negative code passed on), then state 1, phase 1, 0.
    Result Load(const Path& path);
    // Refused unless state 2; otherwise phase 9, state 4 and the package's unload (its code; >= 0 becomes 0).
    Result Unload();
    // Refused unless state 2: every body set activated (set first, then its bodies), state 3, phase 8.
    Result Activate();
    // Refused unless state 3: every body set deactivated (bodies first, then the set), state 2, phase 7.
    Result Deactivate();
    // Refused unless empty and every listed block is loaded (state 2 or 3); the list replaces the
    // prerequisites. The second form skips null entries.
    Result SetPrerequisites(const DynamicArray<Block*>& blocks);
    Result SetPrerequisites(Block* const* blocks, uint32_t count);
    // Refused unless empty; empties the prerequisites.
    Result ClearPrerequisites();

    // The package's path when not empty, else the empty path.
    Path GetPackagePath() const;
    // Bytes in use in the package's heap.
    uint32_t GetUsedMemory() const { return embeddedPackage.GetUsedMemory(); }
    // The scene's name; the main scene's when there is no scene; else empty.
    String GetSceneName() const;
    // The recorded data-set file or body set of that path, or null.
    DataSetFile2* GetDataSetFile(const Path& path) const;
    DataBodySet* GetDataBodySet(const Path& path) const;

    // Hand-overs from the package: its files are read; it starts unloading; it gave up (also on a lack of block
    // memory); it finished unloading.
    void OnPackageLoaded();
    void ClearContents();
    void Reset();
    void ResetAfterUnload();

    uint32_t GetState() const { return state; }
    uint32_t GetPhase() const { return phase; }
    BlockGroup* GetGroup() const { return group; }
    BlockPackage& GetPackage() { return embeddedPackage; }
    const DynamicArray<Block*>& GetPrerequisites() const { return prerequisites; }
    const StringMap<EntityPtrT<DataBodySet>>& GetDataBodySets() const { return dataBodySets; }
    const StringMap<DataSetFile2*>& GetDataSetFiles() const { return dataSetFiles; }
    bool HasHelperTask() const { return static_cast<bool>(helperTask); }

private:
    friend class BlockGroup;
    friend class impl::BlockHelperTask;

    void ClearMaps();

    BlockGroup* group = nullptr;  // not owned
    Scene* scene = nullptr;       // not owned; nothing sets it yet
    // Atomic: the hand-over point between the controller's thread and the helper task's executor, which
    // publish the block's other fields to each other through it.
    std::atomic<uint32_t> state{kStateEmpty};
    std::atomic<uint32_t> phase{kPhaseIdle};
    SharedPtr<Task> helperTask;
    BlockPackage* package = &embeddedPackage;
    BlockPackage embeddedPackage;
    StringMap<DataSetFile2*> dataSetFiles;               // not owned: the package holds them
    StringMap<EntityPtrT<DataBodySet>> dataBodySets;
    DynamicArray<Block*> prerequisites;                  // not owned
};

// A named pool of blocks. Counted: the creator keeps it in a SharedPtr; the last release destroys the blocks,
// frees the memory and takes the group out of the registry.
class BlockGroup : public SharedObject {
public:
    static constexpr uint32_t kSizeGranule = 128;
    static constexpr uint32_t kMemoryAlignment = 128;

    // A new registered group (see the descriptor); null when its blocks or memory cannot be had. Any thread.
    static BlockGroup* CreateBlockGroup(const BlockGroupDescriptor& descriptor);
    // The registered group of that name, or null (the registry's read lock). Any thread.
    static BlockGroup* FindBlockGroup(const String& name);
    // OnActModeChanged(mode) on every body of every body set of every loaded block (state 2 or 3) of every
    // group, under the registry's read lock.
    static void BroadcastActModeChanged(int32_t mode);

    ~BlockGroup() override;

    const String& GetName() const { return name; }
    uint32_t GetBlockSize() const { return blockSize; }
    uint32_t GetBlockCount() const { return blockCount; }
    // Block index, or null when index >= blockCount.
    Block* GetBlock(uint32_t index) const;
    // The first empty block, or null.
    Block* FindEmptyBlock() const;
    // The first loaded block (state 2 or 3) whose package path is path, or null.
    Block* FindBlockByPackagePath(const Path& path) const;
    // Appends to the related groups: 0. Removes the first occurrence: 0, or kResultBlockRefused when absent.
    Result AddRelatedGroup(BlockGroup* related);
    Result RemoveRelatedGroup(BlockGroup* related);
    const DynamicArray<BlockGroup*>& GetRelatedGroups() const { return relatedGroups; }

private:
    BlockGroup() = default;

    String name;
    uint32_t blockSize = 0;
    uint32_t blockCount = 0;
    Block* blocks = nullptr;   // blockCount blocks, owned (engine heap)
    void* memory = nullptr;    // blockCount x blockSize bytes, owned (engine heap, 128-byte aligned)
    DynamicArray<BlockGroup*> relatedGroups;  // not owned
};

namespace impl {

// Works a loaded package into set-up body sets: resolve links (phase 2), make body sets (3, time-sliced), set
// bodies up (4, time-sliced), check (5); and waits out a failed package's unload (6). Runs on the helper
// task queue, one step per run.
class BlockHelperTask final : public Task {
public:
    // One step's time budget in phases 3 and 4: a quarter of a 1001/60000 s frame.
    static constexpr double kStepBudgetSeconds = 1001.0 / 240000.0;
    static constexpr double kUnloadWaitSeconds = 1.0 / 60.0;

    explicit BlockHelperTask(Block* block) : block_(block) {}
    void Run(JobContext* context) override;

private:
    void ResolveLinks();
    bool MakeBodySets(uint64_t deadline);
    bool SetUpBodies(uint64_t deadline);

    Block* block_;            // not owned; the block keeps this task while it works
    int32_t fileCursor_ = -1;  // entry of the block's dataSetFiles
    int32_t setCursor_ = -1;   // entry of the block's dataBodySets
    int32_t bodyCursor_ = -1;  // entry of the current set's bodies
    bool started_ = false;
};

}  // namespace impl

// The queue helper tasks are handed to (the engine's task executor); null: none, and loads stay in phase 2 until
// one is set. Any thread.
void SetBlockHelperTaskQueue(TaskQueue* queue);
TaskQueue* GetBlockHelperTaskQueue();

}  // namespace qel
