// The binary entity format: writing entity records and property records, and the read stages over a file image.
//
// Map: element codecs - property records (write, read) - the formatter: writing, the header, one record,
// construction, stepping, the class-version check.
#include "qel/serial/BinaryEntityFormatter.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "qel/entity/DynamicPropertyTable.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/File.h"
#include "qel/entity/PropertySetters.h"
#include "qel/entity/PropertyTypes.h"
#include "qel/fs/Stream.h"
#include "qel/property/ObjectMemoryOperator.h"
#include "qel/property/PropertyInfo.h"
#include "qel/property/PropertyStorage.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/SavedReference.h"
#include "qel/serial/XmlEntityFormatter.h"
#include "qel/value/Color.h"
#include "qel/value/Math.h"
#include "qel/value/WideVector3.h"

namespace qel {

// The formatter's string set and serializer, for the record operations.
struct BinaryFormatterAccess {
    static void EnterString(EntityBinarySerializationFormatter& formatter, const String& text) {
        formatter.EnterString(text);
    }
};

namespace impl {

// What the formatter hands to one entity's record operations.
struct BinaryPropertyContext {
    EntityBinarySerializationFormatter* formatter = nullptr;
    void* object = nullptr;  // the entity, or (writing dynamic properties) the dynamic-property storage block
    Entity* entity = nullptr;
    BinaryInterpreter* interpreter = nullptr;
    EntityReadContext* readContext = nullptr;
};

// One record being written or read. Owns nothing.
struct BinaryPropertyOperation {
    const PropertyInfo* property = nullptr;  // unset while reading a dynamic property that does not exist yet
    String name;                             // reading: the name found in the record's header
    BinaryPropertyContext* context = nullptr;
    bool dynamic = false;                    // writing: a dynamic property; reading: no property was given
};

}  // namespace impl

namespace {

using impl::BinaryPropertyContext;
using impl::BinaryPropertyOperation;

constexpr uint32_t kRecordAlignment = 16;
constexpr uint32_t kPropertyHeaderBytes = 16;
constexpr uint32_t kWriteWindowBytes = 0x8000;
constexpr int64_t kEntityBaseBytes = static_cast<int64_t>(sizeof(Entity));
constexpr char kVersionText[] = "2";
constexpr char kRecordTag[] = "ent";
constexpr char kTrailerTag[] = "end";
constexpr size_t kMaximumVersionText = 256;

// Calls visit(TypeTag<T>{}) for the element type of a property type id; -1 for PropertyInfo and unknown ids.
template <class F>
Result DispatchType(int32_t type, F&& visit) {
    return VisitValueType(type, [&](auto tag) -> Result {
        if constexpr (std::is_void_v<typename decltype(tag)::Type>) {
            return kResultFailed;
        } else {
            return visit(tag);
        }
    });
}

// Types whose values the image carries as they are.
template <class T>
constexpr bool kIsPlain = !std::is_same_v<T, String> && !std::is_same_v<T, Path> && !std::is_same_v<T, EntityPtr> &&
                          !std::is_same_v<T, FilePtr> && !std::is_same_v<T, EntityHandle> &&
                          !std::is_same_v<T, EntityLink>;

// Bytes one element takes in a record.
constexpr uint64_t kLinkWireBytes = 3 * sizeof(uint64_t) + BinaryInterpreter::kAddressBytes;
template <class T>
constexpr uint64_t kWireBytes =
    kIsPlain<T> ? sizeof(T) : (std::is_same_v<T, EntityLink> ? kLinkWireBytes : sizeof(uint64_t));

constexpr uint64_t AlignUp(uint64_t bytes) {
    return (bytes + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
}

// Raw, zero-filled room for one value that is not yet a live T.
template <class T>
struct Scratch {
    Scratch() { std::memset(bytes, 0, sizeof(bytes)); }
    T& Value() { return *std::launder(reinterpret_cast<T*>(bytes)); }
    alignas(T) unsigned char bytes[sizeof(T)];
};

// ---- element codecs ----

void WriteId(BinaryPropertyContext& context, const String& text) {
    BinaryFormatterAccess::EnterString(*context.formatter, text);
    const uint64_t id = text.GetId();
    context.interpreter->Pack("L", &id);
}

void WriteReference(BinaryPropertyContext& context, const Entity* entity) {
    context.interpreter->WriteAddress(static_cast<uint32_t>(GetSavedReference(entity)));
}

template <class T>
void WriteElement(BinaryPropertyContext& context, const T& value) {
    if constexpr (kIsPlain<T>) {
        context.interpreter->WriteBytes(&value, sizeof(T));
    } else if constexpr (std::is_same_v<T, String> || std::is_same_v<T, Path>) {
        WriteId(context, value);
    } else if constexpr (std::is_same_v<T, EntityPtr>) {
        WriteReference(context, value.Get());
    } else if constexpr (std::is_same_v<T, FilePtr>) {
        WriteId(context, value.GetPath());
    } else if constexpr (std::is_same_v<T, EntityHandle>) {
        WriteReference(context, value.GetEntity().Get());
    } else {
        static_assert(std::is_same_v<T, EntityLink>);
        WriteId(context, value.packagePath);
        WriteId(context, value.archivePath);
        WriteId(context, value.nameInArchive);
        WriteReference(context, value.handle.GetEntity().Get());
    }
}

String ReadId(BinaryPropertyContext& context, bool& ok) {
    uint64_t id = 0;
    ok = context.interpreter->Unpack("L", &id) >= 0;
    return ok ? String::FromId(StringId{id & kStringIdMask}) : String();
}

uint32_t ReadReference(BinaryPropertyContext& context, bool& ok) {
    uint32_t saved = 0;
    ok = context.interpreter->ReadAddress(&saved) >= 0;
    return ok ? saved : 0;
}

void ConstructSavedHandle(EntityHandle* out, uint64_t savedReference) {
    const uint64_t key = savedReference + 1;
    impl::HandlerT<Entity>* placeholder = key != 0 ? impl::HandlerT<Entity>::CreatePlaceholder(key) : nullptr;
    ::new (static_cast<void*>(out)) EntityHandle(placeholder);
}

// Builds one element at out (raw storage) in the saved form the load constructors resolve. False when the
// bytes are not there; out then holds a live empty value all the same.
template <class T>
bool ReadElement(BinaryPropertyContext& context, T& out) {
    bool ok = true;
    if constexpr (kIsPlain<T>) {
        ok = context.interpreter->ReadBytes(&out, sizeof(T)) >= 0;
        if (!ok) ::new (static_cast<void*>(&out)) T();
    } else if constexpr (std::is_same_v<T, String> || std::is_same_v<T, Path>) {
        const String text = ReadId(context, ok);
        ::new (static_cast<void*>(&out)) T(text);
    } else if constexpr (std::is_same_v<T, EntityPtr>) {
        const uint64_t saved = ReadReference(context, ok);
        std::memcpy(static_cast<void*>(&out), &saved, sizeof(saved));
    } else if constexpr (std::is_same_v<T, FilePtr>) {
        const Path path(ReadId(context, ok));
        ::new (static_cast<void*>(&out)) FilePtr(path);
        if (ok && context.readContext != nullptr) context.readContext->GetReferencedFiles().Add(path);
    } else if constexpr (std::is_same_v<T, EntityHandle>) {
        ConstructSavedHandle(&out, ReadReference(context, ok));
    } else {
        static_assert(std::is_same_v<T, EntityLink>);
        bool okArchive = true;
        bool okName = true;
        const Path package(ReadId(context, ok));
        const Path archive(ReadId(context, okArchive));
        const String name = ReadId(context, okName);
        auto* link = ::new (static_cast<void*>(&out)) EntityLink();
        link->packagePath = package;
        link->archivePath = archive;
        link->nameInArchive = name;
        std::destroy_at(&link->handle);
        bool okAddress = true;
        ConstructSavedHandle(&link->handle, ok && okArchive && okName ? ReadReference(context, okAddress) : 0);
        ok = ok && okArchive && okName && okAddress;
    }
    return ok;
}

// Turns a value in saved form into a live one through the load context.
template <class T>
void ResolveSavedValue(T& value, impl::EntityLoadContext& context) {
    if constexpr (std::is_same_v<T, String> || std::is_same_v<T, Path>) {
        value.ResolveLoaded(context);
    } else if constexpr (std::is_same_v<T, EntityPtr>) {
        uint64_t saved = 0;
        std::memcpy(&saved, static_cast<const void*>(&value), sizeof(saved));
        Entity* entity = impl::AcquireLoadedEntity(context, static_cast<uintptr_t>(saved));
        ::new (static_cast<void*>(&value)) EntityPtr(EntityPtr::Adopt(entity));
    } else if constexpr (std::is_same_v<T, EntityHandle> || std::is_same_v<T, EntityLink>) {
        value.ResolveLoaded(context);
    } else if constexpr (std::is_same_v<T, FilePtr>) {
        value.ResolveLoaded(context, nullptr);
    } else {
        (void)value;
        (void)context;
    }
}

template <class T>
void DestroyValue(T& value) {
    ObjectMemoryOperatorT<T>().Destroy(&value);
}

// Moves a decoded value's bytes into a live container slot, ending the slot's own value first.
template <class T>
void MoveInto(T* slot, Scratch<T>& decoded) {
    DestroyValue(*slot);
    std::memcpy(static_cast<void*>(slot), decoded.bytes, sizeof(T));
}

// ---- writing property records ----

template <class T>
void WriteContainer(BinaryPropertyContext& context, const PropertyInfo& info, const void* storage, bool dynamic,
                    uint32_t count) {
    BinaryInterpreter& out = *context.interpreter;
    switch (info.container) {
        case kContainerStaticArray: {
            const T* elements = static_cast<const T*>(storage);
            if constexpr (kIsPlain<T>) {
                if (dynamic) out.WriteBytes(elements, static_cast<int64_t>(count) * sizeof(T));
            } else {
                for (uint32_t i = 0; i < count; ++i) WriteElement(context, elements[i]);
            }
            break;
        }
        case kContainerDynamicArray: {
            const auto* array = static_cast<const DynamicArray<T>*>(storage);
            for (uint32_t i = 0; i < array->count; ++i) WriteElement(context, array->data[i]);
            break;
        }
        case kContainerStringMap: {
            const auto* map = static_cast<const StringMap<T>*>(storage);
            for (int32_t i = map->first; i != -1; i = map->entries[i].next) {
                WriteId(context, map->entries[i].key);
                WriteElement(context, map->values[i]);
                out.AlignWrite(kRecordAlignment, 0);
            }
            break;
        }
        case kContainerList: {
            const auto* list = static_cast<const List<T>*>(storage);
            for (int32_t i = list->first; i != -1; i = list->entries[i].next) WriteElement(context, list->ValueAt(i));
            break;
        }
        default:
            break;
    }
}

// The record's header from the write position: name id, type, container, count, then the data offset once the
// header is aligned (the record size is packed by the caller). False when the write fails.
bool WritePropertyRecordHeader(BinaryPropertyContext& context, const PropertyInfo& info, uint32_t count) {
    BinaryInterpreter& out = *context.interpreter;
    const int64_t start = out.GetWritePosition();
    BinaryFormatterAccess::EnterString(*context.formatter, info.name);
    const uint64_t nameId = info.name.GetId();
    const uint8_t type = static_cast<uint8_t>(info.type);
    const uint8_t container = static_cast<uint8_t>(info.container);
    const uint16_t count16 = static_cast<uint16_t>(count);
    const uint16_t zero = 0;
    out.Pack("L", &nameId);
    out.Pack("B", &type);
    out.Pack("B", &container);
    out.Pack("H", &count16);
    out.Pack("H", &zero);
    out.Pack("H", &zero);
    const int64_t dataStart = out.AlignWrite(kRecordAlignment, 0);
    if (dataStart < 0) return false;
    const uint16_t dataOffset = static_cast<uint16_t>(dataStart - start);
    out.PackAt(start + 12, "H", &dataOffset);
    return true;
}

// One property record; kResultBinaryWriteFailed when a 16-bit field cannot hold the count or the size.
Result WritePropertyRecord(BinaryPropertyContext& context, const PropertyInfo* info, bool dynamic) {
    if (info == nullptr) return kResultOk;
    BinaryInterpreter& out = *context.interpreter;
    const uint32_t count = info->GetArraySize(context.object);
    if (count > EntityBinarySerializationFormatter::kMaximumRecordField) return kResultBinaryWriteFailed;
    const void* storage = static_cast<const char*>(context.object) + info->offset;
    return DispatchType(info->type, [&](auto tag) -> Result {
        using T = typename decltype(tag)::Type;
        const int64_t start = out.GetWritePosition();
        if (!WritePropertyRecordHeader(context, *info, count)) return kResultBinaryWriteFailed;
        WriteContainer<T>(context, *info, storage, dynamic, count);
        const int64_t end = out.AlignWrite(kRecordAlignment, 0);
        if (end < 0 || end - start > EntityBinarySerializationFormatter::kMaximumRecordField) {
            return kResultBinaryWriteFailed;
        }
        const uint16_t size = static_cast<uint16_t>(end - start);
        out.PackAt(start + 14, "H", &size);
        return kResultOk;
    });
}

// ---- reading property records ----

struct PropertyRecordHeader {
    uint64_t nameId = 0;
    uint8_t type = 0;
    uint8_t container = 0;
    uint16_t count = 0;
    uint16_t dataOffset = 0;
    uint16_t recordSize = 0;
};

bool ReadPropertyRecordHeader(BinaryInterpreter& in, PropertyRecordHeader& header) {
    return in.Unpack("L", &header.nameId) >= 0 && in.Unpack("B", &header.type) >= 0 &&
           in.Unpack("B", &header.container) >= 0 && in.Unpack("H", &header.count) >= 0 &&
           in.Unpack("H", &header.dataOffset) >= 0 && in.Unpack("H", &header.recordSize) >= 0;
}

// A static property's storage from its record, built over the stale image bytes. Every position ends up live.
template <class T>
void ReadStaticContainer(BinaryPropertyContext& context, const PropertyInfo& info, void* storage, uint32_t n) {
    BinaryInterpreter& in = *context.interpreter;
    switch (info.container) {
        case kContainerStaticArray: {
            if constexpr (!kIsPlain<T>) {
                T* elements = static_cast<T*>(storage);
                uint32_t filled = 0;
                for (uint32_t i = 0; i < n; ++i) {
                    if (i < info.arraySize) {
                        ++filled;
                        if (!ReadElement(context, elements[i])) break;
                    } else {
                        // More elements than the array holds: read past them, never written beyond it.
                        Scratch<T> surplus;
                        const bool ok = ReadElement(context, surplus.Value());
                        DestroyValue(surplus.Value());
                        if (!ok) break;
                    }
                }
                for (uint32_t i = filled; i < info.arraySize; ++i) ::new (static_cast<void*>(elements + i)) T();
            }
            break;
        }
        case kContainerDynamicArray: {
            auto* array = ::new (storage) DynamicArray<T>();
            try {
                array->SetCapacity(n);
            } catch (const std::bad_alloc&) {
                return;
            }
            for (uint32_t i = 0; i < n; ++i) {
                Scratch<T> decoded;
                const bool ok = ReadElement(context, decoded.Value());
                std::memcpy(static_cast<void*>(array->data + array->count), decoded.bytes, sizeof(T));
                ++array->count;
                if (!ok) break;
            }
            break;
        }
        case kContainerStringMap: {
            auto* map = ::new (storage) StringMap<T>(0);
            try {
                map->SetCapacity(n);
            } catch (const std::bad_alloc&) {
                return;
            }
            const T empty{};
            for (uint32_t i = 0; i < n; ++i) {
                bool ok = true;
                const String key = ReadId(context, ok);
                Scratch<T> decoded;
                ok = ReadElement(context, decoded.Value()) && ok;
                T* slot = map->FindValue(key);
                if (slot == nullptr) {
                    map->Insert(key, empty);
                    slot = map->FindValue(key);
                }
                MoveInto(slot, decoded);
                if (!ok) break;
                in.AlignRead(kRecordAlignment);
            }
            break;
        }
        case kContainerList: {
            auto* list = ::new (storage) List<T>();
            if (n > 0) {
                try {
                    list->SetCapacity(n, -1);
                } catch (const std::bad_alloc&) {
                    return;
                }
            }
            const T empty{};
            for (uint32_t i = 0; i < n; ++i) {
                Scratch<T> decoded;
                const bool ok = ReadElement(context, decoded.Value());
                const typename List<T>::Position position = list->Insert(list->End(), empty);
                MoveInto(&list->ValueAt(position.index), decoded);
                if (!ok) break;
            }
            break;
        }
        default:
            break;
    }
}

// Reads one element into a live value, resolves it, hands it to set. False when the bytes are not there.
template <class T, class Set>
bool ReadResolvedAndSet(BinaryPropertyContext& context, Set&& set) {
    Scratch<T> decoded;
    T& value = decoded.Value();
    const bool ok = ReadElement(context, value);
    ResolveSavedValue(value, context.readContext->GetLoadContext());
    if (ok) set(value);
    DestroyValue(value);
    return ok;
}

template <class T>
void ReadDynamicContainer(BinaryPropertyContext& context, const PropertyInfo& info, uint32_t n) {
    BinaryInterpreter& in = *context.interpreter;
    Entity& entity = *context.entity;
    switch (info.container) {
        case kContainerStaticArray:
            for (uint32_t i = 0; i < n; ++i) {
                if (!ReadResolvedAndSet<T>(context,
                                           [&](const T& value) { SetPropertyAt<T>(entity, &info, i, value, true); })) {
                    break;
                }
            }
            break;
        case kContainerDynamicArray:
            for (uint32_t i = 0; i < n; ++i) {
                if (!ReadResolvedAndSet<T>(context, [&](const T& value) { AppendProperty<T>(entity, &info, value); })) {
                    break;
                }
            }
            break;
        case kContainerStringMap:
            for (uint32_t i = 0; i < n; ++i) {
                bool ok = true;
                const String key = ReadId(context, ok);
                if (!ok || !ReadResolvedAndSet<T>(context, [&](const T& value) {
                        AddPropertyByKey<T>(entity, &info, key, value, false);
                    })) {
                    break;
                }
                in.AlignRead(kRecordAlignment);
            }
            break;
        default:
            break;  // a List record of a dynamic property is read and dropped: the record's end is sought below
    }
}

// Adds the dynamic property a record describes to the context's entity; the operation's property becomes it.
// The addition's failure, or kResultFailed.
Result EnsureDynamicProperty(BinaryPropertyOperation& operation, const PropertyRecordHeader& header) {
    Entity& entity = *operation.context->entity;
    const uint32_t arraySize = header.container == kContainerStaticArray ? header.count : 1;
    Result added = kResultFailed;
    try {
        added = AddDynamicProperty(entity, header.type, operation.name, arraySize, header.container);
    } catch (const std::bad_alloc&) {
        added = kResultFailed;
    }
    if (Failed(added)) return added;
    operation.property = FindDynamicProperty(entity, operation.name);
    return operation.property != nullptr ? kResultOk : kResultFailed;
}

// Reads the record at the read position into a static property (info) or, with info null, as a new dynamic
// property of the context's entity.
Result ReadPropertyRecord(BinaryPropertyContext& context, const PropertyInfo* info, int64_t recordLimit) {
    BinaryInterpreter& in = *context.interpreter;
    const int64_t start = in.GetReadPosition();
    PropertyRecordHeader header;
    if (!ReadPropertyRecordHeader(in, header)) return kResultBinaryClassMismatch;
    if (header.dataOffset < kPropertyHeaderBytes || header.recordSize < header.dataOffset ||
        start + header.recordSize > recordLimit) {
        return kResultBinaryClassMismatch;
    }
    if (info != nullptr &&
        (header.nameId != info->name.GetId() || header.type != info->type || header.container != info->container ||
         (header.container == kContainerStaticArray && header.count == 0))) {
        return kResultBinaryClassMismatch;
    }
    if (header.type == kTypePropertyInfo || header.type > kTypeWideVector3) return kResultFailed;
    const String name = String::FromId(StringId{header.nameId & kStringIdMask});
    if (name.IsEmpty()) return kResultBinaryNoMoreRecords;

    BinaryPropertyOperation operation{info, name, &context, info == nullptr};
    if (operation.dynamic) {
        const Result added = EnsureDynamicProperty(operation, header);
        if (Failed(added)) return added;
    }
    const PropertyInfo* target = operation.property;
    // The elements the header announces must lie inside the record.
    const Result fits = DispatchType(header.type, [&](auto tag) -> Result {
        using T = typename decltype(tag)::Type;
        const uint64_t available = header.recordSize - header.dataOffset;
        uint64_t needed = static_cast<uint64_t>(header.count) * kWireBytes<T>;
        if (header.container == kContainerStringMap) {
            needed = static_cast<uint64_t>(header.count) * AlignUp(sizeof(uint64_t) + kWireBytes<T>);
        } else if (header.container == kContainerStaticArray && kIsPlain<T> && info != nullptr) {
            needed = 0;
        }
        return needed <= available ? kResultOk : kResultBinaryClassMismatch;
    });
    if (Failed(fits)) return fits;
    in.Seek(start + header.dataOffset);
    const Result read = DispatchType(header.type, [&](auto tag) -> Result {
        using T = typename decltype(tag)::Type;
        if (info != nullptr) {
            ReadStaticContainer<T>(context, *target, static_cast<char*>(context.object) + target->offset, header.count);
        } else {
            ReadDynamicContainer<T>(context, *target, header.count);
        }
        return kResultOk;
    });
    in.Seek(start + header.recordSize);
    return read;
}

// Reads the record at the read position as a new dynamic property of the context's entity.
Result ReadDynamicPropertyRecord(BinaryPropertyContext& context, int64_t recordLimit) {
    return ReadPropertyRecord(context, nullptr, recordLimit);
}

bool IsStoredStaticProperty(const PropertyInfo& info) {
    return (info.flags & PropertyInfo::kFlagAccessorOnly) == 0 && info.storage == kStorageInstance;
}

}  // namespace

// ---- the formatter ----

EntityBinarySerializationFormatter::~EntityBinarySerializationFormatter() {
    delete interpreter_;
    if (stream_ != nullptr) {
        Result closed = kResultOk;
        stream_->Close(&closed);
        delete stream_;
    }
}

Result EntityBinarySerializationFormatter::CheckReferences(DynamicArray<String>& /*visited*/) {
    return kResultFailed;
}

bool EntityBinarySerializationFormatter::HasMagic(const char* bytes, uint64_t size) {
    return bytes != nullptr && size >= sizeof(kMagic) && std::memcmp(bytes, kMagic, sizeof(kMagic)) == 0;
}

void EntityBinarySerializationFormatter::EnterString(const String& text) {
    if (stringIds_.Insert(text.GetId())) strings_.push_back(text);
}

bool EntityBinarySerializationFormatter::SeekInside(int64_t position) {
    if (position < 0 || static_cast<uint64_t>(position) >= fileSize_) return false;
    interpreter_->Seek(position);
    return interpreter_->GetReadPosition() == position;
}

// ---- writing ----

Result EntityBinarySerializationFormatter::Write() {
    delete interpreter_;
    interpreter_ = nullptr;
    if (path_.IsEmpty()) {
        if (buffer_ == nullptr) return kResultFailed;
        interpreter_ = new BufferBinaryInterpreter(buffer_, kWriteWindowBytes, BinaryInterpreter::kNativeByteOrder);
    } else {
        if (stream_ == nullptr) stream_ = fs::Stream::Create();
        Result opened = kResultOk;
        if (stream_ == nullptr ||
            Failed(stream_->Open(&opened, fio::PathSpec(path_.GetText(), 0),
                                 fio::kOpenWrite | fio::kOpenCreateAlways)) ||
            Failed(opened)) {
            return kResultEntityOutputNotOpened;
        }
        interpreter_ = new FileBinaryInterpreter(stream_, kWriteWindowBytes, BinaryInterpreter::kNativeByteOrder);
    }
    if (interpreter_ == nullptr) return kResultBinaryWriteFailed;
    // References are saved as this file's 32-bit tokens, never as (truncated) addresses.
    ScopedSavedReferenceWriter tokens(&serializer_);
    strings_.clear();
    stringIds_.Clear();
    recordsProcessed_ = 0;

    BinaryInterpreter& out = *interpreter_;
    const uint32_t count = serializer_.GetEntityCount();
    const uint8_t magic = kMagic[0];
    const uint8_t zero8 = 0;
    const uint32_t zero32 = 0;
    out.Pack("B", &magic);
    out.WriteBytes(kMagic + 1, 3);
    out.WriteString(0, kVersionText);
    out.Pack("B", &zero8);
    out.Pack("B", &zero8);
    out.Pack("I", &count);
    out.Pack("I", &zero32);
    out.Pack("I", &zero32);
    const int64_t recordsStart = out.AlignWrite(kRecordAlignment, 0);
    if (recordsStart < 0) return kResultBinaryWriteFailed;
    const uint32_t recordsOffset = static_cast<uint32_t>(recordsStart);
    out.PackAt(16, "I", &recordsOffset);

    for (uint32_t i = 0; i < count; ++i) {
        Entity* entity = serializer_.GetEntity(i).Get();
        if (entity == nullptr || Failed(WriteEntityRecord(*entity))) return kResultBinaryWriteFailed;
    }

    const uint32_t tableOffset = static_cast<uint32_t>(out.GetWritePosition());
    for (const String& text : strings_) out.WriteSizedString(text.GetText());
    const uint32_t end = BinaryInterpreter::kStringTableEnd;
    out.Pack("I", &end);
    out.AlignWrite(kRecordAlignment, 0);
    out.PackAt(12, "I", &tableOffset);
    const uint16_t zero16 = 0;
    out.Pack("H", &zero16);
    out.WriteString(0, kTrailerTag);
    if (out.AlignWrite(kRecordAlignment, 0) < 0 || Failed(out.Finish())) return kResultBinaryWriteFailed;
    return kResultOk;
}

Result EntityBinarySerializationFormatter::WriteEntityRecord(Entity& entity) {
    BinaryInterpreter& out = *interpreter_;
    const EntityInfo& info = entity.GetEntityInfo();
    out.SetHold(true);
    EnterString(info.name);
    const int64_t start = out.GetWritePosition();
    const uint16_t zero16 = 0;
    const uint32_t zero32 = 0;
    const uint32_t instanceSize = info.size;
    const SharedPtr<impl::HandlerT<Entity>> handler = entity.GetHandler();
    const uint64_t handlerId = handler ? handler->GetId() : 0;
    const uint16_t version = info.version;
    const uint64_t classId = info.name.GetId();
    out.Pack("H", &zero16);
    out.Pack("I", &instanceSize);
    out.WriteString(0, kRecordTag);
    out.WriteAddress(static_cast<uint32_t>(GetSavedReference(&entity)));
    out.Pack("L", &handlerId);
    out.Pack("H", &version);
    out.Pack("L", &classId);
    out.Pack("H", &zero16);
    out.Pack("H", &zero16);
    out.Pack("I", &zero32);
    out.Pack("I", &zero32);
    out.Pack("I", &zero32);
    const int64_t imageStart = out.AlignWrite(kRecordAlignment, 0);
    if (imageStart < 0 || imageStart - start > kMaximumRecordField) return kResultBinaryWriteFailed;
    const uint16_t headerSize = static_cast<uint16_t>(imageStart - start);
    out.PackAt(start, "H", &headerSize);
    out.WriteBytes(&entity, instanceSize);
    const int64_t staticStart = out.AlignWrite(kRecordAlignment, 0);
    if (staticStart < 0) return kResultBinaryWriteFailed;
    const uint32_t staticOffset = static_cast<uint32_t>(staticStart - start);
    out.PackAt(start + 40, "I", &staticOffset);

    BinaryPropertyContext context{this, &entity, &entity, interpreter_, nullptr};
    uint32_t staticCount = 0;
    for (EntityInfo::PropertyIterator it(&info); !it.IsEnd(); it.Next()) {
        const PropertyInfo& property = *it.Get();
        if (!IsStoredStaticProperty(property)) continue;
        if (Failed(WritePropertyRecord(context, &property, false))) return kResultBinaryWriteFailed;
        ++staticCount;
    }
    if (staticCount > kMaximumRecordField) return kResultBinaryWriteFailed;
    const uint16_t staticCount16 = static_cast<uint16_t>(staticCount);
    out.PackAt(start + 36, "H", &staticCount16);
    const uint32_t dynamicOffset = static_cast<uint32_t>(out.GetWritePosition() - start);
    out.PackAt(start + 44, "I", &dynamicOffset);

    if (const DynamicPropertyTable* block = EntitySerializer::GetDynamicPropertyBlock(entity)) {
        context.object = block->storageBlock;
        uint32_t dynamicCount = 0;
        for (DynamicPropertyIterator it = DynamicPropertiesBegin(entity); !it.AtEnd(); ++it) {
            if (Failed(WritePropertyRecord(context, &*it, true))) return kResultBinaryWriteFailed;
            ++dynamicCount;
        }
        if (dynamicCount > kMaximumRecordField) return kResultBinaryWriteFailed;
        const uint16_t dynamicCount16 = static_cast<uint16_t>(dynamicCount);
        out.PackAt(start + 38, "H", &dynamicCount16);
    }
    const int64_t end = out.GetWritePosition();
    if (end < 0) return kResultBinaryWriteFailed;
    const uint32_t recordSize = static_cast<uint32_t>(end - start);
    out.PackAt(start + 48, "I", &recordSize);
    out.SetHold(false);
    ++recordsProcessed_;
    return kResultOk;
}

// ---- reading ----

Result EntityBinarySerializationFormatter::ReadHeader() {
    const char* image = fileData_;
    uint64_t size = fileSize_;
    if (image == nullptr && buffer_ != nullptr) {
        image = reinterpret_cast<const char*>(buffer_->Data());
        size = buffer_->Size();
        fileSize_ = size;
    }
    if (image == nullptr) return kResultBinaryVersion;
    if (interpreter_ == nullptr) interpreter_ = new BinaryInterpreter(nullptr, 0, BinaryInterpreter::kNativeByteOrder);
    if (interpreter_ == nullptr) return kResultBinaryVersion;
    interpreter_->Attach(image, size);
    recordsProcessed_ = 0;
    recordsEnded_ = false;
    classVersionsSeen_.clear();
    if (readContext_ != nullptr) readContext_->GetCreationList().Clear();

    BinaryInterpreter& in = *interpreter_;
    uint8_t magic = 0;
    char tag[4] = {};
    char version[kMaximumVersionText + 1] = {};
    uint8_t reserved = 0;
    uint8_t flags = 0;
    if (in.Unpack("B", &magic) < 0 || in.ReadString(3, tag, sizeof(tag)) < 0 ||
        in.ReadString(-1, version, sizeof(version)) < 0 || in.Unpack("B", &reserved) < 0 ||
        in.Unpack("B", &flags) < 0 || in.Unpack("I", &entityCount_) < 0 || in.Unpack("I", &stringTableOffset_) < 0 ||
        in.Unpack("I", &recordsOffset_) < 0) {
        return kResultBinaryVersion;
    }
    if (std::strcmp(version, kVersionText) != 0 || flags != 0) return kResultBinaryVersion;
    // Each record takes more than its fixed header: a count the image cannot hold is a bad file.
    if (entityCount_ > size / kRecordHeaderBytes) return kResultBinaryVersion;
    headers_.assign(entityCount_, RecordHeader{});

    if (!SeekInside(stringTableOffset_)) return kResultBinaryVersion;
    for (;;) {
        uint32_t length = 0;
        if (in.Unpack("I", &length) < 0) return kResultBinaryVersion;
        if (length == BinaryInterpreter::kStringTableEnd) break;
        in.Skip(-static_cast<int64_t>(sizeof(length)));
        std::string text(length, '\0');
        if (in.ReadSizedString(text.data(), text.size() + 1) < 0) return kResultBinaryVersion;
        (void)String(text.c_str());  // interned, so that ids in records turn back into text
    }
    if (entityCount_ > 0 && !SeekInside(recordsOffset_)) return kResultBinaryVersion;
    headerRead_ = true;
    return kResultOk;
}

Result EntityBinarySerializationFormatter::ReadEntityRecord(bool create) {
    BinaryInterpreter& in = *interpreter_;
    if (recordsProcessed_ >= entityCount_ || recordsEnded_) return kResultBinaryNoMoreRecords;
    RecordHeader& header = headers_[recordsProcessed_];
    header = RecordHeader{};
    header.start = in.GetReadPosition();
    char tag[4] = {};
    if (in.Unpack("H", &header.headerSize) < 0 || in.Unpack("I", &header.instanceSize) < 0 ||
        in.ReadString(4, tag, sizeof(tag)) < 0 || in.ReadAddress(&header.savedAddress) < 0 ||
        in.Unpack("L", &header.handlerId) < 0 || in.Unpack("H", &header.classVersion) < 0 ||
        in.Unpack("L", &header.classId) < 0 || in.Unpack("H", &header.staticCount) < 0 ||
        in.Unpack("H", &header.dynamicCount) < 0 || in.Unpack("I", &header.staticOffset) < 0 ||
        in.Unpack("I", &header.dynamicOffset) < 0 || in.Unpack("I", &header.recordSize) < 0) {
        return kResultBinaryClassMismatch;
    }
    const String className = String::FromId(StringId{header.classId & kStringIdMask});
    classVersionsSeen_.push_back({className.GetId(), header.classVersion});
    const EntityInfo* info = className.IsEmpty() ? nullptr : EntityInfo::FindClass(className);
    if (info == nullptr || info->version != header.classVersion) return kResultBinaryClassMismatch;
    if (info->size != header.instanceSize) return kResultBinaryInstanceSize;
    // Every part of the record must lie inside it, and the record inside the image.
    const uint64_t recordEnd = static_cast<uint64_t>(header.start) + header.recordSize;
    if (header.headerSize < kRecordHeaderBytes || recordEnd > fileSize_ ||
        static_cast<uint64_t>(header.headerSize) + header.instanceSize > header.recordSize ||
        header.staticOffset > header.recordSize || header.dynamicOffset > header.recordSize ||
        header.instanceSize < kEntityBaseBytes) {
        return kResultBinaryClassMismatch;
    }

    if (create) {
        impl::EntityCreationList& creations = readContext_->GetCreationList();
        const Result created = readContext_->CreateRawEntity(readContext_->GetPath(), header.savedAddress, className);
        if (Failed(created)) return created;
        impl::EntityCreationList::Entry& entry = creations[creations.GetCount() - 1];
        const char* image = reinterpret_cast<const char*>(in.GetBuffer()) + header.start + header.headerSize;
        std::memcpy(static_cast<char*>(entry.memory) + kEntityBaseBytes, image + kEntityBaseBytes,
                    header.instanceSize - kEntityBaseBytes);
        in.Seek(header.start + header.staticOffset);
        BinaryPropertyContext context{this, entry.memory, nullptr, interpreter_, readContext_};
        Result status = kResultOk;
        for (EntityInfo::PropertyIterator it(info); !it.IsEnd(); it.Next()) {
            const PropertyInfo& property = *it.Get();
            if (!IsStoredStaticProperty(property)) continue;
            if (status == kResultOk) {
                status = ReadPropertyRecord(context, &property, static_cast<int64_t>(recordEnd));
                if (status == kResultOk) continue;
                // The failing record built nothing: it starts empty like those after it.
            }
            // Storage after a failure is still stale image bytes: made empty so that the teardown is sound.
            property.InitializeStorage(entry.memory);
        }
        entry.propertiesRead = true;
        if (Failed(status)) {
            creations.error = status;
            return status;
        }
    }

    ++recordsProcessed_;
    if (recordsProcessed_ < entityCount_) {
        uint16_t next = 0;
        if (!SeekInside(static_cast<int64_t>(recordEnd)) || in.Unpack("H", &next) < 0) {
            recordsEnded_ = true;
            return kResultBinaryNoMoreRecords;
        }
        in.Seek(static_cast<int64_t>(recordEnd));
        if (next != 0) return kResultOk;
    } else {
        in.Seek(static_cast<int64_t>(recordEnd));
    }
    recordsEnded_ = true;
    return kResultBinaryNoMoreRecords;
}

Result EntityBinarySerializationFormatter::ConstructNextEntity() {
    impl::EntityCreationList& creations = readContext_->GetCreationList();
    if (entryIndex_ >= creations.GetCount()) return kResultBinaryNoMoreRecords;
    const RecordHeader& header = headers_[entryIndex_];
    Entity* entity = creations.Construct(entryIndex_);
    if (entity == nullptr) return kResultBinaryDynamicProperty;
    if (header.dynamicCount > 0) {
        if (!SeekInside(header.start + header.dynamicOffset)) {
            readContext_->KeepRejected(entity);
            return kResultBinaryDynamicProperty;
        }
        BinaryPropertyContext context{this, entity, entity, interpreter_, readContext_};
        const int64_t recordEnd = header.start + header.recordSize;
        for (uint32_t i = 0; i < header.dynamicCount; ++i) {
            const Result read = ReadDynamicPropertyRecord(context, recordEnd);
            if (read == kResultBinaryNoMoreRecords) break;
            if (Failed(read)) {
                readContext_->KeepRejected(entity);
                return kResultBinaryDynamicProperty;
            }
        }
    }
    readContext_->InsertReadEntity(entity);
    ++entryIndex_;
    return kResultOk;
}

// ---- stepping ----

void EntityBinarySerializationFormatter::SetNextStage(int32_t stage) {
    nextStage_ = stage;
    error_ = kResultOk;
    entryIndex_ = 0;
}

Result EntityBinarySerializationFormatter::ReadStep() {
    if (error_ < 0) return error_;
    if (nextStage_ != stage_) return kResultOk;
    if (readContext_ == nullptr) return error_ = kResultBinaryHeaderUnreadable;
    switch (stage_) {
        case 0: {
            if (!headerRead_ && Failed(ReadHeader())) {
                error_ = kResultBinaryHeaderUnreadable;
                break;
            }
            if (recordsProcessed_ >= entityCount_ || recordsEnded_) {
                SetNextStage(1);
                break;
            }
            const Result read = ReadEntityRecord(true);
            if (read == kResultBinaryNoMoreRecords) {
                SetNextStage(1);
            } else if (Failed(read)) {
                error_ = read;
            }
            break;
        }
        case 1: {
            const Result built = ConstructNextEntity();
            if (built == kResultBinaryNoMoreRecords) {
                SetNextStage(2);
            } else if (Failed(built)) {
                error_ = built;
            }
            break;
        }
        case 2:
            readContext_->RunFixups();
            SetNextStage(3);
            break;
        case 3:
            if (Failed(readContext_->WaitPending())) {
                error_ = kResultFailed;
            } else {
                SetNextStage(4);
            }
            break;
        default:
            error_ = kResultBinaryFinished;
            break;
    }
    if (error_ < 0) {
        // Raw entities of a failed record stage are freed; once entities are constructed, the read state
        // finishes those left raw instead, since constructed ones may refer to them.
        if (error_ != kResultBinaryFinished && stage_ == 0) {
            impl::EntityCreationList& creations = readContext_->GetCreationList();
            if (creations.error >= 0) creations.error = error_;
        }
        return error_;
    }
    return stage_ == nextStage_ ? kResultBinaryMoreWork : kResultOk;
}

Result EntityBinarySerializationFormatter::Advance() {
    if (error_ < 0 && error_ != kResultBinaryFinished) return kResultBinaryHeaderUnreadable;
    if (nextStage_ == stage_) return kResultBinaryMoreWork;
    stage_ = nextStage_;
    return stage_ >= 5 ? kResultBinaryFinished : kResultOk;
}

Result EntityBinarySerializationFormatter::Read() {
    for (;;) {
        const Result step = ReadStep();
        if (step == kResultBinaryMoreWork) continue;
        if (step == kResultBinaryFinished) return kResultOk;
        if (step != kResultOk) {
            if (readContext_ != nullptr && stage_ == 0) readContext_->GetCreationList().DiscardAfterFailure();
            return step;
        }
        if (Advance() == kResultBinaryFinished) return kResultOk;
    }
}

// ---- the class-version check ----

Result EntityBinarySerializationFormatter::CheckBinaryClassVersions(ByteBuffer* buffer) {
    if (buffer == nullptr) return kResultFailed;
    EntitySerializer serializer;
    EntityBinarySerializationFormatter formatter(serializer, buffer, nullptr);
    if (Failed(formatter.ReadHeader())) return kResultFailed;
    for (;;) {
        const Result scanned = formatter.ReadEntityRecord(false);
        if (scanned == kResultBinaryNoMoreRecords) break;
        if (Failed(scanned)) return kResultFailed;
    }
    if (formatter.classVersionsSeen_.empty()) return kResultOk;
    EntityUpdater* updater = GetEntityUpdaterForLoads();
    if (updater == nullptr) return kResultOk;
    for (const ClassVersion& seen : formatter.classVersionsSeen_) {
        if (updater->IsClassOutOfDate(seen.id, seen.version)) return kResultBinaryClassMismatch;
    }
    return kResultOk;
}

}  // namespace qel
