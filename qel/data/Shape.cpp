// Shapes: the proxy hook, the data classes with their size handlers and component editing, the bodies with their
// world shapes and queries, and the registration of the family.
//
// Map: helpers - proxies - ShapeData - CapsuleShape - BoxShape - SphereShape - handlers - ShapeDataBody - the
// three bodies - registration.
#include "qel/data/Shape.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "qel/data/EntityClassDictionary.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/data/ShapeQueries.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

constexpr uint16_t kShapeVersion = 0;
constexpr size_t kShapeAlignment = 16;
constexpr float kHalf = 0.5f;

std::atomic<ShapeProxyFactory*> installedFactory{nullptr};  // atomic: installed and read from any thread

const String& PointKind() {
    static const String kind("Point");
    return kind;
}
const String& LineKind() {
    static const String kind("Line");
    return kind;
}
const String& ShapeCategory() {
    static const String category("Shape");
    return category;
}

Vector3 Min(const Vector3& a, const Vector3& b) {
    return Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vector3 Max(const Vector3& a, const Vector3& b) {
    return Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}
Vector3 Grow(const Vector3& v, float by) { return Vector3(v.x + by, v.y + by, v.z + by); }

// The point p moved by matrix (w = 1).
Vector3 TransformPoint(const Matrix4& matrix, const Vector3& p) {
    const Vector4 moved = matrix * Vector4(p.x, p.y, p.z, 1.0f);
    return Vector3(moved.x, moved.y, moved.z);
}

// The unit box about the origin, the local box of boxes and spheres.
BoundingBox UnitBox() { return BoundingBox{Vector3(-kHalf, -kHalf, -kHalf), Vector3(kHalf, kHalf, kHalf)}; }

// The entity a size handler serves, as a transform data (the accessor belongs to a shape class).
TransformData& DataOf(const PropertyAccessContext& context) {
    return *static_cast<TransformData*>(static_cast<Entity*>(context.object));
}

Transform LocalTransformOf(const TransformData& data) {
    const TransformEntity* element = data.GetTransformEntity();
    return element != nullptr ? element->transform : Transform::GetIdentity();
}

bool Serves(const PropertyAccessContext& context, const char* propertyName) {
    return context.descriptor != nullptr && context.descriptor->name == String(propertyName);
}

// The class information of a concrete shape class: loadable, with a default creator, block (creates bodies).
template <class T>
EntityInfo* DescribeShape(const char* name, const ClassDescription* description, EntityInfo::ScriptConstructor creator,
                          EntityInfo::LuaBinder binder, EntityInfo::BindAllFunction bindAll) {
    static impl::StaticEntityInfo info(String(name), ShapeData::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(T)), kShapeVersion, true, false,
                                       new EntityLoadCreateFuncT<T>(), binder, creator, bindAll, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(description), true);
    (void)described;
    return info.Get();
}

// The class information of a concrete body: loadable, made only by its data.
template <class T>
EntityInfo* DescribeBody(const char* name, const ClassDescription* description, EntityInfo::LuaBinder binder,
                         EntityInfo::BindAllFunction bindAll) {
    static impl::StaticEntityInfo info(String(name), ShapeDataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(T)), kShapeVersion, false, false,
                                       new EntityLoadCreateFuncT<T>(), binder, nullptr, bindAll, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(description), true);
    (void)described;
    return info.Get();
}

// A class with a class table and no functions of its own.
template <class T>
void BindEmptyClass(Lua& context) {
    LuaClassBinder binder(context, *T::GetStaticEntityInfo());
}

