// Property values on entities: reads and writes as qel::Value dispatched on the descriptor's type, the typed
// families behind them, key walks, visits and the notifying write.
//
// Map: type dispatch and conversions - reads - writes through a Value - keys, indices and visits - the
// notifying write - typed families.
#include "qel/entity/PropertyValues.h"

#include <type_traits>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/entity/PropertyListenerTable.h"
#include "qel/entity/PropertyStorageAccess.h"
#include "qel/entity/PropertyTypes.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/value/ValueArray.h"

namespace qel {
namespace {

// ---- type dispatch and conversions ----

// What a string map gives for a key it does not hold: zero everywhere, unlike the start values of the Quat and
// the matrices (identity).
template <class T>
T AbsentMapValue() {
    if constexpr (std::is_same_v<T, Quat>) return Quat(0.0f, 0.0f, 0.0f, 0.0f);
    else if constexpr (std::is_same_v<T, Matrix3>) return Matrix3::Zero();
    else if constexpr (std::is_same_v<T, Matrix4>) return Matrix4::Zero();
    else return T();
}

Value DefaultOf(const PropertyInfo* info) {
    Value value;
    if (info != nullptr) value.MakeDefault(*info);
    return value;
}

// Whether an EntityPtr value may go into the descriptor: null always; else its entity must be of ptrType.
bool FitsPointerType(const PropertyInfo& info, const EntityPtr& pointer) {
    return info.ptrType == nullptr || !pointer || IsKindOf(&pointer->GetEntityInfo(), info.ptrType);
}

// Storage element index of an array property, or null out of range.
template <class T>
const T* StoredElement(const PropertyInfo& info, void* storage, uint32_t index) {
    if (info.container == kContainerStaticArray) {
        return index < info.arraySize ? impl::StorageAs<T>(storage) + index : nullptr;
    }
    if (info.container == kContainerDynamicArray) {
        const auto* array = impl::StorageAs<DynamicArray<T>>(storage);
        return index < array->count ? array->data + index : nullptr;
    }
    return nullptr;
}

// Reads with the owner already resolved.
Value StoredValue(const PropertyInfo& info, const impl::PropertyOwner& owner, uint32_t index) {
    void* storage = owner.Storage(info);
    return VisitValueType(info.type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) {
            if (storage != nullptr) {
                if (const T* element = StoredElement<T>(info, storage, index)) return impl::ElementValue(element);
            }
        }
        return DefaultOf(&info);
    });
}

Value StoredValueByKey(const PropertyInfo& info, const impl::PropertyOwner& owner, const String& key) {
    void* storage = owner.Storage(info);
    if (info.container != kContainerStringMap || storage == nullptr) return DefaultOf(&info);
    return VisitValueType(info.type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) {
            const auto* map = impl::StorageAs<StringMap<T>>(storage);
            const int32_t entry = map->Find(key);
            if (entry != -1) return impl::ElementValue(map->values + entry);
            return Value(AbsentMapValue<T>());
        } else {
            return DefaultOf(&info);
        }
    });
}

}  // namespace

// ---- reads ----

Value GetStoredValue(Entity& entity, const PropertyInfo* info, uint32_t index) {
    if (info == nullptr) return Value();
    return StoredValue(*info, impl::ResolvePropertyOwner(entity, info), index);
}

Value GetValue(Entity& entity, const PropertyInfo* info, uint32_t index) {
    if (info == nullptr) return Value();
    const impl::PropertyOwner owner = impl::ResolvePropertyOwner(entity, info);
    if (owner.kind == impl::PropertyOwner::kClass) {
        Value out;
        if (impl::GetThroughAccessor(entity, *info, owner, index, out) ||
            (info->flags & PropertyInfo::kFlagAccessorOnly) != 0) {
            return out;
        }
    }
    return StoredValue(*info, owner, index);
}

Value GetValue(Entity& entity, const PropertyInfo* info) { return GetValue(entity, info, 0); }

