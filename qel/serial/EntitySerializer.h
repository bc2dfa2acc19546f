// qel::EntitySerializer: turns a set of entities into one entity file and an entity file back into live entities
// of the registered classes, through a formatter that knows one file form (XML: XmlEntityFormatter.h; binary:
// BinaryEntityFormatter.h). Also the serializer's options, filter and handler feeder, the choice of a formatter
// for a file, and the result codes every entity file reader shares.
//
// Saved references: while a serializer writes, the thread's saved-reference writer is the serializer itself, so
// "addr" and every EntityPtr, EntityHandle and EntityLink value carry the entity's per-file token, its position
// in the entity list plus 1 (0 for null or an entity that is not listed), never an address.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qel/container/HashMap.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/StringMap.h"
#include "qel/serial/SavedReference.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class AsyncEntityLoaderTask;
class BlockPackageBase;
class BlockStackAllocator;
class DynamicPropertyTable;
class Entity;
class EntitySerializationFormatter;
class PropertyInfo;
class SceneLoadResolver;

// ---- result codes shared by the serializer, both formatters and the loaders (facility 0x13A24) ----

// No formatter could be chosen for the file (unreadable, 15 bytes or fewer, neither binary nor a "qel" document
// of format version 2).
inline constexpr Result kResultNoEntityFormatter = MakeResult(kSeverityError, kFacilityEntity, 0x05);  // 0x84E89005
// Binary writing: the output file could not be opened.
inline constexpr Result kResultEntityOutputNotOpened = MakeResult(kSeverityError, kFacilityEntity, 0x06);  // 0x84E89006
// Malformed document or unusable class (missing root, "entities" or "classes", unknown class or one without a
// load-create function, bad dynamic-property attributes, an updated file that could not be read again).
inline constexpr Result kResultEntityFileMalformed = kResultClassNotLoadable;  // 0x84E89046
// Reference check: the document's "formatVersion" is not 2.
inline constexpr Result kResultEntityFormatVersion = MakeResult(kSeverityError, kFacilityEntity, 0x47);  // 0x84E89047
// A static property was missing from the file (tolerated: reading goes on).
inline constexpr Result kResultStaticPropertyMissing = MakeResult(kSeverityError, kFacilityEntity, 0x48);  // 0x84E89048
// AddEntity while an asynchronous read of the serializer runs.
inline constexpr Result kResultAsyncReadRunning = MakeResult(kSeverityError, kFacilityEntity, 0x4B);  // 0x84E8904B
// Binary reading: more work in the current stage; finished; header unreadable (or a step after a failure);
// version not "2" or flags set; no further record (ends a stage); class unknown or of another version; instance
// size differs; a dynamic property record unreadable.
inline constexpr Result kResultBinaryMoreWork = MakeResult(kSeverityError, kFacilityEntity, 0x50);        // 0x84E89050
inline constexpr Result kResultBinaryFinished = MakeResult(kSeverityError, kFacilityEntity, 0x51);        // 0x84E89051
inline constexpr Result kResultBinaryHeaderUnreadable = MakeResult(kSeverityError, kFacilityEntity, 0x52);  // 0x84E89052
inline constexpr Result kResultBinaryVersion = MakeResult(kSeverityError, kFacilityEntity, 0x53);         // 0x84E89053
inline constexpr Result kResultBinaryNoMoreRecords = MakeResult(kSeverityError, kFacilityEntity, 0x54);   // 0x84E89054
inline constexpr Result kResultBinaryClassMismatch = MakeResult(kSeverityError, kFacilityEntity, 0x55);   // 0x84E89055
inline constexpr Result kResultBinaryInstanceSize = MakeResult(kSeverityError, kFacilityEntity, 0x56);    // 0x84E89056
inline constexpr Result kResultBinaryDynamicProperty = MakeResult(kSeverityError, kFacilityEntity, 0x57);  // 0x84E89057
// Reference check: a data-set reference leads back to a file already on the path.
inline constexpr Result kResultReferenceCircle = MakeResult(kSeverityError, kFacilityEntity, 0x59);  // 0x84E89059
// Binary writing: an entity record or the final flush failed.
inline constexpr Result kResultBinaryWriteFailed = MakeResult(kSeverityError, kFacilityEntity, 0x5F);  // 0x84E8905F

// Three words, all zero by default.
struct EntitySerializerOptions {
    // flags bit 0: entity memory from the general allocator instead of the thread's block heap.
    static constexpr uint32_t kFlagGeneralAllocation = 0x1;

    SceneLoadResolver* sceneResolver = nullptr;  // handed to load constructors through the load context
    uint32_t flags = 0;
    BlockStackAllocator* blockHeap = nullptr;    // made current for the reading thread while a read runs

    // Scene resolver and block heap null, flag bit 0 clear.
    void Reset() {
        sceneResolver = nullptr;
        flags &= ~kFlagGeneralAllocation;
        blockHeap = nullptr;
    }
};

