// Block group data: the budget of free block memory, the class description, the size and count rules and the
// property handler that applies them.
#include "qel/data/BlockGroupData.h"

#include <algorithm>
#include <iterator>

#include "qel/app/Application.h"
#include "qel/app/Bucket.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/Game.h"
#include "qel/app/HandlerSlotList.h"
#include "qel/data/Block.h"
#include "qel/data/BlockDebugEntity.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaEntity.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/value/Convert.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

constexpr size_t kBlockGroupDataAlignment = 16;
constexpr uint32_t kDefaultBlockSize = 1048576;
constexpr uint32_t kUnitShiftPerOrder = 10;

// Relaxed is enough: the budget is a counter, no other memory is published through it.
std::atomic<uint32_t> freeBlockMemory{kInitialFreeBlockMemory};

const String& PackageFileKind() {
    static const String kind(BlockPackage::kPackageFileType);
    return kind;
}

// trunc(unit x size) computed in extended precision and taken to 64 bits (x86's indefinite value when out of
// range), of which the low 32 bits are kept.
uint32_t TruncatedBytes(uint32_t unit, float sizeInUnits) {
    const long double product = static_cast<long double>(unit) * static_cast<long double>(sizeInUnits);
    constexpr long double kMinimum = -9223372036854775808.0L;
    constexpr long double kAboveMaximum = 9223372036854775808.0L;
    int64_t whole = INT64_MIN;
    if (product >= kMinimum && product < kAboveMaximum) whole = static_cast<int64_t>(product);
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

BlockGroupData& DataOf(const PropertyAccessContext& context) {
    return *static_cast<BlockGroupData*>(static_cast<Entity*>(context.object));
}

int32_t IndexOf(const PropertyAccessContext& context) {
    return context.descriptor != nullptr ? context.descriptor->index : -1;
}

}  // namespace

DataBody* FindDataBodyInMainGame(const String* bucketName, const String& name, const EntityInfo& kind) {
    Game* game = GetMainGameOfApplication();
    if (game == nullptr || !game->GetBucketCollector()) return nullptr;
    const StringMap<EntityPtrT<Bucket>>& buckets = game->GetBucketCollector()->GetBuckets();
    for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) {
        if (bucketName != nullptr && !(buckets.entries[i].key == *bucketName)) continue;
        const Bucket* bucket = buckets.values[i].Get();
        if (bucket == nullptr || !bucket->GetEditableDataBodySet()) continue;
        const EntityPtrT<DataBody> body = bucket->GetEditableDataBodySet()->GetDataBody(name);
        if (body && body->GetEntityInfo().IsKindOf(&kind)) return body.Get();
    }
    return nullptr;
}

uint32_t GetFreeBlockMemory() { return freeBlockMemory.load(std::memory_order_relaxed); }
void SetFreeBlockMemory(uint32_t bytes) { freeBlockMemory.store(bytes, std::memory_order_relaxed); }
void AddFreeBlockMemory(uint32_t bytes) { freeBlockMemory.fetch_add(bytes, std::memory_order_relaxed); }

