// Data-set references: the referenced file's data join the owner data set under the reference, overrides made
// before a save come back after a reload, a file that leads back to the loading one loads nothing, and nested
// references build their reference paths from both references' names.
#include <gtest/gtest.h>

#include <string>

#include "qel/data/DataSetReference.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/data/tests/DataSetFileTestSupport.h"
#include "qel/entity/PropertyValues.h"
#include "qel/serial/DataSetDifference.h"

namespace qel::test {
namespace {

class DataSetReferences : public DataSetFileTest {
protected:
    void SetUp() override {
        DataSetFileTest::SetUp();
        RegisterDifferenceClasses();
        RegisterDataSetReferenceClasses();
    }

    // Writes a data set holding the named references (name, target path) as the file name; its path.
    std::string WriteReferencing(const char* name, std::initializer_list<std::pair<const char*, std::string>> refs) {
        const EntityPtrT<DataSet> dataSet = DataSet::Create();
        for (const auto& [refName, target] : refs) {
            const EntityPtrT<DataSetReference> reference = DataSetReference::Create();
            reference->SetNameAndReferencePath(String(refName));
            reference->referenceFilePath = Path(target.c_str());
            EXPECT_EQ(dataSet->AddData(reference.Get()), kResultOk);
        }
        return WriteEntity(name, dataSet.Get());
    }
    // Registers the file of path with the file registry and loads it, as the game does before references to it
    // are read.
    void Register(const std::string& path) {
        FilePtr file = File::GetOrCreateFile(Path(path.c_str()));
        ASSERT_TRUE(file);
        ASSERT_TRUE(PumpLoad(*file.Get()));
        ASSERT_FALSE(Failed(file->GetLoadResult()));
        registered_.push_back(file);
    }
    // Reads path (running its post-load work) and answers its data set; reader keeps the entities.
    static DataSet* ReadDataSet(EntitySerializer& reader, const std::string& path) {
        EXPECT_EQ(reader.Read(Path(path.c_str())), kResultOk);
        for (uint32_t i = 0; i < reader.GetEntityCount(); ++i) {
            Entity* entity = reader.GetEntity(i).Get();
            if (entity != nullptr && entity->GetEntityInfo().IsKindOf(DataSet::GetStaticEntityInfo())) {
                return static_cast<DataSet*>(entity);
            }
        }
        return nullptr;
    }
    static DataSetReference* ReferenceIn(DataSet& dataSet, const char* name) {
        EntityPtrT<Data> data = dataSet.GetData(String(name));
        if (!data || !data->GetEntityInfo().IsKindOf(DataSetReference::GetStaticEntityInfo())) return nullptr;
        return static_cast<DataSetReference*>(data.Get());
    }
    static TransformData* Referenced(const DataSetReference& reference, const char* name) {
        StringMap<EntityPtr> data;
        reference.GetReferencedData(data);
        const EntityPtr* found = data.FindValue(String(name));
        return found != nullptr ? static_cast<TransformData*>(found->Get()) : nullptr;
    }

