// Club career negotiation checks.
#include "gamedb/ops/NegotiationChecks.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/CareerValuation.h"
#include "gamedb/ops/ModeEvents.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr uint32_t kListedForTransfer = 2;
constexpr int32_t kSlotNegotiating = 3;
constexpr int32_t kSlotOffered = 4;
constexpr int32_t kSlotOffer = 5;
constexpr int32_t kSlotAnswered = 6;
constexpr int32_t kSlotConcluded = 7;
constexpr int32_t kSlotCompleted = 8;
constexpr int32_t kSlotWaiting = 9;
constexpr int32_t kSlotLoanState = 13;
constexpr uint32_t kEventKind37 = 37;
constexpr uint32_t kEventKind38 = 38;
constexpr uint16_t kNationalityNone = 0;
constexpr uint16_t kNationalityUnset = 0xFFFF;
constexpr uint16_t kHomeNationalities[] = {13, 260};
constexpr uint32_t kForeignRegion = 3;
constexpr uint32_t kForeignLimitWithRegion = 5;
constexpr uint32_t kForeignLimitWithout = 4;
constexpr uint32_t kSquadRoomEntries = 15;
// Mode events bounding the negotiation windows.
constexpr int32_t kEventDays[] = {4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 33};

bool IsAtClub(GameData& data, const PlayerKey& key, uint32_t club) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    return player != nullptr && club != kInvalidTeamKeyWord && player->GetTeamKey(0) == club;
}

bool IsOnLoan(const PlayerRecord& player) { return !(GetLoanOriginTeam(player) == kInvalidTeamKey); }

std::span<NegotiationSlot> Slots(GameData& data) { return data.tableGroup.market.slots; }

bool IsHomeNationality(uint16_t nationality) {
    return std::find(std::begin(kHomeNationalities), std::end(kHomeNationalities), nationality) !=
           std::end(kHomeNationalities);
}

// 1 for a foreign player of region 3, 2 for another foreign player, 0 for a home player.
uint32_t ForeignTally(GameData& data, const PlayerRecord& player) {
    const uint16_t nationality = GetPlayerNationality(player);
    if (nationality == kNationalityNone || nationality == kNationalityUnset || IsHomeNationality(nationality) ||
        IsListedSpecialPlayer(player.GetKey())) {
        return 0;
    }
    return GetCountryRegionCode(*data.GetCountry(nationality)) == kForeignRegion ? 1 : 2;
}

void Tally(GameData& data, const PlayerKey& key, uint32_t (&tallies)[3]) {
    if (const PlayerRecord* player = FindPlayerOf(data, key)) ++tallies[ForeignTally(data, *player)];
}

bool IsLevelLeague(uint16_t league) { return league == 60 || league == 61 || league == 62; }

uint32_t BusySlots(GameData& data, uint32_t userClub) {
    uint32_t busy = 0;
    for (const NegotiationSlot& slot : Slots(data)) {
        if (slot.player == kInvalidPlayerKey) continue;
        if (slot.state < kSlotNegotiating || slot.state > kSlotOffer) continue;
        if (!IsAtClub(data, slot.player, userClub)) ++busy;
    }
    return busy;
}

// Step 5's squad-full test of a purchase by the user's club.
bool UserSquadFull(GameData& data, uint32_t userClub, uint32_t members) {
    return CountPlayersLentByTeam(data, userClub) + CountIncomingPlayers(data, userClub) + members >=
           kMaxSquadMembers + 1;
}

uint32_t UserMemberCount(GameData& data, uint32_t userClub) {
    const TeamRecord* team = userClub != kInvalidTeamKeyWord ? data.FindTeam(userClub) : nullptr;
    return team != nullptr ? MemberCountOf(*team) : 0;
}

bool InDays(uint32_t today, uint32_t first, uint32_t last) { return first <= today && today <= last; }

bool HasEventEntry(GameData& data, uint32_t kind) {
    return std::any_of(std::begin(data.playerBlock.entries), std::end(data.playerBlock.entries),
                       [&](const PlayerBlock::Entry& entry) { return entry.value == kind; });
}

}  // namespace

uint32_t CountFreeNegotiationSlots(GameData& data) {
    const uint32_t userClub = GetFirstUserTeam(data);
    uint32_t free = kMaxOpenNegotiations;
    for (const NegotiationSlot& slot : Slots(data)) {
        if (free == 0) break;
        if (slot.state == 0 || slot.player == kInvalidPlayerKey) continue;
        if (!IsAtClub(data, slot.player, userClub)) --free;
    }
    return free;
}