bool TakeFreeBlockMemory(uint32_t bytes) {
    uint32_t free = freeBlockMemory.load(std::memory_order_relaxed);
    do {
        if (free < bytes) return false;
    } while (!freeBlockMemory.compare_exchange_weak(free, free - bytes, std::memory_order_relaxed));
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// BlockGroupData
// ---------------------------------------------------------------------------------------------------------------
BlockGroupData::BlockGroupData() { block.PushBack(Path()); }

BlockGroupData::BlockGroupData(impl::EntityLoadContext& context)
    : Data(context),
      sizeOrder(impl::LoadedBytes<int32_t>(&sizeOrder)),
      blockSizeInBytes(impl::LoadedBytes<uint32_t>(&blockSizeInBytes)),
      blockCount(impl::LoadedBytes<uint32_t>(&blockCount)),
      block(context),
      relatedBlockGroups(context),
      prerequisiteBlockGroups(context) {
    for (EntityLink& link : relatedBlockGroups) link.ResolveLoaded(context);
    for (EntityLink& link : prerequisiteBlockGroups) link.ResolveLoaded(context);
}

const EntityInfo& BlockGroupData::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BlockGroupData::GetStaticEntityInfo() {
    static constexpr EnumeratorDescription kByteOrders[] = {{0, "B"}, {1, "KB"}, {2, "MB"}};
    static constexpr EnumDescription kEnums[] = {
        {"BlockGroupData_ByteOrder", false, kByteOrders, std::size(kByteOrders)}};
    PropertyEventHandler* handler = &impl::BlockGroupDataPropertyHandler::Get();
    static const PropertyDescription kProperties[] = {
        {"blockMemorySize", "blockMemorySize", "RW", nullptr, 0, 1,
         PackPropertyWord(kPropertyBlockMemorySize, kTypeFloat, kContainerStaticArray, kPackedAccessorOnly), nullptr,
         handler},
        {"sizeOrder", "sizeOrder", "RW", "BlockGroupData_ByteOrder", QEL_MEMBER_OFFSET(BlockGroupData, sizeOrder), 1,
         PackPropertyWord(kPropertySizeOrder, kTypeInt32), nullptr, nullptr},
        {"blockSizeInBytes", "blockSizeInBytes", "rw", nullptr, QEL_MEMBER_OFFSET(BlockGroupData, blockSizeInBytes),
         1, PackPropertyWord(kPropertyBlockSizeInBytes, kTypeUInt32), nullptr, nullptr},
        {"blockCount", "blockCount", "RW", nullptr, QEL_MEMBER_OFFSET(BlockGroupData, blockCount), 1,
         PackPropertyWord(kPropertyBlockCount, kTypeUInt32), nullptr, handler},
        {"block", "block", "RW", nullptr, QEL_MEMBER_OFFSET(BlockGroupData, block), 1,
         PackPropertyWord(kPropertyBlock, kTypePath, kContainerDynamicArray), nullptr, handler},
        {"relatedBlockGroups", "relatedBlockGroups", "RW", nullptr,
         QEL_MEMBER_OFFSET(BlockGroupData, relatedBlockGroups), 1,
         PackPropertyWord(kPropertyRelatedBlockGroups, kTypeEntityLink, kContainerDynamicArray), nullptr, handler},
        {"prerequisiteBlockGroups", "prerequisiteBlockGroups", "RW", nullptr,
         QEL_MEMBER_OFFSET(BlockGroupData, prerequisiteBlockGroups), 1,
         PackPropertyWord(kPropertyPrerequisiteBlockGroups, kTypeEntityLink, kContainerDynamicArray), nullptr,
         handler},
    };
    static const ClassDescription kDescription = {"BlockGroupData", &BlockGroupData::GetStaticEntityInfo,
                                                  &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  kEnums, std::size(kEnums)};
    static impl::StaticEntityInfo info(String("BlockGroupData"), Data::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(BlockGroupData)), kClassVersion, false, false,
                                       new EntityLoadCreateFuncT<BlockGroupData>(), &BlockGroupData::BindLua,
                                       &BlockGroupData::CreateForScript, &BlockGroupData::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void BlockGroupData::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr BlockGroupData::Create() {
    return EntityPtr(new (kBlockGroupDataAlignment, kAllocationTagCore) BlockGroupData());
}

void BlockGroupData::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(new (kBlockGroupDataAlignment, kAllocationTagCore) BlockGroupDataBody(context));
}

EntityPtr BlockGroupData::CreateForScript(Lua& /*context*/) { return Create(); }

void BlockGroupData::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void BlockGroupData::BindLuaAllStates() { LuaBindInAllStates(&BlockGroupData::BindLua); }

uint32_t BlockGroupData::GetUnit() const {
    return 1u << ((kUnitShiftPerOrder * static_cast<uint32_t>(sizeOrder)) % 32u);
}

float BlockGroupData::GetBlockMemorySize() const {
    return static_cast<float>(blockSizeInBytes / GetUnit());
}

bool BlockGroupData::IsValid() const {
    return blockCount >= 1 && blockSizeInBytes >= 1 && blockCount <= block.count;
}

uint32_t BlockGroupData::GetMaxBlockBytes() const {
    if (!IsValid()) return 0;
    const uint32_t mask = kSizeGranule * blockCount - 1;
    return ((GetFreeBlockMemory() / blockCount) & ~mask) + blockSizeInBytes;
}

uint32_t BlockGroupData::GetMaxBlockCount() const {
    if (!IsValid()) return 0;
    const uint64_t most = static_cast<uint64_t>(blockCount) + GetFreeBlockMemory() / blockSizeInBytes;
    return static_cast<uint32_t>(std::min<uint64_t>(most, kMaxBlockCount));
}

void BlockGroupData::ApplyBlockMemorySize(float sizeInUnits) {
    if (!IsValid()) return;
    const uint32_t bytes = TruncatedBytes(GetUnit(), sizeInUnits);
    const uint32_t rounded = (bytes + (kSizeGranule - 1)) & ~(kSizeGranule - 1);
    // A size of 0 would leave a block group nothing to hold and the budget rules a zero divisor.
    if (rounded == 0) return;
    if (rounded <= GetMaxBlockBytes()) blockSizeInBytes = rounded;
}

void BlockGroupData::ApplyBlockCount(uint32_t n) {
    if (n == 0 || !IsValid() || GetMaxBlockCount() < n) return;
    while (block.count > n && block[block.count - 1].IsEmpty()) {
        block.Erase(block.count - 1);
        if (block.count < block.capacity / 4) block.SetCapacity(block.capacity / 2);
    }
    while (block.count < n) block.PushBack(Path());
    blockCount = n;
}

bool BlockGroupData::InsertBlock(uint32_t index, const Path& path) {
    if (index > block.count || !IsValid()) return false;
    // The bound is a ceiling, so entries never outgrow it even when the budget shrank below them.
    if (block.count >= GetMaxBlockCount()) return false;
    if (blockCount == block.count) ++blockCount;
    block.Insert(index, path);
    return true;
}

bool BlockGroupData::RemoveBlock(uint32_t index) {
    if (block.count <= 1 || index >= block.count) return false;
    if (blockCount == block.count) --blockCount;
    block.Erase(index);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The handler
// ---------------------------------------------------------------------------------------------------------------
namespace impl {

bool BlockGroupDataPropertyHandler::OnGet(const PropertyAccessContext& context, Value& out) {
    if (IndexOf(context) != BlockGroupData::kPropertyBlockMemorySize) return false;
    out = Value(DataOf(context).GetBlockMemorySize());
    return true;
}

bool BlockGroupDataPropertyHandler::OnSet(const PropertyAccessContext& context, const Value& value) {
    BlockGroupData& data = DataOf(context);
    switch (IndexOf(context)) {
        case BlockGroupData::kPropertyBlockMemorySize:
            data.ApplyBlockMemorySize(value.ToFloat());
            return true;
        case BlockGroupData::kPropertyBlockCount:
            data.ApplyBlockCount(value.ToUInt32());
            return true;
        case BlockGroupData::kPropertyRelatedBlockGroups:
            data.MarkChanged(BlockGroupData::kChangedRelated);
            return false;
        case BlockGroupData::kPropertyPrerequisiteBlockGroups:
            data.MarkChanged(BlockGroupData::kChangedPrerequisites);
            return false;
        default:
            return false;
    }
}

bool BlockGroupDataPropertyHandler::OnInsert(const PropertyAccessContext& context, const Value& value) {
    if (IndexOf(context) != BlockGroupData::kPropertyBlock) return false;
    DataOf(context).InsertBlock(context.index, value.ToPath());
    return true;
}

bool BlockGroupDataPropertyHandler::OnRemove(const PropertyAccessContext& context) {
    if (IndexOf(context) != BlockGroupData::kPropertyBlock) return false;
    DataOf(context).RemoveBlock(context.index);
    return true;
}

bool BlockGroupDataPropertyHandler::OnGetSize(const PropertyAccessContext& context, uint32_t& out) {
    if (IndexOf(context) != BlockGroupData::kPropertyBlock) return false;
    out = DataOf(context).blockCount;
    return true;
}

bool BlockGroupDataPropertyHandler::GetFileExtensions(const PropertyAccessContext& context,
                                                      DynamicArray<String>& extensions) {
    if (IndexOf(context) != BlockGroupData::kPropertyBlock) return false;
    extensions.PushBack(PackageFileKind());
    return true;
}

bool BlockGroupDataPropertyHandler::GetRange(const PropertyAccessContext& context, float& minimum, float& maximum) {
    BlockGroupData& data = DataOf(context);
    switch (IndexOf(context)) {
        case BlockGroupData::kPropertyBlockMemorySize:
            minimum = 0.0f;
            maximum = static_cast<float>(data.GetMaxBlockBytes() / data.GetUnit());
            return true;
        case BlockGroupData::kPropertyBlockCount:
            minimum = 1.0f;
            maximum = static_cast<float>(data.GetMaxBlockCount());
            return true;
        default:
            return false;
    }
}

BlockGroupDataPropertyHandler& BlockGroupDataPropertyHandler::Get() {
    static BlockGroupDataPropertyHandler handler;
    return handler;
}

}  // namespace impl

// ---------------------------------------------------------------------------------------------------------------
// BlockGroupDataBody
// ---------------------------------------------------------------------------------------------------------------
BlockGroupDataBody::BlockGroupDataBody(impl::HandlerSlotList& slots) : DataBody(slots) {}

BlockGroupDataBody::~BlockGroupDataBody() {
    if (groupInUse != nullptr) {
        for (BlockGroup* related : relatedGroups) groupInUse->RemoveRelatedGroup(related);
    }
    ReleaseOwnGroup();
}

const EntityInfo& BlockGroupDataBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BlockGroupDataBody::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"BlockGroup", &BlockGroupDataBody::GetStaticEntityInfo,
                                                      &DataBody::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("BlockGroup"), DataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(BlockGroupDataBody)), 0, false, false, nullptr,
                                       &BlockGroupDataBody::BindLua, nullptr, &BlockGroupDataBody::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void BlockGroupDataBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void BlockGroupDataBody::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddFunction("FindInstance", &BlockGroupDataBody::LuaFindInstance)
        .AddMethod("GetBlockWithPackagePath", &BlockGroupDataBody::LuaGetBlockWithPackagePath);
}

