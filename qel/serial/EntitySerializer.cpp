// The entity serializer: its entity list and the walk that fills it, the per-file tokens, the choice of a
// formatter for a file, and the asynchronous read's start and end.
#include "qel/serial/EntitySerializer.h"

#include <new>
#include <vector>

#include "qel/entity/DynamicPropertyTable.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityProperties.h"
#include "qel/fio/PathSpec.h"
#include "qel/fio/Stream.h"
#include "qel/fs/Stream.h"
#include "qel/job/JobPool.h"
#include "qel/job/StlAllocator.h"
#include "qel/kernel/Allocator.h"
#include "qel/property/List.h"
#include "qel/property/PropertyInfo.h"
#include "qel/serial/AsyncEntityLoaderTask.h"
#include "qel/serial/BinaryEntityFormatter.h"
#include "qel/serial/EntityFormatter.h"
#include "qel/serial/XmlEntityFormatter.h"
#include "qel/value/TypeId.h"

namespace qel {

// ---- filter and feeder ----

int32_t EntitySerializerFilter::OnEntity(EntityPtr /*entity*/) { return 0; }

int32_t EntitySerializerFilter::OnProperty(EntityPtr /*entity*/, const PropertyInfo* /*property*/) { return 0; }

EntitySerializerFilter& EntitySerializerFilter::GetDefault() {
    static EntitySerializerFilter filter;
    return filter;
}

SharedPtr<impl::HandlerT<Entity>> DefaultEntitySerializationHandlerFeeder::CreateHandler(
    void* /*memory*/, uint64_t /*savedAddress*/, uint32_t /*reserved*/, StringMap<EntityPtr>* /*namedEntities*/) {
    // Bound by the entity's load constructor; until then it yields nothing, so no handle reaches raw memory.
    return Entity::CreateHandler(nullptr);
}

// ---- the serializer ----

EntitySerializer::EntitySerializer(const EntitySerializerOptions& options) : options_(options) {}

EntitySerializer::~EntitySerializer() {
    if (AsyncEntityLoaderTask* task = asyncTask_.Get()) {
        // Cancel waits until the task is not inside a step; a queued task then drops its read here.
        task->Cancel();
        asyncTask_.Reset();
    }
    SetFormatter(nullptr);
}

void* EntitySerializer::operator new(std::size_t size) noexcept { return Allocate(size, alignof(EntitySerializer)); }

void EntitySerializer::operator delete(void* block) noexcept { Free(block); }

void EntitySerializer::SetFormatter(EntitySerializationFormatter* formatter) {
    if (formatter == formatter_) return;
    EntitySerializationFormatter* previous = formatter_;
    formatter_ = formatter;
    delete previous;
}

Path EntitySerializer::GetFormatterPath() const { return formatter_ != nullptr ? formatter_->GetPath() : Path(); }

DynamicPropertyTable* EntitySerializer::GetDynamicPropertyBlock(const Entity& entity) {
    return entity.GetDynamicPropertyTable();
}

Result EntitySerializer::Read(const Path& path) {
    // The list belongs to the worker while an asynchronous read runs.
    if (!IsAsyncReadIdle()) return kResultFailed;
    ClearEntities();
    path_ = path;
    EntitySerializationFormatter* formatter = ChooseEntityFormatter(*this, path);
    if (formatter == nullptr) return kResultNoEntityFormatter;
    SetFormatter(formatter);
    return formatter->Read();
}

Result EntitySerializer::Write(const Path& path, bool binary) {
    if (!IsAsyncReadIdle()) return kResultFailed;
    path_ = path;
    EntitySerializationFormatter* formatter = CreateEntityFormatter(*this, path, binary);
    if (formatter == nullptr) return kResultFailed;
    SetFormatter(formatter);
    ScopedSavedReferenceWriter tokens(this);
    return formatter->Write();
}

Result EntitySerializer::CheckReferences(const Path& path, DynamicArray<String>& visited) {
    EntitySerializationFormatter* formatter = ChooseEntityFormatter(*this, path);
    if (formatter == nullptr) return kResultNoEntityFormatter;
    SetFormatter(formatter);
    return formatter->CheckReferences(visited);
}

void EntitySerializer::ClearEntities() {
    entities_.Clear();
    entityIndex_.Clear();
}

Result EntitySerializer::InsertEntity(Entity* entity) {
    if (entity == nullptr || entity->GetEntityInfo().createFunc == nullptr) return kResultFailed;
    const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entity));
    if (entityIndex_.Find(key) != nullptr) return kResultFailed;
    try {
        entities_.PushBack(EntityPtr(entity));
    } catch (const std::bad_alloc&) {
        return kResultFailed;
    }
    if (entityIndex_.Insert(key, entities_.count - 1).first == nullptr) {
        entities_.Erase(entities_.count - 1);
        return kResultFailed;
    }
    return kResultOk;
}

