// Materials: the class and its ten properties, the defaults of a new material, the file kinds of its paths, the
// loaded values of an entity file, and the body's reports to the material listener.
#include "qel/data/Material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/data/Group.h"
#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel::test {
namespace {

constexpr uint32_t kRW = PropertyAccessor::kFlagReadable | PropertyAccessor::kFlagWritable |
                         PropertyAccessor::kFlagReadableInEditor | PropertyAccessor::kFlagWritableInEditor;
constexpr uint32_t kHiddenRW = PropertyAccessor::kFlagReadable | PropertyAccessor::kFlagWritable;

class MaterialTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        MaterialData::RegisterEntity();
        MaterialBody::RegisterEntity();
        Group::RegisterEntity();
    }
    void TearDown() override {
        SetMaterialListener(nullptr);
        DataClassTest::TearDown();
    }

    static Value Read(Entity& entity, const char* name) {
        return GetValue(entity, FindProperty(entity, String(name)));
    }
};

// Writes every call it gets as "set:<entity>" or "clear:<entity>" with the entity the handle names.
class RecordingListener final : public MaterialListener {
public:
    void OnMaterialFlagSet(const SharedPtr<impl::HandlerT<Entity>>& material) override { Record("set", material); }
    void OnMaterialFlagClear(const SharedPtr<impl::HandlerT<Entity>>& material) override {
        Record("clear", material);
    }

    std::vector<std::string> calls;
    std::vector<const Entity*> entities;

private:
    void Record(const char* what, const SharedPtr<impl::HandlerT<Entity>>& material) {
        calls.push_back(what);
        entities.push_back(material ? material->PeekEntity() : nullptr);
    }
};

TEST_F(MaterialTest, TheClassRegistersItsTenPropertiesInOrder) {
    const EntityInfo& info = MaterialData::GetClassInfo();
    EXPECT_EQ(EntityInfo::FindClass(String("Material")), &info);
    EXPECT_EQ(info.version, 5);
    EXPECT_EQ(info.superClass, Data::GetStaticEntityInfo());
    EXPECT_EQ(info.block, 1);
    EXPECT_NE(info.createFunc, nullptr);
    EXPECT_NE(info.scriptConstructor, nullptr);
    EXPECT_EQ(info.category, String("Material"));
    EXPECT_EQ(MaterialBody::GetClassInfo().superClass, DataBody::GetStaticEntityInfo());
    EXPECT_EQ(EntityInfo::FindClass(String("MaterialBody")), &MaterialBody::GetClassInfo());

    const struct {
        const char* name;
        int32_t type;
        uint32_t access;
        bool handler;
    } properties[] = {
        {"materialName", kTypeString, kRW, false},     {"shader", kTypePath, kRW, false},
        {"diffuseTexture", kTypePath, kRW, true},      {"srmTexture", kTypePath, kRW, true},
        {"normalTexture", kTypePath, kRW, true},       {"materialMapTexture", kTypePath, kRW, true},
        {"materialIndex", kTypeUInt8, kRW, false},     {"diffuseColor", kTypeColor, kRW, false},
        {"specularColor", kTypeColor, kRW, false},     {"qmtrPath", kTypePath, kHiddenRW, true},
    };
    int16_t index = 0;
    for (const auto& row : properties) {
        const PropertyInfo* property = info.FindProperty(String(row.name));
        ASSERT_NE(property, nullptr) << row.name;
        EXPECT_EQ(property->index, index++) << row.name;
        EXPECT_EQ(property->type, row.type) << row.name;
        EXPECT_EQ(property->container, kContainerStaticArray) << row.name;
        ASSERT_NE(property->accessor, nullptr) << row.name;
        EXPECT_EQ(property->accessor->flags & 0xF, row.access) << row.name;
        EXPECT_EQ(property->accessor->handler != nullptr, row.handler) << row.name;
    }
    // The normal texture is stored before the srm texture.
    EXPECT_LT(info.FindProperty(String("normalTexture"))->offset, info.FindProperty(String("srmTexture"))->offset);
}

