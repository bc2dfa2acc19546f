// The Lua holders (qel::LuaBase, qel::Lua) with the sequence that builds a usable state, the entry points
// through which the engine loads and calls script code, the guard that keeps scripts from creating globals,
// and the small helpers every binding reads and pushes values with.
//
// Map: holders | entry points | globals guard and libraries | stack and value helpers | string keys |
//      preset names | exception guard
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "qel/container/Queue.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/kernel/SpinLock.h"
#include "qel/script/Functor.h"
#include "qel/script/LuaStringKey.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class LuaDebugState;

// --- holders ----------------------------------------------------------------------------------------------

// Holds one Lua state: a state it built and closes (owning), or one it only works on (wrapping). The state's
// allocator user data is the owning holder, so LuaGetOwner finds it from the state alone. One thread at a time.
class LuaBase {
public:
    // Builds a new state: engine allocator, panic handler, standard libraries (with the file hooks), the
    // globals guard and the engine's libraries ("qelmath", then the value types Vector3 ... WideVector3, Color
    // and File). Without memory the holder keeps a null state.
    LuaBase();
    // Wraps state; never closes it.
    explicit LuaBase(lua_State* state) : state_(state), ownsState_(false) {}
    LuaBase(const LuaBase&) = delete;
    LuaBase& operator=(const LuaBase&) = delete;
    // Closes an owned state: through the debugger core when it knows the state (LuaCloseState), else directly.
    virtual ~LuaBase();

    lua_State* GetState() const { return state_; }
    bool OwnsState() const { return ownsState_; }
    // The state's debug object: null until a debugger core registers the state, which sets it.
    LuaDebugState* GetDebugState() const { return debugState_; }
    void SetDebugState(LuaDebugState* debugState) { debugState_ = debugState; }

protected:
    lua_State* state_ = nullptr;           // the state worked on; null when building it failed
    LuaDebugState* debugState_ = nullptr;  // written by the debugger core at registration
    bool ownsState_ = true;
};

// A holder with the queue of functors other threads post for its state. The owning form lives in the VM pool;
// the wrapping form is made on the stack for one native call (a bound function, a binding pass) and dropped
// when the call returns, normally or through a Lua error. Functors still queued when a holder ends are released
// without being run.
class Lua : public LuaBase {
public:
    using FunctorQueue = concurrent::Queue<SharedPtr<Functor>>;
    // Queue capacity of an owning holder, and of a wrapping one (the queue's minimum).
    static constexpr uint32_t kOwningQueueCapacity = 32;
    static constexpr uint32_t kWrappingQueueCapacity = 16;

    // The owning holder: builds its state (LuaBase()), pool index 0, GC tuning counter 1, a queue of 32.
    Lua();
    // Wraps state for one call; no allocation until the first functor is posted.
    explicit Lua(lua_State* state) : LuaBase(state) {}
    // Releases every queued functor unrun, then closes an owned state.
    ~Lua() override;

    // lua_gettop of the state.
    int GetTop() const { return lua_gettop(state_); }

    // The holder's slot in the VM pool (0 outside it); written by the pool at set-up.
    uint8_t GetPoolIndex() const { return poolIndex_; }
    void SetPoolIndex(uint8_t index) { poolIndex_ = index; }
    // 1 from construction; the pool's GC job tunes the collector of a holder whose counter is 0. The leasing
    // thread.
    uint32_t GetGcTuningCounter() const { return gcTuningCounter_; }
    void SetGcTuningCounter(uint32_t counter) { gcTuningCounter_ = counter; }

    // Queues functor (a counted reference) to run on this state later; false, queuing nothing, when the queue
    // is full, memory runs out or functor is null. Any thread for an owning holder; the calling thread for a
    // wrapping one.
    bool PostFunctor(const SharedPtr<Functor>& functor);
    // The functors queued now (a snapshot). Any thread.
    uint32_t GetPendingFunctorCount() const;
    // Pops and runs the queued functors one by one in queue order until the queue is empty (functors posted
    // meanwhile included); the number run. Pops are serialised by the consumer lock, which is not held while
    // a functor runs. The thread that leases the state (or the pool's teardown).
    uint32_t RunPendingFunctors();

private:
    // Owning: made by the constructor (engine allocator), so that other threads may post at any time.
    // Wrapping: made by the first PostFunctor, so that the many calls that post nothing stay cheap.
    FunctorQueue* pending_ = nullptr;
    SpinLock consumerLock_{1};           // serialises pops of pending_
    uint32_t gcTuningCounter_ = 1;       // the leasing thread
    uint8_t poolIndex_ = 0;              // written by the pool's set-up only
};

