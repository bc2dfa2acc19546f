// The render system stand-in: start and frame results, readiness (shader pack and plug-in files), the render
// driver it starts, plug-in parameters, presentation interval modes and the vertical-blank wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "norva/core/Dispatcher.h"
#include "norva/core/Driver.h"
#include "render/client/RenderDriver.h"
#include "render/system/RenderSystem.h"

namespace norva::rs {
namespace {

class RuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(norva::Succeeded(norva::core::InitializeRuntime())); }
    void TearDown() override { norva::core::FinalizeRuntime(); }
};
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

// The smallest pack that walks: version 0, no parameters, passes or entries.
std::vector<uint8_t> EmptyShaderPack() {
    std::vector<uint8_t> pack(kShaderPackHeaderSize + kShaderSectionTableSize, 0);
    pack[kShaderPackSectionTableOffset] = static_cast<uint8_t>(kShaderPackHeaderSize);
    return pack;
}

// A reader whose load the test paces: StartLoad is refused until allowed, PollLoad loads on its second call,
// and each plug-in path containing "/Render2D" or "/Scene" finds a file.
class ScriptedReader final : public PluginFileReader {
public:
    explicit ScriptedReader(std::vector<std::string>* journal) : journal_(journal) {}
    ~ScriptedReader() override { journal_->push_back("deleted"); }
    void PollLoad() override {
        journal_->push_back("poll");
        if (++polls_ == 2) MarkLoaded();
    }
    void FindPluginFile(const char* path, const void** data, uint64_t* size) override {
        journal_->push_back(std::string("find ") + path);
        const char* text = std::strstr(path, "/Render2D") != nullptr ? "2d" : std::strstr(path, "/Scene") != nullptr ? "scene" : nullptr;
        *data = text;
        *size = text == nullptr ? 0 : std::strlen(text);
    }
    bool StartLoad() override {
        journal_->push_back(allowed ? "start" : "start refused");
        return allowed;
    }
    void ReleaseFile() override { journal_->push_back("release"); }

    bool allowed = false;

private:
    std::vector<std::string>* journal_;
    int polls_ = 0;
};

TEST(RenderSystem, FramesBeginOnlyWhileStarted) {
    EXPECT_EQ(BeginFrame(), kRenderNotStarted);
    EXPECT_EQ(GetRenderer(), nullptr);
    EXPECT_EQ(GetRenderContext(0), nullptr);
    EXPECT_FALSE(IsReady());
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Initialize(), 0x1000002);
    EXPECT_EQ(BeginFrame(), 0);
    EXPECT_NE(GetRenderer(), nullptr);
    EXPECT_FALSE(HasPendingWork());
    Finalize();
    EXPECT_EQ(BeginFrame(), kRenderNotStarted);
    EXPECT_FALSE(IsReady());
}

TEST(RenderSystem, ReadyOnlyOnceAShaderPackIsAcceptedAndEveryPluginHasItsAnswer) {
    std::vector<std::string> journal;
    auto* reader = new ScriptedReader(&journal);
    SetPluginFileReader(reader);
    ASSERT_EQ(Initialize(), 0);
    const std::vector<uint8_t> pack = EmptyShaderPack();

    // Refused packs: wrong kind, no bytes, a truncated header.
    EXPECT_FALSE(LoadShaderPack(1, pack.data(), pack.size()));
    EXPECT_FALSE(LoadShaderPack(kShaderPackKindMemory, nullptr, 0));
    EXPECT_FALSE(LoadShaderPack(kShaderPackKindMemory, pack.data(), kShaderPackHeaderSize - 1));
    EXPECT_FALSE(IsShaderPackLoaded());
    ASSERT_TRUE(LoadShaderPack(kShaderPackKindMemory, pack.data(), pack.size()));
    EXPECT_FALSE(IsReady());  // the plug-ins still wait for their files

    BeginFrame();  // the host does not allow the load yet
    BeginFrame();
    reader->allowed = true;
    BeginFrame();  // started
    BeginFrame();  // first poll: not loaded
    EXPECT_FALSE(IsReady());
    BeginFrame();  // second poll: loaded, every plug-in answered, file released
    EXPECT_TRUE(IsReady());
    BeginFrame();  // nothing more is asked of the reader

    const std::vector<std::string> expected = {
        "start refused", "start refused", "start", "poll", "poll",
        "find RenderPlugin/Scene", "find RenderPlugin/PostEffect/Bloom", "find RenderPlugin/Render2D",
        "find RenderPlugin/Render2D", "find RenderPlugin/Render2D", "find RenderPlugin/Render2D",
        "find RenderPlugin/Render2D", "find RenderPlugin/Render2D", "release"};
    EXPECT_EQ(journal, expected);

    // Each plug-in keeps its own copy of its file; a plug-in without one is ready on its defaults.
    RenderPlugin* scene = GetRenderContext(0)->FindPlugin("RenderPlugin/Scene");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetFileSize(), 5u);
    EXPECT_EQ(std::memcmp(scene->GetFileData(), "scene", 5), 0);
    RenderPlugin* bloom = GetRenderContext(0)->FindPlugin("RenderPlugin/PostEffect/Bloom");
    ASSERT_NE(bloom, nullptr);
    EXPECT_TRUE(bloom->IsReady());
    EXPECT_EQ(bloom->GetFileData(), nullptr);

    Finalize();
    EXPECT_EQ(journal.back(), "deleted");
    EXPECT_EQ(GetPluginFileReader(), nullptr);
}

