// Property declarations: the table's growth, the packed word, enumerations (four at most), a class registered
// from its table (and again after the registry's end); the eleven handler calls; observers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/app/PropertyDeclarations.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/PropertyEventHandler.h"
#include "qel/entity/PropertyValues.h"
#include "qel/entity/Timer.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/property/EnumInfo.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/serial/EnumRegistry.h"
#include "qel/value/TypeId.h"

namespace qel::test {
namespace {

// One class information per N, so that every case starts with a table of its own.
template <int N>
EntityInfo* ProbeInfo() {
    static impl::StaticEntityInfo info(String(("DeclarationProbe" + std::to_string(N)).c_str()),
                                       Entity::GetStaticEntityInfo(), static_cast<uint32_t>(sizeof(Entity)), 0,
                                       false, false, nullptr, nullptr, nullptr, nullptr, kAllocationTagCore);
    return info.Get();
}

PropertyDeclarationArgs Args(uint32_t index, const char* name) {
    PropertyDeclarationArgs args;
    args.index = index;
    args.name = name;
    args.typeId = kTypeInt32;
    return args;
}

TEST(DeclarationTable, TheFirstDeclarationAllocatesTwiceTheInitialRoomOrEnoughForItsIndex) {
    struct Case {
        EntityInfoGetter info;
        uint32_t index;
        uint32_t capacity;
        uint32_t entryCount;
    };
    const Case cases[] = {
        {&ProbeInfo<1>, 0, 8, 1},
        {&ProbeInfo<2>, 7, 8, 8},
        {&ProbeInfo<3>, 9, 10, 10},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(DeclareProperty(c.info, Args(c.index, "value")));
        const PropertyDeclarationTable* table = FindDeclarationTable(c.info());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->capacity, c.capacity) << c.index;
        EXPECT_EQ(table->entryCount, c.entryCount) << c.index;
        EXPECT_STREQ(table->entries[c.index].name, "value");
        EXPECT_EQ(table->superClass, Entity::GetStaticEntityInfo());
        EXPECT_EQ(std::string(table->className), "DeclarationProbe" + std::to_string(&c - cases + 1));
    }
    // Later: an index beyond the room doubles it, or takes index + 1 when that is more; earlier entries stay.
    ASSERT_TRUE(DeclareProperty(&ProbeInfo<1>, Args(12, "later")));
    const PropertyDeclarationTable* table = FindDeclarationTable(ProbeInfo<1>());
    EXPECT_EQ(table->capacity, 16u);
    EXPECT_EQ(table->entryCount, 13u);
    EXPECT_STREQ(table->entries[0].name, "value");
    EXPECT_EQ(table->entries[5].name, nullptr);
    ASSERT_TRUE(DeclareProperty(&ProbeInfo<1>, Args(40, "far")));
    EXPECT_EQ(FindDeclarationTable(ProbeInfo<1>())->capacity, 41u);
    // Indices beyond the packed word's ten bits are refused.
    EXPECT_FALSE(DeclareProperty(&ProbeInfo<1>, Args(1024, "tooFar")));
    EXPECT_EQ(FindDeclarationTable(ProbeInfo<1>())->entryCount, 41u);
    for (const Case& c : cases) DestroyDeclarationTable(c.info());
    EXPECT_EQ(FindDeclarationTable(ProbeInfo<1>()), nullptr);
}

TEST(DeclarationTable, TheEntryPacksEveryFieldIntoItsBits) {
    PropertyDeclarationArgs args = Args(1023, "packed");
    args.typeId = kTypeEntityPtr;  // 13
    args.secondList = true;
    args.container = kContainerStringMap;  // 2
    args.isMethod = true;
    args.noStorage = true;
    args.ownership = 2;
    args.offset = 0x1234;
    args.arraySize = 7;
    args.scriptName = "Packed";
    args.access = "Rw";
    args.enumName = "PackedEnum";
    args.pointeeClass = &Entity::GetStaticEntityInfo;
    ASSERT_TRUE(DeclareProperty(&ProbeInfo<4>, args));
    const PropertyDeclaration& entry = FindDeclarationTable(ProbeInfo<4>())->entries[1023];
    EXPECT_EQ(entry.packed, 1023u | 13u << 10 | 1u << 15 | 2u << 16 | 1u << 18 | 1u << 19 | 2u << 20);
    EXPECT_EQ(entry.offset, 0x1234);
    EXPECT_EQ(entry.arraySize, 7);
    EXPECT_STREQ(entry.scriptName, "Packed");
    EXPECT_STREQ(entry.access, "Rw");
    EXPECT_STREQ(entry.enumName, "PackedEnum");
    EXPECT_EQ(entry.pointeeClass, &Entity::GetStaticEntityInfo);
    DestroyDeclarationTable(ProbeInfo<4>());
}

TEST(DeclarationTable, AClassDeclaresFourEnumerationsAndTheFifthIsRefused) {
    const EnumeratorDescription values[] = {{3, "Three"}, {1, "One"}, {3, "Drei"}, {2, "Two"}};
    for (const char* name : {"First", "Second", "Third", "Fourth"}) {
        EXPECT_TRUE(DeclareEnumeration(&ProbeInfo<5>, name, false, values, 4)) << name;
    }
    EXPECT_FALSE(DeclareEnumeration(&ProbeInfo<5>, "Fifth", true, values, 4));

    const PropertyDeclarationTable* table = FindDeclarationTable(ProbeInfo<5>());
    ASSERT_EQ(table->enumerationCount, 4u);
    EXPECT_STREQ(table->enumerations[3]->name, "Fourth");
    // Ordered by value; a later pair with the same value replaces the name.
    const EnumerationDeclaration& first = *table->enumerations[0];
    ASSERT_EQ(first.valueCount, 3u);
    EXPECT_EQ(first.values[0].value, 1);
    EXPECT_STREQ(first.values[0].name, "One");
    EXPECT_EQ(first.values[1].value, 2);
    EXPECT_EQ(first.values[2].value, 3);
    EXPECT_STREQ(first.values[2].name, "Drei");
    DestroyDeclarationTable(ProbeInfo<5>());
}

// ---- a class registered from its declarations ----

// Answers reads of its property with 42 and counts them.
class ComputedHandler : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& /*context*/, Value& out) override {
        ++reads;
        out = Value(int32_t{42});
        return true;
    }
    int reads = 0;
};

