// Value entities (one per property type, made from a Value, refusing values of another type), container entities,
// both kept through entity files, and the tag container's script methods with their two errors.
#include "qel/data/PropertyValueEntity.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qel/app/ReleaseQueue.h"
#include "qel/data/ContainerEntity.h"
#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/entity/EntityProperties.h"
#include "qel/property/PropertyInfo.h"

namespace qel::test {
namespace {

class ValueEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        PropertyValueEntity::RegisterEntity();
        RegisterContainerEntities();
    }
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
};

// One row per value class: its name, a value it holds, and a value of another type it refuses.
struct ValueRow {
    const char* className;
    Value value;
    Value other;
};

// The rows, with target as the entity the reference types refer to.
std::vector<ValueRow> ValueRows(Entity* target) {
    return {
        {"Int8Entity", Value(int8_t{-5}), Value(uint8_t{5})},
        {"UInt8Entity", Value(uint8_t{200}), Value(int8_t{5})},
        {"Int16Entity", Value(int16_t{-300}), Value(int32_t{1})},
        {"UInt16Entity", Value(uint16_t{60000}), Value(int16_t{1})},
        {"Int32Entity", Value(int32_t{-70000}), Value(uint32_t{1})},
        {"UInt32Entity", Value(uint32_t{4000000000u}), Value(int32_t{1})},
        {"Int64Entity", Value(int64_t{-1} << 40), Value(uint64_t{1})},
        {"UInt64Entity", Value(uint64_t{1} << 63), Value(int64_t{1})},
        {"FloatEntity", Value(1.5f), Value(1.5)},
        {"DoubleEntity", Value(-2.25), Value(1.5f)},
        {"BoolEntity", Value(true), Value(int32_t{1})},
        {"StringEntity", Value(String("striker")), Value(Path("striker"))},
        {"PathEntity", Value(Path("kits/home.png")), Value(String("kits/home.png"))},
        {"EntityPtrEntity", Value(target), Value(target->GetHandle())},
        {"Vector3Entity", Value(Vector3(1.0f, 2.0f, 3.0f)), Value(Vector4())},
        {"Vector4Entity", Value(Vector4(1.0f, 2.0f, 3.0f, 4.0f)), Value(Vector3())},
        {"QuatEntity", Value(Quat(0.0f, 0.0f, 1.0f, 0.0f)), Value(Vector4())},
        {"Matrix3Entity", Value(Matrix3()), Value(Matrix4())},
        {"Matrix4Entity", Value(Matrix4()), Value(Matrix3())},
        {"ColorEntity", Value(Color(0.5f, 0.25f, 1.0f, 1.0f)), Value(Vector4())},
        {"FilePtrEntity", Value(FilePtr(Path("absent.bin"))), Value(Path("absent.bin"))},
        {"EntityHandleEntity", Value(target->GetHandle()), Value(target)},
        {"EntityLinkEntity", Value(EntityLink(target)), Value(target->GetHandle())},
        {"WideVector3Entity", Value(math::WideVector3(1.0e6, 2.0, 3.0)), Value(Vector3())},
    };
}

TEST_F(ValueEntityTest, EveryTypeGetsItsOwnClassThatHoldsTheValueAndRefusesOtherTypes) {
    const EntityPtr target(new Entity());
    const std::vector<ValueRow> rows = ValueRows(target.Get());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.className);
        const EntityPtrT<PropertyValueEntity> entity = PropertyValueEntity::Create(row.value);
        ASSERT_TRUE(entity);
        EXPECT_STREQ(entity->GetEntityInfo().name.GetText(), row.className);
        EXPECT_EQ(entity->GetTypeId(), row.value.GetType());
        const Value held = entity->GetValue();
        EXPECT_EQ(held.GetType(), row.value.GetType());
        EXPECT_TRUE(held == row.value);
        EXPECT_EQ(entity->SetValue(held), kResultOk);
        EXPECT_TRUE(entity->GetValue() == held);
        EXPECT_EQ(entity->SetValue(row.other), kResultFailed);
        EXPECT_TRUE(entity->GetValue() == held);
        // The class publishes the value as its property "value", of its type.
        const PropertyInfo* property = FindProperty(*entity, String("value"));
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->type, row.value.GetType());
    }
}

