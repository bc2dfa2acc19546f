// qel::Actor: its scene and class information.
#include "qel/app/Actor.h"

namespace qel {

Actor::Actor(Scene* scene) : scene(scene) {}

Actor::~Actor() = default;

const EntityInfo& Actor::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Actor::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(String("Actor"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Actor)), 0, false, false, nullptr, nullptr,
                                       nullptr, nullptr, kAllocationTagCore);
    return info.Get();
}

}  // namespace qel
