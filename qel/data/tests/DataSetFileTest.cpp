// Data-set, entity, project and raw files: each class through its states and result codes, reloads, the save of a
// second-generation data-set file and its read back, new files, the "dataSet" property, the project file's script
// methods, and the raw-file factories and read callbacks.
#include "qel/data/DataSetFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/data/tests/DataSetFileTestSupport.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/fio/FileResult.h"
#include "qel/value/Value.h"

namespace qel::test {
namespace {

// Counts the loads and unloads it is told of.
class CountingCallback : public FileCallback {
public:
    void OnFileLoaded(const FileEvent&) override { ++loads; }
    void OnFileUnloaded(const FileEvent&) override { ++unloads; }
    int loads = 0;
    int unloads = 0;
};

// A container that takes the files made for it, supplying bytes or not.
class TestContainer : public FileContainer {
public:
    void OnFileCreated(const FileCreationRecord& /*record*/, File& /*file*/) override { ++created; }
    int created = 0;
};

// A data-set file held back in a state of the test's choosing.
class StatefulDataSetFile : public DataSetFile {
public:
    explicit StatefulDataSetFile(const char* path)
        : DataSetFile(FileCreationRecord{Path(path), nullptr, false, nullptr, 0}) {}
    void Force(int32_t state) { SetLoadState(state); }
};

// The shape of an entity file with its hooks counted.
class ProbeEntityFile : public EntityFile {
public:
    ProbeEntityFile(const FileCreationRecord& record, bool newFile) : EntityFile(record, newFile) {}
    Result OnLoaded() override { ++loaded; return loadedResult; }
    Result OnUnloaded() override {
        ++unloaded;
        ++unloadsEver;
        return kResultOk;
    }
    Result OnCreateNew() override { ++created; return createdResult; }
    int loaded = 0;
    int unloaded = 0;
    int created = 0;
    Result loadedResult = kResultOk;
    Result createdResult = kResultOk;
    static inline int unloadsEver = 0;  // outlives the files
};

FileCreationRecord RecordFor(const std::string& path, FileContainer* owner = nullptr) {
    FileCreationRecord record;
    record.path = Path(path.c_str());
    record.owner = owner;
    return record;
}

class DataSetFiles : public DataSetFileTest {};

// ---------------------------------------------------------------------------------------------------------------
// The synchronous data-set file
// ---------------------------------------------------------------------------------------------------------------
TEST_F(DataSetFiles, ADataSetFileLoadsItsFirstDataSetAtItsFirstUpdate) {
    const EntityPtrT<DataSet> written = MakeChain({"root", "mid", "leaf"});
    const std::string withData = WriteEntity("scene.qel", written.Get());
    const std::string projectOnly = WriteProject("project.qel", {withData});
    struct Case {
        const char* name;
        std::string path;
        int32_t state;
        Result result;
    };
    const Case cases[] = {
        {"a data set", withData, File::kLoadStateLoaded, kResultOk},
        {"no data set", projectOnly, File::kLoadStateFailed, kResultNoDataSetInFile},
        {"no file", folder_.PathOf("absent.qel"), File::kLoadStateFailed, kResultNoEntityFormatter},
    };
    std::vector<FilePtr> held;  // a file leaves the file table with its last reference
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FilePtr pointer = File::GetOrCreateFile(Path(c.path.c_str()));
        ASSERT_TRUE(pointer);
        held.push_back(pointer);
        ASSERT_TRUE(pointer->GetEntityInfo().IsKindOf(DataSetFile::GetStaticEntityInfo()));
        EXPECT_EQ(pointer->GetLoadState(), File::kLoadStateLoading);  // read by its first update
        EXPECT_FALSE(pointer->UpdateLoad());
        EXPECT_EQ(pointer->GetLoadState(), c.state);
        EXPECT_EQ(pointer->GetLoadResult(), c.result);
    }
    const FilePtr loaded = File::GetOrCreateFile(Path(withData.c_str()));
    const DataSet* dataSet = static_cast<DataSetFile*>(loaded.Get())->GetDataSet().Get();
    ASSERT_NE(dataSet, nullptr);
    EXPECT_EQ(dataSet->GetDataList().count, 3u);
    EXPECT_EQ(GetLoadedDataSetOf(loaded.Get()), dataSet);
    EXPECT_EQ(GetLoadedDataSet(loaded).Get(), dataSet);
    // "las" is a data-set file too.
    EXPECT_TRUE(File::GetOrCreateFile(Path(folder_.PathOf("other.las").c_str()))
                    ->GetEntityInfo()
                    .IsKindOf(DataSetFile::GetStaticEntityInfo()));
}

TEST_F(DataSetFiles, ADataSetFileReloadsFromItsLoadedStateAndRefusesOneNeverAskedToLoad) {
    const std::string path = WriteEntity("reload.qel", MakeChain({"a"}).Get());
    const EntityPtrT<StatefulDataSetFile> file(new StatefulDataSetFile(path.c_str()));
    CountingCallback callback;
    FilePtr pointer(file.Get(), &callback);
    ASSERT_FALSE(file->UpdateLoad());
    EXPECT_EQ(callback.loads, 1);
    const EntityPtrT<DataSet> first = file->GetDataSet();

    EXPECT_EQ(file->Reload(), kResultOk);
    EXPECT_EQ(callback.unloads, 1);
    EXPECT_EQ(file->GetLoadState(), File::kLoadStateLoading);
    EXPECT_EQ(file->GetDataSet().Get(), first.Get());  // kept until the next load replaces it
    ASSERT_FALSE(file->UpdateLoad());
    EXPECT_EQ(callback.loads, 2);
    EXPECT_NE(file->GetDataSet().Get(), first.Get());

    for (int32_t state : {File::kLoadStateNotLoaded, 3}) {
        file->Force(state);
        EXPECT_EQ(file->Reload(), kResultFileNotLoaded);
        EXPECT_EQ(file->GetLoadState(), File::kLoadStateFailed);
        file->Force(state);
        EXPECT_FALSE(file->UpdateLoad());
        EXPECT_EQ(file->GetLoadResult(), kResultFileNotLoaded);
    }
    pointer.Reset(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Entity files
// ---------------------------------------------------------------------------------------------------------------
TEST_F(DataSetFiles, ASecondGenerationDataSetFileReadsOnThePoolAndOwnsItsDataSet) {
    const std::string withData = WriteEntity("scene.qel2", MakeChain({"root", "leaf"}).Get());
    const std::string projectOnly = WriteProject("project.qel2", {withData});
    struct Case {
        const char* name;
        std::string path;
        Result result;
    };
    const Case cases[] = {
        {"a data set", withData, kResultOk},
        {"the first entity is a project", projectOnly, kResultEntityFileContent},
        {"no file", folder_.PathOf("absent.qel2"), fio::kResultFileNotFound},
    };
    std::vector<FilePtr> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FilePtr pointer = File::GetOrCreateFile(Path(c.path.c_str()));
        ASSERT_TRUE(pointer);
        held.push_back(pointer);
        auto* file = static_cast<DataSetFile2*>(pointer.Get());
        ASSERT_TRUE(file->GetEntityInfo().IsKindOf(DataSetFile2::GetStaticEntityInfo()));
        EXPECT_EQ(file->GetLoadState(), File::kLoadStateLoading);
        EXPECT_TRUE(file->GetLoader());
        // The wait lets the pool run the read on this thread.
        EXPECT_EQ(file->WaitForLoad(), c.result);
        EXPECT_EQ(file->GetLoadState(), c.result == kResultOk ? File::kLoadStateLoaded : File::kLoadStateFailed);
        // A failed read keeps its reader; content the file refuses has been handed over, and the reader went.
        EXPECT_EQ(static_cast<bool>(file->GetLoader()), c.result == fio::kResultFileNotFound);
    }
    const FilePtr pointer = File::GetOrCreateFile(Path(withData.c_str()));
    auto* file = static_cast<DataSetFile2*>(pointer.Get());
    DataSet* dataSet = file->GetDataSet().Get();
    ASSERT_NE(dataSet, nullptr);
    EXPECT_EQ(dataSet->GetFile(), file);
    EXPECT_EQ(dataSet->GetDataList().count, 2u);
    // The computed "dataSet" property reads through the class's handler; a file-owned set is never ready.
    const PropertyInfo* property = FindProperty(*file, String("dataSet"));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(GetValue(*file, property).ToEntityPtr().Get(), dataSet);
    EXPECT_FALSE(dataSet->IsReady());
    EXPECT_EQ(GetLoadedDataSetOf(file), dataSet);
}

TEST_F(DataSetFiles, AnEntityFileReloadTellsItsReferrersAndReadsAgain) {
    const std::string path = WriteEntity("reload.qel2", MakeChain({"a", "b"}).Get());
    CountingCallback callback;
    FilePtr pointer(DataSetFile2::Create(RecordFor(path)).Get(), &callback);
    auto* file = static_cast<DataSetFile2*>(pointer.Get());
    ASSERT_TRUE(PumpLoad(*file));
    EXPECT_EQ(file->WaitForLoad(), kResultOk);  // loaded: the referrers are told now
    EXPECT_EQ(callback.loads, 1);
    const EntityPtrT<DataSet> first = file->GetDataSet();
    ASSERT_TRUE(first);

    EXPECT_EQ(file->Reload(), kResultOk);
    EXPECT_EQ(callback.unloads, 1);
    EXPECT_FALSE(file->GetDataSet());  // let go at once
    EXPECT_EQ(first->GetFile(), nullptr);
    EXPECT_EQ(file->GetLoadState(), File::kLoadStateLoading);
    EXPECT_EQ(file->WaitForLoad(), kResultOk);
    EXPECT_TRUE(file->GetDataSet());
    EXPECT_NE(file->GetDataSet().Get(), first.Get());
}

TEST_F(DataSetFiles, EntityFileStatesWithoutAReadAndItsHooksFailures) {
    TestContainer container;
    // A new file of a container that has no bytes for it is made by InitializeNew.
    ProbeEntityFile* fresh = new ProbeEntityFile(RecordFor(folder_.PathOf("new.qel2"), &container), true);
    const EntityPtr holdFresh(fresh);
    EXPECT_EQ(fresh->GetLoadState(), File::kLoadStateNotLoaded);
    EXPECT_FALSE(fresh->UpdateLoad());  // no reader
    EXPECT_EQ(fresh->WaitForLoad(), kResultFileNotLoaded);
    fresh->InitializeNew();
    EXPECT_EQ(fresh->created, 1);
    EXPECT_EQ(fresh->GetLoadState(), File::kLoadStateLoaded);

    ProbeEntityFile* refused = new ProbeEntityFile(RecordFor(folder_.PathOf("refused.qel2"), &container), true);
    const EntityPtr holdRefused(refused);
    refused->createdResult = kResultFailed;
    refused->InitializeNew();
    EXPECT_EQ(refused->GetLoadState(), File::kLoadStateFailed);
    EXPECT_EQ(refused->GetLoadResult(), kResultFailed);

    // A new file outside any container cannot be made.
    ProbeEntityFile* outside = new ProbeEntityFile(RecordFor(folder_.PathOf("outside.qel2")), true);
    const EntityPtr holdOutside(outside);
    EXPECT_EQ(outside->GetLoadState(), File::kLoadStateFailed);
    EXPECT_EQ(outside->GetLoadResult(), kResultEntityFileContent);

    // A read that succeeds but whose content is refused fails the file with the hook's code.
    const std::string path = WriteEntity("hooked.qel2", MakeChain({"a"}).Get());
    ProbeEntityFile* hooked = new ProbeEntityFile(RecordFor(path), false);
    const EntityPtr holdHooked(hooked);
    hooked->loadedResult = kResultNoDataSetInFile;
    EXPECT_EQ(hooked->WaitForLoad(), kResultNoDataSetInFile);
    EXPECT_EQ(hooked->loaded, 1);
    EXPECT_FALSE(hooked->GetLoader());

    // A loaded file lets go of its content when its last reference goes; one that never loaded has none.
    const int before = ProbeEntityFile::unloadsEver;
    {
        ProbeEntityFile* loaded = new ProbeEntityFile(RecordFor(path), false);
        const EntityPtr holdLoaded(loaded);
        EXPECT_EQ(loaded->WaitForLoad(), kResultOk);
        EXPECT_EQ(loaded->unloaded, 0);
    }
    EXPECT_EQ(ProbeEntityFile::unloadsEver, before + 1);
    {
        const EntityPtr holdFailed(new ProbeEntityFile(RecordFor(folder_.PathOf("absent.qel2")), false));
        EXPECT_NE(static_cast<File*>(holdFailed.Get())->WaitForLoad(), kResultOk);
    }
    EXPECT_EQ(ProbeEntityFile::unloadsEver, before + 1);
}

TEST_F(DataSetFiles, NewSecondGenerationFilesAreMadeOnlyWhereAContainerCanTakeThem) {
    TestContainer container;
    FileCreationRecord withBytes = RecordFor(folder_.PathOf("bytes.qel2"), &container);
    const char bytes[] = "x";
    withBytes.hasData = true;
    withBytes.data = bytes;
    withBytes.dataSize = 1;
    struct Case {
        const char* name;
        FileCreationRecord record;
        int32_t state;
    };
    const Case cases[] = {
        {"in a container", RecordFor(folder_.PathOf("fresh.qel2"), &container), File::kLoadStateLoaded},
        {"outside any container", RecordFor(folder_.PathOf("none.qel2")), File::kLoadStateFailed},
        {"the container has bytes for it", withBytes, File::kLoadStateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FilePtr pointer = DataSetFile2::CreateNew(c.record);
        auto* file = static_cast<DataSetFile2*>(pointer.Get());
        EXPECT_EQ(file->GetLoadState(), c.state);
        if (c.state == File::kLoadStateLoaded) {
            ASSERT_TRUE(file->GetDataSet());
            EXPECT_EQ(file->GetDataSet()->GetFile(), file);
            EXPECT_EQ(file->GetDataSet()->GetDataList().count, 0u);
        } else {
            EXPECT_EQ(file->GetLoadResult(), kResultEntityFileContent);
            EXPECT_EQ(file->Save(), kResultEntityFileContent);  // nothing to save
        }
    }
    const FilePtr project = ProjectFile::CreateNew(RecordFor(folder_.PathOf("new.qlp2"), &container));
    EXPECT_TRUE(static_cast<ProjectFile*>(project.Get())->GetProject());
}

TEST_F(DataSetFiles, ASavedDataSetFileIsVersionTwoXmlAndReadsBackEqual) {
    const std::string path = folder_.PathOf("saved.qel2");
    TestContainer container;
    EntitySerializer original;
    {
        const FilePtr pointer = DataSetFile2::CreateNew(RecordFor(path, &container));
        auto* file = static_cast<DataSetFile2*>(pointer.Get());
        const EntityPtrT<DataSet> chain = MakeChain({"root", "mid", "leaf"});
        DataSet* dataSet = file->GetDataSet().Get();
        ASSERT_NE(dataSet, nullptr);
        for (const char* name : {"root", "mid", "leaf"}) {
            const EntityPtrT<Data> data = chain->GetData(String(name));
            ASSERT_EQ(chain->RemoveData(data.Get()), kResultOk);
            ASSERT_EQ(dataSet->AddData(data.Get()), kResultOk);
        }
        ASSERT_EQ(file->Save(), kResultOk);
        ASSERT_EQ(original.AddEntity(dataSet), kResultOk);
    }
    const std::string text = TemporaryFolder::Read(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("<qel formatVersion=\"2\""), std::string::npos);

    const FilePtr pointer = DataSetFile2::Create(RecordFor(path));
    auto* reread = static_cast<DataSetFile2*>(pointer.Get());
    ASSERT_EQ(reread->WaitForLoad(), kResultOk);
    EntitySerializer copy;
    ASSERT_EQ(copy.AddEntity(reread->GetDataSet().Get()), kResultOk);
    EXPECT_EQ(DescribeEntityList(copy), DescribeEntityList(original));
    EXPECT_EQ(copy.GetEntityCount(), original.GetEntityCount());
}

TEST_F(DataSetFiles, ADataSetOutlivingItsFileNoLongerNamesIt) {
    const std::string path = WriteEntity("owner.qel2", MakeChain({"a"}).Get());
    EntityPtrT<DataSet> kept;
    {
        const FilePtr pointer = DataSetFile2::Create(RecordFor(path));
        ASSERT_EQ(pointer->WaitForLoad(), kResultOk);
        kept = static_cast<DataSetFile2*>(pointer.Get())->GetDataSet();
        ASSERT_NE(kept->GetFile(), nullptr);
    }
    EXPECT_EQ(kept->GetFile(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Project files
// ---------------------------------------------------------------------------------------------------------------
TEST_F(DataSetFiles, AProjectFileLoadsItsProjectAndSavesIt) {
    const std::string listed = folder_.PathOf("listed.qel2");
    const std::string path = WriteProject("game.qlp2", {listed});
    const FilePtr pointer = File::GetOrCreateFile(Path(path.c_str()));
    auto* file = static_cast<ProjectFile*>(pointer.Get());
    ASSERT_TRUE(file->GetEntityInfo().IsKindOf(ProjectFile::GetStaticEntityInfo()));
    ASSERT_EQ(file->WaitForLoad(), kResultOk);
    ASSERT_TRUE(file->GetProject());
    EXPECT_EQ(file->GetProject()->GetDataSetPaths().count, 1u);
    EXPECT_EQ(file->GetProject()->SetCurrentDataSetPath(Path(listed.c_str())), kResultOk);
    ASSERT_EQ(file->Save(), kResultOk);
    EntityPtrT<Project> reread;
    ASSERT_EQ(Project::LoadProject(Path(path.c_str()), reread), kResultOk);
    EXPECT_EQ(reread->GetCurrentDataSetPath(), Path(listed.c_str()));

    // A data-set file's content is not a project.
    const std::string dataSetPath = WriteEntity("scene.qlp2", MakeChain({"a"}).Get());
    EXPECT_EQ(File::GetOrCreateFile(Path(dataSetPath.c_str()))->WaitForLoad(), kResultEntityFileContent);
}

TEST_F(DataSetFiles, SetCurrentDataSetFileTakesAFileADataSetOrAPathAndNamesEachRefusal) {
    const std::string listed = WriteEntity("listed.qel2", MakeChain({"a"}).Get());
    const std::string path = WriteProject("game.qlp2", {listed, "7"});
    const FilePtr pointer = File::GetOrCreateFile(Path(path.c_str()));
    auto* file = static_cast<ProjectFile*>(pointer.Get());
    ASSERT_EQ(file->WaitForLoad(), kResultOk);
    const FilePtr dataSetFile = File::GetOrCreateFile(Path(listed.c_str()));
    ASSERT_EQ(dataSetFile->WaitForLoad(), kResultOk);
    const EntityPtrT<DataSet> loose = DataSet::Create();
    SetEntity("pf", file);
    SetEntity("dsf", dataSetFile.Get());
    SetEntity("owned", static_cast<DataSetFile2*>(dataSetFile.Get())->GetDataSet().Get());
    SetEntity("loose", loose.Get());
    SetEntity("other", MakeChain({"x"}).Get());
    struct Case {
        const char* chunk;
        const char* error;  // a part of the message; null: none
        const char* current;
    };
    const Case cases[] = {
        {"pf:SetCurrentDataSetFile(dsf)", nullptr, listed.c_str()},
        {"pf:SetCurrentDataSetFile(7)", nullptr, "7"},
        {"pf:SetCurrentDataSetFile(owned)", nullptr, listed.c_str()},
        {"pf:SetCurrentDataSetFile(loose)", "arg2 data set is not own by a DataSetFile2", nullptr},
        {"pf:SetCurrentDataSetFile(true)", "arg must be a DataSetFile entity, DataSet entity or string.", nullptr},
        {"pf:SetCurrentDataSetFile(pf)", "arg must be a DataSetFile entity, DataSet entity or string.", nullptr},
        {"pf:SetCurrentDataSetFile('elsewhere.qel2')", "ProjectFile.SetCurrentDataSet failed. error:", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string message = Run(c.chunk);
        if (c.error == nullptr) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(file->GetProject()->GetCurrentDataSetPath(), Path(c.current));
        } else {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
    }
    // Without a project the file says so.
    EXPECT_EQ(file->Reload(), kResultOk);
    const std::string message = Run("pf:SetCurrentDataSetFile(dsf)");
    EXPECT_NE(message.find("has no project instance."), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(Run("dsf:Save()"), "");
}

// ---------------------------------------------------------------------------------------------------------------
// Raw files
// ---------------------------------------------------------------------------------------------------------------

// Reaches the read callback's notifications with transfers of the test's making.
class ProbeReadCallback : public impl::RawFileReadCallback {
public:
    using RawFileReadCallback::RawFileReadCallback;
    void Open(fs::StreamTransfer* transfer) { OnOpen(transfer); }
    void Read(fs::StreamTransfer* transfer) { OnRead(transfer); }
};

class UnstartedRawFile : public RawFile {
public:
    explicit UnstartedRawFile(const FileCreationRecord& record) : RawFile(record, kCategoryPlain) {}
};

TEST_F(DataSetFiles, RawFilesComeFromTheDefaultAndConnectPointFactoriesWithTheirCategories) {
    const std::string plain = folder_.Write("notes.txt", "plain bytes");
    const std::string points = folder_.Write("pitch.qcnp", "connect points");
    const FilePtr plainFile = File::GetOrCreateFile(Path(plain.c_str()));
    const FilePtr pointsFile = File::GetOrCreateFile(Path(points.c_str()));
    ASSERT_NE(AsRawFile(plainFile.Get()), nullptr);
    ASSERT_NE(AsRawFile(pointsFile.Get()), nullptr);
    EXPECT_EQ(&plainFile->GetEntityInfo(), &RawFile::GetClassInfo());
    EXPECT_EQ(&pointsFile->GetEntityInfo(), &ConnectPointFile::GetClassInfo());
    EXPECT_EQ(AsRawFile(plainFile.Get())->GetCategory(), RawFile::kCategoryPlain);
    EXPECT_EQ(AsRawFile(pointsFile.Get())->GetCategory(), RawFile::kCategoryConnectPoint);
    EXPECT_EQ(plainFile->WaitForLoad(), kResultOk);
    EXPECT_EQ(AsRawFile(plainFile.Get())->GetDataSize(), 11u);
    EXPECT_EQ(EntityInfo::FindClass(String("RawFile")), &RawFile::GetClassInfo());
    EXPECT_EQ(EntityInfo::FindClass(String("ConnectPointFile")), &ConnectPointFile::GetClassInfo());
}

TEST_F(DataSetFiles, RawFileReadCallbacksFailTheFileWithTheirCodes) {
    const std::string path = folder_.Write("bytes.bin", "0123456789");
    struct Case {
        const char* name;
        bool open;          // the notification: open, else read
        Result transfer;    // the transfer's result
        uint64_t done;      // bytes moved (a read)
        Result error;
    };
    const Case cases[] = {
        {"the open failed", true, kResultFailed, 0, kResultFileOpenFailed},
        {"the read failed", false, kResultFailed, 0, kResultFileReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityPtrT<UnstartedRawFile> file(new UnstartedRawFile(RecordFor(path)));
        ProbeReadCallback* callback = new ProbeReadCallback(file.Get());
        const SharedPtr<impl::RawFileReadCallback> hold(callback);
        fs::StreamTransfer transfer;
        transfer.result = c.transfer;
        transfer.done = c.done;
        transfer.total = c.done;
        transfer.flags.store(fs::StreamTransfer::kFlagFinished);
        if (c.open) {
            callback->Open(&transfer);
        } else {
            ASSERT_NE(file->AllocateBuffer(10), nullptr);
            callback->Read(&transfer);
        }
        EXPECT_EQ(file->GetLoadState(), File::kLoadStateFailed);
        EXPECT_EQ(file->GetLoadResult(), c.error);
    }
    EXPECT_EQ(static_cast<uint32_t>(kResultFileLoaderFailed), 0x84E8905Bu);
    EXPECT_EQ(static_cast<uint32_t>(kResultFileReadFailed), 0x84E8905Eu);
}

TEST_F(DataSetFiles, AReloadOfALoadingRawFileWaitsForTheReadAndReadsAgain) {
    const std::string path = folder_.Write("reload.bin", "first");
    const FilePtr pointer = RawFile::Create(RecordFor(path), RawFile::kCategoryPlain);
    RawFile* file = AsRawFile(pointer.Get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLoadState(), File::kLoadStateLoading);
    folder_.Write("reload.bin", "second read");
    EXPECT_EQ(file->Reload(), kResultOk);
    EXPECT_EQ(file->WaitForLoad(), kResultOk);
    ASSERT_EQ(file->GetDataSize(), 11u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->GetData()), 11), "second read");
}

}  // namespace
}  // namespace qel::test
