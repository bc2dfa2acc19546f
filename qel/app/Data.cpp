// qel::Data: names and reference paths, the property handler behind "name" and "referencePath", readiness, the
// referrer set, body lookups, the Lua methods, the owner setter and the class's description.
//
// Map: helpers and the property handler - names - construction and class - slots - data set and paths -
// referrers - bodies - Lua - the owner setter - owners.
#include "qel/app/Data.h"

#include <cctype>
#include <iterator>
#include <new>
#include <string>

#include "qel/app/BlockPackageBase.h"
#include "qel/app/Bucket.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataElement.h"
#include "qel/app/DataSet.h"
#include "qel/data/DataBody.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/entity/PropertyValues.h"
#include "qel/kernel/Allocator.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/serial/PropertyDifference.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

constexpr char kReferenceSeparator = '|';
// Stands for the separator inside one name.
constexpr char kNameSeparator = '$';
constexpr const char* kDefaultDataName = "data";
// References are followed outwards at most this far: a saved chain that loops must not hang the readiness test.
constexpr uint32_t kMaximumReferenceDepth = 256;

// Serves "name" (writes rename through SetName) and "referencePath" (reads the computed path).
class DataPropertyHandler final : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        if (context.descriptor == nullptr || context.descriptor->index != Data::kPropertyReferencePath) return false;
        out = Value(DataOf(context).GetReferencePath());
        return true;
    }
    bool OnSet(const PropertyAccessContext& context, const Value& value) override {
        if (context.descriptor == nullptr || context.descriptor->index != Data::kPropertyName) return false;
        DataOf(context).SetName(value.ToString());
        return true;
    }

private:
    static Data& DataOf(const PropertyAccessContext& context) {
        return *static_cast<Data*>(static_cast<Entity*>(context.object));
    }
};

DataPropertyHandler& GetDataPropertyHandler() {
    static DataPropertyHandler handler;
    return handler;
}

bool IsValidNameByte(unsigned char byte) {
    if (byte >= 0x80) return true;
    return std::isalnum(byte) != 0 || byte == '$' || byte == '-' || byte == '_';
}

String MakeString(const std::string& text) { return String(text.c_str(), static_cast<uint32_t>(text.size())); }

