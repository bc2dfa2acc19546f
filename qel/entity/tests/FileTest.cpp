// File entities: finding and creating files by path through creators chosen by extension, load requests
// stepped frame by frame, referrers and their notifications, file pointers (owners, copies, moves), waiting,
// reloading, resolvers, the loaded form, the existence test and the class's registration.
#include "qel/entity/File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file/tests/ScratchFolder.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/Script.h"
#include "qel/script/tests/LuaVMTestSupport.h"

namespace qel::test {
namespace {

// A file whose load takes a set number of UpdateLoad steps and then loads (or fails with failWith), following
// the subclass contract: SetLoaded, then a failure or NotifyLoaded.
class StepFile : public File {
public:
    explicit StepFile(const FileCreationRecord& record, const char* kind = "tst") : File(record), kind(kind) {}

    Result Reload() override {
        ++reloads;
        const int32_t state = GetLoadState();
        if (state != kLoadStateLoading && state != kLoadStateLoaded && state != kLoadStateFailed) {
            Fail(kResultFileNotLoaded);
            return kResultFileNotLoaded;
        }
        if (state == kLoadStateLoading) WaitForLoad();
        BeginReload();
        remaining = stepsPerLoad;
        RequestLoad();
        return kResultOk;
    }
    bool UpdateLoad() override {
        ++updates;
        const int32_t state = GetLoadState();
        if (state == kLoadStateLoaded || state == kLoadStateFailed) return false;
        if (state != kLoadStateLoading) {
            Fail(kResultFileNotLoaded);
            return false;
        }
        if (--remaining > 0) return true;
        SetLoaded();
        if (failWith != kResultOk) {
            Fail(failWith);
        } else {
            NotifyLoaded();
        }
        return false;
    }
    void Force(int32_t state) { SetLoadState(state); }
    void ForceFailure(Result result) { Fail(result); }

    const char* kind;
    int stepsPerLoad = 3;
    int remaining = 3;
    int updates = 0;
    int reloads = 0;
    Result failWith = kResultOk;
};

StepFile* AsStep(const FilePtr& pointer) { return static_cast<StepFile*>(pointer.Get()); }

int creatorCalls = 0;

FilePtr CreateTst(const FileCreationRecord& record) {
    ++creatorCalls;
    return FilePtr(new StepFile(record, "tst"), nullptr);
}

FilePtr CreateDefault(const FileCreationRecord& record) {
    ++creatorCalls;
    return FilePtr(new StepFile(record, "default"), nullptr);
}

// Records what it is told.
class RecordingCallback : public FileCallback {
public:
    void OnFileLoaded(const FileEvent& event) override {
        ++loaded;
        last = event;
    }
    void OnFileUnloaded(const FileEvent& event) override {
        ++unloaded;
        last = event;
    }
    int loaded = 0;
    int unloaded = 0;
    FileEvent last{nullptr, nullptr};
};

// Each test registers the creators it needs; the process-wide set is emptied around it.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        File::ClearCreators();
        creatorCalls = 0;
        ASSERT_EQ(File::RegisterCreator("tst", &CreateTst), kResultOk);
    }
    void TearDown() override { File::ClearCreators(); }

    // Steps frames until the file leaves state 1 or the frame budget ends; the frames used.
    static int StepUntilSettled(const FilePtr& file, int budget = 20) {
        int frames = 0;
        while (file->GetLoadState() == File::kLoadStateLoading && frames < budget) {
            File::UpdateLoads();
            ++frames;
        }
        return frames;
    }
};

