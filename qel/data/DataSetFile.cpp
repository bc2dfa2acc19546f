// Data-set, entity and project files: their loads, reloads, saves, classes, Lua methods and factories.
//
// Map: helpers - DataSetFile - EntityFile - DataSetFile2 - ProjectFile - factories.
#include "qel/data/DataSetFile.h"

#include <iterator>
#include <new>

#include "qel/app/AllocationContext.h"
#include "qel/app/DataSet.h"
#include "qel/app/EntityLinkResolution.h"
#include "qel/data/Project.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/job/JobPool.h"
#include "qel/kernel/Sleep.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

constexpr uint32_t kWaitSleepMs = 1;

// The first entity a serializer holds as a T, or empty.
template <class T>
EntityPtrT<T> FirstEntityAs(const EntitySerializer* serializer) {
    if (serializer == nullptr || serializer->GetEntityCount() == 0) return EntityPtrT<T>();
    Entity* first = serializer->GetEntity(0).Get();
    if (first == nullptr || !first->GetEntityInfo().IsKindOf(T::GetStaticEntityInfo())) return EntityPtrT<T>();
    return EntityPtrT<T>(static_cast<T*>(first));
}

// The class information of file class T (one per T, built on first use): version 0, no create functor (files are
// made only by their factories), completed from description when registered.
template <class T>
EntityInfo* FileClassInfo(const char* name, EntityInfo* (*superGetter)(), uint32_t tag, EntityInfo::LuaBinder binder,
                          EntityInfo::BindAllFunction bindAll, const ClassDescription* description) {
    static impl::StaticEntityInfo info(String(name), superGetter(), static_cast<uint32_t>(sizeof(T)), 0, false, false,
                                       nullptr, binder, nullptr, bindAll, tag);
    static const bool described = (info.Get()->SetDescription(description), true);
    (void)described;
    return info.Get();
}

