// A FormatStringById hook for tests: every text comes out as "#id(arguments)", so a test that checks a built text
// compares the message ids and the arguments chosen, not words that live in string files.
//
// Rendering: the id in decimal; the arguments in order, separated by ",": integers in decimal, numbers with %g,
// texts as they stand. "#60948589()" is id 60948589 without arguments; "#17(3,Cup)" has two.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/text/StringTable.h"

namespace menucomponent::testing {

inline void RenderFormatCall(std::string& out, uint32_t id, const TextArgument* arguments, uint32_t count) {
    out = "#" + std::to_string(id) + "(";
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0) out += ",";
        switch (arguments[i].GetKind()) {
            case TextArgument::Kind::kInteger:
                out += std::to_string(arguments[i].GetInteger());
                break;
            case TextArgument::Kind::kFloating: {
                char number[32];
                std::snprintf(number, sizeof(number), "%g", arguments[i].GetFloating());
                out += number;
                break;
            }
            case TextArgument::Kind::kText:
                out += arguments[i].GetText();
                break;
        }
    }
    out += ")";
}

// Installs the recorder for its lifetime and puts back the hook it replaced.
class ScopedFormatRecorder {
public:
    ScopedFormatRecorder() : previous_(SetFormatByIdHook(&RenderFormatCall)) {}
    ~ScopedFormatRecorder() { SetFormatByIdHook(previous_); }
    ScopedFormatRecorder(const ScopedFormatRecorder&) = delete;
    ScopedFormatRecorder& operator=(const ScopedFormatRecorder&) = delete;

private:
    FormatByIdHook previous_;
};

}  // namespace menucomponent::testing
