// The serialization layer's name constants: the fixed table of the 25 names that entity files and the property
// readers and writers use for their elements and attributes, and the other process-wide names the formatters,
// the data updater and the Lua binding of the value types read.
#pragma once

#include <cstdint>

#include "qel/value/String.h"

namespace qel {

// Indices into the table.
enum XmlNameIndex : uint32_t {
    kXmlClasses = 0,
    kXmlEntities = 1,
    kXmlClass = 2,
    kXmlEntity = 3,
    kXmlVersion = 4,
    kXmlName = 5,
    kXmlSuper = 6,
    kXmlPath = 7,
    kXmlType = 8,
    kXmlEnumName = 9,
    kXmlPackagePath = 10,
    kXmlArchivePath = 11,
    kXmlNameInArchive = 12,
    kXmlValue = 13,
    kXmlValues = 14,
    kXmlSize = 15,
    kXmlKey = 16,
    kXmlContainer = 17,
    kXmlStaticArray = 18,
    kXmlDynamicArray = 19,
    kXmlStringMap = 20,
    kXmlList = 21,
    kXmlStorage = 22,
    kXmlInstance = 23,
    kXmlClassStorage = 24,
};
inline constexpr uint32_t kXmlNameCount = 25;

// The table's entry at index (0-24), interned; the empty String for any other index. The table is built on
// first use, holding the 25 names from then on, and kept to exit. Any thread.
String GetXmlName(uint32_t index);
// The same lookup under the entity formatter's name.
inline String GetSerializerName(uint32_t index) { return GetXmlName(index); }
// The container name of container kind k (0-3): entry 18 + k; the empty String for any other kind.
String GetContainerXmlName(int32_t kind);
// The container kind (0-3) whose name is text, or -1 for any other text (null included).
int32_t FindContainerXmlName(const char* text);
// Replaces entry index (0-24) with text, interned; any other index changes nothing. Start-up only: the table's
// start-up initialiser sets the entries from 24 down to 0 before main runs, and nothing changes them afterwards.
void SetXmlName(uint32_t index, const char* text);

// The other name constants, each interned once on first use and kept to exit.
enum SerialNameConstant : uint32_t {
    kSerialNameDataSetReference = 0,  // "DataSetReference": the class the reference check looks for
    kSerialNameReferenceFilePath,     // "referenceFilePath": that class's property naming the referenced file
    kSerialNameEmpty,                 // "": the data updater's empty text
    kSerialNameVector3Type,           // "qel.Vector3": the script type name of Vector3 values
    kSerialNameVector4Type,           // "qel.Vector4"
    kSerialNameQuatType,              // "qel.Quat"
    kSerialNameMatrix3Type,           // "qel.Matrix3"
    kSerialNameMatrix4Type,           // "qel.Matrix4"
};
inline constexpr uint32_t kSerialNameConstantCount = 8;

// The constant's String; the empty String for a value outside the enumeration. Any thread.
const String& GetSerialName(uint32_t constant);

}  // namespace qel
