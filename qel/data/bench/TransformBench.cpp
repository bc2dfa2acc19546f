// The world update of a transform hierarchy (1k and 10k data, eight children per data, every data inheriting)
// from its root, without and with notification (each data then has one listener hearing both events), beside a
// plain loop of the same 4 x 4 products over arrays in parent-first order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/Bench.h"
#include "qel/app/Data.h"
#include "qel/app/DataElement.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/Geometry.h"
#include "qel/data/TransformData.h"
#include "qel/data/TransformEntity.h"
#include "qel/entity/EntityInfo.h"

namespace {

constexpr int kChildrenPerData = 8;

// A listener that only counts what it hears.
class CountingListener final : public qel::Entity {
public:
    void OnPropertyChanging(const qel::PropertyChangeEvent& /*event*/) override { ++heard; }
    void OnPropertyChanged(const qel::PropertyChangeEvent& /*event*/) override { ++heard; }
    uint64_t heard = 0;
};

qel::Transform LocalOf(int index) {
    qel::Transform local;
    local.translation = qel::Vector3(static_cast<float>(index % 7), 1.0f, 0.5f);
    local.rotation.quat = qel::Quat(0.0f, 0.0f, 0.0998334f, 0.9950042f);  // 0.2 rad about z
    return local;
}

int ParentOf(int index) { return (index - 1) / kChildrenPerData; }

void BM_Hierarchy(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool notify = state.range(1) != 0;
    std::vector<qel::EntityPtrT<qel::TransformData>> data;
    data.reserve(static_cast<size_t>(count));
    const qel::EntityPtrT<CountingListener> listener(new CountingListener());
    for (int i = 0; i < count; ++i) {
        data.emplace_back(new qel::TransformData());
        if (i > 0) data.back()->SetParent(data[static_cast<size_t>(ParentOf(i))]->GetHandle());
        data.back()->SetLocalTransform(LocalOf(i));
        if (notify) data.back()->AddAnyPropertyListener(listener.Get());
    }
    for (auto _ : state) {
        data.front()->UpdateWorldTransform(notify);
        benchmark::DoNotOptimize(data.back()->GetWorldMatrix());
    }
    state.SetItemsProcessed(state.iterations() * count);
    for (auto& each : data) each->RemoveAnyPropertyListener(listener.Get());
}

void BM_PlainProducts(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<qel::Matrix4> local(static_cast<size_t>(count));
    std::vector<qel::Matrix4> world(static_cast<size_t>(count));
    std::vector<int> parent(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        local[static_cast<size_t>(i)] = qel::ComposeLocalMatrix(LocalOf(i), qel::ShearTransform(), qel::PivotTransform());
        parent[static_cast<size_t>(i)] = i > 0 ? ParentOf(i) : -1;
    }
    for (auto _ : state) {
        world[0] = local[0];
        for (size_t i = 1; i < world.size(); ++i) {
            world[i] = qel::MultiplyMatrix(world[static_cast<size_t>(parent[i])], local[i]);
        }
        benchmark::DoNotOptimize(world.back());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

int main(int argc, char** argv) {
    qel::EntityInfo::RegisterFromDescription(qel::Entity::GetStaticEntityInfo());
    qel::RegisterDeclaredGeometryClasses();
    qel::RegisterGeometryClasses();
    qel::Data::RegisterClass();
    qel::DataElement::RegisterClass();
    qel::TransformData::RegisterClass();
    qel::RegisterTransformEntities();
    for (const int count : {1000, 10000}) {
        for (const int notify : {0, 1}) {
            benchmark::RegisterBenchmark("BM_UpdateWorldTransform/Hierarchy", BM_Hierarchy)->Args({count, notify});
            benchmark::RegisterBenchmark("BM_UpdateWorldTransform/peer:PlainProducts", BM_PlainProducts)
                ->Args({count, notify});
        }
    }
    const int result = bench::RunBenchmarks(argc, argv);
    qel::DrainGlobalReleaseQueue();
    qel::EntityInfo::ShutdownRegistry();
    return result;
}
