// qel::Bucket and qel::BucketArchive: loading data-set and project files into a bucket, the editable data set,
// the body sets and their update, archives, the class registrations and the Lua class "Bucket".
//
// Map: helpers and local classes - construction and class - actors - data-set files - the editable data set -
// look-ups - bodies - archives - Lua - BucketArchive.
#include "qel/app/Bucket.h"

#include <iterator>
#include <new>
#include <vector>

#include "qel/app/Actor.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataSet.h"
#include "qel/app/EntityLinkResolution.h"
#include "qel/app/Scene.h"
#include "qel/data/DataSetFile.h"
#include "qel/data/Project.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/job/StlAllocator.h"
#include "qel/kernel/DateTime.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaValue.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/string/Format.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {

namespace impl {

// Serves the handler property "isEditableLocked": reads the lock of the editable data set (false without one);
// a write is stored only when the bucket has an editable data set, and accepted either way.
class BucketPropertyHandler final : public PropertyEventHandler {
public:
    static BucketPropertyHandler& Get() {
        static BucketPropertyHandler handler;
        return handler;
    }
    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        if (!IsServed(context)) return false;
        out = Value(BucketOf(context).IsEditableLocked());
        return true;
    }
    bool OnSet(const PropertyAccessContext& context, const Value& value) override {
        if (!IsServed(context)) return false;
        BucketOf(context).SetEditableLocked(value.ToBool());
        return true;
    }

private:
    static constexpr uint32_t kServedIndex = 10;
    static bool IsServed(const PropertyAccessContext& context) {
        return context.descriptor != nullptr && context.descriptor->index == kServedIndex;
    }
    static Bucket& BucketOf(const PropertyAccessContext& context) {
        return *static_cast<Bucket*>(static_cast<Entity*>(context.object));
    }
};

}  // namespace impl

namespace {

constexpr const char* kVolatilePathFormat = "__path_to_volatile_bucket_%s__";
constexpr const char* kVolatileTimeFormat = "%4d-%02d-%02dT%02d:%02d:%02d.%03dZ";

// ---- the list of live buckets ----

struct BucketList {
    SpinLock lock{1};
    std::vector<Bucket*, impl::EngineStlAllocator<Bucket*>> live;  // guarded by lock; not counted
};

BucketList& GetBucketList() {
    static BucketList list;
    return list;
}

void LeaveLiveList(Bucket* bucket) {
    BucketList& list = GetBucketList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    std::erase(list.live, bucket);
}

// ---- local classes ----

// Handed to a load that read a bucket: once every entity of the file exists, the bucket's body sets are relinked
// to the data sets of their files.
class PairDataSetFunctor final : public EntityLoadCallback {
public:
    explicit PairDataSetFunctor(Bucket* bucket) : bucket_(bucket->GetHandle()) {}

    static void* operator new(std::size_t size) noexcept { return Allocate(size, alignof(PairDataSetFunctor)); }
    static void operator delete(void* block) noexcept { Free(block); }

    void Run() override;

private:
    EntityHandle bucket_;  // weak: the load's own list keeps the bucket alive until its callbacks ran
};

namespace project {

// Resolves the links of the data sets a project load read, among those data sets only.
class ResolveEntityLinks final : public EntityLinkResolver {
public:
    explicit ResolveEntityLinks(const StringMap<FilePtr>& files) : files_(files) {}

