// The engine's extensions over the stock Lua 5.1 library, as a shim beside it: strings with engine ids, the
// process-wide file hooks through which script files and the io and package libraries open files, the engine's
// file loader, and the bounded run of collection steps.
//
// The library keeps no id inside its strings: an id read through these functions is computed from the text
// each time (ids are only a cache), and an id handed in is not stored.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qel/script/LuaStringKey.h"

// --- strings with ids (the library's own calling style) ----------------------------------------------------

// Like lua_tolstring (a number at index is converted to a string in place): fills out with the text, length
// and id 0 (not computed yet) and points *idSlot (when given) at a cell the caller may write an id into, which
// is not kept; returns out. A value that is neither string nor number gives null and leaves out and *idSlot
// alone; a null out returns null after the conversion.
qel::LuaStringKey* lua_tostringid(lua_State* L, int index, qel::LuaStringKey* out, qel::StringId** idSlot);
// Pushes the key's text (its length, not a terminator, bounds it); a null key pushes nil.
void lua_pushstringid(lua_State* L, const qel::LuaStringKey* key);
// lua_getfield with the key's text; metamethods apply.
void lua_getfieldid(lua_State* L, int index, const qel::LuaStringKey* key);
// lua_setfield with the key's text (pops the value); metamethods apply.
void lua_setfieldid(lua_State* L, int index, const qel::LuaStringKey* key);
// lua_tostringid for argument arg, raising the standard argument error for "string" when it fails.
qel::LuaStringKey* luaL_checkstringid(lua_State* L, int arg, qel::LuaStringKey* out, qel::StringId** idSlot);
// luaL_newmetatable under the key's text: 0 with the existing table pushed, else 1 with a new table stored
// and pushed.
int luaL_newmetatableid(lua_State* L, const qel::LuaStringKey* key);

namespace qel {

// --- file hooks ------------------------------------------------------------------------------------------------

// The five file hooks, in table order. The streams are C runtime streams: lines and numbers are still read
// with the C runtime, and every write goes to it directly.
struct LuaFileHookTable {
    std::FILE* (*open)(const char* path, const char* mode);
    std::FILE* (*reopen)(const char* path, const char* mode, std::FILE* file);
    int (*close)(std::FILE* file);
    size_t (*read)(void* buffer, size_t size, size_t count, std::FILE* file);
    size_t (*write)(const void* data, size_t size, size_t count, std::FILE* file);
};

// Installs the process-wide hooks (copied): 0, or -1 changing nothing when table or any entry is null. Until
// hooks are installed, open and reopen fail, close answers -1 and read 0. Once at start-up, before states run.
int LuaFileHooks(const LuaFileHookTable* table);
// The hooks installed now (all null before LuaFileHooks). Any thread.
LuaFileHookTable LuaGetFileHooks();

// The engine's hooks: open and reopen resolve an engine path (path mapper and drive table) and open only a
// regular file, never blocking; close, read and write are the C runtime's. A failed open sets errno (ENOENT,
// EACCES, ...) for the caller's message. Any thread.
struct LuaFileCallbacks {
    static std::FILE* Open(const char* path, const char* mode);
    static std::FILE* Reopen(const char* path, const char* mode, std::FILE* file);
    static int Close(std::FILE* file);
    static size_t Read(void* buffer, size_t size, size_t count, std::FILE* file);
    static size_t Write(const void* data, size_t size, size_t count, std::FILE* file);
    // The five as a table for LuaFileHooks.
    static const LuaFileHookTable& GetTable();
};

// Loads the file at path as a chunk, as luaL_loadfile does, through the hooks: chunk name "@path"; a first
// line starting with '#' is skipped; a file starting with the precompiled signature is reopened "rb"; the
// file is read in 512-byte pieces and closed after. A null path reads standard input ("=stdin") without hooks.
// 0 with the function pushed, a lua_load status with its message, or LUA_ERRFILE with "cannot open|reopen|read
// <path>: <system text>".
int LuaLoadFile(lua_State* state, const char* path);

// Runs the incremental collector up to count steps, stopping at the end of a cycle; 0. Count 0 runs none.
int LuaGcBoundedSteps(lua_State* state, int count);

namespace impl {

// Removes the installed hooks, as at program start. Tests only: the engine installs its hooks once and keeps
// them.
void LuaResetFileHooks();

// Puts base loadfile and dofile, io.open, io.lines, io.input, io.output, io.read, file:read and the package
// library's Lua-file searcher onto the hooks. After luaL_openlibs; raises a Lua error when memory runs out.
void LuaInstallFileHookLibraries(lua_State* state);

}  // namespace impl
}  // namespace qel
