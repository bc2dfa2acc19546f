// The template player of a new single-player career player: the three passes over the pool, the choice among
// several, the fall-backs, and the national draw of mode kind 10.
#include <gtest/gtest.h>

#include <vector>

#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/NewPlayerTemplate.h"
#include "gamedb/ops/PlayerFields.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint32_t kPosition = 9;

class NewPlayerTemplateTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        Build().AddTeam(Club(22));
        Build().SetRegionList(22, {22});
        Choices().position = kPosition;
        Choices().field51 = 5;
    }
    NewPlayerChoices& Choices() { return Data().randomBlock.newPlayer; }
    PlayerRecord& Player(const PlayerKey& key) { return *Data().FindPlayer(key.first, key.id); }

    // The lowest ability that gives a player registered at position at least the wanted overall rating.
    static uint32_t AbilityFor(uint32_t position, uint32_t rating) {
        for (uint32_t ability = 30; ability < 128; ++ability) {
            PlayerRecord probe;
            probe.Reset();
            probe.SetKey({0, 1});
            probe.SetPackedField(kFieldPosition, position);
            for (uint32_t field = 14; field <= 35; ++field) probe.SetPackedField(field, field == 29 ? 5 : ability);
            if (RatePlayer(probe, kRegisteredPosition, kNormalCondition) >= rating) return ability;
        }
        ADD_FAILURE() << "no ability rates " << rating;
        return 0;
    }
    // A pool member of team 22 rated `rating` (at least, unless exact) at its registered position.
    PlayerKey PoolPlayer(uint32_t id, uint32_t position, uint32_t rating, uint32_t field51 = 5, uint32_t aptitudes = 0,
                         bool exact = true) {
        const PlayerKey key = Build().AddPlayer(id, position, AbilityFor(position, rating), aptitudes);
        Player(key).SetPackedField(51, field51);
        Build().AddMember(Club(22), key);
        const uint32_t rated = RatePlayer(Player(key), kRegisteredPosition, kNormalCondition);
        if (exact) {
            EXPECT_EQ(rated, rating);
        } else {
            EXPECT_GE(rated, rating);
        }
        return key;
    }
    PlayerKey Choose() {
        PlayerKey out = {0, 12345};
        ChooseNewPlayerTemplate(Data(), out);
        return out;
    }
};

TEST_F(NewPlayerTemplateTest, LowestRatedThenHighestIdAmongThePassOneMatches) {
    PoolPlayer(10, kPosition, 66);
    PoolPlayer(30, kPosition, 66);
    PoolPlayer(20, kPosition, 67);
    PoolPlayer(40, kPosition, 66, 4);  // another creation value: not in pass 1
    PoolPlayer(5, kPosition, 69, 5, 0, false);  // above the pass-1 band
    EXPECT_EQ(Choose(), (PlayerKey{0, 30}));
}

TEST_F(NewPlayerTemplateTest, ASinglePassTwoMatchWinsOverBetterFits) {
    PoolPlayer(10, kPosition, 72, 1);
    PoolPlayer(11, 4, 90, 5, 1u << kPosition);  // plays the position, but registered elsewhere
    EXPECT_EQ(Choose(), (PlayerKey{0, 10}));
    // With two pass-2 matches the lower-rated one.
    PoolPlayer(12, kPosition, 63, 1);
    EXPECT_EQ(Choose(), (PlayerKey{0, 12}));
}

TEST_F(NewPlayerTemplateTest, PassThreeByAptitudeThenThePoolsFirst) {
    PoolPlayer(10, 4, 90, 5, 1u << kPosition);
    PoolPlayer(11, 5, 80, 5, 1u << kPosition);
    PoolPlayer(12, 5, 60, 5, 0, false);  // no aptitude for the position
    EXPECT_EQ(Choose(), (PlayerKey{0, 11}));  // lower rated of the two who can play it
    Choices().position = 0;  // nobody keeps goal: the pool's first player
    EXPECT_EQ(Choose(), (PlayerKey{0, 10}));
    // The player groups join the pool after the region teams.
    Data().idLists.InsertListValue(2, 99);
    Build().AddPlayer(99, 0, 70);
    EXPECT_EQ(Choose(), (PlayerKey{0, 99}));
}

TEST_F(NewPlayerTemplateTest, AnEmptyPoolGivesTheInvalidKey) {
    EXPECT_EQ(Choose(), kInvalidPlayerKey);
    // A listed team without members and a group id without a record add nothing that exists.
    Data().idLists.InsertListValue(0, 777);
    EXPECT_EQ(Choose(), (PlayerKey{0, 777}));  // the pool's first key, even without a record
}

TEST_F(NewPlayerTemplateTest, NationalDrawOfTheSameNationalityGroupAndAge) {
    Choices().nationality = 204;
    Data().playerBlock.player.SetPackedField(kFieldAge, 17);
    std::vector<PlayerKey> candidates;
    const struct {
        uint32_t age, position;
        uint16_t nationality;
        bool taken;
    } players[] = {{14, 9, 204, true}, {20, 12, 204, true}, {13, 9, 204, false}, {21, 9, 204, false},
                   {17, 8, 204, false}, {17, 10, 210, false}, {17, 11, 204, true}};
    uint32_t id = 1;
    for (const auto& p : players) {
        const PlayerKey key = Build().AddPlayer(id++, p.position);
        Player(key).SetPackedField(kFieldAge, p.age);
        SetPlayerNationality(Player(key), p.nationality);
        if (p.taken) candidates.push_back(key);
    }
    for (uint32_t round = 0; round < 6; ++round) {
        math::Random random;
        LoadDatabaseRandom(Data(), random);
        const uint32_t index = static_cast<uint32_t>(random.Next(kDatabaseRandomChannel)) % candidates.size();
        PlayerKey out;
        ChooseNationalNewPlayerTemplate(Data(), out);
        EXPECT_EQ(out, candidates[index]);
    }
    // Nobody of that age (below 3 the window wraps to nothing): the pool search decides.
    Data().playerBlock.player.SetPackedField(kFieldAge, 2);
    PoolPlayer(500, kPosition, 70, 1);
    PlayerKey out;
    ChooseNationalNewPlayerTemplate(Data(), out);
    EXPECT_EQ(out, (PlayerKey{0, 500}));
}

TEST_F(NewPlayerTemplateTest, LargeNationalPoolsDrawFromTheirFirstCandidates) {
    Choices().nationality = 204;
    Choices().position = 20;  // any position
    Data().playerBlock.player.SetPackedField(kFieldAge, 25);
    const struct {
        uint32_t count, reachable;
    } cases[] = {{150, 50}, {100, 100}, {200, 100}};
    uint32_t id = 1;
    uint32_t total = 0;
    for (const auto& c : cases) {
        while (total < c.count) {
            SetPlayerNationality(Player(Build().AddPlayer(id++, 9)), 204);
            ++total;
        }
        for (uint32_t round = 0; round < 30; ++round) {
            PlayerKey out;
            ChooseNationalNewPlayerTemplate(Data(), out);
            ASSERT_GE(out.id, 1u);
            EXPECT_LE(out.id, c.reachable) << c.count;
        }
    }
}

}  // namespace
}  // namespace tmpdb::testing
