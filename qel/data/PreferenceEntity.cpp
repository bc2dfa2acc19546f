// Preference entities: class descriptions, registration with the preference registry and the defaults of the
// transform data options.
#include "qel/data/PreferenceEntity.h"

#include <cstring>
#include <iterator>
#include <new>

#include "qel/app/EntityHelpers.h"
#include "qel/data/EntityClassDictionary.h"
#include "qel/data/Preference.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr size_t kPreferenceEntityAlignment = 16;
constexpr const char kEditorGroup[] = "Editor";
constexpr const char kTransformDataCategory[] = "TransformData";
constexpr const char kTransformDataSettingName[] = "TransformDataSetting";

// A flag a load left in storage: any nonzero byte is true.
bool LoadedFlag(const bool* storage) {
    uint8_t byte;
    std::memcpy(&byte, storage, sizeof(byte));
    return byte != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// PreferenceEntity
// ---------------------------------------------------------------------------------------------------------------
PreferenceEntity::PreferenceEntity(impl::EntityLoadContext& context)
    : Entity(context), menuCategoryName(context), preferenceGroup(), category(), className() {}

const EntityInfo& PreferenceEntity::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* PreferenceEntity::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"menuCategoryName", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(PreferenceEntity, menuCategoryName), 1,
         PackPropertyWord(0, kTypeString), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"PreferenceEntity", &PreferenceEntity::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties,
                                                      std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("PreferenceEntity"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(PreferenceEntity)), kClassVersion, false, false,
                                       new EntityLoadCreateFuncT<PreferenceEntity>(), &PreferenceEntity::BindLua,
                                       nullptr, &PreferenceEntity::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void PreferenceEntity::RegisterEntity() {
    EntityInfo* info = GetStaticEntityInfo();
    EntityInfo::RegisterFromDescription(info);
    SetClassCategory(*info, String("Preference"));
}

bool PreferenceEntity::IsReady() const { return true; }

void PreferenceEntity::ResetToDefault() {}

void PreferenceEntity::RegisterWithPreference() {
    const EntityInfo& info = GetEntityInfo();
    if (preferenceGroup.IsEmpty()) preferenceGroup = String(kEditorGroup);
    if (category.IsEmpty()) category = info.category;
    if (className.IsEmpty()) className = info.name;
    // The registry's reference is handed out while this entity is still being built.
    impl::EntitySelfHold hold(this);
    const EntityPtrT<Preference> registry = Preference::GetInstance();
    if (!registry) return;
    try {
        registry->AddCategory(this);
    } catch (const std::bad_alloc&) {
        // Out of memory: the setting works on, unregistered.
    }
}

void PreferenceEntity::SetMenuTexts(const String& group, const String& categoryName, const String& name) {
    preferenceGroup = group;
    category = categoryName;
    className = name;
}

void PreferenceEntity::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void PreferenceEntity::BindLuaAllStates() { LuaBindInAllStates(&PreferenceEntity::BindLua); }

// ---------------------------------------------------------------------------------------------------------------
// TransformDataSetting
// ---------------------------------------------------------------------------------------------------------------
TransformDataSetting::TransformDataSetting() { FinishConstruction(); }

TransformDataSetting::TransformDataSetting(impl::EntityLoadContext& context)
    : PreferenceEntity(context),
      maintainPosition(LoadedFlag(&maintainPosition)),
      includeChildren(LoadedFlag(&includeChildren)),
      groupLocatorToCenter(LoadedFlag(&groupLocatorToCenter)),
      checkShear(LoadedFlag(&checkShear)) {
    FinishConstruction();
}

void TransformDataSetting::FinishConstruction() {
    RegisterWithPreference();
    SetMenuTexts(String(kEditorGroup), String(kTransformDataCategory), String(kTransformDataSettingName));
}

const EntityInfo& TransformDataSetting::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* TransformDataSetting::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"maintainPosition", "maintainPosition", "RW", nullptr,
         QEL_MEMBER_OFFSET(TransformDataSetting, maintainPosition), 1, PackPropertyWord(0, kTypeBool), nullptr,
         nullptr},
        {"includeChildren", "includeChildren", "RW", nullptr, QEL_MEMBER_OFFSET(TransformDataSetting, includeChildren),
         1, PackPropertyWord(1, kTypeBool), nullptr, nullptr},
        {"groupLocatorToCenter", "groupLocatorToCenter", "RW", nullptr,
         QEL_MEMBER_OFFSET(TransformDataSetting, groupLocatorToCenter), 1, PackPropertyWord(2, kTypeBool), nullptr,
         nullptr},
        {"checkShear", "checkShear", "RW", nullptr, QEL_MEMBER_OFFSET(TransformDataSetting, checkShear), 1,
         PackPropertyWord(3, kTypeBool), nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {
        "TransformDataSetting", &TransformDataSetting::GetStaticEntityInfo, &PreferenceEntity::GetStaticEntityInfo,
        kProperties, std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("TransformDataSetting"), PreferenceEntity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(TransformDataSetting)), kClassVersion, false,
                                       false, new EntityLoadCreateFuncT<TransformDataSetting>(),
                                       &TransformDataSetting::BindLua, nullptr,
                                       &TransformDataSetting::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void TransformDataSetting::RegisterEntity() {
    EntityInfo* info = GetStaticEntityInfo();
    EntityInfo::RegisterFromDescription(info);
    SetClassCategory(*info, String("Data"));
}

EntityPtr TransformDataSetting::Create() {
    return EntityPtr(new (kPreferenceEntityAlignment, kAllocationTagCore) TransformDataSetting());
}

void TransformDataSetting::ResetToDefault() {
    maintainPosition = true;
    includeChildren = true;
    groupLocatorToCenter = false;
    checkShear = false;
}

void TransformDataSetting::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void TransformDataSetting::BindLuaAllStates() { LuaBindInAllStates(&TransformDataSetting::BindLua); }

}  // namespace qel
