// qel::ActorPause: tag sets that stop the update of every actor carrying one of their tags, and the
// process-wide pause set the actor jobs test.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/kernel/Result.h"
#include "qel/property/StringMap.h"

namespace qel {

class Lua;

// A set of tag names: the keys count, the values are unused.
using TagContainer = StringMap<uint8_t>;

inline constexpr Result kResultPauseRegistered = MakeResult(kSeverityError, kFacilityEntity, 0x66);     // 0x84E89066
inline constexpr Result kResultPauseRegisterFailed = MakeResult(kSeverityError, kFacilityEntity, 0x67);  // 0x84E89067
inline constexpr Result kResultPauseNotRegistered = MakeResult(kSeverityError, kFacilityEntity, 0x68);   // 0x84E89068
inline constexpr Result kResultPauseNotInRegistry = MakeResult(kSeverityError, kFacilityEntity, 0x69);   // 0x84E89069

// A pause. While registered its tags are part of the pause set and cannot change.
class ActorPause : public Entity {
public:
    ActorPause();
    // Unregisters the pause when it is registered.
    ~ActorPause() override;

    const EntityInfo& GetEntityInfo() const override;
    // "ActorPause", package "QelCore", tag 0x20004, version 0, super class Entity; property "tags". Built on
    // first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class and its Lua class "ActorPause". Core start.
    static void RegisterEntity();
    // A new pause from the entity heap.
    static EntityPtrT<ActorPause> Create();

    // Adds tag: kResultPauseRegistered (nothing added) while registered. The pause's owner thread.
    Result AddTag(const String& tag);
    const TagContainer& GetTags() const { return tags; }
    bool IsRegistered() const;

    // Enters pause in the registry and marks the pause set dirty: kResultPauseRegisterFailed for null or a
    // registered pause (the pause set is created then when it does not exist yet). Any thread.
    static Result RegisterPause(ActorPause* pause);
    // Takes pause out of the registry: kResultPauseNotRegistered when it is not registered,
    // kResultPauseNotInRegistry when the registry did not hold it. Any thread.
    static Result UnregisterPause(ActorPause* pause);
    // When the registry changed since the last rebuild: the pause set becomes the union of the registered
    // pauses' tags. The actor pipeline's start job, while no actor job runs.
    static void RebuildPauseSet();
    // True when any of actorTags is in the pause set (false without one). Any thread, under the read lock.
    static bool IsActorPaused(const TagContainer& actorTags);
    // Frees the pause set and empties the registry. Core end.
    static void DestroyPauseSet();
    // Whether the pause set exists; for checks and tests.
    static bool HasPauseSet();

    // Lua "AddTag"(pause, tag).
    int LuaAddTag(Lua& context);

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();

    TagContainer tags;              // reflected: "tags"; changed only while unregistered
    std::atomic<uint8_t> registered{0};  // written under the pause lock
};

}  // namespace qel
