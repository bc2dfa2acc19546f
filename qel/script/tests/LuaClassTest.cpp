// Class tables: their declaration and lookup chain, the thunks' upvalue cells, the class check of member
// functions, exceptions in bound functions, and binding into the pooled state.
#include "qel/script/LuaClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qel/entity/ClassRegistryLock.h"
#include "qel/script/tests/LuaTestSupport.h"

namespace qel::test {
namespace {

using LuaClassTableTest = BoundStateTest;

TEST_F(LuaClassTableTest, ADeclaredTableIsItsOwnMetatableAndLooksUpItsSuperTable) {
    ASSERT_EQ(RunChunk(state_, "rawset(_G, 'Base', { inherited = 'from base' })"), "");
    LuaDeclareClass(state_, String("Child"), String("Base"));
    EXPECT_EQ(lua_gettop(state_), 1);  // the class table stays on the stack
    lua_settop(state_, 0);

    EXPECT_EQ(RunChunk(state_, "assert(Child._className == 'Child')\n"
                               "assert(getmetatable(Child) == Child)\n"
                               "assert(Child.inherited == 'from base')\n"
                               "assert(Child.missing == nil)\n"
                               "Child.added = 5\n"
                               "assert(rawget(Child, 'added') == 5 and rawget(Base, 'added') == nil)"),
              "");

    // Declaring again keeps what the table holds.
    LuaDeclareClass(state_, String("Child"), String("Base"));
    lua_settop(state_, 0);
    EXPECT_EQ(RunChunk(state_, "assert(rawget(Child, 'added') == 5 and Child.inherited == 'from base')"), "");
}

TEST_F(LuaClassTableTest, WithoutASuperNameOrSuperTableNothingIsInherited) {
    LuaDeclareClass(state_, String("Alone"), String());
    LuaDeclareClass(state_, String("Orphan"), String("NoSuchTable"));
    lua_settop(state_, 0);
    EXPECT_EQ(RunChunk(state_, "assert(Alone.GetClassName == nil and Orphan.GetClassName == nil)\n"
                               "assert(Orphan._className == 'Orphan')"),
              "");
}

TEST_F(LuaClassTableTest, ABoundClassInheritsItsSuperClassFunctions) {
    const EntityPtrT<LuaProbe> probe(new LuaProbe());
    SetEntity("probe", probe.Get());
    EXPECT_EQ(RunChunk(state_, "assert(rawget(LuaProbe, 'GetClassName') == nil)\n"
                               "assert(LuaProbe.GetClassName == Entity.GetClassName)\n"
                               "assert(LuaProbe.GetClassName(probe) == 'LuaProbe')\n"
                               "assert(probe:GetClassName() == 'LuaProbe')\n"
                               "assert(probe:IsKindOf(Entity) and probe:IsMemberOf(LuaProbe))"),
              "");
}

// A class between LuaProbe's kind and Entity that binds nothing of its own.
class LuaMiddle : public Entity {
public:
    static EntityInfo* GetStaticEntityInfo() {
        static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(LuaMiddle)), nullptr, kAllocationTagNoPackage);
        return info.Get();
    }
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
};

class LuaLeaf final : public LuaMiddle {
public:
    static EntityInfo* GetStaticEntityInfo() {
        static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(LuaLeaf)), nullptr, kAllocationTagNoPackage);
        return info.Get();
    }
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static void BindLua(Lua& context) { LuaClassBinder(context, *GetStaticEntityInfo()).AddFunction("Leaf", &Leaf); }
    static int Leaf(Lua&) { return 0; }
};

TEST_F(LuaClassTableTest, AncestorsWithoutTablesGetOneSoThatTheChainReachesTheRoot) {
    EntityInfo::RegisterClass(String("LuaMiddle"), LuaMiddle::GetStaticEntityInfo());
    LuaMiddle::GetStaticEntityInfo()->SetSuperClass(Entity::GetStaticEntityInfo());
    EntityInfo::RegisterClass(String("LuaLeaf"), LuaLeaf::GetStaticEntityInfo());
    LuaLeaf::GetStaticEntityInfo()->SetSuperClass(LuaMiddle::GetStaticEntityInfo());
    ASSERT_EQ(LuaBindInAllStates(&LuaLeaf::BindLua), 0u);

    const EntityPtrT<LuaLeaf> leaf(new LuaLeaf());
    SetEntity("leaf", leaf.Get());
    EXPECT_EQ(RunChunk(state_, "assert(LuaMiddle._className == 'LuaMiddle')\n"
                               "assert(LuaLeaf.GetClassName(leaf) == 'LuaLeaf')\n"
                               "assert(leaf:GetClassName() == 'LuaLeaf')\n"
                               "assert(LuaMiddle.Leaf == nil)"),
              "");
}

// The cell behind a bound function: its userdata's size and bytes.
struct Cell {
    size_t size = 0;
    std::string bytes;
};

Cell ReadCell(lua_State* state, const char* className, const char* functionName) {
    lua_getglobal(state, className);
    lua_getfield(state, -1, functionName);
    Cell cell;
    if (lua_getupvalue(state, -1, 1) != nullptr && lua_isuserdata(state, -1)) {
        cell.size = lua_objlen(state, -1);
        cell.bytes.assign(static_cast<const char*>(lua_touserdata(state, -1)), cell.size);
    }
    lua_settop(state, 0);
    return cell;
}

