// The "havok" row: the physics kit's start with the program's memory mapping, and its shutdown.
#include <algorithm>

#include "main/Modules.h"
#include "norva/info/Info.h"
#include "physics/kit/Kit.h"

namespace {

constexpr uint32_t kKitMemorySystemSize = 0x30000;
constexpr uint32_t kKitSecondaryMemorySize = 2048;
constexpr uint32_t kKitBlockAlignment = 16;
constexpr int32_t kKitFirstMappedClass = 1;
constexpr int32_t kKitLastMappedClass = 7;
constexpr int32_t kKitMinWorkers = 1;
constexpr int32_t kKitMaxWorkers = 4;

bool gKitStarted = false;  // main thread only

}  // namespace

norva::heap::HeapId KitHeapForMemoryClass(int32_t memoryClass) {
    if (memoryClass < kKitFirstMappedClass || memoryClass > kKitLastMappedClass) return norva::heap::kHeapHavokFirst;
    return norva::heap::kHeapHavokFirst + static_cast<norva::heap::HeapId>(memoryClass);
}

void* HavokHeapAllocate(int32_t memoryClass, uint32_t size) {
    return norva::heap::HeapAllocate(KitHeapForMemoryClass(memoryClass), size, kKitBlockAlignment);
}

void HavokHeapFree(int32_t memoryClass, void* block) {
    norva::heap::HeapFree(KitHeapForMemoryClass(memoryClass), block);
}

int32_t PhysicsWorkerCount(int32_t processorCoreCount) {
    return std::clamp(processorCoreCount, kKitMinWorkers, kKitMaxWorkers);
}

void PhysicsModuleInit() {
    norva::havok::SetAllocatorCallbacks(HavokHeapAllocate, HavokHeapFree);
    norva::havok::SetMemorySystemSize(kKitMemorySystemSize);
    norva::havok::SetSecondaryMemorySize(kKitSecondaryMemorySize);
    gKitStarted = norva::havok::Initialize(PhysicsWorkerCount(norva::info::GetInt("processor_core_count", 0)));
}

void PhysicsModuleFinish() {
    if (!gKitStarted) return;
    gKitStarted = false;
    norva::havok::StopWorldsAndBehaviours();
    norva::havok::StopWorkers();
    norva::havok::ReleaseThreadMemory();
    norva::havok::ReleaseBaseSystem();
    if (norva::havok::FreeListMemory* freeList = norva::havok::GetFreeListMemory()) {
        freeList->Release(norva::havok::FreeListMemory::kReleaseAll);
        norva::havok::DestroyFreeListMemory(freeList);
        norva::havok::ClearFreeListMemory();
    }
    if (norva::havok::ShutdownCallback callback = norva::havok::TakeShutdownCallback()) callback();
}
