// Engine input listeners: the pad data cache ring, the pad settings, pad listener updates (cache, override,
// playback) with their edges and receivers, the keyboard's key events and text, the mouse's raw events, the
// listener sets and the name map.
#include "qel/hid/Listener.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "qel/hid/Hid.h"

namespace {

using namespace qel;
using hid::PadButtonMask;

hid::PadState Reading(uint32_t buttons, uint64_t tick) {
    hid::PadState state;
    state.buttons = buttons;
    state.tick = tick;
    return state;
}

// Every test starts from the default settings and leaves no listeners behind.
class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        TearDownPadListeners();
        TearDownKeyboardListeners();
        TearDownMouseListeners();
        Reset();
    }
    static void Reset() {
        SetPadDataCacheCapacity(static_cast<int32_t>(kDefaultPadDataCacheCapacity));
        ResetDefaultPadSensibility();
    }
};

TEST_F(ListenerTest, CacheKeepsTheLastReadingsOldestFirstAndHandsEachOverOnce) {
    PadDataCache cache;
    ASSERT_TRUE(cache.Initialize(10));
    for (uint64_t tick = 1; tick <= 12; ++tick) cache.Push(Reading(0, tick));
    const PadRing& taken = cache.Take();
    ASSERT_EQ(taken.GetCount(), 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(taken.At(i).tick, i + 3u);
        EXPECT_EQ(taken.At(i).frameId, kLiveFrameId);
    }
    EXPECT_EQ(cache.Take().GetCount(), 0u);
    cache.Push(Reading(0, 13));
    const PadRing& next = cache.Take();
    ASSERT_EQ(next.GetCount(), 1u);
    EXPECT_EQ(next.At(0).tick, 13u);
}

TEST_F(ListenerTest, CacheEdgesFollowTheLastPushedReading) {
    PadDataCache cache;
    ASSERT_TRUE(cache.Initialize(10));
    const uint32_t a = PadButtonMask(hid::kPadButtonA);
    const uint32_t x = PadButtonMask(hid::kPadButtonX);
    cache.Push(Reading(a, 1));
    cache.Push(Reading(a | x, 2));
    cache.Take();  // edges run across takes
    cache.Push(Reading(x, 3));
    const PadRing& ring = cache.Take();
    ASSERT_EQ(ring.GetCount(), 1u);
    EXPECT_EQ(ring.At(0).pressed, 0u);
    EXPECT_EQ(ring.At(0).released, a);
    EXPECT_EQ(cache.GetLastButtons(), x);
}

TEST_F(ListenerTest, CacheCapacityIsClampedAndZeroIsRefused) {
    struct Case {
        int32_t requested;
        bool accepted;
        uint32_t after;
    };
    const Case cases[] = {{100, true, 60}, {0, false, 60}, {-3, false, 60}, {1, true, 1}, {25, true, 25}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetPadDataCacheCapacity(c.requested), c.accepted) << c.requested;
        EXPECT_EQ(GetPadDataCacheCapacity(), c.after) << c.requested;
    }
    // Caches and histories made after a refused 0 work with the capacity that stood.
    ASSERT_TRUE(SetPadDataCacheCapacity(3));
    EXPECT_FALSE(SetPadDataCacheCapacity(0));
    ASSERT_TRUE(SetUpPadListeners(1));
    for (uint64_t tick = 1; tick <= 5; ++tick) PushPadReading(0, Reading(0, tick));
    PadListener* listener = GetDefaultPadListener(0);
    listener->Update();
    EXPECT_EQ(GetPadDataCache(0)->GetCapacity(), 3u);
    EXPECT_EQ(listener->GetAppliedCount(), 3u);
    EXPECT_EQ(listener->GetHistory().GetCapacity(), 3u);
    EXPECT_EQ(listener->GetRecordTick(), 5u);
}

