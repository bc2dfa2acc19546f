// The serializer's fixture classes: their storage, load constructors and registration, sample sets, the
// canonical text of an entity list, and a temporary folder for test files.
#include "qel/serial/tests/SerialFixture.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <limits>
#include <type_traits>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/DynamicPropertyTable.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertySetters.h"
#include "qel/property/PropertyInfo.h"
#include "qel/serial/EnumRegistry.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

// ---- saved forms resolved by the loaded constructors ----

template <class T>
void ResolveLoadedValue(T& value, impl::EntityLoadContext& context) {
    if constexpr (std::is_same_v<T, String> || std::is_same_v<T, Path> || std::is_same_v<T, EntityHandle> ||
                  std::is_same_v<T, EntityLink>) {
        value.ResolveLoaded(context);
    } else if constexpr (std::is_same_v<T, EntityPtr>) {
        uint64_t saved = 0;
        std::memcpy(&saved, static_cast<const void*>(&value), sizeof(saved));
        ::new (static_cast<void*>(&value))
            EntityPtr(EntityPtr::Adopt(impl::AcquireLoadedEntity(context, static_cast<uintptr_t>(saved))));
    } else if constexpr (std::is_same_v<T, FilePtr>) {
        value.ResolveLoaded(context, nullptr);
    } else {
        (void)value;
        (void)context;
    }
}

template <class T>
void ResolveLoadedArray(DynamicArray<T>& array, impl::EntityLoadContext& context) {
    for (uint32_t i = 0; i < array.count; ++i) ResolveLoadedValue(array.data[i], context);
}

// ---- registration helpers ----

template <class T>
uintptr_t SlotOffset(int container) {
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") switch (container) {
        case kContainerStaticArray: return offsetof(SerialSlots<T>, fixed);
        case kContainerDynamicArray: return offsetof(SerialSlots<T>, dynamic);
        case kContainerStringMap: return offsetof(SerialSlots<T>, map);
        default: return offsetof(SerialSlots<T>, list);
    }
    _Pragma("GCC diagnostic pop")
}

constexpr const char* kContainerSuffixes[] = {"_fixed", "_dynamic", "_map", "_list"};

template <class T>
void AddSlotProperties(EntityInfo* info, uintptr_t base) {
    const int32_t type = PropertyTypeOf<T>::kId;
    const std::string typeName = GetPropertyTypeName(type).GetText();
    for (int container = 0; container < 4; ++container) {
        const std::string name = typeName + kContainerSuffixes[container];
        const uint32_t arraySize = container == kContainerStaticArray ? SerialSlots<T>::kFixedSize : 1;
        info->AddProperty(PropertyInfo::Create(type, name.c_str(), base + SlotOffset<T>(container), arraySize,
                                               container, kStorageInstance, nullptr, nullptr));
    }
}

EnumInfo* MakeEnum(int32_t kind, const char* name, std::initializer_list<std::pair<int32_t, const char*>> values) {
    EnumInfo* info = RegisterEnumInfo(kind, String(name), static_cast<uint32_t>(values.size()));
    for (const auto& [value, valueName] : values) info->AddValue(value, String(valueName));
    return info;
}

// ---- the canonical text ----

using Positions = std::map<const Entity*, uint32_t>;

std::string Reference(const Entity* entity, const Positions& positions) {
    if (entity == nullptr) return "#null";
    const auto found = positions.find(entity);
    return found != positions.end() ? "#" + std::to_string(found->second) : "#outside";
}

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

