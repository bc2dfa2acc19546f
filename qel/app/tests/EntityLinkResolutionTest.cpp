// Entity link resolution: the resolving walk's order (owned children first), its skipping of links that need no
// resolver, a loop of owned pointers walked once, the data resolver without a game, the refreshing walk before a
// save, links left in a package that goes, links into a package's loaded data-set files of either kind, and circles
// of data-set references.
#include "qel/app/EntityLinkResolution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qel/app/BlockPackageBase.h"
#include "qel/app/Data.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataElement.h"
#include "qel/app/DataSet.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/tests/DataSetFileTestSupport.h"
#include "qel/data/tests/FakeBlockPackage.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/File.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

// "LinkHolder": an owned pointer array "owned" (walked first), then a link array "links" and a single "link".
class LinkHolder final : public Data {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static const PropertyDescription kProperties[] = {
            {"owned", nullptr, "", nullptr, QEL_MEMBER_OFFSET(LinkHolder, owned), 1,
             PackPropertyWord(0, kTypeEntityPtr, kContainerDynamicArray, 0, 1), nullptr, nullptr},
            {"links", nullptr, "", nullptr, QEL_MEMBER_OFFSET(LinkHolder, links), 1,
             PackPropertyWord(1, kTypeEntityLink, kContainerDynamicArray), nullptr, nullptr},
            {"link", nullptr, "", nullptr, QEL_MEMBER_OFFSET(LinkHolder, link), 1, PackPropertyWord(2, kTypeEntityLink),
             nullptr, nullptr},
            {"plain", nullptr, "", nullptr, QEL_MEMBER_OFFSET(LinkHolder, plain), 1,
             PackPropertyWord(3, kTypeEntityPtr, kContainerDynamicArray), nullptr, nullptr},
        };
        static const ClassDescription kDescription = {"LinkHolder", &LinkHolder::GetStaticEntityInfo,
                                                      &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                      nullptr, 0};
        static impl::StaticEntityInfo info(String("LinkHolder"), Data::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(LinkHolder)), 0, true, false, nullptr,
                                           nullptr, nullptr, nullptr, kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }

    DynamicArray<EntityPtr> owned;
    DynamicArray<EntityLink> links;
    EntityLink link;
    DynamicArray<EntityPtr> plain;  // held, not owned: never walked
};

// Answers the data named by the link from a fixed set and journals every call as "<holder>:<name>".
class JournalResolver final : public EntityLinkResolver {
public:
    EntityPtr Resolve(EntityLink& link, Entity& holder, const PropertyInfo& /*property*/) override {
        const Data* data = EntityCast<Data>(&holder);
        calls.push_back(std::string(data != nullptr ? data->GetName().GetText() : "?") + ":" +
                        link.nameInArchive.GetText());
        return set != nullptr ? EntityPtr(set->GetData(link.nameInArchive).Get()) : EntityPtr();
    }
    std::vector<std::string> calls;
    DataSet* set = nullptr;
};

EntityLink ByName(const char* archive, const char* name) {
    return EntityLink(nullptr, Path(), Path(archive), String(name));
}

class LinkResolutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        Data::RegisterClass();
        DataElement::RegisterClass();
        DataSet::RegisterEntity();
        EntityInfo::RegisterFromDescription(LinkHolder::GetStaticEntityInfo());
    }
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
    static EntityPtrT<LinkHolder> Holder(const char* name, DataSet* set = nullptr) {
        EntityPtrT<LinkHolder> holder(new LinkHolder());
        holder->SetNameAndReferencePath(String(name));
        if (set != nullptr) {
            EXPECT_EQ(set->AddData(holder.Get()), kResultOk);
        }
        return holder;
    }
};

