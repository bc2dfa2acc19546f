// qel::Project: the root entity of a project file, a set of data-set file paths with one current path; a bucket
// loads every data-set file of a project at once.
#pragma once

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/property/StringMap.h"
#include "qel/value/Path.h"

namespace qel {

// SetCurrentDataSetPath: the path is not one of the project's data-set paths.
inline constexpr Result kResultNotProjectDataSet = MakeResult(kSeverityError, kFacilityEntity, 0x64);  // 0x84E89064
// The file's first entity is not a project, or the file holds no entity.
inline constexpr Result kResultNotAProject = MakeResult(kSeverityError, kFacilityEntity, 0x65);  // 0x84E89065

// Registered properties, in order: "dataSetPaths" (Path StringMap, keyed by the path's text),
// "currentDataSetPath" (Path). Class "Project", version 0, super class Entity, loadable; no Lua class. Used on one
// thread at a time.
class Project : public Entity {
public:
    // No paths, no current path.
    Project();
    // The load constructor: the loaded paths resolved through the load's strings.
    explicit Project(impl::EntityLoadContext& context);
    ~Project() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class. Main thread (the core module's start).
    static void RegisterEntity();
    // A new, empty project (entity block heap).
    static EntityPtrT<Project> Create();

    // Lists path under its own text (a listed path stays as it is).
    void AddDataSetPath(const Path& path);
    // kResultNotProjectDataSet, changing nothing, when path's text is no key of the data-set paths; otherwise it
    // becomes the current path: 0.
    Result SetCurrentDataSetPath(const Path& path);

    const StringMap<Path>& GetDataSetPaths() const { return dataSetPaths; }
    const Path& GetCurrentDataSetPath() const { return currentDataSetPath; }

    // Reads path with a serializer of default settings: the read's failure, kResultNotAProject when its first
    // entity is not a project (or it read none), else 0 with that project in out. The calling thread.
    static Result LoadProject(const Path& path, EntityPtrT<Project>& out);

private:
    StringMap<Path> dataSetPaths;  // reflected: "dataSetPaths"
    Path currentDataSetPath;       // reflected: "currentDataSetPath"
};

// The entity when it is a project, else empty.
EntityPtrT<Project> AsProject(Entity* entity);

}  // namespace qel
