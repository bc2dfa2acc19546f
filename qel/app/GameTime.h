// The engine's game time as data: elapsed-time holders (a raw elapsed time and a time rate), the cumulative
// holder that refers to one, and the game-time entity tying them together with named priority tags for
// competing time-rate setters. The classes carry values only: nothing here advances a time or applies a rate.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

namespace impl {
class EntityLoadContext;
}  // namespace impl

// The tag the game time starts with and the priority it carries.
inline constexpr const char* kGameTimeDefaultTag = "Default";
inline constexpr uint32_t kGameTimeDefaultPriority = 500;

// Class "ElapsedTimeHolder", version 0, tag 0x20004, super class Entity, loadable. Properties "rawElapsedTime"
// and "timeRate" (double). The owner's thread.
class ElapsedTimeHolder : public Entity {
public:
    ElapsedTimeHolder(double rawElapsedTime, double timeRate);
    // Keeps the loaded values.
    explicit ElapsedTimeHolder(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    double rawElapsedTime;
    double timeRate;
};

// Class "ElapsedGameTimeHolder", version 0, super class ElapsedTimeHolder, loadable; no properties of its own.
class ElapsedGameTimeHolder : public ElapsedTimeHolder {
public:
    ElapsedGameTimeHolder(double rawElapsedTime, double timeRate) : ElapsedTimeHolder(rawElapsedTime, timeRate) {}
    explicit ElapsedGameTimeHolder(impl::EntityLoadContext& context) : ElapsedTimeHolder(context) {}

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
};

// Class "CumulativeElapsedTimeHolder", version 0, super class Entity, loadable. Properties "rawElapsedTime" and
// "elapsedTime" (double), "elapsedTimeHolder" (EntityPtr to an ElapsedTimeHolder, holding a reference).
class CumulativeElapsedTimeHolder : public Entity {
public:
    // Both times 0.0 and the holder given.
    explicit CumulativeElapsedTimeHolder(const EntityPtr& holder);
    // Keeps the loaded times; the loaded holder word (a saved address) becomes the entity the load made for it,
    // or null when it made none.
    explicit CumulativeElapsedTimeHolder(impl::EntityLoadContext& context);

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    double rawElapsedTime;
    double elapsedTime;
    EntityPtr elapsedTimeHolder;
};

// Class "GameTime", version 0, super class Entity, not loadable (no create functor). Its registration also
// registers ElapsedGameTimeHolder. The core framework makes one.
class GameTime : public Entity {
public:
    // The defaults, in this order: a new ElapsedGameTimeHolder (1.0, 1.0); a cumulative holder referring to it;
    // next rate 1.0; both tags "Default"; priority map {"Default": 500}; no setter handles; the holder map
    // {"Default": the elapsed game-time holder}. Throws as the entity heap and the maps do when memory runs out.
    GameTime();

    // A new game time from the entity block heap with the class's alignment and tag.
    static EntityPtrT<GameTime> Create();

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    EntityPtr elapsedGameTimeHolder;
    EntityPtr cumulativeElapsedTimeHolder;
    double nextTimeRate;
    String currentPriorityTag;
    String nextPriorityTag;
    StringMap<uint32_t> priorityMap;
    StringMap<EntityHandle> setterHandleMap;
    StringMap<EntityPtr> elapsedGameTimeHolderMap;
};

// The property-only class "RateSetter" (super class Entity, no instances, no create functor): "gameTime"
// (EntityHandle), "priorityTag" and "callId" (String).
EntityInfo* GetRateSetterEntityInfo();

// Registers ElapsedTimeHolder, CumulativeElapsedTimeHolder, GameTime (then ElapsedGameTimeHolder) and
// "RateSetter", in this order. Main thread (the core module's start).
void RegisterTimeHolderClasses();

}  // namespace qel
