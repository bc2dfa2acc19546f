// Tests of the entity serializer: the AddEntity walk and its tokens, whole-file reading, the block heap and the
// allocation option, the asynchronous read, the reference check, and the update step through the script host.
#include "qel/serial/EntitySerializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qel/app/AllocationContext.h"
#include "qel/app/BlockHeap.h"
#include "qel/app/BlockStackAllocator.h"
#include "qel/entity/EntityProperties.h"
#include "qel/fio/FileResult.h"
#include "qel/job/JobPool.h"
#include "qel/kernel/Allocator.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/EntityFormatter.h"
#include "qel/serial/XmlEntityFormatter.h"
#include "qel/serial/tests/SerialFixture.h"
#include "qel/serial/tests/UpdaterTestSupport.h"

namespace qel::test {
namespace {

// Reads with an updater of the test's own (no script host is reached unless a test sets one).
class EntitySerializerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSerialFixture();
        updater_.SetUp(Path("serializer-test"), Path((folder_.PathOf("data") + "/").c_str()), Path(""));
        previous_ = SetEntityUpdaterForLoads(&updater_);
    }
    void TearDown() override { SetEntityUpdaterForLoads(previous_); }

    std::string WriteTree(const char* name, SerialTree* keep = nullptr) {
        SerialTree tree = MakeSerialTree();
        EntitySerializer writer;
        EXPECT_EQ(writer.AddEntity(tree.root.Get()), kResultOk);
        const std::string path = folder_.PathOf(name);
        EXPECT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);
        if (keep != nullptr) *keep = tree;
        return path;
    }

    TemporaryFolder folder_;
    EntityUpdater updater_;
    EntityUpdater* previous_ = nullptr;
};

// Records what the walk tells it.
class RecordingFilter : public EntitySerializerFilter {
public:
    int32_t OnEntity(EntityPtr entity) override {
        journal.push_back(std::string("entity ") + Label(entity.Get()));
        return -1;  // ignored
    }
    int32_t OnProperty(EntityPtr entity, const PropertyInfo* property) override {
        if (property->type == kTypeEntityPtr) {
            journal.push_back(std::string("property ") + Label(entity.Get()) + "." + property->name.GetText());
        }
        return -1;
    }
    static std::string Label(Entity* entity) {
        auto* node = dynamic_cast<SerialNode*>(entity);
        return node != nullptr ? node->label.GetText() : "?";
    }
    std::vector<std::string> journal;
};

std::vector<std::string> ListedLabels(const EntitySerializer& serializer) {
    std::vector<std::string> labels;
    for (uint32_t i = 0; i < serializer.GetEntityCount(); ++i) {
        labels.push_back(RecordingFilter::Label(serializer.GetEntity(i).Get()));
    }
    return labels;
}

TEST_F(EntitySerializerTest, AddEntityWalksDepthFirstListingEachEntityOnce) {
    const SerialTree tree = MakeSerialTree();
    EntitySerializer serializer;
    RecordingFilter filter;
    EXPECT_EQ(serializer.AddEntity(tree.root.Get(), &filter), kResultOk);
    EXPECT_EQ(ListedLabels(serializer), (std::vector<std::string>{"root", "a", "c", "d", "b"}));
    // Each property is announced before the entities it holds are walked, dynamic properties (c's "marks")
    // unannounced after the static ones; the shared c is listed at its first visit and not walked again (the
    // filter still hears of the second visit).
    EXPECT_EQ(filter.journal, (std::vector<std::string>{"entity root", "property root.children", "entity a",
                                                        "property a.children", "entity c", "property c.children",
                                                        "entity d", "property d.children", "entity b",
                                                        "property b.children", "entity c"}));
    EXPECT_EQ(serializer.GetToken(tree.root.Get()), 1u);
    EXPECT_EQ(serializer.GetToken(tree.b.Get()), 5u);
    EXPECT_EQ(serializer.GetToken(nullptr), 0u);

    // Adding again changes nothing; so does an entity already held.
    EXPECT_EQ(serializer.AddEntity(tree.c.Get()), kResultOk);
    EXPECT_EQ(serializer.AddEntity(nullptr), kResultOk);
    EXPECT_EQ(serializer.GetEntityCount(), 5u);
    EntityPtr outside(new SerialNode());
    EXPECT_EQ(serializer.GetToken(outside.Get()), 0u);
}