TEST_F(LinkResolutionTest, OwnedChildrenAreResolvedBeforeTheParentsLaterPropertiesAndEachEntityOnce) {
    const EntityPtrT<DataSet> targets = DataSet::Create();
    const EntityPtrT<LinkHolder> lamp = Holder("lamp", targets.Get());
    const EntityPtrT<LinkHolder> parent = Holder("parent");
    const EntityPtrT<LinkHolder> child = Holder("child");
    const EntityPtrT<LinkHolder> grandchild = Holder("grandchild");
    const EntityPtrT<LinkHolder> held = Holder("held");
    parent->owned.PushBack(EntityPtr(child.Get()));
    child->owned.PushBack(EntityPtr(grandchild.Get()));
    grandchild->owned.PushBack(EntityPtr(parent.Get()));  // a loop a damaged file could hold
    child->owned.PushBack(EntityPtr(grandchild.Get()));   // and a second way to the same child
    parent->plain.PushBack(EntityPtr(held.Get()));
    held->link = ByName("a.qel2", "held");
    parent->links.PushBack(ByName("a.qel2", "lamp"));
    parent->links.PushBack(ByName("", "lamp"));      // no archive: never asked for
    parent->links.PushBack(ByName("a.qel2", ""));    // no name: never asked for
    parent->links.PushBack(EntityLink(lamp.Get()));  // resolved already: left alone
    parent->link = ByName("a.qel2", "missing");
    child->link = ByName("a.qel2", "lamp");
    grandchild->links.PushBack(ByName("a.qel2", "lamp"));

    JournalResolver resolver;
    resolver.set = targets.Get();
    ResolveEntityLinks(resolver, parent.Get());
    EXPECT_EQ(resolver.calls,
              std::vector<std::string>({"grandchild:lamp", "child:lamp", "parent:lamp", "parent:missing"}));
    EXPECT_EQ(parent->links[0].handle.GetEntity().Get(), lamp.Get());
    EXPECT_STREQ(parent->links[0].archivePath.GetText(), "a.qel2");  // the paths stay with the target
    EXPECT_STREQ(parent->links[0].nameInArchive.GetText(), "lamp");
    EXPECT_FALSE(parent->links[1].handle);
    EXPECT_FALSE(parent->link.handle);
    EXPECT_STREQ(parent->link.nameInArchive.GetText(), "missing");
    EXPECT_EQ(child->link.handle.GetEntity().Get(), lamp.Get());
    EXPECT_FALSE(held->link.handle);

    ResolveEntityLinks(resolver, nullptr);  // nothing for null
    EXPECT_EQ(resolver.calls.size(), 4u);
    // The loop holds references of its own; break it so the entities go.
    grandchild->owned.Clear();
}

TEST_F(LinkResolutionTest, WithoutAGameOnlyTheDataSetsOwnDataAreFound) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<DataSet> elsewhere = DataSet::Create();
    const EntityPtrT<LinkHolder> holder = Holder("holder", set.Get());
    const EntityPtrT<LinkHolder> box = Holder("box", set.Get());
    const EntityPtrT<LinkHolder> far = Holder("far", elsewhere.Get());
    holder->links.PushBack(ByName("stage.qel2", "box"));
    holder->links.PushBack(ByName("other.qel2", "far"));
    box->link = ByName("stage.qel2", "holder");
    ResolveDataLinks(nullptr, *set);
    EXPECT_EQ(holder->links[0].handle.GetEntity().Get(), box.Get());
    EXPECT_FALSE(holder->links[1].handle);
    EXPECT_EQ(box->link.handle.GetEntity().Get(), holder.Get());

    DataLinkResolver detached(nullptr, nullptr);
    EntityLink link = ByName("stage.qel2", "box");
    EXPECT_FALSE(detached.Resolve(link, *holder, *holder->GetEntityInfo().FindProperty(String("link"))));
}

TEST_F(LinkResolutionTest, RefreshingBeforeASaveRewritesLinksToDataFromTheirTargets) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<LinkHolder> holder = Holder("holder", set.Get());
    const EntityPtrT<LinkHolder> target = Holder("target", set.Get());
    const EntityPtrT<LinkHolder> outsider = Holder("outsider");  // in no data set: skipped
    const EntityPtrT<DataBodySet> plainEntity = DataBodySet::Create(nullptr);
    holder->link = EntityLink(target.Get(), Path("old.pkg"), Path("old.qel2"), String("stale"));
    holder->links.PushBack(ByName("keep.qel2", "unresolved"));
    holder->links.PushBack(EntityLink(plainEntity.Get(), Path(), Path("x.qel2"), String("x")));  // not a data
    outsider->link = EntityLink(target.Get(), Path(), Path("old.qel2"), String("stale"));

    DynamicArray<EntityPtr> written;
    for (Entity* entity : {static_cast<Entity*>(set.Get()), static_cast<Entity*>(holder.Get()),
                           static_cast<Entity*>(outsider.Get())}) {
        written.PushBack(EntityPtr(entity));
    }
    RefreshEntityLinks(written);
    // The target's set has neither file nor bucket: its archive path is empty, so only the target stays.
    EXPECT_EQ(holder->link.handle.GetEntity().Get(), target.Get());
    EXPECT_TRUE(holder->link.archivePath.IsEmpty());
    EXPECT_TRUE(holder->link.packagePath.IsEmpty());
    EXPECT_TRUE(holder->link.nameInArchive.IsEmpty());
    EXPECT_STREQ(holder->links[0].nameInArchive.GetText(), "unresolved");
    EXPECT_STREQ(holder->links[1].nameInArchive.GetText(), "x");
    EXPECT_STREQ(outsider->link.nameInArchive.GetText(), "stale");

    // The package form only refreshes data of package files.
    holder->link = EntityLink(target.Get(), Path(), Path("old.qel2"), String("stale"));
    RefreshEntityLinksForPackage(written);
    EXPECT_STREQ(holder->link.nameInArchive.GetText(), "stale");
}

