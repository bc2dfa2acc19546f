// The script debugger core: every engine Lua state is made inside a debug object (qel::LuaDebugState) and
// registered with one process-wide qel::LuaDebuggerCore, whose server session (LuaDebugSession.h) would link
// an external debugger; the library "qelde" scripts talk to a linked debugger with; and the core's log, whose
// lines go out as debugger messages.
//
// No debugger is ever linked: what stays observable is that the pool's states are made, registered, opened
// with "qelde" and closed through the core, and that the core's log lines ("New VM added.", "VM removed.")
// queue up in the session's outbound stream until the core ends.
//
// Lifecycle: created by the VM pool's set-up before any state exists, frozen once the pool's states are
// registered, destroyed by the pool's teardown after its states are closed.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qel/container/HashMap.h"
#include "qel/container/Queue.h"
#include "qel/kernel/Condition.h"
#include "qel/kernel/SpinLock.h"
#include "qel/script/LuaDebugRecords.h"
#include "qel/script/LuaDebugSession.h"
#include "qel/string/Format.h"
#include "qel/value/String.h"

namespace qel {

class LuaDebuggerCore;

// The string hash a state may be given. The stock library's own hash serves every state, so none is called.
using LuaStringHashFunction = uint64_t (*)(const char* text, size_t length);

// The debug object of one Lua state: it makes the state, owns it and closes it. The state's own thread.
class LuaDebugState : public LuaDebuggerObject {
public:
    // Set by qelde.Assert on a false value; never cleared, nothing waits on it.
    static constexpr uint32_t kFlagPauseRequested = 0x20000;
    static constexpr uint32_t kCommandCapacity = 64;
    static constexpr uint32_t kBackTraceFrames = 16;

    // A debugger command for the state: four words.
    struct StateCommand {
        uint32_t words[4];
    };

    // Makes the state with lua_newstate(allocator, userData); GetState is null when that failed.
    LuaDebugState(LuaDebuggerCore* core, lua_Alloc allocator, void* userData);
    // Detaches the state (its pointers cleared first), removes any debug hook and closes it.
    ~LuaDebugState() override;
    LuaDebugState(const LuaDebugState&) = delete;
    LuaDebugState& operator=(const LuaDebugState&) = delete;

    lua_State* GetState() const { return state_; }
    LuaDebuggerCore* GetCore() const { return core_; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    friend class LuaDebuggerCore;

    LuaDebuggerCore* core_;
    uint32_t flags_ = 0;  // the state's own thread
    lua_State* state_ = nullptr;
    int32_t stepIndices_[3] = {-1, -1, -1};
    DynamicArray<uint32_t> freeCommandSlots_;
    concurrent::Queue<StateCommand> commands_;
    LuaDebugSrcpoint sourcePoint_;
    LuaDebugBt backTrace_;
    LuaDebugVMInfo vmInfo_;
    int32_t currentLine_ = -1;
    int32_t reserved1_ = 0;
    SpinLock waitLock_;
    Condition waitCondition_;
    String texts_[2];
    LuaDebugFormatter formatter_;
    int32_t reserved2_[2] = {0, 0};
};

// The process-wide core. Registration and removal run on the thread that sets the VM pool up and tears it
// down; the session's service thread only pushes into the inbound stream.
class LuaDebuggerCore : public LuaDebuggerObject {
public:
    // Log lines are produced while the level is at most this.
    static constexpr int32_t kLogLevel = 1;
    // The log's line buffer: at most kLogLineSize - 1 characters of prefix and text.
    static constexpr size_t kLogLineSize = 512;
    static constexpr uint32_t kStateMapCapacity = 12;
    static constexpr uint32_t kSourceSetCapacity = 16;

    // Made by CreateLuaDebuggerCore: opens the server session, which starts "DE Server".
    LuaDebuggerCore();
    // Closes the session, deletes the inbound messages and the records.
    ~LuaDebuggerCore() override;
    LuaDebuggerCore(const LuaDebuggerCore&) = delete;
    LuaDebuggerCore& operator=(const LuaDebuggerCore&) = delete;

