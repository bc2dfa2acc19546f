// The network layer's engine modules "Nio" and "Ncl".
#include "online/system/NetworkModules.h"

#include <atomic>

#include "qel/app/CoreModule.h"
#include "qel/framework/KernelModule.h"

namespace qel::nio {
namespace {

std::atomic<bool> gNioStarted{false};  // atomic, acq/rel: written by the framework on the main thread
const StaticModuleRegistrar nioRegistrar{kNioModuleName, &GetStaticModule<&NioModule::GetInstance>};

}  // namespace

NioModule::NioModule() : Module(kNioModuleName) { AddDependency(kKernelModuleName); }

NioModule* NioModule::GetInstance() {
    static NioModule instance;
    return &instance;
}

void NioModule::Start() { gNioStarted.store(true, std::memory_order_release); }
void NioModule::End() { gNioStarted.store(false, std::memory_order_release); }
bool NioModule::IsStarted() const { return gNioStarted.load(std::memory_order_acquire); }

}  // namespace qel::nio

namespace qel::ncl {
namespace {

std::atomic<bool> gNclStarted{false};  // atomic, acq/rel: written by the framework on the main thread
const StaticModuleRegistrar nclRegistrar{kNclModuleName, &GetStaticModule<&NclModule::GetInstance>};

}  // namespace

NclModule::NclModule() : Module(kNclModuleName) {
    AddDependency(nio::kNioModuleName);
    AddDependency(kCoreModuleName);
}

NclModule* NclModule::GetInstance() {
    static NclModule instance;
    return &instance;
}

void NclModule::Start() { gNclStarted.store(true, std::memory_order_release); }
void NclModule::End() { gNclStarted.store(false, std::memory_order_release); }
bool NclModule::IsStarted() const { return gNclStarted.load(std::memory_order_acquire); }

}  // namespace qel::ncl
