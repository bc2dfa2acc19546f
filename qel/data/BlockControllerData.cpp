// Stage block controller data: the class description, the description handed to the controller and the body
// that switches the controller with "enable".
#include "qel/data/BlockControllerData.h"

#include <iterator>
#include <new>

#include "qel/app/HandlerSlotList.h"
#include "qel/app/DataBodySet.h"
#include "qel/data/BlockGroupData.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/ScriptEntity.h"
#include "qel/value/Value.h"
#include "qel/data/StageBlockFile.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr size_t kControllerDataAlignment = 16;

const String& StageBlockFileKind() {
    static const String kind(StageBlockFile::kFileType);
    return kind;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// PassiveBlockControllerData
// ---------------------------------------------------------------------------------------------------------------
PassiveBlockControllerData::PassiveBlockControllerData(impl::EntityLoadContext& context)
    : Data(context),
      enable(impl::LoadedBytes<bool>(&enable)),
      loadWithDataProperty(impl::LoadedBytes<bool>(&loadWithDataProperty)),
      scriptPath(context),
      blockGroups(context),
      isAddRelatedBlockGroupEachOther(impl::LoadedBytes<bool>(&isAddRelatedBlockGroupEachOther)),
      referrerBlockGroupName(context) {
    for (EntityLink& link : blockGroups) link.ResolveLoaded(context);
}

const EntityInfo& PassiveBlockControllerData::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* PassiveBlockControllerData::GetStaticEntityInfo() {
    PropertyEventHandler* handler = &impl::PassiveBlockControllerDataPropertyHandler::Get();
    static const PropertyDescription kProperties[] = {
        {"enable", "enable", "RW", nullptr, QEL_MEMBER_OFFSET(PassiveBlockControllerData, enable), 1,
         PackPropertyWord(0, kTypeBool), nullptr, nullptr},
        {"loadWithDataProperty", "loadWithDataProperty", "RW", nullptr,
         QEL_MEMBER_OFFSET(PassiveBlockControllerData, loadWithDataProperty), 1, PackPropertyWord(1, kTypeBool),
         nullptr, nullptr},
        {"scriptPath", "scriptPath", "RW", nullptr, QEL_MEMBER_OFFSET(PassiveBlockControllerData, scriptPath), 1,
         PackPropertyWord(2, kTypePath), nullptr, nullptr},
        {"blockGroups", "blockGroups", "RW", nullptr, QEL_MEMBER_OFFSET(PassiveBlockControllerData, blockGroups), 1,
         PackPropertyWord(kPropertyBlockGroups, kTypeEntityLink, kContainerDynamicArray), nullptr, handler},
        {"isAddRelatedBlockGroupEachOther", "isAddRelatedBlockGroupEachOther", "RW", nullptr,
         QEL_MEMBER_OFFSET(PassiveBlockControllerData, isAddRelatedBlockGroupEachOther), 1,
         PackPropertyWord(4, kTypeBool), nullptr, nullptr},
        {"referrerBlockGroupName", "referrerBlockGroupName", "RW", nullptr,
         QEL_MEMBER_OFFSET(PassiveBlockControllerData, referrerBlockGroupName), 1, PackPropertyWord(5, kTypeString),
         nullptr, nullptr},
    };
    static const ClassDescription kDescription = {"PassiveBlockControllerData",
                                                  &PassiveBlockControllerData::GetStaticEntityInfo,
                                                  &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  nullptr, 0};
    static impl::StaticEntityInfo info(String("PassiveBlockControllerData"), Data::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(PassiveBlockControllerData)), kClassVersion,
                                       false, false, new EntityLoadCreateFuncT<PassiveBlockControllerData>(), nullptr,
                                       &PassiveBlockControllerData::CreateForScript, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void PassiveBlockControllerData::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr PassiveBlockControllerData::Create() {
    return EntityPtr(new (kControllerDataAlignment, kAllocationTagCore) PassiveBlockControllerData());
}

EntityPtr PassiveBlockControllerData::CreateForScript(Lua& /*context*/) { return Create(); }

void PassiveBlockControllerData::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(new (kControllerDataAlignment, kAllocationTagCore) PassiveBlockControllerDataBody(context));
}

namespace impl {
namespace {

// Whether the link names nothing or a block group data.
bool IsBlockGroupLink(const EntityLink& link) {
    const EntityPtr target = link.GetEntity();
    return !target || target->GetEntityInfo().IsKindOf(BlockGroupData::GetStaticEntityInfo());
}

}  // namespace

bool PassiveBlockControllerDataPropertyHandler::OnSet(const PropertyAccessContext& context, const Value& value) {
    if (context.descriptor == nullptr || context.descriptor->index != PassiveBlockControllerData::kPropertyBlockGroups) {
        return false;
    }
    auto& data = *static_cast<PassiveBlockControllerData*>(static_cast<Entity*>(context.object));
    const EntityLink link = value.ToEntityLink();
    if (IsBlockGroupLink(link) && context.index < data.blockGroups.count) data.blockGroups[context.index] = link;
    return true;
}

bool PassiveBlockControllerDataPropertyHandler::OnInsert(const PropertyAccessContext& context, const Value& value) {
    if (context.descriptor == nullptr || context.descriptor->index != PassiveBlockControllerData::kPropertyBlockGroups) {
        return false;
    }
    auto& data = *static_cast<PassiveBlockControllerData*>(static_cast<Entity*>(context.object));
    const EntityLink link = value.ToEntityLink();
    if (IsBlockGroupLink(link) && context.index <= data.blockGroups.count) data.blockGroups.Insert(context.index, link);
    return true;
}

PassiveBlockControllerDataPropertyHandler& PassiveBlockControllerDataPropertyHandler::Get() {
    static PassiveBlockControllerDataPropertyHandler handler;
    return handler;
}

}  // namespace impl

// ---------------------------------------------------------------------------------------------------------------
// PassiveBlockControllerDataBody
// ---------------------------------------------------------------------------------------------------------------
PassiveBlockControllerDataBody::~PassiveBlockControllerDataBody() = default;

const EntityInfo& PassiveBlockControllerDataBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* PassiveBlockControllerDataBody::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"PassiveBlockController",
                                                      &PassiveBlockControllerDataBody::GetStaticEntityInfo,
                                                      &DataBody::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("PassiveBlockController"), DataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(PassiveBlockControllerDataBody)), 0, false,
                                       false, nullptr, &PassiveBlockControllerDataBody::BindLua, nullptr,
                                       &PassiveBlockControllerDataBody::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void PassiveBlockControllerDataBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