// Registers a shape class and files it under "Shape".
void RegisterShapeClass(EntityInfo* info) {
    EntityInfo::RegisterFromDescription(info);
    SetClassCategory(*info, ShapeCategory());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Proxies
// ---------------------------------------------------------------------------------------------------------------
void SetShapeProxyFactory(ShapeProxyFactory* factory) { installedFactory.store(factory, std::memory_order_release); }

ShapeProxyFactory* GetShapeProxyFactory() { return installedFactory.load(std::memory_order_acquire); }

void CreateShapeBodyAttachment(SharedPtr<ShapeProxy>& out, const EntityPtrT<ShapeDataBody>& body) {
    ShapeProxyFactory* factory = GetShapeProxyFactory();
    out = factory != nullptr ? factory->CreateShapeProxy(body) : SharedPtr<ShapeProxy>();
}

// ---------------------------------------------------------------------------------------------------------------
// ShapeData
// ---------------------------------------------------------------------------------------------------------------
const EntityInfo& ShapeData::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* ShapeData::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"ShapeData", &ShapeData::GetStaticEntityInfo,
                                                      &TransformData::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    // Abstract: neither loadable nor creatable by name.
    static impl::StaticEntityInfo info(String("ShapeData"), TransformData::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(ShapeData)), kClassVersion, true, false, nullptr,
                                       &BindEmptyClass<ShapeData>, nullptr,
                                       [] { LuaBindInAllStates(&BindEmptyClass<ShapeData>); }, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void ShapeData::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

// ---------------------------------------------------------------------------------------------------------------
// CapsuleShape
// ---------------------------------------------------------------------------------------------------------------
CapsuleShape::CapsuleShape(impl::EntityLoadContext& context)
    : ShapeData(context),
      point0(impl::LoadedBytes<Vector3>(&point0)),
      point1(impl::LoadedBytes<Vector3>(&point1)),
      radius(impl::LoadedBytes<float>(&radius)) {}

const EntityInfo& CapsuleShape::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* CapsuleShape::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"point0", "point0", "RW", nullptr, QEL_MEMBER_OFFSET(CapsuleShape, point0), 1,
         PackPropertyWord(0, kTypeVector3), nullptr, nullptr},
        {"point1", "point1", "RW", nullptr, QEL_MEMBER_OFFSET(CapsuleShape, point1), 1,
         PackPropertyWord(1, kTypeVector3), nullptr, nullptr},
        {"radius", "radius", "RW", nullptr, QEL_MEMBER_OFFSET(CapsuleShape, radius), 1, PackPropertyWord(2, kTypeFloat),
         nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"CapsuleShape", &CapsuleShape::GetStaticEntityInfo,
                                                      &ShapeData::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    return DescribeShape<CapsuleShape>("CapsuleShape", &kDescription, &CapsuleShape::CreateForScript,
                                       &CapsuleShape::BindLua, &CapsuleShape::BindLuaAllStates);
}

void CapsuleShape::RegisterEntity() { RegisterShapeClass(GetStaticEntityInfo()); }

EntityPtr CapsuleShape::Create() { return EntityPtr(new (kShapeAlignment, kAllocationTagCore) CapsuleShape()); }

EntityPtr CapsuleShape::CreateForScript(Lua& /*context*/) { return Create(); }

void CapsuleShape::BindLua(Lua& context) { BindEmptyClass<CapsuleShape>(context); }

void CapsuleShape::BindLuaAllStates() { LuaBindInAllStates(&CapsuleShape::BindLua); }

void CapsuleShape::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(new (kShapeAlignment, kAllocationTagCore) CapsuleShapeBody(context));
}

bool CapsuleShape::GetComponentTypes(DynamicArray<String>& types) {
    types.Clear();
    types.PushBack(PointKind());
    types.PushBack(LineKind());
    return true;
}

uint32_t CapsuleShape::GetComponentCount(const String& type) {
    if (type == PointKind()) return kPointCount;
    if (type == LineKind()) return 1;
    return 0;
}

void CapsuleShape::GetComponentPositions(DynamicArray<Vector3>& positions, const String& type) {
    positions.Clear();
    if (type == PointKind()) {
        positions.PushBack(point0);
        positions.PushBack(point1);
    } else if (type == LineKind()) {
        positions.PushBack(Vector3((point0.x + point1.x) * kHalf, (point0.y + point1.y) * kHalf,
                                   (point0.z + point1.z) * kHalf));
    }
}

