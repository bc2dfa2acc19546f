// The state of one entity file read (raw entities, load context, referenced files, pending items) and the
// formatter base both file forms share.
#include "qel/serial/EntityFormatter.h"

#include <cmath>
#include <cstring>
#include <new>

#include "qel/app/BlockHeap.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/kernel/Allocator.h"
#include "qel/kernel/Sleep.h"
#include "qel/property/List.h"
#include "qel/property/PropertyInfo.h"
#include "qel/property/StringMap.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace impl {
namespace {

// A pending item that asks for no wait is polled again after this long, so that an item that keeps waiting
// never turns the wait into a spin.
constexpr uint32_t kMinimumPendingSleepMs = 1;

// Entity pointers in raw storage hold saved tokens, not entities: cleared before the storage is torn down, so
// that the teardown releases nothing it never counted.
void ClearSavedPointers(const PropertyInfo& info, void* storage) {
    switch (info.container) {
        case kContainerStaticArray:
            std::memset(storage, 0, sizeof(EntityPtr) * info.arraySize);
            break;
        case kContainerDynamicArray: {
            auto& array = *static_cast<DynamicArray<EntityPtr>*>(storage);
            if (array.data != nullptr) std::memset(static_cast<void*>(array.data), 0, sizeof(EntityPtr) * array.count);
            break;
        }
        case kContainerStringMap: {
            auto& map = *static_cast<StringMap<EntityPtr>*>(storage);
            for (int32_t i = map.first; i != -1; i = map.entries[i].next) {
                std::memset(static_cast<void*>(&map.values[i]), 0, sizeof(EntityPtr));
            }
            break;
        }
        case kContainerList: {
            auto& list = *static_cast<List<EntityPtr>*>(storage);
            for (int32_t i = list.first; i != -1; i = list.entries[i].next) {
                std::memset(static_cast<void*>(&list.ValueAt(i)), 0, sizeof(EntityPtr));
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

// ---- the creation list ----

EntityCreationList::EntityCreationList(EntityReadContext& owner, EntitySerializationHandlerFeeder* feeder)
    : owner_(owner), feeder_(feeder != nullptr ? feeder : &defaultFeeder_) {}

EntityCreationList::~EntityCreationList() { FinishOrDiscard(); }

Result EntityCreationList::CreateRawEntity(const Path& /*path*/, uint32_t savedAddress, const String& className) {
    const EntityInfo* info = EntityInfo::FindClass(className);
    if (info == nullptr || info->createFunc == nullptr) return kResultEntityFileMalformed;

    const size_t alignment = info->alignment > EntityInfo::kDefaultAlignment ? info->alignment
                                                                             : EntityInfo::kDefaultAlignment;
    void* memory = nullptr;
    if ((owner_.GetSerializer().GetOptions().flags & EntitySerializerOptions::kFlagGeneralAllocation) != 0) {
        memory = AllocateHeapBlock(info->size, alignment, info->allocationTag);
    } else {
        try {
            memory = AllocateEntityMemory(info->size, alignment, info->allocationTag);
        } catch (const BlockAllocationException&) {
            // The block heap is full: nothing of this read survives, and the caller decides what to free next.
            error = kResultNoMemoryForLoadedEntity;
            FinishOrDiscard();
            error = 0;
            throw;
        }
    }
    if (memory == nullptr) return kResultNoMemoryForLoadedEntity;
    std::memset(memory, 0, info->size);

    SharedPtr<HandlerT<Entity>> handler =
        feeder_->CreateHandler(memory, savedAddress, 0, &owner_.GetSerializer().GetNamedEntities());
    if (!handler) {
        FreeBlock(memory);
        return kResultNoMemoryForLoadedEntity;
    }
    EntityLoadContext& context = owner_.GetLoadContext();
    try {
        Entry entry;
        entry.savedAddress = savedAddress;
        entry.info = info;
        entry.memory = memory;
        entry.handler = handler;
        entries_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        FreeBlock(memory);
        return kResultNoMemoryForLoadedEntity;
    }
    // Saved address 0 is what null references carry: an entity saved without one must not answer them.
    const bool named = savedAddress != 0;
    const bool registered =
        context.RegisterLoadedHandler(reinterpret_cast<uintptr_t>(memory), handler.Get()) &&
        (!named || (context.RegisterLoadedEntity(savedAddress, memory) &&
                    context.RegisterLoadedHandler(uint64_t{savedAddress} + 1, handler.Get())));
    if (!registered) {
        FreeBlock(memory);
        entries_.pop_back();
        return kResultNoMemoryForLoadedEntity;
    }
    return kResultOk;
}

Entity* EntityCreationList::Construct(uint32_t index) {
    Entry& entry = entries_[index];
    if (entry.constructed) return static_cast<Entity*>(entry.memory);
    if (entry.info == nullptr || entry.memory == nullptr || entry.info->createFunc == nullptr) return nullptr;
    Entity* entity = entry.info->createFunc->Construct(entry.memory, owner_.GetLoadContext());
    entry.memory = entity;
    entry.constructed = true;
    return entity;
}

void EntityCreationList::FreeRaw(Entry& entry) {
    if (entry.memory == nullptr || entry.constructed) return;
    if (entry.propertiesRead) {
        for (EntityInfo::PropertyIterator it(entry.info); !it.IsEnd(); it.Next()) {
            const PropertyInfo& info = *it.Get();
            if ((info.flags & PropertyInfo::kFlagAccessorOnly) != 0 || info.storage != kStorageInstance) continue;
            if (info.type == kTypeEntityPtr) {
                ClearSavedPointers(info, static_cast<unsigned char*>(entry.memory) + info.offset);
            }
            info.ReleaseStorage(entry.memory);
        }
    }
    FreeBlock(entry.memory);
    entry.memory = nullptr;
}

void EntityCreationList::FinishOrDiscard() {
    bool anyConstructed = false;
    for (const Entry& entry : entries_) anyConstructed = anyConstructed || entry.constructed;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (entry.constructed || entry.memory == nullptr) continue;
        if (anyConstructed && entry.propertiesRead) {
            // Constructed entities may hold this one already: it becomes a live entity, and the hold dropped
            // here deletes it unless one of them keeps it.
            EntityPtr dropped(Construct(i));
        } else {
            FreeRaw(entry);
        }
    }
    entries_.clear();
}

void EntityCreationList::Clear() {
    FinishOrDiscard();
    error = 0;
}

void EntityCreationList::DiscardAfterFailure() {
    if (error >= 0) return;
    FinishOrDiscard();
    error = 0;
}

// ---- the read state ----

EntityReadContext::EntityReadContext(EntitySerializer& serializer, const Path& path, XmlNode root)
    : path_(path),
      serializer_(serializer),
      loadContext_(&serializer, serializer.GetOptions().sceneResolver, serializer.GetHandlerFeeder(),
                   &serializer.GetNamedEntities(), serializer.GetOptions().blockHeap),
      files_(true),
      creations_(*this, serializer.GetHandlerFeeder()),
      root_(root) {}

EntityReadContext::~EntityReadContext() {
    // Raw entities first: rejected and pending entities may hold them, and must not drop them while raw.
    creations_.FinishOrDiscard();
    for (Entity* entity : rejected_) entity->Release();
    rejected_.Clear();
    for (EntityLoadCallback* item : pending_) item->Release();
    pending_.Clear();
    delete formatter_;
}

void* EntityReadContext::operator new(std::size_t size) noexcept { return Allocate(size, alignof(EntityReadContext)); }

void EntityReadContext::operator delete(void* block) noexcept { Free(block); }

void EntityReadContext::SetFormatter(EntitySerializationFormatter* formatter) {
    if (formatter == formatter_) return;
    delete formatter_;
    formatter_ = formatter;
}

Result EntityReadContext::InsertReadEntity(Entity* entity) {
    if (serializer_.InsertEntity(entity) != kResultOk) KeepRejected(entity);
    return kResultOk;
}

void EntityReadContext::KeepRejected(Entity* entity) {
    if (entity == nullptr) return;
    entity->AddRef();
    try {
        rejected_.PushBack(entity);
    } catch (const std::bad_alloc&) {
        // Not kept: the reference stays with the entity, which then lives on rather than vanish under others.
    }
}

Result EntityReadContext::RunFixups() {
    loadContext_.RunFixups();
    loadContext_.RunLoadCallbacks();
    return kResultOk;
}

bool EntityReadContext::HasPendingWork() const { return pending_.count > 0 || loadContext_.HasPending(); }

void EntityReadContext::PollPending() {
    double longest = 0.0;
    double shortest = -1.0;
    auto note = [&](double wait) {
        if (wait > longest) longest = wait;
        if (shortest < 0.0 || wait < shortest) shortest = wait;
    };
    for (uint32_t i = 0; i < pending_.count;) {
        EntityLoadCallback* item = pending_[i];
        item->Run();
        if (item->IsWaiting()) {
            note(item->GetRequestedWait());
            item->ResetWaitRequest();
            ++i;
        } else {
            pending_.Erase(i);
            item->Release();
        }
    }
    while (SharedPtr<EntityLoadCallback> item = loadContext_.PopPending()) {
        item->Run();
        if (!item->IsWaiting()) continue;
        note(item->GetRequestedWait());
        item->ResetWaitRequest();
        try {
            pending_.PushBack(item.Get());
            item->AddRef();
        } catch (const std::bad_alloc&) {
            // Dropped unfinished: the load cannot keep waiting for it without memory.
        }
    }
    longestWaitSeconds_ = longest;
    shortestWaitSeconds_ = shortest < 0.0 ? 0.0 : shortest;
}

Result EntityReadContext::WaitPending() {
    while (HasPendingWork()) {
        PollPending();
        if (!HasPendingWork()) break;
        const double milliseconds = std::ceil(longestWaitSeconds_ * 1000.0);
        const uint32_t sleepMs = milliseconds >= static_cast<double>(kMinimumPendingSleepMs)
                                     ? (milliseconds < 60000.0 ? static_cast<uint32_t>(milliseconds) : 60000u)
                                     : kMinimumPendingSleepMs;
        SleepMilliseconds(sleepMs);
    }
    return kResultOk;
}

}  // namespace impl

// ---- the formatter base ----

EntitySerializationFormatter::EntitySerializationFormatter(EntitySerializer& serializer, const Path& path,
                                                           impl::EntityReadContext* readContext)
    : serializer_(serializer), readContext_(readContext), path_(path) {
    if (readContext_ == nullptr) {
        ownedReadContext_ = new impl::EntityReadContext(serializer, path, XmlNode());
        readContext_ = ownedReadContext_;
    }
}

EntitySerializationFormatter::EntitySerializationFormatter(EntitySerializer& serializer, ByteBuffer* buffer,
                                                           impl::EntityReadContext* readContext)
    : serializer_(serializer), readContext_(readContext), buffer_(buffer) {
    if (readContext_ == nullptr) {
        ownedReadContext_ = new impl::EntityReadContext(serializer, Path(), XmlNode());
        readContext_ = ownedReadContext_;
    }
}

EntitySerializationFormatter::~EntitySerializationFormatter() {
    delete ownedReadContext_;
    Free(fileData_);
}

void* EntitySerializationFormatter::operator new(std::size_t size) noexcept {
    return Allocate(size, alignof(EntitySerializationFormatter));
}

void EntitySerializationFormatter::operator delete(void* block) noexcept { Free(block); }

Result EntitySerializationFormatter::CheckReferences(DynamicArray<String>& /*visited*/) { return kResultOk; }

Result EntitySerializationFormatter::Update(bool /*fileVersionAbsent*/) { return kResultOk; }

void EntitySerializationFormatter::SetFileData(char* bytes, uint64_t size) {
    if (bytes != fileData_) Free(fileData_);
    fileData_ = bytes;
    fileSize_ = size;
}

}  // namespace qel