TEST_F(ListenerTest, DigitalTriggerThresholdDecidesTheTriggerBits) {
    struct Case {
        float setting;
        int32_t threshold;
        int16_t axis;
        bool digital;
    };
    const Case cases[] = {{0.0f, 0, 1, true},          {0.0f, 0, 0, false},         {0.9f, 29490, 29490, false},
                          {0.9f, 29490, 29491, true},   {2.0f, 29490, 29491, true},  {2.0f, 29490, 29490, false},
                          {-1.0f, 0, 1, true},          {0.5f, 16383, 16000, false}};
    for (const Case& c : cases) {
        SetDigitalTriggerThreshold(c.setting);
        EXPECT_EQ(GetDigitalTriggerThreshold(), c.threshold) << c.setting;
        hid::PadState state;
        state.axes[hid::kPadAxisLeftTrigger] = c.axis;
        state.axes[hid::kPadAxisRightTrigger] = c.axis;
        state.buttons = c.digital ? 0 : PadButtonMask(hid::kPadButtonL2);  // the reading's own bit is replaced
        const PadRecord record = ConvertPadState(state);
        const uint32_t triggers = PadButtonMask(hid::kPadButtonL2) | PadButtonMask(hid::kPadButtonR2);
        EXPECT_EQ(record.buttons & triggers, c.digital ? triggers : 0u) << c.setting << " " << c.axis;
    }
}

TEST_F(ListenerTest, SensitivitiesOutsideTheirRangeFallBackToOne) {
    const std::pair<float, float> cases[] = {{0.4f, 1.0f}, {0.5f, 0.5f}, {2.0f, 2.0f}, {3.0f, 3.0f}, {3.5f, 1.0f}};
    for (const auto& [value, expected] : cases) {
        SetStickSensitivity(value);
        SetTriggerSensitivity(value);
        EXPECT_EQ(GetStickSensitivity(), expected) << value;
        EXPECT_EQ(GetTriggerSensitivity(), expected) << value;
    }
    SetDigitalTriggerThreshold(0.5f);
    ResetDefaultPadSensibility();
    EXPECT_EQ(GetStickSensitivity(), 1.0f);
    EXPECT_EQ(GetTriggerSensitivity(), 1.0f);
    EXPECT_EQ(GetDigitalTriggerThreshold(), 0);
}

TEST_F(ListenerTest, SetUpMakesOneDefaultListenerAndCachePerIndex) {
    ASSERT_TRUE(SetUpPadListeners(4));
    HidListeners& set = HidDefaultListeners<PadListener>::Get().GetListeners();
    EXPECT_EQ(set.GetCapacity(), 4u);
    EXPECT_EQ(set.GetSize(), 4u);
    for (uint32_t index = 0; index < 4; ++index) {
        PadListener* listener = GetDefaultPadListener(index);
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->GetIndex(), index);
        EXPECT_TRUE(listener->IsDefault());
        EXPECT_EQ(set.GetCountAt(index), 1u);
        EXPECT_NE(GetPadDataCache(index), nullptr);
    }
    EXPECT_EQ(GetDefaultPadListener(4), nullptr);
    EXPECT_EQ(GetPadDataCache(4), nullptr);
    PushPadReading(7, Reading(1, 1));  // beyond the capacity: ignored
    TearDownPadListeners();
    EXPECT_EQ(GetDefaultPadListener(0), nullptr);
    EXPECT_EQ(GetPadDataCache(0), nullptr);
    EXPECT_EQ(set.GetSize(), 0u);
    PushPadReading(0, Reading(1, 1));  // no caches: ignored
}

TEST_F(ListenerTest, DecideAndCancelButtonsAreMirroredIntoBits24And25) {
    ASSERT_TRUE(SetUpPadListeners(1));
    PadListener* listener = GetDefaultPadListener(0);
    const uint32_t a = PadButtonMask(hid::kPadButtonA);
    const uint32_t b = PadButtonMask(hid::kPadButtonB);
    PushPadReading(0, Reading(b, 10));
    listener->Update();
    EXPECT_EQ(listener->GetButtons(), b | (1u << PadListener::kDecideBit));
    EXPECT_EQ(listener->GetPressed(), b | (1u << PadListener::kDecideBit));
    EXPECT_EQ(listener->GetPressTick(hid::kPadButtonB), 10u);
    PushPadReading(0, Reading(a, 20));
    listener->Update();
    EXPECT_EQ(listener->GetPressed(), a | (1u << PadListener::kCancelBit));
    EXPECT_EQ(listener->GetReleased(), b | (1u << PadListener::kDecideBit));
    EXPECT_EQ(listener->GetLastButtons(), a | (1u << PadListener::kCancelBit));
    EXPECT_EQ(listener->GetReleaseTick(hid::kPadButtonB), 20u);
    EXPECT_EQ(listener->GetPressTick(hid::kPadButtonA), 20u);
}

