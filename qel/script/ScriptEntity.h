// Script files and the entities that hold them: qel::impl::ScriptImpl, the shared record of one script that
// makes sure its global table exists in every VM of the pool; qel::Script and qel::SafeScript, the entities
// through which engine objects hold a script and call its functions; the Lua class "Script" ("GetScript",
// "ReloadAll"); and the per-VM operations on a script's global table.
//
// A script file defines one global table named after the file (name without folder and extension); the file
// may create no other global. It may "extend" another script (its table's string field "extend", a path): the
// base is loaded too and the table inherits from the base's table (a registry metatable named after the script
// whose "__index" is the base's table). In every VM where a record loaded it, the table also carries:
//   "_scriptPath"        the script's name
//   "_scriptInstanceId"  a full userdata of 8 bytes: the loading record's 64-bit instance id (low 32 bits first)
// Instance ids grow by one per record, so a clear by an older record never removes a newer record's table.
//
// Threads: a record loads into the VM the calling thread leases (LuaVMPool.h) at once, and into the pool's other
// VMs through functors they run when next leased. The registry of records by name has its own lock, always
// taken after a lease, never before one.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/DynamicArray.h"
#include "qel/script/Functor.h"
#include "qel/value/String.h"
#include "qel/value/Value.h"

namespace qel {

class Lua;

// Result codes of script loads and calls.
// The script could not be loaded into the VM of the call (or no VM could be leased).
inline constexpr Result kResultScriptNotLoaded = MakeResult(kSeverityError, kFacilityEntity, 0x0B);  // 0x84E8900B
// The script's global is not a table.
inline constexpr Result kResultScriptNotTable = MakeResult(kSeverityError, kFacilityEntity, 0x0C);  // 0x84E8900C
// The script's global (or its base's) is missing (or not a table) after the file ran.
inline constexpr Result kResultScriptGlobalMissing = MakeResult(kSeverityError, kFacilityEntity, 0x0F);  // 0x84E8900F
// Reading the file or running its chunk failed.
inline constexpr Result kResultScriptFileFailed = MakeResult(kSeverityError, kFacilityEntity, 0x10);  // 0x84E89010
// The script entity has no record.
inline constexpr Result kResultScriptNoRecord = MakeResult(kSeverityError, kFacilityEntity, 0x12);  // 0x84E89012
// The named field of the script's table is not a function.
inline constexpr Result kResultScriptNoFunction = MakeResult(kSeverityError, kFacilityEntity, 0x13);  // 0x84E89013
// The called function raised a Lua error.
inline constexpr Result kResultScriptCallFailed = MakeResult(kSeverityError, kFacilityEntity, 0x14);  // 0x84E89014

// The name a script takes that would shadow a registered entity class.
inline constexpr const char* kErrorScriptName = "_ErrorScript";
// The most base scripts one "extend" chain may load: a chain this long is taken for a loop of files.
inline constexpr uint32_t kMaximumScriptExtendDepth = 32;

namespace impl {
class ScriptImpl;
}  // namespace impl

// What the loader is given: the script's name and path, the callback to run after the file (with its user
// data) and the loading record's instance id.
struct ScriptLoadDescription {
    using Callback = void (*)(Lua& vm);
    using CallbackWithUser = void (*)(Lua& vm, void* user);

