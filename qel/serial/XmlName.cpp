// The serialization layer's name constants: the XML name table and the other interned names.
#include "qel/serial/XmlName.h"

#include <array>
#include <cstring>

namespace qel {

namespace {

constexpr std::array<const char*, kXmlNameCount> kXmlNameTexts = {
    "classes",      "entities",    "class",         "entity",      "version",     "name",       "super",
    "path",         "type",        "enumName",      "packagePath", "archivePath", "nameInArchive",
    "value",        "values",      "size",          "key",         "container",   "StaticArray",
    "DynamicArray", "StringMap",   "List",          "storage",     "Instance",    "Class",
};

constexpr std::array<const char*, kSerialNameConstantCount> kSerialNameTexts = {
    "DataSetReference", "referenceFilePath", "", "qel.Vector3", "qel.Vector4", "qel.Quat", "qel.Matrix3", "qel.Matrix4",
};

// The container names follow the container kinds in order.
constexpr uint32_t kFirstContainerName = kXmlStaticArray;
constexpr int32_t kContainerKindCount = 4;

// Holds the names from its construction on, so that a reader that runs before the start-up initialiser (another
// file's static initialisation) never sees an empty entry.
struct XmlNameTable {
    XmlNameTable() {
        for (uint32_t i = 0; i < kXmlNameCount; ++i) names[i] = String(kXmlNameTexts[i]);
    }
    std::array<String, kXmlNameCount> names;  // written by the constructor and the start-up initialiser only
};

XmlNameTable& GetTable() {
    static XmlNameTable table;
    return table;
}

// Sets the table at start-up, from the last entry down to the first.
struct XmlNameInitializer {
    XmlNameInitializer() {
        for (uint32_t i = kXmlNameCount; i-- > 0;) SetXmlName(i, kXmlNameTexts[i]);
    }
};
const XmlNameInitializer xmlNameInitializer;

}  // namespace

String GetXmlName(uint32_t index) {
    if (index >= kXmlNameCount) return String::GetEmptyStatic();
    return GetTable().names[index];
}

void SetXmlName(uint32_t index, const char* text) {
    if (index >= kXmlNameCount) return;
    GetTable().names[index] = String(text);
}

String GetContainerXmlName(int32_t kind) {
    if (kind < 0 || kind >= kContainerKindCount) return String::GetEmptyStatic();
    return GetXmlName(kFirstContainerName + static_cast<uint32_t>(kind));
}

int32_t FindContainerXmlName(const char* text) {
    if (text == nullptr) return -1;
    for (int32_t kind = 0; kind < kContainerKindCount; ++kind) {
        if (std::strcmp(GetContainerXmlName(kind).GetText(), text) == 0) return kind;
    }
    return -1;
}

const String& GetSerialName(uint32_t constant) {
    struct Table {
        Table() {
            for (uint32_t i = 0; i < kSerialNameConstantCount; ++i) names[i] = String(kSerialNameTexts[i]);
        }
        std::array<String, kSerialNameConstantCount> names;  // written once by the constructor, then only read
    };
    static const Table table;
    if (constant >= kSerialNameConstantCount) return String::GetEmptyStatic();
    return table.names[constant];
}

}  // namespace qel
