// qel::LabelObject: its class information and the factory hook.
#include "qel/app/LabelObject.h"

#include <atomic>

namespace qel {
namespace {

std::atomic<LabelFactory*> labelFactory{nullptr};  // set by a tool before labels are made
constexpr bool kLabelsEnabled = true;

}  // namespace

const EntityInfo& LabelObject::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* LabelObject::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(String("LabelObject"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(LabelObject)), 0, false, false, nullptr, nullptr,
                                       nullptr, nullptr, kAllocationTagCore);
    return info.Get();
}

void LabelObject::RegisterEntity() { EntityInfo::RegisterClass(String("LabelObject"), GetStaticEntityInfo()); }

void SetLabelFactory(LabelFactory* factory) { labelFactory.store(factory, std::memory_order_release); }

void CreateLabelObject(EntityPtr& label, Data* data, const BoundingBox& box, const String& sceneName) {
    LabelFactory* factory = labelFactory.load(std::memory_order_acquire);
    if (factory == nullptr) {
        label.Reset();
        return;
    }
    factory->Create(label, data, box, sceneName);
}

bool AreLabelsEnabled() { return kLabelsEnabled; }

}  // namespace qel
