// The Lua holders and their build sequence, the engine's entry points into a state, the globals guard, library
// registration through exception-catching trampolines, and the value and string-key helpers.
//
// Map: holders | allocation | entry points | globals guard and libraries | values | string keys | preset names
#include "qel/script/Lua.h"

#include <cstring>
#include <new>

#include "qel/kernel/Allocator.h"
#include "qel/script/LuaDebuggerCore.h"
#include "qel/script/LuaExtensions.h"
#include "qel/script/LuaMath.h"
#include "qel/script/LuaValueTypes.h"

namespace qel {
namespace {

// An error outside any protected call: said on stderr before Lua ends the process, as the stock state does.
int Panic(lua_State* state) {
    const char* message = lua_tostring(state, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message != nullptr ? message : "?");
    return 0;
}

// Step 6 of the build: the engine's libraries, each step protected so that one failing leaves the others to run.
// A failure's message is dropped rather than left on the new state's stack.
void OpenEngineLibraries(lua_State* state) {
    const int top = lua_gettop(state);
    lua_pushcfunction(state, &LuaOpenMathLibrary);
    lua_pushstring(state, kLuaMathLibraryName);
    LuaProtectedCallNoResult(state, 1, 0);
    lua_settop(state, top);
    LuaOpenValueTypeLibraries(state);
}

// Steps 4 and 5 of the build: the standard libraries and the globals guard.
int OpenLibrariesAndGuard(lua_State* state) {
    LuaOpenStandardLibraries(state);
    if (lua_getmetatable(state, LUA_GLOBALSINDEX) == 0) {
        luaL_newmetatable(state, kLuaGlobalsMetatableName);
        lua_pushcfunction(state, &LuaGlobalNewIndexGuard);
        lua_setfield(state, -2, GetLuaKey(kLuaKeyNewIndex).GetText());
        lua_setmetatable(state, LUA_GLOBALSINDEX);
    } else {
        lua_pop(state, 1);
    }
    OpenEngineLibraries(state);
    return 0;
}

// The build's protected part: running out of memory (or a throwing engine call) ends the build, not the process.
int OpenBuiltState(lua_State* state) {
    return impl::LuaCallCatching(state, [&] { return OpenLibrariesAndGuard(state); });
}

// Calls the native function held in upvalue 1 (a full pointer-sized cell) and turns what it throws (other than
// Lua's own errors, which pass on) into a Lua error, so that no C++ exception reaches a script frame.
int Trampoline(lua_State* state) {
    lua_CFunction function = nullptr;
    std::memcpy(&function, lua_touserdata(state, lua_upvalueindex(1)), sizeof(function));
    return impl::LuaCallCatching(state, [&] { return function(state); });
}

void PushTrampoline(lua_State* state, lua_CFunction function) {
    void* cell = lua_newuserdata(state, sizeof(function));
    std::memcpy(cell, &function, sizeof(function));
    lua_pushcclosure(state, &Trampoline, 1);
}

// Closes the allowance without allocating: the key exists once it was set, and a raw set of nil to an existing
// key takes no memory. Used while a Lua error unwinds.
void ClearAllowedGlobalQuietly(lua_State* state) {
    lua_pushstring(state, kLuaAllowedGlobalKey);
    lua_pushnil(state);
    lua_rawset(state, LUA_GLOBALSINDEX);
}

constexpr luaL_Reg kNoFunctions[] = {{nullptr, nullptr}};

}  // namespace

// --- holders -------------------------------------------------------------------------------------------------

LuaBase::LuaBase() {
    lua_State* state = LuaNewState(&LuaAllocate, this, nullptr);
    if (state == nullptr) return;
    lua_atpanic(state, &Panic);
    if (lua_cpcall(state, &OpenBuiltState, nullptr) != 0) {
        if (!LuaCloseState(state)) lua_close(state);
        return;
    }
    state_ = state;
}

LuaBase::~LuaBase() {
    // A state the debugger core does not know (made without a core, or after its freeze) is closed here.
    if (ownsState_ && state_ != nullptr && !LuaCloseState(state_)) lua_close(state_);
}

Lua::Lua() {
    if (state_ == nullptr) return;
    lua_setallocf(state_, &LuaAllocate, static_cast<LuaBase*>(this));
    void* block = Allocate(sizeof(FunctorQueue), alignof(FunctorQueue));
    if (block != nullptr) pending_ = ::new (block) FunctorQueue(kOwningQueueCapacity);
}

Lua::~Lua() {
    if (pending_ == nullptr) return;
    pending_->~FunctorQueue();  // drops every queued reference unrun
    Free(pending_);
}

bool Lua::PostFunctor(const SharedPtr<Functor>& functor) {
    if (!functor) return false;
    if (pending_ == nullptr) {
        // Only a wrapping holder makes its queue late: its one thread is the only one that can post to it.
        if (ownsState_) return false;
        void* block = Allocate(sizeof(FunctorQueue), alignof(FunctorQueue));
        if (block == nullptr) return false;
        pending_ = ::new (block) FunctorQueue(kWrappingQueueCapacity);
    }
    return pending_->Push(functor);
}

uint32_t Lua::GetPendingFunctorCount() const {
    if (pending_ == nullptr) return 0;
    const int32_t count = pending_->Count();
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

uint32_t Lua::RunPendingFunctors() {
    if (pending_ == nullptr) return 0;
    uint32_t ran = 0;
    for (;;) {
        SharedPtr<Functor> functor;
        consumerLock_.Lock();
        const bool popped = pending_->TryPop(&functor);
        consumerLock_.Unlock();
        if (!popped) return ran;
        // Not under the lock: a functor may lease this state again and run what it posted.
        if (functor) functor->Run();
        ++ran;
    }
}

LuaBase* LuaGetOwner(lua_State* state) {
    if (state == nullptr) return nullptr;
    void* userData = nullptr;
    const lua_Alloc allocator = lua_getallocf(state, &userData);
    return allocator == &LuaAllocate ? static_cast<LuaBase*>(userData) : nullptr;
}

// --- allocation ----------------------------------------------------------------------------------------------

void* LuaAllocate(void*, void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        Free(block);
        return nullptr;
    }
    void* resized = Reallocate(block, newSize, kEngineMinimumAlignment);
    if (resized == nullptr && block != nullptr && newSize <= oldSize) return block;
    return resized;
}

// --- entry points ----------------------------------------------------------------------------------------------

void LuaOpenStandardLibraries(lua_State* state) {
    luaL_openlibs(state);
    impl::LuaInstallFileHookLibraries(state);
    const LuaBase* owner = LuaGetOwner(state);
    if (owner != nullptr && owner->GetDebugState() != nullptr) impl::LuaOpenDebuggerLibrary(state);
}

int LuaProtectedCall(lua_State* state, int argumentCount, int resultCount, int errorFunctionIndex) {
    return lua_pcall(state, argumentCount, resultCount, errorFunctionIndex);
}

void LuaProtectedCallNoResult(lua_State* state, int argumentCount, int resultCount) {
    (void)lua_pcall(state, argumentCount, resultCount, 0);
}

// --- globals guard and libraries ---------------------------------------------------------------------------

int LuaGlobalNewIndexGuard(lua_State* state) {
    lua_getfield(state, LUA_GLOBALSINDEX, kLuaAllowedGlobalKey);
    if (lua_equal(state, -1, 2) == 0) {
        // lua_tolstring shows a number key as its text and gives null, printed "(null)", for other types.
        return luaL_error(state, "QelLua Cant create global newIndex. (key=%s)", lua_tolstring(state, 2, nullptr));
    }
    lua_pop(state, 1);
    lua_settop(state, 3);
    lua_rawset(state, 1);
    return 0;
}

void LuaSetAllowedGlobal(lua_State* state, const String& name) {
    lua_pushstring(state, kLuaAllowedGlobalKey);
    LuaPushString(state, name);
    lua_rawset(state, LUA_GLOBALSINDEX);
}

void LuaRegisterLibrary(lua_State* state, const char* name, const luaL_Reg* list) {
    if (name == nullptr) {
        // No name: the functions go into the table on top of the stack.
        for (const luaL_Reg* entry = list; entry != nullptr && entry->name != nullptr; ++entry) {
            PushTrampoline(state, entry->func);
            lua_setfield(state, -2, entry->name);
        }
        return;
    }
    LuaSetAllowedGlobal(state, String(name));
    try {
        luaL_register(state, name, kNoFunctions);  // creates or reuses the table and package.loaded[name]
    } catch (...) {
        ClearAllowedGlobalQuietly(state);
        throw;
    }
    LuaSetAllowedGlobal(state, String());
    if (list == nullptr) return;
    for (const luaL_Reg* entry = list; entry->name != nullptr; ++entry) {
        PushTrampoline(state, entry->func);
        lua_setfield(state, -2, entry->name);
    }
}

// --- values ----------------------------------------------------------------------------------------------------

double LuaToDouble(lua_State* state, int index) { return static_cast<double>(lua_tonumber(state, index)); }

float LuaToFloat(lua_State* state, int index) { return static_cast<float>(lua_tonumber(state, index)); }

bool LuaToBool(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }

String LuaToString(lua_State* state, int index, const String& fallback) {
    bool failed = false;
    const LuaStringKey key = LuaReadStringKey(state, index, &failed);
    if (failed) return fallback;
    return String(key.text, key.length, key.id);
}

String LuaCheckString(lua_State* state, int index) {
    const LuaStringKey key = LuaCheckStringKey(state, index);
    return String(key.text, key.length, key.id);
}

Path LuaToPath(lua_State* state, int index) { return Path(LuaToString(state, index)); }

int LuaCheckResult(lua_State* state, Result result, const char* context) {
    if (result >= 0) return 0;
    return luaL_error(state, "%s: %s", context != nullptr ? context : "", GetResultName(result));
}

// --- string keys -----------------------------------------------------------------------------------------------

const LuaStringKey& LuaGetEmptyStringKey() {
    static const LuaStringKey empty = LuaMakeStringKey(String::GetEmptyStatic());
    return empty;
}

LuaStringKey LuaMakeStringKey(const String& value) { return {value.GetText(), value.GetLength(), value.GetId()}; }

LuaStringKey LuaReadStringKey(lua_State* state, int index, bool* failed) {
    LuaStringKey key;
    StringId* idSlot = nullptr;
    if (lua_tostringid(state, index, &key, &idSlot) == nullptr) {
        if (failed != nullptr) *failed = true;
        return LuaGetEmptyStringKey();
    }
    key.EnsureId(idSlot);
    if (failed != nullptr) *failed = false;
    return key;
}

LuaStringKey LuaCheckStringKey(lua_State* state, int index) {
    LuaStringKey key;
    StringId* idSlot = nullptr;
    luaL_checkstringid(state, index, &key, &idSlot);
    key.EnsureId(idSlot);
    return key;
}

LuaStringKey LuaReadStringKeyOr(lua_State* state, int index, const String& fallback) {
    bool failed = false;
    const LuaStringKey key = LuaReadStringKey(state, index, &failed);
    return failed ? LuaMakeStringKey(fallback) : key;
}

void LuaPushString(lua_State* state, const String& value) {
    const LuaStringKey key = LuaMakeStringKey(value);
    lua_pushstringid(state, &key);
}

void LuaGetField(lua_State* state, int index, const String& key) {
    const LuaStringKey field = LuaMakeStringKey(key);
    lua_getfieldid(state, index, &field);
}

void LuaSetField(lua_State* state, int index, const String& key) {
    const LuaStringKey field = LuaMakeStringKey(key);
    lua_setfieldid(state, index, &field);
}

void LuaGetGlobal(lua_State* state, const String& key) { LuaGetField(state, LUA_GLOBALSINDEX, key); }

void LuaGetRegistryField(lua_State* state, const String& key) { LuaGetField(state, LUA_REGISTRYINDEX, key); }

int LuaNewMetatable(lua_State* state, const String& key) {
    const LuaStringKey name = LuaMakeStringKey(key);
    return luaL_newmetatableid(state, &name);
}

// --- preset names ----------------------------------------------------------------------------------------------

namespace {

String* PresetNames() {
    static String names[kLuaKeyCount] = {
        String("__index"), String("__newindex"), String("__gc"),        String("__call"),
        String("__mode"),  String("__eq"),       String("__add"),       String("__sub"),
        String("__mul"),   String("__div"),      String("__len"),       String("__tostring"),
        String("_className"), String("_scriptPath"), String("scriptClassName"),
    };
    return names;
}

}  // namespace

String LuaMetaName(int32_t index) { return GetLuaKey(index); }

int32_t LuaSetMetaName(int32_t index, const char* text) {
    if (index < 0 || index >= kLuaKeyCount || text == nullptr) return -1;
    PresetNames()[index] = String(text);
    return index;
}

const String& GetLuaKey(int32_t index) {
    if (index < 0 || index >= kLuaKeyCount) return String::GetEmptyStatic();
    return PresetNames()[index];
}

}  // namespace qel