// The value the row's entity should hold after a round trip: references name the read copy of the target.
Value ExpectedAfterRead(const ValueRow& row, Entity* readTarget) {
    switch (row.value.GetType()) {
        case kTypeEntityPtr: return Value(readTarget);
        case kTypeEntityHandle: return Value(readTarget->GetHandle());
        case kTypeEntityLink: return Value(EntityLink(readTarget));
        default: return row.value;
    }
}

TEST_F(ValueEntityTest, EveryValueClassKeepsItsValueThroughAnEntityFile) {
    ScratchFolder folder;
    constexpr int32_t kTargetMark = 7;  // tells the target apart from the row's entity in the file
    const EntityPtrT<Int32Entity> target = Int32Entity::Create(kTargetMark);
    int fileNumber = 0;
    for (const ValueRow& row : ValueRows(target.Get())) {
        SCOPED_TRACE(row.className);
        const EntityPtrT<PropertyValueEntity> entity = PropertyValueEntity::Create(row.value);
        const std::vector<EntityPtr> read =
            RoundTrip({entity.Get(), target.Get()}, folder.PathOf("value" + std::to_string(++fileNumber) + ".qel2"));
        ASSERT_EQ(read.size(), 2u);
        Entity* readTarget = nullptr;
        PropertyValueEntity* readEntity = nullptr;
        for (const EntityPtr& each : read) {
            auto* value = static_cast<PropertyValueEntity*>(each.Get());
            const bool isTarget = &each->GetEntityInfo() == &Int32Entity::GetClassInfo() &&
                                  value->GetValue() == Value(kTargetMark);
            (isTarget ? readTarget : reinterpret_cast<Entity*&>(readEntity)) = each.Get();
        }
        ASSERT_NE(readTarget, nullptr);
        ASSERT_NE(readEntity, nullptr);
        EXPECT_STREQ(readEntity->GetEntityInfo().name.GetText(), row.className);
        EXPECT_EQ(readEntity->GetTypeId(), row.value.GetType());
        const Value expected = ExpectedAfterRead(row, readTarget);
        EXPECT_TRUE(readEntity->GetValue() == expected);
        EXPECT_EQ(readEntity->SetValue(row.other), kResultFailed);
        EXPECT_TRUE(readEntity->GetValue() == expected);
    }
}

TEST_F(ValueEntityTest, AValueWithoutAClassMakesAnInt32EntityHoldingZero) {
    const EntityPtrT<PropertyValueEntity> sample = PropertyValueEntity::Create(Value(1.5f));
    const PropertyInfo* descriptor = FindProperty(*sample, String("value"));
    ASSERT_NE(descriptor, nullptr);
    const EntityPtrT<PropertyValueEntity> entity = PropertyValueEntity::Create(Value(*descriptor));
    EXPECT_EQ(&entity->GetEntityInfo(), &Int32Entity::GetClassInfo());
    EXPECT_EQ(entity->GetValue().GetType(), kTypeInt32);
    EXPECT_EQ(entity->GetValue().ToInt32(), 0);
    // Of the two same-width types, neither takes the other's value.
    const EntityPtrT<PropertyValueEntity> unsigned32 = PropertyValueEntity::Create(Value(uint32_t{9}));
    EXPECT_EQ(unsigned32->SetValue(Value(int32_t{1})), kResultFailed);
    EXPECT_EQ(entity->SetValue(Value(uint32_t{1})), kResultFailed);
    EXPECT_EQ(unsigned32->GetValue().ToUInt32(), 9u);
}

TEST_F(ValueEntityTest, SettingAValueOfTheSameTypeReplacesIt) {
    const EntityPtrT<PropertyValueEntity> entity = PropertyValueEntity::Create(Value(String("first")));
    EXPECT_EQ(entity->SetValue(Value(String("second"))), kResultOk);
    EXPECT_STREQ(entity->GetValue().ToString().GetText(), "second");
    const EntityPtr held(new Entity());
    const EntityPtrT<PropertyValueEntity> pointer = PropertyValueEntity::Create(Value(EntityPtr()));
    EXPECT_EQ(pointer->SetValue(Value(held.Get())), kResultOk);
    EXPECT_EQ(held->GetCount(), 2);  // the entity holds its own reference
    EXPECT_EQ(pointer->GetValue().ToEntityPtr().Get(), held.Get());
}

