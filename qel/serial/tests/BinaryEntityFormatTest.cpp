// The binary entity form: deep round trips at once and in steps, the file's fixed bytes, refusals of other
// versions, sizes and bad records, the bounds of every offset read, and the writer's 16-bit limits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertySetters.h"
#include "qel/entity/DynamicPropertyTable.h"
#include "qel/kernel/Allocator.h"
#include "qel/serial/BinaryEntityFormatter.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/XmlEntityFormatter.h"
#include "qel/serial/tests/SerialFixture.h"
#include "qel/string/StringId.h"

namespace qel::test {
namespace {

uint16_t U16(const std::string& bytes, size_t at) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}
uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}
uint64_t U64(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}
template <class T>
void Put(std::string& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// Offsets of one entity record's header fields, relative to the record.
constexpr size_t kFirstRecord = 32;
constexpr size_t kInstanceSizeAt = 2;
constexpr size_t kClassVersionAt = 26;
constexpr size_t kStaticCountAt = 36;
constexpr size_t kDynamicCountAt = 38;
constexpr size_t kStaticOffsetAt = 40;
constexpr size_t kDynamicOffsetAt = 44;
constexpr size_t kRecordSizeAt = 48;

// The property records of the entity record at start: (record start, name id) in file order.
struct RecordPlace {
    size_t start;
    uint64_t nameId;
};
std::vector<RecordPlace> PropertyRecords(const std::string& bytes, size_t start, bool dynamic) {
    const size_t first = start + U32(bytes, start + (dynamic ? kDynamicOffsetAt : kStaticOffsetAt));
    const uint16_t count = U16(bytes, start + (dynamic ? kDynamicCountAt : kStaticCountAt));
    std::vector<RecordPlace> places;
    size_t at = first;
    for (uint16_t i = 0; i < count; ++i) {
        places.push_back({at, U64(bytes, at)});
        at += U16(bytes, at + 14);
    }
    return places;
}
size_t FindRecord(const std::string& bytes, size_t entityStart, bool dynamic, const char* name) {
    for (const RecordPlace& place : PropertyRecords(bytes, entityStart, dynamic)) {
        if (place.nameId == MakeStringId(name)) return place.start;
    }
    ADD_FAILURE() << "no record " << name;
    return 0;
}

class BinaryEntityFormat : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSerialFixture();
        updater_.SetUp(Path("binary-format-test"), Path((folder_.PathOf("data") + "/").c_str()), Path(""));
        previous_ = SetEntityUpdaterForLoads(&updater_);
    }
    void TearDown() override { SetEntityUpdaterForLoads(previous_); }

    std::string WriteBinary(const std::vector<Entity*>& entities, const char* name, Result expected = kResultOk) {
        EntitySerializer writer;
        for (Entity* entity : entities) EXPECT_EQ(writer.AddEntity(entity), kResultOk);
        const std::string path = folder_.PathOf(name);
        EXPECT_EQ(writer.Write(Path(path.c_str()), true), expected);
        return path;
    }

    std::string Rewrite(const char* name, const std::string& bytes) const { return folder_.Write(name, bytes); }

    TemporaryFolder folder_;
    EntityUpdater updater_;
    EntityUpdater* previous_ = nullptr;
};

// The fixture set with every value type in every container, references inside and outside the set.
struct FixtureSet {
    SerialTree tree = MakeSerialTree();
    EntityPtrT<SerialAll> all{new SerialAll()};
    EntityPtr outside{new SerialNode()};
    EntitySerializer writer;

    FixtureSet() {
        all->Fill(tree.a.Get(), tree.c.Get(), 3);
        all->pointers.dynamic.PushBack(EntityPtr(tree.root.Get()));
        all->handles.map.Insert(String("ghost"), EntityHandle(outside.Get()));
        EXPECT_EQ(writer.AddEntity(tree.root.Get()), kResultOk);
        EXPECT_EQ(writer.AddEntity(all.Get()), kResultOk);
    }
    // What a copy read back must describe: the outside entity is not in the file.
    std::string Expected() const {
        std::string expected = DescribeEntityList(writer);
        const std::string outsideText = "ghost=handle #outside";
        const size_t at = expected.find(outsideText);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) expected.replace(at, outsideText.size(), "ghost=handle #null");
        return expected;
    }
};

