// Entrants and draws of the national-team tournaments: world tournament entrants by confederation, its pots and
// seeded group draw, and the confederation qualifiers.
//
// Sections: helpers | confederation rows | world tournament entrants | pots | world group draw | qualifiers.
#include "gamedb/ops/TournamentEntrants.h"

#include <algorithm>
#include <span>

#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/DrawHelpers.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/TeamRegions.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

// ---- helpers ----

constexpr uint32_t kPercent = 100;
constexpr uint32_t kMinimumSquad = 11;
constexpr uint32_t kWorldTournament = 34;
constexpr uint16_t kPlayOff = 7200;
constexpr uint16_t kQualifierIds[] = {36, 37, 38, 39, 40};
constexpr uint32_t kPots = 4;

bool Holds(std::span<const TeamKey> teams, const TeamKey& key) {
    return std::find(teams.begin(), teams.end(), key) != teams.end();
}

// Removes the first copy of the key; false when the list has none.
bool RemoveFirst(TeamKeyVector& teams, const TeamKey& key) {
    const auto found = std::find(teams.begin(), teams.end(), key);
    if (found == teams.end()) return false;
    teams.erase(found);
    return true;
}

// The national ranking in the career kinds, strength in the others.
void OrderForMode(GameData& data, TeamKeyVector& teams) {
    const int32_t kind = modeenv::ModeKind();
    if (kind == modeenv::kKindClubCareer || kind == modeenv::kKindPlayerCareer) {
        SortTeamsByNationalRank(data, teams);
    } else {
        SortTeamsByStrengthDesc(data, teams);
    }
}

bool HasSquad(GameData& data, const TeamKey& key) {
    const TeamRecord* team = data.FindTeam(key.ToWord());
    return team != nullptr && MemberCountOf(*team) >= kMinimumSquad;
}

}  // namespace

// ---- confederation rows ----

const ConfederationRow kConfederationRows[kConfederationCount] = {
    {36, 11, 2, 16}, {39, 3, 1, 4}, {40, 4, 1, 4}, {37, 3, 1, 3}, {38, 5, 1, 5},
};

void CollectConfederationPool(GameData& data, uint16_t qualifierId, TeamKeyVector& out) {
    IdVector regions;
    GetCompetitionEntryRegions(qualifierId, regions);
    for (const uint32_t region : regions) CollectTeamsOfRegion(data, out, region);
}

// ---- world tournament entrants ----

bool SelectTournamentEntrantsWithReserve(GameData& data, int32_t /*competitionId*/, TeamKeyVector& entrants,
                                         const TeamKeyVector& fixedEntrants, const TeamKeyVector& /*excludedTeams*/) {
    constexpr uint32_t kHostRow = 3;
    const TeamKey host = TeamKey::FromWord(FindTeamKeyById(data, kHostTeamId));
    TeamKeyVector pools[kConfederationCount];
    TeamKeyVector direct[kConfederationCount];
    uint32_t directCount[kConfederationCount] = {};
    uint32_t reserveCount[kConfederationCount] = {};
    for (uint32_t row = 0; row < kConfederationCount; ++row) {
        TeamKeyVector sources;
        CollectConfederationPool(data, kConfederationRows[row].qualifierId, sources);
        for (const TeamKey& team : sources) {
            if (row == kHostRow || team.second != kHostTeamId) pools[row].push_back(team);
        }
        // The host belongs to row 3 once, whether or not the row's regions list it (and not at all when the
        // database has no such team: an invalid key is no entrant).
        if (row == kHostRow && host != kInvalidTeamKey && !Holds(pools[row], host)) pools[row].push_back(host);
        SortTeamsByStrengthDesc(data, pools[row]);
        const size_t places = std::min<size_t>(kConfederationRows[row].directPlaces, pools[row].size());
        direct[row].assign(pools[row].begin(), pools[row].begin() + static_cast<std::ptrdiff_t>(places));
    }
    for (const TeamKey& team : fixedEntrants) {
        if (entrants.size() >= kTournamentEntrants) break;
        for (uint32_t row = 0; row < kConfederationCount; ++row) {
            if (!RemoveFirst(pools[row], team)) continue;
            entrants.push_back(team);
            if (Holds(direct[row], team)) {
                ++directCount[row];
            } else {
                ++reserveCount[row];
            }
        }
    }
    for (uint32_t row = 0; row < kConfederationCount; ++row) {
        while (!pools[row].empty() && directCount[row] < kConfederationRows[row].directPlaces &&
               entrants.size() < kTournamentEntrants) {
            entrants.push_back(pools[row].front());
            pools[row].erase(pools[row].begin());
            ++directCount[row];
        }
    }
    for (uint32_t row = 0; row < kConfederationCount; ++row) {
        ShuffleTeamKeys(data, pools[row]);
        while (!pools[row].empty() && reserveCount[row] < kConfederationRows[row].reservePlaces &&
               entrants.size() < kTournamentEntrants) {
            entrants.push_back(pools[row].front());
            pools[row].erase(pools[row].begin());
            ++reserveCount[row];
        }
    }
    return entrants.size() == kTournamentEntrants;
}

