// The application and its games: game and scene names, ownership codes, the main game, data-body requests, and
// game archives saved and loaded with their buckets.
#include <string>

#include <gtest/gtest.h>

#include "qel/app/ActorCollector.h"
#include "qel/app/ActorLevel.h"
#include "qel/app/CoreModule.h"
#include "qel/app/Application.h"
#include "qel/app/Bucket.h"
#include "qel/app/EntityLinkResolution.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/Game.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/Scene.h"
#include "qel/data/PersistentCollector.h"
#include "qel/property/PropertyInfo.h"
#include "qel/data/tests/DataSetFileTestSupport.h"

namespace qel::test {
namespace {

class Games : public DataSetFileTest {
protected:
    void SetUp() override {
        DataSetFileTest::SetUp();
        ClearActorLevels();
        GetCoreModule()->Setup();
        RegisterClosingJobCategories();
        Actor::RegisterEntity();
        Scene::RegisterEntity();
        Application::RegisterEntity();
        Game::RegisterEntity();
    }
    void TearDown() override {
        ReleaseApplicationInstance();
        DataSetFileTest::TearDown();
        ClearActorLevels();
    }
    static EntityPtrT<Game> MakeGame(const char* name) { return EntityPtrT<Game>(new Game(String(name))); }
};

TEST_F(Games, AddedGamesGetFreeNames) {
    const EntityPtrT<Application> application(new Application(String("app")));
    EXPECT_EQ(Application::GetApplication(), application.Get());
    struct Row {
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        {"Game", "Game"},         {"Game", "Game0000"}, {"Game", "Game0001"},
        {"Game0009", "Game0009"}, {"Game0009", "Game0010"}, {"1234", "1234"}, {"1234", "12340000"},
    };
    std::vector<EntityPtrT<Game>> games;
    for (const Row& row : rows) {
        games.push_back(MakeGame(row.name));
        ASSERT_EQ(application->AddGame(games.back().Get()), kResultOk) << row.name;
        EXPECT_STREQ(games.back()->GetName().GetText(), row.expected) << row.name;
        EXPECT_EQ(application->FindGame(String(row.expected)), games.back().Get());
        EXPECT_EQ(games.back()->GetApplication(), application.Get());
    }
    EXPECT_EQ(application->AddGame(games.front().Get()), kResultGameHasApplication);
}

TEST_F(Games, RemovingAndTheMainGameKeepToTheirOwnApplication) {
    const EntityPtrT<Application> other(new Application(String("other")));
    const EntityPtrT<Application> application(new Application(String("app")));
    EXPECT_EQ(Application::GetApplication(), application.Get());  // the newest is current
    const EntityPtrT<Game> mine = MakeGame("Game");
    const EntityPtrT<Game> theirs = MakeGame("Game");
    ASSERT_EQ(application->AddGame(mine.Get()), kResultOk);
    ASSERT_EQ(other->AddGame(theirs.Get()), kResultOk);
    EXPECT_EQ(application->RemoveGame(theirs.Get()), kResultGameNotInApplication);
    EXPECT_EQ(static_cast<uint32_t>(kResultGameNotInApplication), 0x84E89028u);
    EXPECT_EQ(other->FindGame(String("Game")), theirs.Get());
    EXPECT_EQ(application->SetMainGame(theirs.Get()), kResultGameNotInApplication);
    ASSERT_EQ(application->SetMainGame(mine.Get()), kResultOk);
    EXPECT_EQ(GetMainGameOfApplication(), mine.Get());
    ASSERT_EQ(application->RemoveGame(mine.Get()), kResultOk);
    EXPECT_EQ(application->GetMainGame(), nullptr);
    EXPECT_EQ(mine->GetApplication(), nullptr);
    EXPECT_EQ(application->GetGames().count, 0u);
}

TEST_F(Games, TheMainSceneIsTheMainGamesMainBucketsSceneAndUpdatesCount) {
    EXPECT_EQ(GetMainScene(), nullptr);  // no application
    bool hasApplication = true;
    {
        const EntityPtrT<Application> gone(new Application(String("gone")));
        EXPECT_EQ(FindApplicationScene(String("x"), &hasApplication), nullptr);
        EXPECT_TRUE(hasApplication);
        ReleaseApplicationInstance();
    }
    FindApplicationScene(String("x"), &hasApplication);
    EXPECT_FALSE(hasApplication);
    const EntityPtrT<Application> application(new Application(String("app")));
    const EntityPtrT<Game> game = MakeGame("g");
    ASSERT_EQ(application->AddGame(game.Get()), kResultOk);
    const EntityPtrT<Scene> pitch = game->CreateScene(String("pitch"));
    const EntityPtrT<Bucket> bucket = game->CreateBucket(String("b"), pitch.Get());
    EXPECT_EQ(GetMainScene(), nullptr);  // no main game yet
    ASSERT_EQ(application->SetMainGame(game.Get()), kResultOk);
    EXPECT_EQ(GetMainScene(), nullptr);  // no main bucket yet
    ASSERT_EQ(game->SetMainBucket(bucket.Get()), kResultOk);
    EXPECT_EQ(GetMainScene(), pitch.Get());
    impl::ActorExecutionContext context;
    application->Update(context);
    application->Update(context);
    EXPECT_EQ(application->GetUpdateCount(), 2u);
    EXPECT_STREQ(application->GetActorLevelName().GetText(), "Application");
    EXPECT_STREQ(game->GetActorLevelName().GetText(), "Game");
}

TEST_F(Games, TheSceneLoadResolverLooksNamesUpInTheApplicationCurrentWhenItWasMade) {
    const EntityPtrT<Application> application(new Application(String("app")));
    const EntityPtrT<Scene> pitch = application->CreateScene(String("pitch"));
    ASSERT_TRUE(pitch);
    FindSceneLoadResolver resolver;
    // A newer application does not change where the resolver looks.
    const EntityPtrT<Application> newer(new Application(String("newer")));
    const EntityPtrT<Scene> newerPitch = newer->CreateScene(String("pitch"));
    ASSERT_TRUE(newerPitch);
    struct Case {
        const char* name;
        Scene* expected;
    };
    for (const Case& c : {Case{"pitch", pitch.Get()}, Case{"stand", nullptr}, Case{"", nullptr}}) {
        EXPECT_EQ(resolver.Resolve(String(c.name)), c.expected) << c.name;
    }
    FindSceneLoadResolver later;
    EXPECT_EQ(later.Resolve(String("pitch")), newerPitch.Get());
}

TEST_F(Games, ScenesBelongToTheGameThatMadeThem) {
    const EntityPtrT<Application> application(new Application(String("app")));
    const EntityPtrT<Game> home = MakeGame("home");
    const EntityPtrT<Game> away = MakeGame("away");
    ASSERT_EQ(application->AddGame(home.Get()), kResultOk);
    // A game of no application makes its scenes in the current one.
    const EntityPtrT<Scene> pitch = home->CreateScene(String("pitch"));
    const EntityPtrT<Scene> stand = away->CreateScene(String("stand"));
    ASSERT_TRUE(pitch);
    ASSERT_TRUE(stand);
    EXPECT_EQ(application->FindScene("stand"), stand.Get());
    EXPECT_EQ(stand->GetApplication(), application.Get());
    EXPECT_FALSE(away->CreateScene(String("pitch")));  // the application has it
    EXPECT_EQ(away->GetScenes().count, 1u);
    EXPECT_EQ(away->DeleteScene(pitch.Get()), kResultSceneNotInGame);
    EXPECT_EQ(static_cast<uint32_t>(kResultSceneNotInGame), 0x84E89029u);
    EXPECT_EQ(home->GetScene(String("pitch")).Get(), pitch.Get());
    ASSERT_EQ(home->DeleteScene(pitch.Get()), kResultOk);
    EXPECT_FALSE(home->GetScene(String("pitch")));
    EXPECT_EQ(application->FindScene("pitch"), nullptr);
    EXPECT_EQ(pitch->GetGame(), nullptr);
    EXPECT_EQ(pitch->GetApplication(), nullptr);
}

TEST_F(Games, RecreationAndResetInOneFrameRecreateOnceAndClearBoth) {
    const EntityPtrT<Application> application(new Application(String("app")));
    const EntityPtrT<Game> game = MakeGame("g");
    const std::string edit = WriteEntity("edit.qel2", MakeChain({"e"}).Get());
    const EntityPtrT<Bucket> bucket = game->CreateBucket(String("b"), nullptr);
    ASSERT_TRUE(bucket);
    EXPECT_EQ(bucket->GetGame(), game.Get());
    ASSERT_EQ(bucket->LoadEditableDataSet(Path(edit.c_str())), kResultOk);
    const DataBodySet* before = bucket->GetEditableDataBodySet().Get();
    ASSERT_NE(before, nullptr);
    impl::ActorExecutionContext context;
    game->PostDataBodyRecreation();
    game->PostDataBodyReset();
    EXPECT_EQ(game->GetPendingRequests(), Game::kRecreationRequested | Game::kResetRequested);
    game->Update(context);
    EXPECT_EQ(game->GetPendingRequests(), 0u);
    EXPECT_NE(bucket->GetEditableDataBodySet().Get(), before);
    const DataBodySet* recreated = bucket->GetEditableDataBodySet().Get();
    game->PostDataBodyReset();
    game->Update(context);
    EXPECT_EQ(game->GetPendingRequests(), 0u);
    EXPECT_EQ(bucket->GetEditableDataBodySet().Get(), recreated);  // a reset keeps the bodies
    EXPECT_FALSE(bucket->NeedsUpdate());                             // the update ran the flagged bucket
}

TEST_F(Games, AGameArchiveRestoresItsBucketsFromTheFile) {
    const std::string first = WriteEntity("first.qel", MakeChain({"a"}).Get());
    const std::string second = WriteEntity("second.qel", MakeChain({"b"}).Get());
    // XML only: the binary entity writer does not exist yet.
    for (const bool binary : {false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const std::string path = folder_.PathOf(binary ? "save.bin" : "save.xml");
        {
            const EntityPtrT<Game> saved = MakeGame("saved");
            const EntityPtrT<Bucket> a = saved->CreateBucket(String("A"), nullptr);
            const EntityPtrT<Bucket> b = saved->CreateBucket(String("B"), nullptr);
            ASSERT_EQ(a->LoadDataSetFile(Path(first.c_str())), kResultOk);
            ASSERT_EQ(b->LoadDataSetFile(Path(second.c_str())), kResultOk);
            ASSERT_EQ(saved->Save(Path(path.c_str()), binary), kResultOk);
            // The loaded game has only B: B's archive is applied and A's ignored.
            const EntityPtrT<Game> loaded = MakeGame("loaded");
            const EntityPtrT<Bucket> onlyB = loaded->CreateBucket(String("B"), nullptr);
            ASSERT_EQ(loaded->Load(Path(path.c_str())), kResultOk);
            EXPECT_NE(onlyB->FindDataSet(Path(second.c_str())), nullptr);
            EXPECT_EQ(onlyB->FindDataSet(Path(first.c_str())), nullptr);
            // A bucket the file does not name: the others are still applied, the result says so.
            const EntityPtrT<Game> more = MakeGame("more");
            const EntityPtrT<Bucket> moreB = more->CreateBucket(String("B"), nullptr);
            more->CreateBucket(String("C"), nullptr);
            EXPECT_EQ(more->Load(Path(path.c_str())), kResultGameBucketArchive);
            EXPECT_NE(moreB->FindDataSet(Path(second.c_str())), nullptr);
        }
    }
    // A file whose first entity is not a game archive changes no bucket.
    const EntityPtrT<Bucket> lone = Bucket::Create(String("B"), nullptr);
    const std::string notArchive = WriteEntity("bucket.xml", lone->CreateArchive().Get());
    const EntityPtrT<Game> game = MakeGame("g");
    const EntityPtrT<Bucket> b = game->CreateBucket(String("B"), nullptr);
    ASSERT_EQ(b->LoadDataSetFile(Path(first.c_str())), kResultOk);
    EXPECT_EQ(game->Load(Path(notArchive.c_str())), kResultGameNotArchive);
    EXPECT_NE(b->FindDataSet(Path(first.c_str())), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(kResultGameNotArchive), 0x84E89024u);
    EXPECT_EQ(static_cast<uint32_t>(kResultGameBucketArchive), 0x84E89025u);
    EXPECT_EQ(static_cast<uint32_t>(kResultGameNoEntity), 0x84E89022u);
    EXPECT_TRUE(Failed(game->Load(Path(folder_.PathOf("absent.xml").c_str()))));
}

TEST_F(Games, AGamesLinksFindTheirArchiveInItsBucketsOrLoadItIntoANewOne) {
    const std::string first = WriteEntity("first.qel", MakeChain({"a"}).Get());
    const std::string second = WriteEntity("second.qel", MakeChain({"b"}).Get());
    const std::string edit = WriteEntity("edit.qel2", MakeChain({"own"}).Get());
    const EntityPtrT<Game> game = MakeGame("g");
    const EntityPtrT<Bucket> holder = game->CreateBucket(String("holder"), nullptr);
    const EntityPtrT<Bucket> other = game->CreateBucket(String("other"), nullptr);
    ASSERT_EQ(holder->LoadEditableDataSet(Path(edit.c_str())), kResultOk);
    ASSERT_EQ(other->LoadDataSetFile(Path(first.c_str())), kResultOk);
    DataSet* own = holder->GetEditableDataSet().Get();
    DataLinkResolver resolver(game.Get(), own);
    const PropertyInfo property;
    auto resolve = [&](const std::string& archive, const char* name) {
        EntityLink link(nullptr, Path(), Path(archive.c_str()), String(name));
        return resolver.Resolve(link, *own, property);
    };
    // Another bucket of the game has the archive.
    const EntityPtr inOther = resolve(first, "a");
    ASSERT_TRUE(inOther);
    EXPECT_EQ(inOther.Get(), other->FindDataSet(Path(first.c_str()))->GetData(String("a")).Get());
    // Not loaded anywhere and no main bucket: nothing, and no bucket made.
    EXPECT_FALSE(resolve(second, "b"));
    EXPECT_EQ(game->GetBucketCollector()->GetBuckets().count, 2u);
    // With a main bucket the archive is loaded into a new bucket named after its file.
    ASSERT_EQ(game->SetMainBucket(other.Get()), kResultOk);
    const EntityPtr loaded = resolve(second, "b");
    ASSERT_TRUE(loaded);
    const EntityPtrT<Bucket> made = game->GetBucket(String("second.qel"));
    ASSERT_TRUE(made);
    EXPECT_EQ(loaded.Get(), made->GetEditableDataSet()->GetData(String("b")).Get());
    // A file that cannot be read answers nothing and leaves no bucket behind.
    EXPECT_FALSE(resolve(folder_.PathOf("absent.qel"), "x"));
    EXPECT_FALSE(game->GetBucket(String("absent.qel")));
    EXPECT_EQ(game->GetBucketCollector()->GetBuckets().count, 3u);
}

TEST_F(Games, ScriptsMakeApplicationsAndGamesAndGetTheirMessages) {
    struct Case {
        std::string chunk;
        const char* error;  // a part of the message; null: none
    };
    const std::string save = folder_.PathOf("game.xml");
    const Case cases[] = {
        {"rawset(_G, 'app', Application({name = 'app'})) assert(Application.GetInstance() == app)", nullptr},
        {"rawset(_G, 'g', Game({name = 'Game'})) rawset(_G, 'h', Game({name = 'Game'}))", nullptr},
        {"app:AddGame(g) app:AddGame(h) assert(h.name == 'Game0000' and app:GetGame('Game0000') == h)", nullptr},
        {"app:AddGame(g)", "cannot add a game to application: "},
        {"app:AddGame(5)", "arg2 must be a game"},
        {"rawset(_G, 's', g:CreateScene('pitch')) assert(app:GetScene('pitch') == s)", nullptr},
        {"app:AddGame(s)", "arg2 must be a game"},
        {"local k = Game({name = 'k', scene = 'pitch'}) assert(k.sceneName == 'pitch' and s:FindActor('k') == k)",
         nullptr},
        {"local k = Game({name = 'k', scene = s}) assert(k.name == 'k0000' and k.actorLevelName == 'Game')", nullptr},
        {"local k = Game({scene = 'nowhere'}) assert(k.sceneName == '' and k.name == '')", nullptr},
        {"assert(g:CreateScene('pitch') == NULL and app:GetScene('none') == nil)", nullptr},
        {"app:SetMainGame(g) assert(app:GetMainGame() == g)", nullptr},
        {"app:RemoveGame(g) assert(app:GetMainGame() == NULL)", nullptr},
        {"app:RemoveGame(g)", "cannot remove a game to application: "},
        {"app:SetMainGame(g)", "cannot set main game: "},
        {"local n = 0 for k, v in pairs(app:GetGames()) do n = n + 1 end assert(n == 1)", nullptr},
        {"h:DeleteScene(s)", "cannot delete scene:"},
        {"g:DeleteScene('nowhere')", "cannot find \"nowhere\" scene"},
        {"g:DeleteScene(h)", "arg2 must be a scene!"},
        {"g:DeleteScene(5)", "arg2 must be a string or a scene instance!"},
        {"g:CreateBucket('b', 'nowhere')", "cannot find scene \"nowhere\" in game \"Game\"."},
        {"g:CreateBucket('b', h)", "arg3 must be a scene!"},
        {"g:CreateBucket('b', 5)", "arg3 must be a scene name string or a scene instance!"},
        {"rawset(_G, 'b', g:CreateBucket('b', 'pitch')) assert(g:GetBucket('b') == b and b.sceneName == 'pitch')",
         nullptr},
        {"assert(select('#', g:GetBucket('none')) == 0 and g:GetMainBucket() == NULL)", nullptr},
        {"g:SetMainBucket(s)", "arg2 must be a bucket entity!"},
        {"g:SetMainBucket(b) assert(g:GetMainBucket() == b)", nullptr},
        {"g:Save('" + save + "', false) g:Load('" + save + "')", nullptr},
        {"assert(not pcall(g.Load, g, '" + folder_.PathOf("absent.xml") + "'))", nullptr},
        {"g:DeleteBucket(s)", "arg2 must be a bucket entity!"},
        {"g:DeleteBucket({})", "arg2 must be a string or an entity!"},
        {"g:DeleteBucket('none')", "cannot delete bucket(code:"},
        {"g:DeleteBucket('b')", nullptr},
        {"g:PostDataBodyRecreation() g:PostDataBodyReset() g:SetName('x') assert(g.name == 'Game')", nullptr},
        {"g:ExportDataRelationGraph({output = 'x.gv'}) g:ExportDataRelationGraph({})", nullptr},
        {"assert(g:GetPersistentCollector() ~= NULL)", nullptr},
        {"g:ExportDataRelationGraph(5)", "arg1 must be a table"},
        {"g:DeleteScene('pitch') assert(app:GetScene('pitch') == nil)", nullptr},
        {"Game.CreateScene(app, 'x')", "Game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string message = Run(c.chunk.c_str());
        if (c.error == nullptr) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
    }
    EXPECT_EQ(Run("rawset(_G, 'app', nil) rawset(_G, 'g', nil) rawset(_G, 'h', nil) rawset(_G, 's', nil) "
                  "rawset(_G, 'b', nil)"),
              "");
}

TEST_F(Games, ScriptBucketsTakeCounterNamesAndAGameRefusesAnotherGamesBucket) {
    PersistentCollector::RegisterEntity();  // core start registers it with the other core classes
    struct Case {
        const char* chunk;
        const char* error;  // a part of the message; null: none
    };
    const Case cases[] = {
        {"rawset(_G, 'app', Application({name = 'app'})) rawset(_G, 'g', Game({name = 'G'})) "
         "rawset(_G, 'h', Game({name = 'H'})) app:AddGame(g) app:AddGame(h) g:CreateScene('pitch') "
         "h:CreateScene('stand')",
         nullptr},
        {"local a, b, c = g:CreateBucket('b', 'pitch'), g:CreateBucket('b', 'pitch'), g:CreateBucket('b', 'pitch') "
         "assert(a.name == 'b' and b.name == 'b0000' and c.name == 'b0001')",
         nullptr},
        {"local x, y = g:CreateBucket('b0003', 'pitch'), g:CreateBucket('b0003', 'pitch') "
         "assert(x.name == 'b0003' and y.name == 'b0004')",
         nullptr},
        // Another game's bucket under a name this game also has is not this game's.
        {"rawset(_G, 'foreign', h:CreateBucket('b', 'stand')) assert(foreign.name == 'b')", nullptr},
        {"g:SetMainBucket(foreign)", "SetMainBucket() failed:"},
        {"assert(g:GetMainBucket() == NULL and h:GetMainBucket() == NULL)", nullptr},
        {"g:DeleteBucket(foreign)", "cannot delete bucket(code:"},
        {"assert(h:GetBucket('b') == foreign and g:GetBucket('b') ~= foreign)", nullptr},
        {"g:SetMainBucket(g:GetBucket('b0000')) g:DeleteBucket('b0000') assert(g:GetMainBucket() == NULL)", nullptr},
        {"g:DeleteBucket('b0000')", "cannot delete bucket(code:"},
        {"assert(g:CreateBucket('b', 'pitch').name == 'b0000')", nullptr},
        // The game's persistent collector keeps duplicates and lets them all go at once.
        {"local pc = g:GetPersistentCollector() pc:AddActor(h) pc:AddActor(h) pc:RemoveActor(h)", nullptr},
        {"g:GetPersistentCollector():RemoveActor(h)", "cannot remove an actor:"},
        {"g:GetPersistentCollector():AddActor(g:GetBucket('b'))", "arg2 must be an actor!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string message = Run(c.chunk);
        if (c.error == nullptr) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
    }
    EXPECT_EQ(Run("rawset(_G, 'app', nil) rawset(_G, 'g', nil) rawset(_G, 'h', nil) rawset(_G, 'foreign', nil)"), "");
}

}  // namespace
}  // namespace qel::test
