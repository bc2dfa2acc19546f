// Block group data: qel::BlockGroupData (class "BlockGroupData"), the authored size, count and packages of one
// block group, its property handler that keeps sizes and counts inside the process-wide budget of free block
// memory, and that budget.
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/app/Data.h"
#include "qel/data/DataBody.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/Path.h"

namespace qel {

class Block;
class BlockGroup;
class Lua;

namespace impl {
class EntityLoadContext;
class HandlerSlotList;
}  // namespace impl

// The bytes still available for block groups: lowered when a block group body creates its runtime group, raised
// when it releases it; read by the property handler. Starts at 1000 MiB. Any thread (atomic: the data-body
// thread charges it while Lua reads it through the handler).
inline constexpr uint32_t kInitialFreeBlockMemory = 1000u * 1048576u;
uint32_t GetFreeBlockMemory();
// Replaces the budget (tests and tools). Any thread.
void SetFreeBlockMemory(uint32_t bytes);
// Adds to the budget (modulo 2^32, as the counter is unsigned). Any thread.
void AddFreeBlockMemory(uint32_t bytes);
// Takes bytes from the budget when that many are free; false (nothing taken) otherwise. Any thread.
bool TakeFreeBlockMemory(uint32_t bytes);

// The body named name of class kind (or a class derived from it) in the editable data body set of the main
// game's buckets, in the bucket collector's order (only the bucket named bucketName when that is not null; no
// such bucket: null); the first match, or null. The Lua thread.
DataBody* FindDataBodyInMainGame(const String* bucketName, const String& name, const EntityInfo& kind);

// Properties, by index: 0 "blockMemorySize" (float, computed from blockSizeInBytes in the unit of sizeOrder,
// "RW"), 1 "sizeOrder" (int32, enum "BlockGroupData_ByteOrder": 0 "B", 1 "KB", 2 "MB"; "RW"), 2
// "blockSizeInBytes" (uint32, "rw"), 3 "blockCount" (uint32, "RW"), 4 "block" (DynamicArray of Path, "RW"; package files ".fpk"), 5
// "relatedBlockGroups" and 6 "prerequisiteBlockGroups" (DynamicArray of EntityLink, "RW"). 0 and 3-6 go
// through BlockGroupDataPropertyHandler.
//
// Class "BlockGroupData", version 1, super class Data, loadable, default creator. Threads: the thread that owns
// its data set; the change byte is also read and cleared by the data-body thread (atomic).
class BlockGroupData : public Data {
public:
    static constexpr uint16_t kClassVersion = 1;
    static constexpr int16_t kPropertyBlockMemorySize = 0;
    static constexpr int16_t kPropertySizeOrder = 1;
    static constexpr int16_t kPropertyBlockSizeInBytes = 2;
    static constexpr int16_t kPropertyBlockCount = 3;
    static constexpr int16_t kPropertyBlock = 4;
    static constexpr int16_t kPropertyRelatedBlockGroups = 5;
    static constexpr int16_t kPropertyPrerequisiteBlockGroups = 6;
    // The change byte: related groups changed, prerequisites changed.
    static constexpr uint8_t kChangedRelated = 0x1;
    static constexpr uint8_t kChangedPrerequisites = 0x2;
    static constexpr uint32_t kMaxBlockCount = 256;
    static constexpr uint32_t kSizeGranule = 128;

