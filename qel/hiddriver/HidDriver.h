// The scripted input driver: Lua scripts take over a named pad listener through the table "HidDriver" and feed it
// synthetic presses, sticks, triggers and waits; the driver applies the queued operations once per driver frame
// as a job of the engine job pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "qel/container/Queue.h"
#include "qel/hid/PadState.h"
#include "qel/job/Job.h"
#include "qel/job/StlAllocator.h"
#include "qel/string/StringId.h"
#include "qel/value/String.h"

namespace qel {
class JobPool;
}

namespace qel::impl {

// Operation types.
enum HidOperationType : uint8_t {
    kHidOpOverride = 0,          // "Override": zero the state, create the listener's override
    kHidOpRelease = 1,           // "Release": remove the override
    kHidOpImmediateRelease = 2,  // "IRelease": remove the override at once and end the list
    kHidOpFrame = 3,             // "Frame": delay every later operation
    kHidOpSleep = 4,             // "Sleep": wait in high-resolution time
    kHidOpPress = 5,             // "Input" "buttons"
    kHidOpButtonRelease = 6,     // "Input" "rbuttons", and the automatic release of a press
    kHidOpLeftStick = 7,
    kHidOpRightStick = 8,
    kHidOpLeftTrigger = 9,
    kHidOpRightTrigger = 10,
    kHidOpClear = 11,            // "Clear": zero the state
    kHidOpNone = 0xFF,           // a fresh operation
};

// Every button of the pad: the mask a press without a recognised name releases.
inline constexpr uint32_t kAllPadButtons = 0xFFFF;

// One queued operation.
struct HidOperation {
    // Zeroed; type kHidOpNone; both time stamps now.
    HidOperation();

    uint8_t done = 0;
    uint8_t type = kHidOpNone;
    uint8_t inProgress = 0;   // set while its list runs it
    uint32_t dueFrame = 0;    // driver frame in which it runs; 0 = the next one
    uint32_t frames = 0;      // parameter: frame count ("Frame") or hold frames (press)
    float seconds = 0.0f;     // parameter: seconds ("Sleep")
    uint64_t timerStart = 0;  // high-resolution tick
    uint64_t secondStamp = 0;
    uint32_t buttonMask = 0;
    int16_t leftStickX = 0;
    int16_t leftStickY = 0;
    int16_t rightStickX = 0;
    int16_t rightStickY = 0;
    int16_t leftTrigger = 0;
    int16_t rightTrigger = 0;
};

// Parses button names ("A", "START,L2", ...) into pad button bits; *recognised counts the names known. Names
// are separated by ','; unknown names are skipped. Any thread.
uint32_t ParseHidButtonNames(const char* text, uint32_t* recognised);

// The driver: a job of the engine job pool whose every run is one driver frame.
class HidDriver : public BigJob {
public:
    // One entry of the driver's queue.
    struct Task {
        uint32_t word = 0;
        String name;
        HidOperation operation;
    };

    // The operations of one listener name, and the pad state they build.
    struct OperationUnit {
        bool sleeping = false;
        std::vector<HidOperation, EngineStlAllocator<HidOperation>> operations;
        hid::PadState state;
    };

    HidDriver();
    ~HidDriver() override;

    // Engine-allocator storage; null when memory runs out.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Queues an operation of type for the listener name: a copy of operation (or a fresh one when null) with
    // the flags cleared and, when it carries no due frame, due in the next driver frame. A press with mask 0
    // queues a release of every button instead; a press with hold frames is followed by a release of its mask
    // that many frames later. False when the queue ran out of memory (the operation is lost). Any thread.
    bool Enqueue(const String& name, uint8_t type, const HidOperation* operation);
    // One driver frame: advances the frame counter, sorts the queued tasks into the lists and runs each list.
    // The job's thread (one at a time).
    void Execute();
    // The job body: Execute.
    void Run(JobContext* context) override;

    // The driver frame counter. Any thread.
    uint32_t GetFrame() const { return frame_.load(std::memory_order_acquire); }
    // The list of a name, or null. The job's thread (or any thread while no run is possible).
    const OperationUnit* FindUnit(const String& name) const;

private:
    // Runs one operation of unit; true when it is done.
    bool RunOperation(const String& name, OperationUnit& unit, size_t index);

    using UnitMap = std::unordered_map<StringId, OperationUnit, std::hash<StringId>, std::equal_to<StringId>,
                                       EngineStlAllocator<std::pair<const StringId, OperationUnit>>>;

    concurrent::Queue<Task> queue_;  // multi-producer; drained by Execute
    UnitMap units_;                  // the job's thread only
    // Held shared by Enqueue from reading the frame until its tasks are queued, and exclusively by Execute while
    // it advances the frame: a task is then always queued before the frame after the one it read begins, so it
    // is never drained after its due frame.
    std::shared_mutex frameLock_;
    std::atomic<uint32_t> frame_{0};  // incremented by Execute under frameLock_; read by any thread (acquire/release)
};

}  // namespace qel::impl

namespace qel {

// The name of the script table.
inline constexpr const char* kHidDriverTableName = "HidDriver";

// Creates the process-wide driver and registers the "HidDriver" table in every script state that exists, once
// (later calls do nothing and return the same driver); attaches the driver to pool when given. Null when the
// driver cannot be made. The thread that starts the engine core.
impl::HidDriver* RegisterHidDriver(JobPool* pool);
// The process-wide driver, or null. Any thread.
impl::HidDriver* GetHidDriver();
// Detaches the driver from its pool (when attached) and drops the process-wide reference; a later
// RegisterHidDriver makes a new one. The thread that ends the engine core, while its pool runs no cycle.
void UnregisterHidDriver();

}  // namespace qel
