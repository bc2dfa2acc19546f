// The engine's extensions beside the stock Lua 5.1 library: strings with ids, the file hooks and the engine's
// hooks, the file loader, the library functions put onto the hooks, and the bounded collection steps.
//
// Map: strings with ids | hook table | engine hooks | file loader | hooked libraries | collection steps
#include "qel/script/LuaExtensions.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/file/File.h"
#include "qel/fio/PathSpec.h"
#include "qel/kernel/SpinLock.h"
#include "qel/script/Lua.h"

namespace {

// Where lua_tostringid points a caller that wants to write an id: the library keeps no id, so what is written
// there is dropped. Per thread, so that writers never meet.
thread_local qel::StringId t_discardedId = 0;

uint32_t ClampedLength(size_t length) {
    return length < std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(length)
                                                        : std::numeric_limits<uint32_t>::max();
}

// A relative stack index made absolute, so that pushing a key does not move it; pseudo-indices stay.
int AbsoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

}  // namespace

// --- strings with ids --------------------------------------------------------------------------------------------

qel::LuaStringKey* lua_tostringid(lua_State* L, int index, qel::LuaStringKey* out, qel::StringId** idSlot) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (text == nullptr || out == nullptr) return nullptr;
    out->text = text;
    out->length = ClampedLength(length);
    out->id = 0;
    if (idSlot != nullptr) *idSlot = &t_discardedId;
    return out;
}

void lua_pushstringid(lua_State* L, const qel::LuaStringKey* key) {
    if (key == nullptr) {
        lua_pushnil(L);
        return;
    }
    if (key->text == nullptr) {
        lua_pushlstring(L, "", 0);
        return;
    }
    lua_pushlstring(L, key->text, key->length);
}

void lua_getfieldid(lua_State* L, int index, const qel::LuaStringKey* key) {
    const int table = AbsoluteIndex(L, index);
    lua_pushstringid(L, key);
    lua_gettable(L, table);
}

void lua_setfieldid(lua_State* L, int index, const qel::LuaStringKey* key) {
    const int table = AbsoluteIndex(L, index);
    lua_pushstringid(L, key);
    lua_insert(L, -2);
    lua_settable(L, table);
}

qel::LuaStringKey* luaL_checkstringid(lua_State* L, int arg, qel::LuaStringKey* out, qel::StringId** idSlot) {
    qel::LuaStringKey scratch;
    if (lua_tostringid(L, arg, out != nullptr ? out : &scratch, idSlot) == nullptr) luaL_typerror(L, arg, "string");
    return out;
}

int luaL_newmetatableid(lua_State* L, const qel::LuaStringKey* key) {
    lua_getfieldid(L, LUA_REGISTRYINDEX, key);
    if (!lua_isnil(L, -1)) return 0;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfieldid(L, LUA_REGISTRYINDEX, key);
    return 1;
}

