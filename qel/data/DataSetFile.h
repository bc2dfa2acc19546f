// The file entities of entity files: the data-set file read synchronously (DataSetFile, "qel" and "las"), the
// asynchronous base of entity files (EntityFile), the second-generation data-set file (DataSetFile2, "qel2")
// that can also be saved, and the project file (ProjectFile, "qlp2"); their factories and registrations.
//
// States (the file layer's): 0 not loaded -> 1 loading -> 2 loaded, or 4 failed with the code as the file's
// load result; Reload goes back through 0 to 1. A new entity file goes from 0 to 2 through InitializeNew. An
// entity file reads on the job pool through a serializer of its own and is stepped (UpdateLoad) by whoever
// polls or waits for it; its content goes to OnLoaded once the read is done.
#pragma once

#include <cstdint>

#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/File.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/value/Path.h"

namespace qel {

class BlockPackageBase;
class BlockStackAllocator;
class DataSet;
class Lua;
class Project;

// A data-set file holds no data set.
inline constexpr Result kResultNoDataSetInFile = MakeResult(kSeverityError, kFacilityEntityData, 0x61);  // 0x84E89061
// An entity file: nothing of the expected class was loaded, nothing to save, or a new file was asked for where it
// cannot be made.
inline constexpr Result kResultEntityFileContent = static_cast<Result>(0xFFFFFFFF);

// The file-type keys.
inline constexpr const char* kDataSetFileType = "qel";
inline constexpr const char* kDataSetFileTypeLas = "las";
inline constexpr const char* kDataSetFile2Type = "qel2";
inline constexpr const char* kProjectFileType = "qlp2";

// Read synchronously by its first update: the first data set of the file, its links resolved within itself.
// The loading thread drives it; it takes no lock.
class DataSetFile : public File {
public:
    // Class flags of the data-set file class.
    static constexpr uint32_t kClassFlags = 0x60004;

    explicit DataSetFile(const FileCreationRecord& record);
    // Releases the data set.
    ~DataSetFile() override;

    const EntityInfo& GetEntityInfo() const override;
    // "DataSetFile", version 0, super class File, no create functor, no properties. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    // The factory of "qel" and "las": a new file (entity block heap) in the caller's pointer, load requested.
    static FilePtr Create(const FileCreationRecord& record);

    // States 0 and 3: state 4 with kResultFileNotLoaded, answered. Otherwise the referrers hear of the unload,
    // state 0, load requested: 0 (the old data set stays until the next load replaces it).
    Result Reload() override;
    // State 1: loads at once (see the .cpp), failing into state 4; states 2 and 4: nothing; states 0 and 3: state
    // 4 with kResultFileNotLoaded. Always false.
    bool UpdateLoad() override;
    // Called before the file is read; a negative result fails the load. 0 here.
    virtual Result OnBeginLoad();
    // Called when the data set was found and its links resolved; a negative result fails the load. 0 here.
    virtual Result OnDataSetLoaded(DataSet* dataSet);

    // The loaded data set, or empty.
    const EntityPtrT<DataSet>& GetDataSet() const { return dataSet; }

private:
    EntityPtrT<DataSet> dataSet;
};

// The asynchronous base: a serializer of its own reads the file on the job pool; the derived class takes the
// entities over (OnLoaded), lets go of them (OnUnloaded) and makes the content of a new file (OnCreateNew).
class EntityFile : public File {
public:
    ~EntityFile() override;

    const EntityInfo& GetEntityInfo() const override;
    // "EntityFile", version 0, super class File, no create functor, no properties. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // When loaded, OnUnloaded first; then the file is deleted.
    void OnReleased() override;
    // State 0 or 3: kResultFileNotLoaded; 2: the referrers are told, 0; 4: the load result; 1: while UpdateLoad
    // answers true, the job pool runs one due task on this thread and the thread sleeps 1 ms; then the load
    // result when failed, else 0. The loading thread.
    Result WaitForLoad() override;
    // The referrers hear of the unload, OnUnloaded, state 0; a new serializer with default settings starts
    // reading the path: a start failure gives state 4 and is answered; otherwise load requested, 0.
    Result Reload() override;
    // No reader: false. Otherwise the reader's task is polled; true while it runs. Then a read that did not
    // fail goes to OnLoaded and the reader is released; success: loaded. A failure (of the read or of
    // OnLoaded): state 4 with its code. False.
    bool UpdateLoad() override;
    // OnCreateNew; a negative result gives state 4 with it, else loaded.
    virtual void InitializeNew();

