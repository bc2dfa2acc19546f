// The "qelsys" and "base" rows: the engine framework's module set started in order and ended, the base
// services made and released, the second stage's steps, and language and region from the user's locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main/BaseModule.h"
#include "main/Modules.h"
#include "main/tests/ShellTestSupport.h"
#include "norva/compression/Compression.h"
#include "online/system/NetworkModules.h"
#include "online/system/OnlineSystem.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/AsyncIoHelper.h"
#include "qel/app/CoreModule.h"
#include "qel/entity/EntityInfo.h"
#include "qel/fs/Command.h"
#include "qel/fs/CommandManager.h"
#include "qel/job/JobPool.h"
#include "qel/script/LuaVMPool.h"
#include "sys/environment/GameEnvironment.h"
#include "platform/file/File.h"
#include "platform/system/Locale.h"
#include "sys/services/DataFileService.h"
#include "sys/services/File.h"
#include "sys/services/Language.h"
#include "sys/services/Region.h"
#include "sys/services/VersionInfo.h"
#include "sys/services/tests/TempDataFolder.h"

namespace {

constexpr int kFrameLimit = 100;

TEST(LocaleLanguage, WindowsLanguageIdsMapToTheDataLanguageNumbers) {
    const struct {
        uint32_t id;
        int32_t number;
    } rows[] = {
        {0x340a, 21}, {0x2c0a, 20}, {0x080a, 11}, {0x0c0a, 4},  // Spanish: Chile, Argentina, Mexico, Spain
        {0x0416, 16}, {0x0816, 10},                             // Portuguese: Brazil, Portugal
        {0x1809, 0},  {0x0809, 0},  {0x0409, 8},  {0x0c09, 8},  // English: Ireland, UK, US, Australia
        {0x0401, 19}, {0x0804, 7},  {0x0407, 2},  {0x0408, 13}, {0x040c, 1},  {0x0410, 3}, {0x0411, 5},
        {0x0412, 6},  {0x0413, 15}, {0x0415, 9},  {0x0419, 12}, {0x041d, 14}, {0x041f, 17},
        {0x0405, 22},  // Czech: not in the table
        {0, 22},       // no locale
    };
    for (const auto& row : rows) {
        EXPECT_EQ(main::base::LanguageNumberForId(row.id), row.number) << std::hex << row.id;
    }
}

TEST(LocaleLanguage, LocaleTextsGiveTheirLanguageIds) {
    const struct {
        const char* locale;
        uint32_t id;
    } rows[] = {
        {"es_CL.UTF-8", 0x340a}, {"pt_BR", 0x0416},           {"pt_PT.UTF-8", 0x0816}, {"en_IE.UTF-8@euro", 0x1809},
        {"en_US.UTF-8", 0x0409}, {"de", 0x0407},              {"fr_CA", 0x0c0c},       {"sv_SE.UTF-8", 0x041d},
        {"C", 0},                {"POSIX", 0},                {"C.UTF-8", 0},          {"cs_CZ.UTF-8", 0},
        {"", 0},                 {nullptr, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(main::base::LanguageIdForLocale(row.locale), row.id) << (row.locale ? row.locale : "(null)");
    }
}

TEST(LocaleRegion, NorthAmericanCountriesAreRegionOne) {
    const struct {
        const char* locale;
        bool hasCountry;
        int32_t region;
    } rows[] = {
        {"en_US.UTF-8", true, 1}, {"en_UM", true, 1},       {"es_MX.UTF-8", true, 1}, {"fr_CA@euro", true, 1},
        {"en_GB.UTF-8", true, 0}, {"ja_JP.UTF-8", true, 0}, {"C", false, 0},          {"de", false, 0},
        {"xx_ABCDEFGHI", false, 0},  // longer than 8 characters
    };
    for (const auto& row : rows) {
        char country[16] = {};
        EXPECT_EQ(main::base::CountryForLocale(row.locale, country, sizeof country), row.hasCountry) << row.locale;
        EXPECT_EQ(main::base::RegionForCountry(row.hasCountry ? country : nullptr), row.region) << row.locale;
    }
    char tiny[2] = {};
    EXPECT_FALSE(main::base::CountryForLocale("en_US", tiny, sizeof tiny));
}

// Runs with the user's locale pinned to locale ("" for none), unpinned after.
class LocaleScope {
public:
    explicit LocaleScope(const char* locale) { pf::PinUserLocale(locale); }
    ~LocaleScope() { pf::PinUserLocale(nullptr); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
};

TEST(LocaleSettings, RegionAndBothLanguagesComeFromTheUsersLocale) {
    const struct {
        const char* locale;
        int32_t region;
        int32_t number;
        int32_t textLanguage;  // after the fall-back to an available language
    } rows[] = {
        {"es_CL.UTF-8", sys::kRegionDefault, 21, 21},
        {"fr_CA.UTF-8", 1, 1, 1},
        {"en_US.UTF-8", 1, 8, 8},
        {"en_GB.UTF-8", sys::kRegionDefault, 0, 0},
        {"C", sys::kRegionDefault, 22, 0},  // no country and no language: 22 falls back
        {"", sys::kRegionDefault, 22, 0},   // no locale at all
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        LocaleScope scope(row.locale);
        sys::SetRegionCode(7);  // neither answer: the call must store its own
        SetRegionFromLocale();
        SetLanguageFromLocale();
        EXPECT_EQ(sys::GetRegionCode(), row.region);
        EXPECT_EQ(main::base::GetLanguageNumber(), row.number);
        EXPECT_EQ(sys::GetTextLanguage(), row.textLanguage);
        EXPECT_EQ(sys::GetSecondLanguage(), row.textLanguage);
    }
    sys::SetRegionCode(sys::kRegionDefault);
}

TEST(EngineSystemRow, MainFrameworkStartsTheEngineModulesInDependencyOrderAndEndsThem) {
    shelltest::ScopedHeaps heaps;
    for (int run = 0; run < 2; ++run) {  // the program may boot twice in one process (the shell's tests do)
        SCOPED_TRACE(run);
        EngineSystemModuleInit();
        main::qelsys::MainFramework* framework = main::qelsys::GetMainFramework();
        ASSERT_NE(framework, nullptr);
        EXPECT_EQ(framework->GetName(), qel::String("MainFramework"));
        EXPECT_FLOAT_EQ(framework->GetFrameRate(), 59.94f);
        EXPECT_EQ(framework->GetState(), qel::Framework::kStateStarted);
        EXPECT_TRUE(qel::fs::AreCommandManagersDisabled());

        std::vector<std::string> names;
        for (const qel::Module* module : framework->GetModules()) names.push_back(module->GetName().GetString());
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"Fio", "Fs", "Graphx", "Ncl", "Nio", "QelCore", "QelKernel"}));
        // Every module follows the modules it depends on, so it starts after them and ends before them.
        const auto& modules = framework->GetModules();
        for (size_t i = 0; i < modules.size(); ++i) {
            for (size_t j = i; j < modules.size(); ++j) {
                EXPECT_FALSE(modules[i]->DependsOn(*modules[j])) << names[i] << " before its dependency " << names[j];
            }
        }
        EXPECT_TRUE(qel::nio::NioModule::GetInstance()->IsStarted());
        EXPECT_TRUE(qel::ncl::NclModule::GetInstance()->IsStarted());
        EXPECT_NE(qel::GetJobPool(), nullptr);
        EXPECT_TRUE(qel::AreActorLevelsFinished());  // with the closing "Error" and "End" levels
        EXPECT_EQ(qel::GetActorLevelName(qel::GetActorLevelCount() - 1), qel::String("End"));
        // Each start fills a fresh table (the core module's end clears it): the closing pair appears once.
        int closing = 0;
        for (int32_t i = 0; i < qel::GetActorLevelCount(); ++i) {
            const qel::String name = qel::GetActorLevelName(i);
            closing += name == qel::String("Error") || name == qel::String("End") ? 1 : 0;
        }
        EXPECT_EQ(closing, 2);
        const qel::CoreModuleStartupRecord& record = qel::GetCoreModule()->GetSettings();
        EXPECT_GE(record.processorCount, 2);
        EXPECT_EQ(record.logName, qel::String("Log"));
        // The core's services: the I/O helper thread, one pooled VM with the input driver's table, the classes.
        EXPECT_TRUE(qel::IsAsyncIoHelperRunning());
        EXPECT_EQ(qel::LuaVMPool::GetCount(), 1u);
        {
            qel::LuaVMLease lease;
            ASSERT_NE(lease.GetState(), nullptr);
            lua_getglobal(lease.GetState(), "HidDriver");
            EXPECT_TRUE(lua_istable(lease.GetState(), -1));
            lua_pop(lease.GetState(), 1);
        }
        EXPECT_NE(qel::EntityInfo::FindClass(qel::String("GameTime")), nullptr);
        EXPECT_NE(framework->GetGameTime(), nullptr);

        EngineSystemModuleFinish();
        EXPECT_FALSE(qel::IsAsyncIoHelperRunning());
        EXPECT_EQ(qel::LuaVMPool::GetCount(), 0u);
        EXPECT_EQ(qel::EntityInfo::GetClassCount(), 0u);
        EXPECT_EQ(qel::GetActorLevelCount(), 0);
        EXPECT_EQ(main::qelsys::GetMainFramework(), nullptr);
        EXPECT_FALSE(qel::nio::NioModule::GetInstance()->IsStarted());
        EXPECT_FALSE(qel::ncl::NclModule::GetInstance()->IsStarted());
        EXPECT_EQ(qel::GetJobPool(), nullptr);
    }
    EngineSystemModuleFinish();  // nothing left to end
    qel::fs::impl::SetCommandManagersDisabled(false);
}

class BaseRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment_ = sys::CreateGameEnvironment();
        ASSERT_NE(environment_, nullptr);
    }
    void TearDown() override {
        sys::DestroyGameEnvironment();
        onlinesystem::DestroySystemParameter();
        sys::SetRegionCode(sys::kRegionDefault);
    }

    shelltest::ScopedHeaps heaps_;
    sys::testing::TempDataFolder folder_;
    sys::GameEnvironment* environment_ = nullptr;
};

TEST_F(BaseRowTest, SecondStageReadsVersionsAndUpdatesAndSetsLocaleThenReleasesEverything) {
    folder_.Write("cpk_dat/common/etc/version/Version_dp.bin", std::string("6.10\0\0\0" "1.00\0", 12));
    folder_.Write("cpk_dat/common/etc/version/UpdateDp.bin", std::string("\x62\x02\0\x01", 4));  // 610, kind 0
    LocaleScope scope("en_US.UTF-8");

    BaseModuleInit();
    ASSERT_NE(sys::GetDataFileService(), nullptr);
    ASSERT_NE(sys::VersionInfo::GetInstance(), nullptr);
    ASSERT_NE(sys::UpdateList::GetInstance(), nullptr);
    EXPECT_NE(sys::GetNullService(), nullptr);
    EXPECT_TRUE(norva::compression::IsRunning());
    EXPECT_EQ(main::base::GetBaseStage2State(), 0);

    bool done = false;
    std::vector<int32_t> states;
    for (int frame = 0; frame < kFrameLimit && !done; ++frame) {
        done = BaseModuleStage2();
        if (states.empty() || states.back() != main::base::GetBaseStage2State()) states.push_back(main::base::GetBaseStage2State());
        sys::GetDataFileService()->WaitUntilIdle();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(sys::GetRegionCode(), 1);
    EXPECT_EQ(sys::GetTextLanguage(), 8);
    EXPECT_TRUE(onlinesystem::HasSystemParameter());
    EXPECT_EQ(sys::VersionInfo::GetInstance()->GetVersion(1), 610);
    EXPECT_TRUE(sys::UpdateList::GetInstance()->HasChange(0, 0, 600, 610));
    // Missing version files are no read failures: they are checked for before they are asked for.
    EXPECT_FALSE(environment_->fileErrorSeen.load());

    // A failed read now sets the status object's file-error flag.
    sys::File* missing = sys::File::Create("cpk_dat/none.bin", norva::heap::kHeapShell);
    missing->StartLoad();
    missing->Wait();
    missing->Release();
    EXPECT_TRUE(environment_->fileErrorSeen.load());

    BaseModuleFinish();
    EXPECT_EQ(sys::GetDataFileService(), nullptr);
    EXPECT_EQ(sys::VersionInfo::GetInstance(), nullptr);
    EXPECT_EQ(sys::UpdateList::GetInstance(), nullptr);
    EXPECT_EQ(sys::GetNullService(), nullptr);
    EXPECT_FALSE(norva::compression::IsRunning());
}

TEST(DownloadFolder, ExistsOrIsCreated) {
    // The folder lives beside the current directory; both calls must answer true (made, then found).
    EXPECT_TRUE(EnsureDownloadFolder());
    EXPECT_TRUE(EnsureDownloadFolder());
    EXPECT_TRUE(pf::IsDirectory("download"));
}

}  // namespace