void CapsuleShape::CreateComponentSet(EntityPtr& set, const String& type, const DynamicArray<uint32_t>& indices) {
    set.Reset();
    if (type == PointKind()) {
        DynamicArray<Vector3> positions;
        positions.SetCapacity(indices.count);
        for (uint32_t index : indices) positions.PushBack(index != 0 ? point1 : point0);
        set = CreatePointComponentSet(type, indices, PointKind(), indices, positions);
    } else if (type == LineKind()) {
        DynamicArray<LineSegment> segments;
        segments.SetCapacity(indices.count);
        for (uint32_t i = 0; i < indices.count; ++i) segments.PushBack(LineSegment{point0, point1});
        set = CreateLineSegmentComponentSet(type, indices, LineKind(), indices, segments);
    }
}

void CapsuleShape::TransformComponents(const Matrix4& transform, const EntityPtr& componentSet) {
    Entity* entity = componentSet.Get();
    if (entity == nullptr) return;
    const EntityInfo& info = entity->GetEntityInfo();
    if (info.IsKindOf(PointComponentSet::GetStaticEntityInfo())) {
        const auto* points = static_cast<const PointComponentSet*>(entity);
        if (!(points->kind == PointKind()) || !(points->elementKind == PointKind())) return;
        static const String kPoint0("point0");
        static const String kPoint1("point1");
        // A set carries one position per index; a shorter list stops at its end.
        const uint32_t count = std::min(points->indices.count, points->points.count);
        for (uint32_t i = 0; i < count; ++i) {
            const String& name = points->indices[i] != 0 ? kPoint1 : kPoint0;
            SetValueAndNotify(*this, FindProperty(*this, name), Value(TransformPoint(transform, points->points[i])));
        }
    } else if (info.IsKindOf(LineSegmentComponentSet::GetStaticEntityInfo())) {
        const auto* lines = static_cast<const LineSegmentComponentSet*>(entity);
        if (!(lines->kind == LineKind()) || !(lines->elementKind == LineKind()) || lines->points.count < 2) return;
        point0 = TransformPoint(transform, lines->points[0]);
        point1 = TransformPoint(transform, lines->points[1]);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// BoxShape and SphereShape
// ---------------------------------------------------------------------------------------------------------------
const EntityInfo& BoxShape::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BoxShape::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"size", "size", "RW", nullptr, 0, 1, PackPropertyWord(0, kTypeVector3, 0, kPackedAccessorOnly), nullptr,
         &BoxShapePropertyHandler::Get()},
    };
    static const ClassDescription kDescription = {"BoxShape", &BoxShape::GetStaticEntityInfo,
                                                  &ShapeData::GetStaticEntityInfo, kProperties,
                                                  std::size(kProperties), nullptr, 0};
    return DescribeShape<BoxShape>("BoxShape", &kDescription, &BoxShape::CreateForScript, &BoxShape::BindLua,
                                   &BoxShape::BindLuaAllStates);
}

void BoxShape::RegisterEntity() { RegisterShapeClass(GetStaticEntityInfo()); }

EntityPtr BoxShape::Create() { return EntityPtr(new (kShapeAlignment, kAllocationTagCore) BoxShape()); }

EntityPtr BoxShape::CreateForScript(Lua& /*context*/) { return Create(); }

void BoxShape::BindLua(Lua& context) { BindEmptyClass<BoxShape>(context); }

void BoxShape::BindLuaAllStates() { LuaBindInAllStates(&BoxShape::BindLua); }

void BoxShape::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(new (kShapeAlignment, kAllocationTagCore) BoxShapeBody(context));
}