TEST_F(LuaClassTableTest, CellsKeepWholeFunctionAndMemberFunctionPointers) {
    const Cell plain = ReadCell(state_, "LuaProbe", "Plain");
    ASSERT_EQ(plain.size, sizeof(void*));
    const LuaFunction function = &LuaProbe::Plain;
    EXPECT_EQ(std::memcmp(plain.bytes.data(), &function, sizeof(function)), 0);

    const Cell method = ReadCell(state_, "LuaProbe", "Touch");
    ASSERT_EQ(method.size, sizeof(impl::LuaMethodCell));
    impl::LuaMethodCell stored{};
    std::memcpy(static_cast<void*>(&stored), method.bytes.data(), sizeof(stored));
    EXPECT_TRUE(stored.invoke == &impl::InvokeLuaMethod<LuaProbe>);
    const auto touch = &LuaProbe::Touch;
    ASSERT_EQ(sizeof(touch), sizeof(stored.method));
    EXPECT_EQ(std::memcmp(stored.method, &touch, sizeof(touch)), 0);
    EXPECT_EQ(stored.adjustment, 0);
    EXPECT_EQ(stored.classInfo, LuaProbe::GetStaticEntityInfo());
}

TEST_F(LuaClassTableTest, MembersReachTheWholeObjectAndDispatchVirtually) {
    const EntityPtrT<LuaProbe> probe(new LuaProbe());
    probe->marker = 41;
    const EntityPtrT<LuaProbeOverride> other(new LuaProbeOverride());
    SetEntity("probe", probe.Get());
    SetEntity("other", other.Get());
    EXPECT_EQ(RunChunk(state_, "local count, marker = probe:Touch()\n"
                               "assert(count == 1 and marker == 41, tostring(count) .. ' ' .. tostring(marker))\n"
                               "assert(LuaProbe.Touch(probe) == 2)\n"
                               "assert(probe:Describe() == 'probe' and other:Describe() == 'override')\n"
                               "assert(LuaProbe.Plain(1, 2, 3) == 3)"),
              "");
    EXPECT_EQ(probe->touches, 2);
}

TEST_F(LuaClassTableTest, AMemberCalledOnAnEntityOfAnotherClassRaisesTheTypeErrorNamingItsClass) {
    EntityPtr plain(new Entity());
    SetEntity("plain", plain.Get());
    const std::string message = RunChunk(state_, "LuaProbe.Touch(plain)");
    EXPECT_NE(message.find("bad argument #1 to 'Touch' (LuaProbe expected, got userdata)"), std::string::npos)
        << message;
}

TEST_F(LuaClassTableTest, ACppExceptionInABoundFunctionArrivesAsALuaErrorUnderPcall) {
    const EntityPtrT<LuaProbe> probe(new LuaProbe());
    SetEntity("probe", probe.Get());
    EXPECT_EQ(RunChunk(state_, "local ok, message = pcall(LuaProbe.Fail, probe)\n"
                               "assert(not ok and message == 'probe failure', message)\n"
                               "ok, message = pcall(function() return probe:Fail() end)\n"
                               "assert(not ok and message:find('probe failure'), message)\n"
                               "assert(probe:Touch() == 1)"),  // the state carries on
              "");
}

// The class's recorded functions, in map order, as "name:isMember".
std::string RecordedFunctions(const EntityInfo& info) {
    ScopedReadLock guard(impl::GetClassRegistryLock());
    std::string out;
    const StringMap<EntityInfo::FunctionEntry>& functions = info.functions;
    for (int32_t i = functions.first; i != -1; i = functions.entries[i].next) {
        out += std::string(functions.values[i].name.GetText()) + ":" + std::to_string(functions.values[i].isMember) + " ";
    }
    return out;
}

TEST_F(LuaClassTableTest, BindingAgainLeavesOneRecordPerFunctionAndReachesThePooledState) {
    ASSERT_EQ(LuaBindInAllStates(&LuaProbe::BindLua), 0u);
    ASSERT_EQ(LuaBindInAllStates(&LuaProbe::BindLua), 0u);
    Entity::BindLuaAllStates();
    Entity::BindLuaAllStates();

    EXPECT_EQ(RecordedFunctions(*LuaProbe::GetStaticEntityInfo()), "Touch:1 Describe:1 Fail:1 Plain:0 ");
    EXPECT_EQ(RecordedFunctions(*Entity::GetStaticEntityInfo()),
              "AddProperty:1 GetClassName:1 IsKindOf:1 IsMemberOf:1 DebugGetEntityCount:0 DeclareNewClass:0 ");
    EXPECT_EQ(RunChunk(state_, "assert(LuaProbe.Plain(1) == 1 and Entity.DebugGetEntityCount() == 0)"), "");
    EXPECT_EQ(lua_gettop(state_), 0);  // binding leaves the stack as it found it

    Lua outside;  // a holder outside the pool is not bound
    ASSERT_NE(outside.GetState(), nullptr);
    EXPECT_EQ(RunChunk(outside.GetState(), "assert(rawget(_G, 'LuaProbe') == nil)"), "");
}

}  // namespace
}  // namespace qel::test
