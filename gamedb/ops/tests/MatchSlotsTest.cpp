// The database random draw over the stored generator state, and the copy of a match team into its reserve slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamedb/ops/MatchSlots.h"
#include "gamedb/work/GameData.h"
#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

class DatabaseRandomTest : public testing::FreshGameData {};

TEST_F(DatabaseRandomTest, DrawsStepChannelTwoOfTheStoredState) {
    // A fresh database starts every channel at 13; channel 2 then gives 280, 5887, 25330.
    EXPECT_EQ(DrawDatabaseRandom(*data_, 32768), 280u);
    EXPECT_EQ(data_->randomBlock.random[2], 280u);
    EXPECT_EQ(DrawDatabaseRandom(*data_, 32768), 5887u);
    EXPECT_EQ(DrawDatabaseRandom(*data_, 1000), 330u);  // 25330 mod 1000
    EXPECT_EQ(data_->randomBlock.random[2], 25330u);
    EXPECT_EQ(data_->randomBlock.random[0], 13u);  // only channel 2 is written back
    EXPECT_EQ(data_->randomBlock.random[1], 13u);
}

TEST_F(DatabaseRandomTest, DrawOfZeroNeitherDrawsNorSteps) {
    EXPECT_EQ(DrawDatabaseRandom(*data_, 0), 0u);
    EXPECT_EQ(data_->randomBlock.random[2], 13u);
    EXPECT_EQ(DrawDatabaseRandom(*data_, 1), 0u);  // one step, always 0
    EXPECT_EQ(data_->randomBlock.random[2], 280u);
}

TEST_F(DatabaseRandomTest, PercentDrawsBelowNModuloOneHundred) {
    const struct {
        uint32_t n;
        uint32_t expected;  // of the first value, 280
    } cases[] = {{100, 80}, {0, 80}, {200, 80}, {150, 30}, {99, 82}, {101, 0}, {7, 0}, {3, 1}};
    for (const auto& c : cases) {
        data_->randomBlock.random[2] = 13;
        EXPECT_EQ(DrawDatabasePercent(*data_, c.n), c.expected) << c.n;
    }
    // Two successive draws: successive channel-2 values mod 100.
    data_->randomBlock.random[2] = 13;
    EXPECT_EQ(DrawDatabasePercent(*data_, 100), 80u);
    EXPECT_EQ(DrawDatabasePercent(*data_, 100), 87u);
}

// A saved state continues its sequence; a damaged one still draws below n.
TEST_F(DatabaseRandomTest, StoredStateContinues) {
    data_->randomBlock.random[0] = 5;
    data_->randomBlock.random[1] = 6;
    data_->randomBlock.random[2] = 280;
    math::Random random;
    LoadDatabaseRandom(*data_, random);
    EXPECT_EQ(random.GetChannel(0), 5);
    EXPECT_EQ(random.GetChannel(1), 6);
    EXPECT_EQ(random.Next(2), 5887);
    EXPECT_EQ(data_->randomBlock.random[2], 280u);  // loading steps nothing

    data_->randomBlock.random[2] = 0xFFFFFFFFu;  // -1: 21 x -1 + 7 = -14
    EXPECT_EQ(DrawDatabaseRandom(*data_, 7), (4294967296u - 14) % 7);
    EXPECT_EQ(data_->randomBlock.random[2], static_cast<uint32_t>(-14));
    // Without a work database there is no state to draw from.
    EXPECT_EQ(DrawDatabaseRandom(10), 0u);
    EXPECT_EQ(DrawDatabasePercent(10), 0u);
}

class MatchSlotTest : public ::testing::Test {
protected:
    static constexpr uint16_t kTeamId = 0x0123;
    static constexpr uint32_t kTeamKey = 0x01230000;  // {0, 0x0123}
    static constexpr uint32_t kMembers = 25;

    void SetUp() override {
        data_ = CreateGameData();
        ASSERT_NE(data_, nullptr);
        TeamRecord* team = data_->AddTeam(kTeamKey);
        ASSERT_NE(team, nullptr);
        std::strcpy(team->GetName(), "Club Team");
        team->bytes[kTeamUniformSlotsOffset] = 0x21;  // a byte the copy keeps from the database team
        for (uint32_t i = 0; i < kMembers; ++i) {
            const PlayerKey key = AddPlayer(100 + i, "Member");
            team->SetMember(i, key);
            team->SetMemberNumber(i, static_cast<uint8_t>(i + 1));
        }
        team->SetMemberCount(kMembers);
        data_->currentFixture.homeTeam = {7, 7};
        data_->currentFixture.awayTeam = {8, 8};
        for (uint32_t i = kPlayerReserveFirst; i < kPlayerCapacity; ++i) data_->players[i].word56 = 0xCAFE;
    }
    void TearDown() override { DestroyGameData(data_); }

