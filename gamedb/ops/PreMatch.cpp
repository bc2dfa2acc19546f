// Pre-match board ids, squad status and line-up placement.
#include "gamedb/ops/PreMatch.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <random>
#include <utility>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/Lineup.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/system/SystemData.h"
#include "gamedb/work/Counts.h"
#include "gamedb/work/WorkDatabase.h"

namespace tmpdb {

namespace {

constexpr uint32_t kBoardGroupSize = 5;
constexpr uint32_t kBoardGroupCount = 7;
// Board id groups G0-G6 (id 4 never occurs; 8 is in G0 and G1).
constexpr uint32_t kBoardGroups[kBoardGroupCount][kBoardGroupSize] = {
    {1, 2, 3, 8, 5},      {6, 7, 8, 9, 10},     {11, 12, 13, 14, 15}, {16, 17, 18, 19, 20},
    {21, 22, 23, 24, 25}, {26, 27, 28, 29, 30}, {31, 32, 33, 34, 35},
};

constexpr int32_t kRegionTournament = 38;
constexpr int32_t kRegionByHomeClass = 45;
constexpr int32_t kRegionHomeLeagueA = 46;
constexpr int32_t kRegionHomeLeagueB = 47;

// A run of board groups, held by value.
struct BoardGroups {
    constexpr BoardGroups(std::initializer_list<uint8_t> list) {
        for (const uint8_t group : list) groups[count++] = group;
    }
    uint8_t groups[kBoardGroupCount] = {};
    uint32_t count = 0;
};

// The groups of a competition Region.
BoardGroups GroupsOfRegion(int32_t region) {
    switch (region) {
    case 1: case 27: case 37:
        return {0, 1, 2, 3, 4, 5, 6};
    case 2: case 3: case 4: case 5: case 6: case 7: case 11: case 17: case 30: case 48:
        return {0, 1, 4};
    case 8:
        return {0, 5, 6};
    case 9: case 12: case 13: case 14: case 15: case 18: case 19: case 20: case 28: case 33:
        return {0, 1, 2};
    case 10: case 16: case 22: case 23: case 39: case 42: case 49: case 56: case 57: case 58:
        return {0, 1};
    case 21: case 24: case 40: case 43:
        return {1, 4};
    case 29:
        return {1, 2, 4};
    case 31: case 35: case 41: case 44:
        return {4, 5, 6};
    case 32: case 36:
        return {3};
    case 34:
        return {0, 1, 2, 4};
    case 50: case 51: case 52: case 53: case 54: case 55: case 64: case 65:
        return {5};
    default:
        return {0};
    }
}

// Region 45 by the home team's league format class.
int32_t RegionOfHomeClass(uint32_t leagueFormat) {
    switch (leagueFormat) {
    case 0: return 28;
    case 1: return 29;
    case 2: case 3: return 31;
    case 4: return 32;
    default: return 1;
    }
}

bool UsesCompetitionBoards(int32_t modeKind) {
    return modeKind == modeenv::kKindCup || modeenv::IsLeagueModeKind(modeKind);
}

// The index of the team's member with that key; -1 when none.
int32_t FindMemberIndex(const TeamRecord& team, const PlayerKey& key) {
    const uint32_t count = MemberCountOf(team);
    for (uint32_t m = 0; m < count; ++m) {
        if (team.GetMember(m) == key) return static_cast<int32_t>(m);
    }
    return -1;
}

SystemData* WorkSystemData() {
    WorkDatabase* holder = GetWorkDatabase();
    return holder != nullptr ? holder->GetSystemData() : nullptr;
}

GameData* WorkGameData() {
    WorkDatabase* holder = GetWorkDatabase();
    return holder != nullptr ? holder->GetGameData() : nullptr;
}

uint32_t EntropySeed() { return std::random_device{}(); }

}  // namespace

// ---- advertising boards ----

void ChooseAdBoardIds(GameData& data, MatchSetup& setup, uint16_t fixtureId, uint32_t seed) {
    uint32_t ids[kBoardGroupCount * kBoardGroupSize];
    uint32_t count = 0;
    const auto append = [&](const BoardGroups& chosen) {
        for (uint32_t n = 0; n < chosen.count; ++n) {
            for (const uint32_t id : kBoardGroups[chosen.groups[n]]) ids[count++] = id;
        }
    };
    const int32_t modeKind = modeenv::ModeKind();
    const FixtureRecord* fixture = fixtureId != kNoId16 ? data.FindFixture(fixtureId) : nullptr;
    if (UsesCompetitionBoards(modeKind) && fixture != nullptr) {
        if (fixture->competitionId == kNoId16) {
            append(BoardGroups{0, 1, 2, 3, 4, 5, 6});
        } else {
            int32_t region = GetCompetitionRegion(data, fixture->competitionId);
            const uint32_t home = fixture->homeTeam.ToWord();
            if (region == kRegionTournament) {
                region = GetCompetitionRegion(data, data.randomBlock.modeValues.tournamentId);
            } else if (region == kRegionByHomeClass) {
                region = RegionOfHomeClass(GetTeamLeagueFormat(data, home));
            } else if (region == kRegionHomeLeagueA || region == kRegionHomeLeagueB) {
                region = GetCompetitionRegion(data, FindLeagueOfTeam(data, home));
            }
            append(GroupsOfRegion(region));
        }
    } else {
        append(BoardGroups{3, 0, 1, 4, 6});
    }
    ShuffleIds(std::span<uint32_t>(ids, count), seed);
    for (uint32_t n = 0; n < kAdBoardCount && n < count; ++n) setup.adBoardIds[n] = ids[n];
}

void ChooseAdBoardIds(GameData& data, MatchSetup& setup, uint16_t fixtureId) {
    ChooseAdBoardIds(data, setup, fixtureId, EntropySeed());
}

void ChooseAdBoardIds(uint16_t fixtureId) {
    GameData* data = WorkGameData();
    SystemData* system = WorkSystemData();
    if (data != nullptr && system != nullptr) ChooseAdBoardIds(*data, system->matchSetup, fixtureId);
}

void ShuffleIds(std::span<uint32_t> ids, uint32_t seed) {
    std::mt19937 generator(seed);
    for (size_t i = 1; i < ids.size(); ++i) {
        std::uniform_int_distribution<size_t> pick(0, i);
        std::swap(ids[i], ids[pick(generator)]);
    }
}

void ShuffleIds(std::span<uint32_t> ids) { ShuffleIds(ids, EntropySeed()); }

void AppendIds(std::span<const uint32_t> source, IdVector& destination) {
    destination.insert(destination.end(), source.begin(), source.end());
}

// ---- squad status ----

uint32_t GetPlayerSquadStatus(const TeamRecord& team, uint32_t member, uint32_t squadSize) {
    if (member >= kTeamMemberCapacity) return kSquadUnknown;
    uint32_t slot = kNoLineupSlot;
    for (uint32_t k = 0; k < kTeamMemberCapacity; ++k) {
        if (team.ReadWord(kTeamMemberOrderOffset + 4 * k) == member) {
            slot = k;
            break;
        }
    }
    if (slot < kLineupSlotCount) return kSquadStarter;
    return slot < squadSize ? kSquadSubstitute : kSquadLeftOut;
}

uint32_t GetPlayerSquadStatusInFixture(GameData& data, const PlayerKey& player, uint16_t fixtureId) {
    if (fixtureId == kNoId16) return kSquadUnknown;
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    if (fixture.homeTeam == kInvalidTeamKey || fixture.awayTeam == kInvalidTeamKey) return kSquadUnknown;
    const uint32_t squadSize = GetFixtureBenchSize(data, fixtureId);
    for (const TeamKey side : {fixture.homeTeam, fixture.awayTeam}) {
        const TeamRecord* team = data.FindTeam(side.ToWord());
        if (team == nullptr) continue;
        const int32_t member = FindMemberIndex(*team, player);
        if (member >= 0) return GetPlayerSquadStatus(*team, static_cast<uint32_t>(member), squadSize);
    }
    return kSquadUnknown;
}

uint32_t GetPlayerSquadStatusInFixture(const PlayerKey& player, uint16_t fixtureId) {
    GameData* data = WorkGameData();
    return data != nullptr ? GetPlayerSquadStatusInFixture(*data, player, fixtureId) : kSquadUnknown;
}

// ---- placement ----

void PlacePlayersInLineup(GameData& data, uint16_t fixtureId, std::span<const PlayerKey> players, int32_t mode) {
    if (fixtureId == kNoId16 || players.empty()) return;
    const FixtureRecord* fixture = data.FindFixture(fixtureId);
    const CompetitionRecord* competition = fixture != nullptr ? data.FindCompetition(fixture->competitionId) : nullptr;
    if (competition == nullptr) return;
    const uint32_t keyKind = competition->teamType == 1 ? 1 : 0;
    uint32_t teamKey = kInvalidTeamKeyWord;
    for (const PlayerKey& key : players) {
        const PlayerRecord* player = data.FindPlayer(key.first, key.id);
        const uint32_t own = player != nullptr ? player->GetTeamKey(keyKind) : kInvalidTeamKeyWord;
        if (own == kInvalidTeamKeyWord) return;
        if (teamKey != kInvalidTeamKeyWord && own != teamKey) return;
        teamKey = own;
    }
    TeamRecord* team = data.FindTeam(teamKey);
    if (team == nullptr) return;

    LineupOptions options{};
    options.SelectionKind = kSelectFresh;
    options.SquadSize = GetFixtureBenchSize(data, fixtureId);
    std::fill(std::begin(options.FixedMembers), std::end(options.FixedMembers), kNoMember);
    bool forcedSeen = false;
    bool taken[kLineupSlotCount] = {};
    for (const PlayerKey& key : players) {
        const int32_t member = FindMemberIndex(*team, key);
        if (member < 0) return;
        if (mode == kPlaceRequired) {
            options.MemberFlags[member] = kMemberRequired;
        } else if (mode != kPlaceForcedStarter) {
            return;
        }
        const bool forced = mode == kPlaceForcedStarter;
        if (!forced && forcedSeen) continue;
        forcedSeen = forcedSeen || forced;
        const PlayerRecord& player = *data.GetPlayer(key.first, key.id);
        uint32_t slot = kNoLineupSlot;
        for (uint32_t s = 0; s < kLineupSlotCount && slot == kNoLineupSlot; ++s) {
            uint32_t aptitude = 0;
            player.GetPackedField(PositionFieldIdOf(team->GetFormationSlot(0, s)), aptitude);
            if (!taken[s] && aptitude != 0) slot = s;
        }
        if (slot == kNoLineupSlot) {
            const bool keeper = player.GetPlayerPosition() == kPositionGoalkeeper;
            for (uint32_t s = keeper ? 0 : 1; s < kLineupSlotCount && slot == kNoLineupSlot; ++s) {
                if (!taken[s]) slot = s;
            }
        }
        if (slot == kNoLineupSlot) continue;
        taken[slot] = true;
        options.FixedMembers[slot] = member;
    }
    for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) team->SetSetPieceSlot(role, kNoMember);
    ApplyAutoLineup(data, *team, options, fixtureId);
}

void PlacePlayersInLineup(uint16_t fixtureId, std::span<const PlayerKey> players, int32_t mode) {
    if (GameData* data = WorkGameData()) PlacePlayersInLineup(*data, fixtureId, players, mode);
}

}  // namespace tmpdb
