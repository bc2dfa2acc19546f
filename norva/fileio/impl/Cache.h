// Inside the file layer: the block cache. Files are entries found by path and file-system id and valid for
// one version stamp; an entry holds whole-file data and aligned blocks; all entries share one byte budget,
// reclaimed from the least recently used entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "norva/fileio/FileIO.h"

namespace norva::fileio::impl::cache {

// How FindOrAddBlock may find room.
inline constexpr uint32_t kBlockNeverEvict = 0;
inline constexpr uint32_t kBlockEvict = 1;
inline constexpr uint32_t kBlockOverBudget = 2;

// A range of a file that eviction keeps.
struct KeepRange {
    uint64_t offset = 0;
    uint64_t length = 0;  // 0: none
};

// An aligned piece of a file. Owned by its entry; touched only by the job that holds the entry's lock.
struct Block {
    Block* previous = nullptr;  // block list, file-offset order
    Block* next = nullptr;
    uint32_t size = 0;
    uint32_t filled = 0;        // valid bytes from the block's start
    uint64_t offset = 0;        // file offset of the first byte
    uint8_t* data = nullptr;    // heap 1, 16-byte aligned
    Block* lruPrevious = nullptr;  // block LRU (least recently used first)
    Block* lruNext = nullptr;
};

// One cached file. Its data is worked on by one job at a time (TryLock); counters of users, readers and
// pins tell eviction what it must leave alone.
class CacheEntry : public base::interfacebase::I {
public:
    // 0, or 0x18000002 when another job holds the entry. Never waits.
    virtual Result TryLock() = 0;
    virtual void Unlock() = 0;
    // The first block in offset order (entry locked).
    virtual Block* FirstBlock() = 0;
    // The block that contains offset, or a new one of size bytes at offset (entry locked); null when there
    // is no room under the mode or no memory.
    virtual Block* FindOrAddBlock(uint32_t size, uint64_t offset, uint32_t mode, KeepRange keep) = 0;
    // The whole-file data when it holds at least size bytes; otherwise drops it and answers null.
    virtual uint8_t* GetData(uint32_t size) = 0;
    // Whole-file data of size bytes: 0; 0x4000016 when pinned or there is no room and the budget may not be
    // exceeded; 0x4000003 without memory.
    virtual Result ReserveData(uint32_t size, bool mayExceedBudget) = 0;
    virtual void DropData() = 0;
    // Hands the whole-file data to the caller (heap 1, 16-byte aligned): 0, or 0x4000001 when pinned.
    virtual Result DetachData(uint8_t** data, uint32_t* size) = 0;
    // Valid bytes of the whole-file data, counted from offset 0.
    virtual uint32_t GetValid() = 0;
    virtual void SetValid(uint32_t valid) = 0;
    virtual void Pin() = 0;
    virtual void Unpin() = 0;
    // Users: the entry holds an extra reference while it has any. Any thread.
    virtual void AddUser() = 0;
    virtual void ReleaseUser() = 0;
    virtual void AddReader() = 0;
    virtual void RemoveReader() = 0;
    // True when the entry is valid and belongs to this version.
    virtual bool Matches(uint64_t versionStamp) = 0;
};

// Builds the cache for the settings (start-up): false without memory.
bool Setup(const Settings& settings);
// Removes every entry nobody uses; entries still held go when their last user leaves.
void Teardown();
const Settings& GetSettings();

// The entry of path on file system fsId at versionStamp, with one user; a stale entry is replaced. Null for
// fsId 0, without memory, or when the cache is not set up. Any thread.
CacheEntry* AcquireEntry(std::string_view path, uint32_t fsId, uint64_t versionStamp);
// An entry of its own for a file that cannot be cached (file-system id 0), with one user: outside the map
// and the LRU list, so no other read finds it (another backend's file of the same name and version would get
// its bytes) and eviction leaves it alone; it goes with its last user. Null without memory. Any thread.
CacheEntry* CreatePrivateEntry(uint64_t versionStamp);
// Drops the caller's user and invalidates the entry; it goes as soon as nobody uses it.
void ReleaseEntry(CacheEntry* entry);
// Invalidates the entry of path on fsId, if any: it is removed now, or when its last user leaves.
void InvalidateEntry(std::string_view path, uint32_t fsId);

// Reads length bytes at offset of file into destination (null: only fill blocks) through the cache: bytes
// already in blocks are copied, the rest read (widened to whole blocks) into new blocks or straight into the
// destination when there is no room. entry may be null (one is acquired for the file at versionStamp and
// used only if free). *read gets the bytes delivered, fewer only at the end of the file. 0 or the file's code.
Result CachedRead(BackendFile* file, void* destination, uint32_t length, uint64_t offset, uint32_t* read,
                  CacheEntry* entry, uint64_t versionStamp);

// What the cache holds now (tests and diagnostics).
struct Stats {
    uint32_t entries = 0;       // entries in the map
    uint32_t blockBytes = 0;
    uint32_t dataBytes = 0;
    uint32_t blocksInFlight = 0;
    bool full = false;
};
Stats GetStats();
// The blocks of the entry of path (offset order), for tests: their offsets written to offsets (up to
// capacity), the count returned; 0 when the file has no entry.
uint32_t ListBlocks(std::string_view path, uint32_t fsId, uint64_t* offsets, uint32_t capacity);

}  // namespace norva::fileio::impl::cache
