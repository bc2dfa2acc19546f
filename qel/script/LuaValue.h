// qel::Value on a Lua stack: a value pushed in its script form, and a stack slot read back as a value (of a given
// property type, or of the type the slot suggests).
//
// Script forms by type id (pushed by LuaPushValue; read by LuaToTypedValue):
//   0-5   int8 ... uint32   number            the number rounded to the nearest integer (LuaToInteger), then
//                                             its low 8, 16 or 32 bits; 0 for a value that is not a number
//   6, 7  int64, uint64     number (nearest)  the number truncated toward zero
//   8, 9  float, double     number            the number (narrowed to float for 8)
//   10    bool              boolean           Lua truth
//   11    String            string            the text of a string or number, else empty
//   12    Path              string            as String, made a Path
//   13    EntityPtr         light userdata    the entity the slot names (light userdata, or "0x" handle text)
//   14-19 Vector3 ... Color "qel.<Type>" userdata   LuaTo<T> (T's default when the slot is not one)
//   20    FilePtr           the path, or "Null File" for none   LuaToFilePtr
//   21    EntityHandle      the entity it resolves to (NULL when gone)   the handle of the entity read as 13
//   22    EntityLink        the entity it resolves to (NULL when none)   a link to the entity read as 13
//   23    PropertyInfo      nil               the empty value (int32 0)
//   24    WideVector3       "qel.WideVector3" userdata   LuaTo<WideVector3>
// Every function runs on the thread that holds the state and pops none of the caller's values.
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "qel/entity/EntityPtr.h"
#include "qel/entity/File.h"
#include "qel/value/Value.h"

namespace qel {

// Pushes exactly one Lua value for value, by its type id (see the top of the file). An entity is kept alive
// for the state through the deferred release pool.
void LuaPushValue(lua_State* state, const Value& value);
// LuaPushValue as single-valued entity properties read: strings and paths keep their engine ids, a FilePtr
// pushes its File entity (NULL when empty), and PropertyInfo (or an unknown type id) pushes nothing and gives
// false.
bool LuaPushValueOrFail(lua_State* state, const Value& value);
// LuaPushNumber<T>: the number pushes of the ten numeric types (int8 ... uint64, float, double; a uint64 as its
// unsigned value, nearest double).
template <class T>
void LuaPushNumber(lua_State* state, T value);

// The slot read as the given property type (see the top of the file); any other id gives the empty value.
Value LuaToTypedValue(lua_State* state, int index, int32_t type);
// The slot read without a type: boolean -> bool, number -> double, string -> String (also "0x" texts), light
// userdata -> EntityPtr, then a "qel.Vector3", "qel.Vector4", "qel.Quat", "qel.Matrix3", "qel.Matrix4" or
// "qel.Color" userdata -> that type; anything else (nil, tables, functions, threads, a WideVector3, other
// userdata) -> the empty value. The stack height is restored, also when an error unwinds.
Value LuaToValue(lua_State* state, int index);
// The file the slot names: the File entity it names (empty for another entity); else, for a string or number,
// the file registered under that path (a leading "./" dropped; nothing is created); else empty.
FilePtr LuaToFilePtr(lua_State* state, int index);
// Pushes the entity handle resolves to (NULL when gone).
void LuaPushHandleEntity(lua_State* state, const EntityHandle& handle);

}  // namespace qel
