// The formatter interface both entity file forms share, and the state of one read: its load context, the files
// its entities refer to, the list of raw entities it created, and its pending work.
//
// The read phases (both forms): 1. every entity record becomes raw, zero-filled memory of its class
// (CreateRawEntity) and receives its static property values; 2. each raw entity is constructed in place by its
// class's load-create function, gets its dynamic properties and is handed to the serializer; 3. the load
// context's fix-ups run, then its post-load functors; 4. the pending work is waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qel/container/ByteBuffer.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityPtr.h"
#include "qel/job/StlAllocator.h"
#include "qel/kernel/Result.h"
#include "qel/property/DynamicArray.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/FileCollector.h"
#include "qel/serial/XmlNode.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class EntityInfo;
class EntitySerializationFormatter;

namespace impl {

// The files a read's FilePtr values name, held for the length of the read.
using ReferencedFileMap = FileCollector;

class EntityReadContext;

// The raw entities of one read in creation order, with their classes, handlers and (XML) elements. Used by the
// reading thread only.
class EntityCreationList {
public:
    struct Entry {
        uint32_t savedAddress = 0;           // the token (or 32-bit address) the file saved the entity under
        const EntityInfo* info = nullptr;
        void* memory = nullptr;              // raw until constructed; then the entity
        SharedPtr<HandlerT<Entity>> handler;
        XmlNode element;                     // the XML form's "entity" element
        bool propertiesRead = false;         // the static properties' storage is set up
        bool constructed = false;            // the load constructor ran (memory is a live entity)
    };

    // feeder: the serializer's feeder, or null for the embedded default one.
    EntityCreationList(EntityReadContext& owner, EntitySerializationHandlerFeeder* feeder);
    EntityCreationList(const EntityCreationList&) = delete;
    EntityCreationList& operator=(const EntityCreationList&) = delete;
    // Finishes what is left raw (FinishOrDiscard), then empties the list.
    ~EntityCreationList();

    // Finds the class, allocates its instance (the thread's block heap, or the general allocator when the
    // serializer's options say so), zero-fills it, and records it under savedAddress with a new handler (in the
    // load context under the memory's address and under savedAddress + 1). 0; kResultEntityFileMalformed for an
    // unknown class or one without a load-create function (nothing recorded); kResultNoMemoryForLoadedEntity
    // when memory or the handler could not be had. BlockAllocationException from the block heap: every raw entity
    // of this read is freed, the list emptied, and the exception passed on.
    Result CreateRawEntity(const Path& path, uint32_t savedAddress, const String& className);

    uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
    Entry& operator[](uint32_t index) { return entries_[index]; }
    const Entry& operator[](uint32_t index) const { return entries_[index]; }
    // The feeder in use.
    EntitySerializationHandlerFeeder& GetFeeder() const { return *feeder_; }

    // Constructs entry index through its class's load-create function (once); the entity, or null when the entry
    // has no class or memory.
    Entity* Construct(uint32_t index);

    // Empties every list; the error becomes 0. Raw entities are left to their caller.
    void Clear();
    // When the error is negative: frees every raw entity (its static property storage torn down first), then
    // Clear. Entities already constructed are left alone.
    void DiscardAfterFailure();
    // Raw entities left after entities of the read were constructed may be referred to by those: they are
    // constructed too and dropped (so the references stay valid). Otherwise the raw entities are discarded.
    void FinishOrDiscard();

    int32_t error = 0;  // negative after a failed phase

private:
    // Tears down the static property storage of a raw entity and frees its memory.
    static void FreeRaw(Entry& entry);

    EntityReadContext& owner_;
    DefaultEntitySerializationHandlerFeeder defaultFeeder_;
    EntitySerializationHandlerFeeder* feeder_;
    std::vector<Entry, EngineStlAllocator<Entry>> entries_;
};

// The state of one read: made per read by the formatter (or by the asynchronous loader task), used by the
// reading thread only.
class EntityReadContext {
public:
    // The read of path into serializer; root is the XML form's "qel" element (empty for the binary form).
    EntityReadContext(EntitySerializer& serializer, const Path& path, XmlNode root);
    EntityReadContext(const EntityReadContext&) = delete;
    EntityReadContext& operator=(const EntityReadContext&) = delete;
    // Destroys the formatter it owns, the pending items, the creation list (FinishOrDiscard), the referenced
    // files and the load context.
    ~EntityReadContext();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    const Path& GetPath() const { return path_; }
    EntitySerializer& GetSerializer() const { return serializer_; }
    EntityLoadContext& GetLoadContext() { return loadContext_; }
    ReferencedFileMap& GetReferencedFiles() { return files_; }
    EntityCreationList& GetCreationList() { return creations_; }
    XmlNode GetRoot() const { return root_; }
    void SetRoot(XmlNode root) { root_ = root; }

