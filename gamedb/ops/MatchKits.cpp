// Match kits, replacement choice, tournament member indices and player lists.
#include "gamedb/ops/MatchKits.h"

#include <algorithm>
#include <iterator>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/ClubMoney.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/MatchSurroundings.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/PlayerFields.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/UserLists.h"
#include "gamedb/system/MenuStack.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr uint32_t kKitNumbers = 10;
constexpr uint32_t kStarterEntries = 11;
constexpr uint32_t kNoOrderEntry = 255;
constexpr uint32_t kHeroRowValues = 5;
constexpr int32_t kHeroInRow = -1;
constexpr uint32_t kTransferListed = 3;
constexpr uint32_t kTransferGone = 7;
constexpr uint32_t kSpecialTeamsRegion = 51;
// The stored generator runs through all 32,768 values in this many steps: every index comes up by then.
constexpr uint32_t kMaxMemberDraws = 2 * 32768;

constexpr int32_t kHeroRows[7][kHeroRowValues] = {
    {0, 5, 10, 15, -1}, {6, 11, 16, 20, 1}, {12, 17, -1, 2, 7}, {18, 21, 3, 8, 13},
    {-1, 4, 9, 14, 19}, {5, 10, 15, 20, -1}, {11, 16, 21, -1, 6},
};

// Position groups: the keeper, defence 1-3, midfield 4-8, attack 9-12; -1 for 13-15.
int32_t PositionGroup(uint32_t position) {
    if (position == 0) return 0;
    if (position <= 3) return 1;
    if (position <= 8) return 2;
    if (position <= 12) return 3;
    return -1;
}

uint32_t RegisteredPosition(GameData& data, const PlayerKey& key) {
    return data.GetPlayer(key.first, key.id)->GetPlayerPosition();
}

// The first of the keys that no later key rates above (ComparePlayersByRating); the invalid key for none.
PlayerKey BestRated(GameData& data, std::span<const PlayerKey> candidates) {
    if (candidates.empty()) return kInvalidPlayerKey;
    PlayerKey best = candidates[0];
    for (const PlayerKey& key : candidates.subspan(1)) {
        if (ComparePlayersByRating(data, key, best)) best = key;
    }
    return best;
}

// The best of the candidates of the outgoing player's group, else of all as given.
void ChooseReplacement(GameData& data, PlayerKey& out, const PlayerKeyList& pool, const PlayerKeyList& all) {
    out = BestRated(data, pool.empty() ? std::span<const PlayerKey>(all) : std::span<const PlayerKey>(pool));
}

bool Qualifies(GameData& data, const PlayerKey& key, int32_t group) {
    return !(key == kInvalidPlayerKey) &&
           (group < 0 || PositionGroup(RegisteredPosition(data, key)) == group);
}

void AppendMembersOfTeamId(GameData& data, uint16_t teamId, PlayerKeyList& out) {
    const uint32_t key = FindTeamKeyById(data, teamId);
    if (const TeamRecord* team = key != kInvalidTeamKeyWord ? data.FindTeam(key) : nullptr) {
        CollectTeamMembers(out, *team);
    }
}

// Members of the team, then every player lent out by it.
void AppendTeamAndLoans(GameData& data, uint32_t teamKey, PlayerKeyList& out) {
    const TeamRecord* team = teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
    if (team == nullptr) return;
    CollectTeamMembers(out, *team);
    const uint32_t players = PlayerCountOf(data);
    for (uint32_t i = 0; i < players; ++i) {
        if (GetLoanOriginTeam(data.players[i]).ToWord() == teamKey) out.push_back(data.players[i].GetKey());
    }
}

}  // namespace

bool HasNotice(GameData& data, const int32_t& value) {
    NoticeList notices;
    CollectNoticeSlots(data, notices);
    return std::find(notices.begin(), notices.end(), value) != notices.end();
}

// ---- kits ----

void CollectTeamKitCandidates(GameData& data, uint32_t teamKey, KitCandidateList& first, KitCandidateList& second) {
    const uint32_t type = ChooseTeamKitType(data, teamKey);
    const TeamRecord& team = *data.GetTeam(teamKey);
    for (uint32_t number = 0; number < kKitNumbers; ++number) {
        for (const bool flagged : {false, true}) {
            for (uint32_t index = 0; index < kTeamUniformSlotCount; ++index) {
                const KitEntry entry = GetTeamKitEntry(team, index);
                if (entry.Type() != type || entry.Flag() != flagged || entry.Number() != number) continue;
                KitCandidate candidate{};
                candidate.kitNumber = static_cast<uint8_t>(number);
                KitColourToLab(entry.first[0], entry.first[1], entry.first[2], candidate.colour);
                (flagged ? second : first).Append(candidate);
                break;
            }
        }
    }
}

