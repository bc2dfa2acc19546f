// qel::EntityInfo: the description of one entity class (name, size, super class, property descriptors,
// accessors, create functor, script hooks) and the process-wide class registry that names them.
//
// Map of this header:
//   result codes and allocation tags
//   EntityLoadCreateFunc: constructing a loaded entity in place
//   EntityInfo: construction and setters, the registry, properties and accessors, lookups along the super
//     classes, the registration helpers (ClassRegistration.cpp), the property iterator
//   IsKindOf (free form)
//
// Locking: one process-wide reader/writer spin lock guards the registry and every class's maps and chain
// (super class, properties, accessors, class properties, functions). Every function here that changes them
// takes the write side; every lookup takes the read side for the length of the lookup, so a map rebuilt by a
// registration never moves under a reader. Descriptors handed out stay valid until ShutdownRegistry. The
// property iterator and direct reads of the public maps take no lock: they are for classes whose
// registration is complete (native classes after engine start). A class's static-description getter may run
// for the first time while a registration holds the write lock (a description names the class): it only
// constructs its description (and SetDescription), never calls the functions here that lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

class Entity;
class Lua;
class Value;
template <class T>
class DynamicArray;
class PropertyInfo;
class PropertyAccessor;
class PropertyEventHandler;
struct ClassDescription;

namespace impl {
class EntityLoadContext;
}  // namespace impl

inline constexpr uint32_t kFacilityEntity = 0x13A24;
// A class of that name is registered already.
inline constexpr Result kResultClassNameTaken = MakeResult(kSeverityError, kFacilityEntity, 0x04);  // 0x84E89004
// The class (with its super classes) has no property of that name.
inline constexpr Result kResultNoSuchProperty = MakeResult(kSeverityError, kFacilityEntity, 0x08);  // 0x84E89008
// The class is not registered or has no create functor.
inline constexpr Result kResultClassNotLoadable = MakeResult(kSeverityError, kFacilityEntity, 0x46);  // 0x84E89046
// No memory for an entity of a load.
inline constexpr Result kResultNoMemoryForLoadedEntity = MakeResult(kSeverityError, kFacilityEntity, 0x6A);  // 0x84E8906A

// Allocation tags of the classes by package.
inline constexpr uint32_t kAllocationTagCore = 0x20004;       // "QelCore"
inline constexpr uint32_t kAllocationTagGraphx = 0x2001D;     // "Graphx"
inline constexpr uint32_t kAllocationTagNoPackage = 0x90001;  // no package, and the entity base itself
inline constexpr uint32_t kAllocationTagScript = 0x30004;     // classes declared by scripts

// Constructs an entity of one class in memory a loader filled (see Entity's load constructor). Owned by the
// class information; allocated from the engine heap.
class EntityLoadCreateFunc {
public:
    EntityLoadCreateFunc() = default;
    EntityLoadCreateFunc(const EntityLoadCreateFunc&) = delete;
    EntityLoadCreateFunc& operator=(const EntityLoadCreateFunc&) = delete;
    virtual ~EntityLoadCreateFunc() = default;

    // The entity constructed in memory with its class's load-context constructor; null memory gives null.
    // The loading thread.
    virtual Entity* Construct(void* memory, impl::EntityLoadContext& context) const = 0;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;
};

// The create functor of class T (T must have a constructor taking impl::EntityLoadContext&).
template <class T>
class EntityLoadCreateFuncT final : public EntityLoadCreateFunc {
public:
    Entity* Construct(void* memory, impl::EntityLoadContext& context) const override {
        if (memory == nullptr) return nullptr;
        return ::new (memory) T(context);
    }
};

// One static instance per native class (built on first use and kept to the end of the process), one heap
// instance per script-declared class (owned by the registry). Fields are written by registration under the
// registry's write lock; see the header's note on reading them.
class EntityInfo {
public:
    // Binds the class's Lua functions into one Lua context.
    using LuaBinder = void (*)(Lua& context);
    // Runs the class's Lua binding in every live Lua state.
    using BindAllFunction = void (*)();
    // Makes a new instance for a script.
    using ScriptConstructor = EntityPtr (*)(Lua& context);

    // Default instance alignment.
    static constexpr uint16_t kDefaultAlignment = 16;
    // Registry capacity at its creation.
    static constexpr uint32_t kRegistryCapacity = 512;

    // A Lua function bound for the class.
    struct FunctionEntry {
        String name;
        uint8_t isMember = 0;  // 1: reached through the class's method thunk; 0: a plain function
    };

    // A registry entry: the class, and whether a script declared it (then the registry owns it).
    struct RegistryEntry {
        EntityInfo* info = nullptr;
        uint8_t isScriptClass = 0;
    };

