// The match-day preparation over the S1 sample database with S0 days: line-ups of every team of the day, member
// levels, today's match with its rules and circumstances, the pads, the career hero, and the reset without a match.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/Lineup.h"
#include "gamedb/ops/MatchConditions.h"
#include "gamedb/ops/MatchDay.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/MatchSurroundings.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/PreMatch.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "gamedb/testsupport/FakePadManager.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kPlayerCareerMode = 15;  // kind 13
constexpr int32_t kHeroTournamentMode = 10;
constexpr uint16_t kLeague = 17;
constexpr uint16_t kCupStage = 4;
constexpr TeamKey kUser = Club(3001);
constexpr TeamKey kUserOpponent = Club(3010);
constexpr uint32_t kAllPads = 0xF;

class MatchDayTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        std::string error;
        ASSERT_TRUE(ImportSampleDatabase(Data(), &error)) << error;
        for (const uint16_t id : {17, 18, 20, 26, 3, 4}) Build().SetInUse(id, 1);
        Build().SetCalendar(0, 300);
        // Day 0: a round of league 17, the first leg of a tie of competition 4 and a single-match final.
        for (uint16_t i = 0; i < 9; ++i) {
            const uint16_t id = Listed(0, kLeague, Club(3001 + i), Club(3010 + i), false, 0);
            if (i == 0) userFixture_ = id;
        }
        firstLeg_ = Listed(0, kCupStage, Club(3019), Club(3020), false, 47, kFixtureFirstLeg);
        secondLeg_ = Listed(10, kCupStage, Club(3020), Club(3019), false, 47, kFixtureSecondLeg);
        final_ = Listed(0, kCupStage, Club(3037), Club(3038), false, 49, kFixtureSingleMatch);
        const uint32_t round = Build().AddRound(kCupStage, 47);
        Build().AddTie(kCupStage, round, Club(3019), Club(3020), firstLeg_, secondLeg_);
        Build().SetUserTeam(kUser, 0);
        setup_ = MatchSetup{};
    }

    TeamRecord& Team(TeamKey key) { return *Data().FindTeam(key.ToWord()); }
    int32_t Order(TeamKey key, uint32_t k) { return GameDataBuilder::MemberOrderAt(Team(key), k); }
    PlayerRecord& MemberRecord(TeamKey key, uint32_t member) {
        const PlayerKey player = Team(key).GetMember(member);
        return *Data().FindPlayer(player.first, player.id);
    }
    static uint32_t Field(const PlayerRecord& player, uint32_t field) {
        uint32_t value = 0;
        player.GetPackedField(field, value);
        return value;
    }
    void Prepare() { PrepareMatchDay(Data(), setup_); }

    // Eleven starters who may play, the keeper in slot 0, captain and takers among them, role 2 not role 1.
    void ExpectPlayableLineup(TeamKey key, uint16_t fixture) {
        SCOPED_TRACE(key.second);
        TeamRecord& team = Team(key);
        std::set<int32_t> starters;
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
            const int32_t member = Order(key, s);
            ASSERT_GE(member, 0);
            ASSERT_LT(static_cast<uint32_t>(member), MemberCountOf(team)) << s;
            EXPECT_TRUE(starters.insert(member).second);
            EXPECT_TRUE(CanPlayerPlay(Data(), team.GetMember(static_cast<uint32_t>(member)), fixture)) << s;
        }
        bool hasKeeper = false;
        for (uint32_t m = 0; m < MemberCountOf(team); ++m) {
            hasKeeper |= MemberRecord(key, m).GetPlayerPosition() == kPositionGoalkeeper &&
                         CanPlayerPlay(Data(), team.GetMember(m), fixture);
        }
        if (hasKeeper && team.GetFormationSlot(0, 0) == kPositionGoalkeeper) {
            EXPECT_EQ(MemberRecord(key, static_cast<uint32_t>(Order(key, 0))).GetPlayerPosition(), kPositionGoalkeeper);
        }
        EXPECT_EQ(starters.count(team.GetCaptainSlot()), 1u);
        for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) {
            EXPECT_EQ(starters.count(team.GetSetPieceSlot(role)), 1u) << role;
        }
        EXPECT_NE(team.GetSetPieceSlot(2), team.GetSetPieceSlot(1));
    }

    MatchSetup setup_{};
    uint16_t userFixture_ = kNoId16;
    uint16_t firstLeg_ = kNoId16;
    uint16_t secondLeg_ = kNoId16;
    uint16_t final_ = kNoId16;
};

