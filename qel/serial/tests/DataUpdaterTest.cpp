// Tests of the data updater: which class versions are out of date, the set-up rules, the script's command
// line, and whole updates through our script host.
#include "qel/serial/DataUpdater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "qel/fio/Stream.h"
#include "qel/fs/Stream.h"
#include "qel/serial/tests/UpdaterTestSupport.h"

namespace qel::test {
namespace {

// Registered: UpdListed 9, UpdListedCurrent 8, UpdRegistered 5. Listed: UpdListed, UpdListedCurrent and
// UpdListedOnly at 3 (data folder) and 7 (extra folder; UpdListedOnly also at 5 after its 7), UpdSpaced at " +4",
// UpdNegative at "-1"; the rest of the lines are invalid.
const char* const kDataFolderList =
    "<?xml version=\"1.0\"?>\n"
    "<compatibility>\n"
    "  <update><classes>\n"
    "    <class name=\"UpdListed\" version=\"3\"/>\n"
    "    <class name=\"UpdListedCurrent\" version=\"3\"/>\n"
    "    <class name=\"UpdListedOnly\" version=\"3\"/>\n"
    "    <class name=\"UpdIgnored\"/>\n"
    "    <class name=\"UpdIgnored\" version=\"abc\"/>\n"
    "    <class name=\"UpdIgnored\" version=\"\"/>\n"
    "    <class version=\"9\"/>\n"
    "    <class name=\"UpdSpaced\" version=\"  +4\"/>\n"
    "    <other name=\"UpdOther\" version=\"9\"/>\n"
    "  </classes>\n"
    "  <classes><class name=\"UpdSecondClasses\" version=\"9\"/></classes></update>\n"
    "  <note><classes><class name=\"UpdNotUpdate\" version=\"9\"/></classes></note>\n"
    "  <update><classes><class name=\"UpdNegative\" version=\"-1\"/></classes></update>\n"
    "</compatibility>\n";
const char* const kExtraFolderList =
    "<compatibility><update><classes><class name=\"UpdListed\" version=\"7\"/>"
    "<class name=\"UpdListedCurrent\" version=\"7\"/><class name=\"UpdListedOnly\" version=\"7\"/>"
    "<class name=\"UpdListedOnly\" version=\"5\"/></classes></update></compatibility>";

constexpr uint32_t kMaxVersion = 0xFFFFFFFFu;

void RegisterFixtureClasses() {
    RegisterVersionedClass("UpdListed", 9);
    RegisterVersionedClass("UpdListedCurrent", 8);
    RegisterVersionedClass("UpdRegistered", 5);
}

StringId IdOf(const char* name) { return String(name).GetId(); }

// Data folder "<scratch>/data/", extra folder "<scratch>/project/", each with its list.
class DataUpdaterLists : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFixtureClasses();
        WriteText(folder_.Path("data/updater/compatibility/entities.xml"), kDataFolderList);
        WriteText(folder_.Path("project/updater/compatibility/entities.xml"), kExtraFolderList);
        updater_.SetUp(Path("lists"), DataFolder(), ExtraFolder());
    }
    Path DataFolder() const { return Path(WithBackslashes(folder_.Path("data/")).c_str()); }
    Path ExtraFolder() const { return Path(WithBackslashes(folder_.Path("project/")).c_str()); }

    ScratchWorkingFolder folder_{"updater_lists"};
    EntityUpdater updater_;
};

