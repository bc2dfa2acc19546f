// Block controller data: qel::StageBlockControllerData, the authored geometry, memory and package naming of a
// stage streamed in blocks, and its body, which creates the stage block controller while the data is enabled.
#pragma once

#include <cstdint>

#include "qel/app/Data.h"
#include "qel/data/BlockController.h"
#include "qel/data/DataBody.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/File.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/property/DynamicArray.h"
#include "qel/entity/EntityLink.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class Lua;
class Script;

namespace impl {
class EntityLoadContext;
class HandlerSlotList;
}  // namespace impl

// Properties, by index, all "RW": 0 "enable", 1 "loadWithDataProperty" (bool), 2 "scriptPath" (Path), 3
// "blockGroups" (DynamicArray of EntityLink to BlockGroupData, through the handler), 4
// "isAddRelatedBlockGroupEachOther" (bool), 5 "referrerBlockGroupName" (String, stored only).
//
// Class "PassiveBlockControllerData", version 2, super class Data, default creator. The thread that owns its set.
class PassiveBlockControllerData : public Data {
public:
    static constexpr uint16_t kClassVersion = 2;
    static constexpr int16_t kPropertyBlockGroups = 3;

    PassiveBlockControllerData() = default;
    explicit PassiveBlockControllerData(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    static EntityPtr Create();
    // A new PassiveBlockControllerDataBody over context's slots (entity block heap).
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override;

    bool enable = false;
    bool loadWithDataProperty = false;
    Path scriptPath;
    DynamicArray<EntityLink> blockGroups;
    bool isAddRelatedBlockGroupEachOther = false;
    String referrerBlockGroupName;

private:
    static EntityPtr CreateForScript(Lua& context);
};

namespace impl {

// "blockGroups": a written or inserted link to an entity that is not a BlockGroupData is refused (handled,
// nothing stored); others are stored at the element index. A link to nothing is accepted.
class PassiveBlockControllerDataPropertyHandler final : public PropertyEventHandler {
public:
    bool OnSet(const PropertyAccessContext& context, const Value& value) override;
    bool OnInsert(const PropertyAccessContext& context, const Value& value) override;
    static PassiveBlockControllerDataPropertyHandler& Get();
};

}  // namespace impl

// Class "PassiveBlockController", version 0, super class DataBody; script class "PassiveBlockController"
// ("LoadRequest", "UnloadRequest", "GetBlockGroup"). Update runs the states 0 stopped, 1 requested, 2 loading,
// 3 running, 4 stopping; the attached script's "OnStart", "OnPostActivate" and "OnEnd" are called with the body
// (results and failures ignored). The thread that updates data bodies.
class PassiveBlockControllerDataBody : public DataBody {
public:
    static constexpr int32_t kStateStopped = 0;
    static constexpr int32_t kStateRequested = 1;
    static constexpr int32_t kStateLoading = 2;
    static constexpr int32_t kStateRunning = 3;
    static constexpr int32_t kStateStopping = 4;

    explicit PassiveBlockControllerDataBody(impl::HandlerSlotList& slots) : DataBody(slots) {}
    ~PassiveBlockControllerDataBody() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    void Update() override;

    PassiveBlockController* GetController() const { return controller.Get(); }
    Script* GetScript() const;
    int32_t GetState() const { return state; }

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    // "FindInstance"(name) or (bucketName, name): the body of that name in the main game's buckets (or in that
    // bucket only); nil when none; no value when argument 1 is not a string.
    static int LuaFindInstance(Lua& context);
    int LuaLoadRequest(Lua& context);
    int LuaUnloadRequest(Lua& context);
    int LuaGetBlockGroup(Lua& context);

    PassiveBlockControllerData* GetControllerData() const;
    void Start(PassiveBlockControllerData& data);
    void CallScript(const char* function);
    // The automatic load or unload requests from the linked groups' "block" paths.
    void RequestFromData(PassiveBlockControllerData& data, bool load);
    // The body of linked data in this body's set when it is a block group body, else null.
    DataBody* LinkedGroupBody(EntityLink& link) const;

