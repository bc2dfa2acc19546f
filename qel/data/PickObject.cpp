// Pick objects: the class, the factory hook and the collector.
#include "qel/data/PickObject.h"

#include <atomic>
#include <new>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"

namespace qel {
namespace {

std::atomic<PickObjectFactory*> installedFactory{nullptr};  // atomic: installed and read from any thread

}  // namespace

PickObject::PickObject(impl::EntityLoadContext& context) : Entity(context) {}

const EntityInfo& PickObject::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* PickObject::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"PickObject", &PickObject::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("PickObject"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(PickObject)), kClassVersion, false, false,
                                       new EntityLoadCreateFuncT<PickObject>(), nullptr, nullptr, nullptr,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void PickObject::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

bool PickObject::IsReady() const { return false; }
void PickObject::SetIcon(int32_t /*icon*/) {}
void PickObject::SetVisible(bool /*visible*/) {}

void SetPickObjectFactory(PickObjectFactory* factory) { installedFactory.store(factory, std::memory_order_release); }

PickObjectFactory* GetPickObjectFactory() { return installedFactory.load(std::memory_order_acquire); }

EntityPtrT<PickObject> CreatePickObject(const BoundingBox& box, const Transform& placement, const String& groupName,
                                        const String& pickName, const EntityHandle& owner) {
    PickObjectFactory* factory = GetPickObjectFactory();
    if (factory == nullptr) return EntityPtrT<PickObject>();
    return factory->CreatePickObject(box, placement, groupName, pickName, owner);
}

// ---------------------------------------------------------------------------------------------------------------
// Collector
// ---------------------------------------------------------------------------------------------------------------
int32_t PickObjectCollector::AddPickObject(const String& name, const EntityPtrT<PickObject>& entity) {
    if (!entity) return -1;
    try {
        pickObjects_.Insert(name, entity);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int32_t PickObjectCollector::RemovePickObject(const String& name) {
    try {
        return pickObjects_.Erase(name) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        // The map could not shrink after the erase; the entry is gone all the same.
        return 0;
    }
}

EntityPtrT<PickObject> PickObjectCollector::FindPickObject(const String& name) const {
    const EntityPtrT<PickObject>* held = pickObjects_.FindValue(name);
    return held != nullptr ? *held : EntityPtrT<PickObject>();
}

void PickObjectCollector::SetAllVisible(bool visible) {
    for (int32_t i = pickObjects_.first; i != -1; i = pickObjects_.entries[i].next) {
        PickObject* pick = pickObjects_.values[i].Get();
        if (pick != nullptr) pick->SetVisible(visible);
    }
}

}  // namespace qel
