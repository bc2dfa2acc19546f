// The data updater: compatibility lists, the class-version check, and the update script's runs.
#include "qel/serial/DataUpdater.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "qel/app/CoreModule.h"
#include "qel/entity/ClassExport.h"
#include "qel/entity/EntityInfo.h"
#include "qel/fio/Stream.h"
#include "qel/fs/File.h"
#include "qel/fs/Stream.h"
#include "qel/kernel/Allocator.h"
#include "qel/process/Process.h"
#include "qel/serial/VoidPtr.h"
#include "qel/serial/XmlNode.h"
#include "qel/thread/Thread.h"

namespace qel {
namespace {

// A compatibility list larger than this is not a list we wrote; it is ignored like a malformed one.
constexpr uint64_t kMaxCompatibilityListBytes = 16u << 20;

void DiscardText(const char*) {}

// The whole file at path (resolved by the file layer), or false when it cannot be read.
bool ReadWholeFile(const char* path, std::string* bytes) {
    fs::Stream* stream = fs::Stream::Create();
    if (stream == nullptr) return false;
    bool ok = false;
    Result result = kResultOk;
    if (Succeeded(stream->Open(&result, fio::PathSpec(path, 0), fio::kOpenRead))) {
        uint64_t size = 0;
        stream->GetSize(&result, &size);
        if (Succeeded(result) && size <= kMaxCompatibilityListBytes) {
            bytes->resize(static_cast<size_t>(size));
            uint64_t countRead = 0;
            ok = size == 0 || (Succeeded(stream->Read(&result, bytes->data(), size, &countRead)) && countRead == size);
        }
        stream->Close(&result);
    }
    delete stream;
    return ok;
}

// The decimal reading of the compatibility list: leading blanks and a sign accepted, the value kept as a
// 32-bit unsigned number (a negative one wraps, as the C library's conversion does). False without digits.
bool ParseDecimalVersion(const char* text, uint32_t* version) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) return false;
    *version = static_cast<uint32_t>(value);
    return true;
}

// A text that can stand between the command line's double quotes without ending them early: no double quote,
// and no backslash before the closing one (the splitter would read it as an escaped quote).
bool IsQuotable(const char* text) {
    const size_t length = std::strlen(text);
    if (std::strchr(text, '"') != nullptr) return false;
    return length == 0 || text[length - 1] != fio::kBackslash;
}

std::mutex instanceMutex;
EntityUpdater* instance = nullptr;  // guarded by instanceMutex; its holder belongs to the core module
SharedPtr<SharedObject> unheldInstance;  // guarded by instanceMutex: the holder the core module could not take

}  // namespace

EntityUpdater::EntityUpdater() = default;

EntityUpdater::~EntityUpdater() {
    // The core module lets go of the process-wide updater at its end; a later first use makes a new one.
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (instance == this) instance = nullptr;
}

EntityUpdater* EntityUpdater::GetInstance() {
    EntityUpdater* created = nullptr;
    VoidPtr::Pointer<EntityUpdater>* holder = nullptr;
    {
        // Loads run on several threads: the first use must create one updater, never two.
        std::lock_guard<std::mutex> lock(instanceMutex);
        if (instance != nullptr) return instance;
        created = VoidPtr::Pointer<EntityUpdater>::NewHeld();
        if (created == nullptr) return nullptr;
        holder = VoidPtr::Pointer<EntityUpdater>::Create(created);
        if (holder != nullptr) instance = created;
    }
    if (holder == nullptr) {
        created->~EntityUpdater();
        Free(created);
        return nullptr;
    }
    // Outside the instance lock: the core module's end releases its held objects, and the updater's destructor
    // takes the instance lock.
    const SharedPtr<SharedObject> held(holder);
    if (Failed(GetCoreModule()->HoldObject(held))) {
        // Without room in the core module's list the updater stays for the life of the process.
        std::lock_guard<std::mutex> lock(instanceMutex);
        unheldInstance = held;
    }
    return created;
}

