// Concurrency tests of entity file reads: asynchronous reads stepped by several threads at once, synchronous
// reads on several threads, and the load context's fix-up list and pending queue filled from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qel/entity/EntityLoadContext.h"
#include "qel/job/JobPool.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/EntityFormatter.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/XmlEntityFormatter.h"
#include "qel/serial/tests/SerialFixture.h"

namespace qel::test {
namespace {

class EntityReadConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSerialFixture();
        updater_.SetUp(Path("concurrency-test"), Path((folder_.PathOf("data") + "/").c_str()), Path(""));
        previous_ = SetEntityUpdaterForLoads(&updater_);
        const SerialTree tree = MakeSerialTree();
        EntityPtrT<SerialAll> all(new SerialAll());
        all->Fill(tree.b.Get(), tree.d.Get(), 11);
        EntitySerializer writer;
        writer.AddEntity(tree.root.Get());
        writer.AddEntity(all.Get());
        path_ = folder_.PathOf("shared.qel2");
        ASSERT_EQ(writer.Write(Path(path_.c_str()), false), kResultOk);
        binaryPath_ = folder_.PathOf("shared.qelb");
        ASSERT_EQ(writer.Write(Path(binaryPath_.c_str()), true), kResultOk);
        expected_ = DescribeEntityList(writer);
    }
    void TearDown() override { SetEntityUpdaterForLoads(previous_); }

    TemporaryFolder folder_;
    EntityUpdater updater_;
    EntityUpdater* previous_ = nullptr;
    std::string path_;
    std::string binaryPath_;
    std::string expected_;
};

TEST_F(EntityReadConcurrency, AsynchronousReadsSteppedByManyThreadsEachReadTheWholeFile) {
    KernelSettings settings;
    settings.executorCount = 1;
    ASSERT_EQ(StartJobPool(settings), kResultOk);
    // Both file forms: the XML document and the binary file of the same set.
    for (const std::string& path : {path_, binaryPath_}) {
        constexpr int kReaders = 6;
        std::vector<std::unique_ptr<EntitySerializer>> readers;
        for (int i = 0; i < kReaders; ++i) {
            readers.push_back(std::make_unique<EntitySerializer>());
            ASSERT_EQ(readers.back()->StartAsyncRead(Path(path.c_str())), kResultOk);
        }
        std::atomic<bool> done{false};
        std::vector<std::thread> pumps;
        for (int i = 0; i < 3; ++i) {
            pumps.emplace_back([&done] {
                while (!done.load(std::memory_order_acquire)) {
                    if (GetJobPool()->RunPendingTask() != 1) std::this_thread::yield();
                }
            });
        }
        // The owner polls; the pumping threads run the reads.
        for (bool idle = false; !idle;) {
            idle = true;
            for (auto& reader : readers) {
                reader->PollAsyncRead();
                idle = idle && reader->IsAsyncReadIdle();
            }
            std::this_thread::yield();
        }
        done.store(true, std::memory_order_release);
        for (std::thread& pump : pumps) pump.join();
        for (auto& reader : readers) {
            EXPECT_EQ(reader->GetAsyncResult(), kResultOk) << path;
            EXPECT_EQ(DescribeEntityList(*reader), expected_) << path;
        }
        readers.clear();
    }
    StopJobPool();
}

TEST_F(EntityReadConcurrency, SynchronousReadsOnManyThreadsAgree) {
    constexpr int kThreads = 4;
    std::vector<std::string> described(kThreads);
    std::vector<Result> results(kThreads, kResultFailed);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            EntitySerializer reader;
            results[static_cast<size_t>(i)] = reader.Read(Path(path_.c_str()));
            described[static_cast<size_t>(i)] = DescribeEntityList(reader);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[static_cast<size_t>(i)], kResultOk);
        EXPECT_EQ(described[static_cast<size_t>(i)], expected_);
    }
}

class CountingFixup : public impl::EntityLoadFixup {
public:
    explicit CountingFixup(std::atomic<int>* runs) : runs_(runs) {}
    void Resolve(impl::EntityLoadContext&) override { runs_->fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int>* runs_;
};

class CountingItem : public EntityLoadCallback {
public:
    explicit CountingItem(std::atomic<int>* runs) : runs_(runs) {}
    void Run() override { runs_->fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int>* runs_;
};

TEST(LoadContextConcurrency, FixupsAndPendingItemsFromManyThreadsEachRunOnce) {
    RegisterSerialFixture();
    EntitySerializer serializer;
    impl::EntityReadContext readContext(serializer, Path("many"), XmlNode());
    impl::EntityLoadContext& context = readContext.GetLoadContext();
    std::atomic<int> fixups{0};
    std::atomic<int> items{0};
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                context.AddFixup(SharedPtr<impl::EntityLoadFixup>(new CountingFixup(&fixups)));
                context.AddPending(SharedPtr<EntityLoadCallback>(new CountingItem(&items)));
            }
        });
    }
    // Fix-ups run while others are still being added: each runs in this pass or the next, never twice.
    readContext.RunFixups();
    for (std::thread& thread : threads) thread.join();
    readContext.RunFixups();
    EXPECT_EQ(fixups.load(), kThreads * kEach);
    EXPECT_EQ(readContext.WaitPending(), kResultOk);
    EXPECT_EQ(items.load(), kThreads * kEach);
}

}  // namespace
}  // namespace qel::test
