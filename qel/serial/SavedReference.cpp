// Saved entity references: the per-thread writer and the fixed-width text form.
#include "qel/serial/SavedReference.h"

#include <cinttypes>

#include "qel/string/Format.h"

namespace qel {
namespace {

// Only the thread writing a file sees its serializer's writer.
thread_local SavedReferenceWriter* threadWriter = nullptr;

}  // namespace

ScopedSavedReferenceWriter::ScopedSavedReferenceWriter(SavedReferenceWriter* writer) : previous_(threadWriter) {
    threadWriter = writer;
}

ScopedSavedReferenceWriter::~ScopedSavedReferenceWriter() { threadWriter = previous_; }

uint64_t GetSavedReference(const Entity* entity) {
    if (entity == nullptr) return 0;
    if (threadWriter != nullptr) return threadWriter->GetSavedReference(*entity);
    return reinterpret_cast<uintptr_t>(entity);
}

void FormatSavedReference(uint64_t reference, char (&buffer)[kSavedReferenceTextLength + 1]) {
    FormatString(buffer, sizeof(buffer), "0x%016" PRIx64, reference);
}

void FormatSavedToken(uint64_t reference, char (&buffer)[kSavedReferenceTextLength + 1]) {
    if (reference > UINT32_MAX) {
        FormatSavedReference(reference, buffer);
        return;
    }
    FormatString(buffer, sizeof(buffer), "0x%08X", static_cast<uint32_t>(reference));
}

void FormatEntityReference(const Entity* entity, char (&buffer)[kSavedReferenceTextLength + 1]) {
    if (threadWriter != nullptr) {
        FormatSavedToken(GetSavedReference(entity), buffer);
    } else {
        FormatSavedReference(GetSavedReference(entity), buffer);
    }
}

uint64_t ParseSavedReference(const char* text) { return ParseUInt64(text, 0); }

}  // namespace qel
