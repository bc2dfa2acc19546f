// The debugger core and session: states registered and removed through the core with their log messages,
// "qelde" in registered states, states the core does not know, the log's prefix and cut, the message pool and
// streams, the unlinked and client sessions, and the records' dumps and copies.
#include "qel/script/LuaDebuggerCore.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "qel/script/Lua.h"
#include "qel/script/LuaVMPool.h"
#include "qel/script/tests/LuaTestSupport.h"

namespace qel::test {
namespace {

// What one queued message says.
struct Seen {
    uint32_t sequence;
    uint8_t kind;
    uint32_t subKind;
    uint32_t payloadSize;
    std::string text;
};

// Pops every message of stream (deleting them) and describes them in order.
std::vector<Seen> Drain(LuaDebugMsgStream& stream) {
    std::vector<Seen> seen;
    LuaDebugMessage* batch[16];
    uint32_t got = 0;
    while ((got = stream.Pop(batch, 16)) != 0) {
        for (uint32_t i = 0; i < got; ++i) {
            const char* text = batch[i]->GetText();
            seen.push_back({batch[i]->sequence, batch[i]->kind, batch[i]->GetTextKind(), batch[i]->payload.Size(),
                            text != nullptr ? text : ""});
            LuaDebugMsgPool::Release(batch[i]);
        }
    }
    return seen;
}

std::string Prefix(lua_State* state, int top) {
    char text[64];
    std::snprintf(text, sizeof(text), "lua(0x%016" PRIxPTR " [%d]) >>> ", reinterpret_cast<uintptr_t>(state), top);
    return text;
}

// A core of the test's own (no pool), destroyed at the end.
class LuaDebuggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetLuaDebuggerCore(), nullptr);
        CreateLuaDebuggerCore();
        core_ = GetLuaDebuggerCore();
        ASSERT_NE(core_, nullptr);
    }
    void TearDown() override { DestroyLuaDebuggerCore(); }

    LuaDebuggerCore* core_ = nullptr;
};

TEST_F(LuaDebuggerTest, StatesAreRegisteredAndRemovedThroughTheCoreWithTheirLogLines) {
    EXPECT_TRUE(core_->GetSession().HasServiceThread());  // "DE Server" runs from the start
    lua_State* state = nullptr;
    {
        Lua holder;
        state = holder.GetState();
        ASSERT_NE(state, nullptr);
        LuaDebugState* debugState = holder.GetDebugState();
        ASSERT_NE(debugState, nullptr);
        EXPECT_EQ(debugState->GetState(), state);
        EXPECT_EQ(core_->FindDebugState(state), debugState);
        EXPECT_EQ(core_->GetFirstState(), debugState);
        EXPECT_EQ(core_->GetStateCount(), 1u);
        EXPECT_EQ(core_->GetSession().GetVMCount(), 1u);
        // A registered state has "qelde"; without a linked debugger its functions do nothing.
        EXPECT_EQ(EvaluateToText(state, "type(qelde.Print) .. type(qelde.Assert)"), "functionfunction");
        EXPECT_EQ(RunChunk(state, "assert(select('#', qelde.Print('x', 1)) == 0)\n"
                                  "assert(select('#', qelde.Assert(false)) == 0)"),
                  "");
        EXPECT_EQ(debugState->GetFlags() & LuaDebugState::kFlagPauseRequested, 0u);
    }
    // The holder closed its state through the core.
    EXPECT_EQ(core_->GetStateCount(), 0u);
    EXPECT_EQ(core_->FindDebugState(state), nullptr);

    const std::vector<Seen> seen = Drain(core_->GetSession().GetOutbound());
    ASSERT_EQ(seen.size(), 2u);
    const std::string added = Prefix(state, 0) + "New VM added.";
    const std::string removed = Prefix(state, 0) + "VM removed.";
    EXPECT_EQ(seen[0].sequence, 1u);
    EXPECT_EQ(seen[0].kind, LuaDebugMessage::kKindText);
    EXPECT_EQ(seen[0].subKind, LuaDebugMessage::kTextLogLine);
    EXPECT_EQ(seen[0].text, added);
    EXPECT_EQ(seen[0].payloadSize, added.size() + 5);
    EXPECT_EQ(seen[1].sequence, 2u);
    EXPECT_EQ(seen[1].text, removed);
}

