// The time holders and the game time: construction, loading and class descriptions.
#include "qel/app/GameTime.h"

#include <iterator>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr uint16_t kClassVersionZero = 0;
constexpr double kDefaultElapsedTime = 1.0;
constexpr double kDefaultTimeRate = 1.0;

// The layout "RateSetter"'s descriptors describe; never instantiated.
class RateSetterLayout : public Entity {
public:
    EntityHandle gameTime;
    String priorityTag;
    String callId;
};

template <class T>
EntityPtrT<T> MakeInBlockHeap(const EntityInfo& info) {
    return EntityPtrT<T>(new (info.alignment, info.allocationTag) T(kDefaultElapsedTime, kDefaultTimeRate));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// ElapsedTimeHolder
// ---------------------------------------------------------------------------------------------------------------
ElapsedTimeHolder::ElapsedTimeHolder(double raw, double rate) : rawElapsedTime(raw), timeRate(rate) {}

// The two doubles keep what the load wrote: no initialiser touches them.
ElapsedTimeHolder::ElapsedTimeHolder(impl::EntityLoadContext& context) : Entity(context) {}

const EntityInfo& ElapsedTimeHolder::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* ElapsedTimeHolder::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"rawElapsedTime", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(ElapsedTimeHolder, rawElapsedTime), 1,
         PackPropertyWord(0, kTypeDouble), nullptr, nullptr},
        {"timeRate", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(ElapsedTimeHolder, timeRate), 1,
         PackPropertyWord(1, kTypeDouble), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"ElapsedTimeHolder", &ElapsedTimeHolder::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("ElapsedTimeHolder"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(ElapsedTimeHolder)), kClassVersionZero, false,
                                       false, new EntityLoadCreateFuncT<ElapsedTimeHolder>(), nullptr, nullptr,
                                       nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void ElapsedTimeHolder::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

// ---------------------------------------------------------------------------------------------------------------
// ElapsedGameTimeHolder
// ---------------------------------------------------------------------------------------------------------------
const EntityInfo& ElapsedGameTimeHolder::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* ElapsedGameTimeHolder::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"ElapsedGameTimeHolder",
                                                      &ElapsedGameTimeHolder::GetStaticEntityInfo,
                                                      &ElapsedTimeHolder::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("ElapsedGameTimeHolder"), ElapsedTimeHolder::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(ElapsedGameTimeHolder)), kClassVersionZero,
                                       false, false, new EntityLoadCreateFuncT<ElapsedGameTimeHolder>(), nullptr,
                                       nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void ElapsedGameTimeHolder::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

// ---------------------------------------------------------------------------------------------------------------
// CumulativeElapsedTimeHolder
// ---------------------------------------------------------------------------------------------------------------
CumulativeElapsedTimeHolder::CumulativeElapsedTimeHolder(const EntityPtr& holder)
    : rawElapsedTime(0.0), elapsedTime(0.0), elapsedTimeHolder(holder) {}

CumulativeElapsedTimeHolder::CumulativeElapsedTimeHolder(impl::EntityLoadContext& context)
    : Entity(context), elapsedTimeHolder(context) {}

