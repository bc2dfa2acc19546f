// Match kits, replacement choice, the tournament member indices and the player lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "gamedb/ops/MatchKits.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/PlayerFields.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "gamedb/system/MenuStack.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kHeroTournamentMode = 10;
constexpr TeamKey kTeam = Club(3001);

KitEntry Kit(uint32_t type, bool flag, uint32_t number, std::array<uint8_t, 3> first) {
    KitEntry entry{};
    entry.descriptor = static_cast<uint8_t>(type | (flag ? 8u : 0u) | (number << 4));
    std::memcpy(entry.first, first.data(), 3);
    return entry;
}

std::vector<uint32_t> Ids(const PlayerKeyList& list) {
    std::vector<uint32_t> ids;
    for (const PlayerKey& key : list) ids.push_back(key.id);
    return ids;
}

class MatchKitsTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        Build().AddCompetition(17, 9, 1);
        Data().currentFixture.competitionId = 17;
    }
    TeamRecord& Team(TeamKey key) {
        TeamRecord* team = Data().FindTeam(key.ToWord());
        return team != nullptr ? *team : *Build().AddTeam(key);
    }
    void SetKits(TeamKey key, std::initializer_list<KitEntry> kits) {
        uint8_t* slots = Team(key).GetUniformSlots();
        std::memset(slots, 0xF8, kTeamUniformSlotCount * kTeamUniformSlotSize);  // type 0, flagged, number 15
        uint32_t index = 0;
        for (const KitEntry& kit : kits) std::memcpy(slots + 8 * index++, &kit, sizeof(kit));
    }
    PlayerKey Member(TeamKey team, uint32_t position, uint32_t ability) {
        const PlayerKey key = Build().AddPlayer(nextId_++, position, ability);
        Build().AddMember(team, key);
        return key;
    }
    uint32_t nextId_ = 1;
};

TEST_F(MatchKitsTest, KitCandidatesOfTheWornType) {
    SetKits(kTeam, {Kit(0, false, 2, {255, 0, 0}), Kit(0, false, 2, {0, 0, 255}), Kit(1, false, 1, {0, 255, 0}),
                    Kit(0, true, 4, {9, 9, 9}), Kit(0, false, 0, {255, 255, 255})});
    KitCandidateList first;
    KitCandidateList second;
    CollectTeamKitCandidates(Data(), kTeam.ToWord(), first, second);
    ASSERT_EQ(first.count, 2u);  // numbers in order, the first entry of each
    EXPECT_EQ(first.items[0].kitNumber, 0);
    EXPECT_EQ(first.items[1].kitNumber, 2);
    LabColour red;
    KitColourToLab(255, 0, 0, red);
    EXPECT_EQ(first.items[1].colour.L, red.L);
    EXPECT_EQ(first.items[1].colour.a, red.a);
    ASSERT_EQ(second.count, 1u);
    EXPECT_EQ(second.items[0].kitNumber, 4);
    // No plain kit at all: no worn type, so no candidates in either list.
    SetKits(Club(3002), {Kit(0, true, 1, {1, 1, 1}), Kit(2, false, 3, {1, 1, 1})});
    KitCandidateList none;
    KitCandidateList flagged;
    CollectTeamKitCandidates(Data(), Club(3002).ToWord(), none, flagged);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(flagged.count, 0u);
}

TEST_F(MatchKitsTest, MatchKitNumbers) {
    SetKits(kTeam, {Kit(0, false, 0, {255, 0, 0}), Kit(0, false, 5, {0, 0, 255}), Kit(0, true, 7, {0, 0, 0})});
    SetKits(Club(3002), {Kit(0, false, 0, {255, 0, 0}), Kit(0, false, 6, {0, 0, 255}), Kit(0, true, 8, {1, 1, 1})});
    ChooseMatchKits(Data(), kTeam.ToWord(), Club(3002).ToWord());
    const FixtureRecord& today = Data().currentFixture;
    EXPECT_EQ(today.firstKit[0], 0);   // red against blue: the first clear pair is (0, 1)
    EXPECT_EQ(today.firstKit[1], 6);
    EXPECT_EQ(today.secondKit[0], 7);
    EXPECT_EQ(today.secondKit[1], 8);

    // Two records of one team whose best pair is the same candidate wear candidates 0 and 1.
    const TeamKey copy{1, 3001};
    SetKits(copy, {Kit(0, false, 0, {0, 0, 255}), Kit(0, false, 5, {255, 0, 0})});
    ChooseMatchKits(Data(), kTeam.ToWord(), copy.ToWord());  // (0, 0) is clear already: red against blue
    EXPECT_EQ(today.firstKit[0], 0);
    EXPECT_EQ(today.firstKit[1], 5);

    // A side without candidates keeps 0 in its entries.
    SetKits(Club(3003), {Kit(3, false, 2, {0, 0, 0})});
    Data().currentFixture.firstKit[1] = 9;
    Data().currentFixture.secondKit[1] = 9;
    ChooseMatchKits(Data(), kTeam.ToWord(), Club(3003).ToWord());
    EXPECT_EQ(today.firstKit[0], 0);
    EXPECT_EQ(today.secondKit[0], 7);
    EXPECT_EQ(today.firstKit[1], 0);
    EXPECT_EQ(today.secondKit[1], 0);
    ChooseMatchKits(Data(), Club(3003).ToWord(), Club(3003).ToWord());  // nothing on either side
    EXPECT_EQ(today.firstKit[0], 0);
    EXPECT_EQ(today.secondKit[0], 0);
    EXPECT_EQ(today.firstKit[1], 0);
}