class DeclaredProbe : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo() {
        static impl::StaticEntityInfo info(String("DeclaredProbe"), Entity::GetStaticEntityInfo(),
                                           static_cast<uint32_t>(sizeof(DeclaredProbe)), 0, false, false, nullptr,
                                           nullptr, nullptr, nullptr, kAllocationTagCore);
        return info.Get();
    }

    int32_t count = 7;
    float ratio = 0.5f;
    EntityPtr target;
    static ComputedHandler computedHandler;
};
ComputedHandler DeclaredProbe::computedHandler;

// Declared from static initialisers, as classes do.
PropertyDeclarationArgs Declared(uint32_t index, const char* name, int32_t type, uint16_t offset) {
    PropertyDeclarationArgs args = Args(index, name);
    args.typeId = type;
    args.offset = offset;
    return args;
}

const bool probeDeclared = [] {
    PropertyDeclarationArgs count = Declared(0, "count", kTypeInt32, QEL_MEMBER_OFFSET(DeclaredProbe, count));
    count.scriptName = "Count";
    count.access = "RW";
    count.enumName = "DeclaredProbeMode";
    PropertyDeclarationArgs ratio = Declared(1, "ratio", kTypeFloat, QEL_MEMBER_OFFSET(DeclaredProbe, ratio));
    PropertyDeclarationArgs target = Declared(3, "target", kTypeEntityPtr, QEL_MEMBER_OFFSET(DeclaredProbe, target));
    target.pointeeClass = &Entity::GetStaticEntityInfo;
    target.ownership = 1;
    PropertyDeclarationArgs method = Args(4, "DoIt");
    method.isMethod = true;
    PropertyDeclarationArgs computed = Declared(5, "computed", kTypeInt32, 0);
    computed.noStorage = true;
    computed.access = "R";
    computed.handler = &DeclaredProbe::computedHandler;
    const EnumeratorDescription modes[] = {{1, "Slow"}, {3, "Fast"}};
    return DeclareProperty(&DeclaredProbe::GetStaticEntityInfo, count) &&
           DeclareProperty(&DeclaredProbe::GetStaticEntityInfo, ratio) &&
           DeclareProperty(&DeclaredProbe::GetStaticEntityInfo, target) &&
           DeclareProperty(&DeclaredProbe::GetStaticEntityInfo, method) &&
           DeclareProperty(&DeclaredProbe::GetStaticEntityInfo, computed) &&
           DeclareEnumeration(&DeclaredProbe::GetStaticEntityInfo, "DeclaredProbeMode", false, modes, 2);
}();

