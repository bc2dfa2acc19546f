// The developer exports of the class registry against golden files kept beside this test: the class dump and
// list, "symbols.txt", the property index header, the entity-info database and the versions file, over a
// registry that holds only Entity and three fixture classes. Also the script functions that start them.
#include "qel/entity/ClassExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file/tests/ScratchFolder.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/ClassDescription.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/PropertyInfo.h"
#include "qel/property/StringMap.h"
#include "qel/script/tests/LuaTestSupport.h"
#include "qel/serial/XmlNode.h"

namespace qel::test {
namespace {

// ---------------------------------------------------------------------------------------------------------------
// Fixture classes
// ---------------------------------------------------------------------------------------------------------------
class ExportBase : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo();
    static void BindLua(Lua& context) {
        LuaClassBinder(context, *GetStaticEntityInfo()).AddMethod("Heal", &ExportBase::LuaHeal).AddFunction("Make", &LuaMake);
    }
    static void BindLuaAllStates() { LuaBindInAllStates(&ExportBase::BindLua); }
    int LuaHeal(Lua&) { return 0; }
    static int LuaMake(Lua&) { return 0; }

    int32_t health = 0;
    String label;
    int32_t mode = 0;
};

class ExportChild final : public ExportBase {
public:
    explicit ExportChild(impl::EntityLoadContext&) {}
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo();
    static void BindLua(Lua& context) {
        LuaClassBinder(context, *GetStaticEntityInfo()).AddMethod("Jump", &ExportChild::LuaJump);
    }
    static void BindLuaAllStates() { LuaBindInAllStates(&ExportChild::BindLua); }
    int LuaJump(Lua&) { return 0; }

    DynamicArray<EntityPtr> targets;
    uint32_t flags = 0;
    bool aVeryLongPropertyNameForTheHeader = false;
};

class ExportPlain final : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override { return *GetStaticEntityInfo(); }
    static EntityInfo* GetStaticEntityInfo();
    int32_t secret = 0;
};

constexpr EnumeratorDescription kModes[] = {{0, "MODE_IDLE"}, {1, "MODE_RUN"}, {3, "MODE_JUMP"}};
constexpr EnumeratorDescription kFlags[] = {{1, "FLAG_A"}, {4, "FLAG_C"}};
constexpr EnumDescription kBaseEnums[] = {{"ExportMode", false, kModes, 3}};
constexpr EnumDescription kChildEnums[] = {{"ExportFlags", true, kFlags, 2}};

EntityInfo* ExportBase::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"health", "health", "RW", nullptr, QEL_MEMBER_OFFSET(ExportBase, health), 1, PackPropertyWord(0, kTypeInt32),
         nullptr, nullptr},
        {"label", "label", "r", nullptr, QEL_MEMBER_OFFSET(ExportBase, label), 1, PackPropertyWord(1, kTypeString),
         nullptr, nullptr},
        {"mode", nullptr, nullptr, "ExportMode", QEL_MEMBER_OFFSET(ExportBase, mode), 1, PackPropertyWord(2, kTypeInt32),
         nullptr, nullptr},
        {"computed", "computed", "R", nullptr, 0, 1, PackPropertyWord(3, kTypeFloat, 0, kPackedAccessorOnly), nullptr,
         nullptr},
    };
    static constexpr ClassDescription kDescription = {"ExportBase", &ExportBase::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties, 4, kBaseEnums, 1};
    static impl::StaticEntityInfo info(String("ExportBase"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(ExportBase)), 2, false, false, nullptr,
                                       &ExportBase::BindLua, nullptr, &ExportBase::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

EntityInfo* ExportChild::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"targets", "targets", "Rw", nullptr, QEL_MEMBER_OFFSET(ExportChild, targets), 1,
         PackPropertyWord(0, kTypeEntityPtr, kContainerDynamicArray), &ExportBase::GetStaticEntityInfo, nullptr},
        {"flags", "flags", "rW", "ExportFlags", QEL_MEMBER_OFFSET(ExportChild, flags), 1,
         PackPropertyWord(1, kTypeUInt32), nullptr, nullptr},
        {"aVeryLongPropertyNameForTheHeader", nullptr, nullptr, nullptr,
         QEL_MEMBER_OFFSET(ExportChild, aVeryLongPropertyNameForTheHeader), 1, PackPropertyWord(2, kTypeBool),
         nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"ExportChild", &ExportChild::GetStaticEntityInfo,
                                                      &ExportBase::GetStaticEntityInfo, kProperties, 3, kChildEnums, 1};
    static impl::StaticEntityInfo info(String("ExportChild"), ExportBase::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(ExportChild)), 5, true, true,
                                       new EntityLoadCreateFuncT<ExportChild>(), &ExportChild::BindLua, nullptr,
                                       &ExportChild::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