// The "isReferenceLocked" value of a data-set reference; false when it has no such property.
bool IsReferenceLocked(Data& reference) {
    static const String kLockedName("isReferenceLocked");
    const PropertyInfo* locked = FindProperty(reference, kLockedName);
    return locked != nullptr && GetValue(reference, locked).ToBool();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------------------------
String MakeValidName(const String& text) {
    if (text.IsEmpty()) return String(kDefaultDataName);
    std::string valid(text.GetText(), text.GetLength());
    for (char& character : valid) {
        if (!IsValidNameByte(static_cast<unsigned char>(character))) character = '_';
    }
    return MakeString(valid);
}

String NormalizeReferencePath(const String& path) {
    std::string normalized;
    normalized.reserve(path.GetLength());
    const char* text = path.GetText();
    for (uint32_t i = 0; i < path.GetLength(); ++i) {
        if (text[i] == kReferenceSeparator && !normalized.empty() && normalized.back() == kReferenceSeparator) continue;
        normalized.push_back(text[i]);
    }
    return MakeString(normalized);
}

String JoinReferencePath(const String& left, const String& right) {
    if (left.IsEmpty()) return right;
    return NormalizeReferencePath(left + kReferenceSeparator + right);
}

String GetLastPathComponent(const String& path) {
    const char* text = path.GetText();
    for (uint32_t i = path.GetLength(); i > 0; --i) {
        if (text[i - 1] == kReferenceSeparator) return path.Substring(i);
    }
    return path;
}

bool ReferencePathEquals(const String& a, const String& b) {
    if (a.GetLength() != b.GetLength()) return false;
    const auto unify = [](char character) { return character == kNameSeparator ? kReferenceSeparator : character; };
    const char* left = a.GetText();
    const char* right = b.GetText();
    for (uint32_t i = 0; i < a.GetLength(); ++i) {
        if (unify(left[i]) != unify(right[i])) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Construction and class
// ---------------------------------------------------------------------------------------------------------------
Data::Referrers* Data::CreateReferrers() {
    void* block = Allocate(sizeof(Referrers), alignof(Referrers));
    if (block == nullptr) throw std::bad_alloc();
    return ::new (block) Referrers();
}

Data::Data() : referrers_(CreateReferrers()) {}

Data::Data(impl::HandlerSlotList& slots) : Entity(slots), referrers_(CreateReferrers()) {}

Data::Data(Lua& context) : Entity(context), referrers_(CreateReferrers()) {}

Data::Data(impl::EntityLoadContext& context)
    : Entity(context),
      name(context),
      dataSet(context),
      dataTags(context),
      dataUserTags(context),
      reference(nullptr),
      referencePath(name),
      referrers_(CreateReferrers()) {
    DataElementOwnerSetter::Queue(context, this);
}

Data::~Data() {
    for (impl::HandlerT<Entity>* handler : referrers_->handlers) handler->Release();
    referrers_->~Referrers();
    Free(referrers_);
}

const EntityInfo& Data::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Data::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"name", "name", "RW", nullptr, QEL_MEMBER_OFFSET(Data, name), 1, PackPropertyWord(0, kTypeString), nullptr,
         &GetDataPropertyHandler()},
        {"dataSet", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Data, dataSet), 1, PackPropertyWord(1, kTypeEntityHandle),
         nullptr, nullptr},
        {"dataTags", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Data, dataTags), 1,
         PackPropertyWord(2, kTypeUInt8, kContainerStringMap), nullptr, nullptr},
        {"dataUserTags", "dataUserTags", "RW", nullptr, QEL_MEMBER_OFFSET(Data, dataUserTags), 1,
         PackPropertyWord(3, kTypeUInt8, kContainerStringMap), nullptr, nullptr},
        {"referencePath", "referencePath", "R", nullptr, 0, 1,
         PackPropertyWord(4, kTypeString, kContainerStaticArray, kPackedAccessorOnly), nullptr,
         &GetDataPropertyHandler()},
    };
    static const ClassDescription kDescription = {
        "Data", &Data::GetStaticEntityInfo, &Entity::GetStaticEntityInfo, kProperties, std::size(kProperties),
        nullptr, 0};
    // No create functor: a plain data is never made by class name. The block flag is the creates-bodies mark.
    static impl::StaticEntityInfo info(String("Data"), Entity::GetStaticEntityInfo(), static_cast<uint32_t>(sizeof(Data)),
                                       kClassVersion, true, false, nullptr, &Data::BindLua, nullptr,
                                       &Data::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Data::RegisterClass() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

bool Data::IsReady() const {
    const Data* outermost = nullptr;
    const Data* next = reference;
    for (uint32_t depth = 0; next != nullptr && depth < kMaximumReferenceDepth; ++depth) {
        outermost = next;
        next = next->reference;
    }
    if (outermost != nullptr && IsReferenceLocked(*const_cast<Data*>(outermost))) return false;
    const EntityPtrT<DataSet> owner = GetDataSet();
    return owner && owner->IsReady();
}

// ---------------------------------------------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------------------------------------------
void Data::OnPreSave() {}
void Data::OnPostSave(bool /*saved*/) {}

const String& Data::SetName(const String& text) {
    const String valid = MakeValidName(text);
    const EntityPtrT<DataSet> owner = GetDataSet();
    if (owner) {
        const String prefix = reference != nullptr ? reference->GetReferencePath() : String();
        // The set's refusal has no one to go to: the caller only learns the name that holds.
        (void)owner->RenameData(*this, prefix, valid);
    } else {
        SetNameAndReferencePath(valid);
    }
    return name;
}

void Data::CreateDataBody(EntityPtr& body, impl::HandlerSlotList& /*context*/) { body.Reset(); }

bool Data::GetComponentTypes(DynamicArray<String>& types) {
    types.Clear();
    return false;
}

uint32_t Data::GetComponentCount(const String& /*type*/) { return 0; }

void Data::GetComponentPositions(DynamicArray<Vector3>& positions, const String& /*type*/) { positions.Clear(); }

void Data::CreateComponentSet(EntityPtr& set, const String& /*type*/, const DynamicArray<uint32_t>& /*indices*/) {
    set.Reset();
}

void Data::TransformComponents(const Matrix4& /*transform*/, const EntityPtr& /*componentSet*/) {}

void Data::SetNameAndReferencePath(const String& text) {
    name = text;
    referencePath = reference == nullptr ? text
                                         : JoinReferencePath(reference->GetReferencePath(), NormalizeReferencePath(text));
}

void Data::SetReference(Data* owner) {
    reference = owner;
    if (owner != nullptr) AddAnyPropertyListener(this);
}

// ---------------------------------------------------------------------------------------------------------------
// Data set and paths
// ---------------------------------------------------------------------------------------------------------------
EntityPtrT<DataSet> Data::GetDataSet() const {
    const EntityPtr owner = dataSet.GetEntity();
    DataSet* set = EntityCast<DataSet>(owner.Get());
    return EntityPtrT<DataSet>(set);
}

bool Data::IsInEditableDataSet() const {
    const EntityPtrT<DataSet> owner = GetDataSet();
    return owner && owner->IsEditable();
}

Path Data::GetPackagePath() const {
    const EntityPtrT<DataSet> owner = GetDataSet();
    const BlockPackageBase* package = owner ? owner->GetFilePackage() : nullptr;
    return package != nullptr ? package->GetPath() : Path();
}

// ---------------------------------------------------------------------------------------------------------------
// Referrers
// ---------------------------------------------------------------------------------------------------------------
void Data::AddReferrer(Entity* referrer) {
    if (referrer == nullptr) return;
    const SharedPtr<impl::HandlerT<Entity>> handler = referrer->GetHandler();
    if (!handler) return;
    ScopedSpinLock<SpinLock> guard(referrers_->lock);
    if (referrers_->handlers.insert(handler.Get()).second) handler->AddRef();
}

void Data::RemoveReferrer(Entity* referrer) {
    if (referrer == nullptr) return;
    const SharedPtr<impl::HandlerT<Entity>> handler = referrer->GetHandler();
    if (!handler) return;
    bool removed = false;
    {
        ScopedSpinLock<SpinLock> guard(referrers_->lock);
        removed = referrers_->handlers.erase(handler.Get()) != 0;
    }
    // The local pointer still counts it, so the set's reference can go outside the lock.
    if (removed) handler->Release();
}

bool Data::HasReferrer(const Entity* referrer) const {
    if (referrer == nullptr) return false;
    const SharedPtr<impl::HandlerT<Entity>> handler = referrer->GetHandler();
    ScopedSpinLock<SpinLock> guard(referrers_->lock);
    return referrers_->handlers.count(handler.Get()) != 0;
}

EntityPtr Data::GetEditingDataBody() const {
    SharedPtr<impl::HandlerT<Entity>> first;
    {
        ScopedSpinLock<SpinLock> guard(referrers_->lock);
        if (referrers_->handlers.empty()) return EntityPtr();
        first = SharedPtr<impl::HandlerT<Entity>>(*referrers_->handlers.begin());
    }
    return EntityHandle(first.Get()).GetEntity();
}

// ---------------------------------------------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------------------------------------------
EntityPtrT<DataBody> Data::GetDataBodyWithReferrer(const DataBody* referrer) const {
    if (referrer == nullptr) return EntityPtrT<DataBody>();
    const EntityPtrT<DataBodySet> set = referrer->GetDataBodySet();
    if (!set) return EntityPtrT<DataBody>();
    if (set->GetBucket() != nullptr || set->GetBlock() != nullptr) return FindDataBodyInOwnerSet(*set);
    const EntityPtrT<DataSet> owner = GetDataSet();
    const Data* referrerData = referrer->GetData();
    if (!owner || referrerData == nullptr) return EntityPtrT<DataBody>();
    if (owner->GetData(referrerData->GetReferencePath()).Get() != referrerData) return EntityPtrT<DataBody>();
    return set->GetDataBody(referencePath);
}

EntityPtrT<DataBody> Data::FindDataBodyInOwnerSet(const DataBodySet& bodySet) const {
    const EntityPtrT<DataSet> owner = GetDataSet();
    if (owner && owner->GetFilePackage() != nullptr) {
        // A package's data set has its bodies in the body set its block made; a package outside blocks has none.
        return EntityPtrT<DataBody>();
    }
    Bucket* bucket = bodySet.GetBucket();
    if (bucket == nullptr || !owner) return EntityPtrT<DataBody>();
    Bucket* ownerBucket = owner->GetBucket();
    if (ownerBucket != nullptr && ownerBucket->GetEditableDataSet().Get() == owner.Get()) {
        if (bucket->GetEditableDataBodySet().Get() != &bodySet) return EntityPtrT<DataBody>();
        const EntityPtrT<DataBodySet>& editable = ownerBucket->GetEditableDataBodySet();
        return editable ? editable->GetDataBody(referencePath) : EntityPtrT<DataBody>();
    }
    if (ownerBucket != nullptr && ownerBucket != bucket) return EntityPtrT<DataBody>();
    const DataBodySet* made = bucket->FindDataBodySetForDataSet(owner.Get());
    return made != nullptr ? made->GetDataBody(referencePath) : EntityPtrT<DataBody>();
}

Path Data::GetArchivePath() const {
    const EntityPtrT<DataSet> owner = GetDataSet();
    if (!owner) return Path();
    if (Bucket* bucket = owner->GetBucket()) {
        return bucket->GetEditableDataSet().Get() == owner.Get() ? bucket->GetEditableDataSetPathOrVolatile() : Path();
    }
    return owner->GetFilePath();
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void Data::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddMethod("GetDataBodyWithReferrer", &Data::LuaGetDataBodyWithReferrer)
        .AddMethod("GetDataBodyOnEditing", &Data::LuaGetDataBodyOnEditing)
        .AddMethod("IsReference", &Data::LuaIsReference);
}

void Data::BindLuaAllStates() { LuaBindInAllStates(&Data::BindLua); }

int Data::LuaGetDataBodyWithReferrer(Lua& context) {
    lua_State* state = context.GetState();
    static constexpr const char* kNotABody = "arg2 of Data.GetDataBodyWithReferrer() must be a DataBody";
    if (!lua_islightuserdata(state, 2) && lua_type(state, 2) != LUA_TSTRING) return luaL_error(state, "%s", kNotABody);
    const EntityPtr referrer = LuaToEntity(state, 2);
    const DataBody* body = EntityCast<DataBody>(referrer.Get());
    if (body == nullptr) return luaL_error(state, "%s", kNotABody);
    const EntityPtrT<DataBody> found = GetDataBodyWithReferrer(body);
    LuaPushEntity(state, found.Get());
    return 1;
}

int Data::LuaGetDataBodyOnEditing(Lua& context) {
    const EntityPtr body = GetEditingDataBody();
    LuaPushEntity(context.GetState(), body.Get());
    return 1;
}

int Data::LuaIsReference(Lua& context) {
    lua_pushboolean(context.GetState(), reference != nullptr ? 1 : 0);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// The owner setter
// ---------------------------------------------------------------------------------------------------------------
DataElementOwnerSetter::DataElementOwnerSetter(Entity* creator) : creator_(creator) {}

void* DataElementOwnerSetter::operator new(std::size_t size) noexcept {
    return Allocate(size, alignof(DataElementOwnerSetter));
}

void DataElementOwnerSetter::operator delete(void* block) noexcept { Free(block); }

void DataElementOwnerSetter::Queue(impl::EntityLoadContext& context, Entity* creator) {
    auto* setter = new DataElementOwnerSetter(creator);
    if (setter != nullptr) context.AddPostLoadFunctor(SharedPtr<EntityLoadCallback>(setter));
}

void DataElementOwnerSetter::Run() {
    const EntityPtr creator = creator_.GetEntity();
    if (!creator) return;
    const auto adopt = [&creator](const Value& element) {
        const EntityPtr held = element.ToEntityPtr();
        if (DataElement* owned = EntityCast<DataElement>(held.Get())) owned->SetOwner(creator.Get());
    };
    DynamicArray<String> keys;
    for (EntityInfo::PropertyIterator it(&creator->GetEntityInfo()); !it.IsEnd(); it.Next()) {
        const PropertyInfo* info = it.Get();
        if (info->type != kTypeEntityPtr || (info->flags & PropertyInfo::kFlagMarker1) == 0) continue;
        if (info->container == kContainerStaticArray || info->container == kContainerDynamicArray) {
            const uint32_t count = GetArraySize(*creator, info);
            for (uint32_t i = 0; i < count; ++i) adopt(GetStoredValue(*creator, info, i));
        } else if (info->container == kContainerStringMap) {
            GetPropertyKeys(*creator, info, keys);
            for (const String& key : keys) adopt(GetStoredValueByKey(*creator, info, key));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Owners
// ---------------------------------------------------------------------------------------------------------------
EntityPtrT<Data> GetOwnerData(Entity* entity) {
    if (Data* data = EntityCast<Data>(entity)) return EntityPtrT<Data>(data);
    if (const DataElement* element = EntityCast<DataElement>(entity)) return element->GetOwnerData();
    if (const PropertyDifference* difference = EntityCast<PropertyDifference>(entity)) {
        Entity* recorded = difference->GetEntity();
        if (Data* data = EntityCast<Data>(recorded)) return EntityPtrT<Data>(data);
        if (const DataElement* element = EntityCast<DataElement>(recorded)) return element->GetOwnerData();
    }
    return EntityPtrT<Data>();
}

}  // namespace qel
