// Reading and pushing entities in Lua, the light-userdata metatable (properties by name, methods through the
// class tables, printing) and the enumeration name conversions.
#include "qel/script/LuaEntity.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertySetters.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/EnumInfo.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaInteger.h"
#include "qel/script/LuaProperty.h"
#include "qel/script/LuaVMPool.h"
#include "qel/script/LuaValue.h"
#include "qel/script/LuaValueTypes.h"
#include "qel/value/Convert.h"

namespace qel {
namespace {

constexpr const char kEntityTypeName[] = "Entity";
constexpr const char kHandlePrefix[] = "0x";
constexpr const char kEnumSeparator = '|';
constexpr const char kNoFlagsText[] = "0";
// Bits of an enumeration value a flag name can stand for.
constexpr int32_t kFlagBitMask = 31;
constexpr size_t kEntityTextSize = 512;

// Lua argument positions of the metamethods.
constexpr int kEntityArgument = 1;
constexpr int kKeyArgument = 2;
constexpr int kValueArgument = 3;

bool IsHandleText(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TSTRING) return false;
    return std::strncmp(lua_tostring(state, index), kHandlePrefix, sizeof(kHandlePrefix) - 1) == 0;
}

int InstallInState(lua_State* state) {
    lua_pushlightuserdata(state, nullptr);
    luaL_newmetatable(state, kLuaLightUserDataMetatable);
    lua_pushcfunction(state, &LuaEntityIndex);
    lua_setfield(state, -2, GetLuaKey(kLuaKeyIndex).GetText());
    lua_pushcfunction(state, &LuaEntityNewIndex);
    lua_setfield(state, -2, GetLuaKey(kLuaKeyNewIndex).GetText());
    lua_pushcfunction(state, &LuaEntityToString);
    lua_setfield(state, -2, GetLuaKey(kLuaKeyToString).GetText());
    lua_setmetatable(state, -2);
    lua_pop(state, 1);
    return 0;
}

// The property a script names on entity, when it may read (or write) it: the entity's dynamic properties
// always; a class property only when its script access allows it.
const PropertyInfo* FindVisibleProperty(const Entity& entity, const String& name, uint32_t accessFlag) {
    const PropertyInfo* info = FindScriptProperty(entity, name);
    if (info == nullptr || IsDynamicProperty(entity, info)) return info;
    return info->accessor != nullptr && (info->accessor->flags & accessFlag) != 0 ? info : nullptr;
}

bool IsSingleValued(const PropertyInfo& info) {
    return info.container == kContainerStaticArray && info.arraySize == 1;
}

// Element 0 of a single-valued property, a class-wide (static) one included.
Value ReadSingle(Entity& entity, const PropertyInfo* info) {
    if (info->storage == kStorageClass) return entity.GetEntityInfo().GetClassPropertyValue(info);
    return GetValue(entity, info);
}

// An integer value as the enumeration conversions take it: integers as they are, float and double truncated,
// bool as 0 or 1.
int64_t EnumNumber(const Value& value) {
    switch (value.GetType()) {
        case kTypeFloat:
        case kTypeDouble:
            return TruncateToInt64(value.ToDouble());
        case kTypeBool:
            return value.ToBool() ? 1 : 0;
        default:
            return value.ToInt64();
    }
}

// The class whose class-wide property info is: its storage belongs to the class, not to the entity.
EntityInfo& ClassOfEntity(const Entity& entity) { return const_cast<EntityInfo&>(entity.GetEntityInfo()); }

// Stores value into element 0 of info: through the class for a static property, else the typed setter.
template <class T>
void Store(Entity& entity, const PropertyInfo* info, const T& value) {
    if (info->storage == kStorageClass) {
        ClassOfEntity(entity).SetClassPropertyValue(info, Value(value));
        return;
    }
    SetPropertyAt<T>(entity, info, 0, value, /*notify=*/true);
}

// Argument 3 stored into element 0 by the property's type.
void StoreByType(lua_State* state, Entity& entity, const PropertyInfo* info) {
    constexpr int v = kValueArgument;
    switch (info->type) {
        case kTypeInt8:
            return Store(entity, info, static_cast<int8_t>(LuaToInteger(state, v)));
        case kTypeUInt8:
            return Store(entity, info, static_cast<uint8_t>(LuaToInteger(state, v)));
        case kTypeInt16:
            return Store(entity, info, static_cast<int16_t>(LuaToInteger(state, v)));
        case kTypeUInt16:
            return Store(entity, info, static_cast<uint16_t>(LuaToInteger(state, v)));
        case kTypeInt32:
            return Store(entity, info, static_cast<int32_t>(LuaToInteger(state, v)));
        case kTypeUInt32:
            return Store(entity, info, static_cast<uint32_t>(LuaToInteger(state, v)));
        case kTypeInt64:
            return Store(entity, info, LuaToTypedValue(state, v, kTypeInt64).ToInt64());
        case kTypeUInt64:
            return Store(entity, info, static_cast<uint64_t>(LuaToTypedValue(state, v, kTypeUInt64).ToInt64()));
        case kTypeFloat:
            return Store(entity, info, LuaToFloat(state, v));
        case kTypeDouble:
            return Store(entity, info, LuaToDouble(state, v));
        case kTypeBool:
            return Store(entity, info, LuaToBool(state, v));
        case kTypeString:
            return Store(entity, info, LuaToString(state, v));
        case kTypePath:
            return Store(entity, info, LuaToPath(state, v));
        case kTypeEntityPtr:
            return Store(entity, info, EntityPtr(LuaGetEntity(state, v)));
        case kTypeVector3:
            return Store(entity, info, LuaTo<Vector3>(state, v));
        case kTypeVector4:
            return Store(entity, info, LuaTo<Vector4>(state, v));
        case kTypeQuat:
            return Store(entity, info, LuaTo<Quat>(state, v));
        case kTypeMatrix3:
            return Store(entity, info, LuaTo<Matrix3>(state, v));
        case kTypeMatrix4:
            return Store(entity, info, LuaTo<Matrix4>(state, v));
        case kTypeColor:
            return Store(entity, info, LuaTo<Color>(state, v));
        case kTypeWideVector3:
            return Store(entity, info, LuaTo<math::WideVector3>(state, v));
        case kTypeFilePtr:
            return Store(entity, info, LuaGetFilePtr(state, v));
        case kTypeEntityHandle: {
            Entity* target = LuaGetEntity(state, v);
            return Store(entity, info, target != nullptr ? target->GetHandle() : EntityHandle());
        }
        case kTypeEntityLink:
            return Store(entity, info, EntityLink(LuaGetEntity(state, v)));
        default:
            return;  // PropertyInfo: nothing is stored
    }
}

// The key at index as an engine String, when it is a Lua string: its id alone (lookups go by id), so that keys
// scripts make up are not interned.
bool ReadNameKey(lua_State* state, int index, String* name) {
    if (lua_type(state, index) != LUA_TSTRING) return false;
    *name = String(LuaReadStringKey(state, index));
    return true;
}

}  // namespace

