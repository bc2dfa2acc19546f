// The core module's start registers the timer and message classes and makes the message manager and the box
// directory (rows 45, 47 and 48 of the registration table); its end shuts the asset configuration down and
// releases the directory and the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qel/app/CoreEntities.h"
#include "qel/app/CoreModule.h"
#include "qel/data/AssetConfiguration.h"
#include "qel/entity/Message.h"
#include "qel/entity/MessageBox.h"
#include "qel/entity/tests/TestEntities.h"

namespace qel::test {
namespace {

TEST(CoreMessaging, TheTimerRowComesBeforeTheMessageRowsAndTheManagerBeforeTheDirectory) {
    uint32_t count = 0;
    const CoreRegistrationRow* rows = GetCoreRegistrationRows(count);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) names.emplace_back(rows[i].classes);
    const std::vector<std::string> expected = {"TimerEntity", "the message classes, then the message-manager singleton",
                                               "the message-box-collector singleton, then the stage-block "
                                               "current-position-setter singleton"};
    auto at = names.begin();
    for (const std::string& name : expected) {
        at = std::find(at, names.end(), name);
        ASSERT_NE(at, names.end()) << name << " missing or out of order";
    }
}

TEST(CoreMessaging, TheStartMakesTheSingletonsAndTheEndReleasesThem) {
    ExpectInOwnProcess([] {
        RegisterDeclaredEntityClasses();
        RegisterCoreEntities();
        for (const char* name : {"TimerEntity", "Message", "MessageBox", "MessageBoxCollector", "MessageBoxProxy",
                                 "MessageBoxProxyBody", "MessageManager", "AssetConfiguration", "Data", "DataBody"}) {
            EXPECT_NE(EntityInfo::FindClass(String(name)), nullptr) << name;
        }
        const EntityHandle manager = MessageManager::GetInstance()->GetHandle();
        const EntityHandle directory = MessageBoxCollector::GetInstance()->GetHandle();
        ASSERT_TRUE(AssetConfiguration::EnsureInstance());
        EXPECT_TRUE(MessageManager::GetInstance()->GetJob());

        uint32_t count = 0;
        const CoreModuleStep* steps = CoreModule::GetEndSteps(count);
        for (uint32_t i = 0; i < 12; ++i) steps[i].run();  // up to the registry's end; no pool or thread needed
        EXPECT_FALSE(manager.GetEntity());
        EXPECT_FALSE(directory.GetEntity());
        EXPECT_FALSE(MessageManager::GetInstance());
        EXPECT_FALSE(MessageBoxCollector::GetInstance());
        EXPECT_TRUE(AssetConfiguration::IsShutDown());
        EXPECT_FALSE(AssetConfiguration::GetInstance());
        EXPECT_EQ(EntityInfo::GetClassCount(), 0u);
    });
}

}  // namespace
}  // namespace qel::test
