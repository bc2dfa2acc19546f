// Ranking scores, prize money and match income: the league prize tables per league and rank (ranks outside the
// tables earn nothing), split-season halves, cup prizes with their mode-35 table and fallbacks, the season and
// title scores, gate income with its competition factors, tie prizes and a player's season sums.
#include <gtest/gtest.h>

#include <initializer_list>

#include "gamedb/ops/MatchIncome.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/PrizeMoney.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kUser = 100;
constexpr uint16_t kRival = 200;
constexpr uint16_t kThird = 300;

struct PlayedTie {
    uint32_t round;
    TeamKey winner;
    TeamKey loser;
    int32_t leg = kFixtureSingleMatch;
};

class PrizeMoneyTest : public EconomyFixture {
protected:
    void SetUp() override {
        EconomyFixture::SetUp();
        AddUserClub(kUser, 16, 70);
        AddClub(kRival, 16, 70);
        AddClub(kThird, 16, 70);
        // The first competition record, which the getters read for a missing id, holds no team.
        Build().AddCompetition(2, 99, 0);
    }
    // A league of the user's club with its Rank in the standings.
    void League(uint16_t id, int32_t region, int32_t rank) {
        Build().AddCompetition(id, region, 1);
        Build().SetEntries(id, {Club(kUser), Club(kRival)}).SetInUse(id, 1);
        if (rank != 0) Build().AddStandingsRow(id, Club(kUser), rank);
    }
    // A knockout cup whose rounds are played single matches the winner wins 1-0.
    void Cup(uint16_t id, int32_t region, std::initializer_list<PlayedTie> ties, uint32_t kind = 3) {
        Build().AddCompetition(id, region, kind);
        Build().SetEntries(id, {Club(kUser), Club(kRival), Club(kThird)}).SetInUse(id, 1);
        for (const PlayedTie& tie : ties) {
            const uint32_t round = Build().AddRound(id, tie.round);
            FixtureSpec fixture;
            fixture.competitionId = id;
            fixture.home = tie.winner;
            fixture.away = tie.loser;
            fixture.stageKind = tie.round;
            fixture.leg = tie.leg;
            fixture.played = true;
            fixture.homeGoals = {1, 0, 0, 0, 0};
            Build().AddTie(id, round, tie.winner, tie.loser, Build().AddFixture(fixture));
        }
    }
};

