// qel::DataSet: the lists and index, unique names, body-set creation, the save hooks, world coordinates, link
// counting, readiness, the Lua methods and the class's description.
//
// Map: unique names - construction and class - readiness - lists and names - bodies - saving - transforms and
// links - Lua - the world-coordinate callback.
#include "qel/app/DataSet.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <new>

#include "qel/app/BlockPackageBase.h"
#include "qel/app/Bucket.h"
#include "qel/app/DataBodySet.h"
#include "qel/data/DataSetFile.h"
#include "qel/data/TransformData.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/PropertyValues.h"
#include "qel/kernel/Allocator.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

constexpr uint16_t kDataSetClassVersion = 0;
constexpr size_t kDataSetAlignment = 16;
// Builds a loaded data set in the loader's memory with its load constructor.
using DataSetCreateFunc = EntityLoadCreateFuncT<DataSet>;
// A name's counter: at least four digits, zero-padded.
constexpr const char* kCounterFormat = "%s%04" PRIu64;

// The name a nameless data starts from: its class name followed by "0000".
String StartName(const Data& data) {
    if (!data.GetName().IsEmpty()) return data.GetName();
    return String::Format("%s0000", data.GetEntityInfo().name.GetText());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Unique names
// ---------------------------------------------------------------------------------------------------------------
String MakeUniqueDataName(const StringMap<Data*>& index, const String& candidate) {
    if (index.Find(candidate) == -1) return candidate;
    const char* text = candidate.GetText();
    const uint32_t length = candidate.GetLength();
    uint32_t digitsStart = length;
    while (digitsStart > 0 && text[digitsStart - 1] >= '0' && text[digitsStart - 1] <= '9') --digitsStart;
    uint64_t number = 0;
    String base = candidate;
    if (digitsStart > 0 && digitsStart < length) {
        base = candidate.Substring(0, digitsStart);
        // The trailing number saturates at the largest 64-bit value rather than wrapping.
        for (uint32_t i = digitsStart; i < length; ++i) {
            const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
            number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
        }
    }
    // At most index.count + 1 numbers are tried from any start; past the largest number counting starts at 0.
    for (uint64_t tries = 0; tries <= static_cast<uint64_t>(index.count) + 1; ++tries) {
        const String unique = String::Format(kCounterFormat, base.GetText(), number);
        if (index.Find(unique) == -1) return unique;
        number = number == UINT64_MAX ? 0 : number + 1;
    }
    return String::Format(kCounterFormat, base.GetText(), number);
}

// ---------------------------------------------------------------------------------------------------------------
// Construction and class
// ---------------------------------------------------------------------------------------------------------------
DataSet::DataSet() = default;

DataSet::DataSet(impl::EntityLoadContext& context) : Data(context), dataList(context) {
    // The loaded entries hold saved addresses; each becomes the entity the load made for it (or null).
    for (int32_t i = dataList.first; i != -1; i = dataList.entries[i].next) {
        dataList.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(dataList.values + i)) EntityPtrT<Data>(context);
    }
    for (int32_t i = dataList.first; i != -1; i = dataList.entries[i].next) {
        if (dataList.values[i]) dataIndex.Insert(dataList.entries[i].key, dataList.values[i].Get());
    }
    auto* callback = new TransformDataWorldCoordCalcCallback(this);
    if (callback != nullptr) context.AddLoadCallback(SharedPtr<EntityLoadCallback>(callback));
}

DataSet::~DataSet() = default;

const EntityInfo& DataSet::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* DataSet::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"dataList", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DataSet, dataList), 1,
         PackPropertyWord(0, kTypeEntityPtr, kContainerStringMap), &Data::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {
        "DataSet", &DataSet::GetStaticEntityInfo, &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
        nullptr, 0};
    static impl::StaticEntityInfo info(String("DataSet"), Data::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(DataSet)), kDataSetClassVersion, false, false,
                                       new DataSetCreateFunc(), &DataSet::BindLua, nullptr,
                                       &DataSet::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void DataSet::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtrT<DataSet> DataSet::Create() {
    return EntityPtrT<DataSet>(new (kDataSetAlignment, kAllocationTagCore) DataSet());
}

// ---------------------------------------------------------------------------------------------------------------
// Readiness
// ---------------------------------------------------------------------------------------------------------------
bool DataSet::IsReady() const {
    // A file-owned set waits for an editable-content provider, which nothing here installs.
    if (file != nullptr) return FindEditableEntity(GetFilePackage()) != nullptr;
    return editable && bucket != nullptr && bucket->GetEditableDataSet().Get() == this && !bucket->IsEditableLocked();
}

BlockPackageBase* DataSet::GetFilePackage() const {
    // A file's container is its block package when it has one (the concrete package is both).
    return file != nullptr ? dynamic_cast<BlockPackageBase*>(file->GetOwner()) : nullptr;
}

