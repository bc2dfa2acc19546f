// Property declarations: the per-class declaration tables and their conversion into class descriptions; the
// handler calls; the observer and dynamic-property operations.
//
// Map: declaration registry | DeclareProperty, DeclareEnumeration | registration | handler calls | observers
#include "qel/app/PropertyDeclarations.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qel/entity/DynamicPropertyTable.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/kernel/Allocator.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/PropertyAccessor.h"

namespace qel {
namespace {

// ---- declaration registry ----

// A class's declarations, then (once registered) the description made from them, which stays with the class for
// the rest of the run as a static description would.
struct DeclaredClass {
    EntityInfo* info = nullptr;
    PropertyDeclarationTable* table = nullptr;  // engine heap; null once registered
    ClassDescription* description = nullptr;    // engine heap; kept to the end of the process
    DeclaredClass* next = nullptr;
};

// Declarations come from static initialisers on one thread; the lock only keeps a late one from racing a
// registration.
SpinLock declaredLock;
DeclaredClass* declaredFirst = nullptr;  // guarded by declaredLock; engine heap, never freed

template <class T>
T* NewInEngineHeap() {
    void* memory = Allocate(sizeof(T), alignof(T));
    return memory != nullptr ? ::new (memory) T() : nullptr;
}

DeclaredClass* FindDeclared(const EntityInfo* info) {
    for (DeclaredClass* walk = declaredFirst; walk != nullptr; walk = walk->next) {
        if (walk->info == info) return walk;
    }
    return nullptr;
}

// The class's table, made (with its name and super class recorded) at its first declaration; null when memory
// runs out.
PropertyDeclarationTable* TableFor(EntityInfo* info) {
    DeclaredClass* declared = FindDeclared(info);
    if (declared == nullptr) {
        declared = NewInEngineHeap<DeclaredClass>();
        if (declared == nullptr) return nullptr;
        declared->info = info;
        declared->next = declaredFirst;
        declaredFirst = declared;
    }
    if (declared->table == nullptr) {
        PropertyDeclarationTable* table = NewInEngineHeap<PropertyDeclarationTable>();
        if (table == nullptr) return nullptr;
        table->className = info->name.GetText();
        table->declaringClass = info;
        table->superClass = info->superClass;
        table->capacity = kDeclarationInitialCapacity;
        declared->table = table;
    }
    return declared->table;
}

void FreeTable(PropertyDeclarationTable* table) {
    if (table == nullptr) return;
    Free(table->entries);
    for (uint32_t i = 0; i < table->enumerationCount; ++i) {
        Free(table->enumerations[i]->values);
        Free(table->enumerations[i]);
    }
    table->~PropertyDeclarationTable();
    Free(table);
}

// Grows the entries for index: to max(2 x capacity, index + 1) when there are none yet or index does not fit.
bool MakeRoom(PropertyDeclarationTable& table, uint32_t index) {
    if (table.entries != nullptr && index < table.capacity) return true;
    const uint32_t wanted = std::max(2 * table.capacity, index + 1);
    auto* grown = static_cast<PropertyDeclaration*>(Allocate(wanted * sizeof(PropertyDeclaration), 16));
    if (grown == nullptr) return false;
    for (uint32_t i = 0; i < wanted; ++i) ::new (&grown[i]) PropertyDeclaration();
    if (table.entries != nullptr) {
        std::memcpy(static_cast<void*>(grown), table.entries, table.entryCount * sizeof(PropertyDeclaration));
    }
    Free(table.entries);
    table.entries = grown;
    table.capacity = wanted;
    return true;
}

uint32_t PackDeclaration(const PropertyDeclarationArgs& args) {
    uint32_t options = 0;
    if (args.secondList) options |= kPackedClassStorage;
    if (args.noStorage) options |= kPackedAccessorOnly;
    uint32_t packed = PackPropertyWord(args.index, args.typeId, args.container, options, args.ownership);
    if (args.isMethod) packed |= kDeclaredMethod;
    return packed;
}

// Stores value -> name into the sorted values of an enumeration, replacing the name of a value already held.
bool PutEnumerator(EnumerationDeclaration& enumeration, int32_t value, const char* name) {
    EnumeratorDescription* end = enumeration.values + enumeration.valueCount;
    EnumeratorDescription* at = std::lower_bound(enumeration.values, end, value,
                                                 [](const EnumeratorDescription& e, int32_t v) { return e.value < v; });
    if (at != end && at->value == value) {
        at->name = name;
        return true;
    }
    const auto position = static_cast<size_t>(at - enumeration.values);
    void* grown = Reallocate(enumeration.values, (enumeration.valueCount + 1) * sizeof(EnumeratorDescription),
                             alignof(EnumeratorDescription));
    if (grown == nullptr) return false;
    enumeration.values = static_cast<EnumeratorDescription*>(grown);
    std::memmove(static_cast<void*>(enumeration.values + position + 1),
                 static_cast<const void*>(enumeration.values + position),
                 (enumeration.valueCount - position) * sizeof(EnumeratorDescription));
    enumeration.values[position] = EnumeratorDescription{value, name};
    ++enumeration.valueCount;
    return true;
}

// The description of a table: its property entries in index order and its enumerations, in one engine block
// each. Null when memory runs out.
ClassDescription* Describe(const PropertyDeclarationTable& table) {
    uint32_t propertyCount = 0;
    for (uint32_t i = 0; i < table.entryCount; ++i) {
        const PropertyDeclaration& entry = table.entries[i];
        if (entry.name != nullptr && (entry.packed & kDeclaredMethod) == 0) ++propertyCount;
    }
    auto* description = NewInEngineHeap<ClassDescription>();
    auto* properties = static_cast<PropertyDescription*>(
        Allocate(std::max<uint32_t>(propertyCount, 1) * sizeof(PropertyDescription), alignof(PropertyDescription)));
    auto* enums = static_cast<EnumDescription*>(
        Allocate(kMaxDeclaredEnumerations * sizeof(EnumDescription), alignof(EnumDescription)));
    if (description == nullptr || properties == nullptr || enums == nullptr) {
        Free(description);
        Free(properties);
        Free(enums);
        return nullptr;
    }
    uint32_t next = 0;
    for (uint32_t i = 0; i < table.entryCount; ++i) {
        const PropertyDeclaration& entry = table.entries[i];
        if (entry.name == nullptr || (entry.packed & kDeclaredMethod) != 0) continue;
        // Bit 18 means "embedded struct" in a description: a declared property never is one.
        properties[next++] = PropertyDescription{entry.name,   entry.scriptName, entry.access,
                                                 entry.enumName, entry.offset,   entry.arraySize,
                                                 entry.packed & ~kPackedEmbedded, entry.pointeeClass, entry.handler};
    }
    uint32_t enumCount = 0;
    for (uint32_t i = 0; i < table.enumerationCount; ++i) {
        EnumerationDeclaration* declared = table.enumerations[i];
        // The values move to the description, which keeps them for the run.
        enums[enumCount++] = EnumDescription{declared->name, declared->isFlags, declared->values, declared->valueCount};
        declared->values = nullptr;
        declared->valueCount = 0;
    }
    description->className = table.className;
    description->info = nullptr;
    description->superClass = nullptr;  // the class keeps the super class it was built with
    description->properties = properties;
    description->propertyCount = propertyCount;
    description->enums = enums;
    description->enumCount = enumCount;
    return description;
}

}  // namespace

// ---- DeclareProperty, DeclareEnumeration ----

bool DeclareProperty(EntityInfoGetter declaringClass, const PropertyDeclarationArgs& args) {
    if (declaringClass == nullptr || args.index > kMaxDeclaredIndex) return false;
    EntityInfo* info = declaringClass();
    if (info == nullptr) return false;
    ScopedSpinLock<SpinLock> guard(declaredLock);
    PropertyDeclarationTable* table = TableFor(info);
    if (table == nullptr || !MakeRoom(*table, args.index)) return false;
    if (args.index >= table->entryCount) table->entryCount = args.index + 1;
    table->entries[args.index] = PropertyDeclaration{args.name,   args.scriptName, args.access,
                                                     args.enumName, args.offset,   args.arraySize,
                                                     PackDeclaration(args), args.pointeeClass, args.handler};
    return true;
}

bool DeclareEnumeration(EntityInfoGetter declaringClass, const char* name, bool isFlags,
                        const EnumeratorDescription* values, uint32_t valueCount) {
    if (declaringClass == nullptr || name == nullptr) return false;
    EntityInfo* info = declaringClass();
    if (info == nullptr) return false;
    ScopedSpinLock<SpinLock> guard(declaredLock);
    PropertyDeclarationTable* table = TableFor(info);
    // The table has exactly four slots: a fifth enumeration is refused rather than written past them.
    if (table == nullptr || table->enumerationCount >= kMaxDeclaredEnumerations) return false;
    auto* enumeration = NewInEngineHeap<EnumerationDeclaration>();
    if (enumeration == nullptr) return false;
    enumeration->name = name;
    enumeration->isFlags = isFlags;
    for (uint32_t i = 0; i < valueCount && values != nullptr; ++i) {
        if (values[i].name == nullptr) break;
        if (!PutEnumerator(*enumeration, values[i].value, values[i].name)) {
            Free(enumeration->values);
            Free(enumeration);
            return false;
        }
    }
    table->enumerations[table->enumerationCount++] = enumeration;
    return true;
}

const PropertyDeclarationTable* FindDeclarationTable(const EntityInfo* declaringClass) {
    ScopedSpinLock<SpinLock> guard(declaredLock);
    const DeclaredClass* declared = FindDeclared(declaringClass);
    return declared != nullptr ? declared->table : nullptr;
}

void DestroyDeclarationTable(const EntityInfo* declaringClass) {
    PropertyDeclarationTable* table = nullptr;
    {
        ScopedSpinLock<SpinLock> guard(declaredLock);
        DeclaredClass* declared = FindDeclared(declaringClass);
        if (declared == nullptr) return;
        table = declared->table;
        declared->table = nullptr;
    }
    FreeTable(table);
}

// ---- registration ----

Result RegisterDeclaredClass(EntityInfo* declaringClass) {
    if (declaringClass == nullptr) return kResultFailed;
    bool declaredByTable = false;
    {
        ScopedSpinLock<SpinLock> guard(declaredLock);
        DeclaredClass* declared = FindDeclared(declaringClass);
        if (declared != nullptr && declared->table != nullptr) {
            if (declared->table->className == nullptr || declared->table->className[0] == '\0') return kResultFailed;
            ClassDescription* description = Describe(*declared->table);
            if (description == nullptr) return kResultFailed;
            FreeTable(declared->table);
            declared->table = nullptr;
            declared->description = description;
        }
        if (declared != nullptr && declared->description != nullptr) {
            declaringClass->SetDescription(declared->description);
            declaredByTable = true;
        }
    }
    if (declaredByTable) {
        const EntityInfo* super = declaringClass->superClass;
        if (super != nullptr && super->registered == 0 && super->pendingDescription != nullptr) {
            EntityInfo::RegisterFromDescription(const_cast<EntityInfo*>(super));
        }
    }
    const Result result = EntityInfo::RegisterFromDescription(declaringClass);
    if (Failed(result)) return result;
    if (declaredByTable) declaringClass->SetVersion(kDeclaredClassVersion);
    return kResultOk;
}

// ---- handler calls ----

namespace {

// The handler of accessor, or null.
PropertyEventHandler* HandlerOf(const PropertyAccessor* accessor) {
    return accessor != nullptr ? accessor->handler : nullptr;
}

PropertyAccessContext MakeAccessContext(const PropertyAccessor& accessor, Entity& entity, uint32_t index,
                                        const String& key) {
    PropertyAccessContext context;
    context.object = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&entity) +
                                             static_cast<uintptr_t>(static_cast<intptr_t>(accessor.adjust)));
    context.descriptor = accessor.descriptor;
    context.ownerClass = accessor.ownerClass;
    context.index = index;
    context.key = key;
    return context;
}