void BlockGroupDataBody::BindLuaAllStates() { LuaBindInAllStates(&BlockGroupDataBody::BindLua); }

int BlockGroupDataBody::LuaFindInstance(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_isstring(state, 1)) return 0;
    const String name(lua_tostring(state, 1));
    auto* body = static_cast<BlockGroupDataBody*>(FindDataBodyInMainGame(nullptr, name, GetClassInfo()));
    if (body == nullptr || body->groupInUse == nullptr || !(body->groupInUse->GetName() == name)) {
        lua_pushnil(state);
        return 1;
    }
    LuaPushEntity(state, body);
    return 1;
}

int BlockGroupDataBody::LuaGetBlockWithPackagePath(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_isstring(state, 2) || groupInUse == nullptr) return 0;
    Block* block = groupInUse->FindBlockByPackagePath(Path(lua_tostring(state, 2)));
    if (block == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    const EntityPtr handle = BlockDebugEntity::Create(block);
    LuaPushEntity(state, handle.Get());
    return 1;
}

BlockGroupData* BlockGroupDataBody::GetGroupData() const {
    Data* bound = GetData();
    if (bound == nullptr || !bound->GetEntityInfo().IsKindOf(BlockGroupData::GetStaticEntityInfo())) return nullptr;
    return static_cast<BlockGroupData*>(bound);
}

