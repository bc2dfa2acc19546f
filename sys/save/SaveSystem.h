// The save system manager as the start-up flow creates it and the teardown stops it.
#pragma once

#include "sys/task/TaskUnit.h"

namespace sys {

// Reads and writes the save data: a task unit (heap 10) attached under root 2. The save files come with the
// save system; the manager has no work yet.
class SaveSystemManager : public TaskUnit {
public:
    // Creates the singleton; the existing one when there is one, null when memory is short. Game driver thread.
    static SaveSystemManager* Create();
    // The singleton or null; cleared when it is destroyed. Any thread.
    static SaveSystemManager* GetInstance();
    // Stops its work; later frames do nothing. Game driver thread.
    void Stop() { stopped_ = true; }
    bool IsStopped() const { return stopped_; }
    ~SaveSystemManager() override;

private:
    SaveSystemManager();
    bool stopped_ = false;  // game driver thread only
};

}  // namespace sys