TEST_F(MatchDayTest, EveryTeamOfTheDayGetsAPlayableLineupAndTodaysMatchIsSetUp) {
    FakePadManager pads(0b0100, kAllPads);
    Build().Mode().userPadValues[0] = 7;
    Build().Mode().userSideFlags[0] = 1;
    // Spoil the line-ups first: nobody listed, takers and captains outside the squad.
    for (uint16_t id = 3001; id <= 3038; ++id) {
        Build().SetMemberOrder(Club(id), {});
        for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) Team(Club(id)).SetSetPieceSlot(role, 255);
        Team(Club(id)).SetCaptainSlot(255);
    }
    Prepare();
    const CalendarDay& day = Data().calendar.days[0];
    for (uint32_t n = 0; n < day.count; ++n) {
        const FixtureRecord& fixture = *Data().GetFixture(day.fixtureIds[n]);
        ExpectPlayableLineup(fixture.homeTeam, fixture.fixtureId);
        ExpectPlayableLineup(fixture.awayTeam, fixture.fixtureId);
    }
    const FixtureRecord& today = Data().currentFixture;
    EXPECT_EQ(today.fixtureId, userFixture_);
    EXPECT_EQ(today.homeTeam, kUser);
    EXPECT_GE(today.matchWeight, 1u);
    EXPECT_LE(today.matchWeight, 3u);
    EXPECT_EQ(Data().GetFixture(userFixture_)->matchWeight, today.matchWeight);
    EXPECT_NE(today.stadiumId, 0u);
    EXPECT_EQ(today.stadiumId, Team(kUser).GetHomeStadiumId() != 0 ? Team(kUser).GetHomeStadiumId() : 29u);
    EXPECT_NE(setup_.ballId, kNoBall);
    EXPECT_GE(today.spectators[0], 2160u);  // 80 % of 2,700 at least
    EXPECT_LE(today.spectators[0], 86400u);
    EXPECT_GE(today.spectators[1], 540u);
    EXPECT_LE(today.spectators[1], 21600u);
    EXPECT_EQ(Data().GetFixture(userFixture_)->spectators[0], today.spectators[0]);
    EXPECT_EQ(Data().GetFixture(userFixture_)->spectators[1], today.spectators[1]);
    const uint8_t* rules = Data().randomBlock.modeValues.todayMatchRules;
    EXPECT_EQ(rules[kTodayRuleA], Data().GetCompetition(kLeague)->ruleA);
    // The environment record of today's match.
    EXPECT_EQ(setup_.environment.StadiumId, static_cast<int32_t>(today.stadiumId));
    EXPECT_EQ(static_cast<uint32_t>(setup_.environment.HomeTeamKey), kUser.ToWord());
    EXPECT_EQ(setup_.environment.Region, RegionOf(*Data().GetCompetition(kLeague)));
    EXPECT_EQ(setup_.environment.ConditionA, setup_.matchConditionFlag1);
    EXPECT_EQ(setup_.environment.ConditionB, setup_.matchConditionFlag3);
    EXPECT_NE(setup_.adBoardIds[0], 0u);
    // One user at home on the lowest connected pad (pad 2).
    const ControllerTable& table = setup_.controllers;
    EXPECT_EQ(table.userSideCount, 1);
    for (uint32_t p = 0; p < kControllerPadEntryCount; ++p) {
        const ControllerPadEntry& entry = table.pads[p];
        if (p == 2) {
            EXPECT_EQ(entry.side, kPadSideHome);
            EXPECT_EQ(entry.value, 7);
            EXPECT_EQ(entry.pad, 2);
        } else {
            EXPECT_EQ(entry.side, kPadSideNone) << p;
            EXPECT_EQ(entry.value, kPadDefaultValue);
            EXPECT_EQ(entry.pad, kNoPad);
        }
    }
    EXPECT_EQ(table.sides[0], 0);
    EXPECT_EQ(table.sides[1], kNoSideController);
    // The user team's game plan is copied for its user.
    const UserGamePlan& plan = Data().randomBlock.userGamePlans[0];
    EXPECT_EQ(std::memcmp(plan.formations, Team(kUser).bytes + kTeamTacticsOffset, sizeof(plan.formations)), 0);
    EXPECT_EQ(std::memcmp(plan.settings, Team(kUser).bytes + kTeamPlanSettingsOffset, sizeof(plan.settings)), 0);
}

