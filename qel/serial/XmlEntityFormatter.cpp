// The XML entity format: writing the document, the read phases, the class-version check and update, and the
// walk over data-set references.
//
// Map: names - writing - reading (phases 1 and 2, all phases) - the update step - the reference check -
// the formatter.
#include "qel/serial/XmlEntityFormatter.h"

#include <atomic>
#include <cstring>
#include <new>

#include "qel/app/AllocationContext.h"
#include "qel/app/XmlFile.h"
#include "qel/container/HashMap.h"
#include "qel/entity/DynamicPropertyTable.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityProperties.h"
#include "qel/kernel/Allocator.h"
#include "qel/property/PropertyInfo.h"
#include "qel/serial/DataUpdater.h"
#include "qel/serial/SavedReference.h"
#include "qel/serial/XmlName.h"
#include "qel/string/Format.h"
#include "qel/string/StringId.h"

namespace qel {
namespace {

// ---- names ----

constexpr const char* kRootName = "qel";
constexpr const char* kFormatVersionName = "formatVersion";
constexpr const char* kFileVersionName = "fileVersion";
constexpr const char* kAddressName = "addr";
constexpr const char* kIdName = "id";
constexpr const char* kStaticPropertiesName = "staticProperties";
constexpr const char* kDynamicPropertiesName = "dynamicProperties";
constexpr const char* kPropertyName = "property";
constexpr const char* kArraySizeName = "arraySize";

const char* Name(uint32_t index) { return GetXmlName(index).GetText(); }

bool IsNamed(XmlNode element, const char* name) { return std::strcmp(element.GetName(), name) == 0; }

// The children of parent named name, in document order.
template <class F>
void ForEachChildNamed(XmlNode parent, const char* name, F&& visit) {
    for (XmlNode child = parent.FindChild(name); child; child = child.NextSibling()) {
        if (IsNamed(child, name)) visit(child);
    }
}

bool IsStoredStaticProperty(const PropertyInfo& info) {
    return (info.flags & PropertyInfo::kFlagAccessorOnly) == 0 && info.storage == kStorageInstance;
}

// The installed updater of the loads (SetEntityUpdaterForLoads); written only while no load runs.
std::atomic<EntityUpdater*> loadUpdater{nullptr};

// ---- writing ----

void ListClass(XmlNode classes, const EntityInfo& info) {
    const XmlNode element = classes.AppendChild(Name(kXmlClass));
    element.AddStringAttribute(GetXmlName(kXmlName), info.name);
    if (info.superClass != nullptr) element.AddStringAttribute(GetXmlName(kXmlSuper), info.superClass->name);
    element.AddIntAttribute(Name(kXmlVersion), info.version);
}

// Lists info unless listed, then its super classes up to the first one listed already.
void ListClassChain(XmlNode classes, const EntityInfo* info, HashSet<uint64_t>& listed) {
    for (; info != nullptr; info = info->superClass) {
        if (!listed.Insert(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info)))) return;
        ListClass(classes, *info);
    }
}

void WriteEntity(XmlNode entities, Entity& entity) {
    const EntityInfo& info = entity.GetEntityInfo();
    const XmlNode element = entities.AppendChild(Name(kXmlEntity));
    element.AddStringAttribute(GetXmlName(kXmlClass), info.name);
    char token[kSavedReferenceTextLength + 1];
    FormatEntityReference(&entity, token);
    element.AddAttribute(kAddressName, token, false, true);
    char id[32];
    const SharedPtr<impl::HandlerT<Entity>> handler = entity.GetHandler();
    FormatString(id, sizeof(id), "0x%llx",
                 static_cast<unsigned long long>(handler ? handler->GetId() : 0));  // for information only
    element.AddAttribute(kIdName, id, false, true);

    const XmlNode statics = element.AppendChild(kStaticPropertiesName);
    for (EntityInfo::PropertyIterator it(&info); !it.IsEnd(); it.Next()) {
        const PropertyInfo& property = *it.Get();
        if (IsStoredStaticProperty(property)) property.WriteXml(statics.AppendChild(kPropertyName), &entity);
    }
    const XmlNode dynamics = element.AppendChild(kDynamicPropertiesName);
    if (const DynamicPropertyTable* block = EntitySerializer::GetDynamicPropertyBlock(entity)) {
        for (DynamicPropertyIterator it = DynamicPropertiesBegin(entity); !it.AtEnd(); ++it) {
            it->WriteXml(dynamics.AppendChild(kPropertyName), block->storageBlock);
        }
    }
}

