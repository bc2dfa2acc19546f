// Global entity references: process-wide entity pointers (singletons held as entities), tracked so that the core
// module's end can release them all at once, and the application's instance variable beside them.
#pragma once

#include <cstdint>

#include "qel/entity/EntityPtr.h"

namespace qel {

// The process-wide set of the addresses of entity pointer variables that hold an entity, guarded by one spin
// lock. Open from the first use; ReleaseAll closes it, after which variables can still be set (counted and
// exchanged) but are not tracked.
class GlobalEntityReferences {
public:
    GlobalEntityReferences() = delete;

    // Under the lock, enters (respectively removes) the variable's address; ignored once closed. Any thread.
    static void Add(EntityPtr* variable);
    static void Remove(EntityPtr* variable);
    // Closes the set and empties every entered variable in address order, taking each entity out atomically
    // (the variable is null afterwards) and dropping its reference outside the lock (an entity ending here may
    // set variables). The core module's end.
    static void ReleaseAll();
    // Opens the set again for a new start of the core module. The core module's start.
    static void Reopen();

    // SetGlobalEntityPtr, for the holders that name it this way.
    static void Set(EntityPtr& variable, Entity* entity);

    // For checks and tests: whether variable is entered, how many are, and whether the set is closed.
    static bool IsListed(const EntityPtr* variable);
    static uint32_t GetListedCount();
    static bool IsClosed();
};

// The name the singletons of the entity layer use.
using GlobalEntityPtr = GlobalEntityReferences;

// Sets a process-wide variable: with an entity, takes a reference and enters the variable; with null, removes
// it; then exchanges the variable's entity atomically and drops the reference of the one it held (the last
// reference hands that entity to its release). Any thread.
void SetGlobalEntityPtr(EntityPtr* variable, Entity* entity);

// The variable holding the current application (set by the application's constructor). Any thread reads it
// through its own copies.
EntityPtr& GetApplicationInstanceVariable();
// Empties the application's instance variable: SetGlobalEntityPtr(variable, null). The core framework's
// ReleaseApplication.
void ReleaseApplicationInstance();

}  // namespace qel
