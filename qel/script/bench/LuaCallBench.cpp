// A member function called from C++ through a class table's method thunk (context, entity argument, class check,
// member-function pointer, exception guard) beside a plain lua_pushcfunction function doing the same work on the
// same entity: what the binding costs per call.
#include <benchmark/benchmark.h>

#include "bench/Bench.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/Script.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace {

// The peer: reads the entity straight from its light userdata and pushes its class name.
int PlainGetClassName(lua_State* state) {
    const auto* entity = static_cast<const qel::Entity*>(lua_touserdata(state, 1));
    const qel::String& name = entity->GetEntityInfo().name;
    lua_pushlstring(state, name.GetText(), name.GetLength());
    return 1;
}

// Calls the function on top of the stack once per iteration with the entity as its argument.
void CallRepeatedly(benchmark::State& run, lua_State* state, qel::Entity* entity) {
    for (auto _ : run) {
        lua_pushvalue(state, -1);
        lua_pushlightuserdata(state, entity);
        lua_call(state, 1, 1);
        benchmark::DoNotOptimize(lua_tostring(state, -1));
        lua_pop(state, 1);
    }
    run.SetItemsProcessed(run.iterations());
}

struct Fixture {
    Fixture() {
        state = qel::test::StartLuaVM();
        qel::EntityInfo::RegisterFromDescription(qel::Entity::GetStaticEntityInfo());  // once per process
        qel::Entity::BindLuaAllStates();  // this fixture's state is new
        entity = qel::EntityPtr(new qel::Entity());
    }
    ~Fixture() {
        qel::test::EndLuaVM();
        entity.Reset();
        qel::DrainGlobalReleaseQueue();
    }
    lua_State* state = nullptr;
    qel::EntityPtr entity;
};

void BM_MethodCall_Thunk(benchmark::State& run) {
    Fixture fixture;
    lua_getglobal(fixture.state, "Entity");
    lua_getfield(fixture.state, -1, "GetClassName");
    CallRepeatedly(run, fixture.state, fixture.entity.Get());
}

void BM_MethodCall_PlainCFunction(benchmark::State& run) {
    Fixture fixture;
    lua_pushcfunction(fixture.state, &PlainGetClassName);
    CallRepeatedly(run, fixture.state, fixture.entity.Get());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_MethodCall/Thunk", BM_MethodCall_Thunk);
    benchmark::RegisterBenchmark("BM_MethodCall/peer:PlainCFunction", BM_MethodCall_PlainCFunction);
    return bench::RunBenchmarks(argc, argv);
}