// --- reading and pushing entities ---------------------------------------------------------------------------------

void LuaPushEntity(lua_State* state, Entity* entity) {
    if (entity != nullptr) entity->DeferRelease();
    lua_pushlightuserdata(state, entity);
}

void LuaPushNullEntity(lua_State* state) { lua_pushlightuserdata(state, nullptr); }

bool LuaIsEntity(lua_State* state, int index) {
    if (lua_type(state, index) == LUA_TLIGHTUSERDATA) return true;
    if (!IsHandleText(state, index)) return false;
    return static_cast<bool>(EntityHandle::FromText(lua_tostring(state, index)).GetEntity());
}

EntityPtr LuaToEntity(lua_State* state, int index) {
    if (lua_type(state, index) == LUA_TLIGHTUSERDATA) {
        return EntityPtr(static_cast<Entity*>(lua_touserdata(state, index)));
    }
    if (IsHandleText(state, index)) return EntityHandle::FromText(lua_tostring(state, index)).GetEntity();
    return EntityPtr();
}

EntityPtr LuaCheckEntity(lua_State* state, int index) {
    if (lua_type(state, index) == LUA_TLIGHTUSERDATA) {
        return EntityPtr(static_cast<Entity*>(lua_touserdata(state, index)));
    }
    if (IsHandleText(state, index)) {
        EntityPtr entity = EntityHandle::FromText(lua_tostring(state, index)).GetEntity();
        if (entity) return entity;
    }
    luaL_typerror(state, index, kEntityTypeName);
    return EntityPtr();
}

Entity* LuaGetEntity(lua_State* state, int index) {
    if (lua_type(state, index) == LUA_TLIGHTUSERDATA) return static_cast<Entity*>(lua_touserdata(state, index));
    // The handle keeps no reference: the entity is the one its handler is bound to while it lives.
    return LuaToEntity(state, index).Get();
}

FilePtr LuaGetFilePtr(lua_State* state, int index) { return LuaToFilePtr(state, index); }

// --- metamethods ---------------------------------------------------------------------------------------------------

int LuaEntityIndex(lua_State* state) {
    return impl::LuaCallCatching(state, [&] {
        const EntityPtr entity = LuaCheckEntity(state, kEntityArgument);
        String name;
        if (entity && ReadNameKey(state, kKeyArgument, &name)) {
            const PropertyInfo* info = FindVisibleProperty(*entity, name, PropertyAccessor::kFlagReadable);
            if (info != nullptr) {
                if (!IsSingleValued(*info)) {
                    impl::LuaProperty::Push(state, entity.Get(), info);
                    return 1;
                }
                const Value value = ReadSingle(*entity, info);
                if (info->enumInfo != nullptr) {
                    const String text = GetEnumText(*info->enumInfo, EnumNumber(value));
                    if (text.IsEmpty()) return luaL_error(state, "cannot get an enum value!");
                    LuaPushString(state, text);
                    return 1;
                }
                return LuaPushValueOrFail(state, value) ? 1 : 0;
            }
        }
        // A key that names no visible property: the class tables (functions bound with the class declarations).
        if (!entity) {
            lua_getglobal(state, kEntityTypeName);
        } else {
            // The entity's class is native and completely registered: its chain is read without the lock.
            lua_pushnil(state);
            for (const EntityInfo* walk = &entity->GetEntityInfo(); walk != nullptr; walk = walk->superClass) {
                lua_pop(state, 1);
                lua_getglobal(state, walk->name.GetText());
                if (lua_istable(state, -1)) break;
            }
        }
        if (!lua_istable(state, -1)) return 0;
        lua_pushvalue(state, kKeyArgument);
        lua_gettable(state, -2);
        return 1;
    });
}

