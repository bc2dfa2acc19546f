// Property objects, their metamethods and iterators, and the globals pairs, ipairs and NULL.
//
// Map: element access | common start | metamethods | iteration | globals
#include "qel/script/LuaProperty.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/EnumInfo.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaInteger.h"
#include "qel/script/LuaVMPool.h"
#include "qel/script/LuaValue.h"

namespace qel::impl {
namespace {

constexpr int kObjectArgument = 1;
constexpr int kKeyArgument = 2;
constexpr int kValueArgument = 3;
constexpr size_t kTextSize = 512;

const String& MetatableName() {
    static const String name(LuaProperty::kMetatableName);
    return name;
}

// --- element access (class-wide properties through their class, the others through the entity) ---------------

bool IsClassWide(const PropertyInfo* info) { return info->storage == kStorageClass; }

Value GetElement(Entity& entity, const PropertyInfo* info, int64_t index) {
    if (index < 0 || index > static_cast<int64_t>(UINT32_MAX)) {
        Value fallback;
        fallback.MakeDefault(*info);
        return fallback;
    }
    const auto slot = static_cast<uint32_t>(index);
    if (IsClassWide(info)) return entity.GetEntityInfo().GetClassPropertyElement(info, slot);
    return GetValue(entity, info, slot);
}

Value GetEntry(Entity& entity, const PropertyInfo* info, const String& key) {
    if (IsClassWide(info)) return entity.GetEntityInfo().GetClassPropertyElementByKey(info, key);
    Value value = GetValueByKey(entity, info, key);
    // A key the map lacks reads as the type's default.
    if ((info->flags & PropertyInfo::kFlagAccessorOnly) == 0 && !HasStoredKey(entity, info, key)) {
        value.MakeDefault(*info);
    }
    return value;
}

uint32_t GetCount(Entity& entity, const PropertyInfo* info) {
    if (IsClassWide(info)) return entity.GetEntityInfo().GetClassPropertyElementCount(info, nullptr);
    return GetArraySize(entity, info);
}

String GetNextEntryKey(Entity& entity, const PropertyInfo* info, const String& key) {
    if (!IsClassWide(info)) return GetNextKey(entity, info, key);
    DynamicArray<String> keys;
    entity.GetEntityInfo().GetClassPropertyElementCount(info, &keys);
    if (key.IsEmpty()) return keys.count > 0 ? keys[0] : String();
    for (uint32_t i = 0; i + 1 < keys.count; ++i) {
        if (keys[i] == key) return keys[i + 1];
    }
    return String();
}

void SetElement(Entity& entity, const PropertyInfo* info, uint32_t index, const Value& value) {
    if (IsClassWide(info)) {
        // Class-wide storage belongs to the class, not to the entity it was reached from.
        const_cast<EntityInfo&>(entity.GetEntityInfo()).SetClassPropertyElement(info, index, value);
        return;
    }
    SetValueAt(entity, info, index, value, /*notify=*/true);
}

// --- common start -----------------------------------------------------------------------------------------------

// The object at argument 1 (Lua's type error when it is not one).
LuaProperty& CheckObject(lua_State* state) {
    if (!LuaProperty::Is(state, kObjectArgument)) luaL_typerror(state, kObjectArgument, LuaProperty::kMetatableName);
    return *static_cast<LuaProperty*>(lua_touserdata(state, kObjectArgument));
}

// The object's entity and property; raises the common errors (missingText replaces both when given).
EntityPtr Begin(lua_State* state, const PropertyInfo** info, const char* missingText = nullptr) {
    const LuaProperty& object = CheckObject(state);
    EntityPtr entity = object.handle.GetEntity();
    if (!entity) {
        luaL_error(state, "%s", missingText != nullptr ? missingText : "entity is nil while accessing property");
    }
    if (object.info == nullptr) {
        if (missingText != nullptr) luaL_error(state, "%s", missingText);
        luaL_error(state, "property info of entity(%s:0x%016" PRIxPTR ") is NULL",
                   entity->GetEntityInfo().name.GetText(), reinterpret_cast<uintptr_t>(entity.Get()));
    }
    *info = object.info;
    return entity;
}

[[noreturn]] void RaiseContainer(lua_State* state, const PropertyInfo* info) {
    if (info->container == kContainerList) luaL_error(state, "List container is not supported in lua");
    luaL_error(state, "undefined container type %d", static_cast<int>(info->container));
    __builtin_unreachable();
}

bool IsArray(const PropertyInfo* info) {
    return info->container == kContainerStaticArray || info->container == kContainerDynamicArray;
}

// Pushes an array element: an enumerated one as its script text (Part of entity access's formatting).
void PushArrayElement(lua_State* state, Entity& entity, const PropertyInfo* info, int64_t index) {
    const Value value = GetElement(entity, info, index);
    if (info->enumInfo == nullptr) {
        LuaPushValue(state, value);
        return;
    }
    const String text = GetEnumText(*info->enumInfo, value.ToInt32());
    if (text.IsEmpty()) luaL_error(state, "cannot get an enum value!");
    LuaPushString(state, text);
}

// Pushes a map entry: an enumerated one as the enumeration's own name of it (the lowest bit for flags).
void PushMapEntry(lua_State* state, Entity& entity, const PropertyInfo* info, const String& key) {
    const Value value = GetEntry(entity, info, key);
    if (info->enumInfo == nullptr) {
        LuaPushValue(state, value);
        return;
    }
    const String name = info->enumInfo->GetName(value.ToInt32());
    if (name.IsEmpty()) luaL_error(state, "cannot get an enum value!");
    LuaPushString(state, name);
}

// The value argument 3 gives for an element of info.
Value ReadElementValue(lua_State* state, const PropertyInfo* info) {
    if (info->enumInfo == nullptr) return LuaToTypedValue(state, kValueArgument, info->type);
    const LuaStringKey text = LuaReadStringKey(state, kValueArgument);
    int32_t number = 0;
    if (Failed(ParseEnumText(*info->enumInfo, text.text, text.length, &number))) {
        luaL_error(state, "value(%s) cannot convert to an enum Value", text.text);
    }
    return Value(number);
}

// A map key read from a slot as its id (reads need no interned text; nil and other values read as "").
String ReadLookupKey(lua_State* state, int index) { return String(LuaReadStringKey(state, index)); }

// --- metamethods ----------------------------------------------------------------------------------------------------

int Index(lua_State* state) {
    return LuaCallCatching(state, [&] {
        const PropertyInfo* info = nullptr;
        const EntityPtr entity = Begin(state, &info);
        if (info->container == kContainerStringMap) {
            PushMapEntry(state, *entity, info, ReadLookupKey(state, kKeyArgument));
            return 1;
        }
        if (!IsArray(info)) RaiseContainer(state, info);
        PushArrayElement(state, *entity, info, LuaToInteger(state, kKeyArgument) - 1);
        return 1;
    });
}

int NewIndex(lua_State* state) {
    return LuaCallCatching(state, [&] {
        const PropertyInfo* info = nullptr;
        const EntityPtr entity = Begin(state, &info);
        switch (info->container) {
            case kContainerStaticArray: {
                const int64_t index = LuaToInteger(state, kKeyArgument) - 1;
                const Value value = ReadElementValue(state, info);
                if (index >= 0 && index < static_cast<int64_t>(info->arraySize)) {
                    SetElement(*entity, info, static_cast<uint32_t>(index), value);
                }
                return 0;
            }
            case kContainerDynamicArray: {
                const int64_t position = LuaToInteger(state, kKeyArgument);
                if (position <= 0) return luaL_error(state, "index must be greater than 1");
                const Value value = ReadElementValue(state, info);
                const int64_t index = position - 1;
                if (index < static_cast<int64_t>(GetCount(*entity, info))) {
                    SetElement(*entity, info, static_cast<uint32_t>(index), value);
                    return 0;
                }
                if (position > LuaProperty::kMaximumGrowthIndex) {
                    return luaL_error(state, "index %d is beyond the largest array a script may grow (%d)",
                                      static_cast<int>(position > INT32_MAX ? INT32_MAX : position),
                                      static_cast<int>(LuaProperty::kMaximumGrowthIndex));
                }
                if (!IsClassWide(info)) InsertValueAt(*entity, info, static_cast<uint32_t>(index), value);
                return 0;
            }
            case kContainerStringMap: {
                const String key = LuaToString(state, kKeyArgument);
                const Value value = ReadElementValue(state, info);
                if (!IsClassWide(info)) SetValueByKey(*entity, info, key, value, /*notify=*/true);
                return 0;
            }
            default:
                RaiseContainer(state, info);
        }
    });
}

int Length(lua_State* state) {
    return LuaCallCatching(state, [&] {
        const PropertyInfo* info = nullptr;
        const EntityPtr entity = Begin(state, &info);
        lua_pushnumber(state, static_cast<lua_Number>(GetCount(*entity, info)));
        return 1;
    });
}

int ToString(lua_State* state) {
    return LuaCallCatching(state, [&] {
        const LuaProperty& object = CheckObject(state);
        const EntityPtr entity = object.handle.GetEntity();
        if (!entity || object.info == nullptr) {
            lua_pushstring(state, "Property: NULL");
            return 1;
        }
        char text[kTextSize];
        std::snprintf(text, sizeof(text), "Property: %s(0x%016" PRIxPTR ").%s", entity->GetEntityInfo().name.GetText(),
                      reinterpret_cast<uintptr_t>(entity.Get()), object.info->name.GetText());
        lua_pushstring(state, text);
        return 1;
    });
}

int Collect(lua_State* state) {
    if (LuaProperty::Is(state, kObjectArgument)) {
        static_cast<LuaProperty*>(lua_touserdata(state, kObjectArgument))->~LuaProperty();
        // The memory stays with Lua; a second collection call finds no metatable.
        lua_pushnil(state);
        lua_setmetatable(state, kObjectArgument);
    }
    return 0;
}

// --- iteration -------------------------------------------------------------------------------------------------------

// The array branch of both iterators: key i + 1 and element i while i is below the count.
int NextArrayElement(lua_State* state, Entity& entity, const PropertyInfo* info) {
    const int64_t i = LuaToInteger(state, kKeyArgument);
    if (i < 0 || i >= static_cast<int64_t>(GetCount(entity, info))) {
        lua_pushnil(state);
        return 1;
    }
    lua_pushnumber(state, static_cast<lua_Number>(i + 1));
    PushArrayElement(state, entity, info, i);
    return 2;
}

// Whether the object's property can be iterated; raises the iteration errors.
void BeginIteration(lua_State* state) {
    const PropertyInfo* info = nullptr;
    const EntityPtr entity = Begin(state, &info, " illegal property for 'pairs'");
    if (info->container == kContainerStaticArray && info->arraySize == 1) luaL_error(state, "is not array !");
}

// pairs and ipairs of the base library for tables, kept beside the replacements.
int IpairsTableNext(lua_State* state) {
    const lua_Integer i = luaL_checkinteger(state, 2) + 1;
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_pushinteger(state, i);
    lua_rawgeti(state, 1, static_cast<int>(i));
    return lua_isnil(state, -1) ? 0 : 2;
}

// Replaced pairs (upvalue 1: the base library's next).
int GlobalPairs(lua_State* state) {
    return LuaCallCatching(state, [&] {
        const int type = lua_type(state, 1);
        if (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA) {
            if (!LuaProperty::Is(state, 1)) return luaL_error(state, "unrecognized type.");
            lua_settop(state, 1);
            return LuaProperty::Pairs(state);
        }
        luaL_checktype(state, 1, LUA_TTABLE);
        lua_pushvalue(state, lua_upvalueindex(1));
        lua_pushvalue(state, 1);
        lua_pushnil(state);
        return 3;
    });
}

int GlobalIpairs(lua_State* state) {
    return LuaCallCatching(state, [&] {
        const int type = lua_type(state, 1);
        if (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA) {
            if (!LuaProperty::Is(state, 1)) return luaL_error(state, "unrecognized type.");
            lua_settop(state, 1);
            return LuaProperty::Ipairs(state);
        }
        luaL_checktype(state, 1, LUA_TTABLE);
        lua_pushcfunction(state, &IpairsTableNext);
        lua_pushvalue(state, 1);
        lua_pushinteger(state, 0);
        return 3;
    });
}

// --- globals ------------------------------------------------------------------------------------------------------------

void RawSetGlobal(lua_State* state, const char* name) {
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, LUA_GLOBALSINDEX);
}

int InstallIterators(lua_State* state) {
    lua_getglobal(state, "next");
    lua_pushcclosure(state, &GlobalPairs, 1);
    RawSetGlobal(state, "pairs");
    lua_pushcfunction(state, &GlobalIpairs);
    RawSetGlobal(state, "ipairs");
    return 0;
}

int InstallNull(lua_State* state) {
    lua_pushlightuserdata(state, nullptr);
    RawSetGlobal(state, "NULL");
    return 0;
}

void RunProtected(lua_State* state, lua_CFunction function) {
    const int top = lua_gettop(state);
    lua_pushcfunction(state, function);
    (void)LuaProtectedCall(state, 0, 0, 0);  // a failure's message is dropped with the rest
    lua_settop(state, top);
}

}  // namespace