    PlayerKey AddPlayer(uint32_t id, const char* name) {
        PlayerRecord player;
        player.Reset();
        player.SetKey({0, id});
        std::snprintf(player.name, sizeof(player.name), "%s %u", name, id);
        player.word56 = id;
        data_->InsertPlayer(player);
        return player.GetKey();
    }
    const TeamRecord& Slot(uint32_t side) const { return data_->teams[side == 1 ? 851 : 852]; }

    GameData* data_ = nullptr;
};

TEST_F(MatchSlotTest, TwentyFiveMembersToSideOne) {
    const TeamRecord side0Before = Slot(0);
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, kTeamKey, 1, 0), 1);
    const TeamRecord& slot = Slot(1);
    EXPECT_EQ(slot.GetKey(), (TeamKey{2, kTeamId}));
    EXPECT_EQ(data_->currentFixture.awayTeam, (TeamKey{2, kTeamId}));
    EXPECT_EQ(data_->currentFixture.homeTeam, (TeamKey{7, 7}));
    EXPECT_STREQ(slot.GetName(), "Club Team");
    EXPECT_EQ(slot.bytes[kTeamUniformSlotsOffset], 0x21);
    EXPECT_EQ(slot.GetMemberCount(), kMembers);
    for (uint32_t i = 0; i < kMembers; ++i) {
        const PlayerRecord& copy = data_->players[25065 + i];
        EXPECT_EQ(copy.GetKey(), (PlayerKey{2, 100 + i})) << i;
        EXPECT_EQ(copy.word56, 100 + i) << i;
        EXPECT_EQ(std::string(copy.name), "Member " + std::to_string(100 + i));
        EXPECT_EQ(slot.GetMember(i), (PlayerKey{2, 100 + i})) << i;
        EXPECT_EQ(slot.GetMemberNumber(i), i + 1) << i;
    }
    for (uint32_t i = 25090; i < kPlayerCapacity; ++i) EXPECT_EQ(data_->players[i].word56, 0xCAFEu) << i;
    for (uint32_t i = 25033; i < 25065; ++i) EXPECT_EQ(data_->players[i].word56, 0xCAFEu) << i;
    EXPECT_EQ(std::memcmp(&Slot(0), &side0Before, sizeof(TeamRecord)), 0);
    // The database's own records are unchanged, and the copies are found by their new keys.
    EXPECT_EQ(data_->FindTeam(kTeamKey)->GetMember(0), (PlayerKey{0, 100}));
    EXPECT_EQ(data_->FindPlayer(2, 104), &data_->players[25069]);
    EXPECT_EQ(data_->FindTeam(TeamKey{2, kTeamId}.ToWord()), &Slot(1));
}

TEST_F(MatchSlotTest, SideZeroForAnyOtherSide) {
    for (uint8_t side : {uint8_t{0}, uint8_t{2}, uint8_t{255}}) {
        ASSERT_EQ(CopyTeamToMatchSlot(*data_, kTeamKey, side, 0), 1) << int{side};
        EXPECT_EQ(Slot(0).GetKey(), (TeamKey{1, kTeamId}));
        EXPECT_EQ(data_->currentFixture.homeTeam, (TeamKey{1, kTeamId}));
        EXPECT_EQ(data_->players[25033 + 24].GetKey(), (PlayerKey{1, 124}));
        EXPECT_EQ(data_->currentFixture.awayTeam, (TeamKey{8, 8}));
    }
}