TEST_F(MatchKitsTest, ReplacementFromTheBenchOfTheSameGroup) {
    Team(kTeam);
    // Starters 0-10 (strong), bench 11-15.
    std::vector<PlayerKey> members;
    for (uint32_t p = 0; p < 11; ++p) members.push_back(Member(kTeam, p, 85));
    members.push_back(Member(kTeam, 2, 60));   // 11: defence
    members.push_back(Member(kTeam, 3, 70));   // 12: defence, the better
    members.push_back(Member(kTeam, 6, 75));   // 13: midfield
    members.push_back(Member(kTeam, 0, 80));   // 14: keeper
    members.push_back(Member(kTeam, 11, 90));  // 15: attack
    Build().SetMemberOrder(kTeam, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    PlayerKey out;
    ChooseBenchReplacement(Data(), out, kTeam.ToWord(), members[1]);
    EXPECT_EQ(out, members[12]);
    ChooseBenchReplacement(Data(), out, kTeam.ToWord(), members[6]);
    EXPECT_EQ(out, members[13]);
    ChooseBenchReplacement(Data(), out, kTeam.ToWord(), members[0]);
    EXPECT_EQ(out, members[14]);
    // A registered position of 13-15 takes every bench player: the best of them.
    const PlayerKey odd = Build().AddPlayer(500, 14, 50);
    ChooseBenchReplacement(Data(), out, kTeam.ToWord(), odd);
    EXPECT_EQ(out, members[15]);
    // No bench player of the group: every member, starters included.
    Build().SetMemberOrder(kTeam, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 11, 12, 13});
    Data().FindPlayer(members[15].first, members[15].id)->SetPackedField(kFieldPosition, 2);
    ChooseBenchReplacement(Data(), out, kTeam.ToWord(), members[9]);  // attack: nobody on the bench now
    PlayerKey best = members[0];
    for (const PlayerKey& key : members) {
        if (ComparePlayersByRating(Data(), key, best)) best = key;
    }
    EXPECT_EQ(out, best);
    ChooseBenchReplacement(Data(), out, Club(3999).ToWord(), members[1]);
    EXPECT_EQ(out, kInvalidPlayerKey);
    Team(Club(3002));
    ChooseBenchReplacement(Data(), out, Club(3002).ToWord(), members[1]);  // no members
    EXPECT_EQ(out, kInvalidPlayerKey);

    // From a list: the same groups; an empty list gives the invalid key.
    const PlayerKey list[] = {members[11], members[13], kInvalidPlayerKey, members[12]};
    ChooseListReplacement(Data(), out, list, members[2]);
    EXPECT_EQ(out, members[12]);
    ChooseListReplacement(Data(), out, std::span<const PlayerKey>(list, 2), members[0]);  // no keeper listed
    EXPECT_EQ(out, members[13]);
    ChooseListReplacement(Data(), out, {}, members[0]);
    EXPECT_EQ(out, kInvalidPlayerKey);
}

