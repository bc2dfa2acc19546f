// The bridge graph: node links and their bookkeeping, result data relays, node bodies, parameter collection and
// the registration of the family.
//
// Map: helpers - registration list - BridgeDataNode - BridgeDataLinkNode - BridgeResultData - the handler -
// BridgeDataNodeBody - BridgeDataLinkNodeBody.
#include "qel/data/BridgeGraph.h"

#include <iterator>
#include <new>
#include <utility>

#include "qel/app/HandlerSlotList.h"
#include "qel/container/HashMap.h"
#include "qel/data/BridgeFunctor.h"
#include "qel/data/BridgeParam.h"
#include "qel/data/EntityFunctor.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyListenerTable.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/value/TypeId.h"
#include "qel/value/ValueArray.h"

namespace qel {
namespace {

constexpr uint16_t kClassVersionZero = 0;
constexpr size_t kBridgeAlignment = 16;

// "resultData", interned once.
const String& ResultDataName() {
    static const String name("resultData");
    return name;
}

template <class T, class... Args>
T* NewBridgeEntity(Args&&... args) {
    return new (kBridgeAlignment, kBridgeAllocationTag) T(std::forward<Args>(args)...);
}

// A new entity of T built over a fresh slot list (the script constructors).
template <class T>
EntityPtr CreateOverFreshSlots() {
    impl::HandlerSlotList slots;
    return EntityPtr(NewBridgeEntity<T>(slots));
}

void ResolveLoadedLinks(DynamicArray<EntityLink>& links, impl::EntityLoadContext& context) {
    for (uint32_t i = 0; i < links.count; ++i) links.data[i].ResolveLoaded(context);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Registration list
// ---------------------------------------------------------------------------------------------------------------
void RegisterBridgeEntities() {
    BridgeResultData::RegisterEntity();
    BridgeDataNode::RegisterEntity();
    BridgeDataNodeBody::RegisterEntity();
    BridgeDataLinkNode::RegisterEntity();
    BridgeDataLinkNodeBody::RegisterEntity();
    BridgeFunctorData::RegisterEntity();
    BridgeFunctorBody::RegisterEntity();
    BridgeLuaData::RegisterEntity();
    BridgeLuaDataBody::RegisterEntity();
    BridgeLuaFunctorData::RegisterEntity();
    BridgeLuaFunctorBody::RegisterEntity();
    BridgeFunctorSet::RegisterEntity();
    BridgeFunctorSetBody::RegisterEntity();
    BridgeParam::RegisterEntity();
    BridgeFunctorSetParam::RegisterEntity();
}

// ---------------------------------------------------------------------------------------------------------------
// BridgeDataNode
// ---------------------------------------------------------------------------------------------------------------
BridgeDataNode::BridgeDataNode(impl::HandlerSlotList& slots) : Data(slots) {}

BridgeDataNode::BridgeDataNode(impl::EntityLoadContext& context)
    : Data(context), nodes(context), parentNodes(context), resultData(context) {
    ResolveLoadedLinks(nodes, context);
    ResolveLoadedLinks(parentNodes, context);
    // The result data may not be constructed yet: the subscription waits for the load's callbacks.
    auto* subscribe = new impl::EntityFunctor0<BridgeDataNode>(this, &BridgeDataNode::SubscribeResultData);
    if (subscribe != nullptr) context.AddLoadCallback(SharedPtr<EntityLoadCallback>(subscribe));
}

BridgeDataNode::~BridgeDataNode() {
    if (resultData) resultData->RemoveAnyPropertyListener(this);
}

const EntityInfo& BridgeDataNode::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BridgeDataNode::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"nodes", "nodes", "RW", nullptr, QEL_MEMBER_OFFSET(BridgeDataNode, nodes), 1,
         PackPropertyWord(kPropertyNodes, kTypeEntityLink, kContainerDynamicArray), nullptr,
         &BridgeDataNodePropertyHandler::Get()},
        {"parentNodes", "parentNodes", "R", nullptr, QEL_MEMBER_OFFSET(BridgeDataNode, parentNodes), 1,
         PackPropertyWord(kPropertyParentNodes, kTypeEntityLink, kContainerDynamicArray), nullptr, nullptr},
        // Pointer kind 1: descriptor flag bit 1.
        {"resultData", "resultData", "Rw", nullptr, QEL_MEMBER_OFFSET(BridgeDataNode, resultData), 1,
         PackPropertyWord(kPropertyResultData, kTypeEntityPtr, kContainerStaticArray, 0, 1),
         &BridgeResultData::GetStaticEntityInfo, &BridgeDataNodePropertyHandler::Get()},
    };
    static const ClassDescription kDescription = {"BridgeDataNode", &BridgeDataNode::GetStaticEntityInfo,
                                                  &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  nullptr, 0};
    static impl::StaticEntityInfo info(String("BridgeDataNode"), Data::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(BridgeDataNode)), kClassVersion, true, false,
                                       new EntityLoadCreateFuncT<BridgeDataNode>(), &BridgeDataNode::BindLua,
                                       &BridgeDataNode::CreateForScript, &BridgeDataNode::BindLuaAllStates,
                                       kBridgeAllocationTag);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void BridgeDataNode::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr BridgeDataNode::CreateForScript(Lua& /*context*/) { return CreateOverFreshSlots<BridgeDataNode>(); }