TEST_F(ListenerTest, UpdateAccumulatesTheFrameAndKeepsButtonsWhenNothingArrived) {
    ASSERT_TRUE(SetUpPadListeners(1));
    PadListener* listener = GetDefaultPadListener(0);
    const uint32_t x = PadButtonMask(hid::kPadButtonX);
    const uint32_t y = PadButtonMask(hid::kPadButtonY);
    PushPadReading(0, Reading(x, 1));
    PushPadReading(0, Reading(y, 2));  // x released, y pressed within one frame
    hid::PadState last = Reading(y, 3);
    last.axes[hid::kPadAxisLeftX] = -1234;
    last.analog[hid::kPadButtonY] = 99;
    PushPadReading(0, last);
    listener->Update();
    EXPECT_EQ(listener->GetAppliedCount(), 3u);
    EXPECT_EQ(listener->GetButtons(), x | y);
    EXPECT_EQ(listener->GetPressed(), x | y);
    EXPECT_EQ(listener->GetReleased(), x);
    EXPECT_EQ(listener->GetLastButtons(), y);
    EXPECT_EQ(listener->GetAxis(hid::kPadAxisLeftX), -1234);
    EXPECT_EQ(listener->GetAnalog(hid::kPadButtonY), 99);
    EXPECT_EQ(listener->GetHistory().GetCount(), 3u);
    EXPECT_NE(listener->GetUpdateTick(), 0u);
    listener->Update();
    EXPECT_EQ(listener->GetAppliedCount(), 0u);
    EXPECT_EQ(listener->GetButtons(), x | y);  // nothing new: the frame's buttons stand
    EXPECT_EQ(listener->GetPressed(), 0u);
    EXPECT_EQ(listener->GetReleased(), 0u);
}

class RecordingReceiver : public PadEventReceiver {
public:
    void OnPressed(uint32_t mask) override { events.emplace_back('+', mask); }
    void OnReleased(uint32_t mask) override { events.emplace_back('-', mask); }
    std::vector<std::pair<char, uint32_t>> events;
};

TEST_F(ListenerTest, ReceiversGetEachRecordsEdges) {
    ASSERT_TRUE(SetUpPadListeners(1));
    PadListener* listener = GetDefaultPadListener(0);
    RecordingReceiver receiver;
    ASSERT_TRUE(listener->AddEventReceiver(&receiver));
    EXPECT_FALSE(listener->AddEventReceiver(&receiver));
    const uint32_t start = PadButtonMask(hid::kPadButtonStart);
    const uint32_t up = PadButtonMask(hid::kPadButtonUp);
    PushPadReading(0, Reading(start, 1));
    PushPadReading(0, Reading(start, 2));  // no edge: no call
    PushPadReading(0, Reading(up, 3));
    listener->Update();
    const std::vector<std::pair<char, uint32_t>> expected = {{'+', start}, {'+', up}, {'-', start}};
    EXPECT_EQ(receiver.events, expected);
    listener->RemoveEventReceiver(&receiver);
    PushPadReading(0, Reading(0, 4));
    listener->Update();
    EXPECT_EQ(receiver.events.size(), expected.size());
}

TEST_F(ListenerTest, OverrideDrivesANonDefaultListenerOnly) {
    ASSERT_TRUE(SetUpPadListeners(1));
    PadListener* defaultListener = GetDefaultPadListener(0);
    defaultListener->CreateOverride();
    EXPECT_FALSE(defaultListener->HasOverride());

    PadListener* scripted = new PadListener();
    ASSERT_NE(scripted, nullptr);
    ASSERT_TRUE(scripted->Initialize());
    scripted->Attach(0);
    ASSERT_TRUE(HidDefaultListeners<PadListener>::Get().GetListeners().Add(scripted));  // the set deletes it
    const uint32_t a = PadButtonMask(hid::kPadButtonA);
    scripted->WriteOverride(Reading(a, 0));  // no override yet: ignored
    scripted->CreateOverride();
    ASSERT_TRUE(scripted->HasOverride());
    PushPadReading(0, Reading(PadButtonMask(hid::kPadButtonX), 5));  // the cache is not read while overridden
    scripted->Update();
    EXPECT_EQ(scripted->GetButtons(), 0u);
    EXPECT_EQ(scripted->GetAppliedCount(), 1u);
    hid::PadState held = Reading(a, 0);
    held.axes[hid::kPadAxisRightTrigger] = 20000;  // sets bit 5 at threshold 0
    scripted->WriteOverride(held);
    scripted->Update();
    const uint32_t r2 = PadButtonMask(hid::kPadButtonR2);
    EXPECT_EQ(scripted->GetPressed(), a | r2 | (1u << PadListener::kCancelBit));
    EXPECT_EQ(scripted->GetFrameId(), 0u);
    scripted->Update();
    EXPECT_EQ(scripted->GetPressed(), 0u);  // held: no new edge
    EXPECT_EQ(scripted->GetButtons(), a | r2 | (1u << PadListener::kCancelBit));
    scripted->WriteOverride(Reading(0, 0));
    scripted->Update();
    EXPECT_EQ(scripted->GetReleased(), a | r2 | (1u << PadListener::kCancelBit));
    scripted->DestroyOverride();
    EXPECT_FALSE(scripted->HasOverride());
    scripted->Update();  // back on the cache
    EXPECT_EQ(scripted->GetPressed(), PadButtonMask(hid::kPadButtonX));
}