bool IsPlayerAvailableForTransfer(GameData& data, const PlayerKey& key) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return false;
    const uint32_t state = GetTransferState(*player);
    if (state != 0 && state != 1 && state != kStateReleased && state != kStateSigned) return false;
    if (IsTransferLocked(*player) || IsOnLoan(*player)) return false;
    const uint32_t club = player->GetTeamKey(0);
    if (club != kInvalidTeamKeyWord) {
        if (const TeamRecord* team = data.FindTeam(club)) {
            const uint32_t members = MemberCountOf(*team);
            uint32_t locked = 0;
            for (uint32_t i = 0; i < members; ++i) {
                const PlayerRecord* member = FindPlayerOf(data, team->GetMember(i));
                if (member != nullptr && IsTransferLocked(*member)) ++locked;
            }
            if (members - locked < kMinSquadMembers) return false;
        }
    }
    const uint32_t listing = GetListingState(*player);
    if (listing == 0) return true;
    const bool hero = key == data.randomBlock.modeValues.careerHeroKey;
    if (!hero && (club == kInvalidTeamKeyWord || club != GetFirstUserTeam(data))) return false;
    return listing == kListedForTransfer;
}

uint32_t CountAvailablePlayersOfTeam(GameData& data, uint32_t teamKey) {
    const TeamRecord* team = teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
    if (team == nullptr) return 0;
    uint32_t count = 0;
    const uint32_t members = MemberCountOf(*team);
    for (uint32_t i = 0; i < members; ++i) {
        const PlayerKey key = team->GetMember(i);
        if (!(key == kInvalidPlayerKey) && IsPlayerAvailableForTransfer(data, key)) ++count;
    }
    return count;
}

uint32_t CountPlayersLentByTeam(GameData& data, uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return 0;
    const uint32_t count = PlayerCountOf(data);
    uint32_t lent = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerRecord& player = data.players[i];
        if (player.GetKey() == kInvalidPlayerKey) continue;
        if (GetLoanOriginTeam(player).ToWord() == teamKey) ++lent;
    }
    return lent;
}

uint32_t CountUserOutgoingPlayers(GameData& data) {
    const uint32_t userClub = GetFirstUserTeam(data);
    if (userClub == kInvalidTeamKeyWord) return 0;
    uint32_t count = 0;
    for (const NegotiationSlot& slot : Slots(data)) {
        if (slot.state == kSlotConcluded && slot.sellingClub.ToWord() == userClub) ++count;
    }
    if (const TeamRecord* team = data.FindTeam(userClub)) {
        const uint32_t members = MemberCountOf(*team);
        for (uint32_t i = 0; i < members; ++i) {
            const PlayerRecord* player = FindPlayerOf(data, team->GetMember(i));
            if (player != nullptr && IsOnLoan(*player)) ++count;
        }
    }
    return count;
}

uint32_t CountIncomingPlayers(GameData& data, uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return 0;
    uint32_t count = 0;
    if (teamKey == GetFirstUserTeam(data)) {
        for (const NegotiationSlot& slot : Slots(data)) {
            if (slot.state == kSlotConcluded && slot.buyingClub.ToWord() == teamKey) ++count;
        }
        return count;
    }
    const TeamKey team = TeamKey::FromWord(teamKey);
    const TransferListRef list = FindTeamTransferList(data, team);
    if (!list.BelongsTo(team)) return 0;
    const uint32_t entries = CountTransferListEntries(list);
    for (uint32_t n = 0; n < entries; ++n) {
        if (list.entries[n].dealState == kSlotConcluded) ++count;
    }
    return count;
}

uint32_t CountPurchasesFromTeam(GameData& data, uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return 0;
    const uint32_t userClub = GetFirstUserTeam(data);
    if (userClub == kInvalidTeamKeyWord) return 0;
    uint32_t count = 0;
    for (const NegotiationSlot& slot : Slots(data)) {
        if (slot.state == kSlotConcluded && slot.buyingClub.ToWord() == userClub &&
            IsAtClub(data, slot.player, teamKey)) {
            ++count;
        }
    }
    return count;
}

