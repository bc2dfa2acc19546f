// For tests that run scripts: the VM pool set up with its one holder, leased by the test's thread and given what
// the core module's start installs (the Lua file hooks, entity access and the property-object globals), then torn
// down again.
#pragma once

#include <lua.hpp>

#include "qel/script/LuaEntity.h"
#include "qel/script/LuaExtensions.h"
#include "qel/script/LuaProperty.h"
#include "qel/script/LuaVMPool.h"

namespace qel::test {

// Installs the engine's Lua file hooks, sets the pool up, leases its holder for the calling thread and installs
// entity access, pairs, ipairs and NULL in its state; the state, or null when the pool could not be set up (or
// was set up already).
inline lua_State* StartLuaVM() {
    LuaFileHooks(&LuaFileCallbacks::GetTable());
    if (!LuaVMPool::Initialize(1)) return nullptr;
    Lua* vm = LuaVMPool::Acquire(false);
    if (vm == nullptr) return nullptr;
    LuaInstallEntityAccess(vm->GetState());
    InstallLuaPropertySupport(vm->GetState());
    return vm->GetState();
}

// Sets global name to the value on top of the stack (popped) with a raw set: scripts' states refuse new
// globals, and a refusal outside a protected call would end the process.
inline void SetGlobal(lua_State* state, const char* name) {
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, LUA_GLOBALSINDEX);
}

// Ends the thread's lease, tears the pool down (closing the state) and removes the file hooks again.
inline void EndLuaVM() {
    LuaVMPool::Finalize();
    impl::LuaResetFileHooks();
}

}  // namespace qel::test
