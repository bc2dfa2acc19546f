// qel::EntityUpdater, the data updater: decides whether an entity file's class versions are out of date and
// brings such a file up to date by running the external update script on it in a child process.
//
// Files it reads and writes (relative folders are taken from the working folder):
//   <data folder>updater/compatibility/entities.xml    compatibility list, read with RapidXml:
//       <compatibility><update><classes><class name="N" version="V"/>...</classes></update>...</compatibility>
//       (name, V): a file holding class N at version V or lower needs the update. A "class" without both
//       attributes, or whose version is no decimal number, is skipped.
//   <extra folder>updater/compatibility/entities.xml   the same, one per extra folder
//   <data folder>updater/compatibility/versions.xml    the current class versions, exported for the script
//   updater/<id>.update                                marker the script writes when it produced "<file>.u";
//                                                      <id>: the source path's string id, lower-case hex
// The script's command line (the text is kept exactly; the platform maps "cscript.exe" to our own host):
//   cscript.exe //Nologo "<script>" /datapath:"<base>;<extra>..." /qel:"<file>" /tgt:"" /dot:"<id>.update"
//     /proj:"<project>"
#pragma once

#include <cstdint>

#include "qel/container/HashMap.h"
#include "qel/fio/PathSpec.h"
#include "qel/kernel/SpinLock.h"
#include "qel/serial/OldEntityInfo.h"
#include "qel/string/StringId.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {
namespace impl {

// Paths hash by their string id, as strings do.
template <>
struct KeyHasher<Path> {
    static uint64_t Hash(const Path& key) { return key.GetId(); }
};

// The old-version table: one record per class name; a record's version set may grow in place, since the
// versions take no part in the key.
class OldVersionTable : public HashSet<OldEntityInfo> {
public:
    // The record of className, or null.
    OldEntityInfo* FindRecord(StringId className) {
        OldEntityInfo probe;
        probe.className = className;
        Entry* entry = FindEntry(probe);
        return entry != nullptr ? const_cast<OldEntityInfo*>(&entry->Key()) : nullptr;
    }

private:
    using Entry = HashSetEntry<OldEntityInfo>;
};

}  // namespace impl

class EntityUpdater {
public:
    // Extra folders AddDataFolder accepts.
    static constexpr uint32_t kMaxExtraFolders = 8;
    // How long a second caller for the same target waits between looks.
    static constexpr uint32_t kRunPollMs = 16;
    // Update's result when the script host could not be started, or the file was not sent to it; callers take
    // any negative result as "not updated".
    static constexpr int32_t kUpdateNotRun = -1;

    static constexpr const char* kCompatibilityListName = R"(updater\compatibility\entities.xml)";
    static constexpr const char* kVersionListName = R"(updater\compatibility\versions.xml)";
    static constexpr const char* kScriptName = R"(\updater\QelDataUpdater.wsf)";
    static constexpr const char* kMarkerPattern = "updater/%llx%s.update";
    // The marker's folder, left out of the "/dot" option.
    static constexpr const char* kMarkerFolder = "updater/";
    static constexpr const char* kUpdatedSuffix = ".u";
    static constexpr const char* kCommandLinePattern =
        "cscript.exe //Nologo \"%s\" /datapath:\"%s\" /qel:\"%s\" /tgt:\"%s\" /dot:\"%s\" /proj:\"%s\"%s%s%s%s%s";

    // A fresh updater: empty data folder and project path, no extra folders, list not loaded, paths stale.
    // Tests make their own; the engine uses GetInstance.
    EntityUpdater();
    EntityUpdater(const EntityUpdater&) = delete;
    EntityUpdater& operator=(const EntityUpdater&) = delete;
    ~EntityUpdater();

