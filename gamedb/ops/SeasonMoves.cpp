// Season-end player moves, hero offers and squad suggestions.
#include "gamedb/ops/SeasonMoves.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/CareerValuation.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/OpsLists.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/Transfers.h"
#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr int32_t kOfferOpen = 3;
constexpr int32_t kOfferAccepted = 4;
constexpr int32_t kOfferReopened = 6;
constexpr uint32_t kListedForTransfer = 3;
constexpr uint32_t kListedForLoan = 4;
constexpr uint32_t kNationalTeamKind = 1;
constexpr uint32_t kSuggestAmong = 3;
constexpr uint32_t kEntriesPerSlot = 2;

struct CategoryRow {
    int32_t region;
    uint32_t category;
};
constexpr CategoryRow kLeagueCategories[] = {
    {1, 58},  {2, 23},  {3, 23},  {4, 23},  {5, 26},  {6, 28},  {8, 30},  {9, 7},   {10, 9},  {11, 11},
    {12, 8},  {13, 10}, {14, 12}, {21, 13}, {22, 14}, {23, 15}, {27, 57}, {33, 0},  {34, 2},  {35, 4},
    {36, 1},  {38, 22}, {39, 16}, {40, 17}, {41, 18}, {48, 27}, {50, 39}, {51, 40}, {52, 41},
};

using KeyVector = PlayerKeyList;

// The season-end step of one player: a player whose contract ended retires and waits; any other waits and is
// news. His listing is cleared either way.
void ProcessFreePlayer(GameData& data, const PlayerKey& key) {
    PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return;
    if (GetTransferState(*player) == kStateContractEnded) {
        ExecuteTransfer(data, key, kInvalidTeamKeyWord, kFreeRetiring);
        ExecuteTransfer(data, key, kInvalidTeamKeyWord, kFreeWaiting);
    } else {
        ExecuteTransfer(data, key, kInvalidTeamKeyWord, kFreeWaiting);
        AddModeNews(data, key, kFreePlayerNewsKind);
    }
    SetListingState(*player, 0);
}

bool IsLeagueRecord(const CompetitionRecord& record) {
    return record.id != kNoId16 &&
           ((record.decisionRule == 1 && record.alternateId == kNoId16) || record.decisionRule == 5);
}

}  // namespace

void ProcessSeasonEndFreePlayers(GameData& data, bool firstPass, bool domesticOnly) {
    const uint32_t userClub = GetFirstUserTeam(data);
    const TeamRecord* user = userClub != kInvalidTeamKeyWord ? data.FindTeam(userClub) : nullptr;
    const uint32_t userCountry = user != nullptr ? user->GetTeamValue9() : 0xFFFFFFFFu;
    const int32_t strength = RateTeam(data, userClub, kTeamStrengthOverall, kRoundHalfUp);
    const auto isDomestic = [&](const PlayerRecord& player) { return GetPlayerNationality(player) == userCountry; };

    KeyVector listA;
    KeyVector listB;
    const auto sort = [&](const PlayerRecord& player) {
        if (GetPreviousTeam(player).ToWord() == userClub || isDomestic(player)) {
            listA.push_back(player.GetKey());
            return;
        }
        const int32_t rating = static_cast<int32_t>(OverallRating(data, player.GetKey()));
        if (domesticOnly || rating > strength - 3 || rating < strength - 6) {
            listB.push_back(player.GetKey());
        } else {
            listA.push_back(player.GetKey());
        }
    };
    const uint32_t count = PlayerCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerRecord& player = data.players[i];
        const PlayerKey key = player.GetKey();
        if (key == kInvalidPlayerKey) continue;
        const uint32_t state = GetTransferState(player);
        if (firstPass) {
            if (state == kStateWaiting) {
                ExecuteTransfer(data, key, kInvalidTeamKeyWord, kFreeLeaves);
            } else if (state == kStateContractEnded || state == kStateRetiring) {
                sort(player);
            }
        } else if (state == kStateWaiting) {
            listA.push_back(key);
        } else if (state == kStateRetiring) {
            sort(player);
        }
    }

    uint32_t processed = 0;
    if (listA.size() <= kSeasonEndMoveLimit) {
        for (const KeyVector* list : {&listA, &listB}) {
            for (const PlayerKey& key : *list) {
                if (processed >= kSeasonEndMoveLimit) return;
                const PlayerRecord* player = FindPlayerOf(data, key);
                if (player == nullptr || (domesticOnly && !isDomestic(*player))) continue;
                ProcessFreePlayer(data, key);
                ++processed;
            }
        }
        return;
    }
    std::stable_sort(listA.begin(), listA.end(), [&](const PlayerKey& a, const PlayerKey& b) {
        return CompareRatingAscending(data, a, b);
    });
    for (const PlayerKey& key : listA) {
        PlayerRecord* player = FindPlayerOf(data, key);
        if (player == nullptr) continue;
        const bool waiting = GetTransferState(*player) == kStateWaiting;
        if (processed < kSeasonEndMoveLimit) {
            if (waiting) {
                SetListingState(*player, 0);
            } else {
                ProcessFreePlayer(data, key);
            }
        } else if (waiting) {
            ExecuteTransfer(data, key, kInvalidTeamKeyWord, kFreeLeaves);
        }
        ++processed;
    }
}

