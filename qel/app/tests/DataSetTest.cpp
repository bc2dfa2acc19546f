// Data, data elements, data sets and body sets: names and reference paths, unique names under the "%04d" rule,
// renaming through the "name" property, reference data, removal, readiness, the owning file and its package, body
// sets with and without the block filter, pending body sets and their bucket, relinking, saving hooks, root
// transforms, link counting, owners after a load and the Lua methods.
#include "qel/app/DataSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "qel/app/Bucket.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataElement.h"
#include "qel/app/HandlerSlotList.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/DataBody.h"
#include "qel/data/Geometry.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/data/TransformData.h"
#include "qel/data/TransformEntity.h"
#include "qel/data/tests/DataSetFileTestSupport.h"
#include "qel/data/tests/FakeBlockPackage.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/DynamicArray.h"
#include "qel/script/tests/LuaVMTestSupport.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/PropertyDifference.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel::test {
namespace {

// A body that journals its updates and life-cycle calls.
class JournalBody final : public DataBody {
public:
    explicit JournalBody(std::vector<std::string>* journal) : journal_(journal) {}
    void Update() override { Note("update"); }
    void OnActivate() override { Note("activate"); }
    void OnDeactivate() override { Note("deactivate"); }

private:
    void Note(const char* what) {
        journal_->push_back(std::string(what) + ":" + (GetData() != nullptr ? GetKey().GetText() : "set"));
    }
    std::vector<std::string>* journal_;
};

// "ProbeData": a data with a journalling body, two entity-link properties ("links", a dynamic array, and "link"),
// an owned element array "parts" and a "isReferenceLocked" flag, as data-set references have one.
class ProbeData : public Data {
public:
    ProbeData() = default;
    explicit ProbeData(impl::EntityLoadContext& context)
        : Data(context), links(context), link(context), parts(context), locked(impl::LoadedBytes<bool>(&locked)) {
        for (EntityLink& each : links) each.ResolveLoaded(context);
        link.ResolveLoaded(context);
        for (EntityPtr& part : parts) ::new (static_cast<void*>(&part)) EntityPtr(context);
    }
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static const PropertyDescription kProperties[] = {
            {"links", nullptr, "", nullptr, QEL_MEMBER_OFFSET(ProbeData, links), 1,
             PackPropertyWord(0, kTypeEntityLink, kContainerDynamicArray), nullptr, nullptr},
            {"link", nullptr, "", nullptr, QEL_MEMBER_OFFSET(ProbeData, link), 1, PackPropertyWord(1, kTypeEntityLink),
             nullptr, nullptr},
            {"parts", nullptr, "", nullptr, QEL_MEMBER_OFFSET(ProbeData, parts), 1,
             PackPropertyWord(2, kTypeEntityPtr, kContainerDynamicArray, 0, 1), nullptr, nullptr},
            {"isReferenceLocked", nullptr, "", nullptr, QEL_MEMBER_OFFSET(ProbeData, locked), 1,
             PackPropertyWord(3, kTypeBool), nullptr, nullptr},
        };
        static const ClassDescription kDescription = {"ProbeData", &ProbeData::GetStaticEntityInfo,
                                                      &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                      nullptr, 0};
        static impl::StaticEntityInfo info(String("ProbeData"), Data::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(ProbeData)), 0, true, false,
                                           new EntityLoadCreateFuncT<ProbeData>(), nullptr, nullptr, nullptr,
                                           kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& /*context*/) override {
        if (journal != nullptr) body.Reset(new JournalBody(journal));
    }
    void OnPreSave() override { saves.push_back("pre"); }
    void OnPostSave(bool saved) override { saves.push_back(saved ? "post:saved" : "post:failed"); }

    DynamicArray<EntityLink> links;
    EntityLink link;
    DynamicArray<EntityPtr> parts;
    bool locked = false;
    std::vector<std::string>* journal = nullptr;
    std::vector<std::string> saves;
};

