// The debugger core, the debug objects of the engine's states, the "qelde" library and the core's log.
#include "qel/script/LuaDebuggerCore.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "qel/kernel/Allocator.h"
#include "qel/script/Lua.h"

namespace qel {
namespace {

// The core and the frozen flag that mirrors its own. Written by the pool's set-up and teardown (one thread).
LuaDebuggerCore* g_core = nullptr;
std::atomic<bool> g_frozen{false};

// The debug names of lua_Debug's "what" and "namewhat" texts, filled when the core is made.
struct DebugNameMaps {
    HashMap<String, int32_t> what;
    HashMap<String, int32_t> nameWhat;
};

DebugNameMaps& GetDebugNameMaps() {
    static DebugNameMaps maps;
    return maps;
}

void FillDebugNameMaps() {
    DebugNameMaps& maps = GetDebugNameMaps();
    static constexpr const char* kWhat[] = {"Lua", "C", "main", "tail"};
    static constexpr const char* kNameWhat[] = {"global", "local", "method", "field", "upvalue", ""};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kWhat)); ++i) maps.what.Insert(String(kWhat[i]), i);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kNameWhat)); ++i) {
        maps.nameWhat.Insert(String(kNameWhat[i]), i);
    }
}

// Formats into a line of LuaDebuggerCore::kLogLineSize bytes after prefixLength bytes already written.
void AppendFormatted(char (&line)[LuaDebuggerCore::kLogLineSize], int prefixLength, const char* format,
                     va_list arguments) {
    if (prefixLength < 0) prefixLength = 0;
    const auto used = static_cast<size_t>(prefixLength);
    if (used >= sizeof(line) - 1) return;
    std::vsnprintf(line + used, sizeof(line) - used, format, arguments);
}

// --- qelde ---------------------------------------------------------------------------------------------------

// The calling state's debug object when the core's session has a link; null otherwise (the functions then do
// nothing).
LuaDebugState* LinkedDebugState(lua_State* state) {
    LuaBase* owner = LuaGetOwner(state);
    LuaDebugState* debugState = owner != nullptr ? owner->GetDebugState() : nullptr;
    if (debugState == nullptr || debugState->GetCore() == nullptr) return nullptr;
    return debugState->GetCore()->GetSession().IsLinked() ? debugState : nullptr;
}

// Print(...): "(0x<state>)" and the tostring text of each argument, tab-separated, as a Print message.
int DebuggerPrint(lua_State* state) {
    LuaDebugState* debugState = LinkedDebugState(state);
    if (debugState == nullptr) return 0;
    char line[LuaDebuggerCore::kLogLineSize];
    int length = std::snprintf(line, sizeof(line), "(0x%016" PRIxPTR ")", reinterpret_cast<uintptr_t>(state));
    const int count = lua_gettop(state);
    lua_getglobal(state, "tostring");
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(state, -1);
        lua_pushvalue(state, i);
        lua_call(state, 1, 1);
        const char* text = lua_tostring(state, -1);
        if (text == nullptr) break;
        if (length >= 0 && static_cast<size_t>(length) < sizeof(line) - 1) {
            length += std::snprintf(line + length, sizeof(line) - static_cast<size_t>(length), "%s%s",
                                    i > 1 ? "\t" : "", text);
        }
        lua_pop(state, 1);
    }
    LuaDebugMsgPool* pool = LuaDebugMsgPool::Get();
    LuaDebugMessage* message = pool != nullptr ? pool->Create(LuaDebugMessage::kKindText, 0, 0) : nullptr;
    if (message != nullptr && message->SetText(LuaDebugMessage::kTextPrint, line)) {
        debugState->GetCore()->GetSession().Send(message, true);
    } else {
        LuaDebugMsgPool::Release(message);
    }
    return 0;
}

// Assert(value): a false value (false, nil, none, 0, "") asks the state to pause.
int DebuggerAssert(lua_State* state) {
    LuaDebugState* debugState = LinkedDebugState(state);
    if (debugState == nullptr) return 0;
    bool holds = lua_toboolean(state, 1) != 0;
    if (lua_type(state, 1) == LUA_TNUMBER) holds = lua_tonumber(state, 1) != 0;
    if (lua_type(state, 1) == LUA_TSTRING) holds = lua_objlen(state, 1) != 0;
    if (!holds) debugState->SetFlags(debugState->GetFlags() | LuaDebugState::kFlagPauseRequested);
    return 0;
}