TEST_F(MatchSlotTest, UnknownTeamLeavesEverythingAndGivesZero) {
    const TeamRecord before = Slot(1);
    EXPECT_EQ(CopyTeamToMatchSlot(*data_, 0x04560000, 1, 0), 0);
    EXPECT_EQ(CopyTeamToMatchSlot(*data_, kInvalidTeamKeyWord, 1, 0), 0);
    EXPECT_EQ(std::memcmp(&Slot(1), &before, sizeof(TeamRecord)), 0);
    EXPECT_EQ(data_->currentFixture.awayTeam, (TeamKey{8, 8}));
    EXPECT_EQ(data_->players[25065].word56, 0xCAFEu);
    // The buffer's team must exist too.
    data_->spareTeam.SetKeyWord(0x04560000);
    EXPECT_EQ(CopyTeamToMatchSlot(*data_, kTeamKey, 1, 1), 0);
    EXPECT_EQ(std::memcmp(&Slot(1), &before, sizeof(TeamRecord)), 0);
    EXPECT_EQ(CopyTeamToMatchSlot(kTeamKey, 1, 0), 0);  // no work database
}

TEST_F(MatchSlotTest, MemberWithoutRecordIsSkipped) {
    TeamRecord* team = data_->FindTeam(kTeamKey);
    team->SetMember(3, {0, 999});
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, kTeamKey, 1, 0), 1);
    EXPECT_EQ(Slot(1).GetMember(3), (PlayerKey{0, 999}));
    EXPECT_EQ(data_->players[25065 + 3].word56, 0xCAFEu);
    EXPECT_EQ(Slot(1).GetMember(4), (PlayerKey{2, 104}));
}

TEST_F(MatchSlotTest, FirstHalvesStopAt0xFFFF) {
    TeamRecord* edge = data_->AddTeam(TeamKey{0xFFFE, 0x0300}.ToWord());
    ASSERT_NE(edge, nullptr);
    PlayerRecord player;
    player.Reset();
    player.SetKey({0xFFFE, 555});
    data_->InsertPlayer(player);
    edge->SetMember(0, {0xFFFE, 555});
    edge->SetMemberCount(1);
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, TeamKey{0xFFFE, 0x0300}.ToWord(), 1, 0), 1);
    EXPECT_EQ(Slot(1).GetKey(), (TeamKey{0xFFFF, 0x0300}));
    EXPECT_EQ(data_->players[25065].GetKey(), (PlayerKey{0xFFFF, 555}));
}

// Copying the slot's own team again (its members now the slot's copies) works in place.
TEST_F(MatchSlotTest, RecopyingTheSlotOntoItself) {
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, kTeamKey, 1, 0), 1);
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, TeamKey{2, kTeamId}.ToWord(), 1, 0), 1);
    EXPECT_EQ(Slot(1).GetKey(), (TeamKey{4, kTeamId}));
    EXPECT_EQ(data_->players[25065].GetKey(), (PlayerKey{4, 100}));
    EXPECT_EQ(data_->players[25065].word56, 100u);
    EXPECT_EQ(Slot(1).GetMember(0), (PlayerKey{4, 100}));
}

class BufferSlotTest : public MatchSlotTest {
protected:
    void SetUp() override {
        MatchSlotTest::SetUp();
        const PreparedTeamBuffer prepared = GetPreparedTeamBuffer(*data_);
        TeamRecord& buffer = prepared.team;
        buffer.Reset();
        buffer.SetKeyWord(kTeamKey);
        std::memset(buffer.GetName(), 'N', kTeamNameBytes);  // no terminator: the copy is bounded
        std::strcpy(buffer.GetShortName(), "BUF");
        for (uint32_t i = 0; i < 3; ++i) {
            buffer.SetMember(i, {0, 501 + i});
            buffer.SetMemberNumber(i, static_cast<uint8_t>(21 + i));
            PlayerRecord& player = prepared.players[i];
            player.Reset();
            player.SetKey({0, 501 + i});
            player.word56 = 501 + i;
        }
        buffer.SetMemberCount(3);
        std::memset(buffer.bytes + kTeamTacticsOffset, 0x31, 3 * kTacticSetSize);  // formations
        std::memset(buffer.bytes + 1080, 0x32, 144);                             // tactics settings
        std::memset(buffer.bytes + 1224, 0x33, 6);                               // three 16-bit values
        buffer.bytes[kTeamUniformSlotsOffset] = 0x44;  // not part of the plan: the database team's stays
        for (uint32_t k = 0; k < 32; ++k) std::memset(prepared.extraRecords[k], static_cast<int>(k + 1), 88);
        prepared.extraRecordsPresent = 1;
    }
};

