// Writing and reading entity files of 10,000 and 100,000 fixture nodes in the binary form, in one call and in
// bounded steps, beside a memcpy of the same file's bytes (the images and records: the lower bound of any
// writer or reader of them).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/Bench.h"
#include "qel/container/ByteBuffer.h"
#include "qel/serial/BinaryEntityFormatter.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/tests/SerialFixture.h"

namespace {

using qel::test::SerialNode;

// count nodes: a root owning groups that own the others, each with a label, a link to the root, a file
// pointer, an enumeration, flags and a rating; and their binary file in memory.
struct EntityFile {
    explicit EntityFile(uint32_t count) {
        qel::test::RegisterSerialFixture();
        root = qel::EntityPtrT<SerialNode>(new SerialNode());
        root->label = qel::String("root");
        // Groups of about 1,000 under the root: one record's children list stays within its 16-bit size.
        const uint32_t groupCount = count / 1000 > 0 ? count / 1000 : 1;
        std::vector<SerialNode*> groups;
        for (uint32_t g = 0; g < groupCount; ++g) {
            auto* group = new SerialNode();
            group->label = qel::String::Format("group%u", g);
            root->AddChild(group);
            groups.push_back(group);
        }
        for (uint32_t i = 1 + groupCount; i < count; ++i) {
            auto* node = new SerialNode();
            node->label = qel::String::Format("player%u", i % 1000);
            node->kind = static_cast<int32_t>(i % 3);
            node->roles = i % 8;
            node->rating = static_cast<float>(i % 100) * 0.25f;
            node->baseValue = static_cast<int32_t>(i);
            node->link = qel::EntityLink(root.Get(), qel::Path("/pkg/squad"), qel::Path("squad.arc"), node->label);
            node->file = qel::FilePtr(qel::Path("/Assets/kits/home.tex"));
            groups[i % groupCount]->AddChild(node);
        }
        writer.AddEntity(root.Get());
        qel::EntityBinarySerializationFormatter formatter(writer, &bytes, nullptr);
        written = formatter.Write();
        entities = count;
    }

    qel::EntityPtrT<SerialNode> root;
    qel::EntitySerializer writer;
    qel::ByteBuffer bytes;
    qel::Result written = qel::kResultFailed;
    uint32_t entities = 0;
};

EntityFile& File(uint32_t count) {
    static std::map<uint32_t, std::unique_ptr<EntityFile>> files;
    std::unique_ptr<EntityFile>& file = files[count];
    if (!file) file = std::make_unique<EntityFile>(count);
    return *file;
}

void Count(benchmark::State& state, const EntityFile& file) {
    state.SetItemsProcessed(state.iterations() * file.entities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes.Size()));
}

void BM_Write(benchmark::State& state) {
    EntityFile& file = File(static_cast<uint32_t>(state.range(0)));
    if (file.written != qel::kResultOk) state.SkipWithError("the file could not be written");
    for (auto _ : state) {
        qel::ByteBuffer out;
        qel::EntityBinarySerializationFormatter formatter(file.writer, &out, nullptr);
        if (formatter.Write() != qel::kResultOk) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.Data());
    }
    Count(state, file);
}

// The file's bytes copied into a buffer of their size, as a writer or reader must at least move them.
void BM_Memcpy(benchmark::State& state) {
    EntityFile& file = File(static_cast<uint32_t>(state.range(0)));
    std::vector<char> out(file.bytes.Size());
    for (auto _ : state) {
        std::memcpy(out.data(), file.bytes.Data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Count(state, file);
}

// Reads the file from memory at once (steps false) or one bounded step at a time; the entities are released
// outside the timing.
void Read(benchmark::State& state, bool steps) {
    EntityFile& file = File(static_cast<uint32_t>(state.range(0)));
    if (file.written != qel::kResultOk) state.SkipWithError("the file could not be written");
    for (auto _ : state) {
        auto reader = std::make_unique<qel::EntitySerializer>();
        auto* formatter = new qel::EntityBinarySerializationFormatter(*reader, &file.bytes, nullptr);
        reader->SetFormatter(formatter);
        qel::Result result = qel::kResultOk;
        if (!steps) {
            result = formatter->Read();
        } else {
            for (;;) {
                result = formatter->ReadStep();
                if (result == qel::kResultBinaryMoreWork) continue;
                if (result == qel::kResultOk) result = formatter->Advance();
                if (result == qel::kResultBinaryFinished) result = qel::kResultOk;
                if (result != qel::kResultOk || formatter->GetStage() == 4) break;
            }
        }
        if (result != qel::kResultOk || reader->GetEntityCount() != file.entities) state.SkipWithError("read failed");
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
    Count(state, file);
}

void BM_Read(benchmark::State& state) { Read(state, false); }
void BM_ReadSteps(benchmark::State& state) { Read(state, true); }

}  // namespace

int main(int argc, char** argv) {
    for (const int64_t count : {10000, 100000}) {
        benchmark::RegisterBenchmark("BM_BinaryEntityWrite/Serializer", BM_Write)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BinaryEntityWrite/peer:Memcpy", BM_Memcpy)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond);
    }
    for (const int64_t count : {10000, 100000}) {
        benchmark::RegisterBenchmark("BM_BinaryEntityRead/Serializer", BM_Read)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BinaryEntityRead/SerializerSteps", BM_ReadSteps)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BinaryEntityRead/peer:Memcpy", BM_Memcpy)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond);
    }
    return bench::RunBenchmarks(argc, argv);
}
