// The debugger session: the queues of debugger messages between the engine and a script debugger, the link
// object, and the engine side's service thread "DE Server" that hands arriving messages to the debugger core.
//
// No transport is attached: no debugger ever connects, nothing arrives, and what the engine sends stays queued
// in the session's outbound stream (at most kStreamCapacity messages; later ones are dropped) until the session
// is closed or destroyed.
//
// Message payload of kind 20, the only kind the engine makes (little-endian, text length + 5 bytes):
//   offset 0  uint32  sub-kind: 2 a log line, 4 the output of the script function qelde.Print
//   offset 4  char[]  the text, then one zero byte
#pragma once

#include <atomic>
#include <cstdint>

#include "qel/container/ByteBuffer.h"
#include "qel/container/HashMap.h"
#include "qel/container/Queue.h"
#include "qel/frame/FrameThread.h"
#include "qel/kernel/SpinLock.h"
#include "qel/property/DynamicArray.h"
#include "qel/script/LuaDebugRecords.h"
#include "qel/value/String.h"

namespace qel {

class LuaDebugSession;

// One debugger message: a kind, a value, a sequence number from the message pool, an extra word and a payload.
// Engine heap; owned by whoever holds it (a stream, a callback, the caller of Pop).
class LuaDebugMessage : public LuaDebuggerObject {
public:
    // The kind of the engine's text messages, and its sub-kinds.
    static constexpr uint8_t kKindText = 20;
    static constexpr uint32_t kTextLogLine = 2;
    static constexpr uint32_t kTextPrint = 4;
    // Payload bytes besides the text: the sub-kind and the terminator.
    static constexpr uint32_t kTextOverhead = 5;

    LuaDebugMessage(uint8_t kind, uint16_t value, uint32_t sequence, uint32_t extra)
        : kind(kind), value(value), sequence(sequence), extra(extra) {}

    // The payload becomes the sub-kind and text (see the top of the file); false, the payload emptied, when
    // memory runs out.
    bool SetText(uint32_t subKind, const char* text);
    // The payload's sub-kind and text; 0 and null when the payload is not a text payload.
    uint32_t GetTextKind() const;
    const char* GetText() const;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    uint8_t kind;
    uint8_t reserved = 0;
    uint16_t value;
    uint32_t sequence;
    uint32_t extra;
    ByteBuffer payload;
};

// Makes messages with increasing sequence numbers; nothing is reused. Process-wide: made by the first session
// and destroyed with the last, so each session lifetime counts from 1.
class LuaDebugMsgPool : public LuaDebuggerObject {
public:
    static constexpr uint32_t kCapacity = 512;

    // A new message with sequence = the counter + 1 (kept as the new counter) and an empty payload; null when
    // memory runs out. Any thread.
    LuaDebugMessage* Create(uint8_t kind, uint16_t value, uint32_t extra);
    // Deletes message; null is ignored.
    static void Release(LuaDebugMessage* message);

    // The process-wide pool, or null while no session exists.
    static LuaDebugMsgPool* Get();

private:
    friend class LuaDebugSession;
    std::atomic<uint32_t> sequence_{0};  // atomic: messages may be made on any thread
    uint32_t capacity_ = kCapacity;      // not consulted
};

// A queue of messages that owns what it holds. Any thread pushes; pops are serialised by the consumer lock.
class LuaDebugMsgStream : public LuaDebuggerObject {
public:
    static constexpr uint32_t kStreamCapacity = 128;

    LuaDebugMsgStream();
    // Deletes every message still queued.
    ~LuaDebugMsgStream() override;
    LuaDebugMsgStream(const LuaDebugMsgStream&) = delete;
    LuaDebugMsgStream& operator=(const LuaDebugMsgStream&) = delete;

    // Queues message, which the stream then owns; false (the caller keeps it) when the stream is full.
    bool Push(LuaDebugMessage* message);
    // Pops up to n messages, oldest first, into out; the caller owns them. The count popped.
    uint32_t Pop(LuaDebugMessage** out, uint32_t n);
    // Pops and deletes every queued message.
    void DeleteAll();
    // The messages queued now (a snapshot).
    uint32_t GetCount() const;

private:
    concurrent::Queue<LuaDebugMessage*> queue_;
    SpinLock consumerLock_;  // serialises pops of queue_
};

// The link of a session: the session that receives what the owner sends.
class LuaDEConnection : public LuaDebuggerObject {
public:
    explicit LuaDEConnection(LuaDebugSession* target) : target(target) {}

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    LuaDebugSession* target;
};

// What the debugger core tells of the messages it receives; the built-in one does nothing.
class LuaDebugReceiver : public LuaDebuggerObject {
public:
    virtual void OnMessage(LuaDebugMessage* message, void* user);

