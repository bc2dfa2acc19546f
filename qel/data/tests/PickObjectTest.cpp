// Pick objects: the class, the collector's keyed entries (null entities and absent names refused with -1), its
// visibility broadcast, and the factory hook that makes nothing until a tool installs a factory.
#include "qel/data/PickObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/app/ReleaseQueue.h"

namespace qel::test {
namespace {

// Writes every SetVisible it gets into a journal the test owns, as "<tag>:on" or "<tag>:off".
class JournalPick final : public PickObject {
public:
    JournalPick(std::vector<std::string>* journal, const char* tag) : journal_(journal), tag_(tag) {}
    void SetVisible(bool visible) override { journal_->push_back(std::string(tag_) + (visible ? ":on" : ":off")); }

private:
    std::vector<std::string>* journal_;
    const char* tag_;
};

// Makes one pick object and remembers what it was given.
class RecordingFactory final : public PickObjectFactory {
public:
    EntityPtrT<PickObject> CreatePickObject(const BoundingBox& box, const Transform& placement,
                                            const String& groupName, const String& pickName,
                                            const EntityHandle& owner) override {
        seenBox = box;
        seenPlacement = placement;
        seenGroup = groupName;
        seenName = pickName;
        seenOwner = owner.GetEntity().Get();
        return EntityPtrT<PickObject>(new PickObject());
    }

    BoundingBox seenBox;
    Transform seenPlacement;
    String seenGroup;
    String seenName;
    const Entity* seenOwner = nullptr;
};

TEST(PickObject, TheClassIsLoadableWithoutAScriptClass) {
    const EntityInfo& info = PickObject::GetClassInfo();
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(info.superClass, Entity::GetStaticEntityInfo());
    EXPECT_NE(info.createFunc, nullptr);
    EXPECT_EQ(info.luaBinder, nullptr);
    const EntityPtrT<PickObject> pick(new PickObject());
    EXPECT_FALSE(pick->IsReady());
    pick->SetIcon(3);
    pick->SetVisible(true);
}

TEST(PickObject, TheCollectorKeepsOneEntityPerNameAndRefusesNullsAndAbsentNames) {
    std::vector<std::string> journal;
    const EntityPtrT<PickObject> first(new JournalPick(&journal, "first"));
    const EntityPtrT<PickObject> second(new JournalPick(&journal, "second"));
    const EntityPtrT<PickObject> icon(new JournalPick(&journal, "icon"));
    {
        PickObjectCollector collector;
        // Each row is evaluated in order when the table is built.
        const struct {
            const char* step;
            int32_t result;
            int32_t expected;
        } steps[] = {
            {"add null Default", collector.AddPickObject(String("Default"), EntityPtrT<PickObject>()), -1},
            {"add first Default", collector.AddPickObject(String("Default"), first), 0},
            {"add icon DefaultIcon", collector.AddPickObject(String("DefaultIcon"), icon), 0},
            {"add second Default", collector.AddPickObject(String("Default"), second), 0},
            {"add null DefaultIcon", collector.AddPickObject(String("DefaultIcon"), EntityPtrT<PickObject>()), -1},
            {"remove Absent", collector.RemovePickObject(String("Absent")), -1},
        };
        for (const auto& row : steps) EXPECT_EQ(row.result, row.expected) << row.step;
        EXPECT_EQ(collector.GetCount(), 2u);
        EXPECT_EQ(collector.FindPickObject(String("Default")).Get(), second.Get());
        EXPECT_EQ(collector.FindPickObject(String("DefaultIcon")).Get(), icon.Get());
        EXPECT_FALSE(collector.FindPickObject(String("Absent")));
        EXPECT_EQ(first->GetCount(), 1);  // replaced: the collector let it go

        collector.SetAllVisible(false);
        collector.SetAllVisible(true);
        EXPECT_EQ(journal, (std::vector<std::string>{"second:off", "icon:off", "second:on", "icon:on"}));

        EXPECT_EQ(collector.RemovePickObject(String("Default")), 0);
        EXPECT_EQ(collector.RemovePickObject(String("Default")), -1);
        EXPECT_FALSE(collector.FindPickObject(String("Default")));
        EXPECT_EQ(second->GetCount(), 1);
        EXPECT_EQ(icon->GetCount(), 2);
    }
    EXPECT_EQ(icon->GetCount(), 1);  // the collector's end releases what it held
    DrainGlobalReleaseQueue();
}

TEST(PickObject, CreatePickObjectAsksTheInstalledFactoryOnly) {
    const EntityPtrT<PickObject> owner(new PickObject());
    const BoundingBox box{Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)};
    Transform placement;
    placement.translation = Vector3(1.0f, 2.0f, 3.0f);

    EXPECT_EQ(GetPickObjectFactory(), nullptr);
    EXPECT_FALSE(CreatePickObject(box, placement, String("bucket"), String("Bounding"), owner->GetHandle()));

    RecordingFactory factory;
    SetPickObjectFactory(&factory);
    const EntityPtrT<PickObject> made =
        CreatePickObject(box, placement, String("bucket"), String("Icon"), owner->GetHandle());
    SetPickObjectFactory(nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(factory.seenBox.max, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(factory.seenPlacement.translation, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(factory.seenGroup, String("bucket"));
    EXPECT_EQ(factory.seenName, String("Icon"));
    EXPECT_EQ(factory.seenOwner, owner.Get());
    EXPECT_FALSE(CreatePickObject(box, placement, String("bucket"), String("Icon"), owner->GetHandle()));
    DrainGlobalReleaseQueue();
}

}  // namespace
}  // namespace qel::test
