// The entity base: its constructors (plain, loaded, re-binding) with their handlers, release and destruction,
// deferred release, property listeners and the entity class's own description.
#include "qel/entity/Entity.h"

#include <cstring>

#include "qel/app/HandlerSlotList.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/DynamicPropertyTable.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/PropertyListenerTable.h"
#include "qel/property/PropertyInfo.h"

namespace qel {

Entity::Entity()
    : refCount_(0), handler_(CreateHandler(this)), scriptClassName_(), dynamicProperties_(nullptr),
      propertyListeners_(nullptr) {}

namespace {

// The count a load left in an entity's raw storage: the references entities constructed before it took while it
// was raw (a reference forward in the file). Read as bytes, since the member is not constructed yet (the C++20
// atomic's own constructor would write 0 over them).
int32_t LoadedCount(const void* storage) {
    int32_t count = 0;
    std::memcpy(&count, storage, sizeof(count));
    return count;
}

}  // namespace

// refCount_ keeps what the load left (0 from the zero fill, or the forward references); scriptClassName_ keeps the
// id the load read and resolves it.
Entity::Entity(impl::EntityLoadContext& context)
    : refCount_(LoadedCount(&refCount_)), handler_(context.FindHandler(reinterpret_cast<uintptr_t>(this))), scriptClassName_(context),
      dynamicProperties_(nullptr), propertyListeners_(nullptr) {
    if (!handler_) {
        handler_ = CreateHandler(this);
        return;
    }
    handler_->Bind(this);
}

Entity::Entity(impl::HandlerSlotList& slots)
    : refCount_(0), scriptClassName_(), dynamicProperties_(nullptr), propertyListeners_(nullptr) {
    SharedPtr<impl::HandlerT<Entity>>& slot = slots.GetNextSlot();
    impl::HandlerT<Entity>* kept = slot.Get();
    // A handler still bound to a live entity belongs to that one; only a free one is taken over.
    if (kept == nullptr || kept->PeekEntity() != nullptr) {
        handler_ = CreateHandler(this);
    } else {
        handler_ = slot;
        kept->Bind(this);
    }
    slot = handler_;
}

Entity::~Entity() {
    delete propertyListeners_;
    propertyListeners_ = nullptr;
    DynamicPropertyTable::Destroy(dynamicProperties_);
    dynamicProperties_ = nullptr;
    DetachHandler();
    handler_.Reset();
}

void Entity::DetachHandler() {
    impl::HandlerT<Entity>* handler = handler_.Get();
    // Only the entity the handler is bound to detaches it: a slot may have passed it on to another.
    if (handler != nullptr && handler->PeekEntity() == this) handler->Bind(nullptr);
}

SharedPtr<impl::HandlerT<Entity>> Entity::CreateHandler(Entity* entity) {
    return SharedPtr<impl::HandlerT<Entity>>(impl::HandlerT<Entity>::Create(entity));
}

const EntityInfo& Entity::GetEntityInfo() const { return GetClassInfo(); }

void Entity::OnReleased() { delete this; }

void Entity::OnPropertyChanging(const PropertyChangeEvent& /*event*/) {}

void Entity::OnPropertyChanged(const PropertyChangeEvent& /*event*/) {}

bool Entity::IsReady() const { return false; }

void Entity::DeferRelease() { DeferEntityRelease(this); }

bool Entity::AdoptDynamicPropertyTable(DynamicPropertyTable* table) {
    if (dynamicProperties_ != nullptr) return false;
    dynamicProperties_ = table;
    return true;
}

// --- property listeners ----------------------------------------------------------------------------------------

Result Entity::AddPropertyListener(const String& name, Entity* listener) {
    if (listener == nullptr) return kResultFailed;
    if (!(name == PropertyListenerTable::GetWildcardName()) && GetEntityInfo().FindProperty(name) == nullptr) {
        return kResultNoSuchProperty;
    }
    if (propertyListeners_ == nullptr) {
        propertyListeners_ = new PropertyListenerTable(this);
        if (propertyListeners_ == nullptr) return kResultFailed;
    }
    return propertyListeners_->Add(name, listener);
}

Result Entity::RemovePropertyListener(const String& name, Entity* listener) {
    if (propertyListeners_ == nullptr) return kResultListenerNotRegistered;
    return propertyListeners_->Remove(name, listener);
}

Result Entity::AddAnyPropertyListener(Entity* listener) {
    return AddPropertyListener(PropertyListenerTable::GetWildcardName(), listener);
}

Result Entity::RemoveAnyPropertyListener(Entity* listener) {
    return RemovePropertyListener(PropertyListenerTable::GetWildcardName(), listener);
}

void Entity::NotifyPropertyChanging(const PropertyChangeEvent& event) {
    if (propertyListeners_ != nullptr) propertyListeners_->NotifyChanging(event);
}

void Entity::NotifyPropertyChanged(const PropertyChangeEvent& event) {
    if (propertyListeners_ != nullptr) propertyListeners_->NotifyChanged(event);
}

// --- the class description -------------------------------------------------------------------------------------

EntityInfo* Entity::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"scriptClassName", "scriptClassName", "r", nullptr, QEL_MEMBER_OFFSET(Entity, scriptClassName_), 1,
         PackPropertyWord(0, kTypeString), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"Entity", &Entity::GetStaticEntityInfo, nullptr, kProperties,
                                                      1, nullptr, 0};
    static impl::StaticEntityInfo info(String("Entity"), nullptr, static_cast<uint32_t>(sizeof(Entity)),
                                       kClassVersion, true, false, new EntityLoadCreateFuncT<Entity>(),
                                       &Entity::BindLua, nullptr, &Entity::BindLuaAllStates,
                                       kAllocationTagNoPackage);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

}  // namespace qel
