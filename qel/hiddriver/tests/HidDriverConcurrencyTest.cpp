// The scripted input driver under several threads: scripts queue from any thread while the driver's frames run.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qel/hid/Listener.h"
#include "qel/hiddriver/HidDriver.h"

namespace qel {
namespace {

using impl::HidDriver;
using impl::HidOperation;

constexpr uint32_t kProducerCount = 4;
constexpr uint32_t kPressesPerProducer = 200;
// Every press is due in this frame, far beyond what the producers overlap, so none can arrive late.
constexpr uint32_t kDueFrame = 64;

TEST(HidDriverConcurrency, OperationsQueuedFromManyThreadsWhileFramesRunAllArrive) {
    HidDriver* driver = new HidDriver();
    ASSERT_NE(driver, nullptr);
    driver->AddRef();
    PadListener* listener = new PadListener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(listener->Initialize());
    ASSERT_TRUE(RegisterPadListenerName("crowd", listener));
    const String name("crowd");

    driver->Enqueue(name, impl::kHidOpOverride, nullptr);
    driver->Execute();
    ASSERT_TRUE(listener->HasOverride());

    std::atomic<uint32_t> started{0};
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducerCount; ++p) {
        producers.emplace_back([&, p] {
            started.fetch_add(1);
            for (uint32_t i = 0; i < kPressesPerProducer; ++i) {
                HidOperation press;
                press.buttonMask = 1u << p;  // each producer its own button, held until the end
                press.dueFrame = kDueFrame;
                ASSERT_TRUE(driver->Enqueue(name, impl::kHidOpPress, &press));
            }
        });
    }
    // Frames run while the producers queue; the due frame is not reached before they are done.
    while (started.load() < kProducerCount) std::this_thread::yield();
    while (driver->GetFrame() < kDueFrame / 2) driver->Execute();
    for (std::thread& producer : producers) producer.join();
    while (driver->GetFrame() < kDueFrame - 1) driver->Execute();

    const HidDriver::OperationUnit* unit = driver->FindUnit(name);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->operations.size(), kProducerCount * kPressesPerProducer);
    EXPECT_EQ(unit->state.buttons, 0u);

    driver->Execute();  // the due frame
    EXPECT_TRUE(unit->operations.empty());
    EXPECT_EQ(unit->state.buttons, (1u << kProducerCount) - 1);

    UnregisterPadListenerName("crowd");
    delete listener;
    driver->Release();
}

// Many listeners, so that each driver frame takes long enough for queueing to overlap its start often.
constexpr uint32_t kRacedListenerCount = 1500;

TEST(HidDriverConcurrency, AnOperationQueuedWhileAFrameStartsRunsInsteadOfBeingDropped) {
    HidDriver* driver = new HidDriver();
    ASSERT_NE(driver, nullptr);
    driver->AddRef();
    std::vector<PadListener*> listeners;
    std::vector<String> names;
    for (uint32_t i = 0; i < kRacedListenerCount; ++i) {
        auto* listener = new PadListener();
        ASSERT_NE(listener, nullptr);
        ASSERT_TRUE(listener->Initialize());
        names.emplace_back(("raced" + std::to_string(i)).c_str());
        ASSERT_TRUE(RegisterPadListenerName(names.back(), listener));
        listeners.push_back(listener);
    }

    // Each name's list starts with its override; one that arrived after its frame would be dropped without
    // creating the override, which the listener shows.
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        for (const String& name : names) ASSERT_TRUE(driver->Enqueue(name, impl::kHidOpOverride, nullptr));
        producing.store(false, std::memory_order_release);
    });
    while (producing.load(std::memory_order_acquire)) driver->Execute();
    producer.join();
    driver->Execute();

    uint32_t missing = 0;
    for (PadListener* listener : listeners) missing += listener->HasOverride() ? 0 : 1;
    EXPECT_EQ(missing, 0u);

    for (uint32_t i = 0; i < kRacedListenerCount; ++i) {
        UnregisterPadListenerName(names[i]);
        delete listeners[i];
    }
    driver->Release();
}

}  // namespace
}  // namespace qel