TEST_F(FileTest, PathsWithAndWithoutDotSlashGiveOneFile) {
    const FilePtr first = File::GetOrCreateFile(Path("./table/a.tst"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetPath(), Path("table/a.tst"));
    EXPECT_EQ(first.GetOwner(), nullptr);
    const FilePtr second = File::GetOrCreateFile(Path("table/a.tst"));
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(creatorCalls, 1);
    EXPECT_EQ(File::GetFile(Path("table/a.tst")).Get(), first.Get());
    // GetFile matches the path exactly: no "./" is dropped there.
    EXPECT_FALSE(File::GetFile(Path("./table/a.tst")));
}

TEST_F(FileTest, CreatorsAreChosenByTheFileNamesExtension) {
    ASSERT_EQ(File::SetDefaultCreator(&CreateDefault), kResultOk);
    struct Case {
        const char* path;
        const char* kind;
    };
    const Case cases[] = {
        {"ext/a.tst", "tst"},
        {"ext/b.bin.tst", "tst"},
        {"ext/folder.tst/readme", "default"},  // the dot is in a folder name only
        {"ext/noextension", "default"},
        {"ext/c.other", "default"},
        {"ext/trailing.", "default"},
    };
    for (const Case& c : cases) {
        const FilePtr file = File::GetOrCreateFile(Path(c.path));
        ASSERT_TRUE(file) << c.path;
        EXPECT_STREQ(AsStep(file)->kind, c.kind) << c.path;
    }
}

FilePtr CreateNoExtension(const FileCreationRecord& record) {
    ++creatorCalls;
    return FilePtr(new StepFile(record, "none"), nullptr);
}

// The empty extension is an extension like any other: a dot only in a folder name gives it.
TEST_F(FileTest, PathsWithoutAnExtensionUseTheEmptyExtensionsCreator) {
    ASSERT_EQ(File::SetDefaultCreator(&CreateDefault), kResultOk);
    ASSERT_EQ(File::RegisterCreator("", &CreateNoExtension), kResultOk);
    EXPECT_STREQ(AsStep(File::GetOrCreateFile(Path("empty/folder.tst/readme")))->kind, "none");
    EXPECT_STREQ(AsStep(File::GetOrCreateFile(Path("empty/plain")))->kind, "none");
    EXPECT_STREQ(AsStep(File::GetOrCreateFile(Path("empty/trailing.")))->kind, "none");
    EXPECT_STREQ(AsStep(File::GetOrCreateFile(Path("empty/a.tst")))->kind, "tst");
    EXPECT_STREQ(AsStep(File::GetOrCreateFile(Path("empty/a.other")))->kind, "default");
}

TEST_F(FileTest, SecondCreatorsAreRefusedAndTheFirstStays) {
    EXPECT_EQ(File::RegisterCreator("tst", &CreateDefault), kResultFileCreatorExists);
    EXPECT_EQ(File::RegisterCreator(String("tst"), &CreateDefault), kResultFileCreatorExists);
    EXPECT_EQ(File::SetDefaultCreator(&CreateDefault), kResultOk);
    EXPECT_EQ(File::SetDefaultCreator(&CreateTst), kResultDefaultFileCreatorExists);
    EXPECT_STREQ(AsStep(File::GetOrCreateFile(Path("second/a.tst")))->kind, "tst");
    EXPECT_STREQ(AsStep(File::GetOrCreateFile(Path("second/a.x")))->kind, "default");
    EXPECT_EQ(static_cast<uint32_t>(kResultFileCreatorExists), 0x84E8902Eu);
    EXPECT_EQ(static_cast<uint32_t>(kResultDefaultFileCreatorExists), 0x84E89030u);
}

TEST_F(FileTest, WithoutACreatorNothingIsMadeOrEntered) {
    EXPECT_FALSE(File::GetOrCreateFile(Path("none/a.unknown")));
    EXPECT_FALSE(File::GetFile(Path("none/a.unknown")));
    EXPECT_EQ(creatorCalls, 0);
    FileCreationRecord record;
    record.path = Path("none/b.unknown");
    EXPECT_FALSE(File::CreateFile(record));
}

TEST_F(FileTest, CreateFileSkipsTheTableAndPassesTheRecordOn) {
    const FilePtr inTable = File::GetOrCreateFile(Path("create/a.tst"));
    FileCreationRecord record;
    record.path = Path("./create/a.tst");
    const FilePtr fresh = File::CreateFile(record);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.Get(), inTable.Get());
    EXPECT_EQ(fresh->GetPath(), Path("./create/a.tst"));  // the record reaches the creator unchanged
    EXPECT_EQ(creatorCalls, 2);
}

// Records the files a container was told of; its files stay out of the table.
class RecordingContainer : public FileContainer {
public:
    void OnFileCreated(const FileCreationRecord& record, File& file) override {
        paths.push_back(record.path);
        files.push_back(&file);
    }
    std::vector<Path> paths;
    std::vector<File*> files;
};

TEST_F(FileTest, FilesOfAContainerAreToldToItAndNotEnteredInTheTable) {
    RecordingContainer container;
    FileCreationRecord record;
    record.path = Path("package/a.tst");
    record.owner = &container;
    const FilePtr file = File::CreateFile(record);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetOwner(), &container);
    ASSERT_EQ(container.files.size(), 1u);
    EXPECT_EQ(container.files[0], file.Get());
    EXPECT_FALSE(File::GetFile(Path("package/a.tst")));
    // Its load requests are not queued either: only whoever waits for it steps it.
    file->RequestLoad();
    File::UpdateLoads();
    EXPECT_EQ(AsStep(file)->updates, 0);
}