template <class T>
std::string Describe(const T& value, const Positions& positions) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(static_cast<std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return Number(value);
    } else if constexpr (std::is_same_v<T, String> || std::is_same_v<T, Path>) {
        return "\"" + std::string(value.GetText()) + "\"";
    } else if constexpr (std::is_same_v<T, EntityPtr>) {
        return Reference(value.Get(), positions);
    } else if constexpr (std::is_same_v<T, EntityHandle>) {
        return "handle " + Reference(value.GetEntity().Get(), positions);
    } else if constexpr (std::is_same_v<T, EntityLink>) {
        return "link " + Reference(value.handle.GetEntity().Get(), positions) + " " + value.packagePath.GetText() +
               "|" + value.archivePath.GetText() + "|" + value.nameInArchive.GetText();
    } else if constexpr (std::is_same_v<T, FilePtr>) {
        return std::string("file ") + value.GetPath().GetText();
    } else if constexpr (std::is_same_v<T, Vector3>) {
        return "(" + Number(value.x) + " " + Number(value.y) + " " + Number(value.z) + ")";
    } else if constexpr (std::is_same_v<T, Vector4> || std::is_same_v<T, Quat>) {
        return "(" + Number(value.x) + " " + Number(value.y) + " " + Number(value.z) + " " + Number(value.w) + ")";
    } else if constexpr (std::is_same_v<T, Color>) {
        return "rgba(" + Number(value.r) + " " + Number(value.g) + " " + Number(value.b) + " " + Number(value.a) + ")";
    } else if constexpr (std::is_same_v<T, Matrix3> || std::is_same_v<T, Matrix4>) {
        std::string text = "[";
        for (const auto& column : value.columns) text += Describe(column, positions);
        return text + "]";
    } else {
        static_assert(std::is_same_v<T, math::WideVector3>);
        return "wide(" + Number(value.x) + " " + Number(value.y) + " " + Number(value.z) + " " +
               std::to_string(value.blockX) + " " + std::to_string(value.blockZ) + ")";
    }
}

template <class T>
std::string DescribeStorage(const PropertyInfo& info, const void* storage, const Positions& positions) {
    std::string text;
    switch (info.container) {
        case kContainerStaticArray:
            for (uint32_t i = 0; i < info.arraySize; ++i) text += " " + Describe(static_cast<const T*>(storage)[i], positions);
            break;
        case kContainerDynamicArray:
            for (const T& element : *static_cast<const DynamicArray<T>*>(storage)) text += " " + Describe(element, positions);
            break;
        case kContainerStringMap: {
            const auto& map = *static_cast<const StringMap<T>*>(storage);
            for (int32_t i = map.first; i != -1; i = map.entries[i].next) {
                text += std::string(" ") + map.entries[i].key.GetText() + "=" + Describe(map.values[i], positions);
            }
            break;
        }
        case kContainerList: {
            const auto& list = *static_cast<const List<T>*>(storage);
            for (int32_t i = list.first; i != -1; i = list.entries[i].next) text += " " + Describe(list.ValueAt(i), positions);
            break;
        }
        default:
            text = " ?";
            break;
    }
    return text;
}

std::string DescribeProperty(const PropertyInfo& info, const void* owner, const Positions& positions) {
    const void* storage = static_cast<const unsigned char*>(owner) + info.offset;
    std::string head = std::string(info.name.GetText()) + " " + GetPropertyTypeName(info.type).GetText() + " " +
                       GetContainerName(info.container).GetText() + ":";
    switch (info.type) {
#define QEL_DESCRIBE_CASE(T) \
    case PropertyTypeOf<T>::kId: return head + DescribeStorage<T>(info, storage, positions);
        QEL_PROPERTY_VALUE_TYPES(QEL_DESCRIBE_CASE)
#undef QEL_DESCRIBE_CASE
        default:
            return head + " (not described)";
    }
}

}  // namespace

// ---- slots ----

template <class T>
SerialSlots<T>::SerialSlots() {
    for (uint32_t i = 0; i < kFixedSize; ++i) ::new (static_cast<void*>(fixed + i * sizeof(T))) T();
}

template <class T>
SerialSlots<T>::SerialSlots(impl::EntityLoadContext& context) : dynamic(context), map(context), list(context) {
    for (uint32_t i = 0; i < kFixedSize; ++i) ResolveLoadedValue(Fixed()[i], context);
    ResolveLoadedArray(dynamic, context);
    for (int32_t i = map.first; i != -1; i = map.entries[i].next) ResolveLoadedValue(map.values[i], context);
    for (int32_t i = list.first; i != -1; i = list.entries[i].next) ResolveLoadedValue(list.ValueAt(i), context);
}

template <class T>
SerialSlots<T>::~SerialSlots() {
    for (uint32_t i = 0; i < kFixedSize; ++i) Fixed()[i].~T();
}

#define QEL_INSTANTIATE_SLOTS(T) template struct SerialSlots<T>;
QEL_PROPERTY_VALUE_TYPES(QEL_INSTANTIATE_SLOTS)
#undef QEL_INSTANTIATE_SLOTS

// ---- classes ----

EntityInfo* SerialBase::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(SerialBase)), "QelCore", kAllocationTagCore,
                                       Entity::GetStaticEntityInfo());
    return info.Get();
}

