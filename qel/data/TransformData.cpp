// Transform data and their bodies: element upkeep, the world update, the hierarchy, the flag setters, the
// property handler, the class descriptions and the Lua methods.
//
// Map: helpers and the property handler - TransformData (construction, class, world update, hierarchy, flags,
// elements, Lua) - TransformDataBody.
#include "qel/data/TransformData.h"

#include <atomic>
#include <utility>
#include <iterator>

#include "qel/app/Bucket.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataSet.h"
#include "qel/app/EntityHelpers.h"
#include "qel/app/HandlerSlotList.h"
#include "qel/data/EntityFunctor.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/entity/PropertyListenerTable.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaValue.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

constexpr uint16_t kTransformClassVersion = 0;
// The keys of a body's pick objects, and the half edge of the icon's box.
constexpr const char* kBoundingKey = "Default";
constexpr const char* kIconKey = "DefaultIcon";
constexpr float kIconHalfSize = 0.5f;

// Every world update and every upward walk takes a fresh stamp; a data reached twice in one pass (a loaded cycle)
// is passed over. Relaxed: only uniqueness matters, and one pass runs on one thread.
std::atomic<uint64_t> updateStamps{0};
uint64_t NextStamp() { return updateStamps.fetch_add(1, std::memory_order_relaxed) + 1; }

const String& WorldMatrixName() {
    static const String name("worldMatrix");
    return name;
}
const String& FlagsName() {
    static const String name("flags");
    return name;
}
const String& TransformName() {
    static const String name("transform");
    return name;
}

// Appends value by moving it in: the reference it holds changes hands without being counted again. A full array
// doubles (as PushBack grows), relocating the elements as bytes, which keeps their references as they are.
template <class T>
void PushMoved(DynamicArray<T>& array, T&& value) {
    if (array.count >= array.capacity) array.SetCapacity(2 * array.capacity + 2);
    ::new (static_cast<void*>(array.data + array.count)) T(std::move(value));
    ++array.count;
}

// The child entries and parent test that the walks share: the entity is a transform data that names parent
// (whose handler, while parent lives, is bound to it).
TransformData* ChildOf(const EntityPtr& entity, const TransformData& parent) {
    TransformData* child = EntityCast<TransformData>(entity.Get());
    if (child == nullptr) return nullptr;
    const impl::HandlerT<Entity>* named = child->GetParentHandle().GetHandler();
    return named != nullptr && named->PeekEntity() == &parent ? child : nullptr;
}

// Serves "parent" and the element properties on write, the flag accessors, "worldMatrix" and "worldTransform".
class TransformDataPropertyHandler final : public PropertyEventHandler {
public:
    static TransformDataPropertyHandler& Get() {
        static TransformDataPropertyHandler handler;
        return handler;
    }

    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        TransformData& data = DataOf(context);
        switch (IndexOf(context)) {
            case TransformData::kPropertyInheritTransform:
                out = Value((data.GetFlags() & TransformData::ENABLE_INHERIT_TRANSFORM) != 0);
                return true;
            case TransformData::kPropertyVisibility:
                out = Value((data.GetFlags() & TransformData::ENABLE_VISIBILITY) != 0);
                return true;
            case TransformData::kPropertySelection:
                out = Value((data.GetFlags() & TransformData::ENABLE_SELECTION) != 0);
                return true;
            case TransformData::kPropertyWorldMatrix:
                out = Value(data.GetWorldMatrix());
                return true;
            case TransformData::kPropertyWorldTransform:
                out = Value(EntityPtr(TransformEntity::Create(data.GetWorldTransform()).Get()));
                return true;
            default:
                return false;
        }
    }

    bool OnSet(const PropertyAccessContext& context, const Value& value) override {
        TransformData& data = DataOf(context);
        switch (IndexOf(context)) {
            case TransformData::kPropertyParent:
                data.SetParent(value.ToEntityHandle());
                return true;
            case TransformData::kPropertyTransform:
                if (const TransformEntity* source = TransformEntity::Cast(value.ToEntityPtr().Get())) {
                    data.SetLocalTransform(source->transform);
                }
                return true;
            case TransformData::kPropertyShearTransform:
                if (const ShearTransformEntity* source = ShearTransformEntity::Cast(value.ToEntityPtr().Get())) {
                    data.GetShearTransformEntity()->shearTransform = source->shearTransform;
                    data.UpdateWorldTransform(true);
                }
                return true;
            case TransformData::kPropertyPivotTransform:
                if (const PivotTransformEntity* source = PivotTransformEntity::Cast(value.ToEntityPtr().Get())) {
                    data.GetPivotTransformEntity()->pivotTransform = source->pivotTransform;
                    data.UpdateWorldTransform(true);
                }
                return true;
            case TransformData::kPropertyInheritTransform:
                data.SetInheritTransform(value.ToBool());
                return true;
            case TransformData::kPropertyVisibility:
                data.SetVisibility(value.ToBool());
                return true;
            case TransformData::kPropertySelection:
                data.SetSelection(value.ToBool());
                return true;
            default:
                return false;
        }
    }

