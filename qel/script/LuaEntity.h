// Entities in Lua: how bindings read an entity from a Lua argument and push one, the shared metatable of light
// userdata through which scripts read and write an entity's properties by name and call its class's functions
// as methods, printing an entity, and the conversions between enumeration names and numbers.
//
// An entity in Lua is a light userdata holding its address (a null one is the script's null entity); reads also
// accept a handle's text form ("0x" followed by the handler's id and address), resolved to the live entity.
//
// What a script sees of an entity e:
//   e.name        a visible property (the entity's dynamic properties, then the class properties whose script
//                 access allows reading): a single value as its script form (LuaValue.h), an enumeration as
//                 its name, an array or map as a property object (LuaProperty.h)
//   e.name = v    the same properties when writable; an array or map raises "cannot set array / map
//                 property"; an unknown property (or a non-string key) is ignored
//   e.Method      anything else: looked up in the class table of the entity's class (its nearest ancestor with
//                 a table in this state; "Entity" for the null entity)
//   tostring(e)   "<class name>: 0x<address as 16 hexadecimal digits>", or "NULL ENTITY"
#pragma once

#include <lua.hpp>

#include <cstdint>

#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/File.h"
#include "qel/kernel/Result.h"
#include "qel/value/String.h"

namespace qel {

class Entity;
class EnumInfo;

// The name of the registry metatable shared by all light userdata.
inline constexpr const char* kLuaLightUserDataMetatable = "LightUserData";
// An enumeration kind the conversions below do not serve.
inline constexpr Result kResultEnumKindUnsupported = MakeResult(kSeverityError, kFacilityEntity, 0x15);  // 0x84E89015

// --- reading and pushing entities (the thread running the script) -----------------------------------------

// Hands a reference to entity to the deferred release pool (so it outlives the script's use of the raw
// address), then pushes its address as a light userdata; null pushes the null entity.
void LuaPushEntity(lua_State* state, Entity* entity);
// Pushes the null entity.
void LuaPushNullEntity(lua_State* state);
// True for any light userdata (the null entity too) and for a string beginning with "0x" that names a live
// entity through its handle; false otherwise.
bool LuaIsEntity(lua_State* state, int index);
// The entity of a light userdata (its address, unchecked; empty for null) or of a handle text; empty for
// anything else. The result holds a reference.
EntityPtr LuaToEntity(lua_State* state, int index);
// LuaToEntity for a light userdata or a handle text that resolves; anything else raises Lua's argument type
// error for the type "Entity".
EntityPtr LuaCheckEntity(lua_State* state, int index);
// The address LuaToEntity gives, without a reference.
Entity* LuaGetEntity(lua_State* state, int index);
// The file the slot names (LuaToFilePtr, LuaValue.h).
FilePtr LuaGetFilePtr(lua_State* state, int index);

// --- metamethods -----------------------------------------------------------------------------------------------

// "__index" of light userdata (arguments: entity, key); see the top of the file.
int LuaEntityIndex(lua_State* state);
// "__newindex" of light userdata (arguments: entity, key, value); no results.
int LuaEntityNewIndex(lua_State* state);
// "__tostring" of light userdata.
int LuaEntityToString(lua_State* state);

// Makes the registry metatable "LightUserData" (created or fetched) with the three metamethods the metatable of
// light userdata in state. Runs protected: false when memory ran out (the state then lacks it). The thread
// that holds the state.
bool LuaInstallEntityAccess(lua_State* state);
// The same in every pooled state, in pool order (the core module's start).
void LuaInstallEntityAccess();

// --- enumeration names ---------------------------------------------------------------------------------------------

// The script text of value: a plain enumeration (kind 0) the name of entry value (empty outside the entries);
// bit flags (kind 1) the names of the set bits among the entries, in entry order, joined by "|", or "0" when
// none is set; any other kind the empty text.
String GetEnumText(const EnumInfo& info, int64_t value);
// The number of text: kind 0 the value of that name (kResultNameNotFound and 0 for an unknown name); kind 1 "0"
// gives 0, else each "|"-separated name sets bit (its index AND 31), an unknown part giving kResultNameNotFound
// while the known parts still count; any other kind kResultEnumKindUnsupported.
Result ParseEnumText(const EnumInfo& info, const String& text, int32_t* value);
// The same for length bytes of text (a script's text, not interned).
Result ParseEnumText(const EnumInfo& info, const char* text, uint32_t length, int32_t* value);

}  // namespace qel
