// The actor levels: the process-wide, priority-ordered table of named groups in which actors run.
#pragma once

#include <cstdint>

#include "qel/job/JobPacket.h"
#include "qel/job/ProfileCategory.h"
#include "qel/kernel/SharedObject.h"
#include "qel/value/String.h"

namespace qel {

// A level's sort key: major x 2^24 + (minor mod 65536) x 4096 + (sub mod 65536), in 32-bit arithmetic.
constexpr uint32_t MakeActorLevelPriority(uint32_t major, uint32_t minor, uint32_t sub) {
    constexpr uint32_t kMajorShift = 24;
    constexpr uint32_t kMinorShift = 12;
    constexpr uint32_t kPartMask = 0xFFFF;
    return (major << kMajorShift) + ((minor & kPartMask) << kMinorShift) + (sub & kPartMask);
}

// Flags bit 0: the level's actors run one after another. A negative value marks the error level.
inline constexpr int32_t kActorLevelSequential = 0x1;
inline constexpr int32_t kActorLevelErrorFlags = static_cast<int32_t>(0x80000001u);
inline constexpr const char* kActorLevelBeginName = "Begin";
inline constexpr const char* kActorLevelErrorName = "Error";
inline constexpr const char* kActorLevelEndName = "End";

// The category text every level's profile category carries.
inline constexpr const char* kActorLevelProfileCategoryName = "ActorJob";

struct ActorLevel {
    String name;
    uint32_t priority = 0;
    int32_t flags = 0;
    // {the level's name text, "ActorJob", the colour of ActorLevelProfileColour}; owned by the table (engine
    // heap); null for the error level and when memory ran out.
    ProfileCategory* profileCategory = nullptr;
    // The actor collector's packets around the level's jobs: the start packet is an output of the collector's
    // job for this level, the end packet an input of its job for the next one. Empty until the collector sets
    // them.
    SharedPtr<JobPacket> startPacket;
    SharedPtr<JobPacket> endPacket;
};

// The colour of a level's profile category, 0xFFBBGGRR: with h the low 32 bits of the name's id, red
// 0.45 + ((h >> 16) & 255) / 1020, green 0.45 + ((h >> 8) & 255) / 1020, blue 1.0, each channel times 255
// truncated and limited to 0-255.
uint32_t ActorLevelProfileColour(const String& name);

// The table is written on the main thread during boot and shutdown only and read from any thread in between.

// Appends a level (unsorted until FinishActorLevels); an empty table first gets "Begin" (0, 0, 0, flags 1).
// Main thread.
void AddActorLevel(const String& name, uint32_t major, uint32_t minor, uint32_t sub, int32_t flags);
// Once per filled table: appends "Error" (255, 4095, 4094, flags 0x80000001) and "End" (255, 4095, 4095,
// flags 1), sorts every level by priority and marks the table finished; nothing when it is finished already.
// Main thread.
void FinishActorLevels();
// Adds the closing job categories "Error" and "End" and sorts the table: FinishActorLevels. Main thread.
void RegisterClosingJobCategories();
// Deletes every level with its profile category and packets and clears the finished mark. Main thread.
void ClearActorLevels();

bool AreActorLevelsFinished();
int32_t GetActorLevelCount();
// The index of the first level named name; the error level's index when none is (-1 before the table is
// finished).
int32_t FindActorLevel(const String& name);
// The level at index, or null outside the table.
const ActorLevel* GetActorLevel(int32_t index);
// The level's name, or "Error" outside the table.
String GetActorLevelName(int32_t index);
// The level's flags, or 0 outside the table.
int32_t GetActorLevelFlags(int32_t index);
// The level's profile category; null outside the table and for a level with negative flags. What an actor's
// GetProfileCategory answers for its level.
const ProfileCategory* GetActorLevelProfileCategory(int32_t index);
// The level's start and end packets (counted references); empty outside the table and for a level with
// negative flags.
SharedPtr<JobPacket> GetActorLevelStartPacket(int32_t index);
SharedPtr<JobPacket> GetActorLevelEndPacket(int32_t index);
// The actor collector's: gives the level its packets; nothing outside the table or for a level with negative
// flags. Main thread, while no actor job runs.
void SetActorLevelPackets(int32_t index, const SharedPtr<JobPacket>& start, const SharedPtr<JobPacket>& end);

}  // namespace qel
