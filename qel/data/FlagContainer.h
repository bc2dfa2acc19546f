// qel::FlagContainer: a set of named flags kept as bits, whose names come from an enumeration registered by
// name; scripts make containers and set, clear and test flags by name.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/String.h"

namespace qel {

class EnumInfo;
class Lua;

namespace impl {
class EntityLoadContext;
}  // namespace impl

// Flag v (the entry of a name in the enumeration named by "string") is bit v mod 32 of status word v / 32. The
// status words are sized by the loaded data and never grow: a flag beyond them is never set or cleared, and the
// checks treat its name as one the enumeration lacks. A container a script makes has no words at all.
//
// Properties (not published): "status" (uint32 DynamicArray), "string" (String, the enumeration's name). Class
// "FlagContainer", version 0, super class Entity, loadable. Script class "FlagContainer": calling it makes an
// empty container; methods "Set", "Add", "Reset", "Check", "OrCheck", "AndCheck", "AllClear", "GetString",
// "GetStatusString".
//
// Threads: one thread at a time (its script's).
class FlagContainer : public Entity {
public:
    static constexpr uint32_t kBitsPerWord = 32;

    // No status words, no enumeration name, flag count 0.
    FlagContainer() = default;
    // The loaded words and enumeration name stay.
    explicit FlagContainer(impl::EntityLoadContext& context);
    ~FlagContainer() override = default;

    const EntityInfo& GetEntityInfo() const override;
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class with its Lua binding. Main thread (the core module's start).
    static void RegisterEntity();
    // A new, empty container from the entity block heap (what the script's class call makes).
    static EntityPtr Create();

    // The enumeration named by "string" (made empty in the registry when absent); null only without memory.
    EnumInfo* GetEnum() const;
    // The flag of a name, into *flag; false when the enumeration lacks the name or the flag lies beyond the
    // status words.
    bool FindFlag(const String& name, uint32_t* flag) const;

    // Sets, respectively clears, the flag of name; false (nothing changed) when FindFlag fails.
    bool SetFlag(const String& name);
    bool ClearFlag(const String& name);
    // Whether the flag of name is set; false when FindFlag fails.
    bool IsFlagSet(const String& name) const;
    // Clears every status word.
    void ClearAll();
    // The names of the set flags in flag order, each followed by one blank (a flag the enumeration does not name
    // adds the blank alone); the text is kept in the status text and returned.
    const String& BuildStatusString();

    DynamicArray<uint32_t> status;  // reflected: "status"
    String enumName;                // reflected: "string"
    int32_t flagCount = 0;          // kept with the container; nothing reads or updates it
    String statusText;              // the last BuildStatusString

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    static int LuaCall(Lua& context);
    int LuaSet(Lua& context);
    int LuaAdd(Lua& context);
    int LuaReset(Lua& context);
    int LuaOrCheck(Lua& context);
    int LuaAndCheck(Lua& context);
    int LuaAllClear(Lua& context);
    int LuaGetString(Lua& context);
    int LuaGetStatusString(Lua& context);
};

}  // namespace qel
