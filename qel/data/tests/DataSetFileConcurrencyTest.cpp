// Data-set files read by the I/O helper thread and built by several job-pool workers at once, while the owning
// thread polls: each file ends with its own data set, whole.
#include "qel/data/DataSetFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "qel/data/tests/DataSetFileTestSupport.h"

namespace qel::test {
namespace {

constexpr uint32_t kFiles = 6;
constexpr uint32_t kWorkers = 3;

class DataSetFileConcurrency : public DataSetFileTest {};

TEST_F(DataSetFileConcurrency, FilesReadOnWorkersWhileTheOwnerPollsEachEndWithTheirOwnDataSet) {
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < kFiles; ++i) {
        const std::string name = "set" + std::to_string(i) + ".qel2";
        const std::string first = "first" + std::to_string(i);
        paths.push_back(WriteEntity(name.c_str(), MakeChain({first.c_str(), "second", "third"}).Get()));
    }
    std::vector<FilePtr> files;
    for (const std::string& path : paths) files.push_back(File::GetOrCreateFile(Path(path.c_str())));
    // Threads of their own run the reads' steps; the test's thread only polls.
    std::atomic<bool> done{false};
    std::vector<std::thread> pumps;
    for (uint32_t i = 0; i < kWorkers; ++i) {
        pumps.emplace_back([&done] {
            while (!done.load(std::memory_order_acquire)) {
                if (GetJobPool()->RunPendingTask() != 1) std::this_thread::yield();
            }
        });
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool loading = true;
    while (loading && std::chrono::steady_clock::now() < giveUp) {
        loading = false;
        for (const FilePtr& file : files) loading = file->UpdateLoad() || loading;
        if (loading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done.store(true, std::memory_order_release);
    for (std::thread& pump : pumps) pump.join();
    ASSERT_FALSE(loading);
    for (uint32_t i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(paths[i]);
        ASSERT_EQ(files[i]->GetLoadState(), File::kLoadStateLoaded);
        const DataSet* dataSet = static_cast<DataSetFile2*>(files[i].Get())->GetDataSet().Get();
        ASSERT_NE(dataSet, nullptr);
        EXPECT_EQ(dataSet->GetDataList().count, 3u);
        EXPECT_TRUE(dataSet->GetData(String(("first" + std::to_string(i)).c_str())));
    }
}

}  // namespace
}  // namespace qel::test