Script* PassiveBlockControllerDataBody::GetScript() const { return static_cast<Script*>(script.Get()); }

PassiveBlockControllerData* PassiveBlockControllerDataBody::GetControllerData() const {
    Data* bound = GetData();
    if (bound == nullptr || !bound->GetEntityInfo().IsKindOf(PassiveBlockControllerData::GetStaticEntityInfo())) {
        return nullptr;
    }
    return static_cast<PassiveBlockControllerData*>(bound);
}

DataBody* PassiveBlockControllerDataBody::LinkedGroupBody(EntityLink& link) const {
    const EntityPtr target = link.GetEntity();
    if (!target || !target->GetEntityInfo().IsKindOf(BlockGroupData::GetStaticEntityInfo())) return nullptr;
    const EntityPtrT<DataBodySet> set = GetDataBodySet();
    if (!set) return nullptr;
    const EntityPtrT<DataBody> body = set->GetDataBody(static_cast<Data*>(target.Get())->GetReferencePath());
    if (!body || !body->GetEntityInfo().IsKindOf(BlockGroupDataBody::GetStaticEntityInfo())) return nullptr;
    return body.Get();
}

void PassiveBlockControllerDataBody::CallScript(const char* function) {
    Script* attached = GetScript();
    if (attached == nullptr) return;
    DynamicArray<Value> results;
    DynamicArray<Value> arguments;
    arguments.PushBack(Value(static_cast<Entity*>(this)));
    (void)attached->CallFunction(String(function), results, arguments);
}

