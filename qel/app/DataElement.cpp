// Data elements: their owner chain and the class's description.
#include "qel/app/DataElement.h"

#include "qel/app/Data.h"
#include "qel/entity/ClassDescription.h"
#include "qel/script/LuaClass.h"

namespace qel {
namespace {

// Bounds the owner walk: owner handles come from files, and a saved owner cycle must not hang it.
constexpr uint32_t kMaximumOwnerDepth = 256;

}  // namespace

DataElement::DataElement() = default;

DataElement::DataElement(impl::HandlerSlotList& slots) : Entity(slots) {}

DataElement::DataElement(impl::EntityLoadContext& context) : Entity(context), owner(context) {
    DataElementOwnerSetter::Queue(context, this);
}

DataElement::DataElement(Lua& context) : Entity(context) {}

const EntityInfo& DataElement::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* DataElement::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {
        "DataElement", &DataElement::GetStaticEntityInfo, &Entity::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("DataElement"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(DataElement)), kClassVersion, false, false,
                                       nullptr, &DataElement::BindLua, nullptr, &DataElement::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void DataElement::RegisterClass() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void DataElement::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void DataElement::BindLuaAllStates() { LuaBindInAllStates(&DataElement::BindLua); }

bool DataElement::IsReady() const {
    const EntityPtrT<Data> data = GetOwnerData();
    return data && data->IsReady();
}

EntityPtrT<Data> DataElement::GetOwnerData() const {
    EntityPtr next = owner.GetEntity();
    for (uint32_t depth = 0; next && depth < kMaximumOwnerDepth; ++depth) {
        const EntityInfo& info = next->GetEntityInfo();
        if (info.IsKindOf(Data::GetStaticEntityInfo())) return EntityPtrT<Data>(static_cast<Data*>(next.Get()));
        if (!info.IsKindOf(GetStaticEntityInfo())) break;
        next = static_cast<DataElement*>(next.Get())->owner.GetEntity();
    }
    return EntityPtrT<Data>();
}

}  // namespace qel
