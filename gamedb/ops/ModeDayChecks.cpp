// Mode day checks and main menu availability.
#include "gamedb/ops/ModeDayChecks.h"

#include <algorithm>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/KitType.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/ModeEvents.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/ops/UserLists.h"
#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr uint32_t kLastSeasonDay = 364;
constexpr int32_t kSeasonEndEvent = 33;
constexpr uint16_t kRegionalCup = 63;
constexpr uint16_t kTournament = 35;

uint32_t FirstUserTeamOf(GameData& data) { return GetFirstUserTeam(data); }

// Whether a fixture of the day has a side a user controls (skipping played ones unless includePlayed).
bool DayHasUserFixture(GameData& data, uint32_t day, bool includePlayed) {
    const CalendarDay& listed = DayAt(data.calendar, day);
    const uint32_t count = FixtureCountOf(listed);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t id = listed.fixtureIds[i];
        const FixtureRecord* fixture = id != kNoId16 ? data.FindFixture(id) : nullptr;
        if (fixture == nullptr || (!includePlayed && fixture->played != 0)) continue;
        const TeamRecord* home = data.FindTeam(fixture->homeTeam.ToWord());
        if (home == nullptr) continue;
        if (home->GetUserSlot() != kNoUserSlot) return true;
        const TeamRecord* away = data.FindTeam(fixture->awayTeam.ToWord());
        if (away != nullptr && away->GetUserSlot() != kNoUserSlot) return true;
    }
    return false;
}

bool DaysFreeOfUserMatches(GameData& data, uint32_t first, uint32_t last) {
    for (uint32_t day = first; day <= last; ++day) {
        if (DayHasUserFixture(data, day, false)) return false;
    }
    return true;
}

// The test of events 41-45 (the first user's team in the continental cups).
bool ContinentalEventConcernsUser(GameData& data, uint32_t event) {
    switch (event) {
    case 41: return IsUserTeamInCompetition3(data);
    case 42: return IsUserTeamInCompetition4Or6(data);
    case 43: return IsUserTeamInRound47Of4Or6(data);
    case 44: return UserTeamReachedRound48Of6(data);
    case 45: return IsUserTeamInRound47Of16(data);
    default: return false;
    }
}

bool IsInternationalEvent(uint32_t event) { return event == 24 || event == 26 || event == 28 || event == 30; }

bool InDays(uint32_t today, uint32_t first, uint32_t last) { return first <= today && today <= last; }

const PlayerRecord* Hero(GameData& data) {
    const PlayerKey hero = data.randomBlock.modeValues.careerHeroKey;
    return hero == kInvalidPlayerKey ? nullptr : data.FindPlayer(hero.first, hero.id);
}

bool AnyPlayer(GameData& data, bool (*test)(const PlayerRecord&)) {
    const uint32_t count = PlayerCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerRecord& player = data.players[i];
        if (!(player.GetKey() == kInvalidPlayerKey) && test(player)) return true;
    }
    return false;
}

bool AnyTransferListEntry(GameData& data) {
    const uint32_t lists = std::min(data.tableGroup.market.listCount, kTransferListCount);
    for (uint32_t i = 0; i < lists; ++i) {
        const TransferListRef list = GetTransferList(data, i);
        if (!(list.Team() == kInvalidTeamKey) && CountTransferListEntries(list) != 0) return true;
    }
    return false;
}

bool AnyHeroOffer(GameData& data) {
    for (uint32_t n = 0; n < kHeroOfferCount; ++n) {
        if (!(GetHeroOffer(data, n).Team() == kInvalidTeamKey)) return true;
    }
    return false;
}

}  // namespace

