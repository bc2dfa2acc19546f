// The fixture class set of the serializer's tests and benchmark: a class holding each of the 24 value types in
// each of the four containers, a node class with an owned EntityPtr tree, a weak parent handle, a link, a file
// pointer, enumerations, accessor properties and a version, a class that cannot be loaded, and a canonical text
// of an entity set to compare a set with its copy read back.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/File.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/List.h"
#include "qel/property/StringMap.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/value/Color.h"
#include "qel/value/Math.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"
#include "qel/value/WideVector3.h"

namespace qel::test {

// One element type in all four containers. The two fixed elements live in raw storage so that the loaded form
// keeps what a load wrote into them (a member array of T would be default-constructed over it).
template <class T>
struct SerialSlots {
    static constexpr uint32_t kFixedSize = 2;

    SerialSlots();
    // The loaded form: keeps the bytes, then resolves the saved forms (strings, paths, entity pointers, handles,
    // links and file pointers) through context.
    explicit SerialSlots(impl::EntityLoadContext& context);
    SerialSlots(const SerialSlots&) = delete;
    SerialSlots& operator=(const SerialSlots&) = delete;
    ~SerialSlots();

    T* Fixed() { return std::launder(reinterpret_cast<T*>(fixed)); }
    const T* Fixed() const { return std::launder(reinterpret_cast<const T*>(fixed)); }

    alignas(T) unsigned char fixed[kFixedSize * sizeof(T)];
    DynamicArray<T> dynamic;
    StringMap<T> map;
    List<T> list;
};

// "SerialFixtureBase": one int32 "baseValue"; version 1.
class SerialBase : public Entity {
public:
    SerialBase() : baseValue(7) {}
    explicit SerialBase(impl::EntityLoadContext& context) : Entity(context) {}
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo();

    int32_t baseValue;
};

// "SerialFixtureNode" (super "SerialFixtureBase", version 3): "label" (String), "children" (owned DynamicArray of
// EntityPtr), "parent" (EntityHandle), "link" (EntityLink), "file" (FilePtr), "kind" (int32 of "SerialFixtureKind"),
// "roles" (uint32 of the flags "SerialFixtureRoles"), "rating" (float with the accessor "Rating"), and the
// accessor-only "labelLength" (int32, no storage).
class SerialNode : public SerialBase {
public:
    SerialNode();
    explicit SerialNode(impl::EntityLoadContext& context);
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo();

    // Appends child and makes this node its parent.
    void AddChild(SerialNode* child);

    String label;
    DynamicArray<EntityPtr> children;
    EntityHandle parent;
    EntityLink link;
    FilePtr file;
    int32_t kind;
    uint32_t roles;
    float rating;
};

// "SerialFixtureAll" (super "SerialFixtureBase"): for each of the 24 value types T with type name N, the
// properties "N_fixed" (StaticArray of 2), "N_dynamic", "N_map" and "N_list".
class SerialAll : public SerialBase {
public:
    SerialAll() = default;
    explicit SerialAll(impl::EntityLoadContext& context);
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo();

    // Sample values in every slot; references go to the given entities (either may be null).
    void Fill(Entity* first, Entity* second, uint32_t seed);

    SerialSlots<int8_t> int8s;
    SerialSlots<uint8_t> uint8s;
    SerialSlots<int16_t> int16s;
    SerialSlots<uint16_t> uint16s;
    SerialSlots<int32_t> int32s;
    SerialSlots<uint32_t> uint32s;
    SerialSlots<int64_t> int64s;
    SerialSlots<uint64_t> uint64s;
    SerialSlots<float> floats;
    SerialSlots<double> doubles;
    SerialSlots<bool> bools;
    SerialSlots<String> strings;
    SerialSlots<Path> paths;
    SerialSlots<EntityPtr> pointers;
    SerialSlots<Vector3> vector3s;
    SerialSlots<Vector4> vector4s;
    SerialSlots<Quat> quats;
    SerialSlots<Matrix3> matrix3s;
    SerialSlots<Matrix4> matrix4s;
    SerialSlots<Color> colors;
    SerialSlots<FilePtr> files;
    SerialSlots<EntityHandle> handles;
    SerialSlots<EntityLink> links;
    SerialSlots<math::WideVector3> wides;
};

// "SerialFixtureUnloadable" (super "SerialFixtureBase"): no load-create function. Holds an owned EntityPtr
// "held" that AddEntity must not visit.
class SerialUnloadable : public SerialBase {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo();

    EntityPtr held;
};

// Registers Entity and the fixture classes (with their enumerations) once per process. Any test may call it.
void RegisterSerialFixture();

// A tree of nodes under root: root -> a, b; a -> c; b -> c (c shared); c holds the leaf d through its dynamic
// EntityPtr property "marks". Each has label, kind, roles, rating, link (to the root) and file set; b has two
// more dynamic properties. Listed from the root: root, a, c, d, b.
struct SerialTree {
    EntityPtrT<SerialNode> root;
    EntityPtrT<SerialNode> a;
    EntityPtrT<SerialNode> b;
    EntityPtrT<SerialNode> c;
    EntityPtrT<SerialNode> d;
};
SerialTree MakeSerialTree();

// The canonical text of the serializer's entity list: one block per entity with its class and every stored
// property (static then dynamic, accessor-only ones left out) with every element; entity references appear as
// their position in the list ("#2"), "#null" or "#outside". Floating-point values print with "%.6f" (the file's
// precision).
std::string DescribeEntityList(const EntitySerializer& serializer);

// A fresh folder of its own under the temporary folder, removed with everything in it when the object dies.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    // folder/name.
    std::string PathOf(const std::string& name) const;
    // Writes text into folder/name; returns its path.
    std::string Write(const std::string& name, const std::string& text) const;
    // The whole content of a file ("" when it cannot be read).
    static std::string Read(const std::string& path);

private:
    std::string folder_;
};

}  // namespace qel::test