    EntityPtr Resolve(EntityLink& link, Entity& /*holder*/, const PropertyInfo& /*property*/) override {
        const FilePtr* file = files_.FindValue(link.archivePath);
        if (file == nullptr) return EntityPtr();
        const EntityPtrT<DataSet> dataSet = GetLoadedDataSet(*file);
        if (!dataSet) return EntityPtr();
        return EntityPtr(dataSet->GetData(link.nameInArchive).Get());
    }

private:
    const StringMap<FilePtr>& files_;
};

}  // namespace project

// The body set loses its owner when this bucket owns it.
void Disown(DataBodySet* bodySet, const Bucket* bucket) {
    if (bodySet != nullptr && bodySet->GetBucket() == bucket) bodySet->SetBucket(nullptr);
}

template <class F>
void ForEachBody(const DataBodySet* bodySet, F&& visit) {
    if (bodySet == nullptr) return;
    const StringMap<EntityPtrT<DataBody>>& bodies = bodySet->GetDataBodyList();
    for (int32_t i = bodies.first; i != -1; i = bodies.entries[i].next) {
        if (bodies.values[i]) visit(*bodies.values[i]);
    }
}

// The optional path argument of the Lua methods: a missing or non-string value is the empty path.
Path OptionalPathArgument(lua_State* state, int index) {
    return lua_type(state, index) == LUA_TSTRING ? LuaToPath(state, index) : Path();
}

// The actor at Lua argument 2, or a raised "arg2 must be an actor!".
EntityPtrT<Actor> ActorArgument(lua_State* state) {
    const EntityPtr entity = LuaToEntity(state, 2);
    if (!entity || !entity->GetEntityInfo().IsKindOf(Actor::GetStaticEntityInfo())) {
        luaL_error(state, "arg2 must be an actor!");
    }
    return EntityPtrT<Actor>(static_cast<Actor*>(entity.Get()));
}

}  // namespace

void PairDataSetFunctor::Run() {
    const EntityPtr bucket = bucket_.GetEntity();
    if (bucket) static_cast<Bucket*>(bucket.Get())->PairBodySets();
}

// ---------------------------------------------------------------------------------------------------------------
// Construction and class
// ---------------------------------------------------------------------------------------------------------------
Bucket::Bucket(const String& name, Scene* scene)
    : name(name),
      sceneName(scene != nullptr ? scene->GetName() : String()),
      scene(scene),
      editableDataSetChanged(false) {
    EnterLiveList();
}

Bucket::Bucket(impl::EntityLoadContext& context)
    : Entity(context),
      game(nullptr),
      collector(context),
      name(context),
      sceneName(context),
      scene(nullptr),
      actors(context),
      dataSetFiles(context),
      dataBodySets(context),
      editableDataSet(context),
      editableDataSetPath(context),
      editableDataBodySet(context),
      editableLocked(false),
      needsUpdate(true),
      volatilePath(),
      updateJob_() {
    for (int32_t i = actors.first; i != -1; i = actors.entries[i].next) {
        ::new (static_cast<void*>(&actors.ValueAt(i))) EntityPtrT<Actor>(context);
    }
    for (int32_t i = dataSetFiles.first; i != -1; i = dataSetFiles.entries[i].next) {
        dataSetFiles.entries[i].key.ResolveLoaded(context);
        FilePtr* file = ::new (static_cast<void*>(dataSetFiles.values + i)) FilePtr(context);
        // Only a data-set file is kept under its path.
        if (*file && !file->Get()->GetEntityInfo().IsKindOf(DataSetFile::GetStaticEntityInfo())) file->Reset(nullptr);
    }
    for (int32_t i = dataBodySets.first; i != -1; i = dataBodySets.entries[i].next) {
        dataBodySets.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(dataBodySets.values + i)) EntityPtrT<DataBodySet>(context);
    }
    if (!sceneName.IsEmpty()) {
        SceneLoadResolver* resolver = context.GetSceneResolver();
        scene = resolver != nullptr ? resolver->Resolve(sceneName) : nullptr;
        sceneName = scene != nullptr ? scene->GetName() : String();
    }
    EnterLiveList();
    SharedPtr<EntityLoadCallback> pairing(new PairDataSetFunctor(this));
    if (pairing) context.AddPostLoadFunctor(pairing);
}

Bucket::~Bucket() {
    LeaveLiveList(this);
    Disown(editableDataBodySet.Get(), this);
    editableDataBodySet = EntityPtrT<DataBodySet>();
    editableDataSet = EntityPtrT<DataSet>();
    for (int32_t i = dataBodySets.first; i != -1; i = dataBodySets.entries[i].next) {
        Disown(dataBodySets.values[i].Get(), this);
    }
}

void Bucket::EnterLiveList() {
    BucketList& list = GetBucketList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    list.live.push_back(this);
}