// Container contents as text, in container order; references by their target's mark.
std::string Describe(uint32_t number) { return std::to_string(number); }
std::string Describe(uint8_t number) { return std::to_string(number); }
std::string Describe(const String& text) { return text.GetText(); }
std::string Describe(const EntityPtr& pointer) {
    if (!pointer) return "null";
    return "#" + std::to_string(static_cast<const Int32Entity*>(pointer.Get())->value);
}
std::string Describe(const EntityHandle& handle) { return "handle " + Describe(handle.GetEntity()); }

template <class T>
std::string DescribeAll(const DynamicArray<T>& array) {
    std::string text;
    for (uint32_t i = 0; i < array.count; ++i) text += Describe(array.data[i]) + ";";
    return text;
}
template <class T>
std::string DescribeAll(const List<T>& list) {
    std::string text;
    for (int32_t i = list.first; i != -1; i = list.entries[i].next) text += Describe(list.entries[i].Value()) + ";";
    return text;
}
template <class T>
std::string DescribeAll(const StringMap<T>& map) {
    std::string text;
    for (int32_t i = map.first; i != -1; i = map.entries[i].next) {
        text += std::string(map.entries[i].key.GetText()) + "=" + Describe(map.values[i]) + ";";
    }
    return text;
}

// The i-th of three sample elements; the reference kinds leave the middle one empty.
template <class T>
T Sample(int i, Entity* first, Entity* last) {
    if constexpr (std::is_same_v<T, uint32_t>) {
        constexpr uint32_t kNumbers[] = {3u, 1u, 4000000000u};
        return kNumbers[i];
    } else if constexpr (std::is_same_v<T, String>) {
        constexpr const char* kTexts[] = {"keeper", "", "winger"};
        return String(kTexts[i]);
    } else if constexpr (std::is_same_v<T, EntityPtr>) {
        return i == 1 ? EntityPtr() : EntityPtr(i == 0 ? first : last);
    } else {
        return i == 1 ? EntityHandle() : EntityHandle(i == 0 ? first : last);
    }
}

template <class E>
auto& ContainerOf(E& entity) {
    if constexpr (requires { entity.array; }) {
        return entity.array;
    } else if constexpr (requires { entity.list; }) {
        return entity.list;
    } else {
        return entity.stringMap;
    }
}

struct ContainerRow {
    const char* className;
    std::function<EntityPtr(Entity*, Entity*)> makeFilled;
    std::function<std::string(Entity*)> describe;
};

template <class E, class T>
ContainerRow MakeContainerRow(const char* className) {
    return {className,
            [](Entity* first, Entity* last) {
                const EntityPtrT<E> entity = E::Create(0);
                auto& container = ContainerOf(*entity);
                for (int i = 0; i < 3; ++i) {
                    if constexpr (requires { container.PushBack(Sample<T>(i, first, last)); }) {
                        container.PushBack(Sample<T>(i, first, last));
                    } else {
                        container.Insert(String(("k" + std::to_string(i)).c_str()), Sample<T>(i, first, last));
                    }
                }
                return EntityPtr(entity.Get());
            },
            [](Entity* entity) { return DescribeAll(ContainerOf(*static_cast<E*>(entity))); }};
}

std::vector<ContainerRow> ContainerRows() {
    return {
        MakeContainerRow<StringStringMapEntity, String>("StringStringMapEntity"),
        MakeContainerRow<EntityPtrStringMapEntity, EntityPtr>("EntityPtrStringMapEntity"),
        MakeContainerRow<UInt32ListEntity, uint32_t>("UInt32ListEntity"),
        MakeContainerRow<StringListEntity, String>("StringListEntity"),
        MakeContainerRow<EntityPtrListEntity, EntityPtr>("EntityPtrListEntity"),
        MakeContainerRow<EntityHandleListEntity, EntityHandle>("EntityHandleListEntity"),
        MakeContainerRow<UInt32ArrayEntity, uint32_t>("UInt32ArrayEntity"),
        MakeContainerRow<StringArrayEntity, String>("StringArrayEntity"),
        MakeContainerRow<EntityPtrArrayEntity, EntityPtr>("EntityPtrArrayEntity"),
        MakeContainerRow<EntityHandleArrayEntity, EntityHandle>("EntityHandleArrayEntity"),
    };
}

