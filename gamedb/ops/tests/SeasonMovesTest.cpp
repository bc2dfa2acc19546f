// Season-end player moves, hero offers and squad suggestions: the 32-player limit and its order, the two passes,
// the hero's automatic contract, the national call-up suggestion, the category lookups and the filter reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "gamedb/ops/SeasonMoves.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kUser = 100;

class SeasonMovesTest : public EconomyFixture {
protected:
    void SetUp() override {
        EconomyFixture::SetUp();
        AddUserClub(kUser, 18, 70);
    }
    // Free players ids first.. in a transfer state, abilities rising by one per player from `ability`.
    std::vector<PlayerKey> AddFree(uint32_t first, uint32_t count, uint32_t state, uint32_t ability = 50,
                                   uint16_t nationality = 9) {
        std::vector<PlayerKey> keys;
        for (uint32_t i = 0; i < count; ++i) {
            const PlayerKey key = AddFreePlayer(first + i, 6, ability + i);
            SetTransferState(Record(key), state);
            SetPlayerNationality(Record(key), nationality);
            SetListingState(Record(key), 2);
            keys.push_back(key);
        }
        return keys;
    }
    uint32_t StateOf(const PlayerKey& key) { return GetTransferState(Record(key)); }
    uint32_t NewsCount() {
        return static_cast<uint32_t>(std::count_if(std::begin(Data().playerBlock.entries),
                                                   std::end(Data().playerBlock.entries),
                                                   [](const PlayerBlock::Entry& e) { return e.value == 17; }));
    }
};

TEST_F(SeasonMovesTest, FirstPassMovesWaitingPlayersOnAndTheOthersToWaiting) {
    const std::vector<PlayerKey> waiting = AddFree(5000, 3, kStateWaiting);
    const std::vector<PlayerKey> ended = AddFree(5100, 2, kStateContractEnded);
    const std::vector<PlayerKey> retiring = AddFree(5200, 2, kStateRetiring);
    ProcessSeasonEndFreePlayers(Data(), true, false);
    for (const PlayerKey& key : waiting) EXPECT_EQ(StateOf(key), kStateContractEnded) << key.id;
    for (const PlayerKey& key : ended) {
        EXPECT_EQ(StateOf(key), kStateWaiting) << key.id;
        EXPECT_EQ(GetListingState(Record(key)), 0u);
        EXPECT_EQ(GetReputation(Record(key)), std::min(2 * OverallRating(Data(), key), kMaxReputation));
    }
    for (const PlayerKey& key : retiring) EXPECT_EQ(StateOf(key), kStateWaiting) << key.id;
    EXPECT_EQ(NewsCount(), 2u) << "news only for those that were not contract-ended";
}

TEST_F(SeasonMovesTest, AtMostThirtyTwoOfAListOfForty) {
    // Second pass: 40 waiting players all go into list A; the 32 lowest-rated keep waiting with their listing
    // cleared, the 8 best move on to state 4 (code 16).
    const std::vector<PlayerKey> keys = AddFree(6000, 40, kStateWaiting, 40);
    std::vector<PlayerKey> byRating = keys;
    std::stable_sort(byRating.begin(), byRating.end(), [&](const PlayerKey& a, const PlayerKey& b) {
        return OverallRating(Data(), a) < OverallRating(Data(), b);
    });
    ASSERT_LT(OverallRating(Data(), byRating[31]), OverallRating(Data(), byRating[32])) << "fixture spreads ratings";
    ProcessSeasonEndFreePlayers(Data(), false, false);
    for (size_t i = 0; i < byRating.size(); ++i) {
        const PlayerKey key = byRating[i];
        if (i < 32) {
            EXPECT_EQ(StateOf(key), kStateWaiting) << i;
            EXPECT_EQ(GetListingState(Record(key)), 0u) << i;
        } else {
            EXPECT_EQ(StateOf(key), kStateContractEnded) << i;
        }
    }
    EXPECT_EQ(NewsCount(), 0u);
}

