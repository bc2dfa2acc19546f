// qel::DataBody: binding to a data, change tracking, the life-cycle wrappers and the class's description.
#include "qel/data/DataBody.h"

#include <cstddef>
#include <iterator>

#include "qel/app/Data.h"
#include "qel/app/Bucket.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataSet.h"
#include "qel/app/EntityHelpers.h"
#include "qel/data/EntityFunctor.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/PropertyListenerTable.h"
#include "qel/kernel/Allocator.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

// Queued by a loaded body after its listener functor: the data takes the body as a referrer, then the body asks
// for an update. Holds the body; the data is the body's bound one when the load's callbacks run.
class CallSetupFunctor final : public EntityLoadCallback {
public:
    explicit CallSetupFunctor(DataBody* body) : body_(body) {}
    // Engine heap; null when memory runs out.
    static void* operator new(std::size_t size) noexcept { return Allocate(size, alignof(CallSetupFunctor)); }
    static void operator delete(void* block) noexcept { Free(block); }
    void Run() override {
        Data* data = body_->GetData();
        if (data == nullptr) return;
        data->AddReferrer(body_.Get());
        body_->RequestUpdate();
    }

private:
    EntityPtrT<DataBody> body_;
};

}  // namespace

DataBody::DataBody() = default;

DataBody::DataBody(impl::HandlerSlotList& slots) : Entity(slots) {}

DataBody::DataBody(impl::EntityLoadContext& context)
    : Entity(context),
      dataBodySet(context),
      data(context),
      state(kStateCreated),
      dataPointer(nullptr),
      flags(kFlagSetUpPending) {
    // Entities of the load may not be constructed yet: take the address only, test the class afterwards.
    impl::HandlerT<Entity>* handler = data.GetHandler();
    Entity* bound = handler != nullptr ? handler->PeekEntity() : nullptr;
    if (bound == nullptr) return;
    dataPointer = impl::LoadedEntityCast<Data>(bound);
    // The load runs its callbacks once every entity is constructed; a failed queueing leaves the body unbound
    // from its data's point of view, which the next SetData repairs.
    impl::EntitySelfHold hold(this);
    auto* listen = new impl::EntityFunctor0<DataBody>(this, &DataBody::ListenToData);
    if (listen != nullptr) context.AddPostLoadFunctor(SharedPtr<EntityLoadCallback>(listen));
    auto* setup = new CallSetupFunctor(this);
    if (setup != nullptr) context.AddPostLoadFunctor(SharedPtr<EntityLoadCallback>(setup));
}

DataBody::~DataBody() {
    LeaveData();
    data.Reset();
    dataBodySet.Reset();
}

