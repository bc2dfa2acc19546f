// The "qelsys" and "base" rows: the engine framework with the engine's modules; the base services, heap error
// callback, group heaps and the data-file layer's system services; the second stage that reads the versions
// and sets language and region from the user's locale.
//
// Map: heap error callback | engine framework (qelsys) | locale: language and region | base row
#include "main/BaseModule.h"

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "main/Modules.h"
#include "norva/compression/Compression.h"
#include "norva/core/Driver.h"
#include "online/system/NetworkModules.h"
#include "online/system/OnlineSystem.h"
#include "platform/file/File.h"
#include "platform/system/Locale.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/CoreModule.h"
#include "qel/data/GraphxModule.h"
#include "qel/framework/KernelModule.h"
#include "qel/fs/Command.h"
#include "qel/fs/CommandManager.h"
#include "qel/fs/FioModule.h"
#include "sys/environment/GameEnvironment.h"
#include "sys/services/DataFileService.h"
#include "sys/services/File.h"
#include "sys/services/Language.h"
#include "sys/services/Region.h"
#include "sys/services/VersionInfo.h"

// ---- heap error callback

namespace main::base {

void HeapErrorCallback::OnReallocateFailed(norva::heap::HeapId, void*, uint32_t) {}

void HeapErrorCallback::OnAllocateFailed(norva::heap::HeapId, uint32_t, uint32_t) {}

}  // namespace main::base

namespace {

main::base::HeapErrorCallback gHeapErrorCallback;

}  // namespace

// ---- engine framework

namespace main::qelsys {

namespace {

constexpr int32_t kFrameMode = 0;
std::atomic<MainFramework*> gFramework{nullptr};  // atomic, acq/rel: replaced by exchange on the main thread

}  // namespace

MainFramework::MainFramework() : qel::CoreFramework(qel::String(kMainFrameworkName), kFrameMode, kMainFrameworkRate) {}

MainFramework* GetMainFramework() { return gFramework.load(std::memory_order_acquire); }

}  // namespace main::qelsys

void EngineSystemModuleInit() {
    using main::qelsys::MainFramework;
    // The program's file traffic goes through the data-file service, not the engine's command managers.
    qel::fs::DisableCommandManagers();
    auto* framework = new MainFramework;
    if (framework == nullptr) return;  // the engine allocator is out of memory: nothing to start
    delete main::qelsys::gFramework.exchange(framework, std::memory_order_acq_rel);

    qel::KernelModule* kernel = qel::KernelModule::GetInstance();
    kernel->SetSettings(qel::MakeDefaultKernelSettings());
    framework->AddModule(kernel);

    qel::CoreModuleStartupRecord record;
    const auto processors = static_cast<int32_t>(qel::GetProcessorCount());
    record.processorCount = processors > 1 ? processors : qel::kCoreModuleMinimumProcessors;
    record.reserved0 = 0;
    record.reserved1 = 0;
    record.luaStateCount = 0;
    record.logName = qel::String(qel::kCoreModuleLogName);
    qel::CoreModule* core = qel::GetCoreModule();
    core->SetSettings(record);
    framework->AddModule(core);

    framework->AddModule(qel::fio::FioModule::GetInstance());
    framework->AddModule(qel::fs::FsModule::GetInstance());
    framework->AddModule(qel::GetGraphxModule());
    framework->AddModule(qel::nio::NioModule::GetInstance());
    framework->AddModule(qel::ncl::NclModule::GetInstance());

    // A failed Initialize is the framework's to report; Start then starts nothing.
    framework->Initialize();
    qel::FinishActorLevels();
    framework->Start();
}

void EngineSystemModuleFinish() {
    main::qelsys::MainFramework* framework = main::qelsys::gFramework.exchange(nullptr, std::memory_order_acq_rel);
    if (framework == nullptr) return;
    framework->End();
    delete framework;
}

// ---- locale: language and region