// Told of every entity and static property that AddEntity visits; its answers are ignored. The base does
// nothing. The thread that calls AddEntity.
class EntitySerializerFilter {
public:
    virtual ~EntitySerializerFilter() = default;
    virtual int32_t OnEntity(EntityPtr entity);
    virtual int32_t OnProperty(EntityPtr entity, const PropertyInfo* property);

    // The process-wide instance AddEntity uses when given none.
    static EntitySerializerFilter& GetDefault();
};

// Makes the handler record of each entity a read creates. The reading thread.
class EntitySerializationHandlerFeeder {
public:
    virtual ~EntitySerializationHandlerFeeder() = default;
    // The handler for the raw entity at memory, saved under savedAddress; reserved is 0. Null when memory ran out.
    virtual SharedPtr<impl::HandlerT<Entity>> CreateHandler(void* memory, uint64_t savedAddress, uint32_t reserved,
                                                            StringMap<EntityPtr>* namedEntities) = 0;
};

// A new handler bound to no entity yet (marked dead, 0x80000000): the entity's load constructor binds it.
class DefaultEntitySerializationHandlerFeeder final : public EntitySerializationHandlerFeeder {
public:
    SharedPtr<impl::HandlerT<Entity>> CreateHandler(void* memory, uint64_t savedAddress, uint32_t reserved,
                                                    StringMap<EntityPtr>* namedEntities) override;
};

// What StartAsyncRead's second form hands on to the loader task besides the path.
struct AsyncEntityReadRequest {
    Path path;
    const void* data = nullptr;  // the file's bytes when the caller has them already (kept alive by the caller
    uint64_t size = 0;           // until the read ends); null: read from storage
    BlockPackageBase* blockPackage = nullptr;  // the allocation owner while entities are made (its block stack)
    BlockStackAllocator* allocator = nullptr;  // current during every step of the read (null: the block heap)
};

// The owner of the entity list of one file. A serializer is used by one thread at a time; an asynchronous read
// runs the reading phases on a job-pool worker, and while it runs the owner only calls PollAsyncRead,
// IsAsyncReadIdle and GetAsyncResult (AddEntity refuses; the list belongs to the worker).
class EntitySerializer : public SharedObject, private SavedReferenceWriter {
public:
    static constexpr int32_t kAsyncIdle = 0;
    static constexpr int32_t kAsyncReading = 2;

    // Empty lists, no formatter, idle; the options are copied.
    explicit EntitySerializer(const EntitySerializerOptions& options = EntitySerializerOptions());
    EntitySerializer(const EntitySerializer&) = delete;
    EntitySerializer& operator=(const EntitySerializer&) = delete;
    // Waits until a held loader task is not inside a step (1 ms retries), cancels it and lets it go; then
    // destroys the formatter and releases every listed entity.
    ~EntitySerializer() override;

    // Engine-allocator blocks; null when memory runs out.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Clears the entity list, stores the path, chooses a formatter for the file and reads it: the result of the
    // read phases, kResultNoEntityFormatter when no formatter could be chosen. BlockAllocationException from the
    // thread's block heap passes through (the read's raw entities freed). The caller's thread.
    Result Read(const Path& path);
    // Stores the path and writes the entity list in the XML form (binary: the binary form): 0, or the
    // formatter's failure (-1 when the XML output cannot be opened or written).
    Result Write(const Path& path, bool binary);
    // Chooses a formatter for the file at path (which brings an out-of-date file up to date) and walks its
    // data-set references with the visited paths: 0, kResultReferenceCircle (the path that closes the circle
    // then stands first in visited), kResultEntityFormatVersion, kResultNoEntityFormatter or the file's failure.
    Result CheckReferences(const Path& path, DynamicArray<String>& visited);

    // Lists entity and, depth first, every entity it holds through EntityPtr properties (static ones of the
    // class chain, then dynamic ones), each once; a null filter means the default one. kResultAsyncReadRunning
    // while an asynchronous read runs; otherwise 0 (also for null, an entity listed already or one whose class
    // cannot be loaded, whose holdings are then not visited). The walk keeps its own stack: any depth is safe.
    Result AddEntity(Entity* entity, EntitySerializerFilter* filter = nullptr);
    // Appends entity to the list: 0; -1 when it is null, listed already or its class has no load-create
    // function. Memory exhaustion: -1.
    Result InsertEntity(Entity* entity);
    // Empties the entity list.
    void ClearEntities();

    // Starts reading path on the job pool: the entity list emptied, state reading, the path stored, the
    // asynchronous result cleared, a loader task made, queued and held: 0. -1, changing nothing, while a read
    // runs already; -1 with the read over at once (idle, GetAsyncResult -1) when there is no job pool or no
    // memory for the task. Read and Write refuse (-1) while a read runs. The owner's thread.
    Result StartAsyncRead(const Path& path);
    Result StartAsyncRead(const AsyncEntityReadRequest& request);
    // When the held task has finished: takes its result as the asynchronous result, lets the task go and
    // becomes idle. 0. The owner's thread.
    Result PollAsyncRead();
    // Whether no asynchronous read runs. Any thread.
    bool IsAsyncReadIdle() const { return asyncState_.load(std::memory_order_acquire) == kAsyncIdle; }
    // The result of the last finished asynchronous read (0 before any).
    Result GetAsyncResult() const { return asyncResult_.load(std::memory_order_acquire); }
    // The task of the running asynchronous read, or null. The owner's thread (for its step and progress).
    const AsyncEntityLoaderTask* GetAsyncTask() const { return asyncTask_.Get(); }