void BridgeDataNode::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void BridgeDataNode::BindLuaAllStates() { LuaBindInAllStates(&BridgeDataNode::BindLua); }

void BridgeDataNode::OnPropertyChanged(const PropertyChangeEvent& event) {
    RelayResultDataChange(event);
    Data::OnPropertyChanged(event);
}

void BridgeDataNode::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(NewBridgeEntity<BridgeDataNodeBody>(context));
}

EntityPtrT<BridgeDataNode> BridgeDataNode::ResolveNode(const EntityLink& link) {
    const EntityPtr entity = link.GetEntity();
    BridgeDataNode* node = BridgeCast<BridgeDataNode>(entity.Get());
    return EntityPtrT<BridgeDataNode>(node);
}

bool BridgeDataNode::CanBecomeChildOf(const BridgeDataNode* parent) const {
    if (parent == nullptr) return true;
    if (parent == this) return false;
    // Walked without recursion and with a visited set: loaded links may be deep or even circular.
    AddressSet<const BridgeDataNode> visited;
    DynamicArray<EntityPtrT<BridgeDataNode>> pending;
    visited.Insert(this);
    pending.PushBack(EntityPtrT<BridgeDataNode>(const_cast<BridgeDataNode*>(this)));
    while (pending.count > 0) {
        const EntityPtrT<BridgeDataNode> current = pending.data[pending.count - 1];
        pending.Erase(pending.count - 1);
        for (uint32_t i = 0; i < current->nodes.count; ++i) {
            EntityPtrT<BridgeDataNode> child = ResolveNode(current->nodes.data[i]);
            if (!child) continue;
            if (child.Get() == parent) return false;
            if (visited.Insert(child.Get())) pending.PushBack(child);
        }
    }
    return true;
}

bool BridgeDataNode::AcceptsChild(const EntityLink& link, EntityPtrT<BridgeDataNode>* child) const {
    *child = ResolveNode(link);
    return !*child || (*child)->CanBecomeChildOf(this);
}

void BridgeDataNode::AddBackLinkTo(BridgeDataNode& child) {
    const EntityHandle self = GetHandle();
    for (uint32_t i = 0; i < child.parentNodes.count; ++i) {
        if (child.parentNodes.data[i].handle == self) return;
    }
    child.parentNodes.PushBack(EntityLink(this));
}

void BridgeDataNode::RemoveBackLinkFrom(BridgeDataNode& child) const {
    const EntityHandle self = GetHandle();
    for (uint32_t i = 0; i < child.parentNodes.count; ++i) {
        if (child.parentNodes.data[i].handle == self) {
            child.parentNodes.Erase(i);
            return;
        }
    }
}

