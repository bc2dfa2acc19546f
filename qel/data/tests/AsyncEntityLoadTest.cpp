// Asynchronous entity loading: the reader's verdicts on the bytes it is given or reads, and the loader task's
// steps: a file without entities, a large file spread over budgeted runs in document order, a reader failure, the
// single restart of a binary read that fails, pending items that keep the task waiting, and entities made in a
// block package's own memory.
#include "qel/serial/AsyncEntityLoaderTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qel/app/AllocationContext.h"
#include "qel/app/AsyncIoHelper.h"
#include "qel/data/AsyncEntityXmlLoader.h"
#include "qel/data/tests/FakeBlockPackage.h"
#include "qel/entity/ClassDescription.h"
#include "qel/fio/FileResult.h"
#include "qel/job/JobPool.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/XmlNode.h"
#include "qel/serial/tests/SerialFixture.h"

namespace qel::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kBinaryBytes[] = "\xF2" "box" "0123456789abcdef";
constexpr uint32_t kLargeChildren = 3000;
// Binary layout offsets: the first entity record, its static count and offset, and a property record's type.
constexpr size_t kFirstRecord = 32;
constexpr size_t kStaticCountAt = 36;
constexpr size_t kStaticOffsetAt = 40;
constexpr size_t kRecordTypeAt = 8;

// ---- a class whose load leaves pending items ----

// Asks the load to wait `polls` more times, each time for `seconds`.
class WaitingItem final : public EntityLoadCallback {
public:
    WaitingItem(int polls, double seconds, int* runs) : polls_(polls), seconds_(seconds), runs_(runs) {}
    void Run() override {
        ++*runs_;
        if (polls_-- > 0) RequestWait(seconds_);
    }

private:
    int polls_;
    double seconds_;
    int* runs_;
};

int shortRuns = 0;
int longRuns = 0;

// "LoadTestWaiter": its load constructor queues two pending items, one waiting 0.05 s twice, one 0.2 s once.
class Waiter : public Entity {
public:
    Waiter() = default;
    explicit Waiter(impl::EntityLoadContext& context) : Entity(context) {
        context.AddPending(SharedPtr<EntityLoadCallback>(new WaitingItem(2, 0.05, &shortRuns)));
        context.AddPending(SharedPtr<EntityLoadCallback>(new WaitingItem(1, 0.2, &longRuns)));
    }
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static impl::StaticEntityInfo info(String("LoadTestWaiter"), Entity::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(Waiter)), 0, false, false,
                                           new EntityLoadCreateFuncT<Waiter>(), nullptr, nullptr, nullptr,
                                           kAllocationTagCore);
        return info.Get();
    }
};

uint32_t MagicBefore(const void* data) {
    uint32_t magic = 0;
    std::memcpy(&magic, static_cast<const uint8_t*>(data) - 4, 4);
    return magic;
}

std::string Label(const EntitySerializer& serializer, uint32_t index) {
    const auto* node = dynamic_cast<const SerialNode*>(serializer.GetEntity(index).Get());
    return node != nullptr ? node->label.GetText() : "?";
}