    // The process-wide updater, created on first use (under a lock) and handed to the core module, which
    // keeps it until its end; a use after that creates a new one. Null when memory runs out. Any thread.
    static EntityUpdater* GetInstance();
    // The process-wide updater set up for projectPath (the core framework's project path; empty without
    // one): the instance as it is when projectPath is the current project, else SetUp with the base folder
    // plus projectPath as extra folder and the start-up folder as data folder. Any thread.
    static EntityUpdater* GetForProject(const Path& projectPath);

    // For a project other than the current one: back to the state of a new updater with dataFolder and the one
    // extra folder; the same project changes nothing. Returns this. Any thread (under the state lock).
    EntityUpdater* SetUp(const Path& projectPath, const Path& dataFolder, const Path& extraFolder);
    // Appends an extra folder and marks the script paths stale; false, with nothing changed, when
    // kMaxExtraFolders are present. Any thread.
    bool AddDataFolder(const Path& folder);

    // True when a file holding the class (its name's string id) at version must be updated first: listed in
    // a compatibility list at this version or above, or older than the registered class of that name (a name
    // no class bears is never out of date). The first call after SetUp reads the lists. Any thread.
    bool IsClassOutOfDate(StringId classNameId, uint32_t version);
    // True at the first (class, version) pair of the map that IsClassOutOfDate finds out of date. Any thread.
    bool AnyClassOutOfDate(const HashMap<String, int>& classVersions);

    // Runs the update script on source and waits for it. On return target is the path to read and source the
    // file's path: both end in ".u", except after exit code 0 without a marker file, when source is the
    // original path and target its native path. Returns the script host's exit code, or kUpdateNotRun when it
    // could not be started or a path text would break the command line's quoting (a double quote in it, or a
    // backslash before its closing quote). Runs for one target never overlap. Any loading thread; blocks it.
    int32_t Update(Path& source, Path& target);

    // Snapshots for callers and tests (copies taken under the state lock).
    Path GetProjectPath() const;
    Path GetDataFolder() const;
    uint32_t GetExtraFolderCount() const;
    Path GetExtraFolder(uint32_t index) const;
    bool IsEntityListLoaded() const;
    bool AreScriptPathsStale() const;

    // The command line Update runs for the native source path and marker name, with the current script paths
    // (built when stale). Any thread.
    String BuildCommandLine(const String& nativeSource, const String& markerName);

private:
    // Under the export lock: writes the version list when classes registered since the last export.
    void ExportClassVersions();
    // Rebuilds the script path and data path list when stale. Under the state lock.
    void BuildScriptPaths();
    // Adds every valid (name, version) pair of the list at path to the old-version table. Under the state lock.
    void LoadCompatibilityList(const char* path);
    // Reads the compatibility lists when they are not loaded. Under the state lock.
    void LoadCompatibilityListsOnce();
    // Runs commandLine once no other run for target is in progress; the exit code or kUpdateNotRun.
    int32_t RunExclusive(const Path& target, const char* commandLine);
    bool AddDataFolderLocked(const Path& folder);

    mutable RecursiveSpinLock stateLock_;  // guards every field down to oldVersions_
    bool entityListLoaded_ = false;        // guarded by stateLock_
    bool scriptPathsStale_ = true;         // guarded by stateLock_
    fio::PathSpec scriptPath_;             // guarded by stateLock_
    String dataPathList_;                  // guarded by stateLock_
    Path dataFolder_;                      // guarded by stateLock_
    Path extraFolders_[kMaxExtraFolders];  // guarded by stateLock_
    uint32_t extraFolderCount_ = 0;        // guarded by stateLock_
    Path projectPath_;                     // guarded by stateLock_: the project last set up for
    impl::OldVersionTable oldVersions_;    // guarded by stateLock_

    RecursiveSpinLock exportLock_;         // serialises the version-list export
    RecursiveSpinLock runLock_;            // guards filesBeingUpdated_; never held while a script runs
    HashSet<Path> filesBeingUpdated_;      // guarded by runLock_: targets whose script run is in progress
};

}  // namespace qel
