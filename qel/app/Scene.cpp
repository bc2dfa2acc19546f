// qel::Scene: its name and class information.
#include "qel/app/Scene.h"

namespace qel {

Scene::Scene(const String& name) : name(name) {}

Scene::~Scene() = default;

const EntityInfo& Scene::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Scene::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(String("Scene"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Scene)), 0, false, false, nullptr, nullptr,
                                       nullptr, nullptr, kAllocationTagCore);
    return info.Get();
}

}  // namespace qel