EntityUpdater* EntityUpdater::GetForProject(const Path& projectPath) {
    EntityUpdater* updater = GetInstance();
    if (updater == nullptr) return nullptr;
    if (updater->GetProjectPath() == projectPath) return updater;

    fio::PathSpec extra(*fio::GetWorkingDirectory());
    extra.Join(projectPath.GetText());
    extra.UseSlashes();
    extra.AddTrailingSeparator();
    extra.UseBackslashes();
    fio::PathSpec data(*fio::GetStartDirectory());
    data.AddTrailingSeparator();
    data.UseBackslashes();
    return updater->SetUp(projectPath, Path(data.path.narrow.GetText()), Path(extra.path.narrow.GetText()));
}

EntityUpdater* EntityUpdater::SetUp(const Path& projectPath, const Path& dataFolder, const Path& extraFolder) {
    ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
    if (projectPath == projectPath_) return this;
    entityListLoaded_ = false;
    for (Path& folder : extraFolders_) folder = Path();
    extraFolderCount_ = 0;
    dataFolder_ = dataFolder;
    scriptPathsStale_ = true;
    AddDataFolderLocked(extraFolder);
    projectPath_ = projectPath;
    return this;
}

bool EntityUpdater::AddDataFolder(const Path& folder) {
    ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
    return AddDataFolderLocked(folder);
}

bool EntityUpdater::AddDataFolderLocked(const Path& folder) {
    if (extraFolderCount_ >= kMaxExtraFolders) return false;
    extraFolders_[extraFolderCount_++] = folder;
    scriptPathsStale_ = true;
    return true;
}

Path EntityUpdater::GetProjectPath() const {
    ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
    return projectPath_;
}

Path EntityUpdater::GetDataFolder() const {
    ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
    return dataFolder_;
}

uint32_t EntityUpdater::GetExtraFolderCount() const {
    ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
    return extraFolderCount_;
}

Path EntityUpdater::GetExtraFolder(uint32_t index) const {
    ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
    return index < extraFolderCount_ ? extraFolders_[index] : Path();
}

bool EntityUpdater::IsEntityListLoaded() const {
    ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
    return entityListLoaded_;
}

bool EntityUpdater::AreScriptPathsStale() const {
    ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
    return scriptPathsStale_;
}

void EntityUpdater::LoadCompatibilityList(const char* path) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return;
    XmlDocument document;
    if (Failed(document.Parse(bytes.data(), bytes.size()))) return;
    const XmlNode compatibility = document.FirstChild("compatibility");
    if (!compatibility) return;
    for (XmlNode update = compatibility.FirstChild("update"); update; update = update.NextSibling()) {
        if (std::strcmp(update.GetName(), "update") != 0) continue;
        const XmlNode classes = update.FirstChild("classes");
        for (XmlNode entry = classes.FirstChild("class"); entry; entry = entry.NextSibling()) {
            if (std::strcmp(entry.GetName(), "class") != 0) continue;
            const char* name = entry.GetAttribute("name");
            const char* versionText = entry.GetAttribute("version");
            uint32_t version = 0;
            if (name == nullptr || versionText == nullptr || !ParseDecimalVersion(versionText, &version)) continue;
            const String className(name);
            OldEntityInfo* record = oldVersions_.FindRecord(className.GetId());
            if (record == nullptr) {
                OldEntityInfo fresh;
                fresh.className = className.GetId();
                fresh.versions.PushBack(version);
                oldVersions_.Insert(fresh);
                continue;
            }
            // The set stays ascending and without repeats.
            uint32_t at = 0;
            while (at < record->versions.count && record->versions[at] < version) ++at;
            if (at < record->versions.count && record->versions[at] == version) continue;
            record->versions.Insert(at, version);
        }
    }
}

void EntityUpdater::LoadCompatibilityListsOnce() {
    if (entityListLoaded_) return;
    oldVersions_.Clear();
    const auto load = [this](const Path& folder) {
        fio::PathSpec list(folder.GetText(), 0);
        list.Append(kCompatibilityListName);
        list.UseSlashes();
        LoadCompatibilityList(list.path.narrow.GetText());
    };
    load(dataFolder_);
    for (uint32_t i = 0; i < extraFolderCount_; ++i) load(extraFolders_[i]);
    entityListLoaded_ = true;
}

bool EntityUpdater::IsClassOutOfDate(StringId classNameId, uint32_t version) {
    {
        ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
        LoadCompatibilityListsOnce();
        OldEntityInfo* record = oldVersions_.FindRecord(classNameId);
        // The set is ascending: its last version is its largest.
        if (record != nullptr && record->versions.count > 0 &&
            record->versions[record->versions.count - 1] >= version) {
            return true;
        }
    }
    return version < EntityInfo::GetClassVersion(String(classNameId));
}