// The holder of state (its allocator user data), or null for a state no holder built.
LuaBase* LuaGetOwner(lua_State* state);

// The allocator of holder-built states: size 0 frees into the engine allocator; otherwise the block is
// reallocated there with 16-byte alignment. A shrink that cannot move keeps the (larger) block, since Lua
// counts on shrinks never failing.
void* LuaAllocate(void* context, void* block, size_t oldSize, size_t newSize);

// --- entry points (all engine calls into a state go through these) ----------------------------------------

// LuaNewState and LuaCloseState: LuaDebuggerCore.h.
// The standard libraries (base, package, table, io, os, string, math, debug), with base loadfile and dofile,
// io.open, io.lines, io.input, io.output, io.read, file:read and the package library's Lua-file searcher going
// through the Lua file hooks (LuaFileHooks.h); for a state the debugger core registered, also "qelde". Raises a
// Lua error when memory runs out.
void LuaOpenStandardLibraries(lua_State* state);
// lua_pcall.
int LuaProtectedCall(lua_State* state, int argumentCount, int resultCount, int errorFunctionIndex);
// lua_pcall without an error function; the status is dropped (a failure leaves its message on the stack).
void LuaProtectedCallNoResult(lua_State* state, int argumentCount, int resultCount);

// --- globals guard and libraries ---------------------------------------------------------------------------

// The registry key of the globals table's metatable, and the global holding the one name the engine allows a
// script to create ("" or absent: none).
inline constexpr const char* kLuaGlobalsMetatableName = "QelLuaNewMetaTable";
inline constexpr const char* kLuaAllowedGlobalKey = "__AllowedGlobalIndex";

// "__newindex" of the globals table (table, key, value): stores the value raw when the key equals the allowed
// global, else raises "QelLua Cant create global newIndex. (key=%s)".
int LuaGlobalNewIndexGuard(lua_State* state);
// Allows scripts in state to create the one global name (raw-set, so the guard does not see it); the empty
// string allows none.
void LuaSetAllowedGlobal(lua_State* state, const String& name);
// Creates or reuses the global table name (and package.loaded[name]) and sets each function of the
// null-terminated list in it, each through a trampoline that turns a C++ exception into a Lua error. Leaves the
// table on the stack. A null name fills the table already on top of the stack instead. Raises a Lua error when
// memory runs out.
void LuaRegisterLibrary(lua_State* state, const char* name, const luaL_Reg* list);

// --- stack and value helpers -------------------------------------------------------------------------------

// Sets the stack top back to where it was at construction when the scope ends.
class LuaStackTopGuard {
public:
    explicit LuaStackTopGuard(lua_State* state) : state_(state), savedTop_(lua_gettop(state)) {}
    ~LuaStackTopGuard() { lua_settop(state_, savedTop_); }
    LuaStackTopGuard(const LuaStackTopGuard&) = delete;
    LuaStackTopGuard& operator=(const LuaStackTopGuard&) = delete;

private:
    lua_State* state_;
    int savedTop_;
};

// lua_tonumber (0 when the value does not convert); narrowed to float; lua_toboolean.
double LuaToDouble(lua_State* state, int index);
float LuaToFloat(lua_State* state, int index);
bool LuaToBool(lua_State* state, int index);
// The text at index as a String (a number reads as its text, converted in place as Lua does); fallback when
// the value is neither a string nor a number.
String LuaToString(lua_State* state, int index, const String& fallback = String());
// The strict form: a value that is neither raises Lua's argument type error "string expected, got <type>".
String LuaCheckString(lua_State* state, int index);
// LuaToString made a Path.
Path LuaToPath(lua_State* state, int index);
// 0 when result is not negative; otherwise raises the Lua error "<context>: <the code's name>".
int LuaCheckResult(lua_State* state, Result result, const char* context);