TEST_F(FileTest, RequestedLoadsAreSteppedOncePerFrameUntilReferrersHearOnce) {
    RecordingCallback callback;
    FilePtr holder(File::GetOrCreateFile(Path("frames/a.tst")).Get(), &callback);
    StepFile* file = AsStep(holder);
    EXPECT_EQ(callback.loaded, 0);  // not loaded: joining tells nothing
    file->RequestLoad();
    file->RequestLoad();  // queued once
    EXPECT_EQ(file->GetLoadState(), File::kLoadStateLoading);

    for (int frame = 1; frame <= 2; ++frame) {
        File::UpdateLoads();
        EXPECT_EQ(file->updates, frame);
        EXPECT_EQ(file->GetLoadState(), File::kLoadStateLoading);
        EXPECT_EQ(callback.loaded, 0);
    }
    File::UpdateLoads();
    EXPECT_EQ(file->updates, 3);
    EXPECT_EQ(file->GetLoadState(), File::kLoadStateLoaded);
    EXPECT_EQ(callback.loaded, 1);
    EXPECT_EQ(callback.last.filePtr, &holder);
    EXPECT_EQ(callback.last.file, file);
    EXPECT_TRUE(callback.notified);

    // The loaded file leaves on the next frame without another step, and further frames leave it alone.
    File::UpdateLoads();
    File::UpdateLoads();
    EXPECT_EQ(file->updates, 3);
    EXPECT_EQ(callback.loaded, 1);
}

TEST_F(FileTest, AFailedFileIsNotRequestedAgain) {
    FilePtr holder = File::GetOrCreateFile(Path("failing/a.tst"));
    StepFile* file = AsStep(holder);
    file->failWith = kResultFileReadFailed;
    file->RequestLoad();
    StepUntilSettled(holder);
    EXPECT_EQ(file->GetLoadState(), File::kLoadStateFailed);
    EXPECT_EQ(file->GetLoadResult(), kResultFileReadFailed);
    const int updates = file->updates;
    file->RequestLoad();
    EXPECT_EQ(file->GetLoadState(), File::kLoadStateFailed);
    File::UpdateLoads();
    File::UpdateLoads();
    EXPECT_EQ(file->updates, updates);  // not queued
    file->SetLoaded();
    EXPECT_EQ(file->GetLoadState(), File::kLoadStateFailed);  // final for SetLoaded too
}

TEST_F(FileTest, WaitForLoadAnswersByState) {
    struct Case {
        int32_t state;
        Result failure;
        Result expected;
        int loadedCalls;
    };
    const Case cases[] = {
        {File::kLoadStateNotLoaded, kResultOk, kResultFileNotLoaded, 0},
        {3, kResultOk, kResultFileNotLoaded, 0},
        {File::kLoadStateLoaded, kResultOk, kResultOk, 1},
        {File::kLoadStateFailed, kResultFileReadFailed, kResultFileReadFailed, 0},
    };
    for (const Case& c : cases) {
        RecordingCallback callback;
        FilePtr holder(new StepFile(FileCreationRecord{Path("wait/a.tst")}), &callback);
        StepFile* file = AsStep(holder);
        if (c.state == File::kLoadStateFailed) {
            file->ForceFailure(c.failure);
        } else {
            file->Force(c.state);
        }
        callback.loaded = 0;
        EXPECT_EQ(file->WaitForLoad(), c.expected) << c.state;
        EXPECT_EQ(callback.loaded, c.loadedCalls) << c.state;
        EXPECT_EQ(file->updates, 0) << c.state;  // nothing is loaded by waiting outside state 1
    }
    EXPECT_EQ(static_cast<uint32_t>(kResultFileNotLoaded), 0x84E89060u);
}

TEST_F(FileTest, WaitForLoadStepsALoadingFileToItsEnd) {
    FilePtr loading = File::GetOrCreateFile(Path("wait/loading.tst"));
    AsStep(loading)->RequestLoad();
    EXPECT_EQ(loading->WaitForLoad(), kResultOk);
    EXPECT_EQ(AsStep(loading)->updates, 3);
    EXPECT_EQ(loading->GetLoadState(), File::kLoadStateLoaded);

    FilePtr failing = File::GetOrCreateFile(Path("wait/failing.tst"));
    AsStep(failing)->failWith = kResultFileOpenFailed;
    failing->RequestLoad();
    EXPECT_EQ(failing->WaitForLoad(), kResultFileOpenFailed);
    EXPECT_EQ(failing->GetLoadState(), File::kLoadStateFailed);
}

