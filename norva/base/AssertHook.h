// The assertion hook: the object a layer installs to stand for it when assertions fail, and the report switch.
#pragma once

namespace norva::base::asserthook {

// The base of every assertion hook. Derived hooks add what their layer needs; the base only ends.
class AssertHook {
public:
    AssertHook() = default;
    virtual ~AssertHook();
    AssertHook(const AssertHook&) = delete;
    AssertHook& operator=(const AssertHook&) = delete;
};

// Installs hook (null removes the one installed) and returns the hook it replaces. The caller keeps ownership
// and keeps the hook alive while it is installed. Any thread.
AssertHook* InstallAssertHook(AssertHook* hook);
// The installed hook, or null. Any thread.
AssertHook* GetAssertHook();

// Switches assertion reports on or off (on until switched). Any thread.
void SetAssertReports(bool enabled);
// Whether failed assertions are reported. Any thread.
bool AreAssertReportsEnabled();

}  // namespace norva::base::asserthook
