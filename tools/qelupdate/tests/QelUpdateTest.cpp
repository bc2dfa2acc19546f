// Tests of the update host: its options, the version list, the class-version rewrite, and whole runs of the
// built program in a scratch folder.
#include "tools/qelupdate/QelUpdate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file/tests/ScratchFolder.h"
#include "platform/process/Process.h"

namespace qelupdate {
namespace {

constexpr uint32_t kRunTimeoutMs = 30000;

const char* const kVersionList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<versions>\n"
    "<ver class=\"Base\" super=\"\">3</ver>\n"
    "<ver class=\"Child\" super=\"Base\">7</ver>\n"
    "<ver class=\"Same\" super=\"\">2</ver>\n"
    "</versions>\n";

// Base at 1 (old), Child at 0x7 (current, hexadecimal as base-0 readers allow), Same at 2 (current),
// Unlisted at 0, and a class without a version.
const char* const kOldEntityFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<qel formatVersion=\"2\" fileVersion=\"0\">\n"
    "\t<classes>\n"
    "\t\t<class name=\"Child\" super=\"Base\" version=\"0x7\"/>\n"
    "\t\t<class name=\"Base\" version=\"1\"/>\n"
    "\t\t<class name=\"Same\" version='2'/>\n"
    "\t\t<class name=\"Unlisted\" version=\"0\"/>\n"
    "\t\t<class name=\"Base\"/>\n"
    "\t</classes>\n"
    "\t<entities><entity class=\"Base\" addr=\"0x00000001\" id=\"0x1\"><staticProperties/>"
    "<dynamicProperties/></entity></entities>\n"
    "</qel>\n";

// The same bytes with only Base's version changed.
const char* const kRaisedEntityFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<qel formatVersion=\"2\" fileVersion=\"0\">\n"
    "\t<classes>\n"
    "\t\t<class name=\"Child\" super=\"Base\" version=\"0x7\"/>\n"
    "\t\t<class name=\"Base\" version=\"3\"/>\n"
    "\t\t<class name=\"Same\" version='2'/>\n"
    "\t\t<class name=\"Unlisted\" version=\"0\"/>\n"
    "\t\t<class name=\"Base\"/>\n"
    "\t</classes>\n"
    "\t<entities><entity class=\"Base\" addr=\"0x00000001\" id=\"0x1\"><staticProperties/>"
    "<dynamicProperties/></entity></entities>\n"
    "</qel>\n";

const char* const kCurrentEntityFile =
    "<qel formatVersion=\"2\"><classes><class name=\"Base\" version=\"3\"/><class name=\"Child\" "
    "version=\"7\"/></classes><entities/></qel>";

std::map<std::string, uint32_t> Versions() {
    std::map<std::string, uint32_t> versions;
    EXPECT_TRUE(ParseVersionList(kVersionList, &versions));
    return versions;
}

TEST(QelUpdateOptions, ReadsSlashOptionsInAnyCaseAndIgnoresTheRest) {
    const Options options = ParseOptions({"//Nologo", "C:/base/updater/QelDataUpdater.wsf", "/DataPath:a;b\\c",
                                          "/qel:\\tmp\\x\\file.xml", "/tgt:", "/DOT:abc.update", "/proj:p/q",
                                          "/unknown:1", "noslash"});
    EXPECT_EQ(options.dataPaths, "a;b\\c");
    EXPECT_EQ(options.file, "\\tmp\\x\\file.xml");
    EXPECT_EQ(options.target, "");
    EXPECT_EQ(options.marker, "abc.update");
    EXPECT_EQ(options.project, "p/q");
    EXPECT_EQ(ParseOptions({"/qel:a:b"}).file, "a:b");
    EXPECT_EQ(ToSlashes("\\tmp\\x/y"), "/tmp/x/y");
}

TEST(QelUpdateVersionList, ReadsEveryVerElement) {
    const std::map<std::string, uint32_t> versions = Versions();
    EXPECT_EQ(versions, (std::map<std::string, uint32_t>{{"Base", 3}, {"Child", 7}, {"Same", 2}}));
    std::map<std::string, uint32_t> none;
    EXPECT_FALSE(ParseVersionList("<versions><ver class=", &none));
    EXPECT_FALSE(ParseVersionList("<other/>", &none));
}

TEST(QelUpdateRewrite, RaisesOnlyOlderListedClassesAndKeepsEveryOtherByte) {
    std::string updated;
    uint32_t raised = 0;
    ASSERT_TRUE(RaiseClassVersions(kOldEntityFile, Versions(), &updated, &raised));
    EXPECT_EQ(raised, 1u);
    EXPECT_EQ(updated, kRaisedEntityFile);

    ASSERT_TRUE(RaiseClassVersions(kCurrentEntityFile, Versions(), &updated, &raised));
    EXPECT_EQ(raised, 0u);
    EXPECT_EQ(updated, kCurrentEntityFile);
}

TEST(QelUpdateRewrite, RaisesSeveralClassesWithLongerAndShorterTexts) {
    const std::map<std::string, uint32_t> versions{{"A", 12345}, {"B", 9}};
    std::string updated;
    uint32_t raised = 0;
    ASSERT_TRUE(RaiseClassVersions(
        "<qel><classes><class version=\"1\" name=\"A\"/><class name=\"B\" version=\"0x0000000001\"/></classes></qel>",
        versions, &updated, &raised));
    EXPECT_EQ(raised, 2u);
    EXPECT_EQ(updated, "<qel><classes><class version=\"12345\" name=\"A\"/><class name=\"B\" version=\"9\"/>"
                       "</classes></qel>");
}

TEST(QelUpdateRewrite, RefusesWhatIsNoEntityDocument) {
    std::string updated;
    uint32_t raised = 0;
    for (const char* text : {"", "not xml", "<qel><classes>", "<other><classes/></other>"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(RaiseClassVersions(text, Versions(), &updated, &raised));
    }
    // A root without a class list needs nothing.
    EXPECT_TRUE(RaiseClassVersions("<qel/>", Versions(), &updated, &raised));
    EXPECT_EQ(raised, 0u);
}

// Whole runs of the built host, started without a shell in a scratch folder that is the current folder.
class QelUpdateRun : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_.Root());
        std::filesystem::create_directories("data/updater/compatibility");
        Write("data/updater/compatibility/versions.xml", kVersionList);
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // The host's exit code for these arguments after the script host's name.
    static int32_t RunHost(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUORVEX_QELUPDATE);
        pf::Process* process = pf::StartProcess(arguments, false);
        if (process == nullptr) return -1;
        int32_t exitCode = -1;
        EXPECT_EQ(pf::WaitProcessEnd(process, kRunTimeoutMs, &exitCode), pf::WaitResult::kSignaled);
        pf::CloseProcess(process);
        return exitCode;
    }
    std::string At(const std::string& relative) const { return scratch_.Path(relative); }

