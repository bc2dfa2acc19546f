// Lua class tables with their static-property metamethods, the plain-function trampoline, the class declaration
// and binding into every live state.
#include "qel/script/LuaClass.h"

#include <cstring>

#include "qel/entity/ClassRegistryLock.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/EnumInfo.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaVMPool.h"
#include "qel/script/LuaValue.h"

namespace qel {
namespace {

// Sets field name of the table at tableIndex to the value on top of the stack (popped), bypassing metamethods.
void RawSetField(lua_State* state, int tableIndex, const String& name) {
    LuaPushString(state, name);
    lua_insert(state, -2);
    lua_rawset(state, tableIndex);
}

// The deepest class chain declared in one pass; deeper ancestors keep whatever tables they have.
constexpr int kMaximumChainDepth = 64;

// The static property of className that key names, when it is single-valued and its script access has
// accessFlag; null otherwise (also for a key that is not a string).
const PropertyInfo* FindStaticProperty(lua_State* state, int classNameIndex, int keyIndex, uint32_t accessFlag,
                                       const EntityInfo** owner) {
    if (lua_type(state, keyIndex) != LUA_TSTRING) return nullptr;
    const EntityInfo* info = EntityInfo::FindClass(String(LuaReadStringKey(state, classNameIndex)));
    if (info == nullptr) return nullptr;
    const PropertyInfo* property = info->FindAccessorProperty(String(LuaReadStringKey(state, keyIndex)));
    if (property == nullptr || property->storage != kStorageClass || property->accessor == nullptr) return nullptr;
    if ((property->accessor->flags & accessFlag) == 0) return nullptr;
    if (property->container != kContainerStaticArray || property->arraySize != 1) return nullptr;
    *owner = info;
    return property;
}

// What a binding pass in one state needs.
struct BindPass {
    EntityInfo::LuaBinder binder;
};

int ProtectedBind(lua_State* state) {
    const auto* pass = static_cast<const BindPass*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    return impl::LuaCallCatching(state, [&] {
        Lua context(state);
        pass->binder(context);
        return 0;
    });
}

}  // namespace

void LuaDeclareClass(lua_State* state, const String& className, const String& superName) {
    lua_getglobal(state, className.GetText());
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        lua_newtable(state);
        LuaPushString(state, className);
        lua_pushvalue(state, -2);
        lua_rawset(state, LUA_GLOBALSINDEX);
    }
    const int table = lua_gettop(state);

    LuaPushString(state, className);
    RawSetField(state, table, GetLuaKey(kLuaKeyClassName));

    if (superName.IsEmpty()) {
        lua_pushnil(state);
    } else {
        lua_getglobal(state, superName.GetText());
        if (!lua_istable(state, -1)) {
            lua_pop(state, 1);
            lua_pushnil(state);
        }
    }
    LuaPushString(state, className);
    lua_pushcclosure(state, &LuaClassIndex, 2);
    RawSetField(state, table, GetLuaKey(kLuaKeyIndex));

    LuaPushString(state, className);
    lua_pushcclosure(state, &LuaClassNewIndex, 1);
    RawSetField(state, table, GetLuaKey(kLuaKeyNewIndex));

    lua_pushvalue(state, table);
    lua_setmetatable(state, table);
}

void LuaDeclareClassTableChain(lua_State* state, const EntityInfo& info) {
    // Names are copied under the registry's read lock and declared after it, since Lua may raise an error.
    String chain[kMaximumChainDepth];
    int depth = 0;
    {
        ScopedReadLock guard(impl::GetClassRegistryLock());
        for (const EntityInfo* walk = &info; walk != nullptr && depth < kMaximumChainDepth; walk = walk->superClass) {
            chain[depth++] = walk->name;
        }
    }
    // chain[0] is the class; declare missing ancestors root first, each with its own super class's name.
    for (int i = depth - 1; i >= 1; --i) {
        lua_getglobal(state, chain[i].GetText());
        const bool present = lua_istable(state, -1);
        lua_pop(state, 1);
        if (present) continue;
        LuaDeclareClass(state, chain[i], i + 1 < depth ? chain[i + 1] : String());
        lua_pop(state, 1);
    }
    LuaDeclareClass(state, chain[0], depth > 1 ? chain[1] : String());
}