int32_t SumTeamSalaries(GameData& data, uint32_t teamKey) {
    const TeamRecord* team = teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
    if (team == nullptr) return 0;
    int64_t sum = 0;
    const uint32_t members = MemberCountOf(*team);
    for (uint32_t i = 0; i < members; ++i) {
        if (const PlayerRecord* player = FindPlayerOf(data, team->GetMember(i))) sum += GetSalary(*player);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

bool TeamHasSquadRoom(GameData& data, const TransferListRef& list) {
    const TeamKey teamKey = list.Team();
    if (teamKey == kInvalidTeamKey) return false;
    const TeamRecord* team = data.FindTeam(teamKey.ToWord());
    if (team == nullptr) return false;
    uint32_t pending = 0;
    for (uint32_t n = 0; n < kSquadRoomEntries; ++n) {
        const uint8_t deal = list.entries[n].dealState;
        if (deal == kListedForTransfer || deal == kSlotConcluded || deal == kSlotCompleted) ++pending;
    }
    return pending + MemberCountOf(*team) <= kMaxSquadMembers;
}

bool CanAffordTransfer(GameData& data, const PlayerKey& key, uint32_t buyingTeamKey) {
    static_cast<void>(buyingTeamKey);
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return false;
    int64_t fee = 0;
    int64_t salary = 0;
    if (GetTransferState(*player) != kStateWaiting) {
        if (const NegotiationSlot* slot = FindNegotiationSlot(data, key)) {
            fee = slot->fee;
            salary = slot->salary;
        } else {
            fee = CalcTransferFee(data, key, buyingTeamKey, 0, false, false);
            salary = GetSalary(*player);
        }
    }
    const uint32_t today = data.calendar.currentDay;
    const bool halfSalaryDue = today >= GetModeEventDay(data, 7) && today < GetModeEventDay(data, 15);
    const int64_t cost = halfSalaryDue ? fee + salary / 2 : fee;
    return GetClubAccounts(data).funds >= cost;
}

bool PassesForeignPlayerLimit(GameData& data, uint32_t teamKey, const PlayerKey& key) {
    const PlayerRecord* candidate = FindPlayerOf(data, key);
    if (candidate == nullptr || teamKey == kInvalidTeamKeyWord) return false;
    if (!IsLevelLeague(FindCompetitionBySpecialKind(data, teamKey, 0))) return true;
    if (IsHomeNationality(GetPlayerNationality(*candidate)) || IsListedSpecialPlayer(key)) return true;
    uint32_t tallies[3] = {};
    if (const TeamRecord* team = data.FindTeam(teamKey)) {
        const uint32_t members = MemberCountOf(*team);
        for (uint32_t i = 0; i < members; ++i) Tally(data, team->GetMember(i), tallies);
    }
    if (teamKey == GetFirstUserTeam(data)) {
        const uint32_t count = PlayerCountOf(data);
        for (uint32_t i = 0; i < count; ++i) {
            const PlayerRecord& player = data.players[i];
            if (!(player.GetKey() == kInvalidPlayerKey) && GetLoanOriginTeam(player).ToWord() == teamKey) {
                ++tallies[ForeignTally(data, player)];
            }
        }
        for (const NegotiationSlot& slot : Slots(data)) {
            if ((slot.state == kSlotConcluded || slot.state == kSlotCompleted) && slot.buyingClub.ToWord() == teamKey) {
                Tally(data, slot.player, tallies);
            }
        }
    } else {
        const TeamKey team = TeamKey::FromWord(teamKey);
        const TransferListRef list = FindTeamTransferList(data, team);
        if (list.BelongsTo(team)) {
            const uint32_t entries = CountTransferListEntries(list);
            for (uint32_t n = 0; n < entries; ++n) {
                const uint8_t deal = list.entries[n].dealState;
                if (deal >= 2 && deal <= 8 && deal != kSlotAnswered) Tally(data, list.Player(n), tallies);
            }
        }
    }
    ++tallies[ForeignTally(data, *candidate)];
    if (tallies[1] != 0) return tallies[1] + tallies[2] < kForeignLimitWithRegion;
    return tallies[2] < kForeignLimitWithout;
}

int32_t CheckNegotiationStart(GameData& data, int32_t action, const PlayerKey& key) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return kStartUnknownPlayer;
    const uint32_t userClub = GetFirstUserTeam(data);
    const uint32_t busy = BusySlots(data, userClub);
    const uint32_t members = UserMemberCount(data, userClub);
    const int64_t funds = GetClubAccounts(data).funds;
    if (funds < 0) return kStartInDebt;
    const auto squadTooSmall = [&] {
        return static_cast<int64_t>(members) - CountUserOutgoingPlayers(data) < kMinSquadMembers;
    };
    switch (action) {
    case kActionRelease:
        if (squadTooSmall()) return kStartSquadTooSmall;
        if (IsOnLoan(*player)) return kStartOnLoan;
        if (funds - GetReleaseCompensation(data, key) < 0) return kStartCannotAfford;
        break;
    case kActionConcludePurchase: {
        if (UserSquadFull(data, userClub, members)) return kStartSquadFull;
        if (!CanAffordTransfer(data, key, userClub)) return kStartCannotAfford;
        if (!PassesForeignPlayerLimit(data, userClub, key)) return kStartForeignLimit;
        const uint32_t club = player->GetTeamKey(0);
        if (club != kInvalidTeamKeyWord) {
            const TeamRecord* team = data.FindTeam(club);
            const int64_t left = static_cast<int64_t>(team != nullptr ? MemberCountOf(*team) : 0) -
                                 CountPurchasesFromTeam(data, club) - CountPlayersLentByTeam(data, userClub);
            if (left < kMinSquadMembers) return kStartSquadTooSmall;
        }
        break;
    }
    case kActionConcludeSale:
        if (squadTooSmall()) return kStartSquadTooSmall;
        break;
    case kActionOpenTransfer:
    case kActionOpenLoan:
        if (busy > kMaxOpenNegotiations) return kStartTooManyNegotiations;
        break;
    case kActionSignExpiring:
    case kActionBuyNow:
        if (UserSquadFull(data, userClub, members)) return kStartSquadFull;
        if (!CanAffordTransfer(data, key, userClub)) return kStartCannotAfford;
        if (busy > kMaxOpenNegotiations) return kStartTooManyNegotiations;
        if (!PassesForeignPlayerLimit(data, userClub, key)) return kStartForeignLimit;
        break;
    default:
        break;
    }
    return kStartAllowed;
}

bool IsBlockedFromRenewal(GameData& data, const PlayerKey& key) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return false;
    const uint32_t state = GetTransferState(*player);
    if (state != 0 && state != 1 && state != kStateSigned) return true;
    return IsContractExpiring(data, key) && IsOnLoan(*player);
}