void GenerateHeroContractOffers(GameData& data) {
    if (modeenv::ModeKind() != modeenv::kKindPlayerCareer) return;
    const PlayerKey heroKey = data.randomBlock.modeValues.careerHeroKey;
    const PlayerRecord* hero = FindPlayerOf(data, heroKey);
    if (hero == nullptr || GetContractYearsLeft(*hero) != 0) return;
    const uint32_t listing = GetListingState(*hero);
    if (listing == kListedForTransfer || listing == kListedForLoan) return;
    const uint32_t club = hero->GetTeamKey(0);
    for (uint32_t n = 0; n < kHeroOfferCount; ++n) {
        const HeroOffer offer = GetHeroOffer(data, n);
        if (offer.Team() == kInvalidTeamKey || offer.State() == 0) continue;
        if (offer.State() == kOfferAccepted) return;
        if (offer.Team().ToWord() == club) {
            offer.SetState(kOfferAccepted);
            return;
        }
    }
    for (uint32_t n = 0; n < kHeroOfferCount; ++n) {
        const HeroOffer offer = GetHeroOffer(data, n);
        if (offer.Team() == kInvalidTeamKey) continue;
        if (offer.State() == kOfferOpen || offer.State() == kOfferReopened) {
            offer.SetState(kOfferAccepted);
            return;
        }
    }
    TeamKeyVector candidates;
    const uint16_t league = FindCompetitionBySpecialKind(data, club, 0);
    if (const CompetitionRecord* record = league != kNoId16 ? data.FindCompetition(league) : nullptr) {
        const uint32_t entries = EntryCountOf(*record);
        for (uint32_t i = 0; i < entries; ++i) {
            const TeamKey key = record->teams.keys[i];
            const TeamRecord* team = key == kInvalidTeamKey ? nullptr : data.FindTeam(key.ToWord());
            if (team != nullptr && MemberCountOf(*team) < kTeamMemberCapacity) candidates.push_back(key);
        }
    }
    if (candidates.empty()) {
        const uint32_t teams = TeamCountOf(data);
        for (uint32_t i = 0; i < teams; ++i) {
            const TeamRecord& team = data.teams[i];
            if (team.GetKey() == kInvalidTeamKey || team.GetTeamKind() != 0) continue;
            if (MemberCountOf(team) >= kTeamMemberCapacity) continue;
            if (FindLeagueOfTeam(data, team.GetKeyWord()) == kNoId16) continue;
            candidates.push_back(team.GetKey());
        }
    }
    if (candidates.empty()) return;
    SortTeamsByRank(data, candidates);
    const HeroOffer offer = AddHeroOffer(data, candidates.front());
    if (offer.entry == nullptr) return;
    offer.SetState(kOfferAccepted);
    offer.SetSalary(CalcAnnualSalary(data, heroKey, candidates.front().ToWord(), false, false));
    offer.SetNewFlag(1);
}

