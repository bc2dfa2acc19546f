// Pre-match steps of the match-day preparation and the career menus: the five advertising-board ids around the
// pitch, a player's squad status for a fixture (starter, substitute, left out) and the forced placement of given
// players (the single-player career's hero) into their team's line-up.
//
// The board shuffle draws from a generator local to the call, never from the work database's generator (whose
// draws a saved career replays) nor from a process-wide one (the preparation runs on several threads). No lock;
// the caller's thread, as the match-day preparation.
#pragma once

#include <cstdint>
#include <span>

#include "gamedb/system/MatchSetup.h"
#include "gamedb/work/Entries.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// Squad status codes.
inline constexpr uint32_t kSquadUnknown = 0;
inline constexpr uint32_t kSquadStarter = 1;
inline constexpr uint32_t kSquadSubstitute = 2;
inline constexpr uint32_t kSquadLeftOut = 3;

// Placement modes of PlacePlayersInLineup.
inline constexpr int32_t kPlaceForcedStarter = 1;
inline constexpr int32_t kPlaceRequired = 3;

// Chooses the board groups by the fixture's competition (in mode kinds 8 and 11-13; fixed groups in the others),
// shuffles their ids and writes the first five (fewer when the groups hold fewer) to setup.adBoardIds. The
// work-database form does nothing without game data or system data.
void ChooseAdBoardIds(GameData& data, MatchSetup& setup, uint16_t fixtureId);
void ChooseAdBoardIds(uint16_t fixtureId);
// The same with the shuffle's seed given (tests).
void ChooseAdBoardIds(GameData& data, MatchSetup& setup, uint16_t fixtureId, uint32_t seed);

// Permutes the ids uniformly (each position from the second on swaps with one at or before it), drawing from a
// generator local to the call, seeded from the system's entropy (or from seed).
void ShuffleIds(std::span<uint32_t> ids);
void ShuffleIds(std::span<uint32_t> ids, uint32_t seed);
// Appends the source ids to destination in order.
void AppendIds(std::span<const uint32_t> source, IdVector& destination);

// kSquadStarter for member index m in order entries 0-10, kSquadSubstitute below squadSize, else kSquadLeftOut;
// kSquadUnknown for an index above 31.
uint32_t GetPlayerSquadStatus(const TeamRecord& team, uint32_t member, uint32_t squadSize);
// The player's status in the first side of the fixture that has him as a member (squad size from the fixture's
// competition); kSquadUnknown for fixture 0xFFFF, an invalid side key or a player neither side has. The
// work-database form answers kSquadUnknown without game data.
uint32_t GetPlayerSquadStatusInFixture(GameData& data, const PlayerKey& player, uint16_t fixtureId);
uint32_t GetPlayerSquadStatusInFixture(const PlayerKey& player, uint16_t fixtureId);

// Fixes the listed players of one team (mode 1 forced starters, mode 3 required in the squad) into slots they
// can play and reselects that team's line-up for the fixture (selection kind 3, set-piece takers cleared first).
// Nothing happens for fixture 0xFFFF, a fixture without a competition, players of no team or of two teams, a
// player who is not a member, or another mode.
void PlacePlayersInLineup(GameData& data, uint16_t fixtureId, std::span<const PlayerKey> players, int32_t mode);
void PlacePlayersInLineup(uint16_t fixtureId, std::span<const PlayerKey> players, int32_t mode);

}  // namespace tmpdb