TEST_F(MatchDayTest, PadsForOneUserAwayAndForTwoUsers) {
    Build().SetUserTeam(kUser, kNoUser).SetUserTeam(kUserOpponent, 3);
    Build().Mode().userPadValues[3] = 9;
    Build().Mode().userSideFlags[3] = 1;
    Build().Mode().userSideFlags[0] = 1;  // user 0 has no team today: side 0's byte stays 255
    {
        FakePadManager pads(0b1010, kAllPads);
        Prepare();
        const ControllerTable& table = setup_.controllers;
        EXPECT_EQ(table.userSideCount, 1);
        EXPECT_EQ(table.pads[1].side, kPadSideAway);
        EXPECT_EQ(table.pads[1].value, 9);
        EXPECT_EQ(table.pads[1].pad, 1);
        EXPECT_EQ(table.pads[3].side, kPadSideNone);
        EXPECT_EQ(table.sides[0], kNoSideController);
        EXPECT_EQ(table.sides[1], 0);
    }
    // No pad manager: no pad connected, entry 4.
    Prepare();
    EXPECT_EQ(setup_.controllers.pads[4].side, kPadSideAway);
    EXPECT_EQ(setup_.controllers.pads[4].pad, 4);
    EXPECT_EQ(setup_.controllers.pads[1].side, kPadSideNone);

    // Two users: the lowest connected pad, then the lowest other pad the manager has.
    Build().SetUserTeam(kUser, 0);
    Build().Mode().userPadValues[0] = 5;
    Build().Mode().userSideFlags[3] = 0;
    const struct {
        uint32_t connected, present, first, second;
    } cases[] = {{0b0010, 0b1010, 1, 3}, {0b0001, 0b0000, 0, 1}, {0b0100, 0b0000, 2, 0}, {0b0000, 0b0100, 4, 2}};
    for (const auto& c : cases) {
        setup_ = MatchSetup{};
        setup_.controllers.Reset();
        setup_.controllers.pads[20] = {kPadSideHome, 1, 20};  // entries not assigned keep their values
        FakePadManager pads(c.connected, c.present);
        Prepare();
        const ControllerTable& table = setup_.controllers;
        EXPECT_EQ(table.userSideCount, 2);
        EXPECT_EQ(table.pads[c.first].side, kPadSideHome) << c.connected;
        EXPECT_EQ(table.pads[c.first].value, 5);
        EXPECT_EQ(table.pads[c.first].pad, c.first);
        EXPECT_EQ(table.pads[c.second].side, kPadSideAway) << c.connected;
        EXPECT_EQ(table.pads[c.second].value, 9);
        EXPECT_EQ(table.pads[c.second].pad, c.second);
        EXPECT_EQ(table.pads[20].pad, 20);
        EXPECT_EQ(table.sides[0], 0);  // user 0's flag is set: the side's own number
        EXPECT_EQ(table.sides[1], kNoSideController);
    }
}

TEST_F(MatchDayTest, RulesOfTodaysMatchByLeg) {
    CompetitionRecord& stage = *Data().GetCompetition(kCupStage);
    stage.ruleC = 1;
    stage.ruleD = 1;
    stage.ruleE = 1;
    stage.ruleF = 1;
    const CompetitionRecord& main = *Data().GetCompetition(GetCompetitionAltId(Data(), kCupStage));
    // The first leg, played 2:1 with an extra half's goal that counts, 3:1 in all.
    FixtureRecord& first = *Data().GetFixture(firstLeg_);
    first.goals[0] = 1;
    first.goals[1] = 1;
    first.goals[2] = 1;
    first.goals[4] = 5;  // the shoot-out does not count
    first.goals[5] = 1;
    const struct {
        uint16_t day;
        TeamKey user;
        std::array<uint8_t, 6> expected;  // D, C, E, F, first-leg goals 0 and 1
        bool playFirstLeg;
    } cases[] = {
        {0, Club(3019), {0, 0, 0, 0, 0, 0}, false},  // a first leg
        {10, Club(3019), {1, 1, 1, 1, 3, 1}, true},  // the second leg
        {0, Club(3037), {1, 1, 0, 0, 0, 0}, false},  // a single match
    };
    for (const auto& c : cases) {
        Build().SetUserTeam(kUser, kNoUser).SetUserTeam(Club(3019), kNoUser).SetUserTeam(Club(3037), kNoUser);
        Build().SetUserTeam(c.user, 0);
        Data().calendar.currentDay = c.day;
        first.played = c.playFirstLeg ? 1 : 0;
        Prepare();
        const uint8_t* rules = Data().randomBlock.modeValues.todayMatchRules;
        SCOPED_TRACE(c.day);
        EXPECT_EQ(rules[kTodayRuleD], c.expected[0]);
        EXPECT_EQ(rules[kTodayRuleC], c.expected[1]);
        EXPECT_EQ(rules[kTodayRuleE], c.expected[2]);
        EXPECT_EQ(rules[kTodayRuleF], c.expected[3]);
        EXPECT_EQ(rules[kFirstLegGoalsHome], c.expected[4]);
        EXPECT_EQ(rules[kFirstLegGoalsAway], c.expected[5]);
        EXPECT_EQ(rules[kTodayRuleB], main.ruleB);
        EXPECT_EQ(rules[kTodayRuleA], main.ruleA);
    }
    // The second leg of a final of competition 13: a shoot-out, no away goals.
    Build().AddCompetition(13, 2, 3).ruleE = 1;
    Data().GetCompetition(13)->ruleF = 1;
    Build().SetUserTeam(Club(3019), kNoUser).SetUserTeam(Club(3037), kNoUser).SetUserTeam(Club(3040), 0);
    Data().calendar.currentDay = 20;
    Listed(20, 13, Club(3040), Club(3041), false, 49, kFixtureSecondLeg);
    Prepare();
    const uint8_t* rules = Data().randomBlock.modeValues.todayMatchRules;
    EXPECT_EQ(rules[kTodayRuleD], 1);
    EXPECT_EQ(rules[kTodayRuleE], 0);
    EXPECT_EQ(rules[kTodayRuleF], 0);
}

