// Component sets: a selection of an object's components by kind and index (a shape's end points or axis, later a
// graph's vertices and edges), carrying the selected geometry, as the objects' CreateComponentSet makes them and
// their TransformComponents reads them back.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/Math.h"
#include "qel/value/String.h"

namespace qel {

// A segment from start to end.
struct LineSegment {
    Vector3 start;
    Vector3 end;
};

// "ComponentSet", version 0, super class Entity; no properties, not loadable, no script class: run time only. One
// thread at a time (the editor's).
class ComponentSet : public Entity {
public:
    ComponentSet(const String& kind, const DynamicArray<uint32_t>& indices) : kind(kind), indices(indices) {}
    ~ComponentSet() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }

    String kind;                     // the component kind asked for ("Point", "Line", ...)
    DynamicArray<uint32_t> indices;  // in selection order
};

// "PointComponentSet" (super "ComponentSet"): one point per index.
class PointComponentSet : public ComponentSet {
public:
    PointComponentSet(const String& kind, const DynamicArray<uint32_t>& indices, const String& elementKind,
                      const DynamicArray<uint32_t>& elementIndices, const DynamicArray<Vector3>& points)
        : ComponentSet(kind, indices), elementKind(elementKind), elementIndices(elementIndices), points(points) {}
    ~PointComponentSet() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }

    String elementKind;                     // the kind of the carried geometry as the owner names it
    DynamicArray<uint32_t> elementIndices;  // the index list given with the geometry
    DynamicArray<Vector3> points;
};

// "LineSegmentComponentSet" (super "ComponentSet"): the segments as point pairs (start, end).
class LineSegmentComponentSet : public ComponentSet {
public:
    LineSegmentComponentSet(const String& kind, const DynamicArray<uint32_t>& indices, const String& elementKind,
                            const DynamicArray<uint32_t>& elementIndices, const DynamicArray<LineSegment>& segments);
    ~LineSegmentComponentSet() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }

    // The carried segments in order, into segments (emptied first).
    void GetSegments(DynamicArray<LineSegment>& segments) const;

    String elementKind;
    DynamicArray<uint32_t> elementIndices;
    DynamicArray<Vector3> points;  // two per segment
};

// "TransformComponentSet" (super "ComponentSet"): a registered class only; nothing creates one.
class TransformComponentSet : public ComponentSet {
public:
    TransformComponentSet(const String& kind, const DynamicArray<uint32_t>& indices) : ComponentSet(kind, indices) {}

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
};

// "ComponentInsertionInfo" (super Entity): the base of other classes' descriptions of a component insertion.
class ComponentInsertionInfo : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
};

// Registers "ComponentSet", "PointComponentSet", "LineSegmentComponentSet", "TransformComponentSet" and
// "ComponentInsertionInfo", in that order. The core module's start, main thread.
void RegisterComponentSetClasses();

// New sets from the entity block heap, every argument copied. The block heap's exception, or std::bad_alloc for
// the arrays, when memory runs out.
EntityPtr CreatePointComponentSet(const String& kind, const DynamicArray<uint32_t>& indices, const String& elementKind,
                                  const DynamicArray<uint32_t>& elementIndices, const DynamicArray<Vector3>& points);
EntityPtr CreateLineSegmentComponentSet(const String& kind, const DynamicArray<uint32_t>& indices,
                                        const String& elementKind, const DynamicArray<uint32_t>& elementIndices,
                                        const DynamicArray<LineSegment>& segments);

}  // namespace qel
