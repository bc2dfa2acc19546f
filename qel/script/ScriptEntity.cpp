// Script records and their registry, the per-VM operations on script tables, the reload and clear functors, and
// the script entities with their Lua class.
//
// Map: per-VM operations | registry | records | reload functor | acquisition and reload | entities | creation
#include "qel/script/ScriptEntity.h"

#include <cstring>
#include <new>
#include <string>

#include "qel/entity/ClassDescription.h"
#include "qel/kernel/Allocator.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/StringMap.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaExtensions.h"
#include "qel/script/LuaVMPool.h"
#include "qel/script/LuaValue.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr uint16_t kScriptClassVersion = 0;
constexpr const char kExtendKey[] = "extend";

const String& ScriptPathKey() { return GetLuaKey(kLuaKeyScriptPath); }

const String& InstanceIdKey() {
    static const String key("_scriptInstanceId");
    return key;
}

uint64_t BitOf(const Lua& vm) { return uint64_t{1} << (vm.GetPoolIndex() & 63u); }

// Pushes globals[name] (raw: scripts cannot hide a script's table behind a metamethod).
void PushScriptGlobal(lua_State* state, const String& name) {
    LuaPushString(state, name);
    lua_rawget(state, LUA_GLOBALSINDEX);
}

// The instance id of the table on top of the stack; false when it has none.
bool ReadInstanceId(lua_State* state, uint64_t* id) {
    LuaPushString(state, InstanceIdKey());
    lua_rawget(state, -2);
    const bool present = lua_type(state, -1) == LUA_TUSERDATA && lua_objlen(state, -1) == sizeof(uint64_t);
    if (present) std::memcpy(id, lua_touserdata(state, -1), sizeof(*id));
    lua_pop(state, 1);
    return present;
}

// Paths compare with either separator and ASCII letters in either case, as the file layer finds files.
std::string NormalizeScriptPath(const String& path) {
    std::string text(path.GetText(), path.GetLength());
    for (char& c : text) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// What the protected steps of a load work with.
struct LoadWork {
    const ScriptLoadDescription* description;
    Result result;
};

// Steps 1-3 of a load: the file runs with only its own global allowed (the allowance is closed again whatever
// happens, so that no later code may create that global by accident).
int ProtectedRunFile(lua_State* state) {
    auto* work = static_cast<LoadWork*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    LuaSetAllowedGlobal(state, work->description->name);
    const int loaded = LuaLoadFile(state, work->description->path.GetText());
    const int status = loaded == 0 ? LuaProtectedCall(state, 0, LUA_MULTRET, 0) : loaded;
    LuaSetAllowedGlobal(state, String());
    work->result = status == 0 ? kResultOk : kResultScriptFileFailed;
    return 0;
}

// Step 6: the table's marks; kResultScriptGlobalMissing when the global is not a table.
int ProtectedMark(lua_State* state) {
    auto* work = static_cast<LoadWork*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    const ScriptLoadDescription& description = *work->description;
    PushScriptGlobal(state, description.name);
    if (!lua_istable(state, -1)) {
        work->result = kResultScriptGlobalMissing;
        return 0;
    }
    LuaPushString(state, ScriptPathKey());
    LuaPushString(state, description.name);
    lua_rawset(state, -3);
    LuaPushString(state, InstanceIdKey());
    std::memcpy(lua_newuserdata(state, sizeof(description.instanceId)), &description.instanceId,
                sizeof(description.instanceId));
    lua_rawset(state, -3);
    work->result = kResultOk;
    return 0;
}

int ProtectedSetExtends(lua_State* state) {
    auto* names = static_cast<const String* const*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    const String& name = *names[0];
    const String& baseName = *names[1];
    PushScriptGlobal(state, name);
    PushScriptGlobal(state, baseName);
    if (!lua_istable(state, -2) || !lua_istable(state, -1)) {
        lua_pushboolean(state, 0);
        return 1;
    }
    LuaNewMetatable(state, name);
    lua_pushvalue(state, -2);
    lua_setfield(state, -2, GetLuaKey(kLuaKeyIndex).GetText());
    lua_setmetatable(state, -3);
    lua_pushboolean(state, 1);
    return 1;
}

// The callbacks of a load, run in the VM.
int ProtectedCallback(lua_State* state) {
    auto* work = static_cast<LoadWork*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    const ScriptLoadDescription& description = *work->description;
    return impl::LuaCallCatching(state, [&] {
        Lua* vm = LuaVMPool::GetCurrentVM();
        Lua wrapper(state);
        Lua& context = vm != nullptr && vm->GetState() == state ? *vm : wrapper;
        if (description.callback != nullptr) {
            description.callback(context);
        } else if (description.callbackWithUser != nullptr) {
            description.callbackWithUser(context, description.user);
        }
        return 0;
    });
}

struct CallWork {
    const String* name;
    const String* function;
    DynamicArray<Value>* results;
    const DynamicArray<Value>* arguments;
    Result result;
};

int ProtectedCall(lua_State* state) {
    auto* work = static_cast<CallWork*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    return impl::LuaCallCatching(state, [&] {
        work->result = FindScriptFunction(state, *work->name, *work->function);
        if (Failed(work->result)) return 0;
        const DynamicArray<Value>& arguments = *work->arguments;
        for (uint32_t i = 0; i < arguments.count; ++i) LuaPushValue(state, arguments.data[i]);
        DynamicArray<Value>& results = *work->results;
        const int wanted = results.capacity > results.count ? static_cast<int>(results.capacity - results.count) : 0;
        const int base = lua_gettop(state) - static_cast<int>(arguments.count) - 1;
        if (LuaProtectedCall(state, static_cast<int>(arguments.count), wanted, 0) != 0) {
            work->result = kResultScriptCallFailed;
            return 0;
        }
        for (int i = 1; i <= wanted; ++i) results.PushBack(LuaToValue(state, base + i));
        work->result = kResultOk;
        return 0;
    });
}

// Runs function protected with data; false when it raised (no memory), the stack restored either way.
bool RunProtected(lua_State* state, lua_CFunction function, void* data) {
    const int top = lua_gettop(state);
    const bool ran = lua_cpcall(state, function, data) == 0;
    lua_settop(state, top);
    return ran;
}

// How deep the base-script loads of this thread are nested.
thread_local uint32_t t_extendDepth = 0;
thread_local lua_State* t_scopedState = nullptr;

}  // namespace

