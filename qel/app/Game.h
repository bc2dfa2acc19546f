// qel::Game: an actor that owns the scenes made through it and a collector of buckets; saves the buckets' runtime
// state into a game archive and restores it; carries out data-body recreation and reset requests in its update.
#pragma once

#include <cstdint>

#include "qel/app/Actor.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/property/StringMap.h"
#include "qel/value/Path.h"

namespace qel {

class Application;
class Bucket;
class BucketCollector;
class Scene;

inline constexpr Result kResultGameNoEntity = MakeResult(kSeverityError, kFacilityEntity, 0x22);         // 0x84E89022
inline constexpr Result kResultGameNotArchive = MakeResult(kSeverityError, kFacilityEntity, 0x24);       // 0x84E89024
inline constexpr Result kResultGameBucketArchive = MakeResult(kSeverityError, kFacilityEntity, 0x25);    // 0x84E89025
inline constexpr Result kResultSceneNotInGame = MakeResult(kSeverityError, kFacilityEntity, 0x29);       // 0x84E89029

// A game, in the actor level "Game". Scripts call it on their thread; Update runs in its actor job. No locks.
class Game : public Actor {
public:
    static constexpr uint32_t kRecreationRequested = 0x1;
    static constexpr uint32_t kResetRequested = 0x2;

    // The script's constructor: the actor part from the script's table, a new bucket collector.
    explicit Game(Lua& context);
    // A native game named name. For engine code and tests.
    explicit Game(const String& name);
    // Releases the collector, deletes every scene it made, then the rest.
    ~Game() override;

    const EntityInfo& GetEntityInfo() const override;
    // "Game", version 0, super class Actor, tag 4; property "bucketCollector". Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterEntity();

    // Recreation (which also discharges a reset), else reset; then the buckets that need it update.
    void Update(impl::ActorExecutionContext& context) override;
    // Nothing; 0.
    virtual Result OnSlot12();

    // A scene made by the game's application (or the current one); null when that application holds the name.
    EntityPtrT<Scene> CreateScene(const String& name);
    // kResultSceneNotInGame for a scene of another game; else observers hear it and it leaves the game and the
    // application.
    Result DeleteScene(Scene* scene);
    EntityPtrT<Scene> GetScene(const String& name) const;
    EntityPtrT<Bucket> CreateBucket(const String& name, Scene* scene);
    Result DeleteBucket(Bucket* bucket);
    Result DeleteBucket(const String& name);
    EntityPtrT<Bucket> GetBucket(const String& name) const;
    Result SetMainBucket(Bucket* bucket);
    EntityPtrT<Bucket> GetMainBucket() const;
    // Writes a game archive of every bucket to path (binary or XML): the serializer's result.
    Result Save(const Path& path, bool binary);
    // Reads a game archive and applies it to the buckets it names: kResultGameNoEntity, kResultGameNotArchive,
    // kResultGameBucketArchive (a bucket without, or refusing, its archive; the others are still applied).
    Result Load(const Path& path);
    void PostDataBodyRecreation() { pendingRequests |= kRecreationRequested; }
    void PostDataBodyReset() { pendingRequests |= kResetRequested; }
    uint32_t GetPendingRequests() const { return pendingRequests; }
    // Tells every body of every bucket's editable body set the new mode.
    void NotifyActModeChanged(int32_t mode);

    Application* GetApplication() const { return application; }
    void SetApplication(Application* owner) { application = owner; }
    const EntityPtrT<BucketCollector>& GetBucketCollector() const { return bucketCollector; }
    const EntityPtr& GetPersistentCollector() const { return persistentCollector; }
    const StringMap<EntityPtrT<Scene>>& GetScenes() const { return scenes; }

private:
    // The game's application, else the current one.
    Application* OwningApplication() const;
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaSetName(Lua& context);
    int LuaCreateScene(Lua& context);
    int LuaDeleteScene(Lua& context);
    int LuaGetScene(Lua& context);
    int LuaCreateBucket(Lua& context);
    int LuaDeleteBucket(Lua& context);
    int LuaGetBucket(Lua& context);
    int LuaSetMainBucket(Lua& context);
    int LuaGetMainBucket(Lua& context);
    int LuaSave(Lua& context);
    int LuaLoad(Lua& context);
    int LuaPostDataBodyRecreation(Lua& context);
    int LuaPostDataBodyReset(Lua& context);
    int LuaGetPersistentCollector(Lua& context);
    int LuaExportDataRelationGraph(Lua& context);

    Application* application = nullptr;  // not owned: set and cleared by the application
    StringMap<EntityPtrT<Scene>> scenes;
    EntityPtrT<BucketCollector> bucketCollector;  // reflected: "bucketCollector"
    EntityPtr persistentCollector;                // an empty PersistentCollector, only handed to scripts
    uint32_t pendingRequests = 0;
};

}  // namespace qel