TEST_F(FileTest, ReferrersHearOfLoadsAndUnloadsOnlyWhileLoaded) {
    FilePtr keep = File::GetOrCreateFile(Path("refer/a.tst"));
    StepFile* file = AsStep(keep);

    // A file that never loaded: joining and leaving tell nothing.
    {
        RecordingCallback callback;
        {
            FilePtr pointer(file, &callback);
            EXPECT_TRUE(file->HasReferrer(&pointer));
        }
        EXPECT_EQ(callback.loaded + callback.unloaded, 0);
    }

    file->RequestLoad();
    StepUntilSettled(keep);
    ASSERT_EQ(file->GetLoadState(), File::kLoadStateLoaded);

    // Joining a loaded file tells at once; leaving it tells of the unload.
    RecordingCallback callback;
    auto pointer = std::make_unique<FilePtr>(file, &callback);
    EXPECT_EQ(callback.loaded, 1);
    EXPECT_EQ(callback.last.filePtr, pointer.get());
    // Notifications run as often as they like; each referrer hears of each load once.
    file->NotifyLoaded();
    file->NotifyLoaded();
    EXPECT_EQ(callback.loaded, 1);
    pointer.reset();
    EXPECT_EQ(callback.unloaded, 1);
    EXPECT_FALSE(callback.notified);

    // NotifyUnloaded tells the notified ones once; a second round tells nobody.
    RecordingCallback other;
    FilePtr again(file, &other);
    file->NotifyUnloaded();
    file->NotifyUnloaded();
    EXPECT_EQ(other.unloaded, 1);
    file->NotifyLoaded();
    EXPECT_EQ(other.loaded, 2);
}

// An owner object told through a FileCallbackT member.
struct ModelOwner {
    void OnFileLoaded(const FileEvent& event) {
        journal.push_back(std::string("loaded ") + event.file->GetPath().GetText());
    }
    void OnFileUnloaded(const FileEvent& event) {
        journal.push_back(std::string("unloaded ") + event.file->GetPath().GetText());
    }
    std::vector<std::string> journal;
    FileCallbackT<ModelOwner> callback{this};
    FilePtr model{nullptr, &callback};
};

TEST_F(FileTest, TypedCallbacksForwardToTheirObject) {
    FilePtr keep = File::GetOrCreateFile(Path("typed/a.tst"));
    keep->RequestLoad();
    ASSERT_EQ(keep->WaitForLoad(), kResultOk);
    ModelOwner owner;
    owner.model.Reset(keep.Get());
    owner.model.Reset(nullptr);
    const std::vector<std::string> expected = {"loaded typed/a.tst", "unloaded typed/a.tst"};
    EXPECT_EQ(owner.journal, expected);
}

TEST_F(FileTest, AddingAnEntryTwiceKeepsTheFirstAndStillTells) {
    FilePtr keep = File::GetOrCreateFile(Path("refer/twice.tst"));
    StepFile* file = AsStep(keep);
    file->RequestLoad();
    StepUntilSettled(keep);
    RecordingCallback first;
    RecordingCallback second;
    FilePtr pointer(file, &first);
    file->AddReferrer(&pointer, &second);  // the entry stays with first
    EXPECT_EQ(second.loaded, 1);           // but a loaded file tells the caller all the same
    file->NotifyUnloaded();
    EXPECT_EQ(first.unloaded, 1);
    EXPECT_EQ(second.unloaded, 0);
    file->RemoveReferrer(&pointer, &first);
    EXPECT_FALSE(file->HasReferrer(&pointer));
    file->RemoveReferrer(&pointer, &first);  // an address without entry changes nothing
}

