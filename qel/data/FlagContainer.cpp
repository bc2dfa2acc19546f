// qel::FlagContainer: flags by name over the status words, and the script class.
#include "qel/data/FlagContainer.h"

#include <lua.hpp>

#include <iterator>
#include <string>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/EnumInfo.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/serial/EnumRegistry.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr uint16_t kFlagContainerVersion = 0;
constexpr size_t kFlagContainerAlignment = 16;
constexpr int kSelf = 1;
constexpr int kFirstName = 2;

// The names of a call: the elements 1, 2, ... of a table at argument 2, or the arguments from 2 on, each up to
// the first value that is neither a string nor a number (numbers count as their text).
DynamicArray<String> ReadNames(lua_State* state) {
    DynamicArray<String> names;
    if (lua_istable(state, kFirstName)) {
        for (int i = 1;; ++i) {
            lua_rawgeti(state, kFirstName, i);
            const int type = lua_type(state, -1);
            if (type != LUA_TSTRING && type != LUA_TNUMBER) {
                lua_pop(state, 1);
                break;
            }
            names.PushBack(LuaToString(state, -1));
            lua_pop(state, 1);
        }
        return names;
    }
    const int top = lua_gettop(state);
    for (int index = kFirstName; index <= top; ++index) {
        const int type = lua_type(state, index);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) break;
        names.PushBack(LuaToString(state, index));
    }
    return names;
}

}  // namespace

FlagContainer::FlagContainer(impl::EntityLoadContext& context)
    : Entity(context), status(context), enumName(context), flagCount(0), statusText() {}

const EntityInfo& FlagContainer::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* FlagContainer::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"status", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(FlagContainer, status), 1,
         PackPropertyWord(0, kTypeUInt32, kContainerDynamicArray), nullptr, nullptr},
        {"string", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(FlagContainer, enumName), 1,
         PackPropertyWord(1, kTypeString), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"FlagContainer", &FlagContainer::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("FlagContainer"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(FlagContainer)), kFlagContainerVersion, false,
                                       false, new EntityLoadCreateFuncT<FlagContainer>(), &FlagContainer::BindLua,
                                       nullptr, &FlagContainer::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void FlagContainer::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr FlagContainer::Create() {
    return EntityPtr(new (kFlagContainerAlignment, kAllocationTagCore) FlagContainer());
}

// ---------------------------------------------------------------------------------------------------------------
// Flags
// ---------------------------------------------------------------------------------------------------------------
EnumInfo* FlagContainer::GetEnum() const { return FindEnumInfo(enumName); }

bool FlagContainer::FindFlag(const String& name, uint32_t* flag) const {
    const EnumInfo* info = GetEnum();
    if (info == nullptr) return false;
    const int32_t* entry = info->indices.FindValue(name);
    if (entry == nullptr || *entry < 0) return false;
    const auto value = static_cast<uint32_t>(*entry);
    // The words are never grown: a flag beyond them has no bit to live in.
    if (value / kBitsPerWord >= status.count) return false;
    *flag = value;
    return true;
}

bool FlagContainer::SetFlag(const String& name) {
    uint32_t flag = 0;
    if (!FindFlag(name, &flag)) return false;
    status[flag / kBitsPerWord] |= 1u << (flag % kBitsPerWord);
    return true;
}

bool FlagContainer::ClearFlag(const String& name) {
    uint32_t flag = 0;
    if (!FindFlag(name, &flag)) return false;
    status[flag / kBitsPerWord] &= ~(1u << (flag % kBitsPerWord));
    return true;
}

bool FlagContainer::IsFlagSet(const String& name) const {
    uint32_t flag = 0;
    if (!FindFlag(name, &flag)) return false;
    return (status[flag / kBitsPerWord] & (1u << (flag % kBitsPerWord))) != 0;
}

void FlagContainer::ClearAll() {
    for (uint32_t& word : status) word = 0;
}

const String& FlagContainer::BuildStatusString() {
    const EnumInfo* info = GetEnum();
    std::string text;
    for (uint32_t word = 0; word < status.count; ++word) {
        for (uint32_t bit = 0; bit < kBitsPerWord; ++bit) {
            if ((status[word] & (1u << bit)) == 0) continue;
            if (info != nullptr) {
                const String name = info->GetName(static_cast<int32_t>(word * kBitsPerWord + bit));
                text.append(name.GetText(), name.GetLength());
            }
            text.push_back(' ');
        }
    }
    statusText = String(text.c_str(), static_cast<uint32_t>(text.size()));
    return statusText;
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void FlagContainer::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("__call", &FlagContainer::LuaCall)
        .AddMethod("Set", &FlagContainer::LuaSet)
        .AddMethod("Add", &FlagContainer::LuaAdd)
        .AddMethod("Reset", &FlagContainer::LuaReset)
        .AddMethod("Check", &FlagContainer::LuaOrCheck)
        .AddMethod("OrCheck", &FlagContainer::LuaOrCheck)
        .AddMethod("AndCheck", &FlagContainer::LuaAndCheck)
        .AddMethod("AllClear", &FlagContainer::LuaAllClear)
        .AddMethod("GetString", &FlagContainer::LuaGetString)
        .AddMethod("GetStatusString", &FlagContainer::LuaGetStatusString);
}

void FlagContainer::BindLuaAllStates() { LuaBindInAllStates(&FlagContainer::BindLua); }

int FlagContainer::LuaCall(Lua& context) {
    const EntityPtr made = Create();
    LuaPushEntity(context.GetState(), made.Get());
    return 1;
}

int FlagContainer::LuaSet(Lua& context) {
    ClearAll();
    return LuaAdd(context);
}

int FlagContainer::LuaAdd(Lua& context) {
    for (const String& name : ReadNames(context.GetState())) SetFlag(name);
    return 0;
}

int FlagContainer::LuaReset(Lua& context) {
    for (const String& name : ReadNames(context.GetState())) ClearFlag(name);
    return 0;
}

int FlagContainer::LuaOrCheck(Lua& context) {
    bool any = false;
    for (const String& name : ReadNames(context.GetState())) {
        if (IsFlagSet(name)) {
            any = true;
            break;
        }
    }
    lua_pushboolean(context.GetState(), any ? 1 : 0);
    return 1;
}

int FlagContainer::LuaAndCheck(Lua& context) {
    bool all = true;
    for (const String& name : ReadNames(context.GetState())) {
        if (!IsFlagSet(name)) {
            all = false;
            break;
        }
    }
    lua_pushboolean(context.GetState(), all ? 1 : 0);
    return 1;
}

int FlagContainer::LuaAllClear(Lua& /*context*/) {
    ClearAll();
    return 0;
}

int FlagContainer::LuaGetString(Lua& context) {
    LuaPushString(context.GetState(), enumName);
    return 1;
}

int FlagContainer::LuaGetStatusString(Lua& context) {
    LuaPushString(context.GetState(), BuildStatusString());
    return 1;
}

}  // namespace qel
