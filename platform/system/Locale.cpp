// The user's locale read from the process environment, or the pinned one.
#include "platform/system/Locale.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace pf {
namespace {

std::mutex gPinLock;
std::optional<std::string> gPinned;  // gPinLock

}  // namespace

namespace impl {

std::string PickUserLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

}  // namespace impl

std::string GetUserLocale() {
    {
        std::lock_guard<std::mutex> guard(gPinLock);
        if (gPinned.has_value()) return *gPinned;
    }
    // Copied at once: the environment's own storage may change under another thread's setenv.
    return impl::PickUserLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

void PinUserLocale(const char* locale) {
    std::lock_guard<std::mutex> guard(gPinLock);
    if (locale == nullptr) {
        gPinned.reset();
    } else {
        gPinned = std::string(locale);
    }
}

}  // namespace pf