TEST_F(FileTest, PointersWithAnOwnerMoveBetweenFilesAndKeepNoPathForNull) {
    FilePtr firstHold = File::GetOrCreateFile(Path("reset/one.tst"));
    FilePtr secondHold = File::GetOrCreateFile(Path("reset/two.tst"));
    File* first = firstHold.Get();
    File* second = secondHold.Get();
    RecordingCallback callback;
    FilePtr pointer(first, &callback);
    EXPECT_EQ(first->GetCount(), 2);
    EXPECT_TRUE(first->HasReferrer(&pointer));

    pointer.Reset(second);
    EXPECT_FALSE(first->HasReferrer(&pointer));
    EXPECT_TRUE(second->HasReferrer(&pointer));
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_EQ(second->GetCount(), 2);
    EXPECT_EQ(pointer.GetPath(), Path("reset/two.tst"));

    pointer.Reset(nullptr);
    EXPECT_FALSE(second->HasReferrer(&pointer));
    EXPECT_EQ(pointer.GetPath(), Path());
    EXPECT_EQ(pointer.GetOwner(), &callback);
    EXPECT_EQ(second->GetCount(), 1);

    // A pointer that holds only a path (a file reference not yet resolved) loses it on a reset to null.
    FilePtr pathOnly(Path("reset/never.tst"));
    EXPECT_EQ(pathOnly.GetPath(), Path("reset/never.tst"));
    pathOnly.Reset(nullptr);
    EXPECT_EQ(pathOnly.GetPath(), Path());
}

TEST_F(FileTest, CopiesHaveNoOwnerAndAssignmentKeepsTheTargetsOwner) {
    FilePtr hold = File::GetOrCreateFile(Path("copy/a.tst"));
    File* file = hold.Get();
    RecordingCallback callback;
    const FilePtr owned(file, &callback);

    const FilePtr copy(owned);
    EXPECT_EQ(copy.Get(), file);
    EXPECT_EQ(copy.GetOwner(), nullptr);
    EXPECT_EQ(copy.GetPath(), Path("copy/a.tst"));
    EXPECT_FALSE(file->HasReferrer(&copy));
    EXPECT_EQ(file->GetCount(), 3);

    RecordingCallback other;
    FilePtr assigned(nullptr, &other);
    assigned = copy;
    EXPECT_EQ(assigned.GetOwner(), &other);
    EXPECT_TRUE(file->HasReferrer(&assigned));

    // A source that holds a path but no file copies as empty: the path follows the file.
    const FilePtr pathOnly(Path("copy/only.tst"));
    const FilePtr pathCopy(pathOnly);
    EXPECT_EQ(pathCopy.GetPath(), Path());
    assigned = pathOnly;
    EXPECT_FALSE(assigned);
    EXPECT_EQ(assigned.GetPath(), Path());
    EXPECT_FALSE(file->HasReferrer(&assigned));
}

TEST_F(FileTest, MovingAnOwnedPointerReKeysItsEntryWithoutNotifications) {
    FilePtr hold = File::GetOrCreateFile(Path("move/a.tst"));
    StepFile* file = AsStep(hold);
    file->RequestLoad();
    StepUntilSettled(hold);
    RecordingCallback callback;
    FilePtr source(file, &callback);
    ASSERT_EQ(callback.loaded, 1);

    FilePtr moved(std::move(source));
    EXPECT_EQ(moved.GetOwner(), &callback);
    EXPECT_FALSE(source);
    EXPECT_EQ(source.GetOwner(), nullptr);
    EXPECT_TRUE(file->HasReferrer(&moved));
    EXPECT_FALSE(file->HasReferrer(&source));
    EXPECT_EQ(callback.loaded, 1);
    EXPECT_EQ(callback.unloaded, 0);
    EXPECT_EQ(file->GetCount(), 2);

    // Move assignment is a copy assignment that empties the source: the target keeps its own owner.
    RecordingCallback target;
    FilePtr assigned(nullptr, &target);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetOwner(), &target);
    EXPECT_EQ(callback.unloaded, 1);  // the source left
    EXPECT_EQ(target.loaded, 1);      // the target joined a loaded file
    EXPECT_FALSE(moved);
    EXPECT_EQ(file->GetCount(), 2);
}

TEST_F(FileTest, FilesAreFoundExactlyWhileTheyLive) {
    {
        const FilePtr file = File::GetOrCreateFile(Path("life/a.tst"));
        EXPECT_EQ(File::GetFile(Path("life/a.tst")).Get(), file.Get());
    }
    EXPECT_FALSE(File::GetFile(Path("life/a.tst")));
    // A request made by a file that then goes leaves nothing behind for the next frame to step.
    {
        FilePtr file = File::GetOrCreateFile(Path("life/b.tst"));
        file->RequestLoad();
    }
    File::UpdateLoads();
    {
        FilePtr file = File::GetOrCreateFile(Path("life/c.tst"));
        file->RequestLoad();
        File::UpdateLoads();  // now in progress
    }
    File::UpdateLoads();
}