constexpr luaL_Reg kDebuggerLibrary[] = {{"Print", &DebuggerPrint}, {"Assert", &DebuggerAssert}, {nullptr, nullptr}};

}  // namespace

// --- debug states --------------------------------------------------------------------------------------------------

LuaDebugState::LuaDebugState(LuaDebuggerCore* core, lua_Alloc allocator, void* userData)
    : core_(core), commands_(kCommandCapacity), backTrace_(kBackTraceFrames) {
    state_ = lua_newstate(allocator, userData);
    formatter_.state = state_;
}

LuaDebugState::~LuaDebugState() {
    lua_State* state = state_;
    state_ = nullptr;
    formatter_.state = nullptr;
    if (state == nullptr) return;
    lua_sethook(state, nullptr, 0, 0);
    lua_close(state);
}

void* LuaDebugState::operator new(std::size_t size) noexcept { return Allocate(size, alignof(LuaDebugState)); }

void LuaDebugState::operator delete(void* block) noexcept { Free(block); }

// --- the core ------------------------------------------------------------------------------------------------------

void* LuaDebuggerCore::operator new(std::size_t size) noexcept { return Allocate(size, alignof(LuaDebuggerCore)); }

void LuaDebuggerCore::operator delete(void* block) noexcept { Free(block); }

LuaDebuggerCore::LuaDebuggerCore()
    : receiver_(&builtInReceiver_), states_(kStateMapCapacity), sources_(kSourceSetCapacity), lock_(1),
      session_(/*client=*/false) {
    // A service thread that cannot start leaves the session unopened; the engine runs on without it.
    (void)session_.Open(false, 0, &LuaDebuggerCore::OnSessionMessage, this);
}

LuaDebuggerCore::~LuaDebuggerCore() { session_.Close(); }

void LuaDebuggerCore::OnSessionMessage(LuaDebugMessage* message, void* user) {
    auto* core = static_cast<LuaDebuggerCore*>(user);
    if (!core->inbound_.Push(message)) LuaDebugMsgPool::Release(message);
    // Wakes a paused state; nothing selects a state in this engine.
    LuaDebugState* selected = core->selectedState_;
    if (core->selectedCount_ > 0 && selected != nullptr &&
        (selected->GetFlags() & LuaDebugState::kFlagPauseRequested) != 0) {
        const ScopedSpinLock<SpinLock> guard(selected->waitLock_);
        selected->waitCondition_.Notify();
    }
}

bool LuaDebuggerCore::Register(LuaDebugState* debugState) {
    if (debugState == nullptr || IsFrozen()) return false;
    const ScopedSpinLock<SpinLock> guard(lock_);
    if (IsFrozen()) return false;
    LuaDebugState* none = nullptr;
    firstState_.compare_exchange_strong(none, debugState, std::memory_order_acq_rel);
    states_.Insert(debugState->GetState(), debugState);
    try {
        session_.SetVMCount(states_.Count());
    } catch (const std::bad_alloc&) {
        // The records are for a debugger that never links; the state works without them.
    }
    if (LuaBase* owner = LuaGetOwner(debugState->GetState())) owner->SetDebugState(debugState);
    Log(debugState, "New VM added.");
    return true;
}

bool LuaDebuggerCore::Remove(lua_State* state) {
    LuaBase* owner = LuaGetOwner(state);
    LuaDebugState* debugState = owner != nullptr ? owner->GetDebugState() : nullptr;
    if (debugState == nullptr) return false;
    // After the freeze only the pool's teardown removes states.
    const bool locks = !IsFrozen();
    if (locks) lock_.Lock();
    Log(debugState, "VM removed.");
    owner->SetDebugState(nullptr);
    states_.Erase(state);
    LuaDebugState* expected = debugState;
    firstState_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    delete debugState;
    if (locks) lock_.Unlock();
    return true;
}

void LuaDebuggerCore::Freeze() {
    const ScopedSpinLock<SpinLock> guard(lock_);
    frozen_.store(true, std::memory_order_release);
}