bool SelectTournamentEntrantsByQuota(GameData& data, int32_t /*competitionId*/, TeamKeyVector& entrants,
                                     TeamKeyVector& candidates, const TeamKeyVector& fixedEntrants,
                                     const TeamKeyVector& excludedTeams, bool randomOrder) {
    TeamKeyVector pools[kConfederationCount];
    uint32_t counts[kConfederationCount] = {};
    for (uint32_t row = 0; row < kConfederationCount; ++row) {
        CollectConfederationPool(data, kConfederationRows[row].qualifierId, pools[row]);
    }
    for (const TeamKey& team : fixedEntrants) {
        if (entrants.size() >= kTournamentEntrants) break;
        for (uint32_t row = 0; row < kConfederationCount; ++row) {
            if (!Holds(pools[row], team)) continue;
            entrants.push_back(team);
            ++counts[row];
        }
    }
    if (randomOrder) {
        ShuffleTeamKeys(data, candidates);
    } else {
        OrderForMode(data, candidates);
    }
    for (const TeamKey& team : candidates) {
        if (entrants.size() >= kTournamentEntrants) break;
        if (Holds(entrants, team) || Holds(excludedTeams, team)) continue;
        for (uint32_t row = 0; row < kConfederationCount; ++row) {
            if (!Holds(pools[row], team)) continue;
            // Only the first row that holds the team is asked, full or not.
            if (counts[row] < kConfederationRows[row].quota) {
                entrants.push_back(team);
                ++counts[row];
            }
            break;
        }
    }
    return entrants.size() == kTournamentEntrants;
}

// ---- pots ----

bool ArrangeTournamentPots(GameData& data, TeamKeyVector& entrants) {
    TeamKeyVector pools[kConfederationCount];
    TeamKeyVector rows[kConfederationCount];
    for (uint32_t row = 0; row < kConfederationCount; ++row) {
        CollectConfederationPool(data, kConfederationRows[row].qualifierId, pools[row]);
    }
    for (const TeamKey& team : entrants) {
        for (uint32_t row = 0; row < kConfederationCount; ++row) {
            if (Holds(pools[row], team)) rows[row].push_back(team);
        }
    }
    OrderForMode(data, rows[0]);
    const size_t quarter = entrants.size() / kPots;
    TeamKeyVector pots[kPots];
    for (const TeamKey& team : rows[0]) (pots[0].size() < quarter ? pots[0] : pots[1]).push_back(team);
    for (uint32_t row : {1u, 2u}) pots[2].insert(pots[2].end(), rows[row].begin(), rows[row].end());
    for (uint32_t row : {3u, 4u}) pots[3].insert(pots[3].end(), rows[row].begin(), rows[row].end());
    for (TeamKeyVector& pot : pots) ShuffleTeamKeys(data, pot);
    entrants.clear();
    const size_t n = pots[0].size();
    if (std::all_of(std::begin(pots), std::end(pots), [&](const TeamKeyVector& pot) { return pot.size() == n; })) {
        for (size_t i = 0; i < n; ++i) {
            for (const TeamKeyVector& pot : pots) entrants.push_back(pot[i]);
        }
        return true;
    }
    while (std::any_of(std::begin(pots), std::end(pots), [](const TeamKeyVector& pot) { return !pot.empty(); })) {
        for (TeamKeyVector& pot : pots) {
            if (pot.empty()) continue;
            entrants.push_back(pot.back());
            pot.pop_back();
        }
    }
    return true;
}

// ---- world group draw ----

