// Loading a data-set file of 10,001 entities (a data set of 2,500 transform data, each with its three elements)
// through a second-generation data-set file, its read spread over budgeted job-pool steps, beside RapidXml's
// parse of the same document alone (the least any reader over it must do). Our row reports entities per second
// and the longest single step of the read ("longestStepMs", against its budget of 4.17 ms), and the longest run of
// each step ("step1Ms" to "step6Ms").
#include <benchmark/benchmark.h>

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "qel/app/AsyncIoHelper.h"
#include "qel/app/Data.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataElement.h"
#include "qel/app/DataSet.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/DataBody.h"
#include "qel/data/DataSetFile.h"
#include "qel/data/Geometry.h"
#include "qel/data/TransformData.h"
#include "qel/data/TransformEntity.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/File.h"
#include "qel/job/JobPool.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/AsyncEntityLoaderTask.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/XmlEntityFormatter.h"
#include "qel/serial/tests/SerialFixture.h"

namespace {

constexpr uint32_t kTransformData = 2500;
// The data set, and each transform data with its transform, shear and pivot elements.
constexpr uint32_t kEntities = 1 + 4 * kTransformData;

struct LoadFile {
    LoadFile() {
        const qel::EntityPtrT<qel::DataSet> dataSet = qel::DataSet::Create();
        qel::EntityPtrT<qel::TransformData> parent;
        for (uint32_t i = 0; i < kTransformData; ++i) {
            qel::EntityPtrT<qel::TransformData> data(new qel::TransformData());
            data->SetNameAndReferencePath(qel::String::Format("node%u", i));
            qel::Transform local;
            local.translation = qel::Vector3(static_cast<float>(i % 7), 1.0f, 0.5f);
            data->SetLocalTransform(local);
            dataSet->AddData(data.Get());
            // Chains of 50: a realistic depth for placed content.
            if (i % 50 != 0 && parent) data->SetParent(parent->GetHandle());
            parent = data;
        }
        path = folder.PathOf("placement.qel2");
        qel::EntitySerializer writer;
        writer.AddEntity(dataSet.Get());
        writer.Write(qel::Path(path.c_str()), false);
        text = qel::test::TemporaryFolder::Read(path);
    }

    qel::test::TemporaryFolder folder;
    std::string path;
    std::string text;
};

LoadFile& File() {
    static LoadFile file;
    return file;
}

void BM_DataSetLoad_DataSetFile2(benchmark::State& state) {
    LoadFile& file = File();
    double longestMs = 0.0;
    double longestByStep[8] = {};  // by the step a run started in
    for (auto _ : state) {
        qel::FileCreationRecord record;
        record.path = qel::Path(file.path.c_str());
        qel::FilePtr pointer = qel::DataSetFile2::Create(record);
        qel::File* loading = pointer.Get();
        auto* dataSetFile = static_cast<qel::DataSetFile2*>(loading);
        while (loading->UpdateLoad()) {
            const qel::AsyncEntityLoaderTask* task = dataSetFile->GetLoader()->GetAsyncTask();
            const uint32_t step = task != nullptr ? task->GetStep() : 0;
            const auto start = std::chrono::steady_clock::now();
            const bool ran = qel::GetJobPool()->RunPendingTask() == 1;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ran) {
                longestMs = std::max(longestMs, ms);
                longestByStep[step & 7] = std::max(longestByStep[step & 7], ms);
            }
        }
        const qel::DataSet* dataSet = static_cast<qel::DataSetFile2*>(loading)->GetDataSet().Get();
        if (dataSet == nullptr || dataSet->GetDataList().count != kTransformData) state.SkipWithError("load failed");
        state.PauseTiming();
        pointer.Reset(nullptr);  // letting the entities go is not loading
        qel::DrainGlobalReleaseQueue();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.text.size()));
    state.counters["longestStepMs"] = longestMs;
    for (int step = 1; step <= 6; ++step) state.counters["step" + std::to_string(step) + "Ms"] = longestByStep[step];
}

void BM_DataSetLoad_RapidXmlParse(benchmark::State& state) {
    LoadFile& file = File();
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    std::vector<char> buffer(file.text.size() + 1);
    for (auto _ : state) {
        // An in-place parse needs a fresh copy each time, as reading the file gives ours.
        std::memcpy(buffer.data(), file.text.c_str(), buffer.size());
        document->clear();
        document->parse<rapidxml::parse_validate_closing_tags>(buffer.data());
        benchmark::DoNotOptimize(document->first_node());
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.text.size()));
}

void RegisterClasses() {
    qel::EntityInfo::RegisterFromDescription(qel::Entity::GetStaticEntityInfo());
    qel::RegisterDeclaredGeometryClasses();
    qel::RegisterGeometryClasses();
    qel::Data::RegisterClass();
    qel::DataElement::RegisterClass();
    qel::TransformData::RegisterClass();
    qel::File::RegisterClass();
    qel::DataSet::RegisterEntity();
    qel::DataBody::RegisterClass();
    qel::TransformDataBody::RegisterEntity();
    qel::DataBodySet::RegisterClass();
    qel::RegisterTransformEntities();
    qel::EntityFile::RegisterEntity();
    qel::DataSetFile2::RegisterEntity();
}

}  // namespace

int main(int argc, char** argv) {
    RegisterClasses();
    // Loads read with an updater of the benchmark's own, so that no file goes to the project's.
    qel::test::TemporaryFolder updaterFolder;
    qel::EntityUpdater updater;
    updater.SetUp(qel::Path("data-set-load-bench"), qel::Path((updaterFolder.PathOf("data") + "/").c_str()),
                  qel::Path(""));
    qel::SetEntityUpdaterForLoads(&updater);
    qel::KernelSettings settings;
    settings.executorCount = 1;  // the benchmark's thread runs the read's steps and times each
    qel::StartJobPool(settings);
    qel::StartAsyncIoHelper();

    benchmark::RegisterBenchmark("BM_DataSetLoad/DataSetFile2", BM_DataSetLoad_DataSetFile2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DataSetLoad/peer:RapidXmlParse", BM_DataSetLoad_RapidXmlParse)
        ->Unit(benchmark::kMillisecond);
    const int code = bench::RunBenchmarks(argc, argv);

    qel::StopAsyncIoHelper();
    qel::StopJobPool();
    qel::SetEntityUpdaterForLoads(nullptr);
    return code;
}