Path DataSet::GetFilePath() const { return file != nullptr ? file->GetPath() : Path(); }

// ---------------------------------------------------------------------------------------------------------------
// Lists and names
// ---------------------------------------------------------------------------------------------------------------
EntityPtrT<Data> DataSet::GetData(const String& referencePath) const {
    Data* const* found = dataIndex.FindValue(referencePath);
    return EntityPtrT<Data>(found != nullptr ? *found : nullptr);
}

void DataSet::Enter(StringMap<EntityPtrT<Data>>& list, Data& data) {
    const String key = data.GetReferencePath();
    list.Insert(key, EntityPtrT<Data>(&data));
    dataIndex.Insert(key, &data);
    data.SetDataSetHandle(GetHandle());
}

Result DataSet::AddData(Data* data) {
    if (data == nullptr) return kResultFailed;
    if (data->GetDataSet()) return kResultDataInDataSet;
    data->SetNameAndReferencePath(StartName(*data));
    const String unique = NormalizeReferencePath(MakeUniqueDataName(dataIndex, data->GetReferencePath()));
    data->SetNameAndReferencePath(GetLastPathComponent(unique));
    Enter(dataList, *data);
    return kResultOk;
}

Result DataSet::AddReferenceData(Data* data) {
    if (data == nullptr) return kResultFailed;
    if (data->GetDataSet()) return kResultDataInDataSet;
    data->SetNameAndReferencePath(StartName(*data));
    const String unique = NormalizeReferencePath(MakeUniqueDataName(dataIndex, data->GetReferencePath()));
    data->SetNameAndReferencePath(GetLastPathComponent(unique));
    Enter(referenceDataList, *data);
    return kResultOk;
}

Result DataSet::Remove(StringMap<EntityPtrT<Data>>& list, Data* data) {
    if (data == nullptr || data->GetDataSet().Get() != this) return kResultDataNotInDataSet;
    // Held here: the list's reference may be the last one.
    const EntityPtrT<Data> held(data);
    const String key = data->GetReferencePath();
    dataIndex.Erase(key);
    list.Erase(key);
    data->SetDataSetHandle(EntityHandle());
    return kResultOk;
}

Result DataSet::RemoveData(Data* data) { return Remove(dataList, data); }

Result DataSet::RemoveReferenceData(Data* data) { return Remove(referenceDataList, data); }