namespace {

bool IsFinalistOf(const ConfederationMap& finalists, uint16_t qualifier, const TeamKey& team) {
    const auto found = finalists.find(qualifier);
    return found != finalists.end() && Holds(found->second, team);
}

const TeamKeyVector& FinalistsOf(const ConfederationMap& finalists, uint16_t qualifier) {
    static const TeamKeyVector kNone;
    const auto found = finalists.find(qualifier);
    return found != finalists.end() ? found->second : kNone;
}

// A group of the world draw: slots 1-4 (indices 0-3).
using WorldGroup = std::array<TeamKey, kPots>;
using WorldGroups = DrawVector<WorldGroup>;

// Puts the pot-2 teams of `qualifier` at random into slot 2 of groups whose slot `against` holds no team of the
// qualifier; false when a team finds no group.
bool PlaceAgainst(GameData& data, WorldGroups& groups, const ConfederationMap& finalists, const TeamKeyVector& pot2,
                  uint16_t qualifier, size_t against) {
    DrawVector<size_t> candidates;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!IsFinalistOf(finalists, qualifier, groups[g][against]) && groups[g][1] == kInvalidTeamKey) {
            candidates.push_back(g);
        }
    }
    for (const TeamKey& team : pot2) {
        if (!IsFinalistOf(finalists, qualifier, team)) continue;
        if (candidates.empty()) return false;
        const size_t r = DrawDatabasePercent(data, kPercent) % candidates.size();
        groups[candidates[r]][1] = team;
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(r));
    }
    return true;
}

// Puts the shuffled teams of the qualifiers into the slot of the first groups whose slot is empty.
void PlaceInFirstFree(GameData& data, WorldGroups& groups, const ConfederationMap& finalists, const TeamKeyVector& pot,
                      std::initializer_list<uint16_t> qualifiers, size_t slot) {
    TeamKeyVector teams;
    for (const TeamKey& team : pot) {
        if (std::any_of(qualifiers.begin(), qualifiers.end(),
                        [&](uint16_t q) { return IsFinalistOf(finalists, q, team); })) {
            teams.push_back(team);
        }
    }
    ShuffleTeamKeys(data, teams);
    for (const TeamKey& team : teams) {
        for (WorldGroup& group : groups) {
            if (group[slot] == kInvalidTeamKey) {
                group[slot] = team;
                break;
            }
        }
    }
}

// Slot 1 from pot 1, slot 4 from the shuffled pot 4; false when the pots differ in size.
bool StartGroups(GameData& data, WorldGroups& groups, const TeamKeyVector& pot1, const TeamKeyVector& pot2,
                 const TeamKeyVector& pot3, const TeamKeyVector& pot4) {
    const size_t n = pot1.size();
    if (pot2.size() != n || pot3.size() != n || pot4.size() != n) return false;
    WorldGroup empty;
    empty.fill(kInvalidTeamKey);
    groups.assign(n, empty);
    TeamKeyVector shuffled = pot4;
    ShuffleTeamKeys(data, shuffled);
    for (size_t i = 0; i < n; ++i) {
        groups[i][0] = pot1[i];
        groups[i][3] = shuffled[i];
    }
    return true;
}

// Shuffles slots 2-4 of every group, then writes the groups out; false (list unchanged) with an empty slot.
bool FinishGroups(GameData& data, WorldGroups& groups, TeamKeyVector& entrants) {
    for (WorldGroup& group : groups) ShuffleTeamKeys(data, std::span<TeamKey>(group.data() + 1, kPots - 1));
    for (const WorldGroup& group : groups) {
        if (std::find(group.begin(), group.end(), kInvalidTeamKey) != group.end()) return false;
    }
    entrants.clear();
    for (const WorldGroup& group : groups) entrants.insert(entrants.end(), group.begin(), group.end());
    return true;
}

}  // namespace

bool ArrangeWorldTournamentEntrants(GameData& data, TeamKeyVector& entrants) {
    bool standard = true;
    if (FindCompetitionInUse(data, kPlayOff) != nullptr) {
        const TeamKey winner = TeamKey::FromWord(GetCompetitionItem49Key(data, kPlayOff));
        TeamKeyVector of39, of38, playOff;
        CollectCompetitionEntries(data, of39, 39);
        CollectCompetitionEntries(data, of38, 38);
        CollectCompetitionEntries(data, playOff, kPlayOff);
        if (!playOff.empty()) {
            if (Holds(of39, winner)) {
                standard = false;
            } else if (!Holds(of38, winner)) {
                ShuffleTeamKeys(data, entrants);
                return true;
            }
        }
    }
    DrawWorldTournamentGroups(data, entrants, standard);
    return true;
}