TEST_F(SeasonMovesTest, SmallListsProcessAThenBUpToThirtyTwo) {
    // 10 retiring domestic players go to list A; 30 foreign retiring players rated far from the club go to B.
    const uint32_t country = Data().FindTeam(Club(kUser).ToWord())->GetTeamValue9();
    const std::vector<PlayerKey> domestic = AddFree(7000, 10, kStateRetiring, 60, static_cast<uint16_t>(country));
    const std::vector<PlayerKey> foreign = AddFree(7100, 30, kStateRetiring, 95);
    ProcessSeasonEndFreePlayers(Data(), false, false);
    for (const PlayerKey& key : domestic) EXPECT_EQ(StateOf(key), kStateWaiting);
    uint32_t moved = 0;
    for (const PlayerKey& key : foreign) moved += StateOf(key) == kStateWaiting ? 1 : 0;
    EXPECT_EQ(moved, 22u);
    EXPECT_EQ(StateOf(foreign[21]), kStateWaiting) << "B in list order";
    EXPECT_EQ(StateOf(foreign[22]), kStateRetiring);

    // Domestic only: the foreign are listed apart and skipped.
    const std::vector<PlayerKey> more = AddFree(7200, 3, kStateRetiring, 60);
    ProcessSeasonEndFreePlayers(Data(), false, true);
    for (const PlayerKey& key : more) EXPECT_EQ(StateOf(key), kStateRetiring);
}

TEST_F(SeasonMovesTest, HeroContractOffers) {
    SetGameMode(kPlayerCareerGameMode);
    AddClub(200, 20);
    AddClub(300, 20);
    Build().AddCompetition(17, 11, 1);
    Build().SetEntries(17, {Club(kUser), Club(200), Club(300)}).SetInUse(17, 1);
    const PlayerKey hero = MemberOf(kUser, 5);
    Build().Mode().careerHeroKey = hero;
    SetContractYearsLeft(Record(hero), 1);
    Build().AddHeroOfferEntry(Club(200), 3);
    GenerateHeroContractOffers(Data());
    EXPECT_EQ(GetHeroOffer(Data(), 0).State(), 3) << "contract years left: nothing";

    SetContractYearsLeft(Record(hero), 0);
    Build().AddHeroOfferEntry(Club(kUser), 6);
    GenerateHeroContractOffers(Data());
    EXPECT_EQ(GetHeroOffer(Data(), 1).State(), 4) << "his own club's offer is accepted";
    EXPECT_EQ(GetHeroOffer(Data(), 0).State(), 3);

    // Without his club's offer the first open one is accepted.
    GetHeroOffer(Data(), 1).SetState(0);
    GenerateHeroContractOffers(Data());
    EXPECT_EQ(GetHeroOffer(Data(), 0).State(), 4);
    GenerateHeroContractOffers(Data());  // an accepted offer ends the step
    EXPECT_EQ(GetHeroOffer(Data(), 0).State(), 4);

    // Without any offer the best-ranked club of his league with room makes one.
    Data().tableGroup.Reset();
    Build().AddTeamRanking(Club(300), 2).AddTeamRanking(Club(200), 7);
    GenerateHeroContractOffers(Data());
    const HeroOffer made = GetHeroOffer(Data(), 0);
    EXPECT_EQ(made.Team(), Club(300));
    EXPECT_EQ(made.State(), 4);
    EXPECT_EQ(made.NewFlag(), 1);
    EXPECT_EQ(made.Salary(), CalcAnnualSalary(Data(), hero, Club(300).ToWord(), false, false));

    // A listed hero gets nothing; outside the single-player career nothing happens.
    Data().tableGroup.Reset();
    SetListingState(Record(hero), 3);
    GenerateHeroContractOffers(Data());
    EXPECT_EQ(GetHeroOffer(Data(), 0).entry->id, -1);
    SetListingState(Record(hero), 0);
    SetGameMode(kClubCareerMode);
    GenerateHeroContractOffers(Data());
    EXPECT_EQ(GetHeroOffer(Data(), 0).entry->id, -1);
}