// --- the object ---------------------------------------------------------------------------------------------------------

bool LuaProperty::Is(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TUSERDATA || lua_getmetatable(state, index) == 0) return false;
    LuaGetRegistryField(state, MetatableName());
    const bool same = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    return same;
}

void LuaProperty::Push(lua_State* state, Entity* entity, const PropertyInfo* info) {
    LuaGetRegistryField(state, MetatableName());
    if (lua_isnil(state, -1)) {
        lua_pop(state, 1);
        LuaNewMetatable(state, MetatableName());
        const struct {
            int32_t key;
            lua_CFunction function;
        } fields[] = {{kLuaKeyGc, &Collect},
                      {kLuaKeyToString, &ToString},
                      {kLuaKeyIndex, &Index},
                      {kLuaKeyNewIndex, &NewIndex},
                      {kLuaKeyLen, &Length}};
        for (const auto& field : fields) {
            lua_pushcfunction(state, field.function);
            lua_setfield(state, -2, GetLuaKey(field.key).GetText());
        }
    }
    // The metatable is ready before the object exists, so the object is never left without its __gc.
    void* block = lua_newuserdata(state, sizeof(LuaProperty));
    ::new (block) LuaProperty(entity != nullptr ? entity->GetHandle() : EntityHandle(), info);
    lua_pushvalue(state, -2);
    lua_setmetatable(state, -2);
    lua_remove(state, -2);
}