TEST(RenderSystem, StartsAndStopsTheRenderDriverWithTheConfigurationGiven) {
    core::Dispatcher* dispatcher = nullptr;
    ASSERT_EQ(core::CreateDispatcher(&dispatcher, core::DispatcherSettings{}), 0);
    rd::RenderDriverConfig* config = rd::CreateRenderDriverConfig({*dispatcher->GetQueue(), dispatcher, 1, 0});
    ASSERT_NE(config, nullptr);

    SetDriverConfig(config);
    config->Release();  // the render system holds its own reference now
    ASSERT_EQ(Initialize(), 0);
    ASSERT_NE(rd::GetRenderDriver(), nullptr);
    EXPECT_EQ(rd::GetRenderDriver()->GetConfig(), config);
    EXPECT_EQ(rd::GetRenderDriver()->GetConfig()->GetQualityMode(), 1u);
    Finalize();
    EXPECT_EQ(rd::GetRenderDriver(), nullptr);
    EXPECT_EQ(GetDriverConfig(), nullptr);

    // A driver already running elsewhere makes the start fail, and nothing is left started.
    rd::RenderDriverConfig* other = rd::CreateRenderDriverConfig({*dispatcher->GetQueue(), dispatcher, 0, 0});
    ASSERT_EQ(rd::StartRenderDriver(other), 0);
    SetDriverConfig(other);
    EXPECT_EQ(Initialize(), kRenderDriverStartFailed);
    EXPECT_EQ(GetRenderer(), nullptr);
    EXPECT_EQ(rd::StopRenderDriver(), 0);
    Finalize();
    other->Release();
    dispatcher->Release();
}

TEST(RenderSystem, EveryContextHasThe2DPassWithItsEightProjectionParameters) {
    ASSERT_EQ(Initialize(), 0);
    for (uint32_t index = 0; index < kRenderContextCount; ++index) {
        RenderContext* context = GetRenderContext(index);
        ASSERT_NE(context, nullptr);
        RenderPlugin* render2D = context->FindPlugin(kRender2DPluginName);
        ASSERT_NE(render2D, nullptr) << index;
        for (uint32_t i = 0; i < kProjectionParameterCount; ++i) {
            const std::string name = kProjectionParameterPrefix + std::to_string(i);
            PluginParameter* parameter = render2D->FindParameter(name.c_str());
            ASSERT_NE(parameter, nullptr) << name;
            EXPECT_EQ(parameter->flags & kParameterFloat, kParameterFloat);
        }
        EXPECT_EQ(render2D->FindParameter("DefaultProjMat8"), nullptr);
    }
    EXPECT_EQ(GetRenderContext(kRenderContextCount), nullptr);

    // Queued parameters reach the render side once, at the next frame.
    RenderContext* context = GetRenderContext(1);
    PluginParameter* parameter = context->FindPlugin(kRender2DPluginName)->FindParameter("DefaultProjMat0");
    const uint64_t applied = GetAppliedParameterCount();
    context->Lock();
    context->PushPendingUpdate(parameter);
    context->PushPendingUpdate(parameter);
    context->Unlock();
    BeginFrame();
    EXPECT_EQ(GetAppliedParameterCount(), applied + 1);
    EXPECT_FALSE(parameter->pending);
    Finalize();
}

TEST(RenderSystem, PresentationModesMapToVerticalBlanksAndUnknownModesReadAsZero) {
    const struct {
        int32_t mode;
        int32_t stored;
        uint32_t blanks;
    } rows[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 1}, {5, 5, 1}, {6, 0, 1}, {7, 0, 1}, {-1, 0, 1}};
    Renderer renderer;
    for (const auto& row : rows) {
        renderer.SetPresentationInterval(row.mode);
        EXPECT_EQ(renderer.GetPresentationInterval(), row.stored) << "mode " << row.mode;
        EXPECT_EQ(renderer.GetVerticalBlanksPerFrame(), row.blanks) << "mode " << row.mode;
    }
}

TEST(RenderSystem, WaitEndsOnTheVerticalBlankBoundaryAhead) {
    const struct {
        uint64_t nowUs;
        uint32_t blanks;
        uint64_t waitUs;
    } rows[] = {
        {0, 1, 16667},          // on a boundary: a whole blank
        {16000, 1, 667},        // boundary 1 at 16,666.7 us, rounded up
        {16667, 1, 16667},      // just past boundary 1: up to boundary 2 at 33,333.3 (33,334)
        {10000, 2, 23334},      // two boundaries ahead
        {10000, 4, 56667},      // four: boundary 4 at 66,666.7
        {10000, 0, 6667},       // 0 counts as one
        {1000000, 1, 16667},    // one second on: still on the grid
    };
    for (const auto& row : rows) {
        EXPECT_EQ(impl::WaitForBlanksUs(row.nowUs, row.blanks), row.waitUs) << row.nowUs << " / " << row.blanks;
    }
}

}  // namespace
}  // namespace norva::rs