    std::vector<FilePtr> registered_;
};

TEST_F(DataSetReferences, ReferencedRootsHangUnderTheReferenceAndJoinTheOwnerSet) {
    const std::string piece = WriteEntity("piece.qel", MakeChain({"a", "b"}).Get());
    Register(piece);
    const std::string level = WriteReferencing("level.qel", {{"ref", piece}});
    EntitySerializer reader;
    DataSet* dataSet = ReadDataSet(reader, level);
    ASSERT_NE(dataSet, nullptr);
    DataSetReference* reference = ReferenceIn(*dataSet, "ref");
    ASSERT_NE(reference, nullptr);
    TransformData* a = Referenced(*reference, "a");
    TransformData* b = Referenced(*reference, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetParent().Get(), reference);  // a root of the piece
    EXPECT_EQ(b->GetParent().Get(), a);          // kept its own parent
    EXPECT_EQ(a->GetReference(), reference);
    EXPECT_EQ(a->GetDataSet().Get(), dataSet);
    EXPECT_EQ(dataSet->GetReferenceDataList().count, 2u);
    EXPECT_EQ(dataSet->GetData(a->GetReferencePath()).Get(), a);
}

TEST_F(DataSetReferences, OverridesSavedWithTheReferenceComeBackAfterAReload) {
    const std::string piece = WriteEntity("piece.qel", MakeChain({"a", "b"}).Get());
    Register(piece);
    const std::string level = WriteReferencing("level.qel", {{"ref", piece}});
    std::string saved;
    uint32_t changedFlags = 0;
    {
        EntitySerializer reader;
        DataSet* dataSet = ReadDataSet(reader, level);
        ASSERT_NE(dataSet, nullptr);
        DataSetReference* reference = ReferenceIn(*dataSet, "ref");
        ASSERT_NE(reference, nullptr);
        TransformData* a = Referenced(*reference, "a");
        ASSERT_NE(a, nullptr);
        changedFlags = a->GetFlags() ^ TransformData::ENABLE_SELECTION;
        SetValueAt(*a, a->GetEntityInfo().FindProperty(String("flags")), 0, Value(changedFlags), true);

        dataSet->CallOnPreSave();
        ASSERT_TRUE(reference->GetDataSetDifference());
        const EntityDifference* onA = reference->GetDataSetDifference()->Find(String("a"));
        ASSERT_NE(onA, nullptr);
        ASSERT_EQ(onA->GetChanges().count, 1u);
        EXPECT_EQ(onA->GetOwner(), reference);
        EXPECT_EQ(reference->GetDataSetDifference()->Find(String("b"))->GetChanges().count, 0u);
        saved = WriteEntity("saved.qel", dataSet);
        dataSet->CallOnPostSave(true);
        EXPECT_FALSE(reference->GetDataSetDifference());
    }

    EntitySerializer reader;
    DataSet* reloaded = ReadDataSet(reader, saved);
    ASSERT_NE(reloaded, nullptr);
    DataSetReference* reference = ReferenceIn(*reloaded, "ref");
    ASSERT_NE(reference, nullptr);
    TransformData* a = Referenced(*reference, "a");
    TransformData* b = Referenced(*reference, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetFlags(), changedFlags);
    EXPECT_EQ(b->GetFlags(), TransformData::kDefaultFlags);
    EXPECT_FALSE(reference->GetDataSetDifference());  // applied and released
    // The saved file carries the override, not the referenced data.
    EXPECT_EQ(reloaded->GetDataList().count, 1u);
}

TEST_F(DataSetReferences, AFileThatLeadsBackToTheLoadingOneLoadsNothing) {
    const std::string first = folder_.PathOf("first.qel");
    const std::string second = folder_.PathOf("second.qel");
    WriteReferencing("first.qel", {{"toSecond", second}});
    WriteReferencing("second.qel", {{"toFirst", first}});
    const std::string self = folder_.PathOf("self.qel");
    WriteReferencing("self.qel", {{"toSelf", self}});
    for (const std::string& path : {first, second, self}) Register(path);

    struct Case {
        const char* what;
        std::string path;
        const char* reference;
    };
    for (const Case& row : {Case{"through another file", first, "toSecond"}, Case{"itself", self, "toSelf"}}) {
        SCOPED_TRACE(row.what);
        EntitySerializer reader;
        DataSet* dataSet = ReadDataSet(reader, row.path);
        ASSERT_NE(dataSet, nullptr);
        DataSetReference* reference = ReferenceIn(*dataSet, row.reference);
        ASSERT_NE(reference, nullptr);
        StringMap<EntityPtr> data;
        reference->GetReferencedData(data);
        EXPECT_EQ(data.count, 0u);
        EXPECT_EQ(dataSet->GetReferenceDataList().count, 0u);
    }
}

TEST_F(DataSetReferences, NestedReferencesPrefixTheirDataWithBothNames) {
    const std::string piece = WriteEntity("piece.qel", MakeChain({"a"}).Get());
    Register(piece);
    const std::string middle = WriteReferencing("middle.qel", {{"inner", piece}});
    Register(middle);
    const std::string level = WriteReferencing("level.qel", {{"outer", middle}});
    EntitySerializer reader;
    DataSet* dataSet = ReadDataSet(reader, level);
    ASSERT_NE(dataSet, nullptr);
    DataSetReference* outer = ReferenceIn(*dataSet, "outer");
    ASSERT_NE(outer, nullptr);
    TransformData* inner = Referenced(*outer, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetReference(), outer);
    EXPECT_STREQ(inner->GetReferencePath().GetText(), JoinReferencePath(String("outer"), String("inner")).GetText());
    TransformData* a = Referenced(*outer, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetReference(), inner);  // kept the reference it came through
    EXPECT_STREQ(a->GetReferencePath().GetText(),
                 JoinReferencePath(JoinReferencePath(String("outer"), String("inner")), String("a")).GetText());
    EXPECT_EQ(dataSet->GetData(a->GetReferencePath()).Get(), a);

    // Renaming the outer reference rebuilds the paths below it, the names stay.
    outer->SetName(String("renamed"));
    EXPECT_STREQ(a->GetName().GetText(), "a");
    EXPECT_STREQ(a->GetReferencePath().GetText(),
                 JoinReferencePath(JoinReferencePath(String("renamed"), String("inner")), String("a")).GetText());
}

TEST_F(DataSetReferences, AScriptWriteOfThePathKeepsItOnlyForARegisteredFile) {
    const std::string piece = WriteEntity("piece.qel", MakeChain({"a"}).Get());
    Register(piece);
    const std::string unknown = folder_.PathOf("unknown.qel");
    struct Case {
        std::string written;
        std::string kept;
        bool hasFile;
    };
    for (const Case& row : {Case{piece, piece, true}, Case{unknown, "", false}, Case{"", "", false}}) {
        SCOPED_TRACE(row.written);
        const EntityPtrT<DataSetReference> reference = DataSetReference::Create();
        reference->referenceFilePath = Path("before.qel");
        SetEntity("reference", reference.Get());
        EXPECT_EQ(Run(("reference.referenceFilePath = '" + row.written + "'").c_str()), "");
        EXPECT_STREQ(reference->referenceFilePath.GetText(), row.kept.c_str());
        EXPECT_EQ(static_cast<bool>(reference->referenceFile), row.hasFile);
        StringMap<EntityPtr> data;
        reference->GetReferencedData(data);
        EXPECT_EQ(data.count, 0u);  // nothing is loaded until the referencing file is read again
    }
    EXPECT_EQ(Run("reference = nil"), "");
}

}  // namespace
}  // namespace qel::test
