// Entity link resolution: the resolving walk, the resolvers, the package lookup, the refreshing walks and the
// reference-circle test.
//
// Map: element access - the resolving walk - resolvers - the package lookup - refreshing - reference circles.
#include "qel/app/EntityLinkResolution.h"

#include <string>

#include "qel/app/BlockPackageBase.h"
#include "qel/app/Bucket.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/Game.h"
#include "qel/app/Data.h"
#include "qel/app/DataSet.h"
#include "qel/container/HashMap.h"
#include "qel/data/DataSetFile.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/fio/PathSpec.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/PropertyInfo.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

// Inside packages a name keeps the separator as '$'.
constexpr char kReferenceSeparator = '|';
constexpr char kPackageNameSeparator = '$';

// ---- element access: static and dynamic arrays by index, string maps by key; lists are not visited ----

bool IsVisitedContainer(const PropertyInfo& info) {
    return info.container == kContainerStaticArray || info.container == kContainerDynamicArray ||
           info.container == kContainerStringMap;
}

// The elements of one property of one entity, addressed by position.
struct Elements {
    const PropertyInfo* info = nullptr;
    DynamicArray<String> keys;  // a string map's keys, in order
    uint32_t count = 0;

    void Start(Entity& entity, const PropertyInfo* property) {
        info = property;
        if (info->container == kContainerStringMap) {
            GetPropertyKeys(entity, info, keys);
            count = keys.count;
        } else {
            keys.Clear();
            count = GetArraySize(entity, info);
        }
    }
    Value Read(Entity& entity, uint32_t position) const {
        return info->container == kContainerStringMap ? GetValueByKey(entity, info, keys[position])
                                                      : GetValue(entity, info, position);
    }
    // Through the entity's element setter, which reports the change.
    void Write(Entity& entity, uint32_t position, const EntityLink& link) const {
        if (info->container == kContainerStringMap) {
            SetValueByKey(entity, info, keys[position], Value(link), true);
        } else {
            SetValueAt(entity, info, position, Value(link), true);
        }
    }
};

bool IsOwningPointer(const PropertyInfo& info) {
    return info.type == kTypeEntityPtr && (info.flags & PropertyInfo::kFlagMarker1) != 0 && IsVisitedContainer(info);
}

bool IsLink(const PropertyInfo& info) { return info.type == kTypeEntityLink && IsVisitedContainer(info); }

