// The number an entity file saves for a reference to an entity (EntityPtr, EntityHandle and EntityLink
// values, and each entity's own saved address), and its text.
//
// A reader keeps the number as an opaque 64-bit key until the load resolves it: the load context finds the
// entity saved under that number, and the handler under the number plus one. Writers therefore take every such
// number from GetSavedReference: the serializer of a file installs a writer that hands out its per-file tokens;
// without one the number is the entity's address.
//
// Text forms, both read back with strtoull radix 0:
//   a file's token (a number the thread's writer handed out that fits 32 bits, 0 included): "0x" and 8
//     upper-case hexadecimal digits, the form of an entity file's "addr" ("0x00000000" for the empty reference);
//   any other number (an address, written without a writer): "0x" and 16 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class Entity;

// Hands out the number a reference to an entity is saved as in the file being written.
class SavedReferenceWriter {
public:
    virtual ~SavedReferenceWriter() = default;
    // The number for entity (never null). The writing thread.
    virtual uint64_t GetSavedReference(const Entity& entity) = 0;
};

// Installs writer for the calling thread while the scope lives, restoring the previous one at its end.
class ScopedSavedReferenceWriter {
public:
    explicit ScopedSavedReferenceWriter(SavedReferenceWriter* writer);
    ScopedSavedReferenceWriter(const ScopedSavedReferenceWriter&) = delete;
    ScopedSavedReferenceWriter& operator=(const ScopedSavedReferenceWriter&) = delete;
    ~ScopedSavedReferenceWriter();

private:
    SavedReferenceWriter* previous_;
};

// Characters of the text form, without the terminator.
inline constexpr size_t kSavedReferenceTextLength = 18;

// The number saved for a reference to entity: 0 for null; else the calling thread's writer's number, or the
// entity's address when the thread has no writer. Any thread.
uint64_t GetSavedReference(const Entity* entity);
// The 16-digit text form of a number into buffer (terminated).
void FormatSavedReference(uint64_t reference, char (&buffer)[kSavedReferenceTextLength + 1]);
// The token text form "0x%08X" of a number that fits 32 bits; the 16-digit form of any other.
void FormatSavedToken(uint64_t reference, char (&buffer)[kSavedReferenceTextLength + 1]);
// The text of GetSavedReference(entity): the token form while the thread has a writer, else the 16-digit form.
void FormatEntityReference(const Entity* entity, char (&buffer)[kSavedReferenceTextLength + 1]);
// A saved number read back from its text: strtoull with radix 0 (so any number form reads, the written one
// included); 0 for null text or text without digits.
uint64_t ParseSavedReference(const char* text);

}  // namespace qel
