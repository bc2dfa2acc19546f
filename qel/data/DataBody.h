// qel::DataBody: the run-time body of one data (qel::Data) inside a body set: its weak links to the data and
// the set, its change tracking (an update request the set turns into one Update), and the life-cycle hooks
// the set, the block loader and the application call.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/Result.h"
#include "qel/value/String.h"

namespace qel {

class Data;
class DataBodySet;

namespace impl {
class EntityLoadContext;
class HandlerSlotList;
}  // namespace impl

// Registered properties: "dataBodySet" (EntityHandle), "data" (EntityHandle, access "r").
//
// Virtual slots after the entity's, in order: 6 OnSetUp, 7 OnActivate, 8 OnDeactivate, 9 Refresh, 10 Notify,
// 11 SetData, 12 RequestUpdate, 13 Update, 14 OnActModeChanged, 15 OnReset, 16 OnDataChanged,
// 17 OnDataFileUnloaded, 18 OnDataFileLoaded, 19 GetProxiedEntity, 20 OnDataRenamed, 21 UpdateLabel.
//
// Threads: a body takes no lock; its set, the block loader and its data call it from their own update and load
// paths, one at a time.
class DataBody : public Entity {
public:
    // Bits of the flags word.
    static constexpr uint32_t kFlagUpdateRequested = 0x1;  // bit 0: the set calls Update (clearing it first)
    static constexpr uint32_t kFlagSetUpPending = 0x4;     // bit 2: SetUp is due; set by both constructors
    static constexpr uint32_t kFlagDeferredChange = 0x8;   // bit 3: the data changed inside a streamed block
    // States.
    static constexpr int32_t kStateCreated = 0;
    static constexpr int32_t kStateSetUp = 1;
    static constexpr int32_t kStateActive = 2;
    // The scene name of bodies outside buckets and blocks.
    static constexpr const char* kMainSceneName = "MainScene";

    // Unbound, no set, state 0, flags 4.
    DataBody();
    // The same, with the entity built through the re-binding constructor over the builder's slot list (the
    // body-creation context a body set hands to Data::CreateDataBody).
    explicit DataBody(impl::HandlerSlotList& slots);
    // The load constructor: the saved set and data handles become live; a resolved data gets the body as a
    // listener and referrer once the load has resolved its entities (post-load callbacks).
    explicit DataBody(impl::EntityLoadContext& context);
    // Leaves the bound data's listeners and referrers, then drops both handles.
    ~DataBody() override;

    // --- class ---------------------------------------------------------------------------------------------------
    const EntityInfo& GetEntityInfo() const override;
    // "DataBody", package "QelCore", tag 0x20004, version 0, super class Entity, no create functor.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class from its description. Main thread (the core module's start).
    static void RegisterClass();

    // A change of the bound data's properties: HandleDataChange. Other senders are ignored.
    void OnPropertyChanged(const PropertyChangeEvent& event) override;
    bool IsReady() const override;  // false

    // --- hooks (virtual slots 6-21) ------------------------------------------------------------------------------
    // The set-up step (run by SetUp with bit 2 cleared); a body that sets bit 2 again is set up again later.
    // Returns 0 here.
    virtual Result OnSetUp();
    virtual void OnActivate();
    virtual void OnDeactivate();
    virtual void Refresh();
    virtual void Notify(int32_t argument);
    // Binds the body to data (null unbinds): leaves the old data's "*" listeners and referrers, takes data's
    // handle and pointer, listens to all of data's properties and enters its referrers; then RequestUpdate.
    virtual void SetData(Data* data);
    // Sets bit 0 and marks the set as due for an update (nothing more without a set).
    virtual void RequestUpdate();
    // Run by the set for a body whose bit 0 was set (cleared before the call); empty here.
    virtual void Update();
    // The application's act mode changed to mode; empty here.
    virtual void OnActModeChanged(int32_t mode);
    // The game's data-body reset; returns what the body stands for in the reset (null here).
    virtual Entity* OnReset(int32_t argument);
    virtual void OnDataChanged(bool changed);
    // A file that the data's property propertyName refers to unloaded, or loaded; empty here.
    virtual void OnDataFileUnloaded(const String& propertyName, int32_t member);
    virtual void OnDataFileLoaded(const String& propertyName, int32_t member);
    // The entity the body stands for; null here.
    virtual Entity* GetProxiedEntity();
    // The data was renamed: the set files the body under newName instead of oldName.
    virtual void OnDataRenamed(const String& newName, const String& oldName);
    virtual void UpdateLabel();

    // --- life cycle (the set, the block loader) ------------------------------------------------------------------
    // Clears bit 2 and runs OnSetUp; unless OnSetUp set bit 2 again the state becomes 1. OnSetUp's result.
    Result SetUp();
    // OnActivate, then state 2; OnDeactivate, then state 1.
    void Activate();
    void Deactivate();

    // --- links ---------------------------------------------------------------------------------------------------
    // The bound data while it lives; null when unbound or gone. No reference is taken.
    Data* GetData() const;
    // The owning set, or empty (no set, gone, or not a body set).
    EntityPtrT<DataBodySet> GetDataBodySet() const;
    // Stores set's handle (empty for null). Called by the set when it adopts the body.
    void SetDataBodySet(DataBodySet* set);
    // The bound data's reference path; the empty String when unbound.
    String GetKey() const;
    // Listens to every property ("*") of the bound data; nothing when unbound. A bound entity that is not a data
    // (a loaded handle naming another class) unbinds the body instead.
    void ListenToData();
    // The name of the scene the body lives in: a streamed block's body set gives its block's scene; a data set of
    // a bucket with a scene gives that scene's; else "MainScene".
    String GetSceneName() const;
    // The bound data changed: inside a streamed block's set bit 3 only; otherwise bit 0 and the set marked.
    void HandleDataChange();

    uint32_t GetFlags() const { return flags; }
    void SetFlags(uint32_t bits) { flags |= bits; }
    void ClearFlags(uint32_t bits) { flags &= ~bits; }
    int32_t GetState() const { return state; }

protected:
    // Marks the owning set as due for an update; nothing without a set.
    void MarkSetPending() const;
    // Leaves the bound data's "*" listeners and referrers; the handle and pointer stay.
    void LeaveData();

    EntityHandle dataBodySet;     // reflected: "dataBodySet"
    EntityHandle data;            // reflected: "data"
    int32_t state = kStateCreated;
    Data* dataPointer = nullptr;  // copied at binding, no reference; cleared when unbound
    uint32_t flags = kFlagSetUpPending;
};

}  // namespace qel