TEST(DeclaredClass, RegistersItsPropertiesAccessorsAndEnumerationsThenFreesItsTable) {
    ASSERT_TRUE(probeDeclared);
    EntityInfo* info = DeclaredProbe::GetStaticEntityInfo();
    for (int run = 0; run < 2; ++run) {  // after the registry's end the kept description registers it again
        SCOPED_TRACE(run);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        ASSERT_EQ(RegisterDeclaredClass(info), kResultOk);
        EXPECT_EQ(FindDeclarationTable(info), nullptr);
        EXPECT_EQ(EntityInfo::FindClass(String("DeclaredProbe")), info);
        EXPECT_EQ(info->version, kDeclaredClassVersion);

        const PropertyInfo* count = info->FindProperty(String("count"));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->type, kTypeInt32);
        EXPECT_EQ(count->offset, QEL_MEMBER_OFFSET(DeclaredProbe, count));
        ASSERT_NE(count->enumInfo, nullptr);
        EXPECT_EQ(count->enumInfo->GetName(3), String("Fast"));
        const PropertyInfo* byScriptName = info->FindAccessorProperty(String("Count"));
        EXPECT_EQ(byScriptName, count);
        ASSERT_NE(count->accessor, nullptr);
        EXPECT_NE(count->accessor->flags & PropertyAccessor::kFlagReadable, 0u);
        EXPECT_NE(count->accessor->flags & PropertyAccessor::kFlagWritable, 0u);

        const PropertyInfo* ratio = info->FindProperty(String("ratio"));
        ASSERT_NE(ratio, nullptr);
        EXPECT_EQ(ratio->accessor, nullptr);  // no access letters: stored only
        const PropertyInfo* target = info->FindProperty(String("target"));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->ptrType, Entity::GetStaticEntityInfo());
        EXPECT_NE(target->flags & PropertyInfo::kFlagMarker1, 0u);  // owning
        EXPECT_EQ(info->FindProperty(String("DoIt")), nullptr);    // a method is no property

        DeclaredProbe probe;
        const int readsBefore = DeclaredProbe::computedHandler.reads;
        EXPECT_EQ(GetValue(probe, info->FindProperty(String("computed"))).ToInt32(), 42);
        EXPECT_EQ(DeclaredProbe::computedHandler.reads, readsBefore + 1);
        EXPECT_EQ(GetValue(probe, count).ToInt32(), 7);

        EntityInfo::ShutdownRegistry();
    }
}

TEST(DeclaredClass, AClassWithoutTableRegistersFromItsDescriptionAndNullOrNamelessFail) {
    EXPECT_EQ(RegisterDeclaredClass(nullptr), kResultFailed);
    ASSERT_EQ(RegisterDeclaredClass(TimerEntity::GetStaticEntityInfo()), kResultOk);
    EXPECT_NE(EntityInfo::FindClass(String("TimerEntity")), nullptr);
    EXPECT_EQ(TimerEntity::GetClassInfo().version, 0);  // its own version, not a declared class's

    static impl::StaticEntityInfo nameless(static_cast<uint32_t>(sizeof(Entity)), "QelCore", kAllocationTagCore,
                                           Entity::GetStaticEntityInfo());
    static EntityInfo* namelessInfo = nameless.Get();
    ASSERT_TRUE(DeclareProperty([] { return namelessInfo; }, Args(0, "value")));
    EXPECT_EQ(RegisterDeclaredClass(namelessInfo), kResultFailed);
    DestroyDeclarationTable(namelessInfo);
    EntityInfo::ShutdownRegistry();
}

