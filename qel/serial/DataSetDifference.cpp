// The data-set difference: computing it from baselines, applying it by data name, and the difference classes'
// registration.
#include "qel/serial/DataSetDifference.h"

#include <iterator>
#include <new>

#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

#include "qel/entity/ClassDescription.h"

namespace qel {
namespace {

constexpr uint16_t kClassVersionZero = 0;
constexpr size_t kDifferenceAlignment = 16;

}  // namespace

DataSetDifference::DataSetDifference(impl::EntityLoadContext& context) : Entity(context), entityDifferences(context) {
    // The loaded entries hold saved addresses; each becomes the entity the load made for it (or null).
    for (int32_t i = entityDifferences.first; i != -1; i = entityDifferences.entries[i].next) {
        entityDifferences.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(entityDifferences.values + i)) EntityPtrT<EntityDifference>(context);
    }
}

EntityPtrT<DataSetDifference> DataSetDifference::Create() {
    return EntityPtrT<DataSetDifference>(new (kDifferenceAlignment, Entity::GetClassInfo().allocationTag)
                                             DataSetDifference());
}

EntityPtrT<DataSetDifference> DataSetDifference::Compute(const StringMap<EntityPtr>& data,
                                                         const StringMap<EntityPtrT<EntityDifference>>& baselines) {
    EntityPtrT<DataSetDifference> result = Create();
    for (int32_t i = data.first; i != -1; i = data.entries[i].next) {
        Entity* entity = data.values[i].Get();
        const EntityPtrT<EntityDifference>* baseline = baselines.FindValue(data.entries[i].key);
        if (entity == nullptr || baseline == nullptr || !*baseline) continue;
        EntityPtrT<EntityDifference> difference = EntityDifference::Create();
        difference->Compute(*entity, **baseline);
        result->Add(data.entries[i].key, difference);
    }
    return result;
}

void DataSetDifference::Add(const String& dataName, const EntityPtrT<EntityDifference>& difference) {
    if (difference) entityDifferences.Insert(dataName, difference);
}

EntityDifference* DataSetDifference::Find(const String& dataName) const {
    const EntityPtrT<EntityDifference>* found = entityDifferences.FindValue(dataName);
    return found != nullptr ? found->Get() : nullptr;
}

void DataSetDifference::SetOwner(DataSetReference* reference) {
    for (int32_t i = entityDifferences.first; i != -1; i = entityDifferences.entries[i].next) {
        entityDifferences.values[i]->SetOwner(reference);
    }
}

uint32_t DataSetDifference::Apply(const StringMap<EntityPtr>& data) const {
    uint32_t applied = 0;
    for (int32_t i = entityDifferences.first; i != -1; i = entityDifferences.entries[i].next) {
        const EntityPtr* target = data.FindValue(entityDifferences.entries[i].key);
        if (target == nullptr || !*target) continue;
        entityDifferences.values[i]->Apply(**target);
        ++applied;
    }
    return applied;
}

const EntityInfo& DataSetDifference::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* DataSetDifference::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"entityDifferences", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DataSetDifference, entityDifferences), 1,
         PackPropertyWord(0, kTypeEntityPtr, kContainerStringMap), &EntityDifference::GetStaticEntityInfo, nullptr},
    };
    static const ClassDescription kDescription = {"DataSetDifference", &DataSetDifference::GetStaticEntityInfo,
                                                  &Entity::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  nullptr, 0};
    static impl::StaticEntityInfo info(String("DataSetDifference"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(DataSetDifference)), kClassVersionZero, false,
                                       false, new EntityLoadCreateFuncT<DataSetDifference>(), nullptr, nullptr,
                                       nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void RegisterDifferenceClasses() {
    PropertyDifference::RegisterEntity();
    EntityInfo::RegisterFromDescription(EntityDifference::GetStaticEntityInfo());
    EntityInfo* info = DataSetDifference::GetStaticEntityInfo();
    EntityInfo::RegisterFromDescription(info);
    info->SetOwnedProperty(String("entityDifferences"));
}

}  // namespace qel
