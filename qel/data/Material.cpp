// Materials: the data's class description and body creation, the path handler, the body and the listener.
#include "qel/data/Material.h"

#include <atomic>
#include <iterator>

#include "qel/app/HandlerSlotList.h"
#include "qel/data/EntityClassDictionary.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr uint16_t kBodyVersion = 0;
constexpr size_t kMaterialAlignment = 16;

std::atomic<MaterialListener*> installedListener{nullptr};  // atomic: installed and read from any thread

const String& TextureFileKind() {
    static const String kind("qtex");
    return kind;
}

}  // namespace

void SetMaterialListener(MaterialListener* listener) { installedListener.store(listener, std::memory_order_release); }

MaterialListener* GetMaterialListener() { return installedListener.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------------------------------------------
// MaterialData
// ---------------------------------------------------------------------------------------------------------------
MaterialData::MaterialData(impl::EntityLoadContext& context)
    : Data(context),
      materialName(context),
      shader(context),
      diffuseTexture(context),
      normalTexture(context),
      srmTexture(context),
      materialMapTexture(context),
      materialIndex(impl::LoadedBytes<uint8_t>(&materialIndex)),
      diffuseColor(impl::LoadedBytes<Color>(&diffuseColor)),
      specularColor(impl::LoadedBytes<Color>(&specularColor)),
      qmtrPath(context) {}

const EntityInfo& MaterialData::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* MaterialData::GetStaticEntityInfo() {
    PropertyEventHandler* paths = &impl::MaterialDataPropertyHandler::Get();
    static const PropertyDescription kProperties[] = {
        {"materialName", "materialName", "RW", nullptr, QEL_MEMBER_OFFSET(MaterialData, materialName), 1,
         PackPropertyWord(0, kTypeString), nullptr, nullptr},
        {"shader", "shader", "RW", nullptr, QEL_MEMBER_OFFSET(MaterialData, shader), 1, PackPropertyWord(1, kTypePath),
         nullptr, nullptr},
        {"diffuseTexture", "diffuseTexture", "RW", nullptr, QEL_MEMBER_OFFSET(MaterialData, diffuseTexture), 1,
         PackPropertyWord(kPropertyDiffuseTexture, kTypePath), nullptr, paths},
        {"srmTexture", "srmTexture", "RW", nullptr, QEL_MEMBER_OFFSET(MaterialData, srmTexture), 1,
         PackPropertyWord(kPropertySrmTexture, kTypePath), nullptr, paths},
        {"normalTexture", "normalTexture", "RW", nullptr, QEL_MEMBER_OFFSET(MaterialData, normalTexture), 1,
         PackPropertyWord(kPropertyNormalTexture, kTypePath), nullptr, paths},
        {"materialMapTexture", "materialMapTexture", "RW", nullptr,
         QEL_MEMBER_OFFSET(MaterialData, materialMapTexture), 1,
         PackPropertyWord(kPropertyMaterialMapTexture, kTypePath), nullptr, paths},
        {"materialIndex", "materialIndex", "RW", nullptr, QEL_MEMBER_OFFSET(MaterialData, materialIndex), 1,
         PackPropertyWord(6, kTypeUInt8), nullptr, nullptr},
        {"diffuseColor", "diffuseColor", "RW", nullptr, QEL_MEMBER_OFFSET(MaterialData, diffuseColor), 1,
         PackPropertyWord(7, kTypeColor), nullptr, nullptr},
        {"specularColor", "specularColor", "RW", nullptr, QEL_MEMBER_OFFSET(MaterialData, specularColor), 1,
         PackPropertyWord(8, kTypeColor), nullptr, nullptr},
        {"qmtrPath", "qmtrPath", "rw", nullptr, QEL_MEMBER_OFFSET(MaterialData, qmtrPath), 1,
         PackPropertyWord(kPropertyQmtrPath, kTypePath), nullptr, paths},
    };
    static const ClassDescription kDescription = {"Material", &MaterialData::GetStaticEntityInfo,
                                                  &Data::GetStaticEntityInfo, kProperties, std::size(kProperties),
                                                  nullptr, 0};
    static impl::StaticEntityInfo info(String("Material"), Data::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(MaterialData)), kClassVersion, true, false,
                                       new EntityLoadCreateFuncT<MaterialData>(), &MaterialData::BindLua,
                                       &MaterialData::CreateForScript, &MaterialData::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void MaterialData::RegisterEntity() {
    EntityInfo* info = GetStaticEntityInfo();
    EntityInfo::RegisterFromDescription(info);
    SetClassCategory(*info, String("Material"));
}

EntityPtr MaterialData::Create() { return EntityPtr(new (kMaterialAlignment, kAllocationTagCore) MaterialData()); }

EntityPtr MaterialData::CreateForScript(Lua& /*context*/) { return Create(); }

void MaterialData::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void MaterialData::BindLuaAllStates() { LuaBindInAllStates(&MaterialData::BindLua); }

void MaterialData::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(new (kMaterialAlignment, kAllocationTagCore) MaterialBody(context));
}

// ---------------------------------------------------------------------------------------------------------------
// The path handler
// ---------------------------------------------------------------------------------------------------------------
namespace impl {

bool MaterialDataPropertyHandler::GetFileExtensions(const PropertyAccessContext& context,
                                                    DynamicArray<String>& extensions) {
    if (context.descriptor == nullptr) return false;
    switch (context.descriptor->index) {
        case MaterialData::kPropertyDiffuseTexture:
        case MaterialData::kPropertySrmTexture:
        case MaterialData::kPropertyNormalTexture:
        case MaterialData::kPropertyMaterialMapTexture:
            extensions.PushBack(TextureFileKind());
            return true;
        default:
            return false;
    }
}

MaterialDataPropertyHandler& MaterialDataPropertyHandler::Get() {
    static MaterialDataPropertyHandler handler;
    return handler;
}

}  // namespace impl

// ---------------------------------------------------------------------------------------------------------------
// MaterialBody
// ---------------------------------------------------------------------------------------------------------------
MaterialBody::MaterialBody(impl::HandlerSlotList& slots) : DataBody(slots) {}

const EntityInfo& MaterialBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* MaterialBody::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"MaterialBody", &MaterialBody::GetStaticEntityInfo,
                                                      &DataBody::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("MaterialBody"), DataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(MaterialBody)), kBodyVersion, false, false,
                                       nullptr, &MaterialBody::BindLua, nullptr, &MaterialBody::BindLuaAllStates,
                                       kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void MaterialBody::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void MaterialBody::BindLua(Lua& context) { LuaClassBinder binder(context, *GetStaticEntityInfo()); }

void MaterialBody::BindLuaAllStates() { LuaBindInAllStates(&MaterialBody::BindLua); }

Result MaterialBody::OnSetUp() { return kResultOk; }
void MaterialBody::OnActivate() {}
void MaterialBody::OnDeactivate() {}
void MaterialBody::Refresh() { ReportToListener(); }
void MaterialBody::Update() { ReportToListener(); }
void MaterialBody::OnDataChanged(bool /*changed*/) { HandleDataChange(); }

void MaterialBody::ReportToListener() {
    Data* bound = GetData();
    if (bound == nullptr || !bound->GetEntityInfo().IsKindOf(MaterialData::GetStaticEntityInfo())) return;
    const SharedPtr<impl::HandlerT<Entity>> handle = bound->GetHandler();
    MaterialListener* listener = GetMaterialListener();
    if (listener == nullptr) return;
    if ((GetFlags() & kFlagMaterial) != 0) {
        listener->OnMaterialFlagSet(handle);
    } else {
        listener->OnMaterialFlagClear(handle);
    }
}

}  // namespace qel
