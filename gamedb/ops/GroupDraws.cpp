// Group and stage arrangements: seeded deals, country-apart deals, play-off slot group stages, the seeded groups
// of 43 and 46, the continental layouts and the second group stage.
//
// Sections: shared helpers | seeded deal and helpers | country-apart deals | play-off slot group stage | seeded
// groups of 43 and 46 | continental layouts and qualifiers | second group stage.
#include "gamedb/ops/GroupDraws.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/DrawHelpers.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

// ---- shared helpers ----

bool Holds(std::span<const TeamKey> teams, const TeamKey& key) {
    return std::find(teams.begin(), teams.end(), key) != teams.end();
}

// Shuffles the keys [first, first + count) of the list in place.
void ShuffleRange(GameData& data, TeamKeyVector& teams, size_t first, size_t count) {
    ShuffleTeamKeys(data, std::span<TeamKey>(teams.data() + first, count));
}

// Shuffles consecutive pots of potSize keys (the last may be shorter), pot after pot.
void ShufflePots(GameData& data, TeamKeyVector& teams, size_t potSize) {
    for (size_t first = 0; first < teams.size(); first += potSize) {
        ShuffleRange(data, teams, first, std::min(potSize, teams.size() - first));
    }
}

// ---- seeded deal and helpers ----

constexpr uint16_t kBracketOrder[] = {1200, 1215, 1207, 1208, 1204, 1211, 1203, 1212,
                                      1201, 1214, 1206, 1209, 1205, 1210, 1202, 1213};

struct PlayOffPair {
    uint16_t group;
    uint16_t playOff;
};
constexpr PlayOffPair kPlayOffPairs[2][kPlayOffSlotCount] = {
    {{901, 800}, {902, 804}, {903, 805}, {905, 802}, {906, 803}, {907, 801}},
    {{7700, 7600}, {7701, 7601}, {7702, 7603}, {7703, 7604}, {7704, 7602}, {7705, 7605}},
};

constexpr size_t kThinLimit = 100;
constexpr size_t kThinKept = 99;
constexpr uint32_t kThinPhases = 3;

}  // namespace

void DealSeededGroups(GameData& data, TeamKeyVector& teams, uint32_t groupCount, int32_t seedingOrder) {
    const size_t n = teams.size();
    if (groupCount == 0 || n % groupCount != 0) return;
    const size_t perGroup = n / groupCount;
    const int32_t kind = modeenv::ModeKind();
    if (modeenv::IsLeagueModeKind(kind) && seedingOrder == 0) {
        SortTeamsByRank(data, teams);
    } else if (modeenv::IsLeagueModeKind(kind) && seedingOrder == 1) {
        SortTeamsByNationalRank(data, teams);
    } else {
        SortTeamsByStrengthDesc(data, teams);
    }
    TeamKeyVector joined = teams;
    ShufflePots(data, joined, groupCount);
    TeamKeyVector groups(n, kInvalidTeamKey);
    size_t next = 0;
    for (size_t place = 0; place < perGroup && next < joined.size(); ++place) {
        for (size_t group = 0; group < groupCount && next < joined.size(); ++group) {
            groups[group * perGroup + place] = joined[next++];
        }
    }
    if (Holds(groups, kInvalidTeamKey)) return;
    teams = groups;
}

void ThinCandidateList(GameData& data, TeamKeyVector& teams) {
    if (teams.size() >= kThinLimit) {
        const TeamKeyVector copy = teams;
        teams.clear();
        const uint32_t phase = DrawDatabaseRandom(data, kThinKept) % kThinPhases;
        for (size_t p = 0; p < copy.size(); ++p) {
            if (p % kThinPhases == phase) teams.push_back(copy[p]);
        }
        for (size_t p = 0; p < copy.size() && teams.size() < kThinKept; ++p) {
            if (!Holds(teams, copy[p])) teams.push_back(copy[p]);
        }
    }
    ShuffleTeamKeys(data, teams);
}

