// qel::Game: scenes and buckets of a game, game archives, the update that carries out data-body requests, and the
// Lua class "Game".
#include "qel/app/Game.h"

#include <iterator>
#include <vector>

#include <lua.hpp>

#include "qel/app/Application.h"
#include "qel/app/Bucket.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/Scene.h"
#include "qel/data/GameArchive.h"
#include "qel/data/PersistentCollector.h"
#include "qel/entity/ClassDescription.h"
#include "qel/job/StlAllocator.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/LuaValue.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/value/TypeId.h"

namespace qel {
namespace {

constexpr const char* kGameLevel = "Game";
constexpr const char* kDefaultGraphOutput = "data_graph.gv";
constexpr int32_t kNoResetTag = 0;

template <class T>
T* EntityArgumentOf(lua_State* state, int index) {
    Entity* entity = LuaGetEntity(state, index);
    if (entity == nullptr || !entity->GetEntityInfo().IsKindOf(T::GetStaticEntityInfo())) return nullptr;
    return static_cast<T*>(entity);
}

String CheckedString(lua_State* state, int index) {
    size_t length = 0;
    const char* text = luaL_checklstring(state, index, &length);
    return String(text, static_cast<uint32_t>(length));
}

int LuaCreateGame(Lua& context) {
    EntityPtrT<Game> game(new (alignof(Game), 4) Game(context));
    LuaPushEntity(context.GetState(), game.Get());
    return 1;
}

}  // namespace

Game::Game(Lua& context)
    : Actor(context, String(kGameLevel)),
      bucketCollector(BucketCollector::Create()),
      persistentCollector(PersistentCollector::Create()) {}

Game::Game(const String& name)
    : Actor(name, String(kGameLevel)),
      bucketCollector(BucketCollector::Create()),
      persistentCollector(PersistentCollector::Create()) {}

Game::~Game() {
    bucketCollector = EntityPtrT<BucketCollector>();
    std::vector<EntityPtrT<Scene>, impl::EngineStlAllocator<EntityPtrT<Scene>>> owned;
    for (int32_t i = scenes.first; i != -1; i = scenes.entries[i].next) owned.push_back(scenes.values[i]);
    for (const EntityPtrT<Scene>& scene : owned) {
        if (scene) DeleteScene(scene.Get());
    }
    persistentCollector = EntityPtr();
    scenes = StringMap<EntityPtrT<Scene>>();
}

const EntityInfo& Game::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* Game::GetStaticEntityInfo() {
    static const PropertyDescription kProperties[] = {
        {"bucketCollector", nullptr, "", nullptr, QEL_MEMBER_OFFSET(Game, bucketCollector), 1,
         PackPropertyWord(0, kTypeEntityPtr), &BucketCollector::GetStaticEntityInfo, nullptr},
    };
    static const ClassDescription kDescription = {"Game", &Game::GetStaticEntityInfo, &Actor::GetStaticEntityInfo,
                                                  kProperties, std::size(kProperties), nullptr, 0};
    static impl::StaticEntityInfo info(String("Game"), Actor::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Game)), 0, false, false, nullptr,
                                       &Game::BindLua, nullptr, &Game::BindLuaAllStates, 4);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Game::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

Result Game::OnSlot12() { return kResultOk; }

void Game::Update(impl::ActorExecutionContext& /*context*/) {
    if (!bucketCollector) return;
    if ((pendingRequests & kRecreationRequested) != 0) {
        bucketCollector->RecreateDataBodies();
        pendingRequests &= ~(kRecreationRequested | kResetRequested);
    } else if ((pendingRequests & kResetRequested) != 0) {
        const StringMap<EntityPtrT<Bucket>>& buckets = bucketCollector->GetBuckets();
        for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) {
            if (buckets.values[i]) buckets.values[i]->ResetDataBodies(kNoResetTag);
        }
        pendingRequests &= ~kResetRequested;
    }
    bucketCollector->FinishDataBodyRecreation();
}

