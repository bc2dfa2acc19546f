// "DeclareNewClass" from scripts on two threads at once, while a third thread reads the registry: every name is
// declared exactly once, and no reader sees a declared class without its super class.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaEntity.h"

namespace qel {
namespace {

constexpr int kNames = 200;

// Binds the entity class into state (outside the pool, so class registration does not reach it).
int BindEntity(lua_State* state) {
    Lua context(state);
    Entity::BindLua(context);
    return 0;
}

TEST(DeclareNewClassConcurrency, EachNameIsDeclaredOnceAndSeenWhole) {
    // One holder per thread: the registry is what the threads share.
    Lua holders[2];
    lua_State* states[2] = {holders[0].GetState(), holders[1].GetState()};
    ASSERT_NE(states[0], nullptr);
    ASSERT_NE(states[1], nullptr);
    ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
    for (lua_State* state : states) {
        LuaInstallEntityAccess(state);
        ASSERT_EQ(lua_cpcall(state, &BindEntity, nullptr), 0);
    }

    std::atomic<int> declared{0};
    std::atomic<int> refused{0};
    std::atomic<bool> done{false};
    std::atomic<int> halfMade{0};
    auto declare = [&](lua_State* state) {
        for (int i = 0; i < kNames; ++i) {
            const std::string chunk = "Entity.DeclareNewClass('Raced" + std::to_string(i) + "', 'Entity')";
            if (luaL_dostring(state, chunk.c_str()) == 0) {
                ++declared;
            } else {
                const std::string message = lua_tostring(state, -1);
                lua_pop(state, 1);
                if (message.ends_with(": class \"Raced" + std::to_string(i) + "\" is already registered!")) ++refused;
            }
        }
    };
    std::thread reader([&] {
        while (!done.load()) {
            for (int i = 0; i < kNames; i += 7) {
                const EntityInfo* found = EntityInfo::FindClass(String(("Raced" + std::to_string(i)).c_str()));
                if (found != nullptr && !found->IsKindOf(Entity::GetStaticEntityInfo())) ++halfMade;
            }
        }
    });
    std::thread first(declare, states[0]);
    std::thread second(declare, states[1]);
    first.join();
    second.join();
    done = true;
    reader.join();

    EXPECT_EQ(declared.load(), kNames);
    EXPECT_EQ(refused.load(), kNames);
    EXPECT_EQ(halfMade.load(), 0);
    EntityInfo::ShutdownRegistry();
}

}  // namespace
}  // namespace qel