// Serves DataSetFile2's computed "dataSet".
class DataSetFile2PropertyHandler final : public PropertyEventHandler {
public:
    static DataSetFile2PropertyHandler& Get() {
        static DataSetFile2PropertyHandler handler;
        return handler;
    }
    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        if (context.descriptor == nullptr || context.descriptor->index != 0) return false;
        const auto* file = static_cast<const DataSetFile2*>(static_cast<Entity*>(context.object));
        out = Value(EntityPtr(file->GetDataSet().Get()));
        return true;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// DataSetFile
// ---------------------------------------------------------------------------------------------------------------
DataSetFile::DataSetFile(const FileCreationRecord& record) : File(record) { RequestLoad(); }

DataSetFile::~DataSetFile() = default;

const EntityInfo& DataSetFile::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* DataSetFile::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {
        "DataSetFile", &DataSetFile::GetStaticEntityInfo, &File::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    return FileClassInfo<DataSetFile>("DataSetFile", &File::GetStaticEntityInfo, kClassFlags, nullptr, nullptr,
                                      &kDescription);
}

void DataSetFile::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

FilePtr DataSetFile::Create(const FileCreationRecord& record) {
    return FilePtr(new (alignof(DataSetFile), kClassFlags) DataSetFile(record), nullptr);
}

Result DataSetFile::Reload() {
    const int32_t state = GetLoadState();
    if (state != kLoadStateLoading && state != kLoadStateLoaded && state != kLoadStateFailed) {
        Fail(kResultFileNotLoaded);
        return kResultFileNotLoaded;
    }
    BeginReload();
    RequestLoad();
    return kResultOk;
}

Result DataSetFile::OnBeginLoad() { return kResultOk; }

Result DataSetFile::OnDataSetLoaded(DataSet* /*dataSet*/) { return kResultOk; }

bool DataSetFile::UpdateLoad() {
    switch (GetLoadState()) {
        case kLoadStateLoading:
            break;
        case kLoadStateLoaded:
        case kLoadStateFailed:
            return false;
        default:
            Fail(kResultFileNotLoaded);
            return false;
    }
    dataSet = EntityPtrT<DataSet>();
    Result result = OnBeginLoad();
    if (Failed(result)) {
        Fail(result);
        return false;
    }
    EntitySerializer serializer;
    result = serializer.Read(GetPath());
    if (Failed(result)) {
        Fail(result);
        return false;
    }
    for (uint32_t i = 0; i < serializer.GetEntityCount() && !dataSet; ++i) {
        Entity* entity = serializer.GetEntity(i).Get();
        if (entity != nullptr && entity->GetEntityInfo().IsKindOf(DataSet::GetStaticEntityInfo())) {
            dataSet = EntityPtrT<DataSet>(static_cast<DataSet*>(entity));
        }
    }
    if (!dataSet) {
        Fail(kResultNoDataSetInFile);
        return false;
    }
    // No bucket: only the data set's own data resolve.
    ResolveDataLinks(nullptr, *dataSet);
    result = OnDataSetLoaded(dataSet.Get());
    if (Failed(result)) {
        Fail(result);
        return false;
    }
    SetLoaded();
    NotifyLoaded();
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// EntityFile
// ---------------------------------------------------------------------------------------------------------------
EntityFile::EntityFile(const FileCreationRecord& record, bool newFile) : File(record) {
    if (newFile) {
        // Only a container that has no bytes for the path can take a file that exists nowhere yet.
        if (record.owner == nullptr || record.hasData) Fail(kResultEntityFileContent);
        return;
    }
    AsyncEntityReadRequest request;
    request.path = record.path;
    if (record.hasData && record.data != nullptr && record.dataSize != 0) {
        request.data = record.data;
        request.size = record.dataSize;
    }
    request.blockPackage = GetCurrentAllocationOwner();
    request.allocator = GetCurrentAllocator();
    if (Failed(StartRead(request))) return;
    RequestLoad();
}

EntityFile::~EntityFile() { loader.Reset(); }

const EntityInfo& EntityFile::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* EntityFile::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {
        "EntityFile", &EntityFile::GetStaticEntityInfo, &File::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    return FileClassInfo<EntityFile>("EntityFile", &File::GetStaticEntityInfo, kAllocationTagCore, nullptr, nullptr,
                                     &kDescription);
}

void EntityFile::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

Result EntityFile::StartRead(const AsyncEntityReadRequest& request) {
    loader.Reset();
    SharedPtr<EntitySerializer> started = MakeSharedEntitySerializer(EntitySerializerOptions());
    Result result = started ? started->StartAsyncRead(request) : kResultFailed;
    if (Succeeded(result) && started->IsAsyncReadIdle()) result = started->GetAsyncResult();
    if (Failed(result)) {
        Fail(result);
        return result;
    }
    loader = started;
    return kResultOk;
}

void EntityFile::OnReleased() {
    if (GetLoadState() == kLoadStateLoaded) OnUnloaded();
    File::OnReleased();
}

Result EntityFile::WaitForLoad() {
    switch (GetLoadState()) {
        case kLoadStateLoaded:
            NotifyLoaded();
            return kResultOk;
        case kLoadStateFailed:
            return GetLoadResult();
        case kLoadStateLoading:
            break;
        default:
            return kResultFileNotLoaded;
    }
    while (UpdateLoad()) {
        // The read runs as a job-pool task: let the pool run one on this thread, so that a wait on a thread
        // the pool does not serve still moves the read on.
        if (JobPool* pool = GetJobPool()) pool->RunPendingTask();
        SleepMilliseconds(kWaitSleepMs);
    }
    return GetLoadState() == kLoadStateFailed ? GetLoadResult() : kResultOk;
}

Result EntityFile::Reload() {
    NotifyUnloaded();
    OnUnloaded();
    SetLoadState(kLoadStateNotLoaded);
    AsyncEntityReadRequest request;
    request.path = GetPath();
    const Result started = StartRead(request);
    if (Failed(started)) return started;
    RequestLoad();
    return kResultOk;
}

bool EntityFile::UpdateLoad() {
    if (!loader) return false;
    loader->PollAsyncRead();
    if (!loader->IsAsyncReadIdle()) return true;
    Result result = loader->GetAsyncResult();
    if (!Failed(result)) {
        result = OnLoaded();
        loader.Reset();
        if (!Failed(result)) {
            SetLoaded();
            return false;
        }
    }
    Fail(result);
    return false;
}

void EntityFile::InitializeNew() {
    const Result created = OnCreateNew();
    if (Failed(created)) {
        Fail(created);
        return;
    }
    SetLoadState(kLoadStateLoaded);
}

// ---------------------------------------------------------------------------------------------------------------
// DataSetFile2
// ---------------------------------------------------------------------------------------------------------------
DataSetFile2::DataSetFile2(const FileCreationRecord& record, bool newFile) : EntityFile(record, newFile) {}

DataSetFile2::~DataSetFile2() { DropDataSet(); }

const EntityInfo& DataSetFile2::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* DataSetFile2::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"dataSet", "dataSet", "r", nullptr, 0, 1,
         PackPropertyWord(0, kTypeEntityPtr, kContainerStaticArray, kPackedAccessorOnly), &DataSet::GetStaticEntityInfo,
         &DataSetFile2PropertyHandler::Get()},
    };
    static const ClassDescription kDescription = {"DataSetFile2",
                                                  &DataSetFile2::GetStaticEntityInfo,
                                                  &EntityFile::GetStaticEntityInfo,
                                                  kProperties,
                                                  std::size(kProperties),
                                                  nullptr,
                                                  0};
    return FileClassInfo<DataSetFile2>("DataSetFile2", &EntityFile::GetStaticEntityInfo, kAllocationTagCore,
                                       &DataSetFile2::BindLua, &DataSetFile2::BindLuaAllStates, &kDescription);
}