// ---- reading ----

// Phase 1; malformed tells a document without root or "entities" apart from an entity's own failure.
// Phase 1 for one "entity" element: false when it has no "class" (skipped); otherwise true with status its
// creation result, or kResultStaticPropertyMissing when one of its static properties had no element.
bool ReadEntityElement(impl::EntityReadContext& readContext, XmlNode element, HashMap<StringId, XmlNode>& byName,
                       Result& status) {
    const char* className = element.GetAttributeText(Name(kXmlClass));
    if (className == nullptr) return false;
    uint32_t savedAddress = 0;
    element.GetAttributeUInt(savedAddress, kAddressName);
    status = readContext.CreateRawEntity(readContext.GetPath(), savedAddress, String(className));
    if (status != kResultOk) return true;  // no entity, so no entry in the element list either

    impl::EntityCreationList& creations = readContext.GetCreationList();
    impl::EntityCreationList::Entry& entry = creations[creations.GetCount() - 1];
    entry.element = element;
    byName.Clear();
    ForEachChildNamed(element.FindChild(kStaticPropertiesName), kPropertyName, [&](XmlNode property) {
        if (const char* name = property.GetAttributeText(Name(kXmlName))) byName.Insert(MakeStringId(name), property);
    });
    for (EntityInfo::PropertyIterator it(entry.info); !it.IsEnd(); it.Next()) {
        const PropertyInfo& info = *it.Get();
        if (!IsStoredStaticProperty(info)) continue;
        const XmlNode* found = byName.Find(info.name.GetId());
        // A property the file lacks still gets its storage: the type's default.
        info.ReadXml(found != nullptr ? *found : XmlNode(), entry.memory, &readContext.GetLoadContext(),
                     &readContext.GetReferencedFiles());
        if (found == nullptr) status = kResultStaticPropertyMissing;
    }
    entry.propertiesRead = true;
    return true;
}

// The "entity" element at or after element; empty when there is none.
XmlNode EntityElementFrom(XmlNode element) {
    while (element && !IsNamed(element, Name(kXmlEntity))) element = element.NextSibling();
    return element;
}

Result ReadEntities(impl::EntityReadContext& readContext, bool& malformed) {
    XmlNode cursor;
    const Result begun = BeginXmlEntities(readContext, cursor, malformed);
    if (Failed(begun)) return begun;
    Result status = kResultOk;
    HashMap<StringId, XmlNode> byName;  // the entity's static "property" elements; a repeated name: the later one
    while (ReadNextXmlEntity(readContext, cursor, byName, status)) {
    }
    return status;
}

}  // namespace

Result BeginXmlEntities(impl::EntityReadContext& readContext, XmlNode& cursor, bool& documentMalformed) {
    documentMalformed = false;
    cursor = XmlNode();
    const XmlNode root = readContext.GetRoot();
    const XmlNode entities = root ? root.FindChild(Name(kXmlEntities)) : XmlNode();
    if (!entities) {
        documentMalformed = true;
        return kResultEntityFileMalformed;
    }
    readContext.GetCreationList().Clear();
    cursor = EntityElementFrom(entities.FindChild(Name(kXmlEntity)));
    return kResultOk;
}

bool ReadNextXmlEntity(impl::EntityReadContext& readContext, XmlNode& cursor, HashMap<StringId, XmlNode>& byName,
                       Result& status) {
    if (!cursor) return false;
    Result elementStatus = kResultOk;
    if (ReadEntityElement(readContext, cursor, byName, elementStatus)) status = elementStatus;
    cursor = EntityElementFrom(cursor.NextSibling());
    return true;
}