bool IsDayRelevantToUsers(GameData& data, int32_t day, bool includePlayed) {
    const uint32_t d = day == kTodayArgument ? data.calendar.currentDay : static_cast<uint32_t>(day);
    if (DayHasUserFixture(data, d, includePlayed)) return true;
    const uint32_t event = GetModeEventOfDay(data, static_cast<int32_t>(d));
    const int32_t kind = modeenv::ModeKind();
    switch (event) {
    case 19:
        return data.calendar.seasonIndex != 0;
    case 24:
    case 26:
    case 28:
    case 30:
        if (!modeenv::IsTournamentKind(kind) && kind != modeenv::kKindClubCareer) return false;
        if (modeenv::IsTournamentKind(kind)) {
            CompetitionIdList fixtures;
            CollectUserFixturesOfDay(data, static_cast<int32_t>(d), fixtures);
            if (fixtures.empty()) return false;
        }
        return !(data.randomBlock.modeValues.nationalTeamKey == kInvalidTeamKey);
    case 32:
        return IsSeasonTeamAOther(data) || IsSeasonTeamBOther(data);
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
        return ContinentalEventConcernsUser(data, event);
    case 52: return DaysFreeOfUserMatches(data, 243, 272);
    case 53: return DaysFreeOfUserMatches(data, 273, 303);
    case 54: return DaysFreeOfUserMatches(data, 304, 333);
    case 56: return IsTeamEnteredInCompetition(data, kRegionalCup, FirstUserTeamOf(data));
    case 0:
    case 21:
    case 35:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
        return false;
    default:
        return true;
    }
}

int32_t CountDaysToNextStop(GameData& data) {
    const int32_t kind = modeenv::ModeKind();
    int32_t count = 1;
    for (uint32_t day = data.calendar.currentDay + 1u;; ++day) {
        if (day > kLastSeasonDay || FixtureCountOf(data.calendar.days[day]) != 0) return count;
        uint32_t event = GetModeEventOfDay(data, static_cast<int32_t>(day));
        if (modeenv::IsTournamentKind(kind) && IsInternationalEvent(event)) return count;
        if (event == 32 && !IsSeasonTeamAOther(data)) event = 0;
        if (kind == modeenv::kKindCup || modeenv::IsTournamentKind(kind)) {
            if (AreAllCompetitionsFinished(data)) {
                const uint32_t endDay = GetModeEventDay(data, kSeasonEndEvent);
                // A season without its end event jumps no further than here.
                if (endDay == kNoModeEventDay || endDay < day) return count;
                return count + static_cast<int32_t>(endDay - day);
            }
        } else if (kind == modeenv::kKindLeague) {
            if (event == static_cast<uint32_t>(kSeasonEndEvent)) return count;
            if (event >= 41 && event <= 45 && ContinentalEventConcernsUser(data, event)) return count;
        } else if (event != 0) {
            return count;
        }
        ++count;
    }
}

bool IsTodayActionDay(GameData& data) {
    const uint32_t today = data.calendar.currentDay;
    if (DayHasUserFixture(data, today, true)) return true;
    if (GetModeEventOfDay(data, static_cast<int32_t>(today)) != 0) return true;
    return modeenv::ModeKind() == modeenv::kKindCup && AreAllCompetitionsFinished(data);
}

bool IsNegotiationWindowOpen(GameData& data) {
    const uint32_t today = data.calendar.currentDay;
    const auto day = [&](int32_t event) { return GetModeEventDay(data, event); };
    if (InDays(today, day(2), day(6)) || InDays(today, day(7), day(14))) return true;
    if (today < day(15)) return false;
    return today <= day(33);
}

bool IsInternationalMatchDay(GameData& data) {
    const int32_t today = data.calendar.currentDay;
    for (const int32_t event : {24, 28, 26, 30}) {
        if (IsModeEventOnDay(data, event, today)) return true;
    }
    return false;
}

bool IsInternationalReturnDay(GameData& data) {
    const int32_t today = data.calendar.currentDay;
    for (const int32_t event : {25, 29, 27, 31}) {
        if (IsModeEventOnDay(data, event, today)) return true;
    }
    return false;
}

int32_t GetTodayEventScheduleCode(GameData& data) {
    const uint32_t event = GetModeEventOfDay(data, data.calendar.currentDay);
    return event == 24 || event == 26 || event == 28 ? 0 : kNoSchedulePhase;
}

