// Transfer acceptance and playing-time outlook.
#include "gamedb/ops/TransferAcceptance.h"

#include <algorithm>

#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/CareerGrowth.h"
#include "gamedb/ops/CareerValuation.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/NegotiationChecks.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr int32_t kFreeAgentPoints = 30;
constexpr int32_t kHeroPoints = 15;
constexpr int32_t kDiscontentPoints = 30;
constexpr uint32_t kDiscontentBelow = 3000;
constexpr int32_t kOutlookCap = 30;
constexpr int32_t kCurrentClubOutlook10 = 20;  // the outlook 2.0 of a player without a club
constexpr int32_t kStateLoanClassQ = 5;         // the class a transferState-1 player compares with
constexpr int32_t kFreeAgentClassQ = 1;
constexpr int32_t kInterestCertain = 120;
constexpr uint32_t kInterestDraw = 20;
constexpr uint32_t kInterestHeroAge = 30;
constexpr uint32_t kSquadCapacity = 32;
constexpr uint32_t kSlotsPerPosition = 2;

struct CategoryPoints {
    uint32_t stage;
    int32_t points;
};
constexpr CategoryPoints kCategoryPoints[] = {{7, 15}, {8, 25}, {5, 5}};

int32_t ClassValue(GameData& data, uint32_t teamKey) {
    const TeamListEntry* entry = FindTeamRankingEntry(data, TeamKey::FromWord(teamKey));
    return entry != nullptr ? entry->b : 0;
}

int32_t Tenfold(double outlook) {
    return std::min(static_cast<int32_t>(std::clamp(outlook * 10.0, -1e9, 1e9)), kOutlookCap);
}

int32_t SumPoints(const FactorList& list, size_t from) {
    int64_t sum = 0;
    for (size_t i = from; i < list.size(); ++i) sum += list[i].points;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Fills the empty entries of the list (up to its closing entry) with the best available member for the
// position: registered there (exact) or merely able to play it.
void FillPositionEntries(GameData& data, const TeamRecord& team, std::span<PositionListEntry> entries, bool exact,
                         std::span<bool> listed) {
    const uint32_t members = MemberCountOf(team);
    for (PositionListEntry& entry : entries) {
        if (!(entry.player == kInvalidPlayerKey)) continue;
        int32_t best = -1;
        uint32_t bestRating = 0;
        for (uint32_t i = 0; i < members; ++i) {
            if (listed[i]) continue;
            const PlayerKey key = team.GetMember(i);
            const PlayerRecord* player = FindPlayerOf(data, key);
            if (player == nullptr || !IsPlayerAvailableForTransfer(data, key)) continue;
            const bool fits = exact ? player->GetPlayerPosition() == entry.position : CanPlay(*player, entry.position);
            if (!fits) continue;
            const uint32_t rating = RatePlayer(*player, entry.position, kNormalCondition);
            if (best < 0 || rating > bestRating) {
                best = static_cast<int32_t>(i);
                bestRating = rating;
            }
        }
        if (best < 0) continue;
        listed[static_cast<uint32_t>(best)] = true;
        entry.player = team.GetMember(static_cast<uint32_t>(best));
        entry.rating = static_cast<uint8_t>(OverallRating(data, entry.player));
    }
}

}  // namespace

double CalcSquadRankOutlook(GameData& data, const PlayerKey& key, uint32_t teamKey) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr || GetTransferState(*player) != kStateContracted) return kNoOutlook;
    const TeamRecord* team = teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
    if (team == nullptr) return kNoOutlook;
    const uint32_t members = MemberCountOf(*team);
    struct Recorded {
        uint32_t position;
        uint32_t rank;
    };
    Recorded recorded[kFormationSlotCount];
    uint32_t recordedCount = 0;
    uint32_t bestRank = UINT32_MAX;
    for (uint32_t slot = 0; slot < kFormationSlotCount; ++slot) {
        const uint32_t position = team->GetFormationSlot(0, slot);
        if (!CanPlay(*player, position)) continue;
        const uint32_t own = RatePlayer(*player, position, kNormalCondition);
        uint32_t rank = 1;
        for (uint32_t i = 0; i < members; ++i) {
            const PlayerKey other = team->GetMember(i);
            if (other == key) continue;
            const PlayerRecord* rival = FindPlayerOf(data, other);
            if (rival == nullptr || !CanPlay(*rival, position)) continue;
            if (RatePlayer(*rival, position, kNormalCondition) > own) ++rank;
        }
        if (rank <= bestRank) {
            bestRank = rank;
            recorded[recordedCount++] = {position, rank};
        }
    }
    if (recordedCount == 0) return kNoOutlook;
    const uint32_t lastPosition = recorded[recordedCount - 1].position;
    uint32_t sum = 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < recordedCount; ++i) {
        if (recorded[i].position != lastPosition) continue;
        sum += recorded[i].rank;
        ++count;
    }
    return static_cast<double>(sum) / count;
}

