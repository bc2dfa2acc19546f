// Player availability, card counters and rating orders: suspensions by fixture and mode, card counts and limits,
// short squads, the card limit reset, generated players' abilities, ratings by key and the rank sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "gamedb/system/MatchTeamData.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kOnlineLeagueMode = 42;  // kind 19
constexpr uint16_t kCup = 26;
constexpr uint16_t kCupStage = 2600;
constexpr uint32_t kHomeTeamId = 1;
constexpr uint32_t kAwayTeamId = 2;

class PlayerAvailabilityTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        Build().AddCompetition(kCup, 18, 3).cardRule = 3;
        Build().AddCompetition(kCupStage, 18, 3, kCup);
        AddTeamWith(kHomeTeamId, 100, 7);
        AddTeamWith(kAwayTeamId, 200, 7);
        FixtureSpec fields;
        fields.competitionId = kCupStage;
        fields.home = Club(kHomeTeamId);
        fields.away = Club(kAwayTeamId);
        fixture_ = Build().AddFixture(fields);
    }

    // A team of `count` members with player ids first, first + 1, ...
    void AddTeamWith(uint16_t teamId, uint32_t first, uint32_t count) {
        TeamRecord& team = *Build().AddTeam(Club(teamId));
        for (uint32_t n = 0; n < count; ++n) {
            PlayerRecord record;
            record.Reset();
            record.SetKey({0, first + n});
            Data().InsertPlayer(record);
            team.SetMember(n, {0, first + n});
        }
        Data().FindTeam(Club(teamId).ToWord())->SetMemberCount(count);
    }

    PlayerRecord& Player(uint32_t id) { return *Data().FindPlayer(0, id); }

    // Gives the player a slot for the competition with those counters; returns it.
    CompetitionSlot& GiveSlot(uint32_t id, uint16_t competitionId, uint32_t suspensions, bool exempt,
                              uint32_t cards = 0, uint32_t limit = 0) {
        CompetitionSlot& slot = *FindPlayerCompetitionSlot(Player(id), kNoCompetition);
        slot.competitionId = competitionId;
        WriteSlotField(slot, kSlotSecondCounterOffset, kSuspensionCount, suspensions);
        WriteSlotField(slot, kSlotFirstCounterOffset, kSuspensionExempt, exempt ? 1 : 0);
        WriteSlotField(slot, kSlotFirstCounterOffset, kCardCount, cards);
        WriteSlotField(slot, kSlotSecondCounterOffset, kCardLimit, limit);
        return slot;
    }

    uint16_t fixture_ = kNoId16;
};

TEST_F(PlayerAvailabilityTest, SuspensionAndAvailabilityByFixture) {
    struct Case {
        const char* name;
        uint32_t player;
        bool slot;
        uint32_t suspensions;
        bool exempt;
        bool markedUnavailable;
        bool noFixture;
        bool suspended;
        bool canPlay;
        uint32_t unavailability;
    };
    const Case cases[] = {
        {"suspended home member", 100, true, 1, false, false, false, true, false, 2},
        {"suspended away member", 203, true, 2, false, false, false, true, false, 2},
        {"exempt", 101, true, 1, true, false, false, false, true, 0},
        {"no slot", 102, false, 0, false, false, false, false, true, 0},
        {"clean slot", 103, true, 0, false, false, false, false, true, 0},
        {"marked unavailable", 104, true, 0, false, true, false, false, false, 1},
        {"suspended and marked", 105, true, 1, false, true, false, true, false, 2},
        {"no fixture", 106, true, 1, false, false, true, false, true, 0},
        {"in neither team", 999, true, 1, false, false, false, false, true, 0},
    };
    PlayerRecord stranger;
    stranger.Reset();
    stranger.SetKey({0, 999});
    Data().InsertPlayer(stranger);
    for (const Case& c : cases) {
        if (c.slot) GiveSlot(c.player, kCup, c.suspensions, c.exempt);
        if (c.markedUnavailable) Player(c.player).SetPackedField(kFieldDaysOut, 3);
        const uint16_t fixture = c.noFixture ? kNoId16 : fixture_;
        const PlayerKey key{0, c.player};
        EXPECT_EQ(IsPlayerSuspended(Data(), key, fixture), c.suspended) << c.name;
        EXPECT_EQ(CanPlayerPlay(Data(), key, fixture), c.canPlay) << c.name;
        EXPECT_EQ(GetPlayerUnavailability(Data(), fixture, key), c.unavailability) << c.name;
    }
    EXPECT_FALSE(CanPlayerPlay(Data(), kInvalidPlayerKey, fixture_));
}