    // The current formatter's path; the empty path without a formatter.
    Path GetFormatterPath() const;
    // The path of the last Read, Write or asynchronous read.
    const Path& GetPath() const { return path_; }
    // The entity's dynamic-property record, whose block holds the values of its dynamic properties; null when it
    // has none.
    static DynamicPropertyTable* GetDynamicPropertyBlock(const Entity& entity);

    // The entity list: after Write's AddEntity calls the order of the file, after Read the order of creation.
    uint32_t GetEntityCount() const { return entities_.count; }
    const EntityPtr& GetEntity(uint32_t index) const { return entities_[index]; }
    // The entity's token in the file being written: its position plus 1, 0 for null or an unlisted entity.
    uint32_t GetToken(const Entity* entity) const;

    const EntitySerializerOptions& GetOptions() const { return options_; }
    // The feeder the reads use (null: the default one). Not owned.
    EntitySerializationHandlerFeeder* GetHandlerFeeder() const { return handlerFeeder_; }
    void SetHandlerFeeder(EntitySerializationHandlerFeeder* feeder) { handlerFeeder_ = feeder; }
    // Handed to every load context and handler feeder; never filled here.
    StringMap<EntityPtr>& GetNamedEntities() { return namedEntities_; }

    // The current formatter (owned), or null. Every Read, Write and CheckReferences replaces it.
    EntitySerializationFormatter* GetFormatter() const { return formatter_; }
    // Makes formatter (owned from now on) current; the previous one is destroyed unless it is the same.
    void SetFormatter(EntitySerializationFormatter* formatter);

private:
    friend class AsyncEntityLoaderTask;
    friend class EntityBinarySerializationFormatter;  // hands out this file's tokens when writing a memory buffer

    // The per-file token of entity (SavedReferenceWriter).
    uint64_t GetSavedReference(const Entity& entity) override;
    // Entities reachable from entity through one EntityPtr property, in the property's element order.
    static void CollectHeld(Entity& entity, const PropertyInfo& info, void* owner, DynamicArray<Entity*>& out);
    // Lets the held task go after it finished or was cancelled.
    void EndAsyncRead(Result result);

    Path path_;
    HashMap<uint64_t, uint32_t> entityIndex_;  // entity address -> position in entities_
    DynamicArray<EntityPtr> entities_;
    EntitySerializationFormatter* formatter_ = nullptr;  // owned
    EntitySerializationHandlerFeeder* handlerFeeder_ = nullptr;
    // The asynchronous read: the state and result are written by the owner's thread (the result also read by
    // it only after the task finished); the task pointer is exchanged atomically by SharedPtr.
    std::atomic<int32_t> asyncState_{kAsyncIdle};
    SharedPtr<AsyncEntityLoaderTask> asyncTask_;
    std::atomic<Result> asyncResult_{kResultOk};
    StringMap<EntityPtr> namedEntities_;
    EntitySerializerOptions options_;
};

// A new serializer with options, shared; empty when memory runs out.
SharedPtr<EntitySerializer> MakeSharedEntitySerializer(const EntitySerializerOptions& options);

// A formatter for the file at path, with its own read state and the file's image, brought up to date when its
// classes are old (XML); null when the file cannot be read, is 15 bytes or fewer, or is neither binary (0xF2
// "box") nor an XML document with the root "qel" and "formatVersion" 2. The caller owns the result.
EntitySerializationFormatter* ChooseEntityFormatter(EntitySerializer& serializer, const Path& path);
// The same for a file image already in memory (engine allocator, NUL at bytes[size]), which the result takes over
// (freed here when there is no result). Refused like a file: size below kMinimumEntityFileSize among others.
EntitySerializationFormatter* ChooseEntityFormatter(EntitySerializer& serializer, const Path& path, char* bytes,
                                                    uint64_t size);
// A new formatter for writing path (binary or XML) with a read state of its own; null when memory runs out.
EntitySerializationFormatter* CreateEntityFormatter(EntitySerializer& serializer, const Path& path, bool binary);

// The smallest entity file: a file of kMinimumEntityFileSize - 1 bytes or fewer is refused.
inline constexpr uint64_t kMinimumEntityFileSize = 16;
// Entity files larger than this are refused rather than read into memory.
inline constexpr uint64_t kMaximumEntityFileSize = uint64_t{1} << 30;
// Reads the whole file at path into a new engine-allocator buffer one byte longer than the file and
// NUL-terminated (bytes, to be freed with qel::Free): the size read. 0, with bytes null, when the file cannot be
// opened or read whole, holds fewer than kMinimumEntityFileSize bytes or more than kMaximumEntityFileSize.
uint64_t ReadWholeFile(const Path& path, char*& bytes, uint64_t& size);

}  // namespace qel
