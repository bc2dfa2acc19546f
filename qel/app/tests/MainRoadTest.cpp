// The content road end to end: the core module started, an XML data-set file with a three-level transform
// hierarchy (pivot and shear on the middle level) loaded through a second-generation data-set file made inside a
// block package's allocation scope, its data, world matrices and transforms checked against values worked out
// here, its body set made and updated once per body, and the core module's end leaving nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input/ScriptedInput.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/AllocationContext.h"
#include "qel/app/BlockStackAllocator.h"
#include "qel/app/CoreModule.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataSet.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/DataSetFile.h"
#include "qel/data/TransformData.h"
#include "qel/data/TransformEntity.h"
#include "qel/data/tests/FakeBlockPackage.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/File.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/job/JobPool.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/tests/SerialFixture.h"

namespace qel::test {
namespace {

constexpr double kTolerance = 1e-4;

int roadUpdates = 0;

// A transform body that counts its updates.
class RoadBody : public TransformDataBody {
public:
    void Update() override {
        TransformDataBody::Update();
        ++roadUpdates;
    }
};

// "RoadTransformData": a transform data whose run-time form is a RoadBody.
class RoadTransformData : public TransformData {
public:
    RoadTransformData() = default;
    explicit RoadTransformData(impl::EntityLoadContext& context) : TransformData(context) {}
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static const ClassDescription kDescription = {"RoadTransformData", &RoadTransformData::GetStaticEntityInfo,
                                                      &TransformData::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
        static impl::StaticEntityInfo info(String("RoadTransformData"), TransformData::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(RoadTransformData)), 0, true, false,
                                           new EntityLoadCreateFuncT<RoadTransformData>(), nullptr, nullptr, nullptr,
                                           kAllocationTagCore);
        static const bool described = (info.Get()->SetDescription(&kDescription), true);
        (void)described;
        return info.Get();
    }
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& /*context*/) override { body.Reset(new RoadBody()); }
};

// ---- the expected values, worked out in double precision from the definitions ----

struct M4 {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};  // m[row][column]
};

M4 Multiply(const M4& a, const M4& b) {
    M4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = 0;
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
        }
    }
    return r;
}

M4 Translate(double x, double y, double z) {
    M4 r;
    r.m[0][3] = x;
    r.m[1][3] = y;
    r.m[2][3] = z;
    return r;
}

M4 Rotate(double x, double y, double z, double w) {
    M4 r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - z * w);
    r.m[0][2] = 2 * (x * z + y * w);
    r.m[1][0] = 2 * (x * y + z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - x * w);
    r.m[2][0] = 2 * (x * z - y * w);
    r.m[2][1] = 2 * (y * z + x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

struct Placement {
    double scale[3];
    double rotation[4];  // x, y, z, w
    double translation[3];
    double shear[3];
    double pivot[3];
    double pivotTranslation[3];
};

// L = T(t + q + p) · R · H · S · T(-p); H has the columns (1, 0, 0), (shear.x, 1, 0), (shear.y, shear.z, 1).
M4 Local(const Placement& p) {
    M4 shear;
    shear.m[0][1] = p.shear[0];
    shear.m[0][2] = p.shear[1];
    shear.m[1][2] = p.shear[2];
    M4 scale;
    for (int i = 0; i < 3; ++i) scale.m[i][i] = p.scale[i];
    const M4 moveIn = Translate(p.translation[0] + p.pivotTranslation[0] + p.pivot[0],
                                p.translation[1] + p.pivotTranslation[1] + p.pivot[1],
                                p.translation[2] + p.pivotTranslation[2] + p.pivot[2]);
    const M4 rotate = Rotate(p.rotation[0], p.rotation[1], p.rotation[2], p.rotation[3]);
    return Multiply(Multiply(Multiply(Multiply(moveIn, rotate), shear), scale),
                    Translate(-p.pivot[0], -p.pivot[1], -p.pivot[2]));
}

void ExpectMatrixNear(const Matrix4& actual, const M4& expected) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.columns[column][row], expected.m[row][column], kTolerance)
                << "row " << row << " column " << column;
        }
    }
}

