// qel::DataSetReference: a placed data that pulls the contents of another data-set file into the data set that
// holds it, keeping only the overrides of the referenced data in its own file; and its data body.
#pragma once

#include <cstdint>

#include "qel/data/TransformData.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityPtr.h"
#include "qel/entity/File.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/property/StringMap.h"
#include "qel/serial/DataSetDifference.h"
#include "qel/value/Path.h"

namespace qel {

class BlockPackageBase;
class EntitySerializer;

// Properties after the transform data's: "referenceFilePath" (Path; script "RW" through PropertyHandler),
// "isReferenceLocked" (bool; script "RW"), "dataSetDifference" (owned DataSetDifference: the overrides, filled
// before a save and read after a load). Class "DataSetReference", version 2, super class TransformData, creates
// bodies, loadable, category "Data"; script class "DataSetReference" without methods.
//
// Threads: the thread that owns its data set; the load functor runs in the load's post-load step.
class DataSetReference : public TransformData {
public:
    static constexpr uint16_t kClassVersion = 2;

    // Writes of "referenceFilePath": the path is stored and the file registry's file of it waited for; a path
    // without a registered file is cleared. The referenced data are not reloaded.
    class PropertyHandler final : public PropertyEventHandler {
    public:
        bool OnSet(const PropertyAccessContext& context, const Value& value) override;
    };

    // Run after the whole referencing file was read: loads the referenced file (unless that leads back to a file
    // being loaded) and adopts its data as reference data of the owner data set. Never reports an error.
    class LoadFunctor final : public EntityLoadCallback {
    public:
        LoadFunctor(EntitySerializer* loadingSerializer, DataSetReference* reference, uint32_t serializerFlags,
                    StringMap<EntityPtr>* namedEntities, BlockPackageBase* blockPackage);
        void Run() override;

    private:
        EntitySerializer* loadingSerializer_;  // not owned; outlives the load's callbacks
        EntityPtrT<DataSetReference> reference_;
        uint32_t serializerFlags_;
        StringMap<EntityPtr>* namedEntities_;  // not owned; may be null
        BlockPackageBase* blockPackage_;       // not owned; may be null
    };

    // Empty path, unlocked, no differences, no file, no referenced data.
    DataSetReference();
    // The load constructor: path and overrides as loaded; a path whose file is registered without a failure
    // hands a LoadFunctor to the load.
    explicit DataSetReference(impl::EntityLoadContext& context);
    ~DataSetReference() override;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class and files it under "Data". Main thread (the core module's start).
    static void RegisterEntity();
    // A new reference from the entity block heap.
    static EntityPtrT<DataSetReference> Create();

    // Replaces dataSetDifference with the referenced data's changes against their baselines, owned by this.
    void OnPreSave() override;
    // Releases dataSetDifference.
    void OnPostSave(bool saved) override;
    // Renames this data, then renames each referenced data to its own name, rebuilding its reference path.
    const String& SetName(const String& name) override;
    void CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) override;

    // The referenced data that are still alive, under their names in the referenced file.
    void GetReferencedData(StringMap<EntityPtr>& out) const;
    const EntityPtrT<DataSetDifference>& GetDataSetDifference() const { return dataSetDifference; }
    const EntityPtrT<DataSetDifference>& GetPendingDifference() const { return pendingDifference; }

    Path referenceFilePath;                          // reflected
    bool isReferenceLocked;                          // reflected
    EntityPtrT<DataSetDifference> dataSetDifference;  // reflected, owned
    EntityPtrT<DataSetDifference> pendingDifference;
    FilePtr referenceFile;
    StringMap<EntityHandle> referencedData;
    StringMap<EntityPtrT<EntityDifference>> baselines;

private:
    // Steps 4-10 of the load functor once the referenced file is known to be readable.
    void LoadReferencedFile(uint32_t serializerFlags, StringMap<EntityPtr>* namedEntities);
};

// Class "DataSetReferenceBody", version 0, super class TransformDataBody, loadable; script class without methods.
class DataSetReferenceBody : public TransformDataBody {
public:
    explicit DataSetReferenceBody(impl::HandlerSlotList& slots) : TransformDataBody(slots) {}
    explicit DataSetReferenceBody(impl::EntityLoadContext& context) : TransformDataBody(context) {}
    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
};

// Registers "DataSetReference", then "DataSetReferenceBody". Main thread (the core module's start).
void RegisterDataSetReferenceClasses();

}  // namespace qel