void CollectBracketGroupWinners(GameData& data, TeamKeyVector& teams) {
    const TeamKeyVector copy = teams;
    teams.clear();
    for (const uint16_t group : kBracketOrder) {
        const uint32_t winner = GetCompetitionItem49Key(data, group);
        if (winner == kInvalidTeamKeyWord) {
            teams.clear();
            return;
        }
        teams.push_back(TeamKey::FromWord(winner));
    }
    if (copy.empty()) return;
    for (const TeamKey& winner : teams) {
        if (!Holds(copy, winner)) {
            teams = copy;
            return;
        }
    }
}

void GetPlayOffGroupPairs(IdVector& out, bool secondCup) {
    for (const PlayOffPair& pair : kPlayOffPairs[secondCup ? 1 : 0]) {
        out.push_back(static_cast<uint32_t>(pair.group) | (static_cast<uint32_t>(pair.playOff) << 16));
    }
}

bool DeductPlayOffSlots(uint32_t& wantedCount, bool /*secondCup*/) {
    if (wantedCount < kPlayOffSlotCount) return false;
    wantedCount -= kPlayOffSlotCount;
    return true;
}

// ---- country-apart deals ----

bool GroupTeamsByCountry(GameData& data, const TeamKeyVector& teams, CountryBucketList& buckets) {
    for (const TeamKey& team : teams) {
        const uint16_t country = GetTeamLeagueCountry(data, team.ToWord());
        auto bucket =
            std::find_if(buckets.begin(), buckets.end(), [&](const CountryBucket& b) { return b.country == country; });
        if (bucket == buckets.end()) {
            buckets.push_back(CountryBucket{country, {}});
            bucket = buckets.end() - 1;
        }
        bucket->teams.push_back(team);
    }
    return true;
}

bool DealGroupsApartByCountry(GameData& data, TeamKeyVector& teams, uint32_t groupCount) {
    ShuffleTeamKeys(data, teams);
    CountryBucketList buckets;
    GroupTeamsByCountry(data, teams, buckets);
    TeamKeyVector ordered;
    for (const CountryBucket& bucket : buckets) ordered.insert(ordered.end(), bucket.teams.begin(), bucket.teams.end());
    if (ordered.empty()) return true;
    if (groupCount == 0) return false;
    DrawVector<TeamKeyVector> groups(groupCount);
    for (size_t k = 0; k < ordered.size(); ++k) groups[k % groupCount].push_back(ordered[k]);
    teams.clear();
    for (const TeamKeyVector& group : groups) teams.insert(teams.end(), group.begin(), group.end());
    return true;
}

bool DealTwoZoneGroups(GameData& data, TeamKeyVector& teams) {
    constexpr uint16_t kTwoZoneCup = 15;
    const uint32_t groupCount = data.GetCompetition(kTwoZoneCup)->groupCount;
    const size_t half = teams.size() / 2;
    TeamKeyVector first(teams.begin(), teams.begin() + static_cast<std::ptrdiff_t>(half));
    TeamKeyVector second(teams.begin() + static_cast<std::ptrdiff_t>(half), teams.end());
    const bool dealtFirst = DealGroupsApartByCountry(data, first, groupCount / 2);
    const bool dealtSecond = DealGroupsApartByCountry(data, second, groupCount / 2);
    teams = first;
    teams.insert(teams.end(), second.begin(), second.end());
    return dealtFirst && dealtSecond;
}

// ---- play-off slot group stage ----

namespace {

// A club of the pot-slot deal; an open cell holds the invalid key.
struct PotCell {
    TeamKey team = kInvalidTeamKey;
    uint16_t country = 0;
    uint32_t pot = 0;

