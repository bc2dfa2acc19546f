// Property differences: the base class, its create functor and class information, and the entity-difference
// class test.
#include "qel/serial/PropertyDifference.h"

#include <iterator>
#include <new>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/Path.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr uint16_t kClassVersionZero = 0;
constexpr size_t kDifferenceAlignment = 16;

// Entity pointers, files, handles, links and descriptors say what an entity is made of, not how it is set.
bool IsComparedType(int32_t type) {
    switch (type) {
        case kTypeEntityPtr:
        case kTypeFilePtr:
        case kTypeEntityHandle:
        case kTypeEntityLink:
        case kTypePropertyInfo:
            return false;
        default:
            return type >= kTypeInt8 && type <= kTypeWideVector3;
    }
}

bool IsCompared(const PropertyInfo& info) {
    return info.container == kContainerStaticArray && (info.flags & PropertyInfo::kFlagAccessorOnly) == 0 &&
           IsComparedType(info.type);
}

void CollectValues(Entity& entity, DynamicArray<EntityDifference::ElementValue>& out) {
    out.Clear();
    for (EntityInfo::PropertyIterator it = entity.GetEntityInfo().PropertiesBegin(); !it.IsEnd(); it.Next()) {
        const PropertyInfo* info = it.Get();
        if (info == nullptr || !IsCompared(*info)) continue;
        for (uint32_t i = 0; i < info->arraySize; ++i) out.PushBack({info, i, GetStoredValue(entity, info, i)});
    }
}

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

EntityPtrT<EntityDifference> EntityDifference::Create() {
    return EntityPtrT<EntityDifference>(new (kDifferenceAlignment, Entity::GetClassInfo().allocationTag)
                                            EntityDifference());
}

namespace {

bool IsSavedAsNumber(int32_t type) {
    switch (type) {
        case kTypeInt8: case kTypeUInt8: case kTypeInt16: case kTypeUInt16: case kTypeInt32: case kTypeUInt32:
        case kTypeFloat: case kTypeDouble: case kTypeBool:
            return true;
        default:
            return false;
    }
}

bool IsSavedAsText(int32_t type) { return type == kTypeString || type == kTypePath; }

double NumberOf(const Value& value, int32_t type) {
    switch (type) {
        case kTypeBool: return value.ToBool() ? 1.0 : 0.0;
        case kTypeFloat: return value.ToFloat();
        default: return value.ToDouble();
    }
}

Value ValueOf(int32_t type, double number, const String& text) {
    switch (type) {
        case kTypeInt8: case kTypeInt16: case kTypeInt32: return Value(static_cast<int32_t>(number));
        case kTypeUInt8: case kTypeUInt16: case kTypeUInt32: return Value(static_cast<uint32_t>(number));
        case kTypeFloat: return Value(static_cast<float>(number));
        case kTypeDouble: return Value(number);
        case kTypeBool: return Value(number != 0.0);
        case kTypePath: return Value(Path(text.GetText()));
        default: return Value(text);
    }
}

}  // namespace

EntityDifference::EntityDifference(impl::EntityLoadContext& context)
    : Entity(context),
      savedNames(context),
      savedIndices(context),
      savedTypes(context),
      savedNumbers(context),
      savedTexts(context) {
    for (String& name : savedNames) name.ResolveLoaded(context);
    for (String& text : savedTexts) text.ResolveLoaded(context);
}

void EntityDifference::TakeSnapshot(Entity& entity) { CollectValues(entity, snapshot_); }