    String name;
    String path;
    Callback callback = nullptr;
    CallbackWithUser callbackWithUser = nullptr;
    void* user = nullptr;
    uint64_t instanceId = 0;
};

// --- per-VM operations (the thread that leases the VM; each leaves the stack as it found it) ---------------

// Runs the file in vm with only its own global allowed, links it to its base script when it extends one (the
// base's record is obtained through AcquireScriptByPath and kept in *baseSlot), runs the description's callback
// and marks the table (see the top of the file). 0; kResultScriptFileFailed when the file cannot be loaded or
// its chunk raises an error; kResultScriptGlobalMissing when the global (or the base's) is missing.
Result LoadScriptIntoVM(const ScriptLoadDescription& description, Lua& vm, SharedPtr<impl::ScriptImpl>* baseSlot);
// globals[name] = nil (raw), unless it holds a table whose "_scriptInstanceId" is greater than instanceId.
void ClearScriptInVM(lua_State* state, const String& name, uint64_t instanceId);
// Pushes globals[name][function]: 0; kResultScriptNoFunction when it is not a function; kResultScriptNotTable
// when globals[name] is not a table (nothing pushed then).
Result FindScriptFunction(lua_State* state, const String& name, const String& function);
// The string field "extend" of globals[name]; empty when the global is not a table or the field not a string.
String GetScriptExtend(lua_State* state, const String& name);
// The metatable of globals[name] becomes the registry metatable named name, its "__index" globals[baseName]:
// 0; kResultScriptGlobalMissing when either global is not a table.
Result SetScriptExtends(lua_State* state, const String& name, const String& baseName);

// Run on a VM (posted to its queue): ClearScriptInVM with the VM, name and id.
class LuaClearScriptFunctor final : public Functor {
public:
    LuaClearScriptFunctor(Lua* vm, const String& name, uint64_t instanceId)
        : vm_(vm), name_(name), instanceId_(instanceId) {}
    void Run() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    Lua* vm_;
    String name_;
    uint64_t instanceId_;
};

namespace impl {

// The shared record of one script. One record per name lives at a time, in a process-wide registry; script
// entities and derived scripts hold it (SharedPtr), the registry does not. Engine heap.
class ScriptImpl final : public SharedObject {
public:
    // Entries the registry is made with.
    static constexpr uint32_t kRegistryCapacity = 32;

    // The record of name: the live one when its normalised path equals path (null otherwise), else a new one;
    // loaded into the VM the calling thread leases unless it is there already (null when that load fails),
    // with a reload queued on every other VM that lacks it. Null without a VM pool or memory. Any thread.
    static SharedPtr<ScriptImpl> Get(const String& name, const String& path,
                                     ScriptLoadDescription::Callback callback = nullptr,
                                     ScriptLoadDescription::CallbackWithUser callbackWithUser = nullptr,
                                     void* user = nullptr);
    // The live records (for checks and tests). Any thread.
    static uint32_t GetRecordCount();

    // The description the loader gets for this record.
    ScriptLoadDescription GetDescription() const;
    // Loads into the calling thread's VM when its bit is clear and queues reloads on the others: 0 or the
    // loader's failure. Any thread.
    Result Load();
    // 0 when loaded in vm, else the loader's result of loading it there. The thread that leases vm.
    Result EnsureLoaded(Lua& vm);
    // Loads into every pool VM whose bit is clear, in index order, from the calling thread: 0, or the first
    // failure (which stops the loop). Only while no other thread can lease a pool VM.
    Result LoadIntoAllStates();
    // Calls function in the calling thread's VM (loading the script there first when needed) with the arguments
    // pushed in order and as many results asked for as results has room for (capacity - count), appended in
    // order. 0, kResultScriptNotLoaded, kResultScriptNotTable, kResultScriptNoFunction or kResultScriptCallFailed.
    // The stack is as on entry. Any thread.
    Result Call(const String& function, DynamicArray<Value>& results, const DynamicArray<Value>& arguments);

    // Whether the record loaded the script into vm.
    bool IsLoadedIn(const Lua& vm) const;
    // Forgets every VM it loaded into (ReloadAllScripts).
    void ClearLoadedStates() { loadedStates.store(0, std::memory_order_release); }

    const String& GetName() const { return name; }
    const String& GetPath() const { return path; }
    uint64_t GetInstanceId() const { return instanceId; }
    const SharedPtr<ScriptImpl>& GetBaseScript() const { return baseScript; }
    void MarkLoaded(const Lua& vm);