const EntityInfo& CumulativeElapsedTimeHolder::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* CumulativeElapsedTimeHolder::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"rawElapsedTime", nullptr, nullptr, nullptr,
         QEL_MEMBER_OFFSET(CumulativeElapsedTimeHolder, rawElapsedTime), 1, PackPropertyWord(0, kTypeDouble), nullptr,
         nullptr},
        {"elapsedTime", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(CumulativeElapsedTimeHolder, elapsedTime), 1,
         PackPropertyWord(1, kTypeDouble), nullptr, nullptr},
        {"elapsedTimeHolder", nullptr, nullptr, nullptr,
         QEL_MEMBER_OFFSET(CumulativeElapsedTimeHolder, elapsedTimeHolder), 1, PackPropertyWord(2, kTypeEntityPtr),
         &ElapsedTimeHolder::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {
        "CumulativeElapsedTimeHolder", &CumulativeElapsedTimeHolder::GetStaticEntityInfo,
        &Entity::GetStaticEntityInfo, kProperties, std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("CumulativeElapsedTimeHolder"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(CumulativeElapsedTimeHolder)), kClassVersionZero,
                                       false, false, new EntityLoadCreateFuncT<CumulativeElapsedTimeHolder>(),
                                       nullptr, nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void CumulativeElapsedTimeHolder::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

// ---------------------------------------------------------------------------------------------------------------
// GameTime
// ---------------------------------------------------------------------------------------------------------------
GameTime::GameTime()
    : elapsedGameTimeHolder(MakeInBlockHeap<ElapsedGameTimeHolder>(ElapsedGameTimeHolder::GetClassInfo())),
      cumulativeElapsedTimeHolder(new (CumulativeElapsedTimeHolder::GetClassInfo().alignment,
                                       CumulativeElapsedTimeHolder::GetClassInfo().allocationTag)
                                      CumulativeElapsedTimeHolder(elapsedGameTimeHolder)),
      nextTimeRate(kDefaultTimeRate),
      currentPriorityTag(kGameTimeDefaultTag),
      nextPriorityTag(kGameTimeDefaultTag) {
    priorityMap.Insert(String(kGameTimeDefaultTag), kGameTimeDefaultPriority);
    elapsedGameTimeHolderMap.Insert(String(kGameTimeDefaultTag), elapsedGameTimeHolder);
}

EntityPtrT<GameTime> GameTime::Create() {
    const EntityInfo& info = GetClassInfo();
    return EntityPtrT<GameTime>(new (info.alignment, info.allocationTag) GameTime());
}

const EntityInfo& GameTime::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* GameTime::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"elapsedGameTimeHolder", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(GameTime, elapsedGameTimeHolder), 1,
         PackPropertyWord(0, kTypeEntityPtr), &ElapsedTimeHolder::GetStaticEntityInfo, nullptr},
        {"cumulativeElapsedTimeHolder", nullptr, nullptr, nullptr,
         QEL_MEMBER_OFFSET(GameTime, cumulativeElapsedTimeHolder), 1, PackPropertyWord(1, kTypeEntityPtr),
         &CumulativeElapsedTimeHolder::GetStaticEntityInfo, nullptr},
        {"nextTimeRate", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(GameTime, nextTimeRate), 1,
         PackPropertyWord(2, kTypeDouble), nullptr, nullptr},
        {"currentPriorityTag", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(GameTime, currentPriorityTag), 1,
         PackPropertyWord(3, kTypeString), nullptr, nullptr},
        {"nextPriorityTag", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(GameTime, nextPriorityTag), 1,
         PackPropertyWord(4, kTypeString), nullptr, nullptr},
        {"priorityMap", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(GameTime, priorityMap), 1,
         PackPropertyWord(5, kTypeUInt32, kContainerStringMap), nullptr, nullptr},
        {"setterHandleMap", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(GameTime, setterHandleMap), 1,
         PackPropertyWord(6, kTypeEntityHandle, kContainerStringMap), nullptr, nullptr},
        {"elapsedGameTimeHolderMap", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(GameTime, elapsedGameTimeHolderMap),
         1, PackPropertyWord(7, kTypeEntityPtr, kContainerStringMap), &ElapsedTimeHolder::GetStaticEntityInfo,
         nullptr},
    };
    static constexpr ClassDescription kDescription = {"GameTime", &GameTime::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("GameTime"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(GameTime)), kClassVersionZero, false, false,
                                       nullptr, nullptr, nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void GameTime::RegisterEntity() {
    EntityInfo::RegisterFromDescription(GetStaticEntityInfo());
    ElapsedGameTimeHolder::RegisterEntity();
}

// ---------------------------------------------------------------------------------------------------------------
// RateSetter
// ---------------------------------------------------------------------------------------------------------------
EntityInfo* GetRateSetterEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"gameTime", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(RateSetterLayout, gameTime), 1,
         PackPropertyWord(0, kTypeEntityHandle), nullptr, nullptr},
        {"priorityTag", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(RateSetterLayout, priorityTag), 1,
         PackPropertyWord(1, kTypeString), nullptr, nullptr},
        {"callId", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(RateSetterLayout, callId), 1,
         PackPropertyWord(2, kTypeString), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"RateSetter", &GetRateSetterEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("RateSetter"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(RateSetterLayout)), kClassVersionZero, false,
                                       false, nullptr, nullptr, nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void RegisterTimeHolderClasses() {
    ElapsedTimeHolder::RegisterEntity();
    CumulativeElapsedTimeHolder::RegisterEntity();
    GameTime::RegisterEntity();
    EntityInfo::RegisterFromDescription(GetRateSetterEntityInfo());
}

}  // namespace qel
