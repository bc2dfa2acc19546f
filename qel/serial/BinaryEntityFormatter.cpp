// The binary entity format's place in the formatter choice.
#include "qel/serial/BinaryEntityFormatter.h"

#include <cstring>

namespace qel {

Result EntityBinarySerializationFormatter::CheckReferences(DynamicArray<String>& /*visited*/) {
    return kResultFailed;
}

Result EntityBinarySerializationFormatter::Read() { return kResultBinaryHeaderUnreadable; }

Result EntityBinarySerializationFormatter::Write() { return kResultFailed; }

Result EntityBinarySerializationFormatter::ReadStep() { return kResultBinaryHeaderUnreadable; }

bool EntityBinarySerializationFormatter::HasMagic(const char* bytes, uint64_t size) {
    return bytes != nullptr && size >= sizeof(kMagic) && std::memcmp(bytes, kMagic, sizeof(kMagic)) == 0;
}

}  // namespace qel
