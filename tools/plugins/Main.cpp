// The render data writer: "plugins table <list> <out>" writes the plug-in file table, "plugins spack <source>
// <out>" a shader pack.
#include <cstdio>
#include <string>

#include "tools/plugins/Writer.h"
#include "tools/toolio/ToolIo.h"

namespace {

constexpr int kUsageError = 2;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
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
    if (!toolio::ReadWholeFile(sourcePath, &text)) {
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
    if (!toolio::WriteWholeFile(argv[3], bytes)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
