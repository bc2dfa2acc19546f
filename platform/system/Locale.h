// The user's locale as the system's environment gives it, with a pin for tests and headless runs.
#pragma once

#include <string>

namespace pf {

// The user's locale text ("es_CL.UTF-8"): the pinned one when PinUserLocale set one, else LC_ALL, else
// LC_MESSAGES, else LANG, the first of them that is set and not empty; empty when none is. Any thread.
std::string GetUserLocale();
// Makes GetUserLocale answer locale ("" answers no locale) until unpinned with null. Any thread.
void PinUserLocale(const char* locale);

namespace impl {
// The choice GetUserLocale makes among the three variables' values (null: not set).
std::string PickUserLocale(const char* lcAll, const char* lcMessages, const char* lang);
}  // namespace impl

}  // namespace pf
