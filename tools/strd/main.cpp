// strd: writes an "STRD" text-table file, or a C++ source holding one as a built-in resource, from a text source.
//
//   strd --binary <source.txt> <output>
//   strd --cpp <symbol> <source.txt> <output.cpp>   (defines main::platform::resources::<symbol> and <symbol>Size)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/strd/StrdWriter.h"

namespace {

constexpr int kBytesPerLine = 16;

bool ReadText(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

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
    if (!ReadText(sourcePath, &source)) {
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
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "strd: cannot write " << outputPath << "\n";
        return 1;
    }
    if (mode == "--binary") {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    } else {
        const std::string symbol = argv[2];
        out << "// Written by the strd tool from " << sourcePath << "; do not edit.\n"
            << "#include <cstddef>\n\n"
            << "namespace main::platform::resources {\n"
            << "extern const unsigned char " << symbol << "[];\n"
            << "extern const size_t " << symbol << "Size;\n"
            << "const unsigned char " << symbol << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % kBytesPerLine == 0) out << "\n   ";
            out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
        }
        out << "\n};\nconst size_t " << symbol << "Size = " << bytes.size() << ";\n"
            << "}  // namespace main::platform::resources\n";
    }
    out.close();
    if (!out) {
        std::cerr << "strd: writing " << outputPath << " failed\n";
        return 1;
    }
    return 0;
}
