// Shared by the tests of the script-facing data classes: a script state with the entity, data and body bases
// registered, running chunks for their result, a scratch folder, and writing entities to an entity file and
// reading them back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "qel/app/Data.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/HandlerSlotList.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/DataBody.h"
#include "qel/data/EntityClassDictionary.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/tests/LuaVMTestSupport.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/value/Path.h"

namespace qel::test {

// A fresh folder under the system's temporary folder, removed with its content at the end: by its destructor, or,
// when a test body ends its process with std::exit (ExpectInOwnProcess), by the static list at process exit.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 16 && folder_.empty(); ++attempt) {
            std::filesystem::path candidate = base / ("quorvex-dataclass-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) folder_ = candidate.string();
        }
        EXPECT_FALSE(folder_.empty());
        if (!folder_.empty()) Leftovers().folders.insert(folder_);
    }
    ~ScratchFolder() {
        if (folder_.empty()) return;
        Leftovers().folders.erase(folder_);
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Get() const { return folder_; }
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

private:
    // The folders still in use; what is left when the process exits is removed then.
    struct LeftoverFolders {
        std::set<std::string> folders;
        ~LeftoverFolders() {
            for (const std::string& folder : folders) {
                std::error_code error;
                std::filesystem::remove_all(folder, error);
            }
        }
    };
    static LeftoverFolders& Leftovers() {
        static LeftoverFolders leftovers;
        return leftovers;
    }

    std::string folder_;
};

// A state with Entity, Data and DataBody registered (and bound); the caller registers its classes afterwards, so
// that their class tables are bound into the state. The registry, the pool and the dictionary go at the end.
class DataClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        Data::RegisterClass();
        DataBody::RegisterClass();
        DataBodySet::RegisterClass();
    }
    void TearDown() override {
        impl::EntityClassDictionary::ReleaseInstance();
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    // Sets global name to entity.
    void SetEntity(const char* name, Entity* entity) {
        LuaPushEntity(state_, entity);
        test::SetGlobal(state_, name);
    }
    // Runs chunk; its first result as text (tostring), or "error: <message>" when it failed. The stack is left
    // as it was.
    std::string Run(const std::string& chunk) {
        const int top = lua_gettop(state_);
        std::string result;
        if (luaL_loadstring(state_, chunk.c_str()) != 0 || lua_pcall(state_, 0, 1, 0) != 0) {
            const char* message = lua_tostring(state_, -1);
            result = std::string("error: ") + (message != nullptr ? message : "?");
        } else {
            lua_getglobal(state_, "tostring");
            lua_insert(state_, -2);
            lua_call(state_, 1, 1);
            const char* text = lua_tostring(state_, -1);
            result = text != nullptr ? text : "?";
        }
        lua_settop(state_, top);
        return result;
    }

    lua_State* state_ = test::StartLuaVM();
};

// Whether text contains part.
inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Writes the entities (and what they hold) to an XML entity file at path and reads the file back: the entities
// read, in file order (empty when either step failed).
inline std::vector<EntityPtr> RoundTrip(std::initializer_list<Entity*> entities, const std::string& path) {
    std::vector<EntityPtr> read;
    {
        EntitySerializer writer;
        for (Entity* entity : entities) EXPECT_EQ(writer.AddEntity(entity), kResultOk);
        EXPECT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);
    }
    EntitySerializer reader;
    const Result result = reader.Read(Path(path.c_str()));
    EXPECT_TRUE(Succeeded(result)) << std::hex << result;
    for (uint32_t i = 0; i < reader.GetEntityCount(); ++i) read.push_back(reader.GetEntity(i));
    return read;
}

}  // namespace qel::test