void BridgeDataNode::SetNodeLink(uint32_t index, const EntityLink& link) {
    if (index >= nodes.count) return;
    EntityPtrT<BridgeDataNode> child;
    if (!AcceptsChild(link, &child)) return;
    if (child) AddBackLinkTo(*child);
    nodes.data[index] = link;
}

void BridgeDataNode::InsertNodeLink(uint32_t index, const EntityLink& link) {
    EntityPtrT<BridgeDataNode> child;
    if (!AcceptsChild(link, &child)) return;
    if (child) AddBackLinkTo(*child);
    nodes.Insert(index, link);
}

void BridgeDataNode::RemoveNodeLink(uint32_t index) {
    if (index >= nodes.count) return;
    const EntityPtrT<BridgeDataNode> child = ResolveNode(nodes.data[index]);
    if (child) RemoveBackLinkFrom(*child);
    nodes.Erase(index);
}

void BridgeDataNode::SetResultData(Entity* entity) {
    BridgeResultData* fresh = BridgeCast<BridgeResultData>(entity);
    if (resultData) resultData->RemoveAnyPropertyListener(this);
    if (fresh != nullptr) fresh->AddAnyPropertyListener(this);
    resultData.Reset(fresh);
}

void BridgeDataNode::SubscribeResultData() {
    if (resultData) resultData->AddAnyPropertyListener(this);
}

void BridgeDataNode::RelayResultDataChange(const PropertyChangeEvent& event) {
    Entity* sender = event.sender.Get();
    if (BridgeCast<BridgeResultData>(sender) == nullptr) return;
    const Value pointer(sender);
    const PropertyChangeEvent relayed(this, ResultDataName(), 0, pointer, pointer);
    NotifyPropertyChanged(relayed);
}

// ---------------------------------------------------------------------------------------------------------------
// BridgeDataLinkNode
// ---------------------------------------------------------------------------------------------------------------
BridgeDataLinkNode::BridgeDataLinkNode(impl::HandlerSlotList& slots) : BridgeDataNode(slots) {}

BridgeDataLinkNode::BridgeDataLinkNode(impl::EntityLoadContext& context)
    : BridgeDataNode(context), linkMap(context) {
    for (int32_t i = linkMap.first; i != -1; i = linkMap.entries[i].next) {
        linkMap.entries[i].key.ResolveLoaded(context);
        linkMap.values[i].ResolveLoaded(context);
    }
}

const EntityInfo& BridgeDataLinkNode::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BridgeDataLinkNode::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"linkMap", "linkMap", "RW", nullptr, QEL_MEMBER_OFFSET(BridgeDataLinkNode, linkMap), 1,
         PackPropertyWord(0, kTypeEntityLink, kContainerStringMap), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {
        "BridgeDataLinkNode", &BridgeDataLinkNode::GetStaticEntityInfo, &BridgeDataNode::GetStaticEntityInfo,
        kProperties, std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("BridgeDataLinkNode"), BridgeDataNode::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(BridgeDataLinkNode)), kClassVersionZero, true,
                                       false, new EntityLoadCreateFuncT<BridgeDataLinkNode>(),
                                       &BridgeDataLinkNode::BindLua, &BridgeDataLinkNode::CreateForScript,
                                       &BridgeDataLinkNode::BindLuaAllStates, kBridgeAllocationTag);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void BridgeDataLinkNode::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr BridgeDataLinkNode::CreateForScript(Lua& /*context*/) {
    return CreateOverFreshSlots<BridgeDataLinkNode>();
}

void BridgeDataLinkNode::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void BridgeDataLinkNode::BindLuaAllStates() { LuaBindInAllStates(&BridgeDataLinkNode::BindLua); }

void BridgeDataLinkNode::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(NewBridgeEntity<BridgeDataLinkNodeBody>(context));
}

// ---------------------------------------------------------------------------------------------------------------
// BridgeResultData
// ---------------------------------------------------------------------------------------------------------------
BridgeResultData::BridgeResultData(impl::HandlerSlotList& slots) : DataElement(slots) {}

