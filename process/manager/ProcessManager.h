// The process manager and the flow's process nodes, as the start-up flow creates and the teardown stops them.
#pragma once

#include <cstdint>
#include <string>

#include "sys/task/TaskUnit.h"

namespace process {

// Heap of the manager and its processes.
inline constexpr uint32_t kProcessHeap = 13;

// Runs the flow's processes: a task unit (heap 13) attached under root 2. Processes come with the process
// framework; the manager holds none yet.
class ProcessManager : public sys::TaskUnit {
public:
    // Creates the singleton; the existing one when there is one, null when memory is short. Game driver thread.
    static ProcessManager* Create();
    // The singleton or null; cleared when it is destroyed. Any thread.
    static ProcessManager* GetInstance();
    // Stops the manager's processes; later frames do nothing. Game driver thread.
    void Stop() { stopped_ = true; }
    bool IsStopped() const { return stopped_; }
    ~ProcessManager() override;

private:
    ProcessManager();
    bool stopped_ = false;  // game driver thread only
};

// Creates the process that path names under parent. The one process known yet is "Exit", which sets the
// status object's quitRequested; any other path creates nothing and returns false. Game driver thread.
bool CreateProcessByPath(sys::TaskUnit* parent, const std::string& path);
// The flow's disconnect node: the online disconnect handling. Nothing is connected yet, so nothing to do.
void HandleDisconnectNode(sys::TaskUnit* parent, const std::string& nodeData);

}  // namespace process
