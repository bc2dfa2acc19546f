// strd: writes an "STRD" text-table file, or a C++ source holding one as a built-in resource, from a text source.
//
//   strd --binary <source.txt> <output>
//   strd --cpp <symbol> <source.txt> <output.cpp>   (defines main::platform::resources::<symbol> and <symbol>Size)
#include <iostream>
#include <string>

#include "tools/strd/StrdWriter.h"
#include "tools/toolio/ToolIo.h"

namespace {

int Usage() {
    std::cerr << "usage: strd --binary <source.txt> <output>\n"
                 "       strd --cpp <symbol> <source.txt> <output.cpp>\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (!((mode == "--binary" && argc == 4) || (mode == "--cpp" && argc == 5))) return Usage();
    const char* sourcePath = argv[argc - 2];
    const char* outputPath = argv[argc - 1];
    std::string source;
    if (!toolio::ReadWholeFile(sourcePath, &source)) {
        std::cerr << "strd: cannot read " << sourcePath << "\n";
        return 1;
    }
    std::vector<strd::SourceTable> tables;
    std::string error;
    if (!strd::ParseSource(source, &tables, &error)) {
        std::cerr << sourcePath << ": " << error << "\n";
        return 1;
    }
    const std::vector<uint8_t> bytes = strd::WriteTables(tables);
    const bool written = mode == "--binary"
                             ? toolio::WriteWholeFile(outputPath, bytes)
                             : toolio::WriteResourceSource(outputPath, "strd", sourcePath, argv[2], bytes);
    if (!written) {
        std::cerr << "strd: cannot write " << outputPath << "\n";
        return 1;
    }
    return 0;
}