TEST_F(PlayerAvailabilityTest, OnlineLeaguesReadTheCompetitionZeroSlot) {
    SetGameMode(kOnlineLeagueMode);
    GiveSlot(100, 0, 1, true, 2, 9);
    GiveSlot(101, 0, 0, false, 4, 9);
    GiveSlot(101, kCup, 1, false);
    // A suspension in slot 0 holds for any fixture (exempt or not); without one the fixture rule follows.
    EXPECT_TRUE(IsPlayerSuspended(Data(), {0, 100}, kNoId16));
    EXPECT_FALSE(CanPlayerPlay(Data(), {0, 100}, kNoId16));
    EXPECT_TRUE(IsPlayerSuspended(Data(), {0, 101}, fixture_));
    EXPECT_FALSE(IsPlayerSuspended(Data(), {0, 102}, fixture_));  // no slot 0 at all
    EXPECT_EQ(GetPlayerCardCount(Data(), kNoId16, {0, 100}), 2u);
    EXPECT_EQ(GetPlayerCardCount(Data(), fixture_, {0, 101}), 4u);
    EXPECT_EQ(GetPlayerCardCount(Data(), fixture_, {0, 102}), 0u);
    EXPECT_EQ(GetPlayerCardLimit(Data(), fixture_, {0, 100}), kOnlineLeagueCardLimit);
}

TEST_F(PlayerAvailabilityTest, CardCountsOnlyInCompetitionsThatKeepRecords) {
    GiveSlot(102, kCup, 0, false, 3, 4);
    EXPECT_EQ(GetPlayerCardCount(Data(), fixture_, {0, 102}), 3u);
    EXPECT_EQ(GetPlayerCardLimit(Data(), fixture_, {0, 102}), 4u);
    EXPECT_EQ(GetPlayerCardCount(Data(), kNoId16, {0, 102}), 0u);
    EXPECT_EQ(GetPlayerCardCount(Data(), fixture_, {0, 103}), 0u);  // no slot
    // A single-match competition between clubs keeps none; between national teams it does.
    Build().AddCompetition(64, 40, 4);
    FixtureSpec fields;
    fields.competitionId = 64;
    fields.home = Club(kHomeTeamId);
    fields.away = Club(kAwayTeamId);
    const uint16_t friendly = Build().AddFixture(fields);
    GiveSlot(104, 64, 0, false, 5, 2);
    EXPECT_EQ(GetPlayerCardCount(Data(), friendly, {0, 104}), 0u);
    Build().Competition(64).teamType = 1;
    EXPECT_EQ(GetPlayerCardCount(Data(), friendly, {0, 104}), 5u);
    EXPECT_EQ(GetPlayerCardLimit(Data(), friendly, {0, 104}), 2u);
}

TEST_F(PlayerAvailabilityTest, ShortOfPlayersAtSixOrFewer) {
    EXPECT_FALSE(IsTeamShortOfPlayers(Data(), Club(kHomeTeamId).ToWord(), fixture_));  // seven may play
    GiveSlot(100, kCup, 1, false);
    EXPECT_TRUE(IsTeamShortOfPlayers(Data(), Club(kHomeTeamId).ToWord(), fixture_));
    EXPECT_FALSE(IsTeamShortOfPlayers(Data(), kInvalidTeamKeyWord, fixture_));
    Build().AddTeam(Club(3));
    EXPECT_TRUE(IsTeamShortOfPlayers(Data(), Club(3).ToWord(), fixture_));
    // An invalid member key never counts.
    TeamRecord& away = *Data().FindTeam(Club(kAwayTeamId).ToWord());
    away.SetMember(6, kInvalidPlayerKey);
    EXPECT_TRUE(IsTeamShortOfPlayers(Data(), Club(kAwayTeamId).ToWord(), fixture_));
}