void BlockGroupDataBody::ReleaseOwnGroup() {
    if (!ownGroup) return;
    const uint64_t have = static_cast<uint64_t>(ownGroup->GetBlockSize()) * ownGroup->GetBlockCount();
    if (groupInUse == ownGroup.Get()) groupInUse = nullptr;
    ownGroup.Reset();
    AddFreeBlockMemory(static_cast<uint32_t>(have));
}

bool BlockGroupDataBody::NeedsRebuild() {
    BlockGroupData* data = GetGroupData();
    if (data == nullptr) return false;
    const String& wanted = data->GetName();
    if (groupInUse != nullptr && ownGroup && groupInUse == ownGroup.Get()) {
        if (wanted == groupInUse->GetName()) {
            return data->blockCount != groupInUse->GetBlockCount() ||
                   data->blockSizeInBytes != groupInUse->GetBlockSize();
        }
        BlockGroup* registered = BlockGroup::FindBlockGroup(wanted);
        if (registered == nullptr) return true;
        ReleaseOwnGroup();
        groupInUse = registered;
        return false;
    }
    if (groupInUse != nullptr && wanted == groupInUse->GetName()) return false;
    groupInUse = BlockGroup::FindBlockGroup(wanted);
    return groupInUse == nullptr;
}

void BlockGroupDataBody::RequestUpdate() {
    BlockGroupData* data = GetGroupData();
    // Data that cannot describe a group (a zero size or count, more blocks than paths) builds nothing.
    if (data == nullptr || !data->IsValid() || !NeedsRebuild()) return;
    reconfigurePending = true;
    requestedName = data->GetName();
    requestedSize = data->blockSizeInBytes;
    requestedCount = data->blockCount;
    Update();
}

void BlockGroupDataBody::OnDataChanged(bool changed) {
    if (changed || reconfigurePending) return;
    RequestUpdate();
}

