// The "qelsys" and "base" rows' pieces beyond the module table: the program's engine framework, and the
// language and region the base row takes from the user's locale.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/app/CoreFramework.h"

namespace main::qelsys {

inline constexpr const char* kMainFrameworkName = "MainFramework";
inline constexpr float kMainFrameworkRate = 59.94f;

// The program's engine framework: "MainFramework" at 59.94 updates a second. On the engine allocator
// (16-byte aligned, Framework's operator new).
class MainFramework final : public qel::CoreFramework {
public:
    MainFramework();
};

// The framework EngineSystemModuleInit made, or null before it and after EngineSystemModuleFinish. Any thread.
MainFramework* GetMainFramework();

}  // namespace main::qelsys

namespace main::base {

// The data-file layer's language number for a Windows language id (primary = id & 0x3ff, sub = id >> 10 &
// 0x3f); 22 for any language the table does not list, and for id 0 (no locale).
int32_t LanguageNumberForId(uint32_t languageId);
// Region 1 for the countries "US", "UM", "MX" and "CA"; 0 for any other and for null.
int32_t RegionForCountry(const char* country);

// The Windows language id of a locale text "ll[_CC][.codeset][@modifier]"; 0 when it cannot be read ("C",
// "POSIX", unknown languages).
uint32_t LanguageIdForLocale(const char* locale);
// The ISO 3166 country of a locale text (at most 8 characters, into a buffer of capacity bytes); false when
// it has none or it does not fit.
bool CountryForLocale(const char* locale, char* country, size_t capacity);

// The language number SetLanguageFromLocale stored (22 before it ran). Any thread.
int32_t GetLanguageNumber();
// The base row's second-stage state 0-6 (main thread), for the shell's tests.
int32_t GetBaseStage2State();

}  // namespace main::base