TEST_F(MaterialTest, ANewMaterialIsWhiteWithoutSpecularAndEmptyPaths) {
    const EntityPtr material = MaterialData::Create();
    EXPECT_EQ(Read(*material, "diffuseColor").ToColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Read(*material, "specularColor").ToColor(), Color(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Read(*material, "materialIndex").ToUInt8(), 0);
    for (const char* name : {"materialName", "shader", "diffuseTexture", "srmTexture", "normalTexture",
                             "materialMapTexture", "qmtrPath"}) {
        EXPECT_TRUE(Read(*material, name).ToString().IsEmpty()) << name;
    }
}

TEST_F(MaterialTest, TheTexturePickersOfferQtexAndTheOtherPathsNothing) {
    const EntityPtr material = MaterialData::Create();
    const struct {
        const char* name;
        bool handled;
        const char* kinds;
    } cases[] = {
        {"diffuseTexture", true, "qtex"}, {"srmTexture", true, "qtex"},   {"normalTexture", true, "qtex"},
        {"materialMapTexture", true, "qtex"}, {"qmtrPath", false, ""},    {"shader", false, ""},
    };
    for (const auto& row : cases) {
        const PropertyInfo* property = FindProperty(*material, String(row.name));
        ASSERT_NE(property, nullptr) << row.name;
        DynamicArray<String> kinds;
        bool handled = false;
        PropertyEventHandler* handler = property->accessor != nullptr ? property->accessor->handler : nullptr;
        if (handler != nullptr) {
            PropertyAccessContext context;
            context.object = material.Get();
            context.descriptor = property;
            context.ownerClass = &MaterialData::GetClassInfo();
            handled = handler->GetFileExtensions(context, kinds);
        }
        EXPECT_EQ(handled, row.handled) << row.name;
        std::string joined;
        for (const String& kind : kinds) joined += kind.GetText();
        EXPECT_EQ(joined, row.kinds) << row.name;
    }
}

TEST_F(MaterialTest, AMaterialReadFromAnEntityFileKeepsItsValues) {
    ScratchFolder folder;
    const EntityPtr made = MaterialData::Create();
    auto* material = static_cast<MaterialData*>(made.Get());
    material->materialName = String("turf");
    material->shader = Path("shaders/grass.qfx");
    material->diffuseTexture = Path("textures/grass.qtex");
    material->srmTexture = Path("textures/grass_srm.qtex");
    material->normalTexture = Path("textures/grass_n.qtex");
    material->materialIndex = 7;
    material->diffuseColor = Color(0.25f, 0.5f, 0.75f, 1.0f);
    material->specularColor = Color(0.5f, 0.5f, 0.5f, 0.125f);

    const std::vector<EntityPtr> read = RoundTrip({material}, folder.PathOf("material.qel2"));
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(&read[0]->GetEntityInfo(), &MaterialData::GetClassInfo());
    const auto* copy = static_cast<const MaterialData*>(read[0].Get());
    EXPECT_EQ(copy->materialName, String("turf"));
    EXPECT_EQ(copy->shader, Path("shaders/grass.qfx"));
    EXPECT_EQ(copy->diffuseTexture, Path("textures/grass.qtex"));
    EXPECT_EQ(copy->srmTexture, Path("textures/grass_srm.qtex"));
    EXPECT_EQ(copy->normalTexture, Path("textures/grass_n.qtex"));
    EXPECT_TRUE(copy->materialMapTexture.IsEmpty());
    EXPECT_EQ(copy->materialIndex, 7);
    EXPECT_EQ(copy->diffuseColor, Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(copy->specularColor, Color(0.5f, 0.5f, 0.5f, 0.125f));
}

TEST_F(MaterialTest, TheBodyReportsItsMaterialToTheListenerOnEveryRefreshAndUpdate) {
    const EntityPtr made = MaterialData::Create();
    auto* material = static_cast<MaterialData*>(made.Get());
    const EntityPtrT<DataBodySet> set = DataBodySet::Create(nullptr);
    const EntityPtrT<DataBody> body = set->CreateDataBodyFor(*material);
    ASSERT_TRUE(body);
    ASSERT_EQ(&body->GetEntityInfo(), &MaterialBody::GetClassInfo());

    // Without a listener, refreshing and updating do nothing.
    body->Refresh();
    body->Update();

    RecordingListener listener;
    SetMaterialListener(&listener);
    body->Refresh();
    body->SetFlags(MaterialBody::kFlagMaterial);
    body->Update();
    body->ClearFlags(MaterialBody::kFlagMaterial);
    body->Update();
    body->SetUp();  // set-up, activation and deactivation report nothing
    body->Activate();
    body->Deactivate();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"clear", "set", "clear"}));
    EXPECT_EQ(listener.entities, (std::vector<const Entity*>{material, material, material}));

    // A body bound to another class of data, or to none, reports nothing.
    const EntityPtr group = Group::Create();
    body->SetData(static_cast<Data*>(group.Get()));
    body->Update();
    body->SetData(nullptr);
    body->Refresh();
    EXPECT_EQ(listener.calls.size(), 3u);
}

TEST_F(MaterialTest, AChangedMaterialAsksItsBodySetForAnUpdate) {
    const EntityPtr made = MaterialData::Create();
    auto* material = static_cast<MaterialData*>(made.Get());
    const EntityPtrT<DataBodySet> set = DataBodySet::Create(nullptr);
    const EntityPtrT<DataBody> body = set->CreateDataBodyFor(*material);
    ASSERT_TRUE(body);
    body->ClearFlags(DataBody::kFlagUpdateRequested);
    body->OnDataChanged(true);
    EXPECT_NE(body->GetFlags() & DataBody::kFlagUpdateRequested, 0u);
}

}  // namespace
}  // namespace qel::test
