// The state of one load of entities from a file, as far as loaded values resolve through it: the entities
// made for saved addresses, their handlers, the load's table of interned strings, the resolvers of links and
// files, the fix-ups that wait until every entity exists, the callbacks that run when the load is complete, and
// the queue of pending items the load waits for at its end.
//
// How a load uses it. For each saved entity the loader allocates the class's zero-filled block, enters it with
// RegisterLoadedEntity(saved address, block) and its handler twice with RegisterLoadedHandler: under the block's
// address and under the saved address plus one (the key loaded handles carry). Static properties are then read
// into the raw block. Only when every entity of the load is that far does each class's create functor run the
// load constructor, which resolves the saved forms through FindEntity, FindHandler and the strings. Work that
// needs the whole load goes to AddFixup (run by RunFixups) or AddPostLoadFunctor (run by RunLoadCallbacks);
// work the load must wait for goes to the pending queue. Saved addresses are the 64-bit numbers of
// qel/serial/SavedReference.h (an entity file's per-file tokens), kept whole.
#pragma once

#include <cstdint>
#include <new>

#include "qel/container/HashMap.h"
#include "qel/entity/EntityPtr.h"
#include "qel/kernel/SharedObject.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/DynamicArray.h"
#include "qel/string/StringId.h"
#include "qel/value/String.h"

namespace qel {

struct EntityLink;
class BlockStackAllocator;
class EntitySerializationHandlerFeeder;
class EntitySerializer;
class FileResolver;
class SceneLoadResolver;
template <class T>
class StringMap;

// Work handed to a load context and run when the load is complete (RunLoadCallbacks), or a pending item of the
// load's queue, which the reader updates until it no longer asks to wait. Counted: the context holds a reference
// while it keeps the callback.
class EntityLoadCallback : public SharedObject {
public:
    // Count 0, not waiting, no wait asked.
    EntityLoadCallback() = default;

    // The callback's work (a pending item's update). The thread that runs the context's callbacks or polls its
    // pending items.
    virtual void Run() = 0;

    // Set by Run: the item still waits and asks to be updated again after seconds (0: at the next poll).
    void RequestWait(double seconds) {
        waiting_ = true;
        requestedWaitSeconds_ = seconds > 0.0 ? seconds : 0.0;
    }
    // Whether the last Run asked to wait, and how long.
    bool IsWaiting() const { return waiting_; }
    double GetRequestedWait() const { return requestedWaitSeconds_; }
    // Clears the request before the next update.
    void ResetWaitRequest() {
        waiting_ = false;
        requestedWaitSeconds_ = 0.0;
    }

private:
    // Touched only by the thread that updates the item.
    bool waiting_ = false;
    double requestedWaitSeconds_ = 0.0;
};

namespace impl {

class EntityLoadContext;

// A deferred fix-up: resolution that must wait until every entity of the load exists. Counted like a callback.
class EntityLoadFixup : public SharedObject {
public:
    // Resolves what the fix-up stands for. The thread that runs the context's fix-ups, under the fix-up lock.
    virtual void Resolve(EntityLoadContext& context) = 0;
};

// Finds the entity a link's package path, archive path and name designate, for the loads of one data set.
class EntityLinkResolver {
public:
    virtual ~EntityLinkResolver() = default;
    // The designated entity (counted by the result), or null. The loading thread.
    virtual EntityPtr ResolveLink(const EntityLink& reference) = 0;
};

// The tables are used by the one thread that runs the load and take no lock. The fix-up list, the callback list
// and the pending (deferred) queue may be reached from other threads: each has its own recursive spin lock.
class EntityLoadContext {
public:
    // A context outside any serializer: no scene resolver, feeder, named entities or block heap.
    EntityLoadContext() = default;
    // The context of one entity file read (none of the pointers is owned; each may be null).
    EntityLoadContext(EntitySerializer* serializer, SceneLoadResolver* sceneResolver,
                      EntitySerializationHandlerFeeder* handlerFeeder, StringMap<EntityPtr>* namedEntities,
                      BlockStackAllocator* blockHeap)
        : serializer_(serializer),
          sceneResolver_(sceneResolver),
          handlerFeeder_(handlerFeeder),
          namedEntities_(namedEntities),
          blockHeap_(blockHeap) {}
    EntityLoadContext(const EntityLoadContext&) = delete;
    EntityLoadContext& operator=(const EntityLoadContext&) = delete;
    // Drops the fix-ups and callbacks still held, unrun.
    ~EntityLoadContext() {
        for (EntityLoadFixup* fixup : fixups_) fixup->Release();
        for (EntityLoadCallback* callback : callbacks_) callback->Release();
        for (uint32_t i = deferredHead_; i < deferred_.count; ++i) deferred_[i]->Release();
    }

    // ---- what the load was started with ----