// A newer file of the same path replaces the older one's entries; the older one's end must not remove them.
TEST_F(FileTest, AnOlderFileOfTheSamePathLeavesTheNewerOnesEntries) {
    FilePtr older = File::GetOrCreateFile(Path("same/a.tst"));
    older->RequestLoad();
    FileCreationRecord record;
    record.path = Path("same/a.tst");
    FilePtr newer = File::CreateFile(record);
    ASSERT_NE(newer.Get(), older.Get());
    EXPECT_EQ(File::GetFile(Path("same/a.tst")).Get(), newer.Get());
    newer->RequestLoad();
    older.Reset(nullptr);  // destroys the older file

    EXPECT_EQ(File::GetFile(Path("same/a.tst")).Get(), newer.Get());
    EXPECT_EQ(StepUntilSettled(newer), 3);
    EXPECT_EQ(newer->GetLoadState(), File::kLoadStateLoaded);
}

TEST_F(FileTest, ReloadRequestsReachTheFilesOfTheTable) {
    EXPECT_EQ(File::ReloadRequest(Path("reload/none.tst")), kResultOk);

    FilePtr idle = File::GetOrCreateFile(Path("reload/idle.tst"));
    EXPECT_EQ(File::ReloadRequest(Path("reload/idle.tst")), kResultFileNotLoaded);  // never loaded
    EXPECT_EQ(idle->GetLoadState(), File::kLoadStateFailed);

    RecordingCallback callback;
    FilePtr loaded(File::GetOrCreateFile(Path("reload/loaded.tst")).Get(), &callback);
    loaded->RequestLoad();
    StepUntilSettled(loaded);
    ASSERT_EQ(callback.loaded, 1);
    EXPECT_EQ(File::ReloadRequest(Path("reload/loaded.tst")), kResultOk);
    EXPECT_EQ(callback.unloaded, 1);
    EXPECT_EQ(loaded->GetLoadState(), File::kLoadStateLoading);
    StepUntilSettled(loaded);
    EXPECT_EQ(callback.loaded, 2);

    const int before = AsStep(idle)->reloads + AsStep(loaded)->reloads;
    EXPECT_EQ(File::ReloadRequestAll(), kResultOk);
    EXPECT_EQ(AsStep(idle)->reloads + AsStep(loaded)->reloads, before + 2);
}

// A resolver that finds files in its own list and creates them only when allowed.
class ListResolver : public FileResolver {
public:
    FilePtr FindFile(const Path& path) override {
        ++finds;
        for (const FilePtr& file : files) {
            if (file->GetPath() == path) return file;
        }
        return FilePtr();
    }
    bool AllowsCreation() const override { return allowCreation; }
    FilePtr CreateFile(const Path& path) override {
        ++creates;
        files.emplace_back(new StepFile(FileCreationRecord{path}, "resolver"), nullptr);
        return files.back();
    }
    std::vector<FilePtr> files;
    bool allowCreation = false;
    int finds = 0;
    int creates = 0;
};

TEST_F(FileTest, ThreadsWithAResolverGetItsFiles) {
    ListResolver resolver;
    resolver.allowCreation = true;
    {
        const ScopedThreadFileResolver scope(&resolver);
        EXPECT_EQ(GetThreadFileResolver(), &resolver);
        const FilePtr file = File::GetFileForCurrentThread(Path("thread/a.tst"));
        ASSERT_TRUE(file);
        EXPECT_STREQ(AsStep(file)->kind, "resolver");
        EXPECT_EQ(File::GetFileForCurrentThread(Path("thread/a.tst")).Get(), file.Get());
        EXPECT_EQ(resolver.creates, 1);
    }
    EXPECT_EQ(GetThreadFileResolver(), nullptr);
    EXPECT_STREQ(AsStep(File::GetFileForCurrentThread(Path("thread/b.tst")))->kind, "tst");
}

