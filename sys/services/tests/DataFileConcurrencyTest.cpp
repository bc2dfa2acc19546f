// The data-file service's loader thread against its owners: queue order, cancels, drains and deferred release.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "norva/heap/Heap.h"
#include "norva/heap/tests/HeapTestEnvironment.h"
#include "sys/services/DataFileService.h"
#include "sys/services/File.h"
#include "sys/services/tests/TempDataFolder.h"

namespace sys {
namespace {

[[maybe_unused]] ::testing::Environment* const gHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

// A one-shot handshake.
class Signal {
public:
    void Raise() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    void Await() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return raised_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool raised_ = false;  // lock_
};

std::atomic<int> gDestroyed{0};  // atomic: counted by readers' destructors on any thread

// A reader that holds the loader thread inside OnLoaded until its gate opens, so that tests can act on a
// request that is being read.
class GatedReader : public File {
public:
    GatedReader(const char* path, bool releaseSelf) : File(path, norva::heap::kHeapDefault), releaseSelf_(releaseSelf) {}
    ~GatedReader() override { gDestroyed.fetch_add(1); }
    void OnLoaded(const void* data, uint64_t size) override {
        seen_.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        entered.Raise();
        gate.Await();
        if (releaseSelf_) Release();
    }
    std::string Seen() const { return seen_; }

    Signal entered;
    Signal gate;

private:
    std::string seen_;  // written on the loader thread before entered is raised
    bool releaseSelf_;
};

class DataFileConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        gDestroyed.store(0);
        folder_.Write("gate.bin", "held");
        folder_.Write("b.bin", "bee");
        folder_.Write("c.bin", "sea");
        ASSERT_TRUE(DataFileService::Create(kDataFileArchiveCount, kDataFileLoaderCount));
        service_ = GetDataFileService();
    }
    void TearDown() override { DataFileService::Destroy(); }

    GatedReader* StartGated(bool releaseSelf) {
        auto* reader = new (norva::heap::kHeapDefault) GatedReader("gate.bin", releaseSelf);
        reader->StartLoad();
        reader->entered.Await();
        return reader;
    }

    testing::TempDataFolder folder_;
    DataFileService* service_ = nullptr;
};

TEST_F(DataFileConcurrencyTest, RequestsAreReadInStartOrderAndDrainCancelsOnlyTheQueued) {
    GatedReader* gated = StartGated(false);
    File* queuedB = File::Create("b.bin", norva::heap::kHeapDefault);
    File* queuedC = File::Create("c.bin", norva::heap::kHeapDefault);
    queuedB->StartLoad();
    queuedC->StartLoad();
    EXPECT_TRUE(gated->IsBusy());
    EXPECT_TRUE(queuedB->IsBusy());
    EXPECT_TRUE(service_->IsBusy());

    service_->Drain(false);
    EXPECT_FALSE(queuedB->IsBusy());
    EXPECT_EQ(queuedB->GetError(), FileError::kCancelled);
    EXPECT_EQ(queuedC->GetError(), FileError::kCancelled);
    EXPECT_TRUE(gated->IsBusy());  // the read in progress is left to finish

    gated->gate.Raise();
    gated->Wait();
    EXPECT_EQ(gated->GetError(), FileError::kNone);
    EXPECT_EQ(gated->Seen(), "held");
    EXPECT_FALSE(service_->IsBusy());
    queuedB->Release();
    queuedC->Release();
    gated->Release();
    EXPECT_EQ(gDestroyed.load(), 1);
}

TEST_F(DataFileConcurrencyTest, CancelDuringTheReadEndsTheRequestWithoutItsData) {
    GatedReader* gated = StartGated(false);
    gated->Cancel();
    EXPECT_TRUE(gated->IsBusy());
    gated->gate.Raise();
    gated->Wait();
    EXPECT_EQ(gated->GetError(), FileError::kCancelled);
    EXPECT_EQ(gated->GetData(), nullptr);
    EXPECT_EQ(gated->GetSize(), 0u);
    gated->Release();
}

TEST_F(DataFileConcurrencyTest, ReleaseDuringTheReadIsDeferredUntilTheReadReturns) {
    for (const bool releaseInsideOnLoaded : {false, true}) {
        SCOPED_TRACE(releaseInsideOnLoaded ? "released by its own OnLoaded" : "released by its owner");
        gDestroyed.store(0);
        GatedReader* gated = StartGated(releaseInsideOnLoaded);
        if (!releaseInsideOnLoaded) gated->Release();
        service_->Update();
        EXPECT_EQ(gDestroyed.load(), 0);  // still inside its read

        // The loader reads in start order: once the follower is done, the gated request is done too.
        File* follower = File::Create("b.bin", norva::heap::kHeapDefault);
        follower->StartLoad();
        gated->gate.Raise();
        follower->Wait();
        follower->Release();
        EXPECT_EQ(gDestroyed.load(), 0);  // freed only by the service's bookkeeping
        service_->Update();
        EXPECT_EQ(gDestroyed.load(), 1);
        service_->Update();
        EXPECT_EQ(gDestroyed.load(), 1);
    }
}

