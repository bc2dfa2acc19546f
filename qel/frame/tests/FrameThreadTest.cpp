// Frame threads on the real clock: the rate they keep, their hooks in order, stopping one, a slow one and all of
// them, and a frame thread stopping itself.
#include "qel/frame/FrameThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kHandshakeLimit = std::chrono::seconds(10);

// Counts its frames and records its hooks; the test waits for a number of frames through a condition variable.
class RecordingThread : public qel::FrameThread {
public:
    RecordingThread(const char* name, float rate) : FrameThread(name, rate, qel::kThreadPriorityNumberNormal) {}
    ~RecordingThread() override { Stop(); }

    // Waits until the thread has run frames frames; false when it did not within the limit.
    bool WaitForFrames(size_t frames) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kHandshakeLimit, [&] { return frameTimes_.size() >= frames; });
    }

    // Read after Stop (the join orders them after the frame thread's writes).
    std::vector<std::string> events;
    std::vector<Clock::time_point> frameTimes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frameTimes_;
    }
    float endAverageRate = 0.0f;
    uint32_t endFrames = 0;
    bool stopSelfAtFrame3 = false;
    qel::Result selfStopResult = 1;

protected:
    void OnBegin() override { events.push_back("begin"); }
    void OnFrame() override {
        if (events.back() != "frame") events.push_back("frame");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frameTimes_.push_back(Clock::now());
        }
        changed_.notify_all();
        if (stopSelfAtFrame3 && frameTimes().size() == 3) selfStopResult = Stop();
    }
    void OnEnd() override {
        events.push_back("end");
        const qel::FrameThreadInfo* info = GetInfo();
        if (info != nullptr) {
            endAverageRate = info->averageRate;
            endFrames = info->frames;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> frameTimes_;  // guarded by mutex_
};

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

TEST(FrameThread, KeepsItsRateWithoutBusyWaiting) {
    constexpr float kRate = 100.0f;
    constexpr size_t kFrames = 30;
    RecordingThread thread("rate", kRate);
    const std::clock_t cpuBefore = std::clock();
    const Clock::time_point wallBefore = Clock::now();
    ASSERT_EQ(thread.Start(), qel::kResultOk);
    ASSERT_TRUE(thread.WaitForFrames(kFrames));
    const double wallSeconds = Seconds(Clock::now() - wallBefore);
    const double cpuSeconds = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    ASSERT_EQ(thread.Stop(), qel::kResultOk);

    // Frames follow each other one period apart. The median interval is judged, so that one frame held up by
    // a busy machine (the tests run many programs at once) does not count as a wrong rate.
    const std::vector<Clock::time_point> times = thread.frameTimes();
    std::vector<double> periods;
    for (size_t i = 1; i < kFrames; ++i) periods.push_back(Seconds(times[i] - times[i - 1]));
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    EXPECT_NEAR(periods[periods.size() / 2], 1.0 / kRate, 0.25 / kRate);
    EXPECT_NEAR(thread.endAverageRate, kRate, 0.4f * kRate);
    EXPECT_GE(thread.endFrames, kFrames - 1);
    // A thread that spun between frames would burn a core for the whole run.
    EXPECT_LT(cpuSeconds, 0.5 * wallSeconds) << "cpu " << cpuSeconds << " s over " << wallSeconds << " s";
}

TEST(FrameThread, HooksRunInOrderAndStopFreesTheName) {
    RecordingThread thread("hooks", 200.0f);
    ASSERT_EQ(thread.Start(), qel::kResultOk);
    EXPECT_EQ(thread.Start(), qel::kResultFailed);  // running already
    ASSERT_TRUE(thread.WaitForFrames(3));
    EXPECT_EQ(thread.Stop(), qel::kResultOk);
    EXPECT_TRUE(thread.IsStopRequested());
    EXPECT_EQ(thread.events, (std::vector<std::string>{"begin", "frame", "end"}));
    EXPECT_GE(thread.endFrames, 2u);

    // The record is gone: the thread cannot start again and its name is free.
    EXPECT_EQ(thread.GetInfo(), nullptr);
    EXPECT_EQ(thread.Start(), qel::kResultFailed);
    EXPECT_EQ(thread.Stop(), qel::kResultOk);
    EXPECT_TRUE(qel::CreateFrameRate("hooks", 60.0f));
    qel::RemoveFrameThreadInfo("hooks");
}

TEST(FrameThread, SecondThreadOfTheSameNameNeverStarts) {
    RecordingThread first("twin", 100.0f);
    RecordingThread second("twin", 100.0f);
    EXPECT_NE(first.GetInfo(), nullptr);
    EXPECT_EQ(second.GetInfo(), nullptr);
    ASSERT_EQ(first.Start(), qel::kResultOk);
    EXPECT_EQ(second.Start(), qel::kResultFailed);
    EXPECT_EQ(second.Stop(), qel::kResultOk);
    EXPECT_TRUE(second.events.empty());
    ASSERT_TRUE(first.WaitForFrames(1));
    EXPECT_EQ(first.Stop(), qel::kResultOk);
}

TEST(FrameThread, SlowThreadStopsWithoutWaitingOutItsFrame) {
    RecordingThread thread("slow", 0.5f);  // a frame every two seconds
    ASSERT_EQ(thread.Start(), qel::kResultOk);
    ASSERT_TRUE(thread.WaitForFrames(1));
    const Clock::time_point before = Clock::now();
    EXPECT_EQ(thread.Stop(), qel::kResultOk);
    EXPECT_LT(Seconds(Clock::now() - before), 0.5);
    EXPECT_EQ(thread.events.back(), "end");
}

TEST(FrameThread, StopAllEndsEveryThreadAndEmptiesTheRegistry) {
    RecordingThread first("all-1", 200.0f);
    RecordingThread second("all-2", 150.0f);
    RecordingThread idle("all-3", 100.0f);  // registered, never started
    ASSERT_TRUE(qel::CreateFrameRate("all-4", 60.0f));
    ASSERT_EQ(first.Start(), qel::kResultOk);
    ASSERT_EQ(second.Start(), qel::kResultOk);
    ASSERT_TRUE(first.WaitForFrames(2));
    ASSERT_TRUE(second.WaitForFrames(2));

    qel::StopAllFrameThreads();
    EXPECT_FALSE(qel::impl::IsStopAllSet());
    for (RecordingThread* thread : {&first, &second}) {
        EXPECT_EQ(thread->events.back(), "end");
        EXPECT_EQ(thread->GetInfo(), nullptr);
        EXPECT_EQ(thread->Start(), qel::kResultFailed);
        EXPECT_EQ(thread->Stop(), qel::kResultOk);
    }
    EXPECT_EQ(idle.GetInfo(), nullptr);
    EXPECT_TRUE(idle.events.empty());
    for (const char* name : {"all-1", "all-2", "all-3", "all-4"}) {
        EXPECT_TRUE(qel::CreateFrameRate(name, 60.0f)) << name;
        qel::RemoveFrameThreadInfo(name);
    }

    // Frame threads made after it run again.
    qel::ClearStopAll();
    RecordingThread later("all-1", 200.0f);
    ASSERT_EQ(later.Start(), qel::kResultOk);
    EXPECT_TRUE(later.WaitForFrames(2));
    EXPECT_EQ(later.Stop(), qel::kResultOk);
}

TEST(FrameThread, ThreadStoppingItselfEndsItsLoop) {
    RecordingThread thread("self", 200.0f);
    thread.stopSelfAtFrame3 = true;
    ASSERT_EQ(thread.Start(), qel::kResultOk);
    ASSERT_TRUE(thread.WaitForFrames(3));
    // The owner's stop joins the ended loop and frees the record.
    EXPECT_EQ(thread.Stop(), qel::kResultOk);
    EXPECT_EQ(thread.selfStopResult, qel::kResultThreadFailed);
    EXPECT_EQ(thread.frameTimes().size(), 3u);
    EXPECT_EQ(thread.events.back(), "end");
    EXPECT_EQ(thread.GetInfo(), nullptr);
}

}  // namespace
