// Property differences, as far as the engine core needs them now: the base entity that records one changed
// property of one entity (which entity, which property, which data-set reference it belongs to), its class
// information and load-time creation, and the class test for entity differences. The per-type array and
// string-map differences build on this base.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/Value.h"

namespace qel {

class DataSetReference;
class PropertyInfo;

namespace impl {
class EntityLoadContext;
}  // namespace impl

// Class "PropertyDifference", version 0, tag 0x20004, super class Entity, no properties of its own, loadable
// through PropertyDifferenceCreateFunc. Its records come from the entity operator new with alignment 16 and the
// tag of Entity's class. Used by the thread that works on the difference's data set.
class PropertyDifference : public Entity {
public:
    // No entity, no property, no owner.
    PropertyDifference();
    // The load constructor (the entity part's); entity, property and owner null.
    explicit PropertyDifference(impl::EntityLoadContext& context);

    // A new, empty difference from the entity block heap, held by the pointer handed out. The heap's exception
    // when memory runs out.
    static EntityPtrT<PropertyDifference> Create();

    const EntityInfo& GetEntityInfo() const override;
    // Built on first use (by GetEntityInfo, the registration or a class test) and kept to the end of the run.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers "PropertyDifference" with its create functor. Main thread (the core module's start).
    static void RegisterEntity();

    // The value the property held under key (an element index, or a string key) before the change. The base
    // answers the empty value, int32 0, for every key.
    virtual Value GetOriginalValue(const Value& key) const;

    Entity* GetEntity() const { return entity; }
    const PropertyInfo* GetProperty() const { return property; }
    // The data-set reference the difference belongs to; null until its data-set difference marks it.
    DataSetReference* GetOwner() const { return owner; }
    void SetEntity(Entity* recorded, const PropertyInfo* recordedProperty) {
        entity = recorded;
        property = recordedProperty;
    }
    void SetOwner(DataSetReference* reference) { owner = reference; }

protected:
    Entity* entity;                // not counted: the difference belongs to it
    const PropertyInfo* property;  // its descriptor
    DataSetReference* owner;       // not counted
};

// The create functor PropertyDifference registers: the load constructor in the given memory; null for null
// memory. The loading thread.
class PropertyDifferenceCreateFunc final : public EntityLoadCreateFunc {
public:
    Entity* Construct(void* memory, impl::EntityLoadContext& context) const override;
};

// Entity differences (the property differences of one entity), class "EntityDifference", version 0, tag 0x20004,
// super class Entity. So far they compare the plain values (numbers, strings, paths, vectors, colours, matrices)
// of an entity's StaticArray properties, element by element; entity pointers, handles, links, files and dynamic
// containers are not compared. The thread that works on the difference's data set.
class EntityDifference : public Entity {
public:
    // One element of one property: its value when snapshot, its new value when a change.
    struct ElementValue {
        const PropertyInfo* property;
        uint32_t index;
        Value value;
    };

    // No snapshot, no changes.
    EntityDifference() = default;
    // The load constructor: the saved changes as loaded, no snapshot.
    explicit EntityDifference(impl::EntityLoadContext& context);
    // A new, empty difference from the entity block heap, held by the pointer handed out.
    static EntityPtrT<EntityDifference> Create();

    // Replaces the snapshot with entity's current compared values.
    void TakeSnapshot(Entity& entity);
    // Replaces the changes with the compared values of entity that differ from baseline's snapshot.
    void Compute(Entity& entity, const EntityDifference& baseline);
    // Writes every change (after a load: every saved change) to the property of the same name of entity,
    // notifying its listeners; a property the entity's class lacks, of another type or with fewer elements is
    // skipped.
    void Apply(Entity& entity) const;

    const DynamicArray<ElementValue>& GetSnapshot() const { return snapshot_; }
    const DynamicArray<ElementValue>& GetChanges() const { return changes_; }
    // The data-set reference the changes belong to; null until marked.
    DataSetReference* GetOwner() const { return owner_; }
    void SetOwner(DataSetReference* reference) { owner_ = reference; }

    const EntityInfo& GetEntityInfo() const override;
    // Built on first use and kept to the end of the run.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }

private:
    DynamicArray<ElementValue> snapshot_;
    DynamicArray<ElementValue> changes_;
    DataSetReference* owner_ = nullptr;  // not counted

public:
    // The saved form of the changes, one row per change (reflected): numbers of at most 32 bits, floats and
    // booleans in savedNumbers, strings and paths in savedTexts; other types are kept in memory only.
    DynamicArray<String> savedNames;
    DynamicArray<uint32_t> savedIndices;
    DynamicArray<int32_t> savedTypes;
    DynamicArray<double> savedNumbers;
    DynamicArray<String> savedTexts;
};

// Whether entity's class is EntityDifference or derives from it; false for null. Any thread.
bool IsEntityDifference(const Entity* entity);

}  // namespace qel
