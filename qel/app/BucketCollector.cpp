// qel::BucketCollector: unique bucket names, creation and deletion, the main bucket, and the update of buckets.
#include "qel/app/BucketCollector.h"

#include <cinttypes>
#include <iterator>
#include <new>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr const char* kCounterFormat = "%s%04" PRIu64;

}  // namespace

BucketCollector::BucketCollector() = default;

BucketCollector::BucketCollector(impl::EntityLoadContext& context)
    : Entity(context), buckets(context), mainBucket(context) {
    for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) {
        buckets.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(buckets.values + i)) EntityPtrT<Bucket>(context);
    }
}

BucketCollector::~BucketCollector() {
    mainBucket = EntityPtrT<Bucket>();
    buckets = StringMap<EntityPtrT<Bucket>>();
}

const EntityInfo& BucketCollector::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* BucketCollector::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"buckets", nullptr, "", nullptr, QEL_MEMBER_OFFSET(BucketCollector, buckets), 1,
         PackPropertyWord(0, kTypeEntityPtr, kContainerStringMap), &Bucket::GetStaticEntityInfo, nullptr},
        {"mainBucket", nullptr, "", nullptr, QEL_MEMBER_OFFSET(BucketCollector, mainBucket), 1,
         PackPropertyWord(1, kTypeEntityPtr), &Bucket::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"BucketCollector",
                                                      &BucketCollector::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo,
                                                      kProperties,
                                                      std::size(kProperties),
                                                      nullptr,
                                                      0};
    static impl::StaticEntityInfo info(String("BucketCollector"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(BucketCollector)), 0, false, false,
                                       new EntityLoadCreateFuncT<BucketCollector>(), nullptr, nullptr, nullptr,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void BucketCollector::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtrT<BucketCollector> BucketCollector::Create() {
    return EntityPtrT<BucketCollector>(new (alignof(BucketCollector), kAllocationTagCore) BucketCollector());
}

String BucketCollector::MakeUniqueBucketName(const String& name) const {
    if (buckets.Find(name) == -1) return name;
    const char* text = name.GetText();
    const uint32_t length = name.GetLength();
    uint32_t digitsStart = length;
    while (digitsStart > 0 && text[digitsStart - 1] >= '0' && text[digitsStart - 1] <= '9') --digitsStart;
    String base = name;
    uint64_t number = 0;
    // A name of digits alone keeps them all as its base.
    if (digitsStart > 0 && digitsStart < length) {
        base = name.Substring(0, digitsStart);
        for (uint32_t i = digitsStart; i < length; ++i) {
            const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
            number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
        }
    }
    // At most count + 1 candidates can be taken; past the largest number counting starts again at 0.
    for (uint64_t tries = 0; tries <= static_cast<uint64_t>(buckets.count) + 1; ++tries) {
        const String candidate = String::Format(kCounterFormat, base.GetText(), number);
        if (buckets.Find(candidate) == -1) return candidate;
        number = number == UINT64_MAX ? 0 : number + 1;
    }
    return String::Format(kCounterFormat, base.GetText(), number);
}

EntityPtrT<Bucket> BucketCollector::CreateBucket(const String& name, Scene* scene) {
    const String unique = MakeUniqueBucketName(name);
    EntityPtrT<Bucket> bucket = Bucket::Create(unique, scene);
    bucket->SetCollector(GetHandle());
    buckets.Insert(unique, bucket);
    return bucket;
}

Result BucketCollector::DeleteBucket(Bucket* bucket) {
    if (bucket == nullptr) return kResultBucketNotInCollector;
    const EntityPtrT<Bucket>* entry = buckets.FindValue(bucket->GetName());
    if (entry == nullptr || entry->Get() != bucket) return kResultBucketNotInCollector;
    // Held here: erasing the entry may drop the last other reference.
    const EntityPtrT<Bucket> held(bucket);
    if (mainBucket.Get() == bucket) mainBucket = EntityPtrT<Bucket>();
    bucket->SetCollector(EntityHandle());
    buckets.Erase(bucket->GetName());
    return kResultOk;
}

Result BucketCollector::DeleteBucketByName(const String& name) {
    const EntityPtrT<Bucket>* entry = buckets.FindValue(name);
    if (entry == nullptr) return kResultBucketNotInCollector;
    const EntityPtrT<Bucket> bucket = *entry;
    return DeleteBucket(bucket.Get());
}

Result BucketCollector::SetMainBucket(Bucket* bucket) {
    if (bucket == nullptr) return kResultMainBucketNotInCollector;
    const EntityPtrT<Bucket>* entry = buckets.FindValue(bucket->GetName());
    if (entry == nullptr || entry->Get() != bucket) return kResultMainBucketNotInCollector;
    mainBucket = EntityPtrT<Bucket>(bucket);
    return kResultOk;
}

EntityPtrT<Bucket> BucketCollector::GetBucket(const String& name) const {
    const EntityPtrT<Bucket>* entry = buckets.FindValue(name);
    return entry != nullptr ? *entry : EntityPtrT<Bucket>();
}

Result BucketCollector::RecreateDataBodies() {
    DynamicArray<EntityPtrT<Bucket>> snapshot;
    for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) snapshot.PushBack(buckets.values[i]);
    for (const EntityPtrT<Bucket>& bucket : snapshot) {
        if (!bucket) continue;
        const Result recreated = bucket->RecreateDataBody();
        if (Failed(recreated)) return recreated;
    }
    return kResultOk;
}

void BucketCollector::FinishDataBodyRecreation() {
    // A snapshot: an update may create or delete buckets.
    DynamicArray<EntityPtrT<Bucket>> snapshot;
    for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) snapshot.PushBack(buckets.values[i]);
    for (const EntityPtrT<Bucket>& bucket : snapshot) {
        if (!bucket || !bucket->NeedsUpdate()) continue;
        bucket->SetNeedsUpdate(false);
        bucket->Update();
    }
}

}  // namespace qel
