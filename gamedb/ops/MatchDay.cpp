// Match-day preparation.
//
// Sections: member levels | today's line-ups | today's match of the users | pads.
#include "gamedb/ops/MatchDay.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <iterator>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/Lineup.h"
#include "gamedb/ops/MatchConditions.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/MatchSurroundings.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/PreMatch.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/system/SystemData.h"
#include "gamedb/work/Counts.h"
#include "gamedb/work/WorkDatabase.h"
#include "norva/game/HidMan.h"

namespace tmpdb {

namespace {

constexpr uint32_t kLowFitness = 60;
constexpr uint32_t kFullFitness = 100;
constexpr uint16_t kHeroCompetition = 58;
constexpr uint32_t kCaptainPlayerId = 3305;
constexpr uint32_t kHeroDrawRange = 32768;
constexpr uint32_t kHeroForceDivisor = 3;
constexpr uint32_t kNoPadFound = 4;
constexpr uint32_t kPadsScanned = 4;
constexpr uint16_t kNoExtraTimeRuleIds[] = {10, 78, 13};

// Debug builds check that the mode logic never runs two preparations at once.
std::atomic<bool> gPreparing{false};  // atomic, acq_rel: set for the length of one call

uint32_t Field(const PlayerRecord& player, uint32_t field, uint32_t fallback = 0) {
    uint32_t value = fallback;
    player.GetPackedField(field, value);
    return value;
}

bool IsUserTeam(const TeamRecord* team) { return team != nullptr && team->GetUserSlot() != kNoUserSlot; }

// ---- member levels ----

void SetMemberLevels(GameData& data) {
    const ModeValues& mode = data.randomBlock.modeValues;
    for (uint32_t user = 0; user < kModeUserSlots; ++user) {
        uint32_t key = kInvalidTeamKeyWord;
        data.FindTeamOfUser(key, user, 0);
        const TeamRecord* team = key != kInvalidTeamKeyWord ? data.FindTeam(key) : nullptr;
        if (team == nullptr) continue;
        const uint32_t count = MemberCountOf(*team);
        for (uint32_t i = 0; i < count; ++i) {
            const PlayerKey member = team->GetMember(i);
            if (member == kInvalidPlayerKey) continue;
            PlayerRecord* player = data.FindPlayer(member.first, member.id);
            if (player == nullptr) continue;
            player->SetPackedField(kFieldLevel, MemberLevelOfCounter(mode.userMemberCounters[user][i]));
        }
    }
}

// ---- today's line-ups ----

struct LineupRequest {
    GameData& data;
    uint16_t fixtureId;
    uint32_t benchSize;

    void Select(TeamRecord& team, int32_t kind) const {
        LineupOptions options{};
        options.SelectionKind = kind;
        options.SquadSize = static_cast<int32_t>(benchSize);
        std::fill(std::begin(options.FixedMembers), std::end(options.FixedMembers), kNoMember);
        ApplyAutoLineup(data, team, options, fixtureId);
    }
    void Place(const PlayerKey& hero, int32_t mode) const {
        PlacePlayersInLineup(data, fixtureId, std::span<const PlayerKey>(&hero, 1), mode);
    }
};

// In the hero tournament the user's line-up stays unless a starter may no longer play.
bool UserStarterMissing(GameData& data, const TeamRecord& team, uint16_t fixtureId) {
    const uint32_t count = MemberCountOf(team);
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerKey key = team.GetMember(i);
        if (key == kInvalidPlayerKey) continue;
        if (GetPlayerSquadStatusInFixture(data, key, fixtureId) != kSquadStarter) continue;
        const PlayerRecord& player = *data.GetPlayer(key.first, key.id);
        if (Field(player, kFieldDaysOut) != 0 || IsPlayerSuspended(data, key, fixtureId)) return true;
    }
    return false;
}

void PrepareCareerTeam(GameData& data, TeamRecord& team, uint32_t userSlot, int32_t modeKind,
                       const LineupRequest& request, uint16_t mainId) {
    ModeValues& mode = data.randomBlock.modeValues;
    const PlayerKey heroKey = mode.careerHeroKey;
    PlayerRecord* hero = heroKey == kInvalidPlayerKey ? nullptr : data.FindPlayer(heroKey.first, heroKey.id);
    const bool heroTeam = userSlot == 0;
    const bool low = modeKind == modeenv::kKindPlayerCareer && heroTeam && hero != nullptr &&
                     Field(*hero, kFieldMatchFitness) < kLowFitness;
    if (mainId == kHeroCompetition && heroTeam) {
        if (hero != nullptr) {
            hero->SetPackedField(kFieldMatchFitness, kFullFitness);
            hero->SetPackedField(kFieldDaysOut, 0);
        }
        request.Place(heroKey, kPlaceForcedStarter);
    } else if (!IsMajorMatch(data, request.fixtureId) || !heroTeam) {
        if (!low || !heroTeam) {
            for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) team.SetSetPieceSlot(role, kNoMember);
            request.Select(team, kSelectFresh);
        } else {
            request.Place(heroKey, kPlaceRequired);
        }
    } else if (hero != nullptr) {
        if (Field(*hero, kFieldDaysOut) != 0) {
            request.Select(team, kSelectFresh);
        } else {
            hero->SetPackedField(kFieldMatchFitness, kFullFitness);
            request.Place(heroKey, kPlaceForcedStarter);
        }
    }