namespace main::base {

namespace {

constexpr uint32_t kPrimaryMask = 0x3ff;
constexpr uint32_t kSubShift = 10;
constexpr uint32_t kSubMask = 0x3f;
constexpr size_t kMaxCountryLength = 8;
constexpr int32_t kRegionNorthAmerica = 1;

// Windows primary language ids the table maps.
enum PrimaryLanguage : uint32_t {
    kArabic = 1, kChinese = 4, kGerman = 7, kGreek = 8, kEnglish = 9, kSpanish = 10, kFrench = 12, kItalian = 16,
    kJapanese = 17, kKorean = 18, kDutch = 19, kPolish = 21, kPortuguese = 22, kRussian = 25, kSwedish = 29,
    kTurkish = 31,
};

// Windows language ids of locale languages and countries: the primary id by ISO 639 code, and the sub-language
// by country where it is not the language's default (1).
struct LanguageCode {
    const char* code;
    uint32_t primary;
};
constexpr LanguageCode kLanguageCodes[] = {
    {"ar", kArabic}, {"zh", kChinese}, {"de", kGerman}, {"el", kGreek}, {"en", kEnglish}, {"es", kSpanish},
    {"fr", kFrench}, {"it", kItalian}, {"ja", kJapanese}, {"ko", kKorean}, {"nl", kDutch}, {"pl", kPolish},
    {"pt", kPortuguese}, {"ru", kRussian}, {"sv", kSwedish}, {"tr", kTurkish},
};
struct SubLanguage {
    uint32_t primary;
    const char* country;
    uint32_t sub;
};
constexpr SubLanguage kSubLanguages[] = {
    {kEnglish, "US", 1}, {kEnglish, "GB", 2}, {kEnglish, "AU", 3}, {kEnglish, "CA", 4}, {kEnglish, "NZ", 5},
    {kEnglish, "IE", 6}, {kEnglish, "ZA", 7},
    {kSpanish, "MX", 2}, {kSpanish, "ES", 3}, {kSpanish, "GT", 4}, {kSpanish, "CR", 5}, {kSpanish, "PA", 6},
    {kSpanish, "DO", 7}, {kSpanish, "VE", 8}, {kSpanish, "CO", 9}, {kSpanish, "PE", 10}, {kSpanish, "AR", 11},
    {kSpanish, "EC", 12}, {kSpanish, "CL", 13}, {kSpanish, "UY", 14},
    {kPortuguese, "BR", 1}, {kPortuguese, "PT", 2},
    {kChinese, "TW", 1}, {kChinese, "CN", 2}, {kChinese, "HK", 3}, {kChinese, "SG", 4},
    {kFrench, "BE", 2}, {kFrench, "CA", 3}, {kFrench, "CH", 4}, {kGerman, "CH", 2}, {kGerman, "AT", 3},
    {kDutch, "BE", 2}, {kArabic, "SA", 1}, {kArabic, "EG", 3},
};
constexpr const char* kNorthAmericanCountries[] = {"US", "UM", "MX", "CA"};

std::atomic<int32_t> gLanguageNumber{sys::kLanguageUnknown};  // atomic, relaxed: a setting
int32_t gBaseStage2State = 0;                                 // main thread only

// The locale's language part ("es" of "es_CL.UTF-8") and country part ("CL").
std::string_view LanguagePart(std::string_view locale) { return locale.substr(0, locale.find_first_of("_.@")); }
std::string_view CountryPart(std::string_view locale) {
    const size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos) return {};
    const std::string_view rest = locale.substr(underscore + 1);
    return rest.substr(0, rest.find_first_of(".@"));
}

}  // namespace

int32_t LanguageNumberForId(uint32_t languageId) {
    const uint32_t primary = languageId & kPrimaryMask;
    const uint32_t sub = (languageId >> kSubShift) & kSubMask;
    switch (primary) {
    case kArabic: return 19;
    case kChinese: return 7;
    case kGerman: return 2;
    case kGreek: return 13;
    case kEnglish: return sub == 2 || sub == 6 ? 0 : 8;
    case kSpanish: return sub == 13 ? 21 : sub == 11 ? 20 : sub == 2 ? 11 : 4;
    case kFrench: return 1;
    case kItalian: return 3;
    case kJapanese: return 5;
    case kKorean: return 6;
    case kDutch: return 15;
    case kPolish: return 9;
    case kPortuguese: return sub == 1 ? 16 : 10;
    case kRussian: return 12;
    case kSwedish: return 14;
    case kTurkish: return 17;
    default: return sys::kLanguageUnknown;
    }
}

int32_t RegionForCountry(const char* country) {
    if (country == nullptr) return sys::kRegionDefault;
    for (const char* northAmerican : kNorthAmericanCountries) {
        if (std::strcmp(country, northAmerican) == 0) return kRegionNorthAmerica;
    }
    return sys::kRegionDefault;
}


uint32_t LanguageIdForLocale(const char* locale) {
    if (locale == nullptr) return 0;
    const std::string_view language = LanguagePart(locale);
    const std::string_view country = CountryPart(locale);
    for (const LanguageCode& code : kLanguageCodes) {
        if (language != code.code) continue;
        uint32_t sub = 1;
        for (const SubLanguage& row : kSubLanguages) {
            if (row.primary == code.primary && country == row.country) sub = row.sub;
        }
        return code.primary | sub << kSubShift;
    }
    return 0;
}