const double kHalfRoot2 = std::sqrt(0.5);
const Placement kRoot = {{1, 1, 1}, {0, 0, kHalfRoot2, kHalfRoot2}, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
const Placement kMiddle = {{2, 1, 1}, {kHalfRoot2, 0, 0, kHalfRoot2}, {0, 1, 0}, {0.5, 0, 0.25}, {1, 0, 0}, {0, 0, 2}};
const Placement kLeaf = {{1, 1, 3}, {0, 0, 0, 1}, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

EntityPtrT<RoadTransformData> MakePlaced(const char* name, const Placement& p) {
    EntityPtrT<RoadTransformData> data(new RoadTransformData());
    data->SetNameAndReferencePath(String(name));
    data->GetShearTransformEntity()->shearTransform.shear =
        Vector3(static_cast<float>(p.shear[0]), static_cast<float>(p.shear[1]), static_cast<float>(p.shear[2]));
    data->GetPivotTransformEntity()->pivotTransform.pivot =
        Vector3(static_cast<float>(p.pivot[0]), static_cast<float>(p.pivot[1]), static_cast<float>(p.pivot[2]));
    data->GetPivotTransformEntity()->pivotTransform.pivotTranslation = Vector3(
        static_cast<float>(p.pivotTranslation[0]), static_cast<float>(p.pivotTranslation[1]),
        static_cast<float>(p.pivotTranslation[2]));
    Transform local;
    local.scale =
        Vector3(static_cast<float>(p.scale[0]), static_cast<float>(p.scale[1]), static_cast<float>(p.scale[2]));
    local.rotation.quat = Quat(static_cast<float>(p.rotation[0]), static_cast<float>(p.rotation[1]),
                               static_cast<float>(p.rotation[2]), static_cast<float>(p.rotation[3]));
    local.translation = Vector3(static_cast<float>(p.translation[0]), static_cast<float>(p.translation[1]),
                                static_cast<float>(p.translation[2]));
    data->SetLocalTransform(local);
    return data;
}

uint32_t MagicBefore(const void* data) {
    uint32_t magic = 0;
    std::memcpy(&magic, static_cast<const uint8_t*>(data) - 4, 4);
    return magic;
}

void RunRoad() {
    pf::ScriptedInput input;
    ASSERT_TRUE(input.IsInstalled());
    KernelSettings settings;
    settings.executorCount = 1;  // no workers: the test lets the pool run the load on this thread
    ASSERT_EQ(StartJobPool(settings), kResultOk);
    CoreModule* core = GetCoreModule();
    core->Setup();
    FinishActorLevels();
    core->Start();
    ASSERT_EQ(EntityInfo::RegisterFromDescription(RoadTransformData::GetStaticEntityInfo()), kResultOk);

    TemporaryFolder folder;
    const std::string path = folder.PathOf("road.qel2");
    {
        const EntityPtrT<DataSet> dataSet = DataSet::Create();
        const EntityPtrT<RoadTransformData> root = MakePlaced("root", kRoot);
        const EntityPtrT<RoadTransformData> middle = MakePlaced("middle", kMiddle);
        const EntityPtrT<RoadTransformData> leaf = MakePlaced("leaf", kLeaf);
        for (TransformData* data : {root.Get(), middle.Get(), leaf.Get()}) ASSERT_EQ(dataSet->AddData(data), kResultOk);
        middle->SetParent(root->GetHandle());
        leaf->SetParent(middle->GetHandle());
        EntitySerializer writer;
        ASSERT_EQ(writer.AddEntity(dataSet.Get()), kResultOk);
        ASSERT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);
    }

    FakeBlockPackage package(512 * 1024);
    ASSERT_EQ(package.Load(nullptr, Path("st/blk/road.qpk")), kResultOk);
    {
        FilePtr file;
        {
            ScopedAllocationOwner scope(&package);
            file = File::GetOrCreateFile(Path(path.c_str()));
        }
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->GetEntityInfo().IsKindOf(DataSetFile2::GetStaticEntityInfo()));
        // Pump until the read is over: the pool's tasks run here; nothing else steps the file.
        for (int i = 0; i < 100000 && file->UpdateLoad(); ++i) GetJobPool()->RunPendingTask();
        ASSERT_EQ(file->GetLoadState(), File::kLoadStateLoaded);
        DataSet* dataSet = static_cast<DataSetFile2*>(file.Get())->GetDataSet().Get();
        ASSERT_NE(dataSet, nullptr);
        EXPECT_EQ(dataSet->GetFile(), file.Get());

        // The index and the names.
        const StringMap<Data*>& index = dataSet->GetDataIndex();
        std::vector<std::string> names;
        for (int32_t i = index.first; i != -1; i = index.entries[i].next) {
            names.push_back(index.entries[i].key.GetText());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"root", "middle", "leaf"}));
        auto* root = static_cast<TransformData*>(dataSet->GetData(String("root")).Get());
        auto* middle = static_cast<TransformData*>(dataSet->GetData(String("middle")).Get());
        auto* leaf = static_cast<TransformData*>(dataSet->GetData(String("leaf")).Get());
        ASSERT_TRUE(root != nullptr && middle != nullptr && leaf != nullptr);
        EXPECT_EQ(middle->GetParent().Get(), root);
        EXPECT_EQ(leaf->GetParent().Get(), middle);

        // The entities of the load lie in the package's block stack.
        for (const Entity* entity : {static_cast<const Entity*>(dataSet), static_cast<const Entity*>(root),
                                     static_cast<const Entity*>(middle), static_cast<const Entity*>(leaf)}) {
            EXPECT_EQ(MagicBefore(entity), kHighBlockMagic);
        }
        EXPECT_EQ(MagicBefore(middle->GetShearTransformEntity()), kHighBlockMagic);
        EXPECT_EQ(MagicBefore(file.Get()), kHighBlockMagic);

        // World matrices: W = L(root) · L(middle) · L(leaf).
        const M4 rootWorld = Local(kRoot);
        const M4 middleWorld = Multiply(rootWorld, Local(kMiddle));
        const M4 leafWorld = Multiply(middleWorld, Local(kLeaf));
        ExpectMatrixNear(root->GetWorldMatrix(), rootWorld);
        ExpectMatrixNear(middle->GetWorldMatrix(), middleWorld);
        ExpectMatrixNear(leaf->GetWorldMatrix(), leafWorld);
        // World transforms: scales multiply, rotations compose; the translation is the local matrix's column moved
        // by the parent's transform (the shear enters only the matrix). Root turns a quarter about z, the middle a
        // quarter about x: the leaf's rotation is their product.
        const Transform& leafTransform = leaf->GetWorldTransform();
        EXPECT_NEAR(leafTransform.scale.x, 2.0, kTolerance);
        EXPECT_NEAR(leafTransform.scale.z, 3.0, kTolerance);
        EXPECT_NEAR(leafTransform.rotation.quat.x, 0.5, kTolerance);
        EXPECT_NEAR(leafTransform.rotation.quat.y, 0.5, kTolerance);
        EXPECT_NEAR(leafTransform.rotation.quat.z, 0.5, kTolerance);
        EXPECT_NEAR(leafTransform.rotation.quat.w, 0.5, kTolerance);
        // The middle's local translation column: t + q + p - M p with M p = R H S (1, 0, 0) = (2, 0, 0): (-1, 1, 2);
        // turned a quarter about z and moved by (10, 0, 0): (9, -1, 2).
        const Transform& middleTransform = middle->GetWorldTransform();
        EXPECT_NEAR(middleTransform.translation.x, 9.0, kTolerance);
        EXPECT_NEAR(middleTransform.translation.y, -1.0, kTolerance);
        EXPECT_NEAR(middleTransform.translation.z, 2.0, kTolerance);

        // The body set: one body per data, each updated once, then none until one asks again.
        roadUpdates = 0;
        {
            const EntityPtrT<DataBodySet> bodies = dataSet->CreateDataBodySetLocked();
            ASSERT_TRUE(bodies);
            EXPECT_EQ(bodies->GetBodyCount(), 3u);
            bodies->UpdateBodies();
            EXPECT_EQ(roadUpdates, 3);
            bodies->UpdateBodies();
            EXPECT_EQ(roadUpdates, 3);
        }
        EXPECT_FALSE(package.GetArena()->AllHighBlocksFree());
    }
    // With the file gone, so is everything it made in the package.
    DrainGlobalReleaseQueue();
    EXPECT_TRUE(package.GetArena()->AllHighBlocksFree());
    EXPECT_EQ(package.Unload(nullptr), kResultOk);

    core->End();
    StopJobPool();
    EXPECT_EQ(EntityInfo::GetClassCount(), 0u);
}

TEST(MainRoad, ADataSetFileLoadsIntoItsPackageWithItsWorldValuesAndBodiesAndTheEndLeavesNothing) {
    ExpectInOwnProcess([] { RunRoad(); });
}

}  // namespace
}  // namespace qel::test