bool DrawWorldTournamentGroups(GameData& data, TeamKeyVector& entrants, bool standard) {
    constexpr size_t kPotOneFrom36 = 4;
    constexpr size_t kPotOneFrom38 = 3;
    constexpr uint32_t kFirstSeedChance = 40;
    const TeamKeyVector kept = entrants;
    if (FindCompetitionInUse(data, kWorldTournament) == nullptr) return false;
    ConfederationMap candidates;
    for (const uint16_t qualifier : kQualifierIds) {
        TeamKeyVector& list = candidates[qualifier];
        IdVector regions;
        GetCompetitionEntryRegions(qualifier, regions);
        for (const uint32_t region : regions) {
            TeamKeyVector listed;
            CollectRegionTeams(data, listed, region, 0);
            for (const TeamKey& id : listed) {
                const uint32_t key = FindTeamKeyById(data, id.second);
                if (key != kInvalidTeamKeyWord && HasSquad(data, TeamKey::FromWord(key))) {
                    list.push_back(TeamKey::FromWord(key));
                }
            }
        }
    }
    // The host counts for 37 wherever the regions list it.
    for (auto& [qualifier, list] : candidates) {
        const auto host =
            std::find_if(list.begin(), list.end(), [](const TeamKey& k) { return k.second == kHostTeamId; });
        if (host != list.end()) list.erase(host);
    }
    const uint32_t host = FindTeamKeyById(data, kHostTeamId);
    if (host != kInvalidTeamKeyWord) candidates[37].push_back(TeamKey::FromWord(host));

    // The first seed.
    const uint32_t r = DrawDatabasePercent(data, kPercent);
    TeamKeyVector of38;
    CollectCompetitionEntries(data, of38, 38);
    TeamKey firstSeed = kInvalidTeamKey;
    if (!of38.empty()) {
        TeamKeyVector of34;
        CollectCompetitionEntries(data, of34, kWorldTournament);
        for (const TeamKey& team : of34) {
            if (!Holds(of38, team)) {
                firstSeed = team;
                break;
            }
        }
    } else {
        const auto preferred = std::find_if(entrants.begin(), entrants.end(),
                                            [](const TeamKey& k) { return k.second == kPreferredFirstSeedId; });
        if (preferred != entrants.end() && r < kFirstSeedChance) {
            firstSeed = *preferred;
        } else {
            TeamKeyVector pool;
            for (const TeamKey& team : candidates[38]) {
                if (Holds(entrants, team) && team.second != kPreferredFirstSeedId && HasSquad(data, team)) {
                    pool.push_back(team);
                }
            }
            ShuffleTeamKeys(data, pool);
            if (!pool.empty()) firstSeed = pool.back();
        }
    }
    if (firstSeed == kInvalidTeamKey) return false;

    ConfederationMap finalists;
    for (const auto& [qualifier, list] : candidates) {
        TeamKeyVector& in = finalists[qualifier];
        for (const TeamKey& team : list) {
            if (Holds(entrants, team)) in.push_back(team);
        }
    }
    TeamKeyVector seeds = FinalistsOf(finalists, 36);
    SortTeamsByStrengthDesc(data, seeds);
    seeds.resize(std::min(seeds.size(), kPotOneFrom36));
    TeamKeyVector from38;
    for (const TeamKey& team : FinalistsOf(finalists, 38)) {
        if (team != firstSeed) from38.push_back(team);
    }
    SortTeamsByStrengthDesc(data, from38);
    from38.resize(std::min(from38.size(), kPotOneFrom38));
    seeds.insert(seeds.end(), from38.begin(), from38.end());
    if (seeds.size() < kPotOneFrom36 + kPotOneFrom38) return false;
    ShuffleTeamKeys(data, seeds);
    TeamKeyVector pot1 = {firstSeed};
    pot1.insert(pot1.end(), seeds.begin(), seeds.end());

    TeamKeyVector pot2 = FinalistsOf(finalists, 40);
    for (const TeamKey& team : FinalistsOf(finalists, 38)) {
        if (!Holds(pot1, team)) pot2.push_back(team);
    }
    TeamKeyVector movedUp;
    for (const TeamKey& team : FinalistsOf(finalists, 36)) {
        if (!Holds(pot1, team)) movedUp.push_back(team);
    }
    ShuffleTeamKeys(data, movedUp);
    if (!movedUp.empty()) pot2.push_back(movedUp.back());
    if (!standard) {
        TeamKeyVector extra = FinalistsOf(finalists, 39);
        ShuffleTeamKeys(data, extra);
        if (!extra.empty()) pot2.push_back(extra.back());
    }
    TeamKeyVector pot3;
    for (const TeamKey& team : FinalistsOf(finalists, 39)) {
        if (!Holds(pot2, team)) pot3.push_back(team);
    }
    const TeamKeyVector& of37 = FinalistsOf(finalists, 37);
    pot3.insert(pot3.end(), of37.begin(), of37.end());
    TeamKeyVector pot4;
    for (const TeamKey& team : FinalistsOf(finalists, 36)) {
        if (!Holds(pot1, team) && !Holds(pot2, team)) pot4.push_back(team);
    }
    const bool dealt = standard
                           ? DealTournamentPots(data, entrants, finalists, pot1, pot2, pot3, pot4)
                           : DealTournamentPotsWithExtraQualifier(data, entrants, finalists, pot1, pot2, pot3, pot4);
    if (!dealt) entrants = kept;
    return true;
}