void ChooseMatchKits(GameData& data, uint32_t side0Key, uint32_t side1Key) {
    KitCandidateList firstA;
    KitCandidateList secondA;
    KitCandidateList firstB;
    KitCandidateList secondB;
    CollectTeamKitCandidates(data, side0Key, firstA, secondA);
    CollectTeamKitCandidates(data, side1Key, firstB, secondB);
    uint8_t i = 0;
    uint8_t j = 0;
    ChooseContrastingKits(firstA.View(), firstB.View(), i, j);
    if (TeamKey::FromWord(side0Key).second == TeamKey::FromWord(side1Key).second && i == j) {
        i = 0;
        j = 1;
    }
    // A side without candidates keeps 0 (there is no candidate to read).
    const auto numberAt = [](const KitCandidateList& list, uint32_t index) -> uint8_t {
        return index < list.count ? list.items[index].kitNumber : 0;
    };
    FixtureRecord& today = data.currentFixture;
    today.firstKit[0] = numberAt(firstA, i);
    today.firstKit[1] = numberAt(firstB, j);
    today.secondKit[0] = numberAt(secondA, 0);
    today.secondKit[1] = numberAt(secondB, 0);
}

// ---- replacements ----

void ChooseBenchReplacement(GameData& data, PlayerKey& out, uint32_t teamKey, const PlayerKey& outgoing) {
    const TeamRecord* team = data.FindTeam(teamKey);
    if (team == nullptr) {
        out = kInvalidPlayerKey;
        return;
    }
    const uint32_t position = RegisteredPosition(data, outgoing);
    const int32_t group = PositionGroup(position);
    const uint32_t count = MemberCountOf(*team);
    PlayerKeyList pool;
    PlayerKeyList all;
    for (uint32_t m = 0; m < count; ++m) {
        const PlayerKey key = team->GetMember(m);
        all.push_back(key);
        uint32_t entry = kNoOrderEntry;
        for (uint32_t k = 0; k < kTeamMemberCapacity; ++k) {
            if (team->ReadWord(kTeamMemberOrderOffset + 4 * k) == m) {
                entry = k;
                break;
            }
        }
        if (entry >= kStarterEntries && Qualifies(data, key, group)) pool.push_back(key);
    }
    ChooseReplacement(data, out, pool, all);
}

void ChooseListReplacement(GameData& data, PlayerKey& out, std::span<const PlayerKey> list, const PlayerKey& outgoing) {
    const int32_t group = PositionGroup(RegisteredPosition(data, outgoing));
    PlayerKeyList pool;
    const PlayerKeyList all(list.begin(), list.end());
    for (const PlayerKey& key : list) {
        if (Qualifies(data, key, group)) pool.push_back(key);
    }
    ChooseReplacement(data, out, pool, all);
}

// ---- tournament member indices ----

bool ChooseMatchMemberIndices(GameData& data, int32_t side, uint32_t teamKey, uint32_t n, uint32_t* out) {
    if (side < 0 || side > 1 || teamKey == kInvalidTeamKeyWord || n == 0 || out == nullptr ||
        data.randomBlock.modeValues.tournamentOption != 1) {
        return false;
    }
    const int32_t kind = modeenv::ModeKind();
    if (kind == modeenv::kKindTournamentHero) return ChooseHeroMatchMemberIndices(data, side, teamKey, n, out);
    if (kind != modeenv::kKindTournament) return false;
    int32_t values[kRegionMatchValueCount];
    const uint32_t written = std::min(n, kRegionMatchValueCount);
    if (!GetRegionMatchValues(data, teamKey, written, values)) return false;
    for (uint32_t i = 0; i < written; ++i) out[i] = static_cast<uint32_t>(values[i]);
    return true;
}

bool ChooseHeroMatchMemberIndices(GameData& data, int32_t side, uint32_t teamKey, uint32_t n, uint32_t* out) {
    const int32_t row = GetRegionMatchRow(data, teamKey);
    if (row < 0) return DrawDistinctMemberIndices(data, side, teamKey, n, out);
    if (out == nullptr) return false;
    int32_t hero = 0;
    if (const TeamRecord* team = data.FindTeam(teamKey)) {
        const uint32_t count = MemberCountOf(*team);
        for (uint32_t m = 0; m < count; ++m) {
            if (team->GetMember(m) == data.randomBlock.modeValues.careerHeroKey) {
                hero = static_cast<int32_t>(m);
                break;
            }
        }
    }
    const uint32_t written = std::min(n, kHeroRowValues);
    for (uint32_t i = 0; i < written; ++i) {
        const int32_t value = kHeroRows[row][i];
        out[i] = static_cast<uint32_t>(value == kHeroInRow ? hero : value < hero ? value : value + 1);
    }
    return true;
}