TEST_F(MatchDayTest, MemberLevelsFromTheUsersCounters) {
    const struct {
        uint8_t counter;
        uint32_t level;
    } cases[] = {{0, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 3}, {25, 3}, {26, 4}, {30, 4}};
    for (uint32_t i = 0; i < std::size(cases); ++i) Build().Mode().userMemberCounters[0][i] = cases[i].counter;
    Build().SetUserTeam(Club(3005), 31);
    Build().Mode().userMemberCounters[31][0] = 26;
    Prepare();
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Field(MemberRecord(kUser, i), kFieldLevel), cases[i].level) << int(cases[i].counter);
        EXPECT_EQ(MemberLevelOfCounter(cases[i].counter), cases[i].level);
    }
    EXPECT_EQ(Field(MemberRecord(Club(3005), 0), kFieldLevel), 4u);
    EXPECT_EQ(Field(MemberRecord(Club(3006), 0), kFieldLevel), kResetLevel);  // no user: untouched
}

TEST_F(MatchDayTest, StartersWhoMayNotPlayAreReplacedAndTheOthersKeepTheirSlots) {
    Prepare();
    int32_t before[kLineupSlotCount];
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) before[s] = Order(kUser, s);
    // The user's starter 5 is marked unavailable, starter 7 suspended in the league; a computer team's starter
    // is suspended too.
    MemberRecord(kUser, static_cast<uint32_t>(before[5])).SetPackedField(kFieldDaysOut, 2);
    CompetitionSlot& slot = MemberRecord(kUser, static_cast<uint32_t>(before[7])).slots[0];
    slot.competitionId = kLeague;
    WriteSlotField(slot, kSlotSecondCounterOffset, kSuspensionCount, 1);
    const int32_t computerStarter = Order(Club(3002), 3);
    CompetitionSlot& other = MemberRecord(Club(3002), static_cast<uint32_t>(computerStarter)).slots[0];
    other.competitionId = kLeague;
    WriteSlotField(other, kSlotSecondCounterOffset, kSuspensionCount, 1);
    Prepare();
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        if (s == 5 || s == 7) {
            EXPECT_NE(Order(kUser, s), before[s]) << s;
        } else {
            EXPECT_EQ(Order(kUser, s), before[s]) << s;  // selection kind 1 keeps the rest in place
        }
    }
    ExpectPlayableLineup(kUser, userFixture_);
    ExpectPlayableLineup(Club(3002), Data().calendar.days[0].fixtureIds[1]);
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) EXPECT_NE(Order(Club(3002), s), computerStarter);
}

