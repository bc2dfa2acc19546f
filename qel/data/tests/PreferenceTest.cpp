// Preferences and preference entities: the file path below the Documents folder for each framework name, the
// registry by class name, saving into an entity file, the current instance's life (no new one after the first
// destruction), the script class, and the transform data options with their defaults. The current preference
// and its destroyed mark live for the process, so each case runs in a process of its own.
#include "qel/data/Preference.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file/File.h"
#include "qel/app/CoreFramework.h"
#include "qel/data/PreferenceEntity.h"
#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/entity/tests/TestEntities.h"
#include "qel/fio/PathSpec.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/value/Value.h"

namespace qel::test {
namespace {

class PreferenceTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        Preference::RegisterEntity();
        PreferenceEntity::RegisterEntity();
        TransformDataSetting::RegisterEntity();
    }
    void TearDown() override {
        Preference::ReleaseInstance();
        DataClassTest::TearDown();
        pf::SetFolder(pf::Folder::kDocuments, "");
    }

    // Points the Documents folder at the scratch folder; before the file layer first asks for it.
    void UseScratchDocuments() { pf::SetFolder(pf::Folder::kDocuments, documents_.Get()); }

    static std::string PathOf(const Preference& preference) {
        return preference.GetPath().path.narrow.GetText();
    }

    ScratchFolder documents_;
};

TEST_F(PreferenceTest, TheFileLiesBelowTheDocumentsFolderInTheFrameworksFolder) {
    ExpectInOwnProcess([this] {
        UseScratchDocuments();
        const std::string editor = documents_.Get() + "/QelLevelEditor/";
        const struct {
            const char* framework;  // null: no core framework
            std::string expected;
        } cases[] = {
            {nullptr, editor + "preference.xml"},
            {"QelMain", editor + "preference.xml"},
            {"MainFramework", editor + "MainFramework/preference.xml"},
            {"Tools", editor + "Tools/preference.xml"},
        };
        for (const auto& row : cases) {
            std::unique_ptr<CoreFramework> framework;
            if (row.framework != nullptr) framework = std::make_unique<CoreFramework>(row.framework, 0, 60.0f);
            const EntityPtr preference(new Preference());
            EXPECT_EQ(PathOf(*static_cast<Preference*>(preference.Get())), row.expected)
                << (row.framework != nullptr ? row.framework : "(none)");
            EXPECT_EQ(Preference::GetInstance().Get(), preference.Get());
        }
    });
}

TEST_F(PreferenceTest, EntitiesAreKeptByClassNameAndScriptsFindThem) {
    ExpectInOwnProcess([this] {
        const EntityPtrT<Preference> preference = Preference::GetInstance();
        ASSERT_TRUE(preference);
        const EntityPtr first(new Entity());
        const EntityPtr second(new Entity());
        preference->AddCategory(first.Get());
        EXPECT_EQ(preference->GetCategory(String("Entity")).Get(), first.Get());
        preference->AddCategory(second.Get());  // the same class replaces the first
        EXPECT_EQ(preference->GetCategory(String("Entity")).Get(), second.Get());
        preference->AddCategory(nullptr);

        SetEntity("second", second.Get());
        const struct {
            const char* chunk;
            const char* expected;
        } cases[] = {
            {"return Preference.GetPreferenceEntity('Entity') == second", "true"},
            {"return Preference.GetPreferenceEntity(true)", "nil"},
            {"return Preference.GetPreferenceEntity()", "nil"},
            {"return Preference.GetPreferenceEntity('TransformDataSetting')", "nil"},
            {"return Preference.GetPreferenceEntity(12)", "nil"},
        };
        for (const auto& row : cases) EXPECT_EQ(Run(row.chunk), row.expected) << row.chunk;
    });
}

TEST_F(PreferenceTest, SaveWritesEveryEntityIntoAnEntityFileMakingTheFolders) {
    ExpectInOwnProcess([this] {
        UseScratchDocuments();
        const CoreFramework framework("MainFramework", 0, 60.0f);
        const EntityPtr setting = TransformDataSetting::Create();
        auto* options = static_cast<TransformDataSetting*>(setting.Get());
        options->maintainPosition = false;
        options->checkShear = true;
        const EntityPtrT<Preference> preference = Preference::GetInstance();
        ASSERT_TRUE(preference);
        ASSERT_EQ(preference->GetCategory(String("TransformDataSetting")).Get(), setting.Get());

        // A script's save goes to the preference's own path.
        EXPECT_EQ(Run("return select('#', Preference.Save())"), "0");
        const std::string file = documents_.Get() + "/QelLevelEditor/MainFramework/preference.xml";
        ASSERT_TRUE(pf::IsFile(file)) << file;

        EntitySerializer reader;
        ASSERT_TRUE(Succeeded(reader.Read(Path(file.c_str()))));
        ASSERT_EQ(reader.GetEntityCount(), 1u);
        ASSERT_EQ(&reader.GetEntity(0)->GetEntityInfo(), &TransformDataSetting::GetClassInfo());
        const auto* copy = static_cast<const TransformDataSetting*>(reader.GetEntity(0).Get());
        EXPECT_FALSE(copy->maintainPosition);
        EXPECT_TRUE(copy->includeChildren);
        EXPECT_FALSE(copy->groupLocatorToCenter);
        EXPECT_TRUE(copy->checkShear);
        // The loaded setting entered itself in the registry in place of the first.
        EXPECT_EQ(preference->GetCategory(String("TransformDataSetting")).Get(), copy);

        // An explicit path is written instead.
        const std::string other = documents_.PathOf("elsewhere/other.xml");
        preference->Save(String(other.c_str()));
        EXPECT_TRUE(pf::IsFile(other));
    });
}