TEST_F(ValueEntityTest, EveryContainerClassKeepsItsElementsInOrderThroughAnEntityFile) {
    ScratchFolder folder;
    const EntityPtrT<Int32Entity> first = Int32Entity::Create(7);
    const EntityPtrT<Int32Entity> last = Int32Entity::Create(8);
    int fileNumber = 0;
    for (const ContainerRow& row : ContainerRows()) {
        SCOPED_TRACE(row.className);
        const EntityPtr entity = row.makeFilled(first.Get(), last.Get());
        EXPECT_STREQ(entity->GetEntityInfo().name.GetText(), row.className);
        const std::string before = row.describe(entity.Get());
        const std::vector<EntityPtr> read = RoundTrip({entity.Get(), first.Get(), last.Get()},
                                                      folder.PathOf("box" + std::to_string(++fileNumber) + ".qel2"));
        ASSERT_EQ(read.size(), 3u);
        const Entity* original[] = {first.Get(), last.Get(), entity.Get()};
        for (const EntityPtr& each : read) {
            for (const Entity* one : original) EXPECT_NE(each.Get(), one);  // copies, not the originals
            if (&each->GetEntityInfo() != &entity->GetEntityInfo()) continue;
            EXPECT_EQ(row.describe(each.Get()), before);
        }
    }
}

// Writes the entities to an entity file at path, then gives the entity saved with class className and value mark
// another saved address, so that every saved reference to it names nothing in the file.
void WriteWithMarkedEntityMoved(std::initializer_list<Entity*> entities, const std::string& path, int32_t mark) {
    {
        EntitySerializer writer;
        for (Entity* entity : entities) ASSERT_EQ(writer.AddEntity(entity), kResultOk);
        ASSERT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);
    }
    std::stringstream content;
    content << std::ifstream(path).rdbuf();
    std::string text = content.str();
    // The marked entity's element: the Int32Entity whose value text is the mark.
    size_t element = 0;
    for (size_t at = text.find("Int32Entity\""); at != std::string::npos; at = text.find("Int32Entity\"", at + 1)) {
        const size_t next = text.find("Int32Entity\"", at + 1);
        const std::string body = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (body.find(">" + std::to_string(mark) + "<") != std::string::npos) element = at;
    }
    ASSERT_NE(element, 0u) << text;
    const size_t address = text.find("addr=\"", element);
    ASSERT_NE(address, std::string::npos) << text;
    const size_t last = text.find('"', address + 6) - 1;
    text[last] = text[last] == 'f' ? 'e' : 'f';
    std::ofstream(path, std::ios::trunc) << text;
}

TEST_F(ValueEntityTest, ASavedReferenceToAnEntityOutsideTheFileLoadsEmpty) {
    ScratchFolder folder;
    const EntityPtrT<Int32Entity> first = Int32Entity::Create(7);
    const EntityPtrT<Int32Entity> last = Int32Entity::Create(8);
    int fileNumber = 0;
    for (const ContainerRow& row : ContainerRows()) {
        SCOPED_TRACE(row.className);
        const EntityPtr entity = row.makeFilled(first.Get(), last.Get());
        std::string expected = row.describe(entity.Get());
        for (size_t at = expected.find("#7"); at != std::string::npos; at = expected.find("#7")) {
            expected.replace(at, 2, "null");
        }
        const std::string path = folder.PathOf("moved" + std::to_string(++fileNumber) + ".qel2");
        WriteWithMarkedEntityMoved({entity.Get(), first.Get(), last.Get()}, path, 7);
        EntitySerializer reader;
        ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
        ASSERT_EQ(reader.GetEntityCount(), 3u);
        int checked = 0;
        for (uint32_t i = 0; i < reader.GetEntityCount(); ++i) {
            if (&reader.GetEntity(i)->GetEntityInfo() != &entity->GetEntityInfo()) continue;
            EXPECT_EQ(row.describe(reader.GetEntity(i).Get()), expected);
            ++checked;
        }
        EXPECT_EQ(checked, 1);
    }
    // A value entity's reference likewise.
    const EntityPtrT<EntityPtrEntity> pointer = EntityPtrEntity::Create(EntityPtr(first.Get()));
    const std::string path = folder.PathOf("pointer.qel2");
    WriteWithMarkedEntityMoved({pointer.Get(), first.Get()}, path, 7);
    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    ASSERT_EQ(reader.GetEntityCount(), 2u);
    for (uint32_t i = 0; i < reader.GetEntityCount(); ++i) {
        if (&reader.GetEntity(i)->GetEntityInfo() != &EntityPtrEntity::GetClassInfo()) continue;
        EXPECT_FALSE(static_cast<EntityPtrEntity*>(reader.GetEntity(i).Get())->value);
    }
}

