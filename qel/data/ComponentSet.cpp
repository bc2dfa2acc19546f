// Component sets: their class descriptions and creation.
#include "qel/data/ComponentSet.h"

namespace qel {
namespace {

constexpr uint16_t kComponentSetVersion = 0;
constexpr size_t kComponentSetAlignment = 16;

template <class T>
EntityInfo* DescribeComponentClass(const char* name, const EntityInfo* superClass) {
    static impl::StaticEntityInfo info(String(name), superClass, static_cast<uint32_t>(sizeof(T)),
                                       kComponentSetVersion, false, false, nullptr, nullptr, nullptr, nullptr,
                                       kAllocationTagCore);
    return info.Get();
}

}  // namespace

const EntityInfo& ComponentSet::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* ComponentSet::GetStaticEntityInfo() {
    return DescribeComponentClass<ComponentSet>("ComponentSet", Entity::GetStaticEntityInfo());
}

const EntityInfo& PointComponentSet::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* PointComponentSet::GetStaticEntityInfo() {
    return DescribeComponentClass<PointComponentSet>("PointComponentSet", ComponentSet::GetStaticEntityInfo());
}

LineSegmentComponentSet::LineSegmentComponentSet(const String& kind, const DynamicArray<uint32_t>& indices,
                                                 const String& elementKind,
                                                 const DynamicArray<uint32_t>& elementIndices,
                                                 const DynamicArray<LineSegment>& segments)
    : ComponentSet(kind, indices), elementKind(elementKind), elementIndices(elementIndices) {
    points.SetCapacity(2 * segments.count);
    for (const LineSegment& segment : segments) {
        points.PushBack(segment.start);
        points.PushBack(segment.end);
    }
}

const EntityInfo& LineSegmentComponentSet::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* LineSegmentComponentSet::GetStaticEntityInfo() {
    return DescribeComponentClass<LineSegmentComponentSet>("LineSegmentComponentSet",
                                                           ComponentSet::GetStaticEntityInfo());
}

const EntityInfo& TransformComponentSet::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* TransformComponentSet::GetStaticEntityInfo() {
    return DescribeComponentClass<TransformComponentSet>("TransformComponentSet", ComponentSet::GetStaticEntityInfo());
}

const EntityInfo& ComponentInsertionInfo::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* ComponentInsertionInfo::GetStaticEntityInfo() {
    return DescribeComponentClass<ComponentInsertionInfo>("ComponentInsertionInfo", Entity::GetStaticEntityInfo());
}

void RegisterComponentSetClasses() {
    const struct {
        const char* name;
        EntityInfo* info;
    } classes[] = {
        {"ComponentSet", ComponentSet::GetStaticEntityInfo()},
        {"PointComponentSet", PointComponentSet::GetStaticEntityInfo()},
        {"LineSegmentComponentSet", LineSegmentComponentSet::GetStaticEntityInfo()},
        {"TransformComponentSet", TransformComponentSet::GetStaticEntityInfo()},
        {"ComponentInsertionInfo", ComponentInsertionInfo::GetStaticEntityInfo()},
    };
    for (const auto& each : classes) EntityInfo::RegisterClass(String(each.name), each.info);
}

void LineSegmentComponentSet::GetSegments(DynamicArray<LineSegment>& segments) const {
    segments.Clear();
    for (uint32_t i = 0; i + 1 < points.count; i += 2) segments.PushBack(LineSegment{points[i], points[i + 1]});
}

EntityPtr CreatePointComponentSet(const String& kind, const DynamicArray<uint32_t>& indices, const String& elementKind,
                                  const DynamicArray<uint32_t>& elementIndices, const DynamicArray<Vector3>& points) {
    return EntityPtr(new (kComponentSetAlignment, kAllocationTagCore)
                         PointComponentSet(kind, indices, elementKind, elementIndices, points));
}

EntityPtr CreateLineSegmentComponentSet(const String& kind, const DynamicArray<uint32_t>& indices,
                                        const String& elementKind, const DynamicArray<uint32_t>& elementIndices,
                                        const DynamicArray<LineSegment>& segments) {
    return EntityPtr(new (kComponentSetAlignment, kAllocationTagCore)
                         LineSegmentComponentSet(kind, indices, elementKind, elementIndices, segments));
}

}  // namespace qel
