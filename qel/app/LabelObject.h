// qel::LabelObject: the class of the editor labels that an installed label factory makes for transform data
// bodies, the factory hook and the labels switch. Nothing in this program installs a factory.
#pragma once

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/value/String.h"

namespace qel {

class Data;
struct BoundingBox;

class LabelObject : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override;
    // "LabelObject", version 0, super class Entity, tag 0x20004; no create functor, properties or script
    // functions. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();
};

// Makes labels; a tool installs one.
class LabelFactory {
public:
    virtual ~LabelFactory() = default;
    virtual void Create(EntityPtr& label, Data* data, const BoundingBox& box, const String& sceneName) = 0;
};

// Installs the factory (null: none; not owned). Main thread, while no body makes labels.
void SetLabelFactory(LabelFactory* factory);
// The installed factory's label for data, or none without a factory.
void CreateLabelObject(EntityPtr& label, Data* data, const BoundingBox& box, const String& sceneName);
// Whether labels are shown; true, and nothing changes it.
bool AreLabelsEnabled();

}  // namespace qel
