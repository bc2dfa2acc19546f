// Club career negotiation actions and transfers.
//
// Sections: helpers | negotiation actions | membership | the moves | the dispatcher.
#include "gamedb/ops/Transfers.h"

#include <algorithm>
#include <cstring>

#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/CareerGrowth.h"
#include "gamedb/ops/CareerValuation.h"
#include "gamedb/ops/DrawHelpers.h"
#include "gamedb/ops/Formation.h"
#include "gamedb/ops/Lineup.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/ModeEvents.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

// ---- helpers ----

constexpr int32_t kSlotNegotiating = 3;
constexpr int32_t kSlotOfferRecorded = 5;
constexpr int32_t kSlotLoanOfferRecorded = 10;
constexpr int32_t kSlotConcluded = 7;
constexpr int32_t kDealTransfer = 1;
constexpr int32_t kDealLoan = 2;
constexpr int32_t kHeroOfferAccepted = 4;
constexpr uint32_t kJoiningContentment = 3000;
constexpr uint32_t kHeroContentment = 5000;
constexpr uint32_t kKnowledgeKnown = 60;
constexpr uint32_t kKnowledgeScouted = 40;
constexpr uint32_t kScoutingDraw = 20;
constexpr uint32_t kFreshFitness = 100;
constexpr uint32_t kNewsFreeSigning = 6;
constexpr uint32_t kNewsHeroFromSigned = 3;
constexpr uint32_t kUnsignedFlagBits = 0x7FFu | (1u << 12) | (1u << 13);  // flags 0-10 (transferState too), 12, 13
constexpr uint8_t kNoRole = 255;
constexpr uint32_t kRoleCount = 3;
constexpr size_t kFurtherRolesOffset = kTeamCaptainSlotOffset + 1;

TeamRecord* FindTeamOf(GameData& data, uint32_t teamKey) {
    return teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
}

bool IsUserClub(GameData& data, uint32_t teamKey) {
    return teamKey != kInvalidTeamKeyWord && teamKey == GetFirstUserTeam(data);
}

bool IsClubCareer() { return modeenv::ModeKind() == modeenv::kKindClubCareer; }

// Whether a player can join the team: it exists and has room.
bool CanJoin(GameData& data, uint32_t teamKey) {
    const TeamRecord* team = FindTeamOf(data, teamKey);
    return team != nullptr && MemberCountOf(*team) < kTeamMemberCapacity;
}