namespace {

// The dynamic properties of one element into entity; the status.
Result ReadDynamicProperties(impl::EntityReadContext& readContext, XmlNode element, Entity& entity) {
    Result status = kResultOk;
    impl::EntityLoadContext& context = readContext.GetLoadContext();
    impl::ReferencedFileMap& files = readContext.GetReferencedFiles();
    ForEachChildNamed(element.FindChild(kDynamicPropertiesName), kPropertyName, [&](XmlNode property) {
        const char* name = property.GetAttributeText(Name(kXmlName));
        const char* typeName = property.GetAttributeText(Name(kXmlType));
        const char* containerName = property.GetAttributeText(Name(kXmlContainer));
        int32_t type = 0;
        const int32_t container = FindContainerXmlName(containerName);
        int32_t arraySize = 1;
        property.GetAttributeInt(arraySize, kArraySizeName);
        if (name == nullptr || typeName == nullptr || containerName == nullptr ||
            Failed(PropertyInfo::LookupType(typeName, type)) || container < 0 || arraySize < 0 ||
            arraySize > EntitySerializationFormatterV2::kMaximumDynamicArraySize) {
            status = kResultEntityFileMalformed;
            return;
        }
        const String propertyName(name);
        Result added = kResultFailed;
        try {
            added = AddDynamicProperty(entity, type, propertyName, static_cast<uint32_t>(arraySize), container);
        } catch (const std::bad_alloc&) {
            added = kResultFailed;
        }
        const PropertyInfo* info = Succeeded(added) ? FindDynamicProperty(entity, propertyName) : nullptr;
        if (info == nullptr) {
            status = kResultEntityFileMalformed;
            return;
        }
        Result out = kResultOk;
        info->ReadXmlThroughEntity(out, property, &entity, &context, &files);
    });
    return status;
}

// ---- the update step ----

// Whether the root's class list names a class that is out of date; malformed without "classes".
bool AnyClassOutOfDate(XmlNode root, EntityUpdater& updater, bool& malformed) {
    malformed = false;
    const XmlNode classes = root ? root.FindChild(Name(kXmlClasses)) : XmlNode();
    if (!classes) {
        malformed = true;
        return false;
    }
    bool outOfDate = false;
    ForEachChildNamed(classes, Name(kXmlClass), [&](XmlNode element) {
        if (outOfDate) return;
        const char* name = element.GetAttributeText(Name(kXmlName));
        uint32_t version = 0;
        if (name == nullptr || element.GetAttributeUInt(version, Name(kXmlVersion)) == nullptr) return;
        outOfDate = updater.IsClassOutOfDate(MakeStringId(name), version);
    });
    return outOfDate;
}

}  // namespace

// ---- the load's updater ----

EntityUpdater* GetEntityUpdaterForLoads() {
    EntityUpdater* installed = loadUpdater.load(std::memory_order_acquire);
    if (installed != nullptr) return installed;
    // No core framework keeps a project path yet: the updater of no project.
    return EntityUpdater::GetForProject(Path());
}

EntityUpdater* SetEntityUpdaterForLoads(EntityUpdater* updater) {
    return loadUpdater.exchange(updater, std::memory_order_acq_rel);
}

Result CheckClassVersions(XmlNode root, bool skipClassCheck, Path& pathIn, Path& pathOut, const Path& sourcePath,
                          bool& updated, EntityUpdater* updater) {
    updated = false;
    pathIn = sourcePath;
    pathOut = sourcePath;
    if (updater == nullptr) updater = GetEntityUpdaterForLoads();
    if (!skipClassCheck) {
        if (updater == nullptr) return kResultOk;
        bool malformed = false;
        const bool outOfDate = AnyClassOutOfDate(root, *updater, malformed);
        if (malformed) return kResultEntityFileMalformed;
        if (!outOfDate) return kResultOk;
    }
    if (updater == nullptr) return kResultOk;
    const int32_t result = updater->Update(pathIn, pathOut);
    updated = result >= 0;
    return result;
}

// ---- the read phases ----

Result ReadXmlEntities(impl::EntityReadContext& readContext) {
    bool malformed = false;
    return ReadEntities(readContext, malformed);
}

