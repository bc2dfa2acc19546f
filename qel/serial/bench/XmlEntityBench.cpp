// Writing and reading entity files of 10,000 and 100,000 fixture nodes in the XML form, beside RapidXml's parse
// of the same document alone (the lower bound of any reader over it) and pugixml's load and walk of it; writing
// beside pugixml's save of the same document.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/XmlEntityFormatter.h"
#include "qel/serial/tests/SerialFixture.h"

namespace {

using qel::test::SerialNode;

// One file of count nodes: a root whose owned children are the others, each with a label, a link to the root,
// a file pointer, an enumeration, flags and a rating.
struct EntityFile {
    explicit EntityFile(uint32_t count) {
        qel::test::RegisterSerialFixture();
        root = qel::EntityPtrT<SerialNode>(new SerialNode());
        root->label = qel::String("root");
        for (uint32_t i = 1; i < count; ++i) {
            auto* node = new SerialNode();
            node->label = qel::String::Format("player%u", i % 1000);
            node->kind = static_cast<int32_t>(i % 3);
            node->roles = i % 8;
            node->rating = static_cast<float>(i % 100) * 0.25f;
            node->baseValue = static_cast<int32_t>(i);
            node->link = qel::EntityLink(root.Get(), qel::Path("/pkg/squad"), qel::Path("squad.arc"), node->label);
            node->file = qel::FilePtr(qel::Path("/Assets/kits/home.tex"));
            root->AddChild(node);
        }
        path = folder.PathOf("entities.qel2");
        qel::EntitySerializer writer;
        writer.AddEntity(root.Get());
        writer.Write(qel::Path(path.c_str()), false);
        text = qel::test::TemporaryFolder::Read(path);
        entities = count;
    }

    qel::test::TemporaryFolder folder;
    qel::EntityPtrT<SerialNode> root;
    std::string path;
    std::string text;
    uint32_t entities = 0;
};

// Loads read with an updater of the benchmark's own, so that no file goes to the project's.
qel::EntityUpdater& BenchUpdater() {
    static qel::test::TemporaryFolder folder;
    static qel::EntityUpdater updater;
    static const bool installed = [] {
        updater.SetUp(qel::Path("xml-entity-bench"), qel::Path((folder.PathOf("data") + "/").c_str()), qel::Path(""));
        qel::SetEntityUpdaterForLoads(&updater);
        return true;
    }();
    (void)installed;
    return updater;
}

EntityFile& File(uint32_t count) {
    static std::map<uint32_t, std::unique_ptr<EntityFile>> files;
    BenchUpdater();
    std::unique_ptr<EntityFile>& file = files[count];
    if (!file) file = std::make_unique<EntityFile>(count);
    return *file;
}

void BM_Write(benchmark::State& state) {
    EntityFile& file = File(static_cast<uint32_t>(state.range(0)));
    const std::string out = file.folder.PathOf("written.qel2");
    for (auto _ : state) {
        qel::EntitySerializer writer;
        writer.AddEntity(file.root.Get());
        if (writer.Write(qel::Path(out.c_str()), false) != qel::kResultOk) state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * file.entities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.text.size()));
}

void BM_PugiXmlSave(benchmark::State& state) {
    EntityFile& file = File(static_cast<uint32_t>(state.range(0)));
    pugi::xml_document document;
    document.load_buffer(file.text.data(), file.text.size());
    const std::string out = file.folder.PathOf("pugi.qel2");
    for (auto _ : state) {
        if (!document.save_file(out.c_str(), "\t")) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * file.entities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.text.size()));
}

void BM_Read(benchmark::State& state) {
    EntityFile& file = File(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        auto reader = std::make_unique<qel::EntitySerializer>();
        if (reader->Read(qel::Path(file.path.c_str())) != qel::kResultOk ||
            reader->GetEntityCount() != file.entities) {
            state.SkipWithError("read failed");
        }
        state.PauseTiming();
        reader.reset();  // releasing the entities is not reading
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * file.entities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.text.size()));
}

void BM_RapidXmlParse(benchmark::State& state) {
    EntityFile& file = File(static_cast<uint32_t>(state.range(0)));
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    std::vector<char> buffer(file.text.size() + 1);
    for (auto _ : state) {
        // An in-place parse needs a fresh copy each time, as reading the file gives ours.
        std::memcpy(buffer.data(), file.text.c_str(), buffer.size());
        document->clear();
        document->parse<rapidxml::parse_validate_closing_tags>(buffer.data());
        benchmark::DoNotOptimize(document->first_node());
    }
    state.SetItemsProcessed(state.iterations() * file.entities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.text.size()));
}

// Visits every element and attribute, as a reader that builds something from them must.
size_t Walk(const pugi::xml_node& node) {
    size_t seen = 0;
    for (const pugi::xml_attribute& attribute : node.attributes()) seen += std::strlen(attribute.value());
    for (const pugi::xml_node& child : node.children()) seen += 1 + Walk(child);
    return seen;
}

void BM_PugiXmlLoadWalk(benchmark::State& state) {
    EntityFile& file = File(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_buffer(file.text.data(), file.text.size());
        // Recursion goes down the document's few levels; the entities themselves are siblings, walked in a loop.
        size_t seen = 0;
        for (const pugi::xml_node& entity : document.child("qel").child("entities").children()) seen += Walk(entity);
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * file.entities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    for (const int64_t count : {10000, 100000}) {
        benchmark::RegisterBenchmark("BM_XmlEntityWrite/Serializer", BM_Write)->Arg(count)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_XmlEntityWrite/peer:PugiXmlSave", BM_PugiXmlSave)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond);
    }
    for (const int64_t count : {10000, 100000}) {
        benchmark::RegisterBenchmark("BM_XmlEntityRead/Serializer", BM_Read)->Arg(count)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_XmlEntityRead/peer:RapidXmlParse", BM_RapidXmlParse)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_XmlEntityRead/peer:PugiXmlLoadWalk", BM_PugiXmlLoadWalk)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond);
    }
    return bench::RunBenchmarks(argc, argv);
}