PropertyAccessContext IndexAccess(const PropertyAccessor& accessor, Entity& entity, uint32_t index) {
    return MakeAccessContext(accessor, entity, index, String::GetEmptyStatic());
}

PropertyAccessContext KeyAccess(const PropertyAccessor& accessor, Entity& entity, const String& key) {
    return MakeAccessContext(accessor, entity, PropertyAccessContext::kKeyedIndex, key);
}

}  // namespace

bool CallGetValue(const PropertyAccessor* accessor, Entity& entity, Value& out) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnGet(IndexAccess(*accessor, entity, 0), out);
}

bool CallGetElementValue(const PropertyAccessor* accessor, Entity& entity, uint32_t index, Value& out) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnGet(IndexAccess(*accessor, entity, index), out);
}

bool CallGetMapValue(const PropertyAccessor* accessor, Entity& entity, const String& key, Value& out) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnGet(KeyAccess(*accessor, entity, key), out);
}

bool CallSetValue(const PropertyAccessor* accessor, Entity& entity, const Value& value) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnSet(IndexAccess(*accessor, entity, 0), value);
}

bool CallSetElementValue(const PropertyAccessor* accessor, Entity& entity, uint32_t index, const Value& value) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnSet(IndexAccess(*accessor, entity, index), value);
}

