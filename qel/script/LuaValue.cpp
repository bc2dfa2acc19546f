// Values pushed to and read from Lua stacks.
#include "qel/script/LuaValue.h"

#include <cstring>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityLink.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaInteger.h"
#include "qel/script/LuaValueTypes.h"
#include "qel/value/Convert.h"

namespace qel {
namespace {

constexpr const char kNullFileText[] = "Null File";
constexpr const char kCurrentFolderPrefix[] = "./";

// Truncated toward zero; values outside the unsigned range take the signed conversion's answer.
uint64_t TruncateToUInt64(double value) {
    constexpr double kAboveMaximum = 18446744073709551616.0;
    if (value >= 0.0 && value < kAboveMaximum) return static_cast<uint64_t>(value);
    return static_cast<uint64_t>(TruncateToInt64(value));
}

// The pushes both forms share: every type but String, Path, FilePtr and PropertyInfo; false for those.
bool PushCommon(lua_State* state, const Value& value) {
    switch (value.GetType()) {
        case kTypeInt8:
            LuaPushNumber(state, value.ToInt8());
            return true;
        case kTypeUInt8:
            LuaPushNumber(state, value.ToUInt8());
            return true;
        case kTypeInt16:
            LuaPushNumber(state, value.ToInt16());
            return true;
        case kTypeUInt16:
            LuaPushNumber(state, value.ToUInt16());
            return true;
        case kTypeInt32:
            LuaPushNumber(state, value.ToInt32());
            return true;
        case kTypeUInt32:
            LuaPushNumber(state, value.ToUInt32());
            return true;
        case kTypeInt64:
            LuaPushNumber(state, value.ToInt64());
            return true;
        case kTypeUInt64:
            LuaPushNumber(state, static_cast<uint64_t>(value.ToInt64()));
            return true;
        case kTypeFloat:
            LuaPushNumber(state, value.ToFloat());
            return true;
        case kTypeDouble:
            LuaPushNumber(state, value.ToDouble());
            return true;
        case kTypeBool:
            lua_pushboolean(state, value.ToBool() ? 1 : 0);
            return true;
        case kTypeEntityPtr:
        case kTypeEntityHandle:
        case kTypeEntityLink: {
            const EntityPtr entity = value.ToEntityPtr();
            LuaPushEntity(state, entity.Get());
            return true;
        }
        case kTypeVector3:
            LuaPush(state, value.ToVector3());
            return true;
        case kTypeVector4:
            LuaPush(state, value.ToVector4());
            return true;
        case kTypeQuat:
            LuaPush(state, value.ToQuat());
            return true;
        case kTypeMatrix3:
            LuaPush(state, value.ToMatrix3());
            return true;
        case kTypeMatrix4:
            LuaPush(state, value.ToMatrix4());
            return true;
        case kTypeColor:
            LuaPush(state, value.ToColor());
            return true;
        case kTypeWideVector3:
            LuaPush(state, value.ToWideVector3());
            return true;
        default:
            return false;
    }
}

// The entity a slot names as the typed reads take it (13, 21, 22): counted, or empty.
EntityPtr ReadEntity(lua_State* state, int index) { return LuaToEntity(state, index); }

}  // namespace

template <class T>
void LuaPushNumber(lua_State* state, T value) {
    lua_pushnumber(state, static_cast<lua_Number>(value));
}

template void LuaPushNumber<int8_t>(lua_State*, int8_t);
template void LuaPushNumber<uint8_t>(lua_State*, uint8_t);
template void LuaPushNumber<int16_t>(lua_State*, int16_t);
template void LuaPushNumber<uint16_t>(lua_State*, uint16_t);
template void LuaPushNumber<int32_t>(lua_State*, int32_t);
template void LuaPushNumber<uint32_t>(lua_State*, uint32_t);
template void LuaPushNumber<int64_t>(lua_State*, int64_t);
template void LuaPushNumber<uint64_t>(lua_State*, uint64_t);
template void LuaPushNumber<float>(lua_State*, float);
template void LuaPushNumber<double>(lua_State*, double);

void LuaPushValue(lua_State* state, const Value& value) {
    if (PushCommon(state, value)) return;
    switch (value.GetType()) {
        case kTypeString:
        case kTypePath: {
            const String text = value.GetType() == kTypePath ? String(value.ToPath()) : value.ToString();
            lua_pushlstring(state, text.GetText(), text.GetLength());
            return;
        }
        case kTypeFilePtr: {
            const FilePtr file = value.ToFilePtr();
            if (file) {
                LuaPushString(state, file.GetPath());
            } else {
                lua_pushstring(state, kNullFileText);
            }
            return;
        }
        default:
            lua_pushnil(state);
            return;
    }
}

bool LuaPushValueOrFail(lua_State* state, const Value& value) {
    if (PushCommon(state, value)) return true;
    switch (value.GetType()) {
        case kTypeString:
            LuaPushString(state, value.ToString());
            return true;
        case kTypePath:
            LuaPushString(state, value.ToPath());
            return true;
        case kTypeFilePtr: {
            const FilePtr file = value.ToFilePtr();
            LuaPushEntity(state, file.Get());
            return true;
        }
        default:
            return false;
    }
}

Value LuaToTypedValue(lua_State* state, int index, int32_t type) {
    switch (type) {
        case kTypeInt8:
            return Value(static_cast<int8_t>(LuaToInteger(state, index)));
        case kTypeUInt8:
            return Value(static_cast<uint8_t>(LuaToInteger(state, index)));
        case kTypeInt16:
            return Value(static_cast<int16_t>(LuaToInteger(state, index)));
        case kTypeUInt16:
            return Value(static_cast<uint16_t>(LuaToInteger(state, index)));
        case kTypeInt32:
            return Value(static_cast<int32_t>(LuaToInteger(state, index)));
        case kTypeUInt32:
            return Value(static_cast<uint32_t>(LuaToInteger(state, index)));
        case kTypeInt64:
            return Value(TruncateToInt64(LuaToDouble(state, index)));
        case kTypeUInt64:
            return Value(TruncateToUInt64(LuaToDouble(state, index)));
        case kTypeFloat:
            return Value(LuaToFloat(state, index));
        case kTypeDouble:
            return Value(LuaToDouble(state, index));
        case kTypeBool:
            return Value(LuaToBool(state, index));
        case kTypeString:
            return Value(LuaToString(state, index));
        case kTypePath:
            return Value(LuaToPath(state, index));
        case kTypeEntityPtr:
            return Value(ReadEntity(state, index));
        case kTypeVector3:
            return Value(LuaTo<Vector3>(state, index));
        case kTypeVector4:
            return Value(LuaTo<Vector4>(state, index));
        case kTypeQuat:
            return Value(LuaTo<Quat>(state, index));
        case kTypeMatrix3:
            return Value(LuaTo<Matrix3>(state, index));
        case kTypeMatrix4:
            return Value(LuaTo<Matrix4>(state, index));
        case kTypeColor:
            return Value(LuaTo<Color>(state, index));
        case kTypeFilePtr:
            return Value(LuaToFilePtr(state, index));
        case kTypeEntityHandle: {
            const EntityPtr entity = ReadEntity(state, index);
            return Value(entity ? entity->GetHandle() : EntityHandle());
        }
        case kTypeEntityLink: {
            const EntityPtr entity = ReadEntity(state, index);
            return Value(EntityLink(entity.Get()));
        }
        case kTypeWideVector3:
            return Value(LuaTo<math::WideVector3>(state, index));
        default:
            return Value();
    }
}

Value LuaToValue(lua_State* state, int index) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(state) + index + 1;
    const LuaStackTopGuard restore(state);
    switch (lua_type(state, index)) {
        case LUA_TBOOLEAN:
            return Value(lua_toboolean(state, index) != 0);
        case LUA_TNUMBER:
            return Value(static_cast<double>(lua_tonumber(state, index)));
        case LUA_TSTRING:
            return Value(LuaToString(state, index));
        case LUA_TLIGHTUSERDATA:
            return Value(static_cast<Entity*>(lua_touserdata(state, index)));
        case LUA_TUSERDATA:
            if (LuaIs<Vector3>(state, index)) return Value(LuaTo<Vector3>(state, index));
            if (LuaIs<Vector4>(state, index)) return Value(LuaTo<Vector4>(state, index));
            if (LuaIs<Quat>(state, index)) return Value(LuaTo<Quat>(state, index));
            if (LuaIs<Matrix3>(state, index)) return Value(LuaTo<Matrix3>(state, index));
            if (LuaIs<Matrix4>(state, index)) return Value(LuaTo<Matrix4>(state, index));
            if (LuaIs<Color>(state, index)) return Value(LuaTo<Color>(state, index));
            return Value();
        default:
            return Value();
    }
}

FilePtr LuaToFilePtr(lua_State* state, int index) {
    const EntityPtr entity = ReadEntity(state, index);
    if (entity) {
        if (!entity->GetEntityInfo().IsKindOf(File::GetStaticEntityInfo())) return FilePtr();
        return FilePtr(static_cast<File*>(entity.Get()), nullptr);
    }
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return FilePtr();
    String text = LuaToString(state, index);
    const size_t prefixLength = sizeof(kCurrentFolderPrefix) - 1;
    if (std::strncmp(text.GetText(), kCurrentFolderPrefix, prefixLength) == 0) {
        text = String(text.GetText() + prefixLength);
    }
    return File::GetFile(Path(text));
}

void LuaPushHandleEntity(lua_State* state, const EntityHandle& handle) {
    const EntityPtr entity = handle.GetEntity();
    LuaPushEntity(state, entity.Get());
}

}  // namespace qel
