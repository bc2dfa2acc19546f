// qel::DataSetReference: construction, the "referenceFilePath" handler, the load functor that adopts the
// referenced file's data, the overrides around a save, renaming, and the classes' descriptions.
#include "qel/data/DataSetReference.h"

#include <iterator>
#include <new>

#include "qel/app/AllocationContext.h"
#include "qel/app/DataSet.h"
#include "qel/app/EntityLinkResolution.h"
#include "qel/data/EntityClassDictionary.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/entity/ClassDescription.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/LuaClass.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr size_t kReferenceAlignment = 16;
constexpr uint16_t kBodyClassVersion = 0;
constexpr const char* kReferencePathEntry = "referencePath";

// Class tables without methods of their own.
template <class T>
void BindEmptyClass(Lua& context) {
    LuaClassBinder binder(context, *T::GetStaticEntityInfo());
}

template <class T>
void BindEmptyClassAllStates() {
    LuaBindInAllStates(&BindEmptyClass<T>);
}

EntityPtr CreateReferenceForScript(Lua& /*context*/) { return EntityPtr(DataSetReference::Create().Get()); }

DataSetReference::PropertyHandler& GetReferenceHandler() {
    static DataSetReference::PropertyHandler handler;
    return handler;
}

// A registered file that records no failure, or empty.
FilePtr FindUsableFile(const Path& path) {
    FilePtr file = File::GetFile(path);
    if (file && Failed(file->GetLoadResult())) return FilePtr();
    return file;
}

}  // namespace

DataSetReference::DataSetReference() : isReferenceLocked(false) {}

DataSetReference::DataSetReference(impl::EntityLoadContext& context)
    : TransformData(context),
      referenceFilePath(context),
      isReferenceLocked(impl::LoadedBytes<bool>(&isReferenceLocked)),
      dataSetDifference(context) {
    if (referenceFilePath.IsEmpty()) return;
    referenceFile = FindUsableFile(referenceFilePath);
    if (!referenceFile) return;
    EntitySerializer* serializer = context.GetSerializer();
    const uint32_t flags = serializer != nullptr ? serializer->GetOptions().flags : 0;
    LoadFunctor* functor = new (std::nothrow)
        LoadFunctor(serializer, this, flags, context.GetNamedEntities(), GetCurrentAllocationOwner());
    if (functor != nullptr) context.AddPostLoadFunctor(SharedPtr<EntityLoadCallback>(functor));
}

DataSetReference::~DataSetReference() {
    baselines = StringMap<EntityPtrT<EntityDifference>>();
    referencedData = StringMap<EntityHandle>();
    referenceFile.Reset(nullptr);
    pendingDifference.Reset();
    dataSetDifference.Reset();
}

EntityPtrT<DataSetReference> DataSetReference::Create() {
    return EntityPtrT<DataSetReference>(new (kReferenceAlignment, kAllocationTagCore) DataSetReference());
}

void DataSetReference::GetReferencedData(StringMap<EntityPtr>& out) const {
    out = StringMap<EntityPtr>();
    for (int32_t i = referencedData.first; i != -1; i = referencedData.entries[i].next) {
        EntityPtr data = referencedData.values[i].GetEntity();
        if (data) out.Insert(referencedData.entries[i].key, data);
    }
}

void DataSetReference::OnPreSave() {
    dataSetDifference.Reset();
    StringMap<EntityPtr> alive;
    GetReferencedData(alive);
    dataSetDifference = DataSetDifference::Compute(alive, baselines);
    if (dataSetDifference) dataSetDifference->SetOwner(this);
}

void DataSetReference::OnPostSave(bool /*saved*/) { dataSetDifference.Reset(); }

const String& DataSetReference::SetName(const String& text) {
    const String& stored = TransformData::SetName(text);
    StringMap<EntityPtr> alive;
    GetReferencedData(alive);
    for (int32_t i = alive.first; i != -1; i = alive.entries[i].next) {
        Data* data = static_cast<Data*>(alive.values[i].Get());
        const String own = data->GetName();
        data->SetName(own);
    }
    return stored;
}