SerialNode::SerialNode() : kind(0), roles(0), rating(0.0f) {}

SerialNode::SerialNode(impl::EntityLoadContext& context)
    : SerialBase(context), label(context), children(context), parent(context), link(context), file(context) {
    ResolveLoadedArray(children, context);
}

void SerialNode::AddChild(SerialNode* child) {
    children.PushBack(EntityPtr(child));
    child->parent = EntityHandle(this);
}

EntityInfo* SerialNode::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(SerialNode)), "QelCore", kAllocationTagCore,
                                       SerialBase::GetStaticEntityInfo());
    return info.Get();
}

SerialAll::SerialAll(impl::EntityLoadContext& context)
    : SerialBase(context),
      int8s(context), uint8s(context), int16s(context), uint16s(context), int32s(context), uint32s(context),
      int64s(context), uint64s(context), floats(context), doubles(context), bools(context), strings(context),
      paths(context), pointers(context), vector3s(context), vector4s(context), quats(context), matrix3s(context),
      matrix4s(context), colors(context), files(context), handles(context), links(context), wides(context) {}

EntityInfo* SerialAll::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(SerialAll)), "QelCore", kAllocationTagCore,
                                       SerialBase::GetStaticEntityInfo());
    return info.Get();
}

EntityInfo* SerialUnloadable::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(SerialUnloadable)), "QelCore",
                                       kAllocationTagCore, SerialBase::GetStaticEntityInfo());
    return info.Get();
}

namespace {

void RegisterOnce() {
    EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo());

    EntityInfo* base = SerialBase::GetStaticEntityInfo();
    EntityInfo::RegisterClass(String("SerialFixtureBase"), base);
    base->SetVersion(1);
    base->SetCreateFunc(new EntityLoadCreateFuncT<SerialBase>());
    base->AddProperty(PropertyInfo::Create(kTypeInt32, "baseValue", QEL_MEMBER_OFFSET(SerialBase, baseValue), 1,
                                           kContainerStaticArray, kStorageInstance, nullptr, nullptr));

    EnumInfo* kinds = MakeEnum(EnumInfo::kKindEnumeration, "SerialFixtureKind",
                               {{0, "Striker"}, {1, "Keeper"}, {2, "Defender"}});
    EnumInfo* roles = MakeEnum(EnumInfo::kKindFlags, "SerialFixtureRoles",
                               {{1, "Captain"}, {2, "PenaltyTaker"}, {4, "FreeKickTaker"}});
    EntityInfo* node = SerialNode::GetStaticEntityInfo();
    EntityInfo::RegisterClass(String("SerialFixtureNode"), node);
    node->SetVersion(3);
    node->SetCreateFunc(new EntityLoadCreateFuncT<SerialNode>());
    auto add = [node](int32_t type, const char* name, uintptr_t offset, int32_t container, const EntityInfo* ptrType,
                      EnumInfo* enumInfo) {
        PropertyInfo* info =
            PropertyInfo::Create(type, name, offset, 1, container, kStorageInstance, ptrType, enumInfo);
        node->AddProperty(info);
        return info;
    };
    add(kTypeString, "label", QEL_MEMBER_OFFSET(SerialNode, label), kContainerStaticArray, nullptr, nullptr);
    add(kTypeEntityPtr, "children", QEL_MEMBER_OFFSET(SerialNode, children), kContainerDynamicArray, node, nullptr);
    node->SetPropertyFlag2(String("children"));
    add(kTypeEntityHandle, "parent", QEL_MEMBER_OFFSET(SerialNode, parent), kContainerStaticArray, nullptr, nullptr);
    add(kTypeEntityLink, "link", QEL_MEMBER_OFFSET(SerialNode, link), kContainerStaticArray, nullptr, nullptr);
    add(kTypeFilePtr, "file", QEL_MEMBER_OFFSET(SerialNode, file), kContainerStaticArray, nullptr, nullptr);
    add(kTypeInt32, "kind", QEL_MEMBER_OFFSET(SerialNode, kind), kContainerStaticArray, nullptr, kinds);
    add(kTypeUInt32, "roles", QEL_MEMBER_OFFSET(SerialNode, roles), kContainerStaticArray, nullptr, roles);
    PropertyInfo* rating =
        add(kTypeFloat, "rating", QEL_MEMBER_OFFSET(SerialNode, rating), kContainerStaticArray, nullptr, nullptr);
    node->AddPropertyAccessor(rating, String("Rating"), 1, 1, nullptr);
    node->AddAccessorOnlyProperty(PropertyInfo::Create(kTypeInt32, "labelLength", 0, 1, kContainerStaticArray,
                                                       kStorageInstance, nullptr, nullptr));

