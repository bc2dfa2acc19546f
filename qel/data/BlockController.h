// The least block controllers: the passive controller's request queue and states, and the stage controller's
// description record, its creation (the stage block file waited for, the three block groups made) and the
// small-block package names. The stage controller's streaming update is not built here.
#pragma once

#include <cstdint>

#include "qel/data/Block.h"
#include "qel/entity/File.h"
#include "qel/kernel/SharedObject.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

inline constexpr const char* kCommonStageBlockGroupName = "CommonStageBlockGroup";
inline constexpr const char* kLargeStageBlockGroupName = "LargeStageBlockGroup";
inline constexpr const char* kSmallStageBlockGroupName = "SmallStageBlockGroup";
inline constexpr uint32_t kMaxLargeBlockCount = 4;

// A controller that loads and unloads packages only on request, in the blocks of the groups registered with
// it. Requests are queued and worked by Update: a load goes into the first empty block of its group and the
// block is activated once its helper task has made it inactive; an unload deactivates and unloads the block
// holding the package. The thread that updates data bodies (requests may also come from the Lua thread that
// runs there).
class PassiveBlockController : public SharedObject {
public:
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateLoading = 1;
    static constexpr int32_t kStateUnloading = 2;
    static constexpr int32_t kStateSwitching = 3;
    static constexpr uint32_t kRequestLogLimit = 64;

    struct Request {
        bool load = true;
        String groupName;
        Path packagePath;
    };

    // Empty blocks of its groups are left as they are; the controller keeps no block alive.
    ~PassiveBlockController() override;

    // Serves group (null ignored; a group registered twice once).
    void RegisterBlockGroup(BlockGroup* group);
    // Relates every registered group to every other one (true) or undoes exactly that (false).
    void RelateGroups(bool relate);
    // Queues a load or an unload of packagePath in the group registered under groupName: 0, or -1 when no
    // registered group has that name.
    Result LoadRequest(const String& groupName, const Path& packagePath);
    Result UnloadRequest(const String& groupName, const Path& packagePath);
    // One pass over the queue: requests are started in order; a request that cannot start yet (no empty block)
    // waits. The state is loading while loads are queued or blocks load, unloading while unloads are, else idle.
    void Update();
    int32_t GetState() const { return state; }
    // The latest kRequestLogLimit requests accepted, in order (kept for diagnostics).
    const DynamicArray<Request*>& GetRequestLog() const { return requestLog; }
    const DynamicArray<BlockGroup*>& GetBlockGroups() const { return groups; }

private:
    friend SharedPtr<PassiveBlockController> CreatePassiveBlockController();
    PassiveBlockController() = default;
    BlockGroup* FindGroup(const String& name) const;
    Result Queue(bool load, const String& groupName, const Path& packagePath);
    // Starts request; true when it is done with (started or impossible).
    bool Start(const Request& request);

    int32_t state = kStateIdle;
    bool related = false;
    DynamicArray<BlockGroup*> groups;     // not owned; a group's data body keeps it
    DynamicArray<Request*> pending;       // owned (engine heap)
    DynamicArray<Request*> requestLog;    // owned (engine heap)
    DynamicArray<Block*> activating;      // blocks loaded for a request, activated once inactive
};

// A new idle passive controller with no groups.
SharedPtr<PassiveBlockController> CreatePassiveBlockController();

// What a stage block controller is made from; the defaults are the controller's own.
struct StageBlockControllerDesc {
    String name{"StageBlockController"};
    String stageName;
    Path stageBlockFilePath;
    String baseDirectoryPath;
    String baseName;
    bool useBaseDirectoryPathAndName = false;
    uint32_t commonBlockSizeInBytes = 0x100000;
    uint32_t largeBlockCount = 1;  // at most kMaxLargeBlockCount
    uint32_t largeBlockSizeInBytes = 0x100000;
    int16_t centerIndexX = 0;
    int16_t centerIndexZ = 0;
    int32_t blockSizeX = 128;  // world units
    int32_t blockSizeZ = 128;
    int32_t countX = 1;
    int32_t countZ = 1;
    uint32_t blockSizeInBytes = 0x100000;
    int32_t blockMarginX = 0;  // world units
    int32_t blockMarginZ = 0;
    int32_t largeBlockLoadingMarginX = 1;  // small-block cells
    int32_t largeBlockLoadingMarginZ = 1;
};

// The package path of small block (x, z): "%s/%03d/%s_%03d_%03d.fpk" of (baseDirectoryPath, x, baseName, x, z)
// with useBaseDirectoryPathAndName, else "%s_s_%03d_%03d.fpk" of (stageName, x, z).
Path MakeStageBlockPackagePath(const StageBlockControllerDesc& desc, int32_t x, int32_t z);

// A stage streamed in blocks: the common, large and small block groups and the stage block file. Counted; the
// data body that made it holds the only reference. The thread that updates data bodies.
class StageBlockController : public SharedObject {
public:
    const StageBlockControllerDesc& GetDesc() const { return desc; }
    BlockGroup* GetCommonGroup() const { return commonGroup.Get(); }
    BlockGroup* GetLargeGroup() const { return largeGroup.Get(); }
    BlockGroup* GetSmallGroup() const { return smallGroup.Get(); }
    const FilePtr& GetStageBlockFile() const { return stageBlockFile; }
    const Path& GetCommonPackagePath() const { return commonPackagePath; }

private:
    friend SharedPtr<StageBlockController> CreateStageBlockController(const StageBlockControllerDesc& desc);
    StageBlockController() = default;

    StageBlockControllerDesc desc;
    FilePtr stageBlockFile;  // a StageBlockFile, or empty
    SharedPtr<BlockGroup> commonGroup;
    SharedPtr<BlockGroup> largeGroup;
    SharedPtr<BlockGroup> smallGroup;
    Path commonPackagePath;
};

// A new controller for desc: the large block count clamped to 4, the stage block file (when named) found or
// created and waited for, then the groups made in the order common (when its size is not 0), large (when its
// count is not 0), small (countX x countZ blocks). Empty when memory runs out.
SharedPtr<StageBlockController> CreateStageBlockController(const StageBlockControllerDesc& desc);

}  // namespace qel
