// Message boxes and the box directory: sending, subscribers, receiving, the singleton directory and the Lua
// functions of both classes.
#include "qel/entity/MessageBox.h"

#include <lua.hpp>

#include <cstring>
#include <exception>
#include <iterator>
#include <new>

#include "qel/app/GlobalEntityPtr.h"
#include "qel/data/ContainerEntity.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaValue.h"
#include "qel/value/TypeId.h"

namespace qel {

// The message-box collector's load-time create functor.
using MessageBoxCollectorCreateFunc = EntityLoadCreateFuncT<MessageBoxCollector>;
namespace {

constexpr int kLuaArgument2 = 2;
constexpr int kLuaArgument3 = 3;
constexpr uint32_t kFirstSubscriberCapacity = 1;
constexpr char kHandleTextPrefix[] = "0x";

struct CollectorInstance {
    SpinLock lock{1};
    EntityPtr slot;  // guarded by lock; listed with the global entity pointers while set
};

CollectorInstance& GetCollectorInstance() {
    static CollectorInstance instance;
    return instance;
}

// Argument index as a name: a non-empty Lua string (numbers and other values count as absent).
String ReadLuaName(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TSTRING) return String();
    return LuaToString(state, index);
}

// Argument index as an entity without raising: a light userdata, or a handle's text form naming a live
// entity; empty otherwise.
EntityPtr ReadLuaEntity(lua_State* state, int index) {
    if (lua_type(state, index) == LUA_TLIGHTUSERDATA) {
        return EntityPtr(static_cast<Entity*>(lua_touserdata(state, index)));
    }
    if (lua_type(state, index) == LUA_TSTRING) {
        const char* text = lua_tostring(state, index);
        if (std::strncmp(text, kHandleTextPrefix, sizeof(kHandleTextPrefix) - 1) == 0) {
            return EntityHandle::FromText(text).GetEntity();
        }
    }
    return EntityPtr();
}

bool IsMessageBox(const EntityPtr& entity) {
    return entity && entity->GetEntityInfo().IsKindOf(MessageBox::GetStaticEntityInfo());
}

// The handle array of a subscriber entry, or null when the entry holds none.
EntityHandleArrayEntity* HandleArrayOf(const EntityPtr& entry) {
    if (!entry || !entry->GetEntityInfo().IsKindOf(EntityHandleArrayEntity::GetStaticEntityInfo())) return nullptr;
    return static_cast<EntityHandleArrayEntity*>(entry.Get());
}

int32_t FindHandle(const DynamicArray<EntityHandle>& handles, const EntityHandle& handle) {
    for (uint32_t i = 0; i < handles.count; ++i) {
        if (handles[i] == handle) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// MessageBox
// ---------------------------------------------------------------------------------------------------------------
MessageBox::MessageBox() = default;

MessageBox::MessageBox(impl::EntityLoadContext& context)
    : Entity(context), owner(context), searchObject(context), subscribers(context) {
    // The loaded entries hold saved addresses; each becomes the array the load made for it (or null).
    for (int32_t i = subscribers.first; i != -1; i = subscribers.entries[i].next) {
        subscribers.entries[i].key.ResolveLoaded(context);
        ::new (static_cast<void*>(subscribers.values + i)) EntityPtr(context);
    }
}

MessageBox::~MessageBox() = default;

const EntityInfo& MessageBox::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* MessageBox::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"owner", "owner", "RW", nullptr, QEL_MEMBER_OFFSET(MessageBox, owner), 1,
         PackPropertyWord(0, kTypeEntityHandle), nullptr, nullptr},
        {"searchObject", "searchObject", "RW", nullptr, QEL_MEMBER_OFFSET(MessageBox, searchObject), 1,
         PackPropertyWord(1, kTypeEntityPtr), &Entity::GetStaticEntityInfo, nullptr},
        {"subscribers", "subscribers", "RW", nullptr, QEL_MEMBER_OFFSET(MessageBox, subscribers), 1,
         PackPropertyWord(2, kTypeEntityPtr, kContainerStringMap), &EntityHandleArrayEntity::GetStaticEntityInfo,
         nullptr},
    };
    static constexpr ClassDescription kDescription = {
        "MessageBox", &MessageBox::GetStaticEntityInfo, &Entity::GetStaticEntityInfo, kProperties,
        std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("MessageBox"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(MessageBox)), 0, false, false,
                                       new EntityLoadCreateFuncT<MessageBox>(), &MessageBox::BindLua, nullptr,
                                       &MessageBox::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void MessageBox::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void MessageBox::SendMessageTo(Entity* recipient, const String& id, std::span<const Value> values) {
    if (recipient == nullptr) return;
    EntityPtrT<Message> message(new (alignof(Message), Message::GetClassInfo().allocationTag) Message(id, this));
    for (uint32_t i = 0; i < values.size() && i < kMaxArgs; ++i) message->SetArg(i, values[i]);
    message->SetType(Message::kTypeSendToRecipient);
    message->SetRecipient(recipient);
    MessageManager::PostToInstance(message);
}

void MessageBox::SendMessageToSubscribers(const String& id, std::span<const Value> values) {
    EntityPtrT<Message> message(new (alignof(Message), Message::GetClassInfo().allocationTag) Message(id, this));
    for (uint32_t i = 0; i < values.size() && i < kMaxArgs; ++i) message->SetArg(i, values[i]);
    message->SetType(Message::kTypeSendToSubscribers);
    MessageManager::PostToInstance(message);
}

void MessageBox::AddSubscriber(const String& id, Entity* box) {
    if (box == nullptr) return;
    const EntityHandle handle = box->GetHandle();
    ScopedWriteLock guard(lock);
    EntityPtr* entry = subscribers.FindValue(id);
    if (entry == nullptr) {
        subscribers.Insert(id, EntityPtr());
        entry = subscribers.FindValue(id);
    }
    EntityHandleArrayEntity* list = HandleArrayOf(*entry);
    if (list == nullptr) {
        try {
            *entry = EntityHandleArrayEntity::Create(kFirstSubscriberCapacity);
        } catch (const std::exception&) {
            return;  // no memory for the list: the box is not subscribed
        }
        list = HandleArrayOf(*entry);
        if (list == nullptr) return;
    }
    if (FindHandle(list->array, handle) < 0) list->array.PushBack(handle);
}

void MessageBox::RemoveSubscriber(const String& id, Entity* box) {
    if (box == nullptr) return;
    const EntityHandle handle = box->GetHandle();
    ScopedWriteLock guard(lock);
    EntityPtr* entry = subscribers.FindValue(id);
    if (entry == nullptr) return;
    EntityHandleArrayEntity* list = HandleArrayOf(*entry);
    if (list == nullptr) return;
    const int32_t at = FindHandle(list->array, handle);
    if (at < 0) return;
    list->array.Erase(static_cast<uint32_t>(at));
    if (list->array.IsEmpty()) subscribers.Erase(id);
}

DynamicArray<EntityHandle> MessageBox::GetSubscribers(const String& id) const {
    DynamicArray<EntityHandle> copy;
    ScopedReadLock guard(lock);
    const EntityPtr* entry = subscribers.FindValue(id);
    const EntityHandleArrayEntity* list = entry != nullptr ? HandleArrayOf(*entry) : nullptr;
    if (list != nullptr) copy = list->array;
    return copy;
}

uint32_t MessageBox::GetSubscribedIdCount() const {
    ScopedReadLock guard(lock);
    return subscribers.count;
}

void MessageBox::Receive(EntityPtrT<Message>& message) {
    const SharedPtr<MessageReceiver> target = receiver;
    if (target) target->Receive(message);
}

// ---------------------------------------------------------------------------------------------------------------
// MessageBox in Lua
// ---------------------------------------------------------------------------------------------------------------
void MessageBox::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddMethod("SendMessageTo", &MessageBox::LuaSendMessageTo)
        .AddMethod("AddSubscriber", &MessageBox::LuaAddSubscriber)
        .AddMethod("RemoveSubscriber", &MessageBox::LuaRemoveSubscriber)
        .AddMethod("SendMessageToSubscribers", &MessageBox::LuaSendMessageToSubscribers);
}

void MessageBox::BindLuaAllStates() { LuaBindInAllStates(&MessageBox::BindLua); }

uint32_t MessageBox::ReadLuaValues(Lua& context, int first, Value (&values)[kMaxArgs]) {
    lua_State* state = context.GetState();
    uint32_t count = 0;
    for (int index = first; count < kMaxArgs; ++index) {
        const int type = lua_type(state, index);
        // Only these have a value form; reading stops at anything else (nil and absent included).
        if (type != LUA_TBOOLEAN && type != LUA_TNUMBER && type != LUA_TSTRING && type != LUA_TLIGHTUSERDATA) break;
        values[count++] = LuaToValue(state, index);
    }
    return count;
}

int MessageBox::LuaSendMessageTo(Lua& context) {
    lua_State* state = context.GetState();
    const EntityPtr recipient = ReadLuaEntity(state, kLuaArgument2);
    const String id = ReadLuaName(state, kLuaArgument3);
    if (!IsMessageBox(recipient) || id.IsEmpty()) return 0;
    Value values[kMaxArgs];
    const uint32_t count = ReadLuaValues(context, kLuaArgument3 + 1, values);
    SendMessageTo(recipient.Get(), id, std::span<const Value>(values, count));
    return 0;
}

int MessageBox::LuaSendMessageToSubscribers(Lua& context) {
    const String id = ReadLuaName(context.GetState(), kLuaArgument2);
    if (id.IsEmpty()) return 0;
    Value values[kMaxArgs];
    const uint32_t count = ReadLuaValues(context, kLuaArgument2 + 1, values);
    SendMessageToSubscribers(id, std::span<const Value>(values, count));
    return 0;
}

int MessageBox::LuaAddSubscriber(Lua& context) {
    lua_State* state = context.GetState();
    const String id = ReadLuaName(state, kLuaArgument2);
    const EntityPtr box = ReadLuaEntity(state, kLuaArgument3);
    if (!id.IsEmpty() && IsMessageBox(box)) AddSubscriber(id, box.Get());
    return 0;
}

int MessageBox::LuaRemoveSubscriber(Lua& context) {
    lua_State* state = context.GetState();
    const String id = ReadLuaName(state, kLuaArgument2);
    const EntityPtr box = ReadLuaEntity(state, kLuaArgument3);
    if (!id.IsEmpty() && IsMessageBox(box)) RemoveSubscriber(id, box.Get());
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// MessageBoxCollector
// ---------------------------------------------------------------------------------------------------------------
MessageBoxCollector::MessageBoxCollector() = default;

MessageBoxCollector::MessageBoxCollector(impl::EntityLoadContext& context)
    : Entity(context), messageBoxes(context) {
    for (int32_t i = messageBoxes.first; i != -1; i = messageBoxes.entries[i].next) {
        messageBoxes.entries[i].key.ResolveLoaded(context);
        messageBoxes.values[i].ResolveLoaded(context);
    }
}

MessageBoxCollector::~MessageBoxCollector() = default;

const EntityInfo& MessageBoxCollector::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* MessageBoxCollector::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"messageBoxes", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(MessageBoxCollector, messageBoxes), 1,
         PackPropertyWord(0, kTypeEntityHandle, kContainerStringMap), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"MessageBoxCollector",
                                                      &MessageBoxCollector::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo,
                                                      kProperties,
                                                      std::size(kProperties),
                                                      nullptr,
                                                      0};
    static impl::StaticEntityInfo info(String("MessageBoxCollector"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(MessageBoxCollector)), 0, false, false,
                                       new MessageBoxCollectorCreateFunc(), &MessageBoxCollector::BindLua,
                                       nullptr, &MessageBoxCollector::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void MessageBoxCollector::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void MessageBoxCollector::CreateInstance() {
    CollectorInstance& instance = GetCollectorInstance();
    ScopedSpinLock<SpinLock> guard(instance.lock);
    if (instance.slot) return;
    GlobalEntityPtr::Set(instance.slot,
                         new (alignof(MessageBoxCollector), GetClassInfo().allocationTag) MessageBoxCollector());
}

void MessageBoxCollector::ReleaseInstance() {
    CollectorInstance& instance = GetCollectorInstance();
    EntityPtr held;
    {
        ScopedSpinLock<SpinLock> guard(instance.lock);
        held = instance.slot;
        GlobalEntityPtr::Set(instance.slot, nullptr);
    }
}

EntityPtrT<MessageBoxCollector> MessageBoxCollector::GetInstance() {
    CollectorInstance& instance = GetCollectorInstance();
    ScopedSpinLock<SpinLock> guard(instance.lock);
    return EntityPtrT<MessageBoxCollector>(static_cast<MessageBoxCollector*>(instance.slot.Get()));
}

EntityPtr MessageBoxCollector::Find(const String& name) const {
    ScopedReadLock guard(lock);
    const EntityHandle* handle = messageBoxes.FindValue(name);
    return handle != nullptr ? handle->GetEntity() : EntityPtr();
}

void MessageBoxCollector::Add(const String& name, Entity* box) {
    if (box == nullptr) return;
    ScopedWriteLock guard(lock);
    if (messageBoxes.Find(name) != -1) return;
    messageBoxes.Insert(name, box->GetHandle());
}

void MessageBoxCollector::Remove(const String& name) {
    ScopedWriteLock guard(lock);
    messageBoxes.Erase(name);
}

bool MessageBoxCollector::Contains(const String& name) const {
    ScopedReadLock guard(lock);
    return messageBoxes.Find(name) != -1;
}

// ---------------------------------------------------------------------------------------------------------------
// MessageBoxCollector in Lua
// ---------------------------------------------------------------------------------------------------------------
void MessageBoxCollector::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddMethod("Find", &MessageBoxCollector::LuaFind)
        .AddMethod("Add", &MessageBoxCollector::LuaAdd)
        .AddMethod("Remove", &MessageBoxCollector::LuaRemove)
        .AddFunction("GetInstance", &MessageBoxCollector::LuaGetInstance);
}

void MessageBoxCollector::BindLuaAllStates() { LuaBindInAllStates(&MessageBoxCollector::BindLua); }

int MessageBoxCollector::LuaGetInstance(Lua& context) {
    const EntityPtrT<MessageBoxCollector> directory = GetInstance();
    if (!directory) return 0;
    LuaPushEntity(context.GetState(), directory.Get());
    return 1;
}

int MessageBoxCollector::LuaFind(Lua& context) {
    lua_State* state = context.GetState();
    const String name = ReadLuaName(state, kLuaArgument2);
    if (name.IsEmpty()) return 0;
    const EntityPtr box = Find(name);
    if (!box) return 0;
    LuaPushEntity(state, box.Get());
    return 1;
}

int MessageBoxCollector::LuaAdd(Lua& context) {
    lua_State* state = context.GetState();
    const String name = ReadLuaName(state, kLuaArgument2);
    const EntityPtr box = ReadLuaEntity(state, kLuaArgument3);
    if (!name.IsEmpty() && IsMessageBox(box)) Add(name, box.Get());
    return 0;
}

int MessageBoxCollector::LuaRemove(Lua& context) {
    const String name = ReadLuaName(context.GetState(), kLuaArgument2);
    if (!name.IsEmpty()) Remove(name);
    return 0;
}

}  // namespace qel