TEST_F(SeasonMovesTest, NationalCallUpSuggestion) {
    TeamRecord* national = Build().AddTeam(Club(900), 5, 1);
    ASSERT_NE(national, nullptr);
    Build().SetFormation(Club(900), {0, 1, 2, 2, 3, 5, 6, 7, 8, 10, 11});
    EXPECT_EQ(SuggestNationalTeamPlayer(Data(), Club(900).ToWord()), kInvalidPlayerKey) << "no eligible player";
    EXPECT_EQ(SuggestNationalTeamPlayer(Data(), Club(kUser).ToWord()), kInvalidPlayerKey) << "not a national team";
    // Five candidates of country 5; one already a member.
    std::vector<PlayerKey> candidates;
    for (uint32_t i = 0; i < 5; ++i) {
        // Registered in midfield (6), able to play positions 5 and 7 as well.
        candidates.push_back(Build().AddPlayer(8000 + i, 6, 60 + 5 * i, (1u << 5) | (1u << 7)));
        SetPlayerNationality(Record(candidates.back()), 5);
    }
    Build().AddMember(Club(900), candidates[4]);
    std::set<uint32_t> suggested;
    for (int i = 0; i < 60; ++i) suggested.insert(SuggestNationalTeamPlayer(Data(), Club(900).ToWord()).id);
    // Position 6 takes 8003 and 8002, positions 5 and 7 then 8001 and 8000; one of the three best is suggested.
    EXPECT_EQ(suggested, (std::set<uint32_t>{8001, 8002, 8003}));
}

TEST_F(SeasonMovesTest, CategoriesAndOrders) {
    struct Case {
        int32_t region;
        uint32_t category;
    };
    for (const Case& c : {Case{1, 58}, Case{3, 23}, Case{9, 7}, Case{22, 14}, Case{52, 41}, Case{7, 60}, Case{-1, 60}}) {
        EXPECT_EQ(GetLeagueCategoryOfKind(c.region), c.category) << c.region;
    }
    Build().AddCompetition(17, 12, 1);
    Build().SetEntries(17, {Club(kUser)});
    EXPECT_EQ(GetPlayerLeagueCategory(Data(), MemberOf(kUser, 0)), 8u);
    EXPECT_EQ(GetPlayerLeagueCategory(Data(), AddFreePlayer(8100)), 60u);
    EXPECT_EQ(GetNationalTeamRegion(Data(), 77), 60u);
    Build().AddTeam(Club(901), 77, 1);
    Build().SetRegionList(4, {901});
    EXPECT_EQ(GetNationalTeamRegion(Data(), 77), 4u);

    const PlayerKey weak = AddFreePlayer(8200, 6, 40);
    const PlayerKey strong = AddFreePlayer(8201, 6, 90);
    EXPECT_TRUE(CompareRatingAscending(Data(), weak, strong));
    EXPECT_FALSE(CompareRatingAscending(Data(), strong, weak));
    EXPECT_TRUE(CompareRatingDescending(Data(), strong, weak));
    EXPECT_FALSE(CompareRatingDescending(Data(), weak, weak));
}

TEST_F(SeasonMovesTest, FilterReset) {
    PlayerSearchFilter filter;
    std::memset(static_cast<void*>(&filter), 0x5A, sizeof(filter));
    ResetPlayerSearchFilter(filter);
    EXPECT_EQ(filter.height.defaults.lower, 132);
    EXPECT_EQ(filter.height.current.upper, 220);
    EXPECT_EQ(filter.age.current.lower, 15);
    EXPECT_EQ(filter.value.defaults.upper, 999999999999);
    EXPECT_EQ(filter.rating.current.upper, 109);
    EXPECT_EQ(filter.valueA.current, 60);
    EXPECT_EQ(filter.valueB.defaults, 12);
    EXPECT_EQ(filter.teams[1], kInvalidTeamKey);
    EXPECT_EQ(filter.selectedIndex, -1);
    EXPECT_EQ(filter.searchText[0], '\0');
    EXPECT_EQ(filter.selections[22][1].second, -1);
    EXPECT_EQ(filter.marks[22], 0);
}

}  // namespace
}  // namespace tmpdb::testing