BridgeResultData::BridgeResultData(impl::EntityLoadContext& context) : DataElement(context) {}

const EntityInfo& BridgeResultData::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BridgeResultData::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"BridgeResultData", &BridgeResultData::GetStaticEntityInfo,
                                                      &DataElement::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("BridgeResultData"), DataElement::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(BridgeResultData)), kClassVersionZero, false,
                                       false, new EntityLoadCreateFuncT<BridgeResultData>(),
                                       &BridgeResultData::BindLua, &BridgeResultData::CreateForScript,
                                       &BridgeResultData::BindLuaAllStates, kBridgeAllocationTag);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void BridgeResultData::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

EntityPtr BridgeResultData::CreateForScript(Lua& /*context*/) { return CreateOverFreshSlots<BridgeResultData>(); }

void BridgeResultData::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void BridgeResultData::BindLuaAllStates() { LuaBindInAllStates(&BridgeResultData::BindLua); }

// ---------------------------------------------------------------------------------------------------------------
// The handler of "nodes" and "resultData"
// ---------------------------------------------------------------------------------------------------------------
namespace {

// The node an access is made on, when the accessor is one of BridgeDataNode's own.
BridgeDataNode* AccessedNode(const PropertyAccessContext& context) {
    if (context.descriptor == nullptr || context.object == nullptr) return nullptr;
    if (context.ownerClass != BridgeDataNode::GetStaticEntityInfo()) return nullptr;
    return BridgeCast<BridgeDataNode>(static_cast<Entity*>(context.object));
}

}  // namespace

bool BridgeDataNodePropertyHandler::OnSet(const PropertyAccessContext& context, const Value& value) {
    BridgeDataNode* node = AccessedNode(context);
    if (node == nullptr) return false;
    switch (context.descriptor->index) {
        case BridgeDataNode::kPropertyNodes:
            node->SetNodeLink(context.index, value.ToEntityLink());
            return true;
        case BridgeDataNode::kPropertyResultData:
            node->SetResultData(value.ToEntityPtr().Get());
            return true;
        default:
            return false;
    }
}

bool BridgeDataNodePropertyHandler::OnInsert(const PropertyAccessContext& context, const Value& value) {
    BridgeDataNode* node = AccessedNode(context);
    if (node == nullptr || context.descriptor->index != BridgeDataNode::kPropertyNodes) return false;
    if (context.index == PropertyAccessContext::kKeyedIndex) return false;
    node->InsertNodeLink(context.index, value.ToEntityLink());
    return true;
}

bool BridgeDataNodePropertyHandler::OnRemove(const PropertyAccessContext& context) {
    BridgeDataNode* node = AccessedNode(context);
    if (node == nullptr || context.descriptor->index != BridgeDataNode::kPropertyNodes) return false;
    if (context.index == PropertyAccessContext::kKeyedIndex) return false;
    node->RemoveNodeLink(context.index);
    return true;
}

BridgeDataNodePropertyHandler& BridgeDataNodePropertyHandler::Get() {
    static BridgeDataNodePropertyHandler handler;
    return handler;
}

// ---------------------------------------------------------------------------------------------------------------
// BridgeDataNodeBody
// ---------------------------------------------------------------------------------------------------------------
BridgeDataNodeBody::BridgeDataNodeBody(impl::HandlerSlotList& slots) : DataBody(slots) {}

BridgeDataNodeBody::BridgeDataNodeBody(impl::EntityLoadContext& context) : DataBody(context) {}

const EntityInfo& BridgeDataNodeBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

namespace {

// The description of a body class: loadable, no properties, a class table without functions.
template <class T, class Super>
EntityInfo* DescribeBodyClass(const char* name, uint16_t version, EntityLoadCreateFunc* createFunc,
                              EntityInfo::LuaBinder binder, EntityInfo::BindAllFunction bindAll,
                              const ClassDescription* description) {
    static impl::StaticEntityInfo info(String(name), Super::GetStaticEntityInfo(), static_cast<uint32_t>(sizeof(T)),
                                       version, false, false, createFunc, binder, nullptr, bindAll,
                                       kBridgeAllocationTag);
    static const bool described = (info.Get()->SetDescription(description), true);
    (void)described;
    return info.Get();
}

}  // namespace

