// The entity class dictionary and groups: categories and their class names in insertion order (each name once),
// the script lists (an empty table for an unknown category), the registrations that file their classes, and a
// group's members as scripts read them.
#include "qel/data/EntityClassDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/data/ContainerEntity.h"
#include "qel/data/Group.h"
#include "qel/data/Material.h"
#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/entity/EntityProperties.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

using impl::EntityClassDictionary;

class ClassDictionaryTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        StringStringMapEntity::RegisterEntity();
        EntityClassDictionary::RegisterEntity();
        Group::RegisterEntity();
        MaterialData::RegisterEntity();
    }
};

TEST_F(ClassDictionaryTest, ScriptsListCategoriesAndTheirClassesInInsertionOrder) {
    const EntityPtrT<EntityClassDictionary> dictionary = EntityClassDictionary::GetInstance();
    ASSERT_TRUE(dictionary);
    // Group and Material filed themselves at registration; a class entered twice is listed once.
    dictionary->AddClass(String("Data"), Group::GetClassInfo());
    dictionary->AddClass(String("Data"), MaterialData::GetClassInfo());
    dictionary->AddClass(String("Data"), Group::GetClassInfo());
    dictionary->AddClass(String("12"), Group::GetClassInfo());

    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"return table.concat(EntityClassDictionary.GetCategoryList(), ',')", "Group,Material,Data,12"},
        {"return table.concat(EntityClassDictionary.GetClassNameList('Group'), ',')", "Group"},
        {"return table.concat(EntityClassDictionary.GetClassNameList('Material'), ',')", "Material"},
        {"return table.concat(EntityClassDictionary.GetClassNameList('Data'), ',')", "Group,Material"},
        // A number is taken as its text.
        {"return table.concat(EntityClassDictionary.GetClassNameList(12), ',')", "Group"},
        // An unknown category gives an empty table, not nil.
        {"local t = EntityClassDictionary.GetClassNameList('Nothing') return type(t) .. #t", "table0"},
        {"local t = EntityClassDictionary.GetClassNameList('') return type(t) .. #t", "table0"},
    };
    for (const auto& row : cases) EXPECT_EQ(Run(row.chunk), row.expected) << row.chunk;

    const std::string wrong = Run("return EntityClassDictionary.GetClassNameList({})");
    EXPECT_TRUE(Contains(wrong, "bad argument #1") && Contains(wrong, "string expected")) << wrong;
    EXPECT_TRUE(Contains(Run("return EntityClassDictionary.GetClassNameList()"), "string expected"));
}

TEST_F(ClassDictionaryTest, TheInstanceIsAPlainEntityAndIsMadeAgainAfterItsRelease) {
    const EntityPtrT<EntityClassDictionary> first = EntityClassDictionary::GetInstance();
    ASSERT_TRUE(first);
    EXPECT_EQ(&first->GetEntityInfo(), Entity::GetStaticEntityInfo());
    EXPECT_EQ(EntityClassDictionary::GetClassInfo().name, String("EntityClassDictionary"));
    EXPECT_EQ(EntityClassDictionary::GetInstance().Get(), first.Get());

    DynamicArray<String> names;
    EXPECT_TRUE(first->GetClassNameList(String("Group"), names));
    EXPECT_FALSE(first->GetClassNameList(String("Nothing"), names));
    EXPECT_EQ(names.count, 0u);

    EntityClassDictionary::ReleaseInstance();
    EXPECT_FALSE(EntityClassDictionary::PeekInstance());
    EXPECT_EQ(first->GetCount(), 1);  // only ours is left
    const EntityPtrT<EntityClassDictionary> second = EntityClassDictionary::GetInstance();
    ASSERT_TRUE(second);
    EXPECT_NE(second.Get(), first.Get());
    second->GetCategoryList(names);
    EXPECT_EQ(names.count, 0u);
    // The script functions make the dictionary when there is none.
    EntityClassDictionary::ReleaseInstance();
    EXPECT_EQ(Run("return #EntityClassDictionary.GetCategoryList()"), "0");
    EXPECT_TRUE(EntityClassDictionary::PeekInstance());
}

TEST_F(ClassDictionaryTest, TheGroupClassIsDescribedAsItsRegistrationSays) {
    const EntityInfo& info = Group::GetClassInfo();
    EXPECT_EQ(EntityInfo::FindClass(String("Group")), &info);
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(info.superClass, Data::GetStaticEntityInfo());
    EXPECT_EQ(info.block, 1);
    EXPECT_NE(info.createFunc, nullptr);
    EXPECT_EQ(info.category, String("Group"));

    const struct {
        const char* name;
        int16_t index;
        int32_t container;
        uint32_t access;
    } properties[] = {
        {"parentGroup", 0, kContainerStaticArray, PropertyAccessor::kFlagReadable | PropertyAccessor::kFlagWritable},
        {"members", 1, kContainerDynamicArray,
         PropertyAccessor::kFlagReadable | PropertyAccessor::kFlagReadableInEditor | PropertyAccessor::kFlagWritable},
    };
    for (const auto& row : properties) {
        const PropertyInfo* property = info.FindProperty(String(row.name));
        ASSERT_NE(property, nullptr) << row.name;
        EXPECT_EQ(property->index, row.index) << row.name;
        EXPECT_EQ(property->type, kTypeEntityLink) << row.name;
        EXPECT_EQ(property->container, row.container) << row.name;
        ASSERT_NE(property->accessor, nullptr) << row.name;
        EXPECT_EQ(property->accessor->flags & 0xF, row.access) << row.name;
        EXPECT_EQ(property->accessor->handler, nullptr) << row.name;
    }

    // No body: a group's data set creates nothing for it.
    const EntityPtr group = Group::Create();
    EntityPtr body;
    impl::HandlerSlotList slots;
    static_cast<Group*>(group.Get())->CreateDataBody(body, slots);
    EXPECT_FALSE(body);
}