// "FlaglessData": a data whose class does not create bodies inside blocks (block flag clear).
class FlaglessData final : public ProbeData {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static constexpr ClassDescription kDescription = {"FlaglessData", &FlaglessData::GetStaticEntityInfo,
                                                          &ProbeData::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
        static impl::StaticEntityInfo info(String("FlaglessData"), ProbeData::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(FlaglessData)), 0, false, false, nullptr,
                                           nullptr, nullptr, nullptr, kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }
};

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        RegisterDeclaredGeometryClasses();
        RegisterGeometryClasses();
        Data::RegisterClass();
        DataElement::RegisterClass();
        TransformData::RegisterClass();
        DataBody::RegisterClass();
        DataBodySet::RegisterClass();
        DataSet::RegisterEntity();
        RegisterTransformEntities();
        EntityInfo::RegisterFromDescription(ProbeData::GetStaticEntityInfo());
        EntityInfo::RegisterFromDescription(FlaglessData::GetStaticEntityInfo());
    }
    void TearDown() override {
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    template <class T = ProbeData>
    EntityPtrT<T> MakeData(const char* name, DataSet* set = nullptr) {
        EntityPtrT<T> data(new T());
        data->SetNameAndReferencePath(String(name));
        if constexpr (std::is_base_of_v<ProbeData, T>) data->journal = &journal_;
        if (set != nullptr) {
            EXPECT_EQ(set->AddData(data.Get()), kResultOk);
        }
        return data;
    }
    static void Rename(Data& data, const char* text) {
        SetValueAndNotify(data, FindProperty(data, String("name")), Value(String(text)));
    }
    std::string Run(const char* chunk) {
        if (luaL_dostring(state_, chunk) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_pop(state_, 1);
        return message;
    }
    void SetGlobal(const char* name, Entity* entity) {
        LuaPushEntity(state_, entity);
        test::SetGlobal(state_, name);
    }

    lua_State* state_ = test::StartLuaVM();
    std::vector<std::string> journal_;
};

// ---------------------------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------------------------
TEST(DataNames, NamesAreMadeValidAndReferencePathsJoinedNormalisedAndCompared) {
    const struct {
        const char* given;
        const char* valid;
    } names[] = {{"", "data"}, {"a b/c", "a_b_c"}, {"x$y", "x$y"}, {"t\xc3\xa9st!", "t\xc3\xa9st_"}, {"a|b", "a_b"}};
    for (const auto& row : names) EXPECT_STREQ(MakeValidName(String(row.given)).GetText(), row.valid) << row.given;

    EXPECT_STREQ(NormalizeReferencePath(String("a||b")).GetText(), "a|b");
    EXPECT_STREQ(NormalizeReferencePath(String("||a|||b||")).GetText(), "|a|b|");
    EXPECT_STREQ(JoinReferencePath(String("outer|ref"), String("box")).GetText(), "outer|ref|box");
    EXPECT_STREQ(JoinReferencePath(String(""), String("a||b")).GetText(), "a||b");  // the right text as it is
    EXPECT_STREQ(GetLastPathComponent(String("outer|ref|box")).GetText(), "box");
    EXPECT_STREQ(GetLastPathComponent(String("box")).GetText(), "box");
    EXPECT_STREQ(GetLastPathComponent(String("box|")).GetText(), "");
    EXPECT_TRUE(ReferencePathEquals(String("outer$box"), String("outer|box")));
    EXPECT_TRUE(ReferencePathEquals(String("a|b"), String("a$b")));
    EXPECT_FALSE(ReferencePathEquals(String("a|b"), String("a|c")));
    EXPECT_FALSE(ReferencePathEquals(String("a|b"), String("a|bb")));
}

TEST(DataNames, ATakenNameGetsAFourDigitCounterAfterItsBase) {
    StringMap<Data*> index;
    for (const char* taken : {"box", "box12", "box0012", "2014", "x9", "x0009", "x0010", "free0000"}) {
        index.Insert(String(taken), nullptr);
    }
    const struct {
        const char* candidate;
        const char* unique;
    } rows[] = {
        {"box", "box0000"},      // no digits: base is the whole name, counting from 0
        {"box12", "box0013"},    // 12 and box0012 taken
        {"2014", "20140000"},    // digits only: the whole name is the base
        {"x9", "x0011"},         // 9, 10 taken
        {"lamp", "lamp"},        // free
        {"free", "free"},
        {"box99999", "box99999"},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(MakeUniqueDataName(index, String(row.candidate)).GetText(), row.unique) << row.candidate;
    }
    // A trailing number beyond 64 bits saturates instead of wrapping.
    index.Insert(String("n99999999999999999999999"), nullptr);
    EXPECT_STREQ(MakeUniqueDataName(index, String("n99999999999999999999999")).GetText(), "n18446744073709551615");
}

// ---------------------------------------------------------------------------------------------------------------
// Lists, names and renaming
// ---------------------------------------------------------------------------------------------------------------
TEST_F(DataSetTest, AddedDataAreFiledUnderUniqueNamesAndRenamesReKeyDataAndBody) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<ProbeData> box = MakeData("box", set.Get());
    const EntityPtrT<ProbeData> second = MakeData("box", set.Get());
    EXPECT_STREQ(second->GetName().GetText(), "box0000");
    EXPECT_EQ(set->GetData(String("box0000")).Get(), second.Get());
    EXPECT_EQ(second->GetDataSet().Get(), set.Get());
    EXPECT_EQ(set->AddData(second.Get()), kResultDataInDataSet);
    const EntityPtrT<DataBodySet> bodies = set->CreateDataBodySet();

    // Renaming through the property: made valid, made unique, the body follows.
    const EntityPtrT<DataBody> body = bodies->GetDataBody(String("box0000"));
    ASSERT_TRUE(body);
    Rename(*second, "box");
    EXPECT_STREQ(second->GetName().GetText(), "box0001");  // "box" and "box0000"... taken in turn
    EXPECT_FALSE(set->GetData(String("box0000")));
    EXPECT_EQ(set->GetData(String("box0001")).Get(), second.Get());
    EXPECT_EQ(bodies->GetDataBody(String("box0001")).Get(), body.Get());
    EXPECT_FALSE(bodies->GetDataBody(String("box0000")));
    Rename(*second, "a b");
    EXPECT_STREQ(second->GetReferencePath().GetText(), "a_b");
    EXPECT_EQ(bodies->GetDataBody(String("a_b")).Get(), body.Get());

    // Its own name changes nothing and answers 0, as does the same path with '$' for '|'.
    EXPECT_EQ(set->RenameData(*second, String(), String("a_b")), kResultOk);
    EXPECT_STREQ(second->GetName().GetText(), "a_b");
    EXPECT_EQ(set->GetDataList().count, 2u);
    const EntityPtrT<DataSet> other = DataSet::Create();
    EXPECT_EQ(other->RenameData(*second, String(), String("zz")), kResultDataNotInDataSet);

    // Without a data set the name is only made valid.
    const EntityPtrT<ProbeData> loose = MakeData("loose");
    Rename(*loose, "");
    EXPECT_STREQ(loose->GetName().GetText(), "data");
}

TEST_F(DataSetTest, ReferenceDataAreNamedUnderTheirReferenceAndNamelessOnesAfterTheirClass) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<ProbeData> reference = MakeData("ref", set.Get());
    reference->SetNameAndReferencePath(String("outer|ref"));
    const EntityPtrT<ProbeData> shown = MakeData("box");
    shown->SetReference(reference.Get());
    ASSERT_EQ(set->AddReferenceData(shown.Get()), kResultOk);
    EXPECT_STREQ(shown->GetReferencePath().GetText(), "outer|ref|box");
    EXPECT_EQ(set->GetData(String("outer|ref|box")).Get(), shown.Get());
    EXPECT_EQ(set->GetReferenceDataList().count, 1u);
    EXPECT_EQ(set->GetDataIndex().count, 2u);

    // Nameless transform data are named after their class, counting on when taken.
    for (const char* expected : {"TransformData0000", "TransformData0001"}) {
        const EntityPtrT<TransformData> nameless(new TransformData());
        ASSERT_EQ(set->AddReferenceData(nameless.Get()), kResultOk);
        EXPECT_STREQ(nameless->GetName().GetText(), expected);
    }
    EXPECT_EQ(set->AddReferenceData(shown.Get()), kResultDataInDataSet);
    EXPECT_EQ(set->AddReferenceData(nullptr), kResultFailed);

    // Lua: IsReference tells them apart.
    SetGlobal("shown", shown.Get());
    SetGlobal("plain", reference.Get());
    EXPECT_EQ(Run("assert(shown:IsReference() == true and plain:IsReference() == false)"), "");

    // Renaming a shown data keeps its reference prefix.
    Rename(*shown, "lamp");
    EXPECT_STREQ(shown->GetReferencePath().GetText(), "outer|ref|lamp");
    EXPECT_EQ(set->GetReferenceDataList().FindValue(String("outer|ref|lamp"))->Get(), shown.Get());
}

TEST_F(DataSetTest, RemovalNeedsTheDataToBelongToTheSet) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<DataSet> other = DataSet::Create();
    const EntityPtrT<ProbeData> box = MakeData("box", set.Get());
    EXPECT_EQ(other->RemoveData(box.Get()), kResultDataNotInDataSet);
    EXPECT_EQ(set->RemoveData(nullptr), kResultDataNotInDataSet);
    EXPECT_EQ(set->RemoveData(box.Get()), kResultOk);
    EXPECT_FALSE(box->GetDataSet());
    EXPECT_FALSE(set->GetData(String("box")));
    EXPECT_EQ(set->GetDataList().count, 0u);
    EXPECT_EQ(set->RemoveData(box.Get()), kResultDataNotInDataSet);
    ASSERT_EQ(other->AddData(box.Get()), kResultOk);  // free to join another set

    // A data outliving its set keeps a handle that no longer resolves.
    const EntityPtrT<ProbeData> orphan = MakeData("orphan", other.Get());
    const EntityPtrT<DataSet> doomed = DataSet::Create();
    const EntityPtrT<ProbeData> survivor = MakeData("survivor", doomed.Get());
    const_cast<EntityPtrT<DataSet>&>(doomed).Reset();
    EXPECT_FALSE(survivor->GetDataSet());
    EXPECT_EQ(orphan->GetDataSet().Get(), other.Get());
}

// A set that says it is ready, to tell the data's own conditions apart.
class ReadySet final : public DataSet {
public:
    bool IsReady() const override { return true; }
};

