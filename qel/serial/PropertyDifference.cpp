// Property differences: the base class, its create functor and class information, and the entity-difference
// class test.
#include "qel/serial/PropertyDifference.h"

#include <new>

#include "qel/entity/ClassDescription.h"

namespace qel {
namespace {

constexpr uint16_t kClassVersionZero = 0;
constexpr size_t kDifferenceAlignment = 16;

}  // namespace

PropertyDifference::PropertyDifference() : entity(nullptr), property(nullptr), owner(nullptr) {}

PropertyDifference::PropertyDifference(impl::EntityLoadContext& context)
    : Entity(context), entity(nullptr), property(nullptr), owner(nullptr) {}

EntityPtrT<PropertyDifference> PropertyDifference::Create() {
    return EntityPtrT<PropertyDifference>(new (kDifferenceAlignment, Entity::GetClassInfo().allocationTag)
                                              PropertyDifference());
}

const EntityInfo& PropertyDifference::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* PropertyDifference::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"PropertyDifference", &PropertyDifference::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("PropertyDifference"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(PropertyDifference)), kClassVersionZero, false,
                                       false, new PropertyDifferenceCreateFunc(), nullptr, nullptr, nullptr,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void PropertyDifference::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

Value PropertyDifference::GetOriginalValue(const Value& /*key*/) const { return Value(int32_t{0}); }

Entity* PropertyDifferenceCreateFunc::Construct(void* memory, impl::EntityLoadContext& context) const {
    if (memory == nullptr) return nullptr;
    return ::new (memory) PropertyDifference(context);
}

const EntityInfo& EntityDifference::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* EntityDifference::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"EntityDifference", &EntityDifference::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("EntityDifference"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(EntityDifference)), kClassVersionZero, false,
                                       false, nullptr, nullptr, nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

bool IsEntityDifference(const Entity* entity) {
    return entity != nullptr && IsKindOf(&entity->GetEntityInfo(), EntityDifference::GetStaticEntityInfo());
}

}  // namespace qel
