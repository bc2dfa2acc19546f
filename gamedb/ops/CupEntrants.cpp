// Entrants of the two-sided cup 15, its knockout bracket 16, and the cups 3 and 5 filled from reserve pools.
#include "gamedb/ops/CupEntrants.h"

#include <algorithm>
#include <span>

#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/DrawHelpers.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr int32_t kFixedOrderGameMode = 28;
constexpr uint32_t kKeyWithoutTopBits = 0x0FFFFFFFu;
constexpr uint16_t kIdFlagsCleared = 0x0FFF;

constexpr uint16_t kFixedClubIds[] = {144, 145,  160, 146,  161,  1278, 1271, 147,  162, 148,  149,  150, 151, 163,
                                      152, 164,  165, 166,  2370, 167,  1880, 153,  154, 155,  1734, 156, 157, 168,
                                      158, 1881, 159, 2448, 1270, 1274, 169,  1882, 170, 2373, 1735, 171};

bool Holds(std::span<const TeamKey> teams, const TeamKey& key) {
    return std::find(teams.begin(), teams.end(), key) != teams.end();
}

bool IsFixedClub(const TeamKey& team) {
    return std::any_of(std::begin(kFixedClubIds), std::end(kFixedClubIds),
                       [&](uint16_t id) { return (team.second & kIdFlagsCleared) == (id & kIdFlagsCleared); });
}

// Whether the side lists hold the team; in game mode 28 keys differing only in their top four bits are equal.
bool SidesHold(const TeamKeyVector& a, const TeamKeyVector& b, const TeamKey& team, bool ignoreTopBits) {
    const auto equal = [&](const TeamKey& other) {
        return ignoreTopBits ? (other.ToWord() & kKeyWithoutTopBits) == (team.ToWord() & kKeyWithoutTopBits)
                             : other == team;
    };
    return std::any_of(a.begin(), a.end(), equal) || std::any_of(b.begin(), b.end(), equal);
}

// The knockout slots of competition 16: {group id, place}, consecutive slots forming a tie.
struct KnockoutSlot {
    uint16_t group;
    uint32_t place;
};
constexpr KnockoutSlot kKnockoutSlots[] = {
    {1500, 1}, {1502, 2}, {1501, 1}, {1503, 2}, {1500, 2}, {1502, 1}, {1501, 2}, {1503, 1},
    {1504, 1}, {1506, 2}, {1505, 1}, {1507, 2}, {1504, 2}, {1506, 1}, {1505, 2}, {1507, 1},
};

// ---- reserve pools ----

constexpr uint16_t kContinentalStages[] = {7, 9, 11, 8, 10, 12, 48, 16};
constexpr size_t kMergedStages = 7;  // the stages before competition 16
constexpr uint16_t kMergeOrder[] = {12, 10, 8, 11, 9, 7};
constexpr size_t kSkippedStrongest = 20;
constexpr uint32_t kSlotKindOf3 = 0;
constexpr uint32_t kSlotKindOf5 = 2;

// Competition 5 never takes the 20 strongest continental teams.
void SkipStrongest(TeamKeyVector& teams) {
    teams.erase(teams.begin(), teams.begin() + static_cast<std::ptrdiff_t>(std::min(teams.size(), kSkippedStrongest)));
}

}  // namespace

bool SelectTwoSidedCupEntrants(GameData& data, uint32_t count, TeamKeyVector& entrants, const TeamKeyVector& candidates,
                               const TeamKeyVector& fixedEntrants, const TeamKeyVector& /*excludedTeams*/) {
    if (count % 2 != 0) return false;
    const size_t half = count / 2;
    const bool fixedOrderMode = modeenv::GameModeId() == kFixedOrderGameMode;
    TeamKeyVector zones[2];
    SplitCandidatesByZone(data, zones[0], candidates, 0);
    SplitCandidatesByZone(data, zones[1], candidates, 1);
    TeamKeyVector sideA, sideB, leftovers;
    for (const TeamKey& team : fixedEntrants) {
        if (fixedOrderMode && sideA.size() < half && IsFixedClub(team)) {
            sideA.push_back(team);
        } else if (sideA.size() < half && Holds(zones[0], team)) {
            sideA.push_back(team);
        } else if (sideB.size() < half && Holds(zones[1], team)) {
            sideB.push_back(team);
        } else {
            leftovers.push_back(team);
        }
    }
    for (auto it = leftovers.begin(); it != leftovers.end();) {
        if (sideA.size() < half && sideA.size() < sideB.size()) {
            sideA.push_back(*it);
            it = leftovers.erase(it);
        } else if (sideB.size() < half) {
            sideB.push_back(*it);
            it = leftovers.erase(it);
        } else {
            ++it;
        }
    }
    const auto fill = [&](TeamKeyVector& side, const TeamKeyVector& zone) {
        for (const TeamKey& team : zone) {
            if (SidesHold(sideA, sideB, team, fixedOrderMode)) continue;
            (side.size() < half ? side : leftovers).push_back(team);
        }
    };
    fill(sideA, zones[0]);
    fill(sideB, zones[1]);
    for (const TeamKey& team : candidates) {
        if (!Holds(zones[0], team) && !Holds(zones[1], team) && !SidesHold(sideA, sideB, team, false)) {
            leftovers.push_back(team);
        }
    }
    ShuffleTeamKeys(data, leftovers);
    size_t next = 0;
    while (sideA.size() < half && next < leftovers.size()) sideA.push_back(leftovers[next++]);
    while (sideB.size() < half && next < leftovers.size()) sideB.push_back(leftovers[next++]);
    ShuffleTeamKeys(data, sideA);
    ShuffleTeamKeys(data, sideB);
    entrants = sideB;
    entrants.insert(entrants.end(), sideA.begin(), sideA.end());
    while (entrants.size() < count && next < leftovers.size()) entrants.push_back(leftovers[next++]);
    return entrants.size() == count;
}