class AsyncEntityLoad : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSerialFixture();
        EntityInfo::RegisterClass(String("LoadTestWaiter"), Waiter::GetStaticEntityInfo());
        KernelSettings settings;
        settings.executorCount = 1;  // no workers: the test runs the tasks itself
        ASSERT_EQ(StartJobPool(settings), kResultOk);
        ASSERT_EQ(StartAsyncIoHelper(), kResultOk);
    }
    void TearDown() override {
        StopAsyncIoHelper();
        StopJobPool();
    }

    // A file of a root node with count children labelled "n<i>"; its path.
    std::string WriteNodes(const char* name, uint32_t count) {
        const EntityPtrT<SerialNode> root(new SerialNode());
        root->label = String("root");
        for (uint32_t i = 0; i < count; ++i) {
            auto* child = new SerialNode();
            child->label = String::Format("n%u", i);
            root->AddChild(child);
        }
        EntitySerializer writer;
        EXPECT_EQ(writer.AddEntity(root.Get()), kResultOk);
        const std::string path = folder_.PathOf(name);
        EXPECT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);
        return path;
    }

    // The nodes of WriteNodes in the binary form; broken: the first entity's first static record carries a type
    // no reader knows, which the class-version scan passes over and the entity read refuses.
    std::string BinaryNodes(uint32_t count, bool broken) {
        const std::string xml = WriteNodes("binary-source.qel2", count);
        EntitySerializer reader;
        EXPECT_EQ(reader.Read(Path(xml.c_str())), kResultOk);
        const std::string path = folder_.PathOf("nodes.qelb");
        EXPECT_EQ(reader.Write(Path(path.c_str()), true), kResultOk);
        std::string bytes = TemporaryFolder::Read(path);
        if (broken) {
            uint16_t staticCount = 0;
            uint32_t staticOffset = 0;
            EXPECT_GT(bytes.size(), kFirstRecord + kStaticOffsetAt + sizeof(staticOffset));
            std::memcpy(&staticCount, bytes.data() + kFirstRecord + kStaticCountAt, sizeof(staticCount));
            std::memcpy(&staticOffset, bytes.data() + kFirstRecord + kStaticOffsetAt, sizeof(staticOffset));
            EXPECT_GT(staticCount, 0u);
            bytes.at(kFirstRecord + staticOffset + kRecordTypeAt) = static_cast<char>(0xFF);
        }
        return bytes;
    }

    struct Pumped {
        std::vector<uint32_t> steps;          // the task's step after each run
        std::vector<double> createRunMs;      // the length of each run that started in step 3
        bool ended = false;
    };
    // Runs the pool's tasks until the task ended (10 s at most).
    static Pumped Pump(AsyncEntityLoaderTask& task) {
        Pumped pumped;
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (task.IsLoadRunning() && Clock::now() < giveUp) {
            const uint32_t before = task.GetStep();
            const Clock::time_point start = Clock::now();
            if (GetJobPool()->RunPendingTask() != 1) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (before == AsyncEntityLoaderTask::kStepCreate) pumped.createRunMs.push_back(ms);
            pumped.steps.push_back(task.GetStep());
        }
        pumped.ended = !task.IsLoadRunning();
        return pumped;
    }

    static SharedPtr<AsyncEntityXmlLoader> ReadAndWait(const Path& path, const void* data, uint64_t size) {
        SharedPtr<AsyncEntityXmlLoader> loader =
            StartAsyncEntityXmlLoad(path, data, static_cast<uint32_t>(size), static_cast<uint32_t>(size >> 32));
        EXPECT_TRUE(loader);
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (loader && loader->IsBusy() && Clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return loader;
    }

    TemporaryFolder folder_;
};