const EntityInfo& SphereShape::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* SphereShape::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"radius", "radius", "RW", nullptr, 0, 1, PackPropertyWord(0, kTypeFloat, 0, kPackedAccessorOnly), nullptr,
         &SphereShapePropetryHandler::Get()},
    };
    static const ClassDescription kDescription = {"SphereShape", &SphereShape::GetStaticEntityInfo,
                                                  &ShapeData::GetStaticEntityInfo, kProperties,
                                                  std::size(kProperties), nullptr, 0};
    return DescribeShape<SphereShape>("SphereShape", &kDescription, &SphereShape::CreateForScript,
                                      &SphereShape::BindLua, &SphereShape::BindLuaAllStates);
}

void SphereShape::RegisterEntity() { RegisterShapeClass(GetStaticEntityInfo()); }

EntityPtr SphereShape::Create() { return EntityPtr(new (kShapeAlignment, kAllocationTagCore) SphereShape()); }

EntityPtr SphereShape::CreateForScript(Lua& /*context*/) { return Create(); }

void SphereShape::BindLua(Lua& context) { BindEmptyClass<SphereShape>(context); }

void SphereShape::BindLuaAllStates() { LuaBindInAllStates(&SphereShape::BindLua); }

void SphereShape::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(new (kShapeAlignment, kAllocationTagCore) SphereShapeBody(context));
}

// ---------------------------------------------------------------------------------------------------------------
// The size handlers
// ---------------------------------------------------------------------------------------------------------------
bool BoxShapePropertyHandler::OnGet(const PropertyAccessContext& context, Value& out) {
    if (!Serves(context, "size")) return false;
    out = Value(LocalTransformOf(DataOf(context)).scale);
    return true;
}

bool BoxShapePropertyHandler::OnSet(const PropertyAccessContext& context, const Value& value) {
    if (!Serves(context, "size")) return false;
    TransformData& data = DataOf(context);
    Transform local = LocalTransformOf(data);
    local.scale = value.GetType() == kTypeVector3 ? value.ToVector3() : Vector3();
    data.SetLocalTransform(local);
    return true;
}

BoxShapePropertyHandler& BoxShapePropertyHandler::Get() {
    static BoxShapePropertyHandler handler;
    return handler;
}

bool SphereShapePropetryHandler::OnGet(const PropertyAccessContext& context, Value& out) {
    if (!Serves(context, "radius")) return false;
    const Vector3 scale = LocalTransformOf(DataOf(context)).scale;
    out = Value(kHalf * std::min(scale.x, std::min(scale.y, scale.z)));
    return true;
}

bool SphereShapePropetryHandler::OnSet(const PropertyAccessContext& context, const Value& value) {
    if (!Serves(context, "radius")) return false;
    TransformData& data = DataOf(context);
    Transform local = LocalTransformOf(data);
    const float diameter = 2.0f * value.ToFloat();
    local.scale = Vector3(diameter, diameter, diameter);
    data.SetLocalTransform(local);
    return true;
}

SphereShapePropetryHandler& SphereShapePropetryHandler::Get() {
    static SphereShapePropetryHandler handler;
    return handler;
}

// ---------------------------------------------------------------------------------------------------------------
// ShapeDataBody
// ---------------------------------------------------------------------------------------------------------------
ShapeDataBody::ShapeDataBody(impl::EntityLoadContext& context)
    : TransformDataBody(context), worldBox(impl::LoadedBytes<BoundingBox>(&worldBox)), proxy() {}

const EntityInfo& ShapeDataBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* ShapeDataBody::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"ShapeDataBody", &ShapeDataBody::GetStaticEntityInfo,
                                                      &TransformDataBody::GetStaticEntityInfo, nullptr, 0, nullptr,
                                                      0};
    static impl::StaticEntityInfo info(String("ShapeDataBody"), TransformDataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(ShapeDataBody)), kClassVersion, false, false,
                                       nullptr, &BindEmptyClass<ShapeDataBody>, nullptr,
                                       [] { LuaBindInAllStates(&BindEmptyClass<ShapeDataBody>); },
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void ShapeDataBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

Result ShapeDataBody::OnSetUp() {
    const Result result = TransformDataBody::OnSetUp();
    CreateProxy();
    Recompute();
    return result;
}