PlayerKey SuggestNationalTeamPlayer(GameData& data, uint32_t nationalTeamKey) {
    const TeamRecord* team = nationalTeamKey != kInvalidTeamKeyWord ? data.FindTeam(nationalTeamKey) : nullptr;
    if (team == nullptr || team->GetTeamKind() != kNationalTeamKind) return kInvalidPlayerKey;
    const uint32_t country = team->GetTeamValue9();
    const uint32_t members = MemberCountOf(*team);
    std::vector<const PlayerRecord*, norva::heap::HeapStlAllocator<const PlayerRecord*, norva::heap::kHeapStrings>>
        candidates;
    const uint32_t count = PlayerCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerRecord& player = data.players[i];
        const PlayerKey key = player.GetKey();
        if (key == kInvalidPlayerKey || GetPlayerNationality(player) != country) continue;
        bool member = false;
        for (uint32_t m = 0; m < members && !member; ++m) member = team->GetMember(m) == key;
        if (!member) candidates.push_back(&player);
    }
    std::vector<uint8_t, norva::heap::HeapStlAllocator<uint8_t, norva::heap::kHeapStrings>> chosen(candidates.size(), 0);
    KeyVector picked;
    const auto fill = [&](uint32_t position, bool exact) {
        int32_t best = -1;
        uint32_t bestRating = 0;
        for (size_t c = 0; c < candidates.size(); ++c) {
            if (chosen[c] != 0) continue;
            const PlayerRecord& player = *candidates[c];
            if (exact ? player.GetPlayerPosition() != position : !CanPlay(player, position)) continue;
            const uint32_t rating = RatePlayer(player, position, kNormalCondition);
            if (best < 0 || rating > bestRating) {
                best = static_cast<int32_t>(c);
                bestRating = rating;
            }
        }
        if (best < 0) return false;
        chosen[static_cast<size_t>(best)] = 1;
        picked.push_back(candidates[static_cast<size_t>(best)]->GetKey());
        return true;
    };
    bool filled[kFormationSlotCount * kEntriesPerSlot] = {};
    for (uint32_t e = 0; e < kFormationSlotCount * kEntriesPerSlot; ++e) {
        filled[e] = fill(team->GetFormationSlot(0, e / kEntriesPerSlot), true);
    }
    for (uint32_t e = 0; e < kFormationSlotCount * kEntriesPerSlot; ++e) {
        if (!filled[e]) fill(team->GetFormationSlot(0, e / kEntriesPerSlot), false);
    }
    if (picked.empty()) return kInvalidPlayerKey;
    std::stable_sort(picked.begin(), picked.end(),
                     [&](const PlayerKey& a, const PlayerKey& b) { return CompareRatingDescending(data, a, b); });
    const uint32_t among = std::min<uint32_t>(static_cast<uint32_t>(picked.size()), kSuggestAmong);
    return picked[DrawDatabaseRandom(data, among)];
}

bool CompareRatingAscending(GameData& data, const PlayerKey& a, const PlayerKey& b) {
    return OverallRating(data, a) < OverallRating(data, b);
}

bool CompareRatingDescending(GameData& data, const PlayerKey& a, const PlayerKey& b) {
    return OverallRating(data, a) > OverallRating(data, b);
}

uint32_t GetLeagueCategoryOfKind(int32_t region) {
    for (const CategoryRow& row : kLeagueCategories) {
        if (row.region == region) return row.category;
    }
    return kNoLeagueCategory;
}

uint32_t GetNationalTeamRegion(GameData& data, uint16_t nationality) {
    const uint32_t team = FindNationalTeamOfCountry(data, nationality);
    return team != kInvalidTeamKeyWord ? FindRegionOfTeam(data, team) : kNoLeagueCategory;
}

uint32_t GetPlayerLeagueCategory(GameData& data, const PlayerKey& player) {
    if (player == kInvalidPlayerKey) return kNoLeagueCategory;
    const uint32_t competitions = CompetitionCountOf(data);
    for (uint32_t i = 0; i < competitions; ++i) {
        const CompetitionRecord& record = data.competitions[i];
        if (!IsLeagueRecord(record)) continue;
        const uint32_t entries = EntryCountOf(record);
        for (uint32_t e = 0; e < entries; ++e) {
            const TeamKey key = record.teams.keys[e];
            const TeamRecord* team = key == kInvalidTeamKey ? nullptr : data.FindTeam(key.ToWord());
            if (team == nullptr) continue;
            const uint32_t members = MemberCountOf(*team);
            for (uint32_t m = 0; m < members; ++m) {
                if (team->GetMember(m) == player) return GetLeagueCategoryOfKind(static_cast<int32_t>(record.kind));
            }
        }
    }
    return kNoLeagueCategory;
}

void ResetPlayerSearchFilter(PlayerSearchFilter& filter) {
    std::memset(static_cast<void*>(&filter), 0, sizeof(filter));
    filter.height = {{132, 220}, {132, 220}};
    filter.age = {{15, 50}, {15, 50}};
    filter.value = {{0, 999999999999}, {0, 999999999999}};
    filter.rating = {{1, 109}, {1, 109}};
    filter.valueA = {60, 60};
    filter.valueB = {12, 12};
    filter.teams[0] = kInvalidTeamKey;
    filter.teams[1] = kInvalidTeamKey;
    filter.selectedIndex = -1;
    for (auto& pair : filter.selections) {
        pair[0] = {0, -1};
        pair[1] = {0, -1};
    }
}

}  // namespace tmpdb