void ExpectLoadedTreeIsItsOwn(const EntitySerializer& reader, const FixtureSet& set) {
    auto* root = static_cast<SerialNode*>(reader.GetEntity(0).Get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->children.count, 2u);
    auto* a = static_cast<SerialNode*>(root->children[0].Get());
    auto* b = static_cast<SerialNode*>(root->children[1].Get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, set.tree.a.Get());
    EXPECT_EQ(a->children[0].Get(), b->children[0].Get());
    EXPECT_EQ(static_cast<SerialNode*>(a->children[0].Get())->parent.GetEntity().Get(), a);
    EXPECT_EQ(a->link.handle.GetEntity().Get(), root);
    EXPECT_STREQ(a->label.GetText(), "a");
    EXPECT_EQ(EntityHandle(a).GetEntity().Get(), a);
}

TEST_F(BinaryEntityFormat, TheFixtureSetReadsBackEqualAtOnce) {
    FixtureSet set;
    const std::string path = folder_.PathOf("set.qelb");
    ASSERT_EQ(set.writer.Write(Path(path.c_str()), true), kResultOk);
    EXPECT_TRUE(EntityBinarySerializationFormatter::IsBinaryEntityFile(TemporaryFolder::Read(path).data(), 4));

    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    ASSERT_EQ(reader.GetEntityCount(), 6u);
    EXPECT_EQ(DescribeEntityList(reader), set.Expected());
    ExpectLoadedTreeIsItsOwn(reader, set);
}

