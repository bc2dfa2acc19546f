// The records a script debugger works with (sources, source points, back traces, stack frames, variables, the
// per-VM information) and their common base, whose Dump writes a record through the debugger core's log.
//
// The engine links no debugger, so nothing fills these records but their owners' construction; they keep the
// shapes a debugger protocol would fill and the dumps and copies it would rely on.
#pragma once

#include <cstdint>

#include "qel/fio/PathSpec.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/String.h"
#include "qel/value/Value.h"

namespace qel {

// The base of the debugger's objects. Dump writes nothing here.
class LuaDebuggerObject {
public:
    LuaDebuggerObject() = default;
    LuaDebuggerObject(const LuaDebuggerObject&) = default;
    LuaDebuggerObject& operator=(const LuaDebuggerObject&) = default;
    virtual ~LuaDebuggerObject() = default;

    virtual void Dump() const {}
};

// A source file: its name and its text. Compared and hashed by name.
class LuaDebugSrc : public LuaDebuggerObject {
public:
    LuaDebugSrc() = default;
    LuaDebugSrc(const String& name, const String& text) : name(name), text(text) {}

    friend bool operator==(const LuaDebugSrc& a, const LuaDebugSrc& b) { return a.name == b.name; }

    String name;
    String text;
};

// A position in a source: cleared text storage, two paths and three numbers.
class LuaDebugSrcpoint : public LuaDebuggerObject {
public:
    static constexpr uint32_t kTextSize = 128;

    char text[kTextSize] = {};
    fio::PathSpec firstPath;
    fio::PathSpec secondPath;
    int32_t values[3] = {0, 0, 0};
};

// A back trace: frames from the innermost out. Dump writes each frame as "%s(%s %u)".
class LuaDebugBt : public LuaDebuggerObject {
public:
    struct Frame {
        String function;
        String source;
        char kind = 'L';
        uint8_t flag = 1;
        uint32_t line = 0;
    };

    LuaDebugBt() = default;
    // Room for reserved frames, none in use.
    explicit LuaDebugBt(uint32_t reserved) { frames.SetCapacity(reserved); }

    // count frames; with keep the frames held stay and new ones start as defaults, without keep every frame
    // starts over. 0 frees the array. Throws std::bad_alloc when memory runs out.
    void Resize(uint32_t count, bool keep);
    uint32_t GetCount() const { return frames.count; }

    void Dump() const override;

    DynamicArray<Frame> frames;
};

// A variable of a scope, with its value and child variables (a table's fields).
class LuaDebugVar : public LuaDebuggerObject {
public:
    static constexpr uint32_t kFlagHasValue = 0x400;
    static constexpr uint32_t kFlagChanged = 0x20000;

    // Copies flags, scope, type text and children from other, and its value when it has one. The copy is
    // marked changed when the value was copied or the name, scope or type text differed, unmarked otherwise;
    // the name itself is kept.
    void CopyFrom(const LuaDebugVar& other);
    // "%s(%d):%s %s (qel)%s\n" (scope, flags, name, type text, value text), or "%s: not initialized.\n" with
    // the name when the variable has no scope.
    void Dump() const override;
    // The value's text, empty without a value.
    String GetValueText() const;

    uint32_t flags = 0;
    int16_t shortValues[2] = {0, 0};
    int32_t values[2] = {0, 0};
    const char* scope = nullptr;  // static text (a scope's kind), not owned
    String name;
    String typeText;
    Value value;
    DynamicArray<LuaDebugVar> children;
};

// A list of variables with room reserved at construction.
class LuaDebugVarDB : public LuaDebuggerObject {
public:
    explicit LuaDebugVarDB(uint32_t reserved = 0) { variables.SetCapacity(reserved); }

    // Dumps each variable in order.
    void Dump() const override;

    DynamicArray<LuaDebugVar> variables;
};

// The frames of a call stack, each a level and its variable. Dump writes "%s %d:%s qel(%s)\n" per frame.
class LuaDebugStack : public LuaDebuggerObject {
public:
    struct Frame {
        int32_t level = 0;
        LuaDebugVar variable;
    };

    void Dump() const override;

    DynamicArray<Frame> frames;
};

// What a debugger knows of one VM.
class LuaDebugVMInfo : public LuaDebuggerObject {
public:
    int32_t id = 0;
    uint8_t bytes[3] = {0, 0, 0};
    int32_t counters[10] = {};
    int16_t shortValues[4] = {};
    int32_t values[3] = {};
};

// Formats for one state: the state and a path.
class LuaDebugFormatter : public LuaDebuggerObject {
public:
    void* state = nullptr;  // the lua_State formatted for; cleared when the state closes
    fio::PathSpec path;
};

namespace impl {
template <class K>
struct KeyHasher;
// Sources hash by name id.
template <>
struct KeyHasher<LuaDebugSrc> {
    static uint64_t Hash(const LuaDebugSrc& source) { return source.name.GetId(); }
};
}  // namespace impl

}  // namespace qel