int32_t GetScheduleProgressPhase(GameData& data) {
    const uint32_t user = FirstUserTeamOf(data);
    if (user == kInvalidTeamKeyWord) return kNoSchedulePhase;
    const FixtureRecord* match = &data.currentFixture;
    if (match->fixtureId == kNoId16) {
        if (GetCompetitionWinner(data, kTournament) != kInvalidTeamKeyWord) return 12;
        if (GetTodayEventScheduleCode(data) == 0) return 0;
        const uint16_t next = FindNextFixtureOfTeam(data, user, kNoId16, nullptr);
        match = next != kNoId16 ? data.FindFixture(next) : nullptr;
        if (match == nullptr) return kNoSchedulePhase;
    }
    const int32_t away = match->homeTeam.ToWord() != user ? 1 : 0;
    if (match->competitionId == kNoId16) return kNoSchedulePhase;
    switch (GetCompetitionAltId(data, match->competitionId)) {
    case 34:
        return 4;
    case 35:
        switch (match->value68) {
        case 47: return 7;
        case 48: return 8;
        case 49: return 10;
        case 50: return 9;
        case 42: return 6;
        default: return 5;
        }
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
        return CanNextMatchDecideQualification(data, match->competitionId, user) ? 2 : away;
    case 71:
        return away;
    case 56:
    case 57:
    case 58:
    case 74:
        return 3;
    case 69:
    case 70:
    case 72:
    case 73:
        return match->kind == kFixtureSecondLeg ? 2 : away;
    default:
        return kNoSchedulePhase;
    }
}

bool IsMainMenuItemAvailable(GameData& data, int32_t itemId) {
    const ModeValues& mode = data.randomBlock.modeValues;
    switch (itemId) {
    case 1:
    case 11:
        return mode.seasonOverFlag == 0;
    case 20:
        return IsNegotiationWindowOpen(data);
    case 21:
        return AnyPlayer(data, [](const PlayerRecord& player) { return IsMarkedPlayer(player); });
    case 22: {
        const auto& slots = data.tableGroup.market.slots;
        const bool anyHeld = std::any_of(std::begin(slots), std::end(slots),
                                         [](const NegotiationSlot& slot) { return !(slot.player == kInvalidPlayerKey); });
        const bool anyActive = std::any_of(std::begin(slots), std::end(slots), [](const NegotiationSlot& slot) {
            return slot.state != 0 && slot.state != 8 && slot.state != 15;
        });
        return anyHeld && anyActive;
    }
    case 23:
        return AnyPlayer(data, [](const PlayerRecord& player) { return GetTransferState(player) == kStateWaiting; });
    case 25:
        return CountListEntries(data.tableGroup.entries100) != 0;
    case 35: {
        if (modeenv::ModeKind() != modeenv::kKindPlayerCareer) return AnyTransferListEntry(data) || AnyHeroOffer(data);
        const PlayerRecord* hero = Hero(data);
        if (hero == nullptr || GetListingState(*hero) != 0 || !AnyTransferListEntry(data)) return false;
        return IsNegotiationWindowOpen(data);
    }
    case 36:
    case 52:
        return data.tableGroup.market.menuBlockFlag == 0;
    case 39:
    case 40:
    case 41:
    case 42:
        return !(GetSpecialTitleWinner(data.fourEntryTable.entries[itemId - 39]) == kInvalidPlayerKey);
    case 46:
        return data.teamListA.count >= 1;
    case 51: {
        if (!IsNegotiationWindowOpen(data)) return false;
        if (data.calendar.currentDay < 10 && data.calendar.seasonIndex == 0) return false;
        const PlayerRecord* hero = Hero(data);
        return hero != nullptr && GetListingState(*hero) == 0 && hero->GetPlayerAge() <= 36;
    }
    case 91:
    case 92:
        return data.calendar.currentDay >= 310;
    default:
        return true;
    }
}

}  // namespace tmpdb
