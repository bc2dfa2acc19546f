// Lua class tables: the global table that stands for an entity class in a script state, the trampolines behind
// the functions bound into it, the class declaration that adds them, and binding a class into every live state.
//
// A class table is a global named after the class and is its own metatable:
//   "_className"  the class name
//   "__index"     closure of LuaClassIndex over (the super class's table or nil, the class name): a readable
//                 static (class-wide) property of the class reads as its value; any other key the table lacks
//                 is looked up in the super class's table, so inherited functions are found
//   "__newindex"  closure of LuaClassNewIndex over (the class name): a writable static property is set; any
//                 other key is stored in the table (scripts may add fields and functions)
//   functions     closures of a trampoline whose one upvalue is a full userdata cell saying what to call; a
//                 plain function's cell holds the whole native function pointer (pointer-sized)
// The engine writes every field raw, so the table's own "__newindex" never sees them.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/script/Lua.h"
#include "qel/value/String.h"

namespace qel {

// A plain function of a class table.
using LuaFunction = int (*)(Lua& context);

namespace impl {

// Calls the member function whose pointer is stored at method (an int (T::*)(Lua&)) on entity as a T, its address
// moved by adjustment bytes first. One instance per class T, so that the call is made on the class the member
// belongs to.
using LuaMethodInvoker = int (*)(Entity* entity, const void* method, int32_t adjustment, Lua& context);

// Every member-function pointer of an entity class has this size (the Itanium form: function and this-adjustment).
inline constexpr size_t kLuaMethodPointerSize = sizeof(int (Entity::*)(Lua&));

// The upvalue cell of a plain function: the whole function pointer.
struct LuaFunctionCell {
    LuaFunction function;
};
// The upvalue cell of a member function: how to call it, the whole member-function pointer, the bytes added to the
// object's address before the call, and the class the entity must be a kind of (a static class description,
// which outlives every state).
struct LuaMethodCell {
    LuaMethodInvoker invoke;
    alignas(void*) unsigned char method[kLuaMethodPointerSize];
    int32_t adjustment;
    const EntityInfo* classInfo;
};

static_assert(sizeof(LuaFunctionCell) == sizeof(void*), "a function pointer is kept whole");
static_assert(kLuaMethodPointerSize >= sizeof(void*), "a member-function pointer is kept whole");

template <class T>
int InvokeLuaMethod(Entity* entity, const void* method, int32_t adjustment, Lua& context) {
    int (T::*member)(Lua&) = nullptr;
    std::memcpy(static_cast<void*>(&member), method, sizeof(member));
    T* object = static_cast<T*>(entity);
    if (adjustment != 0) object = reinterpret_cast<T*>(reinterpret_cast<char*>(object) + adjustment);
    return (object->*member)(context);
}

}  // namespace impl

// Declares the class table className in state: the global is created (raw) when it is not a table, then its
// "_className", "__index" (over the global table superName, nil when superName is empty or names no table) and
// "__newindex" are set and it becomes its own metatable. Declaring again keeps the table and its functions and
// renews the handlers. Leaves the class table on the stack. Raises a Lua error when memory runs out.
void LuaDeclareClass(lua_State* state, const String& className, const String& superName);
// Declares the class table of info, first declaring (and popping) the table of every ancestor that has none in
// this state, so that the chain of "__index" lookups reaches the root class. Leaves the class table on the stack.
void LuaDeclareClassTableChain(lua_State* state, const EntityInfo& info);

// The class tables' metamethods (see the top of this file). A static property reads as its script form (an
// enumeration as its name, raising "cannot get an enum value!" for a number without one); a text that names no
// entry of a static enumeration property raises "value \"<text>\" cannot be converted to enum \"<name>\".".
int LuaClassIndex(lua_State* state);
int LuaClassNewIndex(lua_State* state);
// The trampoline behind plain functions: makes the call's wrapping context, calls the function in upvalue 1's
// cell and returns its result count; a C++ exception becomes a Lua error.
int LuaMethodTrampoline(lua_State* state);

// Declares one class's table in the state of a context and binds its functions: made by the class's binder
// function, it declares the class table with the class's real super class (declaring missing ancestors first;
// the table stays on the stack for the declaration's life) and adds functions to it in call order. Each added
// function is recorded in the class's `functions` map under the registry's write lock, a second binding of a
// name overwriting the entry. A failure (no memory) raises a Lua error or throws std::bad_alloc; binding runs in
// a protected call. The thread that owns the state.
class LuaClassDeclaration {
public:
    LuaClassDeclaration(Lua* context, EntityInfo& info) : LuaClassDeclaration(*context, info) {}
    LuaClassDeclaration(Lua& context, EntityInfo& info);
    LuaClassDeclaration(const LuaClassDeclaration&) = delete;
    LuaClassDeclaration& operator=(const LuaClassDeclaration&) = delete;
    // Pops the class table.
    ~LuaClassDeclaration();

    // A plain function of the class table (no entity argument is checked), recorded as {name, not a member}.
    LuaClassDeclaration& AddMethod(const char* name, LuaFunction function);

    // A member function of T (the bound class or one of its bases). The thunk checks that argument 1 is an
    // entity of the bound class and calls the member on it as a T; adjustment (bytes) is added to that address
    // before the call (0 for members of the class itself).
    template <class T>
    LuaClassDeclaration& AddMethod(const char* name, int (T::*method)(Lua& context), int32_t adjustment = 0) {
        static_assert(std::is_base_of_v<Entity, T>, "methods belong to entity classes");
        static_assert(sizeof(method) == impl::kLuaMethodPointerSize, "member-function pointers have one size");
        impl::LuaMethodCell cell{&impl::InvokeLuaMethod<T>, {}, adjustment, &info_};
        std::memcpy(cell.method, static_cast<const void*>(&method), sizeof(method));
        return AddMethodCell(name, cell);
    }
    // The plain form of AddMethod under the name the engine's older bindings use.
    LuaClassDeclaration& AddFunction(const char* name, LuaFunction function) { return AddMethod(name, function); }

    lua_State* GetState() const { return context_.GetState(); }

private:
    LuaClassDeclaration& AddMethodCell(const char* name, const impl::LuaMethodCell& cell);
    // Stores the closure on top of the stack in the class table under name and records the function.
    void Store(const char* name, uint8_t isMember);

    Lua& context_;
    EntityInfo& info_;
    int tableIndex_;  // absolute stack index of the class table
};

// The name the engine's bindings were first written against.
using LuaClassBinder = LuaClassDeclaration;

// Runs binder in every live state, each in a fresh context through the engine's protected call (a failure in one
// state leaves that state's table partial and the others bound). Returns the number of states where it failed.
// While no state runs a script (class registration). Any thread.
uint32_t LuaBindInAllStates(EntityInfo::LuaBinder binder);

}  // namespace qel