bool DrawDistinctMemberIndices(GameData& data, int32_t, uint32_t teamKey, uint32_t n, uint32_t* out) {
    if (teamKey == kInvalidTeamKeyWord) return false;
    const TeamRecord* team = data.FindTeam(teamKey);
    const uint32_t members = team != nullptr ? MemberCountOf(*team) : 0;
    if (members < n || (n > 0 && out == nullptr)) return false;
    uint32_t kept[kTeamMemberCapacity];
    uint32_t count = 0;
    for (uint32_t draws = 0; count < n && draws < kMaxMemberDraws; ++draws) {
        const uint32_t value = DrawDatabasePercent(data, members);
        if (std::find(kept, kept + count, value) == kept + count) kept[count++] = value;
    }
    if (count < n) return false;
    std::copy(kept, kept + count, out);
    return true;
}

// ---- player lists ----

void CollectPlayerList(GameData& data, int32_t kind, PlayerKeyList& out, uint16_t nationality) {
    const uint32_t players = PlayerCountOf(data);
    const auto everyPlayer = [&](auto&& wanted) {
        for (uint32_t i = 0; i < players; ++i) {
            const PlayerRecord& player = data.players[i];
            if (player.GetKey() == kInvalidPlayerKey) continue;
            if (wanted(player)) out.push_back(player.GetKey());
        }
    };
    const uint32_t nationalKey = data.randomBlock.modeValues.nationalTeamKey.ToWord();
    switch (kind) {
    case kListFirstUserTeam: {
        uint32_t userTeam = kInvalidTeamKeyWord;
        data.FindTeamOfUser(userTeam, 0, 0);
        AppendTeamAndLoans(data, userTeam, out);
        break;
    }
    case kListMenuTeam:
    case kListMenuTeamToo: {
        const MenuStack* stack = MenuStack::PeekInstance();
        if (stack == nullptr) break;
        const MenuCursorPair cursor = stack->GetCursorFromTop(0);
        AppendTeamAndLoans(data, TeamKey{cursor.first, cursor.second}.ToWord(), out);
        break;
    }
    case kListRecommendedSignings:
        CollectRecommendedSignings(data, out);
        break;
    case kListMarkedPlayers:
        everyPlayer([](const PlayerRecord& player) { return IsMarkedPlayer(player); });
        break;
    case kListNegotiations:
        for (const NegotiationSlot& slot : data.tableGroup.market.slots) {
            if (slot.player == kInvalidPlayerKey) continue;
            if (slot.state == 0 || slot.state == 8 || slot.state == 15) continue;
            const PlayerRecord* player = data.FindPlayer(slot.player.first, slot.player.id);
            if (player == nullptr || GetLoanOriginTeam(*player) != kInvalidTeamKey) continue;
            out.push_back(slot.player);
        }
        break;
    case kListTransferListed:
        everyPlayer([](const PlayerRecord& player) { return GetTransferState(player) == kTransferListed; });
        break;
    case kListSpecialTeams: {
        uint16_t only = 0;
        switch (modeenv::GameModeId()) {
        case 14: only = 140; break;
        case 24: only = 2469; break;
        case 30: only = 2696; break;
        case 35: only = 1416; break;
        default: break;
        }
        const uint32_t listed = RegionListCountOf(data.entryIndex, kSpecialTeamsRegion);
        for (uint32_t i = 0; i < listed; ++i) {
            const uint16_t teamId = data.entryIndex.GetEntry(kSpecialTeamsRegion, i);
            if (only == 0 || teamId == only) AppendMembersOfTeamId(data, teamId, out);
        }
        break;
    }
    case kListNationalSquad:
        if (const TeamRecord* team = nationalKey != kInvalidTeamKeyWord ? data.FindTeam(nationalKey) : nullptr) {
            CollectTeamMembers(out, *team);
        }
        break;
    case kListNationalPool: {
        const TeamRecord* team = nationalKey != kInvalidTeamKeyWord ? data.FindTeam(nationalKey) : nullptr;
        if (team == nullptr) break;
        const uint16_t country = static_cast<uint16_t>(team->GetTeamValue9());
        const bool withSquad = modeenv::IsTournamentKind(modeenv::ModeKind());
        everyPlayer([&](const PlayerRecord& player) {
            if (GetPlayerNationality(player) != country || GetTransferState(player) == kTransferGone) return false;
            if (withSquad) return true;
            const uint32_t count = MemberCountOf(*team);
            for (uint32_t m = 0; m < count; ++m) {
                if (team->GetMember(m) == player.GetKey()) return false;
            }
            return true;
        });
        break;
    }
    case kListNationality:
        everyPlayer([nationality](const PlayerRecord& player) { return GetPlayerNationality(player) == nationality; });
        break;
    default:
        break;  // 3 and 5 (the transfer market's), 6 and unknown kinds: nothing
    }
}

}  // namespace tmpdb
