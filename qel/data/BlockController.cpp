// The least block controllers: the passive controller's queue, the stage controller's creation and names.
#include "qel/data/BlockController.h"

#include <new>

#include "qel/data/StageBlockFile.h"

namespace qel {

// ---------------------------------------------------------------------------------------------------------------
// PassiveBlockController
// ---------------------------------------------------------------------------------------------------------------
SharedPtr<PassiveBlockController> CreatePassiveBlockController() {
    return SharedPtr<PassiveBlockController>(new (std::nothrow) PassiveBlockController());
}

PassiveBlockController::~PassiveBlockController() {
    if (related) RelateGroups(false);
    for (Request* request : pending) delete request;
    for (Request* request : requestLog) delete request;
}

void PassiveBlockController::RegisterBlockGroup(BlockGroup* group) {
    if (group == nullptr) return;
    for (BlockGroup* known : groups) {
        if (known == group) return;
    }
    groups.PushBack(group);
}

void PassiveBlockController::RelateGroups(bool relate) {
    if (relate == related) return;
    for (BlockGroup* group : groups) {
        for (BlockGroup* other : groups) {
            if (other == group) continue;
            if (relate) {
                group->AddRelatedGroup(other);
            } else {
                group->RemoveRelatedGroup(other);
            }
        }
    }
    related = relate;
}

BlockGroup* PassiveBlockController::FindGroup(const String& name) const {
    for (BlockGroup* group : groups) {
        if (group->GetName() == name) return group;
    }
    return nullptr;
}

Result PassiveBlockController::Queue(bool load, const String& groupName, const Path& packagePath) {
    if (FindGroup(groupName) == nullptr) return kResultFailed;
    pending.PushBack(new Request{load, groupName, packagePath});
    // The log keeps the latest requests only, so a long-running controller stays bounded.
    if (requestLog.count >= kRequestLogLimit) {
        delete requestLog[0];
        requestLog.Erase(0);
    }
    requestLog.PushBack(new Request{load, groupName, packagePath});
    state = load ? kStateLoading : kStateUnloading;
    return kResultOk;
}

Result PassiveBlockController::LoadRequest(const String& groupName, const Path& packagePath) {
    return Queue(true, groupName, packagePath);
}

Result PassiveBlockController::UnloadRequest(const String& groupName, const Path& packagePath) {
    return Queue(false, groupName, packagePath);
}

bool PassiveBlockController::Start(const Request& request) {
    BlockGroup* group = FindGroup(request.groupName);
    if (group == nullptr) return true;
    if (request.load) {
        if (group->FindBlockByPackagePath(request.packagePath) != nullptr) return true;  // already there
        Block* block = group->FindEmptyBlock();
        if (block == nullptr) return false;
        if (block->Load(request.packagePath) == kResultOk) activating.PushBack(block);
        return true;
    }
    Block* block = group->FindBlockByPackagePath(request.packagePath);
    if (block == nullptr) return true;
    block->Deactivate();
    block->Unload();
    return true;
}

void PassiveBlockController::Update() {
    uint32_t next = 0;
    while (next < pending.count) {
        if (!Start(*pending[next])) {
            ++next;
            continue;
        }
        delete pending[next];
        pending.Erase(next);
    }
    bool loading = false;
    for (uint32_t i = 0; i < activating.count;) {
        Block* block = activating[i];
        if (block->GetState() == Block::kStateInactive) block->Activate();
        if (block->GetState() == Block::kStateLoading) {
            loading = true;
            ++i;
        } else {
            activating.Erase(i);
        }
    }
    bool unloading = false;
    for (BlockGroup* group : groups) {
        for (uint32_t i = 0; i < group->GetBlockCount(); ++i) {
            if (group->GetBlock(i)->GetState() == Block::kStateUnloading) unloading = true;
        }
    }
    for (const Request* request : pending) (request->load ? loading : unloading) = true;
    state = loading ? kStateLoading : unloading ? kStateUnloading : kStateIdle;
}

// ---------------------------------------------------------------------------------------------------------------
// StageBlockController
// ---------------------------------------------------------------------------------------------------------------

Path MakeStageBlockPackagePath(const StageBlockControllerDesc& desc, int32_t x, int32_t z) {
    if (desc.useBaseDirectoryPathAndName) {
        return Path(String::Format("%s/%03d/%s_%03d_%03d.fpk", desc.baseDirectoryPath.GetText(), x,
                                   desc.baseName.GetText(), x, z));
    }
    return Path(String::Format("%s_s_%03d_%03d.fpk", desc.stageName.GetText(), x, z));
}

SharedPtr<StageBlockController> CreateStageBlockController(const StageBlockControllerDesc& source) {
    SharedPtr<StageBlockController> controller(new (std::nothrow) StageBlockController());
    if (!controller) return controller;
    StageBlockControllerDesc& desc = controller->desc;
    desc = source;
    if (desc.largeBlockCount > kMaxLargeBlockCount) desc.largeBlockCount = kMaxLargeBlockCount;
    if (!desc.stageBlockFilePath.IsEmpty()) {
        FilePtr file = File::GetOrCreateFile(desc.stageBlockFilePath);
        if (file && file->GetEntityInfo().IsKindOf(&StageBlockFile::GetClassInfo())) {
            file->WaitForLoad();
            controller->commonPackagePath = static_cast<StageBlockFile*>(file.Get())->GetCommonPackagePath();
            controller->stageBlockFile = file;
        }
    }
    if (desc.commonBlockSizeInBytes != 0) {
        controller->commonGroup = SharedPtr<BlockGroup>(
            BlockGroup::CreateBlockGroup({String(kCommonStageBlockGroupName), desc.commonBlockSizeInBytes, 1}));
    }
    if (desc.largeBlockCount != 0) {
        controller->largeGroup = SharedPtr<BlockGroup>(BlockGroup::CreateBlockGroup(
            {String(kLargeStageBlockGroupName), desc.largeBlockSizeInBytes, desc.largeBlockCount}));
    }
    const int64_t smallCount = static_cast<int64_t>(desc.countX) * desc.countZ;
    if (smallCount > 0 && smallCount <= UINT32_MAX) {
        controller->smallGroup = SharedPtr<BlockGroup>(BlockGroup::CreateBlockGroup(
            {String(kSmallStageBlockGroupName), desc.blockSizeInBytes, static_cast<uint32_t>(smallCount)}));
    }
    return controller;
}

}  // namespace qel
