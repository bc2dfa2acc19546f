// The window and message queue under the headless video driver.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <vector>

#include "platform/window/Window.h"

namespace {

class Video : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pf::InitVideo()); }
    void TearDown() override { pf::ShutdownVideo(); }

    // Reads the queue until the first message of the kind, or kNone. An event queued after the
    // video layer's current poll cycle began comes in the next cycle, so a few cycles are read.
    static pf::Message FindMessage(pf::MessageKind kind) {
        constexpr int kPollCycles = 3;
        pf::Message message;
        for (int cycle = 0; cycle < kPollCycles; ++cycle) {
            while (pf::PeekMessage(&message)) {
                if (message.kind == kind) return message;
            }
        }
        return pf::Message{};
    }
};

TEST_F(Video, WindowOpensWithTheAskedClientSize) {
    pf::WindowDesc desc;
    desc.title = "test";
    desc.width = 640;
    desc.height = 360;
    pf::Window* window = pf::CreateGameWindow(desc);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(pf::GetGameWindow(), window);
    int32_t width = 0;
    int32_t height = 0;
    pf::GetClientSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    pf::PresentSolid(window, 0x102030);
    pf::DestroyGameWindow(window);
    EXPECT_EQ(pf::GetGameWindow(), nullptr);
}

TEST_F(Video, AWindowTakesAGivenIconAndOpensWithoutABadOne) {
    const uint8_t pixels[2 * 3 * 4] = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF};
    const struct {
        const char* name;
        pf::WindowIcon icon;
        bool taken;
    } cases[] = {
        {"2 x 3", {pixels, 2, 3}, true},
        {"none", {}, false},
        {"no pixels", {nullptr, 2, 3}, false},
        {"zero width", {pixels, 0, 3}, false},
        {"negative height", {pixels, 2, -3}, false},
        {"side above the limit", {pixels, pf::kMaxWindowIconSide + 1, 1}, false},
    };
    for (const auto& c : cases) {
        pf::WindowDesc desc;
        desc.title = c.name;
        desc.width = 64;
        desc.height = 64;
        desc.icon = c.icon;
        pf::Window* window = pf::CreateGameWindow(desc);
        ASSERT_NE(window, nullptr) << c.name;
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_EQ(pf::GetWindowIconSize(window, &width, &height), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(width, c.icon.width) << c.name;
            EXPECT_EQ(height, c.icon.height) << c.name;
        }
        pf::DestroyGameWindow(window);
    }
    EXPECT_FALSE(pf::GetWindowIconSize(nullptr, nullptr, nullptr));
}

TEST_F(Video, PostedQuitArrivesWithItsExitCode) {
    pf::PostQuitMessage(3);
    const pf::Message message = FindMessage(pf::MessageKind::kQuit);
    EXPECT_EQ(message.kind, pf::MessageKind::kQuit);
    EXPECT_EQ(message.exitCode, 3);
    pf::Message none;
    while (pf::PeekMessage(&none)) EXPECT_NE(none.kind, pf::MessageKind::kQuit);
}

TEST_F(Video, SigtermBecomesAQuitMessage) {
    pf::InstallQuitSignalHandlers();
    raise(SIGTERM);
    EXPECT_EQ(FindMessage(pf::MessageKind::kQuit).kind, pf::MessageKind::kQuit);
}

TEST_F(Video, DesktopCloseAndQuitArriveAsTheirMessages) {
    pf::SimulateDesktopEvent(pf::MessageKind::kClose);
    EXPECT_EQ(FindMessage(pf::MessageKind::kClose).kind, pf::MessageKind::kClose);
    pf::SimulateDesktopEvent(pf::MessageKind::kQuit);
    EXPECT_EQ(FindMessage(pf::MessageKind::kQuit).kind, pf::MessageKind::kQuit);
}

TEST_F(Video, UserMessagesCarryTheirWords) {
    pf::PostUserMessage(7, -9);
    const pf::Message message = FindMessage(pf::MessageKind::kUser);
    EXPECT_EQ(message.kind, pf::MessageKind::kUser);
    EXPECT_EQ(message.a, 7);
    EXPECT_EQ(message.b, -9);
}