TEST_F(DataSetTest, DataAreReadyOnlyInAReadySetAndNeverBehindALockedReference) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<ProbeData> box = MakeData("box", set.Get());
    const EntityPtrT<ProbeData> loose = MakeData("loose");
    EXPECT_FALSE(loose->IsReady());
    // A set in neither a file nor an editable bucket is never ready, and so are its data.
    set->SetEditable(true);
    EXPECT_FALSE(set->IsReady());
    EXPECT_FALSE(box->IsReady());

    const EntityPtrT<ReadySet> ready(new ReadySet());
    const EntityPtrT<ProbeData> outer = MakeData("outer", ready.Get());
    const EntityPtrT<ProbeData> inner = MakeData("inner");
    inner->SetReference(outer.Get());
    const EntityPtrT<ProbeData> shown = MakeData("shown");
    shown->SetReference(inner.Get());
    ASSERT_EQ(ready->AddReferenceData(shown.Get()), kResultOk);
    EXPECT_TRUE(shown->IsReady());
    inner->locked = true;  // only the outermost reference counts
    EXPECT_TRUE(shown->IsReady());
    outer->locked = true;
    EXPECT_FALSE(shown->IsReady());

    // An element answers for its owner data; a chain that ends in neither a data nor an element is never ready.
    const EntityPtrT<TransformEntity> element = TransformEntity::Create();
    element->SetOwner(shown.Get());
    const EntityPtrT<ShearTransformEntity> nested = ShearTransformEntity::Create();
    nested->SetOwner(element.Get());
    EXPECT_EQ(nested->GetOwnerData().Get(), shown.Get());
    outer->locked = false;
    EXPECT_TRUE(nested->IsReady());
    const EntityPtrT<DataBodySet> stranger = DataBodySet::Create(nullptr);
    element->SetOwner(stranger.Get());
    EXPECT_FALSE(nested->GetOwnerData());
    EXPECT_FALSE(nested->IsReady());
}

TEST_F(DataSetTest, ABucketsEditableSetIsReadyWhileUnlockedAndNamesItsPathInLinks) {
    const EntityPtrT<Bucket> bucket = Bucket::Create(String("Game"), nullptr);
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<ProbeData> box = MakeData("box", set.Get());
    const EntityPtrT<ProbeData> lamp = MakeData("lamp", set.Get());
    bucket->SetEditableDataSet(set.Get());
    EXPECT_TRUE(box->IsInEditableDataSet());
    EXPECT_TRUE(set->IsReady());
    EXPECT_TRUE(box->IsReady());
    bucket->SetEditableLocked(true);
    EXPECT_FALSE(box->IsReady());
    bucket->SetEditableLocked(false);

    // Links name the bucket's editable path, or its volatile path while it has none; no package.
    const Path unsaved = box->GetArchivePath();
    EXPECT_FALSE(unsaved.IsEmpty());
    EXPECT_EQ(box->GetArchivePath(), unsaved);
    bucket->SetEditableDataSetPath(Path("data/edit.qel2"));
    EXPECT_STREQ(box->GetArchivePath().GetText(), "data/edit.qel2");
    EXPECT_TRUE(box->GetPackagePath().IsEmpty());
    // Another data set of the bucket is no editable one: neither ready nor named.
    const EntityPtrT<DataSet> loadedSet = DataSet::Create();
    const EntityPtrT<ProbeData> loadedData = MakeData("loaded", loadedSet.Get());
    loadedSet->SetBucket(bucket.Get());
    EXPECT_TRUE(loadedData->GetArchivePath().IsEmpty());
    EXPECT_FALSE(loadedData->IsReady());
    loadedSet->SetBucket(nullptr);

    // The bucket's editable body set finds the bodies of its family; a body of another set does not.
    const EntityPtrT<DataBodySet> bodies = set->CreateDataBodySet();
    bucket->SetEditableDataBodySet(bodies.Get());
    const EntityPtrT<DataBody> boxBody = bodies->GetDataBody(String("box"));
    EXPECT_EQ(lamp->GetDataBodyWithReferrer(boxBody.Get()).Get(), bodies->GetDataBody(String("lamp")).Get());
    const EntityPtrT<DataBodySet> stray = set->CreateDataBodySet();
    stray->SetBucket(bucket.Get());
    EXPECT_FALSE(lamp->GetDataBodyWithReferrer(stray->GetDataBody(String("box")).Get()));
    stray->SetBucket(nullptr);

    // A body asking for an update tells the bucket through its set.
    bucket->SetNeedsUpdate(false);
    boxBody->RequestUpdate();
    EXPECT_TRUE(bodies->IsPending());
    EXPECT_TRUE(bucket->NeedsUpdate());
    // Outside a scene the bodies live in the main scene.
    EXPECT_STREQ(boxBody->GetSceneName().GetText(), "MainScene");
    bucket->SetEditableDataBodySet(nullptr);
    bucket->SetEditableDataSet(nullptr);
    EXPECT_FALSE(set->IsEditable());
}

// A least package that is also the container of the files made for it, as a concrete package is.
class FilingPackage final : public FakeBlockPackage, public FileContainer {
public:
    static constexpr uint32_t kRegionBytes = 4 * 1024;
    FilingPackage() : FakeBlockPackage(kRegionBytes) {}
    void OnFileCreated(const FileCreationRecord& /*record*/, File& /*file*/) override {}
};