int32_t MemberIndexOf(const TeamRecord& team, const PlayerKey& player) {
    const uint32_t members = MemberCountOf(team);
    for (uint32_t i = 0; i < members; ++i) {
        if (team.GetMember(i) == player) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Writes the movement into its transaction field and adds it to funds.
void Book(ClubAccounts& accounts, int32_t ClubAccounts::*field, int64_t amount) {
    const int32_t movement = ClampToInt32(amount);
    accounts.*field = movement;
    AdjustFunds(accounts, movement);
}

bool InHalfSalaryWindow(GameData& data) {
    const uint32_t today = data.calendar.currentDay;
    return GetModeEventDay(data, 7) <= today && today <= GetModeEventDay(data, 14);
}

// Fee, salary and years of a deal: the hero's accepted offer, else the player's negotiation slot, else computed
// for the destination.
struct DealTerms {
    int32_t fee;
    int32_t salary;
    uint32_t years;
};

DealTerms TermsOf(GameData& data, const PlayerKey& player, uint32_t destinationKey) {
    DealTerms terms{};
    bool found = false;
    if (player == data.randomBlock.modeValues.careerHeroKey) {
        for (uint32_t n = 0; n < kHeroOfferCount && !found; ++n) {
            const HeroOffer offer = GetHeroOffer(data, n);
            if (offer.Team() == kInvalidTeamKey || offer.State() != kHeroOfferAccepted) continue;
            terms = {0, offer.Salary(), static_cast<uint32_t>(std::max(offer.Years(), 0))};
            found = true;
        }
    }
    if (!found) {
        if (const NegotiationSlot* slot = FindNegotiationSlot(data, player)) {
            terms = {slot->fee, slot->salary, slot->offeredYears};
            found = true;
        }
    }
    if (!found) {
        terms.fee = CalcTransferFee(data, player, destinationKey, 0, false, true);
        terms.salary = CalcAnnualSalary(data, player, destinationKey, false, false);
        terms.years = CalcContractYears(data, player);
    }
    if (terms.years == 0) terms.years = 1;
    return terms;
}

void SetContract(PlayerRecord& player, uint32_t years) {
    SetContractLength(player, years);
    SetContractYearsLeft(player, years);
}

uint32_t DoubledRating(GameData& data, const PlayerKey& player) {
    return std::min(2 * OverallRating(data, player), kMaxReputation);
}

void JoinTeam(GameData& data, PlayerRecord& player, const PlayerKey& key, uint32_t destinationKey) {
    TeamRecord& team = *data.FindTeam(destinationKey);
    const uint8_t shirt = ChooseShirtNumber(data, key, destinationKey);
    AddTeamMember(data, team, key, shirt, IsUserClub(data, destinationKey));
    player.SetTeamKey(0, destinationKey);
}

void LeaveTeam(GameData& data, const PlayerKey& key, uint32_t teamKey) {
    if (TeamRecord* team = FindTeamOf(data, teamKey)) RemoveTeamMember(data, *team, key, IsUserClub(data, teamKey));
}

void RunLineup(GameData& data, TeamRecord& team, bool userClub) {
    LineupOptions options{};
    options.SelectionKind = userClub ? kSelectKeepStarters : kSelectFresh;
    options.SquadSize = kMembershipSquadSize;
    std::fill(std::begin(options.FixedMembers), std::end(options.FixedMembers), kNoMember);
    ApplyAutoLineup(data, team, options, kNoId16);
}

// Member indices above the removed one move down; the removed one's entries empty (order) or stay (roles).
uint8_t ShiftIndex(uint8_t index, uint32_t removed) {
    return index != kNoRole && index > removed ? static_cast<uint8_t>(index - 1) : index;
}

void ScoutArrival(GameData& data, PlayerRecord& player, ScoutingRecord& record, bool known) {
    SetBoostValue(record, static_cast<uint8_t>(known ? kKnowledgeKnown : kKnowledgeScouted));
    if (!known) {
        const uint32_t grade = GetFlagTopBits(player);
        for (uint32_t item = 0; item < kTrainingItemCount; ++item) {
            if (!IsAbilityFieldForPlayer(player, item)) continue;
            const uint32_t r = DrawDatabaseRandom(data, kScoutingDraw);
            SetTrainingProgress(record, item, static_cast<uint16_t>(grade * (100 - r)));
        }
    }
    player.SetPackedField(kFieldScoutingLevel, GetKnowledgeLevel(record));
}

// Whether a club-to-club move of that code cannot be made as the member lists stand.
bool IsMoveRefused(GameData& data, const PlayerRecord& player, const PlayerKey& key, uint32_t destinationKey,
                   int32_t code) {
    if (code < kMoveTransfer || code > kMoveLoanReturn) return true;
    const TeamRecord* destination = FindTeamOf(data, destinationKey);
    if (destination == nullptr) return true;
    if (code == kMoveLoanReturn && GetLoanOriginTeam(player).ToWord() != destinationKey) return true;
    // A take-over changes no membership: the taking club must already list him.
    if (code == kMoveTakeOverLoan) return MemberIndexOf(*destination, key) < 0;
    return MemberCountOf(*destination) >= kTeamMemberCapacity;
}

}  // namespace

// ---- negotiation actions ----

void ApplyNegotiationAction(GameData& data, int32_t action, const PlayerKey& key, const OfferData* offerB,
                            const OfferData* offerA, uint8_t answeredYears) {
    PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return;
    ClubAccounts& accounts = GetClubAccounts(data);
    const TeamKey userClub = TeamKey::FromWord(GetFirstUserTeam(data));
    const bool window = InHalfSalaryWindow(data);
    switch (action) {
    case 1: {
        Book(accounts, &ClubAccounts::compensationPaid, -static_cast<int64_t>(GetReleaseCompensation(data, key)));
        ExecuteTransfer(data, key, kInvalidTeamKeyWord, kReleaseByClub);
        return;
    }
    case 8:
    case 9: {
        NegotiationSlot* slot = PrepareNegotiationSlot(data, key);
        if (slot == nullptr) return;
        slot->sellingClub = GetClubKey(*player);
        slot->buyingClub = userClub;
        slot->state = kSlotNegotiating;
        slot->dealKind = action == 8 ? kDealTransfer : kDealLoan;
        const uint32_t listing = FindListingTeamOfPlayer(data, key);
        if (listing != kInvalidTeamKeyWord) LinkSlotToListing(data, *slot, TeamKey::FromWord(listing), 1);
        return;
    }
    case 5:
    case 12: {
        NegotiationSlot* slot = PrepareNegotiationSlot(data, key);
        if (slot == nullptr) return;
        slot->state = kSlotConcluded;
        slot->sellingClub = GetClubKey(*player);
        slot->buyingClub = userClub;
        slot->offeredYears = 1;
        slot->salary = GetSalary(*player);
        slot->fee = action == 12 ? CalcTransferFee(data, key, userClub.ToWord(), 0, false, false) : 0;
        if (action == 12) Book(accounts, &ClubAccounts::feePaid, -static_cast<int64_t>(slot->fee));
        if (window) Book(accounts, &ClubAccounts::halfSalaryPaid, -static_cast<int64_t>(slot->salary / 2));
        if (action == 12) SetPlayerTeamPair(*player, 2, slot->buyingClub);
        return;
    }
    default:
        break;
    }
    NegotiationSlot* slot = FindNegotiationSlot(data, key);
    if (slot == nullptr) return;
    switch (action) {
    case 10:
    case 11:
        slot->state = action == 10 ? kSlotOfferRecorded : kSlotLoanOfferRecorded;
        if (offerA != nullptr) std::memcpy(slot->offerA, offerA->bytes, sizeof(slot->offerA));
        if (offerB != nullptr) std::memcpy(slot->offerB, offerB->bytes, sizeof(slot->offerB));
        slot->answeredYears = answeredYears;
        break;
    case 3:
        slot->state = kSlotConcluded;
        Book(accounts, &ClubAccounts::feePaid, -static_cast<int64_t>(slot->fee));
        if (window) Book(accounts, &ClubAccounts::halfSalaryPaid, -static_cast<int64_t>(slot->salary / 2));
        SetPlayerTeamPair(*player, 2, slot->buyingClub);
        break;
    case 2:
        slot->state = kSlotConcluded;
        Book(accounts, &ClubAccounts::saleIncome, slot->fee);
        if (window) Book(accounts, &ClubAccounts::salaryRelief, GetSalary(*player) / 2);
        SetPlayerTeamPair(*player, 2, slot->buyingClub);
        break;
    case 7:
        slot->state = 6;
        break;
    case 4:
        slot->state = 12;
        break;
    case 6:
        slot->state = 14;
        break;
    default:
        break;
    }
}

// ---- membership ----

int32_t RemoveTeamMember(GameData& data, TeamRecord& team, const PlayerKey& player, bool userClub) {
    const int32_t found = MemberIndexOf(team, player);
    if (found < 0) return -1;
    const uint32_t removed = static_cast<uint32_t>(found);
    const uint32_t members = MemberCountOf(team);
    for (uint32_t i = removed; i + 1 < members; ++i) {
        team.SetMember(i, team.GetMember(i + 1));
        team.SetMemberNumber(i, team.GetMemberNumber(i + 1));
    }
    team.SetMember(members - 1, kInvalidPlayerKey);
    team.SetMemberNumber(members - 1, 0);
    team.SetMemberCount(members - 1);
    for (uint32_t k = 0; k < kTeamMemberCapacity; ++k) {
        const size_t offset = kTeamMemberOrderOffset + 4 * k;
        const uint32_t entry = team.ReadWord(offset);
        if (entry == removed) {
            team.WriteWord(offset, kNoRole);
        } else if (userClub && entry > removed && entry < kTeamMemberCapacity) {
            team.WriteWord(offset, entry - 1);
        }
    }
    if (userClub) {
        team.SetCaptainSlot(ShiftIndex(team.GetCaptainSlot(), removed));
        for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) {
            team.SetSetPieceSlot(role, ShiftIndex(team.GetSetPieceSlot(role), removed));
        }
        for (uint32_t role = 0; role < kRoleCount; ++role) {
            team.bytes[kFurtherRolesOffset + role] = ShiftIndex(team.bytes[kFurtherRolesOffset + role], removed);
        }
    } else {
        for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) team.SetSetPieceSlot(role, kNoRole);
    }
    RunLineup(data, team, userClub);
    if (userClub && IsClubCareer()) {
        // The mode's saved line-up keeps the plan the user last had.
        UserGamePlan& plan = data.randomBlock.userGamePlans[0];
        std::memcpy(plan.formations, team.bytes + kTeamTacticsOffset, sizeof(plan.formations));
        std::memcpy(plan.values, team.bytes + kTeamPlanValuesOffset, sizeof(plan.values));
    }
    return found;
}

