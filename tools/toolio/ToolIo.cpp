// Reading and writing the data tools' files, and the built-in resource source.
#include "tools/toolio/ToolIo.h"

#include <fstream>
#include <iterator>

namespace toolio {

namespace {

constexpr size_t kBytesPerLine = 16;

template <class Container>
bool ReadInto(const std::string& path, Container* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* text) { return ReadInto(path, text); }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) { return ReadInto(path, bytes); }

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

bool WriteResourceSource(const std::string& path, const std::string& tool, const std::string& sourcePath,
                         const std::string& symbol, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "// Written by the " << tool << " tool from " << sourcePath << "; do not edit.\n"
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
    return static_cast<bool>(out);
}

}  // namespace toolio