TEST_F(DataFileConcurrencyTest, StoppingDrainCancelsAndWaitsForTheReadInProgress) {
    GatedReader* gated = StartGated(false);
    std::atomic<bool> busyAfterDrain{true};
    std::thread stopper([&] {
        service_->Drain(true);
        busyAfterDrain.store(service_->IsBusy() || gated->IsBusy());
    });
    // The stop flag is set under the request lock before the drain waits: from then on the drain is waiting
    // for the gated read.
    while (!service_->IsStopped()) std::this_thread::yield();
    gated->gate.Raise();
    stopper.join();
    EXPECT_FALSE(busyAfterDrain.load());
    EXPECT_EQ(gated->GetError(), FileError::kCancelled);
    gated->Release();
}

TEST_F(DataFileConcurrencyTest, StopRequestReturnsAtOnceAndTheCallerWaitsForTheReadItself) {
    GatedReader* gated = StartGated(false);
    File* queued = File::Create("b.bin", norva::heap::kHeapDefault);
    queued->StartLoad();

    // The loader is held inside the gated read: a stop that waited would never return here.
    service_->RequestStop();
    EXPECT_TRUE(service_->IsStopped());
    EXPECT_FALSE(queued->IsBusy());
    EXPECT_EQ(queued->GetError(), FileError::kCancelled);
    EXPECT_TRUE(gated->IsBusy());
    EXPECT_TRUE(service_->IsBusy());
    File* late = File::Create("c.bin", norva::heap::kHeapDefault);
    late->StartLoad();  // ends at once while stopping
    EXPECT_FALSE(late->IsBusy());
    EXPECT_EQ(late->GetError(), FileError::kCancelled);

    // Released by its owner while still in flight: freed by the bookkeeping once the read returns.
    gated->Release();
    gated->gate.Raise();
    service_->WaitUntilIdle();
    EXPECT_FALSE(service_->IsBusy());
    EXPECT_EQ(gDestroyed.load(), 0);
    service_->Update();
    EXPECT_EQ(gDestroyed.load(), 1);
    queued->Release();
    late->Release();
}

TEST_F(DataFileConcurrencyTest, DestroyEndsQueuedRequestsWhichTheirOwnersStillRelease) {
    GatedReader* gated = StartGated(false);
    File* queued = File::Create("b.bin", norva::heap::kHeapDefault);
    queued->StartLoad();
    gated->gate.Raise();
    DataFileService::Destroy();
    EXPECT_FALSE(queued->IsBusy());
    EXPECT_FALSE(gated->IsBusy());
    // Either read before the loader stopped or cancelled by the destruction; never left in flight.
    EXPECT_TRUE(queued->GetError() == FileError::kNone || queued->GetError() == FileError::kCancelled);
    queued->Release();
    gated->Release();
    EXPECT_EQ(gDestroyed.load(), 1);
    ASSERT_TRUE(DataFileService::Create(kDataFileArchiveCount, kDataFileLoaderCount));  // for TearDown
}

TEST_F(DataFileConcurrencyTest, OwnersOnSeveralThreadsEachGetTheirOwnBytes) {
    constexpr int kThreads = 4;
    constexpr int kRequestsPerThread = 25;
    for (int i = 0; i < kThreads; ++i) folder_.Write("t" + std::to_string(i) + ".bin", std::string(100 + i, char('a' + i)));
    std::vector<std::thread> owners;
    std::atomic<int> mismatches{0};
    for (int i = 0; i < kThreads; ++i) {
        owners.emplace_back([i, &mismatches] {
            const std::string path = "t" + std::to_string(i) + ".bin";
            const std::string expected(100 + i, char('a' + i));
            for (int n = 0; n < kRequestsPerThread; ++n) {
                File* file = File::Create(path.c_str(), norva::heap::kHeapDefault);
                file->StartLoad();
                if (n % 5 == 4) {
                    file->Release();  // some are dropped while queued or in flight
                    continue;
                }
                file->Wait();
                const std::string_view got(static_cast<const char*>(file->GetData()), static_cast<size_t>(file->GetSize()));
                if (got != expected) mismatches.fetch_add(1);
                file->Release();
            }
        });
    }
    for (std::thread& owner : owners) owner.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace sys
