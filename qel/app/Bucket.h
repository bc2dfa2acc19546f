// qel::Bucket: the data a game has loaded for one scene: the data-set files loaded into it with one data body set
// each, at most one editable data set with its path and body set, and a list of actors; and qel::BucketArchive,
// the snapshot of a bucket's file and body-set maps that game archives store and apply back.
//
// Map: result codes - Bucket (construction and class, actors, files, editable data set, look-ups, bodies,
// archives, fields, Lua) - BucketArchive - helpers of data-set files.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/File.h"
#include "qel/job/Job.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/List.h"
#include "qel/property/StringMap.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class Actor;
class BucketArchive;
class BucketCollector;
class DataBodySet;
class DataSet;
class Game;
class Lua;
class Scene;

// ---- result codes ----

// SaveEditableDataSet: no editable data set.
inline constexpr Result kResultNoEditableDataSet = MakeResult(kSeverityError, kFacilityEntity, 0x19);  // 0x84E89019
// LoadEditableDataSet: the file yields no data set.
inline constexpr Result kResultNoDataSetRead = MakeResult(kSeverityError, kFacilityEntity, 0x1A);  // 0x84E8901A
// LoadDataSetFile: the path is loaded into this bucket already.
inline constexpr Result kResultDataSetFileLoaded = MakeResult(kSeverityError, kFacilityEntity, 0x1C);  // 0x84E8901C
// LoadDataSetFile: no data-set file entity for the path.
inline constexpr Result kResultNoDataSetFile = MakeResult(kSeverityError, kFacilityEntity, 0x1D);  // 0x84E8901D
// LoadDataSetFile: the file has no loaded data set.
inline constexpr Result kResultDataSetNotLoaded = MakeResult(kSeverityError, kFacilityEntity, 0x1E);  // 0x84E8901E
// LoadDataSetFile: the data set made no body set.
inline constexpr Result kResultNoBodySet = MakeResult(kSeverityError, kFacilityEntity, 0x1F);  // 0x84E8901F
// UnloadDataSetFile: the path is not loaded into this bucket.
inline constexpr Result kResultDataSetFileNotLoaded = MakeResult(kSeverityError, kFacilityEntity, 0x20);  // 0x84E89020
// ApplyArchive: the names differ, or the editable body sets do not match.
inline constexpr Result kResultArchiveMismatch = MakeResult(kSeverityError, kFacilityEntity, 0x25);  // 0x84E89025
// AddActor: the actor is in another scene.
inline constexpr Result kResultActorInOtherScene = MakeResult(kSeverityError, kFacilityEntity, 0x2C);  // 0x84E8902C
// RemoveActor: the actor is not in the list.
inline constexpr Result kResultActorNotListed = MakeResult(kSeverityError, kFacilityEntity, 0x2D);  // 0x84E8902D
// LoadProjectFile: the file's first entity is not a project (the project's own code).
inline constexpr Result kResultProjectFileNotProject = MakeResult(kSeverityError, kFacilityEntity, 0x65);  // 0x84E89065

// Registered properties, in order: "collector" (EntityHandle), "name", "sceneName" (String), "actors" (EntityPtr
// List of Actor), "dataSetFiles" (FilePtr StringMap), "dataBodySets" (EntityPtr StringMap of DataBodySet),
// "editableDataSet" (EntityPtr to DataSet), "editableDataSetPath" (Path), "editableDataBodySet" (EntityPtr to
// DataBodySet), "editableDataSetChanged" (bool), and the handler property "isEditableLocked" (bool). Class
// "Bucket", version 0, super class Entity, loadable; Lua class "Bucket".
//
// Threads: a bucket is used on the thread that runs scripts and the game's update; loading a data-set file blocks
// it until the file has loaded on the job pool. No lock is taken here. A bucket is also entered in the process-wide
// list of live buckets (own lock) from its construction to its destruction, for Find.
class Bucket : public Entity {
public:
    // The name buckets of the game's main scene go by.
    static constexpr const char* kGameBucketName = "Game";

    // name as given, the scene's name (empty without one), every map and list empty, due for an update.
    explicit Bucket(const String& name, Scene* scene = nullptr);
    // The load constructor: every loaded reference resolved through the load, the scene found by its name (the
    // load's scene resolver first), not locked, due for an update; the body sets are paired with their files'
    // data sets once the load is complete.
    explicit Bucket(impl::EntityLoadContext& context);
    // The editable body set loses its owner; everything held is released.
    ~Bucket() override;

