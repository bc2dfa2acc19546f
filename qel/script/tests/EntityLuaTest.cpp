// The entity class table in a script: "AddProperty", "GetClassName", "IsKindOf", "IsMemberOf",
// "DebugGetEntityCount" and "DeclareNewClass", entities as argument 1, the constructor of script-made entities and
// the "= Entity Info =" dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/tests/LuaTestSupport.h"

namespace qel::test {
namespace {

class EntityLuaTest : public BoundStateTest {
protected:
    // A fresh entity of class T as global name; the test keeps a reference.
    template <class T = Entity>
    EntityPtrT<T> MakeGlobal(const char* name) {
        EntityPtrT<T> entity(new T());
        SetEntity(name, entity.Get());
        return entity;
    }
    // The single boolean result of expression, or the error text.
    std::string Evaluate(const std::string& expression) {
        const std::string chunk = "return " + expression;
        if (luaL_dostring(state_, chunk.c_str()) != 0) {
            std::string message = lua_tostring(state_, -1);
            lua_settop(state_, 0);
            return WithoutLocation(message);
        }
        std::string result = lua_isboolean(state_, -1) ? (lua_toboolean(state_, -1) != 0 ? "true" : "false")
                                                        : (lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1)
                                                                                               : "?");
        lua_settop(state_, 0);
        return result;
    }
};

TEST_F(EntityLuaTest, AddPropertyAddsAStaticArrayDynamicPropertyAndReturnsNothing) {
    const EntityPtr e = MakeGlobal("e");
    ASSERT_EQ(RunChunk(state_, "assert(select('#', e:AddProperty('int32', 'hp')) == 0)\n"
                               "Entity.AddProperty(e, 'float', 'speeds', 3)"),
              "");
    const PropertyInfo* hp = FindDynamicProperty(*e, String("hp"));
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->type, kTypeInt32);
    EXPECT_EQ(hp->arraySize, 1u);
    EXPECT_EQ(hp->container, kContainerStaticArray);
    const PropertyInfo* speeds = FindDynamicProperty(*e, String("speeds"));
    ASSERT_NE(speeds, nullptr);
    EXPECT_EQ(speeds->type, kTypeFloat);
    EXPECT_EQ(speeds->arraySize, 3u);
}

TEST_F(EntityLuaTest, EveryFailingCallRaisesItsErrorAndAddsNothing) {
    struct Row {
        const char* chunk;
        const char* message;
    };
    const Row rows[] = {
        {"e:AddProperty('int32', 'x') e:AddProperty('int32', 'x')", "cannot add dynamic property x:QEL_ERROR_UNKNOWN"},
        {"e:AddProperty('int33', 'x')", "cannot get type int33:QEL_ERROR_UNKNOWN"},
        {"e:AddProperty('Int32', 'x')", "cannot get type Int32:QEL_ERROR_UNKNOWN"},
        {"e:AddProperty('int32', 'scriptClassName')", "cannot add dynamic property scriptClassName:QEL_ERROR_UNKNOWN"},
        {"e:AddProperty('int32', 'x', -1)", "cannot add dynamic property x:QEL_FAILED"},
        {"e:AddProperty('int32', 'x', 1e12)", "cannot add dynamic property x:QEL_FAILED"},
        {"e:AddProperty('int32', 'x', 2.5)", "cannot add dynamic property x:QEL_FAILED"},
        {"e:AddProperty('int32', 'x', 0/0)", "cannot add dynamic property x:QEL_FAILED"},
        {"Entity.AddProperty(e, 'int32', 'x', 'many')", "bad argument #4 to 'AddProperty' (number expected, got string)"},
        {"e:IsKindOf('NoSuchClass')", "cannot find class \"NoSuchClass\"."},
        {"e:IsKindOf({})", "cannot find class \"\"."},
        {"e:IsKindOf(12)", "cannot find class \"12\"."},
        {"e:IsKindOf(true)", "arg2 must be a class table or class name"},
        {"e:IsKindOf()", "arg2 must be a class table or class name"},
        {"e:IsMemberOf('Entity')", "arg2 must be a class table"},
        {"e:IsMemberOf({ _className = 'NoSuchClass' })", "cannot find class \"NoSuchClass\"."},
    };
    for (const Row& row : rows) {
        const EntityPtr e = MakeGlobal("e");
        EXPECT_EQ(RunChunk(state_, row.chunk), row.message) << row.chunk;
        const PropertyInfo* added = FindDynamicProperty(*e, String("x"));
        // Only the first row's first call succeeds.
        EXPECT_EQ(added != nullptr, row.message == rows[0].message) << row.chunk;
        EXPECT_EQ(lua_gettop(state_), 0);
    }
}