TEST_F(EntitySerializerTest, AnUnloadableEntityIsNeitherListedNorWalked) {
    EntityPtrT<SerialUnloadable> holder(new SerialUnloadable());
    holder->held = EntityPtr(new SerialNode());
    EntitySerializer serializer;
    EXPECT_EQ(serializer.AddEntity(holder.Get()), kResultOk);
    EXPECT_EQ(serializer.GetEntityCount(), 0u);
    EXPECT_EQ(serializer.InsertEntity(holder.Get()), kResultFailed);
    EXPECT_EQ(serializer.InsertEntity(nullptr), kResultFailed);
    EXPECT_EQ(serializer.InsertEntity(holder->held.Get()), kResultOk);
    EXPECT_EQ(serializer.InsertEntity(holder->held.Get()), kResultFailed);
}

TEST_F(EntitySerializerTest, AVeryLongChainIsWalkedWithoutExhaustingTheStack) {
    constexpr uint32_t kLength = 100000;
    std::vector<EntityPtrT<SerialNode>> chain;
    chain.reserve(kLength);
    for (uint32_t i = 0; i < kLength; ++i) {
        chain.emplace_back(new SerialNode());
        if (i > 0) chain[i - 1]->children.PushBack(EntityPtr(chain[i].Get()));
    }
    EntitySerializer serializer;
    EXPECT_EQ(serializer.AddEntity(chain.front().Get()), kResultOk);
    EXPECT_EQ(serializer.GetEntityCount(), kLength);
    EXPECT_EQ(serializer.GetToken(chain.back().Get()), kLength);
    serializer.ClearEntities();
    // Unlinked from the end, so that releasing the chain does not recurse either.
    for (uint32_t i = kLength; i-- > 0;) chain[i]->children.Clear();
}

TEST_F(EntitySerializerTest, TheTokenWriterOnlyNumbersWhileWriting) {
    const SerialTree tree = MakeSerialTree();
    EntitySerializer serializer;
    serializer.AddEntity(tree.root.Get());
    char text[kSavedReferenceTextLength + 1];
    FormatEntityReference(tree.a.Get(), text);
    EXPECT_EQ(ParseSavedReference(text), reinterpret_cast<uintptr_t>(tree.a.Get()));  // no writer: an address
    EXPECT_NE(serializer.Write(Path(folder_.PathOf("t.qel2").c_str()), false), kResultFailed);
    FormatEntityReference(tree.a.Get(), text);
    EXPECT_EQ(ParseSavedReference(text), reinterpret_cast<uintptr_t>(tree.a.Get()));  // the writer is gone again
}