TEST_F(BufferSlotTest, BufferTeamReplacesNamesMembersAndPlan) {
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, 0x09990000, 0, 1), 1);  // the key argument is not used
    const TeamRecord& slot = Slot(0);
    EXPECT_EQ(slot.GetKey(), (TeamKey{1, kTeamId}));
    EXPECT_EQ(std::string(slot.GetName()), std::string(69, 'N'));
    EXPECT_STREQ(slot.GetShortName(), "BUF");
    EXPECT_EQ(slot.GetMemberCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(slot.GetMember(i), (PlayerKey{1, 501 + i}));
        EXPECT_EQ(slot.GetMemberNumber(i), 21 + i);
        EXPECT_EQ(data_->players[25033 + i].word56, 501 + i);
        EXPECT_EQ(data_->players[25033 + i].GetKey(), (PlayerKey{1, 501 + i}));
    }
    for (uint32_t i = 3; i < 32; ++i) EXPECT_EQ(slot.GetMember(i), kInvalidPlayerKey) << i;
    EXPECT_EQ(data_->players[25033 + 3].word56, 0xCAFEu);
    EXPECT_EQ(slot.bytes[kTeamTacticsOffset], 0x31);
    EXPECT_EQ(slot.bytes[kTeamTacticsOffset + 3 * kTacticSetSize - 1], 0x31);
    EXPECT_EQ(slot.bytes[1080], 0x32);
    EXPECT_EQ(slot.bytes[1223], 0x32);
    EXPECT_EQ(slot.bytes[1229], 0x33);
    EXPECT_EQ(slot.bytes[kTeamUniformSlotsOffset], 0x21);

    // The extra records go to side 0's block with its presence byte; side 1's stays empty.
    EXPECT_TRUE(HasMatchSideExtraRecords(*data_, 0));
    EXPECT_FALSE(HasMatchSideExtraRecords(*data_, 1));
    EXPECT_EQ(data_->appearanceEntries.second[0][0], 1);
    EXPECT_EQ(data_->appearanceEntries.second[31][87], 32);
    EXPECT_EQ(data_->appearanceEntries.second[32][0], 0);
}

TEST_F(BufferSlotTest, ExtraRecordsOnlyForSidesZeroAndOneAndWhenPresent) {
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, 0, 1, 1), 1);
    EXPECT_TRUE(HasMatchSideExtraRecords(*data_, 1));
    EXPECT_FALSE(HasMatchSideExtraRecords(*data_, 0));
    EXPECT_EQ(data_->appearanceEntries.second[32][0], 1);
    EXPECT_EQ(data_->appearanceEntries.second[63][0], 32);

    // Side 7 fills side 0's slot but no extra block.
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, 0, 7, 1), 1);
    EXPECT_EQ(Slot(0).GetKey(), (TeamKey{1, kTeamId}));
    EXPECT_FALSE(HasMatchSideExtraRecords(*data_, 0));
    EXPECT_EQ(data_->appearanceEntries.second[0][0], 0);

    data_->appearanceEntries.firstCount = 0;
    ASSERT_EQ(CopyTeamToMatchSlot(*data_, 0, 0, 1), 1);
    EXPECT_FALSE(HasMatchSideExtraRecords(*data_, 0));
    EXPECT_FALSE(HasMatchSideExtraRecords(*data_, 5));
}

// A buffer claiming 127 members (the 7-bit count's most) copies 32: nothing is written past player record 25,096.
TEST_F(BufferSlotTest, MemberCountIsClampedToTheSlotsPlayers) {
    TeamRecord& buffer = data_->spareTeam;
    for (uint32_t i = 0; i < 32; ++i) {
        buffer.SetMember(i, {0, 600 + i});
        data_->sparePlayers[i].Reset();
        data_->sparePlayers[i].SetKey({0, 600 + i});
    }
    buffer.SetMemberCount(127);
    std::vector<uint8_t> firstTeams(sizeof(TeamRecord) * 2);
    std::memcpy(firstTeams.data(), &data_->teams[0], firstTeams.size());

    ASSERT_EQ(CopyTeamToMatchSlot(*data_, 0, 1, 1), 1);
    EXPECT_EQ(data_->players[25096].GetKey(), (PlayerKey{2, 631}));
    EXPECT_EQ(std::memcmp(firstTeams.data(), &data_->teams[0], firstTeams.size()), 0);
    EXPECT_EQ(Slot(1).GetMember(31), (PlayerKey{2, 631}));
}

}  // namespace
}  // namespace tmpdb