TEST_F(ListenerTest, PlaybackAppliesTheRecordsOfTheTargetFrame) {
    ASSERT_TRUE(SetUpPadListeners(1));
    PadListener* listener = GetDefaultPadListener(0);
    PadRecorder recorder;
    ASSERT_TRUE(recorder.Initialize(16));
    EXPECT_FALSE(listener->StartPlayback(1));  // no recorder
    const uint32_t frames[] = {1, 2, 2, 2, 4};
    uint64_t secondTick = 100;
    for (uint32_t frame : frames) {
        PadRecord record;
        record.frameId = frame;
        record.buttons = 1u << frame;
        record.pressed = 1u << frame;
        record.tick = frame;
        record.secondTick = ++secondTick;
        ASSERT_TRUE(recorder.Append(record));
    }
    PadRecord late;
    late.frameId = 3;
    EXPECT_FALSE(recorder.Append(late));  // out of frame order
    listener->AttachRecorder(&recorder);
    ASSERT_TRUE(listener->StartPlayback(2));
    PushPadReading(0, Reading(PadButtonMask(hid::kPadButtonY), 9));  // not read while playing
    listener->Update();
    EXPECT_EQ(listener->GetAppliedCount(), 3u);
    EXPECT_EQ(listener->GetLastUpdateTick(), 104u);
    EXPECT_EQ(recorder.GetCursor(), -1);
    recorder.SetTargetFrameId(3);  // a frame without records applies nothing
    listener->Update();
    EXPECT_EQ(listener->GetAppliedCount(), 0u);
    recorder.SetTargetFrameId(2);
    listener->StartRecording(true);  // one record per frame: only the first of the frame plays
    listener->Update();
    EXPECT_EQ(listener->GetAppliedCount(), 1u);
    listener->StopPlayback();
    EXPECT_FALSE(recorder.IsPlaying());
    listener->DetachRecorder();
    listener->Update();
    EXPECT_EQ(listener->GetPressed(), PadButtonMask(hid::kPadButtonY));
}

TEST_F(ListenerTest, RecordingKeepsAppliedRecords) {
    ASSERT_TRUE(SetUpPadListeners(1));
    PadListener* listener = GetDefaultPadListener(0);
    PadRecorder recorder;
    ASSERT_TRUE(recorder.Initialize(8));
    listener->AttachRecorder(&recorder);
    listener->StartRecording(false);
    PushPadReading(0, Reading(1, 1));
    PushPadReading(0, Reading(3, 2));
    listener->Update();
    EXPECT_EQ(recorder.GetRing().GetCount(), 2u);
    listener->StartRecording(true);
    PushPadReading(0, Reading(2, 3));
    PushPadReading(0, Reading(0, 4));
    listener->Update();
    ASSERT_EQ(recorder.GetRing().GetCount(), 3u);  // one record for the frame
    // The frame state, with A mirrored into the cancel bit.
    EXPECT_EQ(recorder.GetRing().At(2).buttons, 2u | (1u << PadListener::kCancelBit));
    EXPECT_EQ(recorder.GetRing().At(2).released, 3u | (1u << PadListener::kCancelBit));
}

