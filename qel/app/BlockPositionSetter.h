// The stage-block position setter: the process-wide switch and position that steer stage-block streaming, and
// the script class "StageBlockCurrentPositionSetter" whose three static functions set and read them.
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/kernel/SharedObject.h"

namespace qel {

class Lua;

// Made by the core module's start and released at its end. Fields are atomics: scripts write them, the
// streaming side reads them.
class StageBlockCurrentPositionSetter : public SharedObject {
public:
    explicit StageBlockCurrentPositionSetter(int32_t priority) : priority(priority) {}

    const int32_t priority;
    std::atomic<bool> enabled{false};
    std::atomic<int32_t> x{0};
    std::atomic<int32_t> y{0};
};

// The current setter, or empty. Any thread.
SharedPtr<StageBlockCurrentPositionSetter> GetStageBlockPositionSetter();
// Core start: a setter with priority 1. Core end: none.
void CreateStageBlockPositionSetter();
void ReleaseStageBlockPositionSetter();

// The entity class that carries the script functions; never instantiated.
class StageBlockCurrentPositionSetterClass : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override;
    // "StageBlockCurrentPositionSetter", version 0, super class Entity, tag 0x20004.
    static EntityInfo* GetStaticEntityInfo();
    // Registers the class and its "SetEnable", "GetEnable", "SetPosition" in every state. Core start.
    static void RegisterEntity();

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

}  // namespace qel