const EntityInfo& Bucket::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Bucket::GetStaticEntityInfo() {
    PropertyEventHandler* handler = &impl::BucketPropertyHandler::Get();
    static const PropertyDescription kProperties[] = {
        {"collector", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Bucket, collector), 1,
         PackPropertyWord(0, kTypeEntityHandle), nullptr, nullptr},
        {"name", "name", "r", nullptr, QEL_MEMBER_OFFSET(Bucket, name), 1, PackPropertyWord(1, kTypeString), nullptr,
         nullptr},
        {"sceneName", "sceneName", "r", nullptr, QEL_MEMBER_OFFSET(Bucket, sceneName), 1,
         PackPropertyWord(2, kTypeString), nullptr, nullptr},
        {"actors", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Bucket, actors), 1,
         PackPropertyWord(3, kTypeEntityPtr, kContainerList), &Actor::GetStaticEntityInfo, nullptr},
        {"dataSetFiles", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Bucket, dataSetFiles), 1,
         PackPropertyWord(4, kTypeFilePtr, kContainerStringMap), nullptr, nullptr},
        {"dataBodySets", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Bucket, dataBodySets), 1,
         PackPropertyWord(5, kTypeEntityPtr, kContainerStringMap), &DataBodySet::GetStaticEntityInfo, nullptr},
        {"editableDataSet", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Bucket, editableDataSet), 1,
         PackPropertyWord(6, kTypeEntityPtr), &DataSet::GetStaticEntityInfo, nullptr},
        {"editableDataSetPath", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Bucket, editableDataSetPath), 1,
         PackPropertyWord(7, kTypePath), nullptr, nullptr},
        {"editableDataBodySet", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Bucket, editableDataBodySet), 1,
         PackPropertyWord(8, kTypeEntityPtr), &DataBodySet::GetStaticEntityInfo, nullptr},
        {"editableDataSetChanged", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Bucket, editableDataSetChanged), 1,
         PackPropertyWord(9, kTypeBool), nullptr, nullptr},
        {"isEditableLocked", "isEditableLocked", "rw", nullptr, 0, 1,
         PackPropertyWord(10, kTypeBool, kContainerStaticArray, kPackedAccessorOnly), nullptr, handler},
    };
    static const ClassDescription kDescription = {
        "Bucket", &Bucket::GetStaticEntityInfo, &Entity::GetStaticEntityInfo, kProperties, std::size(kProperties),
        nullptr, 0};
    static impl::StaticEntityInfo info(String("Bucket"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Bucket)), 0, false, false,
                                       new EntityLoadCreateFuncT<Bucket>(), &Bucket::BindLua, nullptr,
                                       &Bucket::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Bucket::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtrT<Bucket> Bucket::Create(const String& name, Scene* scene) {
    return EntityPtrT<Bucket>(new (alignof(Bucket), kAllocationTagCore) Bucket(name, scene));
}

EntityPtrT<Bucket> Bucket::Find(const String& name) {
    BucketList& list = GetBucketList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    for (Bucket* bucket : list.live) {
        // A bucket whose last reference is going is not revived.
        if (bucket->name == name && impl::TryAddEntityReference(bucket)) {
            return EntityPtrT<Bucket>::Adopt(bucket);
        }
    }
    return EntityPtrT<Bucket>();
}

// ---------------------------------------------------------------------------------------------------------------
// Actors
// ---------------------------------------------------------------------------------------------------------------
Result Bucket::AddActor(Actor* actor) {
    if (actor == nullptr) return kResultFailed;
    if (actor->GetScene() != scene) return kResultActorInOtherScene;
    actors.PushBack(EntityPtrT<Actor>(actor));
    return kResultOk;
}

Result Bucket::RemoveActor(Actor* actor) {
    bool removed = false;
    for (int32_t i = actors.first; i != -1;) {
        const int32_t next = actors.entries[i].next;
        if (actors.ValueAt(i).Get() == actor) {
            // Erasing may renumber the entries: start over from the front.
            actors.Erase({&actors, i});
            removed = true;
            i = actors.first;
            continue;
        }
        i = next;
    }
    return removed ? kResultOk : kResultActorNotListed;
}

void Bucket::RemoveAll() { actors = List<EntityPtrT<Actor>>(); }