TEST_F(EntityLuaTest, KindAndMembershipFollowTheClassChain) {
    const EntityPtr e = MakeGlobal("e");
    const EntityPtrT<LuaProbe> p = MakeGlobal<LuaProbe>("p");
    ASSERT_EQ(RunChunk(state_, "Entity.DeclareNewClass('Scripted', 'Entity', '')"), "");
    struct Row {
        const char* expression;
        const char* expected;
    };
    const Row rows[] = {
        {"e:IsKindOf('Entity')", "true"},     {"e:IsKindOf(Entity)", "true"},
        {"e:IsKindOf(LuaProbe)", "false"},    {"e:IsKindOf('LuaProbe')", "false"},
        {"e:IsMemberOf(Entity)", "true"},     {"e:IsMemberOf(LuaProbe)", "false"},
        {"p:IsKindOf('Entity')", "true"},     {"p:IsKindOf(Entity)", "true"},
        {"p:IsKindOf(LuaProbe)", "true"},     {"p:IsMemberOf(Entity)", "false"},
        {"p:IsMemberOf(LuaProbe)", "true"},   {"e:IsKindOf('Scripted')", "false"},
        {"e:IsKindOf(Scripted)", "false"},    {"e:IsMemberOf(Scripted)", "false"},
        {"e:GetClassName()", "Entity"},       {"p:GetClassName()", "LuaProbe"},
        {"Entity.DebugGetEntityCount()", "0"},
    };
    for (const Row& row : rows) EXPECT_EQ(Evaluate(row.expression), row.expected) << row.expression;
}

TEST_F(EntityLuaTest, ArgumentOneMustNameALiveEntity) {
    const EntityPtr live = MakeGlobal("live");
    EntityPtr gone(new Entity());
    const std::string liveText = live->GetHandle().ToText().GetText();
    const std::string goneText = gone->GetHandle().ToText().GetText();
    gone.Reset();  // the last reference: the entity is destroyed and its handle yields nothing
    lua_pushlightuserdata(state_, nullptr);
    test::SetGlobal(state_, "none");

    struct Row {
        std::string expression;
        std::string expected;
    };
    const Row rows[] = {
        {"Entity.GetClassName(none)", "entity is null"},
        {"none:GetClassName()", "entity is null"},
        {"Entity.GetClassName(42)", "bad argument #1 to 'GetClassName' (Entity expected, got number)"},
        {"Entity.GetClassName()", "bad argument #1 to 'GetClassName' (Entity expected, got no value)"},
        {"Entity.GetClassName({})", "bad argument #1 to 'GetClassName' (Entity expected, got table)"},
        {"Entity.GetClassName('" + goneText + "')",
         "bad argument #1 to 'GetClassName' (Entity expected, got string)"},
        {"Entity.GetClassName('0xnot a handle')", "bad argument #1 to 'GetClassName' (Entity expected, got string)"},
        {"Entity.GetClassName('" + liveText + "')", "Entity"},
        {"Entity.IsKindOf('" + liveText + "', 'Entity')", "true"},
    };
    for (const Row& row : rows) EXPECT_EQ(Evaluate(row.expression), row.expected) << row.expression;
}