void PassiveBlockControllerDataBody::RequestFromData(PassiveBlockControllerData& data, bool load) {
    if (!controller || !data.loadWithDataProperty) return;
    for (EntityLink& link : data.blockGroups) {
        const EntityPtr target = link.GetEntity();
        if (!target || !target->GetEntityInfo().IsKindOf(BlockGroupData::GetStaticEntityInfo())) continue;
        auto& groupData = *static_cast<BlockGroupData*>(target.Get());
        String groupName = groupData.GetName();
        if (DataBody* body = LinkedGroupBody(link)) {
            if (BlockGroup* group = static_cast<BlockGroupDataBody*>(body)->GetGroupInUse()) groupName = group->GetName();
        }
        packagePaths.Clear();
        for (uint32_t i = 0; i < groupData.blockCount && i < groupData.block.count; ++i) {
            if (!groupData.block[i].IsEmpty()) packagePaths.PushBack(groupData.block[i]);
        }
        for (const Path& path : packagePaths) {
            if (load) {
                controller->LoadRequest(groupName, path);
            } else {
                controller->UnloadRequest(groupName, path);
            }
        }
    }
}

void PassiveBlockControllerDataBody::Start(PassiveBlockControllerData& data) {
    Script* attached = GetScript();
    if (attached != nullptr && data.scriptPath.IsEmpty()) {
        script.Reset();
    } else if ((attached != nullptr && !(attached->GetPath() == data.scriptPath)) ||
               (attached == nullptr && !data.scriptPath.IsEmpty())) {
        script = EntityPtr(CreateScript(data.scriptPath).Get());
    }
    if (!data.enable) return;
    controller = CreatePassiveBlockController();
    if (!controller) return;
    for (EntityLink& link : data.blockGroups) {
        if (DataBody* body = LinkedGroupBody(link)) {
            controller->RegisterBlockGroup(static_cast<BlockGroupDataBody*>(body)->GetGroupInUse());
        }
    }
    if (data.isAddRelatedBlockGroupEachOther) {
        controller->RelateGroups(true);
        relatedGroupsApplied = true;
    }
    if (GetScript() != nullptr) {
        CallScript("OnStart");
    } else {
        RequestFromData(data, true);
    }
    state = kStateRequested;
    DataBody::RequestUpdate();
}

void PassiveBlockControllerDataBody::Update() {
    PassiveBlockControllerData* data = GetControllerData();
    if (data == nullptr) return;
    if (controller && data->enable && data->isAddRelatedBlockGroupEachOther != relatedGroupsApplied) {
        controller->RelateGroups(data->isAddRelatedBlockGroupEachOther);
        relatedGroupsApplied = data->isAddRelatedBlockGroupEachOther;
    }
    switch (state) {
        case kStateStopped:
            Start(*data);
            return;
        case kStateRequested:
            if (controller && controller->GetState() == PassiveBlockController::kStateLoading) state = kStateLoading;
            DataBody::RequestUpdate();
            return;
        case kStateLoading:
            if (controller && controller->GetState() != PassiveBlockController::kStateIdle) {
                DataBody::RequestUpdate();
                return;
            }
            CallScript("OnPostActivate");
            state = kStateRunning;
            return;
        case kStateRunning:
            if (data->enable) return;
            if (data->isAddRelatedBlockGroupEachOther && controller) {
                controller->RelateGroups(false);
                relatedGroupsApplied = false;
            }
            if (GetScript() != nullptr) {
                CallScript("OnEnd");
            } else {
                RequestFromData(*data, false);
            }
            state = kStateStopping;
            DataBody::RequestUpdate();
            return;
        case kStateStopping:
            if (controller && controller->GetState() != PassiveBlockController::kStateIdle) {
                DataBody::RequestUpdate();
                return;
            }
            controller.Reset();
            state = kStateStopped;
            return;
        default:
            return;
    }
}

void PassiveBlockControllerDataBody::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddFunction("FindInstance", &PassiveBlockControllerDataBody::LuaFindInstance)
        .AddMethod("LoadRequest", &PassiveBlockControllerDataBody::LuaLoadRequest)
        .AddMethod("UnloadRequest", &PassiveBlockControllerDataBody::LuaUnloadRequest)
        .AddMethod("GetBlockGroup", &PassiveBlockControllerDataBody::LuaGetBlockGroup);
}