int32_t AddTeamMember(GameData& data, TeamRecord& team, const PlayerKey& player, uint8_t shirtNumber, bool userClub) {
    const uint32_t members = MemberCountOf(team);
    if (members >= kTeamMemberCapacity) return -1;
    team.SetMember(members, player);
    team.SetMemberNumber(members, shirtNumber);
    team.SetMemberCount(members + 1);
    RunLineup(data, team, userClub);
    return static_cast<int32_t>(members);
}

uint32_t FindListingTeamOfPlayer(GameData& data, const PlayerKey& player) {
    if (player == kInvalidPlayerKey) return kInvalidTeamKeyWord;
    const uint32_t count = std::min(data.tableGroup.market.listCount, kTransferListCount);
    for (uint32_t i = 0; i < count; ++i) {
        const TransferListRef list = GetTransferList(data, i);
        const uint32_t entries = CountTransferListEntries(list);
        for (uint32_t n = 0; n < entries; ++n) {
            if (list.Player(n) == player) return list.Team().ToWord();
        }
    }
    return kInvalidTeamKeyWord;
}

// ---- the moves ----

int32_t MovePlayerBetweenClubs(GameData& data, const PlayerKey& key, uint32_t destinationKey, int32_t code) {
    PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr || IsMoveRefused(data, *player, key, destinationKey, code)) return kTransferRefused;
    const uint32_t oldClub = player->GetTeamKey(0);
    const TeamRecord* destination = data.FindTeam(destinationKey);

    const DealTerms terms = TermsOf(data, key, destinationKey);
    ClearMoveFlags(*player);
    const TeamKey old = TeamKey::FromWord(oldClub);
    const TeamKey destinationTeam = TeamKey::FromWord(destinationKey);
    int32_t index = static_cast<int32_t>(MemberCountOf(*destination));
    switch (code) {
    case kMoveTransfer:
        AddTransferHistory(data, key, old, destinationTeam, terms.fee, kTransferNewsTransfer);
        JoinTeam(data, *player, key, destinationKey);
        SetPlayerTeamPair(*player, 1, old);
        LeaveTeam(data, key, oldClub);
        SetSalary(*player, terms.salary);
        SetContract(*player, terms.years);
        SetContentment(*player, kJoiningContentment);
        break;
    case kMoveLoan:
        AddTransferHistory(data, key, old, destinationTeam, terms.fee, kTransferNewsLoan);
        JoinTeam(data, *player, key, destinationKey);
        SetPlayerTeamPair(*player, 1, old);
        LeaveTeam(data, key, oldClub);
        SetPlayerTeamPair(*player, 0, old);
        break;
    case kMoveTakeOverLoan:
        AddTransferHistory(data, key, GetLoanOriginTeam(*player), destinationTeam, terms.fee, kTransferNewsTransfer);
        index = MemberIndexOf(*destination, key);
        SetPlayerTeamPair(*player, 1, old);
        player->SetTeamKey(0, destinationKey);
        SetPlayerTeamPair(*player, 0, kInvalidTeamKey);
        SetSalary(*player, terms.salary);
        SetContract(*player, terms.years);
        SetContentment(*player, kJoiningContentment);
        break;
    case kMoveLoanReturn:
        JoinTeam(data, *player, key, destinationKey);
        LeaveTeam(data, key, oldClub);
        SetPlayerTeamPair(*player, 1, kInvalidTeamKey);
        SetPlayerTeamPair(*player, 0, kInvalidTeamKey);
        break;
    default:
        break;
    }
    return index;
}