    // Takes over the entities the read produced. The loading thread.
    virtual Result OnLoaded() = 0;
    // Lets go of them.
    virtual Result OnUnloaded() = 0;
    // Makes the content of a new file.
    virtual Result OnCreateNew() = 0;

    // The serializer of the running read (or of a failed one); empty otherwise.
    const SharedPtr<EntitySerializer>& GetLoader() const { return loader; }

protected:
    // Without newFile: a serializer starts reading the record's path (or its bytes), with the allocation owner
    // and allocator current on the creating thread, so that the entities of a file made while a block package
    // loads come from that package; a start failure gives state 4 with its code, else load requested. With
    // newFile: state 4 with kResultEntityFileContent unless the record belongs to a container that supplies no
    // bytes for it; otherwise state 0, for InitializeNew.
    EntityFile(const FileCreationRecord& record, bool newFile);
    // Replaces the reader by a new serializer reading request: 0, or its start failure (the reader dropped).
    Result StartRead(const AsyncEntityReadRequest& request);

private:
    SharedPtr<EntitySerializer> loader;  // the loading thread
};

// A data set read asynchronously, and saved as an XML entity file of format version 2.
//
// Registered property: "dataSet" (EntityPtr to DataSet, computed: read through the class's handler), access "r".
// Lua method of the class table "DataSetFile2": "Save".
class DataSetFile2 : public EntityFile {
public:
    ~DataSetFile2() override;

    const EntityInfo& GetEntityInfo() const override;
    // "DataSetFile2", version 0, super class EntityFile, no create functor. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    // The factory of "qel2": a file whose read has started (or failed to), in the caller's pointer.
    static FilePtr Create(const FileCreationRecord& record);
    // A new file for the record, made empty through InitializeNew when it can be made (see EntityFile).
    static FilePtr CreateNew(const FileCreationRecord& record);

    // The first entity read, when it is a data set: it becomes the file's (its file set to this one): 0.
    // kResultEntityFileContent otherwise.
    Result OnLoaded() override;
    // The data set is let go: 0.
    Result OnUnloaded() override;
    // A new empty data set of this file: 0.
    Result OnCreateNew() override;

    // Writes the data set to the file's path (XML, format version 2) with its pre- and post-save calls and its
    // links brought up to date: 0, kResultEntityFileContent without a data set, or the writer's failure.
    Result Save();

    const EntityPtrT<DataSet>& GetDataSet() const { return dataSet; }

private:
    friend class EntityFile;
    DataSetFile2(const FileCreationRecord& record, bool newFile);
    // Clears the data set's hold on this file when it is this file's, then lets it go.
    void DropDataSet();

    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaSave(Lua& context);

    EntityPtrT<DataSet> dataSet;
};

// A project read asynchronously, and saved as an XML entity file.
//
// Lua methods of the class table "ProjectFile": "Save", "SetCurrentDataSetFile".
class ProjectFile : public EntityFile {
public:
    ~ProjectFile() override;

    const EntityInfo& GetEntityInfo() const override;
    // "ProjectFile", version 0, super class EntityFile, no create functor, no properties. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    // The factory of "qlp2".
    static FilePtr Create(const FileCreationRecord& record);
    static FilePtr CreateNew(const FileCreationRecord& record);

    // The first entity read, when it is a project: 0; kResultEntityFileContent otherwise.
    Result OnLoaded() override;
    Result OnUnloaded() override;
    // A new empty project: 0.
    Result OnCreateNew() override;
    // Writes the project to the file's path: 0, kResultEntityFileContent without a project, or the writer's
    // failure.
    Result Save();

    const EntityPtrT<Project>& GetProject() const { return project; }

private:
    ProjectFile(const FileCreationRecord& record, bool newFile);

    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaSave(Lua& context);
    int LuaSetCurrentDataSetFile(Lua& context);

    EntityPtrT<Project> project;
};

// The file as a data-set file of either kind: its data set when it is loaded (state 2), else null. Not counted.
DataSet* GetLoadedDataSetOf(File* file);

// The file-type factories "qel" (data-set file), "qlp2" (project file), "qel2" (second-generation data-set file)
// and "las" (data-set file again), in this order; a refused registration is ignored. Main thread (the core
// module's start).
void RegisterEntityFileFactories();

}  // namespace qel