    EntityInfo* all = SerialAll::GetStaticEntityInfo();
    EntityInfo::RegisterClass(String("SerialFixtureAll"), all);
    all->SetCreateFunc(new EntityLoadCreateFuncT<SerialAll>());
    AddSlotProperties<int8_t>(all, QEL_MEMBER_OFFSET(SerialAll, int8s));
    AddSlotProperties<uint8_t>(all, QEL_MEMBER_OFFSET(SerialAll, uint8s));
    AddSlotProperties<int16_t>(all, QEL_MEMBER_OFFSET(SerialAll, int16s));
    AddSlotProperties<uint16_t>(all, QEL_MEMBER_OFFSET(SerialAll, uint16s));
    AddSlotProperties<int32_t>(all, QEL_MEMBER_OFFSET(SerialAll, int32s));
    AddSlotProperties<uint32_t>(all, QEL_MEMBER_OFFSET(SerialAll, uint32s));
    AddSlotProperties<int64_t>(all, QEL_MEMBER_OFFSET(SerialAll, int64s));
    AddSlotProperties<uint64_t>(all, QEL_MEMBER_OFFSET(SerialAll, uint64s));
    AddSlotProperties<float>(all, QEL_MEMBER_OFFSET(SerialAll, floats));
    AddSlotProperties<double>(all, QEL_MEMBER_OFFSET(SerialAll, doubles));
    AddSlotProperties<bool>(all, QEL_MEMBER_OFFSET(SerialAll, bools));
    AddSlotProperties<String>(all, QEL_MEMBER_OFFSET(SerialAll, strings));
    AddSlotProperties<Path>(all, QEL_MEMBER_OFFSET(SerialAll, paths));
    AddSlotProperties<EntityPtr>(all, QEL_MEMBER_OFFSET(SerialAll, pointers));
    AddSlotProperties<Vector3>(all, QEL_MEMBER_OFFSET(SerialAll, vector3s));
    AddSlotProperties<Vector4>(all, QEL_MEMBER_OFFSET(SerialAll, vector4s));
    AddSlotProperties<Quat>(all, QEL_MEMBER_OFFSET(SerialAll, quats));
    AddSlotProperties<Matrix3>(all, QEL_MEMBER_OFFSET(SerialAll, matrix3s));
    AddSlotProperties<Matrix4>(all, QEL_MEMBER_OFFSET(SerialAll, matrix4s));
    AddSlotProperties<Color>(all, QEL_MEMBER_OFFSET(SerialAll, colors));
    AddSlotProperties<FilePtr>(all, QEL_MEMBER_OFFSET(SerialAll, files));
    AddSlotProperties<EntityHandle>(all, QEL_MEMBER_OFFSET(SerialAll, handles));
    AddSlotProperties<EntityLink>(all, QEL_MEMBER_OFFSET(SerialAll, links));
    AddSlotProperties<math::WideVector3>(all, QEL_MEMBER_OFFSET(SerialAll, wides));

    EntityInfo* unloadable = SerialUnloadable::GetStaticEntityInfo();
    EntityInfo::RegisterClass(String("SerialFixtureUnloadable"), unloadable);
    unloadable->AddProperty(PropertyInfo::Create(kTypeEntityPtr, "held", QEL_MEMBER_OFFSET(SerialUnloadable, held), 1,
                                                 kContainerStaticArray, kStorageInstance, nullptr, nullptr));
}