Application* Game::OwningApplication() const {
    return application != nullptr ? application : Application::GetApplication();
}

EntityPtrT<Scene> Game::CreateScene(const String& name) {
    Application* owner = OwningApplication();
    if (owner == nullptr) return EntityPtrT<Scene>();
    EntityPtrT<Scene> scene = owner->CreateScene(name);
    if (!scene) return scene;
    scenes.Insert(scene->GetName(), scene);
    scene->SetGame(this);
    NotifySceneCreated(scene->GetName());
    return scene;
}

Result Game::DeleteScene(Scene* scene) {
    if (scene == nullptr || scene->GetGame() != this) return kResultSceneNotInGame;
    const EntityPtrT<Scene> keep(scene);
    NotifySceneRemoved(scene->GetName());
    scene->SetGame(nullptr);
    scenes.Erase(scene->GetName());
    if (Application* owner = OwningApplication()) owner->RemoveScene(scene);
    return kResultOk;
}

EntityPtrT<Scene> Game::GetScene(const String& name) const {
    const EntityPtrT<Scene>* scene = scenes.FindValue(name);
    return scene != nullptr ? *scene : EntityPtrT<Scene>();
}

EntityPtrT<Bucket> Game::CreateBucket(const String& name, Scene* scene) {
    if (!bucketCollector) return EntityPtrT<Bucket>();
    EntityPtrT<Bucket> bucket = bucketCollector->CreateBucket(name, scene);
    if (bucket) bucket->SetGame(this);
    return bucket;
}

Result Game::DeleteBucket(Bucket* bucket) {
    return bucketCollector ? bucketCollector->DeleteBucket(bucket) : kResultBucketNotInCollector;
}

Result Game::DeleteBucket(const String& name) {
    return bucketCollector ? bucketCollector->DeleteBucketByName(name) : kResultBucketNotInCollector;
}

EntityPtrT<Bucket> Game::GetBucket(const String& name) const {
    return bucketCollector ? bucketCollector->GetBucket(name) : EntityPtrT<Bucket>();
}

Result Game::SetMainBucket(Bucket* bucket) {
    return bucketCollector ? bucketCollector->SetMainBucket(bucket) : kResultMainBucketNotInCollector;
}

EntityPtrT<Bucket> Game::GetMainBucket() const {
    return bucketCollector ? bucketCollector->GetMainBucket() : EntityPtrT<Bucket>();
}

Result Game::Save(const Path& path, bool binary) {
    const EntityPtrT<GameArchive> archive = GameArchive::CreateGameArchive();
    if (bucketCollector) {
        const StringMap<EntityPtrT<Bucket>>& buckets = bucketCollector->GetBuckets();
        for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) {
            if (!buckets.values[i]) continue;
            const EntityPtrT<BucketArchive> bucketArchive = buckets.values[i]->CreateArchive();
            archive->AddBucketArchive(bucketArchive.Get());
        }
    }
    EntitySerializer writer;
    const Result added = writer.AddEntity(archive.Get());
    if (Failed(added)) return added;
    return writer.Write(path, binary);
}

Result Game::Load(const Path& path) {
    FindSceneLoadResolver resolver;
    EntitySerializerOptions options;
    options.sceneResolver = &resolver;
    EntitySerializer reader(options);
    const Result read = reader.Read(path);
    if (Failed(read)) return read;
    if (reader.GetEntityCount() == 0 || !reader.GetEntity(0)) return kResultGameNoEntity;
    Entity* first = reader.GetEntity(0).Get();
    if (!first->GetEntityInfo().IsKindOf(GameArchive::GetStaticEntityInfo())) return kResultGameNotArchive;
    const EntityPtrT<GameArchive> archive(static_cast<GameArchive*>(first));
    Result result = kResultOk;
    if (bucketCollector) {
        const StringMap<EntityPtrT<Bucket>>& buckets = bucketCollector->GetBuckets();
        for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) {
            Bucket* bucket = buckets.values[i].Get();
            if (bucket == nullptr) continue;
            const EntityPtrT<BucketArchive> stored = archive->GetBucketArchive(buckets.entries[i].key);
            if (!stored || Failed(bucket->ApplyArchive(stored.Get()))) result = kResultGameBucketArchive;
        }
    }
    return result;
}