// --- per-VM operations -------------------------------------------------------------------------------------------------

Result LoadScriptIntoVM(const ScriptLoadDescription& description, Lua& vm, SharedPtr<impl::ScriptImpl>* baseSlot) {
    lua_State* state = vm.GetState();
    if (state == nullptr) return kResultScriptFileFailed;
    const LuaStackTopGuard restore(state);
    LoadWork work{&description, kResultScriptFileFailed};
    if (!RunProtected(state, &ProtectedRunFile, &work) || Failed(work.result)) return kResultScriptFileFailed;

    Result result = kResultOk;
    const String extend = GetScriptExtend(state, description.name);
    if (!extend.IsEmpty()) {
        SharedPtr<impl::ScriptImpl> base;
        if (t_extendDepth < kMaximumScriptExtendDepth) {
            ++t_extendDepth;
            base = AcquireScriptByPath(extend);
            --t_extendDepth;
        }
        // A base that is being loaded further up this chain (a loop of "extend") is linked but not held: the
        // two records would otherwise keep each other alive for good.
        if (base && (base->loadingStates & BitOf(vm)) != 0) base.Reset();
        if (baseSlot != nullptr) *baseSlot = base;
        result = SetScriptExtends(state, description.name, ScriptNameFromPath(extend));
    }
    if (description.callback != nullptr || description.callbackWithUser != nullptr) {
        RunProtected(state, &ProtectedCallback, &work);
    }
    LoadWork mark{&description, kResultScriptGlobalMissing};
    if (!RunProtected(state, &ProtectedMark, &mark)) mark.result = kResultScriptGlobalMissing;
    return Failed(mark.result) ? mark.result : result;
}

void ClearScriptInVM(lua_State* state, const String& name, uint64_t instanceId) {
    if (state == nullptr) return;
    const LuaStackTopGuard restore(state);
    PushScriptGlobal(state, name);
    uint64_t stored = 0;
    if (lua_istable(state, -1) && ReadInstanceId(state, &stored) && stored > instanceId) return;
    // Neither the pushes of an existing key nor a raw set of nil allocate.
    LuaPushString(state, name);
    lua_pushnil(state);
    lua_rawset(state, LUA_GLOBALSINDEX);
}

Result FindScriptFunction(lua_State* state, const String& name, const String& function) {
    PushScriptGlobal(state, name);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return kResultScriptNotTable;
    }
    LuaGetField(state, -1, function);  // a normal read: an extending script finds its base's functions
    lua_remove(state, -2);
    return lua_isfunction(state, -1) ? kResultOk : kResultScriptNoFunction;
}

