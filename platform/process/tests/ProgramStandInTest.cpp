// Tests of the table of programs that stand in for another platform's programs.
#include "platform/process/Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/process/tests/ProcessTestSupport.h"

namespace pf {
namespace {

// Sets a stand-in for the test's life and puts the one before back.
class StandInGuard {
public:
    StandInGuard(const char* name, const std::string& program) : name_(name), previous_(FindProgramStandIn(name)) {
        SetProgramStandIn(name, program.c_str());
    }
    ~StandInGuard() { SetProgramStandIn(name_, previous_.c_str()); }
    StandInGuard(const StandInGuard&) = delete;
    StandInGuard& operator=(const StandInGuard&) = delete;

private:
    const char* name_;
    std::string previous_;
};

std::string ProgramFolder() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    const std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

TEST(ProgramStandIn, ScriptHostStandsInBesideTheProgramByDefault) {
    EXPECT_EQ(FindProgramStandIn(kUpdateScriptHostName), ProgramFolder() + kUpdateScriptHostStandIn);
    EXPECT_EQ(FindProgramStandIn("CScript.EXE"), FindProgramStandIn(kUpdateScriptHostName));
    EXPECT_EQ(FindProgramStandIn("wscript.exe"), "");
    EXPECT_EQ(FindProgramStandIn(nullptr), "");
}

TEST(ProgramStandIn, StartRunsTheStandInWithTheArgumentsUnchanged) {
    StandInGuard guard(kUpdateScriptHostName, test::ChildPath());
    std::vector<std::string> arguments;
    ASSERT_TRUE(SplitCommandLine("CSCRIPT.exe args //Nologo \"a b\" /qel:\"x\\y.xml\" /tgt:\"\"", &arguments));
    const test::Captured run = test::RunToEnd(arguments);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "[//Nologo][a b][/qel:x\\y.xml][/tgt:]");
}

TEST(ProgramStandIn, OnlyTheWholeFirstArgumentIsLookedUp) {
    StandInGuard guard(kUpdateScriptHostName, test::ChildPath());
    int error = 0;
    for (const char* program : {"cscript.exe.bak", "/usr/bin/cscript.exe", "cscript"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(StartProcess({program, "args", "x"}, true, &error), nullptr);
        EXPECT_EQ(error, ENOENT);
    }
    // A later argument that names the program is only an argument.
    const test::Captured run = test::RunToEnd({test::ChildPath(), "args", "cscript.exe"});
    EXPECT_EQ(run.out, "[cscript.exe]");
}

TEST(ProgramStandIn, WithoutAnEntryTheStartFails) {
    StandInGuard guard(kUpdateScriptHostName, "");
    EXPECT_EQ(FindProgramStandIn(kUpdateScriptHostName), "");
    int error = 0;
    EXPECT_EQ(StartProcess({kUpdateScriptHostName, "//Nologo"}, true, &error), nullptr);
    EXPECT_EQ(error, ENOENT);
    // A stand-in that is not there fails the same way.
    SetProgramStandIn(kUpdateScriptHostName, "/nonexistent/qelupdate");
    EXPECT_EQ(StartProcess({kUpdateScriptHostName, "//Nologo"}, true, &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace pf
