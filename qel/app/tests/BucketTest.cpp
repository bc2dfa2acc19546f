// Buckets, bucket archives, the bucket collector, projects and game archives: every failure code of a bucket,
// loading data-set and project files with their body sets, the editable data set and its paths, archives applied
// only when they fit and carried through a game-archive file, and unique bucket names.
#include "qel/app/Bucket.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "qel/app/Actor.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/Scene.h"
#include "qel/data/tests/DataSetFileTestSupport.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLink.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

// Counts the updates of its body.
int bodyUpdates = 0;

// "BucketCountingBody": a loadable body that counts its updates.
class CountingBody : public DataBody {
public:
    CountingBody() = default;
    explicit CountingBody(impl::EntityLoadContext& context) : DataBody(context) {}
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static const ClassDescription kDescription = {"BucketCountingBody", &CountingBody::GetStaticEntityInfo,
                                                      &DataBody::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
        static impl::StaticEntityInfo info(String("BucketCountingBody"), DataBody::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(CountingBody)), 0, false, false,
                                           new EntityLoadCreateFuncT<CountingBody>(), nullptr, nullptr, nullptr,
                                           kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }
    void Update() override { ++bodyUpdates; }
};

// "BucketLinkData": a data with one entity link "link" and a body that counts its updates.
class LinkData : public Data {
public:
    LinkData() = default;
    explicit LinkData(impl::EntityLoadContext& context) : Data(context), link(context) { link.ResolveLoaded(context); }
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static const PropertyDescription kProperties[] = {
            {"link", nullptr, "", nullptr, QEL_MEMBER_OFFSET(LinkData, link), 1, PackPropertyWord(0, kTypeEntityLink),
             nullptr, nullptr},
        };
        static const ClassDescription kDescription = {"BucketLinkData", &LinkData::GetStaticEntityInfo,
                                                      &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                      nullptr, 0};
        static impl::StaticEntityInfo info(String("BucketLinkData"), Data::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(LinkData)), 0, true, false,
                                           new EntityLoadCreateFuncT<LinkData>(), nullptr, nullptr, nullptr,
                                           kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& /*context*/) override {
        body.Reset(new CountingBody());
    }

    EntityLink link;
};

class BucketTest : public DataSetFileTest {
protected:
    void SetUp() override {
        DataSetFileTest::SetUp();
        EntityInfo::RegisterFromDescription(LinkData::GetStaticEntityInfo());
        EntityInfo::RegisterFromDescription(CountingBody::GetStaticEntityInfo());
        bodyUpdates = 0;
    }

