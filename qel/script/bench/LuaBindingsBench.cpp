// What the script bindings cost per operation: `e.hp = e.hp + 1` on an entity property (light-userdata
// metatable, property lookup by id, typed setter) beside the same on a plain Lua table and a direct member write
// in C++; `v:Normalize()` and pushing a Vector3 beside a binding written on the plain C API (luaL_checkudata).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bench/Bench.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityProperties.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaValueTypes.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace {

// Increments per benchmark iteration, so that entering the loop's chunk is not what is measured.
constexpr int kLoopCount = 1000;

struct Fixture {
    Fixture() {
        state = qel::test::StartLuaVM();
        qel::EntityInfo::RegisterFromDescription(qel::Entity::GetStaticEntityInfo());
        qel::Entity::BindLuaAllStates();
        entity = qel::EntityPtr(new qel::Entity());
        qel::AddDynamicProperty(*entity, qel::kTypeInt32, qel::String("hp"), 1, qel::kContainerStaticArray);
        qel::LuaPushEntity(state, entity.Get());
        qel::test::SetGlobal(state, "e");
        lua_newtable(state);
        lua_pushnumber(state, 0);
        lua_setfield(state, -2, "hp");
        qel::test::SetGlobal(state, "t");
    }
    ~Fixture() {
        qel::test::EndLuaVM();
        entity.Reset();
        qel::DrainGlobalReleaseQueue();
        qel::EntityInfo::ShutdownRegistry();
    }
    // Compiles chunk (which receives the loop count as ...) and leaves the function on the stack.
    void Load(const char* chunk) const {
        if (luaL_loadstring(state, chunk) != 0) std::abort();
    }
    // Calls the function on top with the loop count, once per benchmark iteration.
    void Repeat(benchmark::State& run) const {
        for (auto _ : run) {
            lua_pushvalue(state, -1);
            lua_pushinteger(state, kLoopCount);
            if (lua_pcall(state, 1, 0, 0) != 0) std::abort();
        }
        run.SetItemsProcessed(run.iterations() * kLoopCount);
    }

    lua_State* state = nullptr;
    qel::EntityPtr entity;
};

// --- e.hp = e.hp + 1 ---------------------------------------------------------------------------------------------

void BM_PropertyIncrement_Entity(benchmark::State& run) {
    const Fixture fixture;
    fixture.Load("local n = ... for i = 1, n do e.hp = e.hp + 1 end");
    fixture.Repeat(run);
}

void BM_PropertyIncrement_PlainLuaTable(benchmark::State& run) {
    const Fixture fixture;
    fixture.Load("local n = ... for i = 1, n do t.hp = t.hp + 1 end");
    fixture.Repeat(run);
}

struct Holder {
    int32_t hp = 0;
};

void BM_PropertyIncrement_DirectMemberWrite(benchmark::State& run) {
    Holder holder;
    Holder* volatile reached = &holder;  // read through memory each time, as a script's member is
    for (auto _ : run) {
        for (int i = 0; i < kLoopCount; ++i) {
            reached->hp = reached->hp + 1;
            benchmark::ClobberMemory();
        }
    }
    run.SetItemsProcessed(run.iterations() * kLoopCount);
}

// --- v:Normalize() ---------------------------------------------------------------------------------------------------

// The peer binding: a 3-float userdata under its own metatable, read with luaL_checkudata.
struct PlainVector {
    float x, y, z;
};
constexpr const char kPlainMetatable[] = "bench.PlainVector";

void PushPlain(lua_State* state, const PlainVector& v) {
    auto* cell = static_cast<PlainVector*>(lua_newuserdata(state, sizeof(PlainVector)));
    *cell = v;
    luaL_getmetatable(state, kPlainMetatable);
    lua_setmetatable(state, -2);
}

int PlainNormalize(lua_State* state) {
    const auto* v = static_cast<const PlainVector*>(luaL_checkudata(state, 1, kPlainMetatable));
    const float inverse = 1.0f / std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    PushPlain(state, PlainVector{v->x * inverse, v->y * inverse, v->z * inverse});
    return 1;
}

void InstallPlain(lua_State* state) {
    luaL_newmetatable(state, kPlainMetatable);
    lua_pushvalue(state, -1);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, &PlainNormalize);
    lua_setfield(state, -2, "Normalize");
    lua_pop(state, 1);
}

void BM_Normalize_Binding(benchmark::State& run) {
    const Fixture fixture;
    qel::LuaPush(fixture.state, qel::Vector3(3, 4, 12));
    qel::test::SetGlobal(fixture.state, "v");
    fixture.Load("local n = ... local w = v for i = 1, n do w = v:Normalize() end");
    fixture.Repeat(run);
}

void BM_Normalize_PlainCApi(benchmark::State& run) {
    const Fixture fixture;
    InstallPlain(fixture.state);
    PushPlain(fixture.state, PlainVector{3, 4, 12});
    qel::test::SetGlobal(fixture.state, "v");
    fixture.Load("local n = ... local w = v for i = 1, n do w = v:Normalize() end");
    fixture.Repeat(run);
}

// --- pushing a Vector3 -------------------------------------------------------------------------------------------------

void BM_PushVector3_Binding(benchmark::State& run) {
    const Fixture fixture;
    const qel::Vector3 v(1, 2, 3);
    if (lua_checkstack(fixture.state, kLoopCount + 1) == 0) std::abort();
    for (auto _ : run) {
        for (int i = 0; i < kLoopCount; ++i) qel::LuaPush(fixture.state, v);
        lua_settop(fixture.state, 0);
    }
    run.SetItemsProcessed(run.iterations() * kLoopCount);
}

void BM_PushVector3_PlainCApi(benchmark::State& run) {
    const Fixture fixture;
    InstallPlain(fixture.state);
    const PlainVector v{1, 2, 3};
    if (lua_checkstack(fixture.state, kLoopCount + 1) == 0) std::abort();
    for (auto _ : run) {
        for (int i = 0; i < kLoopCount; ++i) PushPlain(fixture.state, v);
        lua_settop(fixture.state, 0);
    }
    run.SetItemsProcessed(run.iterations() * kLoopCount);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_PropertyIncrement/Entity", BM_PropertyIncrement_Entity);
    benchmark::RegisterBenchmark("BM_PropertyIncrement/peer:PlainLuaTable", BM_PropertyIncrement_PlainLuaTable);
    benchmark::RegisterBenchmark("BM_PropertyIncrement/peer:DirectMemberWrite", BM_PropertyIncrement_DirectMemberWrite);
    benchmark::RegisterBenchmark("BM_Normalize/Binding", BM_Normalize_Binding);
    benchmark::RegisterBenchmark("BM_Normalize/peer:PlainCApi", BM_Normalize_PlainCApi);
    benchmark::RegisterBenchmark("BM_PushVector3/Binding", BM_PushVector3_Binding);
    benchmark::RegisterBenchmark("BM_PushVector3/peer:PlainCApi", BM_PushVector3_PlainCApi);
    return bench::RunBenchmarks(argc, argv);
}
