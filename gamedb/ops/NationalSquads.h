// National-team competitions and squads: the candidate list of a country, a squad arranged by position group, the
// national-team competitions of the season and of today, and the exchange of a squad member with its competition
// registrations.
//
// Everything but ReplaceNationalTeamMember only reads; the thread that may use the work database's records.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

using CompetitionIdList32 =
    std::vector<uint32_t, norva::heap::HeapStlAllocator<uint32_t, norva::heap::kHeapStrings>>;
using GroupSizeList = std::vector<uint8_t, norva::heap::HeapStlAllocator<uint8_t, norva::heap::kHeapStrings>>;

// The teams of region 51 the club career modes use (excluded while mode data are made) and the late team.
inline constexpr uint16_t kExcludedSquadTeams[] = {140, 1416, 2469, 2696};
inline constexpr uint16_t kLateSquadTeam = 58;
inline constexpr uint32_t kSquadRegionList = 56;

// The dedupe id of a player key: its base id (low 28 bits), without bit 18 unless keepVariants.
uint32_t SquadDedupeId(const PlayerKey& player, bool keepVariants);
// Appends the fixed list, then the eligible players of tables 3 and 2, the eligible club players in player order,
// the eligible members of team 58 and last the eligible players without a team; each base id once while mode
// data are made.
void CollectNationalSquadCandidates(GameData& data, PlayerKeyList& out, uint16_t nationality,
                                    std::span<const PlayerKey> fixed, bool keepVariants);
// Rewrites the list as goalkeepers, defenders, midfielders and forwards (each by shirt number in the first user's
// team; a registered position above 12 drops the key) and appends the four group sizes.
void GroupSquadByPosition(GameData& data, PlayerKeyList& players, GroupSizeList& sizes);
// Appends 56, then by the season phase 34 (phase 1), or those of 41, 43, 44, 46 (phase 3) or 36-40 (phase 4) that
// have his national team among their entrants. Nothing without a national team.
void CollectNationalTeamCompetitions(GameData& data, const PlayerRecord& player, CompetitionIdList32& out);
// The competition of today's international mode event for the player's national team; 0xFFFF for none.
uint16_t GetNationalTeamCompetitionOfToday(GameData& data, const PlayerRecord& player);
// The same for the national team the user leads, by its Region.
uint16_t GetUserNationalCompetitionOfToday(GameData& data);
// Takes the outgoing player out of the user's national team and puts the incoming one in (shirt number, team
// keys, competition registrations, NationalSquadKeys). Nothing without the national team.
void ReplaceNationalTeamMember(GameData& data, const PlayerKey& outgoing, const PlayerKey& incoming);

}  // namespace tmpdb