void ShapeDataBody::Refresh() {
    TransformDataBody::Refresh();
    Recompute();
}

void ShapeDataBody::Update() {
    TransformDataBody::Update();
    Recompute();
}

void ShapeDataBody::RequestUpdate() {
    TransformDataBody::RequestUpdate();
    CreateProxy();
}

void ShapeDataBody::OnDataChanged(bool /*changed*/) { TellProxy(); }

void ShapeDataBody::OnWorldMatrixChanged(const Matrix4& /*worldMatrix*/) { Recompute(); }

void ShapeDataBody::OnWorldTransformChanged(const Transform& /*worldTransform*/) { Recompute(); }

bool ShapeDataBody::Contains(const Vector3& /*point*/) const { return false; }

Vector3 ShapeDataBody::ClosestPoint(const Vector3& /*point*/) const { return Vector3(); }

void ShapeDataBody::Recompute() {}

void ShapeDataBody::CreateProxy() {
    const Data* data = GetData();
    if (data == nullptr || !data->GetEntityInfo().IsKindOf(ShapeData::GetStaticEntityInfo())) return;
    if (!IsEditableTransformData()) return;
    CreateShapeBodyAttachment(proxy, EntityPtrT<ShapeDataBody>(this));
}

void ShapeDataBody::TellProxy() const {
    if (proxy) proxy->OnShapeChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// The three bodies
// ---------------------------------------------------------------------------------------------------------------
CapsuleShapeBody::CapsuleShapeBody(impl::EntityLoadContext& context)
    : ShapeDataBody(context), shape(impl::LoadedBytes<Capsule>(&shape)) {}

const EntityInfo& CapsuleShapeBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* CapsuleShapeBody::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"shape", "shape", "rw", nullptr, QEL_MEMBER_OFFSET(CapsuleShapeBody, shape), 1,
         PackPropertyWord(0, 0, 0, kPackedEmbedded), &Capsule::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"CapsuleShapeBody", &CapsuleShapeBody::GetStaticEntityInfo,
                                                      &ShapeDataBody::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    return DescribeBody<CapsuleShapeBody>("CapsuleShapeBody", &kDescription, &CapsuleShapeBody::BindLua,
                                          &CapsuleShapeBody::BindLuaAllStates);
}

void CapsuleShapeBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void CapsuleShapeBody::BindLua(Lua& context) { BindEmptyClass<CapsuleShapeBody>(context); }

void CapsuleShapeBody::BindLuaAllStates() { LuaBindInAllStates(&CapsuleShapeBody::BindLua); }

bool CapsuleShapeBody::Contains(const Vector3& point) const { return CapsuleContainsPoint(point, shape); }

Vector3 CapsuleShapeBody::ClosestPoint(const Vector3& point) const {
    Vector3 closest;
    float t = 0.0f;
    ClosestPointOnCapsule(closest, t, point, shape);
    return closest;
}

void CapsuleShapeBody::Recompute() {
    Data* data = GetData();
    if (data == nullptr || !data->GetEntityInfo().IsKindOf(CapsuleShape::GetStaticEntityInfo())) return;
    const auto* capsule = static_cast<const CapsuleShape*>(data);
    const Vector3 p0 = capsule->point0;
    const Vector3 p1 = capsule->point1;
    const float r = capsule->radius;
    const Matrix4 world = capsule->GetWorldMatrix();
    const Vector3 w0 = TransformPoint(world, p0);
    const Vector3 w1 = TransformPoint(world, p1);
    shape.p0 = Vector4(w0.x, w0.y, w0.z, r);
    shape.p1 = Vector4(w1.x, w1.y, w1.z, 0.0f);
    SetLocalBoundingBox(BoundingBox{Grow(Min(p0, p1), -r), Grow(Max(p0, p1), r)});
    worldBox = BoundingBox{Grow(Min(w0, w1), -r), Grow(Max(w0, w1), r)};
    TellProxy();
}

