// The menu system's start, readiness polls, background names and releases.
#include "ui/menu/MenuSystem.h"

#include <atomic>
#include <cstring>

namespace menusystem {

namespace {

// Set and cleared on the game driver thread (start-up and quit teardown); atomic, acq/rel, so that any
// thread may ask.
std::atomic<bool> gStarted{false};
std::atomic<bool> gPackagesRequested{false};  // the post-design step has run
std::atomic<bool> gPackagesLoadedStep{false};

struct BackgroundName {
    const char* name;
    int32_t id;
};
constexpr BackgroundName kBackgroundNames[] = {
    {"BG_ID_NONE", 14},        {"BG_ID_TITLE", 1},         {"BG_ID_MODESELECT", 2},
    {"BG_ID_EXHIBITION", 3},   {"BG_ID_MATCH_MENU", 4},    {"BG_ID_CUP", 5},
    {"BG_ID_CURRENT_MODE", 6}, {"BG_ID_QVX_INFO", 7},      {"BG_ID_LICENSE_MENU", 8},
    {"BG_ID_LICENSE_SUB_MENU", 9}, {"BG_ID_EDIT", 10},
};
constexpr int32_t kNoBackground = -1;

}  // namespace

void StartMenuSystem(norva::game::GameContext&) { gStarted.store(true, std::memory_order_release); }

bool PollFirstReady() { return IsMenuSystemStarted(); }

bool IsDesignLoaded(const char* designName) {
    // No screen design can be loaded yet: only "no design" is ever held.
    return designName != nullptr && designName[0] == '\0';
}

void RunPostDesignStep() {
    if (IsMenuSystemStarted()) gPackagesRequested.store(true, std::memory_order_release);
}

bool AreCommonPackagesLoaded() { return gPackagesRequested.load(std::memory_order_acquire); }

void RunPackagesLoadedStep() {
    if (AreCommonPackagesLoaded()) gPackagesLoadedStep.store(true, std::memory_order_release);
}

bool HasRunPackagesLoadedStep() { return gPackagesLoadedStep.load(std::memory_order_acquire); }

void ReleaseScreenState() {}

void ReleaseMenuPackagesStep(const char*) {}

void ReleaseCommonPackages(const char*) {
    gPackagesRequested.store(false, std::memory_order_release);
    gPackagesLoadedStep.store(false, std::memory_order_release);
}

void ShutdownMenuSystem() {
    ReleaseCommonPackages("");
    gStarted.store(false, std::memory_order_release);
}

bool IsMenuSystemStarted() { return gStarted.load(std::memory_order_acquire); }

int32_t MenuBackgroundNames(const char* name) {
    if (name == nullptr) return kNoBackground;
    for (const BackgroundName& row : kBackgroundNames) {
        if (std::strcmp(row.name, name) == 0) return row.id;
    }
    return kNoBackground;
}

bool openScreenByName(sys::TaskUnit*, const std::string&, int32_t) { return false; }

}  // namespace menusystem