Result ReadXmlEntities(impl::EntityReadContext& readContext, bool& documentMalformed) {
    return ReadEntities(readContext, documentMalformed);
}

bool EndsXmlRead(Result entitiesResult, bool documentMalformed) {
    // An entity of an unknown class is skipped wherever it stands: only a document without root or "entities",
    // or memory that ran out, ends the read.
    if (entitiesResult == kResultEntityFileMalformed && !documentMalformed) return false;
    return Failed(entitiesResult) && entitiesResult != kResultStaticPropertyMissing;
}

Result ReadXmlDynamicProperties(impl::EntityReadContext& readContext, uint32_t index, Entity*& entity) {
    impl::EntityCreationList& creations = readContext.GetCreationList();
    entity = index < creations.GetCount() ? creations.Construct(index) : nullptr;
    if (entity == nullptr) return kResultOk;
    return ReadDynamicProperties(readContext, creations[index].element, *entity);
}

Result ReadAllXmlDynamicProperties(impl::EntityReadContext& readContext) {
    Result result = kResultOk;
    const uint32_t count = readContext.GetCreationList().GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        Entity* entity = nullptr;
        const Result status = ReadXmlDynamicProperties(readContext, i, entity);
        if (Failed(status)) {
            result = status;
            readContext.KeepRejected(entity);
        } else if (entity != nullptr) {
            readContext.InsertReadEntity(entity);
        }
    }
    return result;
}

Result ReadXmlAll(impl::EntityReadContext& readContext) {
    bool malformed = false;
    const Result entities = ReadEntities(readContext, malformed);
    if (EndsXmlRead(entities, malformed)) {
        impl::EntityCreationList& creations = readContext.GetCreationList();
        creations.error = entities;
        creations.DiscardAfterFailure();
        return entities;
    }
    const Result constructed = ReadAllXmlDynamicProperties(readContext);
    if (Failed(constructed)) return constructed;
    readContext.RunFixups();
    readContext.WaitPending();
    return kResultOk;
}

// ---- the formatter ----

EntitySerializationFormatterV2::EntitySerializationFormatterV2(EntitySerializer& serializer, const Path& path,
                                                               impl::EntityReadContext* readContext)
    : EntitySerializationFormatter(serializer, path, readContext) {}

EntitySerializationFormatterV2::~EntitySerializationFormatterV2() {
    // The document points into the image, which the base frees.
    document_.Clear();
}

Result EntitySerializationFormatterV2::ParseFileData() {
    root_ = XmlNode();
    if (fileData_ == nullptr) return XmlDocument::kResultNotWellFormed;
    const Result parsed = document_.ParseInPlace(fileData_, static_cast<size_t>(fileSize_));
    if (Succeeded(parsed)) root_ = document_.FirstChild(kRootName);
    return parsed;
}

void EntitySerializationFormatterV2::SetDocument(XmlNode root, char* image, uint64_t size) {
    if (image != fileData_) SetFileData(image, size);
    root_ = root;
}

Result EntitySerializationFormatterV2::Write() {
    XmlFileWriter writer(path_.GetText());
    const XmlNode document = writer.GetRoot();
    if (!document) return kResultFailed;
    const XmlNode root = document.AppendChild(kRootName);
    char version[16];
    FormatString(version, sizeof(version), "%u", kFormatVersion);
    root.AddAttribute(kFormatVersionName, version, false, true);
    root.AddAttribute(kFileVersionName, "0", false, false);
    const XmlNode classes = root.AppendChild(Name(kXmlClasses));
    const XmlNode entities = root.AppendChild(Name(kXmlEntities));
    try {
        HashSet<uint64_t> listed;
        for (uint32_t i = 0; i < serializer_.GetEntityCount(); ++i) {
            Entity* entity = serializer_.GetEntity(i).Get();
            ListClassChain(classes, &entity->GetEntityInfo(), listed);
            WriteEntity(entities, *entity);
        }
    } catch (const std::bad_alloc&) {
        return kResultFailed;  // a document that cannot be built cannot be written out
    }
    return writer.Save() ? kResultOk : kResultFailed;
}