    // The formatter the read state owns (the asynchronous loader task's); destroyed with it.
    EntitySerializationFormatter* GetFormatter() const { return formatter_; }
    void SetFormatter(EntitySerializationFormatter* formatter);

    // CreateRawEntity on the creation list.
    Result CreateRawEntity(const Path& path, uint32_t savedAddress, const String& className) {
        return creations_.CreateRawEntity(path, savedAddress, className);
    }
    // Hands a constructed entity to the serializer (InsertEntity). 0.
    Result InsertReadEntity(Entity* entity);
    // Keeps an entity that was constructed but not handed over alive until the read ends: later entities of the
    // read may still resolve references to it.
    void KeepRejected(Entity* entity);
    // The load context's fix-ups, then its post-load functors. 0.
    Result RunFixups();
    // Whether pending items wait (the pending list, or the load context's queue).
    bool HasPendingWork() const;
    // Updates every pending item once (the list's, then those newly queued on the load context) and records the
    // longest wait they ask for (0 when none).
    void PollPending();
    // PollPending until no work is pending, sleeping the longest requested wait (whole milliseconds) between
    // polls. 0.
    Result WaitPending();
    double GetLongestWait() const { return longestWaitSeconds_; }
    // The shortest wait the items that still wait asked for at the last PollPending (0 when none waits).
    double GetShortestWait() const { return shortestWaitSeconds_; }

private:
    Path path_;
    EntitySerializer& serializer_;
    EntityLoadContext loadContext_;
    ReferencedFileMap files_;
    EntityCreationList creations_;
    DynamicArray<EntityLoadCallback*> pending_;  // each holds a reference
    DynamicArray<Entity*> rejected_;             // each holds a reference
    double longestWaitSeconds_ = 0.0;
    double shortestWaitSeconds_ = 0.0;
    XmlNode root_;
    EntitySerializationFormatter* formatter_ = nullptr;  // owned
};

}  // namespace impl

// The base of both formatters. A formatter belongs to its serializer (the current one) or to a read state.
//
// Virtual operations in order: CheckReferences, Read, Write, ReadStep, Update, the destructor.
class EntitySerializationFormatter {
public:
    // A formatter for a file path, or for a memory buffer (path empty). readContext null: the formatter makes
    // (and owns) one with (serializer, path, no root).
    EntitySerializationFormatter(EntitySerializer& serializer, const Path& path, impl::EntityReadContext* readContext);
    EntitySerializationFormatter(EntitySerializer& serializer, ByteBuffer* buffer, impl::EntityReadContext* readContext);
    EntitySerializationFormatter(const EntitySerializationFormatter&) = delete;
    EntitySerializationFormatter& operator=(const EntitySerializationFormatter&) = delete;

    // The data-set reference walk: the base answers 0.
    virtual Result CheckReferences(DynamicArray<String>& visited);
    // Reads the whole file into the serializer.
    virtual Result Read() = 0;
    // Writes the serializer's entity list.
    virtual Result Write() = 0;
    // One bounded step of reading.
    virtual Result ReadStep() = 0;
    // Brings an old file up to date before reading; the base answers 0.
    virtual Result Update(bool fileVersionAbsent);
    // Frees the file image and the read state it owns.
    virtual ~EntitySerializationFormatter();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Takes over a file image (engine allocator, freed with the formatter); an earlier image is freed.
    void SetFileData(char* bytes, uint64_t size);
    char* GetFileData() const { return fileData_; }
    uint64_t GetFileSize() const { return fileSize_; }

    const Path& GetPath() const { return path_; }
    void SetPath(const Path& path) { path_ = path; }
    EntitySerializer& GetSerializer() const { return serializer_; }
    impl::EntityReadContext* GetReadContext() const { return readContext_; }
    ByteBuffer* GetMemoryBuffer() const { return buffer_; }

protected:
    EntitySerializer& serializer_;
    impl::EntityReadContext* readContext_;  // owned when ownedReadContext_ is it
    Path path_;
    ByteBuffer* buffer_ = nullptr;          // not owned
    char* fileData_ = nullptr;              // owned (engine allocator)
    uint64_t fileSize_ = 0;
    impl::EntityReadContext* ownedReadContext_ = nullptr;
};

}  // namespace qel