TEST_F(EntitySerializerTest, ReadWholeFileTakesSixteenBytesAndMoreAndTerminatesThem) {
    struct Case {
        std::string bytes;
        uint64_t size;
    };
    const Case cases[] = {{"", 0}, {std::string(15, 'x'), 0}, {std::string(16, 'y'), 16}, {std::string("a\0b", 3) + std::string(20, 'z'), 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const std::string path = folder_.Write("whole.bin", c.bytes);
        char* bytes = reinterpret_cast<char*>(1);
        uint64_t size = 99;
        EXPECT_EQ(ReadWholeFile(Path(path.c_str()), bytes, size), c.size);
        EXPECT_EQ(size, c.size);
        if (c.size == 0) {
            EXPECT_EQ(bytes, nullptr);
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(bytes, size), c.bytes);
        EXPECT_EQ(bytes[size], '\0');
        Free(bytes);
    }
    char* bytes = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(ReadWholeFile(Path(folder_.PathOf("absent").c_str()), bytes, size), 0u);
    std::filesystem::create_directory(folder_.PathOf("folder"));
    EXPECT_EQ(ReadWholeFile(Path(folder_.PathOf("folder").c_str()), bytes, size), 0u);
    EXPECT_EQ(bytes, nullptr);
}

TEST_F(EntitySerializerTest, AReadFillsTheListInCreationOrderAndReplacesTheFormatter) {
    const std::string path = WriteTree("tree.qel2");
    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    EXPECT_EQ(ListedLabels(reader), (std::vector<std::string>{"root", "a", "c", "d", "b"}));
    EXPECT_EQ(std::string(reader.GetFormatterPath().GetText()), path);
    EXPECT_EQ(std::string(reader.GetPath().GetText()), path);
    // A second read starts from an empty list.
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    EXPECT_EQ(reader.GetEntityCount(), 5u);
    // A failed read leaves it empty.
    EXPECT_EQ(reader.Read(Path(folder_.PathOf("absent").c_str())), kResultNoEntityFormatter);
    EXPECT_EQ(reader.GetEntityCount(), 0u);
    EXPECT_EQ(std::string(reader.GetFormatterPath().GetText()), path);  // the old formatter stays current
}

TEST_F(EntitySerializerTest, EntitiesComeFromTheBlockHeapUnlessTheOptionsSayOtherwise) {
    const std::string path = WriteTree("heap.qel2");
    constexpr uint32_t kRegionSize = 1u << 20;
    void* region = Allocate(kRegionSize, 16);
    {
        BlockStackAllocator heap;
        ASSERT_TRUE(heap.Initialize(region, kRegionSize));
        EntitySerializerOptions options;
        options.blockHeap = &heap;
        {
            EntitySerializer reader(options);
            ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
            EXPECT_FALSE(heap.AllHighBlocksFree());
            EXPECT_EQ(GetCurrentAllocator(), nullptr);  // the thread's own heap is back
        }
        EXPECT_TRUE(heap.AllHighBlocksFree());

        options.flags = EntitySerializerOptions::kFlagGeneralAllocation;
        {
            EntitySerializer reader(options);
            ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
            EXPECT_EQ(reader.GetEntityCount(), 5u);
            EXPECT_TRUE(heap.AllHighBlocksFree());
        }
        options.Reset();
        EXPECT_EQ(options.blockHeap, nullptr);
        EXPECT_EQ(options.flags, 0u);
    }
    Free(region);
}

TEST_F(EntitySerializerTest, AFullBlockHeapFreesTheReadAndPassesTheExceptionOn) {
    // Many entities of the largest fixture class, referring to two nodes: the small heap runs out part way, with
    // raw entities holding saved references to free.
    std::vector<EntityPtrT<SerialAll>> all;
    EntityPtrT<SerialNode> first(new SerialNode());
    EntityPtrT<SerialNode> second(new SerialNode());
    EntitySerializer writer;
    for (int i = 0; i < 12; ++i) {
        all.emplace_back(new SerialAll());
        all.back()->Fill(first.Get(), second.Get(), static_cast<uint32_t>(i));
        writer.AddEntity(all.back().Get());
    }
    const std::string path = folder_.PathOf("many.qel2");
    ASSERT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);

    // Room for about four of the twelve.
    const uint32_t kRegionSize = static_cast<uint32_t>((4 * sizeof(SerialAll) + 1024) & ~size_t{15});
    void* region = Allocate(kRegionSize, 16);
    {
        BlockStackAllocator heap;
        ASSERT_TRUE(heap.Initialize(region, kRegionSize));
        EntitySerializerOptions options;
        options.blockHeap = &heap;
        EntitySerializer reader(options);
        EXPECT_THROW(reader.Read(Path(path.c_str())), BlockAllocationException);
        EXPECT_EQ(reader.GetEntityCount(), 0u);
        EXPECT_TRUE(heap.AllHighBlocksFree());  // every raw entity of the read went back
        EXPECT_EQ(GetCurrentAllocator(), nullptr);
    }
    Free(region);
}

// ---- the asynchronous read ----

class AsyncEntityRead : public EntitySerializerTest {
protected:
    void SetUp() override {
        EntitySerializerTest::SetUp();
        KernelSettings settings;
        settings.executorCount = 1;  // no workers: the test runs the tasks itself
        ASSERT_EQ(StartJobPool(settings), kResultOk);
    }
    void TearDown() override {
        StopJobPool();
        EntitySerializerTest::TearDown();
    }

    // Runs the pool's tasks until the serializer's read ended; the number of task runs.
    static int Pump(EntitySerializer& serializer) {
        int runs = 0;
        for (int i = 0; i < 100000 && !serializer.IsAsyncReadIdle(); ++i) {
            runs += GetJobPool()->RunPendingTask() == 1 ? 1 : 0;
            serializer.PollAsyncRead();
        }
        return runs;
    }
};

