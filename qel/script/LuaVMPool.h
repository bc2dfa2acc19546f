// The pool of Lua holders all script work runs in (one holder), the lease by which a thread borrows it, the
// queue of functors other threads post to it, and the registration passes over every pooled state.
//
// A thread leases the holder for the duration of its work; nested leases on the same thread return the same
// holder and only the outermost one gives it back. A thread that holds a lease never waits for one: Acquire
// answers the thread's own holder first, and the pool's garbage-collection job only tries to lease.
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "qel/kernel/SharedObject.h"
#include "qel/script/Functor.h"
#include "qel/script/Lua.h"

namespace qel {

class LuaVMPool {
public:
    // The pool never holds more than this many holders.
    static constexpr uint32_t kMaximumVMCount = 1;

    // Sets the pool up with one holder whatever requestedCount says (0 stands for the job pool's worker
    // count; anything above 1 becomes 1): the holder is built with the engine's libraries, the pool's
    // garbage-collection job and executor callback are handed to the current job pool (when there is one).
    // False, changing nothing, when the pool is set up already or the holder could not be built. The core
    // module's thread, before any script runs.
    static bool Initialize(uint32_t requestedCount);
    // Tears the pool down: waits until no other thread leases the holder (a lease of the calling thread is
    // ended), destroys the holder (closing its state; functors still queued are dropped unrun) and asks the
    // job pool to let the garbage-collection job go. Nothing when the pool is not set up. The core module's
    // thread.
    static void Finalize();

    // The holders in the pool: 1 while set up, else 0. Any thread (a snapshot).
    static uint32_t GetCount();
    // The holder at index (null at or beyond the count). Any thread; use it only while leased or in a
    // registration pass.
    static Lua* GetVM(uint32_t index);
    // The holder the calling thread leases, or null.
    static Lua* GetCurrentVM();

    // Leases a holder for the calling thread: the thread's own when it holds one (*wasHeld = true), else a
    // free one, waiting without spinning until a holder comes back. With runPending, the holder's queued
    // functors run first, in queue order. Null (and *wasHeld = false) only when the pool is not set up.
    // Any thread.
    static Lua* Acquire(bool runPending, bool* wasHeld = nullptr);
    // Acquire without waiting: null when the holder is leased by another thread or the pool is not set up.
    static Lua* TryAcquire(bool runPending, bool* wasHeld = nullptr);
    // Ends the calling thread's lease of vm and makes it free for other threads. vm must be the calling
    // thread's current holder; nothing for null.
    static void Release(Lua* vm);

    // Runs every holder's queued functors, holder by holder in index order, on the calling thread without
    // leasing. The core module's thread at shutdown (no script runs then).
    static void RunAllPendingFunctors();
};

// A lease as a scope: the holder (null when the pool is not set up), whether the thread held it already, and
// the stack top to restore at the end (-1: none). At the end the top is restored, and an outermost lease gives
// the holder back. The thread that made it.
class LuaVMLease {
public:
    // Leases through LuaVMPool::Acquire; restoreTop keeps the stack top found at the start.
    explicit LuaVMLease(bool runPending = false, bool restoreTop = false);
    // Adopts an Acquire result and its was-held flag; savedTop -1 for none.
    LuaVMLease(Lua* vm, bool wasHeld, int savedTop = -1) : vm_(vm), savedTop_(savedTop), wasHeld_(wasHeld) {}
    ~LuaVMLease();
    LuaVMLease(const LuaVMLease&) = delete;
    LuaVMLease& operator=(const LuaVMLease&) = delete;

    Lua* GetVM() const { return vm_; }
    // The leased state, or null without a holder.
    lua_State* GetState() const { return vm_ != nullptr ? vm_->GetState() : nullptr; }
    bool WasHeld() const { return wasHeld_; }

private:
    Lua* vm_;
    int savedTop_;
    bool wasHeld_;
};

// Records the pool's count and the calling thread's holder so that a caller can visit every holder with
// LuaVMPool::GetVM in index order. Leases nothing, restores nothing. The core module's thread.
class LuaVMEnumeration {
public:
    LuaVMEnumeration() : count_(LuaVMPool::GetCount()), current_(LuaVMPool::GetCurrentVM()) {}
    uint32_t GetCount() const { return count_; }
    Lua* GetCurrentVM() const { return current_; }

private:
    uint32_t count_;
    Lua* current_;
};

// Calls function(state, user) for every pooled state in index order on the calling thread, each under a lease
// (nested when the thread holds it already). function must not set up or tear down the pool. Any thread.
void ForEachLuaState(void (*function)(lua_State* state, void* user), void* user);
template <class F>
void ForEachLuaState(F&& function) {
    ForEachLuaState([](lua_State* state, void* user) { (*static_cast<F*>(user))(state); }, &function);
}

// Registers the library name with the functions of the null-terminated list (LuaRegisterLibrary, each through
// the exception-catching trampoline) in every pooled state in index order, each in a protected call so that
// running out of memory leaves that state without it. States made later do not get it. Any thread.
void LuaRegisterLibraryInAllVMs(const char* name, const luaL_Reg* list);

}  // namespace qel
