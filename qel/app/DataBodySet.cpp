// qel::DataBodySet: bodies filed by their data's reference path, the body-creation step and the update walk.
#include "qel/app/DataBodySet.h"

#include <iterator>
#include <new>

#include "qel/app/Bucket.h"
#include "qel/app/Data.h"
#include "qel/app/DataSet.h"
#include "qel/app/HandlerSlotList.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

// Builds a loaded body set in the loader's memory with its load constructor.
using DataBodySetCreateFunc = EntityLoadCreateFuncT<DataBodySet>;

}  // namespace

DataBodySet::DataBodySet() = default;

DataBodySet::DataBodySet(impl::EntityLoadContext& context)
    : DataBody(context), dataBodyList(context), bucket(nullptr), block(nullptr), pending(true) {
    // The loaded entries hold saved addresses; each becomes the entity the load made for it (or null).
    for (int32_t i = dataBodyList.first; i != -1; i = dataBodyList.entries[i].next) {
        dataBodyList.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(dataBodyList.values + i)) EntityPtrT<DataBody>(context);
    }
}

DataBodySet::~DataBodySet() = default;

const EntityInfo& DataBodySet::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* DataBodySet::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"dataBodyList", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DataBodySet, dataBodyList), 1,
         PackPropertyWord(0, kTypeEntityPtr, kContainerStringMap), &DataBody::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"DataBodySet",
                                                      &DataBodySet::GetStaticEntityInfo,
                                                      &DataBody::GetStaticEntityInfo,
                                                      kProperties,
                                                      std::size(kProperties),
                                                      nullptr,
                                                      0};
    static impl::StaticEntityInfo info(String("DataBodySet"), DataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(DataBodySet)), 0, false, false,
                                       new DataBodySetCreateFunc(), &DataBodySet::BindLua, nullptr,
                                       &DataBodySet::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void DataBodySet::RegisterClass() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtrT<DataBodySet> DataBodySet::Create(DataSet* dataSet) {
    EntityPtrT<DataBodySet> set(new (alignof(DataBodySet), kAllocationTagCore) DataBodySet());
    set->RequestUpdate();
    set->SetData(dataSet);
    return set;
}

EntityPtrT<DataBody> DataBodySet::GetDataBody(const String& key) const {
    const EntityPtrT<DataBody>* body = dataBodyList.FindValue(key);
    return body != nullptr ? *body : EntityPtrT<DataBody>();
}

void DataBodySet::AddDataBody(DataBody* body) {
    if (body == nullptr) return;
    dataBodyList.Insert(body->GetKey(), EntityPtrT<DataBody>(body));
    body->SetDataBodySet(this);
    if ((body->GetFlags() & kFlagUpdateRequested) != 0) MarkPending();
}

void DataBodySet::RenameDataBody(const String& newKey, const String& oldKey) {
    const EntityPtrT<DataBody>* held = dataBodyList.FindValue(oldKey);
    if (held == nullptr) return;
    const EntityPtrT<DataBody> body = *held;
    dataBodyList.Erase(oldKey);
    dataBodyList.Insert(newKey, body);
}

EntityPtrT<DataBody> DataBodySet::CreateDataBodyFor(Data& source) {
    impl::HandlerSlotList context;
    EntityPtr made;
    source.CreateDataBody(made, context);
    if (!made || !made->GetEntityInfo().IsKindOf(DataBody::GetStaticEntityInfo())) return EntityPtrT<DataBody>();
    EntityPtrT<DataBody> body(static_cast<DataBody*>(made.Get()));
    body->SetData(&source);
    AddDataBody(body.Get());
    return body;
}

Result DataBodySet::RelinkDataBodies(DataSet* dataSet) {
    SetData(dataSet);
    RequestUpdate();
    Result result = kResultOk;
    for (int32_t i = dataBodyList.first; i != -1; i = dataBodyList.entries[i].next) {
        DataBody* body = dataBodyList.values[i].Get();
        if (body == nullptr) continue;
        const String& key = dataBodyList.entries[i].key;
        const EntityPtrT<Data> data = dataSet != nullptr ? dataSet->GetData(key) : EntityPtrT<Data>();
        if (!data) {
            result = kResultDataBodyDataMissing;
            continue;
        }
        body->SetData(data.Get());
        body->RequestUpdate();
    }
    return result;
}

void DataBodySet::ActivateAll() {
    Activate();
    for (int32_t i = dataBodyList.first; i != -1; i = dataBodyList.entries[i].next) {
        if (dataBodyList.values[i]) dataBodyList.values[i]->Activate();
    }
}

void DataBodySet::DeactivateAll() {
    for (int32_t i = dataBodyList.first; i != -1; i = dataBodyList.entries[i].next) {
        if (dataBodyList.values[i]) dataBodyList.values[i]->Deactivate();
    }
    Deactivate();
}

void DataBodySet::UpdateBodies() {
    // A snapshot: an Update may file or drop bodies of this set.
    DynamicArray<EntityPtrT<DataBody>> bodies;
    bodies.SetCapacity(dataBodyList.count);
    for (int32_t i = dataBodyList.first; i != -1; i = dataBodyList.entries[i].next) bodies.PushBack(dataBodyList.values[i]);
    for (const EntityPtrT<DataBody>& body : bodies) {
        if (!body || (body->GetFlags() & kFlagUpdateRequested) == 0) continue;
        body->ClearFlags(kFlagUpdateRequested);
        body->Update();
    }
}

bool DataBodySet::HasPendingSetUp() const {
    for (int32_t i = dataBodyList.first; i != -1; i = dataBodyList.entries[i].next) {
        const EntityPtrT<DataBody>& body = dataBodyList.values[i];
        if (body && (body->GetFlags() & kFlagSetUpPending) != 0) return true;
    }
    return false;
}

void DataBodySet::RequestUpdateAll() {
    for (int32_t i = dataBodyList.first; i != -1; i = dataBodyList.entries[i].next) {
        if (dataBodyList.values[i]) dataBodyList.values[i]->RequestUpdate();
    }
}

void DataBodySet::MarkPending() {
    pending = true;
    if (bucket != nullptr) bucket->SetNeedsUpdate(true);
}

void DataBodySet::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddMethod("GetDataBody", &DataBodySet::LuaGetDataBody)
        .AddMethod("GetDataBodyList", &DataBodySet::LuaGetDataBodyList);
}

void DataBodySet::BindLuaAllStates() { LuaBindInAllStates(&DataBodySet::BindLua); }

int DataBodySet::LuaGetDataBody(Lua& context) {
    lua_State* state = context.GetState();
    const String key(LuaCheckStringKey(state, 2));
    const EntityPtrT<DataBody> body = GetDataBody(key);
    LuaPushEntity(state, body.Get());
    return 1;
}

int DataBodySet::LuaGetDataBodyList(Lua& context) {
    lua_State* state = context.GetState();
    lua_newtable(state);
    for (int32_t i = dataBodyList.first; i != -1; i = dataBodyList.entries[i].next) {
        LuaPushString(state, dataBodyList.entries[i].key);
        LuaPushEntity(state, dataBodyList.values[i].Get());
        lua_rawset(state, -3);
    }
    return 1;
}

}  // namespace qel