    bool IsOpen() const { return team == kInvalidTeamKey; }
};
using PotGroup = DrawVector<PotCell>;

// Whether a slot of the group other than `pot` holds a club of that country.
bool HoldsCountryElsewhere(const PotGroup& group, uint32_t pot, uint16_t country) {
    for (uint32_t slot = 0; slot < group.size(); ++slot) {
        if (slot != pot && !group[slot].IsOpen() && group[slot].country == country) return true;
    }
    return false;
}

}  // namespace

void DealPotSlotsApartByCountry(GameData& data, TeamKeyVector& teams, uint32_t groupCount) {
    if (groupCount == 0 || teams.empty()) return;
    if (modeenv::IsLeagueModeKind(modeenv::ModeKind())) {
        SortTeamsByRank(data, teams);
    } else {
        SortTeamsByStrengthDesc(data, teams);
    }
    const uint32_t pots = static_cast<uint32_t>((teams.size() + groupCount - 1) / groupCount);
    // Clubs country by country, in order of the countries' first appearance, each country in strength order.
    DrawVector<PotCell> order;
    DrawVector<uint16_t> countries;
    DrawVector<PotCell> cells;
    for (size_t position = 0; position < teams.size(); ++position) {
        const uint16_t country = GetTeamLeagueCountry(data, teams[position].ToWord());
        cells.push_back(PotCell{teams[position], country, static_cast<uint32_t>(position / groupCount)});
        if (std::find(countries.begin(), countries.end(), country) == countries.end()) countries.push_back(country);
    }
    for (const uint16_t country : countries) {
        for (const PotCell& cell : cells) {
            if (cell.country == country) order.push_back(cell);
        }
    }
    DrawVector<PotGroup> groups(groupCount, PotGroup(pots));
    for (const PotCell& cell : order) {
        const uint32_t p = cell.pot;
        bool placed = false;
        for (PotGroup& group : groups) {
            if (group[p].IsOpen() && !HoldsCountryElsewhere(group, p, cell.country)) {
                group[p] = cell;
                placed = true;
                break;
            }
        }
        for (size_t g = 0; !placed && g < groups.size(); ++g) {
            if (HoldsCountryElsewhere(groups[g], p, cell.country) || groups[g][p].IsOpen()) continue;
            const PotCell occupant = groups[g][p];
            for (PotGroup& other : groups) {
                if (other[p].IsOpen() && !HoldsCountryElsewhere(other, p, occupant.country)) {
                    other[p] = occupant;
                    groups[g][p] = cell;
                    placed = true;
                    break;
                }
            }
        }
        for (size_t g = 0; !placed && g < groups.size(); ++g) {
            if (groups[g][p].IsOpen()) {
                groups[g][p] = cell;
                placed = true;
            }
        }
    }
    teams.clear();
    for (const PotGroup& group : groups) {
        for (const PotCell& cell : group) teams.push_back(cell.team);
    }
}

void ArrangeGroupStageWithPlayOffSlots(GameData& data, TeamKeyVector& teams, bool secondCup) {
    const TeamKeyVector kept = teams;
    const uint16_t stage = secondCup ? 77 : 9;
    const uint32_t groupCount = data.GetCompetition(stage)->groupCount;
    if (groupCount == 0) return;
    DealPotSlotsApartByCountry(data, teams, groupCount);
    const size_t size = teams.size() / groupCount;
    DrawVector<TeamKeyVector> groups;
    for (size_t first = 0; size > 0 && first + size <= teams.size(); first += size) {
        groups.emplace_back(teams.begin() + static_cast<std::ptrdiff_t>(first),
                            teams.begin() + static_cast<std::ptrdiff_t>(first + size));
    }
    IdVector pairs;
    GetPlayOffGroupPairs(pairs, secondCup);
    CompetitionIdList subs;
    CollectSubCompetitions(data, stage, subs);
    teams.clear();
    for (const uint16_t sub : subs) {
        const bool receives = std::any_of(pairs.begin(), pairs.end(), [&](uint32_t v) { return (v & 0xFFFFu) == sub; });
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const TeamKeyVector& g) { return Holds(g, kInvalidTeamKey) == receives; });
        if (group == groups.end()) {
            teams = kept;
            return;
        }
        teams.insert(teams.end(), group->begin(), group->end());
        groups.erase(group);
    }
    // Groups no sub-competition took would lose their clubs.
    if (!groups.empty()) {
        teams = kept;
        return;
    }
    std::erase(teams, kInvalidTeamKey);
}