// Sample values: exact in the six decimals of "%f".
template <class T>
T Sample(uint32_t i, Entity* first, Entity* second) {
    const auto n = static_cast<int32_t>(i);
    if constexpr (std::is_same_v<T, bool>) {
        return (i & 1) != 0;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return i % 3 == 0 ? std::numeric_limits<T>::min() : static_cast<T>(-3 * n - 1);
    } else if constexpr (std::is_integral_v<T>) {
        return i % 3 == 0 ? std::numeric_limits<T>::max() : static_cast<T>(5 * i + 2);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(n) * static_cast<T>(0.25) - static_cast<T>(1.5);
    } else if constexpr (std::is_same_v<T, String>) {
        return String::Format("text %u <&\"'>", i);
    } else if constexpr (std::is_same_v<T, Path>) {
        return Path(String::Format("/Assets/data/file%u.qel2", i));
    } else if constexpr (std::is_same_v<T, EntityPtr>) {
        return EntityPtr(i % 3 == 2 ? nullptr : (i % 2 == 0 ? first : second));
    } else if constexpr (std::is_same_v<T, EntityHandle>) {
        return EntityHandle(i % 3 == 2 ? nullptr : (i % 2 == 0 ? second : first));
    } else if constexpr (std::is_same_v<T, EntityLink>) {
        return EntityLink(i % 2 == 0 ? first : nullptr, Path(String::Format("/pkg%u", i)), Path("arc"),
                          String::Format("name%u", i));
    } else if constexpr (std::is_same_v<T, FilePtr>) {
        return FilePtr(Path(String::Format("/Assets/missing/file%u.raw", i)));
    } else if constexpr (std::is_same_v<T, Vector3>) {
        return Vector3(0.5f * static_cast<float>(n), -1.25f, 3.0f);
    } else if constexpr (std::is_same_v<T, Vector4>) {
        return Vector4(1.0f, 0.5f * static_cast<float>(n), -2.0f, 0.125f);
    } else if constexpr (std::is_same_v<T, Quat>) {
        return Quat(0.0f, 0.5f, -0.5f, 0.25f * static_cast<float>(n));
    } else if constexpr (std::is_same_v<T, Matrix3>) {
        return Matrix3(Vector3(1.5f, 0, 0), Vector3(0, static_cast<float>(n), 0), Vector3(0, 0, -2.5f));
    } else if constexpr (std::is_same_v<T, Matrix4>) {
        return Matrix4(Vector4(1, 2, 3, 4), Vector4(0.5f, 0, 0, static_cast<float>(n)), Vector4(0, 0, 1, 0),
                       Vector4(-1, -2, -3, 1));
    } else if constexpr (std::is_same_v<T, Color>) {
        return Color(0.25f, 0.5f, 0.75f, static_cast<float>(i % 2));
    } else {
        math::WideVector3 value;
        value.x = 1.5f;
        value.y = -0.5f * static_cast<float>(n);
        value.z = 2.0f;
        value.blockX = static_cast<int16_t>(-n);
        value.blockZ = static_cast<int16_t>(n + 3);
        return value;
    }
}

template <class T>
void FillSlots(SerialSlots<T>& slots, Entity* first, Entity* second, uint32_t seed) {
    for (uint32_t i = 0; i < SerialSlots<T>::kFixedSize; ++i) slots.Fixed()[i] = Sample<T>(seed + i, first, second);
    for (uint32_t i = 0; i < 3; ++i) slots.dynamic.PushBack(Sample<T>(seed + 7 + i, first, second));
    slots.map.Insert(String("home"), Sample<T>(seed + 3, first, second));
    slots.map.Insert(String("away"), Sample<T>(seed + 4, first, second));
    slots.list.PushBack(Sample<T>(seed + 5, first, second));
    slots.list.PushBack(Sample<T>(seed + 6, first, second));
}

}  // namespace

void RegisterSerialFixture() {
    static std::once_flag once;
    std::call_once(once, RegisterOnce);
}

void SerialAll::Fill(Entity* first, Entity* second, uint32_t seed) {
    FillSlots(int8s, first, second, seed);
    FillSlots(uint8s, first, second, seed);
    FillSlots(int16s, first, second, seed);
    FillSlots(uint16s, first, second, seed);
    FillSlots(int32s, first, second, seed);
    FillSlots(uint32s, first, second, seed);
    FillSlots(int64s, first, second, seed);
    FillSlots(uint64s, first, second, seed);
    FillSlots(floats, first, second, seed);
    FillSlots(doubles, first, second, seed);
    FillSlots(bools, first, second, seed);
    FillSlots(strings, first, second, seed);
    FillSlots(paths, first, second, seed);
    FillSlots(pointers, first, second, seed);
    FillSlots(vector3s, first, second, seed);
    FillSlots(vector4s, first, second, seed);
    FillSlots(quats, first, second, seed);
    FillSlots(matrix3s, first, second, seed);
    FillSlots(matrix4s, first, second, seed);
    FillSlots(colors, first, second, seed);
    FillSlots(files, first, second, seed);
    FillSlots(handles, first, second, seed);
    FillSlots(links, first, second, seed);
    FillSlots(wides, first, second, seed);
}

