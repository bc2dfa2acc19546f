// icon: writes the program's icon, from its text picture, as a C++ source holding the built-in resource.
//
//   icon --cpp <symbol> <source.txt> <output.cpp>   (defines main::platform::resources::<symbol> and <symbol>Size)
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/icon/IconWriter.h"

namespace {

constexpr int kBytesPerLine = 16;

int Usage() {
    std::cerr << "usage: icon --cpp <symbol> <source.txt> <output.cpp>\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "--cpp") return Usage();
    const std::string symbol = argv[2];
    const char* sourcePath = argv[3];
    const char* outputPath = argv[4];
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::cerr << "icon: cannot read " << sourcePath << "\n";
        return 1;
    }
    std::ostringstream source;
    source << in.rdbuf();
    icontool::SourceImage image;
    std::string error;
    if (!icontool::ParseSource(source.str(), &image, &error)) {
        std::cerr << sourcePath << ": " << error << "\n";
        return 1;
    }
    const std::vector<uint8_t> bytes = icontool::WriteIcon(image);
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "icon: cannot write " << outputPath << "\n";
        return 1;
    }
    out << "// Written by the icon tool from " << sourcePath << "; do not edit.\n"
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
    out.close();
    if (!out) {
        std::cerr << "icon: writing " << outputPath << " failed\n";
        return 1;
    }
    return 0;
}
