// The process-wide registry of named enumerations: enumerations registered by name, and placeholders for
// names looked up before their enumeration is defined.
#pragma once

#include <cstdint>

#include "qel/property/EnumInfo.h"
#include "qel/value/String.h"

namespace qel {

// The enumeration registered under name, created (kind, initial capacity) when absent. A placeholder that
// FindEnumInfo made earlier becomes the real one: its kind is set, its room grows to the capacity and its
// placeholder mark is cleared; descriptors that already point to it keep working. The registry owns the
// enumeration until exit. Null only when memory runs out. Any thread.
EnumInfo* RegisterEnumInfo(int32_t kind, const String& name, uint32_t initialCapacity);

// The enumeration registered under name; when there is none, a new placeholder (kind 0, no names,
// `placeholder` set) entered under that name. Null only when memory runs out. Any thread.
EnumInfo* FindEnumInfo(const String& name);

// The registry's entry room (16 from start-up on; it grows as enumerations register). A snapshot; any thread.
uint32_t GetEnumRegistryCapacity();

}  // namespace qel