    // The read and write levels of an access string.
    struct AccessLevels {
        int32_t read = 0;   // 2 'R' (also readable in the editor), 1 'r', 0 none
        int32_t write = 0;  // 2 'W' (also writable in the editor), 1 'w', 0 none
    };

    // The short form every class registration uses: no name, alignment 16, version 0, empty maps and flags.
    // The package name is not kept. A super class given here is set as by SetSuperClass.
    EntityInfo(uint32_t size, const char* packageName, uint32_t allocationTag, const EntityInfo* superClass = nullptr);
    // The full form of the base classes registered from descriptions. The super class is stored without
    // adjusting the alignment; the create functor becomes owned; a script constructor is stored as by
    // SetScriptConstructor.
    EntityInfo(const String& name, const EntityInfo* superClass, uint32_t size, uint16_t version, bool block,
               bool usesPrivateIndex, EntityLoadCreateFunc* createFunc, LuaBinder luaBinder,
               ScriptConstructor scriptConstructor, BindAllFunction bindAllLuaStates, uint32_t allocationTag);
    EntityInfo(const EntityInfo&) = delete;
    EntityInfo& operator=(const EntityInfo&) = delete;
    // Leaves the registry when it is registered, then releases the contents (ReleaseContents) and the create
    // functor.
    ~EntityInfo();

    // Engine-allocator blocks (script classes); null when memory runs out.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // --- setters (write lock) ----------------------------------------------------------------------------------
    // superClass = super; alignment becomes the larger of the two.
    void SetSuperClass(const EntityInfo* super);
    void SetVersion(uint16_t value);
    void SetAlignment(uint16_t value);
    void SetCategory(const String& text);
    void SetBlock();
    // Stored only when none is set yet (the first wins); hasScriptConstructor then 1.
    void SetScriptConstructor(ScriptConstructor constructor);
    // Takes ownership of func (engine heap) and deletes the functor held before; null clears it.
    void SetCreateFunc(EntityLoadCreateFunc* func);
    // The compact description RegisterFromDescription completes this class from; static data, not owned.
    void SetDescription(const ClassDescription* description);

    // --- the registry ------------------------------------------------------------------------------------------
    // Registers info under name. 0 when it was registered already (under any name; nothing changes) or is
    // registered now (its name set, the changed flag raised); kResultClassNameTaken when another registered
    // class has the name (info stays unregistered and nameless). Null info gives kResultFailed. Any thread.
    static Result RegisterClass(const String& name, EntityInfo* info);
    // RegisterClass, then usesPrivateIndex = 1 unless it failed.
    static Result RegisterClassIndexed(const String& name, EntityInfo* info);
    // The registered class of that name, or null. Any thread.
    static EntityInfo* FindClass(const String& name);
    // The number of names in the registry. Any thread.
    static uint32_t GetClassCount();
    // Calls visit(entry) for every registry entry in registration order, over a snapshot taken under the read
    // lock (visit runs without it and may use the registry). Any thread.
    template <class F>
    static void ForEachClass(F&& visit) {
        VisitClasses([](void* context, const RegistryEntry& entry) { (*static_cast<F*>(context))(entry); }, &visit);
    }
    // At engine shutdown: ReleaseContents of every class in registration order, each left unregistered so that
    // a later start registers it again; script classes are deleted; the registry's storage is freed. Main
    // thread, with no entity of a registered class being made.
    static void ShutdownRegistry();
    // Whether RegisterClass entered a class since the flag was last cleared (by the class versions writer).
    static bool HasRegistrationChanged();
    static void ClearRegistrationChanged();

    // --- developer dumps (ClassExport.cpp; no lock: run while no class registers) -------------------------------
    // Receives a dump one line at a time (each ends with a newline).
    using DumpLineWriter = void (*)(void* user, const char* line);
    // The class dump: "= Class Info =", size, category, super class, every property of the chain (root first)
    // with the class that declares it, then the script functions of the class and of each ancestor. Line by
    // line to writer; the form without a writer goes to the engine log.
    void DumpClassInfo(DumpLineWriter writer, void* user) const;
    void DumpClassInfo() const;
    // The class list dump: "= Qel Classes =", every class with its super class in registry order, the count.
    static void DumpClassList(DumpLineWriter writer, void* user);
    static void DumpClassList();

    // Clears the functions, deletes the property and class-property descriptors (with their accessors) and
    // frees the accessor map. The create functor and the static description stay with the class, so that a
    // class can be registered again. Write lock.
    void ReleaseContents();

