// Concurrency of the data updater: one instance however many threads ask first, and runs for one target one
// after the other while runs for different targets go their own way.
#include "qel/serial/DataUpdater.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qel/serial/tests/UpdaterTestSupport.h"

namespace qel::test {
namespace {

constexpr int kThreads = 4;
constexpr int kRunsPerThread = 3;

TEST(DataUpdaterConcurrency, FirstUseFromManyThreadsMakesOneInstance) {
    std::vector<EntityUpdater*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = EntityUpdater::GetInstance(); });
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(seen[0], nullptr);
    for (EntityUpdater* updater : seen) EXPECT_EQ(updater, seen[0]);
}

TEST(DataUpdaterConcurrency, SetUpAndChecksFromManyThreads) {
    EntityUpdater updater;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&updater, i] {
            for (int round = 0; round < 50; ++round) {
                updater.SetUp(Path(("project" + std::to_string(round % 2)).c_str()), Path("data\\"),
                              Path("extra\\"));
                updater.AddDataFolder(Path("more\\"));
                EXPECT_FALSE(updater.IsClassOutOfDate(String("UpdConcurrentUnknown").GetId(), 0));
                EXPECT_LE(updater.GetExtraFolderCount(), EntityUpdater::kMaxExtraFolders);
                (void)i;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// Lines of the probe's log per file, in the order they were written.
std::map<std::string, std::string> MarksByFile(const std::string& log) {
    std::map<std::string, std::string> marks;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) marks[line.substr(1)] += line[0];
    }
    return marks;
}

TEST(DataUpdaterConcurrency, RunsForOneTargetNeverOverlap) {
    ScratchWorkingFolder folder("updater_concurrent");
    ScriptHostStandIn probe(QUORVEX_UPDATER_PROBE);
    EntityUpdater updater;
    const Path native(folder.NativeFolder().c_str());
    updater.SetUp(Path("concurrent"), native, native);
    const std::string files[] = {folder.Path("one.xml"), folder.Path("two.xml")};
    for (const std::string& file : files) WriteText(file, "<qel/>");

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::string& file = files[i % 2];
            for (int run = 0; run < kRunsPerThread; ++run) {
                Path source(file.c_str());
                Path target;
                EXPECT_EQ(updater.Update(source, target), 0);
                EXPECT_EQ(std::string(source.GetText()), file);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::map<std::string, std::string> marks = MarksByFile(ReadText(folder.Path("probe.log")));
    ASSERT_EQ(marks.size(), 2u);
    std::string alternating;
    for (int run = 0; run < kThreads / 2 * kRunsPerThread; ++run) alternating += "+-";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto found = marks.find(WithBackslashes(file));
        ASSERT_NE(found, marks.end());
        EXPECT_EQ(found->second, alternating);
    }
}

}  // namespace
}  // namespace qel::test