TEST_F(LuaDebuggerTest, AfterTheFreezeNewStatesStayUnknownToTheCoreAndCloseThemselves) {
    FreezeLuaDebuggerCore();
    EXPECT_TRUE(IsLuaDebuggerCoreFrozen());
    {
        Lua holder;
        ASSERT_NE(holder.GetState(), nullptr);
        EXPECT_EQ(holder.GetDebugState(), nullptr);
        EXPECT_EQ(EvaluateToText(holder.GetState(), "qelde"), "nil");  // the standard libraries only
        EXPECT_FALSE(LuaCloseState(holder.GetState()));             // not the core's to close
        EXPECT_EQ(EvaluateToText(holder.GetState(), "1 + 1"), "2");   // still open
    }  // the holder closes it itself (the sanitizers see no leak)
    EXPECT_EQ(core_->GetStateCount(), 0u);
    EXPECT_TRUE(Drain(core_->GetSession().GetOutbound()).empty());

    lua_State* plain = luaL_newstate();
    EXPECT_FALSE(LuaCloseState(plain));
    EXPECT_FALSE(LuaCloseState(nullptr));
    lua_close(plain);
}

TEST_F(LuaDebuggerTest, LogLinesAreCutToFitTheirBuffer) {
    const std::string longText(600, 'x');
    core_->Log(nullptr, "%s", longText.c_str());
    core_->LogPlain("%s", longText.c_str());
    core_->LogPlain("plain %d", 5);
    const std::vector<Seen> seen = Drain(core_->GetSession().GetOutbound());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "lua(DE) >>> " + std::string(511 - 12, 'x'));
    EXPECT_EQ(seen[0].text.size(), 511u);
    EXPECT_EQ(seen[0].payloadSize, 516u);
    EXPECT_EQ(seen[1].text, std::string(511, 'x'));
    EXPECT_EQ(seen[2].text, "plain 5");
    EXPECT_EQ(seen[2].sequence, seen[1].sequence + 1);
}

TEST_F(LuaDebuggerTest, RecordsDumpThroughTheCoresLog) {
    LuaDebugVar variable;
    variable.name = String("speed");
    variable.Dump();  // no scope yet
    variable.scope = "local";
    variable.typeText = String("number");
    variable.flags = LuaDebugVar::kFlagHasValue;
    variable.value = Value(int32_t{12});
    variable.Dump();
    LuaDebugVarDB list(4);
    list.variables.PushBack(variable);
    list.variables.PushBack(variable);
    list.Dump();
    LuaDebugStack stack;
    stack.frames.PushBack(LuaDebugStack::Frame{3, variable});
    stack.Dump();
    LuaDebugBt trace(16);
    trace.Resize(2, false);
    trace.frames[0].function = String("Update");
    trace.frames[0].source = String("ai.lua");
    trace.frames[0].line = 40;
    trace.Dump();
    const std::vector<Seen> seen = Drain(core_->GetSession().GetOutbound());
    std::vector<std::string> texts;
    for (const Seen& message : seen) texts.push_back(message.text);
    const std::vector<std::string> expected = {
        "speed: not initialized.\n",
        "local(1024):speed number (qel)12\n",
        "local(1024):speed number (qel)12\n",
        "local(1024):speed number (qel)12\n",
        "speed 3:number qel(12)\n",
        "Update(ai.lua 40)",
        "( 0)",  // a default frame: empty names, line 0
    };
    EXPECT_EQ(texts, expected);
}