void CollectAcceptanceFactors(GameData& data, const PlayerKey& key, uint32_t destinationKey, FactorList& out) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return;
    const uint32_t state = GetTransferState(*player);
    const FactorPair empty{kEmptyFactor, 0};

    out.push_back((player->flags400 & kFlagBit12) != 0 || state == kStateReleased ? FactorPair{0, kFreeAgentPoints}
                                                                                   : empty);

    const uint32_t stage = GetGrowthStage(data, key);
    FactorPair category = empty;
    for (const CategoryPoints& row : kCategoryPoints) {
        if (row.stage == stage) category = {1, row.points};
    }
    out.push_back(category);

    out.push_back(key == data.randomBlock.modeValues.careerHeroKey ? FactorPair{2, kHeroPoints} : empty);

    const int32_t current10 =
        state == kStateContracted ? Tenfold(CalcSquadRankOutlook(data, key, player->GetTeamKey(0))) : kCurrentClubOutlook10;
    const int32_t destination10 =
        destinationKey == kInvalidTeamKeyWord ? Tenfold(1.0) : Tenfold(CalcSquadRankOutlook(data, key, destinationKey));
    if (current10 > destination10) {
        out.push_back({3, 3 * (current10 - destination10)});
    } else if (current10 == destination10) {
        out.push_back({3, 3});
    } else {
        out.push_back(empty);
    }

    const int32_t p = ClassValue(data, destinationKey);
    const int32_t q = state == kStateContracted ? ClassValue(data, player->GetTeamKey(0))
                      : state == kStateReleased ? kFreeAgentClassQ
                      : state == 1              ? kStateLoanClassQ
                                                : 0;
    const int64_t classGap = static_cast<int64_t>(p) - q;
    out.push_back({4, static_cast<int32_t>(std::clamp<int64_t>(5 * classGap, INT32_MIN, INT32_MAX))});

    const int32_t strength = RateTeam(data, destinationKey, kTeamStrengthOverall, kRoundHalfUp);
    const int32_t rating = static_cast<int32_t>(OverallRating(data, key));
    out.push_back({5, classGap >= 0 && strength < rating ? 0 : 3 * strength - 3 * rating});

    const uint32_t contentment = GetContentment(*player);
    if (state == kStateReleased) {
        out.push_back({6, kDiscontentPoints});
    } else if (contentment < kDiscontentBelow) {
        out.push_back({6, static_cast<int32_t>(kDiscontentBelow - contentment) / 100});
    } else {
        out.push_back(empty);
    }
}

int32_t CalcTransferAcceptance(GameData& data, const PlayerKey& key, uint32_t destinationKey) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return 0;
    const uint32_t state = GetTransferState(*player);
    if (state == kStateSigned || state == kStateWaiting) return 100;
    if (!IsPlayerAvailableForTransfer(data, key)) return 0;
    FactorList factors;
    CollectAcceptanceFactors(data, key, destinationKey, factors);
    return std::clamp(SumPoints(factors, 0), 0, 100);
}

void CollectHeroInterestFactors(GameData& data, uint32_t teamKey, FactorList& out) {
    if (teamKey == kInvalidTeamKeyWord) return;
    const TeamKey team = TeamKey::FromWord(teamKey);
    const TransferListRef list = FindTeamTransferList(data, team);
    const TeamRecord* record = data.FindTeam(teamKey);
    if (!list.BelongsTo(team) || record == nullptr) return;
    uint32_t pending = 0;
    const uint32_t entries = CountTransferListEntries(list);
    for (uint32_t n = 0; n < entries; ++n) {
        const uint8_t stage = list.entries[n].offerStage;
        if (stage == 2 || stage == 7 || stage == 8) ++pending;
    }
    const uint32_t members = MemberCountOf(*record);
    if (members + pending >= kSquadCapacity) return;
    out.push_back({0, static_cast<int32_t>(kSquadCapacity - pending - members) / 2});

    const PlayerKey hero = data.randomBlock.modeValues.careerHeroKey;
    const int32_t outlook10 = static_cast<int32_t>(CalcSquadRankOutlook(data, hero, teamKey) * 10.0);
    out.push_back({1, outlook10 < kOutlookCap ? 90 - 3 * outlook10 : 0});

    const PlayerRecord* heroRecord = FindPlayerOf(data, hero);
    const uint32_t age = heroRecord != nullptr ? heroRecord->GetPlayerAge() : kInterestHeroAge;
    out.push_back({2, age < kInterestHeroAge ? static_cast<int32_t>(kInterestHeroAge - age) : 0});
}

int32_t CalcHeroTransferInterest(GameData& data, uint32_t teamKey) {
    FactorList factors;
    CollectHeroInterestFactors(data, teamKey, factors);
    if (factors.empty()) return 0;
    const int32_t sum = SumPoints(factors, 0);
    if (sum >= kInterestCertain || sum < 0) return 100;
    return sum + static_cast<int32_t>(DrawDatabaseRandom(data, kInterestDraw));
}

void ListPlayersLentByTeam(GameData& data, uint32_t teamKey, PlayerKeyList& out) {
    if (teamKey == kInvalidTeamKeyWord) return;
    const uint32_t count = PlayerCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerRecord& player = data.players[i];
        if (!(player.GetKey() == kInvalidPlayerKey) && GetLoanOriginTeam(player).ToWord() == teamKey) {
            out.push_back(player.GetKey());
        }
    }
}

uint32_t ListAvailablePlayersByPosition(GameData& data, uint32_t teamKey, PositionList& out, bool touchRecords) {
    static_cast<void>(touchRecords);
    const TeamRecord* team = teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
    const size_t first = out.size();
    for (uint32_t slot = 0; slot < kFormationSlotCount; ++slot) {
        const uint8_t position = static_cast<uint8_t>(team != nullptr ? team->GetFormationSlot(0, slot) : 0);
        for (uint32_t k = 0; k < kSlotsPerPosition; ++k) out.push_back({kInvalidPlayerKey, 0, position});
    }
    out.push_back({kInvalidPlayerKey, 0, 0});
    if (team != nullptr) {
        bool listed[kTeamMemberCapacity] = {};
        const std::span<PositionListEntry> entries(out.data() + first, kFormationSlotCount * kSlotsPerPosition);
        FillPositionEntries(data, *team, entries, true, listed);
        FillPositionEntries(data, *team, entries, false, listed);
    }
    return static_cast<uint32_t>(out.size() - first);
}

}  // namespace tmpdb