TEST_F(MatchKitsTest, HeroMemberIndicesByTournamentRegion) {
    SetGameMode(kHeroTournamentMode);
    Build().Mode().tournamentOption = 1;
    const TeamKey nation{0, 501};
    Team(nation);
    std::vector<PlayerKey> members;
    for (uint32_t i = 0; i < 23; ++i) members.push_back(Member(nation, 9, 70));
    Build().AddCompetition(34, 31, 2);
    Build().AddCompetition(61, 61, 3);
    Build().AddCompetition(62, 62, 3);
    Build().SetCalendar(20, 100);
    const uint16_t today = Listed(20, 34, nation, Club(502));
    Build().SetCurrentMatch(today);

    uint32_t out[5] = {};
    Build().Mode().careerHeroKey = members[5];
    ASSERT_TRUE(ChooseMatchMemberIndices(Data(), 0, nation.ToWord(), 5, out));  // no home match yet: row 0
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{0, 6, 11, 16, 5}));
    Build().Mode().careerHeroKey = members[0];
    Data().currentFixture.competitionId = 61;
    ASSERT_TRUE(ChooseHeroMatchMemberIndices(Data(), 0, nation.ToWord(), 5, out));  // row 4
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{0, 5, 10, 15, 20}));
    // Five home matches so far use row 5; seven, row 0. A hero who is no member counts as index 0.
    Data().currentFixture.competitionId = 34;
    for (uint32_t day = 1; day <= 5; ++day) Listed(day, 34, nation, Club(503), true);
    Build().Mode().careerHeroKey = {0, 99999};
    ASSERT_TRUE(ChooseHeroMatchMemberIndices(Data(), 0, nation.ToWord(), 5, out));
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{6, 11, 16, 21, 0}));
    Listed(6, 34, nation, Club(503), true);
    Listed(7, 34, nation, Club(503), true);
    ASSERT_TRUE(ChooseHeroMatchMemberIndices(Data(), 0, nation.ToWord(), 3, out));
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), (std::vector<uint32_t>{1, 6, 11}));

    // The refusals.
    EXPECT_FALSE(ChooseMatchMemberIndices(Data(), 2, nation.ToWord(), 5, out));
    EXPECT_FALSE(ChooseMatchMemberIndices(Data(), 0, kInvalidTeamKeyWord, 5, out));
    EXPECT_FALSE(ChooseMatchMemberIndices(Data(), 0, nation.ToWord(), 0, out));
    EXPECT_FALSE(ChooseMatchMemberIndices(Data(), 0, nation.ToWord(), 5, nullptr));
    Build().Mode().tournamentOption = 0;
    EXPECT_FALSE(ChooseMatchMemberIndices(Data(), 0, nation.ToWord(), 5, out));
    Build().Mode().tournamentOption = 1;
    SetGameMode(kLeagueMode);
    EXPECT_FALSE(ChooseMatchMemberIndices(Data(), 0, nation.ToWord(), 5, out));
    // The other tournament mode takes the region values.
    SetGameMode(kTournamentMode);
    Data().currentFixture.competitionId = 62;
    ASSERT_TRUE(ChooseMatchMemberIndices(Data(), 1, nation.ToWord(), 5, out));
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{3, 5, 7, 9, 11}));
}

TEST_F(MatchKitsTest, DistinctMemberIndicesAreDrawn) {
    Team(kTeam);
    for (uint32_t i = 0; i < 20; ++i) Member(kTeam, 9, 70);
    uint32_t out[32] = {};
    const uint32_t before = Data().randomBlock.random[2];
    EXPECT_FALSE(DrawDistinctMemberIndices(Data(), 0, kTeam.ToWord(), 21, out));
    EXPECT_FALSE(DrawDistinctMemberIndices(Data(), 0, kInvalidTeamKeyWord, 1, out));
    EXPECT_EQ(Data().randomBlock.random[2], before);  // nothing drawn
    ASSERT_TRUE(DrawDistinctMemberIndices(Data(), 0, kTeam.ToWord(), 0, out));
    EXPECT_EQ(Data().randomBlock.random[2], before);
    for (const uint32_t n : {5u, 20u}) {
        ASSERT_TRUE(DrawDistinctMemberIndices(Data(), 0, kTeam.ToWord(), n, out));
        std::vector<uint32_t> drawn(out, out + n);
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(std::unique(drawn.begin(), drawn.end()), drawn.end());
        EXPECT_LT(drawn.back(), 20u);
    }
    // The first index is the first draw of the stored generator.
    math::Random random;
    LoadDatabaseRandom(Data(), random);
    const uint32_t expected = static_cast<uint32_t>(random.Next(kDatabaseRandomChannel)) % 20;
    ASSERT_TRUE(DrawDistinctMemberIndices(Data(), 0, kTeam.ToWord(), 1, out));
    EXPECT_EQ(out[0], expected);
}