uint32_t EntitySerializer::GetToken(const Entity* entity) const {
    if (entity == nullptr) return 0;
    const uint32_t* position = entityIndex_.Find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entity)));
    return position != nullptr ? *position + 1 : 0;
}

uint64_t EntitySerializer::GetSavedReference(const Entity& entity) { return GetToken(&entity); }

namespace {

template <class F>
void ForEachStaticArrayPointer(const PropertyInfo& info, void* storage, F&& visit) {
    auto* elements = static_cast<EntityPtr*>(storage);
    for (uint32_t i = 0; i < info.arraySize; ++i) visit(elements[i].Get());
}

}  // namespace

void EntitySerializer::CollectHeld(Entity& /*entity*/, const PropertyInfo& info, void* owner,
                                   DynamicArray<Entity*>& out) {
    if (owner == nullptr) return;
    void* storage = static_cast<unsigned char*>(owner) + info.offset;
    auto add = [&out](Entity* held) {
        if (held != nullptr) out.PushBack(held);
    };
    switch (info.container) {
        case kContainerStaticArray:
            ForEachStaticArrayPointer(info, storage, add);
            break;
        case kContainerDynamicArray:
            for (const EntityPtr& held : *static_cast<DynamicArray<EntityPtr>*>(storage)) add(held.Get());
            break;
        case kContainerStringMap: {
            const auto& map = *static_cast<StringMap<EntityPtr>*>(storage);
            for (int32_t i = map.first; i != -1; i = map.entries[i].next) add(map.values[i].Get());
            break;
        }
        case kContainerList: {
            const auto& list = *static_cast<List<EntityPtr>*>(storage);
            for (int32_t i = list.first; i != -1; i = list.entries[i].next) add(list.ValueAt(i).Get());
            break;
        }
        default:
            break;
    }
}

Result EntitySerializer::AddEntity(Entity* entity, EntitySerializerFilter* filter) {
    if (!IsAsyncReadIdle()) return kResultAsyncReadRunning;
    if (entity == nullptr) return kResultOk;
    if (filter == nullptr) filter = &EntitySerializerFilter::GetDefault();

    // One frame per entity being walked: the recursion of a depth-first walk kept on the heap, so that a long
    // chain of owned entities cannot exhaust the thread's stack. The order of the calls and of the list is
    // exactly the recursive walk's.
    struct Frame {
        EntityPtr entity;
        EntityInfo::PropertyIterator classProperty;
        DynamicPropertyIterator dynamicProperty;
        DynamicArray<Entity*> held;  // the current property's entities, visited before the next property
        uint32_t next = 0;
    };
    std::vector<Frame, impl::EngineStlAllocator<Frame>> frames;

    auto visit = [&](Entity* candidate) {
        filter->OnEntity(EntityPtr(candidate));
        if (InsertEntity(candidate) != kResultOk) return;  // listed already or not loadable: not walked again
        Frame frame;
        frame.entity = EntityPtr(candidate);
        frame.classProperty = EntityInfo::PropertyIterator(&candidate->GetEntityInfo());
        frame.dynamicProperty = DynamicPropertiesBegin(*candidate);
        frames.push_back(std::move(frame));
    };

    try {
        visit(entity);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next < frame.held.count) {
                Entity* held = frame.held[frame.next++];
                visit(held);  // may grow frames: frame is not used after this
                continue;
            }
            frame.held.Clear();
            frame.next = 0;
            Entity& current = *frame.entity;
            if (!frame.classProperty.IsEnd()) {
                const PropertyInfo* info = frame.classProperty.Get();
                frame.classProperty.Next();
                filter->OnProperty(frame.entity, info);
                if ((info->flags & PropertyInfo::kFlagAccessorOnly) == 0 && info->type == kTypeEntityPtr &&
                    info->storage == kStorageInstance) {
                    CollectHeld(current, *info, &current, frame.held);
                }
                continue;
            }
            if (!frame.dynamicProperty.AtEnd()) {
                const PropertyInfo* info = frame.dynamicProperty.Get();
                ++frame.dynamicProperty;
                if (info->type == kTypeEntityPtr && info->container != kContainerList) {
                    DynamicPropertyTable* block = GetDynamicPropertyBlock(current);
                    CollectHeld(current, *info, block != nullptr ? block->storageBlock : nullptr, frame.held);
                }
                continue;
            }
            frames.pop_back();
        }
    } catch (const std::bad_alloc&) {
        // What was listed stays listed; the rest of the walk is lost with the memory.
        return kResultFailed;
    }
    return kResultOk;
}

// ---- the asynchronous read ----