Result EntitySerializationFormatterV2::Read() {
    impl::EntityReadContext readContext(serializer_, path_, root_);
    BlockStackAllocator* blockHeap = serializer_.GetOptions().blockHeap;
    if (blockHeap == nullptr) return ReadXmlAll(readContext);
    // Entities of this read come from the serializer's block heap; the thread's own is back afterwards.
    ScopedAllocationOwner scope(GetCurrentAllocationOwner(), blockHeap);
    return ReadXmlAll(readContext);
}

Result EntitySerializationFormatterV2::ReadStep() { return kResultFailed; }

Result EntitySerializationFormatterV2::Update(bool fileVersionAbsent) {
    Path pathIn;
    Path pathOut;
    bool updated = false;
    const Result checked = CheckClassVersions(root_, fileVersionAbsent, pathIn, pathOut, path_, updated);
    // A script that did not run leaves the file as it was, under its own path.
    if (!updated) return checked == kResultEntityFileMalformed ? checked : kResultOk;
    path_ = pathIn;

    // The updated copy replaces image and document. When it cannot be had the old document goes too: reading it
    // under the updated path would hand out the old classes' data as if it were up to date.
    document_.Clear();
    root_ = XmlNode();
    char* bytes = nullptr;
    uint64_t size = 0;
    if (ReadWholeFile(pathOut, bytes, size) == 0) {
        SetFileData(nullptr, 0);
        return kResultEntityFileMalformed;
    }
    SetFileData(bytes, size);
    if (Failed(ParseFileData()) || !root_) {
        root_ = XmlNode();
        return kResultEntityFileMalformed;
    }
    return kResultOk;
}

Result EntitySerializationFormatterV2::CheckReferences(DynamicArray<String>& visited) {
    if (!root_) return kResultEntityFileMalformed;
    uint32_t formatVersion = 1;
    root_.GetAttributeUInt(formatVersion, kFormatVersionName);
    if (formatVersion != kFormatVersion) return kResultEntityFormatVersion;
    const XmlNode entities = root_.FindChild(Name(kXmlEntities));
    if (!entities) return kResultEntityFileMalformed;

    const char* referenceClass = GetSerialName(kSerialNameDataSetReference).GetText();
    const char* referenceProperty = GetSerialName(kSerialNameReferenceFilePath).GetText();
    Result result = kResultOk;
    for (XmlNode entity = entities.FindChild(Name(kXmlEntity)); entity && result == kResultOk;
         entity = entity.NextSibling()) {
        if (!IsNamed(entity, Name(kXmlEntity))) continue;
        const char* className = entity.GetAttributeText(Name(kXmlClass));
        if (className == nullptr || std::strcmp(className, referenceClass) != 0) continue;
        ForEachChildNamed(entity.FindChild(kStaticPropertiesName), kPropertyName, [&](XmlNode property) {
            if (result != kResultOk) return;
            const char* name = property.GetAttributeText(Name(kXmlName));
            if (name == nullptr || std::strcmp(name, referenceProperty) != 0) return;
            // The path form of a file pointer; a Path value written as its text counts the same.
            const XmlNode value = property.FindChild(Name(kXmlValue));
            const char* pathText = value.GetAttributeText(Name(kXmlPath));
            if (pathText == nullptr && value && value.GetText()[0] != '\0') pathText = value.GetText();
            if (pathText == nullptr) return;
            const String path(pathText);
            for (uint32_t i = 0; i < visited.count; ++i) {
                if (std::strcmp(visited[i].GetText(), pathText) == 0) {
                    // The path that closes the circle stands first, for the caller to name.
                    visited[0] = path;
                    result = kResultReferenceCircle;
                    return;
                }
            }
            try {
                visited.PushBack(path);
            } catch (const std::bad_alloc&) {
                result = kResultFailed;
                return;
            }
            EntitySerializer referenced;
            const Result checked = referenced.CheckReferences(Path(path), visited);
            if (Failed(checked)) {
                result = checked;
                return;
            }
            visited.Erase(visited.count - 1);
        });
    }
    return result;
}

}  // namespace qel
