// Global entity references: the set of variables and their release at the core module's end.
#include "qel/app/GlobalEntityPtr.h"

#include <algorithm>
#include <functional>

#include "qel/container/HashMap.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/DynamicArray.h"

namespace qel {
namespace {

struct GlobalList {
    SpinLock lock;
    AddressSet<EntityPtr> variables;  // guarded by lock
    bool closed = false;              // guarded by lock
};

// Built in static storage by its first use and never destroyed: static variables set during exit still find it.
GlobalList& GetGlobalList() {
    alignas(GlobalList) static unsigned char storage[sizeof(GlobalList)];
    static GlobalList* list = ::new (storage) GlobalList();
    return *list;
}

// Built on first use and never destroyed, like the variables it is for.
EntityPtr& ApplicationInstance() {
    alignas(EntityPtr) static unsigned char storage[sizeof(EntityPtr)];
    static EntityPtr* variable = ::new (storage) EntityPtr();
    return *variable;
}

}  // namespace

void GlobalEntityReferences::Add(EntityPtr* variable) {
    GlobalList& list = GetGlobalList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    // Out of memory: the variable is only not released by ReleaseAll.
    if (!list.closed) list.variables.Insert(variable);
}

void GlobalEntityReferences::Remove(EntityPtr* variable) {
    GlobalList& list = GetGlobalList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    if (!list.closed) list.variables.Erase(variable);
}

void SetGlobalEntityPtr(EntityPtr* variable, Entity* entity) {
    if (variable == nullptr) return;
    // Counted first, entered second, exchanged third, the old entity released last: the variable never holds an
    // uncounted entity, and the old one ends only once no variable points at it.
    EntityPtr counted(entity);
    if (entity != nullptr) {
        GlobalEntityReferences::Add(variable);
    } else {
        GlobalEntityReferences::Remove(variable);
    }
    *variable = std::move(counted);
}

void GlobalEntityReferences::Set(EntityPtr& variable, Entity* entity) { SetGlobalEntityPtr(&variable, entity); }

EntityPtr& GetApplicationInstanceVariable() { return ApplicationInstance(); }

void ReleaseApplicationInstance() { SetGlobalEntityPtr(&ApplicationInstance(), nullptr); }

void GlobalEntityReferences::ReleaseAll() {
    DynamicArray<Entity*> taken;
    {
        GlobalList& list = GetGlobalList();
        ScopedSpinLock<SpinLock> guard(list.lock);
        list.closed = true;
        DynamicArray<EntityPtr*> variables;
        for (auto it = list.variables.begin(); it != list.variables.end(); ++it) variables.PushBack(it->Key());
        std::sort(variables.begin(), variables.end(), std::less<EntityPtr*>());
        for (EntityPtr* variable : variables) {
            Entity* entity = variable->Take();
            if (entity != nullptr) taken.PushBack(entity);
        }
        list.variables.Clear();
    }
    for (Entity* entity : taken) impl::ReleaseEntityReference(entity);
}

void GlobalEntityReferences::Reopen() {
    GlobalList& list = GetGlobalList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    list.closed = false;
}

bool GlobalEntityReferences::IsListed(const EntityPtr* variable) {
    GlobalList& list = GetGlobalList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    return list.variables.Contains(const_cast<EntityPtr*>(variable));
}

uint32_t GlobalEntityReferences::GetListedCount() {
    GlobalList& list = GetGlobalList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    return static_cast<uint32_t>(list.variables.Count());
}

bool GlobalEntityReferences::IsClosed() {
    GlobalList& list = GetGlobalList();
    ScopedSpinLock<SpinLock> guard(list.lock);
    return list.closed;
}

}  // namespace qel