void ResolveLinkElement(EntityLinkResolver& resolver, Entity& entity, const Elements& elements, uint32_t position) {
    EntityLink link = elements.Read(entity, position).ToEntityLink();
    if (link.GetEntity()) return;
    if (!link.archivePath.IsEmpty() && !link.nameInArchive.IsEmpty()) {
        const EntityPtr target = resolver.Resolve(link, entity, *elements.info);
        if (target) {
            const Path package = link.packagePath;
            const Path archive = link.archivePath;
            const String name = link.nameInArchive;
            link.Set(target.Get(), package, archive, name);
        }
    }
    elements.Write(entity, position, link);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The resolving walk
// ---------------------------------------------------------------------------------------------------------------
void ResolveEntityLinks(EntityLinkResolver& resolver, Entity* root) {
    if (root == nullptr) return;
    // Depth first without recursion: each frame stands on one property of one entity and the next element of it.
    struct Frame {
        EntityPtr entity;
        PropertyIterator property;
        Elements elements;
        uint32_t next = 0;
        bool started = false;
    };
    DynamicArray<Frame> frames;
    AddressSet<Entity> visited;
    visited.Insert(root);
    frames.PushBack(Frame{EntityPtr(root), PropertiesBegin(*root), {}, 0, false});
    while (frames.count > 0) {
        // The reference is dropped before a push can move the frames.
        Frame& frame = frames[frames.count - 1];
        Entity& entity = *frame.entity;
        if (frame.property == PropertiesEnd(entity)) {
            frames.Erase(frames.count - 1);
            continue;
        }
        const PropertyInfo* info = frame.property.Get();
        if (!frame.started) {
            frame.started = true;
            frame.next = 0;
            if (IsOwningPointer(*info) || IsLink(*info)) {
                frame.elements.Start(entity, info);
            } else {
                frame.elements.count = 0;
            }
        }
        if (frame.next >= frame.elements.count) {
            ++frame.property;
            frame.started = false;
            continue;
        }
        const uint32_t position = frame.next++;
        if (IsLink(*info)) {
            ResolveLinkElement(resolver, entity, frame.elements, position);
            continue;
        }
        const EntityPtr child = frame.elements.Read(entity, position).ToEntityPtr();
        // A child reached twice (shared, or a loop in a loaded file) is walked once.
        if (child && visited.Insert(child.Get())) {
            frames.PushBack(Frame{child, PropertiesBegin(*child), {}, 0, false});
        }
    }
}

void ResolveDataSetLinks(EntityLinkResolver& resolver, DataSet& dataSet) {
    // A snapshot: resolving may load files that touch the data set.
    DynamicArray<EntityPtrT<Data>> list;
    const StringMap<EntityPtrT<Data>>& data = dataSet.GetDataList();
    for (int32_t i = data.first; i != -1; i = data.entries[i].next) list.PushBack(data.values[i]);
    for (const EntityPtrT<Data>& entry : list) ResolveEntityLinks(resolver, entry.Get());
}

void ResolveDataLinks(Game* game, DataSet& dataSet) {
    DataLinkResolver resolver(game, &dataSet);
    ResolveDataSetLinks(resolver, dataSet);
}

// ---------------------------------------------------------------------------------------------------------------
// Resolvers
// ---------------------------------------------------------------------------------------------------------------
namespace {

// The text after the path's last '/' or '\\'; the whole path without one; "." when it ends in one.
String ArchiveFileName(const Path& path) {
    const std::string text(path.GetText(), path.GetLength());
    const size_t separator = text.find_last_of("/\\");
    if (separator == std::string::npos) return String(text.c_str());
    if (separator + 1 == text.size()) return String(".");
    return String(text.c_str() + separator + 1);
}

// The data set of archivePath: in the holder's bucket, then the game's buckets; else loaded into a new bucket of
// the game in the main bucket's scene. Null when none has it and it cannot be loaded.
DataSet* FindLinkedDataSet(Game& game, Bucket& own, const Path& archivePath) {
    if (DataSet* found = own.FindDataSet(archivePath)) return found;
    const EntityPtrT<BucketCollector>& collector = game.GetBucketCollector();
    if (!collector) return nullptr;
    const StringMap<EntityPtrT<Bucket>>& buckets = collector->GetBuckets();
    for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) {
        if (!buckets.values[i]) continue;
        if (DataSet* found = buckets.values[i]->FindDataSet(archivePath)) return found;
    }
    const EntityPtrT<Bucket>& main = collector->GetMainBucket();
    if (!main) return nullptr;
    const EntityPtrT<Bucket> bucket = game.CreateBucket(ArchiveFileName(archivePath), main->GetScene());
    if (!bucket) return nullptr;
    if (Failed(bucket->LoadEditableDataSet(archivePath))) {
        // A file that cannot be read leaves no empty bucket behind for every later attempt.
        game.DeleteBucket(bucket.Get());
        return nullptr;
    }
    return bucket->GetEditableDataSet().Get();
}

}  // namespace
EntityPtr DataLinkResolver::Resolve(EntityLink& link, Entity& /*holder*/, const PropertyInfo& /*property*/) {
    if (dataSet_ == nullptr) return EntityPtr();
    if (dataSet_->GetBucket() == nullptr || game_ == nullptr) {
        return EntityPtr(dataSet_->GetData(link.nameInArchive).Get());
    }
    DataSet* found = FindLinkedDataSet(*game_, *dataSet_->GetBucket(), link.archivePath);
    return found != nullptr ? EntityPtr(found->GetData(link.nameInArchive).Get()) : EntityPtr();
}

EntityPtr BlockDataLinkResolver::Resolve(EntityLink& link, Entity& /*holder*/, const PropertyInfo& /*property*/) {
    if (link.archivePath.IsEmpty() || link.nameInArchive.IsEmpty()) return EntityPtr();
    return ResolveLinkInPackage(package_, link);
}