TEST_F(MatchDayTest, ADayWithoutTheUsersMatchResetsTodaysMatchAndThePads) {
    Build().SetUserTeam(kUser, kNoUser);
    Build().SetCurrentMatch(userFixture_);
    setup_.controllers.pads[3] = {kPadSideAway, 4, 3};
    setup_.controllers.sides[1] = 1;
    for (const uint8_t flag : {uint8_t{1}, uint8_t{0}}) {
        Build().Mode().userSideFlags[0] = flag;
        Prepare();
        EXPECT_EQ(Data().currentFixture.fixtureId, kNoId16);
        EXPECT_EQ(Data().currentFixture.competitionId, kNoId16);
        EXPECT_EQ(Data().currentFixture.value68, kNoRoundCode);
        EXPECT_EQ(Data().currentFixture.kind, -1);
        EXPECT_EQ(Data().currentFixture.homeTeam, kInvalidTeamKey);
        for (const ControllerPadEntry& entry : setup_.controllers.pads) {
            EXPECT_EQ(entry.side, kPadSideNone);
            EXPECT_EQ(entry.pad, kNoPad);
            EXPECT_EQ(entry.value, kPadDefaultValue);
        }
        EXPECT_EQ(setup_.controllers.sides[0], flag == 1 ? 0 : kNoSideController);
        EXPECT_EQ(setup_.controllers.sides[1], kNoSideController);
    }
    // A day without any fixture (and a day index past the season, which reads day 0) still resets.
    Data().calendar.currentDay = 5;
    Build().SetCurrentMatch(userFixture_);
    Prepare();
    EXPECT_EQ(Data().currentFixture.fixtureId, kNoId16);
    Build().SetUserTeam(kUser, 0);
    Data().calendar.currentDay = 400;
    Prepare();
    EXPECT_EQ(Data().currentFixture.fixtureId, userFixture_);
}

TEST_F(MatchDayTest, CircumstancesDrawInTheirFixedOrder) {
    // A neutral match of a Region-2 group stage: three flag draws, a ball draw among two, a stadium draw.
    Build().AddCompetition(250, 2, 2);
    BallEntry* balls = Data().balls;
    const uint32_t count = Data().ballCount;
    ASSERT_LT(count + 2, kBallCapacity);
    balls[count] = BallEntry{};
    balls[count].id = 900;
    balls[count + 1] = BallEntry{};
    balls[count + 1].id = 901;
    Data().ballCount = count + 2;
    Data().ballKinds.AppendBallKind(900, 1);
    Data().ballKinds.AppendBallKind(901, 1);
    Build().SetUserTeam(kUser, kNoUser).SetUserTeam(Club(3055), 0);
    Team(Club(3055)).SetHomeStadiumId(17);
    Team(Club(3056)).SetHomeStadiumId(20);
    Data().calendar.currentDay = 30;
    const uint16_t fixture = Listed(30, 250, Club(3055), Club(3056), false, 0);
    const std::vector<uint32_t> stadiums = {1, 5, 7, 8, 11, 12, 13, 14, 15, 16, 22, 23, 25, 27, 29};
    Build().SetRandomState(13, 13, 4242);
    const std::vector<uint32_t> draws = Upcoming({9, 9, 9, 2, static_cast<uint32_t>(stadiums.size())});
    math::Random after;
    LoadDatabaseRandom(Data(), after);
    for (int i = 0; i < 5; ++i) after.Next(kDatabaseRandomChannel);

    Prepare();
    EXPECT_EQ(Data().currentFixture.fixtureId, fixture);
    EXPECT_EQ(setup_.matchConditionFlag1, 1);                     // Region 2: always
    EXPECT_EQ(setup_.matchConditionFlag2, 0);                     // Region 2: never
    EXPECT_EQ(setup_.matchConditionFlag3, 0);                     // August
    EXPECT_EQ(setup_.ballId, draws[3] == 0 ? 900 : 901);           // the fourth draw
    EXPECT_EQ(Data().currentFixture.stadiumId, stadiums[draws[4]]);  // the fifth
    EXPECT_EQ(static_cast<int32_t>(Data().randomBlock.random[2]), after.GetChannel(kDatabaseRandomChannel));
}

