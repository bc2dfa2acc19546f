// Property objects (indexing, growth, maps, length, pairs and ipairs, enumerated elements, a destroyed entity)
// and the conversions between Lua values and qel::Value over every property type.
#include "qel/script/LuaProperty.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertySetters.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaValue.h"
#include "qel/script/LuaValueTypes.h"
#include "qel/script/tests/LuaAccessProbe.h"

namespace qel::test {
namespace {

class LuaPropertyTest : public AccessProbeTest {
protected:
    void SetUp() override {
        AccessProbeTest::SetUp();
        for (int32_t v : {10, 20, 30}) probe_->list.PushBack(v);
        probe_->slots[0] = 1;
        probe_->slots[3] = 4;
    }
    const PropertyInfo* Property(const char* name) {
        return GetStaticEntityInfo().FindProperty(String(name));
    }
    static const EntityInfo& GetStaticEntityInfo() { return *LuaAccessProbe::GetStaticEntityInfo(); }
    // The script's collected results of a loop, as text.
    std::string Collect(const char* loop) {
        const std::string chunk = "local out = {} " + std::string(loop) + " return table.concat(out, ' ')";
        if (luaL_dostring(state_, chunk.c_str()) != 0) {
            std::string message = WithoutLocation(lua_tostring(state_, -1));
            lua_settop(state_, 0);
            return message;
        }
        std::string text = lua_tostring(state_, -1);
        lua_settop(state_, 0);
        return text;
    }
};

TEST_F(LuaPropertyTest, DynamicArraysIndexFromOneAndGrowOnAWritePastTheEnd) {
    const struct {
        const char* expression;
        const char* text;
    } rows[] = {
        {"#e.list", "3"}, {"e.list[1]", "10"}, {"e.list[3]", "30"}, {"e.list[0]", "0"}, {"e.list[4]", "0"},
        {"e.list['2']", "20"},
    };
    for (const auto& row : rows) EXPECT_EQ(Text(row.expression), row.text) << row.expression;
    ASSERT_EQ(Run("local p = e.list p[2] = 21 p[5] = 50"), "");
    ASSERT_EQ(probe_->list.count, 5u);
    EXPECT_EQ(probe_->list[1], 21);
    EXPECT_EQ(probe_->list[3], 0);  // the gap holds the default
    EXPECT_EQ(probe_->list[4], 50);
    EXPECT_EQ(Run("e.list[0] = 1"), "index must be greater than 1");
    EXPECT_EQ(Run("e.list[-3] = 1"), "index must be greater than 1");
    // A script cannot claim unbounded memory by writing far past the end.
    EXPECT_NE(Run("e.list[1e9] = 1").find("beyond the largest array"), std::string::npos);
    EXPECT_EQ(probe_->list.count, 5u);
}

TEST_F(LuaPropertyTest, StaticArraysKeepTheirSize) {
    EXPECT_EQ(Text("#e.slots"), "4");
    EXPECT_EQ(Text("e.slots[4]"), "4");
    EXPECT_EQ(Text("e.slots[5]"), "0");
    ASSERT_EQ(Run("e.slots[2] = '7' e.slots[5] = 9 e.slots[0] = 9"), "");
    EXPECT_EQ(probe_->slots[1], 7);
    EXPECT_EQ(probe_->slots[0], 1);
    EXPECT_EQ(probe_->slots[3], 4);
    // 2^63 reads as its unsigned value.
    probe_->big[0] = uint64_t{1} << 63;
    EXPECT_EQ(Text("string.format('%.0f', e.big[1])"), "9223372036854775808");
}

TEST_F(LuaPropertyTest, StringMapsReadWriteAndIterateInTheirOwnOrder) {
    probe_->scores.Insert(String("zeta"), 1);
    probe_->scores.Insert(String("alpha"), 2);
    EXPECT_EQ(Text("#e.scores"), "2");
    EXPECT_EQ(Text("e.scores.alpha"), "2");
    EXPECT_EQ(Text("e.scores.missing"), "0");
    EXPECT_EQ(Text("e.scores[{}]"), "0");  // a key that is no text reads as the empty key
    ASSERT_EQ(Run("e.scores.beta = 3 e.scores.zeta = 9"), "");
    EXPECT_EQ(*probe_->scores.FindValue(String("beta")), 3);
    EXPECT_EQ(*probe_->scores.FindValue(String("zeta")), 9);
    EXPECT_EQ(Collect("for k, v in pairs(e.scores) do out[#out + 1] = k .. '=' .. v end"), "zeta=9 alpha=2 beta=3");
    EXPECT_EQ(Collect("for k, v in ipairs(e.scores) do out[#out + 1] = k end"), "");
    // An entry whose key is the empty text ends the iteration early.
    probe_->scores.Insert(String(""), 5);
    probe_->scores.Insert(String("late"), 6);
    EXPECT_EQ(Collect("for k, v in pairs(e.scores) do out[#out + 1] = k end"), "zeta alpha beta");
}

TEST_F(LuaPropertyTest, PairsAndIpairsWalkArraysAndRefuseWhatIsNoPropertyObject) {
    EXPECT_EQ(Collect("for i, v in pairs(e.list) do out[#out + 1] = i .. ':' .. v end"), "1:10 2:20 3:30");
    EXPECT_EQ(Collect("for i, v in ipairs(e.slots) do out[#out + 1] = i .. ':' .. v end"), "1:1 2:0 3:0 4:4");
    // Plain tables iterate as in Lua.
    EXPECT_EQ(Collect("for i, v in ipairs({'a', 'b', nil, 'd'}) do out[#out + 1] = v end"), "a b");
    EXPECT_EQ(Collect("for k, v in pairs({x = 1}) do out[#out + 1] = k end"), "x");
    const struct {
        const char* chunk;
        const char* message;
    } rows[] = {
        {"pairs(Vector3(1, 2, 3))", "unrecognized type."},
        {"pairs(e)", "unrecognized type."},
        {"ipairs(NULL)", "unrecognized type."},
        {"pairs(5)", "bad argument #1 to 'pairs' (table expected, got number)"},
        {"ipairs()", "bad argument #1 to 'ipairs' (table expected, got no value)"},
        {"local f = pairs(e.list) f(5, nil)", "bad argument #1 to 'f' (LuaProperty expected, got number)"},
    };
    for (const auto& row : rows) EXPECT_EQ(Run(row.chunk), row.message) << row.chunk;

    // A property object for a single value cannot be iterated.
    impl::LuaProperty::Push(state_, probe_.Get(), Property("count"));
    test::SetGlobal(state_, "single");
    EXPECT_EQ(Run("pairs(single)"), "is not array !");
    EXPECT_EQ(Run("ipairs(single)"), "is not array !");
}

TEST_F(LuaPropertyTest, EnumeratedElementsCrossAsNames) {
    for (int32_t v : {2, 0}) probe_->modes.PushBack(v);
    for (int32_t v : {5, 0}) probe_->bitList.PushBack(v);
    probe_->modeMap.Insert(String("home"), 1);
    probe_->modeMap.Insert(String("odd"), 7);
    const struct {
        const char* expression;
        const char* text;
    } rows[] = {
        {"e.modes[1]", "Run"},     {"e.modes[2]", "Idle"},
        {"e.bitList[1]", "A|C"},   {"e.bitList[2]", "0"},  // flags with no bit set
        {"e.modeMap.home", "Walk"},
    };
    for (const auto& row : rows) EXPECT_EQ(Text(row.expression), row.text) << row.expression;
    EXPECT_EQ(Run("local x = e.modeMap.odd"), "cannot get an enum value!");
    ASSERT_EQ(Run("e.modes[2] = 'Walk' e.bitList[2] = 'B|C' e.modeMap.away = 'Run'"), "");
    EXPECT_EQ(probe_->modes[1], 1);
    EXPECT_EQ(probe_->bitList[1], 6);
    EXPECT_EQ(*probe_->modeMap.FindValue(String("away")), 2);
    // A name the enumeration lacks is an error for every container.
    for (const char* chunk : {"e.modes[1] = 'Sprint'", "e.modes[9] = 'Sprint'", "e.modeMap.x = 'Sprint'"}) {
        EXPECT_EQ(Run(chunk), "value(Sprint) cannot convert to an enum Value") << chunk;
    }
    EXPECT_EQ(Run("e.bitList[1] = 'A|X'"), "value(A|X) cannot convert to an enum Value");
    EXPECT_EQ(probe_->modes.count, 2u);
    EXPECT_EQ(probe_->bitList[0], 5);
}

TEST_F(LuaPropertyTest, AnObjectOutlivingItsEntityReportsItInsteadOfReachingIt) {
    EntityPtrT<LuaAccessProbe> other(new LuaAccessProbe());
    other->list.PushBack(1);
    SetEntity("other", other.Get());
    ASSERT_EQ(Run("rawset(_G, 'held', other.list) other = nil"), "");
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Property: LuaAccessProbe(0x%016" PRIxPTR ").list",
                  reinterpret_cast<uintptr_t>(other.Get()));
    EXPECT_EQ(Text("held"), expected);
    // The entity goes (the release queue held the script's reference).
    other.Reset();
    DrainGlobalReleaseQueue();
    EXPECT_EQ(Text("held"), "Property: NULL");
    EXPECT_EQ(Run("local x = held[1]"), "entity is nil while accessing property");
    EXPECT_EQ(Run("held[1] = 2"), "entity is nil while accessing property");
    EXPECT_EQ(Run("local n = #held"), "entity is nil while accessing property");
    EXPECT_EQ(Run("pairs(held)"), " illegal property for 'pairs'");
    EXPECT_EQ(Run("collectgarbage() collectgarbage()"), "");
}

TEST_F(LuaPropertyTest, NullIsTheLightUserdataAtAddressZero) {
    lua_getglobal(state_, "NULL");
    EXPECT_EQ(lua_type(state_, -1), LUA_TLIGHTUSERDATA);
    EXPECT_EQ(lua_touserdata(state_, -1), nullptr);
    lua_settop(state_, 0);
    InstallLuaPropertySupport();  // again, over the pool's states
    EXPECT_EQ(Text("NULL"), "NULL ENTITY");
}

TEST_F(LuaPropertyTest, ValuesPushInTheirScriptForms) {
    const EntityPtr entity(new Entity());
    const EntityPtrT<ProbeFile> file(new ProbeFile("data/a.bin"));
    const struct {
        const char* name;
        Value value;
        const char* text;  // tostring of what was pushed
    } rows[] = {
        {"int8", Value(int8_t{-3}), "-3"},
        {"uint8", Value(uint8_t{250}), "250"},
        {"int16", Value(int16_t{-300}), "-300"},
        {"uint16", Value(uint16_t{60000}), "60000"},
        {"int32", Value(int32_t{-5}), "-5"},
        {"uint32", Value(uint32_t{4000000000u}), "4000000000"},
        {"int64", Value(int64_t{-7}), "-7"},
        {"uint64", Value(uint64_t{1} << 40), "1099511627776"},
        {"float", Value(0.5f), "0.5"},
        {"double", Value(0.25), "0.25"},
        {"bool", Value(true), "true"},
        {"String", Value(String("text")), "text"},
        {"Path", Value(Path("a/b.lua")), "a/b.lua"},
        {"Vector3", Value(Vector3(1, 2, 3)), "1.000000 2.000000 3.000000"},
        {"Vector4", Value(Vector4(1, 2, 3, 4)), "1.000000 2.000000 3.000000 4.000000"},
        {"Quat", Value(Quat()), "0.000000 0.000000 0.000000 1.000000"},
        {"Matrix3", Value(Matrix3()), "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n0.000000 0.000000 1.000000"},
        {"Color", Value(Color(1, 0, 0, 1)), "1.000000 0.000000 0.000000 1.000000"},
        {"FilePtr", Value(FilePtr(file.Get(), nullptr)), "data/a.bin"},
        {"FilePtr none", Value(FilePtr()), "Null File"},
        {"EntityPtr none", Value(EntityPtr()), "NULL ENTITY"},
        {"EntityLink none", Value(EntityLink()), "NULL ENTITY"},
    };
    lua_getglobal(state_, "tostring");
    const int tostring = lua_gettop(state_);
    for (const auto& row : rows) {
        lua_pushvalue(state_, tostring);
        LuaPushValue(state_, row.value);
        ASSERT_EQ(lua_gettop(state_), tostring + 2) << row.name;  // exactly one value
        lua_call(state_, 1, 1);
        EXPECT_STREQ(lua_tostring(state_, -1), row.text) << row.name;
        lua_settop(state_, tostring);
    }
    LuaPushValue(state_, Value(entity->GetHandle()));
    EXPECT_EQ(lua_touserdata(state_, -1), entity.Get());
    LuaPushValue(state_, Value(EntityLink(entity.Get())));
    EXPECT_EQ(lua_touserdata(state_, -1), entity.Get());
    LuaPush(state_, math::WideVector3(250, 0, 0));
    LuaPushValue(state_, Value(math::WideVector3(250, 0, 0)));
    EXPECT_EQ(LuaTo<math::WideVector3>(state_, -1), LuaTo<math::WideVector3>(state_, -2));
    lua_settop(state_, 0);

    // The single-property form: a file as its entity.
    EXPECT_TRUE(LuaPushValueOrFail(state_, Value(FilePtr(file.Get(), nullptr))));
    EXPECT_EQ(lua_touserdata(state_, -1), file.Get());
    EXPECT_TRUE(LuaPushValueOrFail(state_, Value(FilePtr())));
    EXPECT_EQ(lua_type(state_, -1), LUA_TLIGHTUSERDATA);
    EXPECT_EQ(lua_touserdata(state_, -1), nullptr);
    EXPECT_TRUE(LuaPushValueOrFail(state_, Value(Path("a/b.lua"))));
    EXPECT_STREQ(lua_tostring(state_, -1), "a/b.lua");
    lua_settop(state_, 0);
}

TEST_F(LuaPropertyTest, SlotsReadAsTypedValuesAndAsTheValueTheySuggest) {
    const EntityPtrT<ProbeFile> file(new ProbeFile("a/b"));
    lua_pushnumber(state_, 300.5);                          // 1
    lua_pushnumber(state_, -1.5);                           // 2
    lua_pushstring(state_, "12");                           // 3
    lua_pushstring(state_, "text");                         // 4
    lua_pushlightuserdata(state_, probe_.Get());            // 5
    lua_pushnumber(state_, 9223372036854775808.0);          // 6
    LuaPush(state_, Vector3(1, 2, 3));                      // 7
    LuaPush(state_, math::WideVector3(250, 0, 0));          // 8
    lua_pushstring(state_, "./a/b");                        // 9
    lua_pushboolean(state_, 0);                             // 10
    const struct {
        int index;
        int32_t type;
        Value expected;
    } rows[] = {
        {1, kTypeInt8, Value(static_cast<int8_t>(300))},  // rounded to 300 (a tie to the even one), low 8 bits
        {1, kTypeInt32, Value(int32_t{300})},
        {2, kTypeInt32, Value(int32_t{-2})},
        {2, kTypeUInt16, Value(uint16_t{65534})},
        {2, kTypeInt64, Value(int64_t{-1})},  // the 64-bit types truncate
        {6, kTypeUInt64, Value(uint64_t{1} << 63)},
        {3, kTypeInt32, Value(int32_t{12})},
        {4, kTypeInt32, Value(int32_t{0})},
        {1, kTypeFloat, Value(300.5f)},
        {3, kTypeDouble, Value(12.0)},
        {10, kTypeBool, Value(false)},
        {4, kTypeBool, Value(true)},
        {3, kTypeString, Value(String("12"))},
        {4, kTypePath, Value(Path("text"))},
        {5, kTypeEntityPtr, Value(EntityPtr(probe_.Get()))},
        {4, kTypeEntityPtr, Value(EntityPtr())},
        {7, kTypeVector3, Value(Vector3(1, 2, 3))},
        {1, kTypeVector3, Value(Vector3())},
        {1, kTypeQuat, Value(Quat())},
        {1, kTypeMatrix4, Value(Matrix4())},
        {5, kTypeEntityHandle, Value(probe_->GetHandle())},
        {8, kTypeWideVector3, Value(math::WideVector3(250, 0, 0))},
        {9, kTypeFilePtr, Value(FilePtr(file.Get(), nullptr))},
        {5, kTypeFilePtr, Value(FilePtr())},  // an entity that is no file
    };
    for (const auto& row : rows) {
        const Value read = LuaToTypedValue(state_, row.index, row.type);
        EXPECT_EQ(read.GetType(), row.type) << row.index << "/" << row.type;
        EXPECT_TRUE(read == row.expected) << row.index << "/" << row.type << ": " << read.ToText().GetText();
    }
    EXPECT_EQ(LuaToTypedValue(state_, 5, kTypeEntityLink).ToEntityPtr().Get(), probe_.Get());
    EXPECT_EQ(LuaToTypedValue(state_, 1, kTypePropertyInfo).GetType(), kTypeInt32);
    EXPECT_EQ(LuaToTypedValue(state_, 1, 99).GetType(), kTypeInt32);
    EXPECT_EQ(LuaToFilePtr(state_, 9).Get(), file.Get());  // "./" dropped
    EXPECT_FALSE(LuaToFilePtr(state_, 5));

    // Without a type: the slot's own kind.
    const struct {
        int index;
        int32_t type;
    } untyped[] = {{1, kTypeDouble}, {3, kTypeString}, {4, kTypeString}, {5, kTypeEntityPtr},
                   {7, kTypeVector3}, {8, kTypeInt32}, {10, kTypeBool}};
    for (const auto& row : untyped) EXPECT_EQ(LuaToValue(state_, row.index).GetType(), row.type) << row.index;
    EXPECT_EQ(LuaToValue(state_, 8).ToInt32(), 0);  // a wide vector has no untyped form
    lua_pushstring(state_, probe_->GetHandle().ToText().GetText());
    EXPECT_EQ(LuaToValue(state_, -1).GetType(), kTypeString);  // a handle text stays text
    EXPECT_EQ(lua_gettop(state_), 11);
    lua_settop(state_, 0);
}

}  // namespace
}  // namespace qel::test
