// qel::DataSetDifference: the overrides of a data-set reference, one entity difference per referenced data under
// that data's name; made before a save, applied to freshly loaded referenced data.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/StringMap.h"
#include "qel/serial/PropertyDifference.h"
#include "qel/value/String.h"

namespace qel {

// Class "DataSetDifference", version 0, tag 0x20004, super class Entity. The thread that works on the
// difference's data set.
class DataSetDifference : public Entity {
public:
    // No entity differences.
    DataSetDifference() = default;
    // The load constructor: the entity differences as loaded (property "entityDifferences", owned).
    explicit DataSetDifference(impl::EntityLoadContext& context);
    // A new, empty difference from the entity block heap, held by the pointer handed out.
    static EntityPtrT<DataSetDifference> Create();
    // A new difference holding, for each entry of data that is alive and has an entry in baselines, the entity
    // difference of its current values against that baseline, under the same name.
    static EntityPtrT<DataSetDifference> Compute(const StringMap<EntityPtr>& data,
                                                 const StringMap<EntityPtrT<EntityDifference>>& baselines);

    // Enters difference under dataName, replacing an earlier one; null is ignored.
    void Add(const String& dataName, const EntityPtrT<EntityDifference>& difference);
    // The entity difference under dataName, or null.
    EntityDifference* Find(const String& dataName) const;
    const StringMap<EntityPtrT<EntityDifference>>& GetEntityDifferences() const { return entityDifferences; }
    // Tells every entity difference that it belongs to reference.
    void SetOwner(DataSetReference* reference);
    // Applies each entity difference to the alive entry of data under the same name; names without an entry
    // are left as they are. The number of entity differences applied.
    uint32_t Apply(const StringMap<EntityPtr>& data) const;

    const EntityInfo& GetEntityInfo() const override;
    // Built on first use and kept to the end of the run.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }

    StringMap<EntityPtrT<EntityDifference>> entityDifferences;  // reflected, owned
};

// Registers "PropertyDifference", "EntityDifference" and "DataSetDifference". Main thread (the core module's
// start).
void RegisterDifferenceClasses();

}  // namespace qel
