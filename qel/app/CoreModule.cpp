// The core module "QelCore".
#include "qel/app/CoreModule.h"

#include <algorithm>

#include "qel/app/ActorLevel.h"
#include "qel/framework/KernelModule.h"
#include "qel/hid/Hid.h"

namespace qel {
namespace {

struct NamedLevel {
    const char* name;
    uint32_t major;
    uint32_t minor;
    int32_t flags;
};

// The levels the core module registers, in this order; "Begin", "Error" and "End" come from the table itself.
constexpr NamedLevel kCoreLevels[] = {
    {"Application", 16, 256, kActorLevelSequential}, {"Game", 16, 512, kActorLevelSequential},
    {"Stage", 16, 768, kActorLevelSequential},       {"Daemon", 16, 1024, kActorLevelSequential},
    {"User", 32, 2048, 0},                            {"Performance", 48, 3840, 0},
};

const StaticModuleRegistrar coreRegistrar{kCoreModuleName, &GetStaticModule<&GetCoreModule>};

}  // namespace

CoreModuleStartupRecord MakeDefaultCoreModuleStartupRecord() {
    CoreModuleStartupRecord record;
    record.processorCount = std::max(static_cast<int32_t>(GetProcessorCount()), kCoreModuleMinimumProcessors);
    return record;
}

CoreModule::CoreModule() : Module(kCoreModuleName), settings_(MakeDefaultCoreModuleStartupRecord()) {
    AddDependency(kKernelModuleName);
    AddDependency(kFsModuleName);
}

void CoreModule::Setup() {
    for (const NamedLevel& level : kCoreLevels) AddActorLevel(level.name, level.major, level.minor, 0, level.flags);
}

void CoreModule::Start() {
    // The engine core's services (scripts, entities, actors) join here as they are built.
    // The engine runs without its pads when the input devices cannot start, so the result is not checked.
    hid::StartUp(hid::MakeEngineHidConfig());
}

void CoreModule::End() {
    hid::ShutDown();
    ClearActorLevels();
}

CoreModule* GetCoreModule() {
    static CoreModule instance;
    return &instance;
}

}  // namespace qel
