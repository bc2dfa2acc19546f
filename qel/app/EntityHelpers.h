// Small helpers the engine core shares between its entity, loading and script layers: the handler list entity
// constructors take their handlers from, the hold a constructor keeps on its own entity, the data updater's
// version lookup and data paths, and a script-binding test.
#pragma once

#include <cstdint>
#include <iterator>

#include "qel/app/HandlerSlotList.h"
#include "qel/entity/Entity.h"

struct lua_State;

namespace qel {

class EntityUpdater;
class Path;

// The creation argument an entity's creator passes through the entity constructors: one handler slot per
// entity constructed with it, in construction order (TakeNextSlot).
using EntityHandlerList = impl::HandlerSlotList;

namespace impl {

// Held by an entity constructor that hands counted references to its entity while it runs (to a registry, a
// post-load functor, a script table): while the hold lives, dropping such a reference never brings the count to
// 0. The hold ends by a bare decrement, which never releases the entity, when Drop is called or the hold is
// destroyed; so the count is as the constructor found it, whether it returns or an exception leaves it (the
// rest of the object is then destroyed as usual, the entity base last). The constructing thread.
class EntitySelfHold {
public:
    explicit EntitySelfHold(Entity* entity) : entity_(entity) {
        if (entity_ != nullptr) entity_->AddRef();
    }
    EntitySelfHold(const EntitySelfHold&) = delete;
    EntitySelfHold& operator=(const EntitySelfHold&) = delete;
    ~EntitySelfHold() { Drop(); }

    // Ends the hold now; later calls do nothing.
    void Drop() {
        if (entity_ == nullptr) return;
        entity_->DropSelfReference();
        entity_ = nullptr;
    }

private:
    Entity* entity_;
};

}  // namespace impl

// Walks versions (an ordered set of unsigned 32-bit versions, smallest first) and answers true at the first
// element that is not smaller than version, storing it in *out when out is given; false when there is none.
template <class OrderedVersions>
bool FindFirstVersionAtLeast(const OrderedVersions& versions, uint32_t version, uint32_t* out) {
    for (auto it = std::begin(versions); it != std::end(versions); ++it) {
        const uint32_t candidate = static_cast<uint32_t>(*it);
        if (candidate < version) continue;
        if (out != nullptr) *out = candidate;
        return true;
    }
    return false;
}

// Adds a data path to the updater's list (at most eight): true, the path copied and the updater's paths marked
// for rebuilding; false, changing nothing, when eight are held already. The form without an updater uses the
// process-wide one (false when it cannot be made). Any thread.
bool AddUpdaterDataPath(EntityUpdater& updater, const Path& path);
bool AddUpdaterDataPath(const Path& path);

// Whether Lua's string test holds for the value at index: a string, or a number (which converts). The state's
// thread.
bool LuaIsString(lua_State* state, int index);

}  // namespace qel
