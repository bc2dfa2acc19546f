// Club money estimates and recommended signings.
#include "gamedb/ops/ClubMoney.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/CareerGrowth.h"
#include "gamedb/ops/CareerValuation.h"
#include "gamedb/ops/MatchIncome.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/NegotiationChecks.h"
#include "gamedb/ops/NumberTexts.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/TransferAcceptance.h"
#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

// Base income by club class value 0-9; there is no 90,000 step.
constexpr int32_t kClassBaseIncome[] = {10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 100000, 110000};
constexpr int32_t kDefaultBaseIncome = 10000;
constexpr int32_t kFreeAgentMode = 35;

int32_t ToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

struct Candidate {
    PlayerKey player;
    uint8_t rating;
    uint8_t position;
};

}  // namespace

std::string& GetMoneyText(GameData& data, std::string& out, int32_t amount) {
    out = FormatMoneyText(data, ToDisplayMoney(data, amount), true, false);
    return out;
}

std::string& GetSignedMoneyText(GameData& data, std::string& out, int32_t amount) {
    out = FormatMoneyText(data, ToDisplayMoney(data, amount), true, true);
    return out;
}

int32_t ForecastRemainingHomeIncome(GameData& data) {
    const uint32_t user = GetFirstUserTeam(data);
    if (user == kInvalidTeamKeyWord) return 0;
    int64_t sum = 0;
    const uint32_t days = DayCountOf(data.calendar);
    for (uint32_t day = data.calendar.currentDay; day < days; ++day) {
        const CalendarDay& listed = data.calendar.days[day];
        const uint32_t fixtures = FixtureCountOf(listed);
        for (uint32_t i = 0; i < fixtures; ++i) {
            const uint16_t id = listed.fixtureIds[i];
            const FixtureRecord* fixture = id != kNoId16 ? data.FindFixture(id) : nullptr;
            if (fixture == nullptr) continue;
            if (fixture->homeTeam.ToWord() == user || fixture->awayTeam.ToWord() == user) {
                sum += CalcHomeGateIncome(data, id, user);
            }
        }
    }
    return ToInt32(sum);
}

int32_t CalcClubBaseIncome(GameData& data, uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return 0;
    const TeamListEntry* ranking = FindTeamRankingEntry(data, TeamKey::FromWord(teamKey));
    const int32_t classValue = ranking != nullptr ? ranking->b : -1;
    int64_t income = classValue >= 0 && classValue < static_cast<int32_t>(std::size(kClassBaseIncome))
                         ? kClassBaseIncome[classValue]
                         : kDefaultBaseIncome;
    const TeamRecord* team = data.FindTeam(teamKey);
    if (team == nullptr) return ToInt32(income);
    uint32_t reputations[kTeamMemberCapacity];
    uint32_t count = 0;
    const uint32_t members = MemberCountOf(*team);
    for (uint32_t i = 0; i < members; ++i) {
        const PlayerKey key = team->GetMember(i);
        if (key == kInvalidPlayerKey) continue;
        const PlayerRecord* player = data.FindPlayer(key.first, key.id);
        if (player != nullptr) reputations[count++] = GetReputation(*player);
    }
    const uint32_t kept = std::min(count, kBaseIncomeMembers);
    std::partial_sort(reputations, reputations + kept, reputations + count, std::greater<>());
    for (uint32_t i = 0; i < kept; ++i) income += reputations[i];
    return ToInt32(income);
}

int32_t EstimateClubFunds(GameData& data, uint32_t teamKey) {
    if (teamKey != kInvalidTeamKeyWord && teamKey == GetFirstUserTeam(data)) return GetClubAccounts(data).funds;
    const int64_t salaries = SumTeamSalaries(data, teamKey);
    return ToInt32(salaries + salaries / 4 + CalcClubBaseIncome(data, teamKey));
}

int32_t EstimateClubSponsorMoney(GameData& data, uint32_t teamKey) {
    if (teamKey != kInvalidTeamKeyWord && teamKey == GetFirstUserTeam(data)) return GetClubAccounts(data).sponsorMoney;
    const int64_t base = static_cast<int64_t>(CalcClubBaseIncome(data, teamKey)) + SumTeamSalaries(data, teamKey) / 4;
    constexpr float kSponsorShare = 0.8f;
    return ToInt32(static_cast<int64_t>(static_cast<double>(base) * static_cast<double>(kSponsorShare)));
}

int32_t CalcSigningBudget(GameData& data) {
    const uint32_t user = GetFirstUserTeam(data);
    const ClubAccounts& accounts = GetClubAccounts(data);
    const int64_t total = static_cast<int64_t>(ForecastRemainingHomeIncome(data)) - SumTeamSalaries(data, user) +
                          accounts.seasonBaseIncome + accounts.sponsorMoney + accounts.funds;
    return ToInt32(total * 8 / 10);
}

void CollectRecommendedSignings(GameData& data, PlayerKeyList& out) {
    const uint32_t user = GetFirstUserTeam(data);
    const TeamRecord* team = user != kInvalidTeamKeyWord ? data.FindTeam(user) : nullptr;
    if (team == nullptr) return;
    const int64_t budget = CalcSigningBudget(data);
    if (budget <= 0) return;
    const bool salaryBase = modeenv::GameModeId() == kFreeAgentMode;
    std::vector<Candidate, norva::heap::HeapStlAllocator<Candidate, norva::heap::kHeapStrings>> candidates;
    const uint32_t count = PlayerCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerRecord& player = data.players[i];
        const PlayerKey key = player.GetKey();
        if (key == kInvalidPlayerKey || GetTransferState(player) == kStateWaiting) continue;
        if (!IsPlayerAvailableForTransfer(data, key)) continue;
        if (CalcTransferAcceptance(data, key, user) < kRecommendedAcceptance) continue;
        const int32_t salary = CalcAnnualSalary(data, key, user, false, false);
        const int32_t fee = CalcTransferFee(data, key, user, salaryBase ? salary : 0, false, false);
        if (static_cast<int64_t>(fee) + salary >= budget) continue;
        if (!PassesForeignPlayerLimit(data, user, key)) continue;
        candidates.push_back({key, RatePlayer(player, kRegisteredPosition, kNormalCondition),
                              static_cast<uint8_t>(player.GetPlayerPosition())});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rating > b.rating; });
    for (uint32_t slot = 0; slot < kFormationSlotCount; ++slot) {
        const uint32_t position = team->GetFormationSlot(0, slot);
        uint32_t taken = 0;
        for (auto it = candidates.begin(); it != candidates.end() && taken < kSigningsPerSlot;) {
            if (it->position != position) {
                ++it;
                continue;
            }
            out.push_back(it->player);
            it = candidates.erase(it);
            ++taken;
        }
    }
}

}  // namespace tmpdb