TEST(LuaDebugRecords, CopiesMarkWhatChangedAndBackTracesKeepFramesWhenAsked) {
    LuaDebugVar source;
    source.name = String("hp");
    source.scope = "local";
    source.typeText = String("number");
    source.flags = LuaDebugVar::kFlagHasValue;
    source.value = Value(5.0);
    LuaDebugVar target;
    target.name = String("hp");
    target.CopyFrom(source);
    EXPECT_NE(target.flags & LuaDebugVar::kFlagChanged, 0u);  // the value came over
    EXPECT_EQ(target.value.ToDouble(), 5.0);
    // The same scope and type text and no value: unmarked, value kept.
    LuaDebugVar bare = source;
    bare.flags = 0;
    bare.value = Value(1.0);
    target.CopyFrom(bare);
    EXPECT_EQ(target.flags & LuaDebugVar::kFlagChanged, 0u);
    EXPECT_EQ(target.value.ToDouble(), 5.0);
    // Another name counts as a change, though the name is not copied.
    LuaDebugVar renamed = bare;
    renamed.name = String("mp");
    target.CopyFrom(renamed);
    EXPECT_NE(target.flags & LuaDebugVar::kFlagChanged, 0u);
    EXPECT_STREQ(target.name.GetText(), "hp");

    LuaDebugBt trace(16);
    trace.Resize(3, false);
    trace.frames[1].line = 7;
    trace.Resize(5, true);
    EXPECT_EQ(trace.GetCount(), 5u);
    EXPECT_EQ(trace.frames[1].line, 7u);
    EXPECT_EQ(trace.frames[4].kind, 'L');
    EXPECT_EQ(trace.frames[4].flag, 1u);
    trace.Resize(2, false);
    EXPECT_EQ(trace.frames[1].line, 0u);
    trace.Resize(0, true);
    EXPECT_EQ(trace.GetCount(), 0u);
    EXPECT_EQ(trace.frames.data, nullptr);
}

TEST_F(LuaDebuggerTest, UnlinkedSessionsKeepOrDropWhatTheySend) {
    LuaDebugMsgPool* pool = LuaDebugMsgPool::Get();
    ASSERT_NE(pool, nullptr);
    LuaDebugMessage* first = pool->Create(LuaDebugMessage::kKindText, 3, 4);
    LuaDebugMessage* second = pool->Create(LuaDebugMessage::kKindText, 0, 0);
    EXPECT_EQ(second->sequence, first->sequence + 1);
    EXPECT_EQ(first->value, 3);
    EXPECT_EQ(first->extra, 4u);
    EXPECT_EQ(first->payload.Size(), 0u);

    LuaDebugSession& server = core_->GetSession();
    EXPECT_EQ(server.Send(first, true), -1);
    EXPECT_EQ(server.GetOutbound().GetCount(), 1u);
    EXPECT_EQ(server.Send(second, false), -1);  // not queued: deleted
    EXPECT_EQ(server.GetOutbound().GetCount(), 1u);
    // A full stream drops further messages rather than growing.
    for (uint32_t i = 0; i < LuaDebugMsgStream::kStreamCapacity + 10; ++i) {
        server.Send(pool->Create(LuaDebugMessage::kKindText, 0, 0), true);
    }
    EXPECT_EQ(server.GetOutbound().GetCount(), LuaDebugMsgStream::kStreamCapacity);

    LuaDebugSession client(/*client=*/true);
    EXPECT_FALSE(client.Open(/*refuseClient=*/true, 0, nullptr, nullptr));
    EXPECT_FALSE(client.IsLinked());
    EXPECT_EQ(client.Send(pool->Create(LuaDebugMessage::kKindText, 0, 0), true), -1);  // deleted
    EXPECT_EQ(client.GetOutbound().GetCount(), 0u);

    server.Close();
    EXPECT_FALSE(server.HasServiceThread());
    EXPECT_EQ(server.GetOutbound().GetCount(), 0u);
}

TEST(LuaDebuggerPool, ThePoolsStatesAreRegisteredAndOpenedWithQelde) {
    ASSERT_TRUE(LuaVMPool::Initialize(1));
    LuaDebuggerCore* core = GetLuaDebuggerCore();
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(IsLuaDebuggerCoreFrozen());
    ASSERT_EQ(core->GetStateCount(), LuaVMPool::GetCount());
    for (uint32_t i = 0; i < LuaVMPool::GetCount(); ++i) {
        Lua* vm = LuaVMPool::GetVM(i);
        ASSERT_NE(vm->GetDebugState(), nullptr);
        EXPECT_EQ(core->FindDebugState(vm->GetState()), vm->GetDebugState());
        EXPECT_EQ(EvaluateToText(vm->GetState(), "type(qelde)"), "table");
    }
    const std::vector<Seen> seen = Drain(core->GetSession().GetOutbound());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sequence, 1u);
    EXPECT_NE(seen[0].text.find("New VM added."), std::string::npos);
    LuaVMPool::Finalize();
    EXPECT_EQ(GetLuaDebuggerCore(), nullptr);
    EXPECT_FALSE(IsLuaDebuggerCoreFrozen());
}

}  // namespace
}  // namespace qel::test
