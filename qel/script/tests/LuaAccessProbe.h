// Shared by the entity-access and property-object tests: a class "LuaAccessProbe" (super Entity) whose
// properties cover single values, enumerations, arrays, maps, read-only and hidden properties and class-wide
// (static) ones, registered in each test's state with one plain function of its own.
#pragma once

#include <cstdint>

#include "qel/entity/ClassDescription.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/File.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/EnumInfo.h"
#include "qel/property/PropertyInfo.h"
#include "qel/property/StringMap.h"
#include "qel/script/LuaClass.h"
#include "qel/script/tests/LuaTestSupport.h"
#include "qel/value/Math.h"

namespace qel::test {

// The enumerations: "Mode" (Idle 0, Walk 1, Run 2) and the flags "Bits" (A bit 0, B bit 1, C bit 2).
inline EnumInfo& ModeEnum() {
    static EnumInfo* const info = [] {
        auto* made = new EnumInfo(EnumInfo::kKindEnumeration, String("Mode"), 4);
        made->AddValue(0, String("Idle"));
        made->AddValue(1, String("Walk"));
        made->AddValue(2, String("Run"));
        return made;
    }();
    return *info;
}

inline EnumInfo& BitsEnum() {
    static EnumInfo* const info = [] {
        auto* made = new EnumInfo(EnumInfo::kKindFlags, String("Bits"), 4);
        made->AddValue(1, String("A"));
        made->AddValue(2, String("B"));
        made->AddValue(4, String("C"));
        return made;
    }();
    return *info;
}

class LuaAccessProbe : public Entity {
public:
    // Class-wide storage: one value for the class.
    static inline int32_t shared = 0;
    static inline int32_t sharedMode = 0;
    static inline int32_t sharedLocked = 0;

    static EntityInfo* GetStaticEntityInfo() {
        static impl::StaticEntityInfo info(static_cast<uint32_t>(sizeof(LuaAccessProbe)), nullptr,
                                           kAllocationTagNoPackage);
        return info.Get();
    }
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }

    // Registers the class with its properties (the registry drops them at every test's end) and binds it.
    static void Register() {
        EntityInfo* info = GetStaticEntityInfo();
        EntityInfo::RegisterClass(String("LuaAccessProbe"), info);
        info->SetSuperClass(Entity::GetStaticEntityInfo());
        info->luaBinder = &LuaAccessProbe::BindLua;
        Add(kTypeInt32, "count", QEL_MEMBER_OFFSET(LuaAccessProbe, count), 1, kContainerStaticArray, nullptr, "RW");
        Add(kTypeInt32, "mode", QEL_MEMBER_OFFSET(LuaAccessProbe, mode), 1, kContainerStaticArray, &ModeEnum(), "RW");
        Add(kTypeInt32, "flags", QEL_MEMBER_OFFSET(LuaAccessProbe, flags), 1, kContainerStaticArray, &BitsEnum(), "RW");
        Add(kTypeFloat, "speed", QEL_MEMBER_OFFSET(LuaAccessProbe, speed), 1, kContainerStaticArray, nullptr, "RW");
        Add(kTypeInt8, "small", QEL_MEMBER_OFFSET(LuaAccessProbe, small), 1, kContainerStaticArray, nullptr, "RW");
        Add(kTypeUInt64, "big", QEL_MEMBER_OFFSET(LuaAccessProbe, big), 2, kContainerStaticArray, nullptr, "RW");
        Add(kTypeInt32, "slots", QEL_MEMBER_OFFSET(LuaAccessProbe, slots), 4, kContainerStaticArray, nullptr, "RW");
        Add(kTypeInt32, "list", QEL_MEMBER_OFFSET(LuaAccessProbe, list), 1, kContainerDynamicArray, nullptr, "RW");
        Add(kTypeInt32, "modes", QEL_MEMBER_OFFSET(LuaAccessProbe, modes), 1, kContainerDynamicArray, &ModeEnum(), "RW");
        Add(kTypeInt32, "bitList", QEL_MEMBER_OFFSET(LuaAccessProbe, bitList), 1, kContainerDynamicArray, &BitsEnum(),
            "RW");
        Add(kTypeInt32, "scores", QEL_MEMBER_OFFSET(LuaAccessProbe, scores), 1, kContainerStringMap, nullptr, "RW");
        Add(kTypeInt32, "modeMap", QEL_MEMBER_OFFSET(LuaAccessProbe, modeMap), 1, kContainerStringMap, &ModeEnum(),
            "RW");
        Add(kTypeString, "label", QEL_MEMBER_OFFSET(LuaAccessProbe, label), 1, kContainerStaticArray, nullptr, "RW");
        Add(kTypeVector3, "position", QEL_MEMBER_OFFSET(LuaAccessProbe, position), 1, kContainerStaticArray, nullptr,
            "RW");
        Add(kTypeEntityPtr, "target", QEL_MEMBER_OFFSET(LuaAccessProbe, target), 1, kContainerStaticArray, nullptr,
            "RW");
        Add(kTypeEntityHandle, "watched", QEL_MEMBER_OFFSET(LuaAccessProbe, watched), 1, kContainerStaticArray,
            nullptr, "RW");
        Add(kTypeInt32, "readOnly", QEL_MEMBER_OFFSET(LuaAccessProbe, readOnly), 1, kContainerStaticArray, nullptr,
            "R");
        Add(kTypeInt32, "secret", QEL_MEMBER_OFFSET(LuaAccessProbe, secret), 1, kContainerStaticArray, nullptr, "");
        AddStatic(kTypeInt32, "shared", &shared, nullptr, "RW");
        AddStatic(kTypeInt32, "sharedMode", &sharedMode, &ModeEnum(), "RW");
        AddStatic(kTypeInt32, "sharedLocked", &sharedLocked, nullptr, "R");
    }