    if (modeKind != modeenv::kKindPlayerCareer || !heroTeam) return;
    if (mode.careerHeroForced == 1) {
        request.Place(heroKey, kPlaceForcedStarter);
        return;
    }
    const uint32_t status = GetPlayerSquadStatusInFixture(data, heroKey, request.fixtureId);
    if (status == kSquadSubstitute || status == kSquadLeftOut) {
        // One channel-2 step of the stored generator: a saved career replays the same decision.
        if (DrawDatabaseRandom(data, kHeroDrawRange) % kHeroForceDivisor == 0) {
            request.Place(heroKey, kPlaceForcedStarter);
            mode.careerHeroForced = 1;
        }
    }
}

// Player 3305 captains the first user's team in the tournaments whenever he starts and may play.
void AppointTournamentCaptain(GameData& data, TeamRecord& team, uint16_t fixtureId) {
    const PlayerKey key = FindPlayerKeyById(data, kCaptainPlayerId);
    if (key == kInvalidPlayerKey) return;
    if (GetPlayerSquadStatusInFixture(data, key, fixtureId) != kSquadStarter) return;
    const PlayerRecord& player = *data.GetPlayer(key.first, key.id);
    if (Field(player, kFieldDaysOut) != 0 || IsPlayerSuspended(data, key, fixtureId)) return;
    const uint32_t count = MemberCountOf(team);
    for (uint32_t i = 0; i < count; ++i) {
        if (team.GetMember(i) == key) team.SetCaptainSlot(static_cast<uint8_t>(i));
    }
}

void CopyGamePlan(GameData& data, const TeamRecord& team, uint32_t userSlot) {
    if (userSlot >= kModeUserSlots) return;
    UserGamePlan& plan = data.randomBlock.userGamePlans[userSlot];
    for (uint32_t set = 0; set < kTacticSetCount; ++set) {
        std::memcpy(plan.formations[set], team.bytes + kTeamTacticsOffset + set * kTacticSetSize, kTacticSetSize);
    }
    std::memcpy(plan.settings, team.bytes + kTeamPlanSettingsOffset, kTeamPlanSettingsBytes);
    for (uint32_t n = 0; n < kTeamPlanValueCount; ++n) {
        plan.values[n] = team.ReadHalf(kTeamPlanValuesOffset + 2 * n);
    }
}