EntityInfo* ExportPlain::GetStaticEntityInfo() {
    static constexpr PropertyDescription kProperties[] = {
        {"secret", nullptr, nullptr, nullptr, QEL_MEMBER_OFFSET(ExportPlain, secret), 1, PackPropertyWord(0, kTypeInt32),
         nullptr, nullptr},
    };
    static constexpr ClassDescription kDescription = {"ExportPlain", &ExportPlain::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, kProperties, 1, nullptr, 0};
    static impl::StaticEntityInfo info(String("ExportPlain"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(ExportPlain)), 0, false, false, nullptr, nullptr,
                                       nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

// The class-property storage of ExportChild.
float childDefaults[2] = {1.5f, -2.0f};
StringMap<String> childAliases;
DynamicArray<int32_t> childHidden;

// Placeholders in the golden files for what differs between runs: the addresses of class-property storage.
constexpr const char* kDefaultsAddress = "@DEFAULTS@";
constexpr const char* kAliasesAddress = "@ALIASES@";
constexpr const char* kHiddenAddress = "@HIDDEN@";

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A registry of exactly Entity, ExportBase, ExportChild and ExportPlain (in that order), their functions bound
// in one script state.
class ClassExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        EntityInfo::ShutdownRegistry();
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(ExportBase::GetStaticEntityInfo()), kResultOk);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(ExportChild::GetStaticEntityInfo()), kResultOk);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(ExportPlain::GetStaticEntityInfo()), kResultOk);

        childAliases = StringMap<String>();
        childAliases.Insert(String("keeper"), String("goalie"));
        childAliases.Insert(String("winger"), String("flank & <wide>"));
        childHidden = DynamicArray<int32_t>();
        childHidden.PushBack(9);
        EntityInfo* child = ExportChild::GetStaticEntityInfo();
        PropertyInfo* defaults = PropertyInfo::Create(kTypeFloat, "defaults", reinterpret_cast<uintptr_t>(childDefaults),
                                                      2, kContainerStaticArray, kStorageClass, nullptr, nullptr);
        child->AddClassProperty(defaults);
        child->AddPropertyAccessor(defaults, String("defaults"), 2, 0, nullptr);
        PropertyInfo* aliases = PropertyInfo::Create(kTypeString, "aliases", reinterpret_cast<uintptr_t>(&childAliases),
                                                     1, kContainerStringMap, kStorageClass, nullptr, nullptr);
        child->AddClassProperty(aliases);
        child->AddPropertyAccessor(aliases, String("aliases"), 1, 0, nullptr);
        child->AddClassProperty(PropertyInfo::Create(kTypeInt32, "hidden", reinterpret_cast<uintptr_t>(&childHidden), 1,
                                                     kContainerDynamicArray, kStorageClass, nullptr, nullptr));
    }
    void TearDown() override {
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
        childAliases = StringMap<String>();
        childHidden = DynamicArray<int32_t>();
    }

    // The golden file's text with this run's addresses in place of the placeholders.
    static std::string Golden(const char* name) {
        std::string text = ReadText(std::filesystem::path(QUORVEX_EXPORT_GOLDEN_DIR) / name);
        EXPECT_FALSE(text.empty()) << name;
        ReplaceAll(text, kDefaultsAddress, std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(childDefaults))));
        ReplaceAll(text, kAliasesAddress, std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&childAliases))));
        ReplaceAll(text, kHiddenAddress, std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&childHidden))));
        return text;
    }

    // The text matches the golden file of that name.
    static void ExpectGolden(const std::string& text, const char* name) {
        EXPECT_EQ(text, Golden(name)) << name;
    }

    static void CollectLine(void* user, const char* line) { *static_cast<std::string*>(user) += line; }

    std::string Output(const char* name) const { return scratch_.Path(name); }

    pf::test::ScratchFolder scratch_{"quorvex_class_export"};
    lua_State* state_ = test::StartLuaVM();
};

TEST_F(ClassExportTest, TheClassDumpsMatchTheirGoldenText) {
    std::string dump;
    ExportChild::GetStaticEntityInfo()->DumpClassInfo(&CollectLine, &dump);
    ExpectGolden(dump, "class_info_ExportChild.txt");
    std::string list;
    EntityInfo::DumpClassList(&CollectLine, &list);
    ExpectGolden(list, "class_list.txt");
}

TEST_F(ClassExportTest, TheSymbolFileMatchesItsGoldenText) {
    ASSERT_EQ(ExportClassSymbols(Output("symbols.txt").c_str()), kResultOk);
    ExpectGolden(ReadText(Output("symbols.txt")), "symbols.txt");
}

TEST_F(ClassExportTest, ThePropertyIndexHeaderMatchesItsGoldenTextAndItsHashIsStable) {
    ASSERT_EQ(ExportPropertyIndexEnums(Output("all.txt").c_str(), String()), kResultOk);
    ExpectGolden(ReadText(Output("all.txt")), "propertyenum.txt");
    ASSERT_EQ(ExportPropertyIndexEnums(Output("base.txt").c_str(), String("ExportBase")), kResultOk);
    ExpectGolden(ReadText(Output("base.txt")), "propertyenum_ExportBase.txt");

    // Different property maps give different hashes.
    EXPECT_NE(ComputePropertyMapHash(*ExportBase::GetStaticEntityInfo()),
              ComputePropertyMapHash(*ExportPlain::GetStaticEntityInfo()));

    EXPECT_EQ(ExportPropertyIndexEnums(Output("none.txt").c_str(), String("NoSuchClass")), kResultFailed);
    EXPECT_FALSE(std::filesystem::exists(Output("none.txt")));
}

