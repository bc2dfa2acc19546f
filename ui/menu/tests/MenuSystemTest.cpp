// The menu system's background names and the readiness its start-up polls see.
#include <gtest/gtest.h>

#include "norva/game/Listener.h"
#include "ui/menu/MenuSystem.h"

namespace menusystem {
namespace {

TEST(MenuBackgroundNamesTest, EachFlowNameMapsToItsBackgroundIdAndOthersToNone) {
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"BG_ID_NONE", 14},        {"BG_ID_TITLE", 1},          {"BG_ID_MODESELECT", 2},  {"BG_ID_EXHIBITION", 3},
        {"BG_ID_MATCH_MENU", 4},   {"BG_ID_CUP", 5},            {"BG_ID_CURRENT_MODE", 6}, {"BG_ID_QVX_INFO", 7},
        {"BG_ID_LICENSE_MENU", 8}, {"BG_ID_LICENSE_SUB_MENU", 9}, {"BG_ID_EDIT", 10},
        {"bg_id_title", -1},       {"BG_ID_", -1},              {"", -1},                 {nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuBackgroundNames(c.name), c.id) << (c.name ? c.name : "null");
}

TEST(MenuSystemReadiness, PackagesLoadOnlyAfterThePostDesignStepOfAStartedSystem) {
    norva::game::GameContext context;
    EXPECT_FALSE(PollFirstReady());
    RunPostDesignStep();  // not started: nothing requested
    EXPECT_FALSE(AreCommonPackagesLoaded());

    StartMenuSystem(context);
    EXPECT_TRUE(PollFirstReady());
    EXPECT_TRUE(IsDesignLoaded(""));
    EXPECT_FALSE(IsDesignLoaded("title"));
    EXPECT_FALSE(AreCommonPackagesLoaded());
    RunPackagesLoadedStep();  // too early: not run
    EXPECT_FALSE(HasRunPackagesLoadedStep());
    RunPostDesignStep();
    EXPECT_TRUE(AreCommonPackagesLoaded());
    RunPackagesLoadedStep();
    EXPECT_TRUE(HasRunPackagesLoadedStep());

    ShutdownMenuSystem();
    EXPECT_FALSE(IsMenuSystemStarted());
    EXPECT_FALSE(PollFirstReady());
    EXPECT_FALSE(AreCommonPackagesLoaded());
    EXPECT_FALSE(HasRunPackagesLoadedStep());
}

}  // namespace
}  // namespace menusystem