TEST_F(PrizeMoneyTest, LeaguePrizeByLeagueAndRank) {
    struct Case {
        uint16_t league;
        int32_t rank;
        int32_t prize;
    };
    const Case cases[] = {
        {17, 1, 150000}, {17, 19, 5000}, {17, 20, 3000}, {17, 22, 3000}, {49, 1, 20000}, {49, 17, 700},
        {49, 18, 600},   {60, 7, 1000},  {60, 8, 0},      {61, 1, 2000},  {61, 3, 500},   {61, 4, 0},
        // Ranks outside the tables earn nothing: standings hold 32 rows and a saved rank may hold anything.
        {17, 23, 0},     {17, 32, 0},    {49, -1, 0},     {17, INT32_MIN, 0}, {17, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        League(c.league, 11, c.rank);
        EXPECT_EQ(GetLeaguePrizeMoney(Data(), 0), c.prize) << c.league << " rank " << c.rank;
    }
}

TEST_F(PrizeMoneyTest, SplitSeasonHalvesPayHalf) {
    League(3000, 22, 1);
    EXPECT_EQ(GetLeaguePrizeMoney(Data(), 1), 75000);
    EXPECT_EQ(GetLeaguePrizeMoney(Data(), 2), 0) << "the club's league is a first half";
    EXPECT_EQ(GetLeaguePrizeMoney(Data(), 0), 150000);
    EXPECT_EQ(GetLeaguePrizeMoney(Data(), 3), 0);
    Build().SetUserTeam(Club(kUser), 255);
    EXPECT_EQ(GetLeaguePrizeMoney(Data(), 1), 0) << "no user club";
}

TEST_F(PrizeMoneyTest, CupPrizes) {
    // Region 2: the user lost in round 42 (code 6): 10,000; region 7: lost in round 47 (code 4): the fallback 1,000.
    Cup(4, 2, {{42, Club(kRival), Club(kUser)}, {49, Club(kRival), Club(kThird)}});
    Cup(7, 7, {{47, Club(kRival), Club(kUser)}, {49, Club(kRival), Club(kThird)}});
    ASSERT_EQ(GetTeamResultInRegion(Data(), 2, Club(kUser).ToWord()), kResultOutInRound42);
    EXPECT_EQ(GetCupPrizeMoney(Data(), 2), 10000);
    EXPECT_EQ(GetCupPrizeMoney(Data(), 7), 1000);
    // The winner of region 3's cup: 30,000; a runner-up: 20,000.
    Cup(6, 3, {{49, Club(kUser), Club(kRival)}});
    EXPECT_EQ(GetCupPrizeMoney(Data(), 3), 30000);
    // Game mode 35: no row for region 7, so nothing; region 8's code 8 row pays 0 and ends the search.
    SetGameMode(kFebruaryCareerMode);
    EXPECT_EQ(GetCupPrizeMoney(Data(), 7), 0);
    EXPECT_EQ(GetCupPrizeMoney(Data(), 3), 0) << "no region-3 row in game mode 35";
    SetGameMode(kClubCareerMode);
    // League regions, international regions, 38 and 45-47, a region the club is not in: nothing.
    Cup(30, 11, {{49, Club(kUser), Club(kRival)}});
    Cup(31, 27, {{49, Club(kUser), Club(kRival)}});
    Cup(32, 45, {{49, Club(kUser), Club(kRival)}});
    EXPECT_EQ(GetCupPrizeMoney(Data(), 11), 0);
    EXPECT_EQ(GetCupPrizeMoney(Data(), 27), 0);
    EXPECT_EQ(GetCupPrizeMoney(Data(), 45), 0);
    EXPECT_EQ(GetCupPrizeMoney(Data(), 5), 0);
    // A cup still running gives code 10: nothing.
    Cup(33, 1, {{49, Club(kUser), Club(kRival)}});
    FixtureSpec open;
    open.competitionId = 33;
    open.home = Club(kUser);
    open.away = Club(kThird);
    open.stageKind = 42;
    const uint32_t round = Build().AddRound(33, 42);
    Build().AddTie(33, round, Club(kUser), Club(kThird), Build().AddFixture(open));
    EXPECT_EQ(GetCupPrizeMoney(Data(), 1), 0);
}

TEST_F(PrizeMoneyTest, SeasonScore) {
    // League 17 rank 2: 850; its cup 23 won: 90; competition 4 (region 2) won: 300; competition 16 (region 8)
    // lost in round 47: 20.
    League(17, 11, 2);
    Cup(23, 15, {{49, Club(kUser), Club(kRival)}});
    Cup(4, 2, {{49, Club(kUser), Club(kRival)}});
    Cup(16, 8, {{47, Club(kRival), Club(kUser)}, {49, Club(kRival), Club(kThird)}});
    EXPECT_EQ(GetClubSeasonScore(Data()), 850u + 90u + 300u + 20u);
    // League 49 takes CareerLeagueId's cup; a league without a cup scores nothing at all.
    SetUp();
    League(49, 12, 3);
    Build().Mode().careerLeagueId = 17;
    Cup(23, 15, {{49, Club(kRival), Club(kUser)}});
    EXPECT_EQ(GetClubSeasonScore(Data()), 200u + 90u);
    Build().Mode().careerLeagueId = 61;
    EXPECT_EQ(GetClubSeasonScore(Data()), 0u);
    // Game modes 34 and 35: position points plus the four cup terms (competition 64's result in region 53).
    SetUp();
    SetGameMode(kFebruaryCareerMode);
    League(60, 59, 1);
    Cup(64, 53, {{47, Club(kRival), Club(kUser)}, {49, Club(kRival), Club(kThird)}});
    EXPECT_EQ(GetClubSeasonScore(Data()), 400u + 30u);
    Build().SetUserTeam(Club(kUser), 255);
    EXPECT_EQ(GetClubSeasonScore(Data()), 0u);
}

TEST_F(PrizeMoneyTest, NationalTitleScore) {
    EXPECT_EQ(GetNationalTeamTitleScore(Data()), 0u) << "no national team";
    Build().AddTeam(Club(900), 5, 1);
    Build().AddTeam(Club(901), 6, 1);
    Build().Mode().nationalTeamKey = Club(900);
    for (uint16_t id : {35, 34}) {
        Build().AddCompetition(id, id == 35 ? 27 : 34, 3);
        Build().SetEntries(id, {Club(900), Club(901)}).SetInUse(id, 1);
        const uint32_t round = Build().AddRound(id, 49);
        FixtureSpec fixture;
        fixture.competitionId = id;
        fixture.home = id == 35 ? Club(900) : Club(901);
        fixture.away = id == 35 ? Club(901) : Club(900);
        fixture.stageKind = 49;
        fixture.played = true;
        fixture.homeGoals = {1, 0, 0, 0, 0};
        Build().AddTie(id, round, fixture.home, fixture.away, Build().AddFixture(fixture));
        Data().FindTeam(Club(900).ToWord())->SetSeasonCompetition(id == 35 ? 0 : 1, id);
    }
    EXPECT_EQ(GetNationalTeamTitleScore(Data()), 1100u + 995u);
}

TEST_F(PrizeMoneyTest, GateIncomeByCompetition) {
    const uint32_t strength = RateTeam(Data(), Club(kUser).ToWord(), kTeamStrengthOverall, kRoundHalfUp);
    ASSERT_GT(strength, 61u);
    const auto expected = [&](uint32_t factor) { return factor * (strength - 60) * 2700 / 10; };
    struct Case {
        uint16_t id;
        int32_t region;
        uint32_t kind;
        uint16_t altId;
        uint32_t factor;
    };
    const Case cases[] = {
        {17, 11, 1, kNoId16, 2}, {61, 59, 1, kNoId16, 1}, {49, 12, 1, kNoId16, 1}, {5, 1, 3, kNoId16, 2},
        {6, 3, 3, kNoId16, 4},   {13, 6, 3, kNoId16, 4},  {16, 8, 3, kNoId16, 5},  {4, 2, 3, kNoId16, 5},
        {90, 15, 3, kNoId16, 3}, {91, 15, 3, 90, 1},      {92, 16, 1, kNoId16, 1},
    };
    for (const Case& c : cases) {
        Build().AddCompetition(c.id, c.region, c.kind, c.altId);
        FixtureSpec fixture;
        fixture.competitionId = c.id;
        fixture.home = Club(kUser);
        fixture.away = Club(kRival);
        fixture.leg = kFixtureFirstLeg;
        const uint16_t id = Build().AddFixture(fixture);
        EXPECT_EQ(CalcHomeGateIncome(Data(), id, Club(kUser).ToWord()), expected(c.factor)) << c.id;
        EXPECT_EQ(CalcHomeGateIncome(Data(), id, kInvalidTeamKeyWord), expected(c.factor)) << "the user's team";
        EXPECT_EQ(CalcHomeGateIncome(Data(), id, Club(kRival).ToWord()), 0u) << "away";
        if (c.id == 6) {
            SetGameMode(kFebruaryCareerMode);
            EXPECT_EQ(CalcHomeGateIncome(Data(), id, Club(kUser).ToWord()), expected(4) / 2);
        }
        if (c.id == 16) {
            SetGameMode(kFebruaryCareerMode);
            EXPECT_EQ(CalcHomeGateIncome(Data(), id, Club(kUser).ToWord()), expected(2) / 2);
        }
        SetGameMode(kClubCareerMode);
    }
    // A single-match knockout tie is at a neutral venue: no gate.
    FixtureSpec neutral;
    neutral.competitionId = 6;
    neutral.home = Club(kUser);
    neutral.away = Club(kRival);
    EXPECT_EQ(CalcHomeGateIncome(Data(), Build().AddFixture(neutral), Club(kUser).ToWord()), 0u);
    EXPECT_EQ(CalcHomeGateIncome(Data(), kNoId16, Club(kUser).ToWord()), 0u);
    // A weak team counts as 61: factor 2 gives 540.
    AddClub(400, 16, 20);
    FixtureSpec weak;
    weak.competitionId = 17;
    weak.home = Club(400);
    weak.away = Club(kRival);
    EXPECT_EQ(CalcHomeGateIncome(Data(), Build().AddFixture(weak), Club(400).ToWord()), 540u);
}

TEST_F(PrizeMoneyTest, AverageGateIncomeOverLeagueHomeMatches) {
    Build().AddCompetition(17, 11, 1);
    Build().AddCompetition(6, 3, 3);
    Listed(3, 17, Club(kUser), Club(kRival));
    Listed(9, 17, Club(kUser), Club(kThird));
    Listed(12, 17, Club(kRival), Club(kUser));  // away
    Listed(15, 6, Club(kUser), Club(kRival), false, 42, kFixtureFirstLeg);  // a cup
    const uint32_t one = CalcHomeGateIncome(Data(), 0, Club(kUser).ToWord());
    ASSERT_GT(one, 0u);
    EXPECT_EQ(CalcAverageHomeGateIncome(Data(), Club(kUser).ToWord()), static_cast<int32_t>(one));
    EXPECT_EQ(CalcAverageHomeGateIncome(Data(), Club(kThird).ToWord()), 0);
}

TEST_F(PrizeMoneyTest, TieWinPrizes) {
    struct Case {
        uint16_t id;
        uint32_t kind;
        uint32_t round;
        int32_t leg;
        bool userWins;
        int32_t prize;
    };
    const Case cases[] = {
        {4, 3, 49, kFixtureSingleMatch, true, 20000}, {4, 3, 49, kFixtureFirstLeg, true, 0},
        {4, 3, 49, kFixtureSingleMatch, false, 0},    {90, 3, 49, kFixtureSingleMatch, true, 3000},
        {90, 3, 44, kFixtureSingleMatch, true, 0},    {1, 2, 49, kFixtureSingleMatch, true, 0},
        {1, 3, 49, kFixtureSingleMatch, true, 3000},  {17, 3, 49, kFixtureSingleMatch, true, 0},
        {3, 3, 12, kFixtureSingleMatch, true, 1500},  {6, 3, 43, kFixtureSingleMatch, true, 2000},
    };
    for (const Case& c : cases) {
        SetUp();
        const TeamKey winner = c.userWins ? Club(kUser) : Club(kRival);
        const TeamKey loser = c.userWins ? Club(kRival) : Club(kUser);
        Cup(c.id, 40, {{c.round, winner, loser, c.leg}}, c.kind);
        EXPECT_EQ(GetTieWinPrize(Data(), 0), c.prize) << c.id << " round " << c.round << " leg " << c.leg;
    }
    // Game mode 35 has its own table and no fallback.
    SetUp();
    SetGameMode(kFebruaryCareerMode);
    Cup(16, 40, {{48, Club(kUser), Club(kRival)}});
    EXPECT_EQ(GetTieWinPrize(Data(), 0), 2500);
    SetUp();
    SetGameMode(kFebruaryCareerMode);
    Cup(90, 40, {{49, Club(kUser), Club(kRival)}});
    EXPECT_EQ(GetTieWinPrize(Data(), 0), 0);
}

TEST_F(PrizeMoneyTest, PlayerSeasonSumsCountEachRegionOnce) {
    const PlayerKey key = MemberOf(kUser, 0);
    PlayerRecord& player = Record(key);
    Build().AddCompetition(17, 11, 1);
    Build().AddCompetition(1701, 11, 1, 17);
    Build().AddCompetition(35, 27, 3);
    Data().FindCompetition(35)->teamType = 1;
    Build().AddCompetition(80, 30, 4);
    const uint16_t ids[] = {17, 1701, 35, 80};
    const uint32_t goals[] = {3, 4, 5, 7};  // kind 0: the first 13-bit total
    for (uint32_t i = 0; i < 4; ++i) {
        player.slots[i].competitionId = ids[i];
        WriteSlotWord(player.slots[i], kSlotStatisticsOffset, goals[i] | (2u << 26));
    }
    const uint32_t league = SumTeamEntryValues(Data(), key, 17, 0);
    ASSERT_GT(league, 0u);
    EXPECT_EQ(SumPlayerCompetitionValues(Data(), key, 0, 0), league) << "clubs: region 11 once, no Kind 4";
    EXPECT_EQ(SumPlayerCompetitionValues(Data(), key, 0, 1), 5u) << "national teams";
    EXPECT_EQ(SumPlayerCompetitionValues(Data(), key, 0, 2), league + 5u);
    EXPECT_EQ(SumPlayerCompetitionValues(Data(), key, 0, 3), league + 5u + 7u) << "further formats too";
    // Kind 5 is kind 5 over kind 4 (the appearances); 0 without appearances.
    const uint32_t rated = SumPlayerCompetitionValues(Data(), key, 5, 2);
    const uint32_t total5 = SumTeamEntryValues(Data(), key, 17, 5) + SumTeamEntryValues(Data(), key, 35, 5);
    const uint32_t total4 = SumTeamEntryValues(Data(), key, 17, 4) + SumTeamEntryValues(Data(), key, 35, 4);
    ASSERT_GT(total4, 0u);
    EXPECT_EQ(rated, total5 / total4);
    for (CompetitionSlot& slot : player.slots) WriteSlotWord(slot, kSlotStatisticsOffset, 0);
    EXPECT_EQ(SumPlayerCompetitionValues(Data(), key, 5, 2), 0u);
    EXPECT_EQ(SumPlayerCompetitionValues(Data(), kInvalidPlayerKey, 0, 2), 0u);
}

}  // namespace
}  // namespace tmpdb::testing
