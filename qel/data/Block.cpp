// Block groups and blocks: the registry, group creation and destruction, the block operations and hand-overs,
// and the helper task's phases.
#include "qel/data/Block.h"

#include <atomic>
#include <new>

#include "qel/app/AllocationContext.h"
#include "qel/app/BlockHeap.h"
#include "qel/app/DataSet.h"
#include "qel/app/EntityLinkResolution.h"
#include "qel/app/Scene.h"
#include "qel/job/TaskQueue.h"
#include "qel/kernel/Allocator.h"
#include "qel/kernel/SpinLock.h"
#include "qel/process/HighResolutionClock.h"

namespace qel {
namespace {

constexpr size_t kBlockArrayAlignment = 16;
constexpr const char* kDefaultGroupName = "BlockGroup";
constexpr const char* kCounterFormat = "%s%04llu";

// The registry of groups by name: writers are creation and destruction, readers the lookups and the broadcast.
ReadWriteSpinLock registryLock;
StringMap<BlockGroup*>& Registry() {  // guarded by registryLock
    static StringMap<BlockGroup*> registry;
    return registry;
}

std::atomic<TaskQueue*> helperQueue{nullptr};  // atomic: set by the engine or a test, read by block loads

class SharedRegistryHold {
public:
    SharedRegistryHold() { registryLock.LockShared(); }
    ~SharedRegistryHold() { registryLock.UnlockShared(); }
};
class ExclusiveRegistryHold {
public:
    ExclusiveRegistryHold() { registryLock.LockExclusive(); }
    ~ExclusiveRegistryHold() { registryLock.UnlockExclusive(); }
};

// The unique group name (registryLock held): see BucketCollector's rule, which this one shares.
String UniqueGroupName(const String& wanted) {
    const StringMap<BlockGroup*>& registry = Registry();
    if (registry.Find(wanted) == -1) return wanted;
    const char* text = wanted.GetText();
    const uint32_t length = wanted.GetLength();
    uint32_t digitsStart = length;
    while (digitsStart > 0 && text[digitsStart - 1] >= '0' && text[digitsStart - 1] <= '9') --digitsStart;
    String base = wanted;
    unsigned long long number = 0;
    if (digitsStart > 0 && digitsStart < length) {
        base = wanted.Substring(0, digitsStart);
        for (uint32_t i = digitsStart; i < length; ++i) {
            const unsigned long long digit = static_cast<unsigned long long>(text[i] - '0');
            number = number > (~0ull - digit) / 10 ? ~0ull : number * 10 + digit;
        }
    }
    // At most count + 1 candidates can be taken.
    for (uint64_t tries = 0; tries <= static_cast<uint64_t>(registry.count) + 1; ++tries) {
        const String candidate = String::Format(kCounterFormat, base.GetText(), number);
        if (registry.Find(candidate) == -1) return candidate;
        number = number == ~0ull ? 0 : number + 1;
    }
    return String::Format(kCounterFormat, base.GetText(), number);
}

template <class T, class F>
void ForEachValue(const StringMap<T>& map, F&& f) {
    for (int32_t i = map.first; i != -1; i = map.entries[i].next) f(map.entries[i].key, map.values[i]);
}

bool IsLoadedState(uint32_t state) { return state == Block::kStateInactive || state == Block::kStateActive; }

uint64_t DeadlineAfter(double seconds) {
    return GetHighResolutionTick() + static_cast<uint64_t>(seconds * static_cast<double>(GetTickFrequency()));
}

}  // namespace

void SetBlockHelperTaskQueue(TaskQueue* queue) { helperQueue.store(queue, std::memory_order_release); }
TaskQueue* GetBlockHelperTaskQueue() { return helperQueue.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------------------------------------------
// BlockGroup
// ---------------------------------------------------------------------------------------------------------------
BlockGroup* BlockGroup::CreateBlockGroup(const BlockGroupDescriptor& descriptor) {
    const uint32_t size = (descriptor.blockSize + (kSizeGranule - 1)) & ~(kSizeGranule - 1);
    const uint64_t total = static_cast<uint64_t>(size) * descriptor.blockCount;
    if (size == 0 || descriptor.blockCount == 0 || total > UINT32_MAX) return nullptr;
    BlockGroup* group = new (std::nothrow) BlockGroup();
    if (group == nullptr) return nullptr;
    group->blockSize = size;
    group->blockCount = descriptor.blockCount;
    void* blockSlots = Allocate(sizeof(Block) * descriptor.blockCount, kBlockArrayAlignment);
    group->memory = Allocate(static_cast<size_t>(total), kMemoryAlignment);
    if (blockSlots == nullptr || group->memory == nullptr) {
        Free(blockSlots);
        Free(group->memory);
        group->memory = nullptr;
        group->blockCount = 0;
        delete group;
        return nullptr;
    }
    group->blocks = static_cast<Block*>(blockSlots);
    for (uint32_t i = 0; i < descriptor.blockCount; ++i) {
        Block* block = ::new (static_cast<void*>(group->blocks + i)) Block();
        block->group = group;
        block->embeddedPackage.SetUp(block, static_cast<uint8_t*>(group->memory) + static_cast<size_t>(i) * size,
                                     size);
    }
    ExclusiveRegistryHold hold;
    group->name = UniqueGroupName(descriptor.name.IsEmpty() ? String(kDefaultGroupName) : descriptor.name);
    Registry().Insert(group->name, group);
    return group;
}

BlockGroup* BlockGroup::FindBlockGroup(const String& name) {
    SharedRegistryHold hold;
    BlockGroup* const* found = Registry().FindValue(name);
    return found != nullptr ? *found : nullptr;
}

void BlockGroup::BroadcastActModeChanged(int32_t mode) {
    SharedRegistryHold hold;
    ForEachValue(Registry(), [mode](const String&, BlockGroup* group) {
        for (uint32_t i = 0; i < group->blockCount; ++i) {
            Block& block = group->blocks[i];
            if (!IsLoadedState(block.state)) continue;
            ForEachValue(block.dataBodySets, [mode](const String&, const EntityPtrT<DataBodySet>& set) {
                if (!set) return;
                ForEachValue(set->GetDataBodyList(), [mode](const String&, const EntityPtrT<DataBody>& body) {
                    if (body) body->OnActModeChanged(mode);
                });
            });
        }
    });
}

BlockGroup::~BlockGroup() {
    if (blocks != nullptr) {
        for (uint32_t i = 0; i < blockCount; ++i) blocks[i].~Block();
        Free(blocks);
    }
    Free(memory);
    if (!name.IsEmpty()) {
        ExclusiveRegistryHold hold;
        BlockGroup* const* entry = Registry().FindValue(name);
        if (entry != nullptr && *entry == this) Registry().Erase(name);
    }
}

Block* BlockGroup::GetBlock(uint32_t index) const { return index < blockCount ? &blocks[index] : nullptr; }

Block* BlockGroup::FindEmptyBlock() const {
    for (uint32_t i = 0; i < blockCount; ++i) {
        if (blocks[i].state == Block::kStateEmpty) return &blocks[i];
    }
    return nullptr;
}

Block* BlockGroup::FindBlockByPackagePath(const Path& path) const {
    for (uint32_t i = 0; i < blockCount; ++i) {
        if (IsLoadedState(blocks[i].state) && blocks[i].GetPackagePath() == path) return &blocks[i];
    }
    return nullptr;
}

Result BlockGroup::AddRelatedGroup(BlockGroup* related) {
    relatedGroups.PushBack(related);
    return kResultOk;
}

Result BlockGroup::RemoveRelatedGroup(BlockGroup* related) {
    for (uint32_t i = 0; i < relatedGroups.count; ++i) {
        if (relatedGroups[i] != related) continue;
        relatedGroups.Erase(i);
        if (relatedGroups.count <= relatedGroups.capacity / 4) relatedGroups.SetCapacity(relatedGroups.capacity / 2);
        return kResultOk;
    }
    return kResultBlockRefused;
}

// ---------------------------------------------------------------------------------------------------------------
// Block
// ---------------------------------------------------------------------------------------------------------------
Block::~Block() {
    if (state == kStateActive) Deactivate();
    if (state == kStateInactive) Unload();
    if (helperTask) {
        helperTask->Cancel();
        helperTask.Reset();
    }
    prerequisites.Clear();
    ClearMaps();
}

void Block::ClearMaps() {
    dataBodySets = StringMap<EntityPtrT<DataBodySet>>();
    dataSetFiles = StringMap<DataSetFile2*>();
}

Result Block::Load(const Path& path) {
    if (state != kStateEmpty || embeddedPackage.GetState() != BlockPackageBase::kStateEmpty) {
        return kResultBlockRefused;
    }
    embeddedPackage.ResetPackage();
    package = &embeddedPackage;
    const Result code = package->Load(nullptr, path);
    if (Failed(code)) return code;
    state = kStateLoading;
    phase = kPhasePackageLoading;
    return kResultOk;
}

Result Block::Unload() {
    if (state != kStateInactive) return kResultBlockRefused;
    phase = kPhaseUnloading;
    state = kStateUnloading;
    const Result code = package->Unload(nullptr);
    return Failed(code) ? code : kResultOk;
}

Result Block::Activate() {
    if (state != kStateInactive) return kResultBlockRefused;
    ForEachValue(dataBodySets, [](const String&, const EntityPtrT<DataBodySet>& set) {
        if (set) set->ActivateAll();
    });
    state = kStateActive;
    phase = kPhaseActive;
    return kResultOk;
}

Result Block::Deactivate() {
    if (state != kStateActive) return kResultBlockRefused;
    ForEachValue(dataBodySets, [](const String&, const EntityPtrT<DataBodySet>& set) {
        if (set) set->DeactivateAll();
    });
    state = kStateInactive;
    phase = kPhaseInactive;
    return kResultOk;
}

Result Block::SetPrerequisites(const DynamicArray<Block*>& blocks) { return SetPrerequisites(blocks.data, blocks.count); }

Result Block::SetPrerequisites(Block* const* blocks, uint32_t count) {
    if (state != kStateEmpty) return kResultBlockRefused;
    for (uint32_t i = 0; i < count; ++i) {
        if (blocks[i] != nullptr && !IsLoadedState(blocks[i]->state)) return kResultBlockRefused;
    }
    prerequisites.Clear();
    for (uint32_t i = 0; i < count; ++i) {
        if (blocks[i] != nullptr) prerequisites.PushBack(blocks[i]);
    }
    return kResultOk;
}

Result Block::ClearPrerequisites() {
    if (state != kStateEmpty) return kResultBlockRefused;
    prerequisites.Clear();
    return kResultOk;
}

Path Block::GetPackagePath() const { return state != kStateEmpty ? package->GetPath() : Path(); }

String Block::GetSceneName() const {
    if (scene != nullptr) return scene->GetName();
    if (Scene* main = GetMainScene()) return main->GetName();
    return String();
}

DataSetFile2* Block::GetDataSetFile(const Path& path) const {
    DataSetFile2* const* found = dataSetFiles.FindValue(path);
    return found != nullptr ? *found : nullptr;
}

DataBodySet* Block::GetDataBodySet(const Path& path) const {
    const EntityPtrT<DataBodySet>* found = dataBodySets.FindValue(path);
    return found != nullptr ? found->Get() : nullptr;
}

void Block::OnPackageLoaded() {
    DynamicArray<File*> files;
    package->GetFiles(files);
    for (File* file : files) {
        if (auto* dataSetFile = dynamic_cast<DataSetFile2*>(file)) dataSetFiles.Insert(file->GetPath(), dataSetFile);
    }
    helperTask = SharedPtr<Task>(new impl::BlockHelperTask(this));
    phase = kPhaseResolvingLinks;
    if (TaskQueue* queue = GetBlockHelperTaskQueue()) queue->Attach(helperTask.Get());
}

void Block::ClearContents() { ClearMaps(); }

void Block::Reset() {
    ClearMaps();
    if (embeddedPackage.GetState() == BlockPackageBase::kStateLoaded) {
        package->Unload(nullptr);
    } else if (embeddedPackage.GetState() != BlockPackageBase::kStateUnloading) {
        embeddedPackage.ResetPackage();
    }
    helperTask.Reset();
    state = kStateEmpty;
    phase = kPhaseIdle;
}

void Block::ResetAfterUnload() {
    package = &embeddedPackage;
    state = kStateEmpty;
    phase = kPhaseIdle;
}

// ---------------------------------------------------------------------------------------------------------------
// The helper task
// ---------------------------------------------------------------------------------------------------------------
namespace impl {

void BlockHelperTask::ResolveLinks() {
    BlockDataLinkResolver resolver(block_->package);
    ForEachValue(block_->dataSetFiles, [&resolver](const String&, DataSetFile2* file) {
        if (file != nullptr && file->GetDataSet()) ResolveDataSetLinks(resolver, *file->GetDataSet());
    });
}

bool BlockHelperTask::MakeBodySets(uint64_t deadline) {
    const StringMap<DataSetFile2*>& files = block_->dataSetFiles;
    if (!started_) {
        fileCursor_ = files.first;
        started_ = true;
    }
    while (fileCursor_ != -1) {
        DataSetFile2* file = files.values[fileCursor_];
        const String key = files.entries[fileCursor_].key;
        fileCursor_ = files.entries[fileCursor_].next;
        if (file != nullptr && file->GetDataSet()) {
            EntityPtrT<DataBodySet> set;
            {
                ScopedAllocationOwner owner(block_->package);
                set = file->GetDataSet()->CreateDataBodySet(true);
            }
            if (set) {
                set->SetBlock(block_);
                block_->dataBodySets.Insert(key, set);
            }
        }
        if (GetHighResolutionTick() >= deadline) return false;
    }
    return true;
}

bool BlockHelperTask::SetUpBodies(uint64_t deadline) {
    const StringMap<EntityPtrT<DataBodySet>>& sets = block_->dataBodySets;
    while (setCursor_ != -1) {
        DataBodySet* set = sets.values[setCursor_].Get();
        if (set != nullptr) {
            const StringMap<EntityPtrT<DataBody>>& bodies = set->GetDataBodyList();
            if (bodyCursor_ == -2) bodyCursor_ = bodies.first;
            while (bodyCursor_ != -1) {
                DataBody* body = bodies.values[bodyCursor_].Get();
                bodyCursor_ = bodies.entries[bodyCursor_].next;
                if (body != nullptr && (body->GetFlags() & DataBody::kFlagSetUpPending) != 0) {
                    ScopedAllocationOwner owner(block_->package);
                    body->SetUp();
                }
                if (GetHighResolutionTick() > deadline) return false;
            }
            if ((set->GetFlags() & DataBody::kFlagSetUpPending) != 0) {
                ScopedAllocationOwner owner(block_->package);
                set->SetUp();
            }
        }
        setCursor_ = sets.entries[setCursor_].next;
        bodyCursor_ = -2;
        if (GetHighResolutionTick() > deadline) return setCursor_ == -1;
    }
    return true;
}

void BlockHelperTask::Run(JobContext* /*context*/) {
    Block& block = *block_;
    // The block keeps this task; once it lets go (Reset), a queued run only ends.
    if (block.helperTask.Get() != this) return;
    switch (block.phase) {
        case Block::kPhaseResolvingLinks:
            ResolveLinks();
            block.phase = Block::kPhaseMakingBodySets;
            RunAgainAfter(0);
            return;
        case Block::kPhaseMakingBodySets:
            try {
                if (MakeBodySets(DeadlineAfter(kStepBudgetSeconds))) {
                    setCursor_ = block.dataBodySets.first;
                    bodyCursor_ = -2;
                    block.phase = Block::kPhaseSettingUp;
                }
            } catch (const BlockAllocationException&) {
                // No room in the block: the load is abandoned and the block is empty again.
                SharedPtr<Task> self(block.helperTask);
                block.Reset();
                return;
            }
            RunAgainAfter(0);
            return;
        case Block::kPhaseSettingUp:
            try {
                if (SetUpBodies(DeadlineAfter(kStepBudgetSeconds))) block.phase = Block::kPhaseChecking;
            } catch (const BlockAllocationException&) {
                block.ClearMaps();
                block.phase = Block::kPhaseFailed;
                block.package->Unload(nullptr);
            }
            RunAgainAfter(0);
            return;
        case Block::kPhaseChecking: {
            bool pending = false;
            ForEachValue(block.dataBodySets, [&pending](const String&, const EntityPtrT<DataBodySet>& set) {
                if (set && set->HasPendingSetUp()) pending = true;
            });
            if (pending) {
                setCursor_ = block.dataBodySets.first;
                bodyCursor_ = -2;
                block.phase = Block::kPhaseSettingUp;
                RunAgainAfter(0);
                return;
            }
            // The task lets go of the block before the state hands it to the controller's thread.
            SharedPtr<Task> self(block.helperTask);  // this run ends before the task goes
            block.helperTask.Reset();
            block.phase = Block::kPhaseInactive;
            block.state = Block::kStateInactive;
            return;
        }
        case Block::kPhaseIdle:
            // A failed package that finished unloading at once has already reset the block's state.
            if (block.state == Block::kStateEmpty) {
                SharedPtr<Task> self(block.helperTask);
                block.helperTask.Reset();
            }
            return;
        case Block::kPhaseFailed:
            if (block.package->GetState() == BlockPackageBase::kStateUnloading) {
                RunAgainAfter(kUnloadWaitSeconds);
                return;
            }
            {
                SharedPtr<Task> self(block.helperTask);
                block.helperTask.Reset();
                block.phase = Block::kPhaseIdle;
                block.state = Block::kStateEmpty;
            }
            return;
        default:
            return;
    }
}

}  // namespace impl

}  // namespace qel
