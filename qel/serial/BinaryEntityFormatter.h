// qel::EntityBinarySerializationFormatter: the binary form of entity files (files that begin 0xF2 "box").
//
// Only its place in the formatter choice exists so far: every operation fails, so a binary file is recognised
// and refused with the binary form's own codes instead of being taken for a malformed XML document.
#pragma once

#include <cstdint>

#include "qel/kernel/Result.h"
#include "qel/serial/EntityFormatter.h"

namespace qel {

class EntityBinarySerializationFormatter final : public EntitySerializationFormatter {
public:
    // The first four bytes of every binary entity file.
    static constexpr unsigned char kMagic[4] = {0xF2, 'b', 'o', 'x'};

    EntityBinarySerializationFormatter(EntitySerializer& serializer, const Path& path,
                                       impl::EntityReadContext* readContext)
        : EntitySerializationFormatter(serializer, path, readContext) {}
    EntityBinarySerializationFormatter(EntitySerializer& serializer, ByteBuffer* buffer,
                                       impl::EntityReadContext* readContext)
        : EntitySerializationFormatter(serializer, buffer, readContext) {}

    // The binary form has no data-set reference walk: -1.
    Result CheckReferences(DynamicArray<String>& visited) override;
    // kResultBinaryHeaderUnreadable: the records are not read yet.
    Result Read() override;
    // -1: nothing is written yet.
    Result Write() override;
    // kResultBinaryHeaderUnreadable.
    Result ReadStep() override;

    // Whether bytes (at least four) begin with kMagic.
    static bool HasMagic(const char* bytes, uint64_t size);
};

}  // namespace qel