String GetScriptExtend(lua_State* state, const String& name) {
    const LuaStackTopGuard restore(state);
    PushScriptGlobal(state, name);
    if (!lua_istable(state, -1)) return String();
    lua_pushstring(state, kExtendKey);
    lua_rawget(state, -2);
    if (lua_type(state, -1) != LUA_TSTRING) return String();
    return LuaToString(state, -1);
}

Result SetScriptExtends(lua_State* state, const String& name, const String& baseName) {
    const int top = lua_gettop(state);
    const String* names[] = {&name, &baseName};
    bool linked = false;
    lua_pushcfunction(state, &ProtectedSetExtends);
    lua_pushlightuserdata(state, names);
    if (LuaProtectedCall(state, 1, 1, 0) == 0) linked = lua_toboolean(state, -1) != 0;
    lua_settop(state, top);
    return linked ? kResultOk : kResultScriptGlobalMissing;
}

void LuaClearScriptFunctor::Run() {
    if (vm_ != nullptr) ClearScriptInVM(vm_->GetState(), name_, instanceId_);
}

void* LuaClearScriptFunctor::operator new(std::size_t size) noexcept {
    return Allocate(size, alignof(LuaClearScriptFunctor));
}

void LuaClearScriptFunctor::operator delete(void* block) noexcept { Free(block); }

// --- registry ------------------------------------------------------------------------------------------------------------

namespace impl {
namespace {

// The records by name (not counted: a record leaves in its DeleteSelf). Built at program start.
struct ScriptRegistry {
    RecursiveSpinLock scriptRegistryLock;
    StringMap<ScriptImpl*> scriptRegistry{ScriptImpl::kRegistryCapacity};  // guarded by scriptRegistryLock
};

ScriptRegistry& Registry() {
    static ScriptRegistry registry;
    return registry;
}

// Instance ids: the first record gets 1.
std::atomic<uint64_t> g_nextInstanceId{1};

using RegistryGuard = ScopedSpinLock<RecursiveSpinLock>;

// Loads record into vm under the registry lock, marking the VM while the load runs so that a chain of
// "extend" that leads back to the record finds it instead of loading it again.
Result LoadLocked(ScriptImpl& record, Lua& vm) {
    const uint64_t bit = BitOf(vm);
    const ScriptLoadDescription description = record.GetDescription();
    record.loadingStates |= bit;
    const Result result = LoadScriptIntoVM(description, vm, &record.baseScript);
    record.loadingStates &= ~bit;
    if (Succeeded(result)) record.MarkLoaded(vm);
    return result;
}

// Loads into one VM after the others: the record, then its chain of base records, each linked to its base.
class LuaReloadScriptFunctor final : public Functor {
public:
    LuaReloadScriptFunctor(Lua* vm, const ScriptLoadDescription& description, const SharedPtr<ScriptImpl>& record)
        : vm_(vm), description_(description), record_(record) {}

    void Run() override {
        if (vm_ == nullptr || !record_ || record_->IsLoadedIn(*vm_)) return;
        const RegistryGuard guard(Registry().scriptRegistryLock);
        SharedPtr<ScriptImpl> discarded;
        const Result first = LoadScriptIntoVM(description_, *vm_, &discarded);
        for (ScriptImpl* derived = record_.Get(); derived != nullptr && derived->baseScript;
             derived = derived->baseScript.Get()) {
            ScriptImpl& base = *derived->baseScript;
            if (!base.IsLoadedIn(*vm_)) (void)LoadLocked(base, *vm_);
            // A table that is missing leaves the link out; the call that needs it reports it.
            (void)SetScriptExtends(vm_->GetState(), derived->name, base.name);
        }
        if (Succeeded(first)) record_->MarkLoaded(*vm_);
    }

    static void* operator new(std::size_t size) noexcept { return Allocate(size, alignof(LuaReloadScriptFunctor)); }
    static void operator delete(void* block) noexcept { Free(block); }

private:
    Lua* vm_;
    ScriptLoadDescription description_;
    SharedPtr<ScriptImpl> record_;
};

}  // namespace

// --- records ----------------------------------------------------------------------------------------------------------------

void* ScriptImpl::operator new(std::size_t size) noexcept { return Allocate(size, alignof(ScriptImpl)); }

void ScriptImpl::operator delete(void* block) noexcept { Free(block); }

ScriptImpl::ScriptImpl(const String& name, const String& path)
    : name(name), path(path), instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed)) {}