TEST_F(DataUpdaterLists, OutOfDateMatrix) {
    const struct {
        const char* name;
        uint32_t version;
        bool outOfDate;
    } kCases[] = {
        // Listed at 3 and 7: every version up to 7; 8 only because the registered class is at 9.
        {"UpdListed", 0, true},
        {"UpdListed", 3, true},
        {"UpdListed", 5, true},
        {"UpdListed", 7, true},
        {"UpdListed", 8, true},
        {"UpdListed", 9, false},
        {"UpdListed", 10, false},
        // Listed at 3 and 7, registered at 8: version 8 is current.
        {"UpdListedCurrent", 7, true},
        {"UpdListedCurrent", 8, false},
        // Listed at 3, 7 and 5, never registered: the list alone decides, by its highest version.
        {"UpdListedOnly", 6, true},
        {"UpdListedOnly", 7, true},
        {"UpdListedOnly", 8, false},
        // Not listed: older than the registered class only.
        {"UpdRegistered", 0, true},
        {"UpdRegistered", 4, true},
        {"UpdRegistered", 5, false},
        {"UpdRegistered", 6, false},
        // Neither listed nor registered: never.
        {"UpdUnknown", 0, false},
        {"UpdUnknown", kMaxVersion, false},
        // Lines without a name, without a version, with a version that is no number, or not a "class".
        {"UpdIgnored", 0, false},
        {"UpdOther", 0, false},
        // Only the first "classes" of an "update", and only "update" elements, are read.
        {"UpdSecondClasses", 0, false},
        {"UpdNotUpdate", 0, false},
        // Leading blanks and a sign are accepted.
        {"UpdSpaced", 4, true},
        {"UpdSpaced", 5, false},
        // "-1" is kept as the largest unsigned version: every version is at or below it.
        {"UpdNegative", kMaxVersion, true},
        {"UpdNegative", 0, true},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.version));
        EXPECT_EQ(updater_.IsClassOutOfDate(IdOf(row.name), row.version), row.outOfDate);
    }
}

TEST_F(DataUpdaterLists, AnyClassOutOfDateStopsAtTheFirstOldPair) {
    HashMap<String, int> current;
    current.Insert(String("UpdRegistered"), 5);
    current.Insert(String("UpdListed"), 9);
    current.Insert(String("UpdUnknown"), 1);
    EXPECT_FALSE(updater_.AnyClassOutOfDate(current));
    current.Insert(String("UpdListedCurrent"), 7);
    EXPECT_TRUE(updater_.AnyClassOutOfDate(current));
    EXPECT_FALSE(updater_.AnyClassOutOfDate(HashMap<String, int>()));
}

TEST_F(DataUpdaterLists, ListsAreReadOnceUntilSetUpForAnotherProject) {
    EXPECT_FALSE(updater_.IsEntityListLoaded());
    EXPECT_FALSE(updater_.IsClassOutOfDate(IdOf("UpdLate"), 1));
    EXPECT_TRUE(updater_.IsEntityListLoaded());

    WriteText(folder_.Path("project/updater/compatibility/entities.xml"),
              "<compatibility><update><classes><class name=\"UpdLate\" version=\"2\"/></classes></update>"
              "</compatibility>");
    EXPECT_FALSE(updater_.IsClassOutOfDate(IdOf("UpdLate"), 1));
    // The same project again changes nothing: the extra folder is not added twice, the lists stay.
    EXPECT_EQ(updater_.SetUp(Path("lists"), Path("elsewhere\\"), Path("other\\")), &updater_);
    EXPECT_EQ(updater_.GetExtraFolderCount(), 1u);
    EXPECT_EQ(updater_.GetDataFolder(), DataFolder());
    EXPECT_TRUE(updater_.IsEntityListLoaded());
    EXPECT_FALSE(updater_.IsClassOutOfDate(IdOf("UpdLate"), 1));

    // Another project starts afresh and reads the lists again (the extra list has lost UpdListed's 7).
    updater_.SetUp(Path("lists2"), DataFolder(), ExtraFolder());
    EXPECT_FALSE(updater_.IsEntityListLoaded());
    EXPECT_TRUE(updater_.AreScriptPathsStale());
    EXPECT_EQ(updater_.GetProjectPath(), Path("lists2"));
    EXPECT_TRUE(updater_.IsClassOutOfDate(IdOf("UpdLate"), 1));
    EXPECT_TRUE(updater_.IsClassOutOfDate(IdOf("UpdLate"), 2));
    EXPECT_FALSE(updater_.IsClassOutOfDate(IdOf("UpdListedCurrent"), 8));
    EXPECT_TRUE(updater_.IsClassOutOfDate(IdOf("UpdListed"), 3));
}

