// Draw and registration helpers: the team shuffle on both generators, stage seeding from the group tables, a
// team's registered competitions, a moving player's competition slots and a competition's fixtures of a day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gamedb/ops/DrawHelpers.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "platform/clock/Clock.h"

namespace tmpdb::testing {
namespace {

std::vector<TeamKey> Clubs(uint16_t first, uint32_t count) {
    std::vector<TeamKey> keys;
    for (uint32_t i = 0; i < count; ++i) keys.push_back(Club(static_cast<uint16_t>(first + i)));
    return keys;
}

bool IsPermutationOf(std::vector<TeamKey> a, std::vector<TeamKey> b) {
    const auto less = [](TeamKey x, TeamKey y) { return x.ToWord() < y.ToWord(); };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b;
}

class ShuffleTest : public CompetitionFixture {
protected:
    void TearDown() override {
        pf::EnableManualClock(false);
        CompetitionFixture::TearDown();
    }
};

TEST_F(ShuffleTest, StoredGeneratorStepsOncePerKey) {
    Build().SetDirectIndex(kModeDataInUse);
    // Channel 2 from 13: 280, 5887, 25330 -> r mod 99 = 82, 46, 85 -> picks 82 % 3, 46 % 2, 85 % 1.
    std::vector<TeamKey> keys = Clubs(1, 3);
    ShuffleTeamKeys(Data(), keys);
    EXPECT_EQ(keys, (std::vector<TeamKey>{Club(2), Club(1), Club(3)}));
    EXPECT_EQ(Data().randomBlock.random[2], 25330u);
    EXPECT_EQ(Data().randomBlock.random[0], 13u);

    std::vector<TeamKey> one = {Club(7)};
    ShuffleTeamKeys(Data(), one);
    EXPECT_EQ(one, std::vector<TeamKey>{Club(7)});
    EXPECT_NE(Data().randomBlock.random[2], 25330u);  // one draw is still made
    const uint32_t state = Data().randomBlock.random[2];
    std::vector<TeamKey> none;
    ShuffleTeamKeys(Data(), none);
    EXPECT_EQ(Data().randomBlock.random[2], state);  // nothing drawn
}

TEST_F(ShuffleTest, FirstPickIsAlwaysAmongTheFirst99) {
    Build().SetDirectIndex(kModeDataInUse);
    const std::vector<TeamKey> keys = Clubs(1000, 120);
    for (uint32_t seed = 0; seed < 32768; seed += 7) {
        Build().SetRandomState(13, 13, seed);
        std::vector<TeamKey> shuffled = keys;
        ShuffleTeamKeys(Data(), shuffled);
        ASSERT_LT(shuffled.front().second, 1000 + kShuffleWindow) << "seed " << seed;
        ASSERT_TRUE(IsPermutationOf(shuffled, keys)) << "seed " << seed;
    }
}

TEST_F(ShuffleTest, ClockSeedsThatStepNegativeStillPickWithinTheList) {
    // At the manual clock's start (1,000,000 ms) the seed 10^9 steps channel 2 to -28153: its truncated
    // remainder by 99 is -37, the non-negative one 62, and every draw in that millisecond is the same.
    pf::EnableManualClock(true);
    for (const uint32_t flag : {kModeDataNone, kModeDataBuilding}) {
        Build().SetDirectIndex(flag);
        const std::vector<TeamKey> keys = Clubs(1, 120);
        std::vector<TeamKey> shuffled = keys;
        ShuffleTeamKeys(Data(), shuffled);
        EXPECT_TRUE(IsPermutationOf(shuffled, keys));
        EXPECT_EQ(shuffled[0], Club(1 + 62));
        EXPECT_EQ(shuffled[1], Club(120));  // the last key moved into place 62
        EXPECT_EQ(Data().randomBlock.random[2], 13u);  // the stored state is left alone
    }
    Build().SetDirectIndex(kModeDataNone);
    std::vector<TeamKey> small = Clubs(1, 5);
    ShuffleTeamKeys(Data(), small);  // 62 % 5 = 2, then 62 % 4 = 2, 62 % 3 = 2, 62 % 2 = 0
    EXPECT_EQ(small, (std::vector<TeamKey>{Club(3), Club(5), Club(4), Club(1), Club(2)}));
}

class SeedingTest : public CompetitionFixture {
protected:
    // Stage 4 after the group stage 3 of `groups` groups 300, 301, ...; group n's table has {winner 10n+1,
    // runner-up 10n+2}.
    void BuildGroupStage(uint8_t groups, bool withTables = true) {
        Build().AddCompetition(3, 2, 2).groupCount = groups;
        Build().AddCompetition(4, 2, 3);
        Build().LinkStages(4, 3, kNoId16);
        for (uint8_t n = 0; n < groups; ++n) {
            const uint16_t id = static_cast<uint16_t>(300 + n);
            Build().AddCompetition(id, 2, 1, 3).groupIndex = n;
            if (!withTables) continue;
            Build().AddStandingsRow(id, Winner(n), 1).AddStandingsRow(id, RunnerUp(n), 2);
        }
    }
    static TeamKey Winner(uint32_t n) { return Club(static_cast<uint16_t>(10 * n + 1)); }
    static TeamKey RunnerUp(uint32_t n) { return Club(static_cast<uint16_t>(10 * n + 2)); }
};

TEST_F(SeedingTest, EightGroupsSeedWinnersAgainstRunnersUp) {
    BuildGroupStage(8);
    std::vector<TeamKey> list(16, kInvalidTeamKey);
    SeedFromPreviousGroupStage(Data(), 4, list);
    for (uint32_t n = 0; n < 8; n += 2) {
        EXPECT_EQ(list[n], Winner(n)) << n;
        EXPECT_EQ(list[n + 9], RunnerUp(n)) << n;
        EXPECT_EQ(list[n + 8], Winner(n + 1)) << n;
        EXPECT_EQ(list[n + 1], RunnerUp(n + 1)) << n;
    }
    // Only the low 16 bits of the id are read.
    std::vector<TeamKey> again(16, kInvalidTeamKey);
    SeedFromPreviousGroupStage(Data(), 0x30000 + 4, again);
    EXPECT_EQ(again, list);
}

TEST_F(SeedingTest, SeedingFailuresLeaveTheListUnchanged) {
    const std::vector<TeamKey> original = Clubs(900, 16);
    const auto seed = [&](int32_t id, size_t length) {
        std::vector<TeamKey> list(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
        SeedFromPreviousGroupStage(Data(), id, list);
        return list == std::vector<TeamKey>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
    };
    BuildGroupStage(8);
    EXPECT_TRUE(seed(5, 16));   // no such competition
    EXPECT_TRUE(seed(4, 12));   // group 4's runner-up would go to 13
    EXPECT_FALSE(seed(4, 16));  // (the fixture itself seeds)
    Build().Competition(4).prevId = kNoId16;
    EXPECT_TRUE(seed(4, 16));
    Build().Competition(4).prevId = 3;
    Build().Competition(3).decisionRule = 3;  // the previous stage is no group stage
    EXPECT_TRUE(seed(4, 16));

    Data().Reset();
    BuildGroupStage(5);
    EXPECT_TRUE(seed(4, 16));  // an odd group count
    Data().Reset();
    BuildGroupStage(8, false);
    for (uint8_t n = 0; n < 7; ++n) {
        Build().AddStandingsRow(static_cast<uint16_t>(300 + n), Winner(n), 1).AddStandingsRow(
            static_cast<uint16_t>(300 + n), RunnerUp(n), 2);
    }
    EXPECT_TRUE(seed(4, 16));  // group 7 has no table: its places stay empty

    // A league stage is seeded only once it is in use.
    Data().Reset();
    BuildGroupStage(2);
    Build().AddCompetition(17, 9, 1);
    Build().LinkStages(17, 3, kNoId16);
    EXPECT_TRUE(seed(17, 4));
    Build().SetInUse(17, 1);
    EXPECT_FALSE(seed(17, 4));
}

class RegistrationTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        // Cup 3 (groups 300, 301), the league stage 30 with its stage 3000, league 17 (stats skip, next 1700),
        // the national-team competition 34.
        Build().AddCompetition(3, 2, 2);
        Build().AddCompetition(300, 2, 2, 3);
        Build().AddCompetition(301, 2, 2, 3);
        Build().AddCompetition(30, 22, 5);
        Build().AddCompetition(3000, 22, 1, 30);
        Build().AddCompetition(17, 9, 1).statsSkipWhenDone = 1;
        Build().Competition(17).nextId = 1700;
        Build().Competition(17).cardRule = 6;
        Build().AddCompetition(34, 27, 2).teamType = 1;
        Build().AddCompetition(26, 18, 3).cardRule = 4;
        Build().SetInUse(17, 1).SetInUse(30, 1);
    }
    TeamRecord& Team(uint16_t id, std::initializer_list<uint16_t> competitions) {
        TeamRecord& team = *Build().AddTeam(Club(id));
        uint32_t n = 0;
        for (const uint16_t competition : competitions) team.SetCompetitionSlot(n++, {competition, {}, {}});
        return team;
    }
    CompetitionIdList Competitions(uint16_t teamId) {
        CompetitionIdList ids = {1};
        CollectTeamCompetitions(Data(), Club(teamId).ToWord(), ids);
        return CompetitionIdList(ids.begin() + 1, ids.end());
    }
};

TEST_F(RegistrationTest, TeamCompetitionsAreReportedOnceUnderTheirMainId) {
    Team(1, {301, 300, 17});
    EXPECT_EQ(Competitions(1), (CompetitionIdList{17, 1700, 3}));  // in record order
    Team(2, {3000, 30});  // a stage of a league stage is reported itself, the league stage too
    EXPECT_EQ(Competitions(2), (CompetitionIdList{30, 3000}));
    Team(3, {});
    EXPECT_TRUE(Competitions(3).empty());
    CompetitionIdList ids;
    CollectTeamCompetitions(Data(), kInvalidTeamKeyWord, ids);
    EXPECT_TRUE(ids.empty());
}

TEST_F(RegistrationTest, MovingPlayersKeepNationalSlotsAndJoinTheNewTeamsCompetitions) {
    Team(1, {17, 26});
    PlayerRecord record;
    record.Reset();
    record.SetKey({0, 500});
    record.slots[0].competitionId = 34;
    record.slots[1].competitionId = 3;
    record.slots[2].competitionId = 17;
    record.slots[3].competitionId = 999;  // no such competition: left alone
    std::fill(record.slots[1].data, record.slots[1].data + 14, 0x5A);
    Data().InsertPlayer(record);
    PlayerRecord& player = *Data().FindPlayer(0, 500);

    // The destination's list is {17, 1700, 26} (17 stops its statistics when done, so its next stage follows).
    UpdatePlayerCompetitionSlots(Data(), {{0, 500}, Club(9), Club(1)});
    EXPECT_EQ(player.slots[0].competitionId, 34);
    EXPECT_EQ(player.slots[1].competitionId, 1700);  // 3 freed (all 16 bytes), then the first new id took it
    EXPECT_EQ(std::count(player.slots[1].data, player.slots[1].data + 14, 0x5A), 0);
    EXPECT_EQ(player.slots[2].competitionId, 17);
    EXPECT_EQ(ReadSlotField(player.slots[2], kSlotSecondCounterOffset, kCardLimit), 0u);  // kept as it was
    EXPECT_EQ(player.slots[3].competitionId, 999);
    EXPECT_EQ(player.slots[4].competitionId, 26);
    EXPECT_EQ(ReadSlotField(player.slots[4], kSlotSecondCounterOffset, kCardLimit), 3u);  // card rule 4
    EXPECT_EQ(ReadSlotField(player.slots[4], kSlotSecondCounterOffset, kCardLimitSet), 1u);

    // To no team: the club competitions' slots are freed, the national-team one stays; ids of no competition in
    // use are nobody's to free.
    UpdatePlayerCompetitionSlots(Data(), {{0, 500}, Club(1), kInvalidTeamKey});
    EXPECT_EQ(player.slots[0].competitionId, 34);
    EXPECT_EQ(player.slots[1].competitionId, 1700);
    EXPECT_EQ(player.slots[2].competitionId, kNoCompetition);
    EXPECT_EQ(player.slots[3].competitionId, 999);
    EXPECT_EQ(player.slots[4].competitionId, kNoCompetition);
}

TEST_F(RegistrationTest, MovesThatChangeNothing) {
    Team(1, {17});
    PlayerRecord record;
    record.Reset();
    record.SetKey({0, 600});
    record.slots[0].competitionId = 3;
    Data().InsertPlayer(record);
    const PlayerRecord before = *Data().FindPlayer(0, 600);
    UpdatePlayerCompetitionSlots(Data(), {{0, 600}, kInvalidTeamKey, kInvalidTeamKey});
    UpdatePlayerCompetitionSlots(Data(), {kInvalidPlayerKey, Club(1), Club(1)});
    UpdatePlayerCompetitionSlots(Data(), {{0, 601}, Club(1), Club(1)});
    EXPECT_EQ(std::memcmp(Data().FindPlayer(0, 600), &before, sizeof(before)), 0);
    // A player without a free slot keeps his slots.
    PlayerRecord& full = *Data().FindPlayer(0, 600);
    for (CompetitionSlot& slot : full.slots) slot.competitionId = 34;
    UpdatePlayerCompetitionSlots(Data(), {{0, 600}, kInvalidTeamKey, Club(1)});
    EXPECT_EQ(std::count_if(std::begin(full.slots), std::end(full.slots),
                            [](const CompetitionSlot& s) { return s.competitionId == 34; }),
              15);
}

TEST_F(RegistrationTest, FixturesOfACompetitionOnADay) {
    const uint16_t a = Listed(12, 17, Club(1), Club(2));
    Listed(12, 26, Club(3), Club(4));
    const uint16_t b = Listed(12, 17, Club(5), Club(6));
    const uint16_t c = Listed(0, 17, Club(7), Club(8));
    Build().ListOnDay(12, kNoId16).ListOnDay(12, 6400);  // damaged entries are skipped
    Build().SetCalendar(12, 365);
    IdVector ids = {77};
    CollectCompetitionFixturesOfDay(Data(), 17, ids, kNoId16);
    EXPECT_EQ(ids, (IdVector{77, a, b}));
    ids.clear();
    CollectCompetitionFixturesOfDay(Data(), 17, ids, 400);  // read as day 0
    EXPECT_EQ(ids, (IdVector{c}));
    ids.clear();
    CollectCompetitionFixturesOfDay(Data(), 17, ids, 5);
    EXPECT_TRUE(ids.empty());
    Build().SetDayCountField(12, 60000);  // a damaged count stops at 200
    CollectCompetitionFixturesOfDay(Data(), 17, ids, 12);
    EXPECT_EQ(ids, (IdVector{a, b}));
}

}  // namespace
}  // namespace tmpdb::testing