TEST_F(ListenerTest, KeyboardAppliesKeyEventsAndBuildsText) {
    ASSERT_TRUE(SetUpKeyboardListener());
    KeyboardListener* keyboard = GetDefaultKeyboardListener();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->IsDefault());
    PushKeyEvent({0, hid::kKeyA, 'a', false});
    PushKeyEvent({0, hid::kKeyTab, -1, false});
    PushKeyEvent({0, hid::kKeyBackspace, -1, false});
    PushKeyEvent({0, hid::kKeyDigit0 + 7, '7', false});
    keyboard->Update();
    EXPECT_EQ(GetKeyEventCount(), 0u);
    EXPECT_TRUE(keyboard->IsKeyDown(hid::kKeyA));
    EXPECT_TRUE(keyboard->IsKeyPressed(hid::kKeyA));
    EXPECT_TRUE(keyboard->IsCharacterPressed('a'));
    EXPECT_FALSE(keyboard->WasKeyDown(hid::kKeyA));
    char text[64];
    EXPECT_EQ(keyboard->GetText(text, sizeof(text)), 9u);
    EXPECT_STREQ(text, "a       7");  // a tab of eight spaces, one taken back
    PushKeyEvent({0, hid::kKeyA, 'a', true});
    keyboard->Update();
    EXPECT_TRUE(keyboard->WasKeyDown(hid::kKeyA));
    EXPECT_FALSE(keyboard->IsKeyDown(hid::kKeyA));
    EXPECT_FALSE(keyboard->IsKeyPressed(hid::kKeyA));
    EXPECT_TRUE(keyboard->IsKeyReleased(hid::kKeyA));
    EXPECT_TRUE(keyboard->IsCharacterReleased('a'));
    EXPECT_TRUE(keyboard->IsKeyDown(hid::kKeyDigit0 + 7));
    EXPECT_EQ(keyboard->GetUpdateCount(), 2u);
}

TEST_F(ListenerTest, KeyEventRingAndTextRingKeepTheNewest) {
    ASSERT_TRUE(SetUpKeyboardListener());
    KeyboardListener* keyboard = GetDefaultKeyboardListener();
    for (uint32_t i = 0; i < kKeyEventRingSize + 5; ++i) {
        PushKeyEvent({0, hid::kKeyA + i % 26, static_cast<int32_t>('a' + i % 26), false});
    }
    EXPECT_EQ(GetKeyEventCount(), kKeyEventRingSize);
    keyboard->Update();
    char text[256];
    ASSERT_EQ(keyboard->GetText(text, sizeof(text)), kKeyEventRingSize);
    EXPECT_EQ(text[0], 'f');  // the five oldest were overwritten
    keyboard->ClearText();
    for (uint32_t round = 0; round < 5; ++round) {
        for (uint32_t i = 0; i < 26; ++i) PushKeyEvent({0, hid::kKeyA + i, static_cast<int32_t>('a' + i), false});
        keyboard->Update();
    }
    ASSERT_EQ(keyboard->GetText(text, sizeof(text)), kTextRingSize);  // 130 typed, 128 kept
    EXPECT_EQ(text[0], 'c');
    EXPECT_EQ(text[kTextRingSize - 1], 'z');
    EXPECT_EQ(keyboard->GetText(text, 4), 3u);
    EXPECT_STREQ(text, "cde");
}

class MouseRecorder : public MouseEventReceiver {
public:
    explicit MouseRecorder(bool normalised) : MouseEventReceiver(normalised) {}
    void OnButtonDown(uint32_t mask, float x, float y) override { log.push_back({'d', mask, x, y}); }
    void OnButtonUp(uint32_t mask, float x, float y) override { log.push_back({'u', mask, x, y}); }
    void OnMove(float x, float y) override { log.push_back({'m', 0, x, y}); }
    struct Entry {
        char kind;
        uint32_t mask;
        float x;
        float y;
    };
    std::vector<Entry> log;
};