// ---- handler calls ----

// Records each call: the slot, index, key and object.
class RecordingHandler : public PropertyEventHandler {
public:
    bool OnGet(const PropertyAccessContext& context, Value& out) override {
        Record("get", context);
        out = Value(int32_t{5});
        return true;
    }
    bool OnSet(const PropertyAccessContext& context, const Value& /*value*/) override { return Record("set", context); }
    bool OnInsert(const PropertyAccessContext& context, const Value& /*value*/) override {
        return Record("insert", context);
    }
    bool OnRemove(const PropertyAccessContext& context) override { return Record("remove", context); }
    bool OnGetSize(const PropertyAccessContext& context, uint32_t& out) override {
        out = 9;
        return Record("size", context);
    }

    std::string slot;
    uint32_t index = 0;
    std::string key;
    const void* object = nullptr;
    const PropertyInfo* descriptor = nullptr;
    const EntityInfo* ownerClass = nullptr;

private:
    bool Record(const char* name, const PropertyAccessContext& context) {
        slot = name;
        index = context.index;
        key = context.key.GetText();
        object = context.object;
        descriptor = context.descriptor;
        ownerClass = context.ownerClass;
        return true;
    }
};

TEST(HandlerCalls, EachCallReachesItsSlotWithItsIndexKeyAndAdjustedObject) {
    RecordingHandler handler;
    PropertyInfo descriptor;
    PropertyAccessor accessor(String("probe"), Entity::GetStaticEntityInfo(), &handler);
    accessor.descriptor = &descriptor;
    accessor.adjust = 24;
    CountingEntity entity;
    const String key("entry");
    Value out;
    uint32_t count = 0;
    constexpr uint32_t kKeyed = PropertyAccessContext::kKeyedIndex;

    struct Case {
        const char* name;
        bool (*call)(const PropertyAccessor*, Entity&, const String&, Value&, uint32_t&);
        const char* slot;
        uint32_t index;
        const char* key;
    };
    const Case cases[] = {
        {"CallGetValue", [](auto a, auto& e, auto&, auto& o, auto&) { return CallGetValue(a, e, o); }, "get", 0, ""},
        {"CallGetElementValue", [](auto a, auto& e, auto&, auto& o, auto&) { return CallGetElementValue(a, e, 3, o); },
         "get", 3, ""},
        {"CallGetMapValue", [](auto a, auto& e, auto& k, auto& o, auto&) { return CallGetMapValue(a, e, k, o); }, "get",
         kKeyed, "entry"},
        {"CallSetValue", [](auto a, auto& e, auto&, auto&, auto&) { return CallSetValue(a, e, Value(1)); }, "set", 0,
         ""},
        {"CallSetElementValue",
         [](auto a, auto& e, auto&, auto&, auto&) { return CallSetElementValue(a, e, 4, Value(1)); }, "set", 4, ""},
        {"CallSetMapValue", [](auto a, auto& e, auto& k, auto&, auto&) { return CallSetMapValue(a, e, k, Value(1)); },
         "set", kKeyed, "entry"},
        {"CallInsertElement",
         [](auto a, auto& e, auto&, auto&, auto&) { return CallInsertElement(a, e, 5, Value(1)); }, "insert", 5, ""},
        {"CallInsertMapValue",
         [](auto a, auto& e, auto& k, auto&, auto&) { return CallInsertMapValue(a, e, k, Value(1)); }, "insert",
         kKeyed, "entry"},
        {"CallRemoveElement", [](auto a, auto& e, auto&, auto&, auto&) { return CallRemoveElement(a, e, 6); },
         "remove", 6, ""},
        {"CallRemoveMapValue", [](auto a, auto& e, auto& k, auto&, auto&) { return CallRemoveMapValue(a, e, k); },
         "remove", kKeyed, "entry"},
        {"CallGetElementCount", [](auto a, auto& e, auto&, auto&, auto& c) { return CallGetElementCount(a, e, c); },
         "size", 0, ""},
    };
    for (const Case& c : cases) {
        handler = RecordingHandler();
        EXPECT_TRUE(c.call(&accessor, entity, key, out, count)) << c.name;
        EXPECT_EQ(handler.slot, c.slot) << c.name;
        EXPECT_EQ(handler.index, c.index) << c.name;
        EXPECT_EQ(handler.key, c.key) << c.name;
        EXPECT_EQ(handler.object, reinterpret_cast<const unsigned char*>(&entity) + 24) << c.name;
        EXPECT_EQ(handler.descriptor, &descriptor) << c.name;
        EXPECT_EQ(handler.ownerClass, Entity::GetStaticEntityInfo()) << c.name;
    }
    EXPECT_EQ(out.ToInt32(), 5);
    EXPECT_EQ(count, 9u);

    // Without a handler (or accessor) nothing is called and nothing is touched.
    PropertyAccessor bare(String("bare"), Entity::GetStaticEntityInfo(), nullptr);
    Value untouched(int32_t{77});
    uint32_t size = 11;
    const PropertyAccessor* withoutHandler[] = {&bare, nullptr};
    for (const PropertyAccessor* without : withoutHandler) {
        EXPECT_FALSE(CallGetValue(without, entity, untouched));
        EXPECT_FALSE(CallGetMapValue(without, entity, key, untouched));
        EXPECT_FALSE(CallSetValue(without, entity, Value(1)));
        EXPECT_FALSE(CallRemoveElement(without, entity, 0));
        EXPECT_FALSE(CallGetElementCount(without, entity, size));
    }
    EXPECT_EQ(untouched.ToInt32(), 77);
    EXPECT_EQ(size, 11u);
}

