// The save system manager's life.
#include "sys/save/SaveSystem.h"

#include <atomic>

#include "norva/heap/Heap.h"

namespace sys {

namespace {
// Created by the start-up flow, cleared by the manager's destructor (the task manager's sweep). Atomic, acq/rel.
std::atomic<SaveSystemManager*> gManager{nullptr};
constexpr norva::heap::HeapId kSaveHeap = norva::heap::kHeapShell;
}  // namespace

SaveSystemManager::SaveSystemManager() : TaskUnit("SaveSystemManager") {}

SaveSystemManager::~SaveSystemManager() {
    SaveSystemManager* self = this;
    gManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

SaveSystemManager* SaveSystemManager::Create() {
    if (SaveSystemManager* existing = GetInstance()) return existing;
    SaveSystemManager* manager = new (kSaveHeap) SaveSystemManager();  // null when the heap is full
    if (manager != nullptr) gManager.store(manager, std::memory_order_release);
    return manager;
}

SaveSystemManager* SaveSystemManager::GetInstance() { return gManager.load(std::memory_order_acquire); }

}  // namespace sys
