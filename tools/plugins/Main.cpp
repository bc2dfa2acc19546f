// The render data writer: "plugins table <list> <out>" writes the plug-in file table, "plugins spack <source>
// <out>" a shader pack.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/plugins/Writer.h"

namespace {

constexpr int kUsageError = 2;

bool ReadText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool WriteBytes(const std::string& path, const tools::plugins::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s table|spack <source> <output>\n", argv[0]);
        return kUsageError;
    }
    const std::string mode = argv[1];
    const std::string sourcePath = argv[2];
    std::string text;
    if (!ReadText(sourcePath, &text)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], sourcePath.c_str());
        return 1;
    }
    std::string error;
    tools::plugins::Bytes bytes;
    if (mode == "table") {
        std::vector<tools::plugins::LinkEntry> entries;
        if (!tools::plugins::ReadPluginList(text, FolderOf(sourcePath), &entries, &error)) {
            std::fprintf(stderr, "%s: %s: %s\n", argv[0], sourcePath.c_str(), error.c_str());
            return 1;
        }
        bytes = tools::plugins::WriteLinkTable(entries);
    } else if (mode == "spack") {
        tools::plugins::ShaderPackSource source;
        if (!tools::plugins::ReadShaderPackSource(text, FolderOf(sourcePath), &source, &error) ||
            !tools::plugins::WriteShaderPack(source, &bytes, &error)) {
            std::fprintf(stderr, "%s: %s: %s\n", argv[0], sourcePath.c_str(), error.c_str());
            return 1;
        }
    } else {
        std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], mode.c_str());
        return kUsageError;
    }
    if (!WriteBytes(argv[3], bytes)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