bool IsEventOrMatchDay(GameData& data) {
    const int32_t today = data.calendar.currentDay;
    for (const int32_t event : kEventDays) {
        if (IsModeEventOnDay(data, event, today)) return true;
    }
    const uint32_t day = data.calendar.currentDay;
    const auto eventDay = [&](int32_t event) { return GetModeEventDay(data, event); };
    const bool inWindow = InDays(day, eventDay(1), eventDay(6)) || InDays(day, eventDay(7), eventDay(14)) ||
                          InDays(day, eventDay(15), eventDay(33));
    return inWindow && data.currentFixture.fixtureId != kNoId16;
}

bool HasModeEventKind38(GameData& data) { return HasEventEntry(data, kEventKind38); }

bool HasLoanOrEventKind37(GameData& data, bool skipSlots) {
    if (!skipSlots) {
        for (const NegotiationSlot& slot : Slots(data)) {
            if (slot.state == kSlotLoanState) return true;
        }
    }
    return HasEventEntry(data, kEventKind37);
}

bool HasNegotiationInState6(GameData& data) {
    return std::any_of(Slots(data).begin(), Slots(data).end(),
                       [](const NegotiationSlot& slot) { return slot.state == kSlotAnswered; });
}

bool HasNegotiationInState9(GameData& data) {
    return std::any_of(Slots(data).begin(), Slots(data).end(),
                       [](const NegotiationSlot& slot) { return slot.state == kSlotWaiting && slot.flagByte == 0; });
}

bool HasOwnPlayerOfferPending(GameData& data) {
    const uint32_t userClub = GetFirstUserTeam(data);
    for (const NegotiationSlot& slot : Slots(data)) {
        if (slot.state == kSlotOffered && slot.flagByte != 0 && IsAtClub(data, slot.player, userClub)) return true;
    }
    return false;
}

bool HasOfferNeedingAnswer(GameData& data) {
    const uint32_t userClub = GetFirstUserTeam(data);
    for (const NegotiationSlot& slot : Slots(data)) {
        if (slot.state != kSlotOffered) continue;
        if (slot.flagByte == 0 && !IsAtClub(data, slot.player, userClub)) return true;
        if (slot.countByte != 0) return true;
    }
    return false;
}

}  // namespace tmpdb
