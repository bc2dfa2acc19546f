// Property declarations and handler calls: the static declaration table from which an entity class's
// properties, script methods and enumerations are declared before the class registers; the eleven calls through
// which a property's accessor serves it by its handler; and the observer and dynamic-property operations under
// the names the engine core uses for them (the tables themselves are qel/entity's PropertyListenerTable and
// DynamicPropertyTable).
//
// Packed word of a declaration entry (bits):
//   0-9    the declared index
//   10-14  value type id (0-24)
//   15     the property goes into the class's second property list (its class properties)
//   16-17  container kind (0 static array, 1 dynamic array, 2 string map, 3 list)
//   18     the entry declares a script method, not a property
//   19     the property has no storage and is served wholly by its handler
//   20-21  ownership of an entity-pointer property (1 owning, 2 owning with the further mark)
//   22-31  not read
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/PropertyListenerTable.h"
#include "qel/kernel/Result.h"
#include "qel/value/String.h"
#include "qel/value/Value.h"

namespace qel {

class Entity;
class EntityInfo;
class DynamicPropertyTable;
class PropertyAccessor;
class PropertyEventHandler;
class PropertyInfo;

// ---- the declaration table ------------------------------------------------------------------------------------

inline constexpr uint32_t kDeclaredMethod = 1u << 18;
// Entries a table starts with room for, and the enumerations a class may declare.
inline constexpr uint32_t kDeclarationInitialCapacity = 4;
inline constexpr uint32_t kMaxDeclaredEnumerations = 4;
// The highest index a declaration may carry (the packed word keeps 10 bits of it).
inline constexpr uint32_t kMaxDeclaredIndex = kPackedIndexMask;
// The version every class registered from a declaration table gets.
inline constexpr uint16_t kDeclaredClassVersion = 1;

// One declared property or method.
struct PropertyDeclaration {
    const char* name = nullptr;        // property or method name; null for an index nothing was declared at
    const char* scriptName = nullptr;  // the script accessor's name, or null
    const char* access = nullptr;      // access letters ("RW", "rw", "Rw", "R", "r", "")
    const char* enumName = nullptr;    // the enumeration of the property's values, or null
    uint16_t offset = 0;               // of the value in the instance
    uint16_t arraySize = 0;
    uint32_t packed = 0;               // see the header
    EntityInfoGetter pointeeClass = nullptr;  // class of an entity-pointer property, or null
    PropertyEventHandler* handler = nullptr;
};

// One declared enumeration: its values in ascending order, each with one name.
struct EnumerationDeclaration {
    const char* name = nullptr;
    bool isFlags = false;  // a set of bit flags
    EnumeratorDescription* values = nullptr;  // engine heap, owned; sorted by value
    uint32_t valueCount = 0;
};

// The declarations of one class, made by its first declaration and freed by its registration.
struct PropertyDeclarationTable {
    const char* className = nullptr;  // the class's name text at the first declaration
    EntityInfo* declaringClass = nullptr;
    const EntityInfo* superClass = nullptr;  // the class's super class at the first declaration
    uint32_t entryCount = 0;                 // highest declared index + 1
    uint32_t capacity = 0;                   // entries allocated (engine heap, 16-byte aligned)
    PropertyDeclaration* entries = nullptr;
    uint32_t enumerationCount = 0;
    EnumerationDeclaration* enumerations[kMaxDeclaredEnumerations] = {};  // owned
};

// The arguments of one property (or method) declaration.
struct PropertyDeclarationArgs {
    bool isMethod = false;
    uint32_t index = 0;
    const char* name = nullptr;
    uint16_t offset = 0;
    uint16_t arraySize = 1;
    int32_t typeId = 0;
    bool secondList = false;
    EntityInfoGetter pointeeClass = nullptr;
    int32_t container = 0;
    const char* scriptName = nullptr;
    const char* access = nullptr;
    const char* enumName = nullptr;
    uint32_t ownership = 0;
    PropertyEventHandler* handler = nullptr;
    bool noStorage = false;
};

// Declarations run from static initialisers on one thread, before the class registers; texts must outlive the
// registration (string literals).

// Stores one entry at args.index of the class's table, making the table at the class's first declaration
// (recording its name and super class): the entries grow to max(2 x capacity, index + 1) when there are none
// yet or the index does not fit. True; false for a null class getter or class, an index above 1023, or when
// memory runs out (nothing stored).
bool DeclareProperty(EntityInfoGetter declaringClass, const PropertyDeclarationArgs& args);
// Appends an enumeration to the class's table: values[i] names value; a later pair with a value already seen
// replaces the earlier name. False, storing nothing, when the class has its four enumerations already (a class
// has room for exactly four), or for a null class or name, or when memory runs out.
bool DeclareEnumeration(EntityInfoGetter declaringClass, const char* name, bool isFlags,
                        const EnumeratorDescription* values, uint32_t valueCount);
// The class's table, or null when it has none (never declared, or registered since). Registration thread.
const PropertyDeclarationTable* FindDeclarationTable(const EntityInfo* declaringClass);
// Frees the class's entries and enumeration declarations and forgets its table. Null or no table: nothing.
void DestroyDeclarationTable(const EntityInfo* declaringClass);
// The class registry's register-declared-class operation: a class with a declaration table gets a description
// made from it (properties in index order; method entries are left to the class's script binder), kept with
// the class so that a later start registers it again; the table is freed; the class then registers from its
// description (its super class first when that is still unregistered) and takes version 1. A class without a
// table registers from the description it has. 0, or kResultFailed (null class, no name, name taken). Main
// thread (the core module's start).
Result RegisterDeclaredClass(EntityInfo* declaringClass);

// ---- handler calls ----------------------------------------------------------------------------------------------
// Each builds the access context (object = the entity's address plus the accessor's adjustment, the property,
// the accessor's class, the element index, the element key) and returns the handler's answer: true when it
// handled the call. Without an accessor or handler they answer false and touch nothing. The thread that works on
// the entity.
bool CallGetValue(const PropertyAccessor* accessor, Entity& entity, Value& out);
bool CallGetElementValue(const PropertyAccessor* accessor, Entity& entity, uint32_t index, Value& out);
bool CallGetMapValue(const PropertyAccessor* accessor, Entity& entity, const String& key, Value& out);
bool CallSetValue(const PropertyAccessor* accessor, Entity& entity, const Value& value);
bool CallSetElementValue(const PropertyAccessor* accessor, Entity& entity, uint32_t index, const Value& value);
bool CallSetMapValue(const PropertyAccessor* accessor, Entity& entity, const String& key, const Value& value);
bool CallInsertElement(const PropertyAccessor* accessor, Entity& entity, uint32_t index, const Value& value);
bool CallInsertMapValue(const PropertyAccessor* accessor, Entity& entity, const String& key, const Value& value);
bool CallRemoveElement(const PropertyAccessor* accessor, Entity& entity, uint32_t index);
bool CallRemoveMapValue(const PropertyAccessor* accessor, Entity& entity, const String& key);
bool CallGetElementCount(const PropertyAccessor* accessor, Entity& entity, uint32_t& count);

// ---- observers and dynamic properties ---------------------------------------------------------------------------
// The observer registry of an entity is its PropertyListenerTable; "*" stands for every property.

// 0; kResultListenerRegistered when observer is registered under name already; kResultNoSuchProperty when name
// is neither "*" nor a property of the observed entity's class. The observed entity's thread.
Result AddObserver(Entity& observed, const String& name, Entity* observer);
// 0; kResultListenerNotRegistered when name has no list or the observer is not in it.
Result RemoveObserver(Entity& observed, const String& name, Entity* observer);
// The event for a change of entity's property: the entity held, index 0, the element as a uint32 value.
PropertyChangeEvent MakeChangeEvent(Entity* entity, const String& propertyName, uint32_t element,
                                    const Value& newValue, const Value& oldValue);
// Tell the event's entity's observers, before respectively after the change: those under "*" first (from a copy
// of that list), then those under the property's name that are not also under "*", each live one once; an
// observer that has gone is skipped.
void NotifyBeforeChange(const PropertyChangeEvent& event);
void NotifyAfterChange(const PropertyChangeEvent& event);
// Destroys a dynamic property set: every value in its storage, the storage, the map and the set. The entity
// that owns the set calls it from its destructor. Null is ignored.
void DestroyDynamicProperties(DynamicPropertyTable* set);

}  // namespace qel