int32_t ReleasePlayerFromClub(GameData& data, const PlayerKey& key, int32_t code) {
    PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return -1;
    const uint32_t oldClub = player->GetTeamKey(0);
    player->SetTeamKey(0, kInvalidTeamKeyWord);
    ClearMoveFlags(*player);
    WriteContentment(*player, 0);
    SetContract(*player, 0);
    SetPlayerTeamPair(*player, 0, kInvalidTeamKey);
    SetPlayerTeamPair(*player, 1, TeamKey::FromWord(oldClub));
    int32_t index = -1;
    if (TeamRecord* team = FindTeamOf(data, oldClub)) {
        index = RemoveTeamMember(data, *team, key, IsUserClub(data, oldClub));
    }
    if (code == kReleaseByClub) {
        SetTransferState(*player, kStateReleased);
        SetListingState(*player, 0);
    } else if (code == kReleaseContractEnd) {
        SetTransferState(*player, kStateContractEnded);
        player->SetPackedField(kFieldDaysOut, 0);
        SetTransferStateValue(*player, 0);
        ClearTransferLock(*player);
        player->flags400 &= ~kMarkedPlayerFlag;
    }
    return index;
}

int32_t SignPlayerWithoutClub(GameData& data, const PlayerKey& key, uint32_t destinationKey, int32_t code) {
    PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr || !CanJoin(data, destinationKey)) return kTransferRefused;
    const uint32_t stateBefore = GetTransferState(*player);
    const DealTerms terms = TermsOf(data, key, destinationKey);
    SetPlayerTeamPair(*player, 1, kInvalidTeamKey);
    player->flags400 &= ~kUnsignedFlagBits;
    const int32_t index = static_cast<int32_t>(MemberCountOf(*data.FindTeam(destinationKey)));
    JoinTeam(data, *player, key, destinationKey);
    const TeamKey destination = TeamKey::FromWord(destinationKey);
    switch (code) {
    case kSignFree:
    case kSignFreeOther:
        AddTransferHistory(data, key, kInvalidTeamKey, destination, 0, kNewsFreeSigning);
        SetContentment(*player, kJoiningContentment);
        SetContract(*player, CalcContractYears(data, key));
        SetSalary(*player, CalcAnnualSalary(data, key, destinationKey, false, false));
        break;
    case kSignBought:
        AddTransferHistory(data, key, kInvalidTeamKey, destination, terms.fee, kTransferNewsTransfer);
        SetContentment(*player, kJoiningContentment);
        SetReputation(*player, DoubledRating(data, key));
        SetContract(*player, terms.years);
        SetSalary(*player, terms.salary);
        break;
    case kSignHero:
        AddTransferHistory(data, key, kInvalidTeamKey, destination, terms.fee,
                           stateBefore == kStateSigned ? kNewsHeroFromSigned : kNewsFreeSigning);
        SetContentment(*player, kHeroContentment);
        SetContract(*player, terms.years);
        break;
    default:
        break;
    }
    return index;
}