    // --- properties and accessors (write lock) -----------------------------------------------------------------
    // index = properties already held (also privateIndex with usesPrivateIndex); inserted under its name
    // (replacing a descriptor of that name, which is deleted). Takes ownership; null is ignored. Returns this.
    EntityInfo* AddProperty(PropertyInfo* descriptor);
    // Flag bit 0 set and offset 0, then as AddProperty.
    EntityInfo* AddAccessorOnlyProperty(PropertyInfo* descriptor);
    // Enters descriptor under its name in classProperties (index = the class properties held); takes ownership.
    EntityInfo* AddClassProperty(PropertyInfo* descriptor);
    // A new accessor {exportedName, this class, handler, adjust 0} with flags from the levels (read 1: readable;
    // 2: also readable in the editor; write likewise), entered in accessorProperties under exportedName and
    // attached to descriptor (which owns it). Null when descriptor is null or memory runs out.
    PropertyAccessor* AddPropertyAccessor(PropertyInfo* descriptor, const String& exportedName, int32_t readLevel,
                                          int32_t writeLevel, PropertyEventHandler* handler);
    // The levels of an access string: 'R' read 2, 'r' read 1, 'W' write 2, 'w' write 1, a later letter of a
    // kind overriding an earlier one, other characters ignored. Null reads as "".
    static AccessLevels ParseAccess(const char* text);
    // Set flag value 2 (bit 1), respectively 8 (bit 3), on this class's own property of that name; any other
    // name changes nothing.
    void SetPropertyFlag2(const String& propertyName);
    void SetPropertyFlag8(const String& propertyName);
    // Marks this class's own EntityPtr property as owning what it points to (flag bit 1): the owned data
    // elements of a loaded data get it as their owner, and link resolution walks into the pointees.
    void SetOwnedProperty(const String& propertyName) { SetPropertyFlag2(propertyName); }

    // --- lookups along the super classes (read lock; any thread) -----------------------------------------------
    PropertyInfo* FindProperty(const String& propertyName) const;
    PropertyInfo* FindAccessorProperty(const String& exportedName) const;
    PropertyInfo* FindClassProperty(const String& propertyName) const;
    // Whether other is this class or one of its ancestors; false for null.
    bool IsKindOf(const EntityInfo* other) const;

    // --- class property values (ClassPropertyValues.cpp) -------------------------------------------------------
    // A class property (storage Class, its offset the address of its storage) read and written element by
    // element as Values. Reads need the accessor's readable bit, writes its writable bit (no accessor: neither).
    // Elements are served for a StaticArray below its array size and a DynamicArray below its count; anything
    // else (no access, out of range, StringMap or List by index, an instance descriptor, unknown types) reads
    // as the type's default (Value::MakeDefault) and writes nothing. PropertyInfo descriptors read as the
    // neutral Value and are never written. No lock: one thread at a time works on a class property.
    Value GetClassPropertyElement(const PropertyInfo* descriptor, uint32_t index) const;
    // The entry under key of a readable StringMap class property; the type's default otherwise.
    Value GetClassPropertyElementByKey(const PropertyInfo* descriptor, const String& key) const;
    // value converted to the descriptor's type (Value's conversions) and stored into element index: an
    // EntityPtr counts the new entity and drops the old, a FilePtr is re-pointed to the value's file.
    void SetClassPropertyElement(const PropertyInfo* descriptor, uint32_t index, const Value& value);
    // Element 0.
    Value GetClassPropertyValue(const PropertyInfo* descriptor) const;
    void SetClassPropertyValue(const PropertyInfo* descriptor, const Value& value);
    // StaticArray: the array size; DynamicArray and List: the element count; StringMap: the key count, and
    // keys (when given) emptied and filled in insertion order. 0 for PropertyInfo, unknown containers and
    // instance descriptors.
    uint32_t GetClassPropertyElementCount(const PropertyInfo* descriptor, DynamicArray<String>* keys) const;

