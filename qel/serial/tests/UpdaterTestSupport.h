// What the data updater's tests share: registered classes with chosen versions, a scratch folder that is the
// current and the engine's working folder, the script host's stand-in set for a test, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file/tests/ScratchFolder.h"
#include "platform/process/Process.h"
#include "qel/entity/EntityInfo.h"
#include "qel/fio/PathSpec.h"
#include "qel/value/String.h"

namespace qel::test {

// Registers a class of that name at version, once per process (again after a registry shutdown).
inline void RegisterVersionedClass(const char* name, uint16_t version) {
    if (EntityInfo* existing = EntityInfo::FindClass(String(name))) {
        existing->SetVersion(version);
        return;
    }
    // Owned by the registry: the script-class form is the one whose memory the registry keeps.
    EntityInfo* info = EntityInfo::CreateScriptClass(String(name));
    ASSERT_NE(info, nullptr) << name;
    info->SetVersion(version);
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string WithBackslashes(std::string text) {
    for (char& c : text) c = c == '/' ? '\\' : c;
    return text;
}

inline std::string WithSlashes(std::string text) {
    for (char& c : text) c = c == '\\' ? '/' : c;
    return text;
}

// A scratch folder that is, for the test's life, both the process's current folder (where the script writes
// its marker) and the engine's working folder (the base folder of the script paths).
class ScratchWorkingFolder {
public:
    explicit ScratchWorkingFolder(const char* prefix) : scratch_(prefix) {
        previousCurrent_ = std::filesystem::current_path();
        previousWorking_ = fio::GetWorkingDirectory()->path.narrow.GetString();
        std::filesystem::current_path(scratch_.Root());
        fio::SetWorkingDirectory(scratch_.Path().c_str());
    }
    ~ScratchWorkingFolder() {
        fio::SetWorkingDirectory(previousWorking_.c_str());
        std::filesystem::current_path(previousCurrent_);
    }
    ScratchWorkingFolder(const ScratchWorkingFolder&) = delete;
    ScratchWorkingFolder& operator=(const ScratchWorkingFolder&) = delete;

    std::string Path(const std::string& relative = {}) const { return scratch_.Path(relative); }
    // The folder as the engine hands folders to the updater: backslashes and a trailing separator.
    std::string NativeFolder() const { return WithBackslashes(scratch_.Path()) + "\\"; }

private:
    pf::test::ScratchFolder scratch_;
    std::filesystem::path previousCurrent_;
    std::string previousWorking_;
};

// Sets the program that stands in for the script host for the test's life (empty: none), then restores it.
class ScriptHostStandIn {
public:
    explicit ScriptHostStandIn(const std::string& program)
        : previous_(pf::FindProgramStandIn(pf::kUpdateScriptHostName)) {
        pf::SetProgramStandIn(pf::kUpdateScriptHostName, program.c_str());
    }
    ~ScriptHostStandIn() { pf::SetProgramStandIn(pf::kUpdateScriptHostName, previous_.c_str()); }
    ScriptHostStandIn(const ScriptHostStandIn&) = delete;
    ScriptHostStandIn& operator=(const ScriptHostStandIn&) = delete;

private:
    std::string previous_;
};

}  // namespace qel::test