TEST_F(FileTest, LoadsResolveFilesThroughTheirResolverOrTheTable) {
    impl::EntityLoadContext context;
    EXPECT_FALSE(File::ResolveForLoad(Path(), context));

    // Without a resolver: the table's file, waited for. An unrequested file comes back unloaded, at once.
    const FilePtr idle = File::ResolveForLoad(Path("load/idle.tst"), context);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->GetLoadState(), File::kLoadStateNotLoaded);
    EXPECT_EQ(AsStep(idle)->updates, 0);
    FilePtr loading = File::GetOrCreateFile(Path("load/loading.tst"));
    loading->RequestLoad();
    EXPECT_EQ(File::ResolveForLoad(Path("load/loading.tst"), context).Get(), loading.Get());
    EXPECT_EQ(loading->GetLoadState(), File::kLoadStateLoaded);

    // With one: its file, or the one it creates when it may.
    ListResolver resolver;
    context.SetFileResolver(&resolver);
    EXPECT_EQ(GetLoadFileResolver(context), &resolver);
    EXPECT_FALSE(File::ResolveForLoad(Path("load/idle.tst"), context));
    EXPECT_EQ(resolver.creates, 0);
    resolver.allowCreation = true;
    const FilePtr created = File::ResolveForLoad(Path("load/idle.tst"), context);
    ASSERT_TRUE(created);
    EXPECT_STREQ(AsStep(created)->kind, "resolver");
    EXPECT_EQ(File::ResolveForLoad(Path("load/idle.tst"), context).Get(), created.Get());
    EXPECT_EQ(resolver.creates, 1);
}

TEST_F(FileTest, LoadedPointersResolveTheirPathThroughTheLoad) {
    const FilePtr table = File::GetOrCreateFile(Path("loaded/a.tst"));
    impl::EntityLoadContext context;
    const String text("loaded/a.tst");
    ASSERT_TRUE(context.AddString(text));

    // A saved image: the path's id only, and a file word that is no reference.
    alignas(FilePtr) unsigned char raw[sizeof(FilePtr)] = {};
    ::new (static_cast<void*>(raw)) FilePtr(Path(String(text.GetId())));
    auto* loaded = ::new (static_cast<void*>(raw)) FilePtr(context);
    EXPECT_EQ(loaded->Get(), table.Get());
    EXPECT_EQ(loaded->GetPath(), Path("loaded/a.tst"));
    EXPECT_STREQ(loaded->GetPath().GetText(), "loaded/a.tst");
    EXPECT_EQ(loaded->GetOwner(), nullptr);
    loaded->~FilePtr();

    // ResolveLoaded with an owner joins the file's referrers; a path nobody creates keeps its text.
    RecordingCallback callback;
    FilePtr pointer{Path(String(text.GetId()))};
    pointer.ResolveLoaded(context, &callback);
    EXPECT_EQ(pointer.Get(), table.Get());
    EXPECT_TRUE(table->HasReferrer(&pointer));
    const String missing("loaded/b.unknown");
    ASSERT_TRUE(context.AddString(missing));
    FilePtr unresolved{Path(String(missing.GetId()))};
    unresolved.ResolveLoaded(context, nullptr);
    EXPECT_FALSE(unresolved);
    EXPECT_STREQ(unresolved.GetPath().GetText(), "loaded/b.unknown");
}

TEST_F(FileTest, ExistsOnlyForRegularFiles) {
    const pf::test::ScratchFolder scratch("quorvex_entity_file");
    std::ofstream(scratch.Path("present.bin")) << "x";
    std::filesystem::create_directories(scratch.Path("folder"));
    EXPECT_TRUE(File::Exists(Path(scratch.Path("present.bin").c_str())));
    EXPECT_FALSE(File::Exists(Path(scratch.Path("folder").c_str())));
    EXPECT_FALSE(File::Exists(Path(scratch.Path("missing.bin").c_str())));
}

TEST_F(FileTest, TheClassIsRegisteredWithItsPathProperty) {
    File::RegisterClass();
    const EntityInfo* info = EntityInfo::FindClass(String("File"));
    ASSERT_EQ(info, File::GetStaticEntityInfo());
    EXPECT_EQ(info->superClass, Entity::GetStaticEntityInfo());
    EXPECT_EQ(info->allocationTag, kAllocationTagCore);
    EXPECT_EQ(info->version, 0);
    EXPECT_EQ(info->createFunc, nullptr);
    const PropertyInfo* property = info->FindAccessorProperty(String("path"));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->type, kTypePath);
    EXPECT_EQ(property->arraySize, 1u);
    ASSERT_NE(property->accessor, nullptr);
    EXPECT_EQ(property->accessor->flags & (PropertyAccessor::kFlagReadable | PropertyAccessor::kFlagWritable),
              PropertyAccessor::kFlagReadable);

    // The descriptor reads the file's own path.
    const FilePtr file = File::GetOrCreateFile(Path("class/a.tst"));
    const auto* stored = reinterpret_cast<const Path*>(reinterpret_cast<const unsigned char*>(file.Get()) +
                                                       property->offset);
    EXPECT_EQ(*stored, Path("class/a.tst"));
    EntityInfo::ShutdownRegistry();
}