// A package that records its path and a stand-in block; links into another package are kept for a retry.
class StandInPackage final : public BlockPackageBase {
public:
    explicit StandInPackage(bool inBlock) {
        path = Path("packages/a.pk");
        if (inBlock) owner = reinterpret_cast<Block*>(&blockStandIn_);
    }
    Result Poll(Result* result) override { return Report(result); }
    Result Load(Result* result, const Path&) override { return Report(result); }
    Result Unload(Result* result) override { return Report(result); }
    File* FindFile(const Path&) override { return nullptr; }
    void GetFiles(DynamicArray<File*>& files) override { files.Clear(); }
    File* ResolveFile(const Path&) override { return nullptr; }
    Result AddFile(Result* result, File*) override { return Report(result); }
    BlockStackAllocator* GetArena() override { return nullptr; }
    void GetDataSetFilePaths(DynamicArray<Path>& paths) override { paths.Clear(); }

private:
    static Result Report(Result* result) {
        if (result != nullptr) *result = kResultOk;
        return kResultOk;
    }
    int blockStandIn_ = 0;
};

TEST_F(LinkResolutionTest, ALinkLeftInAPackageForgetsItWhenThePackageGoes) {
    EntityLink link(nullptr, Path("packages/b.pk"), Path("stage.qel2"), String("lamp"));
    {
        StandInPackage outside(false);
        EXPECT_FALSE(ResolveLinkInPackage(&outside, link));
        EXPECT_EQ(link.GetResolveContext(), nullptr);  // outside a block no other package can be found
    }
    auto package = std::make_unique<StandInPackage>(true);
    BlockDataLinkResolver resolver(package.get());
    EXPECT_FALSE(ResolveLinkInPackage(package.get(), link));
    EXPECT_EQ(link.GetResolveContext(), package.get());
    EXPECT_FALSE(link.GetEntity());  // the read retries through the package, which still finds nothing
    // Links to the package's own archive look in its files; a name-less link is not asked for.
    EntityLink own(nullptr, Path("packages/a.pk"), Path("stage.qel2"), String("lamp"));
    EXPECT_FALSE(ResolveLinkInPackage(package.get(), own));
    EXPECT_EQ(own.GetResolveContext(), nullptr);
    EntityLink nameless(nullptr, Path(), Path("stage.qel2"), String());
    const EntityPtrT<LinkHolder> holder = Holder("holder");
    EXPECT_FALSE(resolver.Resolve(nameless, *holder, *holder->GetEntityInfo().FindProperty(String("link"))));

    package.reset();
    EXPECT_EQ(link.GetResolveContext(), nullptr);
    EXPECT_FALSE(link.GetEntity());  // no read through the freed package
    EXPECT_STREQ(link.nameInArchive.GetText(), "lamp");
}

// A least package that is also the container of the files made for it, as a concrete package is.
class FilingPackage final : public FakeBlockPackage, public FileContainer {
public:
    static constexpr uint32_t kRegionBytes = 4 * 1024;
    FilingPackage() : FakeBlockPackage(kRegionBytes) {}
    void OnFileCreated(const FileCreationRecord& /*record*/, File& /*file*/) override {}
};

class PackageLinkTest : public DataSetFileTest {};