Value GetStoredValueByKey(Entity& entity, const PropertyInfo* info, const String& key) {
    if (info == nullptr) return Value();
    return StoredValueByKey(*info, impl::ResolvePropertyOwner(entity, info), key);
}

Value GetValueByKey(Entity& entity, const PropertyInfo* info, const String& key) {
    if (info == nullptr) return Value();
    if (info->container != kContainerStringMap) return DefaultOf(info);
    const impl::PropertyOwner owner = impl::ResolvePropertyOwner(entity, info);
    if (owner.kind == impl::PropertyOwner::kClass) {
        Value out;
        if (impl::GetByKeyThroughAccessor(entity, *info, owner, key, out) ||
            (info->flags & PropertyInfo::kFlagAccessorOnly) != 0) {
            return out;
        }
    }
    return StoredValueByKey(*info, owner, key);
}

Value GetValueByIndexOrKey(Entity& entity, const PropertyInfo* info, const Value& selector) {
    if (info == nullptr) return Value();
    switch (info->container) {
    case kContainerStaticArray:
    case kContainerDynamicArray:
        return GetValue(entity, info, selector.ToUInt32());
    case kContainerStringMap:
        return GetValueByKey(entity, info, selector.ToString());
    default:
        return Value();
    }
}

Value GetListValue(Entity& entity, const PropertyInfo* info, uint32_t position) {
    if (info == nullptr) return Value();
    void* storage =
        info->container == kContainerList ? impl::ResolvePropertyOwner(entity, info).Storage(*info) : nullptr;
    return VisitValueType(info->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) {
            if (storage != nullptr) {
                const auto* list = impl::StorageAs<List<T>>(storage);
                uint32_t at = 0;
                for (int32_t i = list->first; i != -1; i = list->entries[i].next, ++at) {
                    if (at == position) return impl::ElementValue(&list->ValueAt(i));
                }
            }
        }
        return DefaultOf(info);
    });
}

uint32_t GetPropertySize(Entity& entity, const PropertyInfo* info) {
    if (info == nullptr) return 0;
    return VisitValueType(info->type, [&](auto tag) -> uint32_t {
        using T = typename decltype(tag)::Type;
        if constexpr (std::is_void_v<T>) {
            return 0;
        } else {
            return GetPropertySize<T>(entity, info);
        }
    });
}

// ---- writes through a Value ----

void SetValueAt(Entity& entity, const PropertyInfo* info, uint32_t index, const Value& value, bool notify) {
    if (info == nullptr) return;
    VisitValueType(info->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) {
            const T converted = ConvertTo<T>(value);
            if constexpr (std::is_same_v<T, EntityPtr>) {
                if (!FitsPointerType(*info, converted)) return;
            }
            SetPropertyAt<T>(entity, info, index, converted, notify);
        }
    });
}

void InsertValueAt(Entity& entity, const PropertyInfo* info, uint32_t index, const Value& value) {
    if (info == nullptr) return;
    VisitValueType(info->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) InsertPropertyAt<T>(entity, info, index, ConvertTo<T>(value));
    });
}

void SetValueByKey(Entity& entity, const PropertyInfo* info, const String& key, const Value& value, bool notify) {
    if (info == nullptr) return;
    VisitValueType(info->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) {
            const T converted = ConvertTo<T>(value);
            if constexpr (std::is_same_v<T, EntityPtr>) {
                if (!FitsPointerType(*info, converted)) return;
            }
            SetPropertyByKey<T>(entity, info, key, converted, notify);
        }
    });
}

void AddValueByKey(Entity& entity, const PropertyInfo* info, const String& key, const Value& value, bool overwrite) {
    if (info == nullptr) return;
    VisitValueType(info->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) AddPropertyByKey<T>(entity, info, key, ConvertTo<T>(value), overwrite);
    });
}

// ---- keys, indices and visits ----

String GetNextKey(Entity& entity, const PropertyInfo* info, const String& key) {
    if (info == nullptr) return String::GetEmptyStatic();
    return VisitValueType(info->type, [&](auto tag) -> String {
        using T = typename decltype(tag)::Type;
        if constexpr (std::is_void_v<T>) {
            return String::GetEmptyStatic();
        } else {
            return GetNextPropertyKey<T>(entity, info, key);
        }
    });
}