ScriptImpl::~ScriptImpl() {
    // Without waiting for a lease: a thread that drops the last holder may be one another thread waits for.
    bool wasHeld = false;
    Lua* current = LuaVMPool::TryAcquire(/*runPending=*/true, &wasHeld);
    const LuaVMLease lease(current, wasHeld);
    const uint32_t count = LuaVMPool::GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        Lua* vm = LuaVMPool::GetVM(i);
        if (vm == current) {
            ClearScriptInVM(vm->GetState(), name, instanceId);
            continue;
        }
        // Out of memory or a full queue leaves the table; the next load of the name replaces it.
        (void)vm->PostFunctor(SharedPtr<Functor>(new LuaClearScriptFunctor(vm, name, instanceId)));
    }
}

int32_t ScriptImpl::DeleteSelf() {
    {
        ScriptRegistry& registry = Registry();
        const RegistryGuard guard(registry.scriptRegistryLock);
        // A lookup under the lock may have taken a reference after the count reached 0.
        if (GetCount() > 0) return 0;
        ScriptImpl** held = registry.scriptRegistry.FindValue(name);
        if (held != nullptr && *held == this) registry.scriptRegistry.Erase(name);
    }
    delete this;
    return 0;
}

ScriptLoadDescription ScriptImpl::GetDescription() const {
    ScriptLoadDescription description;
    description.name = name;
    description.path = path;
    description.callback = callback;
    description.callbackWithUser = callbackWithUser;
    description.user = user;
    description.instanceId = instanceId;
    return description;
}

bool ScriptImpl::IsLoadedIn(const Lua& vm) const {
    return (loadedStates.load(std::memory_order_acquire) & BitOf(vm)) != 0;
}

void ScriptImpl::MarkLoaded(const Lua& vm) { loadedStates.fetch_or(BitOf(vm), std::memory_order_acq_rel); }

Result ScriptImpl::Load() {
    const LuaVMLease lease(/*runPending=*/true, /*restoreTop=*/true);
    Lua* current = lease.GetVM();
    if (current == nullptr) return kResultScriptNotLoaded;
    const RegistryGuard guard(Registry().scriptRegistryLock);
    if (!IsLoadedIn(*current)) {
        const Result result = LoadLocked(*this, *current);
        if (Failed(result)) return result;
    }
    const LuaVMEnumeration vms;
    for (uint32_t i = 0; i < vms.GetCount(); ++i) {
        Lua* vm = LuaVMPool::GetVM(i);
        if (vm == current || IsLoadedIn(*vm)) continue;
        (void)vm->PostFunctor(
            SharedPtr<Functor>(new LuaReloadScriptFunctor(vm, GetDescription(), SharedPtr<ScriptImpl>(this))));
    }
    return kResultOk;
}

Result ScriptImpl::EnsureLoaded(Lua& vm) {
    if (IsLoadedIn(vm)) return kResultOk;
    const RegistryGuard guard(Registry().scriptRegistryLock);
    if (IsLoadedIn(vm)) return kResultOk;
    return LoadLocked(*this, vm);
}

Result ScriptImpl::LoadIntoAllStates() {
    const uint32_t count = LuaVMPool::GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        Lua* vm = LuaVMPool::GetVM(i);
        if (IsLoadedIn(*vm)) continue;
        const Result result = LoadLocked(*this, *vm);
        if (Failed(result)) return result;
    }
    return kResultOk;
}

Result ScriptImpl::Call(const String& function, DynamicArray<Value>& results, const DynamicArray<Value>& arguments) {
    const LuaVMLease lease(/*runPending=*/true);
    Lua* vm = lease.GetVM();
    if (vm == nullptr || Failed(EnsureLoaded(*vm))) return kResultScriptNotLoaded;
    CallWork work{&name, &function, &results, &arguments, kResultScriptCallFailed};
    if (!RunProtected(vm->GetState(), &ProtectedCall, &work)) return kResultScriptCallFailed;
    return work.result;
}

