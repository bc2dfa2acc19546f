// The online mode parameters and the server command objects' shared state, as the shell's teardown releases them.
#pragma once

#include <cstdint>
#include <string>

#include "sys/task/TaskUnit.h"

namespace onlinemode {

// The parameter family shared by online menus, processes and tasks. Its blocks come with the online
// modes; until then the root holds none.
class Parameter {
public:
    // Creates the root (heap 29) and stores it; null (stored) when memory is short. Game driver thread.
    static Parameter* Create();
    // Deletes the root (heap id 29) and clears the slot; nothing when there is none.
    static void Delete();
    // The root or null. Any thread.
    static Parameter* GetInstance();
};

// The online interruption manager: a task unit "OnlineInterruptionManager" (heap 29) under root 0 that turns
// lost connections into interruptions of the running mode. Nothing interrupts yet.
class InterruptionManager : public sys::TaskUnit {
public:
    // The existing manager when there is one (created = false), else a new one (created = true); null when
    // memory is short. Game driver thread.
    static InterruptionManager* GetOrCreate(bool* created);
    // The manager or null; cleared when the manager is destroyed. Any thread.
    static InterruptionManager* GetInstance();
    ~InterruptionManager() override;

private:
    InterruptionManager();
};

// The avatar download task: a task unit "AvatarDownloaderTask" (heap 29) under root 0 that fetches the
// users' avatar pictures. Nothing is fetched yet.
class AvatarDownloader : public sys::TaskUnit {
public:
    // As InterruptionManager::GetOrCreate.
    static AvatarDownloader* GetOrCreate(bool* created);
    static AvatarDownloader* GetInstance();
    ~AvatarDownloader() override;

private:
    AvatarDownloader();
};

}  // namespace onlinemode

namespace command {

// Starts the server command object that node data names under parent. No command object is registered yet:
// false, nothing started. Game driver thread (flow-node creator "command").
bool StartCommandByName(sys::TaskUnit* parent, const std::string& nodeData);

// Releases the state the server command objects share (their factory table and reply buffers). No
// command object has run yet, so there is nothing to release. Game driver thread (quit teardown).
void ReleaseCommandObjectState();

}  // namespace command