// The class table "File" in a script state; the registry is emptied again afterwards.
class FileLuaTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        ASSERT_NE(state_, nullptr);
        DrainGlobalReleaseQueue();
        // From an empty registry, so that the registration binds the class tables into the new state.
        EntityInfo::ShutdownRegistry();
        ASSERT_EQ(EntityInfo::RegisterFromDescription(File::GetStaticEntityInfo()), kResultOk);
    }
    void TearDown() override {
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
        FileTest::TearDown();
    }

    // Runs chunk; the error text without Lua's location prefix, empty when it ran.
    std::string Run(const char* chunk) {
        if (luaL_dostring(state_, chunk) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_settop(state_, 0);
        const size_t location = message.find("]:");
        const size_t text = location == std::string::npos ? std::string::npos : message.find(": ", location + 2);
        return text == std::string::npos ? message : message.substr(text + 2);
    }

    lua_State* state_ = test::StartLuaVM();
};

TEST_F(FileLuaTest, ReloadRequestWantsAPathAndReportsFailures) {
    struct Row {
        const char* chunk;
        const char* error;
    };
    const Row rows[] = {
        {"File.ReloadRequest()", "arg1 must be a path string"},
        {"File.ReloadRequest('')", "arg1 must be a path string"},
        {"File.ReloadRequest(5)", "arg1 must be a path string"},
        {"File.ReloadRequest({})", "arg1 must be a path string"},
        {"assert(select('#', File.ReloadRequest('lua/none.tst')) == 0)", ""},  // no such file: nothing to do
        {"File.ReloadRequest('lua/idle.tst')", "ReloadRequest() failed: QEL_ERROR_UNKNOWN"},  // never loaded
        {"assert(select('#', File.ReloadRequest('lua/loaded.tst')) == 0)", ""},
    };
    const FilePtr idle = File::GetOrCreateFile(Path("lua/idle.tst"));
    const FilePtr loaded = File::GetOrCreateFile(Path("lua/loaded.tst"));
    loaded->RequestLoad();
    ASSERT_EQ(loaded->WaitForLoad(), kResultOk);
    for (const Row& row : rows) EXPECT_EQ(Run(row.chunk), row.error) << row.chunk;
    EXPECT_EQ(AsStep(loaded)->reloads, 1);
    EXPECT_EQ(loaded->GetLoadState(), File::kLoadStateLoading);

    EXPECT_EQ(Run("assert(select('#', File.ReloadRequestAll()) == 0)"), "");
    EXPECT_EQ(AsStep(loaded)->reloads, 2);
    EXPECT_EQ(AsStep(idle)->reloads, 2);
}

TEST_F(FileLuaTest, GetFileListTableListsTheTableAndKeepsItsFilesAlive) {
    EXPECT_EQ(Run("local list = File.GetFileListTable()\n"
                  "assert(type(list) == 'table' and next(list) == nil)"),
              "");
    auto first = std::make_unique<FilePtr>(File::GetOrCreateFile(Path("lua/list/a.tst")));
    const FilePtr second = File::GetOrCreateFile(Path("lua/list/b.tst"));
    File* firstFile = first->Get();
    lua_pushlightuserdata(state_, firstFile);
    test::SetGlobal(state_, "first");
    lua_pushlightuserdata(state_, second.Get());
    test::SetGlobal(state_, "second");
    EXPECT_EQ(Run("local list = File.GetFileListTable()\n"
                  "local count = 0\n"
                  "for path, file in pairs(list) do count = count + 1; assert(type(file) == 'userdata') end\n"
                  "assert(count == 2)\n"
                  "assert(list['lua/list/a.tst'] == first and list['lua/list/b.tst'] == second)"),
              "");
    // The table's files outlive their last pointer until the release queue drains.
    first.reset();
    EXPECT_EQ(File::GetFile(Path("lua/list/a.tst")).Get(), firstFile);
    DrainGlobalReleaseQueue();
    EXPECT_FALSE(File::GetFile(Path("lua/list/a.tst")));
    EXPECT_TRUE(File::GetFile(Path("lua/list/b.tst")));
}

}  // namespace
}  // namespace qel::test