// ---------------------------------------------------------------------------------------------------------------
// The package lookup
// ---------------------------------------------------------------------------------------------------------------
EntityPtr ResolveLinkInPackage(BlockPackageBase* package, EntityLink& link) {
    if (package == nullptr) return EntityPtr();
    BlockPackageBase* target = package;
    if (!link.packagePath.IsEmpty() && !(link.packagePath == package->GetPath())) {
        // Another package is found only through the block that holds this one, and only while it is loaded: the
        // link keeps this package as its context to look again later.
        if (package->GetOwner() != nullptr) link.SetResolveContext(package);
        return EntityPtr();
    }
    // A package may hold data-set files of either kind ("qel" read at once, "qel2" read on the pool).
    DataSet* dataSet = GetLoadedDataSetOf(target->FindFile(link.archivePath));
    if (dataSet == nullptr) return EntityPtr();
    const String& name = link.nameInArchive;
    String packed = name;
    if (name.FindChar(kReferenceSeparator) >= 0) {
        std::string text(name.GetText(), name.GetLength());
        for (char& character : text) {
            if (character == kReferenceSeparator) character = kPackageNameSeparator;
        }
        packed = String(text.c_str(), static_cast<uint32_t>(text.size()));
    }
    return EntityPtr(dataSet->GetData(packed).Get());
}

// ---------------------------------------------------------------------------------------------------------------
// Refreshing
// ---------------------------------------------------------------------------------------------------------------
namespace {

// Writes every link of entity whose target is a data back with the target's current paths; a target inside
// ownPackage (when given) gets an empty package path.
void RefreshLinksOf(Entity& entity, const Path* ownPackage) {
    Elements elements;
    for (PropertyIterator it = PropertiesBegin(entity); !(it == PropertiesEnd(entity)); ++it) {
        const PropertyInfo* info = it.Get();
        if (!IsLink(*info)) continue;
        elements.Start(entity, info);
        for (uint32_t position = 0; position < elements.count; ++position) {
            const EntityLink link = elements.Read(entity, position).ToEntityLink();
            const EntityPtr target = link.GetEntity();
            const Data* data = EntityCast<Data>(target.Get());
            if (data == nullptr) continue;
            Path package = data->GetPackagePath();
            const Path archive = data->GetArchivePath();
            if (ownPackage != nullptr && package == *ownPackage) package = Path();
            EntityLink fresh;
            if (archive.IsEmpty()) {
                fresh.Reset(target.Get());
            } else {
                fresh.Set(target.Get(), package, archive, data->GetReferencePath());
            }
            elements.Write(entity, position, fresh);
        }
    }
}

}  // namespace

void RefreshEntityLinks(const DynamicArray<EntityPtr>& entities) {
    for (const EntityPtr& entity : entities) {
        if (!entity || &entity->GetEntityInfo() == DataSet::GetStaticEntityInfo()) continue;
        const EntityPtrT<Data> owner = GetOwnerData(entity.Get());
        if (!owner || !owner->GetDataSet()) continue;
        RefreshLinksOf(*entity, nullptr);
    }
}

void RefreshEntityLinksForPackage(const DynamicArray<EntityPtr>& entities) {
    for (const EntityPtr& entity : entities) {
        if (!entity || &entity->GetEntityInfo() == DataSet::GetStaticEntityInfo()) continue;
        const EntityPtrT<Data> owner = GetOwnerData(entity.Get());
        const EntityPtrT<DataSet> dataSet = owner ? owner->GetDataSet() : EntityPtrT<DataSet>();
        const BlockPackageBase* package = dataSet ? dataSet->GetFilePackage() : nullptr;
        if (package == nullptr) continue;
        RefreshLinksOf(*entity, &package->GetPath());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Reference circles
// ---------------------------------------------------------------------------------------------------------------
Path FindReferenceCycle(const Path& loadingPath, const Path& referencedPath) {
    if (loadingPath.IsEmpty()) return Path();
    const fio::PathSpec loading(loadingPath.GetText(), 0);
    if (loading.Equals(fio::PathSpec(referencedPath.GetText(), 0))) return loadingPath;
    DynamicArray<String> visited;
    visited.PushBack(loadingPath);
    const SharedPtr<EntitySerializer> serializer(new EntitySerializer());
    if (!serializer) return loadingPath;
    const Result result = serializer->CheckReferences(referencedPath, visited);
    if (Failed(result)) return visited.count > 0 ? Path(visited[0]) : loadingPath;
    return Path();
}

}  // namespace qel