TEST_F(PlayerAvailabilityTest, CardLimitResetFollowsTheCardRule) {
    const struct {
        int32_t rule;
        uint32_t limit;
        uint32_t set;
    } cases[] = {{0, 0, 0}, {1, 5, 1}, {2, 5, 1}, {3, 4, 1}, {4, 3, 1}, {5, 4, 1}, {6, 2, 1}, {7, 5, 1}, {8, 0, 0},
                 {-1, 0, 0}};
    CompetitionSlot& slot = GiveSlot(100, kCup, 2, false, 6, 9);
    for (const auto& c : cases) {
        Build().Competition(kCup).cardRule = c.rule;
        WriteSlotWord(slot, kSlotSecondCounterOffset, 0xFFFFFFFFu);
        WriteSlotWord(slot, kSlotFirstCounterOffset, 0xFFFFFFFFu);
        ResetPlayerCardLimit(Data(), {0, 100}, kCup);
        const uint32_t second = ReadSlotWord(slot, kSlotSecondCounterOffset);
        EXPECT_EQ(kCardLimit.Read(second), c.limit) << c.rule;
        EXPECT_EQ(kCardLimitSet.Read(second), c.set) << c.rule;
        EXPECT_EQ(second & 0x107u, 0u) << c.rule;                             // bits 0-2 and 8 cleared
        EXPECT_EQ(kSuspensionCount.Read(second), 7u) << c.rule;               // kept
        EXPECT_EQ(ReadSlotWord(slot, kSlotFirstCounterOffset), 0x7FFFFFFFu);  // only the top bit cleared
    }
    // Nothing without a slot, a player, a competition, or in a competition that keeps no records.
    Build().Competition(kCup).cardRule = 6;
    WriteSlotWord(slot, kSlotSecondCounterOffset, 0);
    ResetPlayerCardLimit(Data(), {0, 100}, 27);
    ResetPlayerCardLimit(Data(), {0, 4242}, kCup);
    Build().AddCompetition(64, 40, 4);
    slot.competitionId = 64;
    ResetPlayerCardLimit(Data(), {0, 100}, 64);
    EXPECT_EQ(ReadSlotWord(slot, kSlotSecondCounterOffset), 0u);
}

TEST_F(PlayerAvailabilityTest, GeneratedPlayersMoveTowardTheirLevelsTarget) {
    PlayerRecord player;
    player.Reset();
    player.SetPackedField(kFieldPosition, 6);
    for (uint32_t field = 14; field <= 35; ++field) player.SetPackedField(field, 60 + (field % 5) * 9);
    player.SetPackedField(44, 7);  // level 7: target 90
    player.SetPackedField(kFieldAge, 30);
    const PlayerRecord before = player;
    ScaleGeneratedPlayerAbilities(player);  // not generated (PlayerClass 0): unchanged
    EXPECT_EQ(std::memcmp(&player, &before, sizeof(player)), 0);

    SetPlayerClass(player, 4);
    const int32_t shift = 90 - RatePlayer(player, kRegisteredPosition, 2);
    ASSERT_GT(shift, 0);
    ScaleGeneratedPlayerAbilities(player);
    for (uint32_t field = 14; field <= 35; ++field) {
        uint32_t was = 0;
        uint32_t now = 0;
        before.GetPackedField(field, was);
        player.GetPackedField(field, now);
        if (field == 18 || field == 29) {
            EXPECT_EQ(now, was) << field;
        } else if (field == 17 || field == 28) {
            EXPECT_EQ(now, 50u) << field;  // no goalkeeping aptitude
        } else {
            EXPECT_EQ(now, std::min<uint32_t>(was + static_cast<uint32_t>(shift), 99)) << field;
        }
    }
    uint32_t age = 0;
    player.GetPackedField(kFieldAge, age);
    EXPECT_EQ(age, 16u);

    // A goalkeeper's goalkeeping abilities scale like the rest; a rating above target lowers them, not below 40.
    PlayerRecord keeper = before;
    SetPlayerClass(keeper, 4);
    keeper.SetPackedField(PositionFieldIdOf(0), 3);
    keeper.SetPackedField(44, 0);  // target 68
    keeper.SetPackedField(28, 41);
    const int32_t down = 68 - RatePlayer(keeper, kRegisteredPosition, 2);
    ScaleGeneratedPlayerAbilities(keeper);
    uint32_t saving = 0;
    keeper.GetPackedField(28, saving);
    EXPECT_EQ(saving, static_cast<uint32_t>(std::max(41 + down, 40)));
}

TEST_F(PlayerAvailabilityTest, PositionGroupsAndRatingsByKey) {
    const struct {
        uint32_t position;
        uint32_t group;
    } cases[] = {{0, 3}, {1, 0}, {3, 0}, {4, 1}, {8, 1}, {9, 2}, {12, 2}};
    for (const auto& c : cases) {
        Player(100).SetPackedField(kFieldPosition, c.position);
        EXPECT_EQ(GetPositionGroup(Data(), {0, 100}), c.group) << c.position;
    }
    EXPECT_EQ(GetPositionGroup(Data(), kInvalidPlayerKey), 3u);

    Player(101).SetPackedField(kFieldPosition, 9);
    for (uint32_t field = 14; field <= 35; ++field) Player(101).SetPackedField(field, 85);
    EXPECT_TRUE(ComparePlayersByRating(Data(), {0, 101}, {0, 102}));
    EXPECT_FALSE(ComparePlayersByRating(Data(), {0, 102}, {0, 101}));
    EXPECT_FALSE(ComparePlayersByRating(Data(), {0, 101}, {0, 101}));
    EXPECT_EQ(RatePlayerKeyForKind(Data(), {0, 101}, 13), GetPlayerAnalysisValue(Player(101), 13));
}