void DataSetReference::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& context) {
    body.Reset(new (kReferenceAlignment, kAllocationTagCore) DataSetReferenceBody(context));
}

// --- the load functor ------------------------------------------------------------------------------------------

DataSetReference::LoadFunctor::LoadFunctor(EntitySerializer* loadingSerializer, DataSetReference* reference,
                                           uint32_t serializerFlags, StringMap<EntityPtr>* namedEntities,
                                           BlockPackageBase* blockPackage)
    : loadingSerializer_(loadingSerializer),
      reference_(reference),
      serializerFlags_(serializerFlags),
      namedEntities_(namedEntities),
      blockPackage_(blockPackage) {}

void DataSetReference::LoadFunctor::Run() {
    DataSetReference& reference = *reference_;
    if (reference.dataSetDifference) reference.dataSetDifference->SetOwner(&reference);
    // The circle is looked for before the wait: waiting on a file of the circle would load the files of the
    // circle inside one another without end.
    if (loadingSerializer_ != nullptr && !loadingSerializer_->GetPath().IsEmpty() &&
        !FindReferenceCycle(loadingSerializer_->GetPath(), reference.referenceFilePath).IsEmpty()) {
        return;
    }
    File* file = reference.referenceFile.Get();
    if (file == nullptr || Failed(file->WaitForLoad())) return;
    // The referenced entities belong to the package that was current when the reference was read.
    const ScopedAllocationOwner owner(blockPackage_);
    reference.LoadReferencedFile(serializerFlags_, namedEntities_);
}

void DataSetReference::LoadReferencedFile(uint32_t serializerFlags, StringMap<EntityPtr>* namedEntities) {
    String prefix;
    if (namedEntities != nullptr) {
        const EntityPtr* outer = namedEntities->FindValue(String(kReferencePathEntry));
        if (outer != nullptr && *outer &&
            outer->Get()->GetEntityInfo().IsKindOf(PropertyValueEntity::GetStaticEntityInfo())) {
            prefix = static_cast<PropertyValueEntity*>(outer->Get())->GetValue().ToString();
        }
    }
    prefix = String((std::string(prefix.GetText()) + "|" + GetName().GetText()).c_str());

    EntitySerializerOptions options;
    options.flags = serializerFlags;
    const SharedPtr<EntitySerializer> serializer(new EntitySerializer(options));
    if (!serializer) return;
    serializer->GetNamedEntities().Insert(String(kReferencePathEntry), PropertyValueEntity::Create(Value(prefix)));
    if (Failed(serializer->Read(referenceFilePath))) return;

    DataSet* dataSet = nullptr;
    for (uint32_t i = 0; i < serializer->GetEntityCount() && dataSet == nullptr; ++i) {
        Entity* entity = serializer->GetEntity(i).Get();
        if (entity != nullptr && entity->GetEntityInfo().IsKindOf(DataSet::GetStaticEntityInfo())) {
            dataSet = static_cast<DataSet*>(entity);
        }
    }
    if (dataSet == nullptr) return;
    const EntityPtrT<DataSet> heldSet(dataSet);
    ResolveDataLinks(nullptr, *dataSet);

    // Held here: leaving the read data set drops its references.
    DynamicArray<EntityPtrT<Data>> adopted;
    const StringMap<Data*>& index = dataSet->GetDataIndex();
    for (int32_t i = index.first; i != -1; i = index.entries[i].next) {
        Data* data = index.values[i];
        if (data == nullptr) continue;
        referencedData.Insert(data->GetName(), data->GetHandle());
        adopted.PushBack(EntityPtrT<Data>(data));
    }
    const EntityPtrT<DataSet> owner = GetDataSet();
    for (const EntityPtrT<Data>& data : adopted) {
        if (data->GetReference() != nullptr) {
            dataSet->RemoveReferenceData(data.Get());
        } else {
            dataSet->RemoveData(data.Get());
            data->SetReference(this);
        }
        if (owner) owner->AddReferenceData(data.Get());
        if (data->GetEntityInfo().IsKindOf(TransformData::GetStaticEntityInfo())) {
            TransformData* transform = static_cast<TransformData*>(data.Get());
            if (!transform->GetParentHandle()) transform->SetParent(GetHandle());
        }
    }

    baselines = StringMap<EntityPtrT<EntityDifference>>();
    StringMap<EntityPtr> alive;
    GetReferencedData(alive);
    for (int32_t i = alive.first; i != -1; i = alive.entries[i].next) {
        EntityPtrT<EntityDifference> baseline = EntityDifference::Create();
        baseline->TakeSnapshot(*alive.values[i]);
        baselines.Insert(alive.entries[i].key, baseline);
    }

    if (dataSetDifference) {
        dataSetDifference->Apply(alive);
        if (!owner) pendingDifference = dataSetDifference;
        dataSetDifference.Reset();
    }
}