void ChangeFreePlayerState(GameData& data, const PlayerKey& key, int32_t code) {
    PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return;
    player->SetPackedField(kFieldDaysOut, 0);
    switch (code) {
    case kFreeContractEnded:
    case kFreeLeaves:
        SetPlayerTeamPair(*player, 1, kInvalidTeamKey);
        SetTransferState(*player, kStateContractEnded);
        SetTransferStateValue(*player, 0);
        ClearTransferLock(*player);
        player->flags400 &= ~kMarkedPlayerFlag;
        break;
    case kFreeRetiring:
        if (GetTransferState(*player) == kStateContractEnded) ScaleGeneratedPlayerAbilities(*player);
        SetTransferState(*player, kStateRetiring);
        WriteReputation(*player, 0);
        break;
    case kFreeWaiting:
        SetTransferState(*player, kStateWaiting);
        SetContentment(*player, kJoiningContentment);
        SetReputation(*player, DoubledRating(data, key));
        if (modeenv::GameModeId() == 35) SetSalary(*player, CalcAnnualSalary(data, key, kInvalidTeamKeyWord, false, false));
        break;
    case kFreeReleased:
        SetTransferState(*player, kStateReleased);
        SetContentment(*player, kJoiningContentment);
        break;
    case kFreeWaitingAgain:
        SetTransferState(*player, kStateWaiting);
        SetPlayerTeamPair(*player, 1, kInvalidTeamKey);
        SetContentment(*player, kJoiningContentment);
        break;
    default:
        break;
    }
}