bool CountryForLocale(const char* locale, char* country, size_t capacity) {
    if (locale == nullptr || country == nullptr || capacity == 0) return false;
    const std::string_view part = CountryPart(locale);
    if (part.empty() || part.size() > kMaxCountryLength || part.size() >= capacity) return false;
    std::memcpy(country, part.data(), part.size());
    country[part.size()] = '\0';
    return true;
}

int32_t GetLanguageNumber() { return gLanguageNumber.load(std::memory_order_relaxed); }

int32_t GetBaseStage2State() { return gBaseStage2State; }

}  // namespace main::base

bool EnsureDownloadFolder() {
    static constexpr const char* kDownloadFolder = ".\\download\\";
    if (pf::IsDirectory(kDownloadFolder)) return true;
    return pf::CreateDirectory(kDownloadFolder) == pf::FileError::kNone;
}

void SetRegionFromLocale() {
    char country[main::base::kMaxCountryLength + 1] = {};
    const std::string locale = pf::GetUserLocale();
    const bool known = main::base::CountryForLocale(locale.c_str(), country, sizeof country);
    sys::SetRegionCode(known ? main::base::RegionForCountry(country) : sys::kRegionDefault);
}

void SetLanguageFromLocale() {
    const std::string locale = pf::GetUserLocale();
    const int32_t number = main::base::LanguageNumberForId(main::base::LanguageIdForLocale(locale.c_str()));
    main::base::gLanguageNumber.store(number, std::memory_order_relaxed);
    sys::SetTextLanguage(number, false);
    sys::SetSecondLanguage(number, false);
}

// ---- base row

namespace {

constexpr int32_t kBaseFileCapacityArchives = sys::kDataFileArchiveCount;
constexpr int32_t kBaseFileCapacityLoaders = sys::kDataFileLoaderCount;
constexpr int32_t kCompressionJobPriority = 2;
constexpr int32_t kCompressionCallbackPriority = 3;

// A failed data-file read is shown by the renderer's file-error hook from the next frame on.
void OnDataFileReadError(const char*, sys::FileError) {
    if (sys::GameEnvironment* environment = sys::GetGameEnvironment()) {
        environment->fileErrorSeen.store(true, std::memory_order_release);
    }
}

bool AllBindingsComplete() {
    const sys::DataFileService* service = sys::GetDataFileService();
    return service == nullptr || service->AreBindingsComplete();
}

}  // namespace

void BaseModuleInit() {
    main::base::gBaseStage2State = 0;
    norva::core::Initialize();
    norva::heap::SetHeapErrorCallback(&gHeapErrorCallback);
    norva::heap::RegisterGroupHeaps();
    sys::DataFileService::SetReadErrorCallback(&OnDataFileReadError);
    sys::DataFileService::Create(kBaseFileCapacityArchives, kBaseFileCapacityLoaders);
    sys::VersionInfo::Create();
    sys::CreateNullService();
    sys::UpdateList::Create();

    norva::thread::ThreadParameters jobThread;
    jobThread.priority = kCompressionJobPriority;
    norva::thread::ThreadParameters callbackThread;
    callbackThread.priority = kCompressionCallbackPriority;
    norva::compression::Initialize(jobThread, callbackThread);
}

bool BaseModuleStage2() {
    int32_t& state = main::base::gBaseStage2State;
    switch (state) {
    case 0:
        // The archives are plain folders under the data folder for now: there is nothing to bind and every
        // language is available, so the data variant is the default one.
        SetRegionFromLocale();
        SetLanguageFromLocale();
        onlinesystem::CreateSystemParameter();
        state = 1;
        return false;
    case 1:
        if (AllBindingsComplete()) state = 2;
        return false;
    case 2:
        state = 3;
        return false;
    case 3: {
        if (!AllBindingsComplete()) return false;
        sys::VersionInfo* versions = sys::VersionInfo::GetInstance();
        if (versions != nullptr) versions->Step();
        if (versions == nullptr || versions->IsDone()) state = 4;
        return false;
    }
    case 4:
        state = 5;
        return false;
    case 5: {
        sys::UpdateList* updates = sys::UpdateList::GetInstance();
        if (updates != nullptr) updates->Step();
        if (updates == nullptr || updates->IsDone()) state = 6;
        return false;
    }
    default:
        return AllBindingsComplete();
    }
}

void BaseModuleFinish() {
    norva::compression::Finalize();
    sys::UpdateList::Destroy();
    sys::DestroyNullService();
    sys::VersionInfo::Destroy();
    sys::DataFileService::Destroy();
    sys::DataFileService::SetReadErrorCallback(nullptr);
    norva::core::Finalize();
    main::base::gBaseStage2State = 0;
}
