// qel::Actor: an object of the running game that belongs to one scene. So far only what buckets read of it:
// its scene.
#pragma once

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"

namespace qel {

class Scene;

// An actor of a scene. Levels, jobs, tags and the script interface join it with the actor collector.
class Actor : public Entity {
public:
    // An actor of scene (null: of none).
    explicit Actor(Scene* scene);
    ~Actor() override;

    const EntityInfo& GetEntityInfo() const override;
    // "Actor", package "QelCore", tag 0x20004, version 0, super class Entity; no create functor and no
    // properties yet. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }

    Scene* GetScene() const { return scene; }

private:
    Scene* scene;  // not owned: the scene outlives its actors
};

}  // namespace qel
