// The registry of named enumerations.
#include "qel/serial/EnumRegistry.h"

#include <new>

#include "qel/kernel/SpinLock.h"
#include "qel/property/StringMap.h"

namespace qel {

namespace {

// Room the registry is given before any enumeration registers itself; more entries grow it.
constexpr uint32_t kInitialEnumCapacity = 16;

class EnumRegistry {
public:
    EnumRegistry() : enums_(kInitialEnumCapacity) {}
    EnumRegistry(const EnumRegistry&) = delete;
    EnumRegistry& operator=(const EnumRegistry&) = delete;
    ~EnumRegistry() {
        for (int32_t i = enums_.first; i != -1; i = enums_.entries[i].next) delete enums_.values[i];
    }

    EnumInfo* Register(int32_t kind, const String& name, uint32_t initialCapacity) {
        ScopedSpinLock hold(lock_);
        if (EnumInfo** found = enums_.FindValue(name)) {
            EnumInfo* info = *found;
            if (info->placeholder) {
                info->kind = kind;
                info->names.SetCapacity(initialCapacity > info->names.capacity ? initialCapacity : info->names.capacity);
                info->placeholder = false;
            }
            return info;
        }
        return Add(kind, name, initialCapacity, false);
    }

    uint32_t GetCapacity() {
        ScopedSpinLock hold(lock_);
        return enums_.capacity;
    }

    EnumInfo* Find(const String& name) {
        ScopedSpinLock hold(lock_);
        if (EnumInfo** found = enums_.FindValue(name)) return *found;
        return Add(EnumInfo::kKindEnumeration, name, 0, true);
    }

private:
    // Enters a new enumeration; null (and nothing entered) when memory runs out.
    EnumInfo* Add(int32_t kind, const String& name, uint32_t initialCapacity, bool placeholder) {
        try {
            auto* info = new EnumInfo(kind, name, initialCapacity);
            info->placeholder = placeholder;
            try {
                enums_.Insert(name, info);
            } catch (const std::bad_alloc&) {
                delete info;
                return nullptr;
            }
            return info;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    SpinLock lock_;
    StringMap<EnumInfo*> enums_;  // guarded by lock_; owns the enumerations
};

EnumRegistry& GetRegistry() {
    static EnumRegistry registry;
    return registry;
}

}  // namespace

EnumInfo* RegisterEnumInfo(int32_t kind, const String& name, uint32_t initialCapacity) {
    return GetRegistry().Register(kind, name, initialCapacity);
}

EnumInfo* FindEnumInfo(const String& name) { return GetRegistry().Find(name); }

uint32_t GetEnumRegistryCapacity() { return GetRegistry().GetCapacity(); }

namespace {

// The registry is made, with its start-up room, before main runs.
const bool enumRegistryPrepared = (GetRegistry(), true);

}  // namespace

}  // namespace qel