// ---- the dispatcher ----

int32_t ExecuteTransfer(GameData& data, const PlayerKey& key, uint32_t destinationKey, int32_t code) {
    if (key == kInvalidPlayerKey) return kTransferRefused;
    PlayerRecord* player = data.FindPlayer(key.first, key.id);
    if (player == nullptr) return 0;
    const uint32_t oldClub = player->GetTeamKey(0);
    const bool hasClub = oldClub != kInvalidTeamKeyWord;
    const bool hasDestination = destinationKey != kInvalidTeamKeyWord;
    // Refuse before anything changes: a move the member lists cannot take.
    if (hasClub && hasDestination && IsMoveRefused(data, *player, key, destinationKey, code)) return kTransferRefused;
    if (!hasClub && hasDestination && !CanJoin(data, destinationKey)) return kTransferRefused;

    const uint32_t userClub = GetFirstUserTeam(data);
    const bool clubCareer = IsClubCareer();
    bool leftUserClub = false;
    if (clubCareer && hasDestination && destinationKey == userClub && code != kMoveTakeOverLoan) {
        ScoutingRecord* record = PrepareScoutingRecord(data, key, static_cast<uint8_t>(kKnowledgeScouted));
        if (record == nullptr) return 0;
        const bool known = code == kSignHero || GetLoanOriginTeam(*player).ToWord() == userClub;
        ScoutArrival(data, *player, *record, known);
    }
    if (clubCareer && hasClub && oldClub == userClub && code != kMoveTakeOverLoan) {
        ResetScoutingRecord(data, key);
        leftUserClub = true;
    }

    int32_t result = 0;
    if (hasClub && hasDestination) {
        result = MovePlayerBetweenClubs(data, key, destinationKey, code);
    } else if (hasClub) {
        result = ReleasePlayerFromClub(data, key, code);
    } else if (hasDestination) {
        result = SignPlayerWithoutClub(data, key, destinationKey, code);
    } else {
        ChangeFreePlayerState(data, key, code);
    }

    if (leftUserClub) RemoveMarketEntries(data, key);
    UpdatePlayerCompetitionSlots(data, {key, TeamKey::FromWord(oldClub), TeamKey::FromWord(destinationKey)});
    if (!(key == data.randomBlock.modeValues.careerHeroKey)) {
        player->SetPackedField(kFieldMatchFitness, kFreshFitness);
        player->SetPackedField(kFieldDaysOut, 0);
    }
    return result;
}

}  // namespace tmpdb
