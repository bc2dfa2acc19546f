// Small player lists about the first user's team and the mode event queue, and the first user's tournament
// fixtures of a day with their menu text.
//
// Every collect operation appends to a list the caller owns, in the stated order, and never clears it; nothing
// here writes the work database. The thread that may read the work database's records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/Heap.h"
#include "norva/heap/HeapStlAllocator.h"

namespace tmpdb {

// A player key with the category of the queue entry naming him.
struct PlayerCategory {
    PlayerKey player;
    int32_t category;
};
using PlayerCategoryList =
    std::vector<PlayerCategory, norva::heap::HeapStlAllocator<PlayerCategory, norva::heap::kHeapStrings>>;
using NoticeList = std::vector<int32_t, norva::heap::HeapStlAllocator<int32_t, norva::heap::kHeapStrings>>;

// Mode event queue entries of this kind are free.
inline constexpr uint32_t kFreeModeEvent = 39;
// The message text of a tournament match day ("match day %d").
inline constexpr uint32_t kMatchDayTextId = 0x3A20012;
// The competition whose name stands for a day without open user fixtures.
inline constexpr uint16_t kTournamentFinalsId = 34;

// ---- the first user's team ----

// The team's valid member keys in member order; answers how many it appended.
uint32_t CollectTeamMembers(PlayerKeyList& out, const TeamRecord& team);
// Every player (in array order) with a national team who is a member of the first user's team, once per match.
void CollectUserNationalPlayers(GameData& data, PlayerKeyList& out);
// Members of the first user's team marked unavailable (packed field 83).
void CollectUserMembersWithField83(GameData& data, PlayerKeyList& out);
// Members of the first user's team registered for today's competition and suspended for today's match; none
// without a match today or in competition 46.
void CollectUserSuspendedMembers(GameData& data, PlayerKeyList& out);
// With heroOnly: whether the hero is in the list; else whether the list has anybody.
bool HasUserMembersWithField83(GameData& data, bool heroOnly);
bool HasUserSuspendedMembers(GameData& data, bool heroOnly);

// ---- the mode event queue ----

// The player keys of the queue entries of kind 3, 23 or 19 (invalid keys included), in queue order.
void CollectModeEventKind3Players(GameData& data, PlayerKeyList& out);
void CollectModeEventKind23Players(GameData& data, PlayerKeyList& out);
void CollectModeEventKind19Players(GameData& data, PlayerKeyList& out);
// Kinds 0, 22, 24 and 25.
void CollectModeEventPlayers(GameData& data, PlayerKeyList& out);
// With flag: kind 23 as category 3; without: kind 22 as 1, 25 as 2, 24 as 4, 0 as 0.
void CollectModeEventPlayerCategories(GameData& data, PlayerCategoryList& out, bool flag);

// Whether the hero is among the players of that category in the first award record of that kind.
bool IsHeroInAwardList(GameData& data, uint16_t kind, int32_t category);
// The nonzero notice slots in slot order.
void CollectNoticeSlots(GameData& data, NoticeList& out);

// ---- tournament match days of the first user ----

// The first user's open fixtures of a tournament day, by the fixed day table of his team's region (team 1141 has
// its own days).
void CollectUserFixturesOfDay(GameData& data, int32_t day, CompetitionIdList& out);
// One line per fixture: the competition's name, a space and its match-day text; the name of competition 34
// when the day has no open fixture.
std::string BuildDayMatchText(GameData& data, int32_t day);

}  // namespace tmpdb