// ---------------------------------------------------------------------------------------------------------------
// Class
// ---------------------------------------------------------------------------------------------------------------
const EntityInfo& DataBody::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* DataBody::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"dataBodySet", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DataBody, dataBodySet), 1,
         PackPropertyWord(0, kTypeEntityHandle), nullptr, nullptr},
        {"data", "data", "r", nullptr, QEL_MEMBER_OFFSET(DataBody, data), 1, PackPropertyWord(1, kTypeEntityHandle),
         nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {
        "DataBody", &DataBody::GetStaticEntityInfo, &Entity::GetStaticEntityInfo, kProperties, std::size(kProperties),
        nullptr, 0};
    // No create functor: only derived bodies are made or loaded.
    static impl::StaticEntityInfo info(String("DataBody"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(DataBody)), 0, false, false, nullptr, nullptr,
                                       nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void DataBody::RegisterClass() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void DataBody::OnPropertyChanged(const PropertyChangeEvent& event) {
    if (dataPointer != nullptr && event.sender.Get() == dataPointer) HandleDataChange();
}

bool DataBody::IsReady() const { return false; }

// ---------------------------------------------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------------------------------------------
Result DataBody::OnSetUp() { return kResultOk; }
void DataBody::OnActivate() {}
void DataBody::OnDeactivate() {}
void DataBody::Refresh() {}
void DataBody::Notify(int32_t /*argument*/) {}

void DataBody::SetData(Data* newData) {
    LeaveData();
    data.Reset();
    dataPointer = nullptr;
    if (newData != nullptr) {
        data = newData->GetHandle();
        dataPointer = newData;
        newData->AddAnyPropertyListener(this);
        newData->AddReferrer(this);
    }
    flags |= kFlagUpdateRequested;
    MarkSetPending();
}

void DataBody::RequestUpdate() {
    flags |= kFlagUpdateRequested;
    MarkSetPending();
}

void DataBody::Update() {}
void DataBody::OnActModeChanged(int32_t /*mode*/) {}
Entity* DataBody::OnReset(int32_t /*argument*/) { return nullptr; }
void DataBody::OnDataChanged(bool /*changed*/) {}
void DataBody::OnDataFileUnloaded(const String& /*propertyName*/, int32_t /*member*/) {}
void DataBody::OnDataFileLoaded(const String& /*propertyName*/, int32_t /*member*/) {}
Entity* DataBody::GetProxiedEntity() { return nullptr; }

void DataBody::OnDataRenamed(const String& newName, const String& oldName) {
    const EntityPtrT<DataBodySet> set = GetDataBodySet();
    if (set) set->RenameDataBody(newName, oldName);
}

void DataBody::UpdateLabel() {}

// ---------------------------------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------------------------------
Result DataBody::SetUp() {
    flags &= ~kFlagSetUpPending;
    const Result result = OnSetUp();
    if ((flags & kFlagSetUpPending) == 0) state = kStateSetUp;
    return result;
}

void DataBody::Activate() {
    OnActivate();
    state = kStateActive;
}

void DataBody::Deactivate() {
    OnDeactivate();
    state = kStateSetUp;
}

// ---------------------------------------------------------------------------------------------------------------
// Links
// ---------------------------------------------------------------------------------------------------------------
Data* DataBody::GetData() const {
    if (dataPointer == nullptr) return nullptr;
    // The handle tells whether the data still lives; the pointer saves the class test.
    return data.GetEntity().Get() == dataPointer ? dataPointer : nullptr;
}

EntityPtrT<DataBodySet> DataBody::GetDataBodySet() const {
    const EntityPtr set = dataBodySet.GetEntity();
    if (!set || !set->GetEntityInfo().IsKindOf(DataBodySet::GetStaticEntityInfo())) return EntityPtrT<DataBodySet>();
    return EntityPtrT<DataBodySet>(static_cast<DataBodySet*>(set.Get()));
}

void DataBody::SetDataBodySet(DataBodySet* set) {
    dataBodySet = set != nullptr ? set->GetHandle() : EntityHandle();
}

String DataBody::GetKey() const {
    const Data* bound = GetData();
    return bound != nullptr ? bound->GetReferencePath() : String();
}

void DataBody::ListenToData() {
    Data* bound = GetData();
    if (bound == nullptr) return;
    // A loaded handle may name an entity of another class; the body then stays unbound.
    if (EntityCast<Data>(static_cast<Entity*>(bound)) == nullptr) {
        data.Reset();
        dataPointer = nullptr;
        return;
    }
    bound->AddAnyPropertyListener(this);
}

String DataBody::GetSceneName() const {
    const EntityPtrT<DataBodySet> set = GetDataBodySet();
    // A block's scene is reached through its block, and blocks are not part of this program: no name.
    if (set && set->GetBlock() != nullptr) return String();
    const Data* bound = GetData();
    const EntityPtrT<DataSet> owner = bound != nullptr ? bound->GetDataSet() : EntityPtrT<DataSet>();
    const Bucket* bucket = owner ? owner->GetBucket() : nullptr;
    if (bucket != nullptr && bucket->GetScene() != nullptr) return bucket->GetSceneName();
    return String(kMainSceneName);
}

void DataBody::HandleDataChange() {
    const EntityPtrT<DataBodySet> set = GetDataBodySet();
    if (!set) return;
    if (set->GetBlock() != nullptr) {
        flags |= kFlagDeferredChange;
        return;
    }
    flags |= kFlagUpdateRequested;
    set->MarkPending();
}

void DataBody::MarkSetPending() const {
    const EntityPtrT<DataBodySet> set = GetDataBodySet();
    if (set) set->MarkPending();
}

void DataBody::LeaveData() {
    Data* bound = GetData();
    if (bound == nullptr) return;
    bound->RemoveAnyPropertyListener(this);
    bound->RemoveReferrer(this);
}

}  // namespace qel