TEST_F(AsyncEntityRead, ReadsTheFileOnThePoolAndReportsOnPoll) {
    SerialTree tree;
    const std::string path = WriteTree("async.qel2", &tree);
    EntitySerializer reader;
    ASSERT_EQ(reader.StartAsyncRead(Path(path.c_str())), kResultOk);
    EXPECT_FALSE(reader.IsAsyncReadIdle());
    // While it runs the list is not the owner's: adding, reading and writing are refused.
    EXPECT_EQ(reader.AddEntity(tree.root.Get()), kResultAsyncReadRunning);
    EXPECT_EQ(reader.Read(Path(path.c_str())), kResultFailed);
    EXPECT_EQ(reader.Write(Path(folder_.PathOf("w.qel2").c_str()), false), kResultFailed);
    EXPECT_EQ(reader.StartAsyncRead(Path(path.c_str())), kResultFailed);
    EXPECT_GE(Pump(reader), 1);
    ASSERT_TRUE(reader.IsAsyncReadIdle());
    EXPECT_EQ(reader.GetAsyncResult(), kResultOk);
    EXPECT_EQ(ListedLabels(reader), (std::vector<std::string>{"root", "a", "c", "d", "b"}));
    EXPECT_EQ(reader.AddEntity(tree.root.Get()), kResultOk);
}

TEST_F(AsyncEntityRead, ReadsTheCallersBytesAndReportsFailures) {
    const std::string path = WriteTree("bytes.qel2");
    const std::string text = TemporaryFolder::Read(path);
    const std::string noEntities = "<qel formatVersion=\"2\" fileVersion=\"0\"><classes/></qel>";
    struct Case {
        const char* name;
        AsyncEntityReadRequest request;
        Result result;
        uint32_t count;
    };
    const Case cases[] = {
        {"bytes given", {Path("memory.qel2"), text.data(), text.size()}, kResultOk, 5},
        // The asynchronous reader parses whatever it is given and passes the file layer's failure on.
        {"too few bytes", {Path("memory.qel2"), text.data(), 15}, XmlDocument::kResultNotWellFormed, 0},
        {"no file", {Path(folder_.PathOf("absent").c_str()), nullptr, 0}, fio::kResultFileNotFound, 0},
        {"no entities", {Path("m.qel2"), noEntities.data(), noEntities.size()}, kResultEntityFileMalformed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntitySerializer reader;
        ASSERT_EQ(reader.StartAsyncRead(c.request), kResultOk);
        Pump(reader);
        ASSERT_TRUE(reader.IsAsyncReadIdle());
        EXPECT_EQ(reader.GetAsyncResult(), c.result);
        EXPECT_EQ(reader.GetEntityCount(), c.count);
    }
}

TEST_F(AsyncEntityRead, DestroyingTheSerializerCancelsTheRead) {
    const std::string path = WriteTree("cancel.qel2");
    {
        EntitySerializer reader;
        ASSERT_EQ(reader.StartAsyncRead(Path(path.c_str())), kResultOk);
        GetJobPool()->RunPendingTask();  // the formatter is chosen; the entities are not read yet
    }
    {
        EntitySerializer reader;
        ASSERT_EQ(reader.StartAsyncRead(Path(path.c_str())), kResultOk);
        GetJobPool()->RunPendingTask();
        GetJobPool()->RunPendingTask();
    }
    // The cancelled tasks are dropped without running again; nothing of their reads is left (LeakSanitizer).
    for (int i = 0; i < 10; ++i) GetJobPool()->RunPendingTask();
}

TEST(AsyncEntityReadWithoutPool, EndsAtOnceWithAFailure) {
    RegisterSerialFixture();
    ASSERT_EQ(GetJobPool(), nullptr);
    EntitySerializer reader;
    EXPECT_EQ(reader.StartAsyncRead(Path("whatever.qel2")), kResultFailed);
    EXPECT_TRUE(reader.IsAsyncReadIdle());
    EXPECT_EQ(reader.GetAsyncResult(), kResultFailed);
    EXPECT_EQ(reader.PollAsyncRead(), kResultOk);
}

// ---- the reference check ----

// A file holding one "DataSetReference" per referenced path (the path as the value's "path" attribute, or as its
// text when asText).
std::string ReferencesFile(const std::vector<std::string>& referenced, bool asText = false) {
    std::string text = "<qel formatVersion=\"2\" fileVersion=\"0\"><classes/><entities>";
    uint32_t addr = 1;
    for (const std::string& path : referenced) {
        text += "<entity class=\"DataSetReference\" addr=\"" + std::to_string(addr++) +
                "\"><staticProperties><property name=\"other\" type=\"int32\" container=\"StaticArray\">"
                "<value>1</value></property><property name=\"referenceFilePath\" type=\"Path\" "
                "container=\"StaticArray\" arraySize=\"1\">" +
                (asText ? "<value>" + path + "</value>" : "<value path=\"" + path + "\"/>") +
                "</property></staticProperties><dynamicProperties/></entity>";
    }
    return text + "<entity class=\"SerialFixtureNode\" addr=\"99\"/></entities></qel>";
}

std::vector<std::string> Texts(const DynamicArray<String>& visited) {
    std::vector<std::string> texts;
    for (const String& text : visited) texts.push_back(text.GetText());
    return texts;
}

TEST_F(EntitySerializerTest, ACircleOfReferencesIsFoundWithTheClosingPathFirst) {
    const std::string a = folder_.PathOf("a.qel2");
    const std::string b = folder_.PathOf("b.qel2");
    const std::string c = folder_.PathOf("c.qel2");
    folder_.Write("a.qel2", ReferencesFile({b}));
    folder_.Write("b.qel2", ReferencesFile({c}, true));
    folder_.Write("c.qel2", ReferencesFile({a}));
    struct Case {
        const char* name;
        std::vector<std::string> visited;
        std::string first;
    };
    const Case cases[] = {
        {"the caller's file first", {a}, a},
        {"from a file above the circle", {folder_.PathOf("top.qel2")}, b},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DynamicArray<String> visited;
        for (const std::string& path : row.visited) visited.PushBack(String(path.c_str()));
        EntitySerializer checker;
        EXPECT_EQ(checker.CheckReferences(Path(a.c_str()), visited), kResultReferenceCircle);
        ASSERT_GT(visited.count, 0u);
        EXPECT_EQ(std::string(visited[0].GetText()), row.first);
    }
}

TEST_F(EntitySerializerTest, ReferenceCheckCases) {
    const std::string self = folder_.PathOf("self.qel2");
    folder_.Write("self.qel2", ReferencesFile({self}));
    const std::string leaf = folder_.PathOf("leaf.qel2");
    folder_.Write("leaf.qel2", ReferencesFile({}));
    const std::string tree = folder_.PathOf("tree.qel2");
    folder_.Write("tree.qel2", ReferencesFile({leaf, leaf}));
    const std::string broken = folder_.PathOf("broken.qel2");
    folder_.Write("broken.qel2", ReferencesFile({folder_.PathOf("absent.qel2")}));
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> visited;
        Result result;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"a file naming itself", self, {}, kResultReferenceCircle, {self}},
        {"a file naming itself, listed by the caller", self, {self}, kResultReferenceCircle, {self}},
        {"no circle: the list is as it was", tree, {"top"}, kResultOk, {"top"}},
        {"a referenced file that cannot be read", broken, {}, kResultNoEntityFormatter,
         {folder_.PathOf("absent.qel2")}},
        {"no file", folder_.PathOf("absent.qel2"), {}, kResultNoEntityFormatter, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DynamicArray<String> visited;
        for (const std::string& path : row.visited) visited.PushBack(String(path.c_str()));
        EntitySerializer checker;
        EXPECT_EQ(checker.CheckReferences(Path(row.path.c_str()), visited), row.result);
        EXPECT_EQ(Texts(visited), row.after);
    }
}