namespace qel {

// --- hook table --------------------------------------------------------------------------------------------------

namespace {

SpinLock g_hooksLock{1};
LuaFileHookTable g_hooks{};  // guarded by g_hooksLock; copied out whole by every user

// Missing hooks behave as a file system that has nothing: opens fail (with a reason for the message), close
// answers -1 and reads read nothing.
std::FILE* HookOpen(const char* path, const char* mode) {
    const LuaFileHookTable hooks = LuaGetFileHooks();
    if (hooks.open == nullptr) {
        errno = ENOSYS;
        return nullptr;
    }
    return hooks.open(path, mode);
}

std::FILE* HookReopen(const char* path, const char* mode, std::FILE* file) {
    const LuaFileHookTable hooks = LuaGetFileHooks();
    if (hooks.reopen == nullptr) {
        errno = ENOSYS;
        return nullptr;
    }
    return hooks.reopen(path, mode, file);
}

int HookClose(std::FILE* file) {
    const LuaFileHookTable hooks = LuaGetFileHooks();
    return hooks.close != nullptr ? hooks.close(file) : -1;
}

size_t HookRead(void* buffer, size_t size, size_t count, std::FILE* file) {
    const LuaFileHookTable hooks = LuaGetFileHooks();
    return hooks.read != nullptr ? hooks.read(buffer, size, count, file) : 0;
}

}  // namespace

int LuaFileHooks(const LuaFileHookTable* table) {
    if (table == nullptr || table->open == nullptr || table->reopen == nullptr || table->close == nullptr ||
        table->read == nullptr || table->write == nullptr) {
        return -1;
    }
    ScopedSpinLock guard(g_hooksLock);
    g_hooks = *table;
    return 0;
}

LuaFileHookTable LuaGetFileHooks() {
    ScopedSpinLock guard(g_hooksLock);
    return g_hooks;
}

void impl::LuaResetFileHooks() {
    ScopedSpinLock guard(g_hooksLock);
    g_hooks = LuaFileHookTable{};
}

// --- engine hooks --------------------------------------------------------------------------------------------------

namespace {

// The errno a failed open reports, so that the library's messages say why.
int ErrnoOf(pf::FileError error) {
    switch (error) {
        case pf::FileError::kNotFound:
        case pf::FileError::kPathNotFound:
            return ENOENT;
        case pf::FileError::kAccessDenied:
            return EACCES;
        case pf::FileError::kSharing:
            return EBUSY;
        case pf::FileError::kAlreadyExists:
            return EEXIST;
        case pf::FileError::kDiskFull:
            return ENOSPC;
        case pf::FileError::kWriteProtected:
            return EROFS;
        case pf::FileError::kOutOfMemory:
            return ENOMEM;
        case pf::FileError::kNotAFile:
            return EINVAL;
        default:
            return EIO;
    }
}

// The native path of an engine path, as the C runtime opens it.
std::string NativePathOf(const char* path) {
    fio::PathSpec pathSpec(path, 0);
    pathSpec.ResolveNativePath();
    return std::string(pathSpec.nativePath.narrow.GetText(), pathSpec.nativePath.narrow.GetLength());
}

}  // namespace

std::FILE* LuaFileCallbacks::Open(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    pf::FileError error = pf::FileError::kNone;
    std::FILE* file = pf::OpenStdioFile(NativePathOf(path), mode, &error);
    if (file == nullptr) errno = ErrnoOf(error);
    return file;
}

std::FILE* LuaFileCallbacks::Reopen(const char* path, const char* mode, std::FILE* file) {
    if (path == nullptr || mode == nullptr || file == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    pf::FileError error = pf::FileError::kNone;
    std::FILE* reopened = pf::ReopenStdioFile(NativePathOf(path), mode, file, &error);
    if (reopened == nullptr) errno = ErrnoOf(error);
    return reopened;
}

int LuaFileCallbacks::Close(std::FILE* file) { return file != nullptr ? std::fclose(file) : -1; }

size_t LuaFileCallbacks::Read(void* buffer, size_t size, size_t count, std::FILE* file) {
    return file != nullptr ? std::fread(buffer, size, count, file) : 0;
}

size_t LuaFileCallbacks::Write(const void* data, size_t size, size_t count, std::FILE* file) {
    return file != nullptr ? std::fwrite(data, size, count, file) : 0;
}

const LuaFileHookTable& LuaFileCallbacks::GetTable() {
    static constexpr LuaFileHookTable table{&Open, &Reopen, &Close, &Read, &Write};
    return table;
}

// --- file loader -------------------------------------------------------------------------------------------------

namespace {

// The loader's read piece.
constexpr size_t kLoadPieceBytes = 512;
// The first byte of a precompiled chunk (LUA_SIGNATURE).
constexpr int kPrecompiledSignature = 0x1B;

struct LoadSource {
    bool extraLine = false;  // hand the parser the newline of a skipped '#' line first
    std::FILE* file = nullptr;
    char piece[kLoadPieceBytes];
};

const char* ReadPiece(lua_State*, void* user, size_t* size) {
    auto* source = static_cast<LoadSource*>(user);
    if (source->extraLine) {
        source->extraLine = false;
        *size = 1;
        return "\n";
    }
    if (std::feof(source->file) != 0) return nullptr;
    *size = std::fread(source->piece, 1, sizeof(source->piece), source->file);
    return *size > 0 ? source->piece : nullptr;
}

// Replaces the chunk name at nameIndex with "cannot <what> <file name>: <system text>"; LUA_ERRFILE.
int FileLoadError(lua_State* state, const char* what, int nameIndex, int errorNumber) {
    const char* fileName = lua_tostring(state, nameIndex) + 1;  // past the '@'
    lua_pushfstring(state, "cannot %s %s: %s", what, fileName, std::strerror(errorNumber));
    lua_remove(state, nameIndex);
    return LUA_ERRFILE;
}

}  // namespace

int LuaLoadFile(lua_State* state, const char* path) {
    LoadSource source;
    const int nameIndex = lua_gettop(state) + 1;
    if (path == nullptr) {
        lua_pushliteral(state, "=stdin");
        source.file = stdin;
    } else {
        lua_pushfstring(state, "@%s", path);
        source.file = HookOpen(path, "r");
        if (source.file == nullptr) return FileLoadError(state, "open", nameIndex, errno);
    }
    int c = std::getc(source.file);
    if (c == '#') {  // an interpreter line: skipped, its newline kept for the line numbers
        source.extraLine = true;
        while ((c = std::getc(source.file)) != EOF && c != '\n') {
        }
        if (c == '\n') c = std::getc(source.file);
    }
    if (c == kPrecompiledSignature && path != nullptr) {
        source.file = HookReopen(path, "rb", source.file);
        if (source.file == nullptr) return FileLoadError(state, "reopen", nameIndex, errno);
        while ((c = std::getc(source.file)) != EOF && c != kPrecompiledSignature) {
        }
        source.extraLine = false;
    }
    std::ungetc(c, source.file);
    const int status = lua_load(state, &ReadPiece, &source, lua_tostring(state, -1));
    const int readError = std::ferror(source.file);
    const int readErrno = errno;
    if (path != nullptr) HookClose(source.file);
    if (readError != 0) {
        lua_settop(state, nameIndex);  // drops what lua_load left
        return FileLoadError(state, "read", nameIndex, readErrno);
    }
    lua_remove(state, nameIndex);
    return status;
}

// --- hooked libraries --------------------------------------------------------------------------------------------

namespace {

// Each function below runs inside the exception guard, since the hooks may reach engine code that throws.
template <lua_CFunction F>
int Guarded(lua_State* state) {
    return impl::LuaCallCatching(state, [&] { return F(state); });
}

// Upvalue 1 of every function that makes file objects: the environment its files carry, whose "__close" is
// HookedFileClose, so that file:close, io.close and collection close them through the hooks.
constexpr int kFileEnvironmentUpvalue = 1;
// Upvalue 2 of a function that hands on to the stock function it replaces.
constexpr int kStockFunctionUpvalue = 2;

int PushIoResult(lua_State* state, bool ok, const char* fileName) {
    const int errorNumber = errno;  // Lua calls may change it
    if (ok) {
        lua_pushboolean(state, 1);
        return 1;
    }
    lua_pushnil(state);
    if (fileName != nullptr) {
        lua_pushfstring(state, "%s: %s", fileName, std::strerror(errorNumber));
    } else {
        lua_pushfstring(state, "%s", std::strerror(errorNumber));
    }
    lua_pushinteger(state, errorNumber);
    return 3;
}

// Raises the argument error "<file name>: <system text>".
int RaiseFileError(lua_State* state, int argument, const char* fileName, int errorNumber) {
    lua_pushfstring(state, "%s: %s", fileName, std::strerror(errorNumber));
    return luaL_argerror(state, argument, lua_tostring(state, -1));
}

// A closed file object of the io library carrying the hooked environment; pushed.
std::FILE** NewHookedFile(lua_State* state) {
    auto** file = static_cast<std::FILE**>(lua_newuserdata(state, sizeof(std::FILE*)));
    *file = nullptr;
    luaL_getmetatable(state, LUA_FILEHANDLE);
    lua_setmetatable(state, -2);
    lua_pushvalue(state, lua_upvalueindex(kFileEnvironmentUpvalue));
    lua_setfenv(state, -2);
    return file;
}

// Calls the stock function this one replaces with the arguments as they are now; its one result.
int HandOnToStock(lua_State* state) {
    lua_pushvalue(state, lua_upvalueindex(kStockFunctionUpvalue));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

// "__close" of hooked files (argument 1, the file object).
int HookedFileClose(lua_State* state) {
    auto** file = static_cast<std::FILE**>(luaL_checkudata(state, 1, LUA_FILEHANDLE));
    const bool ok = HookClose(*file) == 0;
    *file = nullptr;
    return PushIoResult(state, ok, nullptr);
}

int HookedIoOpen(lua_State* state) {
    const char* fileName = luaL_checkstring(state, 1);
    const char* mode = luaL_optstring(state, 2, "r");
    std::FILE** file = NewHookedFile(state);
    *file = HookOpen(fileName, mode);
    return *file == nullptr ? PushIoResult(state, false, fileName) : 1;
}

// io.input and io.output with a file name open it through the hooks; the stock function then makes it the
// default file (and handles every other form of the call).
int HookedDefaultFile(lua_State* state, const char* mode) {
    if (!lua_isnoneornil(state, 1)) {
        if (const char* fileName = lua_tostring(state, 1)) {
            std::FILE** file = NewHookedFile(state);
            *file = HookOpen(fileName, mode);
            if (*file == nullptr) return RaiseFileError(state, 1, fileName, errno);
            lua_replace(state, 1);
        }
    }
    return HandOnToStock(state);
}

int HookedIoInput(lua_State* state) { return HookedDefaultFile(state, "r"); }

int HookedIoOutput(lua_State* state) { return HookedDefaultFile(state, "w"); }

// One line without its newline, pushed; false at the end of the file with nothing read. The C runtime's.
bool ReadLine(lua_State* state, std::FILE* file) {
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (;;) {
        char* piece = luaL_prepbuffer(&buffer);
        if (std::fgets(piece, LUAL_BUFFERSIZE, file) == nullptr) {
            luaL_pushresult(&buffer);
            return lua_objlen(state, -1) > 0;
        }
        const size_t length = std::strlen(piece);
        if (length == 0 || piece[length - 1] != '\n') {
            luaL_addsize(&buffer, length);
        } else {
            luaL_addsize(&buffer, length - 1);
            luaL_pushresult(&buffer);
            return true;
        }
    }
}

// A number, pushed (nil when none could be read). The C runtime's.
bool ReadNumber(lua_State* state, std::FILE* file) {
    lua_Number number = 0;
    if (std::fscanf(file, LUA_NUMBER_SCAN, &number) == 1) {
        lua_pushnumber(state, number);
        return true;
    }
    lua_pushnil(state);  // the result the caller replaces
    return false;
}

// Up to count bytes through the read hook, pushed; whether something was read (or nothing was asked).
bool ReadCharacters(lua_State* state, std::FILE* file, size_t count) {
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    size_t wanted = LUAL_BUFFERSIZE;
    size_t got = 0;
    do {
        char* piece = luaL_prepbuffer(&buffer);
        if (wanted > count) wanted = count;
        got = HookRead(piece, 1, wanted, file);
        luaL_addsize(&buffer, got);
        count -= got;
    } while (count > 0 && got == wanted);
    luaL_pushresult(&buffer);
    return count == 0 || lua_objlen(state, -1) > 0;
}

// Pushes "" unless the file is at its end.
bool TestEnd(lua_State* state, std::FILE* file) {
    const int c = std::getc(file);
    std::ungetc(c, file);
    lua_pushlstring(state, nullptr, 0);
    return c != EOF;
}

// The read of the io library over the formats from argument first on: counts and "*a" through the read hook,
// lines and numbers with the C runtime; results up to the first that fails, that one nil.
int ReadFormats(lua_State* state, std::FILE* file, int first) {
    int remaining = lua_gettop(state) - 1;
    bool success = true;
    int n = first;
    std::clearerr(file);
    if (remaining == 0) {
        success = ReadLine(state, file);
        n = first + 1;
    } else {
        luaL_checkstack(state, remaining + LUA_MINSTACK, "too many arguments");
        for (n = first; remaining-- > 0 && success; ++n) {
            if (lua_type(state, n) == LUA_TNUMBER) {
                const size_t count = static_cast<size_t>(lua_tointeger(state, n));
                success = count == 0 ? TestEnd(state, file) : ReadCharacters(state, file, count);
                continue;
            }
            const char* format = lua_tostring(state, n);
            luaL_argcheck(state, format != nullptr && format[0] == '*', n, "invalid option");
            switch (format[1]) {
                case 'n':
                    success = ReadNumber(state, file);
                    break;
                case 'l':
                    success = ReadLine(state, file);
                    break;
                case 'a':
                    ReadCharacters(state, file, std::numeric_limits<size_t>::max());
                    success = true;
                    break;
                default:
                    return luaL_argerror(state, n, "invalid format");
            }
        }
    }
    if (std::ferror(file) != 0) return PushIoResult(state, false, nullptr);
    if (!success) {
        lua_pop(state, 1);
        lua_pushnil(state);
    }
    return n - first;
}

// file:read(...).
int HookedFileRead(lua_State* state) {
    auto** file = static_cast<std::FILE**>(luaL_checkudata(state, 1, LUA_FILEHANDLE));
    if (*file == nullptr) return luaL_error(state, "attempt to use a closed file");
    return ReadFormats(state, *file, 2);
}

// io.read(...): upvalue 1 is the io library's environment, whose slot 1 holds the default input.
int HookedIoRead(lua_State* state) {
    lua_rawgeti(state, lua_upvalueindex(1), 1);
    auto** file = static_cast<std::FILE**>(lua_touserdata(state, -1));
    if (file == nullptr || *file == nullptr) return luaL_error(state, "standard %s file is closed", "input");
    return ReadFormats(state, *file, 1);
}

// The iterator of io.lines(name): upvalue 1 is the file, closed when the lines run out.
int HookedLinesStep(lua_State* state) {
    auto** file = static_cast<std::FILE**>(lua_touserdata(state, lua_upvalueindex(1)));
    if (*file == nullptr) return luaL_error(state, "file is already closed");
    const bool success = ReadLine(state, *file);
    if (std::ferror(*file) != 0) return luaL_error(state, "%s", std::strerror(errno));
    if (success) return 1;
    lua_settop(state, 0);
    lua_pushvalue(state, lua_upvalueindex(1));
    HookedFileClose(state);
    return 0;
}

int HookedIoLines(lua_State* state) {
    if (lua_isnoneornil(state, 1)) return HandOnToStock(state);  // lines of the default input
    const char* fileName = luaL_checkstring(state, 1);
    std::FILE** file = NewHookedFile(state);
    *file = HookOpen(fileName, "r");
    if (*file == nullptr) return RaiseFileError(state, 1, fileName, errno);
    lua_pushcclosure(state, &Guarded<HookedLinesStep>, 1);
    return 1;
}

// base loadfile(name) and dofile(name).
int HookedLoadFile(lua_State* state) {
    const char* fileName = luaL_optstring(state, 1, nullptr);
    if (LuaLoadFile(state, fileName) == 0) return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

int HookedDoFile(lua_State* state) {
    const char* fileName = luaL_optstring(state, 1, nullptr);
    const int top = lua_gettop(state);
    if (LuaLoadFile(state, fileName) != 0) return lua_error(state);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - top;
}

// The package library's searcher of Lua files (package.loaders[2]); upvalue 1 is the package table.
int HookedLuaSearcher(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    const char* moduleName = luaL_gsub(state, name, ".", LUA_DIRSEP);
    lua_getfield(state, lua_upvalueindex(1), "path");
    const char* path = lua_tostring(state, -1);
    if (path == nullptr) return luaL_error(state, "'package.path' must be a string");
    lua_pushliteral(state, "");  // what was tried, for the message
    const char* fileName = nullptr;
    while (fileName == nullptr) {
        while (*path == *LUA_PATHSEP) ++path;
        if (*path == '\0') return 1;  // not found: the list of tries is the result
        const char* end = std::strchr(path, *LUA_PATHSEP);
        if (end == nullptr) end = path + std::strlen(path);
        lua_pushlstring(state, path, static_cast<size_t>(end - path));
        path = end;
        const char* candidate = luaL_gsub(state, lua_tostring(state, -1), LUA_PATH_MARK, moduleName);
        lua_remove(state, -2);  // the template
        if (std::FILE* probe = HookOpen(candidate, "r")) {
            std::fclose(probe);
            fileName = candidate;
            break;
        }
        lua_pushfstring(state, "\n\tno file '%s'", candidate);
        lua_remove(state, -2);  // the candidate
        lua_concat(state, 2);
    }
    if (LuaLoadFile(state, fileName) != 0) {
        return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(state, 1), fileName,
                          lua_tostring(state, -1));
    }
    return 1;
}

// Replaces table[name] (at tableIndex) with a closure of function over the file environment and the stock
// function it replaces.
void ReplaceWithHooked(lua_State* state, int tableIndex, const char* name, lua_CFunction function,
                       int environmentIndex) {
    lua_pushvalue(state, environmentIndex);
    lua_getfield(state, tableIndex, name);
    lua_pushcclosure(state, function, 2);
    lua_setfield(state, tableIndex, name);
}

}  // namespace

namespace impl {

void LuaInstallFileHookLibraries(lua_State* state) {
    const int top = lua_gettop(state);

    lua_pushcfunction(state, &Guarded<HookedLoadFile>);
    lua_setfield(state, LUA_GLOBALSINDEX, "loadfile");
    lua_pushcfunction(state, &Guarded<HookedDoFile>);
    lua_setfield(state, LUA_GLOBALSINDEX, "dofile");

    lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
    const int loaded = lua_gettop(state);

    lua_createtable(state, 0, 1);  // the environment of hooked files
    lua_pushcfunction(state, &Guarded<HookedFileClose>);
    lua_setfield(state, -2, "__close");
    const int environment = lua_gettop(state);

    lua_getfield(state, loaded, LUA_IOLIBNAME);
    if (lua_istable(state, -1)) {
        const int io = lua_gettop(state);
        ReplaceWithHooked(state, io, "open", &Guarded<HookedIoOpen>, environment);
        ReplaceWithHooked(state, io, "lines", &Guarded<HookedIoLines>, environment);
        ReplaceWithHooked(state, io, "input", &Guarded<HookedIoInput>, environment);
        ReplaceWithHooked(state, io, "output", &Guarded<HookedIoOutput>, environment);
        // io.read reads the default input from the io library's own environment (that of its functions).
        lua_getfield(state, io, "read");
        lua_getfenv(state, -1);
        lua_pushcclosure(state, &Guarded<HookedIoRead>, 1);
        lua_setfield(state, io, "read");
        lua_pop(state, 1);  // the stock io.read
        luaL_getmetatable(state, LUA_FILEHANDLE);
        if (lua_istable(state, -1)) {
            lua_pushcfunction(state, &Guarded<HookedFileRead>);
            lua_setfield(state, -2, "read");
        }
    }
    lua_settop(state, environment);

    lua_getfield(state, loaded, LUA_LOADLIBNAME);
    if (lua_istable(state, -1)) {
        const int package = lua_gettop(state);
        lua_getfield(state, package, "loaders");
        if (lua_istable(state, -1)) {
            lua_pushvalue(state, package);
            lua_pushcclosure(state, &Guarded<HookedLuaSearcher>, 1);
            lua_rawseti(state, -2, 2);
        }
    }
    lua_settop(state, top);
}

}  // namespace impl

// --- collection steps --------------------------------------------------------------------------------------------

int LuaGcBoundedSteps(lua_State* state, int count) {
    // Each LUA_GCSTEP of size 0 runs one step of the incremental collector and answers 1 when it ends a cycle.
    for (int i = 0; i < count; ++i) {
        if (lua_gc(state, LUA_GCSTEP, 0) == 1) break;
    }
    return 0;
}

}  // namespace qel