BlockGroup* BlockGroupDataBody::GroupOfLinkedData(EntityLink& link) const {
    const EntityPtr target = link.GetEntity();
    if (!target || !target->GetEntityInfo().IsKindOf(BlockGroupData::GetStaticEntityInfo())) return nullptr;
    const EntityPtrT<DataBodySet> set = GetDataBodySet();
    if (!set) return nullptr;
    const EntityPtrT<DataBody> body = set->GetDataBody(static_cast<Data*>(target.Get())->GetReferencePath());
    if (!body || !body->GetEntityInfo().IsKindOf(GetStaticEntityInfo())) return nullptr;
    return static_cast<BlockGroupDataBody*>(body.Get())->groupInUse;
}

void BlockGroupDataBody::UpdateRelatedGroups(BlockGroupData& data) {
    for (BlockGroup* related : relatedGroups) groupInUse->RemoveRelatedGroup(related);
    relatedGroups.Clear();
    for (EntityLink& link : data.relatedBlockGroups) {
        BlockGroup* related = GroupOfLinkedData(link);
        if (related == nullptr) continue;
        relatedGroups.PushBack(related);
        groupInUse->AddRelatedGroup(related);
    }
}

void BlockGroupDataBody::UpdatePrerequisites(BlockGroupData& data) {
    for (uint32_t i = 0; i < groupInUse->GetBlockCount(); ++i) {
        Block* block = groupInUse->GetBlock(i);
        if (block->GetState() == Block::kStateEmpty) block->ClearPrerequisites();
    }
    prerequisiteBlocks.Clear();
    for (EntityLink& link : data.prerequisiteBlockGroups) {
        BlockGroup* prerequisite = GroupOfLinkedData(link);
        if (prerequisite == nullptr) continue;
        for (uint32_t i = 0; i < prerequisite->GetBlockCount(); ++i) {
            Block* block = prerequisite->GetBlock(i);
            const uint32_t state = block->GetState();
            if (state == Block::kStateInactive || state == Block::kStateActive) prerequisiteBlocks.PushBack(block);
        }
    }
    for (uint32_t i = 0; i < groupInUse->GetBlockCount(); ++i) {
        Block* block = groupInUse->GetBlock(i);
        if (block->GetState() == Block::kStateEmpty) block->SetPrerequisites(prerequisiteBlocks);
    }
}

void BlockGroupDataBody::Update() {
    BlockGroupData* data = GetGroupData();
    if (data == nullptr) return;
    if (groupInUse != nullptr && data->TakeChanges(BlockGroupData::kChangedRelated) != 0) {
        UpdateRelatedGroups(*data);
    }
    if (groupInUse != nullptr && data->TakeChanges(BlockGroupData::kChangedPrerequisites) != 0) {
        UpdatePrerequisites(*data);
    }
    if (!reconfigurePending) return;
    if (ownGroup && groupInUse == ownGroup.Get()) {
        for (uint32_t i = 0; i < ownGroup->GetBlockCount(); ++i) {
            if (ownGroup->GetBlock(i)->GetState() != Block::kStateEmpty) {
                DataBody::RequestUpdate();
                return;
            }
        }
    }
    Rebuild();
}

void BlockGroupDataBody::Rebuild() {
    if (GetGroupData() == nullptr) return;
    if (requestedSize == 0 || requestedCount == 0) return;
    const uint64_t need = static_cast<uint64_t>(requestedSize) * requestedCount;
    const uint64_t have = ownGroup ? static_cast<uint64_t>(ownGroup->GetBlockSize()) * ownGroup->GetBlockCount() : 0;
    // Over the budget: stays pending, the next update retries.
    if (need > UINT32_MAX || have + GetFreeBlockMemory() < need) return;
    if (groupInUse != nullptr) {
        for (BlockGroup* related : relatedGroups) groupInUse->RemoveRelatedGroup(related);
        relatedGroups.Clear();
    }
    ReleaseOwnGroup();
    groupInUse = nullptr;
    BlockGroup* created = BlockGroup::CreateBlockGroup({requestedName, requestedSize, requestedCount});
    if (created != nullptr) {
        ownGroup = SharedPtr<BlockGroup>(created);
        groupInUse = created;
        if (!TakeFreeBlockMemory(static_cast<uint32_t>(need))) {
            // The budget was taken meanwhile: the group goes again and the rebuild waits.
            groupInUse = nullptr;
            ownGroup.Reset();
            return;
        }
        // The new group takes the data's lists on its next update.
        GetGroupData()->MarkChanged(BlockGroupData::kChangedRelated | BlockGroupData::kChangedPrerequisites);
    }
    reconfigurePending = false;
}

}  // namespace qel
