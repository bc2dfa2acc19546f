// The user team snapshot: construction, the fill from the user's team (skipped members, the kind-1 rule, no
// team, no members, a second fill), the apply into the spare team and players, and the global slot on heap 13.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gamedb/appearance/AppearanceData.h"
#include "gamedb/edit/PlayerAppearance.h"
#include "gamedb/save/UserTeamSnapshot.h"
#include "gamedb/work/WorkDatabase.h"
#include "gamedb/work/tests/GameDataSuite.h"
#include "norva/heap/tests/HeapTestEnvironment.h"

namespace tmpdb {
namespace {

class UserTeamSnapshotTest : public testing::GameDataSuite {
protected:
    static void SetUpTestSuite() {
        GameDataSuite::SetUpTestSuite();
        appearances_ = AppearanceData::Create(kWorkDatabaseHeap);
    }
    static void TearDownTestSuite() {
        GameDataSuite::TearDownTestSuite();
        AppearanceData::Destroy(kWorkDatabaseHeap, appearances_);
        DestroyUserTeamSnapshot();
    }
    void PrepareTest() override {
        ASSERT_NE(appearances_, nullptr);
        appearances_->Reset();
        snapshot_ = std::make_unique<UserTeamSnapshot>();
        // Players 1-40 ({0, 100 + n}), with appearances for the even ones.
        for (uint32_t n = 1; n <= 40; ++n) {
            PlayerRecord player;
            player.Reset();
            player.keyFirst = 0;
            player.keyId = 100 + n;
            player.word56 = n;
            player.SetPackedField(kFieldCondition, 4);
            player.SetPackedField(kFieldDaysOut, 9);
            player.SetPackedField(kFieldMatchFitness, 40);
            data_->InsertPlayer(player);
            if (n % 2 == 0) {
                common::PlayerAppearance appearance{};
                ASSERT_TRUE(SetAppearanceField(&appearance, 100 + n, 0));
                appearances_->GetAppearanceStore().StoreRecord(appearance);
            }
        }
    }

    // A sorted team with the given user slot, kind and member player ids (0: the invalid key).
    static TeamRecord* AddTeam(uint16_t id, uint32_t userSlot, uint32_t kind, const std::vector<uint32_t>& members) {
        TeamRecord* team = data_->AddTeam(TeamKey{0, id}.ToWord());
        EXPECT_NE(team, nullptr);
        team->SetUserSlot(userSlot);
        team->SetTeamKind(kind);
        for (uint32_t n = 0; n < kTeamMemberCapacity; ++n) {
            team->SetMember(n, n < members.size() && members[n] != 0 ? PlayerKey{0, members[n]} : kInvalidPlayerKey);
        }
        team->SetMemberCount(static_cast<uint32_t>(members.size()));
        return team;
    }

    static bool SlotIsEmpty(const UserTeamSnapshot& snapshot, uint32_t slot) {
        PlayerRecord empty;
        empty.Reset();
        const common::PlayerAppearance zero{};
        return std::memcmp(&snapshot.players[slot], &empty, sizeof(empty)) == 0 &&
               std::memcmp(&snapshot.appearances[slot], &zero, sizeof(zero)) == 0;
    }

    static AppearanceData* appearances_;
    std::unique_ptr<UserTeamSnapshot> snapshot_;
};
AppearanceData* UserTeamSnapshotTest::appearances_ = nullptr;

TEST_F(UserTeamSnapshotTest, ANewSnapshotIsEmpty) {
    for (uint8_t byte : snapshot_->header) EXPECT_EQ(byte, 0);
    EXPECT_EQ(snapshot_->team.GetKeyWord(), kInvalidTeamKeyWord);
    for (uint32_t slot = 0; slot < kUserTeamSlotCount; ++slot) EXPECT_TRUE(SlotIsEmpty(*snapshot_, slot)) << slot;
}

TEST_F(UserTeamSnapshotTest, FillCopiesTheFoundMembersWithoutGaps) {
    AddTeam(3, kNoUserSlot, 0, {101, 102});
    // Members: 102, an invalid key, 104, an unknown player, 105, 110.
    TeamRecord* user = AddTeam(9, 0, 0, {102, 0, 104, 999, 105, 110});
    EXPECT_EQ(snapshot_->FillFromWorkDatabase(*data_, appearances_), 6u);
    EXPECT_EQ(std::memcmp(&snapshot_->team, user, sizeof(TeamRecord)), 0);
    const uint32_t expectedIds[] = {102, 104, 105, 110};
    for (uint32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(snapshot_->players[slot].keyId, expectedIds[slot]) << slot;
        uint32_t id = 0;
        const bool hasAppearance = expectedIds[slot] % 2 == 0;
        EXPECT_EQ(GetAppearanceField(&snapshot_->appearances[slot], &id, 0) && id == expectedIds[slot], hasAppearance)
            << slot;
        if (!hasAppearance) {
            const common::PlayerAppearance zero{};
            EXPECT_EQ(std::memcmp(&snapshot_->appearances[slot], &zero, sizeof(zero)), 0);
        }
    }
    for (uint32_t slot = 4; slot < kUserTeamSlotCount; ++slot) EXPECT_TRUE(SlotIsEmpty(*snapshot_, slot)) << slot;

    // A second fill from a smaller team leaves nothing of the first behind.
    user->SetMemberCount(1);
    EXPECT_EQ(snapshot_->FillFromWorkDatabase(*data_, appearances_), 1u);
    EXPECT_EQ(snapshot_->players[0].keyId, 102u);
    for (uint32_t slot = 1; slot < kUserTeamSlotCount; ++slot) EXPECT_TRUE(SlotIsEmpty(*snapshot_, slot)) << slot;
}

TEST_F(UserTeamSnapshotTest, ACompetitionOfKindOneTeamsPicksTheUsersKindOneTeam) {
    AddTeam(4, 0, 0, {101});
    AddTeam(8, 0, 1, {103, 105});
    CompetitionRecord& competition = data_->competitions[0];
    competition.Reset();
    competition.id = 12;
    data_->competitionCount = 1;
    data_->currentFixture.competitionId = 12;
    EXPECT_EQ(snapshot_->FillFromWorkDatabase(*data_, appearances_), 1u);  // the rule word is 0
    EXPECT_EQ(snapshot_->team.GetTeamId(), 4);
    const uint32_t rule = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&competition) + 22304, &rule, sizeof(rule));
    EXPECT_EQ(snapshot_->FillFromWorkDatabase(*data_, appearances_), 2u);
    EXPECT_EQ(snapshot_->team.GetTeamId(), 8);
    EXPECT_EQ(snapshot_->players[1].keyId, 105u);
}