Result DataSet::RenameData(Data& data, const String& prefix, const String& validName) {
    if (data.GetDataSet().Get() != this) return kResultDataNotInDataSet;
    const String candidate = JoinReferencePath(prefix, NormalizeReferencePath(validName));
    const String oldPath = data.GetReferencePath();
    if (ReferencePathEquals(oldPath, candidate)) return kResultOk;
    const String unique = NormalizeReferencePath(MakeUniqueDataName(dataIndex, candidate));
    StringMap<EntityPtrT<Data>>& list = data.GetReference() != nullptr ? referenceDataList : dataList;
    const EntityPtrT<Data> held(&data);
    dataIndex.Erase(oldPath);
    list.Erase(oldPath);
    data.SetNameAndReferencePath(GetLastPathComponent(unique));
    list.Insert(data.GetReferencePath(), held);
    dataIndex.Insert(data.GetReferencePath(), &data);
    const EntityPtr first = GetFirstReferrer();
    if (DataBodySet* bodies = EntityCast<DataBodySet>(first.Get())) {
        bodies->RenameDataBody(data.GetReferencePath(), oldPath);
    }
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------------------------------------------
EntityPtrT<DataBodySet> DataSet::CreateDataBodySet(bool onlyFlaggedClasses) {
    EntityPtrT<DataBodySet> set = DataBodySet::Create(this);
    for (const StringMap<EntityPtrT<Data>>* list : {&dataList, &referenceDataList}) {
        for (int32_t i = list->first; i != -1; i = list->entries[i].next) {
            Data* data = list->values[i].Get();
            if (data == nullptr) continue;
            if (onlyFlaggedClasses && data->GetEntityInfo().block == 0) continue;
            set->CreateDataBodyFor(*data);
        }
    }
    return set;
}

EntityPtrT<DataBodySet> DataSet::CreateDataBodySetLocked() {
    ScopedSpinLock<SpinLock> guard(bodySetLock);
    EntityPtrT<DataBodySet> set = CreateDataBodySet();
    set->RequestUpdateAll();
    return set;
}

// ---------------------------------------------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------------------------------------------
void DataSet::CallOnPreSave() {
    for (int32_t i = dataList.first; i != -1; i = dataList.entries[i].next) {
        if (dataList.values[i]) dataList.values[i]->OnPreSave();
    }
}

void DataSet::CallOnPostSave(bool saved) {
    for (int32_t i = dataList.first; i != -1; i = dataList.entries[i].next) {
        if (dataList.values[i]) dataList.values[i]->OnPostSave(saved);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Transforms and links
// ---------------------------------------------------------------------------------------------------------------
void DataSet::CollectRootTransformData(DynamicArray<EntityPtrT<TransformData>>& roots) const {
    roots.Clear();
    for (int32_t i = dataList.first; i != -1; i = dataList.entries[i].next) {
        TransformData* transform = EntityCast<TransformData>(dataList.values[i].Get());
        if (transform != nullptr && !transform->GetParent()) roots.PushBack(EntityPtrT<TransformData>(transform));
    }
}

void DataSet::ComputeWorldCoordinates() {
    // A snapshot of the roots: listeners told of a change may edit the set.
    DynamicArray<EntityPtrT<TransformData>> roots;
    for (int32_t i = dataIndex.first; i != -1; i = dataIndex.entries[i].next) {
        TransformData* transform = EntityCast<TransformData>(dataIndex.values[i]);
        if (transform != nullptr && !transform->GetParent()) roots.PushBack(EntityPtrT<TransformData>(transform));
    }
    for (const EntityPtrT<TransformData>& root : roots) root->UpdateWorldTransform(false);
}

uint32_t DataSet::CountLinksToArchive(const Path& archivePath, bool stopAtFirst) {
    struct Count {
        const Path* archive;
        bool stopAtFirst;
        uint32_t links;
    } count{&archivePath, stopAtFirst, 0};
    const PropertyValueFunction visit = [](const PropertyInfo*, uint32_t, const Value& value, void* user) {
        Count& state = *static_cast<Count*>(user);
        if (!(value.ToEntityLink().archivePath == *state.archive)) return false;
        ++state.links;
        return state.stopAtFirst;
    };
    for (int32_t i = dataIndex.first; i != -1; i = dataIndex.entries[i].next) {
        if (dataIndex.values[i] != nullptr) ForEachPropertyValue(*dataIndex.values[i], visit, kTypeEntityLink, &count);
    }
    return count.links;
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void DataSet::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddMethod("GetData", &DataSet::LuaGetData)
        .AddMethod("GetDataList", &DataSet::LuaGetDataList)
        .AddMethod("GetAllDataList", &DataSet::LuaGetAllDataList)
        .AddMethod("GetRootTransformData", &DataSet::LuaGetRootTransformData);
}

void DataSet::BindLuaAllStates() { LuaBindInAllStates(&DataSet::BindLua); }

int DataSet::LuaGetData(Lua& context) {
    lua_State* state = context.GetState();
    const String key(LuaCheckStringKey(state, 2));
    const EntityPtrT<Data> data = GetData(key);
    LuaPushEntity(state, data.Get());
    return 1;
}

int DataSet::LuaGetDataList(Lua& context) {
    lua_State* state = context.GetState();
    lua_newtable(state);
    for (int32_t i = dataList.first; i != -1; i = dataList.entries[i].next) {
        LuaPushString(state, dataList.entries[i].key);
        LuaPushEntity(state, dataList.values[i].Get());
        lua_rawset(state, -3);
    }
    return 1;
}

int DataSet::LuaGetAllDataList(Lua& context) {
    lua_State* state = context.GetState();
    lua_newtable(state);
    for (int32_t i = dataIndex.first; i != -1; i = dataIndex.entries[i].next) {
        LuaPushString(state, dataIndex.entries[i].key);
        LuaPushEntity(state, dataIndex.values[i]);
        lua_rawset(state, -3);
    }
    return 1;
}

int DataSet::LuaGetRootTransformData(Lua& context) {
    lua_State* state = context.GetState();
    DynamicArray<EntityPtrT<TransformData>> roots;
    CollectRootTransformData(roots);
    lua_newtable(state);
    for (const EntityPtrT<TransformData>& root : roots) {
        LuaPushString(state, root->GetName());
        LuaPushEntity(state, root.Get());
        lua_rawset(state, -3);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// The world-coordinate callback
// ---------------------------------------------------------------------------------------------------------------
void* TransformDataWorldCoordCalcCallback::operator new(std::size_t size) noexcept {
    return Allocate(size, alignof(TransformDataWorldCoordCalcCallback));
}

void TransformDataWorldCoordCalcCallback::operator delete(void* block) noexcept { Free(block); }

void TransformDataWorldCoordCalcCallback::Run() {
    const EntityPtr entity = dataSet_.GetEntity();
    if (DataSet* set = EntityCast<DataSet>(entity.Get())) set->ComputeWorldCoordinates();
}

}  // namespace qel
