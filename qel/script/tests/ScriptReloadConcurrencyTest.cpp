// Reloading scripts while other threads lease the pool and call into them: every call succeeds, no thread ever
// sees an older version after a newer one, and after the last reload every caller sees the last version.
#include "qel/script/ScriptEntity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qel/app/ReleaseQueue.h"
#include "qel/entity/Entity.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace qel::test {
namespace {

class ScriptReloadConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(StartLuaVM(), nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        Script::RegisterEntity();
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvex-script-reload-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Replaces the script file whole, so that a load never reads half of it.
    String WriteVersion(int version) {
        const std::filesystem::path staged = folder_ / "Counter.lua.new";
        const std::filesystem::path path = folder_ / "Counter.lua";
        std::ofstream(staged) << "Counter = { version = " << version
                              << " }\nfunction Counter.Get() return Counter.version end\n";
        std::filesystem::rename(staged, path);
        return String(path.string().c_str());
    }

    std::filesystem::path folder_;
};

// The version a call of Counter.Get answers; -1 when the call failed.
int CallGet(Script& script) {
    DynamicArray<Value> results;
    results.SetCapacity(1);
    const DynamicArray<Value> none;
    if (script.CallFunction(String("Get"), results, none) != kResultOk || results.count != 1) return -1;
    return static_cast<int>(results.data[0].ToDouble());
}

TEST_F(ScriptReloadConcurrency, ReloadingWhileOtherThreadsLeaseTheVMKeepsEveryCallWhole) {
    constexpr int kReloads = 40;
    constexpr int kThreads = 4;
    const EntityPtrT<Script> script = CreateScript(WriteVersion(0));
    ASSERT_TRUE(script->HasRecord());
    LuaVMPool::Release(LuaVMPool::GetCurrentVM());  // the callers lease it in turn

    std::atomic<int> published{0};
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> backwards{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&] {
            int last = 0;
            while (!stop.load()) {
                // Several calls under one lease, as a thread that holds the VM for a while.
                const LuaVMLease lease(/*runPending=*/true);
                for (int i = 0; i < 4; ++i) {
                    const int seen = CallGet(*script);
                    if (seen < 0) failures.fetch_add(1);
                    if (seen < last) backwards.fetch_add(1);
                    if (seen > last) last = seen;
                }
            }
            // After the last reload every caller sees the last version.
            if (CallGet(*script) != published.load()) failures.fetch_add(1);
        });
    }
    for (int version = 1; version <= kReloads; ++version) {
        WriteVersion(version);
        ReloadAllScripts();
        published.store(version);
        std::this_thread::yield();
    }
    stop.store(true);
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(CallGet(*script), kReloads);
}

}  // namespace
}  // namespace qel::test