Result EntitySerializer::StartAsyncRead(const Path& path) {
    AsyncEntityReadRequest request;
    request.path = path;
    return StartAsyncRead(request);
}

Result EntitySerializer::StartAsyncRead(const AsyncEntityReadRequest& request) {
    if (!IsAsyncReadIdle()) return kResultFailed;
    ClearEntities();
    path_ = request.path;
    asyncResult_.store(kResultOk, std::memory_order_release);
    asyncState_.store(kAsyncReading, std::memory_order_release);
    asyncTask_ = StartAsyncEntityLoad(*this, request.path, request.blockPackage, request.allocator, request.data,
                                      request.size);
    if (!asyncTask_) {
        EndAsyncRead(kResultFailed);
        return kResultFailed;
    }
    return kResultOk;
}

Result EntitySerializer::PollAsyncRead() {
    AsyncEntityLoaderTask* task = asyncTask_.Get();
    if (task != nullptr && !task->IsLoadRunning()) EndAsyncRead(task->GetResult());
    return kResultOk;
}

void EntitySerializer::EndAsyncRead(Result result) {
    asyncResult_.store(result, std::memory_order_release);
    asyncTask_.Reset();
    asyncState_.store(kAsyncIdle, std::memory_order_release);
}

SharedPtr<EntitySerializer> MakeSharedEntitySerializer(const EntitySerializerOptions& options) {
    return SharedPtr<EntitySerializer>(new EntitySerializer(options));
}

// ---- files and formatters ----

uint64_t ReadWholeFile(const Path& path, char*& bytes, uint64_t& size) {
    bytes = nullptr;
    size = 0;
    fs::Stream* stream = fs::Stream::Create();
    if (stream == nullptr) return 0;
    Result result = kResultOk;
    if (Succeeded(stream->Open(&result, fio::PathSpec(path.GetText(), 0), fio::kOpenRead)) && Succeeded(result)) {
        uint64_t fileSize = 0;
        stream->GetSize(&result, &fileSize);
        if (Succeeded(result) && fileSize >= kMinimumEntityFileSize && fileSize <= kMaximumEntityFileSize) {
            auto* buffer = static_cast<char*>(Allocate(static_cast<size_t>(fileSize) + 1, 16));
            uint64_t countRead = 0;
            if (buffer != nullptr && Succeeded(stream->Read(&result, buffer, fileSize, &countRead)) &&
                Succeeded(result) && countRead == fileSize) {
                buffer[fileSize] = '\0';
                bytes = buffer;
                size = fileSize;
            } else {
                Free(buffer);
            }
        }
        stream->Close(&result);
    }
    delete stream;
    return size;
}

EntitySerializationFormatter* ChooseEntityFormatter(EntitySerializer& serializer, const Path& path) {
    char* bytes = nullptr;
    uint64_t size = 0;
    if (ReadWholeFile(path, bytes, size) == 0) return nullptr;
    return ChooseEntityFormatter(serializer, path, bytes, size);
}

EntitySerializationFormatter* ChooseEntityFormatter(EntitySerializer& serializer, const Path& path, char* bytes,
                                                    uint64_t size) {
    if (bytes == nullptr) return nullptr;
    if (size < kMinimumEntityFileSize || size > kMaximumEntityFileSize) {
        Free(bytes);
        return nullptr;
    }
    if (EntityBinarySerializationFormatter::HasMagic(bytes, size)) {
        auto* binary = new EntityBinarySerializationFormatter(serializer, path, nullptr);
        if (binary == nullptr) {
            Free(bytes);
            return nullptr;
        }
        binary->SetFileData(bytes, size);
        binary->Update(false);
        return binary;
    }
    auto* formatter = new EntitySerializationFormatterV2(serializer, path, nullptr);
    if (formatter == nullptr) {
        Free(bytes);
        return nullptr;
    }
    formatter->SetFileData(bytes, size);
    const XmlNode root = Succeeded(formatter->ParseFileData()) ? formatter->GetRootElement() : XmlNode();
    uint32_t formatVersion = 1;
    if (root) root.GetAttributeUInt(formatVersion, "formatVersion");
    if (!root || formatVersion != EntitySerializationFormatterV2::kFormatVersion) {
        delete formatter;  // frees the image
        return nullptr;
    }
    // A failed update leaves its trace in the formatter (see Update); the choice stands.
    formatter->Update(root.GetAttributeText("fileVersion") == nullptr);
    return formatter;
}

EntitySerializationFormatter* CreateEntityFormatter(EntitySerializer& serializer, const Path& path, bool binary) {
    if (binary) return new EntityBinarySerializationFormatter(serializer, path, nullptr);
    return new EntitySerializationFormatterV2(serializer, path, nullptr);
}

}  // namespace qel