void ArrangeEightGroupKnockout(GameData& data, TeamKeyVector& entrants) {
    constexpr uint16_t kEightGroupCup = 15;
    TeamKeyVector slots(std::size(kKnockoutSlots), kInvalidTeamKey);
    CompetitionIdList groups;
    CollectSubCompetitions(data, kEightGroupCup, groups);
    for (const uint16_t group : groups) {
        const CompetitionRecord* record = FindCompetitionInUse(data, group);
        const StandingsRecord* standings = data.FindStandings(group);
        if (record == nullptr || record->qualifyingPlaces == 0 || standings == nullptr) continue;
        for (uint32_t place = 1; place <= record->qualifyingPlaces && place <= RowCountOf(*standings); ++place) {
            for (size_t s = 0; s < std::size(kKnockoutSlots); ++s) {
                if (kKnockoutSlots[s].group == group && kKnockoutSlots[s].place == place) {
                    slots[s] = standings->tableA[place - 1].team;
                }
            }
        }
    }
    const bool allPlaced =
        std::all_of(entrants.begin(), entrants.end(), [&](const TeamKey& team) { return Holds(slots, team); });
    if (entrants.empty() || allPlaced) entrants = slots;
}

void AddEntrantsWithSlotCheck(GameData& data, uint32_t slotKind, uint32_t count, EntryRecordList& records,
                              const TeamKeyVector& candidates, const TeamKeyVector& excludedTeams,
                              uint16_t extraCountry, bool check) {
    for (const TeamKey& team : candidates) {
        if (records.size() >= count) return;
        if (Holds(excludedTeams, team) ||
            std::any_of(records.begin(), records.end(), [&](const EntrantCountry& r) { return r.team == team; })) {
            continue;
        }
        if (check && !IsCountrySlotFree(data, slotKind, team.ToWord(), records, extraCountry)) continue;
        records.push_back(EntrantCountry{team, GetTeamLeagueCountry(data, team.ToWord())});
    }
}

void MergeByTeamStrength(GameData& data, TeamKeyVector& target, const TeamKeyVector& teams) {
    const auto strength = [&](const TeamKey& team) {
        return RateTeam(data, team.ToWord(), kTeamStrengthOverall, kRoundHalfUp);
    };
    size_t at = 0;
    for (const TeamKey& team : teams) {
        const uint8_t own = strength(team);
        while (at < target.size() && strength(target[at]) > own) ++at;
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), team);
        ++at;
    }
}

bool OrderTeamsByFixedIdList(TeamKeyVector& teams) {
    TeamKeyVector ordered;
    for (const uint16_t id : kFixedClubIds) {
        for (const TeamKey& team : teams) {
            if ((team.second & kIdFlagsCleared) == (id & kIdFlagsCleared)) ordered.push_back(team);
        }
    }
    for (const TeamKey& team : teams) {
        if (!IsFixedClub(team)) ordered.push_back(team);
    }
    teams = ordered;
    return true;
}

bool SelectEntrantsFromReservePools(GameData& data, int32_t competitionId, uint32_t count, TeamKeyVector& entrants,
                                    const TeamKeyVector& fixedEntrants, const TeamKeyVector& excludedTeams) {
    const uint16_t id = static_cast<uint16_t>(competitionId);
    if (id != 3 && id != 5) return false;
    const bool second = id == 5;
    const uint32_t slotKind = second ? kSlotKindOf5 : kSlotKindOf3;
    EntryRecordList records;
    const auto add = [&](const TeamKeyVector& teams, bool check) {
        if (records.size() < count) {
            AddEntrantsWithSlotCheck(data, slotKind, count, records, teams, excludedTeams, kNoExtraCountry, check);
        }
    };
    add(fixedEntrants, false);
    TeamKeyVector stages[std::size(kContinentalStages)];
    TeamKeyVector taken;
    for (size_t s = 0; s < std::size(kContinentalStages); ++s) {
        CollectCompetitionEntries(data, stages[s], kContinentalStages[s]);
        taken.insert(taken.end(), stages[s].begin(), stages[s].end());
    }
    const auto addPool = [&](uint16_t pool) {
        TeamKeyVector teams;
        CollectCompetitionEntries(data, teams, pool);
        ShuffleTeamKeys(data, teams);
        std::erase_if(teams, [&](const TeamKey& team) { return Holds(taken, team); });
        add(teams, true);
    };
    addPool(second ? 24 : 23);
    if (!second) addPool(24);
    for (size_t s = 0; s < kMergedStages; ++s) SortTeamsByStrengthDesc(data, stages[s]);
    TeamKeyVector merged = stages[kMergedStages - 1];  // competition 48
    for (const uint16_t stage : kMergeOrder) {
        const size_t s =
            static_cast<size_t>(std::find(std::begin(kContinentalStages), std::end(kContinentalStages), stage) -
                                std::begin(kContinentalStages));
        MergeByTeamStrength(data, merged, stages[s]);
    }
    if (second) SkipStrongest(merged);
    add(merged, true);
    TeamKeyVector cupTeams = stages[std::size(kContinentalStages) - 1];  // competition 16
    SortTeamsByStrengthDesc(data, cupTeams);
    add(cupTeams, true);
    TeamKeyVector everyone;
    for (const TeamKeyVector& stage : stages) everyone.insert(everyone.end(), stage.begin(), stage.end());
    SortTeamsByStrengthDesc(data, everyone);
    if (second) SkipStrongest(everyone);
    add(everyone, false);
    for (const EntrantCountry& record : records) {
        if (entrants.size() >= count) break;
        entrants.push_back(record.team);
    }
    return true;
}

}  // namespace tmpdb