// --- the "referenceFilePath" handler ------------------------------------------------------------------------

bool DataSetReference::PropertyHandler::OnSet(const PropertyAccessContext& context, const Value& value) {
    if (context.descriptor == nullptr || context.descriptor->name != String("referenceFilePath")) return false;
    DataSetReference& reference = *static_cast<DataSetReference*>(static_cast<Entity*>(context.object));
    reference.referenceFilePath = value.ToPath();
    if (reference.referenceFilePath.IsEmpty()) {
        reference.referenceFile.Reset(nullptr);
        return true;
    }
    reference.referenceFile = File::GetFile(reference.referenceFilePath);
    if (reference.referenceFile) {
        reference.referenceFile->WaitForLoad();
    } else {
        reference.referenceFilePath = Path();
    }
    return true;
}

// --- classes -------------------------------------------------------------------------------------------------

const EntityInfo& DataSetReference::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* DataSetReference::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"referenceFilePath", "referenceFilePath", "RW", nullptr,
         QEL_MEMBER_OFFSET(DataSetReference, referenceFilePath), 1, PackPropertyWord(0, kTypePath), nullptr,
         &GetReferenceHandler()},
        {"isReferenceLocked", "isReferenceLocked", "RW", nullptr,
         QEL_MEMBER_OFFSET(DataSetReference, isReferenceLocked), 1, PackPropertyWord(1, kTypeBool), nullptr, nullptr},
        {"dataSetDifference", nullptr, "", nullptr, QEL_MEMBER_OFFSET(DataSetReference, dataSetDifference), 1,
         PackPropertyWord(2, kTypeEntityPtr), &DataSetDifference::GetStaticEntityInfo, nullptr},
    };
    static const ClassDescription kDescription = {"DataSetReference", &DataSetReference::GetStaticEntityInfo,
                                                  &TransformData::GetStaticEntityInfo, kProperties,
                                                  std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("DataSetReference"), TransformData::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(DataSetReference)), kClassVersion, true, false,
                                       new EntityLoadCreateFuncT<DataSetReference>(),
                                       &BindEmptyClass<DataSetReference>, &CreateReferenceForScript,
                                       &BindEmptyClassAllStates<DataSetReference>, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void DataSetReference::RegisterEntity() {
    EntityInfo* info = GetStaticEntityInfo();
    EntityInfo::RegisterFromDescription(info);
    info->SetOwnedProperty(String("dataSetDifference"));
    SetClassCategory(*info, String("Data"));
}

const EntityInfo& DataSetReferenceBody::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* DataSetReferenceBody::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"DataSetReferenceBody",
                                                      &DataSetReferenceBody::GetStaticEntityInfo,
                                                      &TransformDataBody::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("DataSetReferenceBody"), TransformDataBody::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(DataSetReferenceBody)), kBodyClassVersion, false,
                                       false, new EntityLoadCreateFuncT<DataSetReferenceBody>(),
                                       &BindEmptyClass<DataSetReferenceBody>, nullptr,
                                       &BindEmptyClassAllStates<DataSetReferenceBody>, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void RegisterDataSetReferenceClasses() {
    DataSetReference::RegisterEntity();
    EntityInfo::RegisterFromDescription(DataSetReferenceBody::GetStaticEntityInfo());
}

}  // namespace qel