SerialTree MakeSerialTree() {
    RegisterSerialFixture();
    SerialTree tree;
    tree.root = EntityPtrT<SerialNode>(new SerialNode());
    tree.a = EntityPtrT<SerialNode>(new SerialNode());
    tree.b = EntityPtrT<SerialNode>(new SerialNode());
    tree.c = EntityPtrT<SerialNode>(new SerialNode());
    tree.d = EntityPtrT<SerialNode>(new SerialNode());
    const char* labels[] = {"root", "a", "b", "c", "d"};
    SerialNode* nodes[] = {tree.root.Get(), tree.a.Get(), tree.b.Get(), tree.c.Get(), tree.d.Get()};
    for (uint32_t i = 0; i < 5; ++i) {
        SerialNode& node = *nodes[i];
        node.label = String(labels[i]);
        node.kind = static_cast<int32_t>(i % 3);
        node.roles = i == 0 ? 5u : i;  // Captain | FreeKickTaker for the root
        node.rating = 0.5f * static_cast<float>(i) + 6.25f;
        node.baseValue = static_cast<int32_t>(100 + i);
        node.link = EntityLink(tree.root.Get(), Path("/pkg/main"), Path("squad.arc"), String(labels[i]));
        node.file = FilePtr(Path(String::Format("/Assets/kits/%s.tex", labels[i])));
    }
    tree.root->AddChild(tree.a.Get());
    tree.root->AddChild(tree.b.Get());
    tree.a->AddChild(tree.c.Get());
    tree.b->children.PushBack(EntityPtr(tree.c.Get()));  // shared: c's parent stays a

    AddDynamicProperty(*tree.b, kTypeFloat, String("speed"), 2, kContainerStaticArray);
    AddDynamicProperty(*tree.b, kTypeString, String("nickname"), 1, kContainerStringMap);
    AddDynamicProperty(*tree.c, kTypeEntityPtr, String("marks"), 1, kContainerDynamicArray);
    const PropertyInfo* speed = FindDynamicProperty(*tree.b, String("speed"));
    SetPropertyAt<float>(*tree.b, speed, 0, 7.5f, false);
    SetPropertyAt<float>(*tree.b, speed, 1, -0.25f, false);
    AddPropertyByKey<String>(*tree.b, FindDynamicProperty(*tree.b, String("nickname")), String("fans"),
                             String("The Wall"), true);
    AppendProperty<EntityPtr>(*tree.c, FindDynamicProperty(*tree.c, String("marks")), EntityPtr(tree.d.Get()));
    return tree;
}

std::string DescribeEntityList(const EntitySerializer& serializer) {
    Positions positions;
    for (uint32_t i = 0; i < serializer.GetEntityCount(); ++i) positions[serializer.GetEntity(i).Get()] = i;
    std::string text;
    for (uint32_t i = 0; i < serializer.GetEntityCount(); ++i) {
        const Entity& entity = *serializer.GetEntity(i);
        text += "[" + std::to_string(i) + "] " + entity.GetEntityInfo().name.GetText() + "\n";
        for (EntityInfo::PropertyIterator it(&entity.GetEntityInfo()); !it.IsEnd(); it.Next()) {
            const PropertyInfo& info = *it.Get();
            if ((info.flags & PropertyInfo::kFlagAccessorOnly) != 0) continue;
            text += "  " + DescribeProperty(info, &entity, positions) + "\n";
        }
        if (const DynamicPropertyTable* table = entity.GetDynamicPropertyTable()) {
            for (DynamicPropertyIterator it = DynamicPropertiesBegin(entity); !it.AtEnd(); ++it) {
                text += "  +" + DescribeProperty(*it, table->storageBlock, positions) + "\n";
            }
        }
    }
    return text;
}

// ---- temporary folders ----

TemporaryFolder::TemporaryFolder() {
    static std::mutex mutex;
    static std::mt19937_64 random(std::random_device{}());
    std::lock_guard<std::mutex> hold(mutex);
    for (;;) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("qel-serial-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            folder_ = candidate.string();
            return;
        }
    }
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string TemporaryFolder::PathOf(const std::string& name) const { return folder_ + "/" + name; }

std::string TemporaryFolder::Write(const std::string& name, const std::string& text) const {
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

std::string TemporaryFolder::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qel::test