    // A data set of link data named by names; each links to (archive, target) when archive is not empty.
    static EntityPtrT<DataSet> MakeLinked(std::initializer_list<const char*> names, const std::string& archive = "",
                                          const char* target = "") {
        EntityPtrT<DataSet> dataSet = DataSet::Create();
        for (const char* name : names) {
            EntityPtrT<LinkData> data(new LinkData());
            data->SetNameAndReferencePath(String(name));
            if (!archive.empty()) data->link = EntityLink(nullptr, Path(), Path(archive.c_str()), String(target));
            EXPECT_EQ(dataSet->AddData(data.Get()), kResultOk);
        }
        return dataSet;
    }
    static LinkData* DataOf(DataSet* dataSet, const char* name) {
        return dataSet != nullptr ? static_cast<LinkData*>(dataSet->GetData(String(name)).Get()) : nullptr;
    }
    static std::vector<std::string> Keys(const StringMap<FilePtr>& map) {
        std::vector<std::string> keys;
        for (int32_t i = map.first; i != -1; i = map.entries[i].next) keys.push_back(map.entries[i].key.GetText());
        return keys;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Failure codes
// ---------------------------------------------------------------------------------------------------------------
TEST_F(BucketTest, EachFailureHasItsCodeAndChangesNothing) {
    const std::string scene = WriteEntity("scene.qel", MakeLinked({"a"}).Get());
    const std::string project = WriteProject("project.qel", {scene});
    const std::string notes = folder_.Write("notes.txt", "plain");
    Scene home(String("home"));
    Scene away(String("away"));
    struct Case {
        const char* name;
        std::function<Result(Bucket&)> operation;
        Result expected;
    };
    const Case cases[] = {
        {"a path loaded already", [&](Bucket& b) { return b.LoadDataSetFile(Path(scene.c_str())); },
         kResultDataSetFileLoaded},
        {"no data-set file for the path", [&](Bucket& b) { return b.LoadDataSetFile(Path(notes.c_str())); },
         kResultNoDataSetFile},
        {"a file without a data set", [&](Bucket& b) { return b.LoadDataSetFile(Path(project.c_str())); },
         kResultNoDataSetInFile},
        {"a missing file",
         [&](Bucket& b) { return b.LoadDataSetFile(Path(folder_.PathOf("absent.qel").c_str())); },
         kResultNoEntityFormatter},
        {"unloading a path not loaded", [&](Bucket& b) { return b.UnloadDataSetFile(Path(project.c_str())); },
         kResultDataSetFileNotLoaded},
        {"saving without an editable set",
         [&](Bucket& b) { return b.SaveEditableDataSet(Path(folder_.PathOf("out.qel2").c_str()), false); },
         kResultNoEditableDataSet},
        {"an editable set from a file without one",
         [&](Bucket& b) { return b.LoadEditableDataSet(Path(project.c_str())); }, kResultNoDataSetRead},
        {"an archive of another name",
         [&](Bucket& b) {
             Bucket other(String("other"), &home);
             return b.ApplyArchive(other.CreateArchive().Get());
         },
         kResultArchiveMismatch},
        {"an actor of another scene",
         [&](Bucket& b) {
             const EntityPtrT<Actor> actor(new Actor(&away));
             return b.AddActor(actor.Get());
         },
         kResultActorInOtherScene},
        {"removing an actor not added",
         [&](Bucket& b) {
             const EntityPtrT<Actor> actor(new Actor(&home));
             return b.RemoveActor(actor.Get());
         },
         kResultActorNotListed},
        {"a project file that holds a data set",
         [&](Bucket& b) { return b.LoadProjectFile(Path(scene.c_str())); }, kResultProjectFileNotProject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityPtrT<Bucket> bucket = Bucket::Create(String("b"), &home);
        ASSERT_EQ(bucket->LoadDataSetFile(Path(scene.c_str())), kResultOk);
        EXPECT_EQ(c.operation(*bucket), c.expected);
        EXPECT_EQ(Keys(bucket->GetDataSetFiles()), (std::vector<std::string>{scene}));
        EXPECT_EQ(bucket->GetDataBodySets().count, 1u);
        EXPECT_FALSE(bucket->GetEditableDataSet());
        EXPECT_EQ(bucket->GetActors().count, 0u);
    }
    const uint32_t codes[] = {0x84E89019, 0x84E8901A, 0x84E8901C, 0x84E8901D, 0x84E8901E, 0x84E8901F,
                              0x84E89020, 0x84E89025, 0x84E8902C, 0x84E8902D, 0x84E89065};
    const Result named[] = {kResultNoEditableDataSet,   kResultNoDataSetRead,     kResultDataSetFileLoaded,
                            kResultNoDataSetFile,       kResultDataSetNotLoaded,  kResultNoBodySet,
                            kResultDataSetFileNotLoaded, kResultArchiveMismatch,  kResultActorInOtherScene,
                            kResultActorNotListed,      kResultProjectFileNotProject};
    for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(static_cast<uint32_t>(named[i]), codes[i]);
}

// ---------------------------------------------------------------------------------------------------------------
// Data-set and project files
// ---------------------------------------------------------------------------------------------------------------
TEST_F(BucketTest, ALoadedFileGetsABodySetThatTheBucketUpdatesWhilePending) {
    const std::string path = WriteEntity("scene.qel", MakeLinked({"a", "b"}).Get());
    const EntityPtrT<Bucket> bucket = Bucket::Create(String("b"), nullptr);
    ASSERT_EQ(bucket->LoadDataSetFile(Path(path.c_str())), kResultOk);
    DataSet* dataSet = bucket->FindDataSet(Path(path.c_str()));
    ASSERT_NE(dataSet, nullptr);
    EXPECT_EQ(dataSet->GetBucket(), bucket.Get());
    DataBodySet* bodies = bucket->FindDataBodySetForDataSet(dataSet);
    ASSERT_NE(bodies, nullptr);
    EXPECT_EQ(bodies->GetBucket(), bucket.Get());
    EXPECT_EQ(bodies->GetBodyCount(), 2u);

    // One update per body that asked; none while the set is not pending; a body that asks marks it again.
    ASSERT_TRUE(bodies->IsPending());
    bucket->Update();
    EXPECT_EQ(bodyUpdates, 2);
    EXPECT_FALSE(bodies->IsPending());
    bucket->Update();
    EXPECT_EQ(bodyUpdates, 2);
    bodies->GetDataBody(String("a"))->RequestUpdate();
    EXPECT_TRUE(bodies->IsPending());
    bucket->Update();
    EXPECT_EQ(bodyUpdates, 3);

    // Unloading leaves the body set ownerless and both entries gone.
    const EntityPtrT<DataBodySet> kept(bodies);
    ASSERT_EQ(bucket->UnloadDataSetFile(Path(path.c_str())), kResultOk);
    EXPECT_EQ(kept->GetBucket(), nullptr);
    EXPECT_EQ(bucket->GetDataSetFiles().count, 0u);
    EXPECT_EQ(bucket->FindDataSet(Path(path.c_str())), nullptr);
}

TEST_F(BucketTest, AProjectLoadKeepsTheFilesThatLoadedAndLinksThemAmongThemselves) {
    const std::string second = folder_.PathOf("second.qel");
    const std::string first = WriteEntity("first.qel", MakeLinked({"a"}, second, "target").Get());
    WriteEntity("second.qel", MakeLinked({"target"}).Get());
    const std::string missing = folder_.PathOf("missing.qel");
    const std::string project = WriteProject("game.qlp2", {first, missing, second});
    const EntityPtrT<Bucket> bucket = Bucket::Create(String("b"), nullptr);
    EXPECT_EQ(bucket->LoadProjectFile(Path(project.c_str())), kResultNoEntityFormatter);
    EXPECT_EQ(Keys(bucket->GetDataSetFiles()), (std::vector<std::string>{first, second}));
    EXPECT_EQ(bucket->GetDataBodySets().count, 2u);
    LinkData* linking = DataOf(bucket->FindDataSet(Path(first.c_str())), "a");
    ASSERT_NE(linking, nullptr);
    const EntityPtr target = linking->link.GetEntity();
    EXPECT_EQ(target.Get(), DataOf(bucket->FindDataSet(Path(second.c_str())), "target"));
    EXPECT_NE(target.Get(), nullptr);

    // Loading it again counts every file as loaded already and touches none of them.
    EXPECT_EQ(bucket->LoadProjectFile(Path(project.c_str())), kResultDataSetFileLoaded);
    EXPECT_EQ(bucket->GetDataSetFiles().count, 2u);
}

TEST_F(BucketTest, ProjectsRefuseUnlistedCurrentPathsAndFilesThatDoNotStartWithAProject) {
    const EntityPtrT<Project> project = Project::Create();
    project->AddDataSetPath(Path("a.qel2"));
    EXPECT_EQ(project->SetCurrentDataSetPath(Path("b.qel2")), kResultNotProjectDataSet);
    EXPECT_TRUE(project->GetCurrentDataSetPath().IsEmpty());
    EXPECT_EQ(project->SetCurrentDataSetPath(Path("a.qel2")), kResultOk);
    EXPECT_EQ(static_cast<uint32_t>(kResultNotProjectDataSet), 0x84E89064u);

    // A data set first, the project after it.
    const std::string mixed = folder_.PathOf("mixed.qlp2");
    {
        EntitySerializer writer;
        const EntityPtrT<DataSet> dataSet = MakeLinked({"a"});
        ASSERT_EQ(writer.AddEntity(dataSet.Get()), kResultOk);
        ASSERT_EQ(writer.AddEntity(project.Get()), kResultOk);
        ASSERT_EQ(writer.Write(Path(mixed.c_str()), false), kResultOk);
    }
    const std::string empty =
        folder_.Write("empty.qlp2",
                      "<?xml version=\"1.0\"?><qel formatVersion=\"2\" fileVersion=\"0\"><classes/><entities/></qel>");
    struct Case {
        const char* name;
        std::string path;
        Result expected;
    };
    const Case cases[] = {
        {"a data set first", mixed, kResultNotAProject},
        {"no entity", empty, kResultNotAProject},
        {"no file", folder_.PathOf("absent.qlp2"), kResultNoEntityFormatter},
        {"a project", WriteEntity("ok.qlp2", project.Get()), kResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityPtrT<Project> loaded;
        EXPECT_EQ(Project::LoadProject(Path(c.path.c_str()), loaded), c.expected);
        EXPECT_EQ(static_cast<bool>(loaded), c.expected == kResultOk);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The editable data set
// ---------------------------------------------------------------------------------------------------------------
TEST_F(BucketTest, AnUnsavedEditableSetIsFoundUnderItsVolatilePathUntilSavedUnderARealOne) {
    const EntityPtrT<Bucket> bucket = Bucket::Create(String("b"), nullptr);
    const EntityPtrT<DataSet> dataSet = MakeLinked({"a"});
    bucket->SetEditableDataSet(dataSet.Get());
    EXPECT_TRUE(dataSet->IsEditable());
    EXPECT_EQ(dataSet->GetBucket(), bucket.Get());
    const Path volatilePath = bucket->GetEditableDataSetPathOrVolatile();
    const std::regex volatileForm("__path_to_volatile_bucket_\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z__");
    EXPECT_TRUE(std::regex_match(volatilePath.GetText(), volatileForm))
        << volatilePath.GetText();
    EXPECT_EQ(bucket->GetEditableDataSetPathOrVolatile(), volatilePath);  // made once
    EXPECT_EQ(bucket->FindDataSet(volatilePath), dataSet.Get());

    // The lock reads and writes only with an editable set.
    bucket->SetEditableLocked(true);
    EXPECT_TRUE(bucket->IsEditableLocked());

    const std::string saved = folder_.PathOf("edited.qel2");
    ASSERT_EQ(bucket->SaveEditableDataSet(Path(saved.c_str()), false), kResultOk);
    EXPECT_EQ(bucket->GetEditableDataSetPath(), Path(saved.c_str()));
    EXPECT_EQ(bucket->FindDataSet(volatilePath), nullptr);
    EXPECT_EQ(bucket->FindDataSet(Path(saved.c_str())), dataSet.Get());

    // Read back as the editable set of another bucket: a new body set, unlocked, unchanged.
    const EntityPtrT<Bucket> reader = Bucket::Create(String("r"), nullptr);
    ASSERT_EQ(reader->LoadEditableDataSet(Path(saved.c_str())), kResultOk);
    ASSERT_TRUE(reader->GetEditableDataSet());
    EXPECT_TRUE(reader->GetEditableDataSet()->GetData(String("a")));
    ASSERT_TRUE(reader->GetEditableDataBodySet());
    EXPECT_EQ(reader->GetEditableDataBodySet()->GetBucket(), reader.Get());
    EXPECT_FALSE(reader->IsEditableLocked());
    reader->SetEditableDataSet(nullptr);
    EXPECT_FALSE(reader->IsEditableLocked());
    reader->SetEditableLocked(true);
    EXPECT_FALSE(reader->IsEditableLocked());
}

TEST_F(BucketTest, SavingUnderANewPathFlagsTheBucketsWhoseEditableSetsLinkToTheOldOne) {
    const EntityPtrT<BucketCollector> collector = BucketCollector::Create();
    const EntityPtrT<Bucket> saving = collector->CreateBucket(String("saving"), nullptr);
    const EntityPtrT<Bucket> linking = collector->CreateBucket(String("linking"), nullptr);
    const EntityPtrT<Bucket> unrelated = collector->CreateBucket(String("unrelated"), nullptr);
    const std::string oldPath = folder_.PathOf("old.qel2");
    const std::string newPath = folder_.PathOf("new.qel2");
    saving->SetEditableDataSet(MakeLinked({"a"}).Get());
    ASSERT_EQ(saving->SaveEditableDataSet(Path(oldPath.c_str()), false), kResultOk);
    linking->SetEditableDataSet(MakeLinked({"l"}, oldPath, "a").Get());
    unrelated->SetEditableDataSet(MakeLinked({"u"}, folder_.PathOf("elsewhere.qel2"), "a").Get());

    ASSERT_EQ(saving->SaveEditableDataSet(Path(newPath.c_str()), false), kResultOk);
    EXPECT_TRUE(linking->IsEditableDataSetChanged());
    EXPECT_FALSE(unrelated->IsEditableDataSetChanged());
    EXPECT_FALSE(saving->IsEditableDataSetChanged());  // its own links do not point there
    // The link itself still names the old path.
    EXPECT_EQ(DataOf(linking->GetEditableDataSet().Get(), "l")->link.archivePath, Path(oldPath.c_str()));
}

TEST_F(BucketTest, RecreatingTheBodiesMakesANewEditableSetOnlyWhenThereIsOne) {
    const EntityPtrT<Bucket> bucket = Bucket::Create(String("b"), nullptr);
    EXPECT_EQ(bucket->RecreateDataBody(), kResultOk);
    EXPECT_FALSE(bucket->GetEditableDataBodySet());
    const std::string path = WriteEntity("edit.qel2", MakeLinked({"a", "b"}).Get());
    ASSERT_EQ(bucket->LoadEditableDataSet(Path(path.c_str())), kResultOk);
    const EntityPtrT<DataBodySet> before = bucket->GetEditableDataBodySet();
    bucket->SetNeedsUpdate(false);
    EXPECT_EQ(bucket->RecreateDataBody(), kResultOk);
    ASSERT_TRUE(bucket->GetEditableDataBodySet());
    EXPECT_NE(bucket->GetEditableDataBodySet().Get(), before.Get());
    EXPECT_EQ(before->GetBucket(), nullptr);
    EXPECT_TRUE(bucket->NeedsUpdate());
    EXPECT_TRUE(bucket->GetEditableDataBodySet()->IsPending());
}

// ---------------------------------------------------------------------------------------------------------------
// Actors
// ---------------------------------------------------------------------------------------------------------------
TEST_F(BucketTest, AnActorAddedTwiceIsListedTwiceAndRemovedOnce) {
    Scene scene(String("pitch"));
    const EntityPtrT<Bucket> bucket = Bucket::Create(String("b"), &scene);
    EXPECT_EQ(bucket->GetSceneName(), String("pitch"));
    const EntityPtrT<Actor> actor(new Actor(&scene));
    const EntityPtrT<Actor> other(new Actor(&scene));
    ASSERT_EQ(bucket->AddActor(actor.Get()), kResultOk);
    ASSERT_EQ(bucket->AddActor(other.Get()), kResultOk);
    ASSERT_EQ(bucket->AddActor(actor.Get()), kResultOk);
    EXPECT_EQ(bucket->GetActors().count, 3u);
    EXPECT_EQ(bucket->RemoveActor(actor.Get()), kResultOk);
    ASSERT_EQ(bucket->GetActors().count, 1u);
    EXPECT_EQ(bucket->GetActors().ValueAt(bucket->GetActors().first).Get(), other.Get());
    EXPECT_EQ(bucket->RemoveActor(actor.Get()), kResultActorNotListed);
    bucket->RemoveAll();
    EXPECT_EQ(bucket->GetActors().count, 0u);
}

// ---------------------------------------------------------------------------------------------------------------
// Archives
// ---------------------------------------------------------------------------------------------------------------
TEST_F(BucketTest, AnArchiveIsAppliedOnlyWhenItsNameAndEditableBodiesFit) {
    const std::string loaded = WriteEntity("loaded.qel", MakeLinked({"x"}).Get());
    const std::string edit = WriteEntity("edit.qel2", MakeLinked({"a", "b"}).Get());
    const EntityPtrT<Bucket> source = Bucket::Create(String("b"), nullptr);
    ASSERT_EQ(source->LoadDataSetFile(Path(loaded.c_str())), kResultOk);
    ASSERT_EQ(source->LoadEditableDataSet(Path(edit.c_str())), kResultOk);
    const EntityPtrT<BucketArchive> fits = source->CreateArchive();

    // A bucket whose editable set has a body the smaller archive lacks.
    const std::string wider = WriteEntity("wider.qel2", MakeLinked({"a", "c"}).Get());
    const EntityPtrT<Bucket> target = Bucket::Create(String("b"), nullptr);
    ASSERT_EQ(target->LoadEditableDataSet(Path(wider.c_str())), kResultOk);
    const EntityPtrT<DataBodySet> ownBodies = target->GetEditableDataBodySet();
    EXPECT_EQ(target->ApplyArchive(fits.Get()), kResultArchiveMismatch);
    EXPECT_EQ(target->GetDataSetFiles().count, 0u);
    EXPECT_EQ(target->GetEditableDataBodySet().Get(), ownBodies.Get());

    // A bucket of the same shape takes the archive: its maps, and the bodies bound to its own data.
    const EntityPtrT<Bucket> twin = Bucket::Create(String("b"), nullptr);
    ASSERT_EQ(twin->LoadEditableDataSet(Path(edit.c_str())), kResultOk);
    const EntityPtrT<DataBodySet> replaced = twin->GetEditableDataBodySet();
    ASSERT_EQ(twin->ApplyArchive(fits.Get()), kResultOk);
    EXPECT_EQ(Keys(twin->GetDataSetFiles()), (std::vector<std::string>{loaded}));
    DataBodySet* applied = twin->GetEditableDataBodySet().Get();
    EXPECT_EQ(applied, fits->GetEditableDataBodySet().Get());
    EXPECT_EQ(applied->GetBucket(), twin.Get());
    EXPECT_EQ(replaced->GetBucket(), nullptr);
    EXPECT_EQ(applied->GetDataBody(String("a"))->GetData(), twin->GetEditableDataSet()->GetData(String("a")).Get());
    EXPECT_EQ(twin->GetDataBodySets().values[twin->GetDataBodySets().first]->GetBucket(), twin.Get());
}

TEST_F(BucketTest, BucketArchivesTravelThroughAGameArchiveFileAndBack) {
    const std::string first = WriteEntity("first.qel", MakeLinked({"a"}).Get());
    const std::string second = WriteEntity("second.qel", MakeLinked({"b"}).Get());
    const EntityPtrT<BucketCollector> collector = BucketCollector::Create();
    const EntityPtrT<Bucket> a = collector->CreateBucket(String("A"), nullptr);
    const EntityPtrT<Bucket> b = collector->CreateBucket(String("B"), nullptr);
    ASSERT_EQ(a->LoadDataSetFile(Path(first.c_str())), kResultOk);
    ASSERT_EQ(b->LoadDataSetFile(Path(second.c_str())), kResultOk);
    const std::string path = folder_.PathOf("save.qga");
    {
        const EntityPtrT<GameArchive> archive = GameArchive::CreateGameArchive();
        EXPECT_EQ(archive->AddBucketArchive(a->CreateArchive().Get()), kResultOk);
        EXPECT_EQ(archive->AddBucketArchive(b->CreateArchive().Get()), kResultOk);
        // A second archive of one name replaces the first.
        const EntityPtrT<BucketArchive> again = a->CreateArchive();
        EXPECT_EQ(archive->AddBucketArchive(again.Get()), kResultOk);
        EXPECT_EQ(archive->GetBucketArchive(String("A")).Get(), again.Get());
        WriteEntity("save.qga", archive.Get());
    }
    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    ASSERT_GT(reader.GetEntityCount(), 0u);
    auto* archive = static_cast<GameArchive*>(reader.GetEntity(0).Get());
    ASSERT_TRUE(archive->GetEntityInfo().IsKindOf(GameArchive::GetStaticEntityInfo()));
    EXPECT_EQ(archive->GetBucketArchives().count, 2u);
    EXPECT_EQ(archive->GetKeyArchives().count, 0u);
    EXPECT_EQ(archive->GetKeyArchive(String("missing")), nullptr);
    const EntityPtrT<BucketArchive> readA = archive->GetBucketArchive(String("A"));
    ASSERT_TRUE(readA);
    EXPECT_EQ(readA->GetName(), String("A"));
    // The file pointer found the file already loaded under its path.
    ASSERT_EQ(Keys(readA->GetDataSetFiles()), (std::vector<std::string>{first}));
    EXPECT_EQ(readA->GetDataSetFiles().values[readA->GetDataSetFiles().first].Get(),
              a->GetDataSetFiles().values[a->GetDataSetFiles().first].Get());
    ASSERT_EQ(readA->GetDataBodySets().count, 1u);

    // Applied to a new bucket of that name, whose body set is bound to the loaded data set again.
    const EntityPtrT<Bucket> restored = Bucket::Create(String("A"), nullptr);
    ASSERT_EQ(restored->ApplyArchive(readA.Get()), kResultOk);
    DataSet* dataSet = restored->FindDataSet(Path(first.c_str()));
    ASSERT_NE(dataSet, nullptr);
    DataBodySet* bodies = restored->FindDataBodySetForDataSet(dataSet);
    ASSERT_NE(bodies, nullptr);
    EXPECT_EQ(bodies->GetBucket(), restored.Get());
    EXPECT_EQ(bodies->GetDataBody(String("a"))->GetData(), dataSet->GetData(String("a")).Get());
}

TEST_F(BucketTest, ABucketReadFromAFilePairsItsBodySetsWithItsFilesDataSets) {
    const std::string scene = WriteEntity("scene.qel", MakeLinked({"a"}).Get());
    const EntityPtrT<BucketCollector> collector = BucketCollector::Create();
    const EntityPtrT<Bucket> bucket = collector->CreateBucket(String("saved"), nullptr);
    ASSERT_EQ(bucket->LoadDataSetFile(Path(scene.c_str())), kResultOk);
    bucket->SetEditableLocked(true);
    const std::string path = WriteEntity("bucket.qga", bucket.Get());
    EntitySerializer reader;
    ASSERT_EQ(reader.Read(Path(path.c_str())), kResultOk);
    auto* loaded = static_cast<Bucket*>(reader.GetEntity(0).Get());
    ASSERT_TRUE(loaded->GetEntityInfo().IsKindOf(Bucket::GetStaticEntityInfo()));
    EXPECT_EQ(loaded->GetName(), String("saved"));
    EXPECT_TRUE(loaded->NeedsUpdate());
    EXPECT_FALSE(loaded->IsEditableLocked());
    DataSet* dataSet = loaded->FindDataSet(Path(scene.c_str()));
    ASSERT_NE(dataSet, nullptr);
    DataBodySet* bodies = loaded->FindDataBodySetForDataSet(dataSet);
    ASSERT_NE(bodies, nullptr);
    // The post-load pairing bound the read bodies to the data set loaded under the path.
    EXPECT_EQ(bodies->GetDataBody(String("a"))->GetData(), dataSet->GetData(String("a")).Get());
    EXPECT_EQ(Bucket::Find(String("saved")).Get() != nullptr, true);
}

// ---------------------------------------------------------------------------------------------------------------
// The script class
// ---------------------------------------------------------------------------------------------------------------
TEST_F(BucketTest, ScriptMethodsRaiseTheirOwnMessagesAndTheLockIsReadThroughItsHandler) {
    const std::string scene = WriteEntity("scene.qel", MakeLinked({"a"}).Get());
    Scene home(String("home"));
    Scene away(String("away"));
    const EntityPtrT<Bucket> bucket = Bucket::Create(String("b"), &home);
    const EntityPtrT<Actor> actor(new Actor(&home));
    const EntityPtrT<Actor> stranger(new Actor(&away));
    SetEntity("b", bucket.Get());
    SetEntity("actor", actor.Get());
    SetEntity("stranger", stranger.Get());
    SetEntity("home", &home);
    const std::string load = "b:LoadDataSetFile('" + scene + "')";
    struct Case {
        std::string chunk;
        const char* error;  // a part of the message; null: none
    };
    const Case cases[] = {
        {"assert(b:GetScene() == home)", nullptr},
        {"assert(b.name == 'b' and b.sceneName == 'home')", nullptr},
        {"b:AddActor(actor)", nullptr},
        {"b:AddActor(5)", "arg2 must be an actor!"},
        {"b:AddActor(stranger)", "cannot add actor:"},
        {"b:RemoveActor(actor)", nullptr},
        {"b:RemoveActor(actor)", "cannot remove actor:"},
        {load, nullptr},
        {load, "Load DataSet file failed!"},
        {"b:UnloadDataSetFile('nothing.qel')", GetResultName(kResultDataSetFileNotLoaded)},
        {"b:LoadProjectFile()", "Load Project file failed:"},
        {"b:SaveEditableDataSet()", "bad argument"},
        {"b:SaveEditableDataSet('x.qel2')", "SaveEditableDataBodySet() failed!:"},
        {"b:LoadEditableDataSet('" + folder_.PathOf("absent.qel2") + "')", "LoadEditableDataBodySet() failed!:"},
        {"assert(b:GetEditableDataSet() == NULL and b:GetEditableDataBodySet() == NULL)", nullptr},
        {"b.isEditableLocked = true assert(b.isEditableLocked == false)", nullptr},
        {"b:RecreateDataBody() b:RemoveAll()", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string message = Run(c.chunk.c_str());
        if (c.error == nullptr) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
    }
    EXPECT_EQ(bucket->GetDataSetFiles().count, 1u);

    // With an editable set the lock is stored and read back, in scripts and in C++.
    const std::string edit = WriteEntity("edit.qel2", MakeLinked({"e"}).Get());
    EXPECT_EQ(Run(("b:LoadEditableDataSet('" + edit + "') b.isEditableLocked = true").c_str()), "");
    EXPECT_TRUE(bucket->IsEditableLocked());
    EXPECT_EQ(Run("assert(b.isEditableLocked == true and b:GetEditableDataSet() ~= NULL)"), "");
    EXPECT_EQ(Run(("local p = b:GetEditableDataSetPath() assert(tostring(p) == '" + edit + "')").c_str()), "");
}

// ---------------------------------------------------------------------------------------------------------------
// The collector
// ---------------------------------------------------------------------------------------------------------------
TEST_F(BucketTest, ATakenNameGetsTheFirstFreeCounterAfterItsTrailingNumber) {
    const EntityPtrT<BucketCollector> collector = BucketCollector::Create();
    for (const char* name : {"box", "box12", "2014", "b0003"}) collector->CreateBucket(String(name), nullptr);
    struct Case {
        const char* wanted;
        const char* made;
    };
    const Case cases[] = {
        {"free", "free"},         {"box", "box0000"},       {"box", "box0001"},
        {"box12", "box0012"},     {"2014", "20140000"},     {"b0003", "b0004"},
        {"b0003", "b0005"},  // from the trailing number on, past b0003 and the b0004 just made
        {"b3", "b3"},
    };
    for (const Case& c : cases) {
        const EntityPtrT<Bucket> bucket = collector->CreateBucket(String(c.wanted), nullptr);
        EXPECT_STREQ(bucket->GetName().GetText(), c.made) << c.wanted;
        EXPECT_EQ(collector->GetBucket(String(c.made)).Get(), bucket.Get());
    }
}

TEST_F(BucketTest, TheCollectorDeletesOnlyItsOwnBucketsAndUpdatesThoseThatNeedIt) {
    const EntityPtrT<BucketCollector> collector = BucketCollector::Create();
    const EntityPtrT<BucketCollector> stranger = BucketCollector::Create();
    const EntityPtrT<Bucket> main = collector->CreateBucket(String("main"), nullptr);
    const EntityPtrT<Bucket> side = collector->CreateBucket(String("side"), nullptr);
    const EntityPtrT<Bucket> foreign = stranger->CreateBucket(String("side"), nullptr);
    EXPECT_EQ(main->GetCollector().GetEntity().Get(), collector.Get());

    EXPECT_EQ(collector->SetMainBucket(foreign.Get()), kResultMainBucketNotInCollector);
    EXPECT_EQ(collector->DeleteBucket(foreign.Get()), kResultBucketNotInCollector);
    EXPECT_EQ(collector->DeleteBucketByName(String("nobody")), kResultBucketNotInCollector);
    EXPECT_EQ(collector->GetBuckets().count, 2u);
    ASSERT_EQ(collector->SetMainBucket(main.Get()), kResultOk);
    EXPECT_EQ(collector->GetMainBucket().Get(), main.Get());

    // Only buckets flagged are updated, and the flag is cleared first.
    const std::string path = WriteEntity("scene.qel", MakeLinked({"a"}).Get());
    ASSERT_EQ(side->LoadDataSetFile(Path(path.c_str())), kResultOk);
    main->SetNeedsUpdate(false);
    collector->FinishDataBodyRecreation();
    EXPECT_EQ(bodyUpdates, 1);
    EXPECT_FALSE(side->NeedsUpdate());
    collector->FinishDataBodyRecreation();
    EXPECT_EQ(bodyUpdates, 1);
    EXPECT_EQ(collector->RecreateDataBodies(), kResultOk);

    ASSERT_EQ(collector->DeleteBucket(main.Get()), kResultOk);
    EXPECT_FALSE(collector->GetMainBucket());
    EXPECT_FALSE(main->GetCollector());
    EXPECT_FALSE(collector->GetBucket(String("main")));
    ASSERT_EQ(collector->DeleteBucketByName(String("side")), kResultOk);
    EXPECT_EQ(collector->GetBuckets().count, 0u);
    EXPECT_EQ(static_cast<uint32_t>(kResultBucketNotInCollector), 0x84E89017u);
    EXPECT_EQ(static_cast<uint32_t>(kResultMainBucketNotInCollector), 0x84E89018u);
}

}  // namespace
}  // namespace qel::test
