// The global "Qel" script library: the class table of the entity class "Qel", whose class functions reach the act
// mode, class information and exports, string-id declarations, the job pool's size, real paths, the platform
// name, quitting, the frame-rate mode and a Require that lets a module create its global.
#pragma once

#include <string>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"

namespace qel {

class Lua;

// The class behind the table; never instantiated.
class QelLibrary : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override;
    // "Qel", flags 0x20004, version 0, super class Entity, no properties. Built on first use.
    static EntityInfo* GetStaticEntityInfo();
    // Registers the class and declares the table with every function in every pooled state. Core start.
    static void RegisterEntity();
    // Declares the class table and its functions in one state.
    static void BindLua(Lua& context);
};

// The string-id declarations GenSid writes for the list at path (".qelsid" appended unless it ends so), into
// *header: false, writing nothing, when the file cannot be read, holds no pair, or repeats a string or a
// symbol's id.
bool GenerateSidHeader(const std::string& path, std::string* header);

}  // namespace qel