TEST_F(BinaryEntityFormat, TheFixtureSetReadsBackEqualInStepsThroughEveryStage) {
    FixtureSet set;
    const std::string path = folder_.PathOf("steps.qelb");
    ASSERT_EQ(set.writer.Write(Path(path.c_str()), true), kResultOk);

    EntitySerializer reader;
    char* bytes = nullptr;
    uint64_t size = 0;
    ASSERT_NE(ReadWholeFile(Path(path.c_str()), bytes, size), 0u);
    auto* formatter = new EntityBinarySerializationFormatter(reader, Path(path.c_str()), nullptr);
    reader.SetFormatter(formatter);
    formatter->SetFileData(bytes, size);

    std::vector<int32_t> stagesDone;
    std::vector<uint32_t> stepsPerStage(5, 0);
    for (int guard = 0; guard < 1000; ++guard) {
        const Result step = formatter->ReadStep();
        if (step == kResultBinaryFinished) break;
        ASSERT_TRUE(step == kResultBinaryMoreWork || step == kResultOk) << std::hex << step;
        ++stepsPerStage[formatter->GetStage()];
        if (step == kResultOk) {
            stagesDone.push_back(formatter->GetStage());
            EXPECT_EQ(formatter->ReadStep(), kResultOk);  // the change waits for Advance
            ASSERT_EQ(formatter->Advance(), kResultOk);
            EXPECT_EQ(formatter->Advance(), kResultBinaryMoreWork);
        }
    }
    EXPECT_EQ(stagesDone, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(formatter->GetStage(), 4);
    // One record per step (the last one also ends the stage); one entity per step, and a step to find no more.
    EXPECT_EQ(stepsPerStage[0], 6u);
    EXPECT_EQ(stepsPerStage[1], 7u);
    ASSERT_EQ(reader.GetEntityCount(), 6u);
    EXPECT_EQ(DescribeEntityList(reader), set.Expected());
    ExpectLoadedTreeIsItsOwn(reader, set);
}

TEST_F(BinaryEntityFormat, AnEmptySetIsTheHeaderTheEmptyStringTableAndTheTrailer) {
    const std::string path = WriteBinary({}, "empty.qelb");
    std::string expected(64, '\0');
    const unsigned char head[] = {0xF2, 'b', 'o', 'x', '2', 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 32, 0, 0, 0};
    std::memcpy(expected.data(), head, sizeof(head));
    std::memset(expected.data() + 32, 0xFF, 4);          // the string table's end at offset 32
    std::memcpy(expected.data() + 50, "end", 4);         // trailer: u16 0 at 48, then "end" NUL
    EXPECT_EQ(TemporaryFolder::Read(path), expected);

    EntitySerializer reader;
    char* bytes = nullptr;
    uint64_t size = 0;
    ASSERT_NE(ReadWholeFile(Path(path.c_str()), bytes, size), 0u);
    auto* formatter = new EntityBinarySerializationFormatter(reader, Path(path.c_str()), nullptr);
    reader.SetFormatter(formatter);
    formatter->SetFileData(bytes, size);
    // No record is read: the first step ends stage 0.
    EXPECT_EQ(formatter->ReadStep(), kResultOk);
    EXPECT_EQ(formatter->Advance(), kResultOk);
    EXPECT_EQ(formatter->GetStage(), 1);
    EXPECT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    EXPECT_EQ(reader.GetEntityCount(), 0u);
}

TEST_F(BinaryEntityFormat, TheEntityRecordHeaderHoldsItsClassAndImage) {
    EntityPtrT<SerialBase> base(new SerialBase());
    const std::string bytes = TemporaryFolder::Read(WriteBinary({base.Get()}, "one.qelb"));
    const EntityInfo& info = *SerialBase::GetStaticEntityInfo();
    const size_t r = kFirstRecord;
    EXPECT_EQ(U32(bytes, 8), 1u);
    EXPECT_EQ(U16(bytes, r), 64u);  // 52 bytes of header padded to 16
    EXPECT_EQ(U32(bytes, r + kInstanceSizeAt), info.size);
    EXPECT_EQ(std::string(bytes.data() + r + 6, 4), std::string("ent", 4));
    EXPECT_EQ(U32(bytes, r + 14), 0u);  // the saved address is a 32-bit token, zero-extended
    EXPECT_EQ(U16(bytes, r + kClassVersionAt), info.version);
    EXPECT_EQ(U64(bytes, r + 28), MakeStringId("SerialFixtureBase"));
    EXPECT_EQ(U16(bytes, r + kDynamicCountAt), 0u);
    EXPECT_EQ(U32(bytes, r + kStaticOffsetAt), 64u + ((info.size + 15) / 16) * 16);
    // The entity base's records, then the int32 "baseValue": header only, data offset 16, size 16. It is the
    // last record of the class chain and ends the entity record.
    const std::vector<RecordPlace> statics = PropertyRecords(bytes, r, false);
    ASSERT_GE(statics.size(), 2u);
    const size_t s = statics.back().start;
    EXPECT_EQ(s, FindRecord(bytes, r, false, "baseValue"));
    EXPECT_EQ(bytes[s + 8], kTypeInt32);
    EXPECT_EQ(bytes[s + 9], kContainerStaticArray);
    EXPECT_EQ(U16(bytes, s + 10), 1u);
    EXPECT_EQ(U16(bytes, s + 12), 16u);
    EXPECT_EQ(U16(bytes, s + 14), 16u);
    EXPECT_EQ(U32(bytes, r + kRecordSizeAt), s + 16 - r);
    EXPECT_EQ(U32(bytes, r + kDynamicOffsetAt), s + 16 - r);
    // The string table follows the record and starts with the class name.
    EXPECT_EQ(U32(bytes, 12), s + 16);
    EXPECT_EQ(U32(bytes, s + 16), std::strlen("SerialFixtureBase"));
}

struct DynamicSizeCase {
    const char* name;
    int32_t type;
    int32_t container;
    uint32_t arraySize;
    uint32_t elements;
    uint16_t recordSize;
};

TEST_F(BinaryEntityFormat, DynamicRecordSizesFollowTheirTypeAndContainer) {
    const DynamicSizeCase cases[] = {
        {"fourInts", kTypeInt32, kContainerStaticArray, 4, 4, 32},      // 16 + 16
        {"threeStrings", kTypeString, kContainerStaticArray, 3, 3, 48},  // 16 + 24, padded
        {"twoFloats", kTypeFloat, kContainerStringMap, 1, 2, 48},        // 16 + 2 x (8 + 4 padded to 16)
        {"oneLink", kTypeEntityLink, kContainerStringMap, 1, 1, 64},     // 16 + (8 + 32 padded to 48)
        {"threeDoubles", kTypeDouble, kContainerDynamicArray, 1, 3, 48}, // 16 + 24, padded
    };
    EntityPtrT<SerialNode> node(new SerialNode());
    for (const DynamicSizeCase& row : cases) {
        ASSERT_EQ(AddDynamicProperty(*node, row.type, String(row.name), row.arraySize, row.container), kResultOk);
        const PropertyInfo* info = FindDynamicProperty(*node, String(row.name));
        for (uint32_t i = 0; i < row.elements; ++i) {
            const String key = String::Format("k%u", i);
            if (row.type == kTypeFloat) AddPropertyByKey<float>(*node, info, key, 1.5f * i, true);
            if (row.type == kTypeEntityLink) AddPropertyByKey<EntityLink>(*node, info, key, EntityLink(), true);
            if (row.type == kTypeDouble) AppendProperty<double>(*node, info, 2.0 * i);
        }
    }
    const std::string bytes = TemporaryFolder::Read(WriteBinary({node.Get()}, "sizes.qelb"));
    for (const DynamicSizeCase& row : cases) {
        const size_t s = FindRecord(bytes, kFirstRecord, true, row.name);
        EXPECT_EQ(U16(bytes, s + 10), row.elements) << row.name;
        EXPECT_EQ(U16(bytes, s + 12), 16u) << row.name;
        EXPECT_EQ(U16(bytes, s + 14), row.recordSize) << row.name;
    }
}

// A written file changed in place, and what reading it answers.
struct Refusal {
    const char* what;
    void (*change)(std::string& bytes);
    Result expected;
    uint32_t entitiesKept;  // constructed before the failure and handed over
};

TEST_F(BinaryEntityFormat, ReadingRefusesWhatThisBuildDidNotWrite) {
    FixtureSet set;
    const std::string path = folder_.PathOf("good.qelb");
    ASSERT_EQ(set.writer.Write(Path(path.c_str()), true), kResultOk);
    const std::string good = TemporaryFolder::Read(path);
    static size_t bDynamic = 0;  // the first dynamic record of b (the fifth entity)
    {
        size_t r = kFirstRecord;
        for (int i = 0; i < 4; ++i) r += U32(good, r + kRecordSizeAt);
        ASSERT_EQ(U16(good, r + kDynamicCountAt), 2u);
        bDynamic = PropertyRecords(good, r, true)[0].start;
    }
    const Refusal refusals[] = {
        {"version text 3", [](std::string& b) { b[4] = '3'; }, kResultBinaryHeaderUnreadable, 0},
        {"flags byte", [](std::string& b) { b[7] = 1; }, kResultBinaryHeaderUnreadable, 0},
        {"class version", [](std::string& b) { Put<uint16_t>(b, kFirstRecord + kClassVersionAt, 99); },
         kResultBinaryClassMismatch, 0},
        {"instance size", [](std::string& b) { Put<uint32_t>(b, kFirstRecord + kInstanceSizeAt, 8); },
         kResultBinaryInstanceSize, 0},
        {"unknown class", [](std::string& b) { Put<uint64_t>(b, kFirstRecord + 28, 0x1234); },
         kResultBinaryClassMismatch, 0},
        {"dynamic record of type 23", [](std::string& b) { b[bDynamic + 8] = kTypePropertyInfo; },
         kResultBinaryDynamicProperty, 4},
        {"dynamic record past its entity", [](std::string& b) { Put<uint16_t>(b, bDynamic + 14, 0xFFF0); },
         kResultBinaryDynamicProperty, 4},
        {"string table past the end", [](std::string& b) { Put<uint32_t>(b, 12, 0x7FFFFFF0); },
         kResultBinaryHeaderUnreadable, 0},
        {"record size past the end", [](std::string& b) { Put<uint32_t>(b, kFirstRecord + kRecordSizeAt, 0x7FFFFFF0); },
         kResultBinaryClassMismatch, 0},
        {"header size below its fields", [](std::string& b) { Put<uint16_t>(b, kFirstRecord, 8); },
         kResultBinaryClassMismatch, 0},
        {"static offset past the record",
         [](std::string& b) { Put<uint32_t>(b, kFirstRecord + kStaticOffsetAt, 0x7FFFFFF0); },
         kResultBinaryClassMismatch, 0},
        {"entity count beyond the image", [](std::string& b) { Put<uint32_t>(b, 8, 0x7FFFFFFF); },
         kResultBinaryHeaderUnreadable, 0},
        {"string length past the end", [](std::string& b) { Put<uint32_t>(b, U32(b, 12), 0x7FFFFFF0); },
         kResultBinaryHeaderUnreadable, 0},
    };
    for (const Refusal& row : refusals) {
        std::string bytes = good;
        row.change(bytes);
        const std::string changed = Rewrite("changed.qelb", bytes);
        EntitySerializer reader;
        EXPECT_EQ(reader.Read(Path(changed.c_str())), row.expected) << row.what;
        EXPECT_EQ(reader.GetEntityCount(), row.entitiesKept) << row.what;
    }
}

TEST_F(BinaryEntityFormat, AFailedStepRepeatsItsFailureOnEveryLaterStep) {
    const std::string path = WriteBinary({}, "bad.qelb");
    std::string bytes = TemporaryFolder::Read(path);
    bytes[4] = '3';
    Rewrite("bad.qelb", bytes);
    EntitySerializer reader;
    char* image = nullptr;
    uint64_t size = 0;
    ASSERT_NE(ReadWholeFile(Path(path.c_str()), image, size), 0u);
    auto* formatter = new EntityBinarySerializationFormatter(reader, Path(path.c_str()), nullptr);
    reader.SetFormatter(formatter);
    formatter->SetFileData(image, size);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(formatter->ReadStep(), kResultBinaryHeaderUnreadable);
    EXPECT_EQ(formatter->Advance(), kResultBinaryHeaderUnreadable);
}

TEST_F(BinaryEntityFormat, TruncatedFilesFailWithoutReadingPastTheImage) {
    FixtureSet set;
    const std::string path = folder_.PathOf("whole.qelb");
    ASSERT_EQ(set.writer.Write(Path(path.c_str()), true), kResultOk);
    const std::string whole = TemporaryFolder::Read(path);
    for (size_t length : {size_t{40}, size_t{100}, whole.size() / 3, whole.size() / 2, whole.size() - 40}) {
        const std::string cut = Rewrite("cut.qelb", whole.substr(0, length));
        EntitySerializer reader;
        EXPECT_NE(reader.Read(Path(cut.c_str())), kResultOk) << length;
    }
}

TEST_F(BinaryEntityFormat, AStaticArrayRecordLongerThanTheArrayFillsItAndSkipsTheRest) {
    struct Case {
        const char* property;
        uint16_t count;
        Result expected;  // a count whose elements pass the record's end is a bad record
    };
    // "file" is followed in the node by the plain kind, roles and rating, which only the image carries: a surplus
    // element written past the array would land on them (or past the object).
    for (const Case row : {Case{"file", 2, kResultOk}, Case{"label", 2, kResultOk},
                           Case{"file", 3, kResultBinaryClassMismatch}}) {
        const SerialTree tree = MakeSerialTree();
        std::string bytes = TemporaryFolder::Read(WriteBinary({tree.root.Get()}, "tree.qelb"));
        const size_t s = FindRecord(bytes, kFirstRecord, false, row.property);
        ASSERT_EQ(U16(bytes, s + 10), 1u);
        Put<uint16_t>(bytes, s + 10, row.count);
        const std::string changed = Rewrite("surplus.qelb", bytes);
        EntitySerializer reader;
        ASSERT_EQ(reader.Read(Path(changed.c_str())), row.expected) << row.property;
        if (row.expected != kResultOk) continue;
        ASSERT_EQ(reader.GetEntityCount(), 5u);
        auto* root = static_cast<SerialNode*>(reader.GetEntity(0).Get());
        EXPECT_EQ(root->kind, tree.root->kind) << row.property;
        EXPECT_EQ(root->roles, tree.root->roles) << row.property;
        EXPECT_EQ(root->rating, tree.root->rating) << row.property;
        EXPECT_EQ(root->label, tree.root->label) << row.property;
        EXPECT_STREQ(root->file.GetPath().GetText(), tree.root->file.GetPath().GetText()) << row.property;
    }
}

TEST_F(BinaryEntityFormat, MoreElementsThanSixteenBitsHoldFailTheWrite) {
    EntityPtrT<SerialAll> all(new SerialAll());
    for (uint32_t i = 0; i < 0x10000; ++i) all->uint8s.dynamic.PushBack(static_cast<uint8_t>(i));
    WriteBinary({all.Get()}, "count.qelb", kResultBinaryWriteFailed);
    // A record of fewer elements that still passes 65,535 bytes fails the same way.
    EntityPtrT<SerialAll> wide(new SerialAll());
    for (uint32_t i = 0; i < 0x2000; ++i) wide->doubles.dynamic.PushBack(1.0 * i);
    WriteBinary({wide.Get()}, "size.qelb", kResultBinaryWriteFailed);
}

TEST_F(BinaryEntityFormat, WritingToAMemoryBufferAndTheVersionCheck) {
    FixtureSet set;
    ByteBuffer buffer;
    EntityBinarySerializationFormatter writer(set.writer, &buffer, nullptr);
    ASSERT_EQ(writer.Write(), kResultOk);
    ASSERT_GT(buffer.Size(), 64u);
    EXPECT_EQ(EntityBinarySerializationFormatter::CheckBinaryClassVersions(&buffer), kResultOk);
    // A class of another registered version cannot be scanned.
    const uint16_t otherVersion = 99;
    std::memcpy(buffer.Data() + kFirstRecord + kClassVersionAt, &otherVersion, sizeof(otherVersion));
    EXPECT_EQ(EntityBinarySerializationFormatter::CheckBinaryClassVersions(&buffer), kResultFailed);
}

TEST_F(BinaryEntityFormat, ADynamicListIsReadAndDroppedAndTheNextRecordStillReads) {
    EntityPtrT<SerialNode> node(new SerialNode());
    ASSERT_EQ(AddDynamicProperty(*node, kTypeInt32, String("history"), 1, kContainerList), kResultOk);
    ASSERT_EQ(AddDynamicProperty(*node, kTypeInt32, String("after"), 1, kContainerStaticArray), kResultOk);
    const PropertyInfo* history = FindDynamicProperty(*node, String("history"));
    auto* list = reinterpret_cast<List<int32_t>*>(
        static_cast<char*>(EntitySerializer::GetDynamicPropertyBlock(*node)->storageBlock) + history->offset);
    for (int32_t value : {4, 5, 6}) list->Insert(list->End(), value);
    SetPropertyAt<int32_t>(*node, FindDynamicProperty(*node, String("after")), 0, 77, false);

    const std::string path = WriteBinary({node.Get()}, "list.qelb");
    const std::string bytes = TemporaryFolder::Read(path);
    EXPECT_EQ(U16(bytes, FindRecord(bytes, kFirstRecord, true, "history") + 10), 3u);
    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    ASSERT_EQ(reader.GetEntityCount(), 1u);
    Entity& loaded = *reader.GetEntity(0).Get();
    const PropertyInfo* loadedHistory = FindDynamicProperty(loaded, String("history"));
    const PropertyInfo* loadedAfter = FindDynamicProperty(loaded, String("after"));
    ASSERT_NE(loadedHistory, nullptr);
    ASSERT_NE(loadedAfter, nullptr);
    void* block = EntitySerializer::GetDynamicPropertyBlock(loaded)->storageBlock;
    EXPECT_EQ(loadedHistory->GetArraySize(block), 0u);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(static_cast<char*>(block) + loadedAfter->offset), 77);
}

