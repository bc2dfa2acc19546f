// qel::impl::HandlerSlotList: the handlers of a family of entities that an owner builds in a fixed order and
// rebuilds later, so that handles taken on the old entities name the new ones (see Entity's re-binding
// constructor).
#pragma once

#include <cstdint>

#include "qel/entity/EntityPtr.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/DynamicArray.h"

namespace qel::impl {

// A cursor and a growable array of handler slots (each a counted reference, or empty). Owned by the object
// that builds the family; used by the thread that builds it.
class HandlerSlotList {
public:
    using Slot = SharedPtr<HandlerT<Entity>>;

    HandlerSlotList() = default;
    HandlerSlotList(const HandlerSlotList&) = delete;
    HandlerSlotList& operator=(const HandlerSlotList&) = delete;

    // The slot at the cursor, appending an empty one when the cursor is at the end (the array grows to
    // 2 x count + 2 slots); the cursor then moves on. The reference stays valid until the next call. Throws
    // std::bad_alloc when memory runs out, and then nothing changed.
    Slot& GetNextSlot();
    // The same, under the name the entity constructors' handler list uses.
    Slot& TakeNextSlot() { return GetNextSlot(); }
    // Back to the first slot, before the family is built again in the same order.
    void Rewind() { cursor = 0; }
    // Drops every handler and empties the list.
    void Clear();

    uint32_t GetSlotCount() const { return slots.count; }
    uint32_t GetCapacity() const { return slots.capacity; }

    int32_t cursor = 0;
    DynamicArray<Slot> slots;
};

}  // namespace qel::impl
