// qel::Project: its paths, its class and the project load.
#include "qel/data/Project.h"

#include <iterator>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel {

Project::Project() = default;

Project::Project(impl::EntityLoadContext& context)
    : Entity(context), dataSetPaths(context), currentDataSetPath(context) {
    for (int32_t i = dataSetPaths.first; i != -1; i = dataSetPaths.entries[i].next) {
        dataSetPaths.entries[i].key.ResolveLoaded(context);
        dataSetPaths.values[i].ResolveLoaded(context);
    }
}

Project::~Project() = default;

const EntityInfo& Project::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Project::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"dataSetPaths", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Project, dataSetPaths), 1,
         PackPropertyWord(0, kTypePath, kContainerStringMap), nullptr, nullptr},
        {"currentDataSetPath", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Project, currentDataSetPath), 1,
         PackPropertyWord(1, kTypePath), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {
        "Project", &Project::GetStaticEntityInfo, &Entity::GetStaticEntityInfo, kProperties, std::size(kProperties),
        nullptr, 0};
    static impl::StaticEntityInfo info(String("Project"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Project)), 0, false, false,
                                       new EntityLoadCreateFuncT<Project>(), nullptr, nullptr, nullptr,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Project::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtrT<Project> Project::Create() {
    return EntityPtrT<Project>(new (alignof(Project), kAllocationTagCore) Project());
}

void Project::AddDataSetPath(const Path& path) {
    if (dataSetPaths.FindValue(path) == nullptr) dataSetPaths.Insert(path, path);
}

Result Project::SetCurrentDataSetPath(const Path& path) {
    if (dataSetPaths.FindValue(path) == nullptr) return kResultNotProjectDataSet;
    currentDataSetPath = path;
    return kResultOk;
}

Result Project::LoadProject(const Path& path, EntityPtrT<Project>& out) {
    out = EntityPtrT<Project>();
    EntitySerializer serializer;
    const Result read = serializer.Read(path);
    if (Failed(read)) return read;
    if (serializer.GetEntityCount() == 0) return kResultNotAProject;
    out = AsProject(serializer.GetEntity(0).Get());
    return out ? kResultOk : kResultNotAProject;
}

EntityPtrT<Project> AsProject(Entity* entity) {
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(Project::GetStaticEntityInfo())) {
        return EntityPtrT<Project>();
    }
    return EntityPtrT<Project>(static_cast<Project*>(entity));
}

}  // namespace qel
