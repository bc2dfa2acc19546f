// The debugger link across threads: a client linked to the core's session sends from its thread while the
// service thread "DE Server" hands what arrives to the core.
#include "qel/script/LuaDebuggerCore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qel::test {
namespace {

TEST(LuaDebuggerLink, AClientsMessagesReachTheCoreThroughTheServiceThread) {
    CreateLuaDebuggerCore();
    LuaDebuggerCore* core = GetLuaDebuggerCore();
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(core->GetSession().HasServiceThread());
    {
        LuaDebugSession client(/*client=*/true);
        ASSERT_TRUE(client.Open(/*refuseClient=*/false, 0, nullptr, nullptr));
        EXPECT_TRUE(client.IsLinked());
        constexpr uint32_t kMessages = 100;
        for (uint32_t i = 0; i < kMessages; ++i) {
            LuaDebugMessage* message = LuaDebugMsgPool::Get()->Create(LuaDebugMessage::kKindText, 0, i);
            ASSERT_NE(message, nullptr);
            ASSERT_TRUE(message->SetText(LuaDebugMessage::kTextPrint, "hello"));
            EXPECT_EQ(client.Send(message, true), 1);
        }
        // The service thread wakes 30 times a second; wait (sleeping) until it has handed everything over.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (core->GetInbound().GetCount() < kMessages && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(core->GetInbound().GetCount(), kMessages);
        LuaDebugMessage* first = nullptr;
        ASSERT_EQ(core->GetInbound().Pop(&first, 1), 1u);
        EXPECT_EQ(first->extra, 0u);  // in arrival order
        EXPECT_STREQ(first->GetText(), "hello");
        LuaDebugMsgPool::Release(first);
    }
    DestroyLuaDebuggerCore();  // deletes what the core still holds
    EXPECT_EQ(GetLuaDebuggerCore(), nullptr);
}

}  // namespace
}  // namespace qel::test