// ---------------------------------------------------------------------------------------------------------------
// The reader
// ---------------------------------------------------------------------------------------------------------------
TEST_F(AsyncEntityLoad, TheReaderTellsXmlBinaryAndBrokenDataApart) {
    const std::string file = WriteNodes("reader.qel2", 2);
    const std::string text = TemporaryFolder::Read(file);
    const std::string noQel = "<root formatVersion=\"2\"><classes/><entities/></root>";
    const std::string noClasses = "<qel formatVersion=\"2\" fileVersion=\"0\"><entities/></qel>";
    const std::string noFileVersion = "<qel formatVersion=\"2\"><classes/><entities/></qel>";
    const std::string version1 = "<qel formatVersion=\"1\" fileVersion=\"0\"><classes/><entities/></qel>";
    const std::string garbage = "this is no document at all";
    const std::string absent = folder_.PathOf("absent.qel2");
    const char shortBinary[] = "\xF2" "box";
    const std::string image = BinaryNodes(2, false);
    const std::string garbageBinaryFile = folder_.Write("garbage.qelb", std::string(kBinaryBytes, sizeof(kBinaryBytes) - 1));
    struct Case {
        const char* name;
        std::string path;
        const void* data;
        uint64_t size;
        Result result;
    };
    const Case cases[] = {
        // The path does not exist: the bytes given are parsed without touching it.
        {"XML given", absent, text.data(), text.size(), kResultOk},
        {"no bytes: the path is read", file, nullptr, 40, kResultOk},
        {"size 0: the path is read", file, text.data(), 0, kResultOk},
        {"current binary bytes", absent, image.data(), image.size(), kResultEntityDataBinary},
        // Binary records that cannot be scanned go to the updater, whose failure (no update script runs in
        // tests) ends the load.
        {"unscannable binary bytes", absent, kBinaryBytes, sizeof(kBinaryBytes) - 1, EntityUpdater::kUpdateNotRun},
        {"unscannable binary file", garbageBinaryFile, nullptr, 0, EntityUpdater::kUpdateNotRun},
        // Three bytes after the magic byte are too few to be the binary form.
        {"0xF2 box alone", absent, shortBinary, 4 - 1, XmlDocument::kResultNotWellFormed},
        {"no qel element", absent, noQel.data(), noQel.size(), kResultEntityFileMalformed},
        {"no classes", absent, noClasses.data(), noClasses.size(), kResultEntityFileMalformed},
        // Without a file version the updater takes the file; its failure ends the load.
        {"no file version: the updater fails", absent, noFileVersion.data(), noFileVersion.size(),
         EntityUpdater::kUpdateNotRun},
        {"format version 1", absent, version1.data(), version1.size(), kResultNoEntityFormatter},
        {"not XML", absent, garbage.data(), garbage.size(), XmlDocument::kResultNotWellFormed},
        {"missing file", absent, nullptr, 0, fio::kResultFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedPtr<AsyncEntityXmlLoader> loader = ReadAndWait(Path(c.path.c_str()), c.data, c.size);
        ASSERT_TRUE(loader);
        ASSERT_FALSE(loader->IsBusy());
        EXPECT_EQ(loader->GetResult(), c.result);
        if (c.result == kResultOk) {
            EXPECT_EQ(loader->GetLoaderState(), AsyncEntityXmlLoader::kStateReady);
            ASSERT_TRUE(loader->GetRoot());
            EXPECT_STREQ(loader->GetRoot().GetName(), "qel");
            EXPECT_TRUE(loader->GetRoot().FindChild("entities"));
        } else {
            EXPECT_EQ(loader->GetLoaderState(), AsyncEntityXmlLoader::kStateFinished);
            EXPECT_FALSE(loader->GetRoot());
        }
    }
    // The binary verdict keeps the caller's bytes for the binary reader.
    const SharedPtr<AsyncEntityXmlLoader> binary = ReadAndWait(Path(absent.c_str()), image.data(), image.size());
    EXPECT_EQ(binary->GetData(), image.data());
    EXPECT_EQ(binary->GetSize(), image.size());
    // The caller's XML bytes are parsed on a copy: they stay as they were.
    const std::string before = text;
    ReadAndWait(Path(absent.c_str()), text.data(), text.size());
    EXPECT_EQ(text, before);
}

TEST_F(AsyncEntityLoad, WithoutTheHelperThreadTheReaderRunsOnTheCaller) {
    StopAsyncIoHelper();
    const std::string file = WriteNodes("inline.qel2", 1);
    const SharedPtr<AsyncEntityXmlLoader> loader = StartAsyncEntityXmlLoad(Path(file.c_str()), nullptr, 0, 0);
    ASSERT_TRUE(loader);
    // Done before the start returns: no load waits for a thread that never comes.
    EXPECT_FALSE(loader->IsBusy());
    EXPECT_EQ(loader->GetResult(), kResultOk);
}

// ---------------------------------------------------------------------------------------------------------------
// The loader task
// ---------------------------------------------------------------------------------------------------------------
TEST_F(AsyncEntityLoad, AFileWithoutEntitiesGoesFromCreateToResolveAndHandsNoneOver) {
    const std::string text =
        "<?xml version=\"1.0\"?><qel formatVersion=\"2\" fileVersion=\"0\"><classes/><entities/></qel>";
    const std::string path = folder_.Write("empty.qel2", text);
    EntitySerializer serializer;
    const SharedPtr<AsyncEntityLoaderTask> task =
        StartAsyncEntityLoad(serializer, Path(path.c_str()), nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(task);
    const Pumped pumped = Pump(*task);
    ASSERT_TRUE(pumped.ended);
    EXPECT_EQ(task->GetResult(), kResultOk);
    EXPECT_EQ(serializer.GetEntityCount(), 0u);
    // Open (once the reader is done: runs before that stay in step 1), wait, one create run with nothing to make,
    // then resolve finds nothing left for step 5, and the last run ends the task.
    std::vector<uint32_t> steps = pumped.steps;
    while (!steps.empty() && steps.front() == AsyncEntityLoaderTask::kStepOpen) steps.erase(steps.begin());
    EXPECT_EQ(steps, (std::vector<uint32_t>{AsyncEntityLoaderTask::kStepWait, AsyncEntityLoaderTask::kStepCreate,
                                                   AsyncEntityLoaderTask::kStepResolve, AsyncEntityLoaderTask::kStepDone,
                                                   AsyncEntityLoaderTask::kStepDone}));
}

TEST_F(AsyncEntityLoad, ALargeFileIsBuiltOverSeveralBudgetedRunsInDocumentOrder) {
    const std::string path = WriteNodes("large.qel2", kLargeChildren);
    EntitySerializer serializer;
    const SharedPtr<AsyncEntityLoaderTask> task =
        StartAsyncEntityLoad(serializer, Path(path.c_str()), nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(task);
    const Pumped pumped = Pump(*task);
    ASSERT_TRUE(pumped.ended);
    ASSERT_EQ(task->GetResult(), kResultOk);
    ASSERT_EQ(serializer.GetEntityCount(), kLargeChildren + 1);
    EXPECT_EQ(Label(serializer, 0), "root");
    for (uint32_t i = 0; i < kLargeChildren; ++i) ASSERT_EQ(Label(serializer, i + 1), "n" + std::to_string(i)) << i;

    ASSERT_GE(pumped.createRunMs.size(), 3u);
    // Each run stops once the budget is spent, after at most one more entity; the margin covers a descheduled
    // thread on a busy machine, far below what one run over the whole file takes.
    double longest = 0.0;
    for (double ms : pumped.createRunMs) longest = ms > longest ? ms : longest;
    const double budgetMs = AsyncEntityLoaderTask::kStepBudgetSeconds * 1000.0;
    EXPECT_LT(longest, budgetMs + 10.0) << pumped.createRunMs.size() << " create runs";
    std::printf("%zu create runs, longest %.2f ms\n", pumped.createRunMs.size(), longest);
}

TEST_F(AsyncEntityLoad, AReaderFailureEndsTheTaskWithItsCodeAndNoRestart) {
    EntitySerializer serializer;
    const SharedPtr<AsyncEntityLoaderTask> task = StartAsyncEntityLoad(
        serializer, Path(folder_.PathOf("missing.qel2").c_str()), nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(task);
    ASSERT_TRUE(Pump(*task).ended);
    EXPECT_EQ(task->GetResult(), fio::kResultFileNotFound);
    EXPECT_EQ(task->GetRestartCount(), 0u);
}

TEST_F(AsyncEntityLoad, AFailedBinaryReadIsReadOnceMoreFromStorageIntoHeapBlocks) {
    // The caller's bytes are binary and fail; the file at the path is XML.
    const std::string broken = BinaryNodes(1, true);
    const std::string path = WriteNodes("restart.qel2", 3);
    FakeBlockPackage package(64 * 1024);
    ASSERT_EQ(package.Load(nullptr, Path("pkg/restart.qpk")), kResultOk);
    EntitySerializer serializer;
    const SharedPtr<AsyncEntityLoaderTask> task =
        StartAsyncEntityLoad(serializer, Path(path.c_str()), &package, package.GetArena(), broken.data(),
                             broken.size());
    ASSERT_TRUE(task);
    ASSERT_TRUE(Pump(*task).ended);
    EXPECT_EQ(task->GetResult(), kResultOk);
    EXPECT_EQ(task->GetRestartCount(), 1u);
    EXPECT_TRUE(task->IsXml());
    ASSERT_EQ(serializer.GetEntityCount(), 4u);
    // Neither the package nor the allocator of the failed attempt served the second one.
    EXPECT_EQ(MagicBefore(serializer.GetEntity(0).Get()), kHeapBlockMagic);
    EXPECT_TRUE(package.GetArena()->AllHighBlocksFree());
}

TEST_F(AsyncEntityLoad, ABinaryFileThatFailsAgainFromStorageEndsWithTheFormattersCode) {
    const std::string path = folder_.Write("binary.qel2", BinaryNodes(1, true));
    Result expected = kResultOk;
    {
        EntitySerializer direct;
        expected = direct.Read(Path(path.c_str()));
        ASSERT_TRUE(Failed(expected));
    }
    EntitySerializer serializer;
    const SharedPtr<AsyncEntityLoaderTask> task =
        StartAsyncEntityLoad(serializer, Path(path.c_str()), nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(task);
    ASSERT_TRUE(Pump(*task).ended);
    EXPECT_FALSE(task->IsXml());
    EXPECT_EQ(task->GetRestartCount(), AsyncEntityLoaderTask::kMaximumRestarts);
    EXPECT_EQ(task->GetResult(), expected);
    EXPECT_EQ(serializer.GetEntityCount(), 0u);
}

TEST_F(AsyncEntityLoad, PendingItemsKeepTheTaskInItsLastStepForTheShortestWaitTheyAsk) {
    shortRuns = 0;
    longRuns = 0;
    const std::string path = folder_.PathOf("waiter.qel2");
    {
        EntitySerializer writer;
        const EntityPtr waiter(new Waiter());
        ASSERT_EQ(writer.AddEntity(waiter.Get()), kResultOk);
        ASSERT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);
    }
    EntitySerializer serializer;
    const SharedPtr<AsyncEntityLoaderTask> task =
        StartAsyncEntityLoad(serializer, Path(path.c_str()), nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(task);
    // Run until the task first reaches the finishing step and has polled its items once.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    bool polled = false;
    while (!polled && task->IsLoadRunning() && Clock::now() < giveUp) {
        const uint32_t before = task->GetStep();
        if (GetJobPool()->RunPendingTask() != 1) continue;
        polled = before == AsyncEntityLoaderTask::kStepFinish;
    }
    ASSERT_TRUE(polled);
    const Clock::time_point polledAt = Clock::now();
    EXPECT_EQ(task->GetStep(), AsyncEntityLoaderTask::kStepFinish);
    EXPECT_EQ(shortRuns, 1);
    EXPECT_EQ(longRuns, 1);
    // The next run comes once the shorter wait has passed, long before the longer one.
    while (GetJobPool()->RunPendingTask() != 1 && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const double waitedS = std::chrono::duration<double>(Clock::now() - polledAt).count();
    EXPECT_GE(waitedS, 0.045);
    EXPECT_LT(waitedS, 0.19);
    EXPECT_EQ(shortRuns, 2);

    ASSERT_TRUE(Pump(*task).ended);
    EXPECT_EQ(task->GetResult(), kResultOk);
    EXPECT_EQ(shortRuns, 3);  // two waits, then done
    EXPECT_EQ(longRuns, 2);
    EXPECT_EQ(serializer.GetEntityCount(), 1u);
}

TEST_F(AsyncEntityLoad, EntitiesComeFromTheBlockPackageAndAFullPackageEndsTheLoad) {
    const std::string path = WriteNodes("package.qel2", 20);
    {
        FakeBlockPackage package(256 * 1024);
        ASSERT_EQ(package.Load(nullptr, Path("pkg/a.qpk")), kResultOk);
        EntitySerializer serializer;
        const SharedPtr<AsyncEntityLoaderTask> task =
            StartAsyncEntityLoad(serializer, Path(path.c_str()), &package, nullptr, nullptr, 0);
        ASSERT_TRUE(Pump(*task).ended);
        ASSERT_EQ(task->GetResult(), kResultOk);
        ASSERT_EQ(serializer.GetEntityCount(), 21u);
        for (uint32_t i = 0; i < serializer.GetEntityCount(); ++i) {
            EXPECT_EQ(MagicBefore(serializer.GetEntity(i).Get()), kHighBlockMagic) << i;
        }
        EXPECT_EQ(GetCurrentAllocator(), nullptr);  // this thread's context is back
        serializer.ClearEntities();
        EXPECT_TRUE(package.GetArena()->AllHighBlocksFree());
    }
    {
        FakeBlockPackage tiny(2 * 1024);
        ASSERT_EQ(tiny.Load(nullptr, Path("pkg/b.qpk")), kResultOk);
        EntitySerializer serializer;
        const SharedPtr<AsyncEntityLoaderTask> task =
            StartAsyncEntityLoad(serializer, Path(path.c_str()), &tiny, nullptr, nullptr, 0);
        ASSERT_TRUE(Pump(*task).ended);
        EXPECT_EQ(task->GetResult(), kResultLoadAllocationFailed);
        EXPECT_EQ(serializer.GetEntityCount(), 0u);
        EXPECT_TRUE(tiny.GetArena()->AllHighBlocksFree());
    }
}

}  // namespace
}  // namespace qel::test