TEST_F(ValueEntityTest, ContainerEntitiesStartEmptyWithTheRoomAskedFor) {
    for (const uint32_t capacity : {0u, 8u}) {
        SCOPED_TRACE(capacity);
        const EntityPtrT<EntityPtrArrayEntity> array = EntityPtrArrayEntity::Create(capacity);
        EXPECT_EQ(array->array.count, 0u);
        EXPECT_EQ(array->array.capacity, capacity);
        const EntityPtrT<EntityPtrStringMapEntity> map = EntityPtrStringMapEntity::Create(capacity);
        EXPECT_EQ(map->stringMap.count, 0u);
        EXPECT_EQ(map->stringMap.first, -1);
        const EntityPtrT<UInt32ListEntity> list = UInt32ListEntity::Create(capacity);
        EXPECT_EQ(list->list.count, 0u);
        EXPECT_EQ(list->list.capacity, capacity);
        EXPECT_EQ(list->list.entries == nullptr, capacity == 0);
    }
    // Scripts see the map and array properties, and nothing of a list.
    EXPECT_NE(StringStringMapEntity::GetClassInfo().FindAccessorProperty(String("stringMap")), nullptr);
    EXPECT_NE(EntityPtrArrayEntity::GetClassInfo().FindAccessorProperty(String("array")), nullptr);
    EXPECT_EQ(UInt32ListEntity::GetClassInfo().FindAccessorProperty(String("list")), nullptr);
    EXPECT_EQ(UInt32ListEntity::GetClassInfo().accessorProperties.count, 0u);
}

class TagContainerTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        PropertyValueEntity::RegisterEntity();
        RegisterContainerEntities();
        container_ = TagContainerEntity::Create();
        SetEntity("t", container_.Get());
    }
    void TearDown() override {
        container_.Reset();
        DataClassTest::TearDown();
    }

    EntityPtrT<TagContainerEntity> container_;
};

