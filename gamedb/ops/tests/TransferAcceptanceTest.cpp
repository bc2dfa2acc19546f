// Transfer acceptance and playing-time outlook: the squad rank outlook, the seven willingness pairs, the willingness
// band, a club's interest in the hero, the players a club lent out and the available players by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gamedb/ops/TransferAcceptance.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kUser = 100;
constexpr uint16_t kOther = 200;

class TransferAcceptanceTest : public EconomyFixture {
protected:
    void SetUp() override {
        EconomyFixture::SetUp();
        AddUserClub(kUser, 20, 70);
        AddClub(kOther, 20, 70);
    }
    void SetAbilities(const PlayerKey& key, uint32_t ability) {
        for (uint32_t field = 14; field <= 35; ++field) {
            if (field != 29) Record(key).SetPackedField(field, ability);
        }
    }
    void GiveAptitude(const PlayerKey& key, uint32_t position) {
        Record(key).SetPackedField(PositionFieldIdOf(position), 2);
    }
};

TEST_F(TransferAcceptanceTest, SquadRankOutlook) {
    // Member 1 of the other club is a defender (position 1); the 4-4-2 has one slot of position 1.
    const PlayerKey key = MemberOf(kOther, 1);
    ASSERT_EQ(Record(key).GetPlayerPosition(), 1u);
    EXPECT_DOUBLE_EQ(CalcSquadRankOutlook(Data(), key, Club(kOther).ToWord()), 1.0) << "no one rated higher";
    // Two rivals who can play position 1 and rate higher push him to rank 3.
    for (uint32_t n : {11u, 12u}) {
        GiveAptitude(MemberOf(kOther, n), 1);
        SetAbilities(MemberOf(kOther, n), 95);
    }
    EXPECT_DOUBLE_EQ(CalcSquadRankOutlook(Data(), key, Club(kOther).ToWord()), 3.0);
    // A second position he can play, where he is best, is a better rank and becomes the answer.
    GiveAptitude(key, 2);  // two slots of position 2, where the registered players are weaker: rank 1 in both
    SetAbilities(MemberOf(kOther, 2), 40);
    SetAbilities(MemberOf(kOther, 18), 40);
    EXPECT_DOUBLE_EQ(CalcSquadRankOutlook(Data(), key, Club(kOther).ToWord()), 1.0);
    // No fitting slot, another state, no team: no outlook.
    const PlayerKey forward = AddFreePlayer(7001, 12);
    EXPECT_DOUBLE_EQ(CalcSquadRankOutlook(Data(), forward, Club(kOther).ToWord()), kNoOutlook);
    SetTransferState(Record(key), 1);
    EXPECT_DOUBLE_EQ(CalcSquadRankOutlook(Data(), key, Club(kOther).ToWord()), kNoOutlook);
    SetTransferState(Record(key), 0);
    EXPECT_DOUBLE_EQ(CalcSquadRankOutlook(Data(), key, Club(999).ToWord()), kNoOutlook);
    EXPECT_DOUBLE_EQ(CalcSquadRankOutlook(Data(), kInvalidPlayerKey, Club(kOther).ToWord()), kNoOutlook);
}

TEST_F(TransferAcceptanceTest, FreeAgentFactors) {
    const PlayerKey free = AddFreePlayer(7002, 1);
    SetTransferState(Record(free), 2);
    WriteContentment(Record(free), 9000);
    Build().AddTeamRanking(Club(kUser), 5, 4);
    FactorList factors;
    CollectAcceptanceFactors(Data(), free, Club(kUser).ToWord(), factors);
    ASSERT_EQ(factors.size(), 7u);
    EXPECT_EQ(factors[0], (FactorPair{0, 30}));
    EXPECT_EQ(factors[2], (FactorPair{kEmptyFactor, 0})) << "not the hero";
    EXPECT_EQ(factors[4], (FactorPair{4, 5 * (4 - 1)}));
    EXPECT_EQ(factors[6], (FactorPair{6, 30}));
    // The outlook pair: a player outside state 0 has no outlook anywhere (100.0, capped at 30 tenths), which is
    // worse than the 2.0 he is credited with: no points.
    EXPECT_EQ(factors[3], (FactorPair{kEmptyFactor, 0}));

    // The hero and discontent.
    Build().Mode().careerHeroKey = free;
    SetTransferState(Record(free), 0);
    WriteContentment(Record(free), 1000);
    factors.clear();
    CollectAcceptanceFactors(Data(), free, Club(kUser).ToWord(), factors);
    EXPECT_EQ(factors[0], (FactorPair{kEmptyFactor, 0}));
    EXPECT_EQ(factors[2], (FactorPair{2, 15}));
    EXPECT_EQ(factors[6], (FactorPair{6, 20}));
    // A club player whose outlook at home equals that at the destination: 3 points; one who would play more at
    // the destination: 3 per tenth of rank gained.
    factors.clear();
    const PlayerKey clubPlayer = MemberOf(kOther, 1);
    CollectAcceptanceFactors(Data(), clubPlayer, Club(kUser).ToWord(), factors);
    EXPECT_EQ(factors[3], (FactorPair{3, 3}));
    for (uint32_t n : {11u, 17u}) SetAbilities(MemberOf(kOther, n), 95);  // two better defenders at home
    factors.clear();
    CollectAcceptanceFactors(Data(), clubPlayer, Club(kUser).ToWord(), factors);
    EXPECT_EQ(factors[3], (FactorPair{3, 3 * (30 - 10)}));
    factors.clear();
    CollectAcceptanceFactors(Data(), clubPlayer, kInvalidTeamKeyWord, factors);
    EXPECT_EQ(factors[3], (FactorPair{3, 3 * (30 - 10)})) << "no destination reads 1.0";
}