TEST_F(EntitySerializerTest, TheReferenceCheckWantsFormatVersionTwoAndEntities) {
    struct Case {
        const char* text;
        Result result;
    };
    const Case cases[] = {
        {"<qel formatVersion=\"1\"><entities/></qel>", kResultEntityFormatVersion},
        {"<qel><entities/></qel>              ", kResultEntityFormatVersion},
        {"<qel formatVersion=\"2\"><classes/></qel>", kResultEntityFileMalformed},
        {"<other formatVersion=\"2\"><entities/></other>", kResultEntityFileMalformed},
        {"<qel formatVersion=\"2\"><entities/></qel>", kResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EntitySerializer serializer;
        EntitySerializationFormatterV2 formatter(serializer, Path("direct.qel2"), nullptr);
        const size_t length = std::strlen(c.text);
        auto* image = static_cast<char*>(Allocate(length + 1, 16));
        std::memcpy(image, c.text, length + 1);
        formatter.SetFileData(image, length);
        ASSERT_EQ(formatter.ParseFileData(), kResultOk);
        DynamicArray<String> visited;
        EXPECT_EQ(formatter.CheckReferences(visited), c.result);
    }
}

// ---- the update step, through the script host's stand-in ----

// The scratch folder is the data, extra and working folder; the fixture node class is at version 3, the file
// holds it at version 1.
class EntityFileUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSerialFixture();
        // A class registered now makes the next update export the version list into this test's folder.
        static int serial = 0;
        RegisterVersionedClass(("SerialUpdateFresh" + std::to_string(serial++)).c_str(), 1);
        std::filesystem::create_directories(folder_.Path("updater/compatibility"));
        const Path native(folder_.NativeFolder().c_str());
        updater_.SetUp(Path("update-test"), native, native);
        previous_ = SetEntityUpdaterForLoads(&updater_);
    }
    void TearDown() override { SetEntityUpdaterForLoads(previous_); }

    // An entity file with one node labelled label, its class listed at version.
    std::string OldFile(const char* name, const char* label, int version, bool fileVersion = true) {
        const std::string text =
            std::string("<qel formatVersion=\"2\"") + (fileVersion ? " fileVersion=\"0\"" : "") +
            "><classes><class name=\"SerialFixtureNode\" super=\"SerialFixtureBase\" version=\"" +
            std::to_string(version) + "\"/></classes><entities><entity class=\"SerialFixtureNode\" addr=\"1\">"
            "<staticProperties><property name=\"label\" type=\"String\" container=\"StaticArray\">"
            "<value>" + label + "</value></property></staticProperties></entity></entities></qel>";
        const std::string path = folder_.Path(name);
        WriteText(path, text);
        return path;
    }

    static std::string Label(const EntitySerializer& serializer) {
        return serializer.GetEntityCount() == 1
                   ? static_cast<SerialNode*>(serializer.GetEntity(0).Get())->label.GetText()
                   : "(" + std::to_string(serializer.GetEntityCount()) + " entities)";
    }

    ScratchWorkingFolder folder_{"entity_file_update"};
    EntityUpdater updater_;
    EntityUpdater* previous_ = nullptr;
};

