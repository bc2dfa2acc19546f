// Property objects: what a script gets for an entity property that holds several values (a static array of more
// than one element, a dynamic array, a string map), with indexing from 1, element assignment, length and
// iteration; the replacements of the global pairs and ipairs that iterate them; and the global NULL.
//
// A property object names its entity through a weak handle, so it never dangles: once the entity is gone every
// access raises "entity is nil while accessing property" (tostring gives "Property: NULL").
//
//   p[i]        element i (1-based) of an array, the type's default outside it; p[key] the map's entry
//   p[i] = v    static array: outside it nothing changes; dynamic array: i <= 0 raises "index must be greater
//               than 1", past the end the array grows (defaults between); map: the entry is set or added
//   #p          the element count (the map's entry count)
//   pairs(p)    keys 1 .. n of an array, or a map's keys in the map's own order (ending early at an empty key)
//   ipairs(p)   keys 1 .. n of an array; zero times over a map
// Elements of a property with an enumeration cross as names ("A|C" for flags, "0" for none), and a name the
// enumeration lacks raises "value(<text>) cannot convert to an enum Value". All on the state's thread.
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "qel/entity/EntityPtr.h"
#include "qel/kernel/SharedObject.h"

namespace qel {

class Entity;
class PropertyInfo;

namespace impl {

// Lives in place inside its Lua userdata (Lua owns the memory; __gc runs the destructor).
class LuaProperty : public SharedObject {
public:
    // The registry metatable of property objects.
    static constexpr const char* kMetatableName = "LuaProperty";
    // The largest element index a script may grow a dynamic array to (elements from 1): a script's typo must not
    // claim gigabytes.
    static constexpr int64_t kMaximumGrowthIndex = 65536;

    LuaProperty(const EntityHandle& handle, const PropertyInfo* info) : handle(handle), info(info) {}
    // Drops the handle's reference.
    ~LuaProperty() override = default;

    // Pushes a new property object for (entity, info), making the "LuaProperty" metatable on first use.
    static void Push(lua_State* state, Entity* entity, const PropertyInfo* info);
    // pairs and ipairs of a property object (argument 1): the iterator, the object and nil, respectively 0.
    static int Pairs(lua_State* state);
    static int Ipairs(lua_State* state);
    // The iterators (object, control).
    static int PairsNext(lua_State* state);
    static int IpairsNext(lua_State* state);
    // Whether the slot is a property object.
    static bool Is(lua_State* state, int index);

    EntityHandle handle;        // weak: does not keep the entity alive
    const PropertyInfo* info;   // of the entity's class; not owned
};

}  // namespace impl

// In every pooled state, in pool order: first the replacements of pairs and ipairs, then the global NULL (the
// light userdata at address zero), each set in a protected call whose failure is dropped. The core module's
// start.
void InstallLuaPropertySupport();
// The same in one state (for states outside the pool and tests).
void InstallLuaPropertySupport(lua_State* state);

}  // namespace qel