bool EntityUpdater::AnyClassOutOfDate(const HashMap<String, int>& classVersions) {
    for (const auto& entry : classVersions) {
        if (IsClassOutOfDate(entry.Key().GetId(), static_cast<uint32_t>(entry.Value()))) return true;
    }
    return false;
}

void EntityUpdater::ExportClassVersions() {
    ScopedSpinLock<RecursiveSpinLock> lock(exportLock_);
    fio::PathSpec target(GetDataFolder().GetText(), 0);
    target.Append(kVersionListName);
    target.UseSlashes();
    WriteClassVersions(target.path.narrow.GetText());
}

void EntityUpdater::BuildScriptPaths() {
    if (!scriptPathsStale_) return;
    fio::PathSpec base(*fio::GetWorkingDirectory());
    base.UseBackslashes();
    base.RemoveTrailingSeparator();
    const KernelString baseText = base.path.narrow;

    scriptPath_.Set(baseText.GetText(), 0);
    scriptPath_.Append(kScriptName);
    scriptPath_.UseSlashes();

    KernelString list = baseText;
    for (uint32_t i = 0; i < extraFolderCount_; ++i) {
        fio::PathSpec folder(extraFolders_[i].GetText(), 0);
        folder.ResolveNative(0);
        folder.RemoveTrailingSeparator();
        list.Append(';');
        list.Append(folder.path.narrow);
    }
    dataPathList_ = String(list);
    scriptPathsStale_ = false;
}

String EntityUpdater::BuildCommandLine(const String& nativeSource, const String& markerName) {
    KernelString script;
    String dataPaths;
    String project;
    {
        ScopedSpinLock<RecursiveSpinLock> lock(stateLock_);
        BuildScriptPaths();
        script = scriptPath_.path.narrow;
        dataPaths = dataPathList_;
        project = projectPath_;
    }
    for (const char* field : {script.GetText(), dataPaths.GetText(), nativeSource.GetText(), markerName.GetText(),
                              project.GetText()}) {
        if (!IsQuotable(field)) return String();
    }
    return String::Format(kCommandLinePattern, script.GetText(), dataPaths.GetText(), nativeSource.GetText(), "",
                          markerName.GetText(), project.GetText(), "", "", "", "", "");
}

int32_t EntityUpdater::Update(Path& source, Path& target) {
    ExportClassVersions();

    const Path original = source;
    fio::PathSpec native(original.GetText(), 0);
    native.ResolveNative(0);
    const String nativeText(native.path.narrow.GetText());

    const String marker = String::Format(kMarkerPattern, static_cast<unsigned long long>(original.GetId()), "");
    const size_t folderLength = std::strlen(kMarkerFolder);
    const String markerName(marker.GetText() + (marker.GetLength() >= folderLength ? folderLength : 0));

    // A text that would break the quoting is never handed to the script: the paths stay as the caller gave them.
    const String commandLine = BuildCommandLine(nativeText, markerName);
    if (commandLine.IsEmpty()) return kUpdateNotRun;

    target = Path(nativeText + kUpdatedSuffix);
    source = Path(original + kUpdatedSuffix);

    const int32_t result = RunExclusive(target, commandLine.GetText());
    if (result == 0 && !fio::File(marker.GetText()).Exists()) {
        target = Path(nativeText);
        source = original;
    }
    return result;
}

int32_t EntityUpdater::RunExclusive(const Path& target, const char* commandLine) {
    for (;;) {
        runLock_.Lock();
        if (!filesBeingUpdated_.Contains(target)) break;
        runLock_.Unlock();
        Thread::Sleep(kRunPollMs);
    }
    const bool entered = filesBeingUpdated_.Insert(target);
    runLock_.Unlock();
    // Without room to record the run, two runs for this target could overlap: better not to run at all.
    if (!entered) return kUpdateNotRun;

    const int32_t result = RunProcess(commandLine, kProcessNoWindow | kProcessCaptureOutput, DiscardText,
                                      DiscardText, nullptr, 0);

    runLock_.Lock();
    filesBeingUpdated_.Erase(target);
    runLock_.Unlock();
    return result;
}

}  // namespace qel