LuaDebugState* LuaDebuggerCore::FindDebugState(lua_State* state) {
    const bool locks = !IsFrozen();
    if (locks) lock_.Lock();
    LuaDebugState** found = states_.Find(state);
    LuaDebugState* debugState = found != nullptr ? *found : nullptr;
    if (locks) lock_.Unlock();
    return debugState;
}

uint32_t LuaDebuggerCore::GetStateCount() {
    const bool locks = !IsFrozen();
    if (locks) lock_.Lock();
    const uint32_t count = states_.Count();
    if (locks) lock_.Unlock();
    return count;
}

void LuaDebuggerCore::SendText(uint32_t subKind, const char* text) {
    LuaDebugMsgPool* pool = LuaDebugMsgPool::Get();
    LuaDebugMessage* message = pool != nullptr ? pool->Create(LuaDebugMessage::kKindText, 0, 0) : nullptr;
    if (message == nullptr) return;
    if (!message->SetText(subKind, text)) {
        LuaDebugMsgPool::Release(message);
        return;
    }
    session_.Send(message, /*queueWhenUnlinked=*/true);
}

void LuaDebuggerCore::Log(const LuaDebugState* debugState, const char* format, ...) {
    if (logLevel_ > kLogLevel) return;
    char line[kLogLineSize];
    int prefix = 0;
    if (debugState != nullptr && debugState->GetState() != nullptr) {
        lua_State* state = debugState->GetState();
        prefix = std::snprintf(line, sizeof(line), "lua(0x%016" PRIxPTR " [%d])%s >>> ",
                               reinterpret_cast<uintptr_t>(state), lua_gettop(state), "");
    } else {
        prefix = std::snprintf(line, sizeof(line), "lua(DE)%s >>> ", "");
    }
    va_list arguments;
    va_start(arguments, format);
    AppendFormatted(line, prefix, format, arguments);
    va_end(arguments);
    SendText(LuaDebugMessage::kTextLogLine, line);
}

void LuaDebuggerCore::LogPlain(const char* format, ...) {
    if (logLevel_ > kLogLevel) return;
    char line[kLogLineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    SendText(LuaDebugMessage::kTextLogLine, line);
}

// --- entry points --------------------------------------------------------------------------------------------------

void CreateLuaDebuggerCore(LuaDebugReceiver* receiver) {
    if (g_frozen.load(std::memory_order_acquire) || g_core != nullptr) return;
    g_core = new LuaDebuggerCore();
    if (g_core == nullptr) return;
    FillDebugNameMaps();
    if (receiver != nullptr) g_core->SetReceiver(receiver);
}

void FreezeLuaDebuggerCore() {
    if (g_core != nullptr) g_core->Freeze();
    g_frozen.store(true, std::memory_order_release);
}

bool IsLuaDebuggerCoreFrozen() { return g_frozen.load(std::memory_order_acquire); }

void DestroyLuaDebuggerCore() {
    LuaDebuggerCore* core = g_core;
    g_core = nullptr;
    if (core != nullptr) {
        core->GetSession().Close();
        delete core;
    }
    g_frozen.store(false, std::memory_order_release);
}

LuaDebuggerCore* GetLuaDebuggerCore() { return g_core; }

lua_State* LuaNewState(lua_Alloc allocator, void* userData, LuaStringHashFunction) {
    LuaDebuggerCore* core = g_core;
    // A state made after the freeze (or without a core) gets no debug object: nothing would ever close it.
    if (core == nullptr || core->IsFrozen()) return lua_newstate(allocator, userData);
    auto* debugState = new LuaDebugState(core, allocator, userData);
    if (debugState == nullptr) return lua_newstate(allocator, userData);
    if (debugState->GetState() == nullptr) {
        delete debugState;
        return lua_newstate(allocator, userData);
    }
    if (!core->Register(debugState)) {
        // Frozen meanwhile: the state would have no owner to close it.
        delete debugState;
        return lua_newstate(allocator, userData);
    }
    return debugState->GetState();
}

bool LuaCloseState(lua_State* state) {
    if (state == nullptr || g_core == nullptr) return false;
    return g_core->Remove(state);
}

namespace impl {

void LuaOpenDebuggerLibrary(lua_State* state) {
    LuaRegisterLibrary(state, "qelde", kDebuggerLibrary);
    lua_pop(state, 1);
}

}  // namespace impl

}  // namespace qel