TEST_F(TagContainerTest, ScriptsAddRemoveAndQueryTags) {
    const struct {
        const char* change;  // run after the set is reset to {a, b}
        const char* query;
        const char* expected;
        uint32_t tagCount;
    } rows[] = {
        {"", "return t:FindTag('a')", "true", 2},
        {"", "return t:FindTag('z')", "false", 2},
        {"", "return t:FindTag({})", "nil", 2},
        {"", "return t:FindTags('a', 'b')", "true", 2},
        {"", "return t:DoesContainAll('a', 'b')", "true", 2},
        {"", "return t:FindTags('a', 'z')", "false", 2},
        {"", "return t:DoesContainAll('a', 'z')", "false", 2},
        {"", "return t:DoesContainPartial('z', 'b')", "true", 2},
        {"", "return t:DoesContainPartial({'y', 'z'})", "false", 2},
        {"", "return t:DoesContainAll({})", "nil", 2},
        {"", "return t:DoesContainAll()", "nil", 2},
        {"", "return t:DoesContainPartial({})", "nil", 2},
        {"", "return t:DoesContainPartial()", "nil", 2},
        {"t:AddTag(5)", "return t:FindTag('5')", "true", 3},
        {"t:AddTag('a')", "return t:FindTag('a')", "true", 2},
        {"t:AddTag()", "return t:FindTag('a')", "true", 2},
        {"t:AddTags({'x', 'y', nil, 'z'})", "return t:DoesContainPartial('z')", "false", 4},
        {"t:AddTags({'x', 'y', true, 'z'})", "return t:FindTags('x', 'y')", "true", 4},
        {"t:AddTags('x', {}, 'z')", "return t:DoesContainPartial('z')", "false", 3},
        {"t:RemoveTag('a')", "return t:FindTag('a')", "false", 1},
        {"t:RemoveTag('zz')", "return t:FindTag('b')", "true", 2},
        {"t:RemoveTags({'a', 'b'})", "return t:DoesContainPartial('a', 'b')", "false", 0},
        {"t:RemoveTags('b', 7)", "return t:FindTag('a')", "true", 1},
        {"t:RemoveAllTags()", "return t:FindTag('b')", "false", 0},
        {"t:Dump()", "return t:FindTags({'a', 'b'})", "true", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.change) + " / " + row.query);
        ASSERT_EQ(Run("t:RemoveAllTags() t:AddTags('a', 'b')"), "nil");
        ASSERT_EQ(Run(row.change), "nil");
        EXPECT_EQ(Run(row.query), row.expected);
        EXPECT_EQ(container_->tags.count, row.tagCount);
    }
}

TEST_F(TagContainerTest, CallingTheClassMakesAContainerWithTheTagsGiven) {
    EXPECT_EQ(Run("return TagContainerEntity('p', 'q'):FindTags('p', 'q')"), "true");
    EXPECT_EQ(Run("return TagContainerEntity({'p'}):FindTag('q')"), "false");
    EXPECT_EQ(Run("return TagContainerEntity():DoesContainPartial('p')"), "false");
}

TEST_F(TagContainerTest, AMethodOnNothingOrOnAnotherClassRaisesItsError) {
    const EntityPtrT<Int32Entity> other = Int32Entity::Create(1);
    SetEntity("other", other.Get());
    EXPECT_TRUE(Contains(Run("TagContainerEntity.AddTag(NULL, 'a')"), "entity is null"));
    EXPECT_TRUE(Contains(Run("return TagContainerEntity.FindTags(other, 'a')"),
                         "bad argument #1 to 'FindTags' (TagContainerEntity expected, got userdata)"));
    EXPECT_EQ(container_->tags.count, 0u);
}

TEST_F(TagContainerTest, TheTagsTravelThroughAnEntityFileAsAMarkedTagSet) {
    ScratchFolder folder;
    ASSERT_EQ(Run("t:AddTags('home', 'away', 3)"), "nil");
    const std::vector<EntityPtr> read = RoundTrip({container_.Get()}, folder.PathOf("tags.qel2"));
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(&read[0]->GetEntityInfo(), &TagContainerEntity::GetClassInfo());
    EXPECT_EQ(DescribeAll(static_cast<TagContainerEntity*>(read[0].Get())->tags), "home=0;away=0;3=0;");
    const PropertyInfo* tags = FindProperty(*read[0], String("tags"));
    ASSERT_NE(tags, nullptr);
    EXPECT_NE(tags->flags & PropertyInfo::kFlagMarker3, 0u);
}

TEST_F(ValueEntityTest, AHandleArrayEntityStartsEmptyWithTheRoomAskedFor) {
    for (const uint32_t capacity : {0u, 1u, 8u}) {
        SCOPED_TRACE(capacity);
        const EntityPtrT<EntityHandleArrayEntity> entity = EntityHandleArrayEntity::Create(capacity);
        EXPECT_EQ(entity->array.count, 0u);
        EXPECT_EQ(entity->array.capacity, capacity);
        EXPECT_EQ(entity->array.data == nullptr, capacity == 0);
    }
    EXPECT_NE(EntityInfo::FindClass(String("EntityHandleArrayEntity")), nullptr);
    EXPECT_NE(EntityInfo::FindClass(String("WideVector3Entity")), nullptr);
}

}  // namespace
}  // namespace qel::test