// --- string keys ---------------------------------------------------------------------------------------------

// The key at index with its id computed (a number is converted to a string in place); the empty key and
// *failed = true when the value is neither a string nor a number (failed may be null). The key's text lives
// while the Lua string does.
LuaStringKey LuaReadStringKey(lua_State* state, int index, bool* failed = nullptr);
// The same, raising Lua's argument type error for "string" when the value is neither.
LuaStringKey LuaCheckStringKey(lua_State* state, int index);
// The key at index, or fallback's text, length and id.
LuaStringKey LuaReadStringKeyOr(lua_State* state, int index, const String& fallback);
// The key of an engine string (text, length and id).
LuaStringKey LuaMakeStringKey(const String& value);
// The empty key: the empty String's text, length 0 and id.
const LuaStringKey& LuaGetEmptyStringKey();

// Pushes the text of value.
void LuaPushString(lua_State* state, const String& value);
// Pushes field key of the table at index (a normal read: metamethods apply). LUA_GLOBALSINDEX reads a global.
void LuaGetField(lua_State* state, int index, const String& key);
// Sets field key of the table at index to the value on top (popped); metamethods apply.
void LuaSetField(lua_State* state, int index, const String& key);
// Pushes global key; pushes registry field key.
void LuaGetGlobal(lua_State* state, const String& key);
void LuaGetRegistryField(lua_State* state, const String& key);
// luaL_newmetatable under key: 1 with a new table pushed, or 0 with the existing one pushed.
int LuaNewMetatable(lua_State* state, const String& key);

// --- preset names --------------------------------------------------------------------------------------------

// The preset names by index: 0 "__index", 1 "__newindex", 2 "__gc", 3 "__call", 4 "__mode", 5 "__eq",
// 6 "__add", 7 "__sub", 8 "__mul", 9 "__div", 10 "__len", 11 "__tostring", 12 "_className", 13 "_scriptPath",
// 14 "scriptClassName"; the empty String for any other index. Filled on first use. Any thread.
enum LuaKey : int32_t {
    kLuaKeyIndex = 0,
    kLuaKeyNewIndex = 1,
    kLuaKeyGc = 2,
    kLuaKeyCall = 3,
    kLuaKeyMode = 4,
    kLuaKeyEq = 5,
    kLuaKeyAdd = 6,
    kLuaKeySub = 7,
    kLuaKeyMul = 8,
    kLuaKeyDiv = 9,
    kLuaKeyLen = 10,
    kLuaKeyToString = 11,
    kLuaKeyClassName = 12,
    kLuaKeyScriptPath = 13,
    kLuaKeyScriptClassName = 14,
    kLuaKeyCount = 15,
};
String LuaMetaName(int32_t index);
// Interns text into entry index and returns index (-1 for an index outside the table or a null text). Program
// start only: entries are read without a lock.
int32_t LuaSetMetaName(int32_t index, const char* text);
// LuaMetaName by reference, for the bindings that keep the key.
const String& GetLuaKey(int32_t index);

// --- exception guard -------------------------------------------------------------------------------------------

namespace impl {

// Longest exception text carried into a Lua error.
inline constexpr size_t kLuaErrorTextRoom = 256;

// Runs call() and returns its result; a C++ exception it throws becomes a Lua error on state ("out of memory"
// for std::bad_alloc, what() for another std::exception, "unknown native exception" otherwise), raised after
// the exception has been left. Lua's own errors (thrown as pointers in the C++ build) pass through untouched.
// Every native function the engine hands to Lua runs inside it: an exception that reached lua_pcall itself
// would give status -1 and no message.
template <class F>
int LuaCallCatching(lua_State* state, F&& call) {
    char message[kLuaErrorTextRoom] = {};
    try {
        return std::forward<F>(call)();
    } catch (const std::bad_alloc&) {
        std::snprintf(message, sizeof(message), "out of memory");
    } catch (const std::exception& failure) {
        std::snprintf(message, sizeof(message), "%s", failure.what());
    } catch (void*) {
        throw;  // a Lua error unwinding towards its protected call
    } catch (...) {
        std::snprintf(message, sizeof(message), "unknown native exception");
    }
    return luaL_error(state, "%s", message);
}

}  // namespace impl

}  // namespace qel
