// Shared by the class-table and entity tests: a state with the entity class bound, probe entity classes with
// their own class tables, and running chunks.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/Script.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace qel::test {

// An error message without the location Lua puts in front of it ("[string \"...\"]:1: ").
inline std::string WithoutLocation(const std::string& message) {
    if (message.rfind("[string \"", 0) != 0) return message;
    const size_t chunkEnd = message.find("\"]:");
    if (chunkEnd == std::string::npos) return message;
    const size_t lineEnd = message.find(": ", chunkEnd + 3);
    return lineEnd == std::string::npos ? message : message.substr(lineEnd + 2);
}

// Runs chunk in state; the error text (without its location) when it failed, empty when it ran.
inline std::string RunChunk(lua_State* state, const char* chunk) {
    if (luaL_dostring(state, chunk) == 0) return {};
    std::string message = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?";
    lua_pop(state, 1);
    return WithoutLocation(message);
}

// Evaluates expression in state: the text Lua's tostring gives its first result (numbers with "%.14g"), or the
// error text (without its location) when it raised. The stack is left as it was.
inline std::string EvaluateToText(lua_State* state, const std::string& expression) {
    const int top = lua_gettop(state);
    const std::string chunk = "return tostring((" + expression + "))";
    std::string text;
    if (luaL_dostring(state, chunk.c_str()) != 0) {
        text = WithoutLocation(lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?");
    } else {
        text = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?";
    }
    lua_settop(state, top);
    return text;
}

// Something in front of the entity part, so that the entity does not start where the object does.
struct LeadingBase {
    virtual ~LeadingBase() = default;
    double lead = 1.5;
};

// A bound class "LuaProbe" (super Entity) whose entity part sits at an offset: members that count calls, a
// virtual one, one that throws, and a plain function.
class LuaProbe : public LeadingBase, public Entity {
public:
    static EntityInfo* GetStaticEntityInfo() {
        static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(LuaProbe)), nullptr, kAllocationTagNoPackage);
        return info.Get();
    }
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }

    // Registers the class under "LuaProbe" below Entity with BindLua as its binder (nothing is bound yet).
    static void Register() {
        EntityInfo* info = GetStaticEntityInfo();
        EntityInfo::RegisterClass(String("LuaProbe"), info);
        info->SetSuperClass(Entity::GetStaticEntityInfo());
        info->luaBinder = &LuaProbe::BindLua;
    }
    static void BindLua(Lua& context) {
        LuaClassBinder(context, *GetStaticEntityInfo())
            .AddMethod("Touch", &LuaProbe::Touch)
            .AddMethod("Describe", &LuaProbe::Describe)
            .AddMethod("Fail", &LuaProbe::Fail)
            .AddFunction("Plain", &LuaProbe::Plain);
    }

    // Counts the call and returns the count and this object's marker.
    int Touch(Lua& context) {
        ++touches;
        lua_pushinteger(context.GetState(), touches);
        lua_pushinteger(context.GetState(), marker);
        return 2;
    }
    virtual int Describe(Lua& context) {
        lua_pushstring(context.GetState(), "probe");
        return 1;
    }
    int Fail(Lua&) { throw std::runtime_error("probe failure"); }
    static int Plain(Lua& context) {
        lua_pushinteger(context.GetState(), lua_gettop(context.GetState()));
        return 1;
    }

    int touches = 0;
    int marker = 0;
};

// A probe whose override must be reached through the virtual slot.
class LuaProbeOverride final : public LuaProbe {
public:
    int Describe(Lua& context) override {
        lua_pushstring(context.GetState(), "override");
        return 1;
    }
};

// A state with the entity class registered and bound, and LuaProbe registered and bound; the registry is emptied
// again afterwards.
class BoundStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);  // binds too
        LuaProbe::Register();
        ASSERT_EQ(LuaBindInAllStates(&LuaProbe::BindLua), 0u);
    }
    void TearDown() override {
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    // Sets global name to entity's light userdata (the state holds a deferred reference).
    void SetEntity(const char* name, Entity* entity) {
        LuaPushEntity(state_, entity);
        test::SetGlobal(state_, name);
    }

    lua_State* state_ = test::StartLuaVM();
};

}  // namespace qel::test
