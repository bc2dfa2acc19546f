// The core module "QelCore": its start-up settings, the actor levels its Setup registers, and the fixed steps in
// which its Start brings the engine core up and its End takes it down again.
#pragma once

#include <cstdint>

#include "qel/framework/Module.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/value/String.h"

namespace qel {

inline constexpr const char* kCoreModuleName = "QelCore";
// The file modules the core module and framework name; they live in the file layer.
inline constexpr const char* kFioModuleName = "Fio";
inline constexpr const char* kFsModuleName = "Fs";
inline constexpr const char* kCoreModuleLogName = "Log";
// The processor count the record defaults to on a machine with a single processor.
inline constexpr int32_t kCoreModuleMinimumProcessors = 2;

// The settings the core module receives before start-up.
struct CoreModuleStartupRecord {
    int32_t processorCount = kCoreModuleMinimumProcessors;  // kept with the record; nothing reads it
    int32_t reserved0 = 0;                                   // kept with the record; nothing reads it
    int32_t reserved1 = 0;                                   // kept with the record; nothing reads it
    int32_t luaStateCount = 0;  // handed to the Lua VM pool's Initialize; 0 (or less): the job pool's workers
    String logName{kCoreModuleLogName};
};

// The default record: the processor count (at least 2), zeros and the name "Log". Main thread.
CoreModuleStartupRecord MakeDefaultCoreModuleStartupRecord();

// One step of the start or the end, by number (from 1) and name.
struct CoreModuleStep {
    uint32_t number;
    const char* name;
    void (*run)();
};

// Told each step as it begins: whether the module is ending, and the step. For logs and tests. Main thread.
using CoreModuleStepObserver = void (*)(void* user, bool ending, const CoreModuleStep& step);

// Depends on "QelKernel" and "Fs".
class CoreModule : public Module {
public:
    // Registers the six named actor levels: "Application" (16, 256), "Game" (16, 512), "Stage" (16, 768),
    // "Daemon" (16, 1024), "User" (32, 2048), "Performance" (48, 3840). Main thread (framework Initialize).
    void Setup() override;
    // The 13 steps of GetStartSteps, in order: the I/O helper thread, the block package packet, the Lua file
    // hooks, the release pool, the Lua VM pool, the actor collector, the act-mode packet and observer, the script
    // bindings in every pooled state, the declared value classes, the value classes, the declared entity
    // classes, the registration table, the HID driver with its script library. Main thread (framework Start).
    void Start() override;
    // The 17 steps of GetEndSteps, in order: the held block-streaming objects, the VMs' pending functors, the
    // scripts, the singletons, every global entity reference, the release pool, the class registry, the
    // enumerations, the act-mode packet and observer, the actor collector, the actor levels, the Lua VM pool, the
    // I/O helper thread. Main thread (framework End).
    void End() override;

    // The steps of Start and End, in order; count receives their number.
    static const CoreModuleStep* GetStartSteps(uint32_t& count);
    static const CoreModuleStep* GetEndSteps(uint32_t& count);
    // Installs the observer told of each step (null: none). Main thread.
    static void SetStepObserver(CoreModuleStepObserver observer, void* user);

    // Keeps a reference to object until the core module's end releases it (with the block-streaming held
    // objects, its first step): 0, kResultFailed when memory runs out; null is ignored. Any thread.
    Result HoldObject(const SharedPtr<SharedObject>& object);

    const CoreModuleStartupRecord& GetSettings() const { return settings_; }
    // Replaces the settings; before the framework starts. Main thread.
    void SetSettings(const CoreModuleStartupRecord& settings) { settings_ = settings; }

private:
    friend CoreModule* GetCoreModule();
    CoreModule();
    ~CoreModule() override = default;

    CoreModuleStartupRecord settings_;
};

// The process-wide core module, built on first use and destroyed at exit. Main thread.
CoreModule* GetCoreModule();

}  // namespace qel