// A container of files that is no package.
class PlainContainer final : public FileContainer {
public:
    void OnFileCreated(const FileCreationRecord& /*record*/, File& /*file*/) override {}
};

// Data sets owned by files and buckets, with the file classes and the job pool of the file tests.
class DataSetOwners : public DataSetFileTest {
protected:
    static FilePtr NewFileIn(FileContainer& container, const char* path) {
        return DataSetFile2::CreateNew(FileCreationRecord{Path(path), &container, false, nullptr, 0});
    }
};

TEST_F(DataSetOwners, TheOwningFileGivesThePathAndOnlyAPackageContainerGivesThePackage) {
    const std::string tablePath = WriteEntity("scene.qel2", MakeChain({"box"}).Get());
    const FilePtr tableFile = File::GetOrCreateFile(Path(tablePath.c_str()));
    ASSERT_TRUE(tableFile);
    ASSERT_EQ(tableFile->WaitForLoad(), kResultOk);
    FilingPackage package;
    ASSERT_EQ(package.Load(nullptr, Path("packages/a.pk")), kResultOk);
    PlainContainer plain;
    FilePtr packed = NewFileIn(package, "packed/stage.qel2");
    const FilePtr unpacked = NewFileIn(plain, "plain/stage.qel2");
    const EntityPtrT<DataSet> loose = DataSet::Create();

    struct Case {
        const char* name;
        DataSet* set;
        std::string filePath;
        const BlockPackageBase* package;
        const char* packagePath;
    };
    const Case cases[] = {
        {"no file", loose.Get(), "", nullptr, ""},
        {"a file of the file table", GetLoadedDataSetOf(tableFile.Get()), tablePath, nullptr, ""},
        {"a file of a container that is no package", GetLoadedDataSetOf(unpacked.Get()), "plain/stage.qel2", nullptr,
         ""},
        {"a file of a package", GetLoadedDataSetOf(packed.Get()), "packed/stage.qel2", &package, "packages/a.pk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.set, nullptr);
        EXPECT_EQ(std::string(c.set->GetFilePath().GetText()), c.filePath);
        EXPECT_EQ(c.set->GetFilePackage(), c.package);
        // Its data name the file as their archive, and the package where there is one.
        const EntityPtrT<TransformData> data = MakeData("probe");
        ASSERT_EQ(c.set->AddData(data.Get()), kResultOk);
        EXPECT_EQ(std::string(data->GetArchivePath().GetText()), c.filePath);
        EXPECT_STREQ(data->GetPackagePath().GetText(), c.packagePath);
    }

    // A set its file let go of answers for no file any more.
    const EntityPtrT<DataSet> kept(GetLoadedDataSetOf(packed.Get()));
    ASSERT_TRUE(kept);
    packed.Reset(nullptr);
    DrainGlobalReleaseQueue();
    EXPECT_EQ(kept->GetFile(), nullptr);
    EXPECT_EQ(kept->GetFilePackage(), nullptr);
    EXPECT_TRUE(kept->GetFilePath().IsEmpty());
}

TEST_F(DataSetOwners, OnlyTheUnlockedEditableSetOfItsBucketIsReadyAndAFileOwnedSetNever) {
    struct Case {
        const char* name;
        bool fileOwned;
        bool inBucket;         // the set names the bucket as its owner
        bool bucketsEditable;  // the bucket's editable set is this one (else another)
        bool editableFlag;
        bool locked;
        bool ready;
    };
    const Case cases[] = {
        {"the editable set of an unlocked bucket", false, true, true, true, false, true},
        {"the editable set of a locked bucket", false, true, true, true, true, false},
        {"in the bucket, which edits another set", false, true, false, true, false, false},
        {"the bucket's editable set without the editable flag", false, true, true, false, false, false},
        {"flagged editable in no bucket", false, false, false, true, false, false},
        {"file-owned, the editable set of an unlocked bucket", true, true, true, true, false, false},
    };
    FilingPackage package;
    ASSERT_EQ(package.Load(nullptr, Path("packages/a.pk")), kResultOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityPtrT<Bucket> bucket = Bucket::Create(String("Game"), nullptr);
        const FilePtr file = c.fileOwned ? NewFileIn(package, "packed/edit.qel2") : FilePtr();
        const EntityPtrT<DataSet> set = c.fileOwned ? EntityPtrT<DataSet>(GetLoadedDataSetOf(file.Get()))
                                                    : DataSet::Create();
        ASSERT_TRUE(set);
        const EntityPtrT<DataSet> other = DataSet::Create();
        bucket->SetEditableDataSet(c.bucketsEditable ? set.Get() : other.Get());
        set->SetBucket(c.inBucket ? bucket.Get() : nullptr);
        set->SetEditable(c.editableFlag);
        bucket->SetEditableLocked(c.locked);
        const EntityPtrT<TransformData> box = MakeData("box");
        ASSERT_EQ(set->AddData(box.Get()), kResultOk);
        EXPECT_EQ(set->IsReady(), c.ready);
        EXPECT_EQ(box->IsReady(), c.ready);
        bucket->SetEditableDataSet(nullptr);
        set->SetBucket(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------------------------------------------
TEST_F(DataSetTest, BodySetsHoldABodyPerDataOwnDataFirstAndTheFilterSkipsUnflaggedClasses) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<ProbeData> shownData = MakeData("shown");
    const EntityPtrT<ProbeData> first = MakeData("first", set.Get());
    const EntityPtrT<FlaglessData> flagless = MakeData<FlaglessData>("flagless", set.Get());
    ASSERT_EQ(set->AddReferenceData(shownData.Get()), kResultOk);

    const EntityPtrT<DataBodySet> all = set->CreateDataBodySet();
    EXPECT_EQ(all->GetBodyCount(), 3u);
    std::vector<std::string> keys;
    const auto& list = all->GetDataBodyList();
    for (int32_t i = list.first; i != -1; i = list.entries[i].next) keys.emplace_back(list.entries[i].key.GetText());
    EXPECT_EQ(keys, std::vector<std::string>({"first", "flagless", "shown"}));
    EXPECT_TRUE(set->HasReferrer(all.Get()));
    EXPECT_EQ(set->GetFirstReferrer().Get(), all.Get());

    const EntityPtrT<DataBodySet> filtered = set->CreateDataBodySet(true);
    EXPECT_EQ(filtered->GetBodyCount(), 2u);
    EXPECT_FALSE(filtered->GetDataBody(String("flagless")));

    // The locked form asks every body for an update, and the set's walk runs each once.
    const EntityPtrT<DataBodySet> locked = set->CreateDataBodySetLocked();
    EXPECT_TRUE(locked->IsPending());
    journal_.clear();
    locked->UpdateBodies();
    locked->UpdateBodies();
    EXPECT_EQ(journal_, std::vector<std::string>({"update:first", "update:flagless", "update:shown"}));

    journal_.clear();
    locked->ActivateAll();
    EXPECT_EQ(locked->GetState(), DataBody::kStateActive);
    locked->DeactivateAll();
    EXPECT_EQ(journal_, std::vector<std::string>({"activate:first", "activate:flagless", "activate:shown",
                                                 "deactivate:first", "deactivate:flagless", "deactivate:shown"}));
    EXPECT_EQ(locked->GetState(), DataBody::kStateSetUp);
}

TEST_F(DataSetTest, APendingBodySetTellsOnlyItsOwnBucket) {
    enum class Trigger { kBodyRequestsUpdate, kBodyAddedAskingForUpdate, kBodyAddedAskingNothing, kMarkPending };
    struct Case {
        const char* name;
        Trigger trigger;
        bool withBucket;
        bool pending;
    };
    const Case cases[] = {
        {"a body requests an update", Trigger::kBodyRequestsUpdate, true, true},
        {"a body asking for an update is added", Trigger::kBodyAddedAskingForUpdate, true, true},
        {"a body asking for nothing is added", Trigger::kBodyAddedAskingNothing, true, false},
        {"marked directly", Trigger::kMarkPending, true, true},
        {"a body requests an update, no bucket", Trigger::kBodyRequestsUpdate, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> journal;
        const EntityPtrT<Bucket> bucket = Bucket::Create(String("Game"), nullptr);
        const EntityPtrT<Bucket> bystander = Bucket::Create(String("Other"), nullptr);
        const EntityPtrT<DataSet> set = DataSet::Create();
        const EntityPtrT<ProbeData> box = MakeData("box", set.Get());
        box->journal = &journal;
        const EntityPtrT<DataBodySet> bodies = set->CreateDataBodySet();
        ASSERT_EQ(bodies->GetBodyCount(), 1u);
        if (c.withBucket) bodies->SetBucket(bucket.Get());
        bodies->ClearPending();
        bucket->SetNeedsUpdate(false);
        bystander->SetNeedsUpdate(false);
        const EntityPtrT<DataBody> added(new JournalBody(&journal));
        switch (c.trigger) {
            case Trigger::kBodyRequestsUpdate:
                bodies->GetDataBody(String("box"))->RequestUpdate();
                break;
            case Trigger::kBodyAddedAskingForUpdate:
                added->RequestUpdate();  // outside any set: only the body's own flag
                ASSERT_FALSE(bodies->IsPending());
                bodies->AddDataBody(added.Get());
                break;
            case Trigger::kBodyAddedAskingNothing:
                bodies->AddDataBody(added.Get());
                break;
            case Trigger::kMarkPending:
                bodies->MarkPending();
                break;
        }
        EXPECT_EQ(bodies->IsPending(), c.pending);
        EXPECT_EQ(bucket->NeedsUpdate(), c.pending && c.withBucket);
        EXPECT_FALSE(bystander->NeedsUpdate());
        bodies->SetBucket(nullptr);
    }
}

TEST_F(DataSetTest, RelinkingBindsEveryBodyFoundInTheNewSetAndReportsTheMissingOnes) {
    const EntityPtrT<DataSet> original = DataSet::Create();
    MakeData("a", original.Get());
    MakeData("b", original.Get());
    const EntityPtrT<DataBodySet> bodies = original->CreateDataBodySet();
    const EntityPtrT<DataSet> replacement = DataSet::Create();
    const EntityPtrT<ProbeData> newA = MakeData("a", replacement.Get());
    const EntityPtr oldB(bodies->GetDataBody(String("b"))->GetData());

    EXPECT_EQ(bodies->RelinkDataBodies(replacement.Get()), kResultDataBodyDataMissing);
    EXPECT_EQ(bodies->GetData(), replacement.Get());
    EXPECT_EQ(bodies->GetDataBody(String("a"))->GetData(), newA.Get());
    EXPECT_TRUE(newA->HasReferrer(bodies->GetDataBody(String("a")).Get()));
    EXPECT_EQ(bodies->GetDataBody(String("b"))->GetData(), oldB.Get());  // left as it was
    MakeData("b", replacement.Get());
    EXPECT_EQ(bodies->RelinkDataBodies(replacement.Get()), kResultOk);
}

TEST_F(DataSetTest, SaveHooksReachEveryOwnDataInListOrder) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<ProbeData> a = MakeData("a", set.Get());
    const EntityPtrT<ProbeData> shown = MakeData("shown");
    ASSERT_EQ(set->AddReferenceData(shown.Get()), kResultOk);
    set->CallOnPreSave();
    set->CallOnPostSave(false);
    EXPECT_EQ(a->saves, std::vector<std::string>({"pre", "post:failed"}));
    EXPECT_TRUE(shown->saves.empty());
}

TEST_F(DataSetTest, RootTransformDataAreTheOwnOnesWithoutALivingParent) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<TransformData> root(new TransformData());
    const EntityPtrT<TransformData> child(new TransformData());
    EntityPtrT<TransformData> vanishing(new TransformData());
    const EntityPtrT<TransformData> orphan(new TransformData());
    const EntityPtrT<TransformData> shown(new TransformData());
    root->SetNameAndReferencePath(String("root"));
    orphan->SetNameAndReferencePath(String("orphan"));
    for (TransformData* data : {root.Get(), child.Get(), orphan.Get()}) ASSERT_EQ(set->AddData(data), kResultOk);
    MakeData("plain", set.Get());
    ASSERT_EQ(set->AddReferenceData(shown.Get()), kResultOk);
    child->SetParent(root->GetHandle());
    orphan->SetParent(vanishing->GetHandle());
    vanishing.Reset();

    DynamicArray<EntityPtrT<TransformData>> roots;
    set->CollectRootTransformData(roots);
    ASSERT_EQ(roots.count, 2u);
    EXPECT_EQ(roots[0].Get(), root.Get());
    EXPECT_EQ(roots[1].Get(), orphan.Get());

    SetGlobal("set", set.Get());
    SetGlobal("root", root.Get());
    SetGlobal("orphan", orphan.Get());
    EXPECT_EQ(Run("local roots = set:GetRootTransformData()\n"
                  "local n = 0 for _ in pairs(roots) do n = n + 1 end\n"
                  "assert(n == 2 and roots.root == root and roots.orphan == orphan)"),
              "");
}

TEST_F(DataSetTest, LinksToAnArchiveAreCountedPerValueOrOncePerProperty) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<ProbeData> holder = MakeData("holder", set.Get());
    const EntityPtrT<ProbeData> bystander = MakeData("bystander", set.Get());
    const Path archive("data/stage.qel2");
    const EntityLink toArchive(nullptr, Path(), archive, String("lamp"));
    holder->links.PushBack(toArchive);
    holder->links.PushBack(EntityLink(nullptr, Path(), Path("data/other.qel2"), String("lamp")));
    holder->links.PushBack(toArchive);
    holder->link = toArchive;
    bystander->link = EntityLink(nullptr, Path(), Path("data/other.qel2"), String("x"));
    EXPECT_EQ(set->CountLinksToArchive(archive, false), 3u);
    EXPECT_EQ(set->CountLinksToArchive(archive, true), 2u);
    EXPECT_EQ(set->CountLinksToArchive(Path("data/none.qel2"), false), 0u);
}

// ---------------------------------------------------------------------------------------------------------------
// Owners
// ---------------------------------------------------------------------------------------------------------------
TEST_F(DataSetTest, TheOwnerOfAnEntityIsFoundThroughElementsAndDifferences) {
    const EntityPtrT<ProbeData> data = MakeData("data");
    const EntityPtrT<TransformEntity> element = TransformEntity::Create();
    element->SetOwner(data.Get());
    const EntityPtrT<PropertyDifference> onData = PropertyDifference::Create();
    onData->SetEntity(data.Get(), nullptr);
    const EntityPtrT<PropertyDifference> onElement = PropertyDifference::Create();
    onElement->SetEntity(element.Get(), nullptr);
    const EntityPtrT<DataBodySet> stranger = DataBodySet::Create(nullptr);
    EXPECT_EQ(GetOwnerData(data.Get()).Get(), data.Get());
    EXPECT_EQ(GetOwnerData(element.Get()).Get(), data.Get());
    EXPECT_EQ(GetOwnerData(onData.Get()).Get(), data.Get());
    EXPECT_EQ(GetOwnerData(onElement.Get()).Get(), data.Get());
    EXPECT_FALSE(GetOwnerData(stranger.Get()));
    EXPECT_FALSE(GetOwnerData(nullptr));
    EXPECT_EQ(EntityCast<DataSet>(data.Get()), nullptr);
    EXPECT_EQ(EntityCast<Data>(data.Get()), data.Get());
}

TEST_F(DataSetTest, ALoadedDataOwnsTheElementsOfItsOwnedPropertiesAndItsSetIndexesIt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qel-dataset-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const Path file((folder / "owned.qel2").string().c_str());
    {
        const EntityPtrT<DataSet> set = DataSet::Create();
        const EntityPtrT<ProbeData> holder = MakeData("holder", set.Get());
        holder->parts.PushBack(EntityPtr(TransformEntity::Create().Get()));
        holder->parts.PushBack(EntityPtr(PivotTransformEntity::Create().Get()));
        const SharedPtr<EntitySerializer> writer(new EntitySerializer());
        ASSERT_EQ(writer->AddEntity(set.Get()), kResultOk);
        ASSERT_EQ(writer->Write(file, false), kResultOk);
    }
    const SharedPtr<EntitySerializer> reader(new EntitySerializer());
    ASSERT_EQ(reader->Read(file), kResultOk);
    std::filesystem::remove_all(folder);
    DataSet* loaded = EntityCast<DataSet>(reader->GetEntity(0).Get());
    ASSERT_NE(loaded, nullptr);
    ProbeData* holder = EntityCast<ProbeData>(loaded->GetData(String("holder")).Get());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetDataSet().Get(), loaded);
    ASSERT_EQ(holder->parts.count, 2u);
    for (const EntityPtr& part : holder->parts) {
        ASSERT_NE(EntityCast<DataElement>(part.Get()), nullptr);
        EXPECT_EQ(EntityCast<DataElement>(part.Get())->GetOwnerData().Get(), holder);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
TEST_F(DataSetTest, ScriptsLookDataAndBodiesUpByNameAndListThem) {
    const EntityPtrT<DataSet> set = DataSet::Create();
    const EntityPtrT<ProbeData> box = MakeData("box", set.Get());
    const EntityPtrT<ProbeData> numbered = MakeData("12", set.Get());
    const EntityPtrT<ProbeData> shown = MakeData("shown");
    ASSERT_EQ(set->AddReferenceData(shown.Get()), kResultOk);
    const EntityPtrT<DataBodySet> bodies = set->CreateDataBodySet();
    SetGlobal("set", set.Get());
    SetGlobal("bodies", bodies.Get());
    SetGlobal("box", box.Get());
    SetGlobal("numbered", numbered.Get());
    SetGlobal("boxBody", bodies->GetDataBody(String("box")).Get());
    EXPECT_EQ(Run("assert(set:GetData('box') == box)\n"
                  "assert(set:GetData(12) == numbered)\n"
                  "assert(set:GetData('none') == NULL)\n"
                  "local own, all = 0, 0\n"
                  "for k, v in pairs(set:GetDataList()) do own = own + 1 end\n"
                  "for k, v in pairs(set:GetAllDataList()) do all = all + 1 end\n"
                  "assert(own == 2 and all == 3)\n"
                  "assert(bodies:GetDataBody('box') == boxBody)\n"
                  "assert(bodies:GetDataBodyList().box == boxBody)\n"
                  "assert(box:GetDataBodyOnEditing() == boxBody)\n"
                  "assert(numbered:GetDataBodyWithReferrer(boxBody) == bodies:GetDataBody('12'))"),
              "");
    EXPECT_NE(Run("set:GetData({})").find("string expected"), std::string::npos);
    EXPECT_NE(Run("box:GetDataBodyWithReferrer(set)").find("arg2 of Data.GetDataBodyWithReferrer() must be a DataBody"),
              std::string::npos);
    EXPECT_NE(Run("box:GetDataBodyWithReferrer(3)").find("must be a DataBody"), std::string::npos);
    EXPECT_NE(Run("DataSet.GetDataList(NULL)").find("entity is null"), std::string::npos);
    EXPECT_NE(Run("DataSet.GetDataList(box)").find("DataSet"), std::string::npos);
}

}  // namespace
}  // namespace qel::test