bool DealTournamentPots(GameData& data, TeamKeyVector& entrants, const ConfederationMap& finalists,
                        const TeamKeyVector& pot1, const TeamKeyVector& pot2, const TeamKeyVector& pot3,
                        const TeamKeyVector& pot4) {
    WorldGroups groups;
    if (!StartGroups(data, groups, pot1, pot2, pot3, pot4)) return false;
    if (!PlaceAgainst(data, groups, finalists, pot2, 36, 0) || !PlaceAgainst(data, groups, finalists, pot2, 38, 0)) {
        return false;
    }
    PlaceInFirstFree(data, groups, finalists, pot2, {40}, 1);
    TeamKeyVector shuffled = pot3;
    ShuffleTeamKeys(data, shuffled);
    for (size_t i = 0; i < groups.size(); ++i) groups[i][2] = shuffled[i];
    return FinishGroups(data, groups, entrants);
}

bool DealTournamentPotsWithExtraQualifier(GameData& data, TeamKeyVector& entrants, const ConfederationMap& finalists,
                                          const TeamKeyVector& pot1, const TeamKeyVector& pot2,
                                          const TeamKeyVector& pot3, const TeamKeyVector& pot4) {
    WorldGroups groups;
    if (!StartGroups(data, groups, pot1, pot2, pot3, pot4)) return false;
    PlaceInFirstFree(data, groups, finalists, pot3, {37, 39}, 2);
    if (!PlaceAgainst(data, groups, finalists, pot2, 39, 2) || !PlaceAgainst(data, groups, finalists, pot2, 36, 0) ||
        !PlaceAgainst(data, groups, finalists, pot2, 38, 0)) {
        return false;
    }
    PlaceInFirstFree(data, groups, finalists, pot2, {40}, 1);
    return FinishGroups(data, groups, entrants);
}

// ---- qualifiers ----

namespace {

struct QualifierPlaces {
    int32_t id;
    uint32_t direct;
    uint32_t examined;
};
constexpr QualifierPlaces kQualifierPlaces[] = {{36, 24, 34}, {39, 8, 16}, {40, 8, 14}};

// Appends the fixed entrants not yet entered; false when the list reaches count with some still to come.
bool EnterFixed(TeamKeyVector& entrants, uint32_t count, const TeamKeyVector& fixedEntrants) {
    for (size_t i = 0; i < fixedEntrants.size(); ++i) {
        if (Holds(entrants, fixedEntrants[i])) continue;
        entrants.push_back(fixedEntrants[i]);
        if (entrants.size() >= count && i + 1 < fixedEntrants.size()) return false;
    }
    return true;
}

}  // namespace

bool SelectQualifierEntrants(GameData& data, int32_t competitionId, uint32_t count, TeamKeyVector& entrants,
                             TeamKeyVector& candidates, const TeamKeyVector& fixedEntrants,
                             const TeamKeyVector& /*excludedTeams*/) {
    switch (competitionId & 0xFFFF) {
        case 36:
        case 39:
        case 40:
            SelectQualifierEntrantsByStrength(data, competitionId, count, entrants, candidates, fixedEntrants);
            return true;
        case 37:
            return true;
        case 38:
            SelectQualifierEntrantsAtRandom(data, count, entrants, candidates, fixedEntrants);
            return true;
        default:
            return false;
    }
}