    static void BindLua(Lua& context) {
        LuaClassDeclaration(context, *GetStaticEntityInfo()).AddMethod("Hello", &LuaAccessProbe::Hello);
    }
    static int Hello(Lua& context) {
        lua_pushstring(context.GetState(), "hello");
        return 1;
    }

    int32_t count = 0;
    int32_t mode = 0;
    int32_t flags = 0;
    float speed = 0.0f;
    int8_t small = 0;
    uint64_t big[2] = {0, 0};
    int32_t slots[4] = {0, 0, 0, 0};
    DynamicArray<int32_t> list;
    DynamicArray<int32_t> modes;
    DynamicArray<int32_t> bitList;
    StringMap<int32_t> scores;
    StringMap<int32_t> modeMap;
    String label;
    Vector3 position;
    EntityPtr target;
    EntityHandle watched;
    int32_t readOnly = 0;
    int32_t secret = 0;

private:
    static void Add(int32_t type, const char* name, uint16_t offset, uint32_t arraySize, int32_t container,
                    EnumInfo* enumInfo, const char* access) {
        PropertyInfo* descriptor = PropertyInfo::Create(type, name, offset, arraySize, container, kStorageInstance,
                                                        nullptr, enumInfo);
        GetStaticEntityInfo()->AddProperty(descriptor);
        Grant(descriptor, name, access);
    }
    static void AddStatic(int32_t type, const char* name, void* storage, EnumInfo* enumInfo, const char* access) {
        PropertyInfo* descriptor = PropertyInfo::Create(type, name, reinterpret_cast<uintptr_t>(storage), 1,
                                                        kContainerStaticArray, kStorageClass, nullptr, enumInfo);
        GetStaticEntityInfo()->AddClassProperty(descriptor);
        Grant(descriptor, name, access);
    }
    static void Grant(PropertyInfo* descriptor, const char* name, const char* access) {
        const EntityInfo::AccessLevels levels = EntityInfo::ParseAccess(access);
        if (levels.read != 0 || levels.write != 0) {
            GetStaticEntityInfo()->AddPropertyAccessor(descriptor, String(name), levels.read, levels.write, nullptr);
        }
    }
};

// A file that never loads, entered in the file table under its path.
class ProbeFile : public File {
public:
    explicit ProbeFile(const char* path) : File(FileCreationRecord{Path(path), nullptr, false, nullptr, 0}) {}
    Result Reload() override { return kResultOk; }
    bool UpdateLoad() override { return false; }
};

// A pooled state with Entity and LuaAccessProbe registered and bound, the statics reset.
class AccessProbeTest : public BoundStateTest {
protected:
    void SetUp() override {
        BoundStateTest::SetUp();
        LuaAccessProbe::shared = 0;
        LuaAccessProbe::sharedMode = 0;
        LuaAccessProbe::sharedLocked = 0;
        LuaAccessProbe::Register();
        ASSERT_EQ(LuaBindInAllStates(&LuaAccessProbe::BindLua), 0u);
        probe_ = EntityPtrT<LuaAccessProbe>(new LuaAccessProbe());
        SetEntity("e", probe_.Get());
    }
    void TearDown() override {
        probe_.Reset();
        BoundStateTest::TearDown();
    }

    std::string Text(const std::string& expression) { return EvaluateToText(state_, expression); }
    std::string Run(const char* chunk) { return RunChunk(state_, chunk); }

    EntityPtrT<LuaAccessProbe> probe_;
};

}  // namespace qel::test