TEST_F(ListenerTest, MouseClampsNormalisesAndCallsItsReceivers) {
    ASSERT_TRUE(SetUpMouseListener());
    MouseListener* mouse = GetDefaultMouseListener();
    ASSERT_NE(mouse, nullptr);
    EXPECT_FALSE(mouse->Attach(1));
    MouseRecorder pixels(false);
    MouseRecorder normalised(true);
    ASSERT_TRUE(mouse->AddEventReceiver(&pixels));
    ASSERT_TRUE(mouse->AddEventReceiver(&normalised));
    MouseEvent event;
    event.width = 200;
    event.height = 100;
    event.x = -5;
    event.y = 150;
    event.rawX = 10;
    event.rawY = 20;
    event.buttons = 1;
    event.pressed = 1;
    mouse->OnRawEvent(event);
    EXPECT_EQ(mouse->GetX(), 0.0f);
    EXPECT_EQ(mouse->GetY(), 100.0f);
    EXPECT_EQ(mouse->GetNormalisedX(), -1.0f);
    EXPECT_EQ(mouse->GetNormalisedY(), 1.0f);
    ASSERT_EQ(pixels.log.size(), 2u);
    EXPECT_EQ(pixels.log[0].kind, 'd');
    EXPECT_EQ(pixels.log[0].y, 100.0f);
    EXPECT_EQ(normalised.log[0].y, 1.0f);
    EXPECT_EQ(pixels.log[1].kind, 'm');
    event.x = 150;
    event.rawX = 4;
    event.rawY = 25;
    event.buttons = 0;
    event.pressed = 0;
    event.released = 1;
    event.wheel = -1.0f;
    mouse->OnRawEvent(event);
    EXPECT_EQ(mouse->GetDeltaX(), 6.0f);  // previous raw minus new raw
    EXPECT_EQ(mouse->GetDeltaY(), -5.0f);
    EXPECT_EQ(mouse->GetNormalisedX(), 0.5f);
    EXPECT_EQ(mouse->GetWheel(), -1.0f);
    EXPECT_EQ(mouse->GetAccumulatedButtons(), 1u);
    ASSERT_EQ(pixels.log.size(), 4u);
    EXPECT_EQ(pixels.log[2].kind, 'u');
    EXPECT_EQ(pixels.log[2].x, 150.0f);
    event.released = 0;
    mouse->OnRawEvent(event);  // same position, no edges: nothing called
    EXPECT_EQ(pixels.log.size(), 4u);
    event.buttons = 2;
    mouse->OnRawEvent(event);
    mouse->Update();
    event.buttons = 4;
    mouse->OnRawEvent(event);
    mouse->Update();
    EXPECT_EQ(mouse->GetButtonHistory(0), 4u);
    EXPECT_EQ(mouse->GetButtonHistory(1), 2u);
    EXPECT_EQ(mouse->GetUpdateCount(), 2u);
}

TEST_F(ListenerTest, NameMapFindsRegisteredListenersAndForgetsDestroyedOnes) {
    ASSERT_TRUE(SetUpPadListeners(2));
    PadListener* first = GetDefaultPadListener(0);
    EXPECT_EQ(FindPadListener("pad0"), nullptr);
    ASSERT_TRUE(RegisterPadListenerName("pad0", first));
    EXPECT_FALSE(RegisterPadListenerName("pad0", GetDefaultPadListener(1)));
    EXPECT_FALSE(RegisterPadListenerName("none", nullptr));
    EXPECT_EQ(FindPadListener("pad0"), first);
    EXPECT_EQ(FindPadListener(String("pad0")), first);
    ASSERT_TRUE(RegisterPadListenerName("pad1", GetDefaultPadListener(1)));
    UnregisterPadListenerName("pad1");
    EXPECT_EQ(FindPadListener("pad1"), nullptr);
    TearDownPadListeners();
    EXPECT_EQ(FindPadListener("pad0"), nullptr);
}

TEST_F(ListenerTest, ListenerSetCountsPerIndexAndRefusesDuplicates) {
    HidListeners set;
    set.SetCapacity(40);
    EXPECT_EQ(set.GetCapacity(), kHidListenerIndexCount);
    PadListener* a = new PadListener();
    PadListener* b = new PadListener();
    a->Attach(3);
    b->Attach(3);
    EXPECT_TRUE(set.Add(a));
    EXPECT_FALSE(set.Add(a));
    EXPECT_TRUE(set.Add(b));
    EXPECT_FALSE(set.Add(nullptr));
    EXPECT_EQ(set.GetCountAt(3), 2u);
    EXPECT_TRUE(set.Contains(a));
    set.DestroyAll();
    EXPECT_EQ(set.GetSize(), 0u);
    EXPECT_EQ(set.GetCountAt(3), 0u);
}

}  // namespace
