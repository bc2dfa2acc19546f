// Pick objects: qel::PickObject, the entity a tool picks in the editor's view, the keyed set of them a transform
// data body keeps (qel::PickObjectCollector), and the process-wide factory hook that makes them. Nothing in the
// engine installs a factory, so bodies never fill their collectors.
#pragma once

#include <cstdint>

#include "qel/data/Geometry.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

namespace impl {
class EntityLoadContext;
}  // namespace impl

// Class "PickObject", version 0, super class Entity, loadable, no properties, no script class. Virtual slots
// after the entity's (IsReady answers false): 6 SetIcon, 7 SetVisible; both do nothing here.
class PickObject : public Entity {
public:
    static constexpr uint16_t kClassVersion = 0;

    PickObject() = default;
    explicit PickObject(impl::EntityLoadContext& context);
    ~PickObject() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class. Main thread (the core module's start).
    static void RegisterEntity();

    bool IsReady() const override;
    // Takes the icon value of the owner's label.
    virtual void SetIcon(int32_t icon);
    // Shows or hides the pick object with its owner.
    virtual void SetVisible(bool visible);
};

// Makes the pick objects of transform data bodies. Installed by a tool; called on the thread that sets the
// body up.
class PickObjectFactory {
public:
    virtual ~PickObjectFactory() = default;
    // A pick object for box placed by placement, named pickName in group groupName, belonging to owner; empty
    // when the factory makes none.
    virtual EntityPtrT<PickObject> CreatePickObject(const BoundingBox& box, const Transform& placement,
                                                    const String& groupName, const String& pickName,
                                                    const EntityHandle& owner) = 0;
};

// Installs the process-wide factory (null: none); the caller keeps it alive while installed. Any thread.
void SetPickObjectFactory(PickObjectFactory* factory);
PickObjectFactory* GetPickObjectFactory();
// What the installed factory makes from the five values; empty without a factory. The caller's thread.
EntityPtrT<PickObject> CreatePickObject(const BoundingBox& box, const Transform& placement, const String& groupName,
                                        const String& pickName, const EntityHandle& owner);

// Pick objects by name, each counted by the collector, enumerated in the map's own order. Embedded in a transform
// data body and used on its thread only.
class PickObjectCollector {
public:
    PickObjectCollector() = default;
    PickObjectCollector(const PickObjectCollector&) = delete;
    PickObjectCollector& operator=(const PickObjectCollector&) = delete;
    // Releases every stored pick object.
    virtual ~PickObjectCollector() = default;

    // Stores entity under name, replacing an entry of that name: 0; -1 (nothing changed) for a null entity or
    // when memory runs out.
    int32_t AddPickObject(const String& name, const EntityPtrT<PickObject>& entity);
    // Erases name's entry: 0; -1 when the name is absent.
    int32_t RemovePickObject(const String& name);
    // The entity stored under name, or empty.
    EntityPtrT<PickObject> FindPickObject(const String& name) const;
    // SetVisible(visible) on every stored entity, in the map's order.
    void SetAllVisible(bool visible);
    uint32_t GetCount() const { return pickObjects_.count; }

private:
    StringMap<EntityPtrT<PickObject>> pickObjects_;
};

}  // namespace qel