TEST_F(PreferenceTest, AfterTheFirstDestructionNoPreferenceIsMadeAgain) {
    ExpectInOwnProcess([this] {
        UseScratchDocuments();
        EXPECT_EQ(Run("return Preference.GetPreferenceEntity('Entity')"), "nil");  // makes the first
        EntityPtrT<Preference> first = Preference::GetInstance();
        ASSERT_TRUE(first);
        EXPECT_FALSE(Preference::WasDestroyed());

        // A script's call makes a new current preference; the replaced one ends and stops later creation.
        const Entity* replaced = first.Get();
        EXPECT_EQ(Run("local p = Preference() return p == Preference.GetPreferenceEntity('x') or "
                      "Preference.GetPreferenceEntity('x') == nil"),
                  "true");
        const EntityPtrT<Preference> second = Preference::GetInstance();
        ASSERT_TRUE(second);
        EXPECT_NE(second.Get(), replaced);
        EXPECT_EQ(first->GetCount(), 1);  // ours alone
        EXPECT_FALSE(Preference::WasDestroyed());
        first.Reset();
        EXPECT_TRUE(Preference::WasDestroyed());
        EXPECT_EQ(Preference::GetInstance().Get(), second.Get());

        // Once the current one is released and destroyed, none is made and a save writes nothing.
        Preference::ReleaseInstance();
        DrainGlobalReleaseQueue();
        EXPECT_EQ(second->GetCount(), 1);
        EXPECT_FALSE(Preference::GetInstance());
        EXPECT_EQ(Run("return select('#', Preference.Save())"), "0");
        EXPECT_EQ(Run("return Preference.GetPreferenceEntity('Entity')"), "nil");
        EXPECT_FALSE(pf::Exists(documents_.Get() + "/QelLevelEditor"));
    });
}

TEST_F(PreferenceTest, TransformDataSettingsStartWithTheirDefaultsAndRegisterThemselves) {
    ExpectInOwnProcess([] {
        EXPECT_EQ(PreferenceEntity::GetClassInfo().category, String("Preference"));
        EXPECT_EQ(PreferenceEntity::GetClassInfo().version, 0);
        const EntityInfo& info = TransformDataSetting::GetClassInfo();
        EXPECT_EQ(info.category, String("Data"));
        EXPECT_EQ(info.version, 5);
        EXPECT_EQ(info.superClass, PreferenceEntity::GetStaticEntityInfo());
        EXPECT_NE(info.createFunc, nullptr);
        const PropertyInfo* menu = PreferenceEntity::GetClassInfo().FindProperty(String("menuCategoryName"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->accessor, nullptr);  // not published

        const EntityPtr setting = TransformDataSetting::Create();
        auto* options = static_cast<TransformDataSetting*>(setting.Get());
        EXPECT_TRUE(options->IsReady());
        EXPECT_EQ(options->GetPreferenceGroup(), String("Editor"));
        EXPECT_EQ(options->GetCategory(), String("TransformData"));
        EXPECT_EQ(options->GetClassName(), String("TransformDataSetting"));
        const struct {
            const char* name;
            bool byDefault;
        } flags[] = {
            {"maintainPosition", true},
            {"includeChildren", true},
            {"groupLocatorToCenter", false},
            {"checkShear", false},
        };
        for (const auto& row : flags) {
            const PropertyInfo* property = FindProperty(*options, String(row.name));
            ASSERT_NE(property, nullptr) << row.name;
            ASSERT_NE(property->accessor, nullptr) << row.name;
            EXPECT_EQ(property->accessor->flags & 0xF, 0xFu) << row.name;  // "RW"
            EXPECT_EQ(GetValue(*options, property).ToBool(), row.byDefault) << row.name;
            SetValueAt(*options, property, 0, Value(!row.byDefault), false);
        }
        EXPECT_FALSE(options->maintainPosition);
        EXPECT_TRUE(options->checkShear);
        options->ResetToDefault();
        for (const auto& row : flags) {
            EXPECT_EQ(GetValue(*options, FindProperty(*options, String(row.name))).ToBool(), row.byDefault)
                << row.name;
        }

        // The registry keeps the newest setting of the class.
        const EntityPtrT<Preference> preference = Preference::GetInstance();
        ASSERT_TRUE(preference);
        EXPECT_EQ(preference->GetCategory(String("TransformDataSetting")).Get(), options);
        const EntityPtr newer = TransformDataSetting::Create();
        EXPECT_EQ(preference->GetCategory(String("TransformDataSetting")).Get(), newer.Get());
        EXPECT_EQ(setting->GetCount(), 1);
    });
}

}  // namespace
}  // namespace qel::test
