// qel::Preference: the current instance, the file path, registration of settings entities, saving and the
// script class.
#include "qel/data/Preference.h"

#include <lua.hpp>

#include <exception>
#include <string>

#include "platform/file/File.h"
#include "qel/app/CoreFramework.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/entity/ClassDescription.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/value/Path.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr uint16_t kPreferenceVersion = 0;
constexpr size_t kPreferenceAlignment = 16;
constexpr uint16_t kDefaultDevice = 0;
constexpr const char kEditorFolder[] = "QelLevelEditor/";
constexpr const char kFileName[] = "preference.xml";
constexpr const char kMainFrameworkName[] = "QelMain";

struct InstanceState {
    SpinLock lock{1};
    EntityPtr current;       // guarded by lock; listed with the global entity pointers while set
    bool destroyed = false;  // guarded by lock
    SpinLock creation{1};    // held by GetInstance while it makes an instance
};

InstanceState& GetState() {
    static InstanceState state;
    return state;
}

EntityPtrT<Preference> AsPreference(const EntityPtr& entity) {
    return EntityPtrT<Preference>(static_cast<Preference*>(entity.Get()));
}

// The folder part of a native file path ("" when it has none).
std::string FolderOf(const char* nativePath) {
    const std::string text(nativePath != nullptr ? nativePath : "");
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

}  // namespace

Preference::Preference() { SetUpPath(); }

Preference::Preference(Lua& context) : Entity(context) { SetUpPath(); }

Preference::~Preference() {
    InstanceState& state = GetState();
    ScopedSpinLock<SpinLock> guard(state.lock);
    state.destroyed = true;
}

const EntityInfo& Preference::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* Preference::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"categories", "categories", "rw", nullptr, QEL_MEMBER_OFFSET(Preference, categories), 1,
         PackPropertyWord(0, kTypeEntityPtr, kContainerStringMap), &Entity::GetStaticEntityInfo, nullptr},
    };
    static constexpr ClassDescription kDescription = {"Preference", &Preference::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties, 1, nullptr, 0};
    static impl::StaticEntityInfo info(String("Preference"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Preference)), kPreferenceVersion, false, false,
                                       nullptr, &Preference::BindLua, nullptr, &Preference::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Preference::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

// ---------------------------------------------------------------------------------------------------------------
// The current instance
// ---------------------------------------------------------------------------------------------------------------
void Preference::SetUpPath() {
    path.Assign(*fio::GetUserDirectory());
    path.Append(kEditorFolder);
    if (GetCoreFramework() != nullptr) {
        const String name = GetCoreFrameworkName();
        if (name != String(kMainFrameworkName)) {
            path.Append(name.GetText());
            path.Append("/");
        }
    }
    path.Append(kFileName);

    InstanceState& state = GetState();
    EntityPtr replaced;
    {
        ScopedSpinLock<SpinLock> guard(state.lock);
        replaced = state.current;
        GlobalEntityPtr::Set(state.current, this);
    }
    // The replaced preference may end here; its destructor takes the lock.
    replaced.Reset();
}

EntityPtrT<Preference> Preference::GetInstance() {
    InstanceState& state = GetState();
    ScopedSpinLock<SpinLock> making(state.creation);
    {
        ScopedSpinLock<SpinLock> guard(state.lock);
        if (state.current || state.destroyed) return AsPreference(state.current);
    }
    try {
        // The constructor makes the new preference current.
        const EntityPtr made(new (kPreferenceAlignment, kAllocationTagCore) Preference());
        (void)made;
    } catch (const std::exception&) {
        // The block heap could not serve it: no instance this time.
    }
    ScopedSpinLock<SpinLock> guard(state.lock);
    return AsPreference(state.current);
}

void Preference::ReleaseInstance() {
    InstanceState& state = GetState();
    EntityPtr held;
    {
        ScopedSpinLock<SpinLock> guard(state.lock);
        held = state.current;
        GlobalEntityPtr::Set(state.current, nullptr);
    }
    // Destroyed here, outside the lock, unless a script still holds it.
}

bool Preference::WasDestroyed() {
    InstanceState& state = GetState();
    ScopedSpinLock<SpinLock> guard(state.lock);
    return state.destroyed;
}

// ---------------------------------------------------------------------------------------------------------------
// Categories and saving
// ---------------------------------------------------------------------------------------------------------------
void Preference::AddCategory(Entity* entity) {
    if (entity == nullptr) return;
    categories.Insert(entity->GetEntityInfo().name, EntityPtr(entity));
}

EntityPtr Preference::GetCategory(const String& className) const {
    const EntityPtr* held = categories.FindValue(className);
    return held != nullptr ? *held : EntityPtr();
}

void Preference::Save(const String& target) {
    fio::PathSpec file(target.IsEmpty() ? path : fio::PathSpec(target.GetText(), kDefaultDevice));
    file.ResolveNativePath();
    // A first save on this machine finds no editor folder yet.
    const std::string folder = FolderOf(file.nativePath.narrow.GetText());
    if (!folder.empty()) (void)pf::CreateDirectories(folder);

    SharedPtr<EntitySerializer> serializer(new EntitySerializer());
    if (!serializer) return;
    for (int32_t i = categories.first; i != -1; i = categories.entries[i].next) {
        (void)serializer->AddEntity(categories.values[i].Get());
    }
    (void)serializer->Write(Path(String(file.path.narrow.GetText())), false);
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void Preference::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("__call", &Preference::LuaCall)
        .AddFunction("GetPreferenceEntity", &Preference::LuaGetPreferenceEntity)
        .AddFunction("Save", &Preference::LuaSave);
}

void Preference::BindLuaAllStates() { LuaBindInAllStates(&Preference::BindLua); }

int Preference::LuaCall(Lua& context) {
    const EntityPtr made(new (kPreferenceAlignment, kAllocationTagCore) Preference(context));
    LuaPushEntity(context.GetState(), made.Get());
    return 1;
}

int Preference::LuaGetPreferenceEntity(Lua& context) {
    lua_State* state = context.GetState();
    const EntityPtrT<Preference> instance = GetInstance();
    const int type = lua_type(state, 1);
    if (!instance || (type != LUA_TSTRING && type != LUA_TNUMBER)) {
        lua_pushnil(state);
        return 1;
    }
    const EntityPtr entity = instance->GetCategory(LuaToString(state, 1));
    if (entity) {
        LuaPushEntity(state, entity.Get());
    } else {
        lua_pushnil(state);
    }
    return 1;
}

int Preference::LuaSave(Lua& /*context*/) {
    const EntityPtrT<Preference> instance = GetInstance();
    if (instance) instance->Save(String());
    return 0;
}

}  // namespace qel