// ---------------------------------------------------------------------------------------------------------------
// Data-set files
// ---------------------------------------------------------------------------------------------------------------
Result Bucket::EnterDataSetFile(const Path& path, FilePtr& loaded) {
    if (dataSetFiles.FindValue(path) != nullptr) return kResultDataSetFileLoaded;
    FilePtr file = GetDataSetFilePtr(path);
    if (!file) return kResultNoDataSetFile;
    const Result waited = file->WaitForLoad();
    if (Failed(waited)) return waited;
    const EntityPtrT<DataSet> dataSet = GetLoadedDataSet(file);
    if (!dataSet) return kResultDataSetNotLoaded;
    dataSet->SetBucket(this);
    dataSetFiles.Insert(path, file);
    loaded = file;
    return kResultOk;
}

Result Bucket::MakeBodySet(const Path& path, DataSet* dataSet) {
    const EntityPtrT<DataBodySet> bodySet = dataSet->CreateDataBodySetLocked();
    if (!bodySet) return kResultNoBodySet;
    if (const EntityPtrT<DataBodySet>* previous = dataBodySets.FindValue(path)) Disown(previous->Get(), this);
    dataBodySets.Insert(path, bodySet);
    bodySet->SetBucket(this);
    return kResultOk;
}

Result Bucket::LoadDataSetFile(const Path& path) {
    FilePtr file;
    const Result entered = EnterDataSetFile(path, file);
    if (Failed(entered)) return entered;
    return MakeBodySet(file.GetPath(), GetLoadedDataSet(file).Get());
}

Result Bucket::UnloadDataSetFile(const Path& path) {
    if (dataSetFiles.FindValue(path) == nullptr) return kResultDataSetFileNotLoaded;
    if (const EntityPtrT<DataBodySet>* bodySet = dataBodySets.FindValue(path)) {
        Disown(bodySet->Get(), this);
        dataBodySets.Erase(path);
    }
    dataSetFiles.Erase(path);
    return kResultOk;
}

Result Bucket::LoadProjectFile(const Path& path) {
    EntityPtrT<Project> project;
    const Result read = Project::LoadProject(path, project);
    if (Failed(read)) return read;

    Result failure = kResultOk;
    StringMap<FilePtr> loaded;
    const StringMap<Path>& paths = project->GetDataSetPaths();
    for (int32_t i = paths.first; i != -1; i = paths.entries[i].next) {
        FilePtr file;
        const Result entered = EnterDataSetFile(paths.values[i], file);
        if (Failed(entered)) {
            failure = entered;
            continue;
        }
        loaded.Insert(paths.values[i], file);
    }
    // Links among the project's own files; a link to a file outside it stays unresolved here.
    project::ResolveEntityLinks resolver(loaded);
    for (int32_t i = loaded.first; i != -1; i = loaded.entries[i].next) {
        const EntityPtrT<DataSet> dataSet = GetLoadedDataSet(loaded.values[i]);
        if (dataSet) ResolveDataSetLinks(resolver, *dataSet);
    }
    for (int32_t i = loaded.first; i != -1; i = loaded.entries[i].next) {
        const Result made = MakeBodySet(loaded.values[i].GetPath(), GetLoadedDataSet(loaded.values[i]).Get());
        if (Failed(made)) failure = made;
    }
    return failure;
}

// ---------------------------------------------------------------------------------------------------------------
// The editable data set
// ---------------------------------------------------------------------------------------------------------------
Result Bucket::LoadEditableDataSet(const Path& path) {
    EntityPtrT<DataSet> loaded;
    {
        EntitySerializer serializer;
        if (Succeeded(serializer.Read(path))) {
            for (uint32_t i = 0; i < serializer.GetEntityCount() && !loaded; ++i) {
                Entity* entity = serializer.GetEntity(i).Get();
                if (entity != nullptr && entity->GetEntityInfo().IsKindOf(DataSet::GetStaticEntityInfo())) {
                    loaded = EntityPtrT<DataSet>(static_cast<DataSet*>(entity));
                }
            }
        }
    }
    if (!loaded) return kResultNoDataSetRead;
    SetEditableDataSet(loaded.Get());
    editableDataSetPath = path;
    volatilePath = Path();
    editableDataSetChanged = false;
    editableLocked = false;
    ResolveDataLinks(game, *loaded);
    Disown(editableDataBodySet.Get(), this);
    editableDataBodySet = loaded->CreateDataBodySetLocked();
    if (editableDataBodySet) editableDataBodySet->SetBucket(this);
    return kResultOk;
}

