// The assertion hook's installation and the report switch.
#include "norva/base/AssertHook.h"

#include <gtest/gtest.h>

namespace {

namespace asserthook = norva::base::asserthook;

class CountingHook final : public asserthook::AssertHook {};

TEST(AssertHook, InstallingReturnsTheReplacedHookAndAnEndingHookIsRemoved) {
    ASSERT_EQ(asserthook::InstallAssertHook(nullptr), nullptr);
    CountingHook first;
    {
        CountingHook second;
        EXPECT_EQ(asserthook::InstallAssertHook(&first), nullptr);
        EXPECT_EQ(asserthook::GetAssertHook(), &first);
        EXPECT_EQ(asserthook::InstallAssertHook(&second), &first);
        EXPECT_EQ(asserthook::GetAssertHook(), &second);
    }
    // The installed hook ended: nothing may reach it any more.
    EXPECT_EQ(asserthook::GetAssertHook(), nullptr);
    asserthook::InstallAssertHook(&first);
    {
        CountingHook bystander;  // not installed: its end leaves the installed hook alone
    }
    EXPECT_EQ(asserthook::GetAssertHook(), &first);
    EXPECT_EQ(asserthook::InstallAssertHook(nullptr), &first);
}

TEST(AssertHook, ReportsAreOnUntilSwitchedOff) {
    EXPECT_TRUE(asserthook::AreAssertReportsEnabled());
    asserthook::SetAssertReports(false);
    EXPECT_FALSE(asserthook::AreAssertReportsEnabled());
    asserthook::SetAssertReports(true);
    EXPECT_TRUE(asserthook::AreAssertReportsEnabled());
}

}  // namespace