    // --- class -----------------------------------------------------------------------------------------------------
    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class. Main thread (the core module's start).
    static void RegisterEntity();
    // A new bucket (entity block heap).
    static EntityPtrT<Bucket> Create(const String& name, Scene* scene);
    // The first live bucket of that name, or empty. Any thread.
    static EntityPtrT<Bucket> Find(const String& name);

    // --- actors ----------------------------------------------------------------------------------------------------
    // Appends actor (duplicates kept): 0; kResultActorInOtherScene unless its scene is the bucket's; kResultFailed
    // for null.
    Result AddActor(Actor* actor);
    // Removes every entry of actor: 0; kResultActorNotListed when there was none.
    Result RemoveActor(Actor* actor);
    // Empties the actor list.
    void RemoveAll();

    // --- loaded data-set files ---------------------------------------------------------------------------------------
    // Loads the data-set file at path (waiting for it) and makes its body set: 0, or kResultDataSetFileLoaded,
    // kResultNoDataSetFile, the file's failure, kResultDataSetNotLoaded, kResultNoBodySet.
    Result LoadDataSetFile(const Path& path);
    // The body set under path loses its owner and leaves, then the file: 0; kResultDataSetFileNotLoaded.
    Result UnloadDataSetFile(const Path& path);
    // Loads every data-set file a project file lists, resolves the links among them, then makes their body sets.
    // The last failure (a listed file that fails is skipped, the others load), the project read's failure,
    // kResultProjectFileNotProject; else 0.
    Result LoadProjectFile(const Path& path);

    // --- the editable data set -------------------------------------------------------------------------------------
    // Reads path and makes its first data set the editable one, with its path, links and a new body set: 0, or
    // kResultNoDataSetRead.
    Result LoadEditableDataSet(const Path& path);
    // Writes the editable data set to path (binary or XML) under its new path: the writer's result, or
    // kResultNoEditableDataSet.
    Result SaveEditableDataSet(const Path& path, bool binary);
    // The editable body set loses its owner and goes; the editable data set loses its editable mark and bucket and
    // goes; dataSet (null: none) becomes the editable one, marked and owned by this bucket.
    void SetEditableDataSet(DataSet* dataSet);
    // The editable body set loses its owner; bodySet becomes it, owned by this bucket.
    void SetEditableDataBodySet(DataBodySet* bodySet);
    // A new path (an equal one changes nothing): the volatile path is dropped, and every bucket of the collector
    // whose editable data set links to the old path is flagged as changed.
    void SetEditableDataSetPath(const Path& path);
    // The editable data set's path, or the volatile path (made on first use) while it has none.
    Path GetEditableDataSetPathOrVolatile();
    // The lock of the editable data set; false without one.
    bool IsEditableLocked() const { return editableDataSet && editableLocked; }
    void SetEditableLocked(bool locked);

    // --- look-ups --------------------------------------------------------------------------------------------------
    // The loaded data set of the file under path; else the editable data set when path is its path (or, while it
    // has none, the volatile path); else null. Not counted.
    DataSet* FindDataSet(const Path& path);
    // The body set made for the file whose loaded data set is dataSet; null when none. Not counted.
    DataBodySet* FindDataBodySetForDataSet(const DataSet* dataSet) const;

    // --- bodies ----------------------------------------------------------------------------------------------------
    // A new editable body set from the editable data set, when there is an editable body set; marked pending. 0.
    Result RecreateDataBody();
    // OnReset(tag) on every body of the editable body set, then of every loaded body set.
    void ResetDataBodies(int32_t tag);
    // OnActModeChanged(mode) on every body of the editable body set.
    void NotifyActModeChanged(int32_t mode);
    // The pending loaded body sets run their bodies' updates (the flag cleared first); the editable body set runs
    // its always.
    void Update();

    // Pairs every loaded body set with its file's data set (relink, results ignored): what a bucket read from a file
    // runs once the load is complete.
    void PairBodySets();

    // --- archives --------------------------------------------------------------------------------------------------
    // A new archive with this bucket's name, copies of its two maps and its editable body set.
    EntityPtrT<BucketArchive> CreateArchive() const;
    // Takes the archive's maps and editable body set (see the .cpp): the editable body set's relink result, or 0;
    // kResultArchiveMismatch, changing nothing, when the names differ or the editable body sets do not match.
    Result ApplyArchive(BucketArchive* archive);

    // --- fields ----------------------------------------------------------------------------------------------------
    const String& GetName() const { return name; }
    const String& GetSceneName() const { return sceneName; }
    Scene* GetScene() const { return scene; }
    Game* GetGame() const { return game; }
    void SetGame(Game* owner) { game = owner; }
    const EntityHandle& GetCollector() const { return collector; }
    void SetCollector(const EntityHandle& handle) { collector = handle; }
    const List<EntityPtrT<Actor>>& GetActors() const { return actors; }
    const StringMap<FilePtr>& GetDataSetFiles() const { return dataSetFiles; }
    const StringMap<EntityPtrT<DataBodySet>>& GetDataBodySets() const { return dataBodySets; }
    const EntityPtrT<DataSet>& GetEditableDataSet() const { return editableDataSet; }
    const Path& GetEditableDataSetPath() const { return editableDataSetPath; }
    const EntityPtrT<DataBodySet>& GetEditableDataBodySet() const { return editableDataBodySet; }
    bool IsEditableDataSetChanged() const { return editableDataSetChanged; }
    bool NeedsUpdate() const { return needsUpdate; }
    void SetNeedsUpdate(bool value) { needsUpdate = value; }

    // The job that updates the bucket's bodies each frame; empty when there is none. Set by the owner before other
    // jobs are made to depend on it.
    const SharedPtr<Job>& GetUpdateJob() const { return updateJob_; }
    void SetUpdateJob(const SharedPtr<Job>& job) { updateJob_ = job; }

private:
    friend class BucketCollector;

    // Steps 1-5 of LoadDataSetFile: the file loaded and entered; its FilePtr in loaded.
    Result EnterDataSetFile(const Path& path, FilePtr& loaded);
    // Step 6: a body set for the file under path (whose data set is dataSet), owned by this bucket.
    Result MakeBodySet(const Path& path, DataSet* dataSet);
    // Enters the bucket in the list of live buckets.
    void EnterLiveList();

    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaGetScene(Lua& context);
    int LuaAddActor(Lua& context);
    int LuaRemoveActor(Lua& context);
    int LuaLoadDataSetFile(Lua& context);
    int LuaUnloadDataSetFile(Lua& context);
    int LuaLoadProjectFile(Lua& context);
    int LuaGetEditableDataSet(Lua& context);
    int LuaGetEditableDataSetPath(Lua& context);
    int LuaGetEditableDataBodySet(Lua& context);
    int LuaSaveEditableDataSet(Lua& context);
    int LuaLoadEditableDataSet(Lua& context);
    int LuaRecreateDataBody(Lua& context);
    int LuaRemoveAll(Lua& context);

    Game* game = nullptr;                             // not owned; set by the game that made the bucket
    EntityHandle collector;                           // reflected: "collector"; weak
    String name;                                      // reflected: "name"
    String sceneName;                                 // reflected: "sceneName"
    Scene* scene = nullptr;                           // not owned
    List<EntityPtrT<Actor>> actors;                   // reflected: "actors"
    StringMap<FilePtr> dataSetFiles;                  // reflected: "dataSetFiles"
    StringMap<EntityPtrT<DataBodySet>> dataBodySets;  // reflected: "dataBodySets"
    EntityPtrT<DataSet> editableDataSet;              // reflected: "editableDataSet"
    Path editableDataSetPath;                         // reflected: "editableDataSetPath"
    EntityPtrT<DataBodySet> editableDataBodySet;      // reflected: "editableDataBodySet"
    bool editableDataSetChanged;                      // reflected: "editableDataSetChanged"; no initialiser, so that
                                                      // the load constructor keeps the loaded value
    bool editableLocked = false;
    bool needsUpdate = true;
    Path volatilePath;
    SharedPtr<Job> updateJob_;  // the owner's thread
};

// Registered properties, in order: "name" (String), "dataSetFiles" (FilePtr StringMap), "dataBodySets" (EntityPtr
// StringMap of DataBodySet), "editableDataBodySet" (EntityPtr to DataBodySet). Class "BucketArchive", version 0,
// super class Entity, loadable; no Lua class.
class BucketArchive : public Entity {
public:
    BucketArchive();
    explicit BucketArchive(impl::EntityLoadContext& context);
    ~BucketArchive() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    static EntityPtrT<BucketArchive> Create();

    const String& GetName() const { return name; }
    const StringMap<FilePtr>& GetDataSetFiles() const { return dataSetFiles; }
    const StringMap<EntityPtrT<DataBodySet>>& GetDataBodySets() const { return dataBodySets; }
    const EntityPtrT<DataBodySet>& GetEditableDataBodySet() const { return editableDataBodySet; }

private:
    friend class Bucket;

    String name;
    StringMap<FilePtr> dataSetFiles;
    StringMap<EntityPtrT<DataBodySet>> dataBodySets;
    EntityPtrT<DataBodySet> editableDataBodySet;
};

// The file entity of path (the registered one, else a new one of the kind registered for its extension), kept
// only when it is a data-set file (DataSetFile); else empty.
FilePtr GetDataSetFilePtr(const Path& path);
// The data set of a data-set file in its loaded state, else empty.
EntityPtrT<DataSet> GetLoadedDataSet(const FilePtr& file);

}  // namespace qel
