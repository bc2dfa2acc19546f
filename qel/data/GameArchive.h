// qel::GameArchive: the root entity of a game-archive file: one bucket archive per bucket of the saved game,
// and entities kept under key names.
#pragma once

#include "qel/app/Bucket.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

// Registered properties, in order: "bucketArchives" (EntityPtr StringMap of BucketArchive), "keyArchives"
// (EntityPtr StringMap of Entity). Class "GameArchive", version 0, super class Entity, loadable; no Lua class.
// Used on one thread at a time.
class GameArchive : public Entity {
public:
    GameArchive();
    // The load constructor: both maps' entities resolved through the load.
    explicit GameArchive(impl::EntityLoadContext& context);
    ~GameArchive() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    // A new archive with both maps empty (entity block heap).
    static EntityPtrT<GameArchive> CreateGameArchive();

    // Enters archive under its name, replacing an entry of that name: 0 (null is ignored).
    Result AddBucketArchive(BucketArchive* archive);
    // Enters entity under key, replacing an entry of that key.
    void AddKeyArchive(const String& key, Entity* entity);
    // The archive of that name, or empty.
    EntityPtrT<BucketArchive> GetBucketArchive(const String& name) const;
    // The entity under key, or null. Not counted.
    Entity* GetKeyArchive(const String& key) const;

    const StringMap<EntityPtrT<BucketArchive>>& GetBucketArchives() const { return bucketArchives; }
    const StringMap<EntityPtr>& GetKeyArchives() const { return keyArchives; }

private:
    StringMap<EntityPtrT<BucketArchive>> bucketArchives;  // reflected: "bucketArchives"
    StringMap<EntityPtr> keyArchives;                     // reflected: "keyArchives"
};

}  // namespace qel