TEST_F(Video, CursorIsVisibleWhileItsDisplayCountIsNotNegative) {
    EXPECT_EQ(pf::ShowCursor(false), -1);
    EXPECT_EQ(pf::ShowCursor(false), -2);
    EXPECT_EQ(pf::ShowCursor(true), -1);
    EXPECT_EQ(pf::ShowCursor(true), 0);
}

TEST_F(Video, APopUpSitsAtTheOriginWithExactlyItsSizeAndTogglesFullScreen) {
    pf::WindowDesc desc;
    desc.title = "popup";
    desc.width = 800;
    desc.height = 600;
    desc.popup = true;
    pf::Window* window = pf::CreateGameWindow(desc);
    ASSERT_NE(window, nullptr);
    int32_t x = -1;
    int32_t y = -1;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(pf::GetWindowFrame(window, &x, &y, &width, &height));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_TRUE(pf::IsWindowFullscreen(window));
    pf::SetWindowFullscreen(window, false);
    EXPECT_FALSE(pf::IsWindowFullscreen(window));
    pf::GetClientSize(window, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    pf::SetWindowFullscreen(window, true);
    EXPECT_TRUE(pf::IsWindowFullscreen(window));
    pf::DestroyGameWindow(window);
    EXPECT_FALSE(pf::GetWindowFrame(nullptr, &x, &y, &width, &height));
}

TEST(MessageBox, AHandlerAnswersInPlaceOfTheDesktop) {
    std::vector<pf::MessageBoxDesc> shown;
    pf::SetMessageBoxHandler([&](const pf::MessageBoxDesc& box) {
        shown.push_back(box);
        return pf::MessageBoxAnswer::kRetry;
    });
    pf::MessageBoxDesc box;
    box.caption = "caption";
    box.text = "text";
    box.buttons = pf::MessageBoxButtons::kAbortRetryIgnore;
    box.rightToLeft = true;
    EXPECT_EQ(pf::ShowMessageBox(box), pf::MessageBoxAnswer::kRetry);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "caption");
    EXPECT_TRUE(shown[0].rightToLeft);
    pf::SetMessageBoxHandler({});
}

TEST(MessageBox, WithoutADesktopTheHeadlessPolicyAnswers) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_FALSE(pf::HasDesktopSession());
    pf::MessageBoxDesc box;
    box.caption = "Quorvex 2014";
    box.text = "headless";
    EXPECT_EQ(pf::ShowMessageBox(box), pf::MessageBoxAnswer::kOk);
    box.buttons = pf::MessageBoxButtons::kAbortRetryIgnore;
    EXPECT_EQ(pf::ShowMessageBox(box), pf::MessageBoxAnswer::kIgnore);
    pf::SetHeadlessMessageBoxAnswer(pf::MessageBoxAnswer::kAbort);
    EXPECT_EQ(pf::ShowMessageBox(box), pf::MessageBoxAnswer::kAbort);
    // Nobody can change the machine between two headless answers: Retry would ask forever.
    pf::SetHeadlessMessageBoxAnswer(pf::MessageBoxAnswer::kRetry);
    EXPECT_EQ(pf::ShowMessageBox(box), pf::MessageBoxAnswer::kIgnore);
    pf::SetHeadlessMessageBoxAnswer(pf::MessageBoxAnswer::kIgnore);
}

TEST(DesktopSession, NeedsADisplayAndADesktopDriver) {
    const struct {
        const char* display;  // null: unset
        const char* driver;   // null: unset
        bool desktop;
    } cases[] = {
        {":0", nullptr, true}, {":0", "x11", true}, {":0", "dummy", false},
        {":0", "offscreen", false}, {nullptr, nullptr, false}, {"", nullptr, false},
    };
    unsetenv("WAYLAND_DISPLAY");
    for (const auto& c : cases) {
        c.display != nullptr ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        c.driver != nullptr ? setenv("SDL_VIDEODRIVER", c.driver, 1) : unsetenv("SDL_VIDEODRIVER");
        EXPECT_EQ(pf::HasDesktopSession(), c.desktop) << (c.display ? c.display : "-") << " " << (c.driver ? c.driver : "-");
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace
