// The user's locale: which environment variable wins, and the pin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/system/Locale.h"

namespace {

TEST(UserLocale, FirstSetAndNonEmptyVariableWinsInTheOrderLcAllLcMessagesLang) {
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* chosen;
    } rows[] = {
        {"es_CL.UTF-8", "fr_FR", "de_DE", "es_CL.UTF-8"},
        {nullptr, "fr_FR", "de_DE", "fr_FR"},
        {"", "fr_FR", "de_DE", "fr_FR"},  // set but empty counts as not set
        {nullptr, nullptr, "de_DE", "de_DE"},
        {"", "", "pt_BR", "pt_BR"},
        {nullptr, nullptr, nullptr, ""},
        {"", "", "", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(pf::impl::PickUserLocale(row.lcAll, row.lcMessages, row.lang), row.chosen)
            << (row.lcAll ? row.lcAll : "(unset)") << " / " << (row.lcMessages ? row.lcMessages : "(unset)") << " / "
            << (row.lang ? row.lang : "(unset)");
    }
}

TEST(UserLocale, ReadsTheEnvironmentUnlessPinned) {
    const char* savedAll = std::getenv("LC_ALL");
    const std::string saved = savedAll != nullptr ? savedAll : "";
    setenv("LC_ALL", "sv_SE.UTF-8", 1);
    EXPECT_EQ(pf::GetUserLocale(), "sv_SE.UTF-8");

    pf::PinUserLocale("en_IE.UTF-8");
    EXPECT_EQ(pf::GetUserLocale(), "en_IE.UTF-8");
    pf::PinUserLocale("");  // pinned to no locale at all
    EXPECT_EQ(pf::GetUserLocale(), "");
    pf::PinUserLocale(nullptr);
    EXPECT_EQ(pf::GetUserLocale(), "sv_SE.UTF-8");

    if (savedAll != nullptr) {
        setenv("LC_ALL", saved.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

}  // namespace