TEST_F(PackageLinkTest, ALinkFindsDataInThePackagesLoadedDataSetFileOfEitherKind) {
    struct Case {
        const char* name;
        const char* fileName;
    };
    const Case cases[] = {{"read at its first update", "stage.qel"}, {"read on the pool", "stage.qel2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteEntity(c.fileName, MakeChain({"lamp", "ref$bulb"}).Get());
        FilingPackage package;
        ASSERT_EQ(package.Load(nullptr, Path("packages/a.pk")), kResultOk);
        FileCreationRecord record;
        record.path = Path(path.c_str());
        record.owner = &package;
        const FilePtr file = File::CreateFile(record);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->GetOwner(), &package);
        ASSERT_EQ(package.AddFile(nullptr, file.Get()), kResultOk);

        // Not found while the file is still loading.
        EntityLink early(nullptr, Path(), Path(path.c_str()), String("lamp"));
        EXPECT_FALSE(ResolveLinkInPackage(&package, early));
        ASSERT_TRUE(PumpLoad(*file.Get()));
        ASSERT_EQ(file->GetLoadState(), File::kLoadStateLoaded);
        const DataSet* dataSet = GetLoadedDataSetOf(file.Get());
        ASSERT_NE(dataSet, nullptr);

        // With no package path or the package's own, by name; a '|' in the name is stored as '$' in packages.
        EntityLink own(nullptr, Path(), Path(path.c_str()), String("lamp"));
        EXPECT_EQ(ResolveLinkInPackage(&package, own).Get(), dataSet->GetData(String("lamp")).Get());
        EntityLink named(nullptr, Path("packages/a.pk"), Path(path.c_str()), String("ref|bulb"));
        const EntityPtr bulb = ResolveLinkInPackage(&package, named);
        ASSERT_TRUE(bulb);
        EXPECT_EQ(bulb.Get(), dataSet->GetData(String("ref$bulb")).Get());
        // The block resolver asks the same way; other archives and names find nothing.
        BlockDataLinkResolver resolver(&package);
        const EntityPtrT<Data> holder = MakeData("holder");
        const PropertyInfo& property = *holder->GetEntityInfo().FindProperty(String("name"));
        EntityLink viaResolver(nullptr, Path(), Path(path.c_str()), String("ref|bulb"));
        EXPECT_EQ(resolver.Resolve(viaResolver, *holder, property).Get(), bulb.Get());
        EntityLink otherArchive(nullptr, Path(), Path("elsewhere.qel2"), String("lamp"));
        EXPECT_FALSE(ResolveLinkInPackage(&package, otherArchive));
        EntityLink missing(nullptr, Path(), Path(path.c_str()), String("absent"));
        EXPECT_FALSE(ResolveLinkInPackage(&package, missing));
    }
}

// A fresh folder of the test's own, removed with its contents.
class ScratchFolder {
public:
    ScratchFolder()
        : folder_(std::filesystem::temp_directory_path() /
                  ("qel-links-" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(folder_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Writes a data-set file holding one data-set reference to each of the given paths.
    std::string WriteReferences(const char* name, const std::vector<std::string>& references) const {
        const std::string path = (folder_ / name).string();
        std::ofstream out(path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qel formatVersion=\"2\" fileVersion=\"0\">\n"
               "<classes><class name=\"DataSetReference\" super=\"Data\" version=\"0\"/></classes>\n<entities>\n";
        uint32_t token = 1;
        for (const std::string& reference : references) {
            out << "<entity class=\"DataSetReference\" addr=\"0x" << token++ << "\"><staticProperties>"
                << "<property name=\"referenceFilePath\" type=\"FilePtr\" container=\"StaticArray\" arraySize=\"1\">"
                << "<value path=\"" << reference << "\"/></property></staticProperties></entity>\n";
        }
        out << "</entities>\n</qel>\n";
        return path;
    }
    std::string PathOf(const char* name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

TEST_F(LinkResolutionTest, AReferenceCircleIsFoundAtTheLoadingPath) {
    ScratchFolder folder;
    const std::string a = folder.PathOf("a.qel2");
    const std::string b = folder.PathOf("b.qel2");
    const std::string c = folder.PathOf("c.qel2");
    folder.WriteReferences("a.qel2", {b});
    folder.WriteReferences("b.qel2", {a});
    folder.WriteReferences("c.qel2", {});
    EXPECT_TRUE(FindReferenceCycle(Path(), Path(a.c_str())).IsEmpty());
    // A file that references itself, with or without a leading "./".
    EXPECT_STREQ(FindReferenceCycle(Path(a.c_str()), Path(a.c_str())).GetText(), a.c_str());
    EXPECT_STREQ(FindReferenceCycle(Path("./x.qel2"), Path("x.qel2")).GetText(), "./x.qel2");
    // Loading b from within a: b leads back to a.
    EXPECT_STREQ(FindReferenceCycle(Path(a.c_str()), Path(b.c_str())).GetText(), a.c_str());
    EXPECT_TRUE(FindReferenceCycle(Path(a.c_str()), Path(c.c_str())).IsEmpty());
    // A referenced file no entity formatter reads counts as a circle too.
    EXPECT_STREQ(FindReferenceCycle(Path(a.c_str()), Path(folder.PathOf("none.txt").c_str())).GetText(), a.c_str());
}

}  // namespace
}  // namespace qel::test
