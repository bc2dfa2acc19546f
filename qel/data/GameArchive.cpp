// qel::GameArchive: its maps and its class.
#include "qel/data/GameArchive.h"

#include <iterator>
#include <new>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel {

GameArchive::GameArchive() = default;

GameArchive::GameArchive(impl::EntityLoadContext& context)
    : Entity(context), bucketArchives(context), keyArchives(context) {
    for (int32_t i = bucketArchives.first; i != -1; i = bucketArchives.entries[i].next) {
        bucketArchives.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(bucketArchives.values + i)) EntityPtrT<BucketArchive>(context);
    }
    for (int32_t i = keyArchives.first; i != -1; i = keyArchives.entries[i].next) {
        keyArchives.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(keyArchives.values + i)) EntityPtr(context);
    }
}

GameArchive::~GameArchive() = default;

const EntityInfo& GameArchive::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* GameArchive::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"bucketArchives", nullptr, "", nullptr, QEL_MEMBER_OFFSET(GameArchive, bucketArchives), 1,
         PackPropertyWord(0, kTypeEntityPtr, kContainerStringMap), &BucketArchive::GetStaticEntityInfo, nullptr},
        {"keyArchives", nullptr, "", nullptr, QEL_MEMBER_OFFSET(GameArchive, keyArchives), 1,
         PackPropertyWord(1, kTypeEntityPtr, kContainerStringMap), &Entity::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"GameArchive",
                                                      &GameArchive::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo,
                                                      kProperties,
                                                      std::size(kProperties),
                                                      nullptr,
                                                      0};
    static impl::StaticEntityInfo info(String("GameArchive"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(GameArchive)), 0, false, false,
                                       new EntityLoadCreateFuncT<GameArchive>(), nullptr, nullptr, nullptr,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void GameArchive::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtrT<GameArchive> GameArchive::CreateGameArchive() {
    return EntityPtrT<GameArchive>(new (alignof(GameArchive), kAllocationTagCore) GameArchive());
}

Result GameArchive::AddBucketArchive(BucketArchive* archive) {
    if (archive != nullptr) bucketArchives.Insert(archive->GetName(), EntityPtrT<BucketArchive>(archive));
    return kResultOk;
}

void GameArchive::AddKeyArchive(const String& key, Entity* entity) { keyArchives.Insert(key, EntityPtr(entity)); }

EntityPtrT<BucketArchive> GameArchive::GetBucketArchive(const String& name) const {
    const EntityPtrT<BucketArchive>* entry = bucketArchives.FindValue(name);
    return entry != nullptr ? *entry : EntityPtrT<BucketArchive>();
}

Entity* GameArchive::GetKeyArchive(const String& key) const {
    const EntityPtr* entry = keyArchives.FindValue(key);
    return entry != nullptr ? entry->Get() : nullptr;
}

}  // namespace qel