TEST_F(EntityLuaTest, DeclareNewClassRegistersAScriptClassBelowItsSuperClass) {
    const EntityPtr e = MakeGlobal("e");
    ASSERT_EQ(RunChunk(state_, "assert(select('#', Entity.DeclareNewClass('Scripted', 'Entity', 'unused')) == 0)\n"
                               "Entity.DeclareNewClass('SubScripted', 'Scripted')"),
              "");
    const EntityInfo* scripted = EntityInfo::FindClass(String("Scripted"));
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(scripted->size, 0u);
    EXPECT_EQ(scripted->allocationTag, kAllocationTagScript);
    EXPECT_EQ(scripted->superClass, Entity::GetStaticEntityInfo());
    EXPECT_EQ(scripted->functions.count, 0u);
    const EntityInfo* sub = EntityInfo::FindClass(String("SubScripted"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->superClass, scripted);
    uint32_t scriptEntries = 0;
    EntityInfo::ForEachClass([&](const EntityInfo::RegistryEntry& entry) {
        if (entry.info == scripted || entry.info == sub) scriptEntries += entry.isScriptClass;
    });
    EXPECT_EQ(scriptEntries, 2u);

    EXPECT_EQ(RunChunk(state_, "assert(Scripted._className == 'Scripted' and getmetatable(Scripted) == Scripted)\n"
                               "assert(SubScripted.GetClassName == Entity.GetClassName)\n"
                               "assert(SubScripted.GetClassName(e) == 'Entity')\n"
                               "assert(e:IsKindOf('SubScripted') == false)"),
              "");
}

TEST_F(EntityLuaTest, ARefusedDeclarationRaisesItsErrorAndRegistersNothing) {
    ASSERT_EQ(RunChunk(state_, "Entity.DeclareNewClass('Scripted', 'Entity')"), "");
    struct Row {
        const char* chunk;
        const char* message;
        const char* unregistered;  // a name that must stay unknown
    };
    const Row rows[] = {
        {"Entity.DeclareNewClass('Entity', 'Entity')", "class \"Entity\" is already registered!", nullptr},
        {"Entity.DeclareNewClass('Scripted', 'Entity')", "class \"Scripted\" is already registered!", nullptr},
        {"Entity.DeclareNewClass('LuaProbe', 'NoSuper')", "class \"LuaProbe\" is already registered!", nullptr},
        {"Entity.DeclareNewClass('Fresh', 'NoSuper')", "cannot find super class \"NoSuper\".", "Fresh"},
        {"Entity.DeclareNewClass('Fresh')", "cannot find super class \"\".", "Fresh"},
        {"Entity.DeclareNewClass()", "cannot find super class \"\".", nullptr},
    };
    const uint32_t classes = EntityInfo::GetClassCount();
    for (const Row& row : rows) {
        EXPECT_EQ(RunChunk(state_, row.chunk), row.message) << row.chunk;
        EXPECT_EQ(EntityInfo::GetClassCount(), classes) << row.chunk;
        if (row.unregistered != nullptr) {
            EXPECT_EQ(EntityInfo::FindClass(String(row.unregistered)), nullptr) << row.chunk;
            EXPECT_EQ(Evaluate(std::string("type(") + row.unregistered + ")"), "nil") << row.chunk;
        }
    }
    EXPECT_EQ(EntityInfo::FindClass(String("Scripted"))->superClass, Entity::GetStaticEntityInfo());
}

// Makes an entity with the script constructor from the call's arguments and returns it.
int MakeScripted(Lua& context) {
    EntityPtr made(new Entity(context));
    LuaPushEntity(context.GetState(), made.Get());
    return 1;
}

void BindMaker(Lua& context) {
    LuaClassBinder(context, *LuaProbe::GetStaticEntityInfo()).AddFunction("Make", &MakeScripted);
}

TEST_F(EntityLuaTest, AScriptMadeEntityTakesItsScriptClassNameFromTheSecondArgument) {
    ASSERT_EQ(LuaBindInAllStates(&BindMaker), 0u);
    struct Row {
        const char* arguments;
        const char* expected;
    };
    const Row rows[] = {
        {"nil, { scriptClassName = 'Scripted' }", "Scripted"},
        {"nil, { scriptClassName = 7 }", "7"},
        {"nil, { scriptClassName = {} }", ""},
        {"nil, {}", ""},
        {"nil, 'Scripted'", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        const std::string chunk = std::string("rawset(_G, 'made', LuaProbe.Make(") + row.arguments + "))";
        ASSERT_EQ(RunChunk(state_, chunk.c_str()), "") << row.arguments;
        lua_getglobal(state_, "made");
        const EntityPtr made = LuaToEntity(state_, -1);
        lua_settop(state_, 0);
        ASSERT_TRUE(made);
        EXPECT_STREQ(made->GetScriptClassName().GetText(), row.expected) << row.arguments;
        EXPECT_EQ(&made->GetEntityInfo(), Entity::GetStaticEntityInfo());
    }
}

void CollectLine(void* user, const char* line) { static_cast<std::vector<std::string>*>(user)->push_back(line); }

TEST_F(EntityLuaTest, TheInfoDumpListsAddressClassFunctionsAndEveryPropertyValue) {
    const EntityPtrT<LuaProbe> p = MakeGlobal<LuaProbe>("p");
    ASSERT_EQ(RunChunk(state_, "p:AddProperty('int32', 'hp')"), "");
    SetValueAt(*p, FindDynamicProperty(*p, String("hp")), 0, Value(int32_t{7}), false);
    ASSERT_EQ(AddDynamicProperty(*p, kTypeInt32, String("scores"), 1, kContainerStringMap), kResultOk);
    const PropertyInfo* scores = FindDynamicProperty(*p, String("scores"));
    AddValueByKey(*p, scores, String("b"), Value(int32_t{2}), false);
    AddValueByKey(*p, scores, String("a"), Value(int32_t{1}), false);
    ASSERT_EQ(AddDynamicProperty(*p, kTypeString, String("queue"), 1, kContainerList), kResultOk);

    std::vector<std::string> lines;
    p->DumpInfo(&CollectLine, &lines);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "= Entity Info =\n");
    // The whole address as 16 hexadecimal digits, so that it reads back.
    ASSERT_EQ(lines[1].size(), std::string("address: 0x").size() + 16 + 1) << lines[1];
    EXPECT_EQ(lines[1].compare(0, 11, "address: 0x"), 0);
    EXPECT_EQ(std::strtoull(lines[1].c_str() + 11, nullptr, 16), reinterpret_cast<uintptr_t>(static_cast<Entity*>(p.Get())));
    const std::vector<std::string> rest(lines.begin() + 2, lines.end());
    const std::vector<std::string> expected = {
        "class  : LuaProbe\n",
        "functions:\n",
        "    [m] Touch           @ LuaProbe       \n",
        "    [m] Describe        @ LuaProbe       \n",
        "    [m] Fail            @ LuaProbe       \n",
        "    [c] Plain           @ LuaProbe       \n",
        "    [m] AddProperty     @ Entity         \n",
        "    [m] GetClassName    @ Entity         \n",
        "    [m] IsKindOf        @ Entity         \n",
        "    [m] IsMemberOf      @ Entity         \n",
        "    [c] DebugGetEntityCount @ Entity         \n",
        "    [c] DeclareNewClass @ Entity         \n",
        "properties:\n",
        "    S:r :String      :scriptClassName[0] = \"\"\n",
        "    D:  :int32       :hp             [0] = 7\n",
        "    D:  :int32       :scores         [b] = 2\n",
        "    D:  :int32       :scores         [a] = 1\n",
        "    [D      ] queue : LIST\n",
    };
    EXPECT_EQ(rest, expected);
}

}  // namespace
}  // namespace qel::test