TEST_F(DataUpdaterLists, BrokenOrMissingListsContributeNothing) {
    const char* const kBroken[] = {"not xml at all", "<compatibility><update>", "<other><update><classes><class "
                                   "name=\"UpdLate\" version=\"1\"/></classes></update></other>", ""};
    for (const char* text : kBroken) {
        SCOPED_TRACE(text);
        WriteText(folder_.Path("data/updater/compatibility/entities.xml"), text);
        updater_.SetUp(Path(text), DataFolder(), ExtraFolder());
        EXPECT_FALSE(updater_.IsClassOutOfDate(IdOf("UpdLate"), 0));
        EXPECT_FALSE(updater_.IsClassOutOfDate(IdOf("UpdListed"), 9));
        // The extra folder's list still counts.
        EXPECT_TRUE(updater_.IsClassOutOfDate(IdOf("UpdListedCurrent"), 7));
    }
    // A list that is a folder, and no lists at all: the registry alone decides.
    std::filesystem::remove_all(folder_.Path("project/updater"));
    std::filesystem::create_directories(folder_.Path("project/updater/compatibility/entities.xml"));
    updater_.SetUp(Path("none"), Path("nowhere\\"), ExtraFolder());
    EXPECT_FALSE(updater_.IsClassOutOfDate(IdOf("UpdListedCurrent"), 8));
    EXPECT_TRUE(updater_.IsClassOutOfDate(IdOf("UpdListedCurrent"), 7));
}

TEST(DataUpdaterSetUp, FreshUpdaterNeedsNoSetUpForTheEmptyProject) {
    ScratchWorkingFolder folder("updater_empty");
    RegisterFixtureClasses();
    // Without a data folder the list is looked for under its bare name, from the working folder.
    WriteText(folder.Path("updater/compatibility/entities.xml"),
              "<compatibility><update><classes><class name=\"UpdRegistered\" version=\"6\"/></classes></update>"
              "</compatibility>");
    EntityUpdater updater;
    EXPECT_EQ(updater.SetUp(Path(), Path("ignored\\"), Path("ignored\\")), &updater);
    EXPECT_EQ(updater.GetExtraFolderCount(), 0u);
    EXPECT_TRUE(updater.GetDataFolder().IsEmpty());
    EXPECT_TRUE(updater.IsClassOutOfDate(IdOf("UpdRegistered"), 6));
    EXPECT_FALSE(updater.IsClassOutOfDate(IdOf("UpdRegistered"), 7));
}

TEST(DataUpdaterSetUp, AtMostEightExtraFolders) {
    EntityUpdater updater;
    updater.SetUp(Path("folders"), Path("data\\"), Path("extra0\\"));
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(updater.AddDataFolder(Path(("extra" + std::to_string(i)).c_str())));
    EXPECT_EQ(updater.GetExtraFolderCount(), 8u);
    // Building the command line clears the stale mark; a refused folder must not set it again.
    EXPECT_FALSE(updater.BuildCommandLine(String("x"), String("y")).IsEmpty());
    EXPECT_FALSE(updater.AreScriptPathsStale());
    EXPECT_FALSE(updater.AddDataFolder(Path("extra8")));
    EXPECT_EQ(updater.GetExtraFolderCount(), 8u);
    EXPECT_FALSE(updater.AreScriptPathsStale());
    EXPECT_EQ(updater.GetExtraFolder(7), Path("extra7"));
    EXPECT_TRUE(updater.GetExtraFolder(8).IsEmpty());
    // A new project keeps only its own extra folder.
    updater.SetUp(Path("folders2"), Path("data\\"), Path("extra9\\"));
    EXPECT_EQ(updater.GetExtraFolderCount(), 1u);
    EXPECT_EQ(updater.GetExtraFolder(0), Path("extra9\\"));
}

TEST(DataUpdaterSetUp, GetForProjectBuildsTheFoldersOnce) {
    const char* const kProject = "projects/updaterTest";
    EntityUpdater* updater = EntityUpdater::GetForProject(Path(kProject));
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater, EntityUpdater::GetInstance());
    const std::string working = fio::GetWorkingDirectory()->path.narrow.GetString();
    const std::string start = fio::GetStartDirectory()->path.narrow.GetString();
    ASSERT_EQ(working.back(), '/');
    EXPECT_EQ(updater->GetProjectPath(), Path(kProject));
    EXPECT_EQ(std::string(updater->GetDataFolder().GetText()), WithBackslashes(start));
    ASSERT_EQ(updater->GetExtraFolderCount(), 1u);
    EXPECT_EQ(std::string(updater->GetExtraFolder(0).GetText()), WithBackslashes(working + kProject + "/"));

    EXPECT_EQ(EntityUpdater::GetForProject(Path(kProject)), updater);
    EXPECT_EQ(updater->GetExtraFolderCount(), 1u);
}