TEST_F(TransferAcceptanceTest, WillingnessBand) {
    const PlayerKey key = MemberOf(kOther, 1);
    SetTransferState(Record(key), 3);
    EXPECT_EQ(CalcTransferAcceptance(Data(), key, Club(kUser).ToWord()), 100) << "even when not available";
    SetTransferState(Record(key), 7);
    EXPECT_EQ(CalcTransferAcceptance(Data(), key, Club(kUser).ToWord()), 100);
    SetTransferState(Record(key), 4);
    EXPECT_EQ(CalcTransferAcceptance(Data(), key, Club(kUser).ToWord()), 0);
    EXPECT_EQ(CalcTransferAcceptance(Data(), kInvalidPlayerKey, Club(kUser).ToWord()), 0);
    // A hopeless move: a much weaker destination of a lower class gives 0, never below.
    SetTransferState(Record(key), 0);
    WriteContentment(Record(key), 9000);
    Build().AddTeamRanking(Club(kOther), 1, 9).AddTeamRanking(Club(kUser), 90, 0);
    EXPECT_EQ(CalcTransferAcceptance(Data(), key, Club(kUser).ToWord()), 0);
    // A dream move is capped at 100.
    SetTransferState(Record(key), 2);
    Data().teamListA.count = 0;
    Build().AddTeamRanking(Club(kUser), 1, 20);
    EXPECT_EQ(CalcTransferAcceptance(Data(), key, Club(kUser).ToWord()), 100);
}

TEST_F(TransferAcceptanceTest, HeroInterest) {
    const PlayerKey hero = AddFreePlayer(7003, 6);
    Record(hero).SetPackedField(kFieldAge, 24);
    Build().Mode().careerHeroKey = hero;
    // No transfer list: no interest.
    EXPECT_EQ(CalcHeroTransferInterest(Data(), Club(kOther).ToWord()), 0);
    // 20 members and one pending arrival: squad pair (32 - 1 - 20) / 2 = 5; the hero ranks first at position 6
    // (outlook 1.0, pair 90 - 30 = 60); age pair 6. Sum 71 plus a draw in [0, 20).
    Build().AddTransferList(Club(kOther), {{{0, 1}, 7, 0}, {{0, 2}, 1, 0}});
    FactorList factors;
    CollectHeroInterestFactors(Data(), Club(kOther).ToWord(), factors);
    ASSERT_EQ(factors.size(), 3u);
    EXPECT_EQ(factors[0], (FactorPair{0, 5}));
    EXPECT_EQ(factors[1], (FactorPair{1, 60}));
    EXPECT_EQ(factors[2], (FactorPair{2, 6}));
    for (int i = 0; i < 50; ++i) {
        const int32_t interest = CalcHeroTransferInterest(Data(), Club(kOther).ToWord());
        EXPECT_GE(interest, 71);
        EXPECT_LT(interest, 91);
    }
    // A club with 30 members and 2 pending arrivals shows none.
    TeamRecord& full = AddClub(300, 30);
    static_cast<void>(full);
    Build().AddTransferList(Club(300), {{{0, 3}, 2, 0}, {{0, 4}, 8, 0}});
    factors.clear();
    CollectHeroInterestFactors(Data(), Club(300).ToWord(), factors);
    EXPECT_TRUE(factors.empty());
    EXPECT_EQ(CalcHeroTransferInterest(Data(), Club(300).ToWord()), 0);
}

TEST_F(TransferAcceptanceTest, LentPlayersAndPositionList) {
    SetPlayerTeamPair(Record(MemberOf(kOther, 4)), 0, Club(kUser));
    SetPlayerTeamPair(Record(MemberOf(kOther, 2)), 0, Club(kUser));
    PlayerKeyList lent;
    ListPlayersLentByTeam(Data(), Club(kUser).ToWord(), lent);
    EXPECT_EQ(lent, (PlayerKeyList{MemberOf(kOther, 2), MemberOf(kOther, 4)}));

    PositionList list;
    list.push_back({kInvalidPlayerKey, 9, 9});  // earlier contents stay
    EXPECT_EQ(ListAvailablePlayersByPosition(Data(), Club(kUser).ToWord(), list, false), 23u);
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list[0].position, 9);
    EXPECT_EQ(list.back().position, 0);
    EXPECT_EQ(list.back().player, kInvalidPlayerKey) << "the closing entry stays empty";
    // Each listed member once, registered at the entry's position when one is.
    std::vector<uint32_t> seen;
    for (size_t i = 1; i + 1 < list.size(); ++i) {
        const PositionListEntry& entry = list[i];
        EXPECT_EQ(entry.position, kFormation442[(i - 1) / 2]);
        if (entry.player == kInvalidPlayerKey) continue;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), entry.player.id), 0) << entry.player.id;
        seen.push_back(entry.player.id);
        EXPECT_EQ(entry.rating, RatePlayerById(Data(), entry.player, kRegisteredPosition, kNormalCondition));
    }
    // The goalkeeper entries take the squad's two registered goalkeepers (members 0 and 16).
    EXPECT_EQ(Record(list[1].player).GetPlayerPosition(), 0u);
    EXPECT_EQ(Record(list[2].player).GetPlayerPosition(), 0u);
    // A locked member is never listed.
    Record(MemberOf(kUser, 0)).SetRetirementFlag(0);
    list.clear();
    ListAvailablePlayersByPosition(Data(), Club(kUser).ToWord(), list, false);
    for (const PositionListEntry& entry : list) EXPECT_FALSE(entry.player == MemberOf(kUser, 0));
}

}  // namespace
}  // namespace tmpdb::testing
