// The menu system as the program shell reaches it: start and readiness polls, the screen loader, releases.
#pragma once

#include <cstdint>
#include <string>

namespace norva::game {
struct GameContext;
}
namespace sys {
class TaskUnit;
}

namespace menusystem {

// The menu screens and packages come with the menu framework; until then the system is ready as soon as it
// is started, the empty design counts as loaded and the common packages load at once. The start-up flow
// calls the start and the polls on the game driver thread; the quit teardown calls the releases there too.

// Starts the menu system with the game context; a second start does nothing.
void StartMenuSystem(norva::game::GameContext& context);
// The first readiness poll: true once the system is started and its resource group 12 is ready.
bool PollFirstReady();
// Whether the screen loader holds the design of that name loaded (the empty name: no design).
bool IsDesignLoaded(const char* designName);
// The post-design step: starts loading the common menu packages.
void RunPostDesignStep();
// Whether the common menu packages are loaded (false before the post-design step).
bool AreCommonPackagesLoaded();
// The packages-loaded step, run once after the common packages have loaded.
void RunPackagesLoadedStep();
// Whether the packages-loaded step has run. Any thread.
bool HasRunPackagesLoadedStep();

// Releases the screen-level state (open screens' shared data).
void ReleaseScreenState();
// Gives the screen loader the design name (empty: none) and releases the design it held.
void ReleaseMenuPackagesStep(const char* designName);
// Releases the common menu packages (an empty name: every one).
void ReleaseCommonPackages(const char* name);
// Releases the menu system itself and everything above; nothing when it is not started.
void ShutdownMenuSystem();
// Whether the menu system is started. Any thread.
bool IsMenuSystemStarted();

// The menu background id of a flow "bgId" name ("BG_ID_NONE" 14, "BG_ID_TITLE" 1 ... "BG_ID_EDIT" 10), or -1
// for a name not in the table (null included).
int32_t MenuBackgroundNames(const char* name);

// Opens the screen that node data names under parent. No screen is registered yet: false, nothing opened.
bool openScreenByName(sys::TaskUnit* parent, const std::string& nodeData, int32_t arguments);

}  // namespace menusystem