Result Bucket::SaveEditableDataSet(const Path& path, bool binary) {
    if (!editableDataSet) return kResultNoEditableDataSet;
    SetEditableDataSetPath(path);
    const EntityPtrT<DataSet> saved = editableDataSet;
    saved->CallOnPreSave();
    EntitySerializer serializer;
    serializer.AddEntity(saved.Get());
    DynamicArray<EntityPtr> entities;
    for (uint32_t i = 0; i < serializer.GetEntityCount(); ++i) entities.PushBack(serializer.GetEntity(i));
    RefreshEntityLinks(entities);
    const Result written = serializer.Write(path, binary);
    saved->CallOnPostSave(true);
    editableDataSetChanged = false;
    return written;
}

void Bucket::SetEditableDataSet(DataSet* dataSet) {
    Disown(editableDataBodySet.Get(), this);
    editableDataBodySet = EntityPtrT<DataBodySet>();
    if (editableDataSet) {
        editableDataSet->SetEditable(false);
        if (editableDataSet->GetBucket() == this) editableDataSet->SetBucket(nullptr);
    }
    editableDataSet = EntityPtrT<DataSet>(dataSet);
    if (dataSet != nullptr) {
        dataSet->SetEditable(true);
        dataSet->SetBucket(this);
    }
}

void Bucket::SetEditableDataBodySet(DataBodySet* bodySet) {
    Disown(editableDataBodySet.Get(), this);
    editableDataBodySet = EntityPtrT<DataBodySet>(bodySet);
    if (bodySet != nullptr) bodySet->SetBucket(this);
}

void Bucket::SetEditableDataSetPath(const Path& path) {
    if (path == editableDataSetPath) return;
    volatilePath = Path();
    const Path oldPath = editableDataSetPath;
    editableDataSetPath = path;
    if (oldPath.IsEmpty()) return;
    const EntityPtr owner = collector.GetEntity();
    if (!owner || !owner->GetEntityInfo().IsKindOf(BucketCollector::GetStaticEntityInfo())) return;
    const StringMap<EntityPtrT<Bucket>>& buckets = static_cast<BucketCollector*>(owner.Get())->GetBuckets();
    for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) {
        Bucket* other = buckets.values[i].Get();
        if (other == nullptr || !other->editableDataSet) continue;
        // The links are not rewritten: the flag tells the user that the other data set still names the old path.
        if (other->editableDataSet->CountLinksToArchive(oldPath, false) > 0) other->editableDataSetChanged = true;
    }
}

Path Bucket::GetEditableDataSetPathOrVolatile() {
    if (!editableDataSetPath.IsEmpty()) return editableDataSetPath;
    if (volatilePath.IsEmpty()) {
        DateTime now;
        DateTime::NowLocal(now);
        char stamp[DateTime::kIsoTextCapacity];
        FormatString(stamp, sizeof(stamp), kVolatileTimeFormat, now.year, now.month, now.day, now.hour, now.minute,
                     now.second, now.millisecond);
        volatilePath = Path(String::Format(kVolatilePathFormat, stamp));
    }
    return volatilePath;
}

void Bucket::SetEditableLocked(bool locked) {
    if (editableDataSet) editableLocked = locked;
}

// ---------------------------------------------------------------------------------------------------------------
// Look-ups
// ---------------------------------------------------------------------------------------------------------------
DataSet* Bucket::FindDataSet(const Path& path) {
    if (const FilePtr* file = dataSetFiles.FindValue(path)) {
        const EntityPtrT<DataSet> dataSet = GetLoadedDataSet(*file);
        if (dataSet) return dataSet.Get();
    }
    if (!editableDataSet) return nullptr;
    if (path == editableDataSetPath && !editableDataSetPath.IsEmpty()) return editableDataSet.Get();
    if (editableDataSetPath.IsEmpty() && path == GetEditableDataSetPathOrVolatile()) return editableDataSet.Get();
    return nullptr;
}