void DataSetFile2::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

FilePtr DataSetFile2::Create(const FileCreationRecord& record) {
    return FilePtr(new (alignof(DataSetFile2), kAllocationTagCore) DataSetFile2(record, false), nullptr);
}

FilePtr DataSetFile2::CreateNew(const FileCreationRecord& record) {
    FilePtr pointer(new (alignof(DataSetFile2), kAllocationTagCore) DataSetFile2(record, true), nullptr);
    auto* file = static_cast<DataSetFile2*>(pointer.Get());
    if (file->GetLoadState() == kLoadStateNotLoaded) file->InitializeNew();
    return pointer;
}

void DataSetFile2::DropDataSet() {
    // The data set may outlive this file (a bucket can hold it): it must not keep pointing here.
    if (dataSet && dataSet->GetFile() == this) dataSet->SetFile(nullptr);
    dataSet = EntityPtrT<DataSet>();
}

Result DataSetFile2::OnLoaded() {
    EntityPtrT<DataSet> loaded = FirstEntityAs<DataSet>(GetLoader().Get());
    if (!loaded) return kResultEntityFileContent;
    DropDataSet();
    dataSet = loaded;
    dataSet->SetFile(this);
    return kResultOk;
}

Result DataSetFile2::OnUnloaded() {
    DropDataSet();
    return kResultOk;
}

Result DataSetFile2::OnCreateNew() {
    DropDataSet();
    dataSet = DataSet::Create();
    dataSet->SetFile(this);
    return kResultOk;
}

Result DataSetFile2::Save() {
    if (!dataSet) return kResultEntityFileContent;
    dataSet->CallOnPreSave();
    EntitySerializer serializer;
    serializer.AddEntity(dataSet.Get());
    DynamicArray<EntityPtr> entities;
    for (uint32_t i = 0; i < serializer.GetEntityCount(); ++i) entities.PushBack(serializer.GetEntity(i));
    RefreshEntityLinks(entities);
    const Result written = serializer.Write(GetPath(), false);
    if (Failed(written)) {
        dataSet->CallOnPostSave(false);
        return written;
    }
    // A path under "/Assets" would be handed to the file layer's converter and the file layer told of the write;
    // neither exists on this platform, and their refusals never failed a save.
    dataSet->CallOnPostSave(true);
    return kResultOk;
}

void DataSetFile2::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo()).AddMethod("Save", &DataSetFile2::LuaSave);
}

void DataSetFile2::BindLuaAllStates() { LuaBindInAllStates(&DataSetFile2::BindLua); }