TEST_F(EntityFileUpdate, AnOldFileIsReadFromItsUpdatedCopy) {
    ScriptHostStandIn host(QUORVEX_QELUPDATE);
    const std::string path = OldFile("old.qel2", "old", 1);
    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    EXPECT_EQ(Label(reader), "old");
    EXPECT_EQ(std::string(reader.GetFormatterPath().GetText()), path + ".u");
    EXPECT_NE(ReadText(path + ".u").find("version=\"3\""), std::string::npos);
    EXPECT_NE(ReadText(path).find("version=\"1\""), std::string::npos);  // the original is left as it was
}

TEST_F(EntityFileUpdate, WhichDocumentIsRead) {
    struct Case {
        const char* name;
        bool host;
        int version;
        bool fileVersion;
        Result read;
        const char* formatterPathEnd;
    };
    const Case cases[] = {
        {"current classes: nothing is sent", true, 3, true, kResultOk, ".qel2"},
        {"no file version: sent, exit 0 without marker keeps the original", true, 3, false, kResultOk, ".qel2"},
        {"no script host: the original is read", false, 1, true, kResultOk, ".qel2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHostStandIn host(c.host ? QUORVEX_QELUPDATE : "");
        const std::string path = OldFile("case.qel2", "case", c.version, c.fileVersion);
        EntitySerializer reader;
        EXPECT_EQ(reader.Read(Path(path.c_str())), c.read);
        EXPECT_EQ(Label(reader), "case");
        const std::string formatterPath = reader.GetFormatterPath().GetText();
        EXPECT_EQ(formatterPath.substr(formatterPath.size() - std::strlen(c.formatterPathEnd)), c.formatterPathEnd);
        EXPECT_FALSE(std::filesystem::exists(path + ".u"));
    }
}

TEST_F(EntityFileUpdate, AnUpdatedCopyThatCannotBeReadFailsTheRead) {
    ScriptHostStandIn host(QUORVEX_QELUPDATE);
    const std::string path = OldFile("blocked.qel2", "blocked", 1);
    // A folder where the updated copy belongs: the host cannot write it, and the engine cannot read it.
    std::filesystem::create_directory(path + ".u");
    EntitySerializer reader;
    EXPECT_EQ(reader.Read(Path(path.c_str())), kResultEntityFileMalformed);
    EXPECT_EQ(reader.GetEntityCount(), 0u);
    DynamicArray<String> visited;
    EXPECT_EQ(reader.CheckReferences(Path(path.c_str()), visited), kResultEntityFileMalformed);
}

}  // namespace
}  // namespace qel::test