int LuaEntityNewIndex(lua_State* state) {
    return impl::LuaCallCatching(state, [&] {
        const EntityPtr entity = LuaCheckEntity(state, kEntityArgument);
        String name;
        if (!entity || !ReadNameKey(state, kKeyArgument, &name)) return 0;
        const PropertyInfo* info = FindVisibleProperty(*entity, name, PropertyAccessor::kFlagWritable);
        if (info == nullptr) return 0;
        if (!IsSingleValued(*info)) return luaL_error(state, "cannot set array / map property");
        if (info->enumInfo != nullptr && lua_isstring(state, kValueArgument)) {
            int32_t number = 0;
            const LuaStringKey text = LuaReadStringKey(state, kValueArgument);
            if (Succeeded(ParseEnumText(*info->enumInfo, text.text, text.length, &number))) {
                if (info->storage == kStorageClass) {
                    ClassOfEntity(*entity).SetClassPropertyValue(info, Value(number));
                } else {
                    SetValueAt(*entity, info, 0, Value(number), /*notify=*/true);
                }
                return 0;
            }
            // Not a name: stored as a number of the property's type below.
        }
        StoreByType(state, *entity, info);
        return 0;
    });
}

int LuaEntityToString(lua_State* state) {
    return impl::LuaCallCatching(state, [&] {
        const EntityPtr entity = LuaToEntity(state, kEntityArgument);
        if (!entity) {
            lua_pushstring(state, "NULL ENTITY");
            return 1;
        }
        char text[kEntityTextSize];
        std::snprintf(text, sizeof(text), "%s: 0x%016" PRIxPTR, entity->GetEntityInfo().name.GetText(),
                      reinterpret_cast<uintptr_t>(entity.Get()));
        lua_pushstring(state, text);
        return 1;
    });
}

bool LuaInstallEntityAccess(lua_State* state) {
    if (state == nullptr) return false;
    const int top = lua_gettop(state);
    const bool installed = lua_cpcall(state, &InstallInState, nullptr) == 0;
    lua_settop(state, top);
    return installed;
}

void LuaInstallEntityAccess() {
    ForEachLuaState([](lua_State* state) { LuaInstallEntityAccess(state); });
}

// --- enumeration names -----------------------------------------------------------------------------------------------

String GetEnumText(const EnumInfo& info, int64_t value) {
    if (info.kind == EnumInfo::kKindEnumeration) {
        if (value < 0 || value >= static_cast<int64_t>(info.names.count)) return String();
        return info.names[static_cast<uint32_t>(value)];
    }
    if (info.kind != EnumInfo::kKindFlags) return String();
    std::string joined;
    for (uint32_t i = 0; i < info.names.count && i < 64; ++i) {
        if ((static_cast<uint64_t>(value) & (uint64_t{1} << i)) == 0) continue;
        if (!joined.empty()) joined.push_back(kEnumSeparator);
        joined.append(info.names[i].GetText(), info.names[i].GetLength());
    }
    if (joined.empty()) return String(kNoFlagsText);
    return String(joined.c_str(), static_cast<uint32_t>(joined.size()));
}

Result ParseEnumText(const EnumInfo& info, const String& text, int32_t* value) {
    return ParseEnumText(info, text.GetText(), text.GetLength(), value);
}

Result ParseEnumText(const EnumInfo& info, const char* text, uint32_t length, int32_t* value) {
    *value = 0;
    // Names are looked up by id: a script's text is not interned.
    if (info.kind == EnumInfo::kKindEnumeration) return info.FindValue(String(MakeStringId(text, length)), *value);
    if (info.kind != EnumInfo::kKindFlags) return kResultEnumKindUnsupported;
    if (length == 1 && text[0] == kNoFlagsText[0]) return kResultOk;
    Result result = kResultOk;
    const char* part = text;
    const char* end = text + length;
    for (;;) {
        const auto* separator = static_cast<const char*>(std::memchr(part, kEnumSeparator, static_cast<size_t>(end - part)));
        const char* partEnd = separator != nullptr ? separator : end;
        const String partName(MakeStringId(part, static_cast<uint32_t>(partEnd - part)));
        const int32_t* index = info.indices.FindValue(partName);
        if (index == nullptr) {
            result = kResultNameNotFound;
        } else {
            *value |= static_cast<int32_t>(1u << (*index & kFlagBitMask));
        }
        if (separator == nullptr) break;
        part = separator + 1;
    }
    return result;
}

}  // namespace qel
