// qel::BucketCollector: the named set of buckets of one game, with its main bucket. It creates buckets under
// unique names, deletes them, and runs the update of every bucket that needs one.
#pragma once

#include <cstdint>

#include "qel/app/Bucket.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

class Scene;

// DeleteBucket: the bucket is not this collector's entry under its name.
inline constexpr Result kResultBucketNotInCollector = MakeResult(kSeverityError, kFacilityEntity, 0x17);  // 0x84E89017
// SetMainBucket: the bucket is not this collector's entry under its name.
inline constexpr Result kResultMainBucketNotInCollector =
    MakeResult(kSeverityError, kFacilityEntity, 0x18);  // 0x84E89018

// Registered properties, in order: "buckets" (EntityPtr StringMap of Bucket), "mainBucket" (EntityPtr to Bucket).
// Class "BucketCollector", version 0, super class Entity, loadable; no Lua class of its own.
//
// Invariants: a bucket is entered under its own name and carries this collector's handle as its collector; the
// main bucket is null or one of the entered buckets. Used on the thread that updates the game and runs its
// scripts; no lock.
class BucketCollector : public Entity {
public:
    BucketCollector();
    // The load constructor: the loaded buckets resolved; a main bucket the load did not make reads as null.
    explicit BucketCollector(impl::EntityLoadContext& context);
    // Releases the main bucket, then the map.
    ~BucketCollector() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
    static EntityPtrT<BucketCollector> Create();

    // A new bucket of scene under MakeUniqueBucketName(name), with this collector as its collector, entered and
    // returned.
    EntityPtrT<Bucket> CreateBucket(const String& name, Scene* scene);
    // Clears the main bucket when it is bucket, the bucket's collector, and its entry: 0;
    // kResultBucketNotInCollector (nothing changes) unless bucket is the entry under its name.
    Result DeleteBucket(Bucket* bucket);
    // DeleteBucket of the bucket of that name; kResultBucketNotInCollector when there is none.
    Result DeleteBucketByName(const String& name);
    // 0; kResultMainBucketNotInCollector unless bucket is the entry under its name.
    Result SetMainBucket(Bucket* bucket);
    // The bucket of that name, or empty.
    EntityPtrT<Bucket> GetBucket(const String& name) const;
    const EntityPtrT<Bucket>& GetMainBucket() const { return mainBucket; }
    const StringMap<EntityPtrT<Bucket>>& GetBuckets() const { return buckets; }

    // RecreateDataBody on every bucket in map order, stopping at the first failure and answering it; else 0.
    Result RecreateDataBodies();
    // For every bucket whose recreation left it needing an update, in map order: the flag is cleared, then its
    // Update runs. Every game update.
    void FinishDataBodyRecreation();

    // name when no bucket has it; else the name's base (the text before its trailing digits, all of it when it
    // has none or is all digits) followed by "%04d" of the first number, from the trailing digits' value (0
    // without them), that gives a free name.
    String MakeUniqueBucketName(const String& name) const;

private:
    StringMap<EntityPtrT<Bucket>> buckets;  // reflected: "buckets"
    EntityPtrT<Bucket> mainBucket;          // reflected: "mainBucket"
};

}  // namespace qel
