// The installed assertion hook and the report switch.
#include "norva/base/AssertHook.h"

#include <atomic>

namespace norva::base::asserthook {

namespace {

// Installed and read from any thread: the pointer is published with release and read with acquire, so a
// reader sees the hook fully made; the switch stands alone and needs no order.
std::atomic<AssertHook*> gHook{nullptr};
std::atomic<bool> gReportsEnabled{true};

}  // namespace

AssertHook::~AssertHook() {
    // A hook that ends while installed must not be reached afterwards.
    AssertHook* self = this;
    gHook.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

AssertHook* InstallAssertHook(AssertHook* hook) { return gHook.exchange(hook, std::memory_order_acq_rel); }

AssertHook* GetAssertHook() { return gHook.load(std::memory_order_acquire); }

void SetAssertReports(bool enabled) { gReportsEnabled.store(enabled, std::memory_order_relaxed); }

bool AreAssertReportsEnabled() { return gReportsEnabled.load(std::memory_order_relaxed); }

}  // namespace norva::base::asserthook