TEST_F(ClassExportTest, TheEntityInfoDatabaseMatchesItsGoldenTextAndParses) {
    ASSERT_EQ(ExportEntityInfoDatabase(Output("edb.xml").c_str(), String()), kResultOk);
    const std::string text = ReadText(Output("edb.xml"));
    ExpectGolden(text, "entityinfo.xml");
    XmlDocument document;
    ASSERT_EQ(document.Parse(text.data(), text.size()), kResultOk);
    EXPECT_STREQ(document.FirstChild("entityinfo").FirstChild("platforminfo").FirstChild("datamodel").GetText(),
                 "64bit");

    ASSERT_EQ(ExportEntityInfoDatabase(Output("plain.xml").c_str(), String("ExportPlain")), kResultOk);
    ExpectGolden(ReadText(Output("plain.xml")), "entityinfo_ExportPlain.xml");
    EXPECT_EQ(ExportEntityInfoDatabase(Output("none.xml").c_str(), String("NoSuchClass")), kResultFailed);
    EXPECT_FALSE(std::filesystem::exists(Output("none.xml")));
}

TEST_F(ClassExportTest, TheDatabaseNamesItsDefaultFileAfterTheFrameworkAndTheClass) {
    EXPECT_STREQ(MakeEntityInfoDatabasePath(String("Quorvex"), String()).GetText(), "tmp/Quorvex_edb_win32.xml");
    EXPECT_STREQ(MakeEntityInfoDatabasePath(String("Quorvex"), String("Ball")).GetText(),
                 "tmp/Quorvex_edb_win32_Ball.xml");
    EXPECT_STREQ(MakeEntityInfoDatabasePath(String(), String()).GetText(), "tmp/_edb_win32.xml");
}

TEST_F(ClassExportTest, TheVersionsFileIsWrittenOnlyAfterNewRegistrations) {
    // Backslashes as the data updater passes them.
    const std::string path = Output("updater") + "\\compatibility\\versions.xml";
    std::filesystem::create_directories(Output("updater/compatibility"));
    const std::filesystem::path written = Output("updater/compatibility/versions.xml");
    ASSERT_TRUE(EntityInfo::HasRegistrationChanged());
    WriteClassVersions(path.c_str());
    ExpectGolden(ReadText(written), "versions.xml");
    EXPECT_FALSE(EntityInfo::HasRegistrationChanged());

    std::filesystem::remove(written);
    WriteClassVersions(path.c_str());
    EXPECT_FALSE(std::filesystem::exists(written));  // nothing registered since

    EntityInfo::ShutdownRegistry();
    ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
    WriteClassVersions(path.c_str());
    EXPECT_EQ(ReadText(written),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<versions>\n<ver class=\"Entity\" super=\"\">1</ver>\n"
              "</versions>\n");
}

TEST_F(ClassExportTest, AnUnwritablePathIsReportedAndWritesNothing) {
    const std::string missingFolder = Output("no/such/folder/out.txt");
    EXPECT_EQ(ExportClassSymbols(missingFolder.c_str()), kResultExportOpenFailed);
    EXPECT_EQ(static_cast<uint32_t>(kResultExportOpenFailed), 0x84e89006u);
    EXPECT_EQ(ExportPropertyIndexEnums(missingFolder.c_str(), String()), kResultExportOpenFailed);
    EXPECT_EQ(ExportClassSymbols(scratch_.Path().c_str()), kResultExportOpenFailed);  // a folder
    // The versions file keeps the changed flag for a later try.
    WriteClassVersions(missingFolder.c_str());
    EXPECT_TRUE(EntityInfo::HasRegistrationChanged());
    EXPECT_FALSE(std::filesystem::exists(Output("no")));
}

TEST_F(ClassExportTest, TheQelScriptFunctionsStartTheExports) {
    RegisterClassExportLuaFunctions();
    const std::string symbols = Output("from_script.txt");
    const std::string header = Output("header.txt");
    const std::string database = Output("database.xml");
    const std::string chunk = "Qel.ExportSymbols('" + symbols + "')\n"
                              "Qel.ExportPropertyEnum('ExportBase', '" + header + "')\n"
                              "Qel.ExportSerializeInfo('ExportPlain', '" + database + "')\n"
                              "Qel.ClassInfo() Qel.ClassInfo('ExportChild')\n"
                              "assert(select('#', Qel.ExportSymbols('" + Output("no/such/x") + "')) == 0)\n";
    ASSERT_EQ(RunChunk(state_, chunk.c_str()), "");
    ExpectGolden(ReadText(symbols), "symbols.txt");
    ExpectGolden(ReadText(header), "propertyenum_ExportBase.txt");
    ExpectGolden(ReadText(database), "entityinfo_ExportPlain.xml");
    EXPECT_EQ(RunChunk(state_, "Qel.ClassInfo('Missing')"), "cannot find class \"Missing\".");
}

}  // namespace
}  // namespace qel::test
