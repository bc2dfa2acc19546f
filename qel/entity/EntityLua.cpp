// The entity class in Lua: the class table "Entity" with its six functions, the method thunk, script-declared
// classes ("DeclareNewClass"), the constructor of script-made entities and the "= Entity Info =" dump.
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qel/entity/ClassRegistryLock.h"
#include "qel/entity/DynamicPropertyTable.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/kernel/Allocator.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/string/KernelString.h"

namespace qel {
namespace {

// The largest element count a script may give a dynamic property: a script's typo must not claim gigabytes.
constexpr double kMaximumScriptArraySize = 65536.0;

// Lua argument positions.
constexpr int kSelf = 1;
constexpr int kArgument2 = 2;
constexpr int kArgument3 = 3;
constexpr int kArgument4 = 4;

// Raises "cannot find class "<name>"."
[[noreturn]] void RaiseClassNotFound(lua_State* state, const String& name) {
    luaL_error(state, "cannot find class \"%s\".", name.GetText());
    __builtin_unreachable();
}

// The class named by the table at index's "_className", or a Lua error.
EntityInfo* ClassOfTable(lua_State* state, int index) {
    LuaGetField(state, index, GetLuaKey(kLuaKeyClassName));
    const String name = LuaToString(state, -1);
    lua_pop(state, 1);
    EntityInfo* found = EntityInfo::FindClass(name);
    if (found == nullptr) RaiseClassNotFound(state, name);
    return found;
}

int DebugGetEntityCount(Lua& context) {
    lua_pushinteger(context.GetState(), 0);  // no entity counting exists
    return 1;
}

// Why a declaration was refused.
enum class DeclareRefusal { kNone, kNameTaken, kNoSuperClass, kNotCreated };

// Registers a script class under name with super class superName, all under one hold of the registry's write lock
// so that no reader sees the class half made. The registry owns the new class.
DeclareRefusal DeclareScriptClass(const String& name, const String& superName, EntityInfo*& declared) {
    // Allocated before the lock (the engine allocator may take locks of its own); deleted when refused.
    auto* info = new EntityInfo(0, nullptr, kAllocationTagNoPackage);
    DeclareRefusal refusal = DeclareRefusal::kNone;
    {
        ScopedWriteLock guard(impl::GetClassRegistryLock());
        const EntityInfo* super = nullptr;
        if (impl::FindClassLocked(name) != nullptr) {
            refusal = DeclareRefusal::kNameTaken;
        } else if ((super = impl::FindClassLocked(superName)) == nullptr) {
            refusal = DeclareRefusal::kNoSuperClass;
        } else if (info == nullptr || Failed(impl::RegisterClassLocked(name, info))) {
            refusal = DeclareRefusal::kNotCreated;
        } else {
            impl::MarkScriptClassLocked(name);
            info->allocationTag = kAllocationTagScript;
            impl::SetSuperClassLocked(info, super);
        }
    }
    if (refusal != DeclareRefusal::kNone) {
        delete info;
        return refusal;
    }
    declared = info;
    return DeclareRefusal::kNone;
}

int DeclareNewClass(Lua& context) {
    lua_State* state = context.GetState();
    const String name = LuaToString(state, 1);
    const String superName = LuaToString(state, 2);
    (void)LuaToString(state, 3);  // a third text is accepted and not used

    EntityInfo* declared = nullptr;
    switch (DeclareScriptClass(name, superName, declared)) {
        case DeclareRefusal::kNameTaken:
            return luaL_error(state, "class \"%s\" is already registered!", name.GetText());
        case DeclareRefusal::kNoSuperClass:
            return luaL_error(state, "cannot find super class \"%s\".", superName.GetText());
        case DeclareRefusal::kNotCreated:
            return luaL_error(state, "cannot create class \"%s\".", name.GetText());
        case DeclareRefusal::kNone:
            break;
    }
    LuaDeclareClassTableChain(state, *declared);
    lua_pop(state, 1);
    return 0;
}

// --- the dump ---------------------------------------------------------------------------------------------------

// Formats one line into a stack buffer, or into an engine block when it is longer, and hands it to writer.
void WriteLine(Entity::InfoLineWriter writer, void* user, const char* format, ...) QEL_PRINTF_FORMAT(3, 4);
void WriteLine(Entity::InfoLineWriter writer, void* user, const char* format, ...) {
    constexpr size_t kLineRoom = 512;
    char line[kLineRoom];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof(line)) {
        va_end(again);
        writer(user, line);
        return;
    }
    auto* longLine = static_cast<char*>(Allocate(static_cast<size_t>(length) + 1, 1));
    if (longLine == nullptr) {
        va_end(again);
        writer(user, line);  // no memory: the line as far as it fitted
        return;
    }
    std::vsnprintf(longLine, static_cast<size_t>(length) + 1, format, again);
    va_end(again);
    writer(user, longLine);
    Free(longLine);
}

void DiscardLine(void*, const char*) {}

// One bound function of a class, copied out of the class's map under the registry's read lock.
struct FunctionLine {
    String name;
    uint8_t isMember;
};

void DumpFunctions(const EntityInfo& info, Entity::InfoLineWriter writer, void* user) {
    DynamicArray<FunctionLine> lines;
    {
        ScopedReadLock guard(impl::GetClassRegistryLock());
        const StringMap<EntityInfo::FunctionEntry>& functions = info.functions;
        lines.SetCapacity(functions.count);
        for (int32_t i = functions.first; i != -1; i = functions.entries[i].next) {
            lines.PushBack(FunctionLine{functions.values[i].name, functions.values[i].isMember});
        }
    }
    for (const FunctionLine& line : lines) {
        WriteLine(writer, user, "    [%s] %-15s @ %-15s\n", line.isMember != 0 ? "m" : "c", line.name.GetText(),
                  info.name.GetText());
    }
}

void DumpProperty(Entity& entity, const PropertyInfo* info, Entity::InfoLineWriter writer, void* user) {
    const char* kind = IsDynamicProperty(entity, info) ? "D" : IsClassProperty(entity, info) ? "S" : " ";
    const PropertyAccessor* accessor = IsDynamicProperty(entity, info) ? nullptr : info->accessor;
    const uint32_t flags = accessor != nullptr ? accessor->flags : 0;
    const char* read = (flags & PropertyAccessor::kFlagReadable) == 0           ? " "
                       : (flags & PropertyAccessor::kFlagReadableInEditor) != 0 ? "R"
                                                                                 : "r";
    const char* write = (flags & PropertyAccessor::kFlagWritable) == 0           ? " "
                        : (flags & PropertyAccessor::kFlagWritableInEditor) != 0 ? "W"
                                                                                  : "w";
    const String typeName = info->GetTypeName();
    switch (info->container) {
        case kContainerStaticArray:
        case kContainerDynamicArray: {
            const uint32_t count = GetArraySize(entity, info);
            for (uint32_t i = 0; i < count; ++i) {
                const String text = GetValue(entity, info, i).ToText();
                WriteLine(writer, user, "    %s:%s%s:%-12s:%-15s[%d] = %s\n", kind, read, write, typeName.GetText(),
                          info->name.GetText(), static_cast<int>(i), text.GetText());
            }
            break;
        }
        case kContainerStringMap: {
            DynamicArray<String> keys;
            GetPropertyKeys(entity, info, keys);
            for (const String& key : keys) {
                const String text = GetValueByKey(entity, info, key).ToText();
                WriteLine(writer, user, "    %s:%s%s:%-12s:%-15s[%s] = %s\n", kind, read, write, typeName.GetText(),
                          info->name.GetText(), key.GetText(), text.GetText());
            }
            break;
        }
        case kContainerList:
            WriteLine(writer, user, "    [%-7s] %s : LIST\n", kind, info->name.GetText());
            break;
        default:
            break;
    }
}

}  // namespace

