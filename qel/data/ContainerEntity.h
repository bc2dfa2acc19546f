// Container entities: an entity whose whole content is one container property, so that a collection can be
// referred to by an entity pointer or stored in an entity file. So far the dynamic array of entity handles that
// message boxes keep their subscribers in, and the string-to-string map the entity class dictionary keeps per
// category.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/StringMap.h"

namespace qel {

class Lua;

namespace impl {
class EntityLoadContext;
}  // namespace impl

// An entity over one DynamicArray<T>, its property "array". Threads: the owner's, one at a time.
template <class T>
class ArrayEntity : public Entity {
public:
    DynamicArray<T> array;

protected:
    // Empty, with room for capacity elements (0 allocates nothing).
    explicit ArrayEntity(uint32_t capacity) { array.SetCapacity(capacity); }
    // Keeps the array a load wrote; the concrete class fixes its elements up.
    explicit ArrayEntity(impl::EntityLoadContext& context) : Entity(context), array(context) {}
};

// An entity over one StringMap<T>, its property "stringMap". Threads: the owner's, one at a time.
template <class T>
class StringMapEntity : public Entity {
public:
    StringMap<T> stringMap;

protected:
    // Empty, with room for capacity entries (0 allocates nothing).
    explicit StringMapEntity(uint32_t capacity) : stringMap(capacity) {}
    // Keeps the map a load wrote; the concrete class fixes its keys and values up.
    explicit StringMapEntity(impl::EntityLoadContext& context) : Entity(context), stringMap(context) {}
};

// The class dictionary's categories. Class "StringStringMapEntity", version 0, tag 0x20004, super class Entity,
// loadable; property "stringMap" (String StringMap), script access "rw".
class StringStringMapEntity final : public StringMapEntity<String> {
public:
    explicit StringStringMapEntity(uint32_t capacity) : StringMapEntity<String>(capacity) {}
    // The loaded keys and texts are resolved through the load.
    explicit StringStringMapEntity(impl::EntityLoadContext& context);

    // A new, empty map entity with room for capacity entries, from the entity block heap. The block heap's
    // exception, or std::bad_alloc for the map, when memory runs out.
    static EntityPtrT<StringStringMapEntity> Create(uint32_t capacity);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// Subscriber lists of message boxes. Class "EntityHandleArrayEntity", version 0, tag 0x20004, super class Entity,
// loadable; property "array" (EntityHandle DynamicArray), script access "rw".
class EntityHandleArrayEntity final : public ArrayEntity<EntityHandle> {
public:
    explicit EntityHandleArrayEntity(uint32_t capacity) : ArrayEntity<EntityHandle>(capacity) {}
    // The loaded handles are resolved through the load.
    explicit EntityHandleArrayEntity(impl::EntityLoadContext& context);

    // A new, empty array entity with room for capacity handles, from the entity block heap. The block heap's
    // exception, or std::bad_alloc for the array, when memory runs out.
    static EntityPtrT<EntityHandleArrayEntity> Create(uint32_t capacity);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

}  // namespace qel