// ---- observers ----

class ObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo());
        TimerEntity::RegisterEntity();
    }
    void TearDown() override {
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }
};

TEST_F(ObserverTest, AnObserverUnderTheWildcardAndTheNameHearsEachChangeOnceAndAGoneOneIsSkipped) {
    std::vector<std::string> journal;
    EntityPtr observed(new TimerEntity());
    EntityPtr both(new ListeningEntity(&journal, "both"));
    EntityPtr named(new ListeningEntity(&journal, "named"));
    EntityPtr gone(new ListeningEntity(&journal, "gone"));
    const String name("updatedTick");
    const String wildcard("*");
    ASSERT_EQ(AddObserver(*observed, wildcard, both.Get()), kResultOk);
    ASSERT_EQ(AddObserver(*observed, name, both.Get()), kResultOk);
    ASSERT_EQ(AddObserver(*observed, name, named.Get()), kResultOk);
    ASSERT_EQ(AddObserver(*observed, name, gone.Get()), kResultOk);
    EXPECT_EQ(AddObserver(*observed, name, named.Get()), kResultListenerRegistered);
    EXPECT_EQ(AddObserver(*observed, String("noSuchProperty"), named.Get()), kResultNoSuchProperty);
    gone.Reset();

    NotifyBeforeChange(MakeChangeEvent(observed.Get(), name, 0, Value(uint64_t{2}), Value(uint64_t{1})));
    NotifyAfterChange(MakeChangeEvent(observed.Get(), name, 0, Value(uint64_t{2}), Value(uint64_t{1})));
    EXPECT_EQ(journal, (std::vector<std::string>{"both:changing:updatedTick", "named:changing:updatedTick",
                                                 "both:changed:updatedTick", "named:changed:updatedTick"}));

    const PropertyChangeEvent event = MakeChangeEvent(observed.Get(), name, 3, Value(1), Value(0));
    EXPECT_EQ(event.sender, observed);
    EXPECT_EQ(event.element.ToUInt32(), 3u);
    EXPECT_EQ(event.index, 0);

    EXPECT_EQ(RemoveObserver(*observed, String("neverUsed"), named.Get()), kResultListenerNotRegistered);
    EXPECT_EQ(RemoveObserver(*observed, name, named.Get()), kResultOk);
    EXPECT_EQ(RemoveObserver(*observed, name, named.Get()), kResultListenerNotRegistered);
}

}  // namespace
}  // namespace qel::test