int LuaClassIndex(lua_State* state) {
    return impl::LuaCallCatching(state, [&] {
        const EntityInfo* owner = nullptr;
        const PropertyInfo* property =
            FindStaticProperty(state, lua_upvalueindex(2), 2, PropertyAccessor::kFlagReadable, &owner);
        if (property != nullptr) {
            const Value value = owner->GetClassPropertyValue(property);
            if (property->enumInfo != nullptr) {
                const String text = GetEnumText(*property->enumInfo, value.ToInt64());
                if (text.IsEmpty()) return luaL_error(state, "cannot get an enum value!");
                LuaPushString(state, text);
                return 1;
            }
            LuaPushValue(state, value);
            return 1;
        }
        lua_pushvalue(state, lua_upvalueindex(1));
        if (lua_isnil(state, -1)) return 0;
        lua_pushvalue(state, 2);
        lua_gettable(state, -2);  // a normal read: continues up the chain
        return 1;
    });
}

int LuaClassNewIndex(lua_State* state) {
    return impl::LuaCallCatching(state, [&] {
        const EntityInfo* owner = nullptr;
        const PropertyInfo* property =
            FindStaticProperty(state, lua_upvalueindex(1), 2, PropertyAccessor::kFlagWritable, &owner);
        if (property == nullptr) {
            lua_settop(state, 3);
            lua_rawset(state, 1);
            return 0;
        }
        Value value = LuaToValue(state, 3);
        if (property->enumInfo != nullptr) {
            const String text = value.ToString();
            int32_t number = 0;
            if (Failed(ParseEnumText(*property->enumInfo, text, &number))) {
                return luaL_error(state, "value \"%s\" cannot be converted to enum \"%s\".", text.GetText(),
                                  property->enumInfo->name.GetText());
            }
            value = Value(number);
        }
        // The class-wide storage belongs to the class, whatever the table it was reached from.
        const_cast<EntityInfo*>(owner)->SetClassPropertyValue(property, value);
        return 0;
    });
}

int LuaMethodTrampoline(lua_State* state) {
    impl::LuaFunctionCell cell{};
    std::memcpy(&cell, lua_touserdata(state, lua_upvalueindex(1)), sizeof(cell));
    Lua context(state);
    return impl::LuaCallCatching(state, [&] { return cell.function(context); });
}

LuaClassDeclaration::LuaClassDeclaration(Lua& context, EntityInfo& info) : context_(context), info_(info) {
    LuaDeclareClassTableChain(context.GetState(), info);
    tableIndex_ = lua_gettop(context.GetState());
}

LuaClassDeclaration::~LuaClassDeclaration() { lua_remove(context_.GetState(), tableIndex_); }

LuaClassDeclaration& LuaClassDeclaration::AddMethod(const char* name, LuaFunction function) {
    lua_State* state = context_.GetState();
    const impl::LuaFunctionCell cell{function};
    std::memcpy(lua_newuserdata(state, sizeof(cell)), &cell, sizeof(cell));
    lua_pushcclosure(state, &LuaMethodTrampoline, 1);
    Store(name, 0);
    return *this;
}

LuaClassDeclaration& LuaClassDeclaration::AddMethodCell(const char* name, const impl::LuaMethodCell& cell) {
    lua_State* state = context_.GetState();
    std::memcpy(lua_newuserdata(state, sizeof(cell)), &cell, sizeof(cell));
    lua_pushcclosure(state, &Entity::LuaMethodThunk, 1);
    Store(name, 1);
    return *this;
}

void LuaClassDeclaration::Store(const char* name, uint8_t isMember) {
    lua_State* state = context_.GetState();
    const String key(name);
    RawSetField(state, tableIndex_, key);
    ScopedWriteLock guard(impl::GetClassRegistryLock());
    info_.functions.Insert(key, EntityInfo::FunctionEntry{key, isMember});
}

uint32_t LuaBindInAllStates(EntityInfo::LuaBinder binder) {
    if (binder == nullptr) return 0;
    BindPass pass{binder};
    uint32_t failures = 0;
    ForEachLuaState([&](lua_State* state) {
        const int top = lua_gettop(state);
        // lua_cpcall pushes the function inside the protection, so not even that can fail unprotected.
        if (lua_cpcall(state, &ProtectedBind, &pass) != 0) ++failures;
        lua_settop(state, top);
    });
    return failures;
}

}  // namespace qel