void PrepareTodaysLineups(GameData& data) {
    const int32_t modeKind = modeenv::ModeKind();
    ModeValues& mode = data.randomBlock.modeValues;
    const CalendarDay& day = DayAt(data.calendar, data.calendar.currentDay);
    const uint32_t count = FixtureCountOf(day);
    for (uint32_t n = 0; n < count; ++n) {
        const uint16_t fixtureId = day.fixtureIds[n];
        const FixtureRecord* fixture = data.FindFixture(fixtureId);
        if (fixture == nullptr) continue;
        const uint16_t mainId = GetCompetitionAltId(data, fixture->competitionId);
        const LineupRequest request{data, fixtureId, data.GetCompetition(mainId)->ruleA};
        for (const TeamKey side : {fixture->homeTeam, fixture->awayTeam}) {
            if (side == kInvalidTeamKey) continue;
            TeamRecord* team = data.FindTeam(side.ToWord());
            if (team == nullptr) continue;
            const uint32_t userSlot = team->GetUserSlot();
            const bool heroTournamentUser =
                modeKind == modeenv::kKindTournamentHero && mode.tournamentOption == 1 && userSlot == 0;
            if (!heroTournamentUser || UserStarterMissing(data, *team, fixtureId)) {
                if (userSlot != kNoUserSlot && modeKind != modeenv::kKindPlayerCareer) {
                    request.Select(*team, kSelectKeepStarters);
                } else {
                    PrepareCareerTeam(data, *team, userSlot, modeKind, request, mainId);
                }
            }
            if (userSlot == 0 && modeenv::IsTournamentKind(modeKind)) AppointTournamentCaptain(data, *team, fixtureId);
            if (userSlot != kNoUserSlot) CopyGamePlan(data, *team, userSlot);
        }
    }
}

// ---- today's match of the users ----

void SetTodayRules(GameData& data, const FixtureRecord& fixture) {
    const CompetitionRecord& competition = *data.GetCompetition(fixture.competitionId);
    const CompetitionRecord& main = *data.GetCompetition(GetCompetitionAltId(data, fixture.competitionId));
    const bool specialFinal =
        fixture.value68 == kRoundCodeFinal &&
        std::find(std::begin(kNoExtraTimeRuleIds), std::end(kNoExtraTimeRuleIds), fixture.competitionId) !=
            std::end(kNoExtraTimeRuleIds);
    const int32_t leg = fixture.kind;
    uint8_t* rules = data.randomBlock.modeValues.todayMatchRules;
    if (specialFinal && leg == kFixtureSecondLeg) {
        rules[kTodayRuleD] = 1;
    } else {
        rules[kTodayRuleD] = leg == kFixtureFirstLeg ? 0 : competition.ruleD;
    }
    const bool noAwayRules = leg == kFixtureSingleMatch || leg == kFixtureFirstLeg || specialFinal;
    rules[kTodayRuleE] = noAwayRules ? 0 : competition.ruleE;
    rules[kTodayRuleF] = noAwayRules ? 0 : competition.ruleF;
    rules[kFirstLegGoalsHome] = 0;
    rules[kFirstLegGoalsAway] = 0;
    if (leg == kFixtureSecondLeg) {
        const uint16_t id = fixture.fixtureId;
        rules[kFirstLegGoalsHome] = static_cast<uint8_t>(std::min<uint32_t>(GetFirstLegGoals(data, id, 0), 255));
        rules[kFirstLegGoalsAway] = static_cast<uint8_t>(std::min<uint32_t>(GetFirstLegGoals(data, id, 1), 255));
    }
    rules[kTodayRuleC] = leg == kFixtureFirstLeg ? 0 : competition.ruleC;
    rules[kTodayRuleB] = main.ruleB;
    rules[kTodayRuleA] = main.ruleA;
}

// ---- pads ----

uint32_t LowestConnectedPad() {
    const uint32_t mask = norva::game::HidMan::GetConnectedPadMask();
    for (uint32_t pad = 0; pad < kPadsScanned; ++pad) {
        if ((mask & (1u << pad)) != 0) return pad;
    }
    return kNoPadFound;
}

uint8_t UserPadValue(const ModeValues& mode, uint32_t user) {
    return user < kModeUserSlots ? mode.userPadValues[user] : kPadDefaultValue;
}
bool UserSideFlagSet(const ModeValues& mode, uint32_t user) {
    return user < kModeUserSlots && mode.userSideFlags[user] == 1;
}

void ResetControllers(ControllerTable& table, const ModeValues& mode) {
    table.Reset();
    table.sides[0] = UserSideFlagSet(mode, 0) ? 0 : kNoSideController;
}