int LuaProperty::Pairs(lua_State* state) {
    BeginIteration(state);
    lua_pushcfunction(state, &LuaProperty::PairsNext);
    lua_pushvalue(state, kObjectArgument);
    lua_pushnil(state);
    return 3;
}

int LuaProperty::Ipairs(lua_State* state) {
    BeginIteration(state);
    lua_pushcfunction(state, &LuaProperty::IpairsNext);
    lua_pushvalue(state, kObjectArgument);
    lua_pushinteger(state, 0);
    return 3;
}

int LuaProperty::PairsNext(lua_State* state) {
    return LuaCallCatching(state, [&] {
        const PropertyInfo* info = nullptr;
        const EntityPtr entity = Begin(state, &info);
        if (info->container == kContainerStringMap) {
            const String key = GetNextEntryKey(*entity, info, ReadLookupKey(state, kKeyArgument));
            if (key.IsEmpty()) {
                lua_pushnil(state);
                return 1;
            }
            LuaPushString(state, key);
            PushMapEntry(state, *entity, info, key);
            return 2;
        }
        if (!IsArray(info)) RaiseContainer(state, info);
        return NextArrayElement(state, *entity, info);
    });
}

int LuaProperty::IpairsNext(lua_State* state) {
    return LuaCallCatching(state, [&] {
        const PropertyInfo* info = nullptr;
        const EntityPtr entity = Begin(state, &info);
        if (info->container == kContainerStringMap) return 0;
        if (!IsArray(info)) RaiseContainer(state, info);
        return NextArrayElement(state, *entity, info);
    });
}

}  // namespace qel::impl

namespace qel {

void InstallLuaPropertySupport(lua_State* state) {
    if (state == nullptr) return;
    impl::RunProtected(state, &impl::InstallIterators);
    impl::RunProtected(state, &impl::InstallNull);
}

void InstallLuaPropertySupport() {
    ForEachLuaState([](lua_State* state) { impl::RunProtected(state, &impl::InstallIterators); });
    ForEachLuaState([](lua_State* state) { impl::RunProtected(state, &impl::InstallNull); });
}

}  // namespace qel