    // sizeOrder 2 (MB), 1 MiB blocks, one block with an empty path, both lists empty; every change bit set.
    BlockGroupData();
    // The load constructor: the loaded values stay; every change bit set.
    explicit BlockGroupData(impl::EntityLoadContext& context);
    ~BlockGroupData() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class. Main thread (the core module's start).
    static void RegisterEntity();
    // A new data with the defaults, from the entity block heap (the default creator).
    static EntityPtr Create();
    // A new BlockGroupDataBody built over context's slots, from the entity block heap.
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override;

    // The unit of "blockMemorySize": 1 << (10 x sizeOrder), modulo 32 bits.
    uint32_t GetUnit() const;
    // blockSizeInBytes / unit, as a float.
    float GetBlockMemorySize() const;
    // Data a group can be built from: blockCount and blockSizeInBytes at least 1, blockCount at most the number
    // of "block" entries. Loaded data that breaks this is refused by the body and by the handler's rules.
    bool IsValid() const;
    // The largest block size the budget allows for this data: ((free / count) & ~(128 x count - 1)) + size,
    // unsigned 32-bit; 0 for invalid data.
    uint32_t GetMaxBlockBytes() const;
    // min(count + free / size, 256); 0 for invalid data.
    uint32_t GetMaxBlockCount() const;

    // The memory-size rule: the size in units, truncated, rounded up to 128 bytes, kept when within
    // GetMaxBlockBytes. Refused for invalid data.
    void ApplyBlockMemorySize(float sizeInUnits);
    // The block-count rule: 0, more than GetMaxBlockCount or invalid data change nothing; otherwise trailing
    // empty paths are trimmed down to n, empty paths appended up to n, and blockCount = n.
    void ApplyBlockCount(uint32_t n);
    // Inserts path at index unless the entry count has reached GetMaxBlockCount (or index is past the end);
    // blockCount follows the entry count when they were equal. True when inserted.
    bool InsertBlock(uint32_t index, const Path& path);
    // Removes the entry at index unless it is the only one (or past the end); blockCount follows the entry count
    // when they were equal. True when removed.
    bool RemoveBlock(uint32_t index);

    // The change byte: read and cleared by the body. Any thread.
    uint8_t TakeChanges(uint8_t bits) { return changes.fetch_and(static_cast<uint8_t>(~bits)) & bits; }
    uint8_t GetChanges() const { return changes.load(); }
    void MarkChanged(uint8_t bits) { changes.fetch_or(bits); }

    int32_t sizeOrder = 2;                               // reflected: "sizeOrder"
    uint32_t blockSizeInBytes = 1048576;                 // reflected: "blockSizeInBytes"
    uint32_t blockCount = 1;                             // reflected: "blockCount"
    DynamicArray<Path> block;                            // reflected: "block"
    DynamicArray<EntityLink> relatedBlockGroups;         // reflected: "relatedBlockGroups"
    DynamicArray<EntityLink> prerequisiteBlockGroups;    // reflected: "prerequisiteBlockGroups"

private:
    static EntityPtr CreateForScript(Lua& context);
    static void BindLua(Lua& context);
    static void BindLuaAllStates();

    std::atomic<uint8_t> changes{0xFF};  // atomic: set by the handler (Lua, editor), taken by the body's thread
};

namespace impl {

// The one handler of "blockMemorySize", "blockCount", "block" and the two link arrays.
class BlockGroupDataPropertyHandler final : public PropertyEventHandler {
public:
    // "blockMemorySize": blockSizeInBytes / unit.
    bool OnGet(const PropertyAccessContext& context, Value& out) override;
    // "blockMemorySize" and "blockCount": their rules (handled); the link arrays: their change bit (not handled,
    // so the links are stored as usual).
    bool OnSet(const PropertyAccessContext& context, const Value& value) override;
    // "block": the insertion rule.
    bool OnInsert(const PropertyAccessContext& context, const Value& value) override;
    // "block": the removal rule.
    bool OnRemove(const PropertyAccessContext& context) override;
    // "block": the count shown is blockCount.
    bool OnGetSize(const PropertyAccessContext& context, uint32_t& out) override;
    // "block": appends "fpk", the block package kind.
    bool GetFileExtensions(const PropertyAccessContext& context, DynamicArray<String>& extensions) override;
    // The editor's range: "blockMemorySize" 0 .. MaxBlockBytes / unit, "blockCount" 1 .. MaxBlockCount.
    bool GetRange(const PropertyAccessContext& context, float& minimum, float& maximum);

    static BlockGroupDataPropertyHandler& Get();
};

}  // namespace impl

// The body of a block group data (class "BlockGroup", version 0): creates the runtime group the data describes
// (or adopts a registered group of that name), charges the budget of free block memory for a group it creates
// and credits it when it lets that group go, and keeps the group's related groups and its empty blocks'
// prerequisites in step with the data. Data that is not valid (BlockGroupData::IsValid) builds nothing.
// The thread that updates data bodies.
class BlockGroupDataBody : public DataBody {
public:
    // No group, nothing pending, requested name empty, size 0, count 1, both lists empty.
    explicit BlockGroupDataBody(impl::HandlerSlotList& slots);
    // An own group is released and its memory credited.
    ~BlockGroupDataBody() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // With valid data and NeedsRebuild: reconfigure pending, the data's name, size and count requested, Update at
    // once. The body is not marked for the set's walk.
    void RequestUpdate() override;
    // As RequestUpdate, only for changed == false and no reconfigure pending.
    void OnDataChanged(bool changed) override;
    // The change bits (related groups, prerequisites), then a pending reconfigure: deferred through the base
    // RequestUpdate while the own group has a non-empty block, else Rebuild.
    void Update() override;
    // Whether the group in use no longer matches the data (adopting a registered group of the data's name on the
    // way; see the class comment).
    bool NeedsRebuild();

    BlockGroup* GetGroupInUse() const { return groupInUse; }
    bool OwnsGroup() const { return static_cast<bool>(ownGroup); }
    bool IsReconfigurePending() const { return reconfigurePending; }
    const DynamicArray<Block*>& GetPrerequisiteBlocks() const { return prerequisiteBlocks; }

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    // "FindInstance"(name): the body of that name in the main game's buckets whose group in use has that name
    // too; nil when none; no value when name is not a string.
    static int LuaFindInstance(Lua& context);
    // "GetBlockWithPackagePath"(self, path): a new "Block" for the first loaded block of that package path in
    // the group in use, nil when none; no value without a string path or a group.
    int LuaGetBlockWithPackagePath(Lua& context);

    BlockGroupData* GetGroupData() const;
    void Rebuild();
    void ReleaseOwnGroup();
    void UpdateRelatedGroups(BlockGroupData& data);
    void UpdatePrerequisites(BlockGroupData& data);
    // The group in use of the body of linked data in this body's set, or null.
    BlockGroup* GroupOfLinkedData(EntityLink& link) const;

    BlockGroup* groupInUse = nullptr;  // own or adopted; not counted
    SharedPtr<BlockGroup> ownGroup;
    bool reconfigurePending = false;
    String requestedName;
    uint32_t requestedSize = 0;
    uint32_t requestedCount = 1;
    DynamicArray<BlockGroup*> relatedGroups;  // added to the group's related list by this body
    DynamicArray<Block*> prerequisiteBlocks;
};

}  // namespace qel
