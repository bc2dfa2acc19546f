// The record in which strings cross between the engine and Lua: the text, its length and its engine id.
#pragma once

#include <cstdint>

#include "qel/string/StringId.h"
#include "qel/value/String.h"

namespace qel {

// Fields in this order. The text is not owned: it is valid while the Lua string it came from lives. An id of
// 0 means the id has not been computed yet. A plain record; any thread that owns it.
struct LuaStringKey {
    const char* text = nullptr;
    uint32_t length = 0;
    StringId id = 0;

    // When the id is 0: computes the engine id of the text, keeps it and writes it through idSlot (when not
    // null). A key with an id is left alone.
    void EnsureId(StringId* idSlot) {
        if (id != 0) return;
        id = MakeStringId(text, length);
        if (idSlot != nullptr) *idSlot = id;
    }
    // The ids are equal (texts are not compared).
    bool Equals(const String& other) const { return id == other.GetId(); }
};

}  // namespace qel
