// Container entities: an entity whose whole content is one container property (a string map, a list or a dynamic
// array of strings, 32-bit numbers, entity references or entity handles), so that a collection can be referred to
// by an entity pointer, stored in an entity file or handed to a script as one object; and the tag container,
// a set of short names that scripts add, remove and query.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/List.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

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

// An entity over one StringMap (M), its property "stringMap". Threads: the owner's, one at a time.
template <class T, class M = StringMap<T>>
class StringMapEntity : public Entity {
public:
    M stringMap;

protected:
    // Empty, with room for capacity entries (0 allocates nothing).
    explicit StringMapEntity(uint32_t capacity) : stringMap(capacity) {}
    // Keeps the map a load wrote; the concrete class fixes its keys and values up.
    explicit StringMapEntity(impl::EntityLoadContext& context) : Entity(context), stringMap(context) {}
};

// An entity over one List (L), its property "list". Threads: the owner's, one at a time.
template <class T, class L = List<T>>
class ListEntity : public Entity {
public:
    L list;

protected:
    // Empty, with room for capacity elements (0 allocates nothing).
    explicit ListEntity(uint32_t capacity) { list.SetCapacity(capacity, -1); }
    // Keeps the list a load wrote; the concrete class fixes its elements up.
    explicit ListEntity(impl::EntityLoadContext& context) : Entity(context), list(context) {}
};

// The concrete classes: name, template with its arguments. Each is class <name>, version 0, tag 0x20004, super
// class Entity, loadable, with one container property ("stringMap", "list" or "array"; class Entity for the
// EntityPtr kinds); the string-map and array classes give scripts that property under its name ("rw"), the
// list classes give scripts nothing.
//
// Each class's Create: a new, empty entity with room for capacity elements, from the entity block heap; the block
// heap's exception, or std::bad_alloc for the container, when memory runs out. Its load constructor re-binds
// loaded strings, resolves loaded references through the load (empty when the load made no entity for the saved
// address) and loaded handles through the handle fix-up; numbers stay as read.
#define QEL_CONTAINER_ENTITY_CLASSES(X)                            \
    X(StringStringMapEntity, StringMapEntity<String>)              \
    X(EntityPtrStringMapEntity, StringMapEntity<EntityPtr>)        \
    X(UInt32ListEntity, ListEntity<uint32_t>)                      \
    X(StringListEntity, ListEntity<String>)                        \
    X(EntityPtrListEntity, ListEntity<EntityPtr>)                  \
    X(EntityHandleListEntity, ListEntity<EntityHandle>)            \
    X(UInt32ArrayEntity, ArrayEntity<uint32_t>)                    \
    X(StringArrayEntity, ArrayEntity<String>)                      \
    X(EntityPtrArrayEntity, ArrayEntity<EntityPtr>)                \
    X(EntityHandleArrayEntity, ArrayEntity<EntityHandle>)

#define QEL_DECLARE_CONTAINER_ENTITY(Name, Base)                                     \
    class Name final : public Base {                                                \
    public:                                                                         \
        using ContainerBase = Base;                                                 \
        explicit Name(uint32_t capacity) : Base(capacity) {}                        \
        explicit Name(impl::EntityLoadContext& context);                            \
        static EntityPtrT<Name> Create(uint32_t capacity);                          \
        const EntityInfo& GetEntityInfo() const override;                           \
        static EntityInfo* GetStaticEntityInfo();                                   \
        static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }  \
        static void RegisterEntity();                                               \
                                                                                    \
    private:                                                                        \
        static void BindLua(Lua& context);                                          \
        static void BindLuaAllStates();                                             \
    };
QEL_CONTAINER_ENTITY_CLASSES(QEL_DECLARE_CONTAINER_ENTITY)
#undef QEL_DECLARE_CONTAINER_ENTITY

// A set of tags: a tag is present when its key is (the stored value is 0 and means nothing). Class
// "TagContainerEntity", version 0, tag 0x20004, super class Entity, loadable (the tags stay as read); property
// "tags" (uint8 StringMap, carrying the tag-set mark), script access "rw". Script class "TagContainerEntity":
// calling it makes a container holding the tags given; methods "AddTag", "AddTags", "RemoveTag", "RemoveTags",
// "RemoveAllTags", "FindTag", "FindTags", "DoesContainAll", "DoesContainPartial", "Dump". A tag is a script
// string or number (a number as its text). Threads: one at a time (its script's).
class TagContainerEntity final : public Entity {
public:
    TagContainerEntity() = default;
    explicit TagContainerEntity(impl::EntityLoadContext& context) : Entity(context), tags(context) {}

    // A new, empty container from the entity block heap; the block heap's exception when memory runs out.
    static EntityPtrT<TagContainerEntity> Create();

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class, marks "tags" as a tag set and declares the script class in every state. Main thread.
    static void RegisterEntity();

    StringMap<uint8_t> tags;  // reflected: "tags"

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    static int LuaCall(Lua& context);
    int LuaAddTag(Lua& context);
    int LuaAddTags(Lua& context);
    int LuaRemoveTag(Lua& context);
    int LuaRemoveTags(Lua& context);
    int LuaRemoveAllTags(Lua& context);
    int LuaFindTag(Lua& context);
    int LuaFindTags(Lua& context);
    int LuaDoesContainPartial(Lua& context);
    int LuaDump(Lua& context);
};

// Registers the ten container classes, string maps first, then lists, then arrays, and then the tag container.
// Main thread (the core module's start).
void RegisterContainerEntities();

// Re-binds or resolves each element of a loaded list in list order from its head (buckets reuse this for their
// own lists). The loading thread.
void ResolveLoadedList(List<String>& list, impl::EntityLoadContext& context);
void ResolveLoadedList(List<EntityPtr>& list, impl::EntityLoadContext& context);

}  // namespace qel
