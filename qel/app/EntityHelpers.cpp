// The out-of-line helpers of EntityHelpers.h: the updater's data paths and the script string test.
#include "qel/app/EntityHelpers.h"

#include <lua.hpp>

#include "qel/serial/DataUpdater.h"
#include "qel/value/Path.h"

namespace qel {

bool AddUpdaterDataPath(EntityUpdater& updater, const Path& path) { return updater.AddDataFolder(path); }

bool AddUpdaterDataPath(const Path& path) {
    EntityUpdater* updater = EntityUpdater::GetInstance();
    return updater != nullptr && AddUpdaterDataPath(*updater, path);
}

bool LuaIsString(lua_State* state, int index) { return lua_isstring(state, index) != 0; }

}  // namespace qel