void GetPropertyKeys(Entity& entity, const PropertyInfo* info, DynamicArray<String>& keys) {
    keys.Clear();
    if (info == nullptr || info->container != kContainerStringMap) return;
    const impl::PropertyOwner owner = impl::ResolvePropertyOwner(entity, info);
    if (owner.Storage(*info) != nullptr) info->GetStringMapKeys(owner.owner, keys);
}

void GetIndicesOrKeys(Entity& entity, const PropertyInfo* info, ValueArray& out) {
    out.values.Clear();
    if (info == nullptr) return;
    const impl::PropertyOwner owner = impl::ResolvePropertyOwner(entity, info);
    if (owner.owner == nullptr) return;
    switch (info->container) {
    case kContainerStaticArray:
    case kContainerDynamicArray: {
        const uint32_t count = GetPropertySize(entity, info);
        out.values.EnsureCapacity(count);
        for (uint32_t i = 0; i < count; ++i) out.values.PushBack(Value(i));
        break;
    }
    case kContainerStringMap: {
        DynamicArray<String> keys;
        GetPropertyKeys(entity, info, keys);
        out.values.EnsureCapacity(keys.count);
        for (const String& key : keys) out.values.PushBack(Value(key));
        break;
    }
    default:
        break;
    }
}

int32_t ForEachPropertyValue(Entity& entity, PropertyValueFunction function, int32_t typeFilter, void* user) {
    int32_t visited = 0;
    for (PropertyIterator it = PropertiesBegin(entity); it.Get() != nullptr; ++it) {
        const PropertyInfo* info = it.Get();
        if (typeFilter != -1 && typeFilter != info->type) continue;
        ++visited;
        switch (info->container) {
        case kContainerStaticArray:
        case kContainerDynamicArray:
            for (uint32_t i = 0; i < GetPropertySize(entity, info); ++i) {
                if (function(info, i, GetStoredValue(entity, info, i), user)) break;
            }
            break;
        case kContainerStringMap: {
            DynamicArray<String> keys;
            GetPropertyKeys(entity, info, keys);
            for (uint32_t j = 0; j < keys.count; ++j) {
                if (function(info, j, GetStoredValueByKey(entity, info, keys[j]), user)) break;
            }
            break;
        }
        case kContainerList:
            for (uint32_t i = 0; i < GetPropertySize(entity, info); ++i) {
                if (function(info, i, GetListValue(entity, info, i), user)) break;
            }
            break;
        default:
            break;
        }
    }
    return visited;
}

// ---- the notifying write ----

void SetValueAndNotify(Entity& entity, const PropertyInfo* info, const Value& value) {
    SetValueAndNotify(entity, info, 0, value);
}

void SetValueAndNotify(Entity& entity, const PropertyInfo* info, uint32_t index, const Value& value) {
    if (info == nullptr) return;
    const Value old = GetValue(entity, info, index);
    if (entity.HasPropertyListeners()) {
        const PropertyChangeEvent changing(&entity, info->name, index, value, old);
        entity.NotifyPropertyChanging(changing);
    }
    SetValueAt(entity, info, index, value, true);
    // Listeners learn what the property holds now, which an accessor may have refused or changed.
    if (entity.HasPropertyListeners()) {
        const PropertyChangeEvent changed(&entity, info->name, index, GetValue(entity, info, index), old);
        entity.NotifyPropertyChanged(changed);
    }
}

// ---- typed families ----

template <class T>
void SetPropertyByKey(Entity& entity, const PropertyInfo* info, const String& key, const T& value, bool notify) {
    const impl::TypedProperty typed = impl::ResolveTyped<T>(entity, info, kContainerStringMap);
    if (typed.owner.owner == nullptr) return;
    if (typed.owner.accessor != nullptr) {
        const Value boxed(value);
        if (impl::SetByKeyThroughAccessor(entity, *info, typed.owner, key, boxed, notify)) return;
    }
    if (typed.storage != nullptr) impl::StorageAs<StringMap<T>>(typed.storage)->Insert(key, value);
}