// ---- seeded groups of 43 and 46 ----

namespace {

constexpr uint8_t kSeeds14[] = {1, 9, 5, 6, 10, 13, 3, 2, 11, 7, 8, 12, 14, 4};
constexpr uint8_t kSeeds16[] = {1, 13, 9, 5, 6, 10, 14, 2, 3, 15, 11, 7, 8, 12, 16, 4};
constexpr uint8_t kSeeds18[] = {1, 13, 9, 5, 2, 14, 17, 10, 6, 3, 15, 11, 7, 4, 16, 18, 12, 8};
constexpr uint8_t kSeeds20[] = {5, 9, 13, 17, 1, 2, 18, 14, 10, 6, 7, 11, 15, 19, 3, 4, 20, 16, 12, 8};
constexpr uint8_t kSeeds32[] = {1, 29, 21, 13, 9,  17, 25, 5, 6, 26, 18, 10, 14, 22, 30, 2,
                                3, 31, 23, 15, 11, 19, 27, 7, 8, 28, 20, 12, 16, 24, 32, 4};
constexpr uint32_t kSeedPotSize = 4;

std::span<const uint8_t> SeedTable(size_t count) {
    switch (count) {
        case 14:
            return kSeeds14;
        case 16:
            return kSeeds16;
        case 18:
            return kSeeds18;
        case 20:
            return kSeeds20;
        case 32:
            return kSeeds32;
        default:
            return {};
    }
}

}  // namespace

void ArrangeSeededGroups(GameData& data, uint16_t competitionId, TeamKeyVector& teams) {
    const CompetitionRecord* competition = FindCompetitionInUse(data, competitionId);
    if (competition == nullptr) return;
    const std::span<const uint8_t> table = SeedTable(teams.size());
    if (table.empty()) return;
    const int32_t kind = modeenv::ModeKind();
    if (kind == modeenv::kKindCup) {
        SortTeamsByStrengthDesc(data, teams);
    } else if (kind != modeenv::kNoModeKind && competition->teamType == 0) {
        SortTeamsByRank(data, teams);
    } else if (kind != modeenv::kNoModeKind && competition->teamType == 1) {
        SortTeamsByNationalRank(data, teams);
    }
    ShufflePots(data, teams, kSeedPotSize);
    const TeamKeyVector seeds = teams;
    teams.clear();
    for (const uint8_t seed : table) teams.push_back(seeds[seed - 1u]);
}

// ---- continental layouts and qualifiers ----