bool SelectQualifierEntrantsByStrength(GameData& data, int32_t competitionId, uint32_t count, TeamKeyVector& entrants,
                                       TeamKeyVector& candidates, const TeamKeyVector& fixedEntrants) {
    if (!EnterFixed(entrants, count, fixedEntrants)) return false;
    uint32_t direct = 0, examined = 0;
    for (const QualifierPlaces& places : kQualifierPlaces) {
        if (places.id == (competitionId & 0xFFFF)) {
            direct = places.direct;
            examined = places.examined;
        }
    }
    SortTeamsByStrengthAsc(data, candidates);
    TeamKeyVector pool;
    uint32_t seen = 0;
    do {
        if (candidates.empty()) break;
        const TeamKey team = candidates.back();
        candidates.pop_back();
        if (!Holds(entrants, team)) (seen < direct ? entrants : pool).push_back(team);
        ++seen;
    } while (seen < examined);
    ShuffleTeamKeys(data, pool);
    while (entrants.size() < count && !pool.empty()) {
        // A team listed twice among the candidates enters once.
        if (!Holds(entrants, pool.back())) entrants.push_back(pool.back());
        pool.pop_back();
    }
    return true;
}

bool SelectQualifierEntrantsAtRandom(GameData& data, uint32_t count, TeamKeyVector& entrants, TeamKeyVector& candidates,
                                     const TeamKeyVector& fixedEntrants) {
    if (!EnterFixed(entrants, count, fixedEntrants)) return false;
    ShuffleTeamKeys(data, candidates);
    while (entrants.size() < count && !candidates.empty()) {
        if (!Holds(entrants, candidates.back())) entrants.push_back(candidates.back());
        candidates.pop_back();
    }
    return true;
}

bool ArrangeQualifierEntrants(GameData& data, int32_t competitionId, TeamKeyVector& entrants) {
    const uint16_t id = static_cast<uint16_t>(competitionId);
    switch (id) {
        case 36: {
            const CompetitionRecord* record = FindCompetitionInUse(data, id);
            if (record == nullptr) return false;
            DealSeededGroups(data, entrants, record->groupCount, 1);
            return true;
        }
        case 39:
        case 40:
            ArrangeQualifierPots(data, id, entrants);
            return true;
        case 37:
        case 38:
            ShuffleTeamKeys(data, entrants);
            return true;
        default:
            return true;
    }
}

bool ArrangeQualifierPots(GameData& data, int32_t competitionId, TeamKeyVector& entrants) {
    constexpr size_t kPotSize = 4;
    const CompetitionRecord* record = FindCompetitionInUse(data, static_cast<uint16_t>(competitionId));
    if (record == nullptr) return false;
    TeamKeyVector sorted = entrants;
    SortTeamsByStrengthAsc(data, sorted);
    if (sorted.size() < 2 * kPotSize) return false;
    TeamKeyVector pots[3];
    for (size_t i = 0; i < 2 * kPotSize; ++i) {
        pots[i / kPotSize].push_back(sorted.back());
        sorted.pop_back();
    }
    pots[2].assign(sorted.rbegin(), sorted.rend());
    for (TeamKeyVector& pot : pots) ShuffleTeamKeys(data, pot);
    TeamKeyVector laid;
    constexpr size_t kShares[3] = {2, 2, 1};
    for (uint32_t group = 0; group < record->groupCount; ++group) {
        for (size_t p = 0; p < 3; ++p) {
            for (size_t k = 0; k < kShares[p]; ++k) {
                if (pots[p].empty()) return false;
                laid.push_back(pots[p].back());
                pots[p].pop_back();
            }
        }
    }
    if (laid.size() != entrants.size()) return false;
    entrants = laid;
    return true;
}

bool PairTopHalfWithBottomHalf(GameData& data, TeamKeyVector& teams) {
    if (teams.size() % 2 != 0) return false;
    TeamKeyVector sorted = teams;
    SortTeamsByStrengthDesc(data, sorted);
    const size_t half = sorted.size() / 2;
    teams.clear();
    for (size_t i = 0; i < half; ++i) {
        teams.push_back(sorted[i]);
        teams.push_back(sorted[half + i]);
    }
    return true;
}

bool AreFirstQualifiersFinished(GameData& data) {
    for (const uint16_t id : {36, 37, 38, 39, 40}) {
        if (!IsCompetitionFinished(data, id)) return false;
    }
    return true;
}

bool AreSecondQualifiersFinished(GameData& data) {
    for (const uint16_t id : {69, 70, 71, 73, 72}) {
        if (!IsCompetitionFinished(data, id)) return false;
    }
    return true;
}

}  // namespace tmpdb