EntityInfo* BridgeDataNodeBody::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"BridgeDataNodeBody", &BridgeDataNodeBody::GetStaticEntityInfo,
                                                      &DataBody::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static EntityInfo* info = DescribeBodyClass<BridgeDataNodeBody, DataBody>(
        "BridgeDataNodeBody", kClassVersionZero, new EntityLoadCreateFuncT<BridgeDataNodeBody>(),
        [](Lua& context) { LuaClassBinder binder(context, *BridgeDataNodeBody::GetStaticEntityInfo()); },
        [] {
            LuaBindInAllStates(
                [](Lua& context) { LuaClassBinder binder(context, *BridgeDataNodeBody::GetStaticEntityInfo()); });
        },
        &kDescription);
    return info;
}

void BridgeDataNodeBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

Result BridgeDataNodeBody::OnSetUp() { return InitializeStep(); }

Result BridgeDataNodeBody::InitializeStep() {
    if (initStep == 0) {
        // Every body of the set exists only once the first pass is over: ask for a second step.
        SetFlags(kFlagSetUpPending);
        initStep = 1;
        return kResultOk;
    }
    Setup();
    initStep = 0;
    return kResultOk;
}

void BridgeDataNodeBody::Refresh() { Setup(); }

void BridgeDataNodeBody::Update() { Setup(); }

BridgeDataNode* BridgeDataNodeBody::GetNode() const { return BridgeCast<BridgeDataNode>(GetData()); }

EntityPtrT<DataBody> BridgeDataNodeBody::GetBodyOf(const Data* data) const {
    if (data == nullptr) return EntityPtrT<DataBody>();
    return data->GetDataBodyWithReferrer(this);
}

void BridgeDataNodeBody::CollectBodies(const DynamicArray<EntityLink>& links, DynamicArray<EntityHandle>& list) const {
    for (uint32_t i = 0; i < links.count; ++i) {
        const EntityPtrT<BridgeDataNode> node = BridgeDataNode::ResolveNode(links.data[i]);
        if (!node) continue;
        const EntityPtrT<DataBody> body = GetBodyOf(node.Get());
        if (BridgeCast<BridgeDataNodeBody>(body.Get()) == nullptr) continue;
        const EntityHandle handle = body->GetHandle();
        bool listed = false;
        for (uint32_t j = 0; j < list.count && !listed; ++j) listed = list.data[j] == handle;
        if (!listed) list.PushBack(handle);
    }
}

void BridgeDataNodeBody::Setup() {
    const BridgeDataNode* node = GetNode();
    if (node == nullptr) return;
    childBodies.Clear();
    parentBodies.Clear();
    CollectBodies(node->nodes, childBodies);
    CollectBodies(node->parentNodes, parentBodies);
    for (uint32_t i = 0; i < parentBodies.count; ++i) {
        const EntityPtr parent = parentBodies.data[i].GetEntity();
        BridgeDataNodeBody* parentBody = BridgeCast<BridgeDataNodeBody>(parent.Get());
        // The base behaviour, called directly: an override of the hook is not run.
        if (parentBody != nullptr) parentBody->DataBody::RequestUpdate();
    }
}

namespace {

// The parameters of one body: its node's into in, its node's result data's into out.
void CollectOwnParams(BridgeDataNodeBody& body, BridgeParam* in, BridgeParam* out) {
    BridgeDataNode* node = body.GetNode();
    if (node == nullptr) return;
    BridgeDataNodeBody::CollectEntityParams(in, node);
    BridgeDataNodeBody::CollectEntityParams(out, node->resultData.Get());
}

// One body on the walk's path and the next of its children to visit.
struct CollectFrame {
    EntityPtrT<BridgeDataNodeBody> body;
    uint32_t nextChild;
};

}  // namespace

