// qel::DataSet: the unit in which authored data are loaded, edited and saved. It owns its data in a name-keyed
// list, shows the data of the data sets it references, keeps one index over both, keeps names unique, makes the
// body set that brings it to life, and computes the world placements of its transform data after a load.
//
// Map of this header: result codes - DataSet (construction, class, lists and names, bodies, saving, transforms and
// links, owners, Lua) - the world-coordinate load callback - unique names.
#pragma once

#include <cstdint>

#include "qel/app/Data.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/StringMap.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class BlockPackageBase;
class Bucket;
class DataBodySet;
class DataSetFile2;
class TransformData;

// The data belongs to a data set already.
inline constexpr Result kResultDataInDataSet = MakeResult(kSeverityError, kFacilityEntity, 0x31);  // 0x84E89031
// The data does not belong to this data set.
inline constexpr Result kResultDataNotInDataSet = MakeResult(kSeverityError, kFacilityEntity, 0x32);  // 0x84E89032

// Registered property: "dataList" (EntityPtr StringMap of Data, no access). Class "DataSet", version 0, super
// class Data, loadable. Slot 15 is IsReady (see there).
//
// Lua methods of the class table "DataSet": "GetData" (name), "GetDataList", "GetAllDataList",
// "GetRootTransformData".
//
// Threads: the lists and the index are changed by loading, editing and references on the thread that owns the
// data set, without a lock; only CreateDataBodySetLocked is serialised (bodySetLock).
class DataSet : public Data {
public:
    // An empty data set: no data, not editable, no bucket, no file.
    DataSet();
    // The load constructor: the loaded "dataList" resolved and entered in the index (the reference list stays
    // empty); a world-coordinate callback for this set is handed to the load.
    explicit DataSet(impl::EntityLoadContext& context);
    // Frees the index, then releases the referenced and the own data (a data that outlives the set keeps a
    // handle that no longer resolves).
    ~DataSet() override;

    // --- class ---------------------------------------------------------------------------------------------------
    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class. Main thread (the core module's start).
    static void RegisterEntity();

    // A new, empty data set (entity block heap).
    static EntityPtrT<DataSet> Create();

    // A file-owned set is ready exactly when the editable-content provider has an entity for the file's package
    // (never, while none is installed); otherwise exactly when it is the editable data set of its bucket and that
    // bucket's editable set is not locked.
    bool IsReady() const override;

    // --- lists and names -----------------------------------------------------------------------------------------
    // The data filed under that reference path (own or referenced), or empty.
    EntityPtrT<Data> GetData(const String& referencePath) const;
    // Makes data one of this set's own: its name made unique here (the name, "<class>0000" when it has none),
    // entered in the list and the index, its data-set handle set. kResultDataInDataSet when it has a data set
    // already; kResultFailed for null.
    Result AddData(Data* data);
    // The same for data shown here through a data-set reference (its reference prefix applied to the name).
    Result AddReferenceData(Data* data);
    // The data leaves the index and the list, its data-set handle cleared: 0; kResultDataNotInDataSet unless it
    // belongs to this set.
    Result RemoveData(Data* data);
    Result RemoveReferenceData(Data* data);
    // Renames data to prefix | validName, made unique; its body, if the set has a body set, is re-keyed. 0 when
    // done or when the name does not change; kResultDataNotInDataSet unless data belongs to this set.
    Result RenameData(Data& data, const String& prefix, const String& validName);

    const StringMap<EntityPtrT<Data>>& GetDataList() const { return dataList; }
    const StringMap<EntityPtrT<Data>>& GetReferenceDataList() const { return referenceDataList; }
    // Own and referenced data under their reference paths, in the order they were entered.
    const StringMap<Data*>& GetDataIndex() const { return dataIndex; }

    // --- bodies --------------------------------------------------------------------------------------------------
    // A new body set bound to this set with one body per data (own data first, then referenced), each made by its
    // data's CreateDataBody over a fresh creation context. With onlyFlaggedClasses, data whose class does not
    // create bodies inside blocks are skipped.
    EntityPtrT<DataBodySet> CreateDataBodySet(bool onlyFlaggedClasses = false);
    // CreateDataBodySet() under bodySetLock, then RequestUpdate on every body. Any thread.
    EntityPtrT<DataBodySet> CreateDataBodySetLocked();
    // The first referrer (the body set made from this set), or empty.
    EntityPtr GetFirstReferrer() const { return GetEditingDataBody(); }

    // --- saving --------------------------------------------------------------------------------------------------
    // OnPreSave / OnPostSave(saved) on every own data, in list order.
    void CallOnPreSave();
    void CallOnPostSave(bool saved);

    // --- transforms and links ------------------------------------------------------------------------------------
    // Empties roots, then appends every own data that is a transform data without a parent, in list order.
    void CollectRootTransformData(DynamicArray<EntityPtrT<TransformData>>& roots) const;
    // UpdateWorldTransform (without notification) on every transform data of the index that has no parent.
    void ComputeWorldCoordinates();
    // The entity-link values of every data in the index whose archive path equals archivePath; with stopAtFirst,
    // each property of each data counts at most once.
    uint32_t CountLinksToArchive(const Path& archivePath, bool stopAtFirst);

    // --- owners --------------------------------------------------------------------------------------------------
    void SetEditable(bool value) { editable = value; }
    bool IsEditable() const { return editable; }
    Bucket* GetBucket() const { return bucket; }
    void SetBucket(Bucket* owner) { bucket = owner; }
    DataSetFile2* GetFile() const { return file; }
    void SetFile(DataSetFile2* owner) { file = owner; }
    // The block package of the owning file; null without file or package.
    BlockPackageBase* GetFilePackage() const;
    // The owning file's path; empty without file.
    Path GetFilePath() const;

private:
    // Enters data in list and in the index under its reference path, then points its data-set handle here.
    void Enter(StringMap<EntityPtrT<Data>>& list, Data& data);
    Result Remove(StringMap<EntityPtrT<Data>>& list, Data* data);

    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaGetData(Lua& context);
    int LuaGetDataList(Lua& context);
    int LuaGetAllDataList(Lua& context);
    int LuaGetRootTransformData(Lua& context);

    StringMap<EntityPtrT<Data>> dataList;           // reflected: "dataList"; strong references
    StringMap<EntityPtrT<Data>> referenceDataList;  // never stored; strong references
    StringMap<Data*> dataIndex;                     // both lists by reference path; not counted
    bool editable = false;
    Bucket* bucket = nullptr;     // not owned; set by the owning bucket
    DataSetFile2* file = nullptr;  // not owned; set by the owning file
    SpinLock bodySetLock{1};      // serialises CreateDataBodySetLocked
};

// Handed to a load by every loaded data set: once all entities of the file exist, its Run computes the set's world
// coordinates. Engine heap; null from new when memory runs out.
class TransformDataWorldCoordCalcCallback final : public EntityLoadCallback {
public:
    explicit TransformDataWorldCoordCalcCallback(DataSet* dataSet) : dataSet_(dataSet) {}

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    void Run() override;

private:
    EntityHandle dataSet_;  // weak: the load's own list keeps the set alive until its callbacks have run
};

// The reference path a data set files a data under when candidate is taken: candidate when it is no key of index;
// else the base (candidate without its trailing decimal digits, or all of it when it has none or is all digits)
// followed by "%04d" of the first free number from the trailing digits' value (0 without them).
String MakeUniqueDataName(const StringMap<Data*>& index, const String& candidate);

}  // namespace qel
