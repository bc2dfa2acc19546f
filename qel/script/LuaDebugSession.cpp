// Debugger messages, their pool and streams, the session with its link and service thread.
#include "qel/script/LuaDebugSession.h"

#include <cstring>
#include <mutex>
#include <new>

#include "qel/kernel/Allocator.h"
#include "qel/script/LuaDebuggerCore.h"

namespace qel {
namespace {

// The process-wide message pool and the number of sessions sharing it.
struct PoolHolder {
    std::mutex lock;
    LuaDebugMsgPool* pool = nullptr;  // guarded by lock
    uint32_t users = 0;               // guarded by lock
};

PoolHolder& GetPoolHolder() {
    static PoolHolder holder;
    return holder;
}

LuaDebugMsgPool* AcquirePool() {
    PoolHolder& holder = GetPoolHolder();
    const std::lock_guard<std::mutex> guard(holder.lock);
    if (holder.pool == nullptr) {
        void* block = Allocate(sizeof(LuaDebugMsgPool), alignof(LuaDebugMsgPool));
        if (block == nullptr) return nullptr;
        holder.pool = ::new (block) LuaDebugMsgPool();
    }
    ++holder.users;
    return holder.pool;
}

void ReleasePool(LuaDebugMsgPool* pool) {
    if (pool == nullptr) return;
    PoolHolder& holder = GetPoolHolder();
    const std::lock_guard<std::mutex> guard(holder.lock);
    if (--holder.users != 0) return;
    holder.pool->~LuaDebugMsgPool();
    Free(holder.pool);
    holder.pool = nullptr;
}

constexpr uint32_t kSubKindBytes = 4;

}  // namespace

// --- messages ----------------------------------------------------------------------------------------------------

void* LuaDebugMessage::operator new(std::size_t size) noexcept { return Allocate(size, alignof(LuaDebugMessage)); }

void LuaDebugMessage::operator delete(void* block) noexcept { Free(block); }

bool LuaDebugMessage::SetText(uint32_t subKind, const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    payload.Reset();
    if (!payload.Resize(static_cast<uint32_t>(length) + kTextOverhead)) {
        payload.Reset();
        return false;
    }
    uint8_t* bytes = payload.Data();
    for (uint32_t i = 0; i < kSubKindBytes; ++i) bytes[i] = static_cast<uint8_t>(subKind >> (8 * i));
    if (length != 0) std::memcpy(bytes + kSubKindBytes, text, length);
    bytes[kSubKindBytes + length] = 0;
    return true;
}

uint32_t LuaDebugMessage::GetTextKind() const {
    if (payload.Size() < kTextOverhead) return 0;
    const uint8_t* bytes = payload.Data();
    uint32_t subKind = 0;
    for (uint32_t i = 0; i < kSubKindBytes; ++i) subKind |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return subKind;
}

const char* LuaDebugMessage::GetText() const {
    if (payload.Size() < kTextOverhead || payload.Data()[payload.Size() - 1] != 0) return nullptr;
    return reinterpret_cast<const char*>(payload.Data() + kSubKindBytes);
}

LuaDebugMessage* LuaDebugMsgPool::Create(uint8_t kind, uint16_t value, uint32_t extra) {
    const uint32_t sequence = sequence_.fetch_add(1, std::memory_order_relaxed) + 1;
    return new LuaDebugMessage(kind, value, sequence, extra);
}

void LuaDebugMsgPool::Release(LuaDebugMessage* message) { delete message; }

LuaDebugMsgPool* LuaDebugMsgPool::Get() {
    PoolHolder& holder = GetPoolHolder();
    const std::lock_guard<std::mutex> guard(holder.lock);
    return holder.pool;
}

// --- streams -----------------------------------------------------------------------------------------------------

LuaDebugMsgStream::LuaDebugMsgStream() : queue_(kStreamCapacity, /*growable=*/false, /*inPlace=*/true), consumerLock_(1) {}

LuaDebugMsgStream::~LuaDebugMsgStream() { DeleteAll(); }

bool LuaDebugMsgStream::Push(LuaDebugMessage* message) { return message != nullptr && queue_.Push(message); }

uint32_t LuaDebugMsgStream::Pop(LuaDebugMessage** out, uint32_t n) {
    if (out == nullptr || n == 0) return 0;
    const ScopedSpinLock<SpinLock> guard(consumerLock_);
    return queue_.PopMany(out, n);
}

void LuaDebugMsgStream::DeleteAll() {
    LuaDebugMessage* message = nullptr;
    for (;;) {
        {
            const ScopedSpinLock<SpinLock> guard(consumerLock_);
            if (!queue_.TryPop(&message)) return;
        }
        LuaDebugMsgPool::Release(message);
    }
}

uint32_t LuaDebugMsgStream::GetCount() const {
    const int32_t count = queue_.Count();
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

// --- link and receiver -------------------------------------------------------------------------------------------

void* LuaDEConnection::operator new(std::size_t size) noexcept { return Allocate(size, alignof(LuaDEConnection)); }

void LuaDEConnection::operator delete(void* block) noexcept { Free(block); }

void LuaDebugReceiver::OnMessage(LuaDebugMessage*, void*) {}

// --- service thread ----------------------------------------------------------------------------------------------

ServiceThread::ServiceThread(const char* name, LuaDebugSession* session)
    : FrameThread(name, kFrameRate, kPriorityNumber), session_(session), callbackLock_(1) {}

ServiceThread::~ServiceThread() {
    // OnFrame is this class's: the loop must end before the object does.
    if (GetInfo() != nullptr) Stop();
}

void ServiceThread::SetCallback(LuaDebugMessageCallback callback, void* user) {
    const ScopedSpinLock<SpinLock> guard(callbackLock_);
    callback_ = callback;
    user_ = user;
}

void* ServiceThread::operator new(std::size_t size) noexcept { return Allocate(size, alignof(ServiceThread)); }

void ServiceThread::operator delete(void* block) noexcept { Free(block); }

void ServiceThread::OnFrame() {
    DynamicArray<LuaDebugMessage*> arrived;
    try {
        if (session_->ReceiveAll(arrived) == 0) return;
    } catch (const std::bad_alloc&) {
        // What was popped before memory ran out is in arrived and handled below.
    }
    LuaDebugMessageCallback callback = nullptr;
    void* user = nullptr;
    {
        const ScopedSpinLock<SpinLock> guard(callbackLock_);
        callback = callback_;
        user = user_;
    }
    for (LuaDebugMessage* message : arrived) {
        if (callback != nullptr) {
            callback(message, user);
        } else {
            LuaDebugMsgPool::Release(message);
        }
    }
}

// --- session -----------------------------------------------------------------------------------------------------

void* LuaDebugSession::operator new(std::size_t size) noexcept { return Allocate(size, alignof(LuaDebugSession)); }

void LuaDebugSession::operator delete(void* block) noexcept { Free(block); }

LuaDebugSession::LuaDebugSession(bool client)
    : client_(client),
      breakpoints_(16),
      variables_(kClientVariableRoom),
      secondVariables_(client ? kClientVariableRoom : kServerVariableRoom),
      pool_(AcquirePool()) {}

LuaDebugSession::~LuaDebugSession() {
    Close();
    ReleasePool(pool_);
}

void LuaDebugSession::DropLink() {
    delete link_;
    link_ = nullptr;
}

bool LuaDebugSession::Open(bool refuseClient, int32_t, LuaDebugMessageCallback callback, void* user) {
    DropLink();
    if (client_) {
        if (refuseClient) return false;
        LuaDebuggerCore* core = GetLuaDebuggerCore();
        if (core == nullptr || &core->GetSession() == this) return false;
        link_ = new LuaDEConnection(&core->GetSession());
        return link_ != nullptr;
    }
    if (serviceThread_ != nullptr) {
        serviceThread_->SetCallback(callback, user);
        return true;
    }
    auto* thread = new ServiceThread("DE Server", this);
    if (thread == nullptr) return false;
    thread->SetCallback(callback, user);
    if (Failed(thread->Start())) {
        delete thread;
        DropLink();
        return false;
    }
    serviceThread_ = thread;
    return true;
}

int32_t LuaDebugSession::Send(LuaDebugMessage* message, bool queueWhenUnlinked) {
    if (message == nullptr) return -1;
    if (link_ != nullptr) {
        if (link_->target != nullptr && link_->target->inbound_.Push(message)) return 1;
        LuaDebugMsgPool::Release(message);
        return 0;
    }
    // A stream that is full drops the message rather than growing without bound.
    if (client_ || !queueWhenUnlinked || !outbound_.Push(message)) LuaDebugMsgPool::Release(message);
    return -1;
}

uint32_t LuaDebugSession::ReceiveAll(DynamicArray<LuaDebugMessage*>& out) {
    LuaDebugMessage* batch[kReceiveBatch];
    uint32_t total = 0;
    for (;;) {
        const uint32_t got = inbound_.Pop(batch, kReceiveBatch);
        try {
            out.EnsureCapacity(out.count + got);
        } catch (...) {
            for (uint32_t i = 0; i < got; ++i) LuaDebugMsgPool::Release(batch[i]);
            throw;
        }
        for (uint32_t i = 0; i < got; ++i) out.PushBack(batch[i]);
        total += got;
        if (got < kReceiveBatch) return total;
    }
}

void LuaDebugSession::SetVMCount(uint32_t count) {
    while (vmInfo_.count > count) vmInfo_.Erase(vmInfo_.count - 1);
    vmInfo_.SetCapacity(count);
    while (vmInfo_.count < count) vmInfo_.PushBack(LuaDebugVMInfo());
}

void LuaDebugSession::Close() {
    if (serviceThread_ != nullptr) {
        serviceThread_->SetCallback(nullptr, nullptr);
        serviceThread_->Stop();
        delete serviceThread_;
        serviceThread_ = nullptr;
    }
    inbound_.DeleteAll();
    outbound_.DeleteAll();
    DropLink();
}

}  // namespace qel
