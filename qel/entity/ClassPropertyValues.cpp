// Class property values: one value or container per class, read and written element by element as Values
// through per-type element accessors, guarded by the descriptor's accessor bits.
#include <type_traits>

#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/File.h"
#include "qel/entity/PropertyTypes.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/property/StringMap.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

// The storage of a class property: its offset holds the address. Null for an instance descriptor, whose offset
// is no address.
void* ClassStorage(const PropertyInfo& descriptor) {
    if (descriptor.storage != kStorageClass) return nullptr;
    return reinterpret_cast<void*>(descriptor.offset);
}

bool HasAccess(const PropertyInfo& descriptor, uint32_t bit) {
    return descriptor.accessor != nullptr && (descriptor.accessor->flags & bit) != 0;
}

Value DefaultOf(const PropertyInfo& descriptor) {
    Value value;
    value.MakeDefault(descriptor);
    return value;
}

// Element index of an array class property of element type T, or null out of range or for other containers.
template <class T>
T* ElementAt(const PropertyInfo& descriptor, void* storage, uint32_t index) {
    if (descriptor.container == kContainerStaticArray) {
        return index < descriptor.arraySize ? static_cast<T*>(storage) + index : nullptr;
    }
    if (descriptor.container == kContainerDynamicArray) {
        auto* array = static_cast<DynamicArray<T>*>(storage);
        return index < array->count ? array->data + index : nullptr;
    }
    return nullptr;
}

// A stored element as a Value; a bool as its byte (any nonzero byte reads true).
template <class T>
Value ElementValue(const T& element) {
    if constexpr (std::is_same_v<T, bool>) {
        Value value;
        value.SetBoolByte(*reinterpret_cast<const uint8_t*>(&element));
        return value;
    } else {
        return Value(element);
    }
}

}  // namespace

Value EntityInfo::GetClassPropertyElement(const PropertyInfo* descriptor, uint32_t index) const {
    if (descriptor == nullptr || descriptor->type == kTypePropertyInfo) return Value();
    void* storage = ClassStorage(*descriptor);
    if (storage == nullptr || !HasAccess(*descriptor, PropertyAccessor::kFlagReadable)) return DefaultOf(*descriptor);
    return VisitValueType(descriptor->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) {
            if (const T* element = ElementAt<T>(*descriptor, storage, index)) return ElementValue(*element);
        }
        return DefaultOf(*descriptor);
    });
}

Value EntityInfo::GetClassPropertyElementByKey(const PropertyInfo* descriptor, const String& key) const {
    if (descriptor == nullptr || descriptor->type == kTypePropertyInfo) return Value();
    void* storage = ClassStorage(*descriptor);
    if (storage == nullptr || descriptor->container != kContainerStringMap ||
        !HasAccess(*descriptor, PropertyAccessor::kFlagReadable)) {
        return DefaultOf(*descriptor);
    }
    return VisitValueType(descriptor->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) {
            if (const T* element = static_cast<const StringMap<T>*>(storage)->FindValue(key)) {
                return ElementValue(*element);
            }
        }
        return DefaultOf(*descriptor);
    });
}

void EntityInfo::SetClassPropertyElement(const PropertyInfo* descriptor, uint32_t index, const Value& value) {
    if (descriptor == nullptr || descriptor->type == kTypePropertyInfo) return;
    void* storage = ClassStorage(*descriptor);
    if (storage == nullptr || !HasAccess(*descriptor, PropertyAccessor::kFlagWritable)) return;
    VisitValueType(descriptor->type, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_void_v<T>) {
            T* element = ElementAt<T>(*descriptor, storage, index);
            if (element == nullptr) return;
            if constexpr (std::is_same_v<T, bool>) {
                // Written as the one byte it is read as.
                *reinterpret_cast<uint8_t*>(element) = ConvertTo<bool>(value) ? 1 : 0;
            } else {
                // The element's own assignment: counted references, re-pointed files, handles and links.
                *element = ConvertTo<T>(value);
            }
        }
    });
}

Value EntityInfo::GetClassPropertyValue(const PropertyInfo* descriptor) const {
    return GetClassPropertyElement(descriptor, 0);
}

void EntityInfo::SetClassPropertyValue(const PropertyInfo* descriptor, const Value& value) {
    SetClassPropertyElement(descriptor, 0, value);
}

uint32_t EntityInfo::GetClassPropertyElementCount(const PropertyInfo* descriptor, DynamicArray<String>* keys) const {
    if (descriptor == nullptr || descriptor->type == kTypePropertyInfo || !descriptor->IsTyped()) return 0;
    if (ClassStorage(*descriptor) == nullptr) return 0;
    switch (descriptor->container) {
        case kContainerStaticArray:
        case kContainerDynamicArray:
        case kContainerList:
            // A class descriptor's storage address is its offset: the object is null.
            return descriptor->GetArraySize(nullptr);
        case kContainerStringMap:
            if (keys != nullptr) descriptor->GetStringMapKeys(nullptr, *keys);
            return descriptor->GetStringMapSize(nullptr);
        default:
            return 0;
    }
}

}  // namespace qel
