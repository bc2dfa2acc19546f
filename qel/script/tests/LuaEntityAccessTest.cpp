// Entities in scripts: properties read and written by name (numbers, texts, values, references, enumerations and
// flags), what stays invisible or unwritable, methods through the class tables, static properties on class
// tables, printing, and the helpers that read entity arguments.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/DynamicPropertyTable.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaValueTypes.h"
#include "qel/script/tests/LuaAccessProbe.h"

namespace qel::test {
namespace {

using LuaEntityAccessTest = AccessProbeTest;

std::string AddressText(const void* address) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%016" PRIxPTR, reinterpret_cast<uintptr_t>(address));
    return text;
}

TEST_F(LuaEntityAccessTest, PropertiesReadByNameInTheirScriptForms) {
    const EntityPtr other(new Entity());
    probe_->count = 7;
    probe_->speed = 1.5f;
    probe_->label = String("keeper");
    probe_->position = Vector3(1, 2, 3);
    probe_->target = other;
    probe_->watched = other->GetHandle();
    probe_->readOnly = 9;
    probe_->secret = 4;
    const struct {
        const char* expression;
        std::string text;
    } rows[] = {
        {"e.count", "7"},
        {"type(e.count)", "number"},
        {"e.speed", "1.5"},
        {"e.label", "keeper"},
        {"e.position", "1.000000 2.000000 3.000000"},
        {"e.target", "Entity: " + AddressText(other.Get())},
        {"e.watched", "Entity: " + AddressText(other.Get())},
        {"e.readOnly", "9"},
        {"e.secret", "nil"},   // no script access: not a property to scripts
        {"e.nothing", "nil"},  // neither a property nor a class-table field
        {"e[1]", "nil"},
    };
    for (const auto& row : rows) EXPECT_EQ(Text(row.expression), row.text) << row.expression;

    // A dynamic property is always visible.
    ASSERT_EQ(Run("e:AddProperty('int32', 'hp') e.hp = 40 e.hp = e.hp + 2"), "");
    EXPECT_EQ(Text("e.hp"), "42");
    EXPECT_EQ(GetValue(*probe_, FindDynamicProperty(*probe_, String("hp"))).ToInt32(), 42);
}

TEST_F(LuaEntityAccessTest, WritesStoreByThePropertyTypeAndIgnoreWhatTheyCannotSet) {
    const EntityPtr other(new Entity());
    SetEntity("other", other.Get());
    const struct {
        const char* chunk;
        int32_t count;
    } counts[] = {
        {"e.count = 12", 12},
        {"e.count = '34'", 34},
        {"e.count = 'abc'", 0},  // not a number: 0
        {"e.count = 2.5", 2},    // rounded to the nearest, a tie to the even one
        {"e.count = 3.5", 4},
        {"e.count = -1.6", -2},
    };
    for (const auto& row : counts) {
        ASSERT_EQ(Run(row.chunk), "") << row.chunk;
        EXPECT_EQ(probe_->count, row.count) << row.chunk;
    }
    ASSERT_EQ(Run("e.small = 300"), "");
    EXPECT_EQ(probe_->small, static_cast<int8_t>(300 & 0xFF));  // the low 8 bits
    ASSERT_EQ(Run("e.speed = 0.25 e.label = 5 e.position = Vector3(4, 5, 6) e.target = other e.watched = other"),
              "");
    EXPECT_EQ(probe_->speed, 0.25f);
    EXPECT_STREQ(probe_->label.GetText(), "5");
    EXPECT_EQ(probe_->position, Vector3(4, 5, 6));
    EXPECT_EQ(probe_->target.Get(), other.Get());
    EXPECT_EQ(probe_->watched.GetEntity().Get(), other.Get());
    ASSERT_EQ(Run("e.target = NULL e.watched = NULL"), "");
    EXPECT_FALSE(probe_->target);
    EXPECT_FALSE(probe_->watched);

    // Unknown, hidden, read-only and non-string keys change nothing and raise nothing.
    probe_->readOnly = 9;
    ASSERT_EQ(Run("e.unknown = 1 e.secret = 5 e.readOnly = 1 e[1] = 2 NULL.count = 3"), "");
    EXPECT_EQ(probe_->secret, 0);
    EXPECT_EQ(probe_->readOnly, 9);
    EXPECT_EQ(Text("rawget(_G, 'unknown')"), "nil");

    // Array and map properties cannot be assigned whole.
    for (const char* chunk : {"e.slots = 1", "e.list = {}", "e.scores = 2"}) {
        EXPECT_EQ(Run(chunk), "cannot set array / map property") << chunk;
    }
}

TEST_F(LuaEntityAccessTest, EnumerationsCrossAsNamesAndFlagsAsNamesJoinedByBars) {
    probe_->mode = 2;
    EXPECT_EQ(Text("e.mode"), "Run");
    ASSERT_EQ(Run("e.mode = 'Walk'"), "");
    EXPECT_EQ(probe_->mode, 1);
    ASSERT_EQ(Run("e.mode = 2"), "");  // a number is stored as it is
    EXPECT_EQ(probe_->mode, 2);
    ASSERT_EQ(Run("e.mode = 'Sprint'"), "");  // no such name, and no number either
    EXPECT_EQ(probe_->mode, 0);
    probe_->mode = 7;
    EXPECT_EQ(Run("local x = e.mode"), "cannot get an enum value!");

    probe_->flags = 5;
    EXPECT_EQ(Text("e.flags"), "A|C");
    probe_->flags = 0;
    EXPECT_EQ(Text("e.flags"), "0");
    const struct {
        const char* chunk;
        int32_t flags;
    } rows[] = {
        {"e.flags = 'A|C'", 5}, {"e.flags = 'C|B'", 6}, {"e.flags = '0'", 0},
        {"e.flags = 'A|X'", 0},  // an unknown part fails the name, and the text is no number
        {"e.flags = 3", 3},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(Run(row.chunk), "") << row.chunk;
        EXPECT_EQ(probe_->flags, row.flags) << row.chunk;
    }
}

TEST(EnumText, NamesAndNumbersConvertBothWays) {
    const EnumInfo& mode = ModeEnum();
    const EnumInfo& bits = BitsEnum();
    EXPECT_STREQ(GetEnumText(mode, 1).GetText(), "Walk");
    EXPECT_STREQ(GetEnumText(mode, 3).GetText(), "");
    EXPECT_STREQ(GetEnumText(mode, -1).GetText(), "");
    EXPECT_STREQ(GetEnumText(bits, 7).GetText(), "A|B|C");
    EXPECT_STREQ(GetEnumText(bits, 8).GetText(), "0");  // no entry's bit is set
    EXPECT_STREQ(GetEnumText(bits, 0).GetText(), "0");
    const EnumInfo other(5, String("Odd"), 1);
    EXPECT_STREQ(GetEnumText(other, 0).GetText(), "");

    const struct {
        const EnumInfo* info;
        const char* text;
        Result result;
        int32_t value;
    } rows[] = {
        {&mode, "Run", kResultOk, 2},
        {&mode, "Sprint", kResultNameNotFound, 0},
        {&bits, "0", kResultOk, 0},
        {&bits, "B", kResultOk, 2},
        {&bits, "A|C", kResultOk, 5},
        {&bits, "A|X", kResultNameNotFound, 1},  // the known part still counts
        {&bits, "", kResultNameNotFound, 0},
        {&other, "x", kResultEnumKindUnsupported, 0},
    };
    for (const auto& row : rows) {
        int32_t value = -1;
        EXPECT_EQ(ParseEnumText(*row.info, String(row.text), &value), row.result) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
    }
}

TEST_F(LuaEntityAccessTest, KeysThatAreNoPropertiesFindTheClassTableChain) {
    const struct {
        const char* expression;
        const char* text;
    } rows[] = {
        {"e:Hello()", "hello"},                 // the class's own table
        {"e:GetClassName()", "LuaAccessProbe"},  // the super class's table, through "__index"
        {"LuaAccessProbe.GetClassName == Entity.GetClassName", "true"},
        {"NULL:GetClassName()", "entity is null"},  // the null entity looks in "Entity"
        {"type(NULL.Hello)", "nil"},
    };
    for (const auto& row : rows) EXPECT_EQ(Text(row.expression), row.text) << row.expression;

    // Scripts may add fields to a class table without any global allowance; entities then see them.
    ASSERT_EQ(Run("LuaAccessProbe.answer = 42 function LuaAccessProbe.Twice(self, x) return 2 * x end"), "");
    EXPECT_EQ(Text("rawget(LuaAccessProbe, 'answer')"), "42");
    EXPECT_EQ(Text("e.answer"), "42");
    EXPECT_EQ(Text("e:Twice(21)"), "42");
}

TEST_F(LuaEntityAccessTest, StaticPropertiesAreReadAndWrittenThroughTheClassTable) {
    LuaAccessProbe::shared = 3;
    LuaAccessProbe::sharedMode = 1;
    EXPECT_EQ(Text("LuaAccessProbe.shared"), "3");
    EXPECT_EQ(Text("LuaAccessProbe.sharedMode"), "Walk");
    EXPECT_EQ(Text("e.shared"), "3");  // the entity sees its class's value too
    ASSERT_EQ(Run("LuaAccessProbe.shared = 11 LuaAccessProbe.sharedMode = 'Run'"), "");
    EXPECT_EQ(LuaAccessProbe::shared, 11);
    EXPECT_EQ(LuaAccessProbe::sharedMode, 2);
    EXPECT_EQ(Text("rawget(LuaAccessProbe, 'shared')"), "nil");  // stored in the class, not the table
    EXPECT_EQ(Run("LuaAccessProbe.sharedMode = 'Sprint'"), "value \"Sprint\" cannot be converted to enum \"Mode\".");
    EXPECT_EQ(LuaAccessProbe::sharedMode, 2);
    LuaAccessProbe::sharedMode = 9;
    EXPECT_EQ(Run("local x = LuaAccessProbe.sharedMode"), "cannot get an enum value!");

    // A read-only static property is not written: the assignment lands in the table as a plain field.
    LuaAccessProbe::sharedLocked = 5;
    ASSERT_EQ(Run("LuaAccessProbe.sharedLocked = 6"), "");
    EXPECT_EQ(LuaAccessProbe::sharedLocked, 5);
}

TEST_F(LuaEntityAccessTest, PrintingNamesTheClassAndTheAddressInFixedWidth) {
    EXPECT_EQ(Text("e"), "LuaAccessProbe: " + AddressText(probe_.Get()));
    EXPECT_EQ(Text("NULL"), "NULL ENTITY");
    lua_pushcfunction(state_, &LuaEntityToString);
    lua_pushnumber(state_, 3);
    ASSERT_EQ(lua_pcall(state_, 1, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(state_, -1), "NULL ENTITY");  // not an entity at all
    lua_settop(state_, 0);
}

TEST_F(LuaEntityAccessTest, EntityArgumentsAreLightUserdataOrLiveHandleTexts) {
    EntityPtr gone(new Entity());
    const std::string liveText = probe_->GetHandle().ToText().GetText();
    const std::string goneText = gone->GetHandle().ToText().GetText();
    gone.Reset();
    lua_pushlightuserdata(state_, probe_.Get());  // 1
    lua_pushlightuserdata(state_, nullptr);       // 2
    lua_pushstring(state_, liveText.c_str());     // 3
    lua_pushstring(state_, goneText.c_str());     // 4
    lua_pushstring(state_, "0xzz");               // 5
    lua_pushnumber(state_, 1);                    // 6
    lua_newtable(state_);                         // 7
    const struct {
        int index;
        bool isEntity;
        const Entity* entity;
    } rows[] = {
        {1, true, probe_.Get()}, {2, true, nullptr}, {3, true, probe_.Get()}, {4, false, nullptr},
        {5, false, nullptr},     {6, false, nullptr}, {7, false, nullptr},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LuaIsEntity(state_, row.index), row.isEntity) << row.index;
        EXPECT_EQ(LuaToEntity(state_, row.index).Get(), row.entity) << row.index;
        EXPECT_EQ(LuaGetEntity(state_, row.index), row.entity) << row.index;
    }
    EXPECT_EQ(lua_gettop(state_), 7);
    lua_settop(state_, 0);

    // The checking read raises the type error naming "Entity" for everything but an entity.
    lua_pushcfunction(state_, [](lua_State* state) {
        const EntityPtr entity = LuaCheckEntity(state, 1);
        lua_pushboolean(state, entity ? 1 : 0);
        return 1;
    });
    const struct {
        std::string argument;
        std::string outcome;
    } checks[] = {
        {"e", "true"},
        {"NULL", "false"},
        {"'" + liveText + "'", "true"},
        {"'" + goneText + "'", "bad argument #1 to 'check' (Entity expected, got string)"},
        {"{}", "bad argument #1 to 'check' (Entity expected, got table)"},
    };
    test::SetGlobal(state_, "check");
    for (const auto& row : checks) EXPECT_EQ(Text("check(" + row.argument + ")"), row.outcome) << row.argument;
}

TEST_F(LuaEntityAccessTest, PushingKeepsTheEntityAliveUntilTheReleaseQueueDrains) {
    EntityPtr held(new Entity());
    const EntityHandle handle = held->GetHandle();
    LuaPushEntity(state_, held.Get());
    held.Reset();
    EXPECT_TRUE(handle.GetEntity());  // the queue holds it
    lua_settop(state_, 0);
    DrainGlobalReleaseQueue();
    EXPECT_FALSE(handle.GetEntity());
    LuaPushNullEntity(state_);
    EXPECT_EQ(lua_type(state_, -1), LUA_TLIGHTUSERDATA);
    EXPECT_EQ(lua_touserdata(state_, -1), nullptr);
    lua_settop(state_, 0);
}

TEST_F(LuaEntityAccessTest, TheMetatableIsInstalledOncePerPooledState) {
    LuaInstallEntityAccess();  // again, over every pooled state
    EXPECT_EQ(Text("getmetatable(NULL) == debug.getregistry().LightUserData"), "true");
    EXPECT_EQ(Text("type(getmetatable(e).__newindex)"), "function");
    EXPECT_EQ(Text("e:GetClassName()"), "LuaAccessProbe");
    EXPECT_EQ(lua_gettop(state_), 0);
}

}  // namespace
}  // namespace qel::test
