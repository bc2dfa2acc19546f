// The "Qel" script library: act-mode requests, executor counts, Require's one global, GenSid's declarations,
// the platform name and path, quitting and the frame-rate mode.
#include <cinttypes>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qel/app/ActorCollector.h"
#include "qel/app/CoreFramework.h"
#include "qel/app/GameFrame.h"
#include "qel/app/QelLibrary.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/EntityInfo.h"
#include "qel/fio/PathSpec.h"
#include "qel/job/JobPool.h"
#include "qel/script/tests/LuaVMTestSupport.h"
#include "qel/serial/tests/SerialFixture.h"

namespace qel::test {
namespace {

// Lua fixtures beside this file.
std::string FixtureFolder() {
    const std::string file = __FILE__;
    return file.substr(0, file.find_last_of('/')) + "/lua";
}

class QelScripts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        QelLibrary::RegisterEntity();
        KernelSettings settings;
        settings.executorCount = 2;
        ASSERT_EQ(StartJobPool(settings), kResultOk);
        CreateActModeState();
    }
    void TearDown() override {
        DestroyActModeState();
        StopJobPool();
        EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
    std::string Run(const std::string& chunk) {
        if (luaL_dostring(state_, chunk.c_str()) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_pop(state_, 1);
        return message;
    }
    void ExpectError(const std::string& chunk, const char* part) {
        const std::string message = Run(chunk);
        EXPECT_NE(message.find(part), std::string::npos) << chunk << ": " << message;
    }

    lua_State* state_ = StartLuaVM();
};

TEST_F(QelScripts, ActModeRequestsTakeEffectWhenTheObserverRuns) {
    ExpectError("Qel.SetActMode('game')", "arg1 must be \"GAME\" or \"EDIT\".");
    ExpectError("Qel.SetActMode(nil)", "string expected");
    EXPECT_EQ(Run("Qel.SetActMode('EDIT') assert(Qel.GetActMode() == 'GAME')"), "");
    RunActModeObserver();
    EXPECT_EQ(Run("assert(Qel.GetActMode() == 'EDIT')"), "");
    EXPECT_EQ(Run("Qel.SetActMode('GAME')"), "");
    RunActModeObserver();  // the first change's end observer has not run: the shared observer is still queued
    EXPECT_EQ(Run("assert(Qel.GetActMode() == 'EDIT')"), "");
    GetJobPool()->Finish();  // runs the end observer
    RunActModeObserver();
    EXPECT_EQ(Run("assert(Qel.GetActMode() == 'GAME')"), "");
}

TEST_F(QelScripts, ExecutorCountsBelowOneRequestOne) {
    struct Row {
        const char* call;
        int32_t expected;
    };
    const Row rows[] = {
        {"Qel.SetJobExecutorCount(3)", 3},
        {"Qel.SetJobExecutorCount(0)", 1},
        {"Qel.SetJobExecutorCount(-3)", 1},
        {"Qel.SetJobExecutorCount()", 2},  // the pool's current count
        {"Qel.SetJobExecutorCount(1e30)", 65535},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(Run(row.call), "") << row.call;
        EXPECT_EQ(GetJobPool()->GetActiveExecutorCount(), row.expected) << row.call;
    }
}

TEST_F(QelScripts, RequireOpensExactlyOneGlobalAndClosesItAgain) {
    ASSERT_EQ(Run("package.path = '" + FixtureFolder() + "/?.lua'"), "");
    EXPECT_EQ(Run("Qel.Require('qelmod') assert(qelmod.value == 7)"), "");
    ExpectError("another = 1", "Cant create global");
    const std::string broken = Run("Qel.Require('qelbroken')");
    EXPECT_NE(broken.find("error while calling require(): "), std::string::npos) << broken;
    EXPECT_NE(broken.find("broken module"), std::string::npos) << broken;
    ExpectError("qelbroken = 1", "Cant create global");
    ExpectError("Qel.Require({})", "arg1 must be a string");
}

TEST_F(QelScripts, PlatformPathsQuitAndFrameRate) {
    EXPECT_EQ(Run("assert(Qel.GetPlatformName() == 'Windows')"), "");
    // The file layer's own native resolution, '/'-separated.
    fio::PathSpec expected("data\\x.txt", 0);
    expected.ResolveNativePath();
    lua_getglobal(state_, "Qel");
    lua_getfield(state_, -1, "GetRealPathWithVirtualPath");
    lua_pushstring(state_, "data\\x.txt");
    ASSERT_EQ(lua_pcall(state_, 1, 1, 0), 0);
    EXPECT_EQ(std::string(lua_tostring(state_, -1)), expected.nativePath.narrow.GetString());
    EXPECT_EQ(std::string(lua_tostring(state_, -1)).find('\\'), std::string::npos);
    lua_pop(state_, 2);
    // Without a framework these do nothing.
    EXPECT_EQ(Run("Qel.Quit() Qel.SetFrameRateMode('fixed', 30)"), "");
    CoreFramework framework("MainFramework", 0, 59.94f);
    EXPECT_EQ(Run("Qel.SetFrameRateMode('other', 20)"), "");
    EXPECT_NE(framework.GetGameFrame().GetRequest().pending, kGameFrameModeRequest);
    EXPECT_EQ(Run("Qel.SetFrameRateMode('FIXED', 30)"), "");
    const GameFrame::Request request = framework.GetGameFrame().GetRequest();
    EXPECT_EQ(request.pending, kGameFrameModeRequest);
    EXPECT_EQ(request.mode, 1);
    EXPECT_NEAR(request.periodSeconds, 1.0f / 30.0f, 1e-6f);
    EXPECT_EQ(Run("Qel.Quit()"), "");
    EXPECT_EQ(framework.GetExitCode(), 0);
    // The tool functions exist and answer nothing.
    for (const char* call :
         {"Qel.Hungup()", "Qel.Frame()", "Qel.Log('x')", "Qel.GetArgument()", "Qel.SendAssetCommand()"}) {
        EXPECT_EQ(Run(std::string("assert(select('#', ") + call + ") == 0)"), "") << call;
    }
}

// GenSid's declarations, for a list read with or without its extension.
std::string Declaration(const char* symbol, const char* string) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(String(string).GetId()));
    return std::string("\tQEL_SID_DECL(") + symbol + ", " + id + "); // '" + string + "'\n";
}