namespace {

constexpr uint32_t kPlayOffTeams = 12;
constexpr uint32_t kContinentalGroups = 8;
constexpr uint32_t kGroupSize = 4;
constexpr uint16_t kFirstGroupOf[2] = {900, 7700};
constexpr uint32_t kBracketPairs[] = {0, 7, 7, 0, 3, 4, 4, 3, 1, 6, 6, 1, 2, 5, 5, 2};

struct SecondStageRow {
    uint16_t group;
    uint16_t sources[2];
};
constexpr SecondStageRow kSecondStageRows[] = {
    {1200, {1103, 1108}}, {1201, {12, 12}},         {1202, {1114, 1104}}, {1203, {12, 12}},
    {1204, {1110, 1107}}, {1205, {12, 12}},         {1206, {1100, 1109}}, {1207, {12, 12}},
    {1208, {1106, 1111}}, {1209, {12, kEmptySlot}}, {1210, {1102, 1112}}, {1211, {12, 12}},
    {1212, {1113, 1105}}, {1213, {12, 12}},         {1214, {1115, 1101}}, {1215, {12, 12}},
};
constexpr uint32_t kSecondStageSlots = 32;

// Consecutive group ids first .. first + count - 1.
CompetitionIdList GroupIds(uint16_t first, uint16_t count) {
    CompetitionIdList ids;
    for (uint16_t i = 0; i < count; ++i) ids.push_back(static_cast<uint16_t>(first + i));
    return ids;
}

// The group ids of a pair table.
bool ReceivesPlayOffWinner(const IdVector& pairs, uint32_t group) {
    return std::any_of(pairs.begin(), pairs.end(), [&](uint32_t v) { return (v & 0xFFFFu) == group; });
}

// Where the team stands in a group's standings: 0 first, 1 second, -1 elsewhere or without standings.
int32_t GroupPlace(GameData& data, uint16_t group, const TeamKey& team) {
    const StandingsRecord* standings = data.FindStandings(group);
    if (standings == nullptr) return -1;
    const uint32_t rows = RowCountOf(*standings);
    for (uint32_t row = 0; row < std::min(rows, 2u); ++row) {
        if (standings->tableA[row].team == team) return static_cast<int32_t>(row);
    }
    return -1;
}

}  // namespace

void ArrangeContinentalGroupSlots(GameData& /*data*/, TeamKeyVector& teams, uint32_t variant) {
    IdVector pairs;
    GetPlayOffGroupPairs(pairs, variant == 1);
    if (teams.size() < kPlayOffTeams) return;
    TeamKeyVector laid(teams.begin(), teams.begin() + kPlayOffTeams);
    size_t next = kPlayOffTeams;
    const uint16_t first = kFirstGroupOf[variant == 1 ? 1 : 0];
    for (uint32_t g = 0; g < kContinentalGroups; ++g) {
        const bool receives = ReceivesPlayOffWinner(pairs, first + g);
        const size_t take = receives ? kGroupSize - 1 : kGroupSize;
        if (next + take > teams.size()) return;
        laid.insert(laid.end(), teams.begin() + static_cast<std::ptrdiff_t>(next),
                    teams.begin() + static_cast<std::ptrdiff_t>(next + take));
        next += take;
        if (receives) laid.push_back(kInvalidTeamKey);
    }
    teams = laid;
}

void ArrangeGroupWinnersBracket(GameData& data, TeamKeyVector& teams, uint32_t variant) {
    const uint16_t stage = variant == 1 ? 77 : 9;
    if (FindCompetitionInUse(data, stage) == nullptr) return;
    const StandingsRecord& standings = *data.GetStandings(stage);
    TeamKeyVector kept;
    const uint32_t rows = RowCountOf(standings);
    for (uint32_t row = 0; row < rows; ++row) {
        if (Holds(teams, standings.tableA[row].team)) kept.push_back(standings.tableA[row].team);
    }
    if (kept.size() != teams.size()) return;
    CompetitionIdList groups;
    CollectSubCompetitions(data, stage, groups);
    TeamKeyVector winners, runnersUp;
    for (const TeamKey& team : kept) {
        for (const uint16_t group : groups) {
            const int32_t place = GroupPlace(data, group, team);
            if (place == 0) winners.push_back(team);
            if (place == 1) runnersUp.push_back(team);
            if (place >= 0) break;
        }
    }
    if (winners.size() != kContinentalGroups || runnersUp.size() != kContinentalGroups) return;
    teams.clear();
    for (size_t i = 0; i < std::size(kBracketPairs); ++i) {
        teams.push_back(i % 2 == 0 ? winners[kBracketPairs[i]] : runnersUp[kBracketPairs[i]]);
    }
}

void CollectFirstStageQualifiers(GameData& data, TeamKeyVector& out) {
    const CompetitionIdList ids = GroupIds(1100, 16);
    CollectGroupQualifiers(data, out, ids, 11, 2);
}

