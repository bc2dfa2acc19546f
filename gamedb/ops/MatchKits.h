// Match kits, replacement choice and player lists: the kits both teams wear today, the best-rated replacement of
// a player from the same position group, the member indices the match set-up asks for in the tournaments, the
// player lists of the search and list screens, and whether a value is among the mode's notices.
//
// Everything reads the work database; only ChooseMatchKits writes (TodayMatch's MatchKitNumbers) and the member
// index draws step the stored generator. No lock; the thread that may use the work database's records.
#pragma once

#include <cstdint>
#include <span>

#include "gamedb/ops/KitColour.h"
#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

// Kit candidates of one team (at most one per kit number 0-9); appended to, never cleared.
struct KitCandidateList {
    static constexpr uint32_t kCapacity = 10;
    KitCandidate items[kCapacity];
    uint32_t count = 0;

    void Append(const KitCandidate& candidate) {
        if (count < kCapacity) items[count++] = candidate;
    }
    std::span<const KitCandidate> View() const { return {items, count}; }
};

// Player list kinds of CollectPlayerList.
inline constexpr int32_t kListFirstUserTeam = 0;
inline constexpr int32_t kListMenuTeam = 1;
inline constexpr int32_t kListMenuTeamToo = 2;
inline constexpr int32_t kListRecommendedSignings = 3;
inline constexpr int32_t kListMarkedPlayers = 4;
inline constexpr int32_t kListNegotiations = 5;
inline constexpr int32_t kListTransferListed = 7;
inline constexpr int32_t kListSpecialTeams = 8;
inline constexpr int32_t kListNationalSquad = 9;
inline constexpr int32_t kListNationalPool = 10;
inline constexpr int32_t kListNationality = 11;

// Whether value is one of the nonzero notice slots.
bool HasNotice(GameData& data, const int32_t& value);

// The team's kits of the kit type it wears in the current match's competition: per kit number 0-9 the first
// plain entry (into first) and the first flagged entry (into second), each with the Lab of its first colour.
void CollectTeamKitCandidates(GameData& data, uint32_t teamKey, KitCandidateList& first, KitCandidateList& second);
// Chooses the contrasting first kits of the two sides (two records of one team wear candidates 0 and 1) and
// writes TodayMatch's MatchKitNumbers; a side without candidates in a list keeps 0 there.
void ChooseMatchKits(GameData& data, uint32_t side0Key, uint32_t side1Key);

// The best-rated member of the team outside the starting eleven in the outgoing player's position group (any
// position when his reads above 12; every member when none qualifies); the invalid key for a missing team.
void ChooseBenchReplacement(GameData& data, PlayerKey& out, uint32_t teamKey, const PlayerKey& outgoing);
// The same over a list of keys.
void ChooseListReplacement(GameData& data, PlayerKey& out, std::span<const PlayerKey> list, const PlayerKey& outgoing);

// The member indices the match set-up uses for a side in the tournaments (TournamentOption 1): the hero tournament
// by the fixed table around the hero, the other by the region values; false (nothing written) otherwise or for a
// side above 1, the invalid key, n of 0 or no out array.
bool ChooseMatchMemberIndices(GameData& data, int32_t side, uint32_t teamKey, uint32_t n, uint32_t* out);
// n (at most 5) indices from the hero table row of today's tournament region, skipping the hero's own index
// except where the row names him; other regions draw them.
bool ChooseHeroMatchMemberIndices(GameData& data, int32_t side, uint32_t teamKey, uint32_t n, uint32_t* out);
// n distinct member indices drawn from the stored generator; false (nothing drawn) for the invalid key or fewer
// members than n.
bool DrawDistinctMemberIndices(GameData& data, int32_t side, uint32_t teamKey, uint32_t n, uint32_t* out);

// Appends the players of a list kind (nationality is kind 11's country). Kinds 3 (recommended signings) and 5
// (open negotiations) belong to the transfer market, which this database does not hold yet: they append nothing.
void CollectPlayerList(GameData& data, int32_t kind, PlayerKeyList& out, uint16_t nationality);

}  // namespace tmpdb