    // Registers debugState: remembered as first state when none is, entered in the state map, the session told
    // the count, set as its holder's debug state, and "New VM added." logged; true. False, registering
    // nothing, once frozen. Under the lock.
    bool Register(LuaDebugState* debugState);
    // Removes and destroys (closing its Lua state) the debug state of state's holder: "VM removed." logged,
    // erased from the map, the holder's pointer cleared; true. False, closing nothing, when the holder has
    // none. Under the lock unless frozen.
    bool Remove(lua_State* state);
    // No state is registered after this.
    void Freeze();
    bool IsFrozen() const { return frozen_.load(std::memory_order_acquire); }

    // A log line behind "lua(0x<state address> [<stack top>]) >>> ", or "lua(DE) >>> " without a debug state,
    // cut to kLogLineSize - 1 characters in all, sent as a text message of sub-kind 2 (queued while unlinked).
    void Log(const LuaDebugState* debugState, const char* format, ...) QEL_PRINTF_FORMAT(3, 4);
    // The same without a prefix.
    void LogPlain(const char* format, ...) QEL_PRINTF_FORMAT(2, 3);

    // The debug state registered for state, or null.
    LuaDebugState* FindDebugState(lua_State* state);
    uint32_t GetStateCount();
    LuaDebugState* GetFirstState() const { return firstState_.load(std::memory_order_acquire); }
    LuaDebugSession& GetSession() { return session_; }
    LuaDebugMsgStream& GetInbound() { return inbound_; }
    LuaDebugReceiver* GetReceiver() const { return receiver_; }
    void SetReceiver(LuaDebugReceiver* receiver) { receiver_ = receiver; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    // The session's callback (service thread): the message joins the inbound stream.
    static void OnSessionMessage(LuaDebugMessage* message, void* user);
    void SendText(uint32_t subKind, const char* text);

    int32_t logLevel_ = kLogLevel;
    uint32_t words_[4] = {0, 0, 0, 0};
    std::atomic<bool> frozen_{false};  // written under lock_; read anywhere (acquire)
    LuaDebugReceiver* receiver_;
    std::atomic<LuaDebugState*> firstState_{nullptr};  // set once (compare-exchange)
    LuaDebugState* selectedState_ = nullptr;            // nothing selects one
    AddressMap<lua_State, LuaDebugState*> states_;      // guarded by lock_ until frozen, then the pool's thread
    int32_t selectedCount_ = 0;                         // nothing selects one
    HashSet<LuaDebugSrc> sources_;
    SpinLock lock_;  // guards registration and removal before the freeze
    LuaDebugSession session_;
    LuaDebugMsgStream inbound_;
    LuaDebugReceiver builtInReceiver_;
};

// --- entry points ------------------------------------------------------------------------------------------

// Makes the core with receiver (or the built-in one when null) unless one exists or the core is frozen. The VM
// pool's set-up.
void CreateLuaDebuggerCore(LuaDebugReceiver* receiver = nullptr);
// Freezes the core: no state is registered after this. The VM pool's set-up.
void FreezeLuaDebuggerCore();
// Whether the core is frozen; cleared by DestroyLuaDebuggerCore. Any thread.
bool IsLuaDebuggerCoreFrozen();
// Closes the core's session, destroys the core and clears the frozen flag. The VM pool's teardown.
void DestroyLuaDebuggerCore();
// The core, or null. The pool's thread (and tests).
LuaDebuggerCore* GetLuaDebuggerCore();

// A new state with allocator and userData: made inside a debug object registered with the core when a core
// exists and is not frozen, else made plainly (no debug object). Null without memory. Any thread.
lua_State* LuaNewState(lua_Alloc allocator, void* userData, LuaStringHashFunction hash);
// Closes state through its debug object: true when it had one (see LuaDebuggerCore::Remove); false, leaving the
// state open, otherwise or for null. The thread that uses the state.
bool LuaCloseState(lua_State* state);

namespace impl {

// Registers the library "qelde" (Print, Assert) in state and pops it. Raises a Lua error when memory runs out.
void LuaOpenDebuggerLibrary(lua_State* state);

}  // namespace impl

}  // namespace qel