    EntitySerializer* GetSerializer() const { return serializer_; }
    // Asked by load constructors to resolve a scene by name.
    SceneLoadResolver* GetSceneResolver() const { return sceneResolver_; }
    EntitySerializationHandlerFeeder* GetHandlerFeeder() const { return handlerFeeder_; }
    StringMap<EntityPtr>* GetNamedEntities() const { return namedEntities_; }
    BlockStackAllocator* GetBlockHeap() const { return blockHeap_; }

    // ---- strings, entities and handlers (the loading thread) ----

    // Enters text under its id (an entry of that id is replaced); false when memory ran out.
    bool AddString(const String& text) { return strings_.Insert(text.GetId(), text).first != nullptr; }
    // The string the load read under id, or null.
    const String* FindString(StringId id) const { return strings_.Find(id); }

    // The entity made for a saved address, or null. The entity is not counted by the context.
    Entity* FindEntity(uint64_t savedAddress) const {
        Entity* const* entity = entities_.Find(savedAddress);
        return entity != nullptr ? *entity : nullptr;
    }
    // Records entity (or its raw block) for a saved address, replacing an earlier one; false when memory ran out.
    bool SetEntity(uint64_t savedAddress, Entity* entity) {
        return entities_.Insert(savedAddress, entity).first != nullptr;
    }
    bool RegisterLoadedEntity(uint64_t savedAddress, void* memory) {
        return SetEntity(savedAddress, static_cast<Entity*>(memory));
    }

    // The handler recorded under key (an entity block's address, or a saved address plus one), or null. The
    // context holds a reference on it for the length of the load.
    HandlerT<Entity>* FindHandler(uint64_t key) const {
        const SharedPtr<HandlerT<Entity>>* handler = handlers_.Find(key);
        return handler != nullptr ? handler->Get() : nullptr;
    }
    // Records handler under key (taking a reference), replacing an earlier one; false when memory ran out.
    bool SetHandler(uint64_t key, HandlerT<Entity>* handler) {
        return handlers_.Insert(key, SharedPtr<HandlerT<Entity>>(handler)).first != nullptr;
    }
    bool RegisterLoadedHandler(uint64_t key, HandlerT<Entity>* handler) { return SetHandler(key, handler); }

    // ---- resolvers (set by the loader before the load; not owned) ----

    void SetLinkResolver(EntityLinkResolver* resolver) { linkResolver_ = resolver; }
    EntityLinkResolver* GetLinkResolver() const { return linkResolver_; }
    // The link resolver's entity for reference (counted by the result); null without a resolver.
    EntityPtr ResolveLink(const EntityLink& reference) const {
        return linkResolver_ != nullptr ? linkResolver_->ResolveLink(reference) : EntityPtr();
    }
    void SetFileResolver(FileResolver* resolver) { fileResolver_ = resolver; }
    FileResolver* GetFileResolver() const { return fileResolver_; }

    // ---- fix-ups (any thread) ----

    // Appends fixup (a reference taken) to the list RunFixups runs; null is ignored. False when memory ran out
    // (nothing kept).
    bool AddFixup(const SharedPtr<EntityLoadFixup>& fixup) {
        ScopedSpinLock<RecursiveSpinLock> guard(fixupLock_);
        if (!fixup) return true;
        try {
            fixups_.PushBack(fixup.Get());
        } catch (const std::bad_alloc&) {
            return false;
        }
        fixup->AddRef();
        return true;
    }
    // Resolves every fix-up in the order added, then drops them all. The lock is held throughout: a fix-up may
    // add others, which run in the same pass.
    void RunFixups() {
        RunFixupsWhile([] { return true; });
    }
    // The same spread over several calls: resolves the fix-ups not resolved yet while keepGoing() answers true
    // (asked after each one that leaves others); true once all have run (they are then dropped).
    template <class F>
    bool RunFixupsWhile(F&& keepGoing) {
        ScopedSpinLock<RecursiveSpinLock> guard(fixupLock_);
        while (fixupsRun_ < fixups_.count) {
            fixups_[fixupsRun_++]->Resolve(*this);
            if (fixupsRun_ < fixups_.count && !keepGoing()) return false;
        }
        for (EntityLoadFixup* fixup : fixups_) fixup->Release();
        fixups_.Clear();
        fixupsRun_ = 0;
        return true;
    }
    // Fix-ups waiting for RunFixups.
    uint32_t GetFixupCount() const {
        ScopedSpinLock<RecursiveSpinLock> guard(fixupLock_);
        return fixups_.count;
    }

    // ---- callbacks (any thread) ----

