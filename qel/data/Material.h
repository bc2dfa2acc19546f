// Materials: qel::MaterialData (class "Material"), the authored shader, textures, index and colours of a
// material, and its body qel::MaterialBody, which reports the material to a process-wide listener when updated.
#pragma once

#include <cstdint>

#include "qel/app/Data.h"
#include "qel/data/DataBody.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/kernel/SharedObject.h"
#include "qel/value/Color.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class Lua;

namespace impl {
class EntityLoadContext;
class HandlerSlotList;
}  // namespace impl

// Told about a material each time its body is refreshed or updated, with a counted reference to the handle of
// the material data. Nothing in the engine installs one. Called on the thread that updates the body set.
class MaterialListener {
public:
    virtual ~MaterialListener() = default;
    // Bit 1 of the body's flags is set.
    virtual void OnMaterialFlagSet(const SharedPtr<impl::HandlerT<Entity>>& material) = 0;
    // Bit 1 is clear (always, for the engine's own bodies).
    virtual void OnMaterialFlagClear(const SharedPtr<impl::HandlerT<Entity>>& material) = 0;
};

// Installs the process-wide listener (null: none); the caller keeps it alive while installed. Any thread.
void SetMaterialListener(MaterialListener* listener);
// The installed listener, or null. Any thread.
MaterialListener* GetMaterialListener();

// Properties, by index (all single): 0 "materialName" (String, "RW"), 1 "shader" (Path, "RW"), 2 "diffuseTexture",
// 3 "srmTexture", 4 "normalTexture", 5 "materialMapTexture" (Path, "RW", through the handler), 6 "materialIndex"
// (uint8, "RW"), 7 "diffuseColor" (Color, "RW", default white), 8 "specularColor" (Color, "RW", default 0),
// 9 "qmtrPath" (Path, "rw", through the handler). The normal texture is stored before the srm texture.
//
// Class "Material", version 5, super class Data, loadable, default creator, block, category "Material"; script
// class "Material" without functions of its own. Creates a MaterialBody.
//
// Threads: the thread that owns its data set.
class MaterialData : public Data {
public:
    static constexpr uint16_t kClassVersion = 5;
    // Property indices within the class map.
    static constexpr int16_t kPropertyDiffuseTexture = 2;
    static constexpr int16_t kPropertySrmTexture = 3;
    static constexpr int16_t kPropertyNormalTexture = 4;
    static constexpr int16_t kPropertyMaterialMapTexture = 5;
    static constexpr int16_t kPropertyQmtrPath = 9;

    // The defaults above.
    MaterialData() = default;
    // The load constructor: the loaded values stay.
    explicit MaterialData(impl::EntityLoadContext& context);
    ~MaterialData() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class, then files it under "Material". Main thread (the core module's start).
    static void RegisterEntity();
    // A new material with the defaults, from the entity block heap (the default creator).
    static EntityPtr Create();

    // A new MaterialBody built over context's slots, from the entity block heap.
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override;

    String materialName;                             // reflected: "materialName"
    Path shader;                                     // reflected: "shader"
    Path diffuseTexture;                             // reflected: "diffuseTexture"
    Path normalTexture;                              // reflected: "normalTexture"
    Path srmTexture;                                 // reflected: "srmTexture"
    Path materialMapTexture;                         // reflected: "materialMapTexture"
    uint8_t materialIndex = 0;                       // reflected: "materialIndex"
    Color diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};      // reflected: "diffuseColor"
    Color specularColor{0.0f, 0.0f, 0.0f, 0.0f};     // reflected: "specularColor"
    Path qmtrPath;                                   // reflected: "qmtrPath"

private:
    static EntityPtr CreateForScript(Lua& context);
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

namespace impl {

// The file kinds of the material's paths: "qtex" for the four textures; nothing (not handled) for "qmtrPath".
class MaterialDataPropertyHandler final : public PropertyEventHandler {
public:
    bool GetFileExtensions(const PropertyAccessContext& context, DynamicArray<String>& extensions) override;
    // The one instance attached to the five path properties.
    static MaterialDataPropertyHandler& Get();
};

}  // namespace impl

// Class "MaterialBody", version 0, super class DataBody, no fields of its own; script class "MaterialBody"
// without functions of its own. Made by MaterialData::CreateDataBody.
class MaterialBody : public DataBody {
public:
    // Bit 1 of the flags, left free for derived classes; nothing sets it for material bodies.
    static constexpr uint32_t kFlagMaterial = 0x2;

    explicit MaterialBody(impl::HandlerSlotList& slots);
    ~MaterialBody() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // Set-up, activation and deactivation do nothing for a material.
    Result OnSetUp() override;
    void OnActivate() override;
    void OnDeactivate() override;
    // Both report the bound material to the listener (ReportToListener).
    void Refresh() override;
    void Update() override;
    // The data changed: the base body's HandleDataChange.
    void OnDataChanged(bool changed) override;

private:
    // With a bound "Material" and an installed listener: OnMaterialFlagSet when bit 1 is set, else
    // OnMaterialFlagClear, with a counted reference to the data's handle.
    void ReportToListener();
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
};

}  // namespace qel
