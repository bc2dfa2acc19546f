// The engine's geometric and colour values in scripts: Color, Vector3, Vector4, Quat, Matrix3, Matrix4 and
// WideVector3 as Lua full userdata with a registry metatable per type ("qel." + the type name), each with a global
// type table that constructs values (Vector3(1, 2, 3)) and holds the type's functions, and the metatable holding
// its methods and operators (v:Dot(w), a + b). "qel.File" and an empty global File sit beside them.
//
// A value's userdata holds one copy of the engine value and nothing else; values are immutable from scripts
// (every operation makes a new one). A userdata's payload is only 8-byte aligned, so the 16-byte-aligned math
// types are copied in and out, never used in place.
//
// The engine-side operations (16 of the 35 type/operation pairs exist, as listed beside each):
//   LuaIs<T>(state, index)            whether the slot is a T; never raises       Color Vector3 Vector4 Quat Matrix3 Matrix4
//   LuaPush<T>(state, value)          a new userdata holding value                 all seven
//   LuaTo<T>(state, index)            the value, or T's default when not a T       all seven
//   LuaCheck<T>(state, index)         the value, or Lua's type error naming "qel.T" Vector3 Vector4 Quat Matrix3 Matrix4 WideVector3
//   LuaOpt<T>(state, index, fallback) the value, or fallback when not a T          Vector3 Quat
// Defaults: zero for Color, Vector3, Vector4 and WideVector3, (0, 0, 0, 1) for Quat, identity for the matrices.
// All run on the thread that holds the state.
#pragma once

#include <lua.hpp>

#include "qel/value/Color.h"
#include "qel/value/Math.h"
#include "qel/value/WideVector3.h"

namespace qel {

template <class T>
bool LuaIs(lua_State* state, int index);
template <class T>
void LuaPush(lua_State* state, const T& value);
template <class T>
T LuaTo(lua_State* state, int index);
template <class T>
T LuaCheck(lua_State* state, int index);
template <class T>
T LuaOpt(lua_State* state, int index, const T& fallback);

// The registration steps a new state runs (each as a native function under LuaProtectedCallNoResult, so that a
// failure leaves the others to run): the vector, quaternion, matrix and wide-vector types; Color; File. Each
// returns 0 and raises a Lua error when memory runs out.
int LuaOpenVectorTypes(lua_State* state);
int LuaOpenColorType(lua_State* state);
int LuaOpenFileType(lua_State* state);

// Runs the three steps above in state, each protected; the stack is as on entry. The state's thread.
void LuaOpenValueTypeLibraries(lua_State* state);

namespace math {

// v scaled to unit length with a reciprocal square root estimate refined by one Newton-Raphson step; a zero
// vector gives non-finite components.
Vector3 Normalize(const Vector3& v);
Vector4 Normalize(const Vector4& v);
Quat Normalize(const Quat& q);

}  // namespace math

}  // namespace qel
