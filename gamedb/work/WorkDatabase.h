// The work database holder: the game's teams, players and competitions, loaded in steps once per frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "norva/thread/CriticalSection.h"

namespace sys {
class File;
}

namespace tmpdb {

// Heap of the holder and of every database block.
inline constexpr uint32_t kWorkDatabaseHeap = 28;

// A team record: 1,312 bytes whose first 32-bit word is the team's key {uint16 index, uint16 team id}
// (the team id's bits 12-15 are its variant, the "id kind"). Only the fields that the program shell writes
// are named; the rest belong to the database's own code.
inline constexpr size_t kTeamRecordSize = 1312;
inline constexpr size_t kTeamColorPresenceOffset = 724;  // bits 0-3 scaled colours, bits 4-5 team colours
inline constexpr size_t kTeamColorsOffset = 725;         // two colours of three bytes
inline constexpr size_t kTeamScaledColorsOffset = 731;   // four colours of three bytes
inline constexpr size_t kTeamUniformSlotsOffset = 1230;  // ten 8-byte uniform slots
inline constexpr size_t kTeamUniformSlotCount = 10;
inline constexpr size_t kTeamUniformSlotSize = 8;
static_assert(kTeamUniformSlotsOffset + kTeamUniformSlotCount * kTeamUniformSlotSize <= kTeamRecordSize);

struct TeamRecord {
    uint8_t bytes[kTeamRecordSize];

    // The key word (little-endian) and its halves.
    uint32_t GetKeyWord() const;
    void SetKeyWord(uint32_t key);
    uint16_t GetTeamId() const { return static_cast<uint16_t>(GetKeyWord() >> 16); }
    uint8_t* GetUniformSlots() { return bytes + kTeamUniformSlotsOffset; }
};
static_assert(sizeof(TeamRecord) == kTeamRecordSize);

// Team records the game data can hold.
inline constexpr uint32_t kTeamRecordCapacity = 853;

// The game data block: the records the game reads and writes.
class GameData {
public:
    // The team record whose team id (the key's high half) equals key's high half, or null (also for the
    // invalid key 0xFFFFFFFF). Main thread while loading; later the game driver thread.
    TeamRecord* FindTeam(uint32_t key);
    // Appends a zeroed team record with that key word; null when the block is full. The master-table import
    // and tests fill the block through it.
    TeamRecord* AddTeam(uint32_t key);
    uint32_t GetTeamCount() const { return teamCount_; }
    TeamRecord* GetTeamAt(uint32_t index) { return index < teamCount_ ? &teams_[index] : nullptr; }
    // Forgets every record (a new import starts).
    void Clear() { teamCount_ = 0; }

private:
    TeamRecord teams_[kTeamRecordCapacity] = {};
    uint32_t teamCount_ = 0;
};

// The top four bits of an id below 0x60000000, else 0.
uint32_t GetIdKind2(uint32_t id);

// A follow-up file's handler: the finished request, its bytes and their size. Runs on the main thread
// inside UpdateLoad; the bytes are valid only during the call.
using FollowUpHandler = void (*)(sys::File* file, const void* data, uint64_t size);
// The hook run once when the database has loaded, before the follow-up files.
using LoadFinishedHook = void (*)();
// Follow-up files one holder keeps.
inline constexpr uint32_t kMaxFollowUpFiles = 8;

// The holder. There are no master tables to import yet: a started load has nothing to read, so its first
// load step finishes the import; the load-finished hook then runs and the follow-up files are read one after
// another (a missing or unreadable one is reported on stderr and skipped). IsLoaded turns true after the last.
// The start-up flow starts the load on the game driver thread while the main loop steps it, so the load
// state and the follow-up list are guarded by the holder's lock.
class WorkDatabase {
public:
    // Starts the master-table import (the game data block is cleared). Any thread.
    void StartLoad();
    // One load step; called once per frame by the main loop. Main thread.
    void UpdateLoad();
    // True once a started load has completed with its follow-up files. Any thread (acquire).
    bool IsLoaded() const;
    bool IsLoading() const;

    // Registers a file to read after the database (data from heap dataHeap) and its handler; false when the
    // list is full or an argument is null. Kept across loads. Any thread.
    bool AddFollowUpFile(const char* path, uint32_t dataHeap, FollowUpHandler handler);
    // Sets the hook run once per completed load (null: none). Any thread.
    void SetLoadFinishedHook(LoadFinishedHook hook);

    GameData& GetGameData() { return gameData_; }

    ~WorkDatabase();

private:
    enum class LoadState : int32_t { kIdle, kImporting, kFollowUps, kLoaded };
    struct FollowUp {
        const char* path = nullptr;  // not copied: callers register string literals
        uint32_t dataHeap = 0;
        FollowUpHandler handler = nullptr;
    };

    void StepFollowUps();

    GameData gameData_;  // written by the load (main thread) before state_ turns kLoaded
    norva::thread::CriticalSection lock_;      // guards the fields below but state_'s reads
    FollowUp followUps_[kMaxFollowUpFiles] = {};
    uint32_t followUpCount_ = 0;
    uint32_t nextFollowUp_ = 0;
    sys::File* pendingFile_ = nullptr;         // the follow-up file being read
    LoadFinishedHook loadFinishedHook_ = nullptr;
    // Written under lock_ (release); read by IsLoaded/IsLoading from any thread (acquire).
    std::atomic<LoadState> state_{LoadState::kIdle};
};

// Allocates the holder (heap 28) and stores it; the holder already there when one exists, null when
// memory is short. Main thread.
WorkDatabase* CreateWorkDatabase();
// Deletes the holder (a follow-up read still in flight is released with it); nothing when there is none.
// Main thread, or the game driver thread in the quit teardown (the main loop's load step no longer runs then).
void DestroyWorkDatabase();
// The holder, or null while the work database is absent. Any thread.
WorkDatabase* GetWorkDatabase();

}  // namespace tmpdb
