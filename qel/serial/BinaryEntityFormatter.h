// qel::EntityBinarySerializationFormatter: the binary form of entity files (files that begin 0xF2 "box"): a
// memory image per entity plus property records that rebuild what an image cannot carry. Files are valid only
// for the build that wrote them (class versions and instance sizes must match).
//
// File layout (little-endian, offsets absolute; "pad16": zeros up to the next multiple of 16):
//   0  u8  0xF2      1 "box"      4 "2" NUL      6 u8 reserved (0)      7 u8 flags (0; non-zero refused)
//   8  u32 entity count           12 u32 string table offset            16 u32 first entity record (32)
//   20 pad16; entity records back to back; string table; trailer
// Entity record (relative to its first byte R):
//   0 u16 header size   2 u32 instance size   6 "ent" NUL   10 u64 saved address (a 32-bit token)
//   18 u64 handler id (information only)      26 u16 class version   28 u64 class name string id
//   36 u16 static record count   38 u16 dynamic record count   40 u32 static offset   44 u32 dynamic offset
//   48 u32 record size; pad16; the image (instance size bytes); pad16; static records; dynamic records
// Property record (relative to its first byte S):
//   0 u64 name id   8 u8 type   9 u8 container   10 u16 count   12 u16 data offset (16)   14 u16 record size
//   then the elements (string-map entries: u64 key id, element, pad16); pad16
// String table: per string u32 length and its bytes; u32 0xFFFFFFFF; pad16. Trailer: u16 0, "end" NUL, pad16.
//
// Reading copies each image after the engine's entity base (sizeof(Entity) in this build); the records
// rebuild strings, references and containers in the forms the classes' load constructors resolve.
#pragma once

#include <cstdint>
#include <vector>

#include "qel/container/HashMap.h"
#include "qel/kernel/Result.h"
#include "qel/serial/BinaryInterpreter.h"
#include "qel/serial/EntityFormatter.h"

namespace qel {

namespace fs {
class Stream;
}

class EntityBinarySerializationFormatter final : public EntitySerializationFormatter {
public:
    // The first four bytes of every binary entity file.
    static constexpr unsigned char kMagic[4] = {0xF2, 'b', 'o', 'x'};
    // Bytes of the fixed entity-record header before its padding.
    static constexpr uint32_t kRecordHeaderBytes = 52;
    // The largest count, offset or size a 16-bit record field holds.
    static constexpr uint32_t kMaximumRecordField = 0xFFFF;

    // What one entity record's header holds (read stage 0, used in stage 1).
    struct RecordHeader {
        int64_t start = 0;
        uint16_t headerSize = 0;
        uint32_t instanceSize = 0;
        uint32_t savedAddress = 0;
        uint64_t handlerId = 0;
        uint16_t classVersion = 0;
        uint64_t classId = 0;
        uint16_t staticCount = 0;
        uint16_t dynamicCount = 0;
        uint32_t staticOffset = 0;
        uint32_t dynamicOffset = 0;
        uint32_t recordSize = 0;
    };

    EntityBinarySerializationFormatter(EntitySerializer& serializer, const Path& path,
                                       impl::EntityReadContext* readContext)
        : EntitySerializationFormatter(serializer, path, readContext) {}
    EntityBinarySerializationFormatter(EntitySerializer& serializer, ByteBuffer* buffer,
                                       impl::EntityReadContext* readContext)
        : EntitySerializationFormatter(serializer, buffer, readContext) {}
    // Closes the output stream the formatter opened.
    ~EntityBinarySerializationFormatter() override;

    // The binary form has no data-set reference walk: -1.
    Result CheckReferences(DynamicArray<String>& visited) override;
    // Every stage at once: 0 or the first failure. The caller's thread; the block heap is left as it is.
    Result Read() override;
    // Writes the serializer's list to the path (or, with an empty path, into the memory buffer): 0, -1 (neither),
    // kResultEntityOutputNotOpened, or kResultBinaryWriteFailed (a record failed, a count or record passed 16 bits, or
    // the flush failed).
    Result Write() override;
    // One bounded step of the current stage: kResultBinaryMoreWork, 0 (stage done: call Advance),
    // kResultBinaryFinished, or the failure (which every later step repeats).
    Result ReadStep() override;
    // Commits a pending stage change: 0; kResultBinaryFinished past the last stage; kResultBinaryMoreWork when no
    // change was pending; kResultBinaryHeaderUnreadable after a failure.
    Result Advance();

    // The stage reading is in (0 records, 1 construction, 2 fix-ups, 3 pending wait, 4 finished).
    int32_t GetStage() const { return stage_; }

    // Whether bytes (at least four) begin with kMagic.
    static bool HasMagic(const char* bytes, uint64_t size);
    static bool IsBinaryEntityFile(const char* bytes, uint64_t size) { return HasMagic(bytes, size); }
    // Whether the binary file in buffer needs the data updater: -1 when its records cannot be scanned (a class
    // of another registered version included), kResultBinaryClassMismatch when the load updater calls a class
    // in it old, else 0. Any thread that may read the class registry.
    static Result CheckBinaryClassVersions(ByteBuffer* buffer);

private:
    // The ordered set of texts the string table carries.
    void EnterString(const String& text);
    Result WriteEntityRecord(Entity& entity);
    Result ReadHeader();
    // One record at the read position; create: make the raw entity and read its static records.
    Result ReadEntityRecord(bool create);
    Result ConstructNextEntity();
    // Seek that refuses a position outside the image.
    bool SeekInside(int64_t position);
    void SetNextStage(int32_t stage);

    friend struct BinaryFormatterAccess;

    BinaryInterpreter* interpreter_ = nullptr;  // owned
    fs::Stream* stream_ = nullptr;              // owned; the write path's output
    std::vector<String> strings_;               // the string table in insertion order
    HashSet<uint64_t> stringIds_;
    std::vector<RecordHeader> headers_;
    struct ClassVersion {
        StringId id;
        uint32_t version;
    };
    std::vector<ClassVersion> classVersionsSeen_;
    uint32_t entityCount_ = 0;
    uint32_t stringTableOffset_ = 0;
    uint32_t recordsOffset_ = 0;
    uint32_t recordsProcessed_ = 0;
    uint32_t entryIndex_ = 0;
    bool headerRead_ = false;
    bool recordsEnded_ = false;
    int32_t stage_ = 0;
    int32_t nextStage_ = 0;
    Result error_ = kResultOk;
};

}  // namespace qel