// --- construction and binding -----------------------------------------------------------------------------------

Entity::Entity(Lua& context) : Entity() {
    lua_State* state = context.GetState();
    if (!lua_istable(state, kArgument2)) return;
    LuaGetField(state, kArgument2, GetLuaKey(kLuaKeyScriptClassName));
    scriptClassName_ = LuaToString(state, -1);
    lua_pop(state, 1);
}

void Entity::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddMethod("AddProperty", &Entity::LuaAddProperty)
        .AddMethod("GetClassName", &Entity::LuaGetClassName)
        .AddMethod("IsKindOf", &Entity::LuaIsKindOf)
        .AddMethod("IsMemberOf", &Entity::LuaIsMemberOf)
        .AddFunction("DebugGetEntityCount", &DebugGetEntityCount)
        .AddFunction("DeclareNewClass", &DeclareNewClass);
}

void Entity::BindLuaAllStates() { LuaBindInAllStates(&Entity::BindLua); }

int Entity::LuaMethodThunk(lua_State* state) {
    impl::LuaMethodCell cell{};
    std::memcpy(static_cast<void*>(&cell), lua_touserdata(state, lua_upvalueindex(1)), sizeof(cell));
    Lua context(state);
    return impl::LuaCallCatching(state, [&] {
        const EntityPtr entity = LuaCheckEntity(state, kSelf);
        if (!entity) return luaL_error(state, "entity is null");
        // Every entity is an Entity: the lookup is skipped for the root class.
        if (cell.classInfo != GetStaticEntityInfo() && !entity->GetEntityInfo().IsKindOf(cell.classInfo)) {
            return luaL_typerror(state, kSelf, cell.classInfo->name.GetText());
        }
        return cell.invoke(entity.Get(), cell.method, cell.adjustment, context);
    });
}