    // Leaves the registry unless a lookup took a new reference meanwhile, then deletes the record.
    int32_t DeleteSelf() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    const String name;
    const String path;
    const uint64_t instanceId;
    std::atomic<uint64_t> loadedStates{0};  // bit i: loaded in pool VM i; set by whichever thread loads there
    uint64_t loadingStates = 0;             // bit i: a load into VM i is under way; guarded by the registry lock
    SharedPtr<ScriptImpl> baseScript;       // the script this one extends; written while loading (registry lock)
    ScriptLoadDescription::Callback callback = nullptr;
    ScriptLoadDescription::CallbackWithUser callbackWithUser = nullptr;
    void* user = nullptr;

private:
    ScriptImpl(const String& name, const String& path);
    // Clears the script from every VM: at once in the calling thread's (when it can lease one without waiting),
    // through a queued LuaClearScriptFunctor in the others.
    ~ScriptImpl() override;
};

}  // namespace impl

// The record of (ScriptNameFromPath(path), path), as ScriptImpl::Get.
SharedPtr<impl::ScriptImpl> AcquireScriptByPath(const String& path);
SharedPtr<impl::ScriptImpl> AcquireScript(const String& name, const String& path);
// Every registered record forgets where it is loaded, is loaded again into the calling thread's VM at once and
// into every other pool VM through a reload functor it runs when next leased (a VM whose queue is full reloads
// at its next call instead). Never touches a VM another thread may hold. Any thread.
void ReloadAllScripts();

// An entity that holds one script. Properties "name" and "path" (String, no script access). Class "Script",
// version 0, tag 0x20004, super class Entity, loadable.
class Script : public Entity {
public:
    // Sets both, then the record of (name, path).
    Script(const String& name, const String& path);
    // The load constructor: the loaded name and path, then the record.
    explicit Script(impl::EntityLoadContext& context);
    ~Script() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class from its description. Main thread (the core module's start).
    static void RegisterEntity();

    const String& GetName() const { return name; }
    const String& GetPath() const { return path; }
    bool HasRecord() const { return static_cast<bool>(impl); }
    const SharedPtr<qel::impl::ScriptImpl>& GetRecord() const { return impl; }

    // Calls function with arguments, asking for as many results as results has room for (capacity - count) and
    // appending them: kResultScriptNoRecord without a record, else the record's Call result. Any thread.
    Result CallFunction(const String& function, DynamicArray<Value>& results, const DynamicArray<Value>& arguments);
    // Pushes globals[name][function] onto state's stack, or nil when the script's global is not a table.
    void PushFunction(lua_State* state, const String& function) const;

    // The Lua class "Script": "GetScript"(path) -> a new Script (Lua's argument error for a path that is not a
    // string; "cannot create Script with path \"<path>\"." when none was made); "ReloadAll"() -> nothing.
    static int LuaGetScript(Lua& context);
    static int LuaReloadAll(Lua& context);

protected:
    // The subclass form: the name and path only; the subclass obtains the record.
    struct NoRecord {};
    Script(const String& name, const String& path, NoRecord);

    String name;                      // reflected: "name"
    String path;                      // reflected: "path"
    SharedPtr<impl::ScriptImpl> impl;  // null when no record was obtained

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// A script entity for data that names its own script file: the same as Script, with a record only for a
// non-empty name. Class "SafeScript", super class Script; its class table has no functions.
class SafeScript : public Script {
public:
    SafeScript(const String& name, const String& path);
    explicit SafeScript(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

// The script name of a path: the text after the last '/' or '\' (the whole text without one), cut before the
// last '.' when there is one.
String ScriptNameFromPath(const String& path);
// A new Script for path, named ScriptNameFromPath(path), or kErrorScriptName when an entity class of that name
// is registered. Null when memory runs out. Any thread.
EntityPtrT<Script> CreateScript(const String& path);
// The same with a SafeScript.
EntityPtrT<SafeScript> CreateSafeScript(const String& path);

// The calling thread's script state as native code sees it: the one ScopedScriptState installed, else the state
// of the VM the thread leases; null when neither. Records always work in the leased VM.
lua_State* GetCurrentScriptState();

// Installs state as the calling thread's script state for the scope, restoring the previous one after.
class ScopedScriptState {
public:
    explicit ScopedScriptState(lua_State* state);
    ~ScopedScriptState();
    ScopedScriptState(const ScopedScriptState&) = delete;
    ScopedScriptState& operator=(const ScopedScriptState&) = delete;

private:
    lua_State* previous_;
};

}  // namespace qel