TEST_F(PlayerAvailabilityTest, SetPieceAndCaptaincyFromTheMatchTeamData) {
    for (uint32_t field = 14; field <= 35; ++field) Player(103).SetPackedField(field, 77);
    const PlayerKey key{0, 103};
    EXPECT_EQ(RateSetPieceTakerByKey(&Data(), nullptr, key, 2, 0), RateSetPieceTaker(Player(103), 2));
    EXPECT_EQ(RateCaptaincyByKey(&Data(), nullptr, key, 0), RateCaptaincy(Player(103), 0));
    EXPECT_EQ(RateSetPieceTakerByKey(&Data(), nullptr, kInvalidPlayerKey, 2, 0), kInvalidRating);
    EXPECT_EQ(RateSetPieceTakerByKey(&Data(), nullptr, key, 2, 1), kInvalidRating);  // no match data

    MatchTeamData* match = MatchTeamData::Create(kWorkDatabaseHeap, nullptr, nullptr);
    ASSERT_NE(match, nullptr);
    match->SetMember(1, 23, Player(103));
    const PlayerRecord& copy = match->GetMember(1, 23);
    const struct {
        uint32_t role;
        uint32_t rating;
    } roles[] = {{0, GetPlayerAnalysisValue(copy, 13)}, {2, GetPlayerAnalysisValue(copy, 20)},
                 {4, GetPlayerAnalysisValue(copy, 21)}, {5, GetPlayerAnalysisValue(copy, 22)},
                 {6, RatePlayer(copy, kRegisteredPosition, 2)}, {7, GetPlayerAnalysisValue(copy, 12)},
                 {8, kInvalidRating}};
    for (const auto& c : roles) {
        EXPECT_EQ(RateSetPieceTakerByKey(&Data(), match, key, c.role, 1), std::max<uint32_t>(c.rating, 40)) << c.role;
    }
    EXPECT_EQ(RateCaptaincyByKey(nullptr, match, key, 1), RateCaptaincy(copy, 1));
    // Players beyond the 24th of a side are not searched.
    match->SetMember(0, 24, Player(104));
    EXPECT_EQ(RateCaptaincyByKey(nullptr, match, {0, 104}, 1), kInvalidRating);
    MatchTeamData::Destroy(kWorkDatabaseHeap, match);
}

TEST_F(PlayerAvailabilityTest, RankSortsPutAbsentTeamsLastOrFirst) {
    Build().AddTeamRanking(Club(5), 5).AddTeamRanking(Club(1), 1).AddTeamRanking(Club(3), 3);
    Build().AddNationalRanking(Club(1), 9).AddNationalRanking(Club(7), 2);
    std::array<TeamKey, 3> teams = {Club(5), Club(9), Club(1)};
    SortTeamsByRank(Data(), teams);
    EXPECT_EQ(teams, (std::array<TeamKey, 3>{Club(1), Club(5), Club(9)}));
    SortTeamsByRankDescending(Data(), teams);
    EXPECT_EQ(teams, (std::array<TeamKey, 3>{Club(9), Club(5), Club(1)}));
    std::array<TeamKey, 4> nations = {Club(1), Club(5), Club(7), Club(3)};
    SortTeamsByNationalRank(Data(), nations);
    EXPECT_EQ(nations[0], Club(7));
    EXPECT_EQ(nations[1], Club(1));
    // Two absent teams (equal values) keep their order here.
    EXPECT_EQ(nations[2], Club(5));
    EXPECT_EQ(nations[3], Club(3));
    // A rank compared unsigned: a negative rank sorts after every positive one.
    Build().AddTeamRanking(Club(8), -1);
    std::array<TeamKey, 2> signedRanks = {Club(8), Club(3)};
    SortTeamsByRank(Data(), signedRanks);
    EXPECT_EQ(signedRanks[0], Club(3));
    std::array<TeamKey, 0> none{};
    SortTeamsByRank(Data(), none);
}

TEST_F(PlayerAvailabilityTest, ListHasTeamIdComparesTheIdHalf) {
    const std::vector<TeamKey> teams = {{7, 100}, {0, 0x8123}};
    EXPECT_TRUE(ListHasTeamId(100, teams));
    EXPECT_TRUE(ListHasTeamId(static_cast<int16_t>(0x8123), teams));
    EXPECT_FALSE(ListHasTeamId(7, teams));
    EXPECT_FALSE(ListHasTeamId(100, {}));
}

}  // namespace
}  // namespace tmpdb::testing