void CollectSecondStageQualifiers(GameData& data, TeamKeyVector& out) {
    const CompetitionIdList ids = GroupIds(1200, 16);
    CollectGroupQualifiers(data, out, ids, 12, 2);
}

void CollectEightGroupQualifiers(GameData& data, TeamKeyVector& out) {
    const CompetitionIdList ids = GroupIds(1500, 8);
    CollectGroupQualifiers(data, out, ids, 15, 4);
}

void CollectGroupStageQualifiers(GameData& data, TeamKeyVector& out) {
    TeamKeyVector second;
    CollectFirstStageQualifiers(data, out);
    CollectSecondStageQualifiers(data, second);
    out.insert(out.end(), second.begin(), second.end());
}

void GetSecondStageBracketOrder(CompetitionIdList& out) {
    out.insert(out.end(), std::begin(kBracketOrder), std::end(kBracketOrder));
}

void CollectSecondStageGroupWinners(GameData& data, TeamKeyVector& out) {
    for (const uint16_t group : kBracketOrder) {
        if (group == kEmptySlot) continue;
        out.push_back(TeamKey::FromWord(GetCompetitionWinner(data, group)));
    }
}

void GetSecondStageSlotSources(StageSlotList& out) {
    for (const SecondStageRow& row : kSecondStageRows) {
        for (const uint16_t source : row.sources) out.push_back(StageSlot{row.group, source});
    }
}

void FillSecondStageSlotsFromWinners(GameData& data, TeamKeyVector& teams) {
    StageSlotList slots;
    GetSecondStageSlotSources(slots);
    if (teams.size() != kSecondStageSlots) return;
    for (size_t i = 0; i < slots.size(); ++i) {
        const uint16_t source = slots[i][1];
        if (source == kDrawnSlot || source == kEmptySlot) continue;
        teams[i] = TeamKey::FromWord(GetCompetitionWinner(data, source));
    }
}

bool DistributeEntrantsToGroups(GameData& data, uint16_t competitionId, GroupEntrantMap& groups,
                                const TeamKeyVector& teams) {
    CompetitionIdList subs;
    CollectSubCompetitions(data, competitionId, subs);
    std::sort(subs.begin(), subs.end());
    if (subs.empty() || teams.size() % subs.size() != 0) return false;
    const size_t size = teams.size() / subs.size();
    for (size_t g = 0; g < subs.size(); ++g) {
        TeamKeyVector& group = groups[subs[g]];
        group.insert(group.end(), teams.begin() + static_cast<std::ptrdiff_t>(g * size),
                     teams.begin() + static_cast<std::ptrdiff_t>((g + 1) * size));
    }
    return true;
}

// ---- second group stage ----

void ArrangeSecondGroupStage(GameData& data, TeamKeyVector& teams) {
    ShuffleTeamKeys(data, teams);
    StageSlotList slots;
    GetSecondStageSlotSources(slots);
    const size_t fed = std::count_if(slots.begin(), slots.end(), [](const StageSlot& slot) {
        return slot[1] != kDrawnSlot && slot[1] != kEmptySlot;
    });
    const size_t leading = fed * 2;
    if (teams.size() < leading) return;
    TeamKeyVector laid(teams.begin(), teams.begin() + static_cast<std::ptrdiff_t>(leading));
    LaySecondStageSlots(laid, teams, static_cast<uint32_t>(leading));
    teams = laid;
}

void LaySecondStageSlots(TeamKeyVector& out, const TeamKeyVector& source, uint32_t index) {
    StageSlotList slots;
    GetSecondStageSlotSources(slots);
    for (const StageSlot& slot : slots) {
        if (slot[1] != kDrawnSlot) {
            out.push_back(kInvalidTeamKey);
            continue;
        }
        if (index >= source.size()) return;
        out.push_back(source[index++]);
    }
}

}  // namespace tmpdb
