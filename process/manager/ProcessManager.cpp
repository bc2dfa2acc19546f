// The process manager's life and the flow's process nodes.
#include "process/manager/ProcessManager.h"

#include <atomic>

#include "sys/environment/GameEnvironment.h"

namespace process {

namespace {
// Created by the start-up flow, cleared by the manager's destructor (the task manager's sweep). Atomic, acq/rel.
std::atomic<ProcessManager*> gManager{nullptr};
constexpr const char* kExitProcessPath = "Exit";
}  // namespace

ProcessManager::ProcessManager() : sys::TaskUnit("ProcessManager") {}

ProcessManager::~ProcessManager() {
    ProcessManager* self = this;
    gManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

ProcessManager* ProcessManager::Create() {
    if (ProcessManager* existing = GetInstance()) return existing;
    ProcessManager* manager = new (kProcessHeap) ProcessManager();  // null when heap 13 is full
    if (manager != nullptr) gManager.store(manager, std::memory_order_release);
    return manager;
}

ProcessManager* ProcessManager::GetInstance() { return gManager.load(std::memory_order_acquire); }

bool CreateProcessByPath(sys::TaskUnit*, const std::string& path) {
    if (path != kExitProcessPath) return false;
    if (sys::GameEnvironment* environment = sys::GetGameEnvironment()) {
        environment->quitRequested.store(true, std::memory_order_release);
    }
    return true;
}

void HandleDisconnectNode(sys::TaskUnit*, const std::string&) {}

}  // namespace process