    SharedPtr<PassiveBlockController> controller;
    EntityPtr script;  // a Script, or empty
    int32_t state = kStateStopped;
    DynamicArray<Path> packagePaths;  // scratch: the paths of one group
    bool relatedGroupsApplied = false;
};

// Properties, by index, all single and "RW": 0 "enable", 1 "stageName", 2 "useBaseDirectoryPathAndName", 3
// "baseDirectoryPath", 4 "baseName", 5 "blockSizeX", 6 "blockSizeZ", 7 "countX", 8 "countZ", 9 "centerIndexX",
// 10 "centerIndexZ", 11 "blockSizeInBytes", 12 "blockMarginX", 13 "blockMarginZ", 14 "commonBlockSizeInBytes",
// 15 "largeBlockCount", 16 "largeBlockSizeInBytes", 17 "largeBlockLoadingMarginX", 18
// "largeBlockLoadingMarginZ", 19 "stageBlockFile" (FilePtr, file kind "qstb").
//
// Class "StageBlockControllerData", version 4, super class Data, default creator. The thread that owns its set.
class StageBlockControllerData : public Data {
public:
    static constexpr uint16_t kClassVersion = 4;
    static constexpr int16_t kPropertyStageBlockFile = 19;
    // The stage a new data names: a development asset.
    static constexpr const char* kDefaultStageName = "dev/stage/test_stage";

    // "stageBlockFile" offers the file kind "qstb" (replacing the caller's list).
    class PropertyHandler final : public PropertyEventHandler {
    public:
        bool GetFileExtensions(const PropertyAccessContext& context, DynamicArray<String>& extensions) override;
        static PropertyHandler& Get();
    };

    StageBlockControllerData() = default;
    explicit StageBlockControllerData(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    static EntityPtr Create();
    // A new StageBlockControllerDataBody over context's slots (entity block heap).
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override;

    // The controller's description from the data: name, texts, sizes and margins; the large block count
    // clamped to 4; the centre indices narrowed to 16 bits; the stage block file's path when it names one.
    StageBlockControllerDesc MakeDesc() const;

    bool enable = false;
    String stageName{kDefaultStageName};
    bool useBaseDirectoryPathAndName = false;
    String baseDirectoryPath;
    String baseName;
    uint32_t blockSizeX = 1000;
    uint32_t blockSizeZ = 1000;
    uint32_t countX = 3;
    uint32_t countZ = 3;
    uint32_t centerIndexX = 100;
    uint32_t centerIndexZ = 100;
    uint32_t blockSizeInBytes = 1048576;
    uint32_t blockMarginX = 0;
    uint32_t blockMarginZ = 0;
    uint32_t commonBlockSizeInBytes = 0;
    uint32_t largeBlockCount = 0;
    uint32_t largeBlockSizeInBytes = 1048576;
    uint32_t largeBlockLoadingMarginX = 0;
    uint32_t largeBlockLoadingMarginZ = 0;
    FilePtr stageBlockFile;

private:
    static EntityPtr CreateForScript(Lua& context);
};

// Class "StageBlockControllerDataBody", version 0; no script class. Update switches the controller with
// "enable": on, a controller from the data's description; off, the controller is released and the change is
// recorded only at the next update. The thread that updates data bodies.
class StageBlockControllerDataBody : public DataBody {
public:
    explicit StageBlockControllerDataBody(impl::HandlerSlotList& slots) : DataBody(slots) {}

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    void Update() override;

    StageBlockController* GetController() const { return controller.Get(); }
    bool GetAppliedEnable() const { return appliedEnable; }

private:
    bool appliedEnable = false;
    SharedPtr<StageBlockController> controller;
};

}  // namespace qel