void PassiveBlockControllerDataBody::BindLuaAllStates() { LuaBindInAllStates(&PassiveBlockControllerDataBody::BindLua); }

int PassiveBlockControllerDataBody::LuaFindInstance(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_isstring(state, 1)) return 0;
    DataBody* body = nullptr;
    if (lua_gettop(state) >= 2 && lua_isstring(state, 2)) {
        const String bucketName(lua_tostring(state, 1));
        body = FindDataBodyInMainGame(&bucketName, String(lua_tostring(state, 2)), GetClassInfo());
    } else {
        body = FindDataBodyInMainGame(nullptr, String(lua_tostring(state, 1)), GetClassInfo());
    }
    if (body == nullptr) {
        lua_pushnil(state);
    } else {
        LuaPushEntity(state, body);
    }
    return 1;
}

int PassiveBlockControllerDataBody::LuaLoadRequest(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_isstring(state, 2) || !lua_isstring(state, 3) || !controller) return 0;
    controller->LoadRequest(String(lua_tostring(state, 2)), Path(lua_tostring(state, 3)));
    return 0;
}

int PassiveBlockControllerDataBody::LuaUnloadRequest(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_isstring(state, 2) || !lua_isstring(state, 3) || !controller) return 0;
    controller->UnloadRequest(String(lua_tostring(state, 2)), Path(lua_tostring(state, 3)));
    return 0;
}

int PassiveBlockControllerDataBody::LuaGetBlockGroup(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_isstring(state, 2)) return 0;
    const String name(lua_tostring(state, 2));
    PassiveBlockControllerData* data = GetControllerData();
    if (data != nullptr) {
        for (EntityLink& link : data->blockGroups) {
            const EntityPtr target = link.GetEntity();
            if (!target || !target->GetEntityInfo().IsKindOf(BlockGroupData::GetStaticEntityInfo())) continue;
            if (!(static_cast<Data*>(target.Get())->GetName() == name)) continue;
            if (DataBody* body = LinkedGroupBody(link)) {
                LuaPushEntity(state, body);
                return 1;
            }
            break;
        }
    }
    LuaPushNullEntity(state);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// StageBlockControllerData
// ---------------------------------------------------------------------------------------------------------------
StageBlockControllerData::StageBlockControllerData(impl::EntityLoadContext& context)
    : Data(context),
      enable(impl::LoadedBytes<bool>(&enable)),
      stageName(context),
      useBaseDirectoryPathAndName(impl::LoadedBytes<bool>(&useBaseDirectoryPathAndName)),
      baseDirectoryPath(context),
      baseName(context),
      blockSizeX(impl::LoadedBytes<uint32_t>(&blockSizeX)),
      blockSizeZ(impl::LoadedBytes<uint32_t>(&blockSizeZ)),
      countX(impl::LoadedBytes<uint32_t>(&countX)),
      countZ(impl::LoadedBytes<uint32_t>(&countZ)),
      centerIndexX(impl::LoadedBytes<uint32_t>(&centerIndexX)),
      centerIndexZ(impl::LoadedBytes<uint32_t>(&centerIndexZ)),
      blockSizeInBytes(impl::LoadedBytes<uint32_t>(&blockSizeInBytes)),
      blockMarginX(impl::LoadedBytes<uint32_t>(&blockMarginX)),
      blockMarginZ(impl::LoadedBytes<uint32_t>(&blockMarginZ)),
      commonBlockSizeInBytes(impl::LoadedBytes<uint32_t>(&commonBlockSizeInBytes)),
      largeBlockCount(impl::LoadedBytes<uint32_t>(&largeBlockCount)),
      largeBlockSizeInBytes(impl::LoadedBytes<uint32_t>(&largeBlockSizeInBytes)),
      largeBlockLoadingMarginX(impl::LoadedBytes<uint32_t>(&largeBlockLoadingMarginX)),
      largeBlockLoadingMarginZ(impl::LoadedBytes<uint32_t>(&largeBlockLoadingMarginZ)),
      stageBlockFile(context) {}