void EntityDifference::Compute(Entity& entity, const EntityDifference& baseline) {
    changes_.Clear();
    DynamicArray<ElementValue> current;
    CollectValues(entity, current);
    for (const ElementValue& now : current) {
        bool same = false;
        for (const ElementValue& before : baseline.snapshot_) {
            if (before.property == now.property && before.index == now.index) {
                same = before.value == now.value;
                break;
            }
        }
        if (!same) changes_.PushBack(now);
    }
    savedNames.Clear();
    savedIndices.Clear();
    savedTypes.Clear();
    savedNumbers.Clear();
    savedTexts.Clear();
    for (const ElementValue& change : changes_) {
        const int32_t type = change.property->type;
        if (!IsSavedAsNumber(type) && !IsSavedAsText(type)) continue;
        savedNames.PushBack(change.property->name);
        savedIndices.PushBack(change.index);
        savedTypes.PushBack(type);
        savedNumbers.PushBack(IsSavedAsNumber(type) ? NumberOf(change.value, type) : 0.0);
        savedTexts.PushBack(type == kTypePath ? String(change.value.ToPath().GetText()) : change.value.ToString());
    }
}

void EntityDifference::Apply(Entity& entity) const {
    if (changes_.count == 0) {
        // Loaded: only the saved rows are known. Rows of unequal lengths come from a damaged file.
        const uint32_t rows = savedNames.count;
        if (savedIndices.count != rows || savedTypes.count != rows || savedNumbers.count != rows ||
            savedTexts.count != rows) {
            return;
        }
        for (uint32_t i = 0; i < rows; ++i) {
            const PropertyInfo* target = entity.GetEntityInfo().FindProperty(savedNames[i]);
            if (target == nullptr || !IsCompared(*target) || target->type != savedTypes[i] ||
                savedIndices[i] >= target->arraySize) {
                continue;
            }
            SetValueAt(entity, target, savedIndices[i], ValueOf(savedTypes[i], savedNumbers[i], savedTexts[i]), true);
        }
        return;
    }
    for (const ElementValue& change : changes_) {
        const PropertyInfo* target = entity.GetEntityInfo().FindProperty(change.property->name);
        // A changed class layout must not receive a value meant for another type or element.
        if (target == nullptr || !IsCompared(*target) || target->type != change.property->type ||
            change.index >= target->arraySize) {
            continue;
        }
        SetValueAt(entity, target, change.index, change.value, true);
    }
}

const EntityInfo& EntityDifference::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* EntityDifference::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"savedNames", nullptr, "", nullptr, QEL_MEMBER_OFFSET(EntityDifference, savedNames), 1,
         PackPropertyWord(0, kTypeString, kContainerDynamicArray), nullptr, nullptr},
        {"savedIndices", nullptr, "", nullptr, QEL_MEMBER_OFFSET(EntityDifference, savedIndices), 1,
         PackPropertyWord(1, kTypeUInt32, kContainerDynamicArray), nullptr, nullptr},
        {"savedTypes", nullptr, "", nullptr, QEL_MEMBER_OFFSET(EntityDifference, savedTypes), 1,
         PackPropertyWord(2, kTypeInt32, kContainerDynamicArray), nullptr, nullptr},
        {"savedNumbers", nullptr, "", nullptr, QEL_MEMBER_OFFSET(EntityDifference, savedNumbers), 1,
         PackPropertyWord(3, kTypeDouble, kContainerDynamicArray), nullptr, nullptr},
        {"savedTexts", nullptr, "", nullptr, QEL_MEMBER_OFFSET(EntityDifference, savedTexts), 1,
         PackPropertyWord(4, kTypeString, kContainerDynamicArray), nullptr, nullptr},
    };
    static const ClassDescription kDescription = {"EntityDifference", &EntityDifference::GetStaticEntityInfo,
                                                  &Entity::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  nullptr, 0};
    static impl::StaticEntityInfo info(String("EntityDifference"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(EntityDifference)), kClassVersionZero, false,
                                       false, new EntityLoadCreateFuncT<EntityDifference>(), nullptr, nullptr,
                                       nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

bool IsEntityDifference(const Entity* entity) {
    return entity != nullptr && IsKindOf(&entity->GetEntityInfo(), EntityDifference::GetStaticEntityInfo());
}

}  // namespace qel