DataBodySet* Bucket::FindDataBodySetForDataSet(const DataSet* dataSet) const {
    if (dataSet == nullptr) return nullptr;
    for (int32_t i = dataSetFiles.first; i != -1; i = dataSetFiles.entries[i].next) {
        if (GetLoadedDataSet(dataSetFiles.values[i]).Get() != dataSet) continue;
        const EntityPtrT<DataBodySet>* bodySet = dataBodySets.FindValue(dataSetFiles.entries[i].key);
        return bodySet != nullptr ? bodySet->Get() : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------------------------------------------
Result Bucket::RecreateDataBody() {
    if (!editableDataBodySet) return kResultOk;
    Disown(editableDataBodySet.Get(), this);
    editableDataBodySet = EntityPtrT<DataBodySet>();
    if (!editableDataSet) return kResultOk;
    editableDataBodySet = editableDataSet->CreateDataBodySetLocked();
    if (!editableDataBodySet) return kResultOk;
    editableDataBodySet->SetBucket(this);
    editableDataBodySet->MarkPending();
    needsUpdate = true;
    return kResultOk;
}

void Bucket::ResetDataBodies(int32_t tag) {
    ForEachBody(editableDataBodySet.Get(), [tag](DataBody& body) { body.OnReset(tag); });
    for (int32_t i = dataBodySets.first; i != -1; i = dataBodySets.entries[i].next) {
        ForEachBody(dataBodySets.values[i].Get(), [tag](DataBody& body) { body.OnReset(tag); });
    }
}

void Bucket::NotifyActModeChanged(int32_t mode) {
    ForEachBody(editableDataBodySet.Get(), [mode](DataBody& body) { body.OnActModeChanged(mode); });
}

void Bucket::Update() {
    // A snapshot: a body's update may change the map.
    DynamicArray<EntityPtrT<DataBodySet>> sets;
    for (int32_t i = dataBodySets.first; i != -1; i = dataBodySets.entries[i].next) {
        sets.PushBack(dataBodySets.values[i]);
    }
    for (const EntityPtrT<DataBodySet>& set : sets) {
        if (!set || !set->IsPending()) continue;
        set->ClearPending();
        set->UpdateBodies();
    }
    const EntityPtrT<DataBodySet> editable = editableDataBodySet;
    if (editable) editable->UpdateBodies();
}

void Bucket::PairBodySets() {
    for (int32_t i = dataBodySets.first; i != -1; i = dataBodySets.entries[i].next) {
        DataBodySet* bodySet = dataBodySets.values[i].Get();
        const FilePtr* file = dataSetFiles.FindValue(dataBodySets.entries[i].key);
        if (bodySet == nullptr || file == nullptr) continue;
        const EntityPtrT<DataSet> dataSet = GetLoadedDataSet(*file);
        if (dataSet) bodySet->RelinkDataBodies(dataSet.Get());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Archives
// ---------------------------------------------------------------------------------------------------------------
EntityPtrT<BucketArchive> Bucket::CreateArchive() const {
    EntityPtrT<BucketArchive> archive = BucketArchive::Create();
    archive->name = name;
    archive->dataSetFiles = dataSetFiles;
    archive->dataBodySets = dataBodySets;
    archive->editableDataBodySet = editableDataBodySet;
    return archive;
}

Result Bucket::ApplyArchive(BucketArchive* archive) {
    if (archive == nullptr || !(archive->name == name)) return kResultArchiveMismatch;
    if (editableDataBodySet) {
        const DataBodySet* offered = archive->editableDataBodySet.Get();
        if (offered == nullptr || offered->GetBodyCount() != editableDataBodySet->GetBodyCount()) {
            return kResultArchiveMismatch;
        }
        const StringMap<EntityPtrT<DataBody>>& bodies = editableDataBodySet->GetDataBodyList();
        for (int32_t i = bodies.first; i != -1; i = bodies.entries[i].next) {
            if (!offered->GetDataBody(bodies.entries[i].key)) return kResultArchiveMismatch;
        }
    }
    for (int32_t i = dataBodySets.first; i != -1; i = dataBodySets.entries[i].next) {
        Disown(dataBodySets.values[i].Get(), this);
    }
    dataBodySets = StringMap<EntityPtrT<DataBodySet>>();
    dataSetFiles = archive->dataSetFiles;
    dataBodySets = archive->dataBodySets;
    for (int32_t i = dataBodySets.first; i != -1; i = dataBodySets.entries[i].next) {
        DataBodySet* bodySet = dataBodySets.values[i].Get();
        if (bodySet == nullptr) continue;
        bodySet->SetBucket(this);
        const FilePtr* file = dataSetFiles.FindValue(dataBodySets.entries[i].key);
        const EntityPtrT<DataSet> dataSet = file != nullptr ? GetLoadedDataSet(*file) : EntityPtrT<DataSet>();
        if (dataSet) bodySet->RelinkDataBodies(dataSet.Get());
    }
    if (!editableDataSet) return kResultOk;
    Disown(editableDataBodySet.Get(), this);
    editableDataBodySet = archive->editableDataBodySet;
    editableDataSet->SetBucket(this);
    if (!editableDataBodySet) return kResultOk;
    editableDataBodySet->SetBucket(this);
    return editableDataBodySet->RelinkDataBodies(editableDataSet.Get());
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void Bucket::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddMethod("GetScene", &Bucket::LuaGetScene)
        .AddMethod("AddActor", &Bucket::LuaAddActor)
        .AddMethod("RemoveActor", &Bucket::LuaRemoveActor)
        .AddMethod("LoadDataSetFile", &Bucket::LuaLoadDataSetFile)
        .AddMethod("UnloadDataSetFile", &Bucket::LuaUnloadDataSetFile)
        .AddMethod("LoadProjectFile", &Bucket::LuaLoadProjectFile)
        .AddMethod("GetEditableDataSet", &Bucket::LuaGetEditableDataSet)
        .AddMethod("GetEditableDataSetPath", &Bucket::LuaGetEditableDataSetPath)
        .AddMethod("GetEditableDataBodySet", &Bucket::LuaGetEditableDataBodySet)
        .AddMethod("SaveEditableDataSet", &Bucket::LuaSaveEditableDataSet)
        .AddMethod("LoadEditableDataSet", &Bucket::LuaLoadEditableDataSet)
        .AddMethod("RecreateDataBody", &Bucket::LuaRecreateDataBody)
        .AddMethod("RemoveAll", &Bucket::LuaRemoveAll);
}

void Bucket::BindLuaAllStates() { LuaBindInAllStates(&Bucket::BindLua); }

int Bucket::LuaGetScene(Lua& context) {
    LuaPushEntity(context.GetState(), scene);
    return 1;
}

int Bucket::LuaAddActor(Lua& context) {
    lua_State* state = context.GetState();
    const EntityPtrT<Actor> actor = ActorArgument(state);
    const Result result = AddActor(actor.Get());
    if (Failed(result)) return luaL_error(state, "cannot add actor:%s", GetResultName(result));
    return 0;
}

int Bucket::LuaRemoveActor(Lua& context) {
    lua_State* state = context.GetState();
    const EntityPtrT<Actor> actor = ActorArgument(state);
    const Result result = RemoveActor(actor.Get());
    if (Failed(result)) return luaL_error(state, "cannot remove actor:%s", GetResultName(result));
    return 0;
}

int Bucket::LuaLoadDataSetFile(Lua& context) {
    lua_State* state = context.GetState();
    if (Failed(LoadDataSetFile(OptionalPathArgument(state, 2)))) return luaL_error(state, "Load DataSet file failed!");
    return 0;
}

int Bucket::LuaUnloadDataSetFile(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = UnloadDataSetFile(OptionalPathArgument(state, 2));
    if (Failed(result)) return luaL_error(state, "%s", GetResultName(result));
    return 0;
}

int Bucket::LuaLoadProjectFile(Lua& context) {
    lua_State* state = context.GetState();
    const Result result = LoadProjectFile(OptionalPathArgument(state, 2));
    if (Failed(result)) return luaL_error(state, "Load Project file failed:%s", GetResultName(result));
    return 0;
}

int Bucket::LuaGetEditableDataSet(Lua& context) {
    LuaPushEntity(context.GetState(), editableDataSet.Get());
    return 1;
}

int Bucket::LuaGetEditableDataSetPath(Lua& context) {
    LuaPushValue(context.GetState(), Value(editableDataSetPath));
    return 1;
}

int Bucket::LuaGetEditableDataBodySet(Lua& context) {
    LuaPushEntity(context.GetState(), editableDataBodySet.Get());
    return 1;
}

int Bucket::LuaSaveEditableDataSet(Lua& context) {
    lua_State* state = context.GetState();
    const Path path(LuaCheckString(state, 2));
    const bool binary = lua_type(state, 3) == LUA_TBOOLEAN && lua_toboolean(state, 3) != 0;
    const Result result = SaveEditableDataSet(path, binary);
    if (Failed(result)) return luaL_error(state, "SaveEditableDataBodySet() failed!:%s", GetResultName(result));
    return 0;
}

int Bucket::LuaLoadEditableDataSet(Lua& context) {
    lua_State* state = context.GetState();
    const Path path(LuaCheckString(state, 2));
    const Result result = LoadEditableDataSet(path);
    if (Failed(result)) return luaL_error(state, "LoadEditableDataBodySet() failed!:%s", GetResultName(result));
    return 0;
}

int Bucket::LuaRecreateDataBody(Lua& /*context*/) {
    RecreateDataBody();
    return 0;
}

int Bucket::LuaRemoveAll(Lua& /*context*/) {
    RemoveAll();
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// BucketArchive
// ---------------------------------------------------------------------------------------------------------------
BucketArchive::BucketArchive() = default;

BucketArchive::BucketArchive(impl::EntityLoadContext& context)
    : Entity(context), name(context), dataSetFiles(context), dataBodySets(context), editableDataBodySet(context) {
    for (int32_t i = dataSetFiles.first; i != -1; i = dataSetFiles.entries[i].next) {
        dataSetFiles.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(dataSetFiles.values + i)) FilePtr(context);
    }
    for (int32_t i = dataBodySets.first; i != -1; i = dataBodySets.entries[i].next) {
        dataBodySets.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(dataBodySets.values + i)) EntityPtrT<DataBodySet>(context);
    }
}

BucketArchive::~BucketArchive() = default;

const EntityInfo& BucketArchive::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* BucketArchive::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"name", nullptr, "", nullptr, QEL_MEMBER_OFFSET(BucketArchive, name), 1, PackPropertyWord(0, kTypeString),
         nullptr, nullptr},
        {"dataSetFiles", nullptr, "", nullptr, QEL_MEMBER_OFFSET(BucketArchive, dataSetFiles), 1,
         PackPropertyWord(1, kTypeFilePtr, kContainerStringMap), nullptr, nullptr},
        {"dataBodySets", nullptr, "", nullptr, QEL_MEMBER_OFFSET(BucketArchive, dataBodySets), 1,
         PackPropertyWord(2, kTypeEntityPtr, kContainerStringMap), &DataBodySet::GetStaticEntityInfo, nullptr},
        {"editableDataBodySet", nullptr, "", nullptr, QEL_MEMBER_OFFSET(BucketArchive, editableDataBodySet), 1,
         PackPropertyWord(3, kTypeEntityPtr), &DataBodySet::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"BucketArchive",
                                                      &BucketArchive::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo,
                                                      kProperties,
                                                      std::size(kProperties),
                                                      nullptr,
                                                      0};
    static impl::StaticEntityInfo info(String("BucketArchive"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(BucketArchive)), 0, false, false,
                                       new EntityLoadCreateFuncT<BucketArchive>(), nullptr, nullptr, nullptr,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void BucketArchive::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtrT<BucketArchive> BucketArchive::Create() {
    return EntityPtrT<BucketArchive>(new (alignof(BucketArchive), kAllocationTagCore) BucketArchive());
}

// ---------------------------------------------------------------------------------------------------------------
// Helpers of data-set files
// ---------------------------------------------------------------------------------------------------------------
FilePtr GetDataSetFilePtr(const Path& path) {
    FilePtr file = File::GetOrCreateFile(path);
    if (file && !file->GetEntityInfo().IsKindOf(DataSetFile::GetStaticEntityInfo())) return FilePtr();
    return file;
}

EntityPtrT<DataSet> GetLoadedDataSet(const FilePtr& file) {
    File* entity = file.Get();
    if (entity == nullptr || entity->GetLoadState() != File::kLoadStateLoaded ||
        !entity->GetEntityInfo().IsKindOf(DataSetFile::GetStaticEntityInfo())) {
        return EntityPtrT<DataSet>();
    }
    return static_cast<DataSetFile*>(entity)->GetDataSet();
}

}  // namespace qel
