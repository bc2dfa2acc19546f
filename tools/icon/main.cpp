// icon: writes the program's icon, from its text picture, as a C++ source holding the built-in resource.
//
//   icon --cpp <symbol> <source.txt> <output.cpp>   (defines main::platform::resources::<symbol> and <symbol>Size)
#include <iostream>
#include <string>

#include "tools/icon/IconWriter.h"
#include "tools/toolio/ToolIo.h"

namespace {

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
    std::string source;
    if (!toolio::ReadWholeFile(sourcePath, &source)) {
        std::cerr << "icon: cannot read " << sourcePath << "\n";
        return 1;
    }
    icontool::SourceImage image;
    std::string error;
    if (!icontool::ParseSource(source, &image, &error)) {
        std::cerr << sourcePath << ": " << error << "\n";
        return 1;
    }
    const std::vector<uint8_t> bytes = icontool::WriteIcon(image);
    if (!toolio::WriteResourceSource(outputPath, "icon", sourcePath, symbol, bytes)) {
        std::cerr << "icon: cannot write " << outputPath << "\n";
        return 1;
    }
    return 0;
}
