// The core framework.
#include "qel/app/CoreFramework.h"

#include "qel/app/CoreModule.h"
#include "qel/app/GameTime.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/framework/KernelModule.h"
#include "qel/hid/Hid.h"

namespace qel {
namespace {

// Main thread only.
CoreFramework* currentCoreFramework = nullptr;

EntityPtr MakeGameTime() {
    // Without memory for it the framework runs without a game time; nothing in the engine reads it.
    try {
        return EntityPtr(GameTime::Create().Get());
    } catch (const std::exception&) {
        return EntityPtr();
    }
}

}  // namespace

CoreFramework::CoreFramework(const String& name, int32_t frameMode, float rate)
    : Framework(name.GetText()), rate_(rate), gameFrame_(frameMode, rate), gameTime_(MakeGameTime()) {
    // Entered here as well as by their own files, so that a program that never names these modules still
    // links them and finds them by name.
    AddStaticModule(kKernelModuleName, &GetStaticModule<&KernelModule::GetInstance>);
    AddStaticModule(kCoreModuleName, &GetStaticModule<&GetCoreModule>);
    currentCoreFramework = this;
    RequireModule(kKernelModuleName);
    RequireModule(kFioModuleName);
    RequireModule(kFsModuleName);
    RequireModule(kCoreModuleName);
}

CoreFramework::~CoreFramework() {
    if (GetState() == kStateStarted) End();
    if (currentCoreFramework == this) currentCoreFramework = nullptr;
    gameTime_.Reset();
}

GameTime* CoreFramework::GetGameTime() const { return static_cast<GameTime*>(gameTime_.Get()); }

bool CoreFramework::StartHidInput() {
    // Without the devices the engine runs without its pads; the hook answers true all the same.
    hid::StartUp(hid::MakeEngineHidConfig());
    return true;
}

void CoreFramework::ReleaseApplication() {
    ReleaseApplicationInstance();
    if (HasReleasePool()) DrainReleasePool();
}

void CoreFramework::StopHidInput() { hid::ShutDown(); }

CoreFramework* GetCoreFramework() { return currentCoreFramework; }

String GetCoreFrameworkName() {
    return currentCoreFramework != nullptr ? currentCoreFramework->GetName() : String();
}

GameFrame& GetGameFrame() { return currentCoreFramework->GetGameFrame(); }

}  // namespace qel