TEST(QelGenSid, DeclaresEachPairUnderTheFilesNameAndRefusesDuplicates) {
    const std::string fixture = FixtureFolder() + "/match";
    const std::string expected = std::string("namespace match {\n\tenum{ HASH_VER = 0, };\n"
                                             "\tQEL_CTASSERT(qel::QEL_STRHASH_VER==QEL_SID_HASH_VER(match));\n") +
                                 Declaration("KICKOFF", "kickoff") + Declaration("goal", "goal") + "}\n";
    for (const std::string& path : {fixture, fixture + ".qelsid"}) {
        std::string header;
        ASSERT_TRUE(GenerateSidHeader(path, &header)) << path;
        EXPECT_EQ(header, expected) << path;
    }
    TemporaryFolder folder;
    struct Row {
        const char* name;
        const char* text;
    };
    const Row refused[] = {
        {"same_string.qelsid", "a\nA\na\nB\n"},  // one string twice
        {"same_symbol.qelsid", "a\nX\nb\nX\n"},  // one symbol twice
        {"empty.qelsid", "\nA\n"},               // no pair before the end
    };
    for (const Row& row : refused) {
        std::string header = "untouched";
        EXPECT_FALSE(GenerateSidHeader(folder.Write(row.name, row.text), &header)) << row.name;
        EXPECT_EQ(header, "untouched") << row.name;
    }
    std::string header;
    EXPECT_FALSE(GenerateSidHeader(folder.PathOf("absent"), &header));
}

}  // namespace
}  // namespace qel::test