template <class T>
void RemovePropertyByKey(Entity& entity, const PropertyInfo* info, const String& key) {
    const impl::TypedProperty typed = impl::ResolveTyped<T>(entity, info, kContainerStringMap);
    if (typed.owner.owner == nullptr) return;
    if (const PropertyAccessor* accessor = typed.owner.accessor) {
        if ((accessor->flags & PropertyAccessor::kFlagWritable) == 0) return;
        if (impl::RemoveByKeyThroughHandler(entity, *info, typed.owner, key)) return;
    }
    if (typed.storage != nullptr) impl::StorageAs<StringMap<T>>(typed.storage)->Erase(key);
}

template <class T>
String GetNextPropertyKey(Entity& entity, const PropertyInfo* info, const String& key) {
    const impl::TypedProperty typed = impl::ResolveTyped<T>(entity, info, kContainerStringMap);
    if (typed.storage == nullptr) return String::GetEmptyStatic();
    const auto* map = impl::StorageAs<StringMap<T>>(typed.storage);
    int32_t entry;
    if (key == String::GetEmptyStatic()) {
        entry = map->first;
    } else {
        entry = map->Find(key);
        if (entry != -1) entry = map->entries[entry].next;
    }
    return entry != -1 ? map->entries[entry].key : String::GetEmptyStatic();
}

template <class T>
void InsertPropertyAt(Entity& entity, const PropertyInfo* info, uint32_t index, const T& value) {
    const impl::TypedProperty typed = impl::ResolveTyped<T>(entity, info, kContainerDynamicArray);
    if (typed.owner.owner == nullptr) return;
    if (typed.owner.accessor != nullptr) {
        const Value boxed(value);
        if (impl::InsertThroughAccessor(entity, *info, typed.owner, index, boxed)) return;
    }
    if (typed.storage == nullptr) return;
    auto* array = impl::StorageAs<DynamicArray<T>>(typed.storage);
    if (array->count >= index) {
        array->InsertAt(index, value);
        return;
    }
    // The array can never count index + 1 elements.
    if (index == UINT32_MAX) return;
    // Padding may move the buffer, and value may be one of its elements.
    const T held(value);
    array->EnsureCapacity(index + 1);
    while (array->count < index) array->PushBack(T());
    array->InsertAt(index, held);
}

template <class T>
uint32_t GetPropertySize(Entity& entity, const PropertyInfo* info) {
    if (!impl::HasElementType<T>(info)) return 0;
    return impl::GetArraySize(entity, *info, impl::ResolvePropertyOwner(entity, info));
}

void ReserveArrayProperty(Entity& entity, const PropertyInfo* info, uint32_t n) {
    if (info == nullptr || info->container != kContainerDynamicArray) return;
    void* storage = impl::ResolvePropertyOwner(entity, info).Storage(*info);
    if (storage == nullptr) return;
    VisitValueType(info->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) impl::StorageAs<DynamicArray<T>>(storage)->EnsureCapacity(n);
    });
}

#define QEL_INSTANTIATE_PROPERTY_VALUE_FAMILIES(T)                                                    \
    template void SetPropertyByKey<T>(Entity&, const PropertyInfo*, const String&, const T&, bool);   \
    template void RemovePropertyByKey<T>(Entity&, const PropertyInfo*, const String&);                \
    template String GetNextPropertyKey<T>(Entity&, const PropertyInfo*, const String&);               \
    template void InsertPropertyAt<T>(Entity&, const PropertyInfo*, uint32_t, const T&);              \
    template uint32_t GetPropertySize<T>(Entity&, const PropertyInfo*);
QEL_PROPERTY_VALUE_TYPES(QEL_INSTANTIATE_PROPERTY_VALUE_FAMILIES)
#undef QEL_INSTANTIATE_PROPERTY_VALUE_FAMILIES

}  // namespace qel
