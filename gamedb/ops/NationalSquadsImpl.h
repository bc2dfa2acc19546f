// The candidate collection of NationalSquads.h over a chosen set type, so that other set types can be measured
// against the one the game uses. KeySet holds PlayerKey and IdSet uint32_t; both need insert and contains.
// Internal to gamedb/ops and its benchmarks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "gamedb/ops/NationalSquads.h"
#include "gamedb/ops/PlayerFields.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/work/Counts.h"
#include "sys/services/Region.h"

namespace tmpdb::impl {

// The hash of a player key that agrees with its equality (the low 16 bits of the first word and the id).
struct PlayerKeyHash {
    size_t operator()(const PlayerKey& key) const {
        return std::hash<uint64_t>()((static_cast<uint64_t>(key.first & 0xFFFFu) << 32) | key.id);
    }
};

inline constexpr uint32_t kDeleteList = 5;
inline constexpr uint32_t kTableShift = 28;
inline constexpr uint32_t kLeagueContentTable = 3;
inline constexpr uint32_t kSecondTable = 2;

template <class KeySet, class IdSet>
void CollectNationalSquadCandidatesWith(GameData& data, PlayerKeyList& out, uint16_t nationality,
                                        std::span<const PlayerKey> fixed, bool keepVariants) {
    KeySet excluded;  // A
    KeySet late;      // B, also kept in order below
    KeySet attached;  // C
    KeySet region;    // R
    KeySet fixedKeys;
    IdSet taken;  // D
    PlayerKeyList lateOrder;
    const bool building = data.modeDataState != kModeDataInUse;
    const bool leagueContent = sys::IsJLeagueContentAvailable();
    const auto onDeleteList = [&](const PlayerKey& key) { return data.idLists.ListContains(kDeleteList, key.id); };
    const auto tableOf = [](const PlayerKey& key) { return key.id >> kTableShift; };

    const uint32_t teams = TeamCountOf(data);
    for (uint32_t t = 0; t < teams; ++t) {
        const TeamRecord& team = data.teams[t];
        const TeamKey key = team.GetKey();
        if (key == kInvalidTeamKey) continue;
        const uint32_t members = MemberCountOf(team);
        const bool isExcluded = std::find(std::begin(kExcludedSquadTeams), std::end(kExcludedSquadTeams), key.second) !=
                                std::end(kExcludedSquadTeams);
        for (uint32_t m = 0; m < members; ++m) {
            const PlayerKey member = team.GetMember(m);
            if (isExcluded) {
                excluded.insert(member);
            } else if (key.second == kLateSquadTeam) {
                late.insert(member);
                lateOrder.push_back(member);
            }
            attached.insert(member);
        }
    }

    PlayerKeyList table3;
    PlayerKeyList table2;
    const uint32_t players = PlayerCountOf(data);
    for (uint32_t i = 0; i < players; ++i) {
        const PlayerRecord& player = data.players[i];
        const PlayerKey key = player.GetKey();
        if (key == kInvalidPlayerKey || GetPlayerNationality(player) != nationality) continue;
        if (tableOf(key) == kLeagueContentTable && leagueContent && !onDeleteList(key)) table3.push_back(key);
        if (tableOf(key) == kSecondTable) table2.push_back(key);
    }

    if (building) {
        const uint32_t listed = RegionListCountOf(data.entryIndex, kSquadRegionList);
        for (uint32_t n = 0; n < listed; ++n) {
            const uint16_t teamId = data.entryIndex.entries[kSquadRegionList][n];
            if (teamId == kNoEntry) continue;
            const uint32_t teamKey = FindTeamKeyById(data, teamId);
            const TeamRecord* team = teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
            if (team == nullptr) continue;
            const uint32_t members = MemberCountOf(*team);
            for (uint32_t m = 0; m < members; ++m) region.insert(team->GetMember(m));
        }
    }

    for (const PlayerKey& key : fixed) {
        out.push_back(key);
        fixedKeys.insert(key);
        taken.insert(SquadDedupeId(key, keepVariants));
    }
    for (const PlayerKeyList* list : {&table3, &table2}) {
        for (const PlayerKey& key : *list) {
            const uint32_t id = SquadDedupeId(key, keepVariants);
            if (taken.contains(id)) continue;
            out.push_back(key);
            taken.insert(id);
        }
    }

    for (uint32_t i = 0; i < players; ++i) {
        const PlayerRecord& player = data.players[i];
        const PlayerKey key = player.GetKey();
        if (key == kInvalidPlayerKey || fixedKeys.contains(key) || late.contains(key)) continue;
        const bool missingContent = tableOf(key) == kLeagueContentTable && !leagueContent;
        if (attached.contains(key)) {
            if (GetPlayerNationality(player) != nationality) continue;
            const uint32_t id = SquadDedupeId(key, keepVariants);
            if (building && (onDeleteList(key) || missingContent || excluded.contains(key) || region.contains(key) ||
                             taken.contains(id))) {
                continue;
            }
            out.push_back(key);
            taken.insert(id);
        } else if (!onDeleteList(key) && !missingContent) {
            lateOrder.push_back(key);
        }
    }

    for (const PlayerKey& key : lateOrder) {
        if (key == kInvalidPlayerKey || fixedKeys.contains(key)) continue;
        const PlayerRecord* player = data.FindPlayer(key.first, key.id);
        if (player == nullptr || GetPlayerNationality(*player) != nationality) continue;
        const uint32_t id = SquadDedupeId(key, keepVariants);
        if (building && (onDeleteList(key) || taken.contains(id))) continue;
        out.push_back(key);
        taken.insert(id);
    }
}

}  // namespace tmpdb::impl