TEST_F(ClassDictionaryTest, GetMembersListsTheLiveDataInLinkOrderWithoutGaps) {
    const EntityPtr groupEntity = Group::Create();
    auto* group = static_cast<Group*>(groupEntity.Get());
    const EntityPtr first = MaterialData::Create();
    const EntityPtr second = Group::Create();
    const EntityPtr plain(new Entity());
    EntityPtr gone = MaterialData::Create();
    group->members.PushBack(EntityLink(first.Get()));
    group->members.PushBack(EntityLink());
    group->members.PushBack(EntityLink(plain.Get()));  // not a data
    group->members.PushBack(EntityLink(gone.Get()));
    group->members.PushBack(EntityLink(second.Get()));
    gone.Reset();
    DrainGlobalReleaseQueue();

    SetEntity("g", group);
    SetEntity("a", first.Get());
    SetEntity("b", second.Get());
    EXPECT_EQ(Run("local m = g:GetMembers() return #m == 2 and m[1] == a and m[2] == b"), "true");
    EXPECT_EQ(Run("return #Group.GetMembers(g)"), "2");

    const EntityPtr empty = Group::Create();
    SetEntity("e", empty.Get());
    EXPECT_EQ(Run("local m = e:GetMembers() return type(m) .. #m"), "table0");

    // The first argument is tested: the null entity, then an entity of another class.
    SetEntity("null", nullptr);
    SetEntity("plain", plain.Get());
    EXPECT_TRUE(Contains(Run("return Group.GetMembers(null)"), "entity is null"));
    const std::string other = Run("return Group.GetMembers(plain)");
    EXPECT_TRUE(Contains(other, "bad argument #1") && Contains(other, "Group expected")) << other;
}

TEST_F(ClassDictionaryTest, AGroupWrittenToAnEntityFileKeepsItsLinks) {
    ScratchFolder folder;
    const EntityPtr groupEntity = Group::Create();
    auto* group = static_cast<Group*>(groupEntity.Get());
    const EntityPtr parent = Group::Create();
    const EntityPtr member = MaterialData::Create();
    group->parentGroup.Reset(parent.Get());
    group->members.PushBack(EntityLink(member.Get()));
    group->members.PushBack(EntityLink());

    // Links to entities of the file come back resolved to their copies; an empty link stays empty.
    const std::vector<EntityPtr> read = RoundTrip({group, member.Get()}, folder.PathOf("group.qel2"));
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(&read[0]->GetEntityInfo(), &Group::GetClassInfo());
    const auto* copy = static_cast<const Group*>(read[0].Get());
    ASSERT_EQ(copy->members.count, 2u);
    EXPECT_EQ(copy->members[0].GetEntity().Get(), read[1].Get());
    EXPECT_FALSE(copy->members[1].GetEntity());
    EXPECT_FALSE(copy->parentGroup.GetEntity());  // its group was not written
    DynamicArray<EntityPtr> members;
    copy->GetMemberData(members);
    ASSERT_EQ(members.count, 1u);
    EXPECT_EQ(members[0].Get(), read[1].Get());
}

TEST_F(ClassDictionaryTest, ACategoryEntityWrittenToAnEntityFileKeepsItsNamesInOrder) {
    ScratchFolder folder;
    const EntityPtrT<StringStringMapEntity> names = StringStringMapEntity::Create(0);
    EXPECT_EQ(names->stringMap.capacity, 0u);  // nothing allocated for an empty category
    for (const char* name : {"SphereShape", "BoxShape", "CapsuleShape"}) {
        names->stringMap.Insert(String(name), String(name));
    }
    const std::vector<EntityPtr> read = RoundTrip({names.Get()}, folder.PathOf("category.qel2"));
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(&read[0]->GetEntityInfo(), &StringStringMapEntity::GetClassInfo());
    const StringMap<String>& copy = static_cast<const StringStringMapEntity*>(read[0].Get())->stringMap;
    std::string joined;
    for (int32_t i = copy.first; i != -1; i = copy.entries[i].next) {
        joined += std::string(copy.entries[i].key.GetText()) + "=" + copy.values[i].GetText() + ";";
    }
    EXPECT_EQ(joined, "SphereShape=SphereShape;BoxShape=BoxShape;CapsuleShape=CapsuleShape;");
    EXPECT_NE(copy.FindValue(String("BoxShape")), nullptr);
}

}  // namespace
}  // namespace qel::test
