// The core module "QelCore": Setup, and the steps of Start and End.
#include "qel/app/CoreModule.h"

#include <algorithm>
#include <iterator>

#include "qel/app/ActorCollector.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/AsyncIoHelper.h"
#include "qel/app/BlockPositionSetter.h"
#include "qel/app/BlockPackageBase.h"
#include "qel/app/CoreEntities.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/AssetConfiguration.h"
#include "qel/data/BlockStreamingHeldObjects.h"
#include "qel/data/BridgeFunctorCollector.h"
#include "qel/data/EntityClassDictionary.h"
#include "qel/data/Preference.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/File.h"
#include "qel/entity/Message.h"
#include "qel/entity/MessageBox.h"
#include "qel/framework/KernelModule.h"
#include "qel/hid/Hid.h"
#include "qel/hiddriver/HidDriver.h"
#include "qel/job/JobPool.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaExtensions.h"
#include "qel/script/LuaProperty.h"
#include "qel/script/LuaVMPool.h"
#include "qel/script/LuaValueTypes.h"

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

// Main thread only.
CoreModuleStepObserver stepObserver = nullptr;
void* stepObserverUser = nullptr;

// ---- start ----

void StartIoHelper() {
    // Without the thread, requests posted to it fail with their own code; the engine starts on.
    StartAsyncIoHelper();
}

void MakeBlockPackagePacket() { CreateBlockPackageSyncPacket(); }

void InstallLuaFileHooks() { LuaFileHooks(&LuaFileCallbacks::GetTable()); }

void MakeReleasePool() { CreateReleasePool(); }

void SetUpLuaVMPool() {
    const int32_t wanted = GetCoreModule()->GetSettings().luaStateCount;
    LuaVMPool::Initialize(static_cast<uint32_t>(std::max(wanted, 0)));
}

void MakeActorCollector() {
    // The collector needs the final table: the closing levels join it now when nobody added them yet.
    FinishActorLevels();
    CreateActorCollector(GetCoreModule()->GetSettings());
}

void MakeActModePacketAndObserver() { CreateActModeState(); }

void InstallScriptBindings() {
    // The value types (each set-up protected), the entity access, then the property objects' pairs, ipairs and
    // NULL.
    ForEachLuaState([](lua_State* state) { LuaOpenValueTypeLibraries(state); });
    LuaInstallEntityAccess();
    InstallLuaPropertySupport();
}

void MakeHidDriver() {
    // The engine runs without its pads when the input devices cannot start, and without the "HidDriver" table
    // when there is no memory for the driver.
    hid::StartUp(hid::MakeEngineHidConfig());
    RegisterHidDriver(GetJobPool());
}

constexpr CoreModuleStep kStartSteps[] = {
    {1, "start the asynchronous I/O helper thread", &StartIoHelper},
    {2, "create the block package synchronisation packet", &MakeBlockPackagePacket},
    {3, "install the Lua file hooks", &InstallLuaFileHooks},
    {4, "create the deferred entity release pool", &MakeReleasePool},
    {5, "set up the Lua VM pool", &SetUpLuaVMPool},
    {6, "create the actor collector", &MakeActorCollector},
    {7, "create the act-mode job packet and observer", &MakeActModePacketAndObserver},
    {8, "install the script bindings in every pooled state", &InstallScriptBindings},
    {9, "register the declared value classes", &RegisterDeclaredValueClasses},
    {10, "register the value classes", &RegisterValueClasses},
    {11, "register the declared entity classes", &RegisterDeclaredEntityClasses},
    {12, "run the registration table", &RegisterCoreEntities},
    {13, "create the HID driver and its script library", &MakeHidDriver},
};

// ---- end ----

void ReleaseHeldObjects() { ReleaseBlockStreamingHeldObjects(); }

void RunPendingFunctors() { LuaVMPool::RunAllPendingFunctors(); }

void ReleaseScripts() {
    // The script map's records are released here once scripts keep such a map.
}

void ReleaseClassDictionary() { impl::EntityClassDictionary::ReleaseInstance(); }