    pf::test::ScratchFolder scratch_{"qelupdate_test"};
    std::filesystem::path previous_;
};

TEST_F(QelUpdateRun, OldFileGetsUpdatedCopyAndMarker) {
    Write("old.xml", kOldEntityFile);
    // Backslashes, as the engine passes its native paths.
    std::string nativeFile = At("old.xml");
    std::string nativeData = At("nowhere") + ";" + At("data");
    for (std::string* text : {&nativeFile, &nativeData}) {
        for (char& c : *text) c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(RunHost({"//Nologo", "script.wsf", "/datapath:" + nativeData, "/qel:" + nativeFile, "/tgt:",
                       "/dot:1f2e.update", "/proj:"}),
              kExitDone);
    EXPECT_EQ(Read("old.xml.u"), kRaisedEntityFile);
    EXPECT_EQ(Read("old.xml"), kOldEntityFile);
    EXPECT_TRUE(Exists("updater/1f2e.update"));
}

TEST_F(QelUpdateRun, OutcomesByFile) {
    Write("current.xml", kCurrentEntityFile);
    Write("garbage.xml", "<qel><classes>");
    Write("nofolder.xml", kOldEntityFile);
    ASSERT_TRUE(scratch_.MakeNamedPipe("pipe.xml"));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int expected;
        const char* updated;  // the copy that must exist afterwards, or null for none
    } kCases[] = {
        {"up to date", {"/datapath:data", "/qel:current.xml", "/dot:a.update"}, kExitDone, nullptr},
        {"missing file", {"/datapath:data", "/qel:missing.xml", "/dot:a.update"}, kExitUnreadable, nullptr},
        {"not well-formed", {"/datapath:data", "/qel:garbage.xml", "/dot:a.update"}, kExitUnreadable, nullptr},
        {"named pipe", {"/datapath:data", "/qel:pipe.xml", "/dot:a.update"}, kExitUnreadable, nullptr},
        {"no /qel", {"/datapath:data", "/dot:a.update"}, kExitBadOptions, nullptr},
        {"marker outside its folder", {"/datapath:data", "/qel:nofolder.xml", "/dot:../a.update"}, kExitBadOptions,
         nullptr},
        // No version list under the data paths or the current folder: nothing is known to be old.
        {"no version list", {"/datapath:elsewhere", "/qel:nofolder.xml", "/dot:a.update"}, kExitDone, nullptr},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunHost(row.arguments), row.expected);
        EXPECT_FALSE(Exists("updater/a.update"));
    }
    for (const char* name : {"current.xml.u", "missing.xml.u", "garbage.xml.u", "pipe.xml.u", "nofolder.xml.u"}) {
        EXPECT_FALSE(Exists(name)) << name;
    }
    EXPECT_FALSE(Exists("a.update"));
}

TEST_F(QelUpdateRun, VersionListInTheCurrentFolderIsTheLastResort) {
    std::filesystem::create_directories("updater/compatibility");
    Write("updater/compatibility/versions.xml", "<versions><ver class=\"Base\">4</ver></versions>");
    Write("old.xml", "<qel><classes><class name=\"Base\" version=\"1\"/></classes></qel>");
    EXPECT_EQ(RunHost({"/datapath:elsewhere", "/qel:old.xml", "/dot:b.update"}), kExitDone);
    EXPECT_EQ(Read("old.xml.u"), "<qel><classes><class name=\"Base\" version=\"4\"/></classes></qel>");
    EXPECT_TRUE(Exists("updater/b.update"));
}

TEST_F(QelUpdateRun, UnwritableCopyFailsWithoutMarker) {
    Write("old.xml", kOldEntityFile);
    std::filesystem::create_directory("old.xml.u");  // a folder where the copy must go
    EXPECT_EQ(RunHost({"/datapath:data", "/qel:old.xml", "/dot:c.update"}), kExitWriteFailed);
    EXPECT_FALSE(Exists("updater/c.update"));
}

}  // namespace
}  // namespace qelupdate
