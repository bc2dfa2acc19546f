// The abstract base of block packages, and the process-wide objects block streaming shares: the block package
// synchronisation packet and the slot of an editable-content provider.
#pragma once

#include <cstdint>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityInfo.h"
#include "qel/job/JobPacket.h"
#include "qel/kernel/Result.h"
#include "qel/kernel/SharedObject.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/Path.h"

namespace qel {

class Block;
class BlockStackAllocator;
class Entity;
class File;

// A block package: the unit of block streaming, reading its pack files into its block's memory region and
// creating the packed files there. Its block stack allocator is what entities made on its behalf come from
// (ScopedAllocationOwner asks GetArena). The concrete package implements every operation; callers use one
// package from one thread at a time. A link that failed to resolve inside the package keeps it as its context
// (weakly: destroying the package detaches such links, so none reads through a freed package).
class BlockPackageBase : public LinkResolveContext {
public:
    static constexpr uint32_t kStateEmpty = 0;
    static constexpr uint32_t kStateLoading = 1;
    static constexpr uint32_t kStateLoaded = 2;
    static constexpr uint32_t kStateUnloading = 3;

    BlockPackageBase() = default;
    BlockPackageBase(const BlockPackageBase&) = delete;
    BlockPackageBase& operator=(const BlockPackageBase&) = delete;
    virtual ~BlockPackageBase();

    // Nothing to do; reports 0.
    virtual Result Poll(Result* result) = 0;
    // Starts reading the package at path: 0, or -1 unless the package is empty.
    virtual Result Load(Result* result, const Path& path) = 0;
    // Starts giving the package up: 0, or -1 unless it is loaded.
    virtual Result Unload(Result* result) = 0;
    // The package's file of that path (or a related package's), or null. Not owned.
    virtual File* FindFile(const Path& path) = 0;
    // Empties files, then appends every file of the package in package order.
    virtual void GetFiles(DynamicArray<File*>& files) = 0;
    // FindFile, as the file-reference resolution asks the thread's current package.
    virtual File* ResolveFile(const Path& path) = 0;
    // Stores the file under its own path, replacing one stored before: 0.
    virtual Result AddFile(Result* result, File* file) = 0;
    // The target of a link this package was left in as context (ResolveLinkInPackage). Under the entity link lock.
    EntityPtr ResolveEntityLink(EntityLink& link) override;

    // The package's block stack allocator over its memory region; null when it has none.
    virtual BlockStackAllocator* GetArena() = 0;
    // Empties paths, then appends the path of every "qel2" file of the package.
    virtual void GetDataSetFilePaths(DynamicArray<Path>& paths) = 0;

    Block* GetOwner() const { return owner; }
    uint32_t GetState() const { return state; }
    Result GetResult() const { return result; }
    const Path& GetPath() const { return path; }

protected:
    Block* owner = nullptr;  // the block that embeds the package; set by the block
    uint32_t state = kStateEmpty;
    Result result = kResultOk;  // of the last failed read
    Path path;                  // of the index pack file; empty while the package is empty
};

// The entity base of block packages an editor can change. Only its class exists in this program: "EditableBlockPackageBase",
// version 0, tag 0x20004, super class Entity, no create function, no properties.
class EditableBlockPackageBase : public Entity {
public:
    const EntityInfo& GetEntityInfo() const override;
    // Built on first use and kept to the end of the run.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    // Registers the class. Main thread (the core module's start).
    static void RegisterEntity();
};

// --- the synchronisation packet ----------------------------------------------------------------------------------

// Makes the block package synchronisation packet when there is none: 0 (also when it exists), or kResultFailed
// when memory ran out. The core module's start; it lives until program exit.
Result CreateBlockPackageSyncPacket();
// The packet, or empty before CreateBlockPackageSyncPacket. Any thread once made.
SharedPtr<JobPacket> GetBlockPackageSyncPacket();

// --- editable content ----------------------------------------------------------------------------------------------

// What an editor would install to hand its own copies of packaged content to the engine. Nothing in this
// program installs one.
class EditableContentProvider {
public:
    virtual ~EditableContentProvider() = default;
    // The editable entity for a name or path, or null.
    virtual Entity* FindEntity(const Path& name) = 0;
    // Runs the provider's pending work.
    virtual void RunTask() = 0;
};

// The installed provider: always null in this program.
EditableContentProvider* GetEditableContentProvider();
// The provider's entity for the owner's path; null when there is no owner or no provider. Any thread.
Entity* FindEditableEntity(const BlockPackageBase* owner);

}  // namespace qel