SharedPtr<ScriptImpl> ScriptImpl::Get(const String& name, const String& path, ScriptLoadDescription::Callback callback,
                                      ScriptLoadDescription::CallbackWithUser callbackWithUser, void* user) {
    const LuaVMLease lease(/*runPending=*/false, /*restoreTop=*/true);
    Lua* vm = lease.GetVM();
    if (vm == nullptr) return SharedPtr<ScriptImpl>();
    ScriptRegistry& registry = Registry();
    SharedPtr<ScriptImpl> record;
    {
        const RegistryGuard guard(registry.scriptRegistryLock);
        ScriptImpl** held = registry.scriptRegistry.FindValue(name);
        if (held != nullptr) {
            if (NormalizeScriptPath((*held)->path) != NormalizeScriptPath(path)) return SharedPtr<ScriptImpl>();
            record = SharedPtr<ScriptImpl>(*held);
            // Loaded here, or being loaded here further up this thread's "extend" chain.
            if (record->IsLoadedIn(*vm) || (record->loadingStates & BitOf(*vm)) != 0) return record;
        } else {
            ScriptImpl* fresh = new ScriptImpl(name, path);
            if (fresh == nullptr) return SharedPtr<ScriptImpl>();
            fresh->callback = callback;
            fresh->callbackWithUser = callbackWithUser;
            fresh->user = user;
            try {
                registry.scriptRegistry.Insert(name, fresh);
            } catch (const std::bad_alloc&) {
                delete fresh;
                return SharedPtr<ScriptImpl>();
            }
            record = SharedPtr<ScriptImpl>(fresh);
        }
        // A failed load drops this call's reference: a record made here is destroyed again.
        if (Failed(record->Load())) record.Reset();
    }
    return record;
}

uint32_t ScriptImpl::GetRecordCount() {
    ScriptRegistry& registry = Registry();
    const RegistryGuard guard(registry.scriptRegistryLock);
    return registry.scriptRegistry.count;
}

}  // namespace impl

// --- acquisition and reload -----------------------------------------------------------------------------------------------

SharedPtr<impl::ScriptImpl> AcquireScript(const String& name, const String& path) {
    return impl::ScriptImpl::Get(name, path);
}

SharedPtr<impl::ScriptImpl> AcquireScriptByPath(const String& path) { return AcquireScript(ScriptNameFromPath(path), path); }

void ReloadAllScripts() {
    const LuaVMLease lease(/*runPending=*/false, /*restoreTop=*/true);
    Lua* current = lease.GetVM();
    if (current == nullptr) return;
    impl::ScriptRegistry& registry = impl::Registry();
    const impl::RegistryGuard guard(registry.scriptRegistryLock);
    // Held while reloading: a load may release the last reference to another record (an old base).
    DynamicArray<SharedPtr<impl::ScriptImpl>> records;
    records.SetCapacity(registry.scriptRegistry.count);
    for (int32_t i = registry.scriptRegistry.first; i != -1; i = registry.scriptRegistry.entries[i].next) {
        impl::ScriptImpl* record = registry.scriptRegistry.values[i];
        if (record->GetCount() > 0) records.PushBack(SharedPtr<impl::ScriptImpl>(record));
    }
    for (const SharedPtr<impl::ScriptImpl>& record : records) record->ClearLoadedStates();
    // Other threads may hold the other VMs: those reload when next leased (or at their next call when a full
    // queue refused the functor). The thread's own VM reloads now.
    const uint32_t count = LuaVMPool::GetCount();
    for (const SharedPtr<impl::ScriptImpl>& record : records) {
        for (uint32_t i = 0; i < count; ++i) {
            Lua* vm = LuaVMPool::GetVM(i);
            if (vm == current) continue;
            (void)vm->PostFunctor(
                SharedPtr<Functor>(new impl::LuaReloadScriptFunctor(vm, record->GetDescription(), record)));
        }
    }
    for (const SharedPtr<impl::ScriptImpl>& record : records) {
        impl::LuaReloadScriptFunctor reload(current, record->GetDescription(), record);
        reload.Run();
    }
}

// --- entities ---------------------------------------------------------------------------------------------------------------

Script::Script(const String& name, const String& path, NoRecord) : name(name), path(path) {}

Script::Script(const String& name, const String& path) : Script(name, path, NoRecord{}) {
    impl = impl::ScriptImpl::Get(name, path);
}

Script::Script(impl::EntityLoadContext& context) : Entity(context), name(context), path(context) {
    impl = impl::ScriptImpl::Get(name, path);
}

Script::~Script() { impl.Reset(); }