void ShutDownAssetConfiguration() { AssetConfiguration::Shutdown(); }

void ReleaseBridgeFunctorCollector() { BridgeFunctorCollector::ReleaseInstance(); }

void ReleaseMessageSingletons() {
    // The position setter first; the manager last, its destructor waiting for a delivery run in progress.
    ReleaseStageBlockPositionSetter();
    MessageBoxCollector::ReleaseInstance();
    MessageManager::ReleaseInstance();
}

void ReleasePreference() { Preference::ReleaseInstance(); }

void ReleaseGlobalReferences() { GlobalEntityReferences::ReleaseAll(); }

void DestroyPool() {
    DestroyReleasePool();
    // Entities deferred while no pool existed go too.
    DrainGlobalReleaseQueue();
}

void ShutDownClassRegistry() {
    // A later start registers the file creators and every class again.
    File::ClearCreators();
    EntityInfo::ShutdownRegistry();
}

void ClearEnumerations() {
    // The registered enumerations stay with the descriptors that point at them until exit.
}

void ReleaseActModePacketAndObserver() { DestroyActModeState(); }

void EndActorCollector() { DestroyActorCollector(); }

void ClearLevels() { ClearActorLevels(); }

void TearDownLuaVMPool() {
    // The driver's script library lives in the pooled state: the driver is detached and the devices stopped
    // before the state closes.
    UnregisterHidDriver();
    hid::ShutDown();
    LuaVMPool::Finalize();
}

void StopIoHelper() { StopAsyncIoHelper(); }

constexpr CoreModuleStep kEndSteps[] = {
    {1, "release the block-streaming held objects", &ReleaseHeldObjects},
    {2, "run every VM's pending functors", &RunPendingFunctors},
    {3, "release the scripts of the script map", &ReleaseScripts},
    {4, "release the entity-class-dictionary singleton", &ReleaseClassDictionary},
    {5, "shut the asset configuration down", &ShutDownAssetConfiguration},
    {6, "release the bridge-functor-collector singleton", &ReleaseBridgeFunctorCollector},
    {7, "release the position setter, message-box collector and message manager", &ReleaseMessageSingletons},
    {8, "release the preference singleton", &ReleasePreference},
    {9, "release every global entity reference", &ReleaseGlobalReferences},
    {10, "destroy the deferred entity release pool", &DestroyPool},
    {11, "empty the class registry", &ShutDownClassRegistry},
    {12, "empty the enumeration table", &ClearEnumerations},
    {13, "release the act-mode job packet and observer", &ReleaseActModePacketAndObserver},
    {14, "destroy the actor collector", &EndActorCollector},
    {15, "clear the actor levels", &ClearLevels},
    {16, "tear the Lua VM pool down", &TearDownLuaVMPool},
    {17, "stop the asynchronous I/O helper thread", &StopIoHelper},
};

void RunSteps(const CoreModuleStep* steps, size_t count, bool ending) {
    for (size_t i = 0; i < count; ++i) {
        if (stepObserver != nullptr) stepObserver(stepObserverUser, ending, steps[i]);
        steps[i].run();
    }
}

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

void CoreModule::Start() { RunSteps(kStartSteps, std::size(kStartSteps), false); }

void CoreModule::End() { RunSteps(kEndSteps, std::size(kEndSteps), true); }

const CoreModuleStep* CoreModule::GetStartSteps(uint32_t& count) {
    count = static_cast<uint32_t>(std::size(kStartSteps));
    return kStartSteps;
}

const CoreModuleStep* CoreModule::GetEndSteps(uint32_t& count) {
    count = static_cast<uint32_t>(std::size(kEndSteps));
    return kEndSteps;
}

Result CoreModule::HoldObject(const SharedPtr<SharedObject>& object) { return HoldBlockStreamingObject(object.Get()); }

void CoreModule::SetStepObserver(CoreModuleStepObserver observer, void* user) {
    stepObserver = observer;
    stepObserverUser = user;
}

CoreModule* GetCoreModule() {
    static CoreModule instance;
    return &instance;
}

}  // namespace qel