void Game::NotifyActModeChanged(int32_t mode) {
    if (!bucketCollector) return;
    const StringMap<EntityPtrT<Bucket>>& buckets = bucketCollector->GetBuckets();
    for (int32_t i = buckets.first; i != -1; i = buckets.entries[i].next) {
        if (buckets.values[i]) buckets.values[i]->NotifyActModeChanged(mode);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Lua
// ---------------------------------------------------------------------------------------------------------------
void Game::BindLua(Lua& context) {
    LuaClassBinder(context, *GetStaticEntityInfo())
        .AddFunction("__call", &LuaCreateGame)
        .AddMethod("SetName", &Game::LuaSetName)
        .AddMethod("CreateScene", &Game::LuaCreateScene)
        .AddMethod("DeleteScene", &Game::LuaDeleteScene)
        .AddMethod("GetScene", &Game::LuaGetScene)
        .AddMethod("CreateBucket", &Game::LuaCreateBucket)
        .AddMethod("DeleteBucket", &Game::LuaDeleteBucket)
        .AddMethod("GetBucket", &Game::LuaGetBucket)
        .AddMethod("SetMainBucket", &Game::LuaSetMainBucket)
        .AddMethod("GetMainBucket", &Game::LuaGetMainBucket)
        .AddMethod("Save", &Game::LuaSave)
        .AddMethod("Load", &Game::LuaLoad)
        .AddMethod("PostDataBodyRecreation", &Game::LuaPostDataBodyRecreation)
        .AddMethod("PostDataBodyReset", &Game::LuaPostDataBodyReset)
        .AddMethod("GetPersistentCollector", &Game::LuaGetPersistentCollector)
        .AddMethod("ExportDataRelationGraph", &Game::LuaExportDataRelationGraph);
}

void Game::BindLuaAllStates() { LuaBindInAllStates(&Game::BindLua); }

int Game::LuaSetName(Lua& /*context*/) { return 0; }

int Game::LuaCreateScene(Lua& context) {
    lua_State* state = context.GetState();
    const EntityPtrT<Scene> scene = CreateScene(CheckedString(state, 2));
    LuaPushEntity(state, scene.Get());
    return 1;
}

int Game::LuaDeleteScene(Lua& context) {
    lua_State* state = context.GetState();
    Scene* scene = nullptr;
    if (lua_type(state, 2) == LUA_TSTRING) {
        const String name(lua_tostring(state, 2));
        scene = GetScene(name).Get();
        if (scene == nullptr) return luaL_error(state, "cannot find \"%s\" scene", name.GetText());
    } else if (LuaIsEntity(state, 2)) {
        scene = EntityArgumentOf<Scene>(state, 2);
        if (scene == nullptr) return luaL_error(state, "arg2 must be a scene!");
    } else {
        return luaL_error(state, "arg2 must be a string or a scene instance!");
    }
    const Result result = DeleteScene(scene);
    if (Failed(result)) return luaL_error(state, "cannot delete scene:%s", GetResultName(result));
    return 0;
}

int Game::LuaGetScene(Lua& context) {
    lua_State* state = context.GetState();
    LuaPushEntity(state, GetScene(CheckedString(state, 2)).Get());
    return 1;
}

int Game::LuaCreateBucket(Lua& context) {
    lua_State* state = context.GetState();
    Scene* scene = nullptr;
    if (lua_type(state, 3) == LUA_TSTRING) {
        const String sceneName(lua_tostring(state, 3));
        scene = GetScene(sceneName).Get();
        if (scene == nullptr) {
            return luaL_error(state, "cannot find scene \"%s\" in game \"%s\".", sceneName.GetText(),
                              GetName().GetText());
        }
    } else if (LuaIsEntity(state, 3)) {
        scene = EntityArgumentOf<Scene>(state, 3);
        if (scene == nullptr) return luaL_error(state, "arg3 must be a scene!");
    } else {
        return luaL_error(state, "arg3 must be a scene name string or a scene instance!");
    }
    const String name = CheckedString(state, 2);
    const EntityPtrT<Bucket> bucket = CreateBucket(name, scene);
    if (!bucket) return luaL_error(state, "cannot create bucket with name(%s)", name.GetText());
    LuaPushEntity(state, bucket.Get());
    return 1;
}

int Game::LuaDeleteBucket(Lua& context) {
    lua_State* state = context.GetState();
    Result result = kResultOk;
    if (lua_type(state, 2) == LUA_TSTRING) {
        result = DeleteBucket(String(lua_tostring(state, 2)));
    } else if (LuaIsEntity(state, 2)) {
        Bucket* bucket = EntityArgumentOf<Bucket>(state, 2);
        if (bucket == nullptr) return luaL_error(state, "arg2 must be a bucket entity!");
        result = DeleteBucket(bucket);
    } else {
        return luaL_error(state, "arg2 must be a string or an entity!");
    }
    if (Failed(result)) return luaL_error(state, "cannot delete bucket(code:%s)", GetResultName(result));
    return 0;
}

int Game::LuaGetBucket(Lua& context) {
    lua_State* state = context.GetState();
    const EntityPtrT<Bucket> bucket = GetBucket(CheckedString(state, 2));
    if (!bucket) return 0;
    LuaPushEntity(state, bucket.Get());
    return 1;
}

int Game::LuaSetMainBucket(Lua& context) {
    lua_State* state = context.GetState();
    Bucket* bucket = LuaIsEntity(state, 2) ? EntityArgumentOf<Bucket>(state, 2) : nullptr;
    if (bucket == nullptr) return luaL_error(state, "arg2 must be a bucket entity!");
    const Result result = SetMainBucket(bucket);
    if (Failed(result)) return luaL_error(state, "SetMainBucket() failed:%s", GetResultName(result));
    return 0;
}

int Game::LuaGetMainBucket(Lua& context) {
    LuaPushEntity(context.GetState(), GetMainBucket().Get());
    return 1;
}

int Game::LuaSave(Lua& context) {
    lua_State* state = context.GetState();
    const String path = CheckedString(state, 2);
    // Only false selects XML; anything else (also no argument) is binary.
    const bool binary = !(lua_type(state, 3) == LUA_TBOOLEAN && lua_toboolean(state, 3) == 0);
    const Result result = Save(Path(path.GetText()), binary);
    if (Failed(result)) return luaL_error(state, "Game::Save() failed:%s", GetResultName(result));
    return 0;
}

int Game::LuaLoad(Lua& context) {
    lua_State* state = context.GetState();
    const String path = CheckedString(state, 2);
    const Result result = Load(Path(path.GetText()));
    if (Failed(result)) return luaL_error(state, "%s", GetResultName(result));
    return 0;
}

int Game::LuaPostDataBodyRecreation(Lua& /*context*/) {
    PostDataBodyRecreation();
    return 0;
}

int Game::LuaPostDataBodyReset(Lua& /*context*/) {
    PostDataBodyReset();
    return 0;
}

int Game::LuaGetPersistentCollector(Lua& context) {
    LuaPushEntity(context.GetState(), persistentCollector.Get());
    return 1;
}

int Game::LuaExportDataRelationGraph(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_istable(state, 2)) return luaL_error(state, "arg1 must be a table");
    lua_getfield(state, 2, "output");
    const String output(lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : kDefaultGraphOutput);
    lua_pop(state, 1);
    // The relation graph has no writer in this system: the export succeeds without output.
    (void)output;
    return 0;
}

}  // namespace qel
