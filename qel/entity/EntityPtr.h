// Counted pointers to entities (qel::EntityPtr) and weak handles to them through shared handlers
// (qel::EntityHandle), with the handlers' process-wide registry and their text form.
//
// Storage rule: property storage and qel::Value move these references as plain bytes, so they hold no
// pointer to themselves and no standard container; a reference moved as bytes neither gains nor loses a
// count. Layouts: EntityPtrT<T> is the entity's address (8 bytes); EntityHandle is the handler's address
// (8 bytes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "qel/kernel/SharedObject.h"

namespace qel {

class Entity;
class String;

namespace impl {

class EntityLoadContext;

// The entity's side of the counting protocol, out of line so that the pointer templates need no complete
// Entity. Add: one interlocked increment. Release: one interlocked decrement; the holder whose decrement
// leaves 0 moves the count to -1 and calls the entity's OnReleased, unless another thread took a reference
// in between; returns the count its decrement left (the entity may be gone once it is 0). Null is ignored.
// Any thread.
void AddEntityReference(Entity* entity);
int32_t ReleaseEntityReference(Entity* entity);
// Adds a reference only while the entity holds one already (count above 0); whether it did. An entity whose
// count reached 0 is being released (or was never counted) and is not revived. The caller must keep the
// entity's memory alive across the call (a handler's readers, the file lock). Any thread.
bool TryAddEntityReference(Entity* entity);
// The entity a load made for the saved address held in a loaded EntityPtr's word, with one reference taken
// for the caller; null when the load made none for it. The loading thread.
Entity* AcquireLoadedEntity(const EntityLoadContext& context, uintptr_t savedAddress);

// entity as a T. A load resolves its pointers before every entity it made is constructed, so the conversion
// must not ask for the (not yet written) dynamic type: the static offset of the base alone is applied.
template <class T, class E>
__attribute__((no_sanitize("vptr"))) T* LoadedEntityCast(E* entity) {
    return static_cast<T*>(entity);
}

// The shared object behind weak handles: counted by the handles (and the entity), with a process-wide
// unique id. Every handler is in the registry from its construction to its destruction.
class Handler {
public:
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    // Adds a reference. Any thread.
    void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
    // Adds a reference unless the count is already 0 (the handler is being destroyed); whether it did.
    // Any thread.
    bool TryAddRef();
    // Drops a reference; the last one destroys the handler and frees its memory. Returns the count left.
    // Any thread.
    int32_t Release();
    int32_t GetCount() const { return count_.load(std::memory_order_acquire); }

    // Taken at construction from one process-wide counter; the first handler gets 0.
    uint64_t GetId() const { return id_; }

    // The handler that a handle's text form names, with one reference taken for the caller (null when the
    // text is malformed or names no live handler). See EntityHandle::FromText. Any thread.
    static Handler* FindByText(const char* text);

protected:
    // Takes the next id and enters the registry.
    Handler();
    // Leaves the registry.
    virtual ~Handler();

private:
    std::atomic<int32_t> count_{0};  // atomic: the release that reaches 0 is acq_rel
    const uint64_t id_;
};

template <class T>
class HandlerT;

// The handler of an entity: the entity while it is bound and alive, and the count of threads reading it.
template <>
class HandlerT<Entity> final : public Handler {
public:
    // Bit of `readers` that marks the handler dead: no entity bound, acquisition refused.
    static constexpr uint32_t kDeadBit = 0x80000000u;

    // Bound to entity; dead when entity is null.
    explicit HandlerT(Entity* entity);

    // A new handler for entity from the engine heap; null when memory runs out. Any thread.
    static HandlerT* Create(Entity* entity);
    // A placeholder a loaded handle holds until its load resolves it: dead (it yields no entity), with the
    // key the load context records the named entity's handler under (its saved address plus one). Null when
    // memory runs out. The loading thread.
    static HandlerT* CreatePlaceholder(uint64_t loadKey);
    // The placeholder's key; 0 for a handler made for an entity.
    uint64_t GetLoadKey() const { return loadKey_; }

