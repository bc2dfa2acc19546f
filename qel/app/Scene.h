// qel::Scene: a named group of actors within an application. So far only what buckets read of it (its name),
// and the hook through which a load turns a scene name stored in a file into a live scene.
#pragma once

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/value/String.h"

namespace qel {

// A scene with a name. Its members, unique names and script interface join it with the application.
class Scene : public Entity {
public:
    explicit Scene(const String& name);
    ~Scene() override;

    const EntityInfo& GetEntityInfo() const override;
    // "Scene", package "QelCore", tag 0x20004, version 0, super class Entity; no create functor and no
    // properties yet. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }

    const String& GetName() const { return name; }

private:
    String name;
};

// Turns a scene name read from an entity file into a live scene during a load. The loading thread.
class SceneLoadResolver {
public:
    virtual ~SceneLoadResolver() = default;
    // The scene of that name, or null.
    virtual Scene* Resolve(const String& name) = 0;
};

}  // namespace qel