bool CallSetMapValue(const PropertyAccessor* accessor, Entity& entity, const String& key, const Value& value) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnSet(KeyAccess(*accessor, entity, key), value);
}

bool CallInsertElement(const PropertyAccessor* accessor, Entity& entity, uint32_t index, const Value& value) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnInsert(IndexAccess(*accessor, entity, index), value);
}

bool CallInsertMapValue(const PropertyAccessor* accessor, Entity& entity, const String& key, const Value& value) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnInsert(KeyAccess(*accessor, entity, key), value);
}

bool CallRemoveElement(const PropertyAccessor* accessor, Entity& entity, uint32_t index) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnRemove(IndexAccess(*accessor, entity, index));
}

bool CallRemoveMapValue(const PropertyAccessor* accessor, Entity& entity, const String& key) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnRemove(KeyAccess(*accessor, entity, key));
}

bool CallGetElementCount(const PropertyAccessor* accessor, Entity& entity, uint32_t& count) {
    PropertyEventHandler* handler = HandlerOf(accessor);
    return handler != nullptr && handler->OnGetSize(IndexAccess(*accessor, entity, 0), count);
}

// ---- observers and dynamic properties ----

Result AddObserver(Entity& observed, const String& name, Entity* observer) {
    return observed.AddPropertyListener(name, observer);
}

Result RemoveObserver(Entity& observed, const String& name, Entity* observer) {
    return observed.RemovePropertyListener(name, observer);
}

PropertyChangeEvent MakeChangeEvent(Entity* entity, const String& propertyName, uint32_t element,
                                    const Value& newValue, const Value& oldValue) {
    return PropertyChangeEvent(entity, propertyName, element, newValue, oldValue);
}

void NotifyBeforeChange(const PropertyChangeEvent& event) {
    if (event.sender) event.sender->NotifyPropertyChanging(event);
}

void NotifyAfterChange(const PropertyChangeEvent& event) {
    if (event.sender) event.sender->NotifyPropertyChanged(event);
}

void DestroyDynamicProperties(DynamicPropertyTable* set) { DynamicPropertyTable::Destroy(set); }

}  // namespace qel