const EntityInfo& StageBlockControllerData::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* StageBlockControllerData::GetStaticEntityInfo() {
    PropertyEventHandler* handler = &PropertyHandler::Get();
    static const PropertyDescription kProperties[] = {
        {"enable", "enable", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, enable), 1,
         PackPropertyWord(0, kTypeBool), nullptr, nullptr},
        {"stageName", "stageName", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, stageName), 1,
         PackPropertyWord(1, kTypeString), nullptr, nullptr},
        {"useBaseDirectoryPathAndName", "useBaseDirectoryPathAndName", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, useBaseDirectoryPathAndName), 1,
         PackPropertyWord(2, kTypeBool), nullptr, nullptr},
        {"baseDirectoryPath", "baseDirectoryPath", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, baseDirectoryPath), 1,
         PackPropertyWord(3, kTypeString), nullptr, nullptr},
        {"baseName", "baseName", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, baseName), 1,
         PackPropertyWord(4, kTypeString), nullptr, nullptr},
        {"blockSizeX", "blockSizeX", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, blockSizeX), 1,
         PackPropertyWord(5, kTypeUInt32), nullptr, nullptr},
        {"blockSizeZ", "blockSizeZ", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, blockSizeZ), 1,
         PackPropertyWord(6, kTypeUInt32), nullptr, nullptr},
        {"countX", "countX", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, countX), 1,
         PackPropertyWord(7, kTypeUInt32), nullptr, nullptr},
        {"countZ", "countZ", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, countZ), 1,
         PackPropertyWord(8, kTypeUInt32), nullptr, nullptr},
        {"centerIndexX", "centerIndexX", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, centerIndexX), 1,
         PackPropertyWord(9, kTypeUInt32), nullptr, nullptr},
        {"centerIndexZ", "centerIndexZ", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, centerIndexZ), 1,
         PackPropertyWord(10, kTypeUInt32), nullptr, nullptr},
        {"blockSizeInBytes", "blockSizeInBytes", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, blockSizeInBytes), 1,
         PackPropertyWord(11, kTypeUInt32), nullptr, nullptr},
        {"blockMarginX", "blockMarginX", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, blockMarginX), 1,
         PackPropertyWord(12, kTypeUInt32), nullptr, nullptr},
        {"blockMarginZ", "blockMarginZ", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, blockMarginZ), 1,
         PackPropertyWord(13, kTypeUInt32), nullptr, nullptr},
        {"commonBlockSizeInBytes", "commonBlockSizeInBytes", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, commonBlockSizeInBytes), 1,
         PackPropertyWord(14, kTypeUInt32), nullptr, nullptr},
        {"largeBlockCount", "largeBlockCount", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, largeBlockCount), 1,
         PackPropertyWord(15, kTypeUInt32), nullptr, nullptr},
        {"largeBlockSizeInBytes", "largeBlockSizeInBytes", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, largeBlockSizeInBytes), 1,
         PackPropertyWord(16, kTypeUInt32), nullptr, nullptr},
        {"largeBlockLoadingMarginX", "largeBlockLoadingMarginX", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, largeBlockLoadingMarginX), 1,
         PackPropertyWord(17, kTypeUInt32), nullptr, nullptr},
        {"largeBlockLoadingMarginZ", "largeBlockLoadingMarginZ", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, largeBlockLoadingMarginZ), 1,
         PackPropertyWord(18, kTypeUInt32), nullptr, nullptr},
        {"stageBlockFile", "stageBlockFile", "RW", nullptr, QEL_MEMBER_OFFSET(StageBlockControllerData, stageBlockFile), 1,
         PackPropertyWord(19, kTypeFilePtr), nullptr, handler},
    };
    static const ClassDescription kDescription = {"StageBlockControllerData", &StageBlockControllerData::GetStaticEntityInfo,
                                                  &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  nullptr, 0};
    static impl::StaticEntityInfo info(String("StageBlockControllerData"), Data::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(StageBlockControllerData)), kClassVersion, false,
                                       false, new EntityLoadCreateFuncT<StageBlockControllerData>(), nullptr,
                                       &StageBlockControllerData::CreateForScript, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void StageBlockControllerData::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr StageBlockControllerData::Create() {
    return EntityPtr(new (kControllerDataAlignment, kAllocationTagCore) StageBlockControllerData());
}