const EntityInfo& Script::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* Script::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"name", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Script, name), 1, PackPropertyWord(0, kTypeString), nullptr,
         nullptr},
        {"path", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Script, path), 1, PackPropertyWord(1, kTypeString), nullptr,
         nullptr},
    };
    static constexpr ClassDescription kDescription = {
        "Script", &Script::GetStaticEntityInfo, &Entity::GetStaticEntityInfo, kProperties, 2, nullptr, 0};
    static impl::StaticEntityInfo info(String("Script"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Script)), kScriptClassVersion, false, false,
                                       new EntityLoadCreateFuncT<Script>(), &Script::BindLua, nullptr,
                                       &Script::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Script::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void Script::BindLua(Lua& context) {
    LuaClassDeclaration(context, *GetStaticEntityInfo())
        .AddMethod("GetScript", &Script::LuaGetScript)
        .AddMethod("ReloadAll", &Script::LuaReloadAll);
}

void Script::BindLuaAllStates() { LuaBindInAllStates(&Script::BindLua); }

int Script::LuaGetScript(Lua& context) {
    lua_State* state = context.GetState();
    const String path = LuaCheckString(state, 1);
    const EntityPtrT<Script> script = CreateScript(path);
    if (!script) return luaL_error(state, "cannot create Script with path \"%s\".", path.GetText());
    LuaPushEntity(state, script.Get());
    return 1;
}

int Script::LuaReloadAll(Lua&) {
    ReloadAllScripts();
    return 0;
}

Result Script::CallFunction(const String& function, DynamicArray<Value>& results,
                            const DynamicArray<Value>& arguments) {
    const SharedPtr<impl::ScriptImpl> record = impl;
    if (!record) return kResultScriptNoRecord;
    return record->Call(function, results, arguments);
}

void Script::PushFunction(lua_State* state, const String& function) const {
    PushScriptGlobal(state, name);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        lua_pushnil(state);
        return;
    }
    LuaGetField(state, -1, function);
    lua_remove(state, -2);
}

// --- SafeScript -----------------------------------------------------------------------------------------------------------------

SafeScript::SafeScript(const String& name, const String& path) : Script(name, path, NoRecord{}) {
    if (!name.IsEmpty()) impl = impl::ScriptImpl::Get(name, path);
}

SafeScript::SafeScript(impl::EntityLoadContext& context) : Script(context) {}

const EntityInfo& SafeScript::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* SafeScript::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {
        "SafeScript", &SafeScript::GetStaticEntityInfo, &Script::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("SafeScript"), Script::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(SafeScript)), kScriptClassVersion, false, false,
                                       new EntityLoadCreateFuncT<SafeScript>(), &SafeScript::BindLua, nullptr,
                                       &SafeScript::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void SafeScript::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void SafeScript::BindLua(Lua& context) { LuaClassDeclaration declaration(context, *GetStaticEntityInfo()); }

void SafeScript::BindLuaAllStates() { LuaBindInAllStates(&SafeScript::BindLua); }

// --- creation ---------------------------------------------------------------------------------------------------------------------

String ScriptNameFromPath(const String& path) {
    const char* text = path.GetText();
    const uint32_t length = path.GetLength();
    uint32_t start = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '/' || text[i] == '\\') start = i + 1;
    }
    uint32_t end = length;
    for (uint32_t i = length; i > start; --i) {
        if (text[i - 1] == '.') {
            end = i - 1;
            break;
        }
    }
    return String(text + start, end - start);
}

namespace {

// The name a script of path gets: its file name, unless that names a registered class.
String ScriptEntityName(const String& path) {
    const String name = ScriptNameFromPath(path);
    if (EntityInfo::FindClass(name) != nullptr) return String(kErrorScriptName);
    return name;
}

}  // namespace

EntityPtrT<Script> CreateScript(const String& path) {
    const EntityInfo& info = Script::GetClassInfo();
    return EntityPtrT<Script>(new (info.alignment, info.allocationTag) Script(ScriptEntityName(path), path));
}

EntityPtrT<SafeScript> CreateSafeScript(const String& path) {
    const EntityInfo& info = SafeScript::GetClassInfo();
    return EntityPtrT<SafeScript>(new (info.alignment, info.allocationTag) SafeScript(ScriptEntityName(path), path));
}

lua_State* GetCurrentScriptState() {
    if (t_scopedState != nullptr) return t_scopedState;
    const Lua* leased = LuaVMPool::GetCurrentVM();
    return leased != nullptr ? leased->GetState() : nullptr;
}

ScopedScriptState::ScopedScriptState(lua_State* state) : previous_(t_scopedState) { t_scopedState = state; }

ScopedScriptState::~ScopedScriptState() { t_scopedState = previous_; }

}  // namespace qel
