// qel::VoidPtr: counted holders that keep one object of any type alive for the one who holds the holder (the
// core module keeps such holders and lets go of them at shutdown, which destroys the held objects).
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "qel/kernel/Allocator.h"
#include "qel/kernel/SharedObject.h"

namespace qel::VoidPtr {

// The type-free face of a holder. Its own memory comes from the engine allocator.
class PointerBase : public SharedObject {
public:
    PointerBase() = default;
    ~PointerBase() override = default;

    // Frees the holder (its destructor destroys the held object). Returns 0.
    int32_t DeleteSelf() override {
        this->~PointerBase();
        Free(this);
        return 0;
    }
    // Puts object in the holder; returns the one held before (now the caller's). Any thread.
    virtual void* Exchange(void* object) = 0;
    // Destroys the held object (its destructor, then its memory) and clears the holder. Any thread.
    virtual void DestroyHeld() = 0;
    // The held object, or null. Any thread.
    virtual void* GetHeld() const = 0;
};

// Holds one T whose memory came from qel::Allocate (see Create).
template <class T>
class Pointer final : public PointerBase {
public:
    // A holder of object on the engine heap (its reference count 0); null when memory runs out.
    static Pointer* Create(T* object) {
        void* memory = AllocateDefault(sizeof(Pointer));
        return memory != nullptr ? new (memory) Pointer(object) : nullptr;
    }
    // A T built with args on the engine heap; null when memory runs out.
    template <class... Args>
    static T* NewHeld(Args&&... args) {
        void* memory = Allocate(sizeof(T), alignof(T));
        return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
    }

    ~Pointer() override { DestroyHeld(); }

    void* Exchange(void* object) override {
        return held_.exchange(static_cast<T*>(object), std::memory_order_acq_rel);
    }
    void DestroyHeld() override {
        T* object = held_.exchange(nullptr, std::memory_order_acq_rel);
        if (object == nullptr) return;
        object->~T();
        Free(object);
    }
    void* GetHeld() const override { return Get(); }
    T* Get() const { return held_.load(std::memory_order_acquire); }

private:
    explicit Pointer(T* object) : held_(object) {}

    std::atomic<T*> held_;  // atomic: exchanged by Exchange and DestroyHeld, read by Get (acquire/release)
};

}  // namespace qel::VoidPtr