    // Non-null: binds entity (and revives a dead handler). Null: detaches the bound entity, waiting for
    // readers inside AcquireEntity to leave. The entity's own thread while it is built or destroyed.
    void Bind(Entity* entity);
    // The bound entity with one reference taken for the caller, or null when the handler is dead or the
    // entity holds no reference (being released, or not yet counted). Any thread.
    Entity* AcquireEntity();
    // A snapshot of the bound entity (no reference); for tests and checks.
    Entity* PeekEntity() const { return entity_.load(std::memory_order_acquire); }
    bool IsDead() const { return (static_cast<uint32_t>(readers_.load(std::memory_order_acquire)) & kDeadBit) != 0; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    std::atomic<Entity*> entity_;   // written while bound/detached under the readers protocol
    std::atomic<int32_t> readers_;  // atomic: threads inside AcquireEntity, plus kDeadBit; RMWs seq_cst
    uint64_t loadKey_ = 0;          // set once at construction
};

}  // namespace impl

// A counted pointer to an entity of class T (or derived). Copying takes a reference, destruction and Reset
// drop one; moving hands the reference over. One pointer is reset by one thread at a time; others read the
// entity through their own copies.
template <class T>
class EntityPtrT {
public:
    constexpr EntityPtrT() : pointer_(nullptr) {}
    constexpr EntityPtrT(std::nullptr_t) : pointer_(nullptr) {}
    // Takes a reference to entity (none for null).
    explicit EntityPtrT(T* entity) : pointer_(entity) { impl::AddEntityReference(entity); }
    EntityPtrT(const EntityPtrT& other) : EntityPtrT(other.pointer_) {}
    EntityPtrT(EntityPtrT&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
    // The loaded form, for load constructors: the pointer's word holds the saved address a load read into it
    // (no reference); it becomes the entity the load made for that address (counted), or null.
    explicit EntityPtrT(impl::EntityLoadContext& context) {
        const auto savedAddress = reinterpret_cast<uintptr_t>(pointer_);
        pointer_ = impl::LoadedEntityCast<T>(impl::AcquireLoadedEntity(context, savedAddress));
    }
    template <class U>
        requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
    EntityPtrT(const EntityPtrT<U>& other) : EntityPtrT(static_cast<T*>(other.Get())) {}
    // A pointer being destroyed is no longer shared: its entity is released without an exchange.
    ~EntityPtrT() { impl::ReleaseEntityReference(pointer_); }

    EntityPtrT& operator=(const EntityPtrT& other) {
        Reset(other.pointer_);
        return *this;
    }
    EntityPtrT& operator=(EntityPtrT&& other) noexcept {
        if (this != &other) {
            T* taken = other.pointer_;
            other.pointer_ = nullptr;
            impl::ReleaseEntityReference(Exchange(taken));
        }
        return *this;
    }

    // Points at entity (taking a reference first), then drops the reference to the previous one.
    void Reset(T* entity = nullptr) {
        impl::AddEntityReference(entity);
        impl::ReleaseEntityReference(Exchange(entity));
    }

    // Hands the reference over to the caller: the pointer becomes null (atomically) and the caller must drop
    // the returned entity's reference (impl::ReleaseEntityReference, or Adopt it).
    T* Take() { return Exchange(nullptr); }

    // Wraps a reference the caller already counted (no reference is added).
    static EntityPtrT Adopt(T* counted) {
        EntityPtrT pointer;
        pointer.pointer_ = counted;
        return pointer;
    }

    T* Get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    T& operator*() const { return *pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    friend bool operator==(const EntityPtrT& a, const EntityPtrT& b) { return a.pointer_ == b.pointer_; }

private:
    T* Exchange(T* entity) { return std::atomic_ref<T*>(pointer_).exchange(entity, std::memory_order_acq_rel); }

    // Counted; exchanged atomically so that one release happens per reference. Every constructor but the
    // loaded form initialises it; the loaded form keeps the word the load wrote.
    T* pointer_;
};

// The untyped entity pointer: property type EntityPtr.
using EntityPtr = EntityPtrT<Entity>;

// A weak handle: a counted reference to an entity's handler. It yields the entity while the entity lives
// and survives it (yielding null); a handler bound again to a new entity yields that one. Copies share the
// handler. The holder's thread.
class EntityHandle {
public:
    // "0x", the handler's id and the handler's address, each as 16 lower-case hexadecimal digits.
    static constexpr size_t kTextLength = 34;

    // The empty handle.
    EntityHandle() = default;
    // The handle of entity's handler; empty for null.
    explicit EntityHandle(Entity* entity);
    // Shares handler (empty for null).
    explicit EntityHandle(impl::HandlerT<Entity>* handler) : handler_(handler) {}
    // The loaded form, for load constructors: the handle's word holds a placeholder a load made (or nothing);
    // it becomes the handler the load recorded under the placeholder's key (empty when none), and the
    // placeholder is dropped. A handler that is no placeholder is kept. The loading thread.
    explicit EntityHandle(impl::EntityLoadContext& context);

    // The entity while it lives, with one reference held by the result; null for an empty handle or a
    // dead handler. Any thread.
    EntityPtr GetEntity() const;
    impl::HandlerT<Entity>* GetHandler() const { return handler_.Get(); }
    explicit operator bool() const { return handler_.Get() != nullptr; }
    void Reset() { handler_.Reset(); }
    // Resolves a placeholder this handle holds through the load context (see the loaded form); any other
    // handler is kept. The loading thread.
    void ResolveLoaded(const impl::EntityLoadContext& context);

    // The text form into buffer (NUL-terminated): "0x%016llx%016llx" of the handler's id and address;
    // "0x" and 32 zeros for the empty handle.
    void FormatText(char (&buffer)[kTextLength + 1]) const;
    // The text form, interned.
    String ToText() const;
    // The handle whose text form is text: more than 33 characters beginning with "0x", then the id's and the
    // address's 16 hexadecimal digits each (either case; any other character counts as 0; further
    // characters are ignored). Empty when the text is malformed or names no live handler. Any thread.
    static EntityHandle FromText(const char* text);

    // The same handler.
    friend bool operator==(const EntityHandle& a, const EntityHandle& b) { return a.GetHandler() == b.GetHandler(); }

private:
    // The loaded form's work: held is the word the load left (counted once).
    EntityHandle(impl::HandlerT<Entity>* held, const impl::EntityLoadContext& context);

    SharedPtr<impl::HandlerT<Entity>> handler_;
};

static_assert(sizeof(EntityPtr) == 8 && alignof(EntityPtr) == 8);
static_assert(sizeof(EntityHandle) == 8 && alignof(EntityHandle) == 8);

}  // namespace qel