int DataSetFile2::LuaSave(Lua& context) {
    LuaCheckResult(context.GetState(), Save(), "DataSetFile2::Save failed");
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// ProjectFile
// ---------------------------------------------------------------------------------------------------------------
ProjectFile::ProjectFile(const FileCreationRecord& record, bool newFile) : EntityFile(record, newFile) {}

ProjectFile::~ProjectFile() { project = EntityPtrT<Project>(); }

const EntityInfo& ProjectFile::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* ProjectFile::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {
        "ProjectFile", &ProjectFile::GetStaticEntityInfo, &EntityFile::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    return FileClassInfo<ProjectFile>("ProjectFile", &EntityFile::GetStaticEntityInfo, kAllocationTagCore,
                                      &ProjectFile::BindLua, &ProjectFile::BindLuaAllStates, &kDescription);
}

void ProjectFile::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

FilePtr ProjectFile::Create(const FileCreationRecord& record) {
    return FilePtr(new (alignof(ProjectFile), kAllocationTagCore) ProjectFile(record, false), nullptr);
}

FilePtr ProjectFile::CreateNew(const FileCreationRecord& record) {
    FilePtr pointer(new (alignof(ProjectFile), kAllocationTagCore) ProjectFile(record, true), nullptr);
    auto* file = static_cast<ProjectFile*>(pointer.Get());
    if (file->GetLoadState() == kLoadStateNotLoaded) file->InitializeNew();
    return pointer;
}

Result ProjectFile::OnLoaded() {
    EntityPtrT<Project> loaded = FirstEntityAs<Project>(GetLoader().Get());
    if (!loaded) return kResultEntityFileContent;
    project = loaded;
    return kResultOk;
}

Result ProjectFile::OnUnloaded() {
    project = EntityPtrT<Project>();
    return kResultOk;
}

Result ProjectFile::OnCreateNew() {
    project = Project::Create();
    return kResultOk;
}

Result ProjectFile::Save() {
    if (!project) return kResultEntityFileContent;
    EntitySerializer serializer;
    serializer.AddEntity(project.Get());
    return serializer.Write(GetPath(), false);
}

void ProjectFile::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddMethod("Save", &ProjectFile::LuaSave)
        .AddMethod("SetCurrentDataSetFile", &ProjectFile::LuaSetCurrentDataSetFile);
}

void ProjectFile::BindLuaAllStates() { LuaBindInAllStates(&ProjectFile::BindLua); }

int ProjectFile::LuaSave(Lua& context) {
    LuaCheckResult(context.GetState(), Save(), "ProjectFile::Save failed");
    return 0;
}

int ProjectFile::LuaSetCurrentDataSetFile(Lua& context) {
    lua_State* state = context.GetState();
    if (!project) return luaL_error(state, "project file \"%s\" has no project instance.", GetPath().GetText());
    constexpr const char* kArgumentMessage = "arg must be a DataSetFile entity, DataSet entity or string.";
    Path path;
    switch (lua_type(state, 2)) {
        case LUA_TLIGHTUSERDATA: {
            const EntityPtr entity = LuaToEntity(state, 2);
            Entity* target = entity.Get();
            if (target != nullptr && target->GetEntityInfo().IsKindOf(DataSetFile2::GetStaticEntityInfo())) {
                path = static_cast<DataSetFile2*>(target)->GetPath();
            } else if (target != nullptr && target->GetEntityInfo().IsKindOf(DataSet::GetStaticEntityInfo())) {
                const DataSet* dataSet = static_cast<DataSet*>(target);
                if (dataSet->GetFile() == nullptr) {
                    return luaL_error(state, "arg2 data set is not own by a DataSetFile2");
                }
                path = dataSet->GetFile()->GetPath();
            } else {
                return luaL_argerror(state, 2, kArgumentMessage);
            }
            break;
        }
        case LUA_TSTRING:
        case LUA_TNUMBER:
            path = LuaToPath(state, 2);
            break;
        default:
            return luaL_argerror(state, 2, kArgumentMessage);
    }
    const Result result = project->SetCurrentDataSetPath(path);
    if (Failed(result)) {
        return luaL_error(state, "ProjectFile.SetCurrentDataSet failed. error:%s", GetResultName(result));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Factories and look-ups
// ---------------------------------------------------------------------------------------------------------------
DataSet* GetLoadedDataSetOf(File* file) {
    if (file == nullptr || file->GetLoadState() != File::kLoadStateLoaded) return nullptr;
    const EntityInfo& info = file->GetEntityInfo();
    if (info.IsKindOf(DataSetFile2::GetStaticEntityInfo())) return static_cast<DataSetFile2*>(file)->GetDataSet().Get();
    if (info.IsKindOf(DataSetFile::GetStaticEntityInfo())) return static_cast<DataSetFile*>(file)->GetDataSet().Get();
    return nullptr;
}

void RegisterEntityFileFactories() {
    File::RegisterCreator(kDataSetFileType, &DataSetFile::Create);
    File::RegisterCreator(kProjectFileType, &ProjectFile::Create);
    File::RegisterCreator(kDataSetFile2Type, &DataSetFile2::Create);
    File::RegisterCreator(kDataSetFileTypeLas, &DataSetFile::Create);
}

}  // namespace qel