TEST_F(UserTeamSnapshotTest, NoTeamLeavesTheSnapshotAloneAndNoMembersGiveEmptySlots) {
    AddTeam(5, kNoUserSlot, 0, {101, 102});
    snapshot_->players[3].word56 = 77;
    snapshot_->SetHeaderWord(12, 5);
    std::vector<uint8_t> before(sizeof(UserTeamSnapshot));
    std::memcpy(before.data(), snapshot_.get(), before.size());
    EXPECT_EQ(snapshot_->FillFromWorkDatabase(*data_, appearances_), 0u);
    EXPECT_EQ(std::memcmp(before.data(), snapshot_.get(), before.size()), 0);
    // Without a holder the holder's form changes nothing either.
    ASSERT_EQ(GetWorkDatabase(), nullptr);
    EXPECT_EQ(snapshot_->FillFromWorkDatabase(), 0u);
    EXPECT_EQ(std::memcmp(before.data(), snapshot_.get(), before.size()), 0);

    AddTeam(6, 0, 0, {});
    EXPECT_EQ(snapshot_->FillFromWorkDatabase(*data_, appearances_), 0u);
    EXPECT_EQ(snapshot_->team.GetTeamId(), 6);
    for (uint32_t slot = 0; slot < kUserTeamSlotCount; ++slot) EXPECT_TRUE(SlotIsEmpty(*snapshot_, slot)) << slot;
}

TEST_F(UserTeamSnapshotTest, ApplyFillsTheSpareTeamAndPlayersReadyToPlay) {
    AddTeam(2, 0, 0, {102, 103, 104});
    ASSERT_EQ(snapshot_->FillFromWorkDatabase(*data_, appearances_), 3u);
    for (const uint32_t version : {107u, 106u}) {
        snapshot_->SetHeaderWord(12, version);
        data_->appearanceEntries.firstCount = 55;
        snapshot_->ApplyToWorkDatabase(*data_);
        EXPECT_EQ(data_->appearanceEntries.firstCount, version > 106 ? 1u : 0u) << version;
    }
    EXPECT_EQ(std::memcmp(&data_->spareTeam, &snapshot_->team, sizeof(TeamRecord)), 0);
    for (uint32_t slot = 0; slot < kSparePlayerCount; ++slot) {
        const PlayerRecord& spare = data_->sparePlayers[slot];
        EXPECT_EQ(spare.keyId, snapshot_->players[slot].keyId) << slot;
        uint32_t condition = 0, daysOut = 1, fitness = 0;
        ASSERT_TRUE(spare.GetPackedField(kFieldCondition, condition));
        ASSERT_TRUE(spare.GetPackedField(kFieldDaysOut, daysOut));
        ASSERT_TRUE(spare.GetPackedField(kFieldMatchFitness, fitness));
        EXPECT_EQ(condition, 2u) << slot;
        EXPECT_EQ(daysOut, 0u) << slot;
        EXPECT_EQ(fitness, 100u) << slot;
        EXPECT_EQ(std::memcmp(data_->appearanceEntries.first[slot], snapshot_->appearances[slot].bytes, 88), 0);
    }
    EXPECT_EQ(data_->sparePlayers[1].word56, 3u);  // everything else is the member's
}

TEST(UserTeamSnapshotSlot, CreateGetAndDestroyOnTheModesHeap) {
    norva::heap::testing::ScopedHeaps heaps;
    const norva::heap::HeapId heapBefore = norva::heap::GetThreadHeapId();
    DestroyUserTeamSnapshot();  // nothing there: nothing happens
    EXPECT_EQ(GetUserTeamSnapshot(), nullptr);
    UserTeamSnapshot* first = CreateUserTeamSnapshot();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetUserTeamSnapshot(), first);
    EXPECT_EQ(first->team.GetKeyWord(), kInvalidTeamKeyWord);
    first->SetHeaderWord(12, 9);
    UserTeamSnapshot* second = CreateUserTeamSnapshot();  // replaces the first
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetUserTeamSnapshot(), second);
    EXPECT_EQ(second->GetHeaderWord(12), 0u);
    DestroyUserTeamSnapshot();
    EXPECT_EQ(GetUserTeamSnapshot(), nullptr);
    EXPECT_EQ(norva::heap::GetThreadHeapId(), heapBefore);
    DestroyUserTeamSnapshot();
    EXPECT_EQ(GetUserTeamSnapshot(), nullptr);
}

}  // namespace
}  // namespace tmpdb
