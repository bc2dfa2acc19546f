// qel::PropertyEventHandler: the object through which a class property's accessor reads and writes the property
// in its class's own way, and the context every call of it receives.
#pragma once

#include <cstdint>

#include "qel/value/String.h"

namespace qel {

class EntityInfo;
class PropertyInfo;
class Value;
template <class T>
class DynamicArray;

// What a handler is told about one access.
struct PropertyAccessContext {
    // The index of a keyed access.
    static constexpr uint32_t kKeyedIndex = 0xFFFFFFFFu;

    void* object = nullptr;                  // the entity's address plus the accessor's adjust
    const PropertyInfo* descriptor = nullptr;  // the descriptor that owns the accessor
    const EntityInfo* ownerClass = nullptr;  // the class that declared the accessor
    uint32_t index = 0;                      // the element; 0 for a single value and a size request; kKeyedIndex
    String key;                              // the key of a keyed access; else the empty String
};

// Each operation answers true when it handled the request (the caller then leaves the storage alone); the base
// answers false to all. Handlers are registered with their class and live for the run; they are called on the
// thread that works on the entity.
class PropertyEventHandler {
public:
    virtual ~PropertyEventHandler() = default;
    // Delivers the value (of the element at index, or under key).
    virtual bool OnGet(const PropertyAccessContext& /*context*/, Value& /*out*/) { return false; }
    // Replaces the value.
    virtual bool OnSet(const PropertyAccessContext& /*context*/, const Value& /*value*/) { return false; }
    // Inserts an element at index, or a new entry under key.
    virtual bool OnInsert(const PropertyAccessContext& /*context*/, const Value& /*value*/) { return false; }
    // Removes the element at index, or the entry under key.
    virtual bool OnRemove(const PropertyAccessContext& /*context*/) { return false; }
    // Delivers the number of elements.
    virtual bool OnGetSize(const PropertyAccessContext& /*context*/, uint32_t& /*out*/) { return false; }
    // Adds the file kinds (extensions without the dot) that the property's file picker offers to extensions.
    virtual bool GetFileExtensions(const PropertyAccessContext& /*context*/, DynamicArray<String>& /*extensions*/) {
        return false;
    }
};

}  // namespace qel