    uint8_t reserved = 0;
};

// Called on the service thread for each arriving message, which it then owns.
using LuaDebugMessageCallback = void (*)(LuaDebugMessage* message, void* user);

// The frame thread of a server session: each frame it drains the session's inbound stream and hands each
// message to the callback (deleting it when there is none).
class ServiceThread final : public FrameThread {
public:
    static constexpr float kFrameRate = 30.0f;
    static constexpr int32_t kPriorityNumber = 1000;

    ServiceThread(const char* name, LuaDebugSession* session);
    // Stops the thread.
    ~ServiceThread() override;

    // The callback and its user data; null clears them. Any thread.
    void SetCallback(LuaDebugMessageCallback callback, void* user);

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

protected:
    void OnFrame() override;

private:
    LuaDebugSession* session_;
    SpinLock callbackLock_;
    LuaDebugMessageCallback callback_ = nullptr;  // guarded by callbackLock_
    void* user_ = nullptr;                        // guarded by callbackLock_
};

// A breakpoint a debugger would set: a source and a line.
struct LuaDebugBreakpoint {
    String source;
    uint32_t line = 0;

    friend bool operator==(const LuaDebugBreakpoint& a, const LuaDebugBreakpoint& b) {
        return a.source == b.source && a.line == b.line;
    }
};

namespace impl {
template <>
struct KeyHasher<LuaDebugBreakpoint> {
    static uint64_t Hash(const LuaDebugBreakpoint& point) { return point.source.GetId() ^ point.line; }
};
}  // namespace impl

// One side of a debugger link. The engine makes only the debugger core's server session.
class LuaDebugSession : public LuaDebuggerObject {
public:
    // ReceiveAll drains in batches of this many messages.
    static constexpr uint32_t kReceiveBatch = 256;
    static constexpr uint32_t kServerVariableRoom = 1024;
    static constexpr uint32_t kClientVariableRoom = 16;

    explicit LuaDebugSession(bool client);
    // Closes the session; its streams delete what they hold.
    ~LuaDebugSession() override;
    LuaDebugSession(const LuaDebugSession&) = delete;
    LuaDebugSession& operator=(const LuaDebugSession&) = delete;

    // Drops an existing link, then: a client links to the debugger core's session (false with refuseClient or
    // without a core); a server starts its service thread "DE Server" at 30 frames per second with callback
    // and user (false when it cannot start). The owner's thread.
    bool Open(bool refuseClient, int32_t unused, LuaDebugMessageCallback callback, void* user);
    // Linked: message into the target's inbound stream, 1 when queued, 0 when not (deleted then). Unlinked
    // client: deleted, -1. Unlinked server: into the outbound stream when queueWhenUnlinked (deleted when the
    // stream is full or not queueing), -1. Never blocks. Any thread.
    int32_t Send(LuaDebugMessage* message, bool queueWhenUnlinked);
    // Pops the inbound stream into out in batches of kReceiveBatch until a batch comes back short; the total.
    // The caller owns the messages. The service thread.
    uint32_t ReceiveAll(DynamicArray<LuaDebugMessage*>& out);
    // One default record per registered state. The thread registering states.
    void SetVMCount(uint32_t count);
    // Stops and deletes the service thread (its callback cleared first), deletes the messages of both streams
    // and drops the link. The owner's thread.
    void Close();

    bool IsClient() const { return client_; }
    bool IsLinked() const { return link_ != nullptr; }
    bool HasServiceThread() const { return serviceThread_ != nullptr; }
    LuaDebugMsgStream& GetInbound() { return inbound_; }
    LuaDebugMsgStream& GetOutbound() { return outbound_; }
    uint32_t GetVMCount() const { return vmInfo_.count; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    void DropLink();

    bool client_;
    LuaDEConnection* link_ = nullptr;  // owned; the owner's thread
    int32_t reserved1_ = 0;
    ServiceThread* serviceThread_ = nullptr;  // owned; server sessions while open
    LuaDebugMsgStream inbound_;
    LuaDebugMsgStream outbound_;
    HashSet<LuaDebugBreakpoint> breakpoints_;
    LuaDebugBt backTrace_;
    LuaDebugStack stack_;
    LuaDebugVarDB variables_;
    LuaDebugVarDB secondVariables_;
    DynamicArray<LuaDebugVMInfo> vmInfo_;  // the thread registering states
    LuaDebugMsgPool* pool_;                // the process-wide pool this session holds a share of
    int32_t reserved2_ = 0;
};

}  // namespace qel