    // --- registration helpers (ClassRegistration.cpp; write lock) ----------------------------------------------
    // Adds an accessor named accessName with the levels of accessString to the descriptor propertyName (found
    // in this class or an ancestor). An unknown property does nothing.
    void SetPropertyAccess(const String& propertyName, const String& accessName, const char* accessString,
                           PropertyEventHandler* handler);
    // Copies every descriptor of source's chain (root first, map order) into this class as "prefix_name" at
    // offsetDelta + its offset: a struct embedded in the class.
    void AddPropertiesOf(const EntityInfo* source, const char* prefix, uintptr_t offsetDelta);
    // For every descriptor of source's chain with an accessor: an accessor "accessPrefix_accessorName" on this
    // class's "prefix_name", from the source accessor (its handler; adjust increased by offsetDelta) with the
    // bits both the levels and the source accessor allow. Skipped when neither readable nor writable remains or
    // this class lacks "prefix_name".
    void AddPropertyAccessesOf(const EntityInfo* source, const char* prefix, const char* accessPrefix,
                               int32_t offsetDelta, int32_t readLevel, int32_t writeLevel);
    void AddPropertyAccessesOf(const EntityInfo* source, const char* prefix, const char* accessPrefix,
                               int32_t offsetDelta, const char* accessString);
    // Completes info from its description: registers a super class with a description first, registers the
    // name, enumerations, properties and accessors, then runs the class's bind-all function (outside the lock).
    // 0 when done or registered already (or without a description); kResultFailed when the name is taken.
    // Main thread at start (and the script thread for declared classes).
    static Result RegisterFromDescription(EntityInfo* info);
    // An empty class (size 0, tag 0x90001) registered under name and owned by the registry as a script class;
    // null when the name is taken (nothing changes) or memory runs out.
    static EntityInfo* CreateScriptClass(const String& name);
    // The version of the registered class of that name; 0 when there is none. Any thread.
    static uint16_t GetClassVersion(const String& name);

    // Visits the instance properties of a class's chain: the root class first, then each class down to the
    // class itself, each in declaration order; classes without properties are skipped. The default iterator
    // is the end. Takes no lock (see the header).
    class PropertyIterator {
    public:
        PropertyIterator() = default;
        // Stands on the first property of info's chain (the end when it has none or info is null).
        explicit PropertyIterator(const EntityInfo* info);
        // The current descriptor; null at the end.
        PropertyInfo* Get() const;
        // Moves to the next property; at the end it stays there.
        void Next();
        bool IsEnd() const { return current_ == nullptr; }
        friend bool operator==(const PropertyIterator& a, const PropertyIterator& b) {
            return a.current_ == b.current_ && a.entry_ == b.entry_;
        }

    private:
        // Stands on the first property from class info downwards, or at the end.
        void SettleFrom(const EntityInfo* info);

        const EntityInfo* target_ = nullptr;   // the class whose chain is visited
        const EntityInfo* current_ = nullptr;  // the class of the current property; null at the end
        int32_t entry_ = -1;                   // the current property's entry in current_->properties
    };
    PropertyIterator PropertiesBegin() const { return PropertyIterator(this); }
    static PropertyIterator PropertiesEnd() { return PropertyIterator(); }

    String name;                     // set by the full constructor or RegisterClass
    uint32_t size = 0;               // instance size in bytes (0 for script classes)
    uint16_t alignment = kDefaultAlignment;
    uint16_t version = 0;
    uint32_t allocationTag = 0;      // handed to the block heap with every instance
    const EntityInfo* superClass = nullptr;  // null only for the entity base (and unrelated roots)
    StringMap<PropertyInfo*> properties;          // own instance properties, declaration order; owned
    StringMap<PropertyInfo*> accessorProperties;  // exported name -> descriptor; not owned
    StringMap<PropertyInfo*> classProperties;     // one value per class; owned
    EntityLoadCreateFunc* createFunc = nullptr;   // owned; null: not loadable by name
    LuaBinder luaBinder = nullptr;
    BindAllFunction bindAllLuaStates = nullptr;
    String category;
    uint32_t hasScriptConstructor = 0;
    ScriptConstructor scriptConstructor = nullptr;
    StringMap<FunctionEntry> functions;           // Lua functions by name
    const ClassDescription* pendingDescription = nullptr;  // static data; not owned
    uint8_t scriptExported = 0;
    uint8_t registered = 0;
    uint8_t usesPrivateIndex = 0;
    uint8_t block = 0;

private:
    void ReleaseContentsLocked();
    static void VisitClasses(void (*visit)(void* context, const RegistryEntry& entry), void* context);
};

// True when info is classInfo or derives from it; false when either is null. Any thread.
bool IsKindOf(const EntityInfo* info, const EntityInfo* classInfo);

namespace impl {

// The static description of a native class: built in static storage by its first use and never destroyed,
// so that entities still alive at exit find their class. A function-local static of each class's
// GetStaticEntityInfo.
class StaticEntityInfo {
public:
    template <class... Args>
    explicit StaticEntityInfo(Args&&... args) : info_(::new (storage_) EntityInfo(std::forward<Args>(args)...)) {}
    StaticEntityInfo(const StaticEntityInfo&) = delete;
    StaticEntityInfo& operator=(const StaticEntityInfo&) = delete;

    EntityInfo* Get() const { return info_; }

private:
    alignas(EntityInfo) unsigned char storage_[sizeof(EntityInfo)];
    EntityInfo* info_;
};

}  // namespace impl

}  // namespace qel