TEST_F(MatchDayTest, SinglePlayerCareerHero) {
    SetGameMode(kPlayerCareerMode);
    // The hero: a weak forward of the user's club whom no selection would pick.
    const PlayerKey hero = Build().AddPlayer(99000001, 9, 45);
    Build().AddMember(kUser, hero);
    const uint32_t heroIndex = MemberCountOf(Team(kUser)) - 1;
    Build().Mode().careerHeroKey = hero;
    PlayerRecord& record = *Data().FindPlayer(hero.first, hero.id);
    const auto starts = [&]() {
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
            if (Order(kUser, s) == static_cast<int32_t>(heroIndex)) return true;
        }
        return false;
    };

    // Tired (field 84 below 60) outside a major match: required in the squad, which places him; fitness kept.
    record.SetPackedField(kFieldMatchFitness, 50);
    ASSERT_FALSE(IsMajorMatch(Data(), userFixture_));
    Prepare();
    EXPECT_TRUE(starts());
    EXPECT_EQ(Field(record, kFieldMatchFitness), 50u);
    ExpectPlayableLineup(kUser, userFixture_);

    // A major match (a derby): restored to 100 and forced in.
    DerbyEntry& derby = Data().teamPairs[0];
    const uint32_t pairs = Data().teamPairCount;
    std::vector<DerbyEntry> saved(Data().teamPairs, Data().teamPairs + pairs);
    Data().teamPairs[0] = {3001, 3010, 0};
    Data().teamPairCount = 1;
    (void)derby;
    ASSERT_TRUE(IsMajorMatch(Data(), userFixture_));
    Build().SetMemberOrder(kUser, {});
    Prepare();
    EXPECT_TRUE(starts());
    EXPECT_EQ(Field(record, kFieldMatchFitness), 100u);
    std::copy(saved.begin(), saved.end(), Data().teamPairs);
    Data().teamPairCount = pairs;

    // Fit, outside a major match: an ordinary selection leaves him out; one draw decides whether he is forced
    // in (a draw divisible by 3), and once forced he stays forced.
    bool forcedSeen = false;
    bool leftOutSeen = false;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        Build().Mode().careerHeroForced = 0;
        Build().SetRandomState(13, 13, seed * 7919);
        const uint32_t draw = Upcoming({32768})[0];
        Prepare();
        const bool forced = draw % 3 == 0;
        EXPECT_EQ(starts(), forced) << draw;
        EXPECT_EQ(Build().Mode().careerHeroForced, forced ? 1 : 0);
        forcedSeen |= forced;
        leftOutSeen |= !forced;
        if (forced) {
            Build().SetRandomState(13, 13, 1);  // a draw of 1 would leave him out
            Prepare();
            EXPECT_TRUE(starts());
        }
    }
    EXPECT_TRUE(forcedSeen);
    EXPECT_TRUE(leftOutSeen);
}

TEST_F(MatchDayTest, HeroTournamentKeepsTheUsersLineupUnlessAStarterIsOut) {
    SetGameMode(kHeroTournamentMode);
    Build().Mode().tournamentOption = 1;
    LineupOptions fresh{};
    fresh.SelectionKind = kSelectFresh;
    fresh.SquadSize = 18;
    std::fill(std::begin(fresh.FixedMembers), std::end(fresh.FixedMembers), kNoMember);
    ApplyAutoLineup(Data(), Team(kUser), fresh, userFixture_);  // a plan the user might have made
    Prepare();
    int32_t before[kLineupMemberCount];
    for (uint32_t k = 0; k < kLineupMemberCount; ++k) before[k] = Order(kUser, k);
    // Shuffle the user's order by hand: the preparation must leave it alone.
    std::swap(before[1], before[11]);
    for (uint32_t k = 0; k < kLineupMemberCount; ++k) Team(kUser).WriteWord(kTeamMemberOrderOffset + 4 * k, before[k]);
    Prepare();
    for (uint32_t k = 0; k < kLineupMemberCount; ++k) EXPECT_EQ(Order(kUser, k), before[k]) << k;
    // A starter out: the line-up is selected again (keeping the others).
    MemberRecord(kUser, static_cast<uint32_t>(before[4])).SetPackedField(kFieldDaysOut, 1);
    Prepare();
    EXPECT_NE(Order(kUser, 4), before[4]);
    EXPECT_EQ(Order(kUser, 1), before[1]);

    // Player 3305 captains the user's team while he starts and may play.
    const PlayerKey captain = Build().AddPlayer(3305, 9, 99);
    Build().AddMember(kUser, captain);
    const uint32_t captainIndex = MemberCountOf(Team(kUser)) - 1;
    Team(kUser).WriteWord(kTeamMemberOrderOffset + 4 * 9, captainIndex);
    Prepare();
    EXPECT_EQ(Team(kUser).GetCaptainSlot(), captainIndex);
    Data().FindPlayer(captain.first, captain.id)->SetPackedField(kFieldDaysOut, 1);
    Team(kUser).SetCaptainSlot(0);
    Prepare();
    EXPECT_NE(Team(kUser).GetCaptainSlot(), captainIndex);
}

}  // namespace
}  // namespace tmpdb::testing
