// Player availability, card counters and rating orders: whether a player may play in a fixture, his cards and
// card limit, whether a team still has enough players, the card limit reset when a competition starts, the shaping
// of a generated player's abilities, rating reads by player key, and the player and team orders.
//
// The competition of a fixture is its main competition (GetCompetitionAltId). In the online league modes (game
// modes 42-44 and 47-49) a player's counters live in his slot of competition 0. The counters' bits are laid out
// in RecordFields.h. Everything but ResetPlayerCardLimit, ScaleGeneratedPlayerAbilities and the sorts only reads;
// the thread that may use the work database's records.
#pragma once

#include <cstdint>
#include <span>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

class MatchTeamData;

// GetPlayerUnavailability's answers.
inline constexpr uint32_t kPlayerAvailable = 0;
inline constexpr uint32_t kPlayerMarkedUnavailable = 1;
inline constexpr uint32_t kPlayerSuspended = 2;
// The card limit of every player in the online league modes.
inline constexpr uint32_t kOnlineLeagueCardLimit = 3;
// A team with this many playable members or fewer is short.
inline constexpr uint32_t kShortSquadPlayers = 6;
// The value of a team the ranking table lacks: after every rank.
inline constexpr uint32_t kUnrankedValue = 0xFFFFFFFFu;

// ---- availability and cards ----

// Whether the player is suspended for the fixture: a member of one of its sides whose slot for the fixture's
// competition has a SuspensionCount and is not SuspensionExempt. In the online league modes a suspension in his
// competition-0 slot suspends him for any fixture. False for fixture 0xFFFF (outside the online leagues).
bool IsPlayerSuspended(GameData& data, const PlayerKey& player, uint16_t fixtureId);
// False for the invalid key and a player marked unavailable (packed field 83); in the online modes (kinds 16-20)
// false when suspended; otherwise a player with a slot for the fixture's competition may play unless suspended,
// and one without (or for fixture 0xFFFF) may play.
bool CanPlayerPlay(GameData& data, const PlayerKey& player, uint16_t fixtureId);
// kPlayerSuspended, kPlayerMarkedUnavailable or kPlayerAvailable.
uint32_t GetPlayerUnavailability(GameData& data, uint16_t fixtureId, const PlayerKey& player);
// The player's CardCount in the fixture's competition (when it keeps competition records) for the first side he
// is a member of; 0 otherwise. The online leagues read the competition-0 slot.
uint32_t GetPlayerCardCount(GameData& data, uint16_t fixtureId, const PlayerKey& player);
// As GetPlayerCardCount, giving CardLimit; 3 in the online leagues.
uint32_t GetPlayerCardLimit(GameData& data, uint16_t fixtureId, const PlayerKey& player);
// False for the invalid key; true for a team without members or with at most six members that may play.
bool IsTeamShortOfPlayers(GameData& data, uint32_t teamKey, uint16_t fixtureId);
// When the competition and the player exist, the competition keeps competition records and the player has a slot
// for it: that slot's card limit follows the competition's CardRule (CardLimitSet for rules 1-7), and its
// pending card counters are cleared.
void ResetPlayerCardLimit(GameData& data, const PlayerKey& player, uint16_t competitionId);
// The card limit of a CardRule (0 for an unlisted rule).
uint32_t CardLimitOfRule(int32_t cardRule);

// ---- generated players ----

// A generated player (PlayerClass 4): every ability but 18 and 29 moves by the gap between his level's target
// rating and his rating, within 40-99 (a player with no goalkeeping aptitude gets 50 in 17 and 28); his age
// becomes 16. Other players are left alone.
void ScaleGeneratedPlayerAbilities(PlayerRecord& player);

// ---- ratings by key ----

// 0 defence (positions 1-3), 1 midfield (4-8), 2 attack (9-12), 3 the goalkeeper and the invalid key.
uint32_t GetPositionGroup(GameData& data, const PlayerKey& player);
// GetPlayerAnalysisValue of the key's player record.
uint32_t RatePlayerKeyForKind(GameData& data, const PlayerKey& player, uint32_t analysisKind);
// RateSetPieceTaker of the key's record; with fromMatchData the player of the match team data (sides 0 and 1,
// players 0-23) rated by role, at least 40. 70 for the invalid key, a role above 7 (match data) or a player the
// match data lacks (also when matchData is null).
uint32_t RateSetPieceTakerByKey(GameData* data, const MatchTeamData* matchData, const PlayerKey& player,
                                uint32_t role, uint8_t fromMatchData);
uint32_t RateSetPieceTakerByKey(const PlayerKey& player, uint32_t role, uint8_t fromMatchData);
// RateCaptaincy of the key's record (argument 0), or of the match team data's player (argument the flag); 70
// for the invalid key or a player the match data lacks.
uint32_t RateCaptaincyByKey(GameData* data, const MatchTeamData* matchData, const PlayerKey& player,
                            uint8_t fromMatchData);
uint32_t RateCaptaincyByKey(const PlayerKey& player, uint8_t fromMatchData);
// True when A's rating (registered position, normal condition) is higher than B's.
bool ComparePlayersByRating(GameData& data, const PlayerKey& a, const PlayerKey& b);

// ---- team orders ----

// The entry of the team in teamRankingTable (nationalTeamRankingTable); null when absent.
TeamListEntry* FindTeamRankingEntry(GameData& data, TeamKey team);
TeamListEntry* FindNationalTeamRankingEntry(GameData& data, TeamKey team);
// Exchange sorts by rank, compared unsigned (a team the table lacks has the largest value): SortTeamsByRank and
// SortTeamsByNationalRank put the best rank first and absent teams last; SortTeamsByRankDescending the reverse.
// Equal values may change places. The work-database forms do nothing without game data.
void SortTeamsByRank(GameData& data, std::span<TeamKey> teams);
void SortTeamsByRankDescending(GameData& data, std::span<TeamKey> teams);
void SortTeamsByNationalRank(GameData& data, std::span<TeamKey> teams);
void SortTeamsByRank(std::span<TeamKey> teams);
void SortTeamsByRankDescending(std::span<TeamKey> teams);
void SortTeamsByNationalRank(std::span<TeamKey> teams);
// Whether some key's id half equals the team id.
bool ListHasTeamId(int16_t teamId, std::span<const TeamKey> teams);

}  // namespace tmpdb