EntityPtr StageBlockControllerData::CreateForScript(Lua& /*context*/) { return Create(); }

void StageBlockControllerData::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(new (kControllerDataAlignment, kAllocationTagCore) StageBlockControllerDataBody(context));
}

StageBlockControllerDesc StageBlockControllerData::MakeDesc() const {
    StageBlockControllerDesc desc;
    desc.name = GetName();
    desc.stageName = stageName;
    desc.baseDirectoryPath = baseDirectoryPath;
    desc.baseName = baseName;
    desc.useBaseDirectoryPathAndName = useBaseDirectoryPathAndName;
    desc.blockSizeX = static_cast<int32_t>(blockSizeX);
    desc.blockSizeZ = static_cast<int32_t>(blockSizeZ);
    desc.countX = static_cast<int32_t>(countX);
    desc.countZ = static_cast<int32_t>(countZ);
    // The grid's centre is a 16-bit cell index: larger values keep their low 16 bits.
    desc.centerIndexX = static_cast<int16_t>(static_cast<uint16_t>(centerIndexX));
    desc.centerIndexZ = static_cast<int16_t>(static_cast<uint16_t>(centerIndexZ));
    desc.blockSizeInBytes = blockSizeInBytes;
    desc.commonBlockSizeInBytes = commonBlockSizeInBytes;
    desc.largeBlockCount = largeBlockCount > kMaxLargeBlockCount ? kMaxLargeBlockCount : largeBlockCount;
    desc.largeBlockSizeInBytes = largeBlockSizeInBytes;
    desc.blockMarginX = static_cast<int32_t>(blockMarginX);
    desc.blockMarginZ = static_cast<int32_t>(blockMarginZ);
    desc.largeBlockLoadingMarginX = static_cast<int32_t>(largeBlockLoadingMarginX);
    desc.largeBlockLoadingMarginZ = static_cast<int32_t>(largeBlockLoadingMarginZ);
    if (stageBlockFile.Get() != nullptr) desc.stageBlockFilePath = stageBlockFile.GetPath();
    return desc;
}

bool StageBlockControllerData::PropertyHandler::GetFileExtensions(const PropertyAccessContext& context,
                                                                  DynamicArray<String>& extensions) {
    if (context.descriptor == nullptr || context.descriptor->index != kPropertyStageBlockFile) return false;
    extensions.Clear();
    extensions.PushBack(StageBlockFileKind());
    return true;
}

StageBlockControllerData::PropertyHandler& StageBlockControllerData::PropertyHandler::Get() {
    static PropertyHandler handler;
    return handler;
}

// ---------------------------------------------------------------------------------------------------------------
// StageBlockControllerDataBody
// ---------------------------------------------------------------------------------------------------------------
const EntityInfo& StageBlockControllerDataBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* StageBlockControllerDataBody::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"StageBlockControllerDataBody",
                                                      &StageBlockControllerDataBody::GetStaticEntityInfo,
                                                      &DataBody::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("StageBlockControllerDataBody"), DataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(StageBlockControllerDataBody)), 0, false, false,
                                       nullptr, nullptr, nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void StageBlockControllerDataBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void StageBlockControllerDataBody::Update() {
    Data* bound = GetData();
    if (bound == nullptr || !bound->GetEntityInfo().IsKindOf(StageBlockControllerData::GetStaticEntityInfo())) return;
    const auto& data = *static_cast<StageBlockControllerData*>(bound);
    if (data.enable == appliedEnable) return;
    if (controller) {
        // Released first; the new value is taken by the next update.
        controller.Reset();
        DataBody::RequestUpdate();
        return;
    }
    if (data.enable) controller = CreateStageBlockController(data.MakeDesc());
    appliedEnable = data.enable;
}

}  // namespace qel