TEST(DataUpdaterCommandLine, HoldsTheScriptFoldersAndMarker) {
    ScratchWorkingFolder folder("updater_line");
    EntityUpdater updater;
    updater.SetUp(Path("proj/x"), Path("data\\"), Path(folder.NativeFolder().c_str()));
    ASSERT_TRUE(updater.AddDataFolder(Path(WithBackslashes(folder.Path("second")).c_str())));
    const std::string base = WithBackslashes(folder.Path());
    const std::string expected = "cscript.exe //Nologo \"" + folder.Path() + "/updater/QelDataUpdater.wsf\"" +
                                 " /datapath:\"" + base + ";" + base + ";" + base + "\\second\"" +
                                 " /qel:\"\\n\\f.xml\" /tgt:\"\" /dot:\"abc.update\" /proj:\"proj/x\"";
    EXPECT_EQ(std::string(updater.BuildCommandLine(String("\\n\\f.xml"), String("abc.update")).GetText()), expected);
    EXPECT_FALSE(updater.AreScriptPathsStale());
}

TEST(DataUpdaterCommandLine, RefusesTextsThatWouldBreakTheQuoting) {
    EntityUpdater updater;
    updater.SetUp(Path("proj"), Path("data\\"), Path("extra\\"));
    EXPECT_FALSE(updater.BuildCommandLine(String("\\n\\f.xml"), String("a.update")).IsEmpty());
    EXPECT_TRUE(updater.BuildCommandLine(String("\\n\\f\".xml"), String("a.update")).IsEmpty());
    EXPECT_TRUE(updater.BuildCommandLine(String("\\n\\f.xml\\"), String("a.update")).IsEmpty());
    EntityUpdater quotedProject;
    quotedProject.SetUp(Path("pro\"j"), Path("data\\"), Path("extra\\"));
    EXPECT_TRUE(quotedProject.BuildCommandLine(String("f.xml"), String("a.update")).IsEmpty());
    EntityUpdater quotedFolder;
    quotedFolder.SetUp(Path("p"), Path("data\\"), Path("ex\"tra\\"));
    EXPECT_TRUE(quotedFolder.BuildCommandLine(String("f.xml"), String("a.update")).IsEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// Whole updates through the built script host
// ---------------------------------------------------------------------------------------------------------------

// The marker the updater looks for after a run on path.
std::string MarkerOf(const Path& path) {
    char name[64];
    std::snprintf(name, sizeof(name), "updater/%llx.update", static_cast<unsigned long long>(path.GetId()));
    return name;
}

// The file at an engine path, opened through the engine's file layer as the XML formatter opens it.
std::string ReadThroughEngine(const char* path) {
    std::unique_ptr<fs::Stream> stream(fs::Stream::Create());
    Result result = kResultOk;
    if (Failed(stream->Open(&result, fio::PathSpec(path, 0), fio::kOpenRead))) return "<unopened>";
    uint64_t size = 0;
    stream->GetSize(&result, &size);
    std::string bytes(static_cast<size_t>(size), '\0');
    uint64_t countRead = 0;
    stream->Read(&result, bytes.data(), size, &countRead);
    stream->Close(&result);
    bytes.resize(static_cast<size_t>(countRead));
    return bytes;
}

std::string EntityFile(const char* className, int version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qel formatVersion=\"2\" fileVersion=\"0\">\n\t<classes>\n"
           "\t\t<class name=\"" + std::string(className) + "\" version=\"" + std::to_string(version) +
           "\"/>\n\t</classes>\n\t<entities/>\n</qel>\n";
}

// The scratch folder is data folder, extra folder and working folder; the host stands in for the script host.
class DataUpdaterRun : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFixtureClasses();
        // A class registered now makes the next Update export the version list.
        static std::atomic<int> serial{0};
        freshClass_ = "UpdFresh" + std::to_string(serial.fetch_add(1));
        RegisterVersionedClass(freshClass_.c_str(), 6);
        std::filesystem::create_directories(folder_.Path("updater/compatibility"));
        const Path native(folder_.NativeFolder().c_str());
        updater_.SetUp(Path("run"), native, native);
    }

    ScratchWorkingFolder folder_{"updater_run"};
    ScriptHostStandIn host_{QUORVEX_QELUPDATE};
    EntityUpdater updater_;
    std::string freshClass_;
};