TEST_F(MatchKitsTest, PlayerListsByKind) {
    Team(kTeam);
    Build().SetUserTeam(kTeam, 0);
    const PlayerKey a = Member(kTeam, 9, 70);
    const PlayerKey b = Member(kTeam, 3, 70);
    const PlayerKey lent = Build().AddPlayer(100, 4, 70);
    SetPlayerTeamPair(*Data().FindPlayer(lent.first, lent.id), 0, kTeam);
    const PlayerKey marked = Build().AddPlayer(101, 4, 70);
    Data().FindPlayer(marked.first, marked.id)->flags400 |= kMarkedPlayerFlag;
    const PlayerKey listed = Build().AddPlayer(102, 4, 70);
    SetTransferState(*Data().FindPlayer(listed.first, listed.id), 3);
    const auto list = [&](int32_t kind, uint16_t nationality = 0) {
        PlayerKeyList out;
        CollectPlayerList(Data(), kind, out, nationality);
        return Ids(out);
    };
    EXPECT_EQ(list(kListFirstUserTeam), (std::vector<uint32_t>{a.id, b.id, lent.id}));
    EXPECT_EQ(list(kListMarkedPlayers), (std::vector<uint32_t>{marked.id}));
    EXPECT_EQ(list(kListTransferListed), (std::vector<uint32_t>{listed.id}));
    for (const int32_t nothing : {kListRecommendedSignings, kListNegotiations, 6, 12, -1}) {
        EXPECT_TRUE(list(nothing).empty()) << nothing;
    }

    // Negotiations in slot order: open ones only, never a player on loan.
    const PlayerKey talks = Build().AddPlayer(103, 4, 70);
    const PlayerKey done = Build().AddPlayer(104, 4, 70);
    const PlayerKey other = Build().AddPlayer(105, 4, 70);
    const struct {
        PlayerKey player;
        int32_t state;
    } slots[] = {{done, 8}, {other, 3}, {lent, 2}, {talks, 2}, {done, 15}, {other, 0}};
    for (size_t i = 0; i < std::size(slots); ++i) {
        Data().tableGroup.market.slots[i].player = slots[i].player;
        Data().tableGroup.market.slots[i].state = slots[i].state;
    }
    EXPECT_EQ(list(kListNegotiations), (std::vector<uint32_t>{other.id, talks.id}));
    Data().tableGroup.market.Reset();
    EXPECT_TRUE(list(kListMenuTeam).empty());  // no menu stack yet
    MenuStack* stack = MenuStack::GetInstance();
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(stack->PushCursor({kTeam.first, kTeam.second}));
    EXPECT_EQ(list(kListMenuTeamToo), (std::vector<uint32_t>{a.id, b.id, lent.id}));
    stack->Clear();

    // Region 51's teams, or in some game modes only one of them.
    const TeamKey special{0, 2469};
    Team(special);
    const PlayerKey s = Member(special, 9, 70);
    Team(Club(140));
    const PlayerKey t = Member(Club(140), 9, 70);
    Build().SetRegionList(51, {2469, 140});
    EXPECT_EQ(list(kListSpecialTeams), (std::vector<uint32_t>{s.id, t.id}));
    SetGameMode(24);
    EXPECT_EQ(list(kListSpecialTeams), (std::vector<uint32_t>{s.id}));
    SetGameMode(kClubCareerMode);  // 14
    EXPECT_EQ(list(kListSpecialTeams), (std::vector<uint32_t>{t.id}));

    // The national team's squad and its country's pool.
    SetGameMode(kLeagueMode);
    EXPECT_TRUE(list(kListNationalSquad).empty());
    EXPECT_TRUE(list(kListNationalPool).empty());
    const TeamKey nation{0, 501};
    Build().AddTeam(nation, 204, 1);
    Build().Mode().nationalTeamKey = nation;
    const PlayerKey capped = Member(nation, 9, 70);
    for (const PlayerKey key : {capped, a, lent, listed}) {
        SetPlayerNationality(*Data().FindPlayer(key.first, key.id), 204);
    }
    SetTransferState(*Data().FindPlayer(lent.first, lent.id), 7);  // gone: never in the pool
    EXPECT_EQ(list(kListNationalSquad), (std::vector<uint32_t>{capped.id}));
    EXPECT_EQ(list(kListNationalPool), (std::vector<uint32_t>{a.id, listed.id}));
    SetGameMode(kTournamentMode);
    std::vector<uint32_t> pool = list(kListNationalPool);
    std::sort(pool.begin(), pool.end());
    std::vector<uint32_t> expected = {a.id, listed.id, capped.id};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pool, expected);
    EXPECT_EQ(list(kListNationality, 204).size(), 4u);
    EXPECT_TRUE(list(kListNationality, 999).empty());
}

TEST_F(MatchKitsTest, NoticesCountWhenNonzero) {
    int32_t* slots = Build().Mode().noticeSlots;
    slots[0] = 0;
    slots[3] = 17;
    slots[22] = -4;
    EXPECT_TRUE(HasNotice(Data(), 17));
    EXPECT_TRUE(HasNotice(Data(), -4));
    EXPECT_FALSE(HasNotice(Data(), 0));  // an empty slot is no notice
    EXPECT_FALSE(HasNotice(Data(), 5));
}

}  // namespace
}  // namespace tmpdb::testing
