// Component sets: their five classes registered under the base, creation copying every argument, and segment
// sets keeping their segments as point pairs.
#include "qel/data/ComponentSet.h"

#include <gtest/gtest.h>

#include <vector>

#include "qel/app/ReleaseQueue.h"

namespace qel::test {
namespace {

template <class T>
DynamicArray<T> ArrayOf(const std::vector<T>& values) {
    DynamicArray<T> array;
    for (const T& value : values) array.PushBack(value);
    return array;
}

template <class T>
std::vector<T> VectorOf(const DynamicArray<T>& array) {
    return std::vector<T>(array.begin(), array.end());
}

// The segments' ends in order, to compare segment lists.
template <class Segments>
std::vector<Vector3> EndsOf(const Segments& segments) {
    std::vector<Vector3> ends;
    for (const LineSegment& segment : segments) {
        ends.push_back(segment.start);
        ends.push_back(segment.end);
    }
    return ends;
}

class ComponentSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo());
        RegisterComponentSetClasses();
    }
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
};

TEST_F(ComponentSetTest, TheFiveClassesRegisterUnderTheirSuperClasses) {
    const struct {
        const char* name;
        EntityInfo* info;
        EntityInfo* superClass;
    } cases[] = {
        {"ComponentSet", ComponentSet::GetStaticEntityInfo(), Entity::GetStaticEntityInfo()},
        {"PointComponentSet", PointComponentSet::GetStaticEntityInfo(), ComponentSet::GetStaticEntityInfo()},
        {"LineSegmentComponentSet", LineSegmentComponentSet::GetStaticEntityInfo(),
         ComponentSet::GetStaticEntityInfo()},
        {"TransformComponentSet", TransformComponentSet::GetStaticEntityInfo(), ComponentSet::GetStaticEntityInfo()},
        {"ComponentInsertionInfo", ComponentInsertionInfo::GetStaticEntityInfo(), Entity::GetStaticEntityInfo()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EntityInfo::FindClass(String(row.name)), row.info);
        EXPECT_TRUE(row.info->IsKindOf(row.superClass));
        EXPECT_EQ(EntityInfo::GetClassVersion(String(row.name)), 0u);
    }
    EXPECT_FALSE(ComponentInsertionInfo::GetStaticEntityInfo()->IsKindOf(ComponentSet::GetStaticEntityInfo()));
    EXPECT_FALSE(PointComponentSet::GetStaticEntityInfo()->IsKindOf(LineSegmentComponentSet::GetStaticEntityInfo()));
}

TEST_F(ComponentSetTest, APointSetCopiesEveryArgument) {
    DynamicArray<uint32_t> indices = ArrayOf<uint32_t>({2, 0});
    DynamicArray<Vector3> points = ArrayOf<Vector3>({Vector3(1, 2, 3), Vector3(4, 5, 6)});
    const EntityPtr made = CreatePointComponentSet(String("Vertex"), indices, String("Vertex"), indices, points);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->GetEntityInfo().IsKindOf(PointComponentSet::GetStaticEntityInfo()));
    // The caller's arrays change afterwards; the set keeps its copies.
    indices.PushBack(7);
    points.Clear();
    const auto& set = static_cast<const PointComponentSet&>(*made);
    EXPECT_EQ(set.kind, String("Vertex"));
    EXPECT_EQ(set.elementKind, String("Vertex"));
    EXPECT_EQ(VectorOf(set.indices), (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(VectorOf(set.elementIndices), (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(VectorOf(set.points), (std::vector<Vector3>{Vector3(1, 2, 3), Vector3(4, 5, 6)}));
}

TEST_F(ComponentSetTest, ASegmentSetHoldsTwoPointsPerSegmentAndGivesTheSegmentsBack) {
    const LineSegment a{Vector3(0, 0, 0), Vector3(1, 0, 0)};
    const LineSegment b{Vector3(1, 0, 0), Vector3(1, 2, 0)};
    const LineSegment c{Vector3(-1, -2, -3), Vector3(3, 2, 1)};
    const struct {
        const char* name;
        std::vector<LineSegment> segments;
        std::vector<uint32_t> indices;  // the index lists need not match the segment count
    } cases[] = {
        {"none", {}, {}},
        {"none, indices given", {}, {4, 5}},
        {"one", {a}, {0}},
        {"three, fewer indices", {a, b, c}, {1}},
        {"three", {c, a, b}, {2, 0, 1}},
        {"six", {a, b, c, a, b, c}, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const DynamicArray<uint32_t> indices = ArrayOf(row.indices);
        const EntityPtr made = CreateLineSegmentComponentSet(String("Edge"), indices, String("Edge"), indices,
                                                             ArrayOf(row.segments));
        ASSERT_TRUE(made);
        const auto& set = static_cast<const LineSegmentComponentSet&>(*made);
        ASSERT_EQ(set.points.count, 2 * row.segments.size());
        for (size_t i = 0; i < row.segments.size(); ++i) {
            EXPECT_EQ(set.points[static_cast<uint32_t>(2 * i)], row.segments[i].start);
            EXPECT_EQ(set.points[static_cast<uint32_t>(2 * i + 1)], row.segments[i].end);
        }
        EXPECT_EQ(VectorOf(set.indices), row.indices);
        // An out array with stale elements is emptied first.
        DynamicArray<LineSegment> out = ArrayOf<LineSegment>({b, b, b, b, b, b, b});
        set.GetSegments(out);
        EXPECT_EQ(out.count, row.segments.size());
        EXPECT_EQ(EndsOf(out), EndsOf(row.segments));
    }
}

}  // namespace
}  // namespace qel::test
