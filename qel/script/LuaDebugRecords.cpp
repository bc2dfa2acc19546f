// The debugger records' resizing, copying and dumps.
#include "qel/script/LuaDebugRecords.h"

#include "qel/script/LuaDebuggerCore.h"

namespace qel {

void LuaDebugBt::Resize(uint32_t count, bool keep) {
    if (count == 0) {
        frames = DynamicArray<Frame>();
        return;
    }
    if (!keep) frames.Clear();
    while (frames.count > count) frames.Erase(frames.count - 1);
    frames.SetCapacity(count);
    while (frames.count < count) frames.PushBack(Frame());
}

void LuaDebugBt::Dump() const {
    LuaDebuggerCore* core = GetLuaDebuggerCore();
    if (core == nullptr) return;
    for (const Frame& frame : frames) {
        core->LogPlain("%s(%s %u)", frame.function.GetText(), frame.source.GetText(), frame.line);
    }
}

void LuaDebugVar::CopyFrom(const LuaDebugVar& other) {
    if (this == &other) return;
    const bool differs = !(name == other.name) || scope != other.scope || !(typeText == other.typeText);
    const bool copiesValue = (other.flags & kFlagHasValue) != 0;
    flags = other.flags;
    scope = other.scope;
    typeText = other.typeText;
    children = other.children;
    if (copiesValue) value = other.value;
    if (copiesValue || differs) {
        flags |= kFlagChanged;
    } else {
        flags &= ~kFlagChanged;
    }
}

String LuaDebugVar::GetValueText() const {
    if ((flags & kFlagHasValue) == 0) return String();
    return value.ToText();
}

void LuaDebugVar::Dump() const {
    LuaDebuggerCore* core = GetLuaDebuggerCore();
    if (core == nullptr) return;
    if (scope == nullptr) {
        core->LogPlain("%s: not initialized.\n", name.GetText());
        return;
    }
    const String valueText = GetValueText();
    core->LogPlain("%s(%d):%s %s (qel)%s\n", scope, static_cast<int>(flags), name.GetText(), typeText.GetText(),
                   valueText.GetText());
}

void LuaDebugVarDB::Dump() const {
    for (const LuaDebugVar& variable : variables) variable.Dump();
}

void LuaDebugStack::Dump() const {
    LuaDebuggerCore* core = GetLuaDebuggerCore();
    if (core == nullptr) return;
    for (const Frame& frame : frames) {
        const String valueText = frame.variable.GetValueText();
        core->LogPlain("%s %d:%s qel(%s)\n", frame.variable.name.GetText(), static_cast<int>(frame.level),
                       frame.variable.typeText.GetText(), valueText.GetText());
    }
}

}  // namespace qel