void BridgeDataNodeBody::CollectParams(BridgeParam* in, BridgeParam* out, bool recursive) {
    CollectOwnParams(*this, in, out);
    if (!recursive) return;
    // Depth first in child order, without recursion. A body already on the path is skipped: that only happens
    // for links a load wrote in a circle, which would otherwise never end. Bodies reached twice without a circle
    // (shared children) are walked twice, so their values land in the same order as in a tree.
    AddressSet<const BridgeDataNodeBody> onPath;
    DynamicArray<CollectFrame> path;
    onPath.Insert(this);
    path.PushBack(CollectFrame{EntityPtrT<BridgeDataNodeBody>(this), 0});
    while (path.count > 0) {
        CollectFrame& top = path.data[path.count - 1];
        if (top.nextChild >= top.body->childBodies.count) {
            onPath.Erase(top.body.Get());
            path.Erase(path.count - 1);
            continue;
        }
        const EntityPtr entity = top.body->childBodies.data[top.nextChild++].GetEntity();
        BridgeDataNodeBody* child = BridgeCast<BridgeDataNodeBody>(entity.Get());
        if (child == nullptr || onPath.Contains(child)) continue;
        CollectOwnParams(*child, in, out);
        onPath.Insert(child);
        path.PushBack(CollectFrame{EntityPtrT<BridgeDataNodeBody>(child), 0});
    }
}

void BridgeDataNodeBody::CollectEntityParams(BridgeParam* param, Entity* entity) {
    if (param == nullptr || entity == nullptr) return;
    DynamicArray<String> keys;
    for (DynamicPropertyIterator it = DynamicPropertiesBegin(*entity); !it.AtEnd(); ++it) {
        const PropertyInfo* info = it.Get();
        switch (info->container) {
            case kContainerStringMap:
                GetPropertyKeys(*entity, info, keys);
                for (uint32_t k = 0; k < keys.count; ++k) {
                    param->SetParam(keys.data[k], GetValueByKey(*entity, info, keys.data[k]));
                }
                break;
            case kContainerList:
                break;
            default: {
                const uint32_t count = GetArraySize(*entity, info);
                if (count == 1) {
                    param->SetParam(info->name, GetValue(*entity, info, 0));
                    break;
                }
                SharedPtr<ValueArray> array(new ValueArray(count));
                if (!array) break;  // out of memory: the parameter is left out
                for (uint32_t i = 0; i < count; ++i) array->values.PushBack(GetValue(*entity, info, i));
                param->SetArrayParam(info->name, array);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// BridgeDataLinkNodeBody
// ---------------------------------------------------------------------------------------------------------------
BridgeDataLinkNodeBody::BridgeDataLinkNodeBody(impl::HandlerSlotList& slots) : BridgeDataNodeBody(slots) {}

BridgeDataLinkNodeBody::BridgeDataLinkNodeBody(impl::EntityLoadContext& context) : BridgeDataNodeBody(context) {}

const EntityInfo& BridgeDataLinkNodeBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* BridgeDataLinkNodeBody::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {
        "BridgeDataLinkNodeBody", &BridgeDataLinkNodeBody::GetStaticEntityInfo,
        &BridgeDataNodeBody::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static EntityInfo* info = DescribeBodyClass<BridgeDataLinkNodeBody, BridgeDataNodeBody>(
        "BridgeDataLinkNodeBody", kClassVersionZero, new EntityLoadCreateFuncT<BridgeDataLinkNodeBody>(),
        [](Lua& context) { LuaClassBinder binder(context, *BridgeDataLinkNodeBody::GetStaticEntityInfo()); },
        [] {
            LuaBindInAllStates(
                [](Lua& context) { LuaClassBinder binder(context, *BridgeDataLinkNodeBody::GetStaticEntityInfo()); });
        },
        &kDescription);
    return info;
}

void BridgeDataLinkNodeBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

}  // namespace qel
