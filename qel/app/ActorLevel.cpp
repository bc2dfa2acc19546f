// The actor-level table.
#include "qel/app/ActorLevel.h"

#include <algorithm>
#include <vector>

#include "qel/job/StlAllocator.h"
#include "qel/kernel/Allocator.h"

namespace qel {
namespace {

constexpr uint32_t kClosingMajor = 255;
constexpr uint32_t kClosingMinor = 4095;
constexpr uint32_t kErrorSub = 4094;
constexpr uint32_t kEndSub = 4095;
constexpr float kColourBase = 0.45f;
constexpr float kColourSpan = 1020.0f;
constexpr uint32_t kByteMask = 0xFF;
constexpr uint32_t kRedShift = 16;
constexpr uint32_t kGreenShift = 8;

struct ActorLevelTable {
    std::vector<ActorLevel, impl::EngineStlAllocator<ActorLevel>> levels;
    int32_t errorIndex = -1;
    bool finished = false;
};

ActorLevelTable& GetTable() {
    static ActorLevelTable table;
    return table;
}

bool IsInTable(const ActorLevelTable& table, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < table.levels.size();
}

// Interned String texts live for the whole run, so the category may point at the name's text.
ProfileCategory CategoryFor(const String& name) {
    const uint32_t h = static_cast<uint32_t>(name.GetId());
    return ProfileCategory(name.GetText(), kActorLevelProfileCategoryName,
                           kColourBase + static_cast<float>((h >> kRedShift) & kByteMask) / kColourSpan,
                           kColourBase + static_cast<float>((h >> kGreenShift) & kByteMask) / kColourSpan, 1.0f);
}

// A category for a level; null for the error level (negative flags) and when memory runs out.
ProfileCategory* MakeProfileCategory(const String& name, int32_t flags) {
    if (flags < 0) return nullptr;
    void* memory = Allocate(sizeof(ProfileCategory), alignof(ProfileCategory));
    if (memory == nullptr) return nullptr;
    return ::new (memory) ProfileCategory(CategoryFor(name));
}

void Append(ActorLevelTable& table, const String& name, uint32_t priority, int32_t flags) {
    ActorLevel level{name, priority, flags, MakeProfileCategory(name, flags), {}, {}};
    try {
        table.levels.push_back(level);
    } catch (...) {
        Free(level.profileCategory);
        throw;
    }
}

// The level at index unless it is outside the table or the error level.
ActorLevel* FindPacketLevel(int32_t index) {
    ActorLevelTable& table = GetTable();
    if (!IsInTable(table, index)) return nullptr;
    ActorLevel& level = table.levels[static_cast<size_t>(index)];
    return level.flags < 0 ? nullptr : &level;
}

}  // namespace

void AddActorLevel(const String& name, uint32_t major, uint32_t minor, uint32_t sub, int32_t flags) {
    ActorLevelTable& table = GetTable();
    if (table.levels.empty()) Append(table, kActorLevelBeginName, MakeActorLevelPriority(0, 0, 0), kActorLevelSequential);
    Append(table, name, MakeActorLevelPriority(major, minor, sub), flags);
}

void FinishActorLevels() {
    ActorLevelTable& table = GetTable();
    if (table.finished) return;
    Append(table, kActorLevelErrorName, MakeActorLevelPriority(kClosingMajor, kClosingMinor, kErrorSub),
           kActorLevelErrorFlags);
    Append(table, kActorLevelEndName, MakeActorLevelPriority(kClosingMajor, kClosingMinor, kEndSub),
           kActorLevelSequential);
    std::sort(table.levels.begin(), table.levels.end(),
              [](const ActorLevel& a, const ActorLevel& b) { return a.priority < b.priority; });
    table.finished = true;
    table.errorIndex = -1;
    for (size_t i = 0; i < table.levels.size(); ++i) {
        if (table.levels[i].flags < 0) {
            table.errorIndex = static_cast<int32_t>(i);
            break;
        }
    }
}

void RegisterClosingJobCategories() { FinishActorLevels(); }

uint32_t ActorLevelProfileColour(const String& name) { return CategoryFor(name).colour; }

void ClearActorLevels() {
    ActorLevelTable& table = GetTable();
    for (ActorLevel& level : table.levels) Free(level.profileCategory);
    table.levels.clear();
    table.errorIndex = -1;
    table.finished = false;
}

bool AreActorLevelsFinished() { return GetTable().finished; }

int32_t GetActorLevelCount() { return static_cast<int32_t>(GetTable().levels.size()); }

int32_t FindActorLevel(const String& name) {
    const ActorLevelTable& table = GetTable();
    for (size_t i = 0; i < table.levels.size(); ++i) {
        if (table.levels[i].name == name) return static_cast<int32_t>(i);
    }
    return table.errorIndex;
}

const ActorLevel* GetActorLevel(int32_t index) {
    const ActorLevelTable& table = GetTable();
    return IsInTable(table, index) ? &table.levels[static_cast<size_t>(index)] : nullptr;
}

String GetActorLevelName(int32_t index) {
    const ActorLevel* level = GetActorLevel(index);
    return level != nullptr ? level->name : String(kActorLevelErrorName);
}

int32_t GetActorLevelFlags(int32_t index) {
    const ActorLevel* level = GetActorLevel(index);
    return level != nullptr ? level->flags : 0;
}

const ProfileCategory* GetActorLevelProfileCategory(int32_t index) {
    const ActorLevel* level = FindPacketLevel(index);
    return level != nullptr ? level->profileCategory : nullptr;
}

SharedPtr<JobPacket> GetActorLevelStartPacket(int32_t index) {
    const ActorLevel* level = FindPacketLevel(index);
    return level != nullptr ? level->startPacket : SharedPtr<JobPacket>();
}

SharedPtr<JobPacket> GetActorLevelEndPacket(int32_t index) {
    const ActorLevel* level = FindPacketLevel(index);
    return level != nullptr ? level->endPacket : SharedPtr<JobPacket>();
}

void SetActorLevelPackets(int32_t index, const SharedPtr<JobPacket>& start, const SharedPtr<JobPacket>& end) {
    ActorLevel* level = FindPacketLevel(index);
    if (level == nullptr) return;
    level->startPacket = start;
    level->endPacket = end;
}

}  // namespace qel