void AssignPads(GameData& data, ControllerTable& table, const FixtureRecord& match) {
    const ModeValues& mode = data.randomBlock.modeValues;
    uint32_t users[2] = {kNoUserSlot, kNoUserSlot};
    uint32_t sideCount = 0;
    uint32_t userSide = 0;
    for (uint32_t side = 0; side < 2; ++side) {
        const TeamRecord* team = data.FindTeam(match.GetTeamKey(side).ToWord());
        if (!IsUserTeam(team)) continue;
        users[side] = team->GetUserSlot();
        userSide = side;
        ++sideCount;
    }
    table.userSideCount = static_cast<uint8_t>(sideCount);
    const uint32_t first = LowestConnectedPad();
    if (sideCount == 1) {
        table.Reset();
        const uint32_t user = users[userSide];
        table.pads[first] = {static_cast<uint8_t>(userSide + 1), UserPadValue(mode, user), static_cast<uint8_t>(first)};
        table.sides[userSide] = UserSideFlagSet(mode, user) ? 0 : kNoSideController;
    } else if (sideCount == 2) {
        uint32_t second = first == 0 ? 1 : 0;
        for (uint32_t pad = 0; pad < kPadsScanned; ++pad) {
            if (pad != first && norva::game::GetGamePad(pad) != nullptr) {
                second = pad;
                break;
            }
        }
        const uint32_t pads[2] = {first, second};
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t user = users[side];
            table.pads[pads[side]] = {static_cast<uint8_t>(side + 1), UserPadValue(mode, user),
                                      static_cast<uint8_t>(pads[side])};
            table.sides[side] = UserSideFlagSet(mode, user) ? static_cast<uint8_t>(side) : kNoSideController;
        }
    }
}

void PrepareTodaysMatch(GameData& data, MatchSetup& setup) {
    const uint16_t fixtureId = data.FindTodaysMatch();
    FixtureRecord* fixture = fixtureId != kNoId16 ? data.FindFixture(fixtureId) : nullptr;
    if (fixture == nullptr) {
        data.currentFixture.Reset();
        ResetControllers(setup.controllers, data.randomBlock.modeValues);
        setup.controllers.userSideCount = 0;
        return;
    }
    FixtureRecord& match = data.currentFixture;
    match = *fixture;
    SetTodayRules(data, *fixture);

    setup.matchConditionFlag1 = IsConditionFlag1Set(data, fixtureId) ? 1 : 0;
    setup.matchConditionFlag2 = IsConditionFlag2Set(data, fixtureId) ? 1 : 0;
    setup.matchConditionFlag3 = IsWinterMonthFixture(data, fixtureId) ? 1 : 0;
    setup.ballId = ChooseMatchBall(data, fixtureId);
    match.stadiumId = ChooseMatchStadium(data, fixtureId);
    match.matchWeight = GetMatchWeight(data, fixtureId);
    fixture->matchWeight = match.matchWeight;
    match.spectators[0] = CalcSideAttendance(data, match.homeTeam.ToWord(), 0);
    match.spectators[1] = CalcSideAttendance(data, match.awayTeam.ToWord(), 1);
    ChooseAdBoardIds(data, setup, fixtureId);
    std::copy(std::begin(match.spectators), std::end(match.spectators), std::begin(fixture->spectators));

    const int32_t region = RegionOf(*data.GetCompetition(GetCompetitionAltId(data, fixture->competitionId)));
    SetUpMatchEnvironment(data, setup, match.homeTeam.ToWord(), match.awayTeam.ToWord(),
                          static_cast<int32_t>(match.stadiumId), setup.matchConditionFlag1, setup.matchConditionFlag3,
                          region, fixtureId, 3);
    AssignPads(data, setup.controllers, match);
    std::copy(std::begin(match.spectators), std::end(match.spectators), std::begin(fixture->spectators));
}

}  // namespace

uint32_t MemberLevelOfCounter(uint32_t counter) {
    if (counter <= 5) return 0;
    if (counter <= 10) return 1;
    if (counter <= 20) return 2;
    if (counter <= 25) return 3;
    return 4;
}

void PrepareMatchDay(GameData& data, MatchSetup& setup) {
    [[maybe_unused]] const bool overlapping = gPreparing.exchange(true, std::memory_order_acq_rel);
    assert(!overlapping && "two match-day preparations overlap");
    SetMemberLevels(data);
    PrepareTodaysLineups(data);
    PrepareTodaysMatch(data, setup);
    gPreparing.store(false, std::memory_order_release);
}

void PrepareMatchDay() {
    WorkDatabase* holder = GetWorkDatabase();
    if (holder == nullptr || holder->GetGameData() == nullptr || holder->GetSystemData() == nullptr) return;
    PrepareMatchDay(*holder->GetGameData(), holder->GetSystemData()->matchSetup);
}

}  // namespace tmpdb