// --- the member functions -----------------------------------------------------------------------------------------

int Entity::LuaAddProperty(Lua& context) {
    lua_State* state = context.GetState();
    const String typeName = LuaToString(state, kArgument2);
    const String propertyName = LuaToString(state, kArgument3);
    double requested = 1.0;
    if (!lua_isnoneornil(state, kArgument4)) requested = luaL_checknumber(state, kArgument4);

    int32_t type = 0;
    const Result found = PropertyInfo::LookupType(typeName, type);
    if (Failed(found)) {
        return luaL_error(state, "cannot get type %s:%s", typeName.GetText(), GetResultName(found));
    }
    // A count that is not a whole number within bounds would wrap or claim unbounded memory.
    if (!(requested >= 0.0 && requested <= kMaximumScriptArraySize) || std::trunc(requested) != requested) {
        return luaL_error(state, "cannot add dynamic property %s:%s", propertyName.GetText(),
                          GetResultName(kResultFailed));
    }
    const Result added = AddDynamicProperty(*this, type, propertyName, static_cast<uint32_t>(requested),
                                            kContainerStaticArray);
    if (Failed(added)) {
        return luaL_error(state, "cannot add dynamic property %s:%s", propertyName.GetText(), GetResultName(added));
    }
    return 0;
}

int Entity::LuaGetClassName(Lua& context) {
    LuaPushString(context.GetState(), GetEntityInfo().name);
    return 1;
}

int Entity::LuaIsKindOf(Lua& context) {
    lua_State* state = context.GetState();
    const EntityInfo* target = nullptr;
    if (lua_istable(state, kArgument2)) {
        target = ClassOfTable(state, kArgument2);
    } else if (lua_isstring(state, kArgument2)) {
        const String name = LuaToString(state, kArgument2);
        target = EntityInfo::FindClass(name);
        if (target == nullptr) RaiseClassNotFound(state, name);
    } else {
        return luaL_error(state, "arg2 must be a class table or class name");
    }
    lua_pushboolean(state, GetEntityInfo().IsKindOf(target) ? 1 : 0);
    return 1;
}

int Entity::LuaIsMemberOf(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_istable(state, kArgument2)) return luaL_error(state, "arg2 must be a class table");
    const EntityInfo* target = ClassOfTable(state, kArgument2);
    lua_pushboolean(state, target == &GetEntityInfo() ? 1 : 0);
    return 1;
}

// --- the dump -------------------------------------------------------------------------------------------------------

void Entity::DumpInfo() { DumpInfo(&DiscardLine, nullptr); }

void Entity::DumpInfo(InfoLineWriter writer, void* user) {
    if (writer == nullptr) return;
    const EntityInfo& info = GetEntityInfo();
    WriteLine(writer, user, "= Entity Info =\n");
    // Fixed-width hexadecimal of the whole address ("%p" is not portable).
    WriteLine(writer, user, "address: 0x%016" PRIxPTR "\n", reinterpret_cast<uintptr_t>(this));
    WriteLine(writer, user, "class  : %s\n", info.name.GetText());
    WriteLine(writer, user, "functions:\n");
    for (const EntityInfo* walk = &info; walk != nullptr; walk = walk->superClass) DumpFunctions(*walk, writer, user);
    WriteLine(writer, user, "properties:\n");
    for (PropertyIterator it = PropertiesBegin(*this); it != PropertiesEnd(*this); ++it) {
        DumpProperty(*this, it.Get(), writer, user);
    }
}

}  // namespace qel