private:
    static TransformData& DataOf(const PropertyAccessContext& context) {
        return *static_cast<TransformData*>(static_cast<Entity*>(context.object));
    }
    static int32_t IndexOf(const PropertyAccessContext& context) {
        return context.descriptor != nullptr ? context.descriptor->index : -1;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TransformData: construction
// ---------------------------------------------------------------------------------------------------------------
TransformData::TransformData() : flags(kDefaultFlags) {
    EnsureElements(true);
    ListenToElements();
}

TransformData::TransformData(impl::HandlerSlotList& slots) : Data(slots), flags(kDefaultFlags) {
    EnsureElements(true);
    ListenToElements();
}

TransformData::TransformData(impl::EntityLoadContext& context)
    : Data(context),
      parent(context),
      transform(context),
      shearTransform(context),
      pivotTransform(context),
      children(context),
      flags(impl::LoadedBytes<uint32_t>(&flags) | kFlagPlaced),
      elementsChecked_(false) {
    for (int32_t i = children.first; i != -1; i = children.entries[i].next) children.ValueAt(i).ResolveLoaded(context);
    // The loaded elements may not be built yet: only their presence is known until the load's callbacks run.
    if (!transform) transform = TransformEntity::Create();
    if (!shearTransform) shearTransform = ShearTransformEntity::Create();
    if (!pivotTransform) pivotTransform = PivotTransformEntity::Create();
    impl::EntitySelfHold hold(this);
    auto* attach = new impl::EntityFunctor0<TransformData>(this, &TransformData::AttachElements);
    if (attach != nullptr) context.AddPostLoadFunctor(SharedPtr<EntityLoadCallback>(attach));
}

TransformData::~TransformData() { StopListeningToElements(); }

void TransformData::EnsureElements(bool withOwner) {
    // A loaded pointer may name an entity of another class; after the load every entity is built and its class
    // can be asked.
    if (transform && TransformEntity::Cast(transform.Get()) == nullptr) transform.Reset();
    if (shearTransform && ShearTransformEntity::Cast(shearTransform.Get()) == nullptr) shearTransform.Reset();
    if (pivotTransform && PivotTransformEntity::Cast(pivotTransform.Get()) == nullptr) pivotTransform.Reset();
    if (!transform) {
        transform = TransformEntity::Create();
        if (withOwner) transform->SetOwner(this);
    }
    if (!shearTransform) {
        shearTransform = ShearTransformEntity::Create();
        if (withOwner) shearTransform->SetOwner(this);
    }
    if (!pivotTransform) {
        pivotTransform = PivotTransformEntity::Create();
        if (withOwner) pivotTransform->SetOwner(this);
    }
    elementsChecked_ = true;
}

void TransformData::AttachElements() {
    if (!elementsChecked_) EnsureElements(false);
    ListenToElements();
}

void TransformData::ListenToElements() {
    // A second registration answers "registered already" and changes nothing.
    transform->AddAnyPropertyListener(this);
    shearTransform->AddAnyPropertyListener(this);
    pivotTransform->AddAnyPropertyListener(this);
}

void TransformData::StopListeningToElements() {
    if (transform) transform->RemoveAnyPropertyListener(this);
    if (shearTransform) shearTransform->RemoveAnyPropertyListener(this);
    if (pivotTransform) pivotTransform->RemoveAnyPropertyListener(this);
}

// ---------------------------------------------------------------------------------------------------------------
// TransformData: class
// ---------------------------------------------------------------------------------------------------------------
const EntityInfo& TransformData::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* TransformData::GetStaticEntityInfo() {
    static constexpr EnumeratorDescription kFlagNames[] = {
        {ENABLE_VISIBILITY, "ENABLE_VISIBILITY"},
        {ENABLE_SELECTION, "ENABLE_SELECTION"},
        {ENABLE_INHERIT_TRANSFORM, "ENABLE_INHERIT_TRANSFORM"},
    };
    static constexpr EnumDescription kEnums[] = {{"TransformData_Flags", true, kFlagNames, std::size(kFlagNames)}};
    PropertyEventHandler* handler = &TransformDataPropertyHandler::Get();
    // Pointer kind 1 marks the elements as owned (their owner is set after a load).
    static const PropertyDescription kProperties[] = {
        {"parent", "parent", "Rw", nullptr, QEL_MEMBER_OFFSET(TransformData, parent), 1,
         PackPropertyWord(kPropertyParent, kTypeEntityHandle), nullptr, handler},
        {"transform", "transform", "RW", nullptr, QEL_MEMBER_OFFSET(TransformData, transform), 1,
         PackPropertyWord(kPropertyTransform, kTypeEntityPtr, kContainerStaticArray, 0, 1),
         &TransformEntity::GetStaticEntityInfo, handler},
        {"shearTransform", "shearTransform", "RW", nullptr, QEL_MEMBER_OFFSET(TransformData, shearTransform), 1,
         PackPropertyWord(kPropertyShearTransform, kTypeEntityPtr, kContainerStaticArray, 0, 1),
         &ShearTransformEntity::GetStaticEntityInfo, handler},
        {"pivotTransform", "pivotTransform", "RW", nullptr, QEL_MEMBER_OFFSET(TransformData, pivotTransform), 1,
         PackPropertyWord(kPropertyPivotTransform, kTypeEntityPtr, kContainerStaticArray, 0, 1),
         &PivotTransformEntity::GetStaticEntityInfo, handler},
        {"children", nullptr, "", nullptr, QEL_MEMBER_OFFSET(TransformData, children), 1,
         PackPropertyWord(kPropertyChildren, kTypeEntityHandle, kContainerList), nullptr, nullptr},
        {"flags", nullptr, "", "TransformData_Flags", QEL_MEMBER_OFFSET(TransformData, flags), 1,
         PackPropertyWord(kPropertyFlags, kTypeUInt32), nullptr, nullptr},
        {"inheritTransform", "inheritTransform", "RW", nullptr, 0, 1,
         PackPropertyWord(kPropertyInheritTransform, kTypeBool, kContainerStaticArray, kPackedAccessorOnly), nullptr,
         handler},
        {"visibility", "visibility", "RW", nullptr, 0, 1,
         PackPropertyWord(kPropertyVisibility, kTypeBool, kContainerStaticArray, kPackedAccessorOnly), nullptr, handler},
        {"selection", "selection", "RW", nullptr, 0, 1,
         PackPropertyWord(kPropertySelection, kTypeBool, kContainerStaticArray, kPackedAccessorOnly), nullptr, handler},
        {"worldMatrix", "worldMatrix", "R", nullptr, 0, 1,
         PackPropertyWord(kPropertyWorldMatrix, kTypeMatrix4, kContainerStaticArray, kPackedAccessorOnly), nullptr,
         handler},
        {"worldTransform", "worldTransform", "R", nullptr, 0, 1,
         PackPropertyWord(kPropertyWorldTransform, kTypeEntityPtr, kContainerStaticArray, kPackedAccessorOnly), nullptr,
         handler},
    };
    static const ClassDescription kDescription = {"TransformData", &TransformData::GetStaticEntityInfo,
                                                  &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  kEnums, std::size(kEnums)};
    // The block flag is the creates-bodies mark. No default creator: only loaded, or built as a base.
    static impl::StaticEntityInfo info(String("TransformData"), Data::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(TransformData)), kTransformClassVersion, true, false,
                                       new EntityLoadCreateFuncT<TransformData>(), &TransformData::BindLua, nullptr,
                                       &TransformData::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void TransformData::RegisterClass() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void TransformData::OnPropertyChanged(const PropertyChangeEvent& event) {
    Entity* sender = event.sender.Get();
    if (sender == nullptr) return;
    const char* changed = nullptr;
    if (sender == transform.Get()) {
        changed = "transform";
    } else if (sender == shearTransform.Get()) {
        changed = "shearTransform";
    } else if (sender == pivotTransform.Get()) {
        changed = "pivotTransform";
    } else {
        return;
    }
    NotifyChanged(changed, Value(EntityPtr(sender)));
    UpdateWorldTransform(true);
}

void TransformData::NotifyChanged(const char* propertyName, const Value& value) {
    if (!HasPropertyListeners()) return;
    NotifyPropertyChanged(PropertyChangeEvent(this, String(propertyName), 0, value, value));
}

// ---------------------------------------------------------------------------------------------------------------
// TransformData: world values
// ---------------------------------------------------------------------------------------------------------------
Matrix4 TransformData::GetLocalMatrix() const {
    if (!elementsChecked_) const_cast<TransformData*>(this)->EnsureElements(false);
    return ComposeLocalMatrix(transform->transform, shearTransform->shearTransform, pivotTransform->pivotTransform);
}

Transform TransformData::GetLocalTransform() const {
    const Matrix4 local = GetLocalMatrix();
    Transform result = transform->transform;
    result.translation = Vector3(local.columns[3].x, local.columns[3].y, local.columns[3].z);
    return result;
}

void TransformData::ApplyWorld(const Matrix4& parentMatrix, const Transform& parentTransform, bool notify) {
    const Matrix4 local = GetLocalMatrix();
    Transform localTransform = transform->transform;
    localTransform.translation = Vector3(local.columns[3].x, local.columns[3].y, local.columns[3].z);
    const Matrix4 newMatrix = MultiplyMatrix(parentMatrix, local);
    const Transform newTransform = parentTransform.Compose(localTransform);
    const bool tell = notify && HasPropertyListeners();
    if (tell) {
        NotifyPropertyChanging(PropertyChangeEvent(this, WorldMatrixName(), 0, Value(newMatrix), Value(worldMatrix)));
    }
    const Matrix4 oldMatrix = worldMatrix;
    worldMatrix = newMatrix;
    worldTransform = newTransform;
    if (tell) NotifyPropertyChanged(PropertyChangeEvent(this, WorldMatrixName(), 0, Value(newMatrix), Value(oldMatrix)));
}

void TransformData::UpdateWorldTransform(bool notify) {
    const uint64_t stamp = NextStamp();
    // Every data reached is held once, here, until the walk ends: listeners told of a change may drop the last
    // other reference to a data still to be visited. The walk itself then works on plain pointers.
    DynamicArray<EntityPtr> held;
    // Depth first in list order, without recursion: each frame names a data whose parent is already done.
    struct Frame {
        TransformData* data;
        const TransformData* parent;  // null: the identity stands for the parent
    };
    DynamicArray<Frame> pending;
    held.PushBack(EntityPtr(this));
    EntityPtrT<TransformData> startParent = GetParent();
    if ((flags & ENABLE_INHERIT_TRANSFORM) == 0) startParent.Reset();
    if (startParent) held.PushBack(EntityPtr(startParent.Get()));
    pending.PushBack(Frame{this, startParent.Get()});
    uint32_t firstChild = 0;
    while (pending.count > 0) {
        const Frame frame = pending[pending.count - 1];
        pending.Erase(pending.count - 1);
        TransformData& data = *frame.data;
        if (data.updateStamp_ == stamp) continue;
        data.updateStamp_ = stamp;
        if (frame.parent != nullptr) {
            data.ApplyWorld(frame.parent->worldMatrix, frame.parent->worldTransform, notify);
        } else {
            data.ApplyWorld(Matrix4::Identity(), Transform::GetIdentity(), notify);
        }
        // Only inheriting children that name this data as their parent: a loaded list may name others, or loop.
        firstChild = pending.count;
        for (int32_t i = data.children.first; i != -1; i = data.children.entries[i].next) {
            EntityPtr entity = data.children.ValueAt(i).GetEntity();
            TransformData* child = ChildOf(entity, data);
            if (child == nullptr || (child->flags & ENABLE_INHERIT_TRANSFORM) == 0 || child->updateStamp_ == stamp) {
                continue;
            }
            PushMoved(held, std::move(entity));
            pending.PushBack(Frame{child, &data});
        }
        // The stack pops the last first: the children go on in reverse so that they run in list order.
        for (uint32_t low = firstChild, high = pending.count; low + 1 < high; ++low, --high) {
            const Frame swapped = pending[low];
            pending[low] = pending[high - 1];
            pending[high - 1] = swapped;
        }
    }
}

void TransformData::SetLocalTransform(const Transform& value) {
    transform->transform = value;
    UpdateWorldTransform(false);
}

void TransformData::SetLocalTransformNotified(const Transform& value) {
    const Value element(EntityPtr(transform.Get()));
    NotifyPropertyChanging(PropertyChangeEvent(this, TransformName(), 0, element, element));
    transform->transform = value;
    NotifyPropertyChanged(PropertyChangeEvent(this, TransformName(), 0, element, element));
    UpdateWorldTransform(true);
}

// ---------------------------------------------------------------------------------------------------------------
// TransformData: hierarchy
// ---------------------------------------------------------------------------------------------------------------
EntityPtrT<TransformData> TransformData::GetParent() const {
    const EntityPtr entity = parent.GetEntity();
    return EntityPtrT<TransformData>(EntityCast<TransformData>(entity.Get()));
}

void TransformData::SetParent(const EntityHandle& handle) {
    const EntityPtrT<TransformData> current = GetParent();
    const EntityPtr named = handle.GetEntity();
    const EntityPtrT<TransformData> next(EntityCast<TransformData>(named.Get()));
    if (current == next) return;
    // Refused when the new parent is this data or below it. A loaded chain above may loop: each data is
    // visited once.
    const uint64_t stamp = NextStamp();
    for (EntityPtrT<TransformData> walk = next; walk; walk = walk->GetParent()) {
        if (walk.Get() == this) return;
        if (walk->updateStamp_ == stamp) break;
        walk->updateStamp_ = stamp;
    }
    if (current) {
        const impl::HandlerT<Entity>* own = GetHandler().Get();
        for (int32_t i = current->children.first; i != -1;) {
            if (current->children.ValueAt(i).GetHandler() == own) {
                i = current->children.Erase({&current->children, i}).index;
            } else {
                i = current->children.entries[i].next;
            }
        }
    }
    if (next) next->AddChild(GetHandle());
    parent = handle;
    if ((flags & ENABLE_INHERIT_TRANSFORM) != 0) UpdateWorldTransform(true);
}

void TransformData::GetChildren(DynamicArray<EntityPtrT<TransformData>>& out) const {
    out.Clear();
    for (int32_t i = children.first; i != -1; i = children.entries[i].next) {
        const EntityPtr entity = children.ValueAt(i).GetEntity();
        if (TransformData* child = ChildOf(entity, *this)) out.PushBack(EntityPtrT<TransformData>(child));
    }
}

void TransformData::AddChild(const EntityHandle& handle) {
    bool listed = false;
    for (int32_t i = children.first; i != -1;) {
        const EntityHandle& entry = children.ValueAt(i);
        if (ChildOf(entry.GetEntity(), *this) == nullptr) {
            i = children.Erase({&children, i}).index;
            continue;
        }
        if (entry == handle) listed = true;
        i = children.entries[i].next;
    }
    if (!listed) children.PushBack(handle);
}

// ---------------------------------------------------------------------------------------------------------------
// TransformData: flags
// ---------------------------------------------------------------------------------------------------------------
void TransformData::ChangeFlags(uint32_t bits, bool on) {
    const uint32_t before = flags;
    const uint32_t after = on ? (before | bits) : (before & ~bits);
    NotifyPropertyChanging(PropertyChangeEvent(this, FlagsName(), 0, Value(after), Value(before)));
    flags = after;
    NotifyPropertyChanged(PropertyChangeEvent(this, FlagsName(), 0, Value(after), Value(after)));
}

void TransformData::SetVisibility(bool on) { ChangeFlags(ENABLE_VISIBILITY, on); }

void TransformData::SetSelection(bool on) { ChangeFlags(ENABLE_SELECTION, on); }

void TransformData::SetInheritTransform(bool on) {
    ChangeFlags(ENABLE_INHERIT_TRANSFORM, on);
    UpdateWorldTransform(true);
}

// ---------------------------------------------------------------------------------------------------------------
// TransformData: Lua
// ---------------------------------------------------------------------------------------------------------------
void TransformData::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddMethod("GetChildren", &TransformData::LuaGetChildren);
}

void TransformData::BindLuaAllStates() { LuaBindInAllStates(&TransformData::BindLua); }

int TransformData::LuaGetChildren(Lua& context) {
    lua_State* state = context.GetState();
    DynamicArray<EntityPtrT<TransformData>> list;
    GetChildren(list);
    lua_newtable(state);
    for (const EntityPtrT<TransformData>& child : list) {
        LuaPushString(state, child->GetName());
        LuaPushEntity(state, child.Get());
        lua_rawset(state, -3);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// TransformDataBody
// ---------------------------------------------------------------------------------------------------------------
TransformDataBody::TransformDataBody() : boundingBox{} {}

TransformDataBody::TransformDataBody(impl::HandlerSlotList& slots) : DataBody(slots), boundingBox{} {}

TransformDataBody::TransformDataBody(impl::EntityLoadContext& context)
    : DataBody(context), boundingBox(impl::LoadedBytes<BoundingBox>(&boundingBox)) {}

TransformDataBody::~TransformDataBody() { label.Reset(); }

const EntityInfo& TransformDataBody::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* TransformDataBody::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"boundingBox", "boundingBox", "rw", nullptr, QEL_MEMBER_OFFSET(TransformDataBody, boundingBox), 1,
         PackPropertyWord(0, 0, 0, kPackedEmbedded), &BoundingBox::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"TransformDataBody", &TransformDataBody::GetStaticEntityInfo,
                                                      &DataBody::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    // Not loadable by itself: only derived bodies are made.
    static impl::StaticEntityInfo info(String("TransformDataBody"), DataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(TransformDataBody)), kTransformClassVersion, false,
                                       false, nullptr, &TransformDataBody::BindLua, nullptr,
                                       &TransformDataBody::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void TransformDataBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void TransformDataBody::OnPropertyChanged(const PropertyChangeEvent& event) {
    const TransformData* data = GetTransformData();
    if (data != nullptr && event.sender.Get() == data && event.propertyName == WorldMatrixName()) {
        OnWorldMatrixChanged(data->GetWorldMatrix());
        OnWorldTransformChanged(data->GetWorldTransform());
    }
    DataBody::OnPropertyChanged(event);
}

Result TransformDataBody::OnSetUp() {
    if (IsEditableTransformData()) {
        const EntityPtrT<DataSet> owner = GetTransformData()->GetDataSet();
        MakePicks(owner ? owner->GetFilePath() : Path());
    }
    UpdateLabel();
    if (IsEditableTransformData()) CheckVisibility();
    return kResultOk;
}

void TransformDataBody::OnActivate() {}
void TransformDataBody::OnDeactivate() {}

void TransformDataBody::Refresh() {
    UpdateLabel();
    if (IsEditableTransformData()) CheckVisibility();
}

void TransformDataBody::RequestUpdate() {
    DataBody::RequestUpdate();
    if (!IsEditableTransformData()) return;
    const EntityPtrT<DataSet> owner = GetTransformData()->GetDataSet();
    const Bucket* bucket = owner ? owner->GetBucket() : nullptr;
    MakePicks(bucket != nullptr ? bucket->GetName() : String());
}

void TransformDataBody::Update() {
    UpdateLabel();
    if (IsEditableTransformData()) CheckVisibility();
}

void TransformDataBody::UpdateLabel() {
    // No label factory is installed, so there is never a label to drop, make or place: the icon stays hidden.
    if (!IsEditableTransformData()) return;
    const EntityPtrT<PickObject> icon = pickObjects.FindPickObject(String(kIconKey));
    if (icon) icon->SetVisible(false);
}

bool TransformDataBody::ReservedQuery() { return false; }
void TransformDataBody::ReservedHook(int32_t /*argument*/) {}
void TransformDataBody::OnWorldMatrixChanged(const Matrix4& /*worldMatrix*/) {}
void TransformDataBody::OnWorldTransformChanged(const Transform& /*worldTransform*/) {}

TransformData* TransformDataBody::GetTransformData() const { return EntityCast<TransformData>(GetData()); }

Matrix4 TransformDataBody::GetDataWorldMatrix() const {
    const TransformData* data = GetTransformData();
    return data != nullptr ? data->GetWorldMatrix() : Matrix4::Identity();
}

Transform TransformDataBody::GetDataWorldTransform() const {
    const TransformData* data = GetTransformData();
    return data != nullptr ? data->GetWorldTransform() : Transform::GetIdentity();
}

EntityPtrT<TransformDataBody> TransformDataBody::GetParentBody() const {
    const TransformData* data = GetTransformData();
    if (data == nullptr) return EntityPtrT<TransformDataBody>();
    const EntityPtrT<TransformData> parentData = data->GetParent();
    const EntityPtrT<DataBodySet> set = GetDataBodySet();
    if (!parentData || !set) return EntityPtrT<TransformDataBody>();
    const EntityPtrT<DataBody> body = set->GetDataBody(parentData->GetReferencePath());
    return EntityPtrT<TransformDataBody>(EntityCast<TransformDataBody>(body.Get()));
}

void TransformDataBody::SetLocalBoundingBox(const BoundingBox& box) {
    boundingBox = box;
    if (!pickObjects.FindPickObject(String(kBoundingKey))) return;
    const TransformData* data = GetTransformData();
    if (data == nullptr) return;
    const EntityPtrT<DataSet> owner = data->GetDataSet();
    const uint32_t shown = TransformData::ENABLE_VISIBILITY | TransformData::kFlagPlaced;
    if ((data->GetFlags() & shown) == shown && owner && owner->GetBucket() != nullptr) {
        MakeBoundingPick(owner->GetBucket()->GetName());
    } else if (owner && owner->GetFile() != nullptr) {
        MakeBoundingPick(owner->GetFilePath());
    } else {
        pickObjects.FindPickObject(String(kBoundingKey))->SetVisible(false);
    }
}

int32_t TransformDataBody::RemovePickObject(const String& key) { return pickObjects.RemovePickObject(key); }

bool TransformDataBody::IsEditableTransformData() const {
    const TransformData* data = GetTransformData();
    return data != nullptr && data->IsInEditableDataSet();
}

void TransformDataBody::CheckVisibility() {
    const TransformData* data = GetTransformData();
    if (data == nullptr) return;
    const uint32_t shown = TransformData::ENABLE_VISIBILITY | TransformData::kFlagPlaced;
    const uint32_t current = data->GetFlags();
    if (((current ^ lastFlags) & shown) != 0) pickObjects.SetAllVisible((current & shown) == shown);
    lastFlags = current;
}

void TransformDataBody::MakeBoundingPick(const String& groupName) {
    const TransformData* data = GetTransformData();
    const EntityPtrT<PickObject> pick =
        CreatePickObject(boundingBox, data->GetWorldTransform(), groupName, String("Bounding"), GetHandle());
    if (pick) pickObjects.AddPickObject(String(kBoundingKey), pick);
}

void TransformDataBody::MakePicks(const String& groupName) {
    const TransformData* data = GetTransformData();
    if (data == nullptr) return;
    MakeBoundingPick(groupName);
    Transform placement;
    placement.translation = data->GetWorldTransform().translation;
    const BoundingBox iconBox{Vector3(-kIconHalfSize, -kIconHalfSize, -kIconHalfSize),
                              Vector3(kIconHalfSize, kIconHalfSize, kIconHalfSize)};
    const EntityPtrT<PickObject> icon = CreatePickObject(iconBox, placement, groupName, String("Icon"), GetHandle());
    if (icon) pickObjects.AddPickObject(String(kIconKey), icon);
    // The label would come from the label factory here; none is installed.
}

void TransformDataBody::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddMethod("GetWorldMatrix", &TransformDataBody::LuaGetWorldMatrix)
        .AddMethod("GetWorldTransform", &TransformDataBody::LuaGetWorldTransform);
}

void TransformDataBody::BindLuaAllStates() { LuaBindInAllStates(&TransformDataBody::BindLua); }

int TransformDataBody::LuaGetWorldMatrix(Lua& context) {
    LuaPushValue(context.GetState(), Value(GetDataWorldMatrix()));
    return 1;
}

int TransformDataBody::LuaGetWorldTransform(Lua& context) {
    const EntityPtrT<TransformEntity> world = TransformEntity::Create(GetDataWorldTransform());
    LuaPushEntity(context.GetState(), world.Get());
    return 1;
}

}  // namespace qel