BoxShapeBody::BoxShapeBody(impl::EntityLoadContext& context)
    : ShapeDataBody(context), shape(impl::LoadedBytes<OrientedBoundingBox>(&shape)) {}

const EntityInfo& BoxShapeBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BoxShapeBody::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"shape", "shape", "rw", nullptr, QEL_MEMBER_OFFSET(BoxShapeBody, shape), 1,
         PackPropertyWord(0, 0, 0, kPackedEmbedded), &OrientedBoundingBox::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"BoxShapeBody", &BoxShapeBody::GetStaticEntityInfo,
                                                      &ShapeDataBody::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    return DescribeBody<BoxShapeBody>("BoxShapeBody", &kDescription, &BoxShapeBody::BindLua,
                                      &BoxShapeBody::BindLuaAllStates);
}

void BoxShapeBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void BoxShapeBody::BindLua(Lua& context) { BindEmptyClass<BoxShapeBody>(context); }

void BoxShapeBody::BindLuaAllStates() { LuaBindInAllStates(&BoxShapeBody::BindLua); }

bool BoxShapeBody::Contains(const Vector3& point) const { return BoxContainsPoint(point, shape); }

Vector3 BoxShapeBody::ClosestPoint(const Vector3& point) const {
    Vector3 closest;
    ClosestPointInBox(closest, point, shape);
    return closest;
}

void BoxShapeBody::Recompute() {
    const Transform world = GetDataWorldTransform();
    shape = OrientedBoundingBox{world.translation, world.scale, world.rotation.quat};
    SetLocalBoundingBox(UnitBox());
    worldBox = shape.GetBoundingBox();
    TellProxy();
}

SphereShapeBody::SphereShapeBody(impl::EntityLoadContext& context)
    : ShapeDataBody(context), shape(impl::LoadedBytes<Sphere>(&shape)) {}

const EntityInfo& SphereShapeBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* SphereShapeBody::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"shape", "shape", "rw", nullptr, QEL_MEMBER_OFFSET(SphereShapeBody, shape), 1,
         PackPropertyWord(0, 0, 0, kPackedEmbedded), &Sphere::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"SphereShapeBody", &SphereShapeBody::GetStaticEntityInfo,
                                                      &ShapeDataBody::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    return DescribeBody<SphereShapeBody>("SphereShapeBody", &kDescription, &SphereShapeBody::BindLua,
                                         &SphereShapeBody::BindLuaAllStates);
}

void SphereShapeBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void SphereShapeBody::BindLua(Lua& context) { BindEmptyClass<SphereShapeBody>(context); }

void SphereShapeBody::BindLuaAllStates() { LuaBindInAllStates(&SphereShapeBody::BindLua); }

bool SphereShapeBody::Contains(const Vector3& point) const { return SphereContainsPoint(point, shape); }

Vector3 SphereShapeBody::ClosestPoint(const Vector3& point) const {
    Vector3 closest;
    ClosestPointOnSphere(closest, point, shape);
    return closest;
}

void SphereShapeBody::Recompute() {
    const Transform world = GetDataWorldTransform();
    const float r = kHalf * std::min(world.scale.x, std::min(world.scale.y, world.scale.z));
    const Vector3& centre = world.translation;
    shape = Sphere{Vector4(centre.x, centre.y, centre.z, r)};
    SetLocalBoundingBox(UnitBox());
    worldBox = BoundingBox{Grow(centre, -r), Grow(centre, r)};
    TellProxy();
}

// ---------------------------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------------------------
void RegisterShapeClasses() {
    ShapeData::RegisterEntity();
    ShapeDataBody::RegisterEntity();
    SphereShape::RegisterEntity();
    SphereShapeBody::RegisterEntity();
    BoxShape::RegisterEntity();
    BoxShapeBody::RegisterEntity();
    CapsuleShape::RegisterEntity();
    CapsuleShapeBody::RegisterEntity();
}

}  // namespace qel