    // Appends callback (a reference taken) to the callbacks RunLoadCallbacks runs; null is ignored. False when
    // memory ran out (nothing kept).
    bool AddLoadCallback(const SharedPtr<EntityLoadCallback>& callback) {
        ScopedSpinLock<RecursiveSpinLock> guard(callbackLock_);
        return Keep(callbacks_, callback.Get());
    }
    // Runs every callback in the order added, then drops them all. A callback may add others: they run in the
    // same pass. The lock is held throughout, so callbacks added meanwhile by other threads wait for the pass.
    void RunLoadCallbacks() {
        RunLoadCallbacksWhile([] { return true; });
    }
    // The same spread over several calls, as RunFixupsWhile: true once every callback has run.
    template <class F>
    bool RunLoadCallbacksWhile(F&& keepGoing) {
        ScopedSpinLock<RecursiveSpinLock> guard(callbackLock_);
        while (callbacksRun_ < callbacks_.count) {
            callbacks_[callbacksRun_++]->Run();
            if (callbacksRun_ < callbacks_.count && !keepGoing()) return false;
        }
        for (EntityLoadCallback* callback : callbacks_) callback->Release();
        callbacks_.Clear();
        callbacksRun_ = 0;
        return true;
    }
    // Whether callbacks wait to run.
    bool HasLoadCallbacks() const {
        ScopedSpinLock<RecursiveSpinLock> guard(callbackLock_);
        return callbacksRun_ < callbacks_.count;
    }

    // Queues callback (a reference taken) at the back of the deferred queue; null is ignored. False when memory
    // ran out (nothing queued).
    bool PushDeferred(const SharedPtr<EntityLoadCallback>& callback) {
        ScopedSpinLock<RecursiveSpinLock> guard(deferredLock_);
        return Keep(deferred_, callback.Get());
    }
    // Takes the callback at the front of the deferred queue (its reference handed to the result); empty when
    // the queue is empty.
    SharedPtr<EntityLoadCallback> PopDeferred() {
        ScopedSpinLock<RecursiveSpinLock> guard(deferredLock_);
        if (deferredHead_ >= deferred_.count) return nullptr;
        EntityLoadCallback* front = deferred_[deferredHead_++];
        CompactDeferred();
        SharedPtr<EntityLoadCallback> result(front);
        front->Release();  // the queue's reference, now held by result
        return result;
    }
    // Whether the deferred queue holds a callback.
    bool HasDeferred() const {
        ScopedSpinLock<RecursiveSpinLock> guard(deferredLock_);
        return deferredHead_ < deferred_.count;
    }

    // The callbacks are the load's post-load functors, the deferred queue its pending items.
    bool AddPostLoadFunctor(const SharedPtr<EntityLoadCallback>& functor) { return AddLoadCallback(functor); }
    bool AddPending(const SharedPtr<EntityLoadCallback>& item) { return PushDeferred(item); }
    SharedPtr<EntityLoadCallback> PopPending() { return PopDeferred(); }
    bool HasPending() const { return HasDeferred(); }

private:
    // Taken slots at the front of the deferred array are reclaimed once they are at least this many and half.
    static constexpr uint32_t kDeferredCompactMinimum = 16;

    static bool Keep(DynamicArray<EntityLoadCallback*>& list, EntityLoadCallback* callback) {
        if (callback == nullptr) return true;
        try {
            list.PushBack(callback);
        } catch (const std::bad_alloc&) {
            return false;
        }
        callback->AddRef();
        return true;
    }

    // Keeps the deferred array bounded by what is queued: drops the taken front slots when the queue empties or
    // when they are the larger half.
    void CompactDeferred() {
        if (deferredHead_ == deferred_.count) {
            deferred_.Clear();
            deferredHead_ = 0;
        } else if (deferredHead_ >= kDeferredCompactMinimum && deferredHead_ * 2 >= deferred_.count) {
            const uint32_t left = deferred_.count - deferredHead_;
            for (uint32_t i = 0; i < left; ++i) deferred_[i] = deferred_[deferredHead_ + i];
            deferred_.count = left;
            deferredHead_ = 0;
        }
    }

    EntitySerializer* serializer_ = nullptr;
    SceneLoadResolver* sceneResolver_ = nullptr;
    EntitySerializationHandlerFeeder* handlerFeeder_ = nullptr;
    StringMap<EntityPtr>* namedEntities_ = nullptr;
    BlockStackAllocator* blockHeap_ = nullptr;

    HashMap<StringId, String> strings_;
    HashMap<uint64_t, Entity*> entities_;
    HashMap<uint64_t, SharedPtr<HandlerT<Entity>>> handlers_;
    EntityLinkResolver* linkResolver_ = nullptr;
    FileResolver* fileResolver_ = nullptr;

    mutable RecursiveSpinLock fixupLock_;
    DynamicArray<EntityLoadFixup*> fixups_;        // guarded by fixupLock_; each holds a reference
    uint32_t fixupsRun_ = 0;                       // guarded by fixupLock_: fix-ups resolved by an unfinished pass
    mutable RecursiveSpinLock callbackLock_;
    DynamicArray<EntityLoadCallback*> callbacks_;  // guarded by callbackLock_; each holds a reference
    uint32_t callbacksRun_ = 0;                    // guarded by callbackLock_: callbacks run by an unfinished pass
    mutable RecursiveSpinLock deferredLock_;
    DynamicArray<EntityLoadCallback*> deferred_;   // guarded by deferredLock_; slots from deferredHead_ hold a
    uint32_t deferredHead_ = 0;                    // reference each; guarded by deferredLock_
};

}  // namespace impl
}  // namespace qel