TEST_F(DataUpdaterRun, OldFileIsReadFromItsUpdatedCopy) {
    const std::string file = folder_.Path("old.xml");
    WriteText(file, EntityFile(freshClass_.c_str(), 2));
    Path source(file.c_str());
    Path target;
    EXPECT_EQ(updater_.Update(source, target), 0);

    // The version list was exported for the script, with the class registered since the last export.
    EXPECT_NE(ReadText(folder_.Path("updater/compatibility/versions.xml"))
                  .find("<ver class=\"" + freshClass_ + "\" super=\"\">6</ver>"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(MarkerOf(Path(file.c_str()))));
    EXPECT_EQ(std::string(source.GetText()), file + ".u");
    EXPECT_EQ(std::string(target.GetText()), WithBackslashes(file) + ".u");
    EXPECT_EQ(ReadThroughEngine(target.GetText()), EntityFile(freshClass_.c_str(), 6));
    EXPECT_EQ(ReadText(file), EntityFile(freshClass_.c_str(), 2));
}

TEST_F(DataUpdaterRun, ExitCodeAndMarkerDecideWhichFileIsRead) {
    WriteText(folder_.Path("current.xml"), EntityFile("UpdRegistered", 5));
    WriteText(folder_.Path("bad.xml"), "<qel><classes>");
    const struct {
        const char* name;
        int32_t result;
        bool keepsSuffix;
    } kCases[] = {
        {"current.xml", 0, false},  // exit 0 without a marker: the original file
        {"missing.xml", 1, true},   // the script's failure is returned as it is; both keep ".u"
        {"bad.xml", 1, true},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        const std::string file = folder_.Path(row.name);
        Path source(file.c_str());
        Path target;
        EXPECT_EQ(updater_.Update(source, target), row.result);
        const std::string suffix = row.keepsSuffix ? ".u" : "";
        EXPECT_EQ(std::string(source.GetText()), file + suffix);
        EXPECT_EQ(std::string(target.GetText()), WithBackslashes(file) + suffix);
        EXPECT_FALSE(std::filesystem::exists(MarkerOf(Path(file.c_str()))));
        EXPECT_FALSE(std::filesystem::exists(file + ".u"));
    }
}

TEST_F(DataUpdaterRun, NoScriptHostGivesMinusOneAndBothKeepTheSuffix) {
    ScriptHostStandIn none("");
    const std::string file = folder_.Path("old.xml");
    WriteText(file, EntityFile("UpdRegistered", 1));
    Path source(file.c_str());
    Path target;
    EXPECT_EQ(updater_.Update(source, target), EntityUpdater::kUpdateNotRun);
    EXPECT_EQ(std::string(source.GetText()), file + ".u");
    EXPECT_EQ(std::string(target.GetText()), WithBackslashes(file) + ".u");
    EXPECT_FALSE(std::filesystem::exists(file + ".u"));
}

TEST_F(DataUpdaterRun, PathWithDoubleQuoteIsNeverSentToTheScript) {
    const std::string file = folder_.Path("old\" /dot:\"x.update.xml");
    WriteText(file, EntityFile("UpdRegistered", 1));
    Path source(file.c_str());
    Path target(file.c_str());
    EXPECT_EQ(updater_.Update(source, target), EntityUpdater::kUpdateNotRun);
    EXPECT_EQ(std::string(source.GetText()), file);
    EXPECT_EQ(std::string(target.GetText()), file);
    EXPECT_FALSE(std::filesystem::exists(file + ".u"));
    EXPECT_FALSE(std::filesystem::exists("updater/x.update"));
    EXPECT_FALSE(std::filesystem::exists(MarkerOf(Path(file.c_str()))));
}

}  // namespace
}  // namespace qel::test