TEST_F(BinaryEntityFormat, AWriteWithoutAnOutputFails) {
    EntityPtrT<SerialBase> base(new SerialBase());
    WriteBinary({base.Get()}, "missing/folder.qelb", kResultEntityOutputNotOpened);
    EntitySerializer serializer;
    EntityBinarySerializationFormatter nowhere(serializer, static_cast<ByteBuffer*>(nullptr), nullptr);
    EXPECT_EQ(nowhere.Write(), kResultFailed);
}

TEST_F(BinaryEntityFormat, TheVersionCheckAsksTheUpdaterAboutEveryClassInTheFile) {
    // The compatibility list calls the node class at its registered version old.
    std::filesystem::create_directories(folder_.PathOf("data/updater/compatibility"));
    const std::string list = "<?xml version=\"1.0\"?>\n<compatibility><update><classes><class "
                             "name=\"SerialFixtureNode\" version=\"" +
                             std::to_string(SerialNode::GetStaticEntityInfo()->version) +
                             "\"/></classes></update></compatibility>\n";
    folder_.Write("data/updater/compatibility/entities.xml", list);
    updater_.SetUp(Path("binary-format-test-lists"), Path((folder_.PathOf("data") + "/").c_str()), Path(""));

    EntityPtrT<SerialBase> base(new SerialBase());
    const std::string baseOnly = TemporaryFolder::Read(WriteBinary({base.Get()}, "base.qelb"));
    const SerialTree tree = MakeSerialTree();
    const std::string withNodes = TemporaryFolder::Read(WriteBinary({tree.root.Get()}, "nodes.qelb"));
    for (const auto& [bytes, expected] :
         {std::pair{baseOnly, kResultOk}, std::pair{withNodes, kResultBinaryClassMismatch}}) {
        ByteBuffer buffer;
        ASSERT_TRUE(buffer.Resize(static_cast<uint32_t>(bytes.size())));
        std::memcpy(buffer.Data(), bytes.data(), bytes.size());
        EXPECT_EQ(EntityBinarySerializationFormatter::CheckBinaryClassVersions(&buffer), expected);
    }
}

}  // namespace
}  // namespace qel::test
